// STAND-IN of the services that map entry and exit, the NPC set-up and the
// clock call but other work owns, until it lands: the event triggers and
// NPC sounds. Every call is noted by name, in order, in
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

// NPC sounds live in src/map/npc_sounds.h.
#include "src/map/npc_sounds.h"

