// STAND-IN of event services, until the event system
// lands. Standin_i55b_events keeps the order of
// the calls that the stand-ins of several subsystems note.
#pragma once

#include <cstdint>

struct StandinI55bCall {
    const char* what;
    uint16_t a, b, c, d;
};
struct StandinI55bEvents {
    StandinI55bCall calls[16];
    uint32_t call_count;
};
extern StandinI55bEvents Standin_i55b_events;
// Notes a call in Standin_i55b_events (the stand-ins of other subsystems that
// these services start note theirs here too, so tests see one order).
void Standin_note_event_call(const char* what, uint16_t a, uint16_t b = 0, uint16_t c = 0, uint16_t d = 0);
