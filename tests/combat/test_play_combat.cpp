// A seeded battle played to its end by clicks (prog_play_combat.cpp) on the
// demo game: its first round against a derivation by hand, the rest against
// a recorded golden, and the same report from a second run and from a run
// under memory stress.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "support/kx_play_run.h"
#include "tools/demo_gen/demo_data.h"

namespace {

const char kProg[] = "prog_play_combat";
const char kGolden[] = KX_SOURCE_DIR "/tests/combat/golden/battle_seed1.txt";
// Sound effects off: with them on, an effect draws twice only when a channel
// is free, and that follows the mixer's real clock.
const char kConfig[] = "Intro = off\nSound = off\n";

kx_play_run::Result play(const kx_play_run::GameDir& dir) {
    return dir.run(kProg, "battle seed=1 watchdog=100000", 300);
}

// The report's keys that the golden holds: everything after the first round.
bool golden_key(const std::string& key) {
    return key != "round_0" && key != "fighters" && key != "fighters_acting" && key != "start" &&
           key != "sound_effects" && key != "spell_cost";
}

// The round's log without the draws of the spells' effects: the battle's
// own draws are those of its choices, probes and variations.
std::string without_effect_draws(const std::string& round) {
    std::istringstream in(round);
    std::string out, token;
    while (in >> token) {
        const bool own = token.rfind("r:Pick_", 0) == 0 || token.rfind("r:Probe_value", 0) == 0 ||
                         token.rfind("r:Vary_value", 0) == 0;
        if (token.rfind("r:", 0) != 0 || own) out += token + " ";
    }
    return out;
}

// The rounds without their effect draws (which still steer what follows).
std::string golden_of(const kx_play_run::Result& r) {
    std::string out;
    for (const auto& [key, value] : r.values)
        if (golden_key(key)) out += key + "=" + (key.rfind("round_", 0) == 0 ? without_effect_draws(value) : value) + "\n";
    return out;
}

// The debug battle (Alt+F8) on SAVE.099's clearing, seed 1, as the run
// reports its fighters when the first action starts (square: speed, close,
// long and critical skill, strength, damage, protection, life and spell
// points). The bandit (M2) has taken his bow and arrows from his pack while
// choosing: his damage is 3 + 4, at critical skill 0. The wolf (M3) bites:
// damage 2 at close skill 50, critical skill 0. Tamsin strikes well (close skill 85, damage
// 6 + her torch's 1), but casts in this battle.
const char kFightersActing[] =
    "P1:19:39,85,25,30,30,7,2,30,90 P2:29:39,20,25,30,30,3,2,38,0 P3:28:39,20,25,30,30,3,2,24,80 "
    "M0:0:40,20,25,30,30,0,2,20,30 M1:6:40,20,25,30,30,3,2,26,0 M2:7:40,20,25,0,30,7,2,29,0 "
    "M3:10:65,50,25,0,30,2,2,12,0 M4:11:40,20,25,30,30,3,2,17,0 ";

// The first round by hand. The monsters choose first (their draws, derived
// in PlayMap.DebugBattleMonstersChooseByTheirRecordsAndTheDraws); Corwen and
// Ilsa have nobody in reach and stay; Tamsin casts 0:1 on the first square
// offered. The wolf (M3, speed 65) acts first: it walks two squares down,
// 16 and 22 (show 3). The four monsters at speed 40 act before the party
// at 39, in the order the round list's shell sort leaves equal speeds:
// bandit, viper, poacher, shaman.
// - The bandit shoots at Ilsa's square 28 with the bow in body slot 4
//   (show 5). Hit: 9924 % 100 = 24 <= long skill 25. Critical: never at
//   critical skill 0, no draw. Dealt: strength 30 / 25 + damage 7 = 8,
//   varied by (50 + 1766 % 51) = 82 %: 6; stopped: protection 2 x (50 +
//   15469 % 51) % = 2 x 66 % = 1. Ilsa is hit (show 8) and loses 6 - 1 = 5.
// - The viper walks to 17, the poacher to 12 (show 3 each).
// - The shaman casts 0:1 (show 7) on Corwen, who resists it (show 10),
//   and pays its cost 3 from her 30 spell points.
// - Tamsin casts 0:1 (class 0, number 1, her own spell: source slot
//   0xFFFF) on the shaman, who resists it (show 10), and pays 3 of her 90
//   spell points, no life points.
// The spells' effects draw too (missiles, sparks); those draws are left
// out here and in the golden (they still steer what follows, and the second
// runs must repeat them all).
const char kRound0[] =
    "r:Pick_random_square:23803 r:Pick_monster_action:2991 r:Pick_monster_action:18630 "
    "r:Pick_monster_action:9347 r:Pick_random_spell:21013 r:Pick_monster_action:8026 "
    "r:Pick_random_square:17501 r:Pick_monster_action:9836 r:Pick_monster_action:11543 "
    "r:Pick_random_square:24313 r:Pick_monster_action:20488 r:Pick_random_square:16765 "
    "a:M3:1,2,16,22 s:M3:3 "
    "a:M2:3,28,4,0 s:M2:5 r:Probe_value:9924 r:Vary_value:1766 r:Vary_value:15469 "
    "s:P3:8 d:P3:5 "
    "a:M4:1,1,17,0 s:M4:3 "
    "a:M1:1,1,12,0 s:M1:3 "
    "a:M0:5,0,1,65535 s:M0:7 s:P2:10 p:M0:3 "
    "a:P1:5,0,1,65535 s:M0:10 p:P1:3 ";

std::string read_file(const std::string& name) {
    std::ifstream f(name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

TEST(PlayCombat, SeededBattleByClicksRoundOneByHandTheRestAsRecorded) {
    kx_play_run::GameDir dir;
    ASSERT_TRUE(dir.ready());
    dir.write("Velmor.cfg", kConfig);
    const auto r = play(dir);
    ASSERT_TRUE(r.ok()) << r.log();
    EXPECT_EQ(r.value("sound_effects"), "off");
    EXPECT_EQ(r.value("spell_cost"), "3");
    EXPECT_EQ(r.value("chosen_0"), "1:5 2:0 3:0 ");
    EXPECT_EQ(r.value("fighters_acting"), kFightersActing);
    EXPECT_EQ(without_effect_draws(r.value("round_0")), kRound0);
    EXPECT_EQ(r.value("new_errors"), "0");
    const int rounds = std::atoi(r.value("rounds").c_str());
    EXPECT_GT(rounds, 1);
    EXPECT_NE(r.value("result"), "0") << "the battle did not end";
    // When the game's rules or the demo data change on purpose, the new
    // golden is the text printed here.
    EXPECT_EQ(golden_of(r), read_file(kGolden)) << "new golden for " << kGolden << ":\n" << golden_of(r);

    // The same clicks on the same seed: the same battle, also when every
    // claim of the memory manager moves the blocks.
    const auto again = play(dir);
    ASSERT_TRUE(again.ok()) << again.log();
    EXPECT_EQ(again.values, r.values);
    kx_play_run::StressSetting stress("1");
    const auto stressed = play(dir);
    ASSERT_TRUE(stressed.ok()) << stressed.log();
    EXPECT_EQ(stressed.values, r.values);
}

}  // namespace

namespace {

// After a round the round button under the pointer is lit; the pointer moved
// onto the combat view, where no object lies, leaves nothing lit.
TEST(PlayCombat, TheRoundButtonGoesOutWhenThePointerLeavesItAfterARound) {
    kx_play_run::GameDir dir;
    ASSERT_TRUE(dir.ready());
    dir.write("Velmor.cfg", kConfig);
    const kx_play_run::Result r = dir.run(kProg, "round_highlight watchdog=100000", 300);
    ASSERT_TRUE(r.ok()) << r.log();
    EXPECT_EQ(r.value("on_button"), "lit");
    EXPECT_EQ(r.value("highlighted"), "none") << r.log();
    EXPECT_EQ(r.value("round_button"), "plain") << r.log();
}

}  // namespace

namespace {

// The status area's messages in the debug battle: the attack's message
// shown while the tactical window waits is counted down on the combat clock
// (one update every 3 ticks), and in a round each message, the last one too,
// stands the configured number of those updates (10: 30 ticks) before the
// next replaces it or the round's end clears it.
TEST(PlayCombat, StatusMessagesCountDownInBattleAndEachOfARoundStandsItsUpdates) {
    kx_play_run::GameDir dir;
    ASSERT_TRUE(dir.ready());
    dir.write("Velmor.cfg", kConfig);
    const kx_play_run::Result r = dir.run(kProg, "messages watchdog=100000", 300);
    ASSERT_TRUE(r.ok()) << r.log();
    // 40 ticks after it appeared: 13 updates of 3 ticks, give or take the
    // tick it appeared in.
    const int prompt = std::atoi(r.value("prompt_counter").c_str());
    EXPECT_GE(prompt, 200 - 14) << r.log();
    EXPECT_LE(prompt, 200 - 13) << r.log();
    EXPECT_EQ(r.value("message_speed"), "10");
    EXPECT_GE(std::atoi(r.value("round_messages").c_str()), 3) << r.log();
    EXPECT_GE(std::atoi(r.value("shortest_message").c_str()), 30) << r.value("stood");
}

}  // namespace

namespace {

// The pointer resting on a monster's square of the tactical window: its
// name in the status line is brightened on the first frame and then stays
// plain on every frame shown, not brightened on every other one.
TEST(PlayCombat, AMonstersNameStaysPlainWhileThePointerRestsOnItsSquare) {
    kx_play_run::GameDir dir;
    ASSERT_TRUE(dir.ready());
    dir.write("Velmor.cfg", kConfig);
    const kx_play_run::Result r = dir.run(kProg, "hover watchdog=100000", 300);
    ASSERT_TRUE(r.ok()) << r.log();
    EXPECT_EQ(r.value("described"), "yes");
    EXPECT_EQ(r.value("brightened_then_plain"), "yes");
    EXPECT_EQ(r.value("line_changes"), "0");
}

// A battle that starts after the party waited on map 302 (the map's pop-up
// menu, 8 hours), when the bandit who wanders there reaches it: its round
// runs on the combat view, the combat module's frames draw and animate the
// scene, and its messages appear in the status area.
TEST(PlayCombat, ABattleAfterWaitingOnTheDungeonShowsItsRound) {
    kx_play_run::GameDir dir;
    ASSERT_TRUE(dir.ready());
    dir.write("Velmor.cfg", kConfig);
    const kx_play_run::Result r = dir.run(kProg, "wait_battle seed=2 watchdog=100000", 300);
    ASSERT_TRUE(r.ok()) << r.log();
    EXPECT_EQ(r.value("hours_waited"), "8");
    const int updates = std::atoi(r.value("round_updates").c_str());
    EXPECT_GE(updates, 11) << r.log();
    EXPECT_EQ(r.value("combat_on_top"), r.value("round_updates")) << r.log();
    EXPECT_EQ(r.value("without_window"), r.value("round_updates")) << r.log();
    EXPECT_GE(std::atoi(r.value("distinct_pages").c_str()), 5) << r.log();
    EXPECT_GE(std::atoi(r.value("round_messages").c_str()), 1) << r.log();
    EXPECT_EQ(r.value("presented_in_round"), "page") << r.log();
}

// A new game, Up and Left held from the start square down the Cold Steps,
// as the README leads a newcomer there, and the party standing until a
// wanderer of the halls comes for it: "Monsters attack!" reads well
// against the scene its window darkens (the contrast of the glyphs' mean
// luminance to the ground's between them, at least 4.5), and the battle
// shows the stone map's own backdrop, the stone vault that the map's
// header names (its squares name none), on the page around the tactical
// window.
TEST(PlayCombat, TheColdStepsFirstEncounterReadsWellAndFightsInTheStoneVault) {
    kx_play_run::GameDir dir;
    ASSERT_TRUE(dir.ready());
    dir.write("Velmor.cfg", kConfig);
    const kx_play_run::Result r = dir.run(kProg, "dungeon_encounter seed=1 watchdog=100000", 300);
    ASSERT_TRUE(r.ok()) << r.log();
    EXPECT_GE(std::atoi(r.value("contrast_x10").c_str()), 45) << "ink " << r.value("ink");
    EXPECT_EQ(r.value("background"), std::to_string(demo_data::kDungeonCombatBackground));
    EXPECT_EQ(r.value("background_differs"), "0");
}

// The bandit who wanders the Cold Steps, met as the README leads a new
// player there (a new game, Up and Left down the steps, the party standing
// until he comes), in battles of a table of seeds. With the attack order
// (Tamsin strikes him whenever he stands beside her) she wins most of
// them; with it or with no orders at all, no blow takes her from full life
// to 0 and no battle ends the game in its first round.
TEST(PlayCombat, TheColdStepsBanditIsWonWithTheAttackOrderAndNeverFellsAFullParty) {
    kx_play_run::GameDir dir;
    ASSERT_TRUE(dir.ready());
    dir.write("Velmor.cfg", kConfig);
    constexpr int kSeeds = 8;
    std::string table;
    for (const std::string plan : {"bandit_attack", "bandit_idle"}) {
        int won = 0;
        for (int seed = 1; seed <= kSeeds; seed++) {
            SCOPED_TRACE(plan + " seed " + std::to_string(seed));
            const auto r = dir.run(kProg, plan + " seed=" + std::to_string(seed) + " watchdog=100000", 120);
            ASSERT_TRUE(r.ok()) << r.log();
            table += plan + " " + std::to_string(seed) + ": " + r.value("rounds") + " rounds, result " +
                     r.value("result") + ", life " + r.value("life_left") + ", criticals " +
                     r.value("criticals_on_party") + "\n";
            EXPECT_EQ(r.value("monsters"), "Bandit ");
            EXPECT_EQ(r.value("felled_from_full"), "0");
            EXPECT_NE(r.value("game_ended_in_round"), "1");
            won += r.value("result") == "1";
        }
        if (plan == "bandit_attack") {
            EXPECT_GE(4 * won, 3 * kSeeds) << "won " << won << " of " << kSeeds;
        }
    }
    std::printf("plan seed: rounds, result (1 won, 3 defeated, 0 still running), life left of 30, critical hits on her\n%s",
                table.c_str());
}

}  // namespace
