// Pop-up menus in the headless test game: measuring, placement, drawing and
// choosing, opened by a scripted right click.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "menu_list_fixture.h"
#include "src/ui/highlight.h"
#include "src/ui/popup.h"
#include "zk/text.h"

namespace {

using menu_list::status_texts;

char g_title[] = "Things";
PopupMenuEntry g_entries[25];
PopupMenu g_menu;

struct Seen {
    uint32_t user_value;
    uint32_t entry;
    bool window_open;
};
std::vector<Seen> g_calls;
bool g_disable_first = false;
int g_prepares = 0;

// The pop-up window's handle, 0 when none is open.
uint16_t popup_window() {
    const uint32_t cls = Popup_window_class();
    for (uint16_t h = 1; h <= UI_MAX_OBJECTS; h++)
        if (const UiObject* o = UI_Object(h); o && o->ui_class == cls) return h;
    return 0;
}

void entry_function(uint32_t user_value, uint32_t entry) {
    g_calls.push_back({user_value, entry, popup_window() != 0});
    // A function of an entry that leaves the menu open changes the user value.
    if (entry == Game_ToGame(&g_entries[1])) g_menu.user_value = 77;
}

void prepare(uint32_t menu) {
    g_prepares++;
    EXPECT_EQ(menu, Game_ToGame(&g_menu));
    // Bits 0 and 2 are clear when the prepare routine runs.
    for (uint16_t i = 0; i < g_menu.count; i++)
        if (!(g_entries[i].flags & POPUP_SEPARATOR)) {
            EXPECT_EQ(g_entries[i].flags & 5, 0) << i;
        }
    if (g_disable_first) g_entries[0].flags |= POPUP_DISABLED;
}

// Three entries and a separator before the last; the last one closes the menu.
void make_menu() {
    std::memset(g_entries, 0, sizeof g_entries);
    const uint32_t fn = Game_RoutineId(&entry_function);
    g_entries[0] = {0, 710, 701, fn};
    g_entries[1] = {0, 0, 702, fn};
    g_entries[2] = {POPUP_SEPARATOR, 0, 0, 0};
    g_entries[3] = {POPUP_CLOSES, 0, 703, fn};
    g_menu = PopupMenu{4, Game_ToGame(g_title), 0x1234, Game_RoutineId(&prepare), Game_ToGame(g_entries)};
    g_calls.clear();
    g_disable_first = false;
    g_prepares = 0;
}

struct Snapshot {
    UiObject window{};
    std::vector<UiObject> entries;
    uint8_t rule_first = 0, rule_last = 0, below_rule_end = 0;
    uint16_t line_count = 0;
    bool taken = false;
};
Snapshot g_snap;
Snapshot g_pressed_snap;
int g_rest_row = -1, g_pressed_row = -1;  // first ink row of entry 0 at rest and pressed
std::set<uint8_t> g_entry0_colours, g_entry1_colours;
bool g_close_on_refresh = false;

Snapshot take() {
    Snapshot s;
    const uint16_t w = popup_window();
    if (!w) return s;
    s.window = *UI_Object(w);
    s.line_count = Game_ToHostAs<PopupWindow>(Get_object_data(w, 0, nullptr))->line_count;
    for (uint16_t h = s.window.child; h; h = UI_Object(h)->next) s.entries.push_back(*UI_Object(h));
    s.rule_first = menu_list::screen_at(s.window.x + 7, s.window.y + 18);
    s.rule_last = menu_list::screen_at(s.window.x + s.window.width - 8, s.window.y + 18);
    s.below_rule_end = menu_list::screen_at(s.window.x + s.window.width - 7, s.window.y + 18);
    s.taken = true;
    return s;
}

const std::set<uint8_t>& any_ink() {
    static const std::set<uint8_t> all = [] {
        std::set<uint8_t> a = menu_list::kInk1;
        a.insert(menu_list::kInk6.begin(), menu_list::kInk6.end());
        return a;
    }();
    return all;
}

// Runs at the end of every refresh while a menu may be open.
void refresh_probe() {
    const uint16_t w = popup_window();
    if (!w) return;
    Snapshot s = take();
    if (s.entries.size() < 3) return;
    const UiObject& e0 = s.entries[0];
    const int row = menu_list::first_row_with(e0.x, e0.y, e0.width, 12, any_ink());
    if (Feedback_object == e0.handle) g_pressed_row = row;
    else if (g_rest_row < 0) {
        g_rest_row = row;
        g_entry0_colours = menu_list::colours_in(e0.x, e0.y, e0.width, 12);
        g_entry1_colours = menu_list::colours_in(s.entries[1].x, s.entries[1].y, s.entries[1].width, 12);
    }
    if (!g_snap.taken) g_snap = s;
    if (g_close_on_refresh) Execute_method(w, UI_CLOSE, 0);
}

void open_at_pointer(uint16_t, uint32_t) { Do_popup_menu(int16_t(Mouse_state.x), int16_t(Mouse_state.y), Game_ToGame(&g_menu)); }

class Popup : public menu_list::Fixture {
protected:
    void SetUp() override {
        start({{701, "Open"}, {702, "Rename"}, {703, "Close all"}, {710, "Not now"}});
        make_menu();
        g_snap = Snapshot{};
        g_rest_row = g_pressed_row = -1;
        g_close_on_refresh = false;
        UI_refresh_hook = &refresh_probe;
    }
    void TearDown() override {
        UI_refresh_hook = nullptr;
        Fixture::TearDown();
    }
    // Expected width: 26 + the widest of the bold title and the labels.
    static uint16_t expected_width(std::initializer_list<const char*> labels) {
        TEXT_DefaultStyle.style = TEXT_FAT;
        uint16_t w = TEXT_GetTextWidth(Game_ToGame(g_title));
        TEXT_DefaultStyle.style = TEXT_NORS;
        static char buffer[64];
        for (const char* l : labels) {
            std::snprintf(buffer, sizeof buffer, "%s", l);
            w = std::max(w, TEXT_GetTextWidth(Game_ToGame(buffer)));
        }
        return uint16_t(w + 26);
    }
    // Opens the menu at (x, y) (or centred in the status-free area) and closes
    // it at its first refresh.
    Snapshot open_and_close(int x, int y, bool centred = false) {
        g_snap = Snapshot{};
        g_close_on_refresh = true;
        if (centred) Do_popup_menu_centred(int16_t(x), int16_t(y), 360, 192, Game_ToGame(&g_menu));
        else Do_popup_menu(int16_t(x), int16_t(y), Game_ToGame(&g_menu));
        g_close_on_refresh = false;
        EXPECT_EQ(popup_window(), 0);
        EXPECT_EQ(Module_depth, 0);
        return g_snap;
    }
};

// A right click opens the menu at the pointer; a non-closing entry runs with
// the menu open, a closing one after the menu is gone, each with the user
// value of that moment; the screen comes back as it was.
TEST_F(Popup, RightClickOpensChoosesAndCloses) {
    const uint16_t ground = Add_object(0, ui_game::make_class(UI_OBJECT_WINDOW, UI_HEADER_SIZE, {UI_RIGHT_CLICK}), 0,
                                       0, 0, 360, 240);
    ui_game::actions[{ground, UI_RIGHT_CLICK}] = &open_at_pointer;
    game.frames(2);
    const std::vector<uint8_t> before = [] {
        std::vector<uint8_t> p;
        for (int y = 0; y < 240; y++)
            for (int x = 0; x < 360; x++) p.push_back(menu_list::screen_at(x, y));
        return p;
    }();
    game.move(4, 100, 60);
    game.press(6, SDL_BUTTON_RIGHT);
    game.release(8, SDL_BUTTON_RIGHT);
    game.move(20, 120, 60 + 33 + 6);  // "Rename"
    game.press(22);
    game.release(25);
    game.move(40, 120, 60 + 49 + 6);  // "Close all"
    game.press(42);
    game.release(45);
    game.frames_until(60);

    ASSERT_TRUE(g_snap.taken);
    EXPECT_EQ(g_snap.window.x, 100);
    EXPECT_EQ(g_snap.window.y, 60);
    EXPECT_EQ(g_snap.window.height, 70);
    EXPECT_EQ(g_snap.window.width, expected_width({"Open", "Rename", "Close all"}));
    EXPECT_EQ(g_snap.line_count, 4);
    ASSERT_EQ(g_snap.entries.size(), 3u);
    const int ys[3] = {21, 33, 49};
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(g_snap.entries[size_t(i)].window_x, 9);
        EXPECT_EQ(g_snap.entries[size_t(i)].window_y, ys[i]);
        EXPECT_EQ(g_snap.entries[size_t(i)].width, g_snap.window.width - 18);
        EXPECT_EQ(g_snap.entries[size_t(i)].height, 12);
    }
    // The rule under the title.
    EXPECT_EQ(g_snap.rule_first, 221);
    EXPECT_EQ(g_snap.rule_last, 221) << "last pixel of the rule";
    EXPECT_NE(g_snap.below_rule_end, 221) << "the rule is the width less 14";
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[0].user_value, 0x1234u);
    EXPECT_EQ(g_calls[0].entry, Game_ToGame(&g_entries[1]));
    EXPECT_TRUE(g_calls[0].window_open);
    EXPECT_EQ(g_calls[1].user_value, 77u) << "the user value at the moment of the click";
    EXPECT_EQ(g_calls[1].entry, Game_ToGame(&g_entries[3]));
    EXPECT_FALSE(g_calls[1].window_open) << "a closing entry runs after the menu is gone";
    EXPECT_EQ(popup_window(), 0);
    EXPECT_EQ(Module_depth, 0);
    EXPECT_EQ(g_prepares, 1);
    std::vector<uint8_t> after;
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 360; x++) after.push_back(menu_list::screen_at(x, y));
    EXPECT_EQ(after, before);
}

// A disabled entry prints in ink 6, shows its text on the press, sinks by one
// pixel while held and does nothing on release; a right click closes the menu.
// The next opening starts with the entry enabled again.
TEST_F(Popup, DisabledEntryOnlyShowsItsText) {
    g_disable_first = true;
    const uint16_t ground = Add_object(0, ui_game::make_class(UI_OBJECT_WINDOW, UI_HEADER_SIZE, {UI_RIGHT_CLICK}), 0,
                                       0, 0, 360, 240);
    ui_game::actions[{ground, UI_RIGHT_CLICK}] = &open_at_pointer;
    game.move(2, 100, 60);
    game.press(4, SDL_BUTTON_RIGHT);
    game.release(6, SDL_BUTTON_RIGHT);
    game.move(20, 120, 60 + 21 + 6);  // "Open", disabled
    game.press(22);
    game.release(26);
    game.press(40, SDL_BUTTON_RIGHT);
    game.release(42, SDL_BUTTON_RIGHT);
    game.frames_until(60);

    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(std::count(status_texts.begin(), status_texts.end(), "Not now"), 1);
    EXPECT_EQ(popup_window(), 0);
    EXPECT_EQ(Module_depth, 0);
    // Ink 6 for the disabled label, ink 1 for the others.
    bool ink6 = false, ink1 = false;
    for (uint8_t c : g_entry0_colours) ink6 |= menu_list::kInk6.count(c) > 0, ink1 |= menu_list::kInk1.count(c) > 0;
    EXPECT_TRUE(ink6);
    EXPECT_FALSE(ink1);
    ink6 = ink1 = false;
    for (uint8_t c : g_entry1_colours) ink6 |= menu_list::kInk6.count(c) > 0, ink1 |= menu_list::kInk1.count(c) > 0;
    EXPECT_TRUE(ink1);
    EXPECT_FALSE(ink6);
    ASSERT_GE(g_rest_row, 0);
    EXPECT_EQ(g_pressed_row, g_rest_row + 1) << "the pressed label sinks by one pixel";

    g_disable_first = false;
    open_and_close(10, 10);
    EXPECT_EQ(g_entries[0].flags, 0) << "the previous opening's disabled bit is gone";
    EXPECT_EQ(g_prepares, 2);
}

// Placement: inside the screen and off the status line (181, 195); centred
// in the area above the status area.
TEST_F(Popup, PlacementKeepsTheMenuOnTheScreenAndOffTheStatusLine) {
    const int W = expected_width({"Open", "Rename", "Close all"}), H = 70;
    ASSERT_LT(10 + W, 181);
    struct Case {
        const char* what;
        int x, y;
        bool centred;
        int want_x, want_y;
    };
    const Case cases[] = {
        {"left of the screen", -5, 10, false, 0, 10},
        {"at the right edge", 355, 10, false, 360 - W, 10},
        {"bottom left, ending left of the status line", 10, 235, false, 10, 240 - H},
        {"over the status line", 200, 150, false, 200, 195 - H - 1},
        {"bottom right corner", 340, 235, false, 360 - W, 195 - H - 1},
        {"centred above the status area", 0, 0, true, (360 - W) / 2, (192 - H) / 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Snapshot s = open_and_close(c.x, c.y, c.centred);
        ASSERT_TRUE(s.taken);
        EXPECT_EQ(s.window.x, c.want_x);
        EXPECT_EQ(s.window.y, c.want_y);
    }
}

// Lines and height of menus of hidden entries and separators; a menu shows
// the first lines that fit on the screen, at most 20.
TEST_F(Popup, MeasuringDropsHiddenEntriesAndOuterGaps) {
    constexpr uint16_t H = POPUP_HIDDEN, S = POPUP_SEPARATOR, E = 0;
    constexpr uint16_t SEP = POPUP_SEPARATOR_LINE;
    struct Case {
        const char* what;
        std::vector<uint16_t> flags;
        std::vector<uint16_t> lines;
        uint16_t height;
    };
    std::vector<uint16_t> many(25, E), first17, gap_then_one;
    for (uint16_t i = 0; i < 17; i++) first17.push_back(i);
    std::vector<uint16_t> gap_flags(16, E);
    for (uint16_t i = 0; i < 16; i++) gap_then_one.push_back(i);
    gap_flags.insert(gap_flags.end(), {S, E, E});
    gap_then_one.insert(gap_then_one.end(), {SEP, 17});
    const Case cases[] = {
        {"hidden entries leave no gap", {E, H, E, H}, {0, 2}, 54},
        {"separator at the top after a hidden entry", {H, S, E, E}, {2, 3}, 54},
        {"separators at the end", {E, S, S}, {0}, 42},
        {"two separators give two gaps", {E, S, S, E}, {0, SEP, SEP, 3}, 62},
        {"only hidden entries and separators", {H, S, H}, {}, 42},
        {"25 entries: 17 fit in 240 rows", many, first17, 30 + 17 * 12},
        {"18 entries: 17 fit", std::vector<uint16_t>(18, E), first17, 30 + 17 * 12},
        {"a gap and one more entry fit", gap_flags, gap_then_one, 30 + 17 * 12 + 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::memset(g_entries, 0, sizeof g_entries);
        for (size_t i = 0; i < c.flags.size(); i++) g_entries[i] = {c.flags[i], 0, 701, 0};
        // Hidden is a per-opening state: the prepare routine sets it.
        static std::vector<uint16_t> hidden;
        hidden.clear();
        for (size_t i = 0; i < c.flags.size(); i++)
            if (c.flags[i] == H) hidden.push_back(uint16_t(i));
        g_menu.count = uint16_t(c.flags.size());
        g_menu.prepare = Game_RoutineId(+[](uint32_t) {
            for (uint16_t i : hidden) g_entries[i].flags |= POPUP_HIDDEN;
        });
        const PopupLayout l = Measure_popup_menu(Game_ToGame(&g_menu));
        EXPECT_EQ(l.height, c.height);
        EXPECT_EQ(std::vector<uint16_t>(l.init.lines, l.init.lines + l.init.line_count), c.lines);
    }
    // In the 640 by 480 layout the window's 20 lines are the limit.
    for (uint16_t i = 0; i < 25; i++) g_entries[i] = {E, 0, 701, 0};
    g_menu.count = 25;
    Screen_height = 480;
    const PopupLayout large = Measure_popup_menu(Game_ToGame(&g_menu));
    Screen_height = 240;
    EXPECT_EQ(large.init.line_count, 20);
    EXPECT_EQ(large.height, 30 + 20 * 12);
}

// Menus taller than the room above the status line stay on the screen,
// wherever they are opened: they cover the status line instead.
TEST_F(Popup, TallMenusStayOnTheScreen) {
    std::memset(g_entries, 0, sizeof g_entries);
    for (uint16_t i = 0; i < 18; i++) g_entries[i] = {0, 0, 701, 0};
    g_menu.count = 18;
    g_menu.prepare = 0;
    const int H = 30 + 17 * 12;
    const std::pair<int, int> corners[] = {{0, 0}, {10, 235}, {200, 150}, {340, 235}};
    for (const auto& [x, y] : corners) {
        SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
        const Snapshot s = open_and_close(x, y);
        ASSERT_TRUE(s.taken);
        EXPECT_EQ(s.window.height, H);
        EXPECT_GE(s.window.y, 0);
        EXPECT_LE(s.window.y + H, 240);
        EXPECT_EQ(s.line_count, 17);
        EXPECT_EQ(s.entries.size(), 17u);
    }
}

// How an entry's inside shows on the page the display shows (not on the
// screen pixel map): the fixture's shading tables add 16 (k + 1), so the
// highlighted look's inside (table 6) turns the window ground's colours 242
// to 252 into 98 to 108, the normal look leaves them, and the labels' ink
// is in neither range.
enum class Look { normal, lit, other };
Look shown_look(const UiObject& e) {
    const uint8_t* page = Game_FrameBuffer + size_t(Game_DisplayStart.load()) * ui_game::W;
    int ground = 0, lit = 0;
    for (int y = e.y + 1; y < e.y + e.height - 1; y++)
        for (int x = e.x + 1; x < e.x + e.width - 1; x++) {
            const uint8_t v = page[y * ui_game::W + x];
            ground += v >= 242 && v <= 252;
            lit += v >= 98 && v <= 108;
        }
    return ground && !lit ? Look::normal : lit && !ground ? Look::lit : Look::other;
}

// The looks of the menu's first two entries on the shown page at the end of
// each tick's refresh.
std::map<uint32_t, std::pair<Look, Look>> g_looks;
void look_probe() {
    const uint16_t w = popup_window();
    if (!w) return;
    const UiObject* first = UI_Object(UI_Object(w)->child);
    const UiObject* second = first ? UI_Object(first->next) : nullptr;
    if (second) g_looks[ui_game::state.ticks] = {shown_look(*first), shown_look(*second)};
}

// How the pointer comes onto the second entry of the menu.
struct Arrival {
    bool refused;  // the first entry is refused
    bool press;    // carried by a press on the first entry, let go over the second
    bool key;      // moved there while a key is typed
};

// The entry the pointer comes onto shows its highlight on the displayed page
// from the next input cycle on, and the entry it left its normal look.
void expect_second_entry_lit(ui_game::Game& game, const Arrival& a) {
    const uint16_t ground = Add_object(0, ui_game::make_class(UI_OBJECT_WINDOW, UI_HEADER_SIZE, {UI_RIGHT_CLICK}), 0,
                                       0, 0, 360, 240);
    ui_game::actions[{ground, UI_RIGHT_CLICK}] = &open_at_pointer;
    g_disable_first = a.refused;
    g_looks.clear();
    UI_refresh_hook = &look_probe;
    constexpr int kFirst = 60 + 21 + 6, kSecond = 60 + 33 + 6;  // the menu opens at (100, 60)
    game.move(2, 100, 60);
    game.press(4, SDL_BUTTON_RIGHT);
    game.release(6, SDL_BUTTON_RIGHT);
    game.move(20, 120, kFirst);
    uint32_t arrived = 40;
    if (a.press) {
        game.press(30);
        game.move(34, 120, kSecond);
        game.release(arrived = 38);
    } else {
        game.move(arrived, 120, kSecond);
        if (a.key) game.key(arrived, SDLK_a);
    }
    game.press(60, SDL_BUTTON_RIGHT);  // closes the menu
    game.release(62, SDL_BUTTON_RIGHT);
    game.frames_until(70);

    EXPECT_EQ(popup_window(), 0);
    ASSERT_TRUE(g_looks.count(28));
    if (!a.refused) {
        EXPECT_EQ(g_looks[28].first, Look::lit) << "the first entry under the pointer";
    }
    for (uint32_t t = arrived + 3; t < 60; t++) {
        ASSERT_TRUE(g_looks.count(t)) << t;
        EXPECT_EQ(g_looks[t].first, Look::normal) << "tick " << t;
        EXPECT_EQ(g_looks[t].second, Look::lit) << "tick " << t;
    }
}

TEST_F(Popup, TheHighlightFollowsAMove) { expect_second_entry_lit(game, {false, false, false}); }

TEST_F(Popup, TheHighlightFollowsAPressLetGoOverAnotherEntry) { expect_second_entry_lit(game, {false, true, false}); }
TEST_F(Popup, TheHighlightFollowsAPressOnARefusedEntry) { expect_second_entry_lit(game, {true, true, false}); }

// A key typed in the cycle the pointer comes onto an entry makes that entry
// the keyboard focus before any Touched reaches it: it lights up all the same.
TEST_F(Popup, TheHighlightFollowsAMoveWithAKeyTyped) { expect_second_entry_lit(game, {false, false, true}); }

}  // namespace
