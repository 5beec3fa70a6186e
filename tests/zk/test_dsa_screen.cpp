// The screen library in the whole process: prog_dsa opens the game's screen,
// draws, copies and flips, and compares the frame buffer and the presented
// picture with the screen pixel map.
#include <gtest/gtest.h>

#include "support/build_paths.h"
#include "support/child_process.h"

namespace {

child_process::Result run(const char* mode) {
    return child_process::run(std::string(kx_build::test_bin_dir()) + "/prog_dsa", mode);
}

TEST(DsaScreen, TwoPageScreenCopiesFlipsAndShowsThePixelMap) {
    const auto r = run("twopage");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "page 1 shown\npage 0 shown\n") << r.err;
}

TEST(DsaScreen, OnePageScreenCarriesThePointerInItsCopies) {
    const auto r = run("onepage");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "one page shown\n") << r.err;
}

}  // namespace
