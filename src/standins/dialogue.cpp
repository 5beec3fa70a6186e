// STAND-IN of the start of a conversation; see dialogue.h.
#include "src/standins/dialogue.h"

#include "src/standins/events_squares.h"

void Start_dialogue(uint16_t kind, uint16_t partner_kind, uint16_t character, uint16_t slot) {
    Standin_note_event_call("Start_dialogue", kind, partner_kind, character, slot);
}
