// STAND-IN of the status area's shared window Update method, until the
// status screens land. The real work replaces the body and keeps the name.
#pragma once

#include <cstdint>

// Update (19) of most window classes: Update to the status line object, then
// into the window's tree from its first child. Returns 0.
uint32_t Update_window(uint32_t window, uint32_t data, uint32_t entry);
