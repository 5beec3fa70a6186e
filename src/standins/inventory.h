// STAND-IN of the inventory and status-area services that the text commands
// and the party logic use, until the inventory screens land. The real work
// replaces the bodies and keeps the names.
#pragma once

#include <cstdint>

// Character-data handle of the member whose inventory is open.
extern uint32_t Inventory_member_handle;

// Shows system text n in the status area's message window; 0 shows nothing.
// The stand-in only notes the calls for tests.
void Show_system_message(uint16_t n);
struct StandinSystemMessages {
    uint32_t count;  // calls with n other than 0
    uint16_t last;   // n of the last of them
};
extern StandinSystemMessages Standin_system_messages;

// The inventory screens' slot-offset words: the offsets of the body slots and
// of the backpack inside CharacterData (set by Init_game_state).
extern uint32_t Inventory_slot_offsets[2];
// Non-zero while the inventory screen is open, and its member (1-6).
extern uint16_t Inventory_shown;
extern uint16_t Inventory_member;
// Opens member m's inventory screen; the stand-in notes the call.
void Open_inventory(uint16_t member);
// Creates the status area's row of member portraits; the stand-in counts calls.
void Create_status_member_row();
struct StandinInventoryCalls {
    uint32_t opens;
    uint16_t last_opened;
    uint32_t member_rows;
};
extern StandinInventoryCalls Standin_inventory_calls;

// The status area's member row: per member 1-6 (index m - 1) the two words
// of its object data that show a number over the portrait: the signed
// number and the updates it stays visible (counted down by the status area).
struct StatusMemberNumber {
    int16_t number;
    uint16_t countdown;
};
extern StatusMemberNumber Status_member_numbers[6];
