// STAND-IN of the dialogue and script words that party membership and the
// hourly conditions read, until the dialogue and the scripts land. The real
// work replaces the definitions and keeps the names.
#pragma once

#include <cstdint>

#include "src/standins/events_triggers.h"  // script_running

// The running dialogue's partner: its CharacterType (0 party member, 1 NPC,
// 2 monster) and character number. Read only while Dialogue_running is set.
extern uint16_t Dialogue_partner_type;
extern uint16_t Dialogue_partner_number;
// Set to 1 to make the dialogue module remove its screen and end the
// dialogue at its next step.
extern uint16_t Dialogue_end_request;

