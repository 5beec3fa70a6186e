// STAND-IN of the conversation's standard entries; see dialogue_entries.h.
#include "src/standins/dialogue_entries.h"

#include "src/dialogue_state.h"
#include "src/standins/events_squares.h"

void Run_default_entry(uint16_t index) {
    Standin_note_event_call("Run_default_entry", index);
    if (index == 4) Dialogue.end_requested = 1;
}
