// The debug keys and debug functions.
#include "src/debug_keys.h"

#include <array>
#include <cstdlib>
#include <cstring>

#include "platform/clib_printf.h"
#include "platform/config.h"
#include "platform/gamemem.h"
#include "platform/screenshot.h"
#include "src/debug.h"
#include "src/debug_window.h"
#include "src/ui/layers.h"
#include "src/game.h"
#include "src/game_screens.h"
#include "src/game_state.h"
#include "src/gfx_put.h"
#include "src/main_program.h"
#include "src/map/2d_path.h"
#include "src/event_triggers.h"
#include "src/map/game_clock.h"
#include "src/map/npc_slots.h"
#include "src/map/npc_2d.h"
#include "src/ui/colours.h"
#include "src/map/2d_view.h"
#include "src/map/map.h"
#include "src/memory_report.h"
#include "src/statarea.h"
#include "src/ui/refresh.h"
#include "src/ui/textinput.h"
#include "src/ui/ui_services.h"
#include "src/ui/userface.h"
#include "src/xftypes.h"
#include "zk/blev.h"
#include "zk/dsa.h"
#include "zk/mem.h"
#include "zk/opm.h"
#include "zk/text.h"
#include "src/combat/combat.h"

namespace {

// A frame with a beetle in it: red border, dark body, yellow eyes.
constexpr std::array<uint8_t, DEBUG_MARKER_WIDTH * DEBUG_MARKER_HEIGHT> make_marker() {
    std::array<uint8_t, DEBUG_MARKER_WIDTH * DEBUG_MARKER_HEIGHT> p{};
    for (int y = 0; y < DEBUG_MARKER_HEIGHT; y++)
        for (int x = 0; x < DEBUG_MARKER_WIDTH; x++) {
            uint8_t c = 0;
            const bool border = x < 2 || y < 2 || x >= DEBUG_MARKER_WIDTH - 2 || y >= DEBUG_MARKER_HEIGHT - 2;
            const int dx = x - 17, dy = y - 26;
            if (border) c = 208;
            else if (dx * dx * 4 + dy * dy * 2 < 220) c = 199;                 // body
            else if ((x == 9 || x == 24) && y > 14 && y < 38 && (y % 6) < 3) c = 199;  // legs
            if ((x == 14 || x == 20) && (y == 17 || y == 18)) c = 228;          // eyes
            p[size_t(y) * DEBUG_MARKER_WIDTH + x] = c;
        }
    return p;
}

const char kFilePrompt[] = "Enter filename";
const char kMapPrompt[] = "Enter map number";
constexpr uint16_t kNameLength = 12;
char g_name[kNameLength + 4];
char g_message[300];

const InputEvent* event_at(uint32_t event) {
    return static_cast<const InputEvent*>(Game_ToHostChecked(event, sizeof(InputEvent)));
}

void show_memory_window(void (*report)()) {
    Open_debug_text_window(0, 0, Screen_width, Screen_height);
    report();
    Close_debug_text_window();
}

uint32_t status_map() { return Game_ToGame(&Status_area_OPM); }

// The back buffer's bottom-right corner to the same corner of the status area.
void show_corner() {
    OPM_CopyOPMOPM(Game_ToGame(&Back_buffer_OPM), status_map(), Back_buffer_OPM.width - DEBUG_MARKER_WIDTH,
                   Back_buffer_OPM.height - DEBUG_MARKER_HEIGHT, DEBUG_MARKER_WIDTH, DEBUG_MARKER_HEIGHT,
                   Status_area_OPM.width - DEBUG_MARKER_WIDTH, Status_area_OPM.height - DEBUG_MARKER_HEIGHT);
}

bool in_2d_map() { return MapInfo.is_3d == 0; }

// The 2D map drawn straight onto the screen, so the requester over it has
// the current picture beneath.
void draw_2d_map_onto_screen() {
    const uint32_t kept = view_direct_opm;
    view_direct_opm = DSA_Screen.map;
    Refresh_2D_map_display();
    view_direct_opm = kept;
}

void enter_or_quit() {
    if (!Enter_map()) {
        Exit_code = 1;
        Quit_flag = 1;
    }
}

void move_party(uint16_t map, uint16_t x, uint16_t y, uint16_t direction) {
    Leave_map();
    GameState.map = map;
    GameState.x = x;
    GameState.y = y;
    GameState.view_direction = direction;
    GameState.travel_mode = 0;
    enter_or_quit();
}

}  // namespace

const std::array<uint8_t, DEBUG_MARKER_WIDTH * DEBUG_MARKER_HEIGHT> DebugMarkerPicture = make_marker();
uint16_t Map_199_position[2] = {36, 12};
uint16_t Normal_2D_speed = 0;

// Rows by key code - 258.
DebugFunction* const DebugFunctionTable[DEBUG_FUNCTIONS] = {
    /* 0 Alt+F2  */ &Jump_to_typed_map,
    /* 1 Alt+F3  */ nullptr,  // Handle_debug_key takes it
    /* 2 Alt+F4  */ nullptr,  // Handle_debug_key takes it
    /* 3 Alt+F5  */ nullptr,  // Handle_debug_key takes it
    /* 4 Alt+F6  */ &Show_debug_information,
    /* 5 Alt+F7  */ &Jump_to_map_199,
    /* 6 Alt+F8  */ &Start_test_combat,
    /* 7 Alt+F9  */ &Toggle_fast_walking,
    /* 8 Alt+F10 */ &Show_position_only,
    /* 9 Alt+F11 */ &Next_debug_level,
};
static_assert(sizeof DebugFunctionTable / sizeof DebugFunctionTable[0] == KEY_F11 - KEY_F2 + 1);

int Handle_debug_key(uint32_t event) {
    const InputEvent* e = event_at(event);
    if (!e) return 0;
    const uint16_t key = uint16_t(e->key & 0xFFFF);
    if (Game_ScreenshotEnabled && key == KEY_F4) return Save_screenshot_as();
    if (!DebugMode || !(e->state & BLEV_ALT)) return 0;
    switch (key) {
    case KEY_F1:
        MEM_CheckMemory();
        show_memory_window(&Show_memory_report);
        return 1;
    case KEY_F3:
        Exit_code = 1;
        Quit_flag = 1;
        return 1;
    case KEY_F4:
        return Save_screenshot_as();
    case KEY_F5:
        show_memory_window(&Show_memory_summary);
        return 1;
    case KEY_F12:
        Toggle_debug_switch();
        return 1;
    default:
        return 0;
    }
}

void Toggle_debug_switch() {
    const uint32_t back = Game_ToGame(&Back_buffer_OPM);
    const int x = Back_buffer_OPM.width - DEBUG_MARKER_WIDTH, y = Back_buffer_OPM.height - DEBUG_MARKER_HEIGHT;
    if (!DebugSwitch) {
        DebugSwitch = 1;
        GFX_PutMaskedBlock(back, x, y, DEBUG_MARKER_WIDTH, DEBUG_MARKER_HEIGHT, Game_ToGame(DebugMarkerPicture.data()));
    } else {
        DebugSwitch = 0;
        OPM_CopyOPMOPM(Game_ToGame(&Corner_copy_OPM), back, 0, 0, DEBUG_MARKER_WIDTH, DEBUG_MARKER_HEIGHT, x, y);
    }
    show_corner();
    // The status area is a window onto the screen pixel map, and the display
    // refresh copies the screen only when that map is marked.
    if (OPM* s = OPM_Record(DSA_Screen.map)) s->flags |= OPM_FLAG_CHANGED;
}

int Screenshot_name_is_plain(const char* name) {
    if (!name || !*name) return 0;
    if (std::strchr(name, '/') || std::strchr(name, '\\') || std::strchr(name, ':')) return 0;
    return std::strstr(name, "..") ? 0 : 1;
}

int Save_screenshot_as() {
    if (Game_ScreenshotAutomaticFilename) {
        Change_data_directory(0);
        Game_save_screenshot("");
        return 1;
    }
    g_name[0] = 0;
    Input_text(kNameLength, Game_ToGame(kFilePrompt), Game_ToGame(g_name));
    Refresh_display();
    Refresh_display();
    g_name[kNameLength] = 0;
    // The name becomes a path in the game directory: a typed path could
    // reach (and overwrite) any file, so only a plain name is saved.
    if (Screenshot_name_is_plain(g_name)) {
        Change_data_directory(0);
        Game_save_screenshot(g_name);
    }
    return 1;
}

int Run_debug_function_key(uint32_t event) {
    const InputEvent* e = event_at(event);
    if (!e) return 0;
    const uint16_t key = uint16_t(e->key & 0xFFFF);
    if (key == KEY_F10) {
        Game_snprintf(Game_ToGame(g_message), sizeof g_message, "Map: %u  X: %u  Y: %u", unsigned(GameState.map),
                      unsigned(GameState.x), unsigned(GameState.y));
        Show_message(Game_ToGame(g_message));
    }
    if (!DebugMode || !(e->state & BLEV_ALT) || key < KEY_F2 || key > KEY_F11) return 0;
    DebugFunction* action = DebugFunctionTable[key - KEY_F2];
    if (!action) return 0;
    action();
    return 1;
}

// The map jumps and the test battle act only on the map itself, with no
// window, battle or screen over it: a map left and entered under the combat
// module, or under a window's object layer, loses its objects when that
// window or battle closes (the map's objects are added to the layer on
// top), and the party can no longer move; a screen that replaced the map's
// (the inventory, kind 4) is left for good while an item or gold carried
// from it stays in the hand, and ending that carry later opens the
// inventory over whatever is shown then.
namespace {
constexpr uint16_t kMap2DKind = 1, kMap3DKind = 2;  // the maps and their movement modules
bool map_in_front() {
    const uint16_t top = Get_module_kind(0);
    return !In_combat && Object_layer_depth == 0 && (top == kMap2DKind || top == kMap3DKind);
}
}  // namespace

void Jump_to_typed_map() {
    if (!map_in_front()) return;
    if (Get_module_kind(0) == 1) draw_2d_map_onto_screen();
    g_name[0] = 0;
    Input_text(kNameLength, Game_ToGame(kMapPrompt), Game_ToGame(g_name));
    g_name[kNameLength] = 0;
    const int n = std::atoi(g_name);
    if (n == 0) {
        if (Get_module_kind(0) == 1) draw_2d_map_onto_screen();
        Refresh_display();
        return;
    }
    move_party(uint16_t(n), 10, 10, 3);
}

void Show_debug_information() {
    const uint32_t map = status_map();
    OPM_FillBox(map, 181, 3, 120, 40, DEBUG_PAPER_COLOUR);
    if (!DebugTextStyle.font) DebugTextStyle.font = TEXT_DefaultStyle.font;
    TEXT_PushStyle(Game_ToGame(&DebugTextStyle));
    TEXT_PrintFormatted(map, 182, 4, "Map: %u", unsigned(GameState.map));
    TEXT_PrintFormatted(map, 182, 14, "X: %u, Y: %u, VD: %u", unsigned(GameState.x), unsigned(GameState.y),
                        unsigned(GameState.view_direction));
    TEXT_PrintFormatted(map, 182, 24, "Triggermodes: %lx",
                        uint32_t(Get_map_trigger_modes(GameState.x, GameState.y)));
    TEXT_PopStyle();
}

void Jump_to_map_199() {
    if (!map_in_front()) return;
    move_party(199, Map_199_position[0], Map_199_position[1], 1);
}

// Not during a battle (a battle started inside one nests the combat module
// again on every press, until memory and stack run out) and not under a
// window (see map_in_front).
void Start_test_combat() {
    if (!map_in_front()) return;
    Start_combat(2, 2, 0xFFFF);
}

void Toggle_fast_walking() {
    if (!in_2d_map()) return;
    if (trail_speed == FAST_2D_SPEED) {
        trail_speed = Normal_2D_speed;
    } else {
        Normal_2D_speed = trail_speed;
        trail_speed = FAST_2D_SPEED;
    }
}

void Show_position_only() {}

void Next_debug_level() {
    DebugLevel = uint16_t(DebugLevel + 1);
    if (DebugLevel > 2) DebugLevel = 0;
    if (in_2d_map()) Mark_2D_view_changed();
}
