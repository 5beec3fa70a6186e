// The display headless as the game meets it: prog_display runs the whole
// process as a child with a test game that selects the screen mode, writes
// the palette, draws, flips and reads the presented picture back; unserved
// requests end the process through the orderly stop.
#include <cstdlib>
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
        // No window is that wide: the default window (the line is checked below).
        {"Display_ScaledWidth = 99999\n", "geometry 720 480 0 0 720 480 1\n"},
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

// A size no window takes is not taken, and the terminal says so; a size the
// display cannot open falls back to the default with a line naming the keys
// it did not take; no window at all is an error line, and the game stops.
TEST(DisplayWindow, SizeTheDisplayCannotOpenFallsBackToTheDefaultWithALine) {
    struct Case {
        const char* fault;
        const char* cfg;
        int code;
        const char* out;
        const char* line;
    } cases[] = {
        {"", "Display_ScaledWidth = 99999\n", 0, "geometry 720 480 0 0 720 480 1\n",
         "Warning: Display_ScaledWidth = 99999 is larger than any window (16384 at most); using 720 instead\n"},
        {"window_size", "Display_ScaledWidth = 1000\nDisplay_ScaledHeight = 700\n", 0,
         "geometry 720 480 0 0 720 480 1\n",
         "Warning: no window of 1000 x 700 (Display_ScaledWidth, Display_ScaledHeight): the test refused the "
         "window; using 720 x 480 instead\n"},
        {"window_size", "Display_ScaledHeight = 9000\nDisplay_Scaling = advanced\n", 0,
         "geometry 720 480 0 0 720 480 2\n",
         "Warning: no window of 720 x 9000 (Display_ScaledHeight): the test refused the window; using 720 x 480 "
         "instead\n"},
        {"window", "", 1, "", "Error: Couldn't create window: the test refused the window\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fault) + " " + c.cfg);
        setenv("KX_PROG_FAULT", c.fault, 1);
        const Result r = run("geometry", c.cfg);
        unsetenv("KX_PROG_FAULT");
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_EQ(r.out, c.out);
        EXPECT_NE(r.err.find(c.line), std::string::npos) << r.err;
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
