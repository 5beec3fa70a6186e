// Combat spells cast by clicks in the whole game (prog_play_spells.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <utility>
#include <vector>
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

// The strength that gets through to a target of the given resistance at
// Ilsa's stored strength (0: it resists).
int passed(const kx_play_run::Result& r, int resistance) {
    return std::max(0, (std::atoi(r.value("strength").c_str()) + 50) / 100 - resistance);
}
// "M<n>:<resistance>:<flags> ..." as the scenario reports the targets.
struct Target {
    std::string name;
    int resistance, flags;
};
std::vector<Target> targets(const kx_play_run::Result& r) {
    std::vector<Target> out;
    std::istringstream in(r.value("targets"));
    for (std::string t; in >> t;) {
        const size_t a = t.find(':'), b = t.find(':', a + 1);
        out.push_back({t.substr(0, a), std::atoi(t.c_str() + a + 1), std::atoi(t.c_str() + b + 1)});
    }
    return out;
}

// Ilsa casts 2:2 on the first square offered, the shaman (M0), whose
// character flags (0x04) let the lifting beam take it: unless its
// resistance stops her strength (the flash shows at its centre and it stays
// with its COMOB) it is killed and its COMOB gone (+30 is 0).
TEST(PlaySpells, TheLiftingBeamTakesTheShamanUnlessItResists) {
    kx_play_run::GameDir dir;
    ASSERT_TRUE(dir.ready());
    dir.write("Velmor.cfg", "Intro = off\nSound = off\n");
    const auto r = dir.run(kProg, "beam seed=1");
    ASSERT_TRUE(r.ok()) << r.log();
    const auto t = targets(r);
    ASSERT_EQ(t.size(), 1u) << r.log();
    EXPECT_EQ(t[0].name, "M0");
    EXPECT_EQ(t[0].flags, 4);
    if (passed(r, t[0].resistance)) {
        EXPECT_EQ(r.value("outcome"), "");
        EXPECT_EQ(r.value("dead"), "1");
        EXPECT_EQ(r.value("comob"), "0");
    } else {
        EXPECT_EQ(r.value("outcome"), "M0:r ");
        EXPECT_EQ(r.value("dead"), "0");
        EXPECT_NE(r.value("comob"), "0");
    }
    EXPECT_EQ(r.value("new_errors"), "0");
}

// Ilsa casts 3:3 over the monsters of her square choice: the bolt reaches
// them in the order of their squares (rows, then columns) when the spell
// runs (they may have moved since the choice), each once: one whose flags are 0 is not affected, the others are hit for
// max(1, 22 x passed / 100) or resist.
TEST(PlaySpells, TheChainedBoltReachesEachTargetInHopOrder) {
    kx_play_run::GameDir dir;
    ASSERT_TRUE(dir.ready());
    dir.write("Velmor.cfg", "Intro = off\nSound = off\n");
    const auto r = dir.run(kProg, "bolt seed=1");
    ASSERT_TRUE(r.ok()) << r.log();
    const auto t = targets(r);
    ASSERT_GE(t.size(), 2u) << r.log();
    std::string want;
    std::istringstream order(r.value("square_order"));
    for (std::string name; order >> name;) {
        const auto k = std::find_if(t.begin(), t.end(), [&](const Target& x) { return x.name == name; });
        ASSERT_NE(k, t.end()) << name;
        const int s = passed(r, k->resistance);
        want += name + ":" + (!k->flags ? std::string("i") : s ? std::to_string(std::max(1, s * 22 / 100)) : "r") + " ";
    }
    EXPECT_EQ(std::count(want.begin(), want.end(), ' '), std::ptrdiff_t(t.size()));
    EXPECT_EQ(r.value("outcome"), want);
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

// Ilsa lays 0:14 on the free square 13 in round 1 and on square 3 in round
// 2. After round 1 the marker, the game directory's COMGFX0 29, stands on
// square 13 as the square's effect object. A monster walks onto 13 in round
// 2 (both traps still armed then) and at the start of round 3 the trap
// strikes it once: its flags let the trap's resistance test take it and
// Ilsa's strength gets past its resistance, so it shows 24 x passed / 100
// points (1 when that product is at most 199). Meanwhile her 0:15 takes the
// trap on square 3 away with samples 221 and 206; both squares end cleared
// and no marker is left.
TEST(PlaySpells, ATrapStrikesTheMonsterThatWalksOntoItAndARemovalTakesAnother) {
    kx_play_run::GameDir dir;
    ASSERT_TRUE(dir.ready());
    dir.write("Velmor.cfg", "Intro = off\nSound = off\n");
    const auto r = dir.run(kProg, "trap seed=1");
    ASSERT_TRUE(r.ok()) << r.log();
    EXPECT_EQ(r.value("marker_square"), "13");
    EXPECT_EQ(r.value("marker_is_effect"), "1");
    EXPECT_EQ(r.value("armed"), "11");
    const std::string victim = r.value("victim");
    ASSERT_EQ(victim[0], 'M') << r.log();
    EXPECT_NE(r.value("victim_flags"), "0");
    const int s = passed(r, std::atoi(r.value("victim_resistance").c_str()));
    ASSERT_GT(s, 0) << r.log();
    EXPECT_EQ(r.value("outcome"), victim + ":" + std::to_string(24 * s > 199 ? 24 * s / 100 : 1) + " ");
    EXPECT_EQ(r.value("strikes"), "1");
    EXPECT_EQ(r.value("removal_sounds"), "221 206 ");
    EXPECT_EQ(r.value("cleared"), "11");
    EXPECT_EQ(r.value("markers_left"), "0");
    EXPECT_EQ(r.value("new_errors"), "0");
}

}  // namespace
