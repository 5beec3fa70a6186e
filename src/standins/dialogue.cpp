// STAND-IN of the animation player; see dialogue.h.
#include "src/standins/dialogue.h"

#include "src/standins/calls.h"

StandinAnimation Standin_animation{};

void Play_animation(uint16_t flic, uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
    Standin_animation = {flic, {a, b, c, d}, Standin_next_call()};
}
