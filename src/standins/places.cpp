// STAND-IN; see places.h.
#include "src/standins/places.h"

#include "src/standins/events_squares.h"

// Passes the rest value on to the shared event-call log.
void Start_rest(uint16_t value) {
    Standin_note_event_call("Start_rest", value);
}
