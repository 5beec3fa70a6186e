// The automap screen over a base 3D module: opening through action 59,
// keys, clicks and closing, mouse zones and scrolling, allocation and file
// failures; the location records: visits, lookups, names and travel.
#include <gtest/gtest.h>

#include "automap_screen_fixture.h"
#include "platform/routines.h"
#include "src/debug.h"
#include "src/gametext.h"
#include "src/map/map3d.h"
#include "src/map/map3d_move.h"
#include "src/map/modlist_fixture.h"
#include "zk/blev.h"
#include "src/statarea.h"
#include "tests/support/status_area_doubles.h"

namespace {

using namespace automap_test;

// The module below the automap: counts its screen builds and removals.
int g_builds = 0, g_removes = 0;
// The module's two routines only count their calls, so a test can read from the counters whether
// the map's screen was taken down when the automap opened and built again when it closed.
void base_build(uint32_t) { g_builds++; }
void base_remove(uint32_t) { g_removes++; }
// The 2 is the module kind the tests expect from Get_module_kind(0) while this module is on top
// and the automap is shut.
ModuleRecord g_base = {0, 0, 0, 2, 0, 0, 0, Game_RoutineId(&base_build), Game_RoutineId(&base_remove), 0};

// The status line: remembers the text address of the last Set value.
uint32_t g_status_text = 0;
// Only the game address is kept, not a copy of the text, so the string must still exist when
// status() reads it.
uint32_t status_set(uint32_t, uint32_t data, uint32_t) {
    g_status_text = data;
    return 0;
}
UiMethodEntry g_status_methods[2];
// The method list is left at 0 here, because its game address comes from Game_ToGame, which SetUp
// calls once the table is filled.
UiClass g_status_class = {0, sizeof(UiObject), 0};

InputEvent g_key{};
uint32_t g_key_cell = 0;
// The input handlers take the address of a cell that itself holds the address of the event. Both
// objects are globals so that they outlive this call, and a second call overwrites the event of
// the first.
uint32_t key_data(uint16_t key) {
    g_key.key = key;
    g_key_cell = Game_ToGame(&g_key);
    return Game_ToGame(&g_key_cell);
}

class Screen : public AutomapScreen {
protected:
    void SetUp() override {
        AutomapScreen::SetUp();
        // The counters are cleared before the base module is pushed, so each test starts from
        // known values whatever the test before it did.
        g_builds = g_removes = 0;
        g_status_text = 0;
        g_status_methods[0] = UiMethodEntry{UI_SET_VALUE, Game_RoutineId(&status_set)};
        g_status_methods[1] = UiMethodEntry{0, 0};
        g_status_class.methods = Game_ToGame(g_status_methods);
        // The status line is an object of the class above, so a text that the automap sets on it
        // ends in status_set.
        Status_line_object = Add_object(0, Game_ToGame(&g_status_class), 0, 0, 192, 100, 10);
        Push_module(Game_ToGame(&g_base));
        // The depth is taken last, after all of the setup, as the level to which closing the
        // automap must return.
        area_depth_ = Mouse_area_depth;
    }

    // A 10 x 6 map of floors with locations, all explored, and its names.
    void enter_with(const std::vector<Location>& locations, const std::vector<std::string>& texts = {"x"}) {
        MapLayout layout(std::vector<std::string>(6, std::string(10, '.')));
        layout.locations = locations;
        enter(layout, build_lab({}, 1, {}), texts);
        explore_all();
    }
    // Index 0 is the top of the module stack, so this is true only while the automap is the active
    // module.
    bool open() const { return Get_module_kind(0) == AUTOMAP_MODULE_KIND; }
    // Mouse on the middle of map square (x, y) as the view shows it.
    void mouse_on(int x, int y) {
        // Map squares count from 1 and are 8 pixels wide; the 4 moves to the middle. With origin_x
        // 2 and no scrolling, square 4 gives (2 + 4 - 1) * 8 + 4 = 44. Origin and scroll are read
        // from Automap, so the automap must be open before this is called.
        Mouse_state.x = uint16_t((Automap.origin_x + x - 1) * 8 + 4 - Automap.scroll_x);
        Mouse_state.y = uint16_t((Automap.origin_y + y - 1) * 8 + 4 - Automap.scroll_y);
    }
    // An address of 0 reads as an empty string, so a result of "" covers both no text set and an
    // empty text.
    std::string status() const { return g_status_text ? Game_ToHostAs<const char>(g_status_text) : ""; }

    uint16_t area_depth_ = 0;
};

TEST_F(Screen, OpensOnlyIn3DMapsAndWhenNoChainTakesTheAction) {
    enter_with({});
    // A 2D map: nothing, whatever the bits.
    MapInfo.is_3d = 0;
    // With this answer Show_automap is expected to stay shut. The same call opens the automap once
    // the watch is stopped.
    Start_action_watch(AUTOMAP_ACTION, ActionAnswer::refuse);
    Show_automap(15);
    EXPECT_EQ(Action_watch.count, 0u);
    EXPECT_FALSE(open());
    MapInfo.is_3d = 1;

    // A chain takes action 59: the automap stays shut, the map's screen stays.
    Show_automap(4);
    EXPECT_EQ(Action_watch.count, 1u);
    EXPECT_EQ(Action_watch.last.action_type, AUTOMAP_ACTION);
    // The reveal bits are stored even though the automap does not open.
    EXPECT_EQ(Automap.reveal_bits, 4);
    EXPECT_FALSE(open());
    EXPECT_EQ(g_removes, 0);
    Stop_action_watch();

    Show_automap(0);
    ASSERT_TRUE(open());
    EXPECT_EQ(g_removes, 1) << "the map's screen was removed";
    EXPECT_NE(Automap.object, 0);
    int shown = 0;
    // Empty slots of the display list hold 0, so only the filled ones are counted.
    for (uint32_t m : Display_lists[Object_layer_depth]) shown += m != 0;
    EXPECT_EQ(shown, 4);
    EXPECT_EQ(Mouse_area_depth, area_depth_ + 1);
    const UiRect& area = Mouse_area_stack[Mouse_area_depth];
    EXPECT_EQ(std::vector<int>({area.x, area.y, area.width, area.height}), std::vector<int>({0, 0, 360, 192}));
}

TEST_F(Screen, TabAndRightClickCloseOtherKeysPassOn) {
    enter_with({});
    struct Case {
        const char* what;
        // The actions are functions, not prepared data, because key_data has a single event: a
        // table built from its results would hold the last key in every row.
        uint32_t (*act)();
        uint32_t result;
        bool closes;
    } cases[] = {
        {"escape", [] { return Handle_automap_key(0, key_data(BLEV_KEY_ESC), 0); }, 0, false},
        {"a letter", [] { return Handle_automap_key(0, key_data('m'), 0); }, 0, false},
        {"tab", [] { return Handle_automap_key(0, key_data(AUTOMAP_KEY_TAB), 0); }, 1, true},
        {"right click", [] { return Handle_automap_right_click(0, 0, 0); }, 0, true},
    };
    for (const Case& c : cases) {
        // The first two keys leave the automap open for the next case. Only after a closing case
        // is it opened again, and the build count is taken after that, so the + 1 below belongs to
        // the close alone.
        if (!open()) Show_automap(0);
        ASSERT_TRUE(open());
        const int builds = g_builds;
        EXPECT_EQ(c.act(), c.result) << c.what;
        EXPECT_EQ(open(), !c.closes) << c.what;
        if (c.closes) {
            EXPECT_EQ(g_builds, builds + 1) << "the map below builds its screen again";
            EXPECT_EQ(Automap.picture_handle, 0u);
            EXPECT_EQ(Automap.object, 0);
            EXPECT_EQ(Mouse_area_depth, area_depth_);
        }
    }
}

TEST_F(Screen, TheThreeDMapsTabOpensTheAutomap) {
    enter_with({});
    Start_action_watch(AUTOMAP_ACTION, ActionAnswer::refuse);
    EXPECT_EQ(Key_3D_view(0, key_data('x'), 0), 0u);
    EXPECT_EQ(Action_watch.count, 0u);
    // The bits are preset to 15 so that the 0 expected below proves that Tab passes its own value;
    // the watch's answer keeps the automap itself from opening.
    Automap.reveal_bits = 15;
    EXPECT_EQ(Key_3D_view(0, key_data(AUTOMAP_KEY_TAB), 0), 1u);
    EXPECT_EQ(Action_watch.count, 1u);
    EXPECT_EQ(Automap.reveal_bits, 0);
}

TEST_F(Screen, ZonesPointersAndScrolling) {
    enter(MapLayout(std::vector<std::string>(30, std::string(60, '.'))), build_lab({}, 1, {}));
    // 68 x 40 picture: scroll x 0-184, y 0-128.
    struct Start {
        // The picture is 544 x 320 pixels and the view 360 x 192, which leaves 184 and 128 to
        // scroll. Between the ends the start follows the party at 8 pixels a square: x 25 gives 25
        // * 8 - 152 = 48, and y 14 gives 14 * 8 - 64 = 48. Square (1, 1) would give negative
        // values and is held at 0; (60, 30) is held at the far end.
        uint16_t px, py, sx, sy;
    } starts[] = {{1, 1, 0, 0}, {60, 30, 184, 128}, {30, 15, 88, 56}, {25, 14, 48, 48}};
    for (const Start& s : starts) {
        GameState.x = s.px, GameState.y = s.py;
        Init_automap(0);
        EXPECT_EQ(Automap.scroll_x, s.sx) << s.px;
        EXPECT_EQ(Automap.scroll_y, s.sy) << s.py;
        Exit_automap(0);
    }

    struct Zone {
        // Zones 0 to 8 form a 3 x 3 grid counted row by row, with borders 16 pixels wide; 9 is
        // outside the view. The speed grows toward the edge: x - 16 on the left, so pixel 15 gives
        // -1, and x - 344 on the right, so pixel 344 gives 0 and 359 gives 15.
        int16_t x, y;
        uint16_t zone;
        int dx, dy;
    } zones[] = {
        {0, 0, 0, -16, -16},   {15, 15, 0, -1, -1},  {16, 0, 1, 0, -16},   {343, 5, 1, 0, -11},
        {344, 0, 2, 0, -16},   {359, 15, 2, 15, -1}, {0, 100, 3, -16, 0},  {100, 100, 4, 0, 0},
        {344, 100, 5, 0, 0},   {359, 100, 5, 15, 0}, {0, 191, 6, -16, 15}, {200, 176, 7, 0, 0},
        {359, 191, 8, 15, 15}, {360, 5, 9, 0, 0},    {5, 192, 9, 0, 0},    {-1, 5, 9, 0, 0},
    };
    const uint16_t pointers[10] = {13, 9, 14, 11, 0, 12, 16, 10, 15, 0};
    GameState.x = 30, GameState.y = 15;
    Init_automap(0);
    for (const Zone& z : zones) {
        EXPECT_EQ(Get_automap_mouse_zone(z.x, z.y), z.zone) << z.x << "," << z.y;
        // The scroll is put back for each case to a place more than 16 pixels from every end, so
        // no expected step is cut short by a limit.
        Automap.scroll_x = 88, Automap.scroll_y = 64;
        Mouse_state.x = uint16_t(z.x), Mouse_state.y = uint16_t(z.y);
        Handle_automap_touch(0, 0, 0);
        EXPECT_EQ(UI_service_counters.shown_pointer, Mouse_pointer_address(pointers[z.zone])) << z.zone;
        EXPECT_EQ(Automap.scroll_x, 88 + z.dx) << z.x << "," << z.y;
        EXPECT_EQ(Automap.scroll_y, 64 + z.dy) << z.x << "," << z.y;
    }

    // The top-left corner pixel: 16 pixels a message until both reach 0.
    Automap.scroll_x = 40, Automap.scroll_y = 20;
    Mouse_state.x = Mouse_state.y = 0;
    std::vector<std::pair<int, int>> seen;
    for (int i = 0; i < 4; i++) {
        Handle_automap_touch(0, 0, 0);
        // Each axis stops on its own: y goes 20, 4, 0 and x goes 40, 24, 8, 0, where the last step
        // of each is cut at 0.
        seen.push_back({Automap.scroll_x, Automap.scroll_y});
    }
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{24, 4}, {8, 0}, {0, 0}, {0, 0}}));
    // And the far corner stops at the picture's end.
    Mouse_state.x = 359, Mouse_state.y = 191;
    // The corner pixel moves 15 a message, so from 0 the x axis needs 13 messages for 184 and the
    // y axis 9 for 128; 20 leave some over to show that both stop.
    for (int i = 0; i < 20; i++) Handle_automap_touch(0, 0, 0);
    EXPECT_EQ(Automap.scroll_x, 184);
    EXPECT_EQ(Automap.scroll_y, 128);
}

TEST_F(Screen, EachAllocationFailingInTurnLeavesTheAutomapClosedAndClean) {
    enter_with({});
    bool opened = false;
    for (int at = 0; at < 40 && !opened; at++) {
        {
            // The inner scope ends the failures before the checks run, so only the opening itself
            // is short of memory.
            modlist_test::FailingAllocations failing(at);
            Show_automap(0);
        }
        opened = open();
        if (!opened) {
            EXPECT_EQ(Get_module_kind(0), 2) << at;
            // The handles are joined with OR, so the result is 0 only if all three are 0.
            EXPECT_EQ(Automap.picture_handle | Automap.floor_tiles_handle | Automap.graphics_handle, 0u) << at;
            EXPECT_EQ(Automap.ready, 0) << at;
            EXPECT_EQ(Mouse_area_depth, area_depth_) << at;
            // The counters are compared with each other, not with fixed numbers, because an early
            // failure may come before the map's screen is removed at all.
            EXPECT_EQ(g_builds, g_removes) << "the map's screen is back after " << at;
            // The result is dropped on purpose: the call takes the error lines of this round away.
            data_test::error_lines();
        }
    }
    // Without this the test would also pass if all 40 rounds failed and the loop simply ran out.
    EXPECT_TRUE(opened);
}

TEST_F(Screen, ShortOrMissingGraphicsEndTheGame) {
    const std::string line = "Velmor: File access error.\n(line 441 of file src\\automap)\n";
    // One byte too few and no bytes at all must both be refused in the same way.
    for (uint32_t size : {AUTOMAP_GRAPHICS_SIZE - 1, 0u}) {
        MapLayout layout({"..."});
        enter(layout, build_lab({}, 1, {}), {"x"}, numbered_graphics(size));
        Exit_reason = Quit_flag = 0;
        Show_automap(0);
        EXPECT_FALSE(open());
        EXPECT_EQ(Automap.picture_handle | Automap.floor_tiles_handle | Automap.graphics_handle, 0u);
        size_t errors = 0;
        // Whole lines are compared and counted, so a second report of the same error fails the
        // test, while other messages do not matter.
        for (const std::string& l : data_test::error_lines()) errors += l == line;
        EXPECT_EQ(errors, 1u) << size;
        EXPECT_EQ(Exit_reason, 1) << "the game's exit requested";
        EXPECT_EQ(Quit_flag, 1);
        Exit_reason = Quit_flag = 0;
        // The fixture is taken down and set up by hand so that the next size starts from a fresh
        // game. The pair keeps the calls balanced with the ones the test framework makes around
        // the test.
        TearDown();
        SetUp();
    }
}

// ---- Locations ----------------------------------------------------------------------------------

TEST_F(Screen, ArrivalMarksTheFirstRecordOnTheSquareOnce) {
    // A record is x, y, the facing direction and the number of its visited bit, which is kept in
    // bit group 7. Records 0 and 1 share a square.
    enter_with({{3, 2, 0, 10}, {3, 2, 0, 11}, {5, 5, 0, 12}});
    GameState.x = 3, GameState.y = 2;
    Check_automap_location_visit();
    EXPECT_EQ(Recorded_system_messages.count, 1u);
    EXPECT_EQ(Recorded_system_messages.last, SYSTEM_TEXT_LOCATION_FOUND);
    Check_automap_location_visit();
    EXPECT_EQ(Recorded_system_messages.count, 1u) << "the second arrival shows nothing";
    EXPECT_NE(Read_bit(7, 10), 0u);
    EXPECT_EQ(Read_bit(7, 11), 0u) << "a second record on the square is never reached";
    // The result is the index of the record, so 0 is a hit and 0xFFFF means none.
    EXPECT_EQ(Find_automap_location(3, 2), 0);
    EXPECT_EQ(Find_automap_location(5, 5), 0xFFFF) << "not visited";
    MapInfo.is_3d = 0;
    GameState.x = 5, GameState.y = 5;
    Check_automap_location_visit();
    EXPECT_EQ(Read_bit(7, 12), 0u) << "2D maps have no locations";
}

TEST_F(Screen, LeftClickTravelsToVisitedLocations) {
    // Record 0 visited facing 6 (taken & 3), record 1 not visited, record 2
    // visited but outside the map.
    enter_with({{4, 3, 6, 20}, {7, 5, 1, 21}, {0, 2, 0, 22}});
    // Setting the bits directly stands in for earlier visits; bit 21 stays clear, so record 1
    // counts as not visited.
    Modify_bit(7, 20, 1);
    Modify_bit(7, 22, 1);
    struct Case {
        const char* what;
        int x, y;
        uint16_t debug_switch;
        bool travels;
        // A location turns the party to its own direction cut to two bits, 6 & 3 = 2. The debug
        // jump keeps the direction 1 the party had before.
        uint16_t direction;
    } cases[] = {
        {"a visited location", 4, 3, 0, true, 2},
        {"a location not yet visited", 7, 5, 0, false, 0},
        {"the square above a visited location", 4, 2, 0, false, 0},
        {"a visited record outside the map", 0, 2, 0, false, 0},
        {"any square under the debug switch", 9, 6, 1, true, 1},
        {"the frame under the debug switch", 11, 6, 1, false, 0},
        {"the frame above the map", 1, 0, 1, false, 0},
    };
    for (const Case& c : cases) {
        GameState.x = 1, GameState.y = 1, GameState.view_direction = 1;
        DebugSwitch = c.debug_switch;
        Show_automap(0);
        ASSERT_TRUE(open()) << c.what;
        // The mouse is placed after the automap opens, because mouse_on uses the origin and scroll
        // of the open view.
        mouse_on(c.x, c.y);
        EXPECT_EQ(Handle_automap_left_click(0, 0, 0), 0u);
        EXPECT_EQ(open(), !c.travels) << c.what;
        if (c.travels) {
            EXPECT_EQ(std::vector<int>({GameState.x, GameState.y, GameState.view_direction}),
                      std::vector<int>({c.x, c.y, c.direction}))
                << c.what;
        } else {
            EXPECT_EQ(std::vector<int>({GameState.x, GameState.y}), std::vector<int>({1, 1})) << c.what;
            // Travel closes the automap by itself; the other cases must close it here so that the
            // next one opens it anew.
            Close_automap();
        }
        EXPECT_EQ(Recorded_system_messages.count, 0u) << "no arrival handling";
    }
}

TEST_F(Screen, HoveringNamesLocationsAndMarkers) {
    // Names 0 and 2; record 1 has no {BLOK001}; record 16 has no slot.
    std::vector<Location> locations = {{2, 2, 0, 30}, {4, 2, 0, 31}, {6, 2, 0, 32}};
    // These thirteen records only fill indexes 3 to 15, so that the next one gets index 16. Their
    // bits are never set.
    for (int i = 3; i < 16; i++) locations.push_back({1, 6, 0, uint8_t(40 + i)});
    locations.push_back({8, 4, 0, 60});
    // The name of a location starts behind its {BLOK} mark, and the status line gets an address
    // inside this one text. The recorded string therefore runs on to the end of the text, past
    // later marks.
    const std::string text = "Start{BLOK000}Cold Hall{BLOK002}Well";
    enter_with(locations, {text});
    // Records 1 and 16 are marked visited too, so that what they show comes from their missing
    // names and not from a missing visit.
    for (uint32_t bit : {30u, 31u, 32u, 60u}) Modify_bit(7, bit, 1);
    // Marker 9 (a chain marker) on (9, 5).
    Show_automap(0);
    ASSERT_TRUE(open());
    // The marker is written while the picture is claimed and its address is in Automap.picture;
    // both are undone at once, as the handlers run later without them.
    Automap.picture = MEM_ClaimPointer(Automap.picture_handle);
    Set_automap_marker(9, 5, 9);
    MEM_ReleasePointer(Automap.picture_handle);
    Automap.picture = 0;
    // The system text table is shared by all tests, so the entry is saved here and restored after
    // the cases.
    const uint32_t saved = SystemTextTable[SYSTEM_TEXT_AUTOMAP_MARKERS + 9];
    static const char kMarkerText[] = "A lever";
    SystemTextTable[SYSTEM_TEXT_AUTOMAP_MARKERS + 9] = Game_ToGame(kMarkerText);

    // Hovering also accepts the square above a location, unlike the left click, which does not
    // travel from there.
    struct Case {
        const char* what;
        int x, y;
        std::string shown;
    } cases[] = {
        {"location 0", 2, 2, "Cold Hall{BLOK002}Well"},
        {"its upper half, the square above", 2, 1, "Cold Hall{BLOK002}Well"},
        {"location 1 without its mark: the whole text", 4, 2, text},
        {"location 2", 6, 2, "Well"},
        {"record 16 has no name", 8, 4, ""},
        {"a chain marker", 9, 5, "A lever"},
        {"an empty square", 9, 2, ""},
    };
    for (const Case& c : cases) {
        // The text of the case before is cleared, or a case that sets nothing would still show it.
        g_status_text = 0;
        mouse_on(c.x, c.y);
        Handle_automap_touch(0, 0, 0);
        EXPECT_EQ(status(), c.shown) << c.what;
    }
    SystemTextTable[SYSTEM_TEXT_AUTOMAP_MARKERS + 9] = saved;
    EXPECT_EQ(GameState.x, 1) << "hovering never travels";
}

}  // namespace
