// Map entry and exit in their order, through the real 2D map module on a
// tile set, palette, map data and map texts written as libraries: a new
// map, a restored game, a Map init event that changes the map, missing data
// and texts, sections that run past the sub-file and party positions off
// the map. The steps are followed through Map_entry_trace; the map's
// Map init chain, a Map exit, runs through the event interpreter and the
// real handler.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "map/map2d_fixture.h"
#include "src/map/map_data_builder.h"
#include "src/map/map_data.h"
#include "src/map/map.h"
#include "src/map/game_clock.h"
#include "src/event_data.h"
#include "src/event_chains.h"
#include "src/trigger_lists.h"
#include "src/map/modlist.h"
#include "src/map/npc_slots.h"
#include "src/map/npc_sounds.h"
#include "src/map/map_gadgets.h"
#include "src/sound.h"
#include "src/saveload.h"
#include "platform/routines.h"
#include "platform/timer.h"
#include "src/ui/colours.h"
#include "src/ui/control.h"
#include "src/ui/layers.h"
#include "src/ui/refresh.h"
#include "src/ui/ui_services.h"
#include "zk/blev.h"
#include "zk/mem.h"
#include "src/ui/userface.h"

using namespace map2d_test;
namespace md = map_data_test;

namespace {

std::vector<std::string> g_steps;
// The display's pause after new errors waits for a timer that does not run
// here: errors are marked seen before the screen is shown.
void record_step(const char* step) {
    g_steps.push_back(step);
    if (std::string(step) == "screen") Error_count_seen = 0xFFFF;
}

void no_wait(int) {}

std::string map_error(const std::string& text, int line) {
    return "Velmor: " + text + "\n(line " + std::to_string(line) + " of file src\\map\\map)\n";
}

class MapEntry : public Map2DTest {
protected:
    void SetUp() override {
        Map2DTest::SetUp();
        Reset_object_system();
        Map_entry_trace = &record_step;
        g_steps.clear();
        restoring_saved_game = 0;
        Saved_game_version = GAME_VERSION;
        Palette_blend = PaletteBlend{};
        timer_value = 1000;
        Map2D_wait_ticks = &no_wait;
    }
    void TearDown() override {
        Leave_map();
        while (Module_depth) Pop_module();
        Map_entry_trace = nullptr;
        Map2D_wait_ticks = &Game_WaitTimerTicks;
        restoring_saved_game = 0;
        Free_modification_list(Visit_modification_list);
        Visit_modification_list = 0;
        Visit_modification_count = 0;
        Map2DTest::TearDown();
    }
    // Maps 1 and 2 (2D, 30 x 20, song 7, light mode 1, one NPC, squares
    // answering Every step and NPC) with texts, map 3 with data but no
    // texts; the tile set, palette 1 and the NPC's figure.
    void install(const std::vector<Bytes>& maps = {}, bool texts = true) {
        std::vector<Bytes> m = maps;
        if (m.empty()) m = {first_map(), first_map()};
        if (m.size() < 3) m.push_back(first_map());
        put_library("XLDLIBS/MAPDATA0.XLD", m);
        if (texts) put_library("XLDLIBS/ENGLISH/MAPTEXT0.XLD", {Bytes{0, 0}, Bytes{0, 0}});
        put_library("XLDLIBS/PALETTE0.XLD", {Bytes(768, 9)});
        Bytes figure(4 + 16 * 32 * 16, 3);
        figure[0] = 16, figure[1] = 0, figure[2] = 32, figure[3] = 0;
        put_library("XLDLIBS/NPCKL0.XLD", {figure});
        write_tile_set(1, {{icon_flags(0), 0, 1, 0}}, solid(10));
    }
    // The Map init chain is one Map exit: to map `exit_to` (its own square
    // and view direction kept), or with 0 on this map to the party's own
    // square facing west, which shows that the chain ran. Both direct
    // (kind 1): no screen area restored.
    static Bytes first_map(uint8_t exit_to = 0) {
        md::MapLayout s;
        s.flags = 0x2000 | 1;
        s.song = 7;
        s.width = 30;
        s.height = 20;
        s.npcs = {md::Npc{1, 0, 0xFFFF, 1, 1, 2, 0, {4, 4}}};
        s.entries = {{{0, 1u << TRIGGER_MAP_INIT, 0}},
                     {},
                     {{5, 1u << TRIGGER_EVERY_STEP, 0xFFFF}, {6, 1u << TRIGGER_NPC, 0xFFFF},
                      {7, 1u << TRIGGER_EVERY_STEP, 0xFFFF}}};
        s.block_list = {EventBlock{1, 0, 0, uint8_t(exit_to ? 255 : kWest), 0, 1, exit_to, 0, 0xFFFF}};
        s.chains = {0};
        return md::build(s);
    }
    static constexpr uint8_t kWest = 3;
    void at(uint16_t map, uint16_t x, uint16_t y) {
        GameState.map = map;
        GameState.x = x;
        GameState.y = y;
        GameState.view_direction = 0;
    }
    static std::vector<uint32_t> list_counts() {
        std::vector<uint32_t> n;
        for (const TriggerList& l : Trigger_lists) n.push_back(l.count);
        return n;
    }
};

using Steps = std::vector<std::string>;

TEST_F(MapEntry, NewMapInOrderAndLeftInOrder) {
    install();
    at(1, 3, 4);
    ASSERT_EQ(Enter_map(), 1);
    EXPECT_EQ(g_steps, (Steps{"load", "position", "npcs", "push", "modifications", "triggers", "sound",
                              "special items", "map init", "screen", "remember", "arrival"}));
    EXPECT_EQ(list_counts(), (std::vector<uint32_t>{0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0}))
        << "lists of Every step and NPC";
    EXPECT_EQ(GameState.view_direction, kWest) << "the Map init chain ran";
    EXPECT_EQ(GameState.x, 3);
    EXPECT_EQ(GameState.y, 4);
    const uint32_t step_list = Trigger_lists[TRIGGER_EVERY_STEP].handle;
    EXPECT_NE(Direction_window_handle, 0u) << "Init_special_items makes the window blocks";
    EXPECT_NE(Clock_window_handle, 0u);
    EXPECT_EQ(MapInfo.loaded, 1);
    EXPECT_EQ(MapInfo.song, 7);
    EXPECT_EQ(MapInfo.light_mode, 1);
    EXPECT_EQ(MapInfo.cycle_interval, 5) << "interval 0 stands for 5";
    EXPECT_EQ(MapInfo.cycle_last_tick, 1000u);
    EXPECT_EQ(MapInfo.squares_offset, 330u);
    EXPECT_EQ(Get_module_kind(0), 1);
    EXPECT_EQ(+NpcSlots[0].character, 1);
    EXPECT_NE(+NpcSlots[0].figure.graphics, 0u) << "no NPC figures: the slot would be empty";
    EXPECT_NE(Visit_modification_list, 0u) << "an empty temporary list";
    EXPECT_EQ(data_test::error_lines(), Steps{});

    g_steps.clear();
    // A sound the NPC holds (the number of no running sound).
    NpcSlots[0].sound_slots[1] = uint16_t(SOUND_SLOTS);
    Leave_map();
    EXPECT_EQ(g_steps, (Steps{"screen", "sound", "special items", "pop", "modifications", "triggers", "free"}));
    EXPECT_EQ(list_counts(), std::vector<uint32_t>(TRIGGER_MODE_COUNT, 0));
    EXPECT_EQ(MEM_GetBlockSize(step_list), 0u) << "the list is freed";
    EXPECT_EQ(+NpcSlots[0].sound_slots[1], NPC_SOUND_NONE) << "Stop_NPC_sounds";
    EXPECT_EQ(Direction_window_handle | Clock_window_handle, 0u) << "Exit_special_items frees the window blocks";
    EXPECT_EQ(MapInfo.loaded, 0);
    EXPECT_EQ(MapInfo.data_handle | MapInfo.text_handle | Visit_modification_list, 0u);
    EXPECT_EQ(Module_depth, 0);
    g_steps.clear();
    Leave_map();
    EXPECT_EQ(g_steps, Steps{}) << "nothing to leave";
}

// A module pushed over the map (a script that runs the map exit) does not
// make leaving pop it in the map's place: the modules above the map's own
// entry go first, then the map's screen and entry.
TEST_F(MapEntry, LeavingTakesOffTheMapsOwnEntry) {
    install();
    at(1, 3, 4);
    ASSERT_EQ(Enter_map(), 1);
    static int above_removed, above_popped;
    above_removed = above_popped = 0;
    static const ModuleRecord above = {0, 0, 0, 0, 0, 0, Game_RoutineId(+[](uint32_t) { above_popped++; }), 0,
                                       Game_RoutineId(+[](uint32_t) { above_removed++; }), 0};
    Push_module(Game_ToGame(&above));
    ASSERT_EQ(Module_depth, 2);
    Leave_map();
    EXPECT_EQ(Module_depth, 0) << "the map's module is not left behind";
    EXPECT_EQ(above_removed, 1);
    EXPECT_EQ(above_popped, 1);
    EXPECT_EQ(Map2D_screen_built, 0) << "the map's own screen removed";
}

// A restored game: song and light mode as saved, the temporary list applied
// (not emptied), no Map init events and no arrival.
TEST_F(MapEntry, RestoringAGame) {
    install();
    at(1, 3, 4);
    GameState.song = 9;
    GameState.light_mode = 3;
    restoring_saved_game = 1;
    ASSERT_EQ(Enter_map(), 1);
    EXPECT_EQ(g_steps, (Steps{"load", "position", "npcs", "push", "modifications", "triggers", "sound",
                              "special items", "screen", "remember"}));
    EXPECT_EQ(MapInfo.song, 9);
    EXPECT_EQ(MapInfo.light_mode, 3);
    EXPECT_EQ(GameState.view_direction, 0) << "no Map init chain";
    EXPECT_EQ(Trigger_lists[TRIGGER_EVERY_STEP].count, 2u);
    EXPECT_EQ(Visit_modification_list, 0u) << "not replaced by an empty list";
}

// A Map exit in the Map init chain moves the party to map 2: the outer
// entry returns 1 at once, the inner one has built the screen and run the
// arrival; map 2's lists are the ones left.
TEST_F(MapEntry, MapInitEventChangingTheMap) {
    install({first_map(2), first_map()});
    at(1, 3, 4);
    ASSERT_EQ(Enter_map(), 1);
    EXPECT_EQ(GameState.map, 2);
    EXPECT_EQ(GameState.view_direction, kWest) << "map 1's chain, then map 2's";
    EXPECT_EQ(Trigger_lists[TRIGGER_EVERY_STEP].count, 2u);
    const Steps outer{"load", "position", "npcs", "push", "modifications", "triggers", "sound", "special items", "map init"};
    const Steps leave{"screen", "sound", "special items", "pop", "modifications", "triggers", "free"};
    const Steps inner{"load", "position", "npcs", "push", "modifications", "triggers", "sound", "special items",
                      "map init", "screen", "remember", "arrival"};
    Steps want = outer;
    want.insert(want.end(), leave.begin(), leave.end());
    want.insert(want.end(), inner.begin(), inner.end());
    EXPECT_EQ(g_steps, want);
    EXPECT_EQ(Module_depth, 1);
    EXPECT_EQ(MapInfo.loaded, 1);
}

// A screen showing a solid blend colour is held: the blend is issued at 0 %
// and again at 100 % once the map is set up.
TEST_F(MapEntry, HeldScreenIsBlendedAgain) {
    install();
    at(1, 3, 4);
    Set_palette_blend(0, 192, 10, 20, 30, 100);
    ASSERT_EQ(Enter_map(), 1);
    EXPECT_EQ(g_steps.front(), "hold");
    EXPECT_NE(std::find(g_steps.begin(), g_steps.end(), "hold again"), g_steps.end());
    EXPECT_EQ(Palette_blend.percentage, 100);
    EXPECT_EQ(Palette_blend.red, 10);
}

TEST_F(MapEntry, MissingOrBrokenFilesAreRefused) {
    Bytes cut = first_map();
    cut.resize(cut.size() - 1);
    install({first_map(), cut, first_map()}, true);
    const int before = allocated_handles();
    struct Case {
        uint16_t map;
        int line;
    } cases[] = {{9, 227}, {3, 235}, {2, 227}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.map);
        at(c.map, 3, 4);
        EXPECT_EQ(Enter_map(), 0);
        const Steps errors = data_test::error_lines();
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(errors.back(), map_error("File access error.", c.line)) << "after the loader's own report";
        EXPECT_EQ(MapInfo.loaded, 0);
        EXPECT_EQ(MapInfo.data_handle | MapInfo.text_handle, 0u) << "the loaded data is given back";
        EXPECT_EQ(Module_depth, 0);
        EXPECT_EQ(allocated_handles(), before);
        g_steps.clear();
        Leave_map();
        EXPECT_EQ(g_steps, Steps{}) << "a failed entry leaves nothing to leave";
    }
}

TEST_F(MapEntry, PartyOffTheMapStandsOnTheFallbackSquare) {
    install();
    struct Case {
        uint16_t x, y;
        uint16_t x_after, y_after;
        Steps errors;
    } cases[] = {
        {0, 4, 5, 4, {map_error("Illegal X-coordinate.", 301)}},
        {31, 4, 5, 4, {map_error("Illegal X-coordinate.", 301)}},
        {31, 21, 5, 5, {map_error("Illegal X-coordinate.", 301), map_error("Illegal Y-coordinate.", 311)}},
        {0xFFFF, 20, 5, 20, {map_error("Illegal X-coordinate.", 301)}},
        {30, 20, 30, 20, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        at(1, c.x, c.y);
        ASSERT_EQ(Enter_map(), 1);
        EXPECT_EQ(GameState.x, c.x_after);
        EXPECT_EQ(GameState.y, c.y_after);
        EXPECT_EQ(data_test::error_lines(), c.errors);
        Leave_map();
    }
}

}  // namespace
