// The number requester, its slider, and the scroll bar in the headless test game.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "src/ui/buttons.h"
#include "src/ui/inputnr.h"
#include "src/ui/scrollbar.h"
#include "ui/widget_fixture.h"

namespace {

using widgets::Scratch;
using widgets::Widgets;

// ---- Number requester --------------------------------------------------------------------
// In the 360 x 240 mode the window lies at (80, 50): the slider at screen
// (128, 100), its track from x 140, "<" at 128-137, ">" at 222-231, the OK
// button at (155, 118).

std::map<uint32_t, std::vector<uint8_t>> knob_pictures;  // tick -> the knob's pixels
std::map<uint32_t, int32_t> values;                      // tick -> the value cell
uint16_t slider_handle;

void watch_slider(uint32_t) {
    const UiSlider* s = Game_ToHostAs<UiSlider>(Get_object_data(slider_handle, 0, nullptr));
    if (!s) return;
    values[timer_value] = *Game_ToHostAs<int32_t>(s->value_address);
    const OPM& screen = system_fixture::screen;
    const uint8_t* p = Game_ToHostAs<uint8_t>(screen.data);
    std::vector<uint8_t> px;
    const int kx = s->header.x + 12 + s->knob;
    for (int r = s->header.y; r < s->header.y + 12; r++)
        for (int c = kx; c < kx + 29; c++) px.push_back(p[r * screen.bytes_per_line + c]);
    knob_pictures[timer_value] = px;
}

std::vector<uint8_t> knob_reference(const char* text) {
    Scratch s(29, 12, 0);
    Draw_slider_box(s.addr(), 0, 0, 29, 12, 0);
    TEXT_SetDefaultInk(1);
    TEXT_PrintCentred(s.addr(), 0, 2, 29, Game_ToGame(text));
    return s.pixels();
}

class NumberInput : public Widgets {
protected:
    void SetUp() override {
        Widgets::SetUp();
        saved_ = WindowModule;
        WindowModule.frame = Game_RoutineId(&watch_slider);
        slider_handle = 3;  // after the status line (1) and the window (2)
        values.clear();
        knob_pictures.clear();
    }
    void TearDown() override {
        WindowModule = saved_;
        Widgets::TearDown();
    }
    void click(uint32_t tick, int x, int y, uint32_t held = 2) {
        game.move(tick, x, y);
        game.press(tick + 2);
        game.release(tick + 2 + held);
    }
    static inline ModuleRecord saved_{};
};

TEST_F(NumberInput, AmountCapsAnUnlimitedStackAndTheKnobReachesTheMaximumExactly) {
    static uint8_t picture[256];
    const uint32_t handle = MEM_AllocDefault(256);
    ASSERT_NE(handle, 0u);
    std::memset(Game_ToHost(MEM_ClaimPointer(handle)), 5, 256);
    MEM_ReleasePointer(handle);
    (void)picture;
    // Hold ">" ten frames: 1 at once, then the slow start changes nothing.
    game.move(2, 226, 105);
    game.press(4);
    game.release(14);
    // Drag the knob (at track x 0 for value 1) far to the right.
    game.move(18, 150, 105);
    game.press(20);
    game.move(23, 200, 105);
    game.move(25, 300, 105);
    game.release(28);
    click(32, 180, 123);
    const int32_t result = Input_amount(0, 0, 255, 0, 16, 16, handle, 0);
    MEM_FreeMemory(handle);

    EXPECT_EQ(result, 99);
    EXPECT_EQ(values.at(10), 1);
    EXPECT_EQ(values.at(15), 1) << "20 calls of speed below 256 before the next step";
    EXPECT_EQ(values.at(30), 99);
    EXPECT_EQ(knob_pictures.at(15), knob_reference("1"));
    EXPECT_EQ(knob_pictures.at(31), knob_reference("99"));
    EXPECT_EQ(Module_depth, 0);
    EXPECT_EQ(Pointer_hide_count, 0u) << "the drag shows the pointer again";
}

TEST_F(NumberInput, PageClicksStepByATenthOfTheRangeAndOkReturnsTheValue) {
    click(2, 200, 105);   // right of the knob: 25
    click(10, 200, 105);  // 50
    click(18, 142, 105);  // left of the knob (now at track x 10): 25
    click(26, 180, 123);
    EXPECT_EQ(Input_number(0, 0, 250, 0), 25);
    // Read between the clicks, after each step display has ended.
    EXPECT_EQ(values.at(9), 25);
    EXPECT_EQ(values.at(17), 50);
}

TEST_F(NumberInput, DecimalAmountShowsTenths) {
    click(4, 180, 123);
    EXPECT_EQ(Input_decimal_amount(25, 0, 100, 0, 0, 0, 0, 0), 25);
    EXPECT_EQ(knob_pictures.at(3), knob_reference("2.5"));
}

// A game thread that gets the processor late: every frame of the requester
// ends stall_ms after it began, so the ticks of that time and the input they
// carry reach the game together at the next wait. A player counts a number
// out on ">": each click once the game has taken the one before (the arrow
// let go, the count moved on; a click that comes while the game still
// handles the one before goes with the input it drops after a click), `gap`
// ticks later, the button held `held` ticks; after the seventh, OK.
struct Counting {
    ui_game::Game* game;
    uint32_t stall_ms, gap, held;
    int32_t next;  // the count that lets the next click go
};
Counting counting;

void counting_frame(uint32_t module) {
    watch_slider(module);
    Counting& c = counting;
    const UiSlider* s = Game_ToHostAs<UiSlider>(Get_object_data(slider_handle, 0, nullptr));
    if (s && c.next <= 7 && *Game_ToHostAs<int32_t>(s->value_address) == c.next &&
        !(Mouse_state.buttons & UI_BUTTON_LEFT_HELD)) {
        const uint32_t t = c.game->ticks() + c.gap;
        if (c.next == 7) c.game->move(t, 180, 123);
        c.game->press(t + (c.next == 7 ? 2 : 0));
        c.game->release(t + (c.next == 7 ? 2 : 0) + c.held);
        c.next++;
    }
    ui_game::state.ms += c.stall_ms;
}

// Each click counts one however late the game's frames come: whether its
// press and release reach the game in one frame or in two, and whether the
// clock takes two presses as a double click. A click lost or counted twice
// leaves the count short of the next click, and the watchdog ends the wait.
// (The second step of a held arrow comes after 21 calls, two frames each,
// however many ticks they take: later than any of these releases.)
TEST_F(NumberInput, EachClickOnTheArrowCountsOneHoweverSlowTheFrames) {
    struct Case {
        uint32_t stall_ms;  // a frame's length beyond its tick
        uint32_t gap;       // ticks from the count seen to the next press
        uint32_t held;      // ticks from a press to its release
    };
    const Case cases[] = {
        {0, 24, 9},    {0, 2, 1},     // a press within 21 ticks of the one before is a double click
        {0, 24, 20},   {50, 24, 9},   // three ticks a frame
        {150, 24, 9},  {150, 1, 1},   // press and release in one frame
        {300, 24, 9},  {300, 2, 30},  // a frame longer than the click
        {400, 1, 25},
        {0, 24, 36},                  // 18 calls: still short of the second step
        {150, 24, 60},                // a second held, but few frames long: a click
    };
    WindowModule.frame = Game_RoutineId(&counting_frame);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "stall " << c.stall_ms << " ms, gap " << c.gap << " ticks, held "
                                        << c.held);
        counting = Counting{&game, c.stall_ms, c.gap, c.held, 0};
        // Each case a while after the one before, so that no click of it is
        // pending any more; the watchdog bounds each case on its own.
        game.advance(40);
        ui_game::state.watchdog = game.ticks() + 3000;
        game.move(game.ticks() + 1, 226, 105);
        game.advance(2);
        EXPECT_EQ(Input_number(0, 0, 99, 0), 7);
        ASSERT_FALSE(game.watchdog_fired());
    }
}

TEST(FormatTenths, WholeAndTenthsWithTheSignKept) {
    const std::pair<int32_t, const char*> cases[] = {
        {25, "2.5"}, {0, "0.0"}, {10, "1.0"}, {-15, "-1.5"}, {-5, "-0.5"}, {-2147483647, "-21474836"},
    };
    static char buffer[10];
    for (const auto& [value, text] : cases) {
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(Format_tenths(Game_ToGame(buffer), value, 0), Game_ToGame(buffer));
        EXPECT_STREQ(buffer, text) << value;
    }
}

TEST(SliderKnob, PositionsStayOnTheTrackForAnyRange) {
    struct Case {
        int32_t value, minimum, maximum;
        uint16_t knob;
    };
    const Case cases[] = {
        {0, 0, 250, 0},
        {250, 0, 250, 51},
        {25, 0, 250, 5},
        {7, 7, 7, 0},                            // no range
        {2000000000, -2000000000, 2000000000, 51},  // a product beyond 32 bits
        {0, -2000000000, 2000000000, 25},
        {500, 0, 99, 51},                        // an initial value above the range
        {-3, 0, 99, 0},
    };
    for (const Case& c : cases) {
        static int32_t cell;
        cell = c.value;
        UiSlider s{};
        s.header.width = 104;
        s.value_address = Game_ToGame(&cell);
        s.minimum = c.minimum;
        s.maximum = c.maximum;
        EXPECT_EQ(Slider_knob_position(s), c.knob) << c.value << " in " << c.minimum << ".." << c.maximum;
        EXPECT_EQ(cell, c.value);
    }
}

// The arrows' acceleration, called as the repeat button calls them.
TEST_F(Widgets, HeldIncreaseArrowPausesThenSpeedsUpToSixtyFourPerCall) {
    static int32_t cell = 0;
    SliderInit init{Game_ToGame(&cell), 0, 1000000, 0, 0};
    const uint16_t slider = Add_object(0, Slider_class(), Game_ToGame(&init), 20, 20, 104, 12);
    ASSERT_NE(slider, 0);
    const uint16_t more = UI_Object(UI_Object(slider)->child)->next;
    std::vector<int32_t> steps;
    for (int call = 0; call < 2100; call++) {
        UiButton* b = Game_ToHostAs<UiButton>(Get_object_data(more, 0, nullptr));
        b->state = call == 0 ? 1 : 0;
        const int32_t before = cell;
        Slider_increase(Game_ToGame(b));
        steps.push_back(cell - before);
    }
    EXPECT_EQ(steps[0], 1);
    EXPECT_EQ(std::vector<int32_t>(steps.begin() + 1, steps.begin() + 21), std::vector<int32_t>(20, 0));
    EXPECT_EQ(steps[21], 1);
    EXPECT_EQ(steps[2099], 64);
    for (size_t i = 1; i < steps.size(); i++) ASSERT_GE(steps[i], steps[i - 1] > 1 ? steps[i - 1] : 0) << i;

    // At the maximum the value stays; below the minimum the decrease arrow stops there.
    cell = 1000000;
    Slider_increase(Game_ToGame(Game_ToHostAs<UiButton>(Get_object_data(more, 0, nullptr))));
    EXPECT_EQ(cell, 1000000);
    // A full-speed step past a maximum at the end of the 32-bit range stops there, without wrapping.
    UiSlider* s = Game_ToHostAs<UiSlider>(Get_object_data(slider, 0, nullptr));
    s->maximum = 2147483647;
    s->speed = 16384;
    cell = 2147483647 - 10;
    UiButton* b = Game_ToHostAs<UiButton>(Get_object_data(more, 0, nullptr));
    b->state = 0;
    Slider_increase(Game_ToGame(b));
    EXPECT_EQ(cell, 2147483647);
    EXPECT_EQ(Game_ToHostAs<UiSlider>(Get_object_data(slider, 0, nullptr))->speed, 0);
    Delete_object(slider);
}

// ---- Scroll bar --------------------------------------------------------------------------

std::vector<uint16_t> callback_values;
std::vector<uint16_t> callback_area_heights;
void scroll_callback(uint32_t bar) {
    const UiScrollBar* b = Game_ToHostAs<UiScrollBar>(bar);
    callback_values.push_back(b->value);
    callback_area_heights.push_back(Mouse_area_depth ? Mouse_area_stack[Mouse_area_depth].height : 0);
}

class ScrollBar : public Widgets {
protected:
    void SetUp() override {
        Widgets::SetUp();
        callback_values.clear();
        callback_area_heights.clear();
        owner = Add_object(0, ui_game::make_class(0, 26, {UI_DRAW_BACKGROUND}), 0, 90, 40, 40, 160);
        ASSERT_NE(owner, 0);
    }
    // The bar at screen (100, 50), 6 wide.
    uint16_t add(uint16_t total, uint16_t per_row, uint16_t visible, uint16_t height = 129) {
        ScrollBarInit init{total, per_row, visible, Game_RoutineId(&scroll_callback)};
        return Add_object(owner, Scroll_bar_class(), Game_ToGame(&init), 10, 10, 6, height);
    }
    void click(uint32_t tick, int x, int y) {
        game.move(tick, x, y);
        game.press(tick + 2);
        game.release(tick + 4);
    }
    UiScrollBar& bar(uint16_t h) { return *Game_ToHostAs<UiScrollBar>(Get_object_data(h, 0, nullptr)); }
    uint16_t owner = 0;
};

TEST_F(ScrollBar, Geometry) {
    struct Case {
        const char* what;
        uint16_t total, per_row, visible, height;
        uint16_t row_height, max_pos, slider_height;
    };
    const Case cases[] = {
        {"20 rows, 10 visible", 20, 1, 10, 129, 6, 60, 69},
        {"two per row", 40, 2, 10, 129, 6, 60, 69},
        {"everything fits", 10, 1, 10, 129, 1, 0, 129},
        {"more rows than pixels", 500, 1, 10, 129, 1, 0, 129},
        {"per_row 0 never divides", 20, 0, 10, 129, 1, 0, 129},
        {"visible 0 never divides", 20, 1, 0, 129, 1, 0, 129},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint16_t h = add(c.total, c.per_row, c.visible, c.height);
        const UiScrollBar& b = bar(h);
        EXPECT_EQ((std::vector<int>{b.row_height, b.max_pos, b.slider_height}),
                  (std::vector<int>{c.row_height, c.max_pos, c.slider_height}));
        Delete_object(h);
    }
}

TEST_F(ScrollBar, ClickZonesPageStepsAndSetValue) {
    const uint16_t h = add(20, 1, 10);  // slider 0..68 below the top at y 50
    click(2, 102, 50 + 69);             // one pixel below the slider: grab, no move
    game.frames_until(8);
    EXPECT_EQ(bar(h).slider_pos, 0);
    EXPECT_EQ(bar(h).first_item, 0);
    callback_values.clear();
    click(10, 102, 50 + 70);            // two below: half a page down
    game.frames_until(16);
    EXPECT_EQ(bar(h).value, 5);
    EXPECT_EQ(bar(h).slider_pos, 30);
    EXPECT_EQ(callback_values, (std::vector<uint16_t>{5}));
    click(18, 102, 50 + 10);            // above the slider: back up
    click(26, 102, 50 + 10);            // page up at 0 keeps 0 and still calls back
    game.frames_until(32);
    EXPECT_EQ(bar(h).value, 0);
    EXPECT_EQ(callback_values, (std::vector<uint16_t>{5, 0, 0}));
    EXPECT_EQ(bar(h).flags, 0);
    click(34, 102, 50 + 129);           // below the bar: nothing
    game.frames_until(40);
    EXPECT_EQ(callback_values.size(), 3u);

    const std::pair<uint16_t, uint16_t> set_cases[] = {{7, 42}, {25, 60}, {0, 0}};
    for (auto [index, pos] : set_cases) {
        uint16_t cell = index;
        Execute_method(h, UI_SET_VALUE, Game_ToGame(&cell));
        EXPECT_EQ(bar(h).slider_pos, pos) << index;
    }
    const uint16_t pairs = add(40, 2, 10);
    uint16_t cell = 15;  // inside row 7
    Execute_method(pairs, UI_SET_VALUE, Game_ToGame(&cell));
    EXPECT_EQ(Execute_method(pairs, UI_GET_VALUE, 0), 14u);
}

TEST_F(ScrollBar, DragCallsBackOnRowChangesOnlyAndDoesNotSnap) {
    const uint16_t h = add(20, 1, 10);
    game.move(2, 102, 50);
    game.press(4);
    game.move(6, 102, 52);   // row 0
    game.move(8, 102, 56);   // row 1
    game.move(10, 102, 57);  // row 1
    game.move(12, 102, 65);  // row 2
    game.release(14);
    game.frames_until(18);
    EXPECT_EQ(callback_values, (std::vector<uint16_t>{1, 2, 2}));
    EXPECT_EQ(callback_area_heights, (std::vector<uint16_t>{61, 61, 0})) << "the mouse kept to max_pos + 1 rows";
    EXPECT_EQ(bar(h).slider_pos, 15);
    EXPECT_EQ(bar(h).value, 2);
    EXPECT_EQ(bar(h).flags, 0);
    EXPECT_EQ(Pointer_hide_count, 0u);
    EXPECT_GE(UI_service_counters.push_pointer_calls, 1u);  // the drag hid the pointer (an invisible one pushed)
}

}  // namespace
