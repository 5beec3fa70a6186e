// The spell list window in the headless test game: its size by the number of
// known spells, the lines as drawn (strength bar, casts, inks), the
// descriptions and clicks on the status line, choosing and closing.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "party_fixture.h"
#include "src/combat/combat.h"
#include "src/debug.h"
#include "src/magic.h"
#include "src/map/map.h"
#include "src/spell_list_window.h"
#include "src/ui/scrollbar.h"
#include "src/prtlogic.h"
#include "zk/dsa.h"
#include "ui/menu_list_fixture.h"

namespace {

using menu_list::colours_in;
using menu_list::kInk1;
using menu_list::kInk6;
using menu_list::screen_at;
using menu_list::status_texts;
using party_test::Record;

// Class 0's spells that have handlers, in list order.
const uint16_t kClass0[] = {1, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15, 20};

struct Snapshot {
    bool taken = false;
    UiObject window{};
    SpellListWindow record{};
    std::vector<UiObject> lines;
    UiScrollBar bar{};
};
Snapshot g_snap;

uint16_t spell_window() {
    const uint32_t cls = Spell_list_window_class();
    for (uint16_t h = 1; h <= UI_MAX_OBJECTS; h++)
        if (const UiObject* o = UI_Object(h); o && o->ui_class == cls) return h;
    return 0;
}

void snapshot() {
    const uint16_t w = spell_window();
    if (!w || g_snap.taken) return;
    g_snap.taken = true;
    g_snap.window = *UI_Object(w);
    g_snap.record = *Game_ToHostAs<SpellListWindow>(Object_pool.table[w]);
    for (uint16_t h = g_snap.window.child; h; h = UI_Object(h)->next) {
        if (h == g_snap.record.scroll_bar) g_snap.bar = *Game_ToHostAs<UiScrollBar>(Object_pool.table[h]);
        else g_snap.lines.push_back(*UI_Object(h));
    }
}

class SpellList : public menu_list::Fixture {
protected:
    void SetUp() override {
        std::vector<std::pair<int, std::string>> texts = {
            {TEXT_SPELL_NOT_HERE, "Not here"},
            {TEXT_SPELL_COST, "Cost %u"},
            {TEXT_SPELL_UNAFFORDABLE, "Too dear"},
            {TEXT_SPELL_COST_AND_LIFE, "Cost %u and %u LP %u"},
        };
        for (uint16_t n : kClass0) texts.push_back({SPELL_NAME_TEXT_BASE + n, "Spell"});
        start(texts);
        std::string data(SPELL_DATA_SIZE, '\0');
        for (uint16_t n = 1; n <= MAX_SPELL_NUMBER; n++) {
            data[(n - 1) * SPELL_RECORD_SIZE] = char(0xFF);  // everywhere
            data[(n - 1) * SPELL_RECORD_SIZE + 1] = 1;       // cost 1
        }
        spell_data = data;
        g_snap = Snapshot{};
        UI_refresh_hook = &snapshot;
        DebugSwitch = 0;
        In_combat = 0;
        MapInfo.environment = 0;
        SpellRequest = SpellRequestRecord{};
    }
    void TearDown() override {
        UI_refresh_hook = nullptr;
        if (Spell_data_handle) MEM_FreeMemory(Spell_data_handle);
        Spell_data_handle = 0;
        if (caster) MEM_FreeMemory(caster);
        caster = 0;
        In_combat = 0;
        SpellRequest = SpellRequestRecord{};
        Fixture::TearDown();
    }

    // Spell (class 0, n): castable where `locations` says, for `cost`.
    void spell(uint16_t n, uint8_t locations, uint8_t cost) {
        spell_data[(n - 1) * SPELL_RECORD_SIZE] = char(locations);
        spell_data[(n - 1) * SPELL_RECORD_SIZE + 1] = char(cost);
    }

    // A caster of class 0 who knows the spells, each at its strength.
    void make_caster(const std::vector<std::pair<uint16_t, uint16_t>>& known, uint16_t points, uint16_t life = 50) {
        Spell_data_handle = handle_with(spell_data);
        Record r = party_test::character_record();
        r.u8(4, 1).u16(202, life).u16(204, life).u16(208, points).u16(210, 999);
        r.u16(42 + 8 * 4, 100).u16(42 + 8 * 4 + 2, 100);
        uint32_t mask = 0;
        for (const auto& [n, strength] : known) {
            mask |= 1u << n;
            r.u16(320 + 2 * n, strength);
        }
        r.u32(242, mask);
        caster = handle_with(std::string(r.bytes.begin(), r.bytes.end()));
    }

    static int line_y(int i) { return 12 + 13 * i; }

    std::string spell_data;
    uint32_t caster = 0;
};

// 10 spells: 219 x 156 without a bar; 11: 230 x 156 with a bar; 1: 219 x
// 39; centred; a right click outside the lines closes without a choice.
TEST_F(SpellList, SizeByTheNumberOfSpellsAndRightClickChoosesNothing) {
    struct Case {
        size_t spells;
        uint16_t width, height;
        bool bar;
        size_t lines;
    };
    for (const Case& c : {Case{10, 219, 156, false, 10}, Case{11, 230, 156, true, 10}, Case{1, 219, 39, false, 1}}) {
        SCOPED_TRACE(c.spells);
        std::vector<std::pair<uint16_t, uint16_t>> known;
        for (size_t i = 0; i < c.spells; i++) known.push_back({kClass0[i], 5000});
        if (caster) MEM_FreeMemory(caster);
        if (Spell_data_handle) MEM_FreeMemory(Spell_data_handle);
        make_caster(known, 20);
        g_snap = Snapshot{};
        const int wx = (360 - c.width) / 2, wy = (240 - c.height) / 2;
        const uint32_t t = game.ticks();
        game.move(t + 4, wx + 6, wy + c.height - 6);
        game.press(t + 6, SDL_BUTTON_RIGHT);
        game.release(t + 8, SDL_BUTTON_RIGHT);
        SpellRequest.Class = SpellRequest.Number = 7;
        EXPECT_EQ(Choose_spell_from_list(caster), 0);
        EXPECT_EQ(+SpellRequest.Class, 0xFFFF);
        EXPECT_EQ(+SpellRequest.Number, 0xFFFF);
        ASSERT_TRUE(g_snap.taken);
        EXPECT_EQ(+g_snap.window.width, +c.width);
        EXPECT_EQ(+g_snap.window.height, +c.height);
        EXPECT_EQ(+g_snap.window.x, wx);
        EXPECT_EQ(+g_snap.window.y, wy);
        EXPECT_EQ(+g_snap.record.init.count, +c.spells);
        EXPECT_EQ(g_snap.record.scroll_bar != 0, +c.bar);
        if (c.bar) {
            EXPECT_EQ(+g_snap.bar.header.window_x, 210);
            EXPECT_EQ(+g_snap.bar.header.window_y, 12);
            EXPECT_EQ(+g_snap.bar.header.width, 6);
            EXPECT_EQ(+g_snap.bar.header.height, 129);
            EXPECT_EQ(+g_snap.bar.total, 11);
            EXPECT_EQ(+g_snap.bar.visible, 10);
        }
        ASSERT_EQ(g_snap.lines.size(), c.lines);
        for (size_t i = 0; i < c.lines; i++) {
            EXPECT_EQ(+g_snap.lines[i].window_x, 13);
            EXPECT_EQ(+g_snap.lines[i].window_y, line_y(int(i)));
            EXPECT_EQ(+g_snap.lines[i].width, 192);
            EXPECT_EQ(+g_snap.lines[i].height, 12);
        }
        EXPECT_EQ(spell_window(), 0);
        EXPECT_EQ(Module_depth, 0);
    }
}

// Eleven spells: with the bar dragged to its end the last line shows the
// eleventh spell, and a click on it chooses that one.
TEST_F(SpellList, ScrolledLinesShowTheLaterSpells) {
    std::vector<std::pair<uint16_t, uint16_t>> known;
    for (size_t i = 0; i < 11; i++) known.push_back({kClass0[i], 5000});
    make_caster(known, 20);
    const int wx = (360 - 230) / 2, wy = (240 - 156) / 2;
    const uint32_t t = game.ticks();
    game.move(t + 4, wx + 212, wy + 12 + 5);
    game.press(t + 6);
    game.move(t + 8, wx + 212, wy + 12 + 125);
    game.release(t + 10);
    game.move(t + 14, wx + 13 + 20, wy + line_y(9) + 5);
    game.press(t + 16);
    game.release(t + 18);
    EXPECT_EQ(Choose_spell_from_list(caster), 1);
    EXPECT_EQ(+SpellRequest.Class, 0);
    EXPECT_EQ(+SpellRequest.Number, kClass0[10]);
}

// A caster who knows nothing of his classes gets no window.
TEST_F(SpellList, NoKnownSpellNoWindow) {
    make_caster({}, 20);
    EXPECT_EQ(Choose_spell_from_list(caster), 0);
    EXPECT_EQ(+SpellRequest.Class, 0xFFFF);
    EXPECT_FALSE(g_snap.taken);
    EXPECT_EQ(Module_depth, 0);

    // A window the full pool refuses leaves no window module pushed behind it.
    MEM_FreeMemory(caster);
    MEM_FreeMemory(Spell_data_handle);
    make_caster({{kClass0[0], 5000}}, 20);
    const std::vector<uint16_t> taken = fill_pool();
    EXPECT_EQ(Choose_spell_from_list(caster), 0);
    EXPECT_EQ(Module_depth, 0);
    free_pool(taken);
}

// What a line shows, read back from the frame.
struct LineLook {
    int filled;  // bar pixels in the full colours
    bool name_ink6, count_ink1, count_ink6;
};
LineLook look_of(const std::vector<uint8_t>& frame, int lx, int ly) {
    auto at = [&](int x, int y) { return frame[size_t(y * 360 + x)]; };
    LineLook l{};
    const uint8_t full[4] = {207, 206, 206, 205}, empty[4] = {0, 201, 201, 200};
    for (int c = 0; c < 50; c++) {
        bool is_full = true, is_empty = true;
        for (int r = 0; r < 4; r++) {
            const uint8_t v = at(lx + 122 + c, ly + 4 + r);
            is_full = is_full && v == full[r];
            is_empty = is_empty && (r == 0 || v == empty[r]);
        }
        EXPECT_TRUE(is_full != is_empty) << "bar column " << c;
        if (is_full) l.filled++;
    }
    auto has = [&](int x, int w, const std::set<uint8_t>& ink) {
        for (int y = ly + 2; y < ly + 10; y++)
            for (int x0 = x; x0 < x + w; x0++)
                if (ink.count(at(x0, y))) return true;
        return false;
    };
    l.name_ink6 = has(lx + 2, 100, kInk6) && !has(lx + 2, 100, kInk1);
    l.count_ink1 = has(lx + 174, 16, kInk1);
    l.count_ink6 = has(lx + 174, 16, kInk6);
    return l;
}

// The status line got the texts in this order (others may come between:
// a line is described again whenever the pointer comes back to it).
bool shown_in_order(const std::vector<std::string>& expected) {
    size_t k = 0;
    for (const std::string& t : status_texts)
        if (k < expected.size() && t == expected[k]) k++;
    return k == expected.size();
}

std::vector<uint8_t> g_frame;
void snapshot_with_frame() {
    const bool before = g_snap.taken;
    snapshot();
    if (before || !g_snap.taken) return;
    const OPM* s = Game_ToHostAs<OPM>(DSA_Screen.map);
    const uint8_t* d = Game_ToHostAs<uint8_t>(s->data);
    g_frame.assign(d, d + 360 * 240);
}

// In combat, with 5000 spell points: strength 150 shows 1 % (an empty bar),
// 10000 a full bar and 3000 fifteen pixels; 5000 points at cost 1 show 999
// in ink 1; a spell without the combat bit has its name in ink 6 and no
// count. Touching a castable spell describes its cost (424); clicking the
// one that does not work here says 423 and keeps the window open.
TEST_F(SpellList, CombatLinesAsDrawn) {
    In_combat = 1;
    spell(1, 1u << CAST_LOCATION_COMBAT, 1);
    spell(4, 1u << CAST_LOCATION_COMBAT, 1);
    spell(5, 1, 1);
    make_caster({{1, 150}, {4, 10000}, {5, 3000}}, 5000);
    UI_refresh_hook = &snapshot_with_frame;
    g_frame.clear();
    const int wx = (360 - 219) / 2, wy = (240 - (13 * 3 + 26)) / 2, lx = wx + 13;
    const uint32_t t = game.ticks();
    game.move(t + 4, lx + 20, wy + line_y(0) + 5);
    game.move(t + 8, lx + 20, wy + line_y(2) + 5);
    game.press(t + 10);
    game.release(t + 12);
    game.move(t + 16, wx + 4, wy + 4);
    game.press(t + 18, SDL_BUTTON_RIGHT);
    game.release(t + 20, SDL_BUTTON_RIGHT);
    EXPECT_EQ(Choose_spell_from_list(caster), 0);
    ASSERT_EQ(g_frame.size(), 360u * 240u);
    struct Expected {
        int filled;
        bool name_ink6, count_ink1, count_ink6;
    };
    const Expected expected[3] = {{0, false, true, false}, {50, false, true, false}, {15, true, false, false}};
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        const LineLook l = look_of(g_frame, lx, wy + line_y(i));
        EXPECT_EQ(+l.filled, +expected[i].filled);
        EXPECT_EQ(+l.name_ink6, +expected[i].name_ink6);
        EXPECT_EQ(+l.count_ink1, +expected[i].count_ink1);
        EXPECT_EQ(+l.count_ink6, +expected[i].count_ink6);
    }
    EXPECT_EQ(+g_snap.record.init.count, 3);
    EXPECT_TRUE(shown_in_order({"Cost 1", "Not here"}));
    EXPECT_EQ(std::count(status_texts.begin(), status_texts.end(), "Not here"), 1);
}

// With 5 spell points: a spell of cost 9 takes 2 life points (count 1 in ink
// 6; described by 427 with the cost and the life points, a third directive
// left as written); one of cost 200 cannot be paid (426 on a click, the
// window stays); clicking the life-point spell chooses it.
TEST_F(SpellList, LifePointSpellIsChosen) {
    spell(6, 1, 9);
    spell(7, 1, 200);
    make_caster({{6, 5000}, {7, 5000}}, 5);
    UI_refresh_hook = &snapshot_with_frame;
    g_frame.clear();
    const int wx = (360 - 219) / 2, wy = (240 - (13 * 2 + 26)) / 2, lx = wx + 13;
    const uint32_t t = game.ticks();
    game.move(t + 4, lx + 20, wy + line_y(0) + 5);
    game.move(t + 8, lx + 20, wy + line_y(1) + 5);
    game.press(t + 10);
    game.release(t + 12);
    game.move(t + 16, lx + 20, wy + line_y(0) + 5);
    game.press(t + 18);
    game.release(t + 20);
    SpellRequest.Class = SpellRequest.Number = 0xFFFF;
    EXPECT_EQ(Choose_spell_from_list(caster), 1);
    EXPECT_EQ(+SpellRequest.Class, 0);
    EXPECT_EQ(+SpellRequest.Number, 6);
    ASSERT_EQ(g_frame.size(), 360u * 240u);
    const LineLook l = look_of(g_frame, lx, wy + line_y(0));
    EXPECT_EQ(+l.filled, 25);
    EXPECT_FALSE(l.count_ink1);
    EXPECT_TRUE(l.count_ink6);
    EXPECT_TRUE(shown_in_order({"Cost 9 and 2 LP %u", "Cost 200", "Too dear"}));
    EXPECT_EQ(spell_window(), 0);
    EXPECT_EQ(Module_depth, 0);
}

}  // namespace
