// The Map exit event and the party's teleport; see map_exit_event.h.
#include "src/events/map_exit_event.h"

#include "platform/gamemem.h"
#include "src/debug_keys.h"
#include "src/dialogue_state.h"
#include "src/event_chains.h"
#include "src/game.h"
#include "src/game_screens.h"
#include "src/game_state.h"
#include "src/main_program.h"
#include "src/mainmenu.h"
#include "src/map/map.h"
#include "src/map/map_display.h"
#include "src/map/map_squares.h"
#include "src/ui/ui_services.h"
#include "src/ui/userface.h"
#include "zk/opm.h"

uint16_t Teleport_direct = 0;

namespace {

constexpr uint16_t kDialogueModuleKind = 7;
constexpr uint16_t kDebugMap = 199;
constexpr uint8_t kKeepDirection = 255;

enum ExitKind : uint8_t {
    EXIT_DIRECT = 1,
    EXIT_DIRECT_TOO = 3,
    EXIT_MAIN_MENU = 4,
    EXIT_NOTHING = 7,
    EXIT_OFFSET_X = 8,
    EXIT_OFFSET_Y = 9,
    EXIT_OFFSET_XY = 10,
};

// The map area as the back buffer holds it, so the move does not show
// what lay over the view (a text window, a conversation).
void restore_map_area() {
    OPM_CopyOPMOPM(Game_ToGame(&Back_buffer_OPM), Game_ToGame(&Screen_OPM), 0, 0, Screen_width, Status_area_top, 0,
                   0);
    Refresh_display();
}

// Target coordinate: a signed offset from the party's when `offset`, else
// absolute with 0 meaning the party's.
uint16_t target(uint8_t value, bool offset, uint16_t party) {
    if (offset) return uint16_t(party + int8_t(value));
    return value ? value : party;
}

}  // namespace

void Close_dialogue_for_map_exit() {
    if (const uint16_t level = Find_module_level(kDialogueModuleKind)) {
        // A script started inside the conversation lies above it: it goes
        // first, so the conversation's own screen and exit meet their own.
        Remove_modules_above(level);
        Remove_module_screen();
        Pop_module();
    }
    Dialogue.active = 0;
    Dialogue.end_requested = 0;
}

void Teleport_party(uint16_t x, uint16_t y, uint16_t direction, uint16_t map) {
    if (map == 0) {
        // A held key or button does not walk on from where the party is set
        // down: the movement mode ends here as Leave_map ends it on a move to
        // another map. The step onto the exit reset the trail, so nothing
        // would hold back the next step of a key still down for a moment.
        if (Movement_module_flag) {
            Pop_module();
            Movement_module_flag = 0;
        }
        if (!Teleport_direct) restore_map_area();
        Set_party_position(x, y, direction);
        Trigger_party_square_events();
        return;
    }
    if (GameState.map == kDebugMap) {
        Map_199_position[0] = MapInfo.previous_x;
        Map_199_position[1] = MapInfo.previous_y;
    }
    if (Dialogue.active) Close_dialogue_for_map_exit();
    Leave_map();
    if (!Teleport_direct) restore_map_area();
    GameState.map = map;
    GameState.x = x;
    GameState.y = y;
    GameState.view_direction = direction;
    if (!Enter_map()) {
        Exit_code = 1;
        Quit_flag = 1;
    }
}

void Map_exit_event() {
    const EventContext* ctx = Top_event_context();
    if (!ctx) return;
    const EventBlock b = ctx->block;
    const uint16_t start_map = GameState.map;
    const uint8_t kind = b.byte5;
    const uint16_t x = target(b.byte1, kind == EXIT_OFFSET_X || kind == EXIT_OFFSET_XY, GameState.x);
    const uint16_t y = target(b.byte2, kind == EXIT_OFFSET_Y || kind == EXIT_OFFSET_XY, GameState.y);
    const uint16_t direction = b.byte3 == kKeepDirection ? GameState.view_direction : b.byte3;

    if (kind == EXIT_MAIN_MENU) {
        Open_main_menu(MAIN_MENU_GAME_ENDED);
    } else if (kind != EXIT_NOTHING && kind <= EXIT_OFFSET_XY) {
        Teleport_direct = (kind == EXIT_DIRECT || kind == EXIT_DIRECT_TOO) ? 1 : 0;
        Teleport_party(x, y, direction, b.word6);
    }

    // Nested chains are popped again by now: the top is this block's context.
    EventContext* top = Top_event_context();
    if (top && top->source == EVENT_SOURCE_MAP && GameState.map != start_map) top->flags |= EVENT_FLAG_STOP;
}
