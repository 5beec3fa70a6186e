// The special-item windows: the 2D view's clock and sighting windows read
// back from the scroll buffer, the 3D overlays added, changed and removed by
// the bits, the direction marker's position, and windows whose buffers
// could not be made.
#include <gtest/gtest.h>

#include "map2d_fixture.h"
#include "src/game.h"
#include "src/map/lab_data.h"
#include "src/map/game_clock.h"
#include "src/map/map_gadget_art.h"
#include "src/map/map_gadgets.h"
#include "src/overlay.h"

namespace {

using map2d_test::Map2DTest;

class SpecialItems : public Map2DTest {
protected:
    void SetUp() override {
        Map2DTest::SetUp();
        GFX_ResetOverlays();
        Monster_alert_flag = 0;
        Direction_marker_frame = 0;
        Init_game_tables();
    }
    void TearDown() override {
        Exit_special_items();
        GFX_ResetOverlays();
        Monster_alert_flag = 0;
        Map2DTest::TearDown();
    }

    void world_2d() {
        std::vector<IconData> icons = {{map2d_test::icon_flags(0), 0, 1, 0}};
        write_tile_set(1, icons, map2d_test::solid(10));
        make_map(40, 30, 1, std::vector<map2d_test::Square>(40 * 30, {2, 0}));
        start_view();
    }

    // The window's pixels as the scroll buffer holds them at view (x, y).
    std::vector<uint8_t> view_rect(int x, int y, int w, int h) {
        const std::vector<uint8_t> view = view_pixels();
        std::vector<uint8_t> out;
        for (int j = 0; j < h; j++)
            for (int i = 0; i < w; i++) out.push_back(view[size_t(y + j) * VIEW_WIDTH + x + i]);
        return out;
    }

    static bool in_use(uint16_t slot) {
        return slot < OVERLAY_SLOTS && (GFX_overlays[slot].flags & OVERLAY_FLAG_IN_USE);
    }
};

// The digit (0-9) whose picture the 6 x 7 cell at (x, y) of a 32-wide
// window shows over the clock face, or -1.
int read_digit(const std::vector<uint8_t>& window, int x, int y) {
    for (int d = 0; d < 10; d++) {
        bool same = true;
        for (int j = 0; j < DIGIT_HEIGHT && same; j++)
            for (int i = 0; i < DIGIT_WIDTH && same; i++) {
                const uint8_t p = Special_item_art.digits[d][j][i];
                const uint8_t want = p ? p : Special_item_art.clock_face[y + j][x + i];
                same = window[size_t(y + j) * CLOCK_WIDTH + x + i] == want;
            }
        if (same) return d;
    }
    return -1;
}

TEST(SpecialItemArt, DigitsAndSightingPicturesCanBeToldApart) {
    for (int a = 0; a < 10; a++)
        for (int b = a + 1; b < 10; b++)
            EXPECT_NE(std::memcmp(Special_item_art.digits[a], Special_item_art.digits[b], 42), 0) << a << " " << b;
    EXPECT_NE(std::memcmp(Special_item_art.sighting[0], Special_item_art.sighting[1], 864), 0);
}

// Every digit of the clock fills the columns 0-4 of its 6-wide cell and
// leaves column 5 empty: at the cells' places (x 2, 8, 16, 22) two digits
// stand one empty column apart, as the colon in column 14 stands from
// them. A 1 of its two segments alone lit column 4 only: "2 1:32".
TEST(SpecialItemArt, ClockDigitsFillTheirCells) {
    for (int d = 0; d < 10; d++) {
        bool columns[DIGIT_WIDTH] = {};
        for (int y = 0; y < DIGIT_HEIGHT; y++)
            for (int x = 0; x < DIGIT_WIDTH; x++) columns[x] = columns[x] || Special_item_art.digits[d][y][x] != 0;
        EXPECT_TRUE(columns[0] && columns[4]) << d;
        EXPECT_FALSE(columns[5]) << d;
    }
}

TEST(DirectionMarker, AnglesGivePositionsOnTheCircle) {
    const std::pair<uint16_t, uint16_t> cases[] = {
        {16248, 1}, {16249, 1}, {16252, 1}, {16253, 0}, {0, 0}, {15975, 2}, {16248 - 273 * 58, 59}};
    for (const auto& [angle, position] : cases) EXPECT_EQ(Direction_marker_position(angle), position) << angle;
}

TEST_F(SpecialItems, TwoDimensionalMapsShowTheClockAndTheSightingInTheScrollBuffer) {
    world_2d();
    Init_special_items();
    GameState.hour = 13;
    GameState.minute = 5;
    const std::vector<uint8_t> tiles(32 * 27, 10);

    Draw_special_items_2D(SPECIAL_ITEM_CLOCK);
    const std::vector<uint8_t> clock = view_rect(5, 74, 32, 25);
    EXPECT_EQ(read_digit(clock, 2, 10), 1);
    EXPECT_EQ(read_digit(clock, 8, 10), 3);
    EXPECT_EQ(read_digit(clock, 16, 10), 0);
    EXPECT_EQ(read_digit(clock, 22, 10), 5);
    EXPECT_EQ(view_rect(5, 40, 32, 27), tiles) << "no sighting window";

    // All bits: the sighting window too, but never a direction window.
    Monster_alert_flag = 1;
    Draw_special_items_2D(0xFFFF);
    const std::vector<uint8_t> sighting = view_rect(5, 40, 32, 27);
    for (size_t i = 0; i < sighting.size(); i++) {
        const uint8_t p = (&Special_item_art.sighting[1][0][0])[i];
        ASSERT_EQ(sighting[i], p ? p : 10) << i;
    }
    EXPECT_EQ(view_rect(7, 5, 30, 29), std::vector<uint8_t>(30 * 29, 10));

    // The marks queue the rectangles under the shown windows.
    view_rectangle_count = 0;
    GameState.special_items = SPECIAL_ITEM_CLOCK;
    Mark_special_items_2D();
    ASSERT_EQ(view_rectangle_count, 1);
    const int ox = view_scroll_buffer.view_x, oy = view_scroll_buffer.view_y;
    EXPECT_EQ(view_rectangles[0].left, (ox + 5) / 16);
    EXPECT_EQ(view_rectangles[0].top, (oy + 74) / 16);
    view_rectangle_count = 0;
    DebugSwitch = 1;
    Mark_special_items_2D();
    EXPECT_EQ(view_rectangle_count, 2);
    DebugSwitch = 0;
    Free_special_item_graphics();  // nothing in 2D
}

// The clock reads "11:01": over the digits' rows (y 10-16) the display's
// lit columns (any pixel other than its ground) fall into five groups
// parted by empty columns: the four digits, each within its cell (x 2, 8,
// 16, 22, 6 wide), and between the hours' and the minutes' cells the colon,
// two dots one above the other. (A colon two pixels wide touched the
// minutes' first digit and read as "11E0 1".)
TEST_F(SpecialItems, TheClocksColonStandsApartFromTheDigits) {
    world_2d();
    Init_special_items();
    GameState.hour = 11;
    GameState.minute = 1;
    Draw_special_items_2D(SPECIAL_ITEM_CLOCK);
    const std::vector<uint8_t> clock = view_rect(5, 74, 32, 25);
    const int cells[4] = {2, 8, 16, 22}, digits[4] = {1, 1, 0, 1};
    for (int k = 0; k < 4; k++) EXPECT_EQ(read_digit(clock, cells[k], 10), digits[k]) << "digit " << k;

    constexpr int kTop = 10, kBottom = 16;
    const uint8_t ground = clock[size_t(kTop) * CLOCK_WIDTH + 1];  // left of the first digit's cell
    const auto lit = [&](int x, int y) { return clock[size_t(y) * CLOCK_WIDTH + size_t(x)] != ground; };
    std::vector<std::pair<int, int>> groups;  // first and last column
    for (int x = 1; x < CLOCK_WIDTH - 1; x++) {
        bool on = false;
        for (int y = kTop; y <= kBottom; y++) on = on || lit(x, y);
        if (!on) continue;
        if (!groups.empty() && groups.back().second == x - 1) groups.back().second = x;
        else groups.push_back({x, x});
    }
    ASSERT_EQ(groups.size(), 5u) << "four digits and the colon, each apart";
    for (int k = 0; k < 4; k++) {
        const auto [first, last] = groups[size_t(k < 2 ? k : k + 1)];
        EXPECT_GE(first, cells[k]) << "digit " << k;
        EXPECT_LT(last, cells[k] + DIGIT_WIDTH) << "digit " << k;
    }
    const auto [first, last] = groups[2];
    EXPECT_GE(first, cells[1] + DIGIT_WIDTH) << "the colon right of the hours";
    EXPECT_LT(last, cells[2]) << "the colon left of the minutes";
    // Its rows: two dots, parted by unlit rows.
    int dots = 0;
    bool was = false;
    for (int y = kTop; y <= kBottom; y++) {
        bool on = false;
        for (int x = first; x <= last; x++) on = on || lit(x, y);
        dots += on && !was;
        was = on;
    }
    EXPECT_EQ(dots, 2);
}

TEST_F(SpecialItems, ThreeDimensionalOverlaysFollowTheBits) {
    MapInfo.is_3d = 1;
    Init_special_items();
    ASSERT_NE(Direction_window_handle, 0u);
    ASSERT_NE(Clock_window_handle, 0u);
    EXPECT_EQ(+Special_item_windows[0].graphics, Direction_window_handle);
    EXPECT_EQ(+Special_item_windows[2].graphics, Clock_window_handle);
    for (uint16_t s : Special_item_slots) EXPECT_EQ(s, OVERLAY_NO_SLOT);

    Draw_special_items_3D(SPECIAL_ITEM_CLOCK);
    const uint16_t clock = Special_item_slots[2];
    ASSERT_TRUE(in_use(clock));
    EXPECT_EQ(+GFX_overlays[clock].x, 5);
    EXPECT_EQ(+GFX_overlays[clock].y, 74);
    EXPECT_EQ(Special_item_slots[0], OVERLAY_NO_SLOT);
    EXPECT_EQ(Special_item_slots[1], OVERLAY_NO_SLOT);

    // The sighting picture follows the alert flag every frame.
    Draw_special_items_3D(SPECIAL_ITEM_CLOCK | SPECIAL_ITEM_SIGHTING);
    const uint16_t sighting = Special_item_slots[1];
    ASSERT_TRUE(in_use(sighting));
    EXPECT_EQ(Special_item_slots[2], clock) << "added once";
    EXPECT_EQ(+GFX_overlays[sighting].graphics_offset, Game_ToGame(&Special_item_art.sighting[0]));
    Monster_alert_flag = 1;
    Draw_special_items_3D(SPECIAL_ITEM_CLOCK | SPECIAL_ITEM_SIGHTING);
    EXPECT_EQ(+GFX_overlays[sighting].graphics_offset, Game_ToGame(&Special_item_art.sighting[1]));

    // Clearing the bit removes the overlay at the next frame; setting it
    // again adds a new one.
    Draw_special_items_3D(SPECIAL_ITEM_CLOCK);
    EXPECT_EQ(Special_item_slots[1], OVERLAY_NO_SLOT);
    EXPECT_FALSE(in_use(sighting));
    Draw_special_items_3D(0xFFFF);
    for (uint16_t s : Special_item_slots) EXPECT_TRUE(in_use(s));

    // Leaving: all three overlays go, then the buffers.
    const uint16_t slots[3] = {Special_item_slots[0], Special_item_slots[1], Special_item_slots[2]};
    Exit_special_items();
    for (int w = 0; w < 3; w++) {
        EXPECT_EQ(Special_item_slots[w], OVERLAY_NO_SLOT);
        EXPECT_FALSE(in_use(slots[w]));
    }
    EXPECT_EQ(Direction_window_handle, 0u);
    EXPECT_EQ(Clock_window_handle, 0u);
    expect_clean();
}

TEST_F(SpecialItems, TheDirectionWindowShowsTheMarkerAndCyclesItsFrames) {
    MapInfo.is_3d = 1;
    Init_special_items();
    camera_3d.angle = uint32_t(16248) << 16;
    const CirclePoint p = CirclePointTable[1];
    for (int frame = 0; frame < 9; frame++) {
        Draw_direction_window();
        const auto* px = Game_ToHostAs<uint8_t>(MEM_ClaimPointer(Direction_window_handle));
        const int f = frame & 7;
        for (int j = 0; j < MARKER_SIZE; j++)
            for (int i = 0; i < MARKER_SIZE; i++) {
                const uint8_t m = Special_item_art.marker[f][j][i];
                const int x = p.x + i, y = p.y + j;
                EXPECT_EQ(px[y * DIRECTION_WIDTH + x], m ? m : Special_item_art.direction_faces[Current_language][y][x]);
            }
        MEM_ReleasePointer(Direction_window_handle);
    }
    EXPECT_EQ(Direction_marker_frame, 1);
}

// Each buffer failing in turn: "Out of memory." and the game error of its
// line; its window is never drawn nor added, the other one works.
TEST_F(SpecialItems, AWindowWithoutItsBufferIsSkipped) {
    MapInfo.is_3d = 1;
    struct Case {
        uint32_t room;
        bool direction, clock;
        const char* line;
    };
    const Case cases[] = {{DIRECTION_WIDTH * DIRECTION_HEIGHT, true, false, "line 262 "},
                          {CLOCK_WIDTH * CLOCK_HEIGHT, false, true, "line 196 "}};
    for (const Case& c : cases) {
        std::vector<uint32_t> held;
        const uint32_t room = MEM_AllocDefault(c.room);
        ASSERT_NE(room, 0u);
        for (uint32_t size : {65536u, 4096u, 256u, 16u})
            while (const uint32_t h = MEM_AllocDefault(size)) held.push_back(h);
        MEM_FreeMemory(room);
        data_test::error_lines();
        Init_special_items();
        EXPECT_EQ(Direction_window_handle != 0, c.direction);
        EXPECT_EQ(Clock_window_handle != 0, c.clock);
        bool reported = false;
        for (const std::string& l : data_test::error_lines())
            reported = reported || (l.find("Out of memory.") != std::string::npos &&
                                    l.find(c.line) != std::string::npos);
        EXPECT_TRUE(reported) << c.line;
        for (uint32_t h : held) MEM_FreeMemory(h);
        Draw_special_items_3D(0xFFFF);
        EXPECT_EQ(in_use(Special_item_slots[0]), c.direction);
        EXPECT_EQ(in_use(Special_item_slots[2]), c.clock);
        EXPECT_TRUE(in_use(Special_item_slots[1])) << "the sighting window needs no buffer";
        Exit_special_items();
        expect_clean();
    }
}

}  // namespace
