// STAND-IN of the status area's member-row rebuild, until the status area
// lands. The real work replaces the body and keeps the name.
#pragma once

#include <cstdint>

// Marks the row of member portraits for a full rebuild at its next update,
// after a member joined or left; the stand-in counts calls.
void Reset_status_member_row();
extern uint32_t Standin_member_row_resets;
// The status area's member row object, 0 none.
extern uint16_t Status_member_row_object;
