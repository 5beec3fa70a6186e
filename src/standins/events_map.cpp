// STAND-IN of map services other work owns; see events_map.h.
#include "src/standins/events_map.h"

StandinMapCalls Standin_map_calls{};

uint16_t Trigger_map_event(uint16_t x, uint16_t y, uint16_t mode, uint16_t, uint16_t value) {
    StandinMapCalls& c = Standin_map_calls;
    c.last_event_value = value;
    if (c.event_count < 16) c.events[c.event_count] = {"event", x, y, mode};
    c.event_count++;
    if (c.event_hook) c.event_hook(x, y, mode);
    return 0xFFFF;
}
