// STAND-IN of event services; see events_squares.h.
#include "src/standins/events_squares.h"

// Keeps one ordered record of noted calls: the first 16 are stored, while call_count goes on
// counting beyond the array.
StandinI55bEvents Standin_i55b_events{{}, 0};

void Standin_note_event_call(const char* what, uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
    StandinI55bEvents& s = Standin_i55b_events;
    if (s.call_count < 16) s.calls[s.call_count] = {what, a, b, c, d};
    s.call_count++;
}
