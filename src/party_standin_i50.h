// STAND-IN of the party's hourly routines that the game clock runs, until
// their owner lands: light items, poison, exhaustion and the party message.
// Calls are noted in Standin_i50_log (src/map/map_standin_i50.h); the real
// work keeps the names and replaces the bodies.
#pragma once

#include <cstdint>

void Burn_light_items();
void Apply_poison_damage();
void Apply_exhaustion();
// Shows system text `n` as a message; the stand-in keeps the last number.
void Show_party_message(uint16_t n);
extern uint16_t Standin_i50_last_party_message;
