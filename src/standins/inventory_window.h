// STAND-IN of the inventory's shared window Update and item-drag packet,
// until their owners land. The real work replaces the bodies and keeps the
// names.
#pragma once

#include <cstdint>

#include "src/itmlogic.h"

// The Update (19) of most window classes: Update to the status line object,
// then into the window's tree from its first child. Returns 0.
uint32_t Update_window(uint32_t window, uint32_t data, uint32_t entry);

// The packet the mouse holds while an item is dragged.
extern ItemPacket DragSlot;
