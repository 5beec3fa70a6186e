// The seeded random player (prog_play_random.cpp) on fresh demo directories:
// a few short runs, each input taken by the game, no error entry, the party
// never stuck on a map; and the same seed plays the same game.
#include <gtest/gtest.h>

#include <string>

#include "support/kx_play_run.h"

namespace {

const char kProg[] = "prog_play_random";

std::string run_words(uint32_t seed, uint32_t inputs) {
    return "random seed=" + std::to_string(seed) + " inputs=" + std::to_string(inputs) + " nosound";
}

TEST(PlayRandom, SeededRunsTakeEveryInputWithoutAFault) {
    for (uint32_t seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(seed);
        kx_play_run::GameDir dir;
        ASSERT_TRUE(dir.ready());
        const auto r = dir.run(kProg, run_words(seed, 250), 400);
        EXPECT_TRUE(r.ok()) << r.log();
        // Unless the random clicks chose the main menu's Quit.
        if (r.value("game_quit").empty()) {
            EXPECT_EQ(r.value("inputs"), "250") << r.log();
        }
        EXPECT_FALSE(dir.exists("ERROR.LOG"));
        std::printf("seed %u: screens %s, ticks %s\n", seed, r.value("screens").c_str(), r.value("ticks").c_str());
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

}  // namespace
