// The frame in the headless test game: pointer images and stacks, mouse
// areas, the display refresh's copy rules, the error pause, the fades and
// the wipe, read back from the frame buffer and the display's palette.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <tuple>
#include <vector>

#include "platform/display.h"
#include "src/ui/colours.h"
#include "src/ui/pictures.h"
#include "src/ui/pointers.h"
#include "src/ui/refresh.h"
#include "support/ui_game.h"
#include "zk/dsa.h"
#include "zk/error.h"

namespace {

using system_fixture::PAGE;
constexpr int W = ui_game::W, H = ui_game::H;

class Frame : public ::testing::Test {
protected:
    static void TearDownTestSuite() { ui_game::close_window(); }
    void SetUp() override {
        ASSERT_TRUE(game.start());
        Pointers_started = 0;
        Pointer_hide_count = 0;
        Mouse_area_depth = 0;
        Refused_area_pushes = 0;
        Error_count_seen = ERROR_num_errors;
    }
    void TearDown() override {
        Exit_mouse_pointers();
        EXPECT_FALSE(game.watchdog_fired());
        game.stop();
    }
    // The page on show: the one the screen library is not drawing.
    static const uint8_t* shown_page() {
        const int page = DSA_PageCount == 2 ? 1 - DSA_DrawPage : 0;
        return Game_FrameBuffer + page * PAGE;
    }
    static const uint8_t* screen_pixels() { return Game_ToHostAs<uint8_t>(system_fixture::screen.data); }
    ui_game::Game game;
};

const MousePointer& entry(int n) { return *Game_ToHostAs<MousePointer>(Mouse_pointer_address(n)); }

TEST_F(Frame, PointerTableHasTheGivenHotSpotsAndSizes) {
    const std::array<std::array<int, 4>, UI_POINTER_COUNT> want = {{
        {1, 1, 14, 14},  {7, 3, 16, 16},  {7, 10, 16, 16}, {2, 6, 16, 16},  {13, 6, 16, 16}, {1, 7, 16, 16},
        {14, 7, 16, 16}, {5, 13, 16, 16}, {10, 13, 16, 16}, {7, 7, 16, 16}, {7, 7, 16, 16},  {7, 7, 16, 16},
        {7, 7, 16, 16},  {7, 7, 16, 16},  {7, 7, 16, 16},  {7, 7, 16, 16},  {7, 7, 16, 16},  {1, 1, 14, 12},
        {12, 7, 24, 15}, {8, 9, 16, 19},  {8, 12, 18, 25}, {1, 1, 8, 8},    {9, 9, 20, 19},  {10, 10, 22, 21},
        {14, 10, 28, 20}, {3, 3, 16, 16}, {13, 3, 16, 16},
    }};
    std::vector<std::vector<uint8_t>> seen;
    for (int n = 0; n < UI_POINTER_COUNT; n++) {
        const MousePointer& p = entry(n);
        EXPECT_EQ((std::array<int, 4>{p.hot_x, p.hot_y, p.width, p.height}), want[n]) << n;
        const auto* px = static_cast<const uint8_t*>(Game_ToHostChecked(p.pixels, p.width * p.height));
        ASSERT_NE(px, nullptr) << n;
        std::vector<uint8_t> shape(px, px + p.width * p.height);
        // Every shape draws something, and no two shapes are the same picture.
        EXPECT_GT(std::count_if(shape.begin(), shape.end(), [](uint8_t v) { return v != 0; }), 8) << n;
        for (size_t k = 0; k < seen.size(); k++)
            if (seen[k].size() == shape.size()) {
                EXPECT_NE(seen[k], shape) << n << " " << k;
            }
        seen.push_back(shape);
    }
    EXPECT_EQ(Mouse_pointer_address(POINTER_FILE_ACCESS), Game_ToGame(&Busy_mouse_pointer));
    EXPECT_EQ(Mouse_pointer_address(27), 0u);
    EXPECT_EQ(Invisible_mouse_pointer.width * Invisible_mouse_pointer.height, 16);
}

TEST_F(Frame, ImagesAlternateBuffersAndTooLargeShapesAreNotShown) {
    uint8_t px[32 * 32];
    for (int i = 0; i < 32 * 32; i++) px[i] = uint8_t(i % 251 + 1);
    MousePointer small{2, 1, 3, 2, Game_ToGame(px)};
    MousePointer fits{0, 0, 31, 32, Game_ToGame(px)};
    MousePointer too_big{0, 0, 32, 32, Game_ToGame(px)};

    Push_mouse_pointer(Game_ToGame(&small));
    const uint8_t* b = Pointer_image_buffers[Pointer_image_toggle];
    int16_t hot[2];
    uint16_t size[2];
    std::memcpy(hot, b + 14, 4);
    std::memcpy(size, b + 18, 4);
    EXPECT_EQ(std::memcmp(b, "INFO", 4), 0);
    EXPECT_EQ(b[4], 0);
    EXPECT_EQ(b[12], 0);
    EXPECT_EQ(b[13], 255);
    EXPECT_EQ(hot[0], -2);
    EXPECT_EQ(hot[1], -1);
    EXPECT_EQ(size[0], 3);
    EXPECT_EQ(size[1], 2);
    EXPECT_EQ(std::memcmp(b + 22, "BODY", 4), 0);
    EXPECT_EQ(std::memcmp(b + 26, px, 6), 0);
    EXPECT_EQ(std::memcmp(b + 32, "ENDE", 4), 0);

    const int first = Pointer_image_toggle;
    Push_mouse_pointer(Game_ToGame(&fits));
    EXPECT_NE(Pointer_image_toggle, first);
    const uint8_t* f = Pointer_image_buffers[Pointer_image_toggle];
    EXPECT_EQ(std::memcmp(f + 26 + 992, "ENDE", 4), 0);
    EXPECT_EQ(UI_service_counters.shown_pointer, Game_ToGame(&fits));
    // Too large: stacked, not shown; and the same pointer again is no rebuild.
    Push_mouse_pointer(Game_ToGame(&too_big));
    EXPECT_EQ(UI_service_counters.shown_pointer, Game_ToGame(&fits));
    EXPECT_EQ(Pointer_depth, 3);
    const int toggle = Pointer_image_toggle;
    Change_mouse_pointer(Game_ToGame(&too_big));
    EXPECT_EQ(Pointer_image_toggle, toggle);
    Pop_mouse_pointer();
    EXPECT_NE(Pointer_image_toggle, toggle);
}

TEST_F(Frame, HidingNestsAndAFullStackNeverLosesARealPointer) {
    Init_mouse_pointers();
    const uint32_t p20 = Mouse_pointer_address(POINTER_WAIT_CLICK), p21 = Mouse_pointer_address(POINTER_DRAG);
    Push_mouse_pointer(p20);
    Hide_mouse_pointer();
    Hide_mouse_pointer();
    EXPECT_EQ(mouse_pos.pixel_count, 16u);  // the invisible pointer is shown
    Show_mouse_pointer();
    EXPECT_EQ(UI_service_counters.shown_pointer, Game_ToGame(&Invisible_mouse_pointer));
    Show_mouse_pointer();
    EXPECT_EQ(UI_service_counters.shown_pointer, p20);
    EXPECT_EQ(Pointer_depth, 1);
    EXPECT_EQ(mouse_pos.pixel_count, uint32_t(entry(20).width * entry(20).height));
    Show_mouse_pointer();  // without a Hide: nothing
    EXPECT_EQ(Pointer_depth, 1);

    // Full stack: the invisible pointer is refused, and the last Show pops
    // nothing, so p21 stays on top.
    for (int i = 0; i < 6; i++) Push_mouse_pointer(p21);
    ASSERT_EQ(Pointer_depth, 7);
    Hide_mouse_pointer();
    Show_mouse_pointer();
    EXPECT_EQ(Pointer_depth, 7);
    EXPECT_EQ(Pointer_stack[7], p21);
    for (int i = 0; i < 7; i++) Pop_mouse_pointer();
    EXPECT_EQ(Pointer_depth, 0);
    EXPECT_EQ(UI_service_counters.shown_pointer, Mouse_pointer_address(0));
}

// A tick that comes while a wait sleeps is handled inside that wait, so the
// mouse routine takes the move at once. Left pending, the tick ran at the next
// poll, which in a page flip lies inside the pointer's restore: with drawing
// busy the routine drops every move and the pointer never follows the mouse.
TEST_F(Frame, TickDuringAWaitsSleepIsHandledInsideTheWait) {
    Init_mouse_pointers();
    Reset_mouse_areas();
    Push_mouse_pointer(Mouse_pointer_address(POINTER_WAIT_CLICK));
    ASSERT_EQ(MousePointerShown, 1);
    struct Case {
        const char* wait;
        void (*run)();
    };
    const Case cases[] = {
        {"tick wait", [] { Game_WaitTimerTicks(1); }},
        {"retrace wait", [] { Game_WaitForVerticalRetrace(); }},
        {"second retrace wait", [] { Game_WaitFor2ndVerticalRetrace(); }},
        {"page flip", [] { DSA_FlipPage(); }},
    };
    int x = 40;
    for (const Case& c : cases) {
        x += 30;
        game.move(game.ticks() + 1, x, 90);
        c.run();
        EXPECT_EQ(Game_TimerRun.load(), Game_TimerTick.load()) << c.wait << ": a tick left pending";
        EXPECT_EQ(mouse_pos.x, x) << c.wait;
        EXPECT_EQ(mouse_pos.y, 90) << c.wait;
    }
}

// End to end: pointer 20 follows scripted mouse motion onto the shown page;
// an area that excludes the pointer moves it inside and into Mouse_state.
TEST_F(Frame, PointerShapeLandsAtMouseMinusHotSpotAndAreasConfineIt) {
    Init_mouse_pointers();
    Reset_mouse_areas();
    Push_mouse_pointer(Mouse_pointer_address(POINTER_WAIT_CLICK));
    game.move(3, 100, 80);
    game.frames(8);
    ASSERT_EQ(mouse_pos.x, 100);
    ASSERT_EQ(mouse_pos.y, 80);
    const MousePointer& p = entry(20);
    const uint8_t* px = Game_ToHostAs<uint8_t>(p.pixels);
    auto check_at = [&](int mx, int my) {
        const uint8_t* page = shown_page();
        int ink = 0;
        for (int y = 0; y < p.height; y++)
            for (int x = 0; x < p.width; x++) {
                const int sx = mx - p.hot_x + x, sy = my - p.hot_y + y;
                const uint8_t want = px[y * p.width + x] ? px[y * p.width + x] : screen_pixels()[sy * W + sx];
                ASSERT_EQ(page[sy * W + sx], want) << x << "," << y;
                ink += px[y * p.width + x] != 0;
            }
        EXPECT_GT(ink, 20);
    };
    check_at(100, 80);

    // Area (200, 150, 50, 40): the pointer moves to its nearest corner.
    const UiRect area{200, 150, 50, 40};
    Push_mouse_area(Game_ToGame(&area));
    EXPECT_EQ(mouse_pos.x, 200);
    EXPECT_EQ(mouse_pos.y, 150);
    EXPECT_EQ(Mouse_state.x, 200);
    EXPECT_EQ(Mouse_state.y, 150);
    game.frames(2);
    check_at(200, 150);
    // Seven areas above the base; an eighth is ignored and its pop too.
    const UiRect inner{210, 160, 5, 5}, other{0, 0, 10, 10};
    for (int i = 0; i < 6; i++) Push_mouse_area(Game_ToGame(&inner));
    Push_mouse_area(Game_ToGame(&other));
    EXPECT_EQ(mouse_pos.x, 210);
    EXPECT_EQ(Mouse_area_depth, 7);
    Pop_mouse_area();
    EXPECT_EQ(Mouse_area_depth, 7);
    for (int i = 0; i < 7; i++) Pop_mouse_area();
    EXPECT_EQ(Mouse_area_depth, 0);
    EXPECT_EQ(mouse_pos.x_max, W - 1);
}

// A wait ends right after the Handle_input whose handler deleted its object,
// with no further refresh; a wait on no object returns at once; the quit
// flag ends a wait after the next frame step.
TEST_F(Frame, WaitForObjectEndsWhenItsObjectIsDeleted) {
    const uint16_t w = Add_object(0, ui_game::make_class(0, 30, {UI_LEFT_CLICK, UI_UPDATE}), 0, 0, 0, W, H);
    ui_game::actions[{w, UI_LEFT_CLICK}] = [](uint16_t h, uint32_t) { Delete_object(h); };
    game.press(4);
    game.release(6);
    Wait_for_object(w);
    EXPECT_FALSE(Object_exists(w));
    const auto clicks = ui_game::calls_of(UI_LEFT_CLICK);
    ASSERT_EQ(clicks.size(), 1u);
    // No refresh (whose page flip waits a tick) after the click's Handle_input.
    EXPECT_EQ(game.ticks(), clicks[0].tick);

    const uint32_t before = game.ticks();
    Wait_for_object(w);  // gone: at once
    EXPECT_EQ(game.ticks(), before);

    const uint16_t v = Add_object(0, ui_game::make_class(0, 30, {UI_UPDATE}), 0, 0, 0, 1, 1);
    Quit_flag = 1;
    Wait_for_object(v);
    EXPECT_TRUE(Object_exists(v));
    EXPECT_EQ(Game_ToHostAs<UiObject>(Get_object_data(v, 0, nullptr))->flags & UI_OBJECT_WAITING, 0);
    Quit_flag = 0;
    Delete_object(v);
}

// Entered with the button held, the wait for a click first waits for the
// release, so that click does not end it; the next press does.
TEST_F(Frame, WaitForKeyOrClickSkipsTheClickThatOpenedIt) {
    game.press(2);
    game.frames(4);
    ASSERT_TRUE(Mouse_state.buttons & UI_BUTTON_LEFT_HELD);
    game.release(10);
    game.press(30);
    game.release(33);
    Wait_for_key_or_click();
    EXPECT_GE(game.ticks(), 33u);
    EXPECT_LT(game.ticks(), 60u);
    EXPECT_EQ(Pointer_depth, 0);
}

// ---- Copy rules -----------------------------------------------------------------------------

// What one refresh writes to a one-page screen: the frame buffer is filled
// with a mark first, the written pixels are the copies.
class CopyLog : public Frame {
protected:
    void SetUp() override {
        Frame::SetUp();
        ASSERT_TRUE(system_fixture::open_screen(1));
        mouse_pos.image = 0;  // no pointer merged into the copies
        SYSTEM_HideMousePointer();
        S().flags &= ~(OPM_FLAG_CHANGED | OPM_FLAG_REPEAT);
        for (auto& m : maps_) m = OPM{};
    }
    static OPM& S() { return system_fixture::screen; }
    // Where map k lands: own map 0 at (0, 0), the virtual ones at their place.
    static std::pair<int, int> place(int k) { return k == 0 ? std::pair{0, 0} : std::pair{k * 60 + 5, 100}; }
    // What one refresh writes: "full", "none", or the indices of the maps
    // whose rectangles were written ("+stray" for writes elsewhere).
    std::string refresh() {
        std::memset(Game_FrameBuffer, 0xEE, PAGE);
        std::vector<uint8_t> mark(PAGE, 0xEE);
        Refresh_display();
        if (std::memcmp(Game_FrameBuffer, mark.data(), PAGE) == 0) return "none";
        if (std::memcmp(Game_FrameBuffer, screen_pixels(), PAGE) == 0) return "full";
        std::string out;
        std::vector<bool> inside(PAGE, false);
        for (int k = 0; k < 4; k++) {
            const auto [x0, y0] = place(k);
            bool hit = false;
            for (int y = y0; y < y0 + 10; y++)
                for (int x = x0; x < x0 + 20; x++) {
                    inside[y * W + x] = true;
                    hit |= Game_FrameBuffer[y * W + x] != 0xEE;
                }
            if (hit) out += char('0' + k);
        }
        for (uint32_t i = 0; i < PAGE; i++)
            if (!inside[i] && Game_FrameBuffer[i] != 0xEE) return out + "+stray";
        return out;
    }
    static inline OPM maps_[4];  // in game memory: the fixture itself is not
};

TEST_F(CopyLog, CopiesFollowTheChangedValidVirtualAndRepeatBits) {
    // Idle: nothing.
    EXPECT_EQ(refresh(), "none");
    EXPECT_EQ(S().flags & (OPM_FLAG_CHANGED | OPM_FLAG_REPEAT), 0u);
    // A changed screen: two full copies, then none.
    S().flags |= OPM_FLAG_CHANGED;
    EXPECT_EQ(refresh(), "full");
    EXPECT_EQ(refresh(), "full");
    EXPECT_EQ(refresh(), "none");

    // Listed maps: 0 an own map, 2 a virtual map on S, 1 (made invalid) and
    // 3 virtual maps on another base (not on S). Their pixels differ from the mark.
    const uint32_t s = Game_ToGame(&S());
    static OPM base;
    base = OPM{};
    ASSERT_EQ(OPM_New(W, H, 1, Game_ToGame(&base), 0), 1);
    for (int k = 0; k < 4; k++) {
        const uint32_t m = Game_ToGame(&maps_[k]);
        const auto [x, y] = place(k);
        if (k == 2) OPM_CreateVirtualOPM(s, m, x, y, 20, 10);
        else if (k != 0) OPM_CreateVirtualOPM(Game_ToGame(&base), m, x, y, 20, 10);
        else ASSERT_EQ(OPM_New(20, 10, 1, m, 0), 1);
        Add_display_OPM(m);
    }
    maps_[1].flags &= ~OPM_FLAG_VALID;
    for (auto& m : maps_) m.flags |= OPM_FLAG_CHANGED;
    // Without a screen change: every valid listed map by rectangle, twice.
    EXPECT_EQ(refresh(), "023");
    EXPECT_EQ(refresh(), "023");
    EXPECT_EQ(refresh(), "none");
    // With the screen changed too: the full copy covers map 2 (bits cleared),
    // map 0 and 3 are copied by rectangle; the repeat refresh looks at none of
    // them, the refresh after it repeats 0 and 3.
    for (auto& m : maps_) m.flags |= OPM_FLAG_CHANGED;
    S().flags |= OPM_FLAG_CHANGED;
    std::memset(Game_FrameBuffer, 0xEE, PAGE);
    Refresh_display();
    EXPECT_EQ(maps_[2].flags & (OPM_FLAG_CHANGED | OPM_FLAG_REPEAT), 0u);
    EXPECT_TRUE(maps_[0].flags & OPM_FLAG_REPEAT);
    EXPECT_TRUE(maps_[3].flags & OPM_FLAG_REPEAT);
    maps_[2].flags |= OPM_FLAG_CHANGED;  // changed during the repeat: kept for later
    EXPECT_EQ(refresh(), "full");
    EXPECT_TRUE(maps_[2].flags & OPM_FLAG_REPEAT);
    // ... and map 2's change during the repeat reaches the display by rectangle.
    EXPECT_EQ(refresh(), "023");
    EXPECT_EQ(refresh(), "none");
    EXPECT_TRUE(maps_[1].flags & OPM_FLAG_CHANGED);  // never looked at
    for (auto& m : maps_) Remove_display_OPM(Game_ToGame(&m));
    OPM_Del(Game_ToGame(&base));
    OPM_Del(Game_ToGame(&maps_[0]));
}

TEST_F(CopyLog, NewErrorsPauseOnceAndClearingDoesNot) {
    const uint32_t t0 = game.ticks();
    Refresh_display();
    const uint32_t idle = game.ticks() - t0;
    ERROR_PushError(nullptr, "X", 0, nullptr);
    ERROR_PushError(nullptr, "X", 0, nullptr);
    const uint32_t t1 = game.ticks();
    Refresh_display();
    EXPECT_EQ(game.ticks() - t1, idle + UI_ERROR_PAUSE_TICKS);
    const uint32_t t2 = game.ticks();
    Refresh_display();
    ERROR_ClearStack();
    Refresh_display();
    EXPECT_EQ(game.ticks() - t2, 2 * idle);
    EXPECT_EQ(Error_count_seen, 0);
}

// ---- Fades and the wipe ---------------------------------------------------------------------

TEST_F(Frame, FadesBlendInStepsAndReachTheDisplayPalette) {
    for (int i = 0; i < 256; i++)
        for (int c = 0; c < 3; c++) Current_palette.colours[i][c] = uint8_t(i * (c + 1) + 7);
    Current_palette.count = 256;
    // Every refresh sends Update to the layer's objects.
    Add_object(0, ui_game::make_class(0, 30, {UI_UPDATE}), 0, 0, 0, 1, 1);
    auto refreshes = [] { return ui_game::calls_of(UI_UPDATE).size(); };
    Fade_to_black();
    EXPECT_EQ(refreshes(), 30u);
    EXPECT_EQ(Palette_blend.percentage, 100);
    for (int i = 0; i < 256; i++) ASSERT_EQ(Display_Palette[i] & 0xFFFFFF, 0u) << i;
    // A palette change now stays black.
    Current_palette.colours[5][0] = 250;
    Palette_changed = 1;
    Refresh_display();
    EXPECT_EQ(Display_Palette[5] & 0xFFFFFF, 0u);

    ui_game::call_log.clear();
    Fade_from_black();
    EXPECT_EQ(refreshes(), 33u);
    EXPECT_EQ(Palette_blend.percentage, 0);
    EXPECT_EQ(std::memcmp(&Screen_palette, &Current_palette, sizeof Screen_palette), 0);
    uint32_t seen[256];
    std::memcpy(seen, Display_Palette, sizeof seen);
    // The same palette written straight through the DAC.
    std::memset(Display_Palette, 0, sizeof seen);
    DSA_Screen.palette = Game_ToGame(&Current_palette);
    DSA_ActivatePalette();
    EXPECT_EQ(std::memcmp(seen, Display_Palette, sizeof seen), 0);
    EXPECT_NE(seen[100] & 0xFFFFFF, 0u);
}

TEST_F(Frame, WipeCopiesBandsWithARefreshAfterEach) {
    ASSERT_EQ(OPM_New(W, H, 1, Game_ToGame(&Back_buffer_OPM), 0), 1);
    uint8_t* back = Game_ToHostAs<uint8_t>(Back_buffer_OPM.data);
    for (uint32_t i = 0; i < PAGE; i++) back[i] = uint8_t(200 + i % 7);
    std::memset(Game_ToHost(system_fixture::screen.data), 3, PAGE);
    // Each refresh's Update records how many rows of the screen map hold the back buffer.
    static std::vector<int> rows_done;
    rows_done.clear();
    const uint16_t watcher = Add_object(0, ui_game::make_class(0, 30, {UI_UPDATE}), 0, 0, 0, 1, 1);
    ui_game::actions[{watcher, UI_UPDATE}] = [](uint16_t, uint32_t) {
        const uint8_t* s = screen_pixels();
        const uint8_t* b = Game_ToHostAs<uint8_t>(Back_buffer_OPM.data);
        int r = 0;
        while (r < H && std::memcmp(s + r * W, b + r * W, W) == 0) r++;
        rows_done.push_back(r);
    };
    Wipe_display(0, 0, W, H);
    std::vector<int> want;
    for (int i = 1; i <= 13; i++) want.push_back(8 + 16 * i);
    EXPECT_EQ(rows_done, want);
    EXPECT_EQ(std::memcmp(screen_pixels(), back, PAGE), 0);
    // A height of 24: 8 rows, then the last 16 at once, no refresh.
    rows_done.clear();
    Wipe_display(0, 0, W, 24);
    EXPECT_TRUE(rows_done.empty());
    OPM_Del(Game_ToGame(&Back_buffer_OPM));
}

}  // namespace
