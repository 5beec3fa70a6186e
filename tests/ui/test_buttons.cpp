// Buttons, radio groups and the yes/no requester in the headless test game.
#include <gtest/gtest.h>

#include <cstring>

#include <map>
#include <vector>

#include "src/ui/boolreq.h"
#include "src/ui/buttons.h"
#include "ui/widget_fixture.h"

namespace {

using widgets::Scratch;
using widgets::Widgets;

// Screen pictures of an area taken by a module's frame hook at given ticks.
struct Capture {
    // The area is in absolute screen pixels, with x and y as the top left corner. The pixel
    // vectors in the map hold w x h bytes, row after row without padding.
    int x, y, w, h;
    std::map<uint32_t, std::vector<uint8_t>> at;  // tick -> pixels
};
// The frame hook gets no pointer to the test's own data, so it reads its area from this global and
// writes its pictures here. Set it before the hook is installed.
Capture capture;
uint16_t watched_handle;
std::map<uint32_t, bool> watched_exists;  // tick -> the object existed

// Runs as the frame hook of WindowModule while Ask_yes_no is still waiting. Results are filed
// under timer_value, so a second call in the same tick replaces the first picture.
void capture_frame(uint32_t) {
    const OPM& s = system_fixture::screen;
    const uint8_t* p = Game_ToHostAs<uint8_t>(s.data);
    std::vector<uint8_t> px;
    for (int r = capture.y; r < capture.y + capture.h; r++)
        for (int c = capture.x; c < capture.x + capture.w; c++) px.push_back(p[r * s.bytes_per_line + c]);
    capture.at[timer_value] = px;
    watched_exists[timer_value] = Object_exists(watched_handle);
}

// The looks of the first answer button (100 x 11 at window (25, 50)) on the
// window's ground, with its outline: one pixel larger on every side.
enum Look { NORMAL, PRESSED, HIGHLIGHTED };
// Builds the expected picture with the same drawing calls on a 260 x 74 scratch map and cuts out
// the button with its outline. Window (25, 50) is screen (75, 109), so the cut at (24, 49) matches
// a capture at (74, 108).
std::vector<uint8_t> text_button_reference(Look look, uint32_t label) {
    Scratch s(260, 74, 0);
    const uint32_t m = s.addr();
    // Ground and deep box go first: the button's face then covers all but a ring one pixel wide,
    // which stays visible as the outline.
    Draw_window_background(m, 24, 49, 102, 13);
    Draw_deep_box(m, 24, 49, 102, 13);
    if (look == NORMAL) Draw_box(m, 25, 50, 100, 11);
    if (look == PRESSED) Draw_pressed_box(m, 25, 50, 100, 11);
    if (look == HIGHLIGHTED) Draw_highlighted_box(m, 25, 50, 100, 11);
    TEXT_PushStyle(Game_ToGame(&TEXT_DefaultStyle));
    TEXT_SetDefaultInk(1);
    // A pressed button carries its label one pixel lower, at row 52 instead of 51.
    TEXT_PrintCentredInField(m, 25, int16_t(50 + (look == PRESSED ? 2 : 1)), 100, 11, label);
    TEXT_PopStyle();
    const std::vector<uint8_t> all = s.pixels();
    std::vector<uint8_t> out;
    // Row r starts at r * 260 + 24. The first one, r = 49, takes bytes 12764 to 12865, which is
    // 102 pixels.
    for (int r = 49; r < 49 + 13; r++) out.insert(out.end(), all.begin() + r * 260 + 24, all.begin() + r * 260 + 24 + 102);
    return out;
}

// Ask_yes_no returns only once it is answered, so all mouse events are queued with their ticks
// beforehand and the looks in between are collected by a frame hook.
TEST_F(Widgets, YesNoAnswersOnlyOnAReleaseOverAButtonAndRestoresTheScreen) {
    const std::vector<uint8_t> before = whole_screen();
    // First button at (75, 109) on the screen, second at (185, 109).
    game.move(3, 120, 114);
    game.press(6);
    game.move(9, 200, 20);  // slide off, release outside
    game.release(11);
    game.move(14, 230, 114);
    game.press(16);
    game.release(19);
    capture = Capture{74, 108, 102, 13, {}};
    watched_exists.clear();
    // WindowModule is a global record. The whole record is saved and put back after the call, or
    // capture_frame would go on running for later windows.
    ModuleRecord saved = WindowModule;
    WindowModule.frame = Game_RoutineId(&capture_frame);
    // The handle has to be predicted, because the window is created inside Ask_yes_no and is gone
    // again when the call returns.
    watched_handle = 1 + 1;  // the status line is handle 1, the window the next
    const char question[] = "Sell it?";
    const uint16_t answer = Ask_yes_no(Game_ToGame(question));
    WindowModule = saved;

    EXPECT_EQ(answer, 0);
    EXPECT_EQ(game.ticks(), 20u) << "the wait ends with the release on the second button";
    EXPECT_EQ(whole_screen(), before) << "the screen under the window is put back";
    // And what reaches video memory: both pages after the next refreshes.
    game.frames(2);
    // The two pages lie PAGE bytes apart. Two frames have run by now, and each page must show the
    // old screen on its own.
    for (int page = 0; page < 2; page++)
        EXPECT_EQ(std::vector<uint8_t>(Game_FrameBuffer + page * system_fixture::PAGE,
                                       Game_FrameBuffer + page * system_fixture::PAGE + before.size()),
                  before)
            << "page " << page;
    EXPECT_EQ(Object_exists(watched_handle), 0);
    EXPECT_EQ(Module_depth, 0);
    // Tick 13 lies after the outside release at 11 and before the second press at 16. at() throws
    // if the hook did not run in that tick, so a missed frame cannot pass unnoticed.
    EXPECT_TRUE(watched_exists.at(13)) << "a release outside both buttons leaves the window";
    // The sampled ticks fall between events: 5 follows the move at 3, 8 follows the press at 6,
    // and 10 follows the slide off at 9. At 10 the mouse button is still down, yet the look must
    // already be the normal one.
    EXPECT_EQ(capture.at.at(5), text_button_reference(HIGHLIGHTED, Game_ToGame(widgets::kYes)));
    EXPECT_EQ(capture.at.at(8), text_button_reference(PRESSED, Game_ToGame(widgets::kYes)));
    EXPECT_EQ(capture.at.at(10), text_button_reference(NORMAL, Game_ToGame(widgets::kYes)));
}

TEST_F(Widgets, YesNoTakesNoKeyOrRightClickAndAQuitAnswersTheSecond) {
    game.key(4, SDLK_RETURN);
    game.key(7, SDLK_y);
    game.move(9, 120, 114);
    game.press(11, SDL_BUTTON_RIGHT);
    game.release(13, SDL_BUTTON_RIGHT);
    // None of the queued events may answer the question, so without this limit the call would wait
    // forever. Ending at exactly tick 40 shows that neither the keys nor the right click ended it
    // earlier.
    ui_game::state.watchdog = 40;  // the quit flag ends the wait
    EXPECT_EQ(Ask_question(0, Game_ToGame(widgets::kYes), Game_ToGame(widgets::kNo)), 0);
    EXPECT_EQ(game.ticks(), 40u);
    // The watchdog mark, the quit flag and the module stack are global and outlive the call, so
    // they are put back by hand.
    ui_game::state.watchdog_fired = false;
    Quit_flag = 0;
    Reset_module_stack();
}

// ---- Buttons alone, in a plain test window ---------------------------------------------------

uint32_t g_function_calls;
UiRect g_ground;
// The button's state as seen inside each call, in order. For a repeat button 1 marks a first call
// and 0 a repeated one.
std::vector<uint16_t> g_states;
// The button function receives the address of the button's data. The state is read here, during
// the call, because it may differ once the click is over.
void record_call(uint32_t button) {
    g_function_calls++;
    g_states.push_back(Game_ToHostAs<UiButton>(button)->state);
}

class Buttons : public Widgets {
protected:
    void SetUp() override {
        Widgets::SetUp();
        g_function_calls = 0;
        g_states.clear();
        // A parent that repaints the ground and logs who asked.
        parent = Add_object(0, ui_game::make_class(0, 26, {UI_DRAW_BACKGROUND}), 0, 20, 20, 300, 150);
        ASSERT_NE(parent, 0);
        label = Game_ToGame(widgets::kOk);
        // There are two steps to the text: content is the address of the label cell, and that cell
        // holds the address of the string. For graphics, a test overwrites content with the
        // address of a ButtonGraphic.
        content = Game_ToGame(&label);
    }
    // x and y count from the parent's corner. With the parent at (20, 20), a button added at (100,
    // 80) appears at screen (120, 100). The button takes whatever content holds at this moment.
    uint16_t add(uint16_t under, uint8_t kind, uint8_t mode, uint16_t value, int x, int y, int w = 40, int h = 12) {
        ButtonRecord r{kind, mode, value, BUTTON_NO_DESCRIPTION, content, Game_RoutineId(&record_call)};
        return Add_object(under, Button_class(), Game_ToGame(&r), int16_t(x), int16_t(y), uint16_t(w), uint16_t(h));
    }
    uint16_t parent = 0;
    static inline uint32_t label = 0;
    uint32_t content = 0;
};

TEST_F(Buttons, RepeatButtonCallsEveryFrameWithAFirstCallAfterEachReturn) {
    const uint16_t b = add(parent, BUTTON_TEXT, BUTTON_REPEAT, 0, 100, 80);  // screen (120, 100)
    game.move(2, 130, 105);
    game.press(4);
    game.release(8);  // seen after the fifth call
    game.frames_until(12);
    EXPECT_EQ(g_states, (std::vector<uint16_t>{1, 0, 0, 0, 0})) << "held five frames";
    EXPECT_EQ(Execute_method(b, UI_GET_VALUE, 0), 0u);

    // In this second round the calls fall in the frames of ticks 14 to 16, then 19 and 20: three
    // calls, a gap of two frames, two calls.
    g_states.clear();
    game.press(14);
    game.move(16, 10, 10);
    game.move(18, 130, 105);
    game.release(20);
    game.frames_until(22);
    // Each move is seen one frame late: off for the frames of ticks 17 and 18.
    EXPECT_EQ(g_states, (std::vector<uint16_t>{1, 0, 0, 1, 0})) << "the pointer's return is a first call again";
}

TEST_F(Buttons, ClicksByMode) {
    struct Case {
        const char* what;
        uint8_t mode;
        uint16_t start_state;
        bool release_over;
        uint32_t calls;
        uint16_t end_state;
    };
    // State 0xFFFF means switched on and 0 means off. A toggle flips only when the release happens
    // over it, while a radio button that is already on makes no call and stays on.
    const Case cases[] = {
        {"push, released over it", BUTTON_PUSH, 0, true, 1, 0},
        {"push, released outside", BUTTON_PUSH, 0, false, 0, 0},
        {"toggle on", BUTTON_TOGGLE, 0, true, 1, 0xFFFF},
        {"toggle off", BUTTON_TOGGLE, 0xFFFF, true, 1, 0},
        {"toggle released outside", BUTTON_TOGGLE, 0, false, 0, 0},
        {"radio already selected: nothing at all", BUTTON_RADIO, 0xFFFF, true, 0, 0xFFFF},
        {"mode out of range", 7, 0, true, 0, 0},
    };
    // Each case takes ten ticks of its own. The first moves at 2, presses at 4, may leave at 6,
    // releases at 8 and runs to 11; the next starts at 12, so its events still lie ahead of the
    // clock.
    uint32_t tick = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_function_calls = 0;
        const uint16_t b = add(parent, BUTTON_TEXT, c.mode, 0, 100, 80);
        UI_Object(b);
        // The starting state is written straight into the object's data, so no UI_SET_VALUE method
        // runs before the click under test.
        Game_ToHostAs<UiButton>(Get_object_data(b, 0, nullptr))->state = c.start_state;
        ui_game::call_log.clear();
        game.move(tick, 130, 105);
        game.press(tick + 2);
        if (!c.release_over) game.move(tick + 4, 10, 10);
        game.release(tick + 6);
        game.frames_until(tick + 9);
        tick += 10;
        EXPECT_EQ(g_function_calls, c.calls);
        EXPECT_EQ(Game_ToHostAs<UiButton>(Get_object_data(b, 0, nullptr))->state, c.end_state);
        if (c.mode == BUTTON_RADIO) {
            EXPECT_EQ(Feedback_object, 0);
        }
        // The next case puts its button in the same place, so this one must be gone first.
        Delete_object(b);
    }
}

TEST_F(Buttons, RadioGroupSwitchesThroughItsButtonsAndIgnoresItsOwnValue) {
    const uint16_t group = Add_object(parent, Radio_group_class(), 0, 0, 0, 300, 150);
    const uint16_t a = add(group, BUTTON_TEXT, BUTTON_RADIO, 3, 10, 10);
    const uint16_t b = add(group, BUTTON_TEXT, BUTTON_RADIO, 5, 60, 10);
    auto state = [](uint16_t h) { return Execute_method(h, UI_GET_VALUE, 0); };
    // UI_SET_VALUE takes the address of the value, not the value itself. 5 belongs to button b, so
    // b goes on and a stays off.
    uint32_t v = 5;
    Execute_method(group, UI_SET_VALUE, Game_ToGame(&v));
    EXPECT_EQ(state(a), 0u);
    EXPECT_EQ(state(b), 0xFFFFu);
    // A click on the other button moves the selection.
    game.move(2, 35, 35);
    game.press(4);
    game.release(6);
    game.frames_until(9);
    EXPECT_EQ(Execute_method(group, UI_GET_VALUE, 0), 3u);
    EXPECT_EQ(state(a), 0xFFFFu);
    EXPECT_EQ(state(b), 0u);
    // One call in total: the click on a made it, while setting the group's value earlier called no
    // button function.
    EXPECT_EQ(g_function_calls, 1u);
    // Its held value again: not even a redraw (the parent's ground stays untouched).
    ui_game::call_log.clear();
    v = 3;
    Execute_method(group, UI_SET_VALUE, Game_ToGame(&v));
    EXPECT_TRUE(ui_game::calls_of(UI_DRAW_BACKGROUND).empty());
    // A value without a button switches the selected one off.
    v = 9;
    Execute_method(group, UI_SET_VALUE, Game_ToGame(&v));
    EXPECT_EQ(state(a), 0u);
    EXPECT_EQ(state(b), 0u);
    // The lookup takes the address of the group's data rather than its handle, and returns a
    // button handle, or 0 when no button has the value.
    EXPECT_EQ(Find_button_by_value(Get_object_data(group, 0, nullptr), 5), b);
    EXPECT_EQ(Find_button_by_value(Get_object_data(group, 0, nullptr), 9), 0);
}

TEST_F(Buttons, BoxedGraphicIsCentredOrPinnedAndOtherKindsGetOnlyTheGround) {
    // A 4 x 4 graphic of colour 9 with a transparent corner; frames 1 and 2 of colours 10 and 11.
    const uint32_t handle = MEM_AllocDefault(48);
    ASSERT_NE(handle, 0u);
    uint8_t* px = Game_ToHostAs<uint8_t>(MEM_ClaimPointer(handle));
    // Three frames of 4 x 4 pixels fill the 48 bytes. Pixel 0 of each frame is the transparent
    // corner, and the rest carry 9 + f, so a single pixel tells which frame was drawn.
    for (int f = 0; f < 3; f++)
        for (int i = 0; i < 16; i++) px[f * 16 + i] = i == 0 ? 0 : uint8_t(9 + f);
    MEM_ReleasePointer(handle);
    // The same pixels built into the program (no memory handle: the offset
    // is their address).
    static uint8_t built_in[48];
    std::memcpy(built_in, Game_ToHostAs<uint8_t>(MEM_ClaimPointer(handle)), sizeof built_in);
    MEM_ReleasePointer(handle);
    static ButtonGraphic small, large, own;
    small = {4, 4, handle, 0};
    large = {50, 4, handle, 0};
    own = {4, 4, 0, Game_ToGame(built_in)};
    // Centring by hand: (20 - 4) / 2 = 8 across and (10 - 4) / 2 = 3 down, so pixel (1, 0) lands
    // at screen (129, 103), or (129, 104) when pressed. A graphic of width 50 would get a negative
    // offset, which is held at 0.
    struct Case {
        const char* what;
        uint8_t kind;
        ButtonGraphic* g;
        bool pressed;
        int gx, gy;  // where the graphic's pixel (1, 0) lands, screen coordinates; -1 none
    };
    // Button at screen (120, 100), 20 x 10.
    Case cases[] = {
        {"boxed, centred", BUTTON_BOXED_GRAPHIC, &small, false, 120 + 8 + 1, 100 + 3},
        {"boxed, pressed one lower", BUTTON_BOXED_GRAPHIC, &small, true, 120 + 8 + 1, 100 + 4},
        {"boxed, wider than the button: offset 0", BUTTON_BOXED_GRAPHIC, &large, false, 120 + 1, 100 + 3},
        {"own looks at the corner", BUTTON_GRAPHIC, &small, false, 121, 100},
        {"built into the program", BUTTON_GRAPHIC, &own, false, 121, 100},
        {"kind 3: ground only", 3, &small, false, -1, -1},
    };
    // The rectangle lives on the button's stack: read it during the call.
    ui_game::actions[{parent, UI_DRAW_BACKGROUND}] = [](uint16_t, uint32_t data) {
        // The method's data is a cell that holds the rectangle's address, hence the two steps. The
        // rectangle is copied by value so that it can be compared after the call.
        g_ground = *Game_ToHostAs<UiRect>(*Game_ToHostAs<uint32_t>(data));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        content = Game_ToGame(c.g);
        const uint16_t b = add(parent, c.kind, BUTTON_PUSH, 0, 100, 80, 20, 10);
        // Colour 77 occurs in no frame of the graphic, so pixels the button leaves alone can be
        // told from drawn ones.
        OPM_FillBox(Current_OPM, 0, 0, 360, 240, 77);
        ui_game::call_log.clear();
        Execute_method(b, c.pressed ? UI_PRESSED : UI_DRAW, 0);
        ASSERT_EQ(ui_game::calls_of(UI_DRAW_BACKGROUND).size(), 1u);
        // The ground asked for is the button grown by one pixel on every side: 120 - 1, 100 - 1,
        // 20 + 2 and 10 + 2.
        EXPECT_EQ((std::vector<int>{g_ground.x, g_ground.y, g_ground.width, g_ground.height}),
                  (std::vector<int>{119, 99, 22, 12}));
        if (c.gx < 0) {
            EXPECT_EQ(screen_area(118, 98, 24, 14), std::vector<uint8_t>(24 * 14, 77));
        } else {
            // A pressed boxed graphic still shows frame 0 in colour 9 and only moves down. Frame 1
            // in colour 10 belongs to the pressed look of BUTTON_GRAPHIC.
            const uint8_t frame = uint8_t(c.kind == BUTTON_GRAPHIC && c.pressed ? 10 : 9);
            EXPECT_EQ(screen_area(c.gx, c.gy, 1, 1)[0], frame);
            EXPECT_NE(screen_area(c.gx - 1, c.gy, 1, 1)[0], 9) << "colour 0 is transparent";
        }
        Delete_object(b);
    }
    // Freed only after the loop, since the buttons of most cases draw from this block.
    MEM_FreeMemory(handle);
}

TEST_F(Buttons, DescribeSaysTheTextLeavesTheLineOrEmptiesIt) {
    ButtonRecord r{BUTTON_TEXT, BUTTON_PUSH, 0, 695, content, 0};
    const uint16_t described = Add_object(parent, Button_class(), Game_ToGame(&r), 10, 10, 40, 12);
    // The same record is changed and used again for the next button. The one added before keeps
    // description 695.
    r.description = BUTTON_NO_DESCRIPTION;
    const uint16_t silent = Add_object(parent, Button_class(), Game_ToGame(&r), 60, 10, 40, 12);
    r.mode = BUTTON_RADIO;
    r.description = 695;
    const uint16_t radio = Add_object(parent, Button_class(), Game_ToGame(&r), 110, 10, 40, 12);
    uint32_t on = 0xFFFF;
    Execute_method(radio, UI_SET_VALUE, Game_ToGame(&on));
    for (uint16_t h : {described, silent, radio}) Execute_method(h, UI_DESCRIBE, 0);
    // Three UI_DESCRIBE calls leave two entries: the first button writes its text, the silent one
    // writes nothing, and the selected radio button writes 0 although it has a description.
    EXPECT_EQ(widgets::status_texts, (std::vector<uint32_t>{Game_ToGame(widgets::kOkDescription), 0}));
}

}  // namespace
