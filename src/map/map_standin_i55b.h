// STAND-IN of map services that other work owns, until it lands: the NPC
// graphics loader, the 2D NPC search, facing, the clock's hours and flags,
// and the automap screen. Bodies only note their calls (Standin_i55b_map).
#pragma once

#include <cstdint>

#include "src/map/game_clock.h"
#include "src/map/npc_slots.h"

// The slot of the NPC standing on (x, y), not `excluded`; 0xFFFF none. The
// stand-in looks for an occupied, present slot at that square.
uint16_t Find_NPC_at_2D_position(uint16_t x, uint16_t y, uint16_t excluded);
// Turns the party towards NPC slot `slot`.
void Face_NPC(uint16_t slot);
// Opens the automap screen.
void Show_automap(uint16_t mode);

struct StandinI55bMap {
    uint32_t faces;
    uint16_t last_face;
    uint32_t automaps;
    uint16_t last_automap;
};
extern StandinI55bMap Standin_i55b_map;
