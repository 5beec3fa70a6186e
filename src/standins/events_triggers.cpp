// STAND-IN of event services other work owns; see events_triggers.h.
#include "src/standins/events_triggers.h"

const char* Standin_i50_log[128];
uint16_t Standin_i50_log_count = 0;
uint16_t script_running = 0;

void Standin_i50_reset() {
    Standin_i50_log_count = 0;
}
