// STAND-IN of the conversation's standard entries (ask about a word, offer
// an item, ask to join, ask to leave, end the conversation), until they
// land. The real work replaces the body and keeps the name.
#pragma once

#include <cstdint>

// Runs standard entry `index`. The stand-in notes the call in
// Standin_i55b_events (src/standins/events_squares.h); entry 4 ends the
// conversation after the step, as it does when the partner does not object.
void Run_default_entry(uint16_t index);
