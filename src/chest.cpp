// The chest screens; see chest.h.
#include "src/chest.h"

#include <cstring>

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/backpack.h"
#include "src/bit_arrays.h"
#include "src/data_loaders.h"
#include "src/game.h"
#include "src/game_errors.h"
#include "src/game_screens.h"
#include "src/gold_food.h"
#include "src/invento.h"
#include "src/item_actions.h"
#include "src/lock.h"
#include "src/lock_screens.h"
#include "src/main_program.h"
#include "src/map/map.h"
#include "src/ui/highlight.h"
#include "src/ui/itemlist.h"
#include "src/ui/pictures.h"
#include "zk/error.h"
#include "zk/mem.h"

// Runs a chest as up to two modal modules, first the lock and then the contents. Open_chest stores
// the event's values in Chest_event_data, chooses the first module and returns Chest_state, which
// the step routines update as the lock opens, the trap goes off or the chest empties. The chest
// screen owns the loaded sub-file through Chest_data_handle: its init loads it, the list and icons
// work on it by handle, and its exit saves and frees it. The step routines poll shared variables
// after every frame to decide when to pop a module or change the picture.
ChestEventData Chest_event_data{};
uint32_t Chest_data_handle = 0;
uint16_t Chest_state = 0;
uint16_t Chest_is_empty = 0;
// Init_chest_lock_window gives this variable's address to the lock object, and Chest_lock_step
// polls it.
uint16_t Chest_lock_result = 0;
uint16_t Chest_item_list = 0;
uint16_t Chest_carry_slot = 0;

ModuleRecord ChestLockModule = {MODULE_MODAL,
                                0,
                                0,
                                CHEST_MODULE_KIND,
                                Game_RoutineId(&Chest_lock_step),
                                Game_RoutineId(&Init_chest_lock_screen),
                                Game_RoutineId(&Exit_chest_lock_screen),
                                Game_RoutineId(&Build_chest_lock_screen),
                                Game_RoutineId(&Remove_chest_lock_screen),
                                0};
ModuleRecord ChestModule = {MODULE_MODAL,
                            0,
                            0,
                            CHEST_MODULE_KIND,
                            Game_RoutineId(&Chest_step),
                            Game_RoutineId(&Init_chest_screen),
                            Game_RoutineId(&Exit_chest_screen),
                            Game_RoutineId(&Build_chest_screen),
                            Game_RoutineId(&Remove_chest_screen),
                            0};

namespace {

constexpr const char* kSource = "src\\chest";
constexpr uint16_t kFileAccessError = 4, kTooManyItems = 28;

// The two screens keep separate setups, so closing one does not touch the other's state.
LockScreenSetup g_lock_setup{};
LockScreenSetup g_chest_setup{};
bool g_chest_loaded = false;  // Chest_data_handle is this screen's load
UiMethodEntry g_lock_methods[5], g_chest_methods[5];
UiClass g_lock_class{}, g_chest_class{};

bool open_at_once() { return (Chest_event_data.flags & CHEST_OPEN_AT_ONCE) != 0; }

// Every non-null result must be matched by release_chest; after null there is nothing to release.
// A block below 148 bytes is refused, since reading gold and food would run past its end.
ChestData* claim_chest() {
    if (!Chest_data_handle || MEM_GetBlockSize(Chest_data_handle) < CHEST_DATA_SIZE) return nullptr;
    const uint32_t block = MEM_ClaimPointer(Chest_data_handle);
    return block ? Game_ToHostAs<ChestData>(block) : nullptr;
}

void release_chest() { MEM_ReleasePointer(Chest_data_handle); }

// Loads the chest's sub-file into Chest_data_handle, ready for the screen;
// false when it cannot be had.
bool load_chest(uint16_t chest) {
    Chest_data_handle = Load_subfile(CHEST_FILE_TYPE, chest);
    if (!Chest_data_handle) return false;
    if (Prepare_chest_data(Chest_data_handle)) return true;
    // A chest that could not be prepared is freed and its handle zeroed, so claim_chest then
    // reports no chest.
    MEM_FreeMemory(Chest_data_handle);
    Chest_data_handle = 0;
    return false;
}

uint32_t make_window_class(UiMethodEntry (&methods)[5], UiClass& cls, uint32_t init, uint32_t draw,
                           uint32_t background) {
    // The class is filled on the first call only, with cls.methods as the mark that this was done.
    // Later calls return the same address and ignore the routine arguments. The methods array must
    // outlive the class, which keeps its game address.
    if (!cls.methods) {
        const UiMethodEntry list[] = {
            {UI_INIT, init},
            {UI_DRAW, draw},
            {UI_DRAW_BACKGROUND, background},
            {UI_TOUCHED, Game_RoutineId(&Touch_passive_object)},
            {0, 0},
        };
        static_assert(sizeof list == sizeof methods);
        std::memcpy(methods, list, sizeof list);
        cls = UiClass{0, UI_HEADER_SIZE, Game_ToGame(methods)};
    }
    return Game_ToGame(&cls);
}

}  // namespace

uint16_t Open_chest(uint16_t lock, uint16_t key, uint16_t flags, uint16_t lock_text, uint16_t open_text,
                    uint16_t chest, uint16_t trap) {
    if (Movement_module_flag) {
        Pop_module();
        Movement_module_flag = 0;
    }
    Chest_event_data = ChestEventData{lock, key, flags, lock_text, open_text, chest, trap};
    Remove_module_screen();
    // The lock screen comes up only if the chest is not open at once, has a lock value and is not
    // yet marked as unlocked. With lock value 30 and the chest's bit set, the chest screen comes
    // at once and the state starts as 3.
    if (!open_at_once() && lock != 0 && !Read_bit(CHEST_BIT_ARRAY, chest)) {
        // Set before the push, because the module's own routines may replace it. Leaving the lock
        // screen by its button changes nothing, so 0 remains the result.
        Chest_state = CHEST_LEFT;
        Push_module(Game_ToGame(&ChestLockModule));
    } else {
        Chest_state = CHEST_SHOWN;
        Push_module(Game_ToGame(&ChestModule));
    }
    Build_module_screen();
    return Chest_state;
}

uint16_t Prepare_chest_data(uint32_t handle) {
    const uint32_t size = MEM_GetBlockSize(handle);
    if (size < CHEST_DATA_SIZE) {
        MEM_ReallocMemory(handle, CHEST_DATA_SIZE);
        if (MEM_GetBlockSize(handle) < CHEST_DATA_SIZE) return 0;
    }
    const uint32_t block = MEM_ClaimPointer(handle);
    if (!block) return 0;
    // Uses the size from before the growth, so only the added tail is cleared: a sub-file of 100
    // bytes gets zeros in bytes 100 to 147.
    if (size < CHEST_DATA_SIZE) std::memset(Game_ToHostAs<uint8_t>(block) + size, 0, CHEST_DATA_SIZE - size);
    for (ItemPacket& p : Game_ToHostAs<ChestData>(block)->slots) {
        // Empty packets are skipped whatever their quantity field says. A stack of 120 becomes 99
        // and pushes one error; the loop goes on to the remaining slots.
        if (Item_packet_is_empty(Game_ToGame(&p)) || p.quantity <= MAX_STACK) continue;
        p.quantity = MAX_STACK;
        Push_game_error(kTooManyItems, 826, kSource);
    }
    MEM_ReleasePointer(handle);
    return 1;
}

uint16_t Chest_holds_nothing() {
    const ChestData* c = claim_chest();
    // A chest that cannot be claimed counts as empty.
    if (!c) return 1;
    uint16_t empty = Packets_are_empty(Game_ToGame(c->slots), CHEST_SLOTS);
    if (c->gold || c->food) empty = 0;
    release_chest();
    return empty;
}

// ---- The lock screen ----------------------------------------------------------------------------

void Init_chest_lock_screen(uint32_t) {
    if (!Open_lock_screen_member(g_lock_setup, EXIT_TEXT_CHEST, Game_RoutineId(&Leave_chest_screen))) return;
    Load_picture(CHEST_PICTURE_LOCK);
    g_lock_setup.picture = true;
    Inventory_open = 1;
    Build_chest_lock_screen(0);
    Show_chain_text(Chest_event_data.lock_text);
}

void Exit_chest_lock_screen(uint32_t) { Close_lock_screen(g_lock_setup); }

void Build_chest_lock_screen(uint32_t) { Build_lock_screen_parts(g_lock_setup, Chest_lock_window_class()); }

void Remove_chest_lock_screen(uint32_t) { Remove_lock_screen_parts(g_lock_setup); }

void Chest_lock_step(uint32_t) {
    Run_module_frame();
    switch (Chest_lock_result) {
    // A picked lock and a fitting key lead the same way. The lock module is popped before the
    // chest module is pushed, so leaving the chest does not return to the lock. Results not listed
    // here keep the lock screen running.
    case LOCK_PICKED:
    case LOCK_KEY:
        Chest_state = CHEST_OPENED;
        Pop_module();
        Push_module(Game_ToGame(&ChestModule));
        break;
    case LOCK_TRAP_SPRUNG:
        Chest_state = CHEST_TRAP;
        Pop_module();
        break;
    default: break;
    }
}

// Chest_state is left alone, so the result is 0 from the lock screen and 2 or 3 from the chest
// screen.
void Leave_chest_screen(uint32_t) { Pop_module(); }

// ---- The chest screen ---------------------------------------------------------------------------

void Init_chest_screen(uint32_t) {
    // Cleared before anything can fail, so that after an early return Exit_chest_screen neither
    // saves nor frees a chest.
    g_chest_loaded = false;
    if (!Open_lock_screen_member(g_chest_setup, EXIT_TEXT_CHEST, Game_RoutineId(&Leave_chest_screen))) return;
    Inventory_open = 1;
    // A failed load does not just close the chest: it sets Exit_code to 1 and Quit_flag.
    if (!load_chest(Chest_event_data.chest)) {
        Push_game_error(kFileAccessError, 771, kSource);
        Pop_module();
        Exit_code = 1;
        Quit_flag = 1;
        return;
    }
    g_chest_loaded = true;
    uint16_t picture = CHEST_PICTURE_OPEN_AT_ONCE;
    if (!open_at_once()) {
        // Worked out before the first step, so Chest_step reloads the picture only on a later
        // change.
        Chest_is_empty = Chest_holds_nothing();
        picture = Chest_is_empty ? CHEST_PICTURE_EMPTY : CHEST_PICTURE_FILLED;
    }
    Load_picture(picture);
    g_chest_setup.picture = true;
    Build_chest_screen(0);
    Show_chain_text(Chest_event_data.open_text);
}

void Exit_chest_screen(uint32_t) {
    // The window goes first, because its list and icons were built on the handle that is freed
    // below.
    if (g_chest_setup.screen) Remove_chest_screen(0);
    if (g_chest_loaded) {
        // With CHEST_NOT_KEPT the write is skipped, and whatever was taken or cut to 99 stays out
        // of the stored chest.
        if (!(Chest_event_data.flags & CHEST_NOT_KEPT)) {
            // A chest not written back loses what the party left in it: the
            // player is told, as of a game that could not be saved.
            const uint16_t errors = ERROR_num_errors;
            if (!Save_subfile(Chest_data_handle, CHEST_FILE_TYPE, Chest_event_data.chest)) {
                Push_game_error(kFileAccessError, 833, kSource);
                Show_error_window(errors);
            }
        }
        MEM_KillMemory(Chest_data_handle);
        Chest_data_handle = 0;
        g_chest_loaded = false;
    }
    Chest_carry_slot = 0;
    Close_lock_screen(g_chest_setup);
}

void Build_chest_screen(uint32_t) { Build_lock_screen_parts(g_chest_setup, Chest_window_class()); }

void Remove_chest_screen(uint32_t) {
    Remove_lock_screen_parts(g_chest_setup);
    // The list went with the window, so its object number must not be used until Init_chest_window
    // sets a new one.
    Chest_item_list = 0;
}

void Chest_step(uint32_t) {
    Run_module_frame();
    const uint16_t old = Chest_is_empty;
    Chest_is_empty = Chest_holds_nothing();
    if (open_at_once()) {
        // An emptied chest stays open while a drag runs, and emptiness is tested again in every
        // step, so the screen closes only once the drag is over and the chest is still empty.
        if (!Drag_active && Chest_is_empty) {
            Chest_state = CHEST_EMPTIED;
            Pop_module();
        }
    } else if (Chest_is_empty != old) {
        // Reached only when emptiness has changed, which avoids a reload in every frame. Taking
        // the last item from a chest that still holds gold changes nothing here, as gold and food
        // count as contents.
        Load_picture(Chest_is_empty ? CHEST_PICTURE_EMPTY : CHEST_PICTURE_FILLED);
        if (Left_display_handle) Execute_method(Left_display_handle, UI_DRAW, 0);
    }
}

// ---- The windows --------------------------------------------------------------------------------

uint32_t Chest_lock_window_class() {
    return make_window_class(g_lock_methods, g_lock_class, Game_RoutineId(&Init_chest_lock_window),
                             Game_RoutineId(&Draw_chest_lock_window),
                             Game_RoutineId(&Draw_chest_lock_window_background));
}

uint32_t Chest_window_class() {
    return make_window_class(g_chest_methods, g_chest_class, Game_RoutineId(&Init_chest_window),
                             Game_RoutineId(&Draw_chest_window), Game_RoutineId(&Draw_chest_window_background));
}

uint32_t Init_chest_lock_window(uint32_t window, uint32_t, uint32_t) {
    const UiObject* w = Game_ToHostAs<UiObject>(window);
    if (!w) return 0;
    LockObjectInit init{Chest_event_data.lock_value, Chest_event_data.key_item, Chest_event_data.trap,
                        Game_ToGame(&Chest_lock_result)};
    Add_object(w->handle, Lock_object_class(), Game_ToGame(&init), CHEST_LOCK_X, CHEST_LOCK_Y, LOCK_WIDTH,
               LOCK_HEIGHT);
    return 0;
}

uint32_t Draw_chest_lock_window(uint32_t window, uint32_t, uint32_t) {
    Draw_picture_window(window, 0);
    return 0;
}

uint32_t Draw_chest_lock_window_background(uint32_t window, uint32_t data, uint32_t) {
    Draw_picture_window_clipped(window, data, 0);
    return 0;
}

uint32_t Init_chest_window(uint32_t window, uint32_t, uint32_t) {
    const UiObject* w = Game_ToHostAs<UiObject>(window);
    if (!w) return 0;
    const uint16_t self = w->handle;
    // Centres the list: in a window 143 wide it starts at (143 - 103) / 2 = 20.
    const int16_t x = int16_t((int(w->width) - int(CHEST_LIST_WIDTH)) / 2);
    // The icons start 25 above the lower edge and are 20 high, which leaves 5 below them.
    const int16_t y = int16_t(w->height - CHEST_ICON_BOTTOM);
    ItemListInit init{0, CHEST_SLOTS, CHEST_COLUMNS, CHEST_ROWS, Chest_data_handle, 0, Chest_menu(), Chest_slot_class()};
    Chest_item_list = Add_object(self, Item_list_class(), Game_ToGame(&init), x, CHEST_LIST_Y, CHEST_LIST_WIDTH,
                                 CHEST_LIST_HEIGHT);
    uint16_t gold = 0, food = 0;
    // If the chest cannot be claimed, both amounts stay 0, which in an open-at-once chest means no
    // icons.
    if (const ChestData* c = claim_chest()) {
        gold = c->gold;
        food = c->food;
        release_chest();
    }
    // An ordinary chest shows both icons even at 0. An open-at-once chest with 0 gold and 5 food
    // shows the food icon alone, still in its usual place on the right.
    if (!open_at_once() || gold) {
        GoldFoodIconInit icon{GOLD_FOOD_CHEST_GOLD, Chest_data_handle};
        Add_object(self, Gold_food_icon_class(), Game_ToGame(&icon), x, y, CHEST_ICON_WIDTH, CHEST_ICON_HEIGHT);
    }
    if (!open_at_once() || food) {
        GoldFoodIconInit icon{GOLD_FOOD_CHEST_FOOD, Chest_data_handle};
        // Lines the icon up with the list's right edge, at x + 103 - 35 = x + 68.
        Add_object(self, Gold_food_icon_class(), Game_ToGame(&icon), int16_t(x + CHEST_LIST_WIDTH - CHEST_ICON_WIDTH),
                   y, CHEST_ICON_WIDTH, CHEST_ICON_HEIGHT);
    }
    return 0;
}

uint32_t Draw_chest_window(uint32_t window, uint32_t, uint32_t) {
    Draw_picture_window(window, CHEST_TEXT_TITLE);
    return 0;
}

uint32_t Draw_chest_window_background(uint32_t window, uint32_t data, uint32_t) {
    // Must pass the same title as Draw_chest_window, or a clipped redraw would not match the full
    // one.
    Draw_picture_window_clipped(window, data, CHEST_TEXT_TITLE);
    return 0;
}
