// STAND-IN of event and rest services; see
// events_squares.h.
#include "src/standins/events_squares.h"

#include "src/standins/events_map_modes.h"

uint16_t Event_squares_rebuild_flag = 0;
uint32_t Used_item_character = 0;
uint16_t Used_item_slot = 0;
StandinI55bEvents Standin_i55b_events{0, {}, 0};

void Standin_note_event_call(const char* what, uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
    StandinI55bEvents& s = Standin_i55b_events;
    if (s.call_count < 16) s.calls[s.call_count] = {what, a, b, c, d};
    s.call_count++;
}

// The square's own event entries count, so that the running game offers
// what its maps hold; tests add modes through square_modes.
uint16_t Get_square_trigger_modes(uint16_t x, uint16_t y, uint16_t) {
    return uint16_t(Standin_i55b_events.square_modes | Get_map_trigger_modes(x, y));
}
void Trigger_NPC_event(uint16_t slot, uint16_t mode, uint16_t value) {
    Standin_note_event_call("Trigger_NPC_event", slot, mode, value);
}
void Start_rest(uint16_t value) {
    Standin_note_event_call("Start_rest", value);
}
