// STAND-IN of the event services that the map code and the party logic
// read but other work owns, until it lands: the script-running word. Calls
// of the stand-ins of several subsystems (the active spells) are noted by
// name, in order, in Standin_i50_log.
#pragma once

#include <cstdint>

#include "src/ui/userface.h"

extern const char* Standin_i50_log[128];
extern uint16_t Standin_i50_log_count;
void Standin_i50_reset();

// Set while a script runs.
extern uint16_t script_running;

// Runs script n. The stand-in notes the call and then runs the test's
// script body, when one is set (a script may move the party, for instance).
void Run_script(uint16_t script);
struct StandinScripts {
    uint32_t count;
    uint16_t last;
};
extern StandinScripts Standin_scripts;
extern void (*Standin_script_body)(uint16_t script);

// NPC sounds live in src/map/npc_sounds.h.
#include "src/map/npc_sounds.h"

