// STAND-IN of the inventory services that the text commands and the party
// logic use, until the inventory screens land. The real work
// replaces the bodies and keeps the names.
#pragma once

#include <cstdint>

// Character-data handle of the member whose inventory is open.
extern uint32_t Inventory_member_handle;

// The inventory screens' slot-offset words: the offsets of the body slots and
// of the backpack inside CharacterData (set by Init_game_state).
extern uint32_t Inventory_slot_offsets[2];
// Non-zero while the inventory screen is open, and its member (1-6).
extern uint16_t Inventory_shown;
extern uint16_t Inventory_member;
// Opens member m's inventory screen; the stand-in notes the call.
void Open_inventory(uint16_t member);
struct StandinInventoryCalls {
    uint32_t opens;
    uint16_t last_opened;
};
extern StandinInventoryCalls Standin_inventory_calls;

// The item in use, set by the map's pop-up menu: its holder's
// character-data handle and slot (1-33).
extern uint32_t Used_item_character;
extern uint16_t Used_item_slot;
