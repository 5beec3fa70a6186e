// STAND-IN of the inventory's handle that the main menu resets, until the
// inventory lands.
// The real work replaces the bodies and keeps the names.
#pragma once

#include <cstdint>

// The handle of the item-list slot object that a drag came from, 0 none.
extern uint32_t Item_list_slot_handle;
