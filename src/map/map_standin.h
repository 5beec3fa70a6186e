// STAND-IN of the map services that the party logic calls, until the maps
// land: the NPC presence update and the game clock's time steps. The real
// work replaces the bodies and keeps the names.
#pragma once

#include <cstdint>

#include "src/map/game_clock.h"

#include "src/map/npc_slots.h"


// Non-zero while the current map is a 3D map (the MapInfo 3D flag).
extern uint16_t Current_map_3D;
// Non-zero while the 2D or 3D movement module is on top of the module stack.
extern uint16_t Movement_module_flag;
