// STAND-IN of what the main menu calls that has no real code yet: the
// inventory's and status area's handles.
// The real work replaces the bodies and keeps the names.
#pragma once

#include <cstdint>

// The handle of the item-list slot object that a drag came from, 0 none.
extern uint32_t Item_list_slot_handle;
// The status area's member row object, 0 none.
extern uint16_t Status_member_row_object;
