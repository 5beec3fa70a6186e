// The 3D map module in the whole game (prog_play_map3d.cpp on a demo
// directory): map 302 by the debug jump, walking by the key's speed, the
// wall's border band, the slide along it, turning, the corner turn and the
// looks; the same frame in two runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "support/kx_play_run.h"

namespace {


TEST(PlayMap3D, WalkTurnLookAndTheWall) {
    kx_play_run::GameDir dir;
    ASSERT_TRUE(dir.ready());
    // The first run without memory stress, the second with it: the same
    // frames whether or not every claim moves the blocks.
    const auto r = [&] {
        kx_play_run::StressSetting off("0");
        return dir.run("prog_play_map3d", "map3d seed=1");
    }();
    ASSERT_TRUE(r.ok()) << r.log();
    EXPECT_EQ(r.value("arrival"), "10,10");
    // The window fills the map area; the camera on the centre of (10, 10)
    // of the 12 x 12 map with square size 512, facing west.
    EXPECT_EQ(r.value("window"), "0,0,360,192");
    EXPECT_EQ(r.value("module_kind"), "2");
    EXPECT_EQ(r.value("camera"), "4864,1280,4096,165");
    EXPECT_EQ(r.value("square_size"), "512");
    EXPECT_GT(std::stoi(r.value("up_whole_steps")), 0) << "whole steps of 83 x 16384";
    EXPECT_EQ(r.value("up_z_unchanged"), "1");
    // The wall of (7, 10) stops the party in (8, 10), within one step of
    // the border band's edge (128).
    EXPECT_EQ(r.value("after_wall"), "8,10");
    EXPECT_GE(std::stoi(r.value("band_offset")), 128);
    EXPECT_LT(std::stoi(r.value("band_offset")), 128 + 42);
    // The sign on that wall: Examine (mask 2) one square (512) away, in reach;
    // the pop-up menu opens beside the pointer.
    EXPECT_EQ(r.value("pick_module"), "1");
    EXPECT_EQ(r.value("pick"), "1,7,10,2,512");
    // The menu window at the pointer + 16 across: its entries 9 further in.
    EXPECT_EQ(r.value("menu_offset").substr(0, 3), "25,");
    EXPECT_GE(std::stoi(r.value("slide_x_offset")), 128);
    EXPECT_GT(std::stoi(r.value("slid_south")), 2 * std::stoi(r.value("slide_moved_west")));
    EXPECT_EQ(r.value("slide_square"), "8,10");
    EXPECT_GT(std::stoi(r.value("left_turn_steps")), 0) << "turns of t x 40";
    EXPECT_EQ(r.value("corner_turn"), "4096");
    EXPECT_EQ(r.value("view_direction"), "3");
    // 48, 96 drawn as 93 (the engine's limit), no further.
    EXPECT_EQ(r.value("looks"), "48,93,93");
    EXPECT_EQ(r.value("after_back"), "9,11");
    EXPECT_EQ(r.value("errors"), "0");
    const auto again = [&] {
        kx_play_run::StressSetting on("1");
        return dir.run("prog_play_map3d", "map3d seed=1");
    }();
    ASSERT_TRUE(again.ok()) << again.log();
    EXPECT_EQ(again.value("frame_hash"), r.value("frame_hash")) << "with MEM_STRESS=1";
    EXPECT_EQ(again.value("camera"), r.value("camera"));
    EXPECT_EQ(again.value("after_back"), r.value("after_back"));
}

}  // namespace

namespace {

// The view on map 302: the watcher drawn where his figure projects; the
// rest against a double-precision projection of the demo's
// wall and floor textures: every sampled pixel is a shade of a texel within
// one texel (and the engine's documented stepping) of the projected one,
// with one shade level for each depth. Enhanced rendering off: the window
// shows the page; on: the presented window is the overlay's drawing buffer.
TEST(PlayMap3D, ViewPixelsHoldTheProjectedTexels) {
    for (const bool enhanced : {false, true}) {
        SCOPED_TRACE(enhanced ? "enhanced" : "plain");
        kx_play_run::GameDir dir;
        ASSERT_TRUE(dir.ready());
        dir.write("Velmor.cfg", dir.read("Velmor.cfg") + "Display_Enhanced_3D_Rendering = " +
                                    (enhanced ? "on" : "off") + "\n");
        const auto r = dir.run("prog_play_map3d", "view seed=1");
        ASSERT_TRUE(r.ok()) << r.log();
        // The watcher is drawn: a figure's worth of pixels differ from the
        // view without him, around the column his figure projects to.
        EXPECT_EQ(r.value("watcher_present"), "1");
        EXPECT_GT(std::stoi(r.value("watcher_pixels")), 300);
        const std::string columns = r.value("watcher_columns");
        const int left = std::stoi(columns), right = std::stoi(columns.substr(columns.find(',') + 1));
        const int centre = std::stoi(r.value("watcher_column"));
        EXPECT_GE(right - left, 8) << columns;
        EXPECT_LE(left, centre) << columns;
        EXPECT_GE(right, centre) << columns;
        EXPECT_GT(std::stoi(r.value("walls_checked")), 40);
        EXPECT_GT(std::stoi(r.value("floors_checked")), 40);
        EXPECT_EQ(r.value("texels_wrong"), "0") << r.log();
        EXPECT_EQ(r.value("depths_without_one_level"), "0");
        // The texture's noise changes every texel: within the stepping's
        // reach about half the samples are the projected texel itself
        // (under a quarter with the texture read transposed).
        EXPECT_GE(std::stoi(r.value("exact_percent")), 40) << r.log();
        EXPECT_EQ(r.value("errors"), "0");
        if (!enhanced) {
            EXPECT_EQ(r.value("presented_matches_screen"), "1");
        } else {
            EXPECT_EQ(r.value("overlay_state"), "1");
            EXPECT_GT(std::stoi(r.value("overlay_compared")), 100000);
            EXPECT_EQ(r.value("overlay_differ"), "0");
        }
    }
}

}  // namespace

namespace {

// A save on map 302 and the load of that slot put the camera back: its
// position to the fraction and its angle.
TEST(PlayMap3D, SaveAndLoadRestoreTheCamera) {
    kx_play_run::GameDir dir;
    ASSERT_TRUE(dir.ready());
    const auto r = dir.run("prog_play_map3d", "save seed=1");
    ASSERT_TRUE(r.ok()) << r.log();
    EXPECT_EQ(r.value("moved_on"), "1");
    EXPECT_EQ(r.value("loaded_map"), "302");
    EXPECT_EQ(r.value("loaded_is_3d"), "1");
    EXPECT_EQ(r.value("loaded_square"), r.value("saved_square"));
    EXPECT_EQ(r.value("loaded_camera"), r.value("saved_camera"));
    EXPECT_EQ(r.value("errors"), "0");
}

// Map 300's Map exit square takes the party down to map 302: the 3D map's
// module on its arrival square facing west, the camera on that square's
// centre looking west.
TEST(PlayMap3D, TheMapExitOnMap300LeadsDownTo302) {
    kx_play_run::GameDir dir;
    ASSERT_TRUE(dir.ready());
    const auto r = dir.run("prog_play_map3d", "down seed=1");
    ASSERT_TRUE(r.ok()) << r.log();
    EXPECT_EQ(r.value("map"), "302");
    EXPECT_EQ(r.value("is_3d"), "1");
    EXPECT_EQ(r.value("module_kind"), "2");
    EXPECT_EQ(r.value("square"), "10,10");
    EXPECT_EQ(r.value("view_direction"), "3");
    EXPECT_EQ(r.value("camera"), "4864,1280,4096");
    EXPECT_EQ(r.value("errors"), "0");
}

// The listener of positional sounds stands at the camera with y counted
// from the map's south edge (12 x 512 - z) and the angle in degrees; each
// edge area of the view shows its own marker for the display after the
// touch, and none once the pointer has left the edges.
TEST(PlayMap3D, ListenerAndEdgeMarkers) {
    kx_play_run::GameDir dir;
    ASSERT_TRUE(dir.ready());
    const auto r = dir.run("prog_play_map3d", "edges seed=1");
    ASSERT_TRUE(r.ok()) << r.log();
    std::istringstream camera(r.value("camera"));
    int x = 0, z = 0, angle = 0;
    char comma;
    camera >> x >> comma >> z >> comma >> angle;
    EXPECT_NE(angle, 4096) << "turned off west";
    EXPECT_EQ(r.value("listener"),
              std::to_string(x) + "," + std::to_string(12 * 512 - z) + "," + std::to_string(angle * 360 >> 14));
    EXPECT_EQ(r.value("markers"), "0----- -1---- --2--- ---3-- ----4- -----5");
    EXPECT_EQ(r.value("markers_after"), "------");
    EXPECT_EQ(r.value("errors"), "0");
}

// Keys held as a real window sends them (press, auto-repeats, release) on
// the virtual clock, one frame a tick: Up walks 166 / 2 x 16384 / 65536 =
// 20.75 units a tick and Right turns 40 angle units a tick, counted from the
// press (whose first step, made as the movement starts, may take two ticks)
// to the release.
TEST(PlayMap3D, HeldKeysWalkAndTurnAtTheirRates) {
    kx_play_run::GameDir dir;
    ASSERT_TRUE(dir.ready());
    const auto r = dir.run("prog_play_map3d", "rates seed=1");
    ASSERT_TRUE(r.ok()) << r.log();
    const int walked = std::stoi(r.value("walked")), turned = std::stoi(r.value("turned"));
    EXPECT_GE(walked, 2075 * 24) << "24 ticks of Up";
    EXPECT_LE(walked, 2075 * 26) << "24 ticks of Up";
    EXPECT_GE(turned, 40 * 96) << "96 ticks of Right";
    EXPECT_LE(turned, 40 * 98) << "96 ticks of Right";
    EXPECT_EQ(r.value("errors"), "0");
}

}  // namespace
