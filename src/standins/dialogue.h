// STAND-IN of the animation player, until it lands. The real work replaces
// the body and keeps the name.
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
