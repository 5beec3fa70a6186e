// The condition healer's list entries as drawn: the label two pixels right
// of and one below the entry, in ink 6 when refused, else ink 1.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "src/gametext.h"
#include "src/places.h"
#include "src/ui/control.h"
#include "ui/widget_fixture.h"
#include "zk/text.h"

namespace {

class PlaceLists : public widgets::Widgets {};

// The first column and row holding a pixel other than the background 0, and
// the colours seen.
struct Drawn {
    int left = 1000, top = 1000;
    std::vector<uint8_t> colours;
};
Drawn drawn(const widgets::Scratch& s, int w, int h) {
    Drawn d;
    const std::vector<uint8_t> px = s.pixels();
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            if (uint8_t c = px[size_t(y * w + x)]) {
                d.left = std::min(d.left, x), d.top = std::min(d.top, y);
                if (std::find(d.colours.begin(), d.colours.end(), c) == d.colours.end()) d.colours.push_back(c);
            }
    return d;
}

TEST_F(PlaceLists, ACureEntryPrintsItsConditionInTheInkOfItsState) {
    static const char kLabel[] = "Diseased";
    static UiObject entry{};
    entry.window_x = 10;
    entry.window_y = 3;
    SystemTextTable[611] = Game_ToGame(kLabel);
    widgets::Scratch offered(120, 16, 0), refused(120, 16, 0);
    Draw_cure_entry(offered.addr(), Game_ToGame(&entry), 2, 0, 0);
    EXPECT_EQ(TEXT_DefaultStyle.ink, 1);
    Draw_cure_entry(refused.addr(), Game_ToGame(&entry), 2, 0, 1);
    EXPECT_EQ(TEXT_DefaultStyle.ink, 6);
    const Drawn a = drawn(offered, 120, 16), b = drawn(refused, 120, 16);
    EXPECT_GE(a.left, 12);
    EXPECT_GE(a.top, 4);
    EXPECT_LT(a.left, 20);
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.top, b.top);
    EXPECT_NE(a.colours, b.colours) << "the two inks";
    TEXT_SetDefaultInk(1);
}

}  // namespace
