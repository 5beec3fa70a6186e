// The list selection requester in the headless test game: layout, the
// scroll bar beyond ten candidates, unavailable candidates, choosing and
// closing.
#include <gtest/gtest.h>

#include <vector>

#include "menu_list_fixture.h"
#include "src/ui/selwin.h"
#include "src/ui/scrollbar.h"

namespace {

using menu_list::status_texts;

char g_title[] = "Pick";

struct Drawn {
    uint16_t candidate;
    uint16_t unavailable;
    int16_t y;  // the entry's window y
};
std::vector<Drawn> g_drawn;
std::vector<uint16_t> g_tested;

void draw_candidate(uint32_t map, uint32_t entry, uint16_t candidate, uint32_t user_value, uint16_t unavailable) {
    EXPECT_EQ(user_value, 0xABCDu);
    EXPECT_NE(map, 0u);
    g_drawn.push_back({candidate, unavailable, Game_ToHostAs<UiObject>(entry)->window_y});
}

// Leaves out candidate 3; candidate 5 cannot be chosen (system text 188).
uint16_t test_candidate(uint16_t candidate, uint32_t user_value) {
    EXPECT_EQ(user_value, 0xABCDu);
    g_tested.push_back(candidate);
    if (candidate == 3) return 0xFFFF;
    return candidate == 5 ? 188 : 0;
}

uint16_t leave_all_out(uint16_t, uint32_t) { return 0xFFFF; }

struct Snapshot {
    bool taken = false;
    UiObject window{};
    ListWindow record{};
    std::vector<UiObject> entries;
    UiScrollBar bar{};
};
Snapshot g_snap;

uint16_t list_window() {
    const uint32_t cls = List_window_class();
    for (uint16_t h = 1; h <= UI_MAX_OBJECTS; h++)
        if (const UiObject* o = UI_Object(h); o && o->ui_class == cls) return h;
    return 0;
}

void snapshot() {
    const uint16_t w = list_window();
    if (!w || g_snap.taken) return;
    g_snap.taken = true;
    g_snap.window = *UI_Object(w);
    g_snap.record = *Game_ToHostAs<ListWindow>(Object_pool.table[w]);
    for (uint16_t h = g_snap.window.child; h; h = UI_Object(h)->next) {
        if (h == g_snap.record.scroll_bar) g_snap.bar = *Game_ToHostAs<UiScrollBar>(Object_pool.table[h]);
        else g_snap.entries.push_back(*UI_Object(h));
    }
}

class ListSelection : public menu_list::Fixture {
protected:
    void SetUp() override {
        start({{188, "Not for you"}});
        g_drawn.clear();
        g_tested.clear();
        g_snap = Snapshot{};
        UI_refresh_hook = &snapshot;
    }
    void TearDown() override {
        UI_refresh_hook = nullptr;
        Fixture::TearDown();
    }
    uint16_t select(uint32_t test, uint16_t count) {
        return Select_from_list(Game_ToGame(g_title), test, Game_RoutineId(&draw_candidate), count, 100, 10, 0xABCD);
    }
};

// Eleven kept of twelve: a bar and ten entries; at the bar's last position
// the entries show the 2nd to the 11th kept candidate; the unavailable one
// only shows its text; a choosable one is the answer.
TEST_F(ListSelection, ScrollsRefusesAndChooses) {
    const int wx = (360 - 138) / 2, wy = (192 - 150) / 2;
    // The bar: 109 pixels for 11 rows, 9 a row, slider 100.
    game.move(4, wx + 118 + 2, wy + 12 + 5);
    game.press(6);
    game.move(8, wx + 118 + 2, wy + 12 + 40);
    game.release(10);
    const int x = wx + 13 + 20;
    auto entry_y = [&](int j) { return wy + 12 + j * 11 + 5; };
    game.move(14, x, entry_y(3));  // candidate 5
    game.press(16);
    game.release(18);
    game.move(22, x, entry_y(5));  // candidate 7
    game.press(24);
    game.release(26);
    const uint16_t r = select(Game_RoutineId(&test_candidate), 12);
    EXPECT_EQ(r, 7);

    EXPECT_EQ(g_tested.size(), 12u);
    ASSERT_TRUE(g_snap.taken);
    EXPECT_EQ(+g_snap.window.width, 138);
    EXPECT_EQ(+g_snap.window.height, 150);
    EXPECT_EQ(+g_snap.window.x, wx);
    EXPECT_EQ(+g_snap.window.y, wy);
    EXPECT_EQ(+g_snap.record.count, 11);
    ASSERT_NE(+g_snap.record.scroll_bar, 0);
    EXPECT_EQ(+g_snap.bar.header.window_x, 118);
    EXPECT_EQ(+g_snap.bar.header.window_y, 12);
    EXPECT_EQ(+g_snap.bar.header.height, 109);
    EXPECT_EQ(+g_snap.bar.total, 11);
    EXPECT_EQ(+g_snap.bar.visible, 10);
    ASSERT_EQ(g_snap.entries.size(), 10u);
    for (int j = 0; j < 10; j++) {
        EXPECT_EQ(+g_snap.entries[size_t(j)].window_x, 13);
        EXPECT_EQ(+g_snap.entries[size_t(j)].window_y, 12 + j * 11);
        EXPECT_EQ(+g_snap.entries[size_t(j)].width, 100);
        EXPECT_EQ(+g_snap.entries[size_t(j)].height, 10);
    }
    bool unavailable_5 = false;
    for (const Drawn& d : g_drawn) {
        if (d.candidate == 5) unavailable_5 = d.unavailable == 1;
        else EXPECT_EQ(d.unavailable, 0) << d.candidate;
    }
    EXPECT_TRUE(unavailable_5);
    // Each entry row as drawn last: after the drag, the 2nd to 11th kept.
    std::vector<uint16_t> by_row(10, 0xFFFF);
    for (const Drawn& d : g_drawn)
        if (d.y >= 12 && (d.y - 12) % 11 == 0 && (d.y - 12) / 11 < 10) by_row[size_t((d.y - 12) / 11)] = d.candidate;
    EXPECT_EQ(by_row, (std::vector<uint16_t>{1, 2, 4, 5, 6, 7, 8, 9, 10, 11}));
    EXPECT_EQ(std::count(status_texts.begin(), status_texts.end(), "Not for you"), 1);
    EXPECT_EQ(list_window(), 0);
    EXPECT_EQ(Module_depth, 0);
}

// Three candidates: no bar, (lh + 1) x 3 + 26 + 14 high; a right click on an
// entry closes the requester without a choice.
TEST_F(ListSelection, RightClickChoosesNothing) {
    const int wy = (192 - 73) / 2;
    game.move(4, (360 - 127) / 2 + 30, wy + 12 + 11 + 5);
    game.press(6, SDL_BUTTON_RIGHT);
    game.release(8, SDL_BUTTON_RIGHT);
    EXPECT_EQ(select(0, 3), 0xFFFF);
    ASSERT_TRUE(g_snap.taken);
    EXPECT_EQ(+g_snap.window.width, 127);
    EXPECT_EQ(+g_snap.window.height, 73);
    EXPECT_EQ(+g_snap.record.scroll_bar, 0);
    EXPECT_EQ(+g_snap.entries.size(), 3u);
    EXPECT_EQ(list_window(), 0);
    EXPECT_EQ(Module_depth, 0);
}

// 150 candidates keep the first 100; none kept: no window at all.
TEST_F(ListSelection, KeepsAtMostOneHundredAndNeedsOne) {
    game.move(4, 180, 96);
    game.press(6, SDL_BUTTON_RIGHT);
    game.release(8, SDL_BUTTON_RIGHT);
    EXPECT_EQ(select(0, 150), 0xFFFF);
    ASSERT_TRUE(g_snap.taken);
    EXPECT_EQ(+g_snap.record.count, 100);
    EXPECT_EQ(+g_snap.bar.total, 100);
    for (const Drawn& d : g_drawn) EXPECT_LT(d.candidate, 100);

    g_snap = Snapshot{};
    const uint32_t pushes = Refused_module_pushes;
    EXPECT_EQ(select(Game_RoutineId(&leave_all_out), 5), 0xFFFF);
    EXPECT_FALSE(g_snap.taken);
    EXPECT_EQ(Module_depth, 0);
    EXPECT_EQ(Refused_module_pushes, pushes);
}

// A window the full pool refuses leaves no window module pushed behind it.
TEST_F(ListSelection, ARefusedWindowLeavesNoModule) {
    const std::vector<uint16_t> taken = fill_pool();
    EXPECT_EQ(select(0, 5), 0xFFFF);
    EXPECT_EQ(Module_depth, 0);
    free_pool(taken);
}

}  // namespace
