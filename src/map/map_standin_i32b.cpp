// STAND-IN of Enter_map and Leave_map; see map_standin_i32b.h.
#include "src/map/map_standin_i32b.h"

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/mainmenu.h"
#include "src/map/map.h"
#include "src/ui/control.h"
#include "src/ui/ui_services.h"
#include "src/ui/userface.h"
#include "zk/blev.h"

// Stands in for a map with a module that draws nothing. Enter_map pushes the module, its init adds
// a screen-sized object whose key handler opens the main menu, and Leave_map pops it again. Calls
// and steps are counted here, and enter_result 0 makes Enter_map fail before anything is pushed.
StandinMapEntryCalls Standin_map_entry_calls = {0, 0, 0, 1};

namespace {

uint16_t g_object = 0;

uint32_t key_handler(uint32_t, uint32_t data, uint32_t) {
    // The data address leads to a cell that holds the event's address; both steps are checked, and
    // a bad one leaves the key unhandled.
    const auto* cell = static_cast<const uint32_t*>(Game_ToHostChecked(data, 4));
    const auto* e = cell ? static_cast<const InputEvent*>(Game_ToHostChecked(*cell, sizeof(InputEvent))) : nullptr;
    if (!e || e->key != BLEV_KEY_ESC) return 0;
    Open_main_menu(1);
    return 1;
}

UiMethodEntry g_methods[2];
UiClass g_class = {0, sizeof(UiObject), 0};

void module_init(uint32_t) {
    g_methods[0] = UiMethodEntry{UI_KEY, Game_RoutineId(&key_handler)};
    g_methods[1] = UiMethodEntry{0, 0};
    g_class.methods = Game_ToGame(g_methods);
    g_object = Add_object(0, Game_ToGame(&g_class), 0, 0, 0, Screen_width, Screen_height);
}

void module_exit(uint32_t) {
    // The object may already have been deleted elsewhere, so its number is tested before use.
    if (g_object && Object_exists(g_object)) Delete_object(g_object);
    g_object = 0;
}

void module_step(uint32_t) { Standin_map_entry_calls.steps++; }

ModuleRecord g_module;

}  // namespace

uint16_t Enter_map() {
    Standin_map_entry_calls.enters++;
    if (!Standin_map_entry_calls.enter_result) return 0;
    g_module = ModuleRecord{};
    g_module.kind = 1;
    g_module.step = Game_RoutineId(&module_step);
    g_module.init = Game_RoutineId(&module_init);
    g_module.exit = Game_RoutineId(&module_exit);
    Push_module(Game_ToGame(&g_module));
    return 1;
}

void Leave_map() {
    Standin_map_entry_calls.leaves++;
    // Pops only a kind-1 module, so a call without a map leaves the stack alone.
    if (Get_module_kind(0) == 1) Pop_module();
}
