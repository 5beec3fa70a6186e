// README.md's "Where things are in the demo", way by way: each walked by
// prog_play_ways.cpp from a new game's start square (31, 76) by the
// README's directions, in a demo directory written by demo_gen. The values
// expected are the README's words: a change of the map that moves a place
// fails here until the README follows.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/kx_play_run.h"

namespace {

const char kProg[] = "prog_play_ways";

bool has_word(std::string text, std::string word) {
    for (std::string* s : {&text, &word})
        for (char& c : *s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return !word.empty() && text.find(word) != std::string::npos;
}

struct Expected {
    const char* key;
    const char* value;
};
struct Way {
    const char* scenario;
    const char* readme;  // the README's words for it
    std::vector<Expected> reports;
    std::vector<Expected> words = {};  // reports that hold the README's word (any case)
};

// Corwen is character 2 (a party character: kind 0) in NPC slot 5; the
// wolves' pen gate is (40, 26), their pack two wolves.
// The riddle carved on the post answers seven (odd; "seven" without its s
// is "even"): seven clicks on ">".
const Way kWays[] = {
    {"corwen",
     "walk east until the hedge stops the party (33, 76), then hold Up: north past the hedge's northern end until "
     "Corwen stops it after 25 squares, on square 33, 51, with him on the square just north; right-click his "
     "square, Talk",
     {{"hedge", "33,76"},
      {"stopped", "33,51"},
      {"texts_on_the_way", "0"},
      {"ahead", "2"},
      {"menu_person", "5"},
      {"talk_offered", "1"},
      {"talks_with", "0:2:5"}}},
    {"trader", "east to the hedge; Touch on the square two east opens Orla's Stall",
     {{"hedge", "33,76"}, {"touch_target", "35,76"}, {"opens", "merchant"}},
     {{"words", "Orla's Stall"}}},
    {"trader2", "the square north of that Gethin's Cart",
     {{"hedge", "33,76"}, {"touch_target", "35,75"}, {"opens", "merchant"}},
     {{"words", "Gethin's Cart"}}},
    {"crate", "the hedge square one east an old crate",
     {{"hedge", "33,76"}, {"touch_target", "34,76"}, {"opens", "chest"}},
     {{"words", "old crate"}}},
    {"lock",
     "from the hedge east of the start, walk north to square 33, 70; Touch on the hedge square east shows the lock",
     {{"stand", "33,70"}, {"touch_target", "34,70"}, {"opens", "door lock"}}},
    {"chest", "the iron chest, the hedge square below the door (Touch from 33, 71)",
     {{"stand", "33,71"}, {"touch_target", "34,71"}, {"opens", "chest lock"}}},
    {"inn", "west along the start's row (row 76), the Wayside Inn at the row's west end (11, 76); Touch a door",
     {{"stopped", "12,76"}, {"touch_target", "11,76"}, {"opens", "question"}},
     {{"shows", "Wayside Inn"}}},
    {"wolves", "north along the path to row 27, east along the row to x 40, then north through the pen's gate",
     {{"below_the_gate", "40,27"}, {"in_the_pen", "40,25"}, {"battle", "1"}, {"monsters", "2"}}},
    {"clearing",
     "north to row 65, west until the pond stops the party (17, 65), north to row 62 and three squares east; "
     "west along the clearing's path: map 300 beside the way in (19, 62)",
     {{"pond", "17,65"}, {"row_62", "17,62"}, {"squares_east", "3"}, {"map", "301"}, {"back", "300 19,62 3"}, {"errors", "0"}}},
    {"steps",
     "Up and Left to map 302, Tab shows the automap; Down until the wall behind stops the party (11, 10: the "
     "bandit sees the square, and Wait is drawn orange), Alt and Left: map 300 (29, 73)",
     {{"down", "302 10,10 3"},
      {"automap", "1"},
      {"back", "11,10"},
      {"wait_behind", "601"},
      {"up", "300 29,73 1"},
      {"is_3d", "0"},
      {"errors", "0"}}},
    {"bandit",
     "stand on the arrival square and wait: the Actions menu gives no warning (its Wait stays offered); walk west "
     "from the arrival square until the wall stops the party, then hold Alt and Left together until the wall stops "
     "the party one square to the left: he sees the party there, and only while he sees it is Wait drawn orange, "
     "its reason \"A monster has seen the party.\"",
     {{"arrival", "10,10"},
      {"wait_on_arrival", "0"},
      {"west_wall", "8,10"},
      {"left_step", "8,11"},
      {"wait_refused", "601"},
      {"met", "0"}},
     {{"reason", "A monster has seen the party."}}},
    {"arch",
     "north along the path to row 66, then west along the row (Tamsin speaks as the party reaches x 26, and as it "
     "reaches x 24 a tree grows on the square just south of the row, 24, 67): the lone stone arch at the row's west "
     "end (20, 66) carries the party to (22, 62)",
     {{"row", "31,66"},
      {"texts", "1"},
      {"spoke_at", "26,66"},
      {"changed_south", "24,67"},
      {"arch", "20,66"},
      {"set_down", "22,62"},
      {"errors", "0"}}},
    // The places: doors one a column from x 12 to 20, the first north of
    // the row, then south and north in turn, each named in what it shows
    // first.
    {"north12", "Hollin's Provisions (x 12, rations)",
     {{"stand", "12,76"}, {"touch_target", "12,75"}},
     {{"shows", "Hollin's Provisions"}}},
    {"south13", "Wenna's Herb Room (x 13, healing)",
     {{"stand", "13,76"}, {"touch_target", "13,77"}},
     {{"shows", "Wenna's Herb Room"}}},
    {"north14", "Garrick's Sword School (x 14, lessons)",
     {{"stand", "14,76"}, {"touch_target", "14,75"}},
     {{"shows", "Garrick's Sword School"}}},
    {"south15", "the House of Mercy (x 15, poison and sickness)",
     {{"stand", "15,76"}, {"touch_target", "15,77"}},
     {{"shows", "House of Mercy"}}},
    {"north16", "Mother Ambra (x 16, curses)",
     {{"stand", "16,76"}, {"touch_target", "16,75"}},
     {{"shows", "Mother Ambra"}}},
    {"south17", "the Lantern School (x 17, spells)",
     {{"stand", "17,76"}, {"touch_target", "17,77"}},
     {{"shows", "Lantern School"}}},
    {"north18", "Pim's Appraisals (x 18, identifying)",
     {{"stand", "18,76"}, {"touch_target", "18,75"}},
     {{"shows", "Pim's Appraisals"}}},
    {"south19", "the Wandwright (x 19, charges)",
     {{"stand", "19,76"}, {"touch_target", "19,77"}},
     {{"shows", "Wandwright"}}},
    {"north20", "Dunstan's Forge (x 20, repairs)",
     {{"stand", "20,76"}, {"touch_target", "20,75"}},
     {{"shows", "Dunstan's Forge"}}},
    {"row78",
     "two squares south of the start, then west along row 78: a snare (x 26), a spring that heals (x 24), a hollow "
     "stump whose gold flies to the leader's portrait (x 22), a gate (x 20) and an empty box (x 18), each saying what "
     "happened; on the square west of the box (17, 78), Use item on the square west (16, 78) with Tamsin's torch: "
     "it turns into a healing herb",
     {{"row", "31,78"},
      {"said_1", "26,78"},
      {"said_2", "24,78"},
      {"said_3", "22,78"},
      {"said_4", "20,78"},
      {"said_5", "18,78"},
      {"said_6", ""},
      {"hurt_at", "26,78"},
      {"healed_at", "24,78"},
      {"gold_rose", "1"},
      {"use_from", "17,78"},
      {"use_target", "16,78"}},
     {{"words_1", "snare"},
      {"words_2", "spring"},
      {"words_3", "stump"},
      {"words_3", "gold"},
      {"words_4", "gate"},
      {"words_5", "box"},
      {"use_words", "torch"},
      {"use_words", "herb"}}},
    {"riddle",
     "three squares south of the start, then west along row 79 onto the riddle square (24, 79): its keeper's riddle "
     "pays gold. Touch on the post west of it (23, 79) shows a riddle carved on it, then asks for a number; OK tries "
     "it",
     {{"asked_at", "24,79"}, {"paid", "1"}, {"touch_target", "23,79"}},
     {{"shows", "carved"}, {"lock_words", "open"}}},
};

TEST(PlayWays, EveryWayOfTheReadmeLeadsWhereItSays) {
    kx_play_run::GameDir dir;
    ASSERT_TRUE(dir.ready());
    for (const Way& w : kWays) {
        SCOPED_TRACE(std::string(w.scenario) + ": " + w.readme);
        const auto r = dir.run(kProg, std::string(w.scenario) + " seed=1 watchdog=20000");
        EXPECT_TRUE(r.ok()) << r.log();
        for (const Expected& e : w.reports) EXPECT_EQ(r.value(e.key), e.value) << e.key;
        for (const Expected& e : w.words)
            EXPECT_TRUE(has_word(r.value(e.key), e.value)) << e.key << ": " << r.value(e.key);
    }
}

// The bandit who waits in the west of map 302, met as the README leads a
// newcomer there: walk west from the arrival square until the wall stops
// the party, then step left until the wall stops it (8, 11); there he sees
// the party, and he comes for it along the southern corridor within a
// minute of game time, for a new game's party and for "Party of three",
// whatever the run's seed.
TEST(PlayWays, TheWesternBanditMeetsThePartyWhereTheReadmeStandsItWithinAMinute) {
    kx_play_run::GameDir dir;
    ASSERT_TRUE(dir.ready());
    for (const std::string scenario : {"corner", "corner_party_of_three"}) {
        for (const char* seed : {"1", "3"}) {
            SCOPED_TRACE(scenario + " seed " + seed);
            const auto r = dir.run(kProg, scenario + " seed=" + seed + " watchdog=30000", 120);
            ASSERT_TRUE(r.ok()) << r.log();
            if (scenario == "corner_party_of_three") {
                EXPECT_EQ(r.value("facing"), "3");
            }
            EXPECT_EQ(r.value("arrival"), "10,10");
            EXPECT_EQ(r.value("stood"), "8,11");
            const std::string after = r.value("met_after");
            ASSERT_FALSE(after.empty()) << r.log();
            EXPECT_NE(after, "never");
            EXPECT_LE(std::atoi(after.c_str()), 60 * 60) << "ticks after the party stood on 8, 11";
        }
    }
}

}  // namespace
