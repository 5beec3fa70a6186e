// STAND-IN of event services other work owns; see events_triggers.h.
#include "src/standins/events_triggers.h"

// Holds a resettable name log and a script runner. Run_script updates its record before calling
// the optional body, so the body already sees its own run counted.
const char* Standin_i50_log[128];
uint16_t Standin_i50_log_count = 0;
uint16_t script_running = 0;

void Standin_i50_reset() {
    Standin_i50_log_count = 0;
}

StandinScripts Standin_scripts{};
void (*Standin_script_body)(uint16_t script) = nullptr;

void Run_script(uint16_t script) {
    Standin_scripts.count++;
    Standin_scripts.last = script;
    if (Standin_script_body) Standin_script_body(script);
}
