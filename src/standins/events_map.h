// STAND-IN of map services other work owns, until it lands: the event
// trigger by square. Bodies only note their calls.
#pragma once

#include <cstdint>

// Check_automap_location_visit lives in src/map/automap_travel.h.
#include "src/map/automap_travel.h"

#include "src/map/npc_slots.h"

// Runs the event chain of (x, y) for the trigger mode; 0xFFFF when none ran.
uint16_t Trigger_map_event(uint16_t x, uint16_t y, uint16_t mode, uint16_t fourth, uint16_t value);

struct StandinMapCall {
    const char* what;
    uint16_t a, b, c;
};
struct StandinMapCalls {
    StandinMapCall events[16];
    uint32_t event_count;
    uint16_t last_event_value;  // value of the last event trigger
    // Called with the square and mode at every event trigger, 0 none.
    void (*event_hook)(uint16_t x, uint16_t y, uint16_t mode);
};
extern StandinMapCalls Standin_map_calls;
