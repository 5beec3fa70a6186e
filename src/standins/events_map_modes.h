// STAND-IN of the map services around the 2D map module and view, until
// their owners land: the map palette and display hook and the event lookup
// by square. Every call is noted in Standin_2d_log (by name, in order); the
// real work keeps the names and replaces the bodies.
#pragma once

#include <cstdint>

#include "src/map/game_clock.h"
#include "src/map/npc_slots.h"
#include "src/map/npc_2d.h"
#include "src/ui/colours.h"

// Calls in order (the first 64 of a run; Standin_2d_reset empties it).
extern const char* Standin_2d_log[64];
extern uint16_t Standin_2d_log_count;
void Standin_2d_reset();

// 2D NPCs.
// Draw_NPCs_2D and Move_NPCs_2D live in src/map/npc_2d.h.


// Map palette and display hook.
// The per-frame hook of the map modules: Update_2D_map_view in 2D maps.
// Colours 0-191 of the map palette at full daylight.


// Trigger-mode mask of the first active event entry of square (x, y) of the
// current map (1-based); 0 when it has none or no map is loaded.
uint16_t Get_map_trigger_modes(uint16_t x, uint16_t y);
