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
// effect is reached once for that monster, at the strength her stored 8000
// gives ((8000 + 50) / 100 = 80), and she pays the spell's cost once. The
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

// What each target shows, in the square order the scenario reports: "i"
// when its flags are 0, "r" when it resists, else max(1, factor x passed /
// 100) points of damage; `hit` counts the damaged ones.
std::string outcome_by_square(const kx_play_run::Result& r, const std::vector<Target>& t, int factor, int* hit) {
    std::string want;
    std::istringstream order(r.value("square_order"));
    for (std::string name; order >> name;) {
        const auto k = std::find_if(t.begin(), t.end(), [&](const Target& x) { return x.name == name; });
        if (k == t.end()) {
            ADD_FAILURE() << name << " is no target";
            continue;
        }
        const int s = passed(r, k->resistance);
        if (hit) *hit += k->flags && s;
        want += name + ":" + (!k->flags ? std::string("i") : s ? std::to_string(std::max(1, s * factor / 100)) : "r") + " ";
    }
    return want;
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
    const std::string want = outcome_by_square(r, t, 22, nullptr);
    EXPECT_EQ(std::count(want.begin(), want.end(), ' '), std::ptrdiff_t(t.size()));
    EXPECT_EQ(r.value("outcome"), want);
    EXPECT_EQ(r.value("new_errors"), "0");
}

// Ilsa casts 0:1 on the first square offered, the shaman (M0), and her
// strength gets past its resistance: the sprites of COMGFX0 34 and 35 grow
// in front of and behind it to the goal sizes that the game directory's
// sprite and its box give (its box when the sprites appeared: it hovers
// above the ground, so the box reaches down to the ground line), and only
// then does its character get condition 4.
TEST(PlaySpells, IlsasCoveringSpellCoversTheMonster) {
    kx_play_run::GameDir dir;
    ASSERT_TRUE(dir.ready());
    dir.write("Velmor.cfg", "Intro = off\nSound = off\n");
    const auto r = dir.run(kProg, "cover seed=1");
    ASSERT_TRUE(r.ok()) << r.log();
    const auto t = targets(r);
    ASSERT_EQ(t.size(), 1u) << r.log();
    EXPECT_EQ(t[0].name, "M0");
    ASSERT_GT(passed(r, t[0].resistance), 0) << r.log();
    ASSERT_NE(r.value("goal"), "") << r.log();
    EXPECT_EQ(r.value("front"), r.value("goal")) << r.log();
    EXPECT_EQ(r.value("back"), r.value("goal"));
    EXPECT_EQ(r.value("condition4"), "1");
    EXPECT_EQ(r.value("condition4_while_growing"), "0");
    EXPECT_EQ(r.value("new_errors"), "0");
}

// The tints' percentages as reported, in order.
std::vector<int> tints(const kx_play_run::Result& r) {
    std::vector<int> out;
    std::istringstream in(r.value("tints"));
    for (int t; in >> t;) out.push_back(t);
    return out;
}

// Ilsa casts 0:10 on the shaman (M0) and gets past its resistance: her
// spell's tints toward (220, 180, 180) over colours 0-191 rise in steps of
// 3 per combat tick while the pillar widens (to 100 at most: the shaman's
// pillar is wide in a few frames) and fall in steps of 2 to 0; at every frame of
// the spell the platform shows the game directory's combat palette tinted
// as the blend requested then or one frame before, every tint is shown and
// the interface colours stay; after the round the palette is untinted and
// the shaman has temporary effect slot 2.
TEST(PlaySpells, TheWideningPillarTintsThePresentedPaletteAndEndsUntinted) {
    kx_play_run::GameDir dir;
    ASSERT_TRUE(dir.ready());
    dir.write("Velmor.cfg", "Intro = off\nSound = off\n");
    const auto r = dir.run(kProg, "pillar seed=1");
    ASSERT_TRUE(r.ok()) << r.log();
    const auto t = targets(r);
    ASSERT_EQ(t.size(), 1u) << r.log();
    EXPECT_EQ(t[0].name, "M0");
    ASSERT_GT(passed(r, t[0].resistance), 0) << r.log();

    const std::vector<int> seen = tints(r);
    ASSERT_GE(seen.size(), 3u) << r.log();
    const auto top = std::max_element(seen.begin(), seen.end());
    EXPECT_LE(*top, 100);
    EXPECT_EQ(seen.front(), 0);
    EXPECT_EQ(seen.back(), 0);
    for (auto k = seen.begin() + 1; k != seen.end(); ++k) {
        const int step = *k - *(k - 1);
        if (k <= top)
            EXPECT_TRUE(step > 0 && (step % 3 == 0 || *k == 100)) << r.value("tints");
        else
            EXPECT_TRUE(step < 0 && step % 2 == 0) << r.value("tints");
    }
    EXPECT_EQ(r.value("tint_colours"), "0,192,220,180,180 ");
    EXPECT_NE(r.value("frames"), "0");
    EXPECT_EQ(r.value("unexplained_frames"), "0");
    EXPECT_EQ(r.value("never_shown"), "");
    EXPECT_EQ(r.value("interface_changed"), "0");
    EXPECT_EQ(r.value("untinted_differs"), "0");
    EXPECT_NE(r.value("slot2_rounds"), "0");
    EXPECT_EQ(r.value("new_errors"), "0");
}

// Ilsa moves the first monster whose flags let 1:4 take it (the shaman) by
// clicks: the monster, then a free square in a column of its own. Her
// strength gets past its resistance, so it sparkles, vanishes and appears
// on the destination, whose column and row its record takes; once it has
// appeared the page shows its MONGFX0 rest frame where the destination
// projects (its sway aside), at the full size it grew back to. In the next
// round her vortex (1:9) takes strength x monsters / 100 of the monsters on
// the field (at least one): a monster whose flags are 0 or have bit 7 is
// not affected, every other one is killed, her strength getting past its
// resistance.
TEST(PlaySpells, IlsaMovesAMonsterThenHerVortexKillsAShareOfThem) {
    kx_play_run::GameDir dir;
    ASSERT_TRUE(dir.ready());
    dir.write("Velmor.cfg", "Intro = off\nSound = off\n");
    // Two rounds of spells at the combat clock's 20 updates a second, each
    // message of a round standing its updates: past the default minute.
    const auto r = dir.run(kProg, "move_vortex seed=1 watchdog=7200");
    ASSERT_TRUE(r.ok()) << r.log();
    EXPECT_EQ(r.value("moved"), "M0");
    ASSERT_GT(passed(r, std::atoi(r.value("resistance").c_str())), 0) << r.log();
    EXPECT_NE(r.value("destination"), "-1");
    EXPECT_EQ(r.value("square"), r.value("destination"));
    EXPECT_EQ(r.value("sounds"), "215 226 210 ");
    EXPECT_GE(std::atoi(r.value("rest_frame_shown").c_str()), 95) << r.log();
    // Its display sways in X about the square's place: the sway (amplitude
    // at most 599) goes on from the phase it had at the move, so by less
    // than twice that.
    EXPECT_LT(std::abs(std::atoi(r.value("sway_x").c_str())), 1200) << r.log();

    const auto t = targets(r);
    const int monsters = std::atoi(r.value("monsters").c_str());
    ASSERT_GT(monsters, 0) << r.log();
    const int strength = (std::atoi(r.value("vortex_strength").c_str()) + 50) / 100;
    EXPECT_EQ(int(t.size()), std::clamp(strength * monsters / 100, 1, monsters)) << r.log();
    std::string outcome, dead;
    for (const Target& k : t) {
        if (!k.flags || (k.flags & 128)) {
            outcome += k.name + ":i ";
            continue;
        }
        // The path the spell is for: her strength gets past the target.
        EXPECT_GT(strength, k.resistance) << k.name;
        dead += k.name + " ";
    }
    EXPECT_NE(dead, "") << r.log();
    EXPECT_EQ(r.value("outcome"), outcome);
    EXPECT_EQ(r.value("dead"), dead);
    EXPECT_EQ(r.value("new_errors"), "0");
}


// Ilsa casts 3:5 over the monsters of her square choice. While her storm
// runs, every display update shows the game directory's combat palette
// mixed towards dark red (160, 0, 0) over colours 0-191 as the game's blend
// request of the moment says, swinging between 20 and 40 %; after the round
// it shows the palette itself again. Each target whose flags are 0 is not
// affected, the others take max(1, 20 x passed / 100) (her strength gets
// past their resistance: some are hit), in square order after the one
// storm. In the next round her life drain on a monster takes
// max(1, M x p / 100) of its maximum M, p = max(1, 30 x passed / 100), and
// raises her life points by as much, up to her maximum.
TEST(PlaySpells, TheBouncingStormTintsAndHitsThenTheDrainFeedsIlsa) {
    kx_play_run::GameDir dir;
    ASSERT_TRUE(dir.ready());
    dir.write("Velmor.cfg", "Intro = off\nSound = off\n");
    const auto r = dir.run(kProg, "storm seed=1");
    ASSERT_TRUE(r.ok()) << r.log();
    EXPECT_EQ(r.value("untinted_before"), "1");
    EXPECT_GT(std::atoi(r.value("storm_updates").c_str()), 50) << r.log();
    EXPECT_EQ(r.value("tint_mismatches"), "0");
    EXPECT_EQ(r.value("tint_colour"), "0,192,160,0,0") << r.log();
    EXPECT_EQ(r.value("tint_least"), "20");
    EXPECT_EQ(r.value("tint_most"), "40");
    EXPECT_EQ(r.value("blend_after"), "0");
    EXPECT_EQ(r.value("untinted_after"), "1");

    const auto t = targets(r);
    ASSERT_GE(t.size(), 1u) << r.log();
    int hit = 0;
    EXPECT_EQ(r.value("outcome"), outcome_by_square(r, t, 20, &hit));
    EXPECT_GT(hit, 0) << r.log();

    // "M<n>:<resistance>:<flags>:<maximum life points>"
    std::string victim = r.value("drain_target");
    std::replace(victim.begin(), victim.end(), ':', ' ');
    std::istringstream in(victim);
    std::string name;
    int resistance = 0, flags = 0, most = 0;
    ASSERT_TRUE(in >> name >> resistance >> flags >> most) << r.log();
    ASSERT_NE(flags, 0);
    const int s = std::max(0, (std::atoi(r.value("drain_strength").c_str()) + 50) / 100 - resistance);
    ASSERT_GT(s, 0);
    const int damage = std::max(1, most * std::max(1, s * 30 / 100) / 100);
    EXPECT_EQ(r.value("drain_outcome"), name + ":" + std::to_string(damage) + " ");
    const int before = std::atoi(r.value("life_at_drain").c_str()), top = std::atoi(r.value("life_max").c_str());
    ASSERT_GE(before, 0);
    EXPECT_EQ(std::atoi(r.value("life_after_drain").c_str()), std::min(top, before + damage)) << r.log();
    EXPECT_EQ(r.value("new_errors"), "0");
}

}  // namespace

namespace {

// Ilsa casts 3:4 over the monsters of her square choice: the column reaches
// them in the order of their squares when the spell runs, each once; one
// whose flags are 0 is not affected, the others take max(1, 36 x passed /
// 100) or resist; her strength gets through the demo's resistance, so
// at least one is hit. In a frame of the first leg the column's base shows
// on the page where its position projects, as the game directory's
// COMGFX0 55 blended over the background.
TEST(PlaySpells, TheTravellingColumnStrikesEachTargetInSquareOrder) {
    kx_play_run::GameDir dir;
    ASSERT_TRUE(dir.ready());
    dir.write("Velmor.cfg", "Intro = off\nSound = off\n");
    const auto r = dir.run(kProg, "column seed=1");
    ASSERT_TRUE(r.ok()) << r.log();
    const auto t = targets(r);
    ASSERT_GE(t.size(), 1u) << r.log();
    std::string want;
    int hit = 0;
    std::istringstream order(r.value("square_order"));
    for (std::string name; order >> name;) {
        const auto k = std::find_if(t.begin(), t.end(), [&](const Target& x) { return x.name == name; });
        ASSERT_NE(k, t.end()) << name;
        const int s = passed(r, k->resistance);
        hit += k->flags && s > 0;
        want += name + ":" + (!k->flags ? std::string("i") : s ? std::to_string(std::max(1, s * 36 / 100)) : "r") + " ";
    }
    EXPECT_GT(hit, 0) << r.log();
    EXPECT_EQ(r.value("outcome"), want);
    EXPECT_GE(std::atoi(r.value("base_shown").c_str()), 90) << r.value("base_shown");
    EXPECT_EQ(r.value("new_errors"), "0");
}

// Ilsa casts 3:14 on the first monster offered: her strength gets through,
// so after three ghosts have built up over it and gone (sound 263) it
// breaks up (264) and is killed, its COMOB removed (+30 is 0); a monster
// whose flag bit 7 is set would be spared.
TEST(PlaySpells, TheDisintegratingKillKillsTheMonsterAfterTheGhosts) {
    kx_play_run::GameDir dir;
    ASSERT_TRUE(dir.ready());
    dir.write("Velmor.cfg", "Intro = off\nSound = off\n");
    const auto r = dir.run(kProg, "kill seed=1");
    ASSERT_TRUE(r.ok()) << r.log();
    const auto t = targets(r);
    ASSERT_EQ(t.size(), 1u) << r.log();
    ASSERT_GT(passed(r, t[0].resistance), 0);
    ASSERT_FALSE(t[0].flags & 0x80);
    EXPECT_EQ(r.value("ghosts"), "3");
    EXPECT_EQ(r.value("dead"), "1");
    EXPECT_EQ(r.value("killed_after_ghosts"), "1");
    EXPECT_EQ(r.value("comob"), "0");
    EXPECT_EQ(r.value("sounds"), "263 264 ");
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
