// STAND-IN of map services that other work owns, until it lands: the NPC
// graphics loader, the clock's hours and flags,
// and the automap screen. Bodies only note their calls (Standin_i55b_map).
#pragma once

#include <cstdint>

#include "src/map/game_clock.h"
#include "src/map/npc_slots.h"

// Find_NPC_at_2D_position and Face_NPC live in src/map/npc_sight.h,
// Load_NPC_graphics in src/map/npc_slots.h, Pass_hours in src/map/game_clock.h.
#include "src/map/game_clock.h"
#include "src/map/npc_sight.h"
#include "src/map/npc_slots.h"
// Opens the automap screen.
void Show_automap(uint16_t mode);

struct StandinI55bMap {
    uint32_t automaps;
    uint16_t last_automap;
};
extern StandinI55bMap Standin_i55b_map;
