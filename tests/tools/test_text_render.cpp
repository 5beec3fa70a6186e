// text_render draws a text as the game draws it: the tool, run on a game
// directory with the project's fonts, gives the pixels that TEXT_Print of the
// same text in the same style leaves on a page in this process, and nothing
// where the print left the page alone.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/build_paths.h"
#include "support/font_fixture.h"
#include "zk/opm.h"
#include "zk/text.h"

namespace {

constexpr int W = 360, H = 40;
// The page's own colours: none of them is an ink table colour.
uint8_t Background(int x, int y) { return uint8_t(16 + (x / 3 + y) % 8); }

struct Case {
    uint8_t font, style;
    uint16_t ink, shadow;
    const char* text;
};

struct Pgm {
    int width = -1, height = -1;
    std::vector<int> pixels;  // -1 nothing drawn, else the palette index
};

bool Read_pgm(const std::string& path, Pgm* out) {
    std::ifstream f(path, std::ios::binary);
    std::string magic;
    int maxval = 0;
    if (!(f >> magic >> out->width >> out->height >> maxval) || magic != "P5" || maxval != 256) return false;
    f.get();
    for (int i = 0; i < out->width * out->height; i++) {
        const int hi = f.get(), lo = f.get();
        if (lo < 0) return false;
        out->pixels.push_back((hi << 8 | lo) - 1);
    }
    return true;
}

// The print's records in game memory (the fixture object is not).
OPM page_;
TextStyle style_;
char text_[128];

class TextRender : public font_fixture::Fonts {
protected:

    void SetUp() override {
        Fonts::SetUp();
        ASSERT_EQ(OPM_New(W, H, 1, Game_ToGame(&page_), 0), 1);
    }
    void TearDown() override {
        OPM_Del(Game_ToGame(&page_));
        Fonts::TearDown();
    }

    // The tool's exit code for the case, its picture in *out.
    int Tool(const Case& c, Pgm* out) {
        const std::string pgm = host("drawn.pgm");
        std::ostringstream cmd;
        cmd << "'" << kx_build::text_render() << "' '" << host("") << "' " << int(c.font) << " " << int(c.style) << " " << c.ink
            << " " << (c.shadow == TEXT_NO_SHADOW ? -1 : int(c.shadow)) << " '" << c.text << "' '" << pgm
            << "' 2>/dev/null";
        const int status = std::system(cmd.str().c_str());
        const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (code == 0) {
            EXPECT_TRUE(Read_pgm(pgm, out)) << c.text;
        }
        return code;
    }

    // The page after TEXT_Print of the case at (x, y) on the background.
    std::vector<uint8_t> Printed(const Case& c, int x, int y) {
        uint8_t* px = Game_ToHostAs<uint8_t>(page_.data);
        for (int j = 0; j < H; j++)
            for (int i = 0; i < W; i++) px[j * W + i] = Background(i, j);
        style_ = TextStyle{c.ink, c.shadow, TEXT_NO_PAPER, Game_ToGame(c.font ? &TEXT_Font1 : &TEXT_Font0),
                           TEXT_LEFT, c.style};
        std::snprintf(text_, sizeof text_, "%s", c.text);
        TEXT_PushStyle(Game_ToGame(&style_));
        TEXT_Print(Game_ToGame(&page_), int16_t(x), int16_t(y), Game_ToGame(text_));
        TEXT_PopStyle();
        return std::vector<uint8_t>(px, px + W * H);
    }
};

TEST_F(TextRender, ToolDrawsWhatThePrintDraws) {
    const Case cases[] = {
        {0, TEXT_NORS, 2, TEXT_NO_SHADOW, "Nothing to see."},
        {0, TEXT_NORS, 1, 0, "Talk Touch Examine"},
        {1, TEXT_FAT, 3, 0, "Gold 1998"},
        {0, TEXT_HIGH, 4, TEXT_NO_SHADOW, "AVATAR Tower"},
        {1, TEXT_FAHI, 8, 2, "OK"},
        {0, TEXT_BIG, 5, 1, "Yes"},
    };
    for (const Case& c : cases) {
        Pgm tool;
        ASSERT_EQ(Tool(c, &tool), 0) << c.text;
        ASSERT_GT(tool.width, 0) << c.text;
        const std::vector<uint8_t> page = Printed(c, 41, 9);
        // The print's box on the page: where it changed the background.
        int x0 = W, y0 = H, x1 = -1, y1 = -1;
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++)
                if (page[y * W + x] != Background(x, y))
                    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        ASSERT_EQ(tool.width, x1 - x0 + 1) << c.text;
        ASSERT_EQ(tool.height, y1 - y0 + 1) << c.text;
        int differ = 0;
        for (int y = 0; y < tool.height; y++)
            for (int x = 0; x < tool.width; x++) {
                const int t = tool.pixels[size_t(y * tool.width + x)];
                const uint8_t p = page[(y0 + y) * W + x0 + x];
                differ += t < 0 ? p != Background(x0 + x, y0 + y) : p != t;
            }
        EXPECT_EQ(differ, 0) << c.text;
    }
}

TEST_F(TextRender, ToolRefusesWhatNoPrintTakes) {
    Pgm tool;
    EXPECT_EQ(Tool({0, 5, 2, TEXT_NO_SHADOW, "x"}, &tool), 2);
    EXPECT_EQ(Tool({0, TEXT_NORS, 9, TEXT_NO_SHADOW, "x"}, &tool), 2);
    EXPECT_EQ(Tool({2, TEXT_NORS, 2, TEXT_NO_SHADOW, "x"}, &tool), 2);
    // Nothing drawn: an empty picture, not a failure.
    ASSERT_EQ(Tool({0, TEXT_NORS, 2, TEXT_NO_SHADOW, " "}, &tool), 0);
    EXPECT_EQ(tool.width * tool.height, 0);
}

TEST(TextRenderDirectory, ToolFailsWithoutFonts) {
    const int status = std::system((std::string("'") + kx_build::text_render() + "' /nonexistent/dir 0 0 2 -1 x /dev/null 2>/dev/null").c_str());
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1);
}

}  // namespace
