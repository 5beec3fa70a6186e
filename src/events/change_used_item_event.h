// The Change used item event (type 7) turns one piece of the item a member
// has just used into one piece of item word 6.
//
// The item in use is the holder's slot that the use entries noted
// (Used_item_holder, Used_item_slot). Its number comes from the chain's
// trigger: a map chain started by Use item (mode 4) gives it as the
// trigger value, an event-set chain as the value of the use-item action
// (type 46) on top of the action stack; any other chain knows no used item
// and the event changes nothing.
//
// A used stack of 2 or more needs an empty backpack packet for the new
// piece: without one the holder is told (system text 752 with the holder's
// name, at most 300 characters, on the status line) and nothing changes.
// Otherwise one used piece is removed and one new piece added
// (Change_item_count); the result bit, cleared first, is set when the new
// piece went in. The next field is never changed.
#pragma once

#include <cstdint>

constexpr uint16_t USED_ITEM_NO_ROOM_TEXT = 752;

void Change_used_item_event();
