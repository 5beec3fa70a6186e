// Test fixture for everything that prints: the project's own 8x8 font as the
// glyph images of FONTS0.XLD (sub-file 1 font 0, sub-file 2 font 1), written
// into a temporary game directory, loaded and prepared as the interface's
// start-up does, with the text library's stacks at their base.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "src/data_loaders.h"
#include "src/data_fixture.h"
#include "support/font_images.h"
#include "zk/text.h"

namespace font_fixture {

class Fonts : public data_test::DataDir {
protected:
    uint32_t font_handles[2] = {0, 0};

    void SetUp() override {
        DataDir::SetUp();
        put_library("XLDLIBS/FONTS0.XLD", {images(0), images(1)});
        mount();
        for (int f = 0; f < 2; f++) {
            font_handles[f] = Load_subfile(15, uint16_t(f + 1));
            ASSERT_NE(font_handles[f], 0u);
        }
        install_handles(font_handles[0], font_handles[1]);
        ASSERT_TRUE(data_test::error_lines().empty());
    }

    void TearDown() override {
        install_handles(0, 0);
        for (uint32_t& h : font_handles)
            if (h) MEM_FreeMemory(h), h = 0;
        DataDir::TearDown();
    }

    // What the interface start-up does with the two font handles.
    static void install_handles(uint32_t font0, uint32_t font1) {
        TEXT_InitFonts();
        for (int s = 0; s < 5; s++) {
            TEXT_FontStyles[0][s].glyph_handle = font0;
            TEXT_FontStyles[1][s].glyph_handle = font1;
        }
        TEXT_PrepareFont(Game_ToGame(&TEXT_Font0));
        TEXT_PrepareFont(Game_ToGame(&TEXT_Font1));
        TEXT_SetDefaultInk(2);
        TEXT_DefaultStyle = TextStyle{2, 0, TEXT_NO_PAPER, Game_ToGame(&TEXT_Font0), TEXT_JUSTIFIED, TEXT_NORS};
        TEXT_ResetStyleStack();
        ScreenPrintArea = PrintArea{3, 3, 354, 234};
        TEXT_ResetPA();
    }
};

}  // namespace font_fixture
