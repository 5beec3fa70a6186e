// STAND-IN of the map services that the party logic calls, until the maps
// land: the NPC presence update and the game clock's time steps. The real
// work replaces the bodies and keeps the names.
#pragma once

#include <cstdint>

// Rereads the NPC-off flags of the current map's NPCs; the stand-in counts calls.
void Update_NPC_presence();
extern uint32_t Standin_npc_presence_updates;

// The game clock's words: steps per day, the time step of the day and the
// sub-step accumulator.
constexpr uint16_t TIME_STEPS_PER_HOUR = 48;
extern uint16_t Time_steps_per_day;
extern uint16_t Time_step_of_day;
extern uint32_t Time_substep_accumulator;
// Sets up the time steps at the start of a game: from GameState offsets 200
// and 202 while a saved game of version 76 or later is being restored, else
// from the hour and minute with the accumulator 0.
void Init_time_steps();

// Non-zero while the current map is a 3D map (the MapInfo 3D flag).
extern uint16_t Current_map_3D;
// Non-zero while the 2D or 3D movement module is on top of the module stack.
extern uint16_t Movement_module_flag;
