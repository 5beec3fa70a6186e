// README.md's "Where things are in the demo", way by way: each walked by
// prog_play_ways.cpp from a new game's start square (31, 76) by the
// README's directions, in a demo directory written by demo_gen. The values
// expected are the README's words: a change of the map that moves a place
// fails here until the README follows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/kx_play_run.h"

namespace {

const char kProg[] = "prog_play_ways";

struct Expected {
    const char* key;
    const char* value;
};
struct Way {
    const char* scenario;
    const char* readme;  // the README's words for it
    std::vector<Expected> reports;
};

// Corwen is character 2 in NPC slot 5; the wolves' pen gate is (40, 26).
const Way kWays[] = {
    {"corwen",
     "walk east until the hedge stops the party, then hold Up until he stops it; right-click his square, Talk",
     {{"hedge", "33,76"}, {"ahead", "2"}, {"menu_person", "5"}, {"talk_offered", "1"}}},
    {"trader", "east to the hedge; Touch on the square two east opens a trader",
     {{"hedge", "33,76"}, {"touch_target", "35,76"}, {"opens", "merchant"}}},
    {"trader2", "the square north of that the other trader",
     {{"hedge", "33,76"}, {"touch_target", "35,75"}, {"opens", "merchant"}}},
    {"crate", "the hedge square one east an old crate",
     {{"hedge", "33,76"}, {"touch_target", "34,76"}, {"opens", "chest"}}},
    {"lock",
     "from the hedge east of the start, walk north to square 33, 70; Touch on the hedge square east shows the lock",
     {{"stand", "33,70"}, {"touch_target", "34,70"}, {"opens", "lock"}}},
    {"chest", "the iron chest, the hedge square below the door (Touch from 33, 71)",
     {{"stand", "33,71"}, {"touch_target", "34,71"}, {"opens", "lock"}}},
    {"inn", "west along the start's row (row 76), the Wayside Inn at the row's west end (11, 76); Touch a door",
     {{"stopped", "12,76"}, {"touch_target", "11,76"}, {"opens", "question"}}},
    {"wolves", "north along the path to row 27, east along the row to x 40, then north through the pen's gate",
     {{"below_the_gate", "40,27"}, {"battle", "1"}}},
    {"clearing",
     "north to row 65, west until the pond stops the party, north to row 62 and three squares east; "
     "west along the clearing's path: map 300 beside the way in (19, 62)",
     {{"row_62", "17,62"}, {"squares_east", "3"}, {"map", "301"}, {"back", "300 19,62 3"}, {"errors", "0"}}},
    {"steps",
     "Up and Left to map 302, Tab shows the automap; Down until the wall behind stops the party, Alt and Left: "
     "map 300 (29, 73)",
     {{"down", "302 10,10 3"},
      {"automap", "1"},
      {"back", "11,10"},
      {"up", "300 29,73 1"},
      {"is_3d", "0"},
      {"errors", "0"}}},
};

TEST(PlayWays, EveryWayOfTheReadmeLeadsWhereItSays) {
    kx_play_run::GameDir dir;
    ASSERT_TRUE(dir.ready());
    for (const Way& w : kWays) {
        SCOPED_TRACE(std::string(w.scenario) + ": " + w.readme);
        const auto r = dir.run(kProg, std::string(w.scenario) + " seed=1 watchdog=20000");
        EXPECT_TRUE(r.ok()) << r.log();
        for (const Expected& e : w.reports) EXPECT_EQ(r.value(e.key), e.value) << e.key;
    }
}

}  // namespace
