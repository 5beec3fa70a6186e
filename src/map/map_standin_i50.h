// STAND-IN of the services that map entry and exit, the NPC set-up and the
// clock call but other work owns, until it lands: the event triggers, the
// special-item windows, the automap data, the 3D map module, NPC routes in
// 3D and NPC sounds. Every call is noted by name, in order, in
// Standin_i50_log; the real work keeps the names and replaces the bodies.
#pragma once

#include <cstdint>

#include "src/ui/userface.h"

extern const char* Standin_i50_log[128];
extern uint16_t Standin_i50_log_count;
void Standin_i50_reset();

// Events: the trigger lists and the run of all chains of a trigger mode.
// Standin_i50_trigger_hook, when set, runs inside Trigger_all_map_events
// (tests use it to act as an event that changes the map).
void Build_trigger_list(uint16_t mode);
void Free_trigger_lists();
void Trigger_all_map_events(uint16_t mode);
extern void (*Standin_i50_trigger_hook)(uint16_t mode);
// Set while a script runs.
extern uint16_t script_running;

// Special-item windows of the entered map.
void Init_special_items();
void Exit_special_items();

// Automap data of a 3D map. Load_automap answers Standin_i50_automap_result.
uint16_t Load_automap();
void Mark_automap_explored(uint16_t radius);
void Close_automap_data();
extern uint16_t Standin_i50_automap_result;

// The 3D map module: its Init and Exit only note their calls.
extern ModuleRecord Map3DModule;
// The centre of square (x, y) in 3D units (square size 512).
void Convert_square_to_3D(int16_t x, int16_t y, int32_t* X, int32_t* Z);

// Type-0 NPC route placement at the step of the day.
void Place_NPC_on_route(uint16_t slot);
// NPC sounds live in src/map/npc_sounds.h.
#include "src/map/npc_sounds.h"

// Magic: counts the timed spell effects at `effects` down.
void Update_active_spells(uint32_t effects);
