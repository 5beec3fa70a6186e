// The display headless as the game meets it: prog_display runs the whole
// process as a child with a test game that selects the screen mode, writes
// the palette, draws, flips and reads the presented picture back; unserved
// requests end the process through the orderly stop.
#include <string>

#include <gtest/gtest.h>

#include "support/build_paths.h"
#include "support/child_process.h"

namespace {

using Result = child_process::Result;

Result run(const std::string& mode, const std::string& cfg = "") {
    return child_process::run(std::string(kx_build::test_bin_dir()) + "/prog_display", mode, cfg);
}

TEST(DisplayWindow, ModeSelectionPaletteDrawingAndFlipGiveThePicture) {
    const Result r = run("picture");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "window\npicture\ndestroyed\n") << r.err;
}

TEST(DisplayWindow, AdvancedOutputWithGpuScalingGivesTheSamePicture) {
    const Result r = run("picture", "Display_Scaling = advancednb\n");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "window\npicture\ndestroyed\n") << r.err;
}

TEST(DisplayWindow, EnhancedOverlayIsComposedIntoThePicture) {
    for (const char* cfg : {"", "Display_Scaling = advancednb\n"}) {
        const Result r = run("overlay", cfg);
        EXPECT_EQ(r.code, 0) << cfg << r.err;
        EXPECT_EQ(r.out, "overlay\n") << cfg << r.err;
    }
}

// Ticks ask for a flip 60 times a second; at rest only a change of the shown
// page's pixels (by drawing or by a display-start change) or of the palette,
// or a new window converts again, and window damage presents the picture
// that is already converted.
TEST(DisplayWindow, UnchangedPictureIsNeitherConvertedNorPresentedAgain) {
    const std::string want =
        "first: converted 1 presented 1\n"
        "again: converted 0 presented 0\n"
        "again: converted 0 presented 0\n"
        "pixel: converted 1 presented 1\n"
        "again: converted 0 presented 0\n"
        "palette: converted 1 presented 1\n"
        "again: converted 0 presented 0\n"
        "start: converted 1 presented 1\n"
        "again: converted 0 presented 0\n"
        "same page: converted 0 presented 0\n"
        "exposed: converted 0 presented 1\n"
        "again: converted 0 presented 0\n"
        "window: converted 1 presented 1\n"
        "again: converted 0 presented 0\n";
    for (const char* cfg : {"", "Display_Scaling = advancednb\n"}) {
        const Result r = run("unchanged", cfg);
        EXPECT_EQ(r.code, 0) << cfg << r.err;
        EXPECT_EQ(r.out, want) << cfg << r.err;
    }
}

// The dummy video driver's output is 1024 by 768.
TEST(DisplayWindow, Geometry) {
    struct Case {
        const char* cfg;
        const char* want;
    } cases[] = {
        {"", "geometry 720 480 0 0 720 480 1\n"},
        {"Display_ScaledWidth = 320\nDisplay_ScaledHeight = 200\n", "geometry 640 480 0 0 640 480 1\n"},
        {"Display_Scaling = advanced\n", "geometry 720 480 0 0 720 480 2\n"},
        {"Display_Scaling = advanced\nDisplay_ScalerFactor = 5\n", "geometry 720 480 0 0 720 480 5\n"},
        {"Display_Fullscreen = yes\n", "geometry 1024 768 0 43 1024 682 1\n"},
        {"Display_Fullscreen = yes\nDisplay_ScaledWidth = 0\n", "geometry 1024 768 0 0 1024 768 1\n"},
        {"Display_Fullscreen = yes\nDisplay_Scaling = advanced\n", "geometry 1024 768 0 43 1024 682 2\n"},
    };
    for (const Case& c : cases) {
        const Result r = run("geometry", c.cfg);
        EXPECT_EQ(r.code, 0) << c.cfg << r.err;
        EXPECT_EQ(r.out, c.want) << c.cfg;
    }
}

// CPU scaling without its plug-in: no window, and the mode selection stops the game.
TEST(DisplayWindow, MissingScalerPluginLeavesNoWindow) {
    const Result r = run("picture", "Display_Scaling = advanced\nDisplay_AdvancedScaler = hqx\n");
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_EQ(r.out, "");
}

TEST(DisplayWindow, UnservedRequestsStopTheGameWithExitCode1) {
    for (const char* mode : {"port61", "int13", "badmode", "port61win"}) {
        const Result r = run(mode);
        EXPECT_EQ(r.code, 1) << mode << "\n" << r.err;
        EXPECT_EQ(r.out.find("after"), std::string::npos) << mode;
    }
}

}  // namespace
