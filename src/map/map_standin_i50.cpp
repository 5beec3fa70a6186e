// STAND-IN of map services other work owns; see map_standin_i50.h.
#include "src/map/map_standin_i50.h"

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/map/map.h"
#include "src/map/npc_slots.h"

// Records calls by name in place of doing the services' work, so that a test can compare the order
// of calls. Convert_square_to_3D is the exception and computes a real result, and
// Trigger_all_map_events also runs the hook. Standin_i50_reset clears the count, the hook and the
// automap answer between runs, but leaves script_running as it is.
const char* Standin_i50_log[128];
uint16_t Standin_i50_log_count = 0;
void (*Standin_i50_trigger_hook)(uint16_t mode) = nullptr;
uint16_t script_running = 0;
uint16_t Standin_i50_automap_result = 1;

namespace {

void note(const char* what) {
    // The count goes on past 128 while names are no longer stored, so a reader must limit its
    // index to the array. Only the pointer is kept, which is why callers pass string literals.
    if (Standin_i50_log_count < 128) Standin_i50_log[Standin_i50_log_count] = what;
    Standin_i50_log_count++;
}

void module_init(uint32_t) { note("Init_3D_map"); }
void module_exit(uint32_t) { note("Exit_3D_map"); }

ModuleRecord make_3d_module() {
    ModuleRecord m{};
    m.kind = 2;
    m.init = Game_RoutineId(&module_init);
    m.exit = Game_RoutineId(&module_exit);
    return m;
}

}  // namespace

ModuleRecord Map3DModule = make_3d_module();

void Standin_i50_reset() {
    Standin_i50_log_count = 0;
    Standin_i50_trigger_hook = nullptr;
    Standin_i50_automap_result = 1;
}

void Build_trigger_list(uint16_t mode) { note(mode == 6 ? "Build_trigger_list(6)" : mode == 11 ? "Build_trigger_list(11)" : "Build_trigger_list"); }
void Free_trigger_lists() { note("Free_trigger_lists"); }

void Trigger_all_map_events(uint16_t mode) {
    // One name for each mode 0-8; the bound of 9 below must grow with this table.
    static const char* const kNames[] = {"Trigger_all_map_events(0)", "Trigger_all_map_events(1)",
                                         "Trigger_all_map_events(2)", "Trigger_all_map_events(3)",
                                         "Trigger_all_map_events(4)", "Trigger_all_map_events(5)",
                                         "Trigger_all_map_events(6)", "Trigger_all_map_events(7)",
                                         "Trigger_all_map_events(8)"};
    note(mode < 9 ? kNames[mode] : "Trigger_all_map_events");
    // Runs after the note, so calls made by the hook appear later in the log.
    if (Standin_i50_trigger_hook) Standin_i50_trigger_hook(mode);
}

void Init_special_items() { note("Init_special_items"); }
void Exit_special_items() { note("Exit_special_items"); }

uint16_t Load_automap() {
    note("Load_automap");
    return Standin_i50_automap_result;
}
void Mark_automap_explored(uint16_t) { note("Mark_automap_explored"); }
void Close_automap_data() { note("Close_automap_data"); }

void Convert_square_to_3D(int16_t x, int16_t y, int32_t* X, int32_t* Z) {
    // Z grows as the row number falls, so y is flipped against the map height. At height 50,
    // square (3, 49) gives X = 1024 + 256 = 1280 and Z = 256 + 512 = 768.
    constexpr int32_t kSize = 512;
    *X = kSize * (x - 1) + kSize / 2;
    *Z = kSize / 2 + (int32_t(MapInfo.height) - y) * kSize;
}

void Place_NPC_on_route(uint16_t slot) {
    note("Place_NPC_on_route");
    (void)slot;
}
void Update_active_spells(uint32_t) { note("Update_active_spells"); }
