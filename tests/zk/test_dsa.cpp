// The screen library without a window: the mode search, the kinds this
// platform cannot serve (refused without a single port or BIOS request),
// unknown resolutions with their error entry, the palette write, and the
// calls that must do nothing while no screen is open. The VESA screen itself
// is opened by the whole-process test game (prog_dsa, test_dsa_screen.cpp).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "error_capture.h"
#include "platform/gamemem.h"
#include "platform/main.h"
#include "platform/ports.h"
#include "platform/timer.h"
#include "support/build_paths.h"
#include "zk/dsa.h"
#include "zk/opm.h"
#include "zk/system_mouse.h"

namespace {

int trampoline(void* p) {
    (*static_cast<std::function<void()>*>(p))();
    return 12345;
}

// True when fn ran to its end without the orderly stop that an unserved
// port or interrupt request causes.
bool runs_through(std::function<void()> fn) { return Game_CallWithReturnPoint(trampoline, &fn) == 12345; }

OPM map;

class Dsa : public ::testing::Test {
protected:
    void SetUp() override {
        Game_CleanState(1);
        error_capture::install();
        // No screen from an earlier test (a refused VGA open leaves its
        // record current): every test starts as a fresh process does.
        DSA_CurrentScreen = 0;
        DSA_VideoMode = 0xFFFF;
        std::memset(&DSA_Screen, 0, sizeof DSA_Screen);
        ASSERT_EQ(DSA_Init(), 1);
        std::memset(&map, 0, sizeof map);
    }
    void TearDown() override {
        DSA_Exit();
        OPM_Del(Game_ToGame(&map));
        Thread_Exit = 0;
        Game_CleanState(1);
        error_capture::take();
    }
    // A plain 8-bit map record of the size; its pixels are never needed here.
    void size_map(int16_t w, int16_t h) {
        std::memset(&map, 0, sizeof map);
        map.flags = OPM_FLAG_VALID;
        map.width = w;
        map.height = h;
        map.depth = map.depth2 = 1;
        map.bytes_per_line = w;
        map.size = uint32_t(w) * uint32_t(h);
        map.clip_width = w;
        map.clip_height = h;
    }
};

TEST_F(Dsa, ScreensOfTheVgaKindsAreRefusedWithoutAnyRequest) {
    struct Case {
        int16_t w, h;
        uint32_t flags;
        uint16_t mode, kind;
    };
    const Case cases[] = {
        {360, 240, DSA_FLAG_PLANAR_ONLY, 0x13, DSA_KIND_PLANAR},             // row 4
        {320, 200, 0, 0x13, DSA_KIND_LINEAR},                                // row 0
        {320, 200, DSA_FLAG_PLANAR_ONLY | DSA_FLAG_TWO_PAGES, 0x13, DSA_KIND_PLANAR},  // row 2
    };
    for (const Case& c : cases) {
        size_map(c.w, c.h);
        int result = -1;
        EXPECT_TRUE(runs_through([&] { result = DSA_OpenScreen(Game_ToGame(&map), c.flags); }));
        EXPECT_EQ(result, 0) << c.w << " " << c.flags;
        EXPECT_EQ(DSA_VideoMode, c.mode);
        EXPECT_EQ(DSA_Kind, c.kind);
        EXPECT_EQ(DSA_Screen.open, 0u);
        EXPECT_EQ(DSA_ControllerBlock, 0u);
        EXPECT_EQ(Game_PaletteWriteIndex, 0u);
        EXPECT_TRUE(error_capture::take().empty()) << "a refusal pushes nothing";
        // Nothing is open: copies, flips and closing make no request either.
        EXPECT_TRUE(runs_through([] {
            DSA_CopyMainOPMToScreen(1);
            DSA_CopyOPMToScreen(Game_ToGame(&map), 0, 0, 1);
            DSA_FlipPage();
            DSA_CloseScreen();
        }));
    }
}

TEST_F(Dsa, UnknownResolutionsPushTheirEntry) {
    struct Case {
        int16_t w, h;
        uint32_t flags;
    };
    const Case cases[] = {
        {360, 240, DSA_FLAG_VESA_ONLY | DSA_FLAG_PLANAR_ONLY},  // both kinds: no row
        {320, 200, DSA_FLAG_VESA_ONLY | DSA_FLAG_PLANAR_ONLY},
        {100, 50, 0},
        {0, 0, 0},  // the table's end row is no mode
    };
    for (const Case& c : cases) {
        size_map(c.w, c.h);
        EXPECT_EQ(DSA_OpenScreen(Game_ToGame(&map), c.flags), 0);
        EXPECT_EQ(DSA_Screen.open, 0u);
        EXPECT_EQ(DSA_CurrentScreen, 0u);
        const auto lines = error_capture::take();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], "ZKDSA Library: ERROR!: DSA_OpenScreen: unknown resolution width,height:  " +
                                std::to_string(c.w) + ", " + std::to_string(c.h) + "\n");
    }
}

TEST_F(Dsa, OpeningResetsThePaletteAndCentresTheMouse) {
    size_map(320, 200);
    DSA_Palette.colours[7][1] = 99;
    DSA_OpenScreen(Game_ToGame(&map), 0);
    EXPECT_EQ(DSA_Palette.count, 256);
    EXPECT_EQ(DSA_Palette.colours[7][1], 0);
    EXPECT_EQ(DSA_CurrentScreen, Game_ToGame(&DSA_Screen));
    EXPECT_EQ(DSA_Screen.palette, Game_ToGame(&DSA_Palette));
    EXPECT_EQ(mouse_pos.x, 159);
    EXPECT_EQ(mouse_pos.y, 99);
    EXPECT_EQ(mouse_pos.x_max, 319);
    EXPECT_EQ(mouse_pos.y_max, 199);
}

TEST_F(Dsa, PaletteGoesToTheDacAsSixBitValues) {
    size_map(320, 200);
    DSA_OpenScreen(Game_ToGame(&map), 0);
    for (int i = 0; i < 256; i++) {
        DSA_Palette.colours[i][0] = uint8_t(i);
        DSA_Palette.colours[i][1] = uint8_t(255 - i);
        DSA_Palette.colours[i][2] = 3;
        DSA_Palette.colours[i][3] = 0xFF;  // not read
    }
    DSA_ActivatePalette();
    auto widened = [](int v) { return uint8_t(((v >> 2) * 4) | ((v >> 2) / 16)); };
    for (int i = 0; i < 256; i++) {
        EXPECT_EQ(Game_Palette_Or[i][0], widened(i)) << i;
        EXPECT_EQ(Game_Palette_Or[i][1], widened(255 - i)) << i;
        EXPECT_EQ(Game_Palette_Or[i][2], 0) << i;
    }
    EXPECT_EQ(Game_PaletteWriteIndex, 0u);
    EXPECT_EQ(X86_InterruptFlag, 1);

    // The colours module's palette: only its count of entries, from colour 0.
    // A count above the DAC's 256 entries writes 256.
    uint8_t other[4 + 3 * 4] = {2, 0, 0, 0, 40, 40, 40, 0, 80, 80, 80, 0};
    DSA_Screen.palette = Game_ToGame(other);
    DSA_ActivatePalette();
    EXPECT_EQ(Game_Palette_Or[1][0], widened(80));
    EXPECT_EQ(Game_Palette_Or[2][0], widened(2));
    EXPECT_EQ(Game_PaletteWriteIndex, 2u);
    DSA_Screen.palette = Game_ToGame(&DSA_Palette);
    DSA_Palette.count = 300;
    DSA_ActivatePalette();
    EXPECT_EQ(Game_PaletteWriteIndex, 0u);
}

TEST_F(Dsa, InitAndExit) {
    EXPECT_EQ(DSA_Initialised, 1);
    EXPECT_EQ(DSA_Init(), 1);  // again: harmless
    DSA_Exit();
    EXPECT_EQ(DSA_Initialised, 0);
    DSA_Exit();
    EXPECT_TRUE(error_capture::take().empty());
}

// Window copies on the game's two-page screen, set up as its open leaves it
// (without a window): the screen pixel map lies at the start of a larger
// block whose rest is marker bytes, so a copy that reads past the screen's
// pixels shows the marker in the frame buffer.
constexpr uint32_t kPage = 360 * 240;
constexpr uint32_t kBlock = 0x180000;
constexpr uint8_t kMarker = 0xEE, kFrame = 0x5A;
OPM screen_map, window;

class DsaCopies : public Dsa {
protected:
    void SetUp() override {
        Dsa::SetUp();
        Game_FrameBuffer = static_cast<uint8_t*>(x86_malloc(GAME_FRAMEBUFFER_SIZE));
        block = static_cast<uint8_t*>(x86_malloc(kBlock));
        ASSERT_TRUE(Game_FrameBuffer && block);
        std::memset(Game_FrameBuffer, kFrame, GAME_FRAMEBUFFER_SIZE);
        std::memset(block, kMarker, kBlock);
        for (uint32_t i = 0; i < kPage; i++) block[i] = uint8_t(i % 251);  // never the marker
        ASSERT_EQ(OPM_New(360, 240, 1, Game_ToGame(&screen_map), Game_ToGame(block)), 1);
        DSA_Screen = {1, Game_ToGame(&screen_map), Game_ToGame(&DSA_Palette), DSA_FLAG_TWO_PAGES};
        DSA_CurrentScreen = Game_ToGame(&DSA_Screen);
        DSA_Kind = DSA_KIND_VESA;
        DSA_VideoMode = 0x157;
        DSA_PageCount = 2;
        DSA_DrawPage = 1;
        for (uint32_t i = 0; i < 4; i++) DSA_PageFirstLine[i] = i * 240;
        DSA_ScreenSize = kPage;
        DSA_ScreenHeight = 240;
        DSA_VideoLineLength = 360;
        DSA_WindowSize = 65536;
        DSA_BankStep = 1;
        DSA_CurrentBank = 0xFFFF;
        MousePointerShown = 0;
    }
    void TearDown() override {
        DSA_Screen.open = 0;  // no close: it would set the text mode
        DSA_CurrentScreen = 0;
        DSA_VideoMode = 0xFFFF;
        x86_free(block);
        x86_free(Game_FrameBuffer);
        Game_FrameBuffer = nullptr;
        Dsa::TearDown();
    }
    uint8_t* block = nullptr;
};

// Copies of windows onto the screen pixel map: the rectangle of the window
// that lies on the screen reaches page 1 with the screen's pixels, nothing
// else changes, and no copy reads past the screen's pixels.
TEST_F(DsaCopies, WindowsShowTheirPartOfTheScreenAndReadNothingElse) {
    struct Case {
        const char* what;
        int32_t x, y, w, h;
        int32_t left, top, right, bottom;  // what must appear; empty when right <= left
    };
    const Case cases[] = {
        {"a window across the top edge", 113, -30, 406, 52, 113, 0, 360, 22},
        {"a window at x -10 starts at column 0, 10 narrower", -10, 50, 100, 20, 0, 50, 90, 70},
        // prog_dsa_fuzz 300 20261216, round 57202: a window made at y 61894,
        // far below the screen. Its record keeps y as 16 bits, -3642 (with
        // height 19625, it would cover the screen), while its data address
        // lies on line 240: copied by the stored position, its rows began
        // 3642 lines past the screen's pixels.
        {"a window at y 61894, beyond 16 bits", 113, 61894, 406, 19625, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::memset(Game_FrameBuffer, kFrame, GAME_FRAMEBUFFER_SIZE);
        OPM_CreateVirtualOPM(Game_ToGame(&screen_map), Game_ToGame(&window), c.x, c.y, c.w, c.h);
        EXPECT_TRUE(runs_through([] { DSA_CopyOPMToScreen(Game_ToGame(&window), 0, 0, 1); }));
        int wrong = 0;
        for (uint32_t i = 0; i < GAME_FRAMEBUFFER_SIZE; i++) {
            const int32_t x = int32_t(i % 360), y = int32_t(i / 360) - 240;
            const bool inside = x >= c.left && x < c.right && y >= c.top && y < c.bottom;
            const uint8_t want = inside ? block[y * 360 + x] : kFrame;
            wrong += Game_FrameBuffer[i] != want;
        }
        EXPECT_EQ(wrong, 0);
    }
}

}  // namespace

// A short seeded run of the copy fuzzer (a program of its own, with its own
// frame buffer): records of every shape, damaged ones included, never write
// outside the copied rectangle of the draw page.
TEST(DsaFuzz, ShortSeededRunFindsNoViolation) {
    const std::string cmd = std::string(kx_build::test_bin_dir()) + "/prog_dsa_fuzz 2 424242 > /dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
}
