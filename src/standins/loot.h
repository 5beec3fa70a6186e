// STAND-IN of the loot, merchant, chest and door services, until they land.
// The real work replaces the bodies and keeps the names.
#pragma once

#include <cstdint>

#include "src/event_data.h"

// Runs the place of the top event context's block: place kind byte 1 (0-12)
// with bytes 2-5 and words 6 and 8 as its parameters. The stand-in notes the
// call with the block and the context's flags as the place finds them.
void Do_place_action();
struct StandinPlaceActions {
    uint32_t count;
    EventBlock block;     // the top context's block at the last call
    uint16_t flags;       // the top context's flags at the last call
};
extern StandinPlaceActions Standin_place_actions;
