// The 2D map module: Init by tile set and its failures, Exit, the screen,
// one game frame and its pacing, the 2D light, the debug print and the
// conversions.
#include <gtest/gtest.h>

#include <string>

#include "map/map2d_fixture.h"
#include "platform/timer.h"
#include "src/game_state.h"
#include "src/itmlogic.h"
#include "src/party.h"
#include "src/prtlogic.h"
#include "src/map/npc_sight.h"
#include "src/data_loaders.h"
#include "src/debug_window.h"
#include "support/font_images.h"
#include "src/ui/colours.h"
#include "src/ui/control.h"
#include "src/ui/layers.h"
#include "src/ui/ui_services.h"
#include "zk/blev.h"
#include "zk/opm.h"

using namespace map2d_test;

namespace {

// Ticks requested by each frame wait, in call order. It is global because the Map2D_wait_ticks
// hook is a plain function pointer and can carry no state of its own.
std::vector<int> g_waits;
void record_wait(int ticks) { g_waits.push_back(ticks); }

// Replaces the real timer wait with a recorder and fixes the timer value, so pacing can be checked
// without time passing. Tests may leave the map initialised, since TearDown calls Exit_2D_map.
class Module : public Map2DTest {
protected:
    void SetUp() override {
        Map2DTest::SetUp();
        g_waits.clear();
        Map2D_wait_ticks = &record_wait;
        Map2D_last_update_tick = 0;
        Map2D_screen_built = 0;
        // Time stands still unless a test changes this value; record_wait does not advance it
        // either.
        timer_value = 100000;
    }
    void TearDown() override {
        // This also runs after tests that have already called Exit_2D_map and after tests that
        // never called Init_2D_map, so Exit has to tolerate both. It comes before the base
        // TearDown, while the fixture is still set up.
        Exit_2D_map(0);
        Map2D_wait_ticks = &Game_WaitTimerTicks;
        Map2DTest::TearDown();
    }
    // Writes tile set n with a single icon and makes a 30 by 20 map that uses it, with the same
    // contents in every square. The map takes the number as a byte, so n must stay below 256.
    void tile_set(uint16_t n) {
        write_tile_set(n, {{icon_flags(0), 0, 1, 0}}, solid(10));
        make_map(30, 20, uint8_t(n), std::vector<Square>(30 * 20, Square{2, 0}));
    }
};

TEST_F(Module, InitByTileSet) {
    // The tile set decides the figure size, and the other values follow from it. Sets 3 and 5 give
    // big figures, a contact distance of 32 and trail speed 4; sets 4 and 12 give small ones, 16
    // and 2. One update adds 50 sub-steps per unit of trail speed: 4 * 50 = 200 or 2 * 50 = 100.
    struct Case {
        uint16_t tile_set, big, contact, substeps;
    } cases[] = {{3, 1, 32, 200}, {4, 0, 16, 100}, {5, 1, 32, 200}, {12, 0, 16, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tile_set);
        restart();
        tile_set(c.tile_set);
        Init_2D_map(0);
        EXPECT_EQ(big_figures, c.big);
        EXPECT_EQ(NPC_contact_distance, c.contact);
        EXPECT_NE(Map2D_block_list_handle, 0u);
        EXPECT_EQ(view_scroll_buffer_made, 1);
        // 30 squares of 16 pixels each.
        EXPECT_EQ(uint32_t(view_scroll_buffer.world_width), 480u);
        EXPECT_EQ(trail_speed, c.big ? 4 : 2);
        // Cleared so that the value read after the update is the share of that one update.
        Time_substep_accumulator = 0;
        Update_2D_map();
        EXPECT_EQ(Time_substep_accumulator, c.substeps);
        Exit_2D_map(0);
        EXPECT_EQ(view_scroll_buffer_made, 0);
        // The handles are ORed together, so the result is 0 only if all three are 0.
        EXPECT_EQ(Map2D_icon_data_handle | Map2D_icon_graphics_handle | Map2D_block_list_handle, 0u);
    }
}

// Each load failing: its line, the exit request, an immediate return, and
// after Exit nothing of that Init left.
TEST_F(Module, LoadFailuresReportTheirLine) {
    // The expected texts contain the line numbers that the loader reports, so they must change
    // together with the numbers in those messages.
    struct Case {
        int missing;  // 0 icon data, 1 icon graphics, 2 block list
        const char* line;
    } cases[] = {{0, "line 252 of file src\\map\\2d_map"}, {1, "line 262 of file src\\map\\2d_map"},
                 {2, "line 272 of file src\\map\\2d_map"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        restart();
        Quit_flag = 0;
        const char* names[3] = {"XLDLIBS/ICONDAT0.XLD", "XLDLIBS/ICONGFX0.XLD", "XLDLIBS/BLKLIST0.XLD"};
        for (int i = 0; i < 3; i++) {
            // All three libraries are removed before two are written again. Otherwise the file
            // left out in this case would still be there from the case before.
            std::remove(host(names[i]).c_str());
            if (i != c.missing) put_library(names[i], {Bytes(256, 1)});
        }
        mount();
        make_map(30, 20, 1, {});
        // Counted after make_map, so the map's own blocks are in both counts and a difference can
        // come only from Init and Exit.
        const int before = allocated_handles();
        data_test::error_lines();
        Init_2D_map(0);
        const auto errors = data_test::error_lines();
        ASSERT_FALSE(errors.empty());
        EXPECT_NE(errors.back().find(c.line), std::string::npos) << errors.back();
        EXPECT_EQ(Quit_flag, 1);
        EXPECT_EQ(Exit_reason, 1) << "both quit flags set";
        Exit_2D_map(0);
        EXPECT_EQ(Map2D_icon_data_handle | Map2D_icon_graphics_handle | Map2D_block_list_handle, 0u);
        EXPECT_EQ(allocated_handles(), before);
        EXPECT_EQ(claimed_handles(), 0);
        EXPECT_EQ(MEM_CheckMemory(), 1);
        // Quit_flag is cleared at the top of the loop, but Exit_reason is cleared here, so that
        // the next case, or the next test, does not start with an exit already requested.
        Exit_reason = 0;
    }
}

// A member's figure missing from the small party graphics: line 228 of
// 2d_path, the exit request, and Init ends before the NPCs and the view.
TEST_F(Module, FailedPartyFiguresEndInitAndExitUndoesThem) {
    tile_set(1);
    static uint8_t character[940];
    const uint32_t handle = handle_with(std::string(reinterpret_cast<char*>(character), sizeof character));
    PartyMemberHandles[0].character_data = handle;
    // Member numbers start at 1: member 1 has its handles in PartyMemberHandles[0].
    PartyList[0] = PartyList[1] = 1;
    data_test::error_lines();
    Init_2D_map(0);
    const auto errors = data_test::error_lines();
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.back().find("line 228 of file src\\map\\2d_path"), std::string::npos) << errors.back();
    EXPECT_EQ(Exit_reason, 1) << "both quit flags set";
    EXPECT_EQ(view_scroll_buffer_made, 0);
    Exit_2D_map(0);
    EXPECT_EQ(party_member_figures[0].graphics, 0u);
    // The party is emptied before the block is freed, so the Exit_2D_map in TearDown finds no
    // member that refers to a freed handle.
    PartyList[0] = PartyList[1] = 0;
    PartyMemberHandles[0].character_data = 0;
    MEM_FreeMemory(handle);
}

TEST_F(Module, ScreenIsBuiltAndRemovedOnce) {
    tile_set(1);
    Reset_object_system();
    Init_2D_map(0);
    // Counts the used entries in the current layer's display list; an entry of 0 is a free place.
    auto displayed = [] {
        int n = 0;
        for (uint32_t m : Display_lists[Object_layer_depth]) n += m != 0;
        return n;
    };
    // The counters run on across calls, so the test compares them with their values from before
    // the first build.
    const uint32_t pushes = UI_service_counters.push_pointer_calls, pops = UI_service_counters.pop_pointer_calls;
    Build_2D_map_screen(0);
    const uint16_t object = Map2D_object;
    // The second build must change nothing: the object number stays the same and the list still
    // holds four objects. The second removal below is checked in the same way.
    Build_2D_map_screen(0);
    EXPECT_NE(object, 0);
    EXPECT_EQ(Map2D_object, object);
    EXPECT_EQ(displayed(), 4);
    Remove_2D_map_screen(0);
    Remove_2D_map_screen(0);
    EXPECT_EQ(displayed(), 0);
    // The map palette's load pushes a pointer level once, the finish pops it once.
    EXPECT_EQ(UI_service_counters.push_pointer_calls, pushes + 1);
    EXPECT_EQ(UI_service_counters.pop_pointer_calls, pops + 1);
    Reset_object_system();
}

// A frame lasts three ticks, and an update waits for whatever is left of it. The second update
// comes 0 ticks after the first and waits 3, the third comes 1 tick later and waits 2, and the
// fourth comes 5 ticks later and does not wait. A timer set back by 50 would give a negative
// interval; the wait is then held at 3.
TEST_F(Module, FrameStepsAndPacing) {
    tile_set(3);
    Init_2D_map(0);
    pending_trail_steps = 5;
    Time_substep_accumulator = 0;
    Update_2D_map();
    EXPECT_EQ(Time_substep_accumulator, uint32_t(trail_speed) * 50) << "the clock took the update's sub-steps";
    // Tile set 3 has trail speed 4, so five pending steps become 1. The next update takes just the
    // one that is left and stops at 0 instead of going below it.
    EXPECT_EQ(pending_trail_steps, 1);
    Update_2D_map();
    EXPECT_EQ(pending_trail_steps, 0);
    timer_value += 1;
    Update_2D_map();
    timer_value += 5;
    Update_2D_map();
    timer_value -= 50;  // set back: no longer than a frame
    Update_2D_map();
    EXPECT_EQ(g_waits, (std::vector<int>{3, 2, 3})) << "the first update never waits";
    EXPECT_EQ(Map2D_last_update_tick, timer_value);
}

// The party light comes from a light item (type 22) in member 1's first
// body slot, whose strength each case sets.
void set_party_light(uint8_t strength) {
    const uint32_t item = MEM_ClaimPointer(Item_list_handle);
    Game_ToHostAs<ItemData>(item)->light_strength = strength;
    MEM_ReleasePointer(Item_list_handle);
}

TEST_F(Module, LightLevels) {
    static uint8_t character[940];
    ActiveMemberHandle = handle_with(std::string(940, '\0'));
    const uint32_t saved_item_list = Item_list_handle;
    std::string light_item(40, '\0');
    light_item[1] = 22;
    Item_list_handle = handle_with(light_item);
    PartyList[1] = 1;
    // Both handles name the same block, so the light item and the race written through
    // ActiveMemberHandle belong to member 1.
    PartyMemberHandles[0].character_data = ActiveMemberHandle;
    {
        const uint32_t p = MEM_ClaimPointer(ActiveMemberHandle);
        Game_ToHostAs<CharacterData>(p)->body[0] = ItemPacket{1, 255, 0, 0, 1};
        MEM_ReleasePointer(ActiveMemberHandle);
    }
    // In mode 1 the stronger of spell and item counts, not their sum: 60 and 80 give 80. Race 1
    // alone gives 25 and is added on top, so 80 becomes 100, the upper limit, which also cuts a
    // spell of 120 to 100. Mode 3 is dark unless the debug switch is on.
    struct Case {
        uint16_t mode, spell, party;
        uint8_t race;
        uint16_t debug, light;
    } cases[] = {{0, 0, 0, 0, 0, 100},  {1, 60, 80, 0, 0, 80}, {1, 60, 80, 1, 0, 100}, {1, 0, 0, 1, 0, 25},
                 {1, 120, 0, 0, 0, 100}, {2, 0, 0, 0, 0, 100}, {3, 0, 0, 0, 0, 0},     {3, 0, 0, 0, 1, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " race " << int(c.race));
        MapInfo.light_mode = c.mode;
        // Strength and duration are set together, so a case without a spell has neither.
        GameState.light_duration = c.spell ? 10 : 0;
        GameState.light_strength = c.spell;
        set_party_light(uint8_t(c.party));
        const uint32_t p = MEM_ClaimPointer(ActiveMemberHandle);
        Game_ToHostAs<CharacterData>(p)->race = c.race;
        MEM_ReleasePointer(ActiveMemberHandle);
        DebugSwitch = c.debug;
        EXPECT_EQ(Get_2D_light_level(), c.light);
    }
    (void)character;
    DebugSwitch = 0;

    // Mode 3 blends colours 1-191 to black; mode 2 is never blended here.
    for (int i = 0; i < 256; i++)
        for (int ch = 0; ch < 3; ch++) Map_day_palette.colours[i][ch] = Current_palette.colours[i][ch] = 40;
    MapInfo.light_mode = 2;
    Map2D_light_level = 0;
    Init_2D_light();
    Update_2D_light();
    EXPECT_EQ(Current_palette.colours[5][0], 40);
    MapInfo.light_mode = 3;
    Init_2D_light();
    // Colours 1 and 191 are the ends of the blended range; 0 and 192 lie just outside it and must
    // keep their 40.
    EXPECT_EQ(Current_palette.colours[1][0], 0);
    EXPECT_EQ(Current_palette.colours[191][2], 0);
    EXPECT_EQ(Current_palette.colours[0][0], 40);
    EXPECT_EQ(Current_palette.colours[192][0], 40);
    MapInfo.light_mode = 1;
    // The last case left race 0 and no spell, so the item is the one source of light and the level
    // is exactly 50.
    set_party_light(50);
    Update_2D_light();
    EXPECT_EQ(Map2D_light_level, 50);
    // 40 * 50 / 100 = 20. The mode 3 blend had just turned this colour black, so the result also
    // shows that blending starts from Map_day_palette and not from the current colours.
    EXPECT_EQ(Current_palette.colours[100][1], 20);

    PartyList[1] = 0;
    PartyMemberHandles[0].character_data = 0;
    MEM_FreeMemory(ActiveMemberHandle);
    ActiveMemberHandle = 0;
    MEM_FreeMemory(Item_list_handle);
    Item_list_handle = saved_item_list;
}

TEST_F(Module, DebugPrintOfThePartySquare) {
    tile_set(1);
    Init_2D_map(0);
    static OPM status;
    auto* pixels = static_cast<uint8_t*>(x86_calloc(1, 360 * 48));
    ASSERT_EQ(OPM_New(360, 48, 1, Game_ToGame(&status), Game_ToGame(pixels)), 1);
    // The OPM structure is copied by value, and the copy is put back before the test's pixels are
    // freed.
    const OPM saved = Status_area_OPM;
    Status_area_OPM = status;
    GameState.x = 3;
    GameState.y = 2;
    Update_2D_map_view();
    EXPECT_EQ(pixels[10 * 360 + 250], 0) << "nothing at debug level 0";
    DebugLevel = 1;
    Update_2D_map_view();
    // The box is 80 by 40 pixels from (181, 3), so its last pixel is (181 + 79, 3 + 39) = (260,
    // 42). The pixel at (181, 2) is just above it and stays 0.
    EXPECT_EQ(pixels[3 * 360 + 181], 192);
    EXPECT_EQ(pixels[42 * 360 + 260], 192);
    EXPECT_EQ(pixels[2 * 360 + 181], 0);
    DebugLevel = 0;
    Status_area_OPM = saved;
    OPM_Del(Game_ToGame(&status));
    x86_free(pixels);
}

// The square's numbers are printed in the debug tools' text style: the box
// matches the same lines printed in DebugTextStyle, with the fonts loaded.
TEST_F(Module, DebugPrintUsesTheDebugToolsStyle) {
    tile_set(1);
    put_library("XLDLIBS/FONTS0.XLD", {font_fixture::images(0), font_fixture::images(1)});
    mount();
    uint32_t fonts[2];
    for (int f = 0; f < 2; f++) ASSERT_NE(fonts[f] = Load_subfile(15, uint16_t(f + 1)), 0u);
    TEXT_InitFonts();
    // The loaded glyph handles go into all five styles of both fonts before TEXT_PrepareFont is
    // called on the fonts.
    for (int s = 0; s < 5; s++) TEXT_FontStyles[0][s].glyph_handle = fonts[0], TEXT_FontStyles[1][s].glyph_handle = fonts[1];
    TEXT_PrepareFont(Game_ToGame(&TEXT_Font0));
    TEXT_PrepareFont(Game_ToGame(&TEXT_Font1));
    TEXT_DefaultStyle = TextStyle{2, 0, TEXT_NO_PAPER, Game_ToGame(&TEXT_Font0), TEXT_JUSTIFIED, TEXT_NORS};
    TEXT_ResetStyleStack();
    Init_2D_map(0);
    static OPM status, reference;
    auto* pixels = static_cast<uint8_t*>(x86_calloc(1, 360 * 48));
    auto* expected = static_cast<uint8_t*>(x86_calloc(1, 360 * 48));
    ASSERT_EQ(OPM_New(360, 48, 1, Game_ToGame(&status), Game_ToGame(pixels)), 1);
    ASSERT_EQ(OPM_New(360, 48, 1, Game_ToGame(&reference), Game_ToGame(expected)), 1);
    const OPM saved = Status_area_OPM;
    Status_area_OPM = status;
    GameState.x = 3;
    GameState.y = 2;
    DebugLevel = 1;
    Update_2D_map_view();
    DebugLevel = 0;
    uint16_t underlay = 0, overlay = 0;
    // Read_2D_square counts squares from 0 while GameState counts from 1, so the party's square
    // (3, 2) is read as (2, 1).
    Read_2D_square(MEM_ClaimPointer(MapInfo.data_handle), MEM_GetBlockSize(MapInfo.data_handle), 2, 1, &underlay,
                   &overlay);
    MEM_ReleasePointer(MapInfo.data_handle);
    OPM_FillBox(Game_ToGame(&reference), 181, 3, 80, 40, 192);
    if (!DebugTextStyle.font) DebugTextStyle.font = TEXT_DefaultStyle.font;
    TEXT_PushStyle(Game_ToGame(&DebugTextStyle));
    TEXT_PrintFormatted(Game_ToGame(&reference), 182, 4, "Underlay : %lu", uint32_t(underlay));
    TEXT_PrintFormatted(Game_ToGame(&reference), 182, 14, "Overlay : %lu", uint32_t(overlay));
    TEXT_PopStyle();
    // Counts pixels that are neither empty nor box colour. Without this check, two boxes with no
    // text in them would match and the test would pass without comparing any print.
    int inked = 0, differing = 0;
    for (int i = 0; i < 360 * 48; i++) inked += expected[i] != 0 && expected[i] != 192, differing += pixels[i] != expected[i];
    EXPECT_GT(inked, 0) << "the reference prints something";
    EXPECT_EQ(differing, 0);
    Status_area_OPM = saved;
    OPM_Del(Game_ToGame(&status));
    OPM_Del(Game_ToGame(&reference));
    x86_free(pixels);
    x86_free(expected);
    // The font tables are set up again before the handles this test stored in them are freed.
    TEXT_InitFonts();
    for (uint32_t h : fonts) MEM_FreeMemory(h);
}

TEST_F(Module, Conversions) {
    make_map(30, 20, 1, {});
    view_scroll_buffer.view_x = 40;
    view_scroll_buffer.view_y = 8;
    int16_t vx, vy;
    // Squares count from 1: (4 - 1) * 16 - 40 = 8 and (2 - 1) * 16 - 8 = 8.
    Convert_square_to_view_pixels(4, 2, &vx, &vy);
    EXPECT_EQ(vx, 8);
    EXPECT_EQ(vy, 8);
    // A square's pixel position is its bottom left corner: x = (column - 1) * 16 and y = row * 16
    // - 1, so (30, 20) gives (464, 319). A square off the map gives (0, 0), even if just one
    // coordinate is out of range.
    struct Case {
        int16_t x, y;
        int32_t px, py;
    } to_pixels[] = {{1, 1, 0, 15}, {30, 20, 464, 319}, {0, 5, 0, 0}, {31, 5, 0, 0}, {3, 21, 0, 0}, {-1, 2, 0, 0}};
    for (const Case& c : to_pixels) {
        // Starting from -7 shows that the zeros for squares off the map are really written and not
        // left over.
        int32_t px = -7, py = -7;
        Convert_square_to_2D_pixels(c.x, c.y, &px, &py);
        EXPECT_EQ(px, c.px) << c.x << "," << c.y;
        EXPECT_EQ(py, c.py) << c.x << "," << c.y;
        if (c.px || c.py) {
            int16_t x, y;
            Convert_2D_pixels_to_square(px, py, &x, &y);
            EXPECT_EQ(x, c.x);
            EXPECT_EQ(y, c.y);
        }
    }
    // The way back is px / 16 + 1 and (py + 1) / 16. Row 30 still belongs to square row 1, as 31 /
    // 16 = 1, and row 31 begins square row 2. At y 14 the row would be 0, so the whole result is
    // (0, 0), as for any point off the map; INT32_MIN checks that extreme input does not wrap
    // round into a valid square.
    struct Back {
        int32_t px, py;
        int16_t x, y;
    } to_squares[] = {{-1, 100, 0, 0}, {15, 15, 1, 1}, {16, 31, 2, 2}, {16, 30, 2, 1}, {0, 14, 0, 0}, {479, 319, 30, 20}, {480, 30, 0, 0}, {INT32_MIN, INT32_MIN, 0, 0}};
    for (const Back& b : to_squares) {
        int16_t x = -7, y = -7;
        Convert_2D_pixels_to_square(b.px, b.py, &x, &y);
        EXPECT_EQ(x, b.x) << b.px << "," << b.py;
        EXPECT_EQ(y, b.y) << b.px << "," << b.py;
    }
}

}  // namespace

namespace {

// Set_party_position on a 2D map: the trail starts again and the view
// jumps to the party without gliding.
TEST_F(Module, ResetPartyPositionJumpsTheView) {
    write_tile_set(1, {{icon_flags(0), 0, 1, 0}}, solid(10));
    make_map(60, 40, 1, {});
    GameState.x = 32;
    GameState.y = 19;
    // Values far from the target: a view that glided would still be on its way after a single
    // call.
    view_scroll_x = view_scroll_y = 7;
    Reset_2D_party_position();
    // The party stands at (32 - 1) * 16 = 496 and 19 * 16 - 1 = 303. The view starts 164 pixels
    // left of that and 104 above it. The 60 by 40 map is 960 by 640 pixels, large enough that the
    // 360 by 192 view touches no edge here.
    EXPECT_EQ(party_pixel_x, 496);
    EXPECT_EQ(party_pixel_y, 303);
    EXPECT_EQ(view_scroll_x, 332);
    EXPECT_EQ(view_scroll_y, 199);
}

}  // namespace
