// STAND-IN of the status area's member row, until the status area
// lands. The real work replaces the body and keeps the name.
#pragma once

#include <cstdint>

// Marks the row of member portraits for a full rebuild at its next update,
// after a member joined or left; the stand-in counts calls.
void Reset_status_member_row();
extern uint32_t Standin_member_row_resets;
// The status area's member row object, 0 none.
extern uint16_t Status_member_row_object;

// Creates the status area's row of member portraits; the stand-in counts calls.
void Create_status_member_row();
extern uint32_t Standin_member_rows_created;

// The status area's member row: per member 1-6 (index m - 1) the two words
// of its object data that show a number over the portrait: the signed
// number and the updates it stays visible (counted down by the status area).
struct StatusMemberNumber {
    int16_t number;
    uint16_t countdown;
};
extern StatusMemberNumber Status_member_numbers[6];
