// STAND-IN of map services other work owns; see events_triggers.h.
#include "src/standins/events_triggers.h"

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/map/map.h"
#include "src/map/npc_slots.h"

const char* Standin_i50_log[128];
uint16_t Standin_i50_log_count = 0;
void (*Standin_i50_trigger_hook)(uint16_t mode) = nullptr;
uint16_t script_running = 0;

namespace {

void note(const char* what) {
    if (Standin_i50_log_count < 128) Standin_i50_log[Standin_i50_log_count] = what;
    Standin_i50_log_count++;
}

}  // namespace

void Standin_i50_reset() {
    Standin_i50_log_count = 0;
    Standin_i50_trigger_hook = nullptr;
}

void Build_trigger_list(uint16_t mode) { note(mode == 6 ? "Build_trigger_list(6)" : mode == 11 ? "Build_trigger_list(11)" : "Build_trigger_list"); }
void Free_trigger_lists() { note("Free_trigger_lists"); }

void Trigger_all_map_events(uint16_t mode) {
    static const char* const kNames[] = {"Trigger_all_map_events(0)", "Trigger_all_map_events(1)",
                                         "Trigger_all_map_events(2)", "Trigger_all_map_events(3)",
                                         "Trigger_all_map_events(4)", "Trigger_all_map_events(5)",
                                         "Trigger_all_map_events(6)", "Trigger_all_map_events(7)",
                                         "Trigger_all_map_events(8)"};
    note(mode < 9 ? kNames[mode] : "Trigger_all_map_events");
    if (Standin_i50_trigger_hook) Standin_i50_trigger_hook(mode);
}

