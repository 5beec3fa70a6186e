// Input on a 2D map: the mouse areas around the leader's figure, the
// directions of held cursor keys, the end of the keyboard mode, the square
// selection's box and its highlight on the screen.
#include <gtest/gtest.h>

#include "map/map2d_fixture.h"
#include "platform/input.h"
#include "src/game_screens.h"
#include "src/map/2d_input.h"
#include "src/map/2d_move.h"
#include "src/map/2d_path.h"
#include "src/map/map_pum.h"
#include "src/map/map.h"
#include "src/map/game_clock.h"
#include "src/map/npc_slots.h"
#include "src/ui/colours.h"
#include "src/ui/pointers.h"
#include "zk/blev.h"
#include "src/ui/userface.h"
#include "zk/opm.h"

using namespace map2d_test;

namespace {

class Input : public Map2DTest {
protected:
    void SetUp() override {
        Map2DTest::SetUp();
        std::memset(keyboard_keys, 0, sizeof keyboard_keys);
        big_figures = 0;
        pending_trail_steps = 0;
        Movement_module_flag = 0;
    }
    void TearDown() override {
        std::memset(keyboard_keys, 0, sizeof keyboard_keys);
        big_figures = 0;
        Map2DTest::TearDown();
    }
    static void party_on_view(int32_t px, int32_t py, int32_t view_x = 0, int32_t view_y = 0) {
        party_pixel_x = px;
        party_pixel_y = py;
        view_scroll_buffer.view_x = view_x;
        view_scroll_buffer.view_y = view_y;
    }
};

TEST_F(Input, MouseAreasAroundTheFigure) {
    struct Case {
        const char* name;
        uint16_t big;
        int32_t px, py, view_x;
        int16_t x, y;
        uint16_t area;
    } cases[] = {
        // Small figure 16 x 32 at view (160, 79)-(175, 110).
        {"up-left", 0, 160, 111, 0, 0, 0, 0},
        {"up", 0, 160, 111, 0, 165, 78, 1},
        {"up-right", 0, 160, 111, 0, 176, 0, 2},
        {"left", 0, 160, 111, 0, 159, 79, 3},
        {"on the figure", 0, 160, 111, 0, 175, 110, 4},
        {"right", 0, 160, 111, 0, 359, 90, 5},
        {"down-left", 0, 160, 111, 0, 0, 111, 6},
        {"down", 0, 160, 111, 0, 170, 191, 7},
        {"down-right", 0, 160, 111, 0, 176, 111, 8},
        {"right of the view", 0, 160, 111, 0, 360, 10, 9},
        {"below the view", 0, 160, 111, 0, 10, 192, 9},
        {"left of the view is left", 0, 160, 111, 0, -5, 90, 3},
        // The view origin moves the figure.
        {"scrolled", 0, 260, 111, 100, 165, 90, 4},
        // Near the left edge the left column ends at x 4.
        {"edge: x 3", 0, 2, 111, 0, 3, 90, 3},
        {"edge: x 4", 0, 2, 111, 0, 4, 90, 4},
        // Near the right edge the right column starts at x 357.
        {"edge: x 356", 0, 350, 111, 0, 356, 90, 4},
        {"edge: x 357", 0, 350, 111, 0, 357, 90, 5},
        // Big figure 32 x 48 at view (160, 63)-(191, 110).
        {"big: on the figure", 1, 160, 111, 0, 191, 63, 4},
        {"big: right", 1, 160, 111, 0, 192, 63, 5},
        {"big: up", 1, 160, 111, 0, 170, 62, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        big_figures = c.big;
        party_on_view(c.px, c.py, c.view_x);
        EXPECT_EQ(Get_2D_mouse_area(c.x, c.y), c.area);
    }
    EXPECT_EQ((std::vector<uint16_t>(MouseAreaPointerTable, MouseAreaPointerTable + 10)),
              (std::vector<uint16_t>{13, 9, 14, 11, 17, 12, 16, 10, 15, 0}));
}

// Held cursor keys by scan code: left and up win over their opposites.
TEST_F(Input, KeyDirections) {
    struct Case {
        const char* name;
        std::vector<uint8_t> keys;
        uint16_t result, direction;
    } cases[] = {
        {"none", {}, 0, 0xFFFF},       {"left and right: W", {75, 77}, 1, 6}, {"up and down: N", {72, 80}, 1, 0},
        {"up and right: NE", {72, 77}, 1, 1}, {"down and left: SW", {80, 75}, 1, 5}, {"down: S", {80}, 1, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::memset(keyboard_keys, 0, sizeof keyboard_keys);
        for (uint8_t k : c.keys) keyboard_keys[k] = 1;
        Party_movement.direction = 0xFFFF;
        pending_trail_steps = 0;
        EXPECT_EQ(Move_2D_by_keys(), c.result);
        EXPECT_EQ(Party_movement.direction, c.direction);
    }
}

// The keyboard mode steps once at its start, and its first step after the
// keys are released pops it without a map update.
TEST_F(Input, ReleaseEndsTheKeyMode) {
    Reset_module_stack();
    keyboard_keys[72] = 1;
    Party_movement.direction = 0xFFFF;
    const uint16_t depth = Module_depth;
    Push_module(Game_ToGame(&Map2DKeyMoveModule));
    EXPECT_EQ(Module_depth, depth + 1);
    EXPECT_EQ(Get_module_kind(0), 1);
    EXPECT_EQ(Movement_module_flag, 1);
    EXPECT_EQ(Party_movement.direction, 0);
    keyboard_keys[72] = 0;
    Run_module_step();
    EXPECT_EQ(Module_depth, depth);
    EXPECT_EQ(Movement_module_flag, 0);
    Reset_module_stack();
}

TEST_F(Input, SelectionBoxClippedToTheView) {
    struct Case {
        const char* name;
        uint16_t big, debug;
        int32_t px, py;
        UiRect box;
    } cases[] = {
        {"middle", 0, 0, 160, 111, {128, 64, 79, 63}},
        {"top-left corner", 0, 0, 0, 15, {0, 0, 46, 30}},
        {"bottom-right corner", 0, 0, 352, 191, {320, 144, 40, 48}},
        {"big figure", 1, 0, 160, 111, {128, 48, 95, 79}},
        {"debug switch", 0, 1, 160, 111, {0, 0, 360, 192}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        big_figures = c.big;
        DebugSwitch = c.debug;
        party_on_view(c.px, c.py);
        const UiRect r = Square_selection_area();
        EXPECT_EQ(r.x, c.box.x);
        EXPECT_EQ(r.y, c.box.y);
        EXPECT_EQ(r.width, c.box.width);
        EXPECT_EQ(r.height, c.box.height);
    }
    DebugSwitch = 0;
}

TEST_F(Input, HighlightBrightensTheSquareAndFramesIt) {
    static const uint8_t kRows[5][18] = {
        {0, 0, 0xda, 0xda, 0xda, 0xda, 0xda, 0, 0, 0, 0, 0xda, 0xda, 0xda, 0xda, 0xda, 0, 0},
        {0, 0xda, 0xc6, 0xc3, 0xc2, 0xc3, 0xc5, 0, 0, 0, 0, 0xc5, 0xc4, 0xc3, 0xc2, 0xc6, 0xda, 0},
        {0xda, 0xc7, 0xc3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xc3, 0xc6, 0xda},
        {0xda, 0xc7, 0xc4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xc2, 0xc5, 0xda},
        {0, 0xda, 0xc6, 0xc3, 0xc2, 0xc3, 0xc4, 0, 0, 0, 0, 0xc6, 0xc5, 0xc4, 0xc3, 0xc6, 0xda, 0},
    };
    const int at[5] = {0, 1, 2, 15, 16};
    for (int i = 0; i < 5; i++)
        for (int x = 0; x < 18; x++) EXPECT_EQ(SquareFrameGraphic[at[i] * 18 + x], kRows[i][x]) << at[i] << "," << x;
    const uint8_t sides[8][3] = {{3, 0xc4, 0xc3}, {4, 0xc5, 0xc4}, {5, 0xc6, 0xc5}, {6, 0xc7, 0xc6},
                                 {11, 0xc7, 0xc2}, {12, 0xc6, 0xc4}, {13, 0xc5, 0xc3}, {14, 0xc4, 0xc2}};
    for (const auto& s : sides) {
        const uint8_t* row = &SquareFrameGraphic[s[0] * 18];
        EXPECT_EQ(row[0], 0xda);
        EXPECT_EQ(row[1], s[1]);
        EXPECT_EQ(row[16], s[2]);
        EXPECT_EQ(row[17], 0xda);
        for (int x = 2; x < 16; x++) EXPECT_EQ(row[x], 0);
    }
    for (int r = 7; r <= 10; r++)
        for (int x = 0; x < 18; x++) EXPECT_EQ(SquareFrameGraphic[r * 18 + x], 0);

    // On a screen of colour 40 with table 7 turning 40 into 41.
    static uint8_t pixels[360 * 240];
    std::memset(pixels, 40, sizeof pixels);
    const OPM saved = Screen_OPM;
    ASSERT_NE(OPM_New(360, 240, 1, Game_ToGame(&Screen_OPM), Game_ToGame(pixels)), 0);
    const uint8_t table_was = ShadingTables[7][40];
    ShadingTables[7][40] = 41;
    view_scroll_buffer.view_x = 5 * 16 + 5;
    view_scroll_buffer.view_y = 2 * 16 + 3;
    view_origin_column = 5;
    view_origin_row = 2;
    Highlight_2D_square(37, 21);
    EXPECT_EQ(MapPopupTarget.x, 5 + 3);
    EXPECT_EQ(MapPopupTarget.y, 2 + 2);
    // The square's box starts at (27, 13); the frame one pixel further out.
    auto px = [](int x, int y) { return pixels[y * 360 + x]; };
    EXPECT_EQ(px(35, 21), 41);
    EXPECT_EQ(px(34, 13), 41);
    EXPECT_EQ(px(27, 13), 0xda);
    EXPECT_EQ(px(28, 12), 0xda);
    EXPECT_EQ(px(33, 12), 40) << "between the brackets, outside the square";
    EXPECT_EQ(px(43, 29), 40);
    EXPECT_EQ(px(26, 21), 40);
    EXPECT_EQ(px(25, 21), 40);
    OPM_Del(Game_ToGame(&Screen_OPM));
    Screen_OPM = saved;
    ShadingTables[7][40] = table_was;
}

// The map object's methods: a left click outside the view pushes nothing;
// over the figure it pushes the mouse mode; a cursor key pushes the keyboard mode; other characters go to the
// party's member keys. Both modes end at their first step once released.
TEST_F(Input, MethodsPushTheModes) {
    Reset_module_stack();
    const uint16_t depth = Module_depth;
    party_on_view(160, 111);
    Mouse_state.buttons = 0;
    Mouse_state.x = 370;
    Mouse_state.y = 10;
    EXPECT_EQ(Left_click_2D_map(0, 0, 0), 0u);
    EXPECT_EQ(Module_depth, depth);
    EXPECT_EQ(Pointer_stack[Pointer_depth], Mouse_pointer_address(0));

    mouse_pos.x = Mouse_state.x = 165;
    mouse_pos.y = Mouse_state.y = 90;
    Mouse_state.buttons = UI_BUTTON_LEFT_HELD;
    Left_click_2D_map(0, 0, 0);
    EXPECT_EQ(Module_depth, depth + 1);
    EXPECT_EQ(Get_module_kind(0), 1);
    EXPECT_EQ(Movement_module_flag, 1);
    Mouse_state.buttons = 0;
    Run_module_step();
    EXPECT_EQ(Module_depth, depth);
    EXPECT_EQ(Movement_module_flag, 0);

    static InputEvent event;
    static uint32_t cell;
    event = InputEvent{};
    cell = Game_ToGame(&event);
    event.key = 279;
    EXPECT_EQ(Handle_2D_map_key(0, Game_ToGame(&cell), 0), 1u);
    EXPECT_EQ(Module_depth, depth + 1);
    Run_module_step();
    EXPECT_EQ(Module_depth, depth);
    event.key = 'x';
    EXPECT_EQ(Handle_2D_map_key(0, Game_ToGame(&cell), 0), 0u);
    EXPECT_EQ(Module_depth, depth);
    Reset_module_stack();
}

}  // namespace
