// The Trap event (type 6) hurts party members, who may avoid it with a save
// roll.
//
//   byte 1  condition a caught member gets (0-11; 12 and above none)
//   byte 2  sex mask: a member is caught only when bit (sex mod 32) is set
//   byte 3  target: 0 the active member, 1 every present member (1 to 6,
//           stopping after the member whose fall ended the game), 2 the
//           member whose character number is byte 5, 3 and above nobody
//   byte 5  character number for target 2
//   word 6  damage before variation (Vary_value: 50-100 %), 0 none
//
// The result bit is cleared first and set for every member who meets the
// sex mask and has life points, whether or not the save roll (attribute 5
// against 100, Probe_value) then lets it avoid the trap; an avoided trap
// shows system text 720 about the member. A caught member takes the
// condition, then the damage (held to 32767, the most a member can lose).
// Afterwards an active member who can no longer lead is replaced
// (Choose_new_active_member). The next field is never changed.
#pragma once

#include <cstdint>

#include "src/event_data.h"

constexpr uint16_t TRAP_AVOIDED_TEXT = 720;

void Trap_event();
// One member (1-6) meets the trap of the block.
void Apply_trap_to_member(uint16_t member, const EventBlock& block);
