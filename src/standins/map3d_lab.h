// STAND-IN of the 3D map (see lab_data.h): what tests see of its calls.
#pragma once

#include <cstdint>

struct Standin3DCalls {
    uint32_t shade_cycles;
    uint16_t last_cycle_first, last_cycle_count;
    uint16_t cycles[4][2];  // first and count of calls 0-3, 4-7, ... (by shade_cycles mod 4)
    uint32_t shade_rebuilds;
    uint16_t last_values[3];
    uint32_t camera_placements;
    uint32_t display_updates;
};
extern Standin3DCalls Standin_3d_calls;
