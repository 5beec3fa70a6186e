// The seeded random player (prog_play_random.cpp) on fresh demo directories:
// short runs, each input taken and answered by the game, no error entry, the
// party never stuck on a map nor held by a square's window; across their
// seeds every screen reached; the same seed plays the same game; a hang and
// a screen that cannot be left put in on purpose are reported; and the
// faults the player found stay mended.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/kx_play_run.h"

namespace {

const char kProg[] = "prog_play_random";

std::string run_words(uint32_t seed, uint32_t inputs, const std::string& more = "") {
    return "random seed=" + std::to_string(seed) + " inputs=" + std::to_string(inputs) + " nosound" +
           (more.empty() ? "" : " " + more);
}

// The screens of a run's "screens" list, without what lay over them.
void add_screens(const std::string& list, std::set<std::string>& into) {
    std::istringstream in(list);
    std::string s;
    while (std::getline(in, s, ',')) into.insert(s.substr(0, s.find('+')));
}

// Inputs the player stays on a screen off the maps before it tries the
// screen's ways out (kStayInputs of prog_play_random.cpp).
constexpr uint32_t kStayInputs = 150;

// The screens the seeded runs must meet together: a battle begun by a
// monster of the map reaching the party ("battle_contact") besides debug
// mode's; a place counted once its own requesters answered the player (not
// the step after a merchant), the inn among the places (its stay is the
// place's, the night it sells included).
const char* const kScreens[] = {"map2d", "map3d", "conversation", "inventory", "chest",   "merchant",
                                "lock",  "door",  "place",        "inn",       "rest",    "combat",
                                "battle_contact", "automap", "options", "save",  "load"};
// Those without a leave probe of their own: the maps and the battle (their
// probes are the hang and soft-lock probes), the cause of a battle, and the
// rest, which ends by itself (a rest that does not is a hang).
const char* const kWithoutLeaveProbe[] = {"map2d", "map3d", "combat", "battle_contact", "rest"};

// A game that ends early (the menu's Quit) is started again: every run
// spends all its inputs or fails. A seed takes the same course on any
// machine (the play driver's clock alone times the game), so the runs are
// chosen by where they go: each screen is met by three of them where a
// screen stuck there would have been reported. A screen with a leave probe
// is met where its probe ran and left it (the run's "met_SCREEN", the input
// the probe began at), or where a stay on it in a game ended with the
// screen going back to what lay beneath it and kStayInputs inputs were left
// after the stay's first input ("left_SCREEN"): had its ways out done
// nothing, the probe would have stood there. A lock opened with its key
// (the chest takes its place), a door opened, a place that asked nothing,
// or the start-up menu's options and load, which no probe watches, meet
// nothing. The others are met where reached with kStayInputs inputs left.
// The courses move whenever the demo's data or the game's logic changes:
// tools/random_player_pick.py --write 1-300 picks the runs below again
// (plain and under MEM_STRESS=1, few inputs in all, a seed counted for a
// screen, and listed with it, only where its run of that length with each
// of that screen's fault switches reports it there: a screen stuck, a place
// begun again, a rest or battle that never ends); the fault tests' seeds
// below come from tools/random_player_scan.sh (the faults a "fault=" switch
// meets), but those of TheSuitesSeedsReportEachScreensFault, which the pick
// writes. A shorter run is the longer one's beginning.
TEST(PlayRandom, SeededRunsReachEveryScreenWithoutAFault) {
    struct Run {
        uint32_t seed;
        uint32_t inputs;
        const char* screens;  // those it was picked for, each reported by its fault switches there
    };
    // The runs (tools/random_player_pick.py --write).
    const Run runs[] = {
        {12, 503, "map2d conversation door place inn rest"},
        {40, 304, "map2d lock"},
        {50, 301, "map2d lock"},
        {92, 465, "map2d merchant lock options save"},
        {97, 664, "map2d map3d conversation inventory chest place combat battle_contact automap save"},
        {119, 220, "map2d place inn"},
        {126, 272, "map2d door"},
        {129, 348, "map2d conversation chest options"},
        {149, 293, "map2d map3d inventory place inn rest automap"},
        {177, 533, "map2d map3d inventory merchant rest automap save load"},
        {227, 166, "map2d door"},
        {258, 392, "map2d conversation inventory combat battle_contact options load"},
        {273, 237, "map2d inventory chest"},
        {279, 411, "map2d merchant combat battle_contact options load"}
    };
    std::set<std::string> without(std::begin(kWithoutLeaveProbe), std::end(kWithoutLeaveProbe));
    // The seeds that met each, as seed@input.
    std::map<std::string, std::vector<std::string>> met;
    for (const Run& run : runs) {
        SCOPED_TRACE(run.seed);
        kx_play_run::GameDir dir;
        ASSERT_TRUE(dir.ready());
        const auto r = dir.run(kProg, run_words(run.seed, run.inputs, "aim"), 600);
        EXPECT_TRUE(r.ended && r.fails.empty()) << r.log();
        EXPECT_GE(std::stoul("0" + r.value("inputs")), run.inputs) << r.log();
        EXPECT_FALSE(dir.exists("ERROR.LOG"));
        // The input a screen is met at with kStayInputs inputs left after it ("" none).
        auto with_stay_left = [&](const std::string& key) {
            const std::string at = r.value(key);
            return !at.empty() && std::stoul(at) + kStayInputs <= run.inputs ? at : "";
        };
        // A seed counts for the screens it was picked for only: there its fault
        // switches were reported. A run that no longer meets one moved.
        std::set<std::string> picked;
        std::istringstream words(run.screens);
        for (std::string w; words >> w;) picked.insert(w);
        for (const char* s : kScreens) {
            if (!picked.count(s)) continue;
            std::string at = without.count(s) ? with_stay_left(std::string("reached_") + s)
                                              : r.value(std::string("met_") + s);
            if (at.empty() && !without.count(s)) at = with_stay_left(std::string("left_") + s);
            EXPECT_FALSE(at.empty()) << "seed " << run.seed << " no longer meets " << s;
            if (!at.empty()) met[s].push_back(std::to_string(run.seed) + "@" + at);
        }
        std::printf("seed %u: screens %s, ticks %s\n", run.seed, r.value("screens").c_str(), r.value("ticks").c_str());
    }
    for (const char* s : kScreens) {
        std::string seeds;
        for (const std::string& seed : met[s]) seeds += " " + seed;
        std::printf("screen %s:%s\n", s, seeds.c_str());
        EXPECT_GE(met[s].size(), 3u) << s << " met by seeds" << seeds;
    }
}

// A seed and an input count give the same inputs and the same game.
TEST(PlayRandom, TheSeedReproducesTheRun) {
    std::string first;
    for (int run = 0; run < 2; run++) {
        kx_play_run::GameDir dir;
        ASSERT_TRUE(dir.ready());
        const auto r = dir.run(kProg, run_words(7, 120), 300);
        ASSERT_TRUE(r.ok()) << r.log();
        const std::string seen = r.value("screens") + " " + r.value("ticks") + " " + r.value("end_state");
        if (run == 0) first = seen;
        else EXPECT_EQ(seen, first);
    }
}

// An aimed run of 1500 inputs in a directory of its own, which must end
// without a fault and without ERROR.LOG.
kx_play_run::Result clean_aimed_run(uint32_t seed) {
    kx_play_run::GameDir dir;
    EXPECT_TRUE(dir.ready());
    kx_play_run::Result r = dir.run(kProg, run_words(seed, 1500, "aim"), 600);
    EXPECT_TRUE(r.ended && r.fails.empty()) << r.log();
    EXPECT_FALSE(dir.exists("ERROR.LOG"));
    return r;
}

// A fault put into the test program and a seed whose course meets it (a
// seed's course does not depend on the machine's load; MEM_STRESS may change
// it, as its memory report takes an input more, and the seeds meet their
// faults with and without it). The run reports it once, with the expected
// beginning (the screen held), the seed and the inputs' tail, and the
// probe's line shows in the tail.
struct FaultCase {
    const char* fault;
    uint32_t seed;
    uint32_t inputs;
    const char* words;   // put before "fault=" ("aim " for aimed runs)
    const char* report;  // what the report begins with
    const char* probe;   // the probe's line in the tail
};

void expect_fault_met(const FaultCase& c) {
    SCOPED_TRACE(std::string(c.fault) + " seed " + std::to_string(c.seed));
    kx_play_run::GameDir dir;
    ASSERT_TRUE(dir.ready());
    const auto r = dir.run(kProg, run_words(c.seed, c.inputs, std::string(c.words) + "fault=" + c.fault), 600);
    ASSERT_EQ(r.fails.size(), 1u) << r.log();
    EXPECT_EQ(r.fails[0].rfind(c.report, 0), 0u) << r.log();
    EXPECT_EQ(r.value("failed_seed"), std::to_string(c.seed));
    EXPECT_NE(r.process.out.find("play tail #"), std::string::npos);
    EXPECT_NE(r.process.out.find(c.probe), std::string::npos) << r.log();
}

// Loops that keep refreshing the display (and so drain every input) but
// never return: the inventory's opener over the map (a screen that stands
// still: the queues are empty and the map is not alone on the stack), and
// the wait for a monster's animation (the battle goes on being drawn). The
// player reports each as a hang on its screen, with the seed and the
// inputs' tail.
TEST(PlayRandom, AScreenThatAnswersNoInputIsAHang) {
    const FaultCase cases[] = {{"inventory", 1, 600, "", "hang: inventory ", "hang probe on inventory"},
                               {"spin", 21, 1500, "", "hang: combat ", "hang probe on combat"}};
    for (const FaultCase& c : cases) expect_fault_met(c);
}

// Screens whose ways out do nothing, while what lies over them (a text, a
// pop-up, a requester) still opens and closes: a conversation whose end
// entry, Escape and end-dialogue event are dropped, a chest whose exit button
// (of the lock screen and of the chest screen) does nothing, an inventory
// whose exit button does nothing, and a Save window that opens again
// whenever it closes (its list, its question and its name input are one
// screen), and a place (here a healer, whose seed touches his door) whose
// requesters open again whatever the player answers: No, Walk on, a
// cancelled member choice, a number of 0. Such a screen answers every
// input (a place's requester closed and opened again is an answer), so the
// hang probe never meets it; after its stay the player tries the screen's
// ways out and reports "cannot leave:" with the screen, the seed and the
// inputs' tail. The debug quit (Alt+F3) ends the game from any screen:
// drawn on a screen off the maps, the player first tries that screen's ways
// out, so the quit hides no such screen (the lock's and the inventory's
// seeds draw it there).
TEST(PlayRandom, AScreenWhoseWaysOutDoNothingCannotBeLeft) {
    const FaultCase cases[] = {
        {"dialogue_end", 5, 1500, "aim ", "cannot leave: conversation ", "leave probe end entry"},
        {"chest_exit", 272, 1100, "aim ", "cannot leave: lock ", "leave probe before the debug quit"},
        {"inventory_exit", 1, 600, "", "cannot leave: inventory ", "leave probe before the debug quit"},
        {"save_stuck", 4, 600, "aim ", "cannot leave: save ", "leave probe key Escape"},
        {"place_stuck", 143, 600, "aim ", "cannot leave: place ", "leave probe cancelled choice"}};
    for (const FaultCase& c : cases) expect_fault_met(c);
}

// Each screen's fault switches (ways out that do nothing, a place begun
// again once it served or was left, a rest or a battle that never ends) are
// reported there by the seeds above: a seed counts for a screen only so (the
// pick checks every seed it counts against every switch of the screen; here
// the shortest run of each screen and switch). The inn's report names it,
// a battle's what began it.
TEST(PlayRandom, TheSuitesSeedsReportEachScreensFault) {
    // The fault runs (tools/random_player_pick.py --write).
    const FaultCase cases[] = {
        {"automap_exit", 149, 293, "aim ", "cannot leave: automap ", "leave probe key Escape"},
        {"chest_exit", 50, 301, "aim ", "cannot leave: lock ", "leave probe key Escape"},
        {"chest_exit", 273, 237, "aim ", "cannot leave: chest ", "leave probe key Escape"},
        {"dialogue_end", 129, 348, "aim ", "cannot leave: conversation ", "leave probe key Escape"},
        {"door_exit", 227, 166, "aim ", "cannot leave: door ", "leave probe key Escape"},
        {"inventory_exit", 273, 237, "aim ", "cannot leave: inventory ", "leave probe key Escape"},
        {"load_stuck", 258, 392, "aim ", "cannot leave: load ", "leave probe key Escape"},
        {"merchant_exit", 279, 411, "aim ", "cannot leave: merchant ", "leave probe key Escape"},
        {"options_stuck", 129, 348, "aim ", "cannot leave: options ", "leave probe key Escape"},
        {"place_again", 119, 220, "aim ", "cannot leave: place (inn) ", "leave probe key Escape"},
        {"place_stuck", 119, 220, "aim ", "cannot leave: place (inn) ", "leave probe key Escape"},
        {"rest_endless", 149, 293, "aim ", "hang: rest ", "hang probe on "},
        {"save_stuck", 92, 465, "aim ", "cannot leave: save ", "leave probe key Escape"},
        {"spin", 258, 392, "aim ", "hang: combat (battle_contact) ", "hang probe on "}
    };
    for (const FaultCase& c : cases) expect_fault_met(c);
}

// A place's number request closes by its OK alone, and a count goes on to
// what it buys: a place whose count does nothing ("fault=number_stuck": the
// request opens again at that count) is left by a number of 0 only, the
// slider's track clicked left of its knob, then OK. Seed 22's aimed course
// stands on such a request (Garrick's Sword School) when its stay at the place
// runs out: the leave probe's Escape, right click, No and cancelled choice
// do nothing there, and its number 0 ends the place, the run playing on.
// Where in the course that happens is the seed's affair: the place met, left
// by the number 0 alone, and no screen held.
TEST(PlayRandom, APlaceWhoseCountDoesNothingIsLeftWithANumberOf0) {
    kx_play_run::GameDir dir;
    ASSERT_TRUE(dir.ready());
    const auto r = dir.run(kProg, run_words(22, 700, "aim trace fault=number_stuck"), 600);
    EXPECT_TRUE(r.ended && r.fails.empty()) << r.log();
    EXPECT_FALSE(dir.exists("ERROR.LOG"));
    const std::string& out = r.process.out;
    const size_t met = out.find("play met_place=");
    ASSERT_NE(met, std::string::npos) << r.log();
    // The probe on the place, and its last way before the place was left.
    const size_t probe = out.rfind("leave probe on place", met);
    ASSERT_NE(probe, std::string::npos) << r.log();
    const size_t last = out.rfind("leave probe ", met);
    EXPECT_EQ(out.compare(last, std::strlen("leave probe number 0 "), "leave probe number 0 "), 0)
        << out.substr(last, out.find('\n', last) - last);
    // The ways before it were tried and did nothing.
    for (const char* way : {"leave probe key Escape", "leave probe No or Walk on"})
        EXPECT_LT(out.find(way, probe), last) << way;
}

// Found by the player (seeds 206 and 214 of an earlier demo): a conversation
// whose word window stood open when its stay ran out "could not be left". The
// window with no known word holds only its button, which asks for a word to
// type, and the leave probe clicked it: the input that opened is ended by the
// right button, and the right click beside the small window did nothing. A
// player closes the word window with the right button on it (so does the
// probe now), then ends the conversation. With "words" the player asks about
// words only in a conversation (the word entry, the button, an empty word),
// so that the stay ends with the word window open; seed 5's aimed course
// talks to Corwen within its first 60 inputs.
TEST(PlayRandom, AConversationsWordWindowIsClosedWithTheRightButton) {
    kx_play_run::GameDir dir;
    ASSERT_TRUE(dir.ready());
    const auto r = dir.run(kProg, run_words(5, 300, "aim words trace"), 600);
    EXPECT_TRUE(r.ended && r.fails.empty()) << r.log();
    EXPECT_NE(r.process.out.find("conversation+window word window's button"), std::string::npos) << r.log();
    EXPECT_NE(r.process.out.find("leave probe right-clicks the window"), std::string::npos) << r.log();
    EXPECT_NE(r.process.out.find("leave probe end entry"), std::string::npos) << r.log();
    EXPECT_FALSE(dir.exists("ERROR.LOG"));
}

// Found by the player on map 300: Talk to Ostra ended the game with
// ERROR.LOG (her small portrait is none: "Subfile 0 not allowed", seed 44)
// and so did Talk to Hesk (her NPC character is not in the character file:
// "Subfile number is too high", seed 32 on older demo data); the places'
// questions (seed 14) and the squares' texts came back while the party stood
// still after answering them. Runs aimed at the start map's people and
// squares talk to them (seed 52 to Hesk among others) and meet no such
// window.
TEST(PlayRandom, AimedRunsTalkToThePeopleAndNoWindowComesBack) {
    std::set<std::string> talked;
    for (uint32_t seed : {52u, 44u, 14u}) {
        SCOPED_TRACE(seed);
        const kx_play_run::Result r = clean_aimed_run(seed);
        EXPECT_GE(std::stoul("0" + r.value("inputs")), 1500u) << r.log();
        add_screens(r.value("talked"), talked);
    }
    // Corwen (slot 5), Ostra (slot 1), Hesk (slot 4).
    for (const char* who : {"300:5", "300:1", "300:4"}) EXPECT_TRUE(talked.count(who)) << "nobody talked to " << who;
}

// Found by the sanitizer runs (seed 533153, input 226): the map jump's
// number typed a letter a tick lost its last digit ("302" became map 30,
// which does not exist, and the game ended with ERROR.LOG). A cycle that
// takes a key drops the events that came in meanwhile, as a person typing
// faster than the game's cycles would see too; the player types the
// letters of a field one taken before the next.
TEST(PlayRandom, AMapNumberTypedIntoTheJumpKeepsEveryDigit) {
    kx_play_run::GameDir dir;
    ASSERT_TRUE(dir.ready());
    const auto r = dir.run(kProg, run_words(533153, 300), 300);
    EXPECT_TRUE(r.ended && r.fails.empty()) << r.log();
    EXPECT_FALSE(dir.exists("ERROR.LOG"));
}

// Found by the player on map 300 (seed 36, older demo data): a battle of 250
// inputs without a window opened or closed met the hang probe while a round
// was under way.
// The round runs with the tactical window closed and takes no input until
// it ends, and its messages each stand their time, so it outlasted the
// probe's waits and was called a hang though it ended and gave the window
// back. The probe now lets a round end first; the battle goes on (seed 93
// meets the hang probe at input 727 without the wait for the round).
TEST(PlayRandom, ARoundUnderWayIsNoHang) {
    kx_play_run::GameDir dir;
    ASSERT_TRUE(dir.ready());
    const auto r = dir.run(kProg, run_words(93, 800, "aim"), 600);
    EXPECT_TRUE(r.ended && r.fails.empty()) << r.log();
    EXPECT_GE(std::stoul("0" + r.value("inputs")), 800u) << r.log();
    EXPECT_NE(r.value("screens").find("combat"), std::string::npos) << r.log();
    EXPECT_FALSE(dir.exists("ERROR.LOG"));
}

// Found by the player on map 300 (aimed seeds 41 and 52): the loot of
// Corwen leaving (the leave square) held about 1,250 of 1,500 inputs. It
// keeps his sealed letter, which must not be left behind, and the leave
// probe stayed silent on such a loot; its carried items also met no slot,
// for its clicks came within a double click's time and were one double
// click. A player leaves by taking the letter into a backpack and answering
// the exit button's question: the probe now does so, and the runs play on.
TEST(PlayRandom, TheLootOfALeavingMemberIsLeftWithHisLetter) {
    for (uint32_t seed : {41u, 52u}) {
        SCOPED_TRACE(seed);
        const kx_play_run::Result r = clean_aimed_run(seed);
        // The inputs on the loot and what lay over it.
        uint32_t on_loot = 0;
        std::istringstream in(r.value("inputs_by_screen"));
        std::string e;
        while (std::getline(in, e, ','))
            if (e.rfind("loot", 0) == 0) on_loot += uint32_t(std::stoul(e.substr(e.find(':') + 1)));
        EXPECT_LT(on_loot, 600u) << r.log();
    }
}

}  // namespace
