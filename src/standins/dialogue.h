// STAND-IN of the start of a conversation, until it lands. The real work
// replaces the body and keeps the name.
#pragma once

#include <cstdint>

// Starts a conversation; the stand-in notes the call in Standin_i55b_events
// (src/standins/events_squares.h).
void Start_dialogue(uint16_t kind, uint16_t partner_kind, uint16_t character, uint16_t slot);
