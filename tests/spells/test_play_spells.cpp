// Combat spells cast by clicks in the whole game (prog_play_spells.cpp).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tools/demo_gen/demo_data.h"
#include "support/kx_play_run.h"

namespace {

const char kProg[] = "prog_play_spells";

// SAVE.099's debug battle: Ilsa casts the first spell of her list, 0:1, on
// the first square offered, the shaman's (M0). In the round her spell's
// effect is reached once for that monster, at the strength her stored 2000
// gives ((2000 + 50) / 100 = 20), and she pays the spell's cost once. The
// shaman's own cast of 0:1 (on Corwen) is the round's other call.
TEST(PlaySpells, IlsaCastsAClassZeroSpellOnAMonsterByClicks) {
    kx_play_run::GameDir dir;
    ASSERT_TRUE(dir.ready());
    dir.write("Velmor.cfg", "Intro = off\nSound = off\n");
    const auto r = dir.run(kProg, "cast seed=1");
    ASSERT_TRUE(r.ok()) << r.log();
    EXPECT_EQ(r.value("action"), "5");
    EXPECT_EQ(r.value("spell"), "0:1");
    EXPECT_EQ(r.value("target_square"), "0");
    EXPECT_EQ(r.value("target"), "M0");
    // 0:1's own effect is real now: the "cover" scenario checks it.
    EXPECT_EQ(r.value("points_before"), std::to_string(demo_data::kIlsaSpellPoints));
    const int cost = std::atoi(r.value("cost").c_str());
    EXPECT_GT(cost, 0);
    EXPECT_EQ(r.value("points_after"), std::to_string(demo_data::kIlsaSpellPoints - cost));
    EXPECT_EQ(r.value("new_errors"), "0");
}

// The same cast of 0:1 by clicks covers the shaman: after the round the
// sprites of COMGFX0 34 and 35 stand in front of and behind it at the goal
// sizes worked out from the game directory's sprite and its box, and its
// character has condition 4 unless its resistance stopped the spell.
TEST(PlaySpells, IlsasCoveringSpellCoversTheMonster) {
    kx_play_run::GameDir dir;
    ASSERT_TRUE(dir.ready());
    dir.write("Velmor.cfg", "Intro = off\nSound = off\n");
    const auto r = dir.run(kProg, "cover seed=1");
    ASSERT_TRUE(r.ok()) << r.log();
    EXPECT_EQ(r.value("target"), "M0");
    if (r.value("resisted") == "1") {
        EXPECT_EQ(r.value("condition4"), "0");
        EXPECT_EQ(r.value("front"), "-");
    } else {
        EXPECT_EQ(r.value("condition4"), "1");
        EXPECT_NE(r.value("goal"), "");
        EXPECT_EQ(r.value("front"), r.value("goal"));
        EXPECT_EQ(r.value("back"), r.value("goal"));
    }
    EXPECT_EQ(r.value("new_errors"), "0");
}

}  // namespace
