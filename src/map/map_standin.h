// STAND-IN of the map services that the party logic calls, until the maps
// land: the NPC presence update and the game clock's time steps. The real
// work replaces the bodies and keeps the names.
#pragma once

#include <cstdint>

#include "src/map/game_clock.h"

// Rereads the NPC-off flags of the current map's NPCs; the stand-in counts calls.
void Update_NPC_presence();
extern uint32_t Standin_npc_presence_updates;


// Non-zero while the current map is a 3D map (the MapInfo 3D flag).
extern uint16_t Current_map_3D;
// Non-zero while the 2D or 3D movement module is on top of the module stack.
extern uint16_t Movement_module_flag;
