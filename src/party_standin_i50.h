// STAND-IN of the party's hourly routines that the game clock runs, until
// their owner lands: the party message (light, poison and exhaustion are real in src/party_light.h).
// Calls are noted in Standin_i50_log (src/map/map_standin_i50.h); the real
// work keeps the names and replaces the bodies.
#pragma once

#include <cstdint>

// Shows system text `n` as a message; the stand-in keeps the last number.
void Show_party_message(uint16_t n);
extern uint16_t Standin_i50_last_party_message;
