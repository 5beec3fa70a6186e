// STAND-IN of the inventory's shared window Update, until its owner lands. The real work replaces the bodies and keeps the
// names.
#pragma once

#include <cstdint>


// The Update (19) of most window classes: Update to the status line object,
// then into the window's tree from its first child. Returns 0.
uint32_t Update_window(uint32_t window, uint32_t data, uint32_t entry);
