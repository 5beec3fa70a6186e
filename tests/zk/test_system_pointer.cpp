// The mouse pointer that the SYSTEM library draws into the displayed page:
// showing, moving (through the platform's mouse delivery), confining and
// hiding it leaves the pages as they were; it follows page flips and the
// screen library's copies; its buffers are made only when the size changes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "error_capture.h"
#include "platform/display.h"
#include "support/build_paths.h"
#include "system_fixture.h"

namespace {

using namespace system_fixture;

// A 16 by 12 pointer whose hot spot lies inside it (offsets -5, -4), with a
// key-colour hole, so it can hang off every edge of the screen.
struct TestImage {
    MousePointerImage head;
    uint8_t pixels[16 * 12];
    char ende[4];
};
TestImage test_image;

void make_image(TestImage& img, int w, int h, int16_t ox, int16_t oy, uint8_t key) {
    std::memset(&img, 0, sizeof img);
    std::memcpy(img.head.info, "INFO", 4);
    std::memcpy(img.head.body, "BODY", 4);
    img.head.key_colour = key;
    img.head.x_offset = ox;
    img.head.y_offset = oy;
    img.head.width = uint16_t(w);
    img.head.height = uint16_t(h);
    for (int i = 0; i < w * h; i++) img.pixels[i] = (i % 7 == 3) ? key : uint8_t(200 + i % 50);
    std::memcpy(img.pixels + w * h, "ENDE", 4);
}

class Pointer : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        reset();
        error_capture::install();
        ASSERT_TRUE(start_libraries());
        ASSERT_TRUE(open_screen(pages()));
        make_image(test_image, 16, 12, -5, -4, 17);
        use_tick_per_sleep();
    }
    void TearDown() override {
        SYSTEM_Exit();
        close_screen();
        reset();
        Game_TimerClock = saved_clock_;
        error_capture::take();
    }
    int pages() const { return GetParam(); }
    // The page shown now.
    int shown_page() const { return pages() == 2 ? 1 - (DSA_DrawPage & 1) : 0; }
    Game_Clock saved_clock_ = Game_TimerClock;
};

// fb with the image drawn at mouse (x, y) on page, clipped to the screen.
std::vector<uint8_t> with_pointer(std::vector<uint8_t> fb, int page, int x, int y, const uint8_t* image) {
    const auto* head = reinterpret_cast<const MousePointerImage*>(image);
    const uint8_t* px = image + MOUSE_IMAGE_PIXELS;
    for (int j = 0; j < head->height; j++)
        for (int i = 0; i < head->width; i++) {
            const int X = x + head->x_offset + i, Y = y + head->y_offset + j;
            const uint8_t v = px[j * head->width + i];
            if (X < 0 || Y < 0 || X >= W || Y >= H || v == head->key_colour) continue;
            fb[size_t(page) * PAGE + size_t(Y) * W + X] = v;
        }
    return fb;
}

const uint8_t* image_bytes() { return reinterpret_cast<const uint8_t*>(&test_image); }

TEST_P(Pointer, ShowingMovingAndHidingLeavesThePagesAsTheyWere) {
    const std::vector<uint8_t> clean = frame_buffer();
    ASSERT_EQ(SYSTEM_ShowMousePtr(Game_ToGame(&test_image)), 1);
    EXPECT_EQ(MousePointerShown, 1);
    EXPECT_EQ(frame_buffer(), with_pointer(clean, shown_page(), 179, 119, image_bytes()));
    struct Spot {
        int x, y;
    } spots[] = {{100, 50}, {2, 100}, {0, 0}, {359, 239}, {355, 2}, {101, 50}, {180, 235}, {3, 3}};
    for (const Spot& s : spots) {
        SCOPED_TRACE(std::to_string(s.x) + "," + std::to_string(s.y));
        move_to(s.x, s.y);
        ASSERT_EQ(mouse_pos.x, s.x);
        ASSERT_EQ(mouse_pos.y, s.y);
        EXPECT_EQ(frame_buffer(), with_pointer(clean, shown_page(), s.x, s.y, image_bytes()));
    }
    button(1);  // a click redraws in place
    button(2);
    EXPECT_EQ(frame_buffer(), with_pointer(clean, shown_page(), 3, 3, image_bytes()));
    SYSTEM_HideMousePointer();
    EXPECT_EQ(MousePointerShown, 0);
    EXPECT_EQ(frame_buffer(), clean);
    move_to(200, 200);  // hidden: moves, draws nothing
    EXPECT_EQ(frame_buffer(), clean);
    EXPECT_EQ(SYSTEM_ShowMousePtr(SYSTEM_MousePointerOld), 1);
    EXPECT_EQ(frame_buffer(), with_pointer(clean, shown_page(), 200, 200, image_bytes()));
    SYSTEM_HideMousePointer();
    EXPECT_EQ(frame_buffer(), clean);
}

TEST_P(Pointer, ThePointerSurvivesPageFlipsAndCopies) {
    std::vector<uint8_t> clean = frame_buffer();  // the pages as they would be without a pointer
    ASSERT_EQ(SYSTEM_ShowMousePtr(Game_ToGame(&test_image)), 1);
    for (int frame = 1; frame <= 4; frame++) {
        SCOPED_TRACE(frame);
        move_to(60 + frame, 70 + 40 * (frame % 2));
        draw(frame);
        const std::vector<uint8_t> map(Game_ToHostAs<uint8_t>(screen.data), Game_ToHostAs<uint8_t>(screen.data) + PAGE);
        const int target = pages() == 2 ? DSA_DrawPage : 0;
        DSA_CopyMainOPMToScreen(1);
        std::memcpy(clean.data() + target * PAGE, map.data(), PAGE);
        // The copy left the map clean, whatever it merged into the page.
        EXPECT_EQ(std::memcmp(map.data(), Game_ToHost(screen.data), PAGE), 0);
        DSA_FlipPage();
        if (pages() == 2) {
            EXPECT_EQ(Game_DisplayStart.load(), uint32_t(target * H));
        }
        EXPECT_EQ(shown_page(), target);
        EXPECT_EQ(MousePointerShown, 1);
        EXPECT_EQ(frame_buffer(), with_pointer(clean, shown_page(), mouse_pos.x, mouse_pos.y, image_bytes()));
        move_to(200, 150 + frame);
        EXPECT_EQ(frame_buffer(), with_pointer(clean, shown_page(), 200, 150 + frame, image_bytes()));
    }
    SYSTEM_HideMousePointer();
    EXPECT_EQ(frame_buffer(), clean);
}

TEST_P(Pointer, ConfinementMovesThePointerToTheNearestEdgeAndClicksKeepIt) {
    const std::vector<uint8_t> clean = frame_buffer();
    ASSERT_EQ(SYSTEM_ShowMousePtr(Game_ToGame(&test_image)), 1);
    move_to(300, 200);
    const int16_t area[4] = {10, 20, 100, 50};
    SYSTEM_SetMouseArea(Game_ToGame(area));
    EXPECT_EQ(mouse_pos.x, 109);  // x + width - 1
    EXPECT_EQ(mouse_pos.y, 69);
    EXPECT_EQ(frame_buffer(), with_pointer(clean, shown_page(), 109, 69, image_bytes()));
    // A click where the limits held the pointer back leaves it there.
    button(1);
    button(2);
    EXPECT_EQ(mouse_pos.x, 109);
    EXPECT_EQ(mouse_pos.y, 69);
    move_to(0, 500);
    EXPECT_EQ(mouse_pos.x, 10);
    EXPECT_EQ(mouse_pos.y, 69);
    button(3);
    EXPECT_EQ(mouse_pos.x, 10);
    EXPECT_EQ(frame_buffer(), with_pointer(clean, shown_page(), 10, 69, image_bytes()));
    // Set while hidden: the limits change, nothing is drawn.
    SYSTEM_HideMousePointer();
    const int16_t whole[4] = {0, 0, 360, 240};
    SYSTEM_SetMouseArea(Game_ToGame(whole));
    EXPECT_EQ(frame_buffer(), clean);
    EXPECT_EQ(mouse_pos.x_max, 359);
}

TEST_P(Pointer, BusyScreenHoldsThePointerButNotTheButtons) {
    ASSERT_EQ(SYSTEM_ShowMousePtr(Game_ToGame(&test_image)), 1);
    const std::vector<uint8_t> drawn = frame_buffer();
    SYSTEM_ScreenBusy = 0xFFFF;
    SYSTEM_MouseHandler(SYSTEM_MOUSE_MOVED | SYSTEM_MOUSE_LEFT_PRESSED, 0, 250, 30);
    SYSTEM_ScreenBusy = 0;
    EXPECT_EQ(mouse_pos.x, 179);
    EXPECT_EQ(frame_buffer(), drawn);
    InputEvent e;
    ASSERT_EQ(BLEV_GetEvent(Game_ToGame(&e)), 1);
    EXPECT_EQ(e.code, BLEV_LEFT_DOWN);
}

// Mouse events that reach the routine while it draws its pointer: a tick
// that falls due inside the drawing's row copies finds the routine busy, so
// the queued events wait in the mouse ring for the next tick, which gives
// them to the routine in their order: the pointer lands on the move's target
// and a press behind the move acts there, not at the old place.
TEST_P(Pointer, InputQueuedWhileThePointerIsDrawnWaitsForTheNextTick) {
    const std::vector<uint8_t> clean = frame_buffer();
    ASSERT_EQ(SYSTEM_ShowMousePtr(Game_ToGame(&test_image)), 1);
    // Host pixels are game units.
    Picture_Position_UL_X = Picture_Position_UL_Y = 0;
    Picture_Position_BR_X = W - 1;
    Picture_Position_BR_Y = H - 1;
    Display_Fullscreen = 0;
    Game_VideoAspectX = Game_VideoAspectY = Game_VideoAspectXR = Game_VideoAspectYR = 65536;
    auto queue = [](const SDL_Event& ev) {
        const uint32_t w = Game_MQueueWrite.load();
        Game_EventMQueue[w] = ev;
        Game_MQueueWrite = (w + 1) & 255;
    };
    auto motion = [](int x, int y) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = x;
        e.motion.y = y;
        return e;
    };
    auto press = [](uint8_t which, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = which;
        return e;
    };
    const struct Case {
        const char* name;
        std::vector<SDL_Event> events;
        int x, y;       // where the pointer ends
        uint32_t code;  // the event the routine posts (0: none)
    } cases[] = {
        {"move", {motion(40, 30)}, 40, 30, 0},
        {"move and left press", {motion(300, 200), press(SDL_BUTTON_LEFT, true)}, 300, 200, BLEV_LEFT_DOWN},
        {"left release", {press(SDL_BUTTON_LEFT, false)}, 300, 200, BLEV_LEFT_UP},
        {"right press", {press(SDL_BUTTON_RIGHT, true)}, 300, 200, BLEV_RIGHT_DOWN},
        {"right release", {press(SDL_BUTTON_RIGHT, false)}, 300, 200, BLEV_RIGHT_UP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int x0 = mouse_pos.x, y0 = mouse_pos.y;
        for (const SDL_Event& ev : c.events) queue(ev);
        // A tick due while the pointer is redrawn in place.
        Game_TimerTick.fetch_add(1);
        Game_VSyncTick.fetch_add(1);
        ASSERT_EQ(SYSTEM_ShowMousePtr(SYSTEM_MousePointerOld), 1);
        ASSERT_EQ(Game_TimerRun.load(), Game_TimerTick.load()) << "the tick ran inside the drawing";
        EXPECT_EQ((Game_MQueueWrite - Game_MQueueRead) & 255, c.events.size()) << "still queued";
        EXPECT_EQ(mouse_pos.x, x0);
        EXPECT_EQ(mouse_pos.y, y0);
        InputEvent e;
        EXPECT_EQ(BLEV_GetEvent(Game_ToGame(&e)), 0) << "nothing posted yet";
        // The next tick, outside any drawing.
        Game_TimerTick.fetch_add(1);
        Game_VSyncTick.fetch_add(1);
        Game_RunTimer();
        EXPECT_EQ(Game_MQueueWrite.load(), Game_MQueueRead.load());
        EXPECT_EQ(mouse_pos.x, c.x);
        EXPECT_EQ(mouse_pos.y, c.y);
        EXPECT_EQ(frame_buffer(), with_pointer(clean, shown_page(), c.x, c.y, image_bytes()));
        if (c.code) {
            ASSERT_EQ(BLEV_GetEvent(Game_ToGame(&e)), 1);
            EXPECT_EQ(e.code, c.code);
            EXPECT_EQ(e.x, c.x) << "posted at the pointer's new place";
            EXPECT_EQ(e.y, c.y);
        }
        while (BLEV_GetEvent(Game_ToGame(&e)) == 1) {
        }
    }
}

TEST_P(Pointer, BuffersAreMadeOnlyWhenTheSizeChanges) {
    ASSERT_EQ(SYSTEM_ShowMousePtr(SYSTEM_MousePointerArrow), 1);
    EXPECT_EQ(SYSTEM_MouseBufferWidth, 11);
    EXPECT_EQ(mouse_pos.pixel_count, 121u);
    const uint32_t data = mouseback[DSA_DrawPage & 1].data;
    TestImage same;
    make_image(same, 11, 11, 0, 0, 3);
    ASSERT_EQ(SYSTEM_ShowMousePtr(Game_ToGame(&same)), 1);
    EXPECT_EQ(uint32_t(mouseback[DSA_DrawPage & 1].data), data);
    EXPECT_EQ(mouse_pos.image, Game_ToGame(&same));

    ASSERT_EQ(SYSTEM_ShowMousePtr(SYSTEM_MousePointerWait), 1);
    EXPECT_EQ(SYSTEM_MouseBufferWidth, 16);
    EXPECT_EQ(mouse_pos.pixel_count, 256u);
    for (int p = 0; p < 2; p++) {
        const bool wanted = p < pages();
        EXPECT_EQ((mouseback[p].flags & OPM_FLAG_VALID) != 0, wanted);
        EXPECT_EQ((mouseoldback[p].flags & OPM_FLAG_VALID) != 0, wanted);
    }
    EXPECT_EQ(uint32_t(bmouseback.size), 256u);
    EXPECT_EQ(uint32_t(bmouseoldback.size), 256u);
    // The built-in images: the arrow's tip is colour 0, the wait pointer's
    // top-left pixel the key colour.
    SYSTEM_HideMousePointer();
    ASSERT_EQ(SYSTEM_ShowMousePtr(SYSTEM_MousePointerArrow), 1);
    const uint8_t* shown = Game_FrameBuffer + shown_page() * PAGE;
    EXPECT_EQ(shown[119 * W + 179], 0);
    EXPECT_EQ(shown[120 * W + 180], 255);
    EXPECT_EQ(shown[119 * W + 181], Game_ToHostAs<uint8_t>(screen.data)[119 * W + 181]);  // transparent
}

TEST_P(Pointer, RefusedRequestsPushTheirEntries) {
    EXPECT_EQ(SYSTEM_ShowMousePtr(SYSTEM_MousePointerOld), 0);
    EXPECT_EQ(SYSTEM_ShowMousePtr(0x7FFFFFF0u), 0);  // no image there
    const std::vector<uint8_t> clean = frame_buffer();
    const auto lines = error_capture::take();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("ERROR!: SYSTEM_ShowMousePtr: Parameter:SYSTEM_MousePointerOld - No MousePtr "
                            "initialized   0, 0"),
              std::string::npos);
    EXPECT_NE(lines[0].find("VOZUR Library"), std::string::npos);
    EXPECT_EQ(frame_buffer(), clean);

    // An image of no size cannot get buffers: the allocation entries, shown
    // flag unchanged, and nothing is drawn.
    TestImage empty;
    make_image(empty, 0, 0, 0, 0, 1);
    EXPECT_EQ(SYSTEM_ShowMousePtr(Game_ToGame(&empty)), 0);
    EXPECT_EQ(MousePointerShown, 0);
    EXPECT_EQ(frame_buffer(), clean);
    const auto alloc = error_capture::take();
    ASSERT_FALSE(alloc.empty());
    EXPECT_NE(alloc.back().find("Couldn't allocate Mem for mouseback - width,height  0, 0"), std::string::npos);
}

TEST_P(Pointer, CloseAndExitTakeThePointerOff) {
    const std::vector<uint8_t> clean = frame_buffer();
    ASSERT_EQ(SYSTEM_ShowMousePtr(Game_ToGame(&test_image)), 1);
    move_to(20, 30);
    SYSTEM_Exit();
    EXPECT_EQ(frame_buffer(), clean);
    EXPECT_EQ(MousePointerShown, 0);
    EXPECT_EQ(bmouseback.flags & OPM_FLAG_VALID, 0u);
    EXPECT_EQ(mouseback[0].flags & OPM_FLAG_VALID, 0u);
}

INSTANTIATE_TEST_SUITE_P(Pages, Pointer, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int>& i) { return i.param == 1 ? "OnePage" : "TwoPages"; });

}  // namespace

namespace {

TEST(PointerFuzz, ShortSeededRunFindsNoViolation) {
    const std::string cmd = std::string(kx_build::test_bin_dir()) + "/prog_pointer_fuzz 2 515151 > /dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
}

}  // namespace
