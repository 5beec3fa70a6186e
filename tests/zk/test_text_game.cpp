// The text library in the whole process: prog_text_game prints a table of
// texts into the game's screen, one per key typed, and compares the picture
// read back from the renderer with the reference renderer's.
#include <gtest/gtest.h>

#include "support/build_paths.h"
#include "support/child_process.h"

TEST(TextGame, EachKeyPrintsTheNextTextAsTheReferenceDrawsIt) {
    const auto r = child_process::run(std::string(kx_build::test_bin_dir()) + "/prog_text_game", "");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "centred with rules\nright-aligned\nprint area with paper\nsaved background restored\n")
        << r.err;
}
