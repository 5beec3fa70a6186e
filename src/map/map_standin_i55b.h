// STAND-IN of map services that other work owns, until it lands: the NPC
// graphics loader, the clock's hours and flags,
// and the automap screen. Bodies only note their calls (Standin_i55b_map).
#pragma once

#include <cstdint>

#include "src/map/game_clock.h"

// Loads the 2D graphics of NPC slot `slot` into its slot.
void Load_NPC_graphics(uint16_t slot);
// Find_NPC_at_2D_position and Face_NPC live in src/map/npc_sight.h.
#include "src/map/npc_sight.h"
// Passes `hours` hours of game time.
void Pass_hours(uint16_t hours);
// Opens the automap screen.
void Show_automap(uint16_t mode);

struct StandinI55bMap {
    uint32_t graphics_loads;
    uint16_t last_graphics_slot;
    uint32_t pass_hours_calls;
    uint16_t last_hours;
    uint16_t resting_at_pass;  // Resting_flag when Pass_hours was called
    uint32_t automaps;
    uint16_t last_automap;
};
extern StandinI55bMap Standin_i55b_map;
