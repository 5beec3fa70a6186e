// The door screen; see doors.h.
#include "src/doors.h"

#include <cstring>

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/bit_arrays.h"
#include "src/invento.h"
#include "src/lock.h"
#include "src/lock_screens.h"
#include "src/map/map.h"
#include "src/ui/highlight.h"
#include "src/ui/pictures.h"

// Runs the modal door screen and turns the lock object's outcome into a DoorResult. Open_door puts
// the event's values in Door_event_data, where the callbacks find them, since these receive only a
// module, window or button. The lock object is given the address of Door_lock_result;
// Door_module_step reads that variable after each frame, sets Door_state and pops the module. All
// of this state is global, so it holds one door at a time.
DoorEventData Door_event_data{};
uint16_t Door_state = 0;
uint16_t Door_lock_result = 0;

ModuleRecord DoorModule = {MODULE_MODAL,
                           0,
                           0,
                           DOOR_MODULE_KIND,
                           Game_RoutineId(&Door_module_step),
                           Game_RoutineId(&Init_door_module),
                           Game_RoutineId(&Exit_door_module),
                           Game_RoutineId(&Build_door_screen),
                           Game_RoutineId(&Remove_door_screen),
                           0};

namespace {

LockScreenSetup g_setup{};
UiMethodEntry g_methods[5];
// Must outlive the windows, as must g_methods, whose game address it holds; a zero methods field
// means the class is not built yet.
UiClass g_class{};

}  // namespace

uint16_t Open_door(uint16_t lock, uint16_t key, uint16_t byte3, uint16_t lock_text, uint16_t open_text,
                   uint16_t door, uint16_t trap) {
    if (Movement_module_flag) {
        Pop_module();
        Movement_module_flag = 0;
    }
    Door_event_data = DoorEventData{lock, key, byte3, lock_text, open_text, door, trap};
    // The DOOR_NO_NUMBER test comes first so that 0xFFFF is never used as a bit index. With lock
    // 30 and door 12, bit 12 of the array decides; with lock 30 and door 0xFFFF, the screen runs.
    if ((door != DOOR_NO_NUMBER && Read_bit(DOOR_BIT_ARRAY, door)) || lock == 0) {
        Door_state = DOOR_WAS_OPEN;
        return Door_state;
    }
    // Set before the push because the exit button only pops the module: this value is then the
    // result.
    Door_state = DOOR_LEFT;
    Remove_module_screen();
    Push_module(Game_ToGame(&DoorModule));
    Build_module_screen();
    return Door_state;
}

void Init_door_module(uint32_t) {
    if (!Open_lock_screen_member(g_setup, EXIT_TEXT_DOOR, Game_RoutineId(&Leave_door_screen))) return;
    Load_picture(DOOR_PICTURE);
    g_setup.picture = true;
    Inventory_open = 1;
    Build_door_screen(0);
    Show_chain_text(Door_event_data.lock_text);
}

void Exit_door_module(uint32_t) { Close_lock_screen(g_setup); }

void Build_door_screen(uint32_t) { Build_lock_screen_parts(g_setup, Lock_window_class()); }

void Remove_door_screen(uint32_t) { Remove_lock_screen_parts(g_setup); }

// The frame runs first, so an outcome written during it is handled in the same step. Any value not
// listed below leaves the module running.
void Door_module_step(uint32_t) {
    Run_module_frame();
    switch (Door_lock_result) {
    case LOCK_PICKED:
    case LOCK_KEY:
        Door_state = DOOR_OPENED;
        Show_chain_text(Door_event_data.open_text);
        Pop_module();
        break;
    case LOCK_TRAP_SPRUNG:
        Door_state = DOOR_TRAP;
        Pop_module();
        break;
    default: break;
    }
}

void Leave_door_screen(uint32_t) { Pop_module(); }

uint32_t Lock_window_class() {
    if (!g_class.methods) {
        const UiMethodEntry methods[] = {
            {UI_INIT, Game_RoutineId(&Init_lock_window)},
            {UI_DRAW, Game_RoutineId(&Draw_lock_window)},
            {UI_DRAW_BACKGROUND, Game_RoutineId(&Draw_lock_window_background)},
            {UI_TOUCHED, Game_RoutineId(&Touch_passive_object)},
            {0, 0},
        };
        // The two arrays must match, closing zero pair included: a further method needs a larger
        // g_methods.
        static_assert(sizeof methods == sizeof g_methods);
        std::memcpy(g_methods, methods, sizeof methods);
        g_class = UiClass{0, UI_HEADER_SIZE, Game_ToGame(g_methods)};
    }
    return Game_ToGame(&g_class);
}

uint32_t Init_lock_window(uint32_t window, uint32_t, uint32_t) {
    const UiObject* w = Game_ToHostAs<UiObject>(window);
    if (!w) return 0;
    // This struct lives on the stack, so its address is good only until this method returns.
    // Door_lock_result is global, so its address stays good afterwards.
    LockObjectInit init{Door_event_data.lock_value, Door_event_data.key_item, Door_event_data.trap,
                        Game_ToGame(&Door_lock_result)};
    Add_object(w->handle, Lock_object_class(), Game_ToGame(&init), DOOR_LOCK_X, DOOR_LOCK_Y, LOCK_WIDTH,
               LOCK_HEIGHT);
    return 0;
}

uint32_t Draw_lock_window(uint32_t window, uint32_t, uint32_t) {
    Draw_picture_window(window, 0);
    return 0;
}

uint32_t Draw_lock_window_background(uint32_t window, uint32_t data, uint32_t) {
    Draw_picture_window_clipped(window, data, 0);
    return 0;
}
