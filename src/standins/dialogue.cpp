// STAND-IN of the animation player; see dialogue.h.
#include "src/standins/dialogue.h"

#include "src/standins/calls.h"
#include "src/standins/events_squares.h"

StandinAnimation Standin_animation{};

void Play_animation(uint16_t flic, uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
    Standin_animation = {flic, {a, b, c, d}, Standin_next_call()};
}

void Start_dialogue(uint16_t kind, uint16_t partner_kind, uint16_t character, uint16_t slot) {
    Standin_note_event_call("Start_dialogue", kind, partner_kind, character, slot);
}
