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
    const std::string strength = std::to_string((demo_data::kTamsinSpellStrength + 50) / 100);
    const std::string calls = r.value("calls");
    const std::string ilsas = "Spell_0_1_on_target:M0:" + strength + " ";
    EXPECT_NE(calls.find(ilsas), std::string::npos) << calls;
    EXPECT_EQ(calls.find(ilsas), calls.rfind(ilsas)) << calls;
    EXPECT_EQ(r.value("points_before"), std::to_string(demo_data::kIlsaSpellPoints));
    const int cost = std::atoi(r.value("cost").c_str());
    EXPECT_GT(cost, 0);
    EXPECT_EQ(r.value("points_after"), std::to_string(demo_data::kIlsaSpellPoints - cost));
    EXPECT_EQ(r.value("new_errors"), "0");
}

// Ilsa casts 5:1 on the first monster offered: in the first frame of the
// flight the missile shows the game directory's COMGFX0 68 at her centre,
// blended; the monster has condition 8 exactly when her strength got past
// its resistance; the spell plays no sound. In the next round her 1:6
// gives every member condition 5 and the battle ends as fled.
TEST(PlaySpells, IlsaCastsAConditionMissileThenThePartyLeaves) {
    kx_play_run::GameDir dir;
    ASSERT_TRUE(dir.ready());
    dir.write("Velmor.cfg", "Intro = off\nSound = off\n");
    const auto r = dir.run(kProg, "missile_exit seed=1");
    ASSERT_TRUE(r.ok()) << r.log();
    EXPECT_EQ(r.value("missile_at_caster"), "1");
    EXPECT_EQ(r.value("missile_mode"), "4");
    EXPECT_EQ(r.value("condition8"), r.value("passed"));
    EXPECT_EQ(r.value("sounds"), "") << r.log();
    EXPECT_EQ(r.value("condition5"), "111");
    EXPECT_EQ(r.value("places"), "off off off ");
    EXPECT_EQ(r.value("result"), "2");
    EXPECT_EQ(r.value("new_errors"), "0");
}

}  // namespace
