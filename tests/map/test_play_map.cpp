// The whole game on its maps, run by the play driver (prog_play_map.cpp)
// on demo directories written by demo_gen.
#include <gtest/gtest.h>

#include <string>

#include "support/kx_play_run.h"

namespace {

const char kProg[] = "prog_play_map";

// Map 300 (environment 1, daylight): a right click near the party, the
// highlight following the pointer to the sign, release. The menu holds
// what the sign's square offers (Examine), Rest refused with 603 (no hours
// without rest yet), Main menu; talk, touch, use, take hidden by the
// square's modes, transport (no transport here), automap (2D) and Wait
// (environment 1) hidden. Main menu opens mode 1. On the clearing
// (environment 0, SAVE.099) Wait shows, Rest does not; waiting 2 hours
// moves the clock 2 x 48 steps and the hours without rest stay.
TEST(PlayMap, PopupMenuOnTheMapAndWaiting) {
    kx_play_run::GameDir dir;
    ASSERT_TRUE(dir.ready());
    const auto r = dir.run(kProg, "popup seed=1");
    ASSERT_TRUE(r.ok()) << r.log();
    for (const char* c : {"sign first target", "sign first frame", "sign second target", "sign frame follows",
                          "clearing first target", "clearing first frame", "selection ended", "back on the map"})
        EXPECT_TRUE(r.passed(c)) << c << "\n" << r.log();
    EXPECT_EQ(r.value("menu_300"), "T14 7 - 12:603 696") << r.log();
    EXPECT_EQ(r.value("main_menu_mode"), "1");
    EXPECT_EQ(r.value("menu_301"), "T14 723 696") << r.log();
    EXPECT_EQ(r.value("wait_steps"), "96");
    EXPECT_EQ(r.value("wait_hours"), "2");
    EXPECT_EQ(r.value("wait_without_rest"), "0");
}

}  // namespace
