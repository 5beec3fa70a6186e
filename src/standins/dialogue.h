// STAND-IN of the animation player and the start of a conversation, until
// they land. The real work replaces the bodies and keeps the names.
#pragma once

#include <cstdint>

// Plays FLICS0.XLD sub-file `flic` with the four further arguments; the
// stand-in notes the call.
void Play_animation(uint16_t flic, uint16_t a, uint16_t b, uint16_t c, uint16_t d);
struct StandinAnimation {
    uint16_t flic;
    uint16_t args[4];
    uint32_t call;  // Standin_next_call() at the call
};
extern StandinAnimation Standin_animation;

// Starts a conversation; the stand-in notes the call in Standin_i55b_events
// (src/standins/events_squares.h).
void Start_dialogue(uint16_t kind, uint16_t partner_kind, uint16_t character, uint16_t slot);
