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

}  // namespace

// A short seeded run of the copy fuzzer (a program of its own, with its own
// frame buffer): records of every shape, damaged ones included, never write
// outside the copied rectangle of the draw page.
TEST(DsaFuzz, ShortSeededRunFindsNoViolation) {
    const std::string cmd = std::string(kx_build::test_bin_dir()) + "/prog_dsa_fuzz 2 424242 > /dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
}
