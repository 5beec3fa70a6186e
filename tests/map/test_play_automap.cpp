// The automap in the whole game (prog_play_automap.cpp on a demo directory):
// Tab on the 3D map 302 in debug mode, the frames against the reference
// picture, the pointer scrolling at the edge, Tab closing.
#include <gtest/gtest.h>

#include <string>

#include "support/kx_play_run.h"

namespace {

TEST(PlayAutomap, OpenScrollAndClose) {
    kx_play_run::GameDir dir;
    ASSERT_TRUE(dir.ready());
    const auto r = dir.run("prog_play_automap", "automap seed=1");
    ASSERT_TRUE(r.ok()) << r.log();
    EXPECT_EQ(r.value("arrival"), "10,10");
    // The dungeon's lab: four floors (the third a ceiling, the fourth the
    // steps up), three objects,
    // four walls (static overlay, bars, glass, runes with a torch), three
    // groups (the NPCs', the hall's, the watcher's), loaded without an
    // error; every floor has its texture.
    EXPECT_EQ(r.value("error_entries"), "0");
    EXPECT_EQ(r.value("lab_counts"), "4,3,4,3");
    EXPECT_EQ(r.value("floor_table"), "1,4");
    EXPECT_EQ(r.value("wall_kinds"), "2005");
    // 1 + 1 + 4 object frames, composite + 1 + 1 + composite + 2 wall frames,
    // one width group (32 and 64 columns) in four buffers.
    EXPECT_EQ(r.value("textures"), "12,4");
    EXPECT_EQ(r.value("shading_valid"), "1");
    // Map 302 is 12 x 12: a 48 x 24 picture; the party's column clamps the
    // start to the right edge.
    EXPECT_EQ(r.value("picture"), "48x24");
    EXPECT_EQ(r.value("scroll_start"), "24,0");
    // The arrival marked the location of (10, 10): record 0.
    EXPECT_EQ(r.value("location_visited"), "0");
    // The frames were compared over the squares the arrival explored, not an empty map.
    EXPECT_EQ(r.value("explored_10_10"), "1");
    EXPECT_GT(std::stoi(r.value("explored")), 8);
    EXPECT_LT(std::stoi(r.value("explored")), 144);
    EXPECT_EQ(r.value("scrolled_from"), "24");
    EXPECT_EQ(r.value("scrolled_difference"), "0");
    EXPECT_EQ(r.value("hover_zone"), "4");
    EXPECT_EQ(r.value("hover_scroll"), "0");
    EXPECT_EQ(r.value("hover_location"), "0");
    EXPECT_EQ(r.value("hover_name"), "The Cold Steps");
    EXPECT_EQ(r.value("closed_difference"), "0");
    EXPECT_EQ(r.value("floor_textures"), "1");
}

}  // namespace
