// The Map exit event on real maps entered and left through the map code:
// moves on the map by kind and offset, the screen restore, the main menu,
// moves to other maps from map and event-set chains, map 199's return
// position, a map that cannot be entered, the movement mode the exit was
// stepped onto in, and a map exit out of a running conversation, also with
// a script above it, and out of a running script.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "map/map2d_fixture.h"
#include "src/map/2d_path.h"
#include "src/script_snapshot.h"
#include "platform/input.h"
#include "platform/routines.h"
#include "platform/timer.h"
#include "src/debug_keys.h"
#include "src/dialogue_state.h"
#include "src/event_chains.h"
#include "src/party_logic.h"
#include "src/events/map_exit_event.h"
#include "src/game_screens.h"
#include "src/main_program.h"
#include "src/mainmenu.h"
#include "src/map/2d_input.h"
#include "src/map/2d_map.h"
#include "src/map/map_data_builder.h"
#include "src/map/modlist.h"
#include "src/saveload.h"
#include "src/ui/colours.h"
#include "src/ui/control.h"
#include "src/ui/layers.h"
#include "src/ui/pointers.h"
#include "src/ui/refresh.h"
#include "src/ui/userface.h"
#include "support/dialogue_setup.h"
#include "support/event_trace.h"
#include "zk/opm.h"
#include "zk/text.h"

using namespace map2d_test;
namespace md = map_data_test;

namespace {

constexpr uint8_t MAP_EXIT = 1;
// A block type whose handler the tests replace: it notes that the chain
// went on past the map exit.
constexpr uint8_t MARK = 15;
constexpr uint8_t BACK = 77;  // the back buffer's colour

const EventBlock kMark = {MARK, 0, 0, 0, 0, 0, 0, 0, 0xFFFF};
std::vector<uint16_t> g_marks;  // map number at each MARK block
void mark_handler() { g_marks.push_back(GameState.map); }

std::vector<std::string> g_steps;
void record_step(const char* step) { g_steps.push_back(step); }
// The display's pause after new errors waits for a timer that does not run.
void errors_seen() { Error_count_seen = 0xFFFF; }
void no_wait(int) {}

EventBlock exit_block(uint8_t x, uint8_t y, uint8_t direction, uint8_t kind, uint16_t map, uint16_t next = 0xFFFF) {
    return EventBlock{MAP_EXIT, x, y, direction, 0, kind, map, 0, next};
}

std::string map_error(const std::string& text, int line) {
    return "Velmor: " + text + "\n(line " + std::to_string(line) + " of file src\\map\\map)\n";
}

// Runs chain `chain` of the current map as the trigger entry points do.
void run_map_chain(uint16_t chain) {
    EventContext* c = Push_event_context();
    c->source = EVENT_SOURCE_MAP;
    c->chain = chain;
    c->first_block = c->current_block = Get_chain_first_block(chain);
    c->block_count = MapInfo.event_block_count;
    c->block_offset = MapInfo.event_blocks_offset;
    c->check = Game_RoutineId(&Check_map_context);
    c->map.map = GameState.map;
    Run_event_chain();
}

class MapExit : public Map2DTest {
protected:
    void SetUp() override {
        Map2DTest::SetUp();
        Reset_object_system();
        Install_trigger_trace();
        Map_entry_trace = &record_step;
        UI_refresh_hook = &errors_seen;
        g_steps.clear();
        g_marks.clear();
        restoring_saved_game = 0;
        Saved_game_version = GAME_VERSION;
        Palette_blend = PaletteBlend{};
        timer_value = 1000;
        Map2D_wait_ticks = &no_wait;
        Event_context_depth = 0;
        Quit_flag = Game_over_flag = Restart_flag = 0;
        Exit_code = 0;
        Teleport_direct = 0;
        Map_199_position[0] = 36;
        Map_199_position[1] = 12;
        Set_event_handler_override(MARK, &mark_handler);
        End_test_dialogue();
        ASSERT_EQ(OPM_New(360, 240, 1, Game_ToGame(&Back_buffer_OPM), 0), 1);
        ASSERT_EQ(OPM_New(360, 240, 1, Game_ToGame(&Screen_OPM), 0), 1);
        std::memset(Game_ToHost(Back_buffer_OPM.data), BACK, 360 * 240);
    }
    void TearDown() override {
        Leave_map();
        while (Module_depth) Pop_module();
        Set_event_handler_override(MARK, nullptr);
        End_test_dialogue();
        Map_entry_trace = nullptr;
        UI_refresh_hook = nullptr;
        Map2D_wait_ticks = &Game_WaitTimerTicks;
        Free_modification_list(Visit_modification_list);
        Visit_modification_list = 0;
        Visit_modification_count = 0;
        OPM_Del(Game_ToGame(&Screen_OPM));
        OPM_Del(Game_ToGame(&Back_buffer_OPM));
        Quit_flag = 0;
        Event_context_depth = 0;
        Map2DTest::TearDown();
    }

    // Maps 1, 2 and 199 (2D, 30 x 20) with texts; map 1 holds `blocks`,
    // block i the first block of chain i.
    void install(const std::vector<EventBlock>& blocks = {exit_block(0, 0, 255, 1, 0)}) {
        md::MapLayout s;
        s.flags = 0x2000;
        s.width = 30;
        s.height = 20;
        s.block_list = blocks;
        for (uint16_t i = 0; i < blocks.size(); i++) s.chains.push_back(i);
        s.entries = {{}};
        const Bytes map = md::build(s);
        // Maps 1-99 lie at sub-files 0-98 of the first library, 100-199 at
        // 0-99 of the second.
        std::vector<Bytes> high(100, Bytes{});
        high[99] = map;
        put_library("XLDLIBS/MAPDATA0.XLD", {map, map});
        put_library("XLDLIBS/MAPDATA1.XLD", high);
        put_library("XLDLIBS/ENGLISH/MAPTEXT0.XLD", std::vector<Bytes>(2, Bytes{0, 0}));
        put_library("XLDLIBS/ENGLISH/MAPTEXT1.XLD", std::vector<Bytes>(100, Bytes{0, 0}));
        put_library("XLDLIBS/PALETTE0.XLD", {Bytes(768, 9)});
        write_tile_set(1, {{icon_flags(0), 0, 1, 0}}, solid(10));
    }
    // Enters `map` with the party on (3, 4) facing south.
    void enter(uint16_t map = 1) {
        GameState.map = map;
        GameState.x = 3;
        GameState.y = 4;
        GameState.view_direction = 2;
        ASSERT_EQ(Enter_map(), 1);
        std::memset(Game_ToHost(Screen_OPM.data), 0, 360 * 240);
        Install_trigger_trace();
        g_steps.clear();
    }

    // Runs `block` as the only event of a chain of the given source.
    uint16_t run_block(const EventBlock& block, uint16_t source = EVENT_SOURCE_MAP) {
        EventContext* c = Push_event_context();
        c->source = source;
        c->block = block;
        c->current_block = 0;
        if (source == EVENT_SOURCE_MAP) c->map.map = GameState.map;
        Map_exit_event();
        const uint16_t flags = c->flags;
        Event_context_depth--;
        return flags;
    }
    // Runs `blocks` as an event-set chain from block 0.
    void run_set_chain(const std::vector<EventBlock>& blocks) {
        const auto* raw = reinterpret_cast<const char*>(blocks.data());
        const uint32_t set = handle_with(std::string(raw, raw + sizeof(EventBlock) * blocks.size()));
        EventContext* c = Push_event_context();
        c->source = EVENT_SOURCE_SET;
        c->data_handle = set;
        c->block_count = 0xFFFF;
        c->set.character_type = 0xFFFF;
        Run_event_chain();
        MEM_FreeMemory(set);
    }

    static bool screen_restored() {
        const auto* s = Game_ToHostAs<const uint8_t>(Screen_OPM.data);
        return s[0] == BACK && s[360 * 192 - 1] == BACK && s[360 * 192] == 0;
    }
    static bool entered_again() {
        for (const std::string& s : g_steps)
            if (s == "load") return true;
        return false;
    }
};

// Moves on the current map (word 6 = 0): the target by kind, offsets of -1,
// 0 keeping the party's coordinate, 255 its direction; the screen restore
// by kind; the square's chains run again even where the party stays.
TEST_F(MapExit, MovesOnTheMapByKind) {
    install();
    struct Case {
        uint8_t x, y, direction, kind;
        uint16_t x_after, y_after, direction_after;
        bool moved, restored;
    } cases[] = {
        {0, 0, 255, 1, 3, 4, 2, true, false},
        {5, 6, 1, 0, 5, 6, 1, true, true},
        {5, 6, 0, 2, 5, 6, 0, true, true},
        {5, 6, 3, 3, 5, 6, 3, true, false},
        {5, 6, 3, 5, 5, 6, 3, true, true},
        {5, 6, 3, 6, 5, 6, 3, true, true},
        {0xFF, 0, 255, 8, 2, 4, 2, true, true},
        {0xFF, 7, 255, 8, 2, 7, 2, true, true},
        {0, 0xFF, 1, 9, 3, 3, 1, true, true},
        {9, 0xFF, 1, 9, 9, 3, 1, true, true},
        {0xFF, 0xFF, 255, 10, 2, 3, 2, true, true},
        {2, 1, 255, 10, 5, 5, 2, true, true},
        {5, 6, 1, 7, 3, 4, 2, false, false},
        {5, 6, 1, 11, 3, 4, 2, false, false},
        {5, 6, 1, 255, 3, 4, 2, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << int(c.kind) << " x " << int(c.x) << " y " << int(c.y));
        enter();
        const uint16_t flags = run_block(exit_block(c.x, c.y, c.direction, c.kind, 0));
        EXPECT_EQ(GameState.x, c.x_after);
        EXPECT_EQ(GameState.y, c.y_after);
        EXPECT_EQ(GameState.view_direction, c.direction_after);
        EXPECT_EQ(GameState.map, 1);
        EXPECT_EQ(screen_restored(), c.restored);
        EXPECT_EQ(Trigger_trace.map_count, c.moved ? 1u : 0u);
        if (c.moved) {
            const TriggerTraceCall t = Trigger_call(0, 0);
            EXPECT_EQ(t.a, c.x_after);
            EXPECT_EQ(t.b, c.y_after);
            EXPECT_EQ(t.d, 0) << "the Normal chains of the new square";
        }
        EXPECT_EQ(g_steps, std::vector<std::string>{}) << "the map is not left";
        EXPECT_EQ(flags & EVENT_FLAG_STOP, 0);
        EXPECT_EQ(Get_module_kind(0), 1);
        Leave_map();
    }
}

// Kind 4 opens the main menu in mode 3 and leaves the party where it is.
TEST_F(MapExit, KindFourOpensTheMainMenu) {
    install();
    enter();
    run_block(exit_block(5, 6, 1, 4, 2));
    EXPECT_EQ(Get_module_kind(0), MAIN_MENU_KIND);
    EXPECT_EQ(MainMenuMode, MAIN_MENU_GAME_ENDED);
    EXPECT_EQ(GameState.map, 1);
    EXPECT_EQ(GameState.x, 3);
    EXPECT_EQ(GameState.y, 4);
    EXPECT_EQ(Trigger_trace.map_count, 0u);
    Pop_module();
}

// Another map, or the same number: always left and entered. A map chain
// whose map number changed ends after the exit; an event-set chain and a
// chain whose map number is unchanged go on.
TEST_F(MapExit, ChainsAcrossMaps) {
    struct Case {
        const char* what;
        uint16_t target;
        bool set_chain;
        std::vector<uint16_t> marks;
    } cases[] = {
        {"map chain to map 2", 2, false, {}},
        {"event-set chain to map 2", 2, true, {2}},
        {"map chain to its own map", 1, false, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<EventBlock> chain = {exit_block(7, 8, 3, 1, c.target, 1), kMark};
        install(chain);
        enter();
        g_marks.clear();
        if (c.set_chain) run_set_chain(chain);
        else run_map_chain(0);
        EXPECT_EQ(g_marks, c.marks);
        EXPECT_TRUE(entered_again());
        EXPECT_EQ(g_steps.front(), "screen") << "left first";
        EXPECT_EQ(GameState.map, c.target);
        EXPECT_EQ(GameState.x, 7);
        EXPECT_EQ(GameState.y, 8);
        EXPECT_EQ(GameState.view_direction, 3);
        EXPECT_EQ(MapInfo.loaded, 1);
        EXPECT_EQ(Module_depth, 1);
        EXPECT_EQ(Event_context_depth, 0);
        EXPECT_EQ(Quit_flag, 0);
        Leave_map();

        // The stop bit itself: set only for the map chain whose map changed.
        enter();
        const uint16_t flags = run_block(chain[0], c.set_chain ? EVENT_SOURCE_SET : EVENT_SOURCE_MAP);
        EXPECT_EQ((flags & EVENT_FLAG_STOP) != 0, c.marks.empty());
        Leave_map();
    }
}

// The party stepped onto the exit in a movement mode (a cursor key or the
// left button held): the mode ends with the move, within the map as to
// another map, so a key still down does not walk on from where the party
// is set down. The map's own module is on top again.
TEST_F(MapExit, EndsTheMovementModeItWasSteppedOnIn) {
    install();
    const struct Case {
        const char* what;
        ModuleRecord* mode;
        uint16_t target;
    } cases[] = {
        {"keys, within the map", &Map2DKeyMoveModule, 0},
        {"mouse, within the map", &Map2DMouseMoveModule, 0},
        {"keys, to map 2", &Map2DKeyMoveModule, 2},
    };
    // No key down, the pointer below the view: the modes ask for no step.
    std::memset(keyboard_keys, 0, sizeof keyboard_keys);
    Mouse_state.x = 180;
    Mouse_state.y = 220;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        enter();
        const uint16_t map_level = Module_depth;
        Push_module(Game_ToGame(c.mode));
        ASSERT_EQ(Module_depth, map_level + 1);
        ASSERT_EQ(Movement_module_flag, 1);
        run_block(exit_block(7, 8, 255, 1, c.target));
        EXPECT_EQ(GameState.map, c.target ? c.target : 1);
        EXPECT_EQ(GameState.x, 7);
        EXPECT_EQ(Module_depth, map_level);
        EXPECT_EQ(Get_module_kind(0), 1);
        EXPECT_EQ(Movement_module_flag, 0);
        Leave_map();
    }
}

// The restore comes between leaving and entering, and only for kinds that ask.
TEST_F(MapExit, ScreenRestoredBetweenLeavingAndEntering) {
    install();
    for (uint8_t kind : {0, 1}) {
        SCOPED_TRACE(int(kind));
        enter();
        bool restored_at_load = false;
        static bool* seen;
        seen = &restored_at_load;
        Map_entry_trace = [](const char* step) {
            if (std::string(step) == "load") *seen = screen_restored();
        };
        run_block(exit_block(7, 8, 3, kind, 2));
        Map_entry_trace = &record_step;
        EXPECT_EQ(restored_at_load, kind == 0);
        Leave_map();
    }
}

// Leaving map 199 keeps the party's remembered square as the debug map's
// return position; leaving another map does not touch it.
TEST_F(MapExit, LeavingMap199KeepsItsReturnPosition) {
    install();
    enter(199);
    MapInfo.previous_x = 11;
    MapInfo.previous_y = 13;
    run_block(exit_block(7, 8, 3, 1, 2));
    EXPECT_EQ(Map_199_position[0], 11);
    EXPECT_EQ(Map_199_position[1], 13);
    EXPECT_EQ(GameState.map, 2);
    Leave_map();

    enter(1);
    MapInfo.previous_x = 1;
    MapInfo.previous_y = 2;
    run_block(exit_block(7, 8, 3, 1, 199));
    EXPECT_EQ(Map_199_position[0], 11);
    EXPECT_EQ(Map_199_position[1], 13);
    EXPECT_EQ(GameState.map, 199);
}

// A map that cannot be entered ends the game: exit code 1, the quit flag,
// the map code's error line; the chain ends.
TEST_F(MapExit, MapThatCannotBeEnteredEndsTheGame) {
    install({exit_block(7, 8, 3, 1, 9, 1), kMark});
    enter();
    run_set_chain({exit_block(7, 8, 3, 1, 9, 1), kMark});
    EXPECT_EQ(Exit_code, 1);
    EXPECT_EQ(Quit_flag, 1);
    EXPECT_EQ(g_marks, std::vector<uint16_t>{}) << "the quit flag ends the chain";
    const std::vector<std::string> errors = data_test::error_lines();
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back(), map_error("File access error.", 227));
    EXPECT_EQ(MapInfo.loaded, 0);
    EXPECT_EQ(Module_depth, 0);
}

// ---- A map exit out of a conversation ---------------------------------------------------------
//
// Stand-ins of the conversation (modal, kind 7) and of a script (modal,
// kind 0, all its work inside Init), as their modules will be: each takes
// what it pushed back by identity, the levels it got, so that a module
// taken off from above never pops another's layer, pointer, print area or
// style, and a script whose entry is gone pops nothing.

struct Levels {
    uint16_t module, layer, pointer, area, style;
};
struct Conversation {
    Levels at;
    uint16_t object;
    uint16_t steps;
    bool with_script;
} g_talk;
struct Script {
    Levels at;
    uint16_t object;
} g_script;
void (*g_run_chain)() = nullptr;

PrintArea g_text_area{59, 29, 242, 153};

void pop_layers_to(uint16_t level) {
    while (level && Object_layer_depth >= level) Pop_object_layer();
}
void pop_pointers_to(uint16_t level) {
    while (level && Pointer_depth >= level) Pop_mouse_pointer();
}

void build_talk_screen(uint32_t) {
    Push_object_layer(Game_ToGame(&Screen_OPM));
    g_talk.at.layer = Object_layer_depth;
    g_talk.object = Add_object(0, Screen_root_class(), 0, 0, 0, 360, 192);
}
void remove_talk_screen(uint32_t) {
    if (g_talk.at.layer <= Object_layer_depth && Object_exists(g_talk.object)) Delete_object(g_talk.object);
    pop_layers_to(g_talk.at.layer);
}
void init_talk(uint32_t) {
    g_talk.at.module = Module_depth;
    TEXT_PushPA(Game_ToGame(&g_text_area));
    g_talk.at.area = TEXT_PADepth;
    TEXT_PushStyle(Game_ToGame(&TEXT_DefaultStyle));
    g_talk.at.style = TEXT_StyleDepth;
    Push_mouse_pointer(0);
    g_talk.at.pointer = Pointer_depth;
    Dialogue.active = 1;
    Build_module_screen();
}
void exit_talk(uint32_t) {
    if (Dialogue.active) {
        pop_pointers_to(g_talk.at.pointer);
        while (g_talk.at.style && TEXT_StyleDepth >= g_talk.at.style) TEXT_PopStyle();
        while (g_talk.at.area && TEXT_PADepth >= g_talk.at.area) TEXT_PopPA();
    }
    Dialogue.active = 0;
}

void init_script(uint32_t) {
    g_script.at.module = Module_depth;
    Push_object_layer(Game_ToGame(&Screen_OPM));
    g_script.at.layer = Object_layer_depth;
    Push_mouse_pointer(Mouse_pointer_address(19));
    g_script.at.pointer = Pointer_depth;
    g_script.object = Add_object(0, Screen_root_class(), 0, 0, 0, 360, 192);
    g_run_chain();
    // The end: its own entry only, and only what is still its own.
    if (Module_depth == g_script.at.module && Module_stack[Module_depth].init == Game_RoutineId(&init_script))
        Pop_module();
    const bool layer_kept = g_script.at.layer <= Object_layer_depth;
    if (layer_kept && Object_exists(g_script.object)) Delete_object(g_script.object);
    pop_pointers_to(g_script.at.pointer);
    pop_layers_to(g_script.at.layer);
}
ModuleRecord g_script_module = {MODULE_MODAL, 0, 0, 0, 0, Game_RoutineId(&init_script), 0, 0, 0, 0};

void talk_step(uint32_t) {
    if (g_talk.steps++) {
        Quit_flag = 1;  // the map exit did not end the conversation
        return;
    }
    if (g_talk.with_script) Push_module(Game_ToGame(&g_script_module));
    else g_run_chain();
}
ModuleRecord g_talk_module = {MODULE_MODAL,
                              0,
                              0,
                              7,
                              Game_RoutineId(&talk_step),
                              Game_RoutineId(&init_talk),
                              Game_RoutineId(&exit_talk),
                              Game_RoutineId(&build_talk_screen),
                              Game_RoutineId(&remove_talk_screen),
                              0};

TEST_F(MapExit, OutOfAConversationOnlyTheNewMapRemains) {
    for (bool with_script : {false, true}) {
        SCOPED_TRACE(with_script ? "with a script" : "conversation only");
        install({exit_block(7, 8, 3, 0, 2, 1), kMark});
        enter(2);
        // What the map itself holds: the state to come back to.
        const Levels map_only{Module_depth, Object_layer_depth, Pointer_depth, TEXT_PADepth, TEXT_StyleDepth};
        Leave_map();
        enter(1);
        Start_test_dialogue(0);
        Dialogue.active = 0;  // set by the conversation's Init
        g_talk = Conversation{};
        g_talk.with_script = with_script;
        g_script = Script{};
        g_run_chain = [] { run_map_chain(0); };
        Push_module(Game_ToGame(&g_talk_module));

        EXPECT_EQ(Quit_flag, 0);
        EXPECT_EQ(g_talk.steps, 1);
        EXPECT_EQ(g_marks, std::vector<uint16_t>{}) << "the map chain ends with its map";
        EXPECT_EQ(Dialogue.active, 0);
        EXPECT_EQ(GameState.map, 2);
        EXPECT_EQ(Module_depth, map_only.module);
        EXPECT_EQ(Get_module_kind(0), 1);
        EXPECT_EQ(Modal_count, 0);
        EXPECT_EQ(Object_layer_depth, map_only.layer);
        EXPECT_EQ(Pointer_depth, map_only.pointer);
        EXPECT_EQ(TEXT_PADepth, map_only.area);
        EXPECT_EQ(TEXT_StyleDepth, map_only.style);
        EXPECT_TRUE(Object_exists(Map2D_object)) << "the new map's screen stands";
        Leave_map();
        EXPECT_EQ(Module_depth, 0);
        End_test_dialogue();
    }
}

// ---- A map exit inside a script ------------------------------------------------------------------

// The real script: its do_event_chain runs chain 0 of map 1, a Map exit to
// map 2. The script's module entry has gone with the old map: it pops
// nothing, and takes back its own layer, pointer, camera lock and NPC locks
// only. Afterwards all is as with map 2 entered on its own, memory too;
// the script's later lines still run.
TEST_F(MapExit, InsideAScriptOnlyTheNewMapRemains) {
    put_library("XLDLIBS/SCRIPT0.XLD", {data_test::bytes_of("camera_lock\r"
                                                            "npc_lock 3\r"
                                                            "do_event_chain 0\r"
                                                            "npc_lock 4\r"
                                                            "party_off\r")});
    install({exit_block(7, 8, 3, 0, 2)});
    enter(2);
    const script_test::Snapshot map_only = script_test::snapshot();
    Leave_map();
    enter(1);
    party_hidden = 0;
    Run_script(1);
    EXPECT_EQ(ScriptState.script_line, 5) << "every line ran";
    EXPECT_EQ(party_hidden, 1);
    party_hidden = 0;
    EXPECT_EQ(GameState.map, 2);
    EXPECT_EQ(GameState.x, 7);
    EXPECT_EQ(GameState.y, 8);
    EXPECT_EQ(Event_context_depth, 0);
    EXPECT_EQ(Quit_flag, 0);
    EXPECT_EQ(Get_module_kind(0), 1);
    EXPECT_TRUE(Object_exists(Map2D_object)) << "the new map's screen stands";
    EXPECT_EQ(script_test::difference(map_only, script_test::snapshot()), "");
    EXPECT_EQ(data_test::error_lines(), std::vector<std::string>{});
}

// A conversation state without its module (nothing to pop) is ended too.
TEST_F(MapExit, ConversationStateWithoutItsModule) {
    install();
    enter();
    Start_test_dialogue(0);
    run_block(exit_block(7, 8, 3, 1, 2));
    EXPECT_EQ(Dialogue.active, 0);
    EXPECT_EQ(Module_depth, 1);
    EXPECT_EQ(GameState.map, 2);
}

}  // namespace
