// The status area: its message line, the row of portraits and what the
// portraits take and offer.
#include <gtest/gtest.h>

#include "src/invento_fixture.h"
#include "src/ui/highlight.h"

// ---- The status area --------------------------------------------------------------------------

namespace status_test {

constexpr int kBandTop = 192;
constexpr uint8_t kGround = 77, kBrightGround = 77 + 16 * 6;  // the fixture's background and table 5
constexpr uint8_t kPortrait = 0x31;

// Member m's portrait: a 34 x 37 block of colour kPortrait + m with a
// transparent left column, so the pictures under it show.
data_test::Bytes portrait(uint16_t m) {
    data_test::Bytes b(PORTRAIT_WIDTH * PORTRAIT_HEIGHT, uint8_t(kPortrait + m));
    for (int y = 0; y < PORTRAIT_HEIGHT; y++) b[size_t(y * PORTRAIT_WIDTH)] = 0;
    return b;
}

}  // namespace status_test

class StatusArea : public Inventory {
protected:
    void SetUp() override {
        Inventory::SetUp();
        Status_line_object = 0;
        Init_status_area();
        ASSERT_NE(Status_area_handle, 0);
        ASSERT_NE(Status_line_handle, 0);
        ASSERT_NE(Status_message_window_handle, 0);
        // Members 1, 2, 3, 5, 6 (slot 4 empty); member 2 poisoned without spell
        // class, member 3 at 0 life points.
        const uint16_t characters[7] = {1, 11, 12, 13, 0, 14, 15};
        for (uint16_t m = 1; m <= 6; m++) {
            PartyList[m] = characters[m];
            PartyMemberHandleSet& s = PartyMemberHandles[m - 1];
            if (s.character_data) MEM_FreeMemory(s.character_data);
            s = {};
            if (!characters[m]) continue;
            Record r = party_test::character_record();
            r.u16(202, 100).u16(204, 100).u16(208, 30).u16(210, 60).u8(4, 1);
            if (m == 2) r.u16(30, 1 << 1).u8(4, 0);
            if (m == 3) r.u16(30, 1).u16(202, 0);
            s.character_data = handle_with(r);
            const data_test::Bytes p = status_test::portrait(m);
            s.small_portrait = MEM_Allocate(uint32_t(p.size()), 0, Game_ToGame(&MEM_DefaultFileType));
            std::memcpy(Game_ToHost(MEM_ClaimPointer(s.small_portrait)), p.data(), p.size());
            MEM_ReleasePointer(s.small_portrait);
        }
        PartyList[0] = 1;
        Create_status_member_row();
        ASSERT_NE(Status_member_row_handle, 0);
        In_combat = Combat_scene_animated = Status_area_off = 0;
        Show_text_window_hook = &record_text_window;
        text_windows.clear();
        // The band before anything draws: 5, so the row's 180-pixel copy shows.
        for (int y = 0; y < STATUS_AREA_HEIGHT; y++)
            for (int x = 0; x < 360; x++) band_pixel(x, y) = 5;
    }
    void TearDown() override {
        for (PartyMemberHandleSet& s : PartyMemberHandles)
            if (s.small_portrait) MEM_FreeMemory(s.small_portrait);
        Show_text_window_hook = nullptr;
        In_combat = Combat_scene_animated = Status_area_off = 0;
        Delete_object(Status_area_handle);
        Status_area_handle = Status_line_handle = Status_message_window_handle = Status_member_row_handle = 0;
        Inventory::TearDown();
    }

    static inline std::vector<std::string> text_windows;
    static void record_text_window(uint32_t text) { text_windows.push_back(Game_ToHostAs<const char>(text)); }

    static uint8_t& band_pixel(int x, int y) {
        return Game_ToHostAs<uint8_t>(Screen_OPM.data)[(kBandTopRow + y) * 360 + x];
    }
    static constexpr int kBandTopRow = status_test::kBandTop;
    static StatusLine* line() { return Game_ToHostAs<StatusLine>(Get_object_data(Status_line_handle, 1, "t")); }
    static StatusMessageWindow* window() {
        return Game_ToHostAs<StatusMessageWindow>(Get_object_data(Status_message_window_handle, 1, "t"));
    }
    // One update of the message window's clock (3 ticks) and of the line's.
    static void update() {
        timer_value += STATUS_TICKS_PER_UPDATE;
        update_at_once();
    }
    static void update_at_once() { Execute_method_in_tree(Status_area_handle, UI_UPDATE, 0); }
    static void set_line(const char* text) {
        static char buffer[120];
        std::snprintf(buffer, sizeof buffer, "%s", text);
        Execute_method(Status_line_handle, UI_SET_VALUE, Game_ToGame(buffer));
    }
    // The line's rectangle: ground colour g everywhere but under glyphs.
    static std::set<uint8_t> line_colours() {
        return colours_in(STATUS_LINE_X, kBandTopRow + STATUS_LINE_Y, STATUS_LINE_WIDTH, STATUS_LINE_HEIGHT);
    }
    // The printed line equals the reference of the text centred at (181, y + 1), ink 1 on ground g.
    static bool line_shows(const std::string& text, uint8_t g) {
        text_reference::Picture p(360, 240, STATUS_LINE_X, kBandTopRow + STATUS_LINE_Y, STATUS_LINE_WIDTH,
                                  STATUS_LINE_HEIGHT);
        static char copy[120];
        std::snprintf(copy, sizeof copy, "%s", text.c_str());
        const int w = TEXT_GetTextWidth(Game_ToGame(copy));
        text_reference::ref_print(p, 0, text_reference::NORS, STATUS_LINE_X + (STATUS_LINE_WIDTH - w) / 2,
                                  kBandTopRow + STATUS_LINE_Y + 1, text, 1, 0, 6);
        for (int y = 0; y < STATUS_LINE_HEIGHT; y++)
            for (int x = 0; x < STATUS_LINE_WIDTH; x++) {
                const int sx = STATUS_LINE_X + x, sy = kBandTopRow + STATUS_LINE_Y + y;
                const uint8_t want = p.px[size_t(sy * 360 + sx)];
                if (screen_at(sx, sy) != (want ? want : g)) return false;
            }
        return true;
    }
};

TEST_F(StatusArea, TheLineFlashesOnceShowsFor200UpdatesAndCopiesOnlyWhatChangedOrExpired) {
    using status_test::kBrightGround;
    using status_test::kGround;
    StatusLine* l = line();
    EXPECT_EQ(l->text[79], 0);
    set_line("Sword");
    EXPECT_EQ(l->counter, 200);
    EXPECT_EQ(line_colours(), (std::set<uint8_t>{5})) << "Set value draws nothing";
    update();
    EXPECT_TRUE(line_shows("Sword", kBrightGround)) << "brightened on the first update";
    update();
    EXPECT_TRUE(line_shows("Sword", kGround)) << "plain on the second";
    band_pixel(STATUS_LINE_X, STATUS_LINE_Y) = 9;
    for (int i = 0; i < 197; i++) update();
    EXPECT_EQ(band_pixel(STATUS_LINE_X, STATUS_LINE_Y), 9) << "nothing redrawn in between";
    EXPECT_EQ(l->counter, 1);
    update();
    EXPECT_EQ(line_colours(), (std::set<uint8_t>{kGround})) << "erased on the update that reaches 0";
    // The same text again while shown: the count restarts and the line
    // flashes once more, nothing copied (a byte past the end stays).
    set_line("Axe");
    update();
    l->text[10] = 'X';
    set_line("Axe");
    EXPECT_EQ(l->counter, 200);
    EXPECT_EQ(l->text[10], 'X');
    update();
    EXPECT_TRUE(line_shows("Axe", kBrightGround));
    // After it expired the same text is copied again.
    for (int i = 0; i < 200; i++) update();
    EXPECT_EQ(l->counter, 0);
    set_line("Axe");
    EXPECT_EQ(l->text[10], 0) << "copied, padded with zeros";
    EXPECT_EQ(l->counter, 200);
    // An empty text is a text: a brightened empty line for one update.
    set_line("");
    update();
    EXPECT_EQ(line_colours(), (std::set<uint8_t>{kBrightGround}));
    update();
    EXPECT_EQ(line_colours(), (std::set<uint8_t>{kGround}));
    // 80 characters keep 79; Set value 0 empties and draws at once.
    const std::string eighty(80, 'a');
    set_line(eighty.c_str());
    EXPECT_EQ(std::string(l->text), eighty.substr(0, 79));
    update();
    Execute_method(Status_line_handle, UI_SET_VALUE, 0);
    EXPECT_EQ(l->counter, 0);
    EXPECT_EQ(line_colours(), (std::set<uint8_t>{kGround}));
}

TEST_F(StatusArea, MessagesNumbersTallTextsAndTheSwitch) {
    using status_test::kGround;
    StatusMessageWindow* w = window();
    EXPECT_EQ(w->area.x, 183);
    EXPECT_EQ(w->area.y, 209);
    EXPECT_EQ(w->area.width, 173);
    EXPECT_EQ(w->area.height, 28);
    auto window_colours = [] {
        return colours_in(MESSAGE_WINDOW_X, kBandTopRow + MESSAGE_WINDOW_Y, MESSAGE_WINDOW_WIDTH,
                          MESSAGE_WINDOW_HEIGHT);
    };
    // Numbers: 0 and 800 show nothing, 799 its text.
    struct Number {
        uint16_t n;
        uint16_t counter;
    };
    for (const Number& c : {Number{0, 0}, Number{800, 0}, Number{799, 200}}) {
        SCOPED_TRACE(c.n);
        Clear_message();
        Show_system_message(c.n);
        EXPECT_EQ(window()->counter, c.counter);
    }
    {
        const std::set<uint8_t> shown = window_colours();
        EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](uint8_t c) { return kInk1.count(c) != 0; }))
            << "text 799 is drawn at once";
    }
    // Every update counts down; at 0 the text is freed and the window empty.
    for (int i = 0; i < 200; i++) update();
    EXPECT_EQ(window()->counter, 0);
    EXPECT_EQ(window()->text.first_block, 0u);
    EXPECT_EQ(window_colours(), (std::set<uint8_t>{kGround}));
    // A message taller than 28 pixels goes to the text window instead.
    static char tall[] = "aa bb cc dd ee ff gg hh ii jj kk ll mm nn oo pp qq rr ss tt uu vv ww xx yy zz aa bb cc dd ee "
                         "ff gg hh ii jj kk ll mm nn oo pp qq rr ss tt uu vv ww xx yy zz aa bb cc dd ee ff gg hh ii";
    Show_message(Game_ToGame(tall));
    EXPECT_EQ(text_windows, (std::vector<std::string>{tall}));
    EXPECT_EQ(window()->counter, 0);
    EXPECT_EQ(window()->text.first_block, 0u);
    // While the area is off the window counts and accepts but does not draw;
    // the line still draws.
    static char one[] = "Hit";
    Clear_message();
    Status_area_off = 1;
    Show_message(Game_ToGame(one));
    EXPECT_EQ(window()->counter, 200);
    EXPECT_EQ(window_colours(), (std::set<uint8_t>{kGround}));
    update();
    EXPECT_EQ(window()->counter, 199);
    set_line("Sword");
    Execute_method(Status_line_handle, UI_UPDATE, 0);
    EXPECT_TRUE(line_shows("Sword", status_test::kBrightGround));
    Status_area_off = 0;
    Clear_message();
    EXPECT_EQ(window()->counter, 0);
}

// A message is printed in ink 1 whatever ink the last drawing left in force
// (a menu's refused entry leaves ink 6): the laid-out lines keep the ink of
// the moment they were laid out, so the window's own ink 1 at drawing time
// alone would not do.
TEST_F(StatusArea, AMessageIsPrintedInInk1WhateverInkWasLeftInForce) {
    static char one[] = "Map: 300";
    for (const uint8_t left : {uint8_t(1), uint8_t(6)}) {
        SCOPED_TRACE(int(left));
        Clear_message();
        TEXT_DefaultStyle.ink = left;
        Show_message(Game_ToGame(one));
        const std::set<uint8_t> shown =
            colours_in(MESSAGE_WINDOW_X, kBandTopRow + MESSAGE_WINDOW_Y, MESSAGE_WINDOW_WIDTH, MESSAGE_WINDOW_HEIGHT);
        EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](uint8_t c) { return kInk1.count(c) != 0; }));
        EXPECT_FALSE(std::any_of(shown.begin(), shown.end(), [](uint8_t c) { return menu_list::kInk6.count(c) != 0; }));
    }
    Clear_message();
}

namespace status_test {

// The clock of the display refreshes: `ticks` ticks every `frames` frames.
uint32_t clock_ticks = 1, clock_frames = 1, clock_frame = 0;
void clock_refresh() {
    if (++clock_frame % clock_frames == 0) timer_value += clock_ticks;
}

}  // namespace status_test

// In an animated round a message stands Combat_message_speed (10) updates of
// the combat clock, 3 ticks each, before the next replaces it, and the
// window counts 20 updates a second: whatever the frames, at 1, 2, 3 and 5
// ticks a frame and with frames that come four to a tick, the second message
// comes 30 ticks after the first (at most a frame later), and 60 ticks later
// its counter is 20 lower.
TEST_F(StatusArea, AMessageStandsItsUpdatesOnTheCombatClockAtEveryFrameRate) {
    static char one[] = "Hit", two[] = "Miss";
    struct Clock {
        const char* what;
        uint32_t ticks, frames;
    };
    const uint16_t speed = Combat_message_speed;
    Combat_message_speed = 10;
    UI_refresh_hook = &status_test::clock_refresh;
    for (const Clock& c : {Clock{"1 tick a frame", 1, 1}, Clock{"2 ticks a frame", 2, 1},
                           Clock{"3 ticks a frame", 3, 1}, Clock{"5 ticks a frame", 5, 1},
                           Clock{"unpaced: 4 frames a tick", 1, 4}}) {
        SCOPED_TRACE(c.what);
        status_test::clock_ticks = c.ticks;
        status_test::clock_frames = c.frames;
        status_test::clock_frame = 0;
        In_combat = Combat_scene_animated = 0;
        Clear_message();
        timer_value = 5000;
        In_combat = Combat_scene_animated = 1;
        Show_message(Game_ToGame(one));
        Show_message(Game_ToGame(two));
        EXPECT_GE(timer_value - 5000, 30u);
        EXPECT_LT(timer_value - 5000, 30u + c.ticks);
        EXPECT_EQ(window()->counter, 200);
        const uint32_t shown = timer_value;
        while (timer_value - shown < 60) Update_display();
        update_at_once();  // the ticks of the last frame came after its refresh
        EXPECT_EQ(window()->counter, 180);
    }
    // No wait once the old message stood its updates, nor outside an
    // animated round, nor after the window was emptied.
    status_test::clock_ticks = status_test::clock_frames = 1;
    struct NoWait {
        const char* what;
        uint16_t combat, animated;
        uint32_t age;
        bool cleared;
    };
    for (const NoWait& c : {NoWait{"stood 10 updates", 1, 1, 30, false}, NoWait{"a still scene", 1, 0, 0, false},
                            NoWait{"outside combat", 0, 1, 0, false}, NoWait{"emptied", 1, 1, 0, true}}) {
        SCOPED_TRACE(c.what);
        In_combat = Combat_scene_animated = 0;
        Show_message(Game_ToGame(one));
        if (c.cleared) Clear_message();
        timer_value += c.age;
        In_combat = c.combat;
        Combat_scene_animated = c.animated;
        const uint32_t frames = UI_service_counters.update_display_calls;
        Show_message(Game_ToGame(two));
        EXPECT_EQ(UI_service_counters.update_display_calls - frames, 0u);
        EXPECT_EQ(window()->counter, 200);
    }
    UI_refresh_hook = nullptr;
    Combat_message_speed = speed;
    In_combat = Combat_scene_animated = 0;
}

// A text the line gets outside a touch (a refusal) holds for 10 updates of
// the combat clock: what touches give meanwhile waits, and the last of them
// shows at the first update after the hold; a text from elsewhere replaces
// it at once, and a touch's text holds nothing.
TEST_F(StatusArea, ARefusalInTheLineHoldsHalfASecondBeforeATouchReplacesIt) {
    const auto touch = [](const char* text) {
        Touch_in_progress = 1;
        if (text) set_line(text);
        else Execute_method(Status_line_handle, UI_SET_VALUE, 0);
        Touch_in_progress = 0;
    };
    const auto at = [](uint32_t tick) {
        timer_value = tick;
        update_at_once();
    };
    const auto text = [] { return line()->counter ? std::string(line()->text) : std::string("(empty)"); };
    timer_value = 100;
    set_line("Refused");
    touch("Sword");
    touch(nullptr);
    touch("Axe");
    at(129);
    EXPECT_EQ(text(), "Refused") << "29 ticks after";
    at(130);
    EXPECT_EQ(text(), "Axe") << "the last touch's text after 30 ticks";
    EXPECT_TRUE(line_shows("Axe", status_test::kBrightGround));
    touch("Sword");
    EXPECT_EQ(text(), "Sword") << "a touch's text holds nothing";
    // Texts from elsewhere replace each other at once; an empty line that a
    // touch gives waits and empties the line after the hold.
    set_line("Refused");
    set_line("Done");
    EXPECT_EQ(text(), "Done");
    touch(nullptr);
    at(159);
    EXPECT_EQ(text(), "Done");
    at(160);
    EXPECT_EQ(text(), "(empty)");
    EXPECT_EQ(line_colours(), (std::set<uint8_t>{status_test::kGround}));
}

namespace status_test {

// What the reference row shows of a member beyond its record.
struct Shown {
    uint16_t life = 20, spell = 10;
    int16_t change = 0;
};

// The band as the rules draw the row: the ground copied for 180 pixels
// (5 beyond), portraits, marker, silhouette, bars and splashes, from the
// fixture's own pictures and the reference font.
std::vector<uint8_t> reference_row(uint16_t active, const Shown (&shown)[6]) {
    std::vector<uint8_t> b(360 * STATUS_AREA_HEIGHT, 5);
    auto at = [&](int x, int y) -> uint8_t& { return b[size_t(y * 360 + x)]; };
    auto fill = [&](int x, int y, int w, int h, uint8_t c) {
        for (int r = 0; r < h; r++)
            for (int k = 0; k < w; k++) at(x + k, y + r) = c;
    };
    auto masked = [&](int x, int y, int w, int h, const uint8_t* p) {
        for (int r = 0; r < h; r++)
            for (int k = 0; k < w; k++)
                if (p[r * w + k]) at(x + k, y + r) = p[r * w + k];
    };
    const bool present[7] = {false, true, true, true, false, true, true};
    const uint16_t conditions[7] = {0, 0, 1 << 1, 1, 0, 0, 0};
    fill(0, 0, 180, STATUS_AREA_HEIGHT, kGround);
    auto portrait = [&](uint16_t m, int y) {
        const data_test::Bytes p = status_test::portrait(m);
        const int x = 4 + 28 * (m - 1);
        if (conditions[m] & 1) {
            for (int r = 0; r < PORTRAIT_HEIGHT; r++)
                for (int k = 0; k < PORTRAIT_WIDTH; k++)
                    if (p[size_t(r * PORTRAIT_WIDTH + k)]) at(x + k, y + r) = 200;
            return;
        }
        masked(x, y, PORTRAIT_WIDTH, PORTRAIT_HEIGHT, p.data());
        if (conditions[m]) masked(x + 14, y + 11, MARKER_WIDTH, MARKER_HEIGHT, &Condition_marker_image.pixels[0][0]);
    };
    for (uint16_t m = 1; m <= 6; m++)
        if (present[m] && m != active) portrait(m, 5);
    portrait(active, 2);
    for (uint16_t m = 1; m <= 6; m++) {
        if (!present[m]) continue;
        const int i = m - 1;
        const bool spells = m != 2;
        fill(9 + 28 * i, 38, 22, spells ? 7 : 4, m == active ? 197 : 192);
        const Shown& s = shown[i];
        fill(10 + 28 * i, 39, s.life, 2, 214);
        fill(10 + 28 * i + s.life, 39, 20 - s.life, 2, 216);
        if (!spells) continue;
        fill(10 + 28 * i, 42, s.spell, 2, 225);
        fill(10 + 28 * i + s.spell, 42, 20 - s.spell, 2, 227);
    }
    for (uint16_t m = 1; m <= 6; m++) {
        const Shown& s = shown[m - 1];
        if (!present[m] || !s.change) continue;
        const int i = m - 1;
        masked(3 + 28 * i, 5, 32, 32, s.change > 0 ? &Heal_splash_image.pixels[0][0] : &Damage_splash_image.pixels[0][0]);
        static char number[10];
        std::snprintf(number, sizeof number, "%d", s.change > 0 ? s.change : -s.change);
        const int w = TEXT_GetTextWidth(Game_ToGame(number));
        text_reference::Picture p(360, STATUS_AREA_HEIGHT, 0, 0, 360, STATUS_AREA_HEIGHT);
        const int x = s.change > 0 ? 1 + 28 * i : 2 + 28 * i, y = s.change > 0 ? 16 : 19;
        text_reference::ref_print(p, 0, text_reference::NORS, x + (32 - w) / 2, y, number, 7, 0, 6);
        for (size_t k = 0; k < b.size(); k++)
            if (p.px[k]) b[k] = p.px[k];
    }
    return b;
}

}  // namespace status_test

class StatusRow : public StatusArea {
protected:
    static std::vector<uint8_t> band() {
        std::vector<uint8_t> b;
        for (int y = 0; y < STATUS_AREA_HEIGHT; y++)
            for (int x = 0; x < 360; x++) b.push_back(band_pixel(x, y));
        return b;
    }
    // Columns [x, x + w) of two bands agree.
    static bool same_columns(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int x, int w) {
        for (int y = 0; y < STATUS_AREA_HEIGHT; y++)
            for (int k = x; k < x + w; k++)
                if (a[size_t(y * 360 + k)] != b[size_t(y * 360 + k)]) return false;
        return true;
    }
    status_test::Shown shown[6];
};

TEST_F(StatusRow, TheRowShowsPortraitsMarkerSilhouetteAndBarsAndRedrawsOnceForANewLeader) {
    shown[2] = {0, 10, 0};  // member 3 at 0 life points
    update();
    EXPECT_EQ(band(), status_test::reference_row(1, shown));
    EXPECT_EQ(Game_ToHostAs<StatusMemberRow>(Get_object_data(Status_member_row_handle, 1, "t"))->drawn_active, 1);
    // Member 2 becomes the leader: raised over its neighbours, frame 197,
    // the whole row drawn once.
    PartyList[0] = 2;
    update();
    EXPECT_EQ(band(), status_test::reference_row(2, shown));
    band_pixel(0, 0) = 9;
    update();
    EXPECT_EQ(band_pixel(0, 0), 9) << "no second full redraw";
    // A reset forces the next full redraw.
    Reset_status_member_row();
    update();
    EXPECT_EQ(band_pixel(0, 0), status_test::kGround);
}

TEST_F(StatusRow, DamageAndHealingShowTheirNumberFor20UpdatesWhileTheBarMovesAPixelEach) {
    shown[2] = {0, 10, 0};
    update();
    // Damage 30 on member 5 (100 of 100): the number on the starburst, the
    // bar from 20 toward 14, one pixel per update, in member 5's strip.
    Damage_party_member(5, 30);
    StatusMember* s = Status_member_object(5);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->point_change, -30);
    EXPECT_EQ(s->change_countdown, 20);
    const int strip = 4 + 28 * 4;
    for (int k = 1; k <= 20; k++) {
        SCOPED_TRACE(k);
        update();
        s = Status_member_object(5);
        EXPECT_EQ(s->change_countdown, 20 - k);
        EXPECT_EQ(s->life_bar, std::max(14, 20 - k));
        shown[4] = {uint16_t(std::max(14, 20 - k)), 10, int16_t(k < 20 ? -30 : 0)};
        EXPECT_TRUE(same_columns(band(), status_test::reference_row(1, shown), strip, 34));
    }
    // Healing 5 on member 6: the disc, the number from x 1 + 28 i at y 16.
    set_u16(6, 202, 90);
    for (int k = 0; k < 2; k++) update();
    Heal_party_member(6, 5);
    EXPECT_EQ(Status_member_object(6)->point_change, 5);
    update();
    shown[5] = {19, 10, 5};
    EXPECT_TRUE(same_columns(band(), status_test::reference_row(1, shown), 4 + 28 * 5, 34));
}

TEST_F(StatusRow, BarLengthsAreValueTimes20OverMaximumAtLeast1AndAtMost20) {
    struct Case {
        uint16_t value, maximum, length;
    };
    for (const Case& c : {Case{1, 500, 1}, Case{0, 500, 0}, Case{600, 500, 20}, Case{250, 500, 10},
                          Case{499, 500, 19}}) {
        SCOPED_TRACE(std::to_string(c.value) + " of " + std::to_string(c.maximum));
        set_u16(1, 202, c.value);
        set_u16(1, 204, c.maximum);
        set_u16(1, 208, c.value);
        set_u16(1, 210, c.maximum);
        uint16_t life = 99, spell = 99;
        Get_member_bar_lengths(1, &life, &spell);
        EXPECT_EQ(life, c.length);
        EXPECT_EQ(spell, c.length);
    }
    // A maximum of 0 is read as 1 by the accessors: the bar is full, never a division by zero.
    set_u16(1, 204, 0);
    uint16_t life = 99, spell = 99;
    Get_member_bar_lengths(1, &life, &spell);
    EXPECT_EQ(life, 20);
    Get_member_bar_lengths(4, &life, &spell);
    EXPECT_EQ(life + spell, 0) << "an empty slot";
}

TEST_F(StatusRow, ARestartForgetsTheOldHandlesSoNothingReachesAnObjectThatReusedOne) {
    const uint16_t old_row = Status_member_row_handle, old_member = Status_member_handles[1];
    // The game run restarts: the pool is emptied, the area made anew.
    Delete_object(Status_area_handle);
    Reset_object_system();
    Root_object_handle = Add_object(0, Screen_root_class(), 0, 0, 0, 360, 240);
    Init_status_area();
    EXPECT_EQ(Status_member_row_handle, 0);
    // Objects made since take the old numbers.
    std::vector<uint16_t> made;
    while (made.size() < 20) made.push_back(Add_object(0, Screen_root_class(), 0, 0, 0, 1, 1));
    ASSERT_TRUE(Object_exists(old_row) && Object_exists(old_member));
    auto pool = [] { return std::vector<uint8_t>(Object_pool.bytes, Object_pool.bytes + Object_pool.used); };
    const std::vector<uint8_t> before = pool();
    error_capture::take();
    Reset_status_member_row();
    Damage_party_member(2, 5);
    EXPECT_EQ(pool(), before) << "no write through a stale handle";
    EXPECT_EQ(Status_member_object(2), nullptr);
    EXPECT_TRUE(error_capture::take().empty()) << "a reset before the row exists reports nothing";
    for (uint16_t h : made) Delete_object(h);
}

class Portraits : public Merchant {
protected:
    void SetUp() override {
        Merchant::SetUp();
        for (uint16_t m = 1; m <= 6; m++) {
            static uint16_t member;
            member = m;
            Status_member_handles[m - 1] = Add_object(Root_object_handle, Status_member_class(), Game_ToGame(&member),
                                                      int16_t(4 + 28 * (m - 1)), 194, 28, 46);
        }
        portrait_test::talks.clear();
        cast_test::started = {};
        DebugSwitch = 0;
        menu_list::status_texts.clear();
        menu_list::status_clears = 0;
    }
    void TearDown() override {
        for (uint16_t& h : Status_member_handles) {
            if (h) Delete_object(h);
            h = 0;
        }
        Carried_gold_food = 0;
        DebugSwitch = 0;
        Merchant::TearDown();
    }
    static uint16_t portrait(uint16_t m) { return Status_member_handles[m - 1]; }
    static uint32_t portrait_address(uint16_t m) { return Get_object_data(portrait(m), 1, "t"); }
    static uint32_t drop(uint16_t m, uint16_t method = UI_DROP) {
        static uint32_t cell;
        cell = Game_ToGame(&Drag_record);
        return Execute_method(portrait(m), method, Game_ToGame(&cell));
    }
    static void set_conditions(uint16_t m, uint16_t c) {
        Game_ToHostAs<CharacterData>(MEM_GetPointer(Member_character_data(m)))->conditions = c;
    }
    static void carry_gold(uint16_t kind, uint16_t amount) {
        Carried_gold_food = amount;
        Create_drag_image(40, 20, 1);
        Push_drag_pointer();
        Start_drag(kind, 0, 0, 0);
    }
    // Entries shown for member m and their refusal texts (0 enabled).
    static menu_test::Shown menu_for(uint16_t m) {
        const uint32_t address = Status_member_menu_address();
        PopupMenu* menu = Game_ToHostAs<PopupMenu>(address);
        auto* e = Game_ToHostAs<PopupMenuEntry>(menu->entries);
        for (uint16_t i = 0; i < menu->count; i++) e[i].flags = POPUP_CLOSES, e[i].disabled_text = 0;
        menu->user_value = m;
        Prepare_status_member_menu(address);
        menu_test::Shown out;
        for (uint16_t i = 0; i < menu->count; i++)
            if (!(e[i].flags & POPUP_HIDDEN)) out.push_back({i, (e[i].flags & POPUP_DISABLED) ? e[i].disabled_text : 0});
        return out;
    }
};

TEST_F(Portraits, DescriptionsFollowTheCarryAndTheMembersRoom) {
    struct Case {
        const char* name;
        uint16_t member, kind;
        bool full;
        uint16_t gold, food;
        std::string text;  // "" the line cleared
    } cases[] = {
        {"no member in slot 3", 3, 0, false, 0, 0, ""},
        {"no carry", 1, 0, false, 0, 0, "Zero"},
        {"an item, room", 1, DRAG_BACKPACK_ITEM, false, 0, 0, "593  "},
        {"a chest item, full backpack", 1, DRAG_CHEST_ITEM, true, 0, 0, "596 "},
        {"gold below 32767", 1, DRAG_GOLD, false, 32766, 0, "594 "},
        {"gold at 32767", 1, DRAG_GOLD, false, 32767, 0, "597 "},
        {"food at 32767", 1, DRAG_FOOD, false, 0, 32767, "598 "},
        {"food below", 1, DRAG_FOOD, false, 0, 5, "595 "},
        {"a formation carry clears the line", 1, DRAG_FORMATION_TILE, false, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (uint16_t s = 10; s <= 33; s++) put(1, s, c.full ? 1 : 0, c.full ? HELM : 0);
        Set_owner_gold_food(GOLD_FOOD_GOLD, Member_character_data(1), c.gold);
        Set_owner_gold_food(GOLD_FOOD_FOOD, Member_character_data(1), c.food);
        DragSlot = ItemPacket{1, 0, 0, 0, HELM};
        Drag_active = c.kind != 0;
        Drag_record.kind = c.kind;
        menu_list::status_texts.clear();
        menu_list::status_clears = 0;
        Execute_method(portrait(c.member), UI_DESCRIBE, 0);
        if (c.text.empty()) {
            EXPECT_EQ(menu_list::status_clears, 1);
            EXPECT_TRUE(menu_list::status_texts.empty());
        } else {
            EXPECT_EQ(menu_list::status_texts, std::vector<std::string>{c.text});
        }
    }
    Drag_active = 0;
    DragSlot = ItemPacket{};
    // Drop check: kinds 1-6 on a present member.
    for (uint16_t kind = 1; kind <= 7; kind++) {
        Drag_record.kind = kind;
        EXPECT_EQ(drop(1, UI_DROP_CHECK), kind <= 6 ? 1u : 0u) << kind;
        EXPECT_EQ(drop(3, UI_DROP_CHECK), 0u) << kind;
    }
}

TEST_F(Portraits, GoldAndFoodMoveUpTo32767AndTheRestStaysCarried) {
    struct Case {
        const char* name;
        uint16_t kind, holds, carried;
        uint16_t holds_after, carried_after;
    } cases[] = {
        {"200 onto 32700: 67 move", DRAG_GOLD, 32700, 200, 32767, 133},
        {"onto 40000: nothing", DRAG_GOLD, 40000, 200, 40000, 200},
        {"food onto 32767: nothing", DRAG_FOOD, 32767, 9, 32767, 9},
        {"all of it: the carry ends", DRAG_FOOD, 10, 9, 19, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint16_t owner = c.kind == DRAG_GOLD ? GOLD_FOOD_GOLD : GOLD_FOOD_FOOD;
        Set_owner_gold_food(owner, Member_character_data(2), c.holds);
        carry_gold(c.kind, c.carried);
        drop(2);
        EXPECT_EQ(Get_owner_gold_food(owner, Member_character_data(2)), c.holds_after);
        EXPECT_EQ(Carried_gold_food, c.carried_after);
        EXPECT_EQ(Drag_active, c.carried_after ? 1 : 0);
        if (Drag_active) End_item_drag();
    }
}

TEST_F(Portraits, ItemsGoIntoTheBackpackAndTheLastOneOnTheMerchantScreenPopsItsArea) {
    using drag_test::P;
    // A full backpack takes nothing; the carry goes on.
    for (uint16_t s = 10; s <= 33; s++) put(2, s, 1, HELM);
    carry(DRAG_BACKPACK_ITEM, 3, STONE);
    drop(2);
    EXPECT_EQ(carried(), (P{3, STONE, 0}));
    // A put that a chain takes leaves the items in the hand.
    for (uint16_t s = 10; s <= 33; s++) put(2, s, 0, 0);
    Start_action_watch(ACTION_PUT_ITEM, ActionAnswer::refuse);
    drop(2);
    Stop_action_watch();
    EXPECT_EQ(carried(), (P{3, STONE, 0}));
    EXPECT_EQ(Drag_active, 1);
    // Only part fits (one free slot for three helms): the rest stays carried.
    End_item_drag();
    for (uint16_t s = 10; s <= 33; s++) put(2, s, s == 33 ? 0 : 1, s == 33 ? 0 : AXE);
    carry(DRAG_BACKPACK_ITEM, 3, HELM);
    drop(2);
    EXPECT_EQ(at(2, 33), (P{1, HELM, 0}));
    EXPECT_EQ(carried(), (P{2, HELM, 0}));
    EXPECT_EQ(Drag_active, 1);
    End_item_drag();
    DragSlot = ItemPacket{};
    // On the merchant screen the last item ends the carry with the area.
    open();
    for (uint16_t s = 10; s <= 33; s++) put(1, s, 0, 0);
    const uint16_t areas = Mouse_area_depth;
    carry(DRAG_LOOT_ITEM, 2, STONE);
    EXPECT_EQ(Mouse_area_depth, areas + 1);
    drop(1);
    EXPECT_EQ(at(1, 10), (P{2, STONE, 0}));
    EXPECT_EQ(Drag_active, 0);
    EXPECT_EQ(Mouse_area_depth, areas);
}

TEST_F(Portraits, TheMenuHidesAndDisablesByTheTableAndItsEntriesAct) {
    using Shown = menu_test::Shown;
    PartyList[0] = 1;
    EXPECT_EQ(menu_for(2), (Shown{{0, 0}, {2, 0}, {3, 0}})) << "no spell class; debug off";
    EXPECT_EQ(menu_for(1), (Shown{{0, 0}})) << "active, and member 1 talks to nobody";
    Inventory_open = 1;
    Inventory_member = 2;
    EXPECT_EQ(menu_for(2), (Shown{{2, 0}})) << "its inventory open: no inventory, no talk";
    Inventory_open = 0;
    In_combat = 1;
    EXPECT_EQ(menu_for(5), (Shown{{0, 0}, {2, 0}}));
    In_combat = 0;
    set_conditions(5, 1u << 5);
    EXPECT_EQ(menu_for(5), (Shown{{0, 757}, {2, 542}, {3, 0}}));
    set_conditions(5, 0x10);
    EXPECT_EQ(menu_for(5), (Shown{{0, 0}, {2, 542}, {3, 512}}));
    set_conditions(5, 0);
    DebugSwitch = 1;
    EXPECT_EQ(menu_for(5).back(), (std::pair<uint16_t, uint16_t>{4, 0}));
    DebugSwitch = 0;

    // Talking: member 1 made active first; refused, no conversation.
    PartyList[0] = 5;
    Talk_to_member(2, 0);
    EXPECT_EQ(PartyList[0], 1);
    ASSERT_EQ(portrait_test::talks.size(), 1u);
    EXPECT_EQ(portrait_test::talks[0].kind, 0);
    EXPECT_EQ(portrait_test::talks[0].type, 0);
    EXPECT_EQ(portrait_test::talks[0].number, PartyList[2]);
    EXPECT_EQ(portrait_test::talks[0].slot, 0xFFFF);
    PartyList[0] = 5;
    set_conditions(1, 0x10);
    Talk_to_member(2, 0);
    EXPECT_EQ(portrait_test::talks.size(), 1u);
    set_conditions(1, 0);
    // Magic casts from no item.
    Cast_member_spell(5, 0);
    EXPECT_EQ(cast_test::started.list_caster, Member_character_data(5));
    EXPECT_EQ(cast_test::started.targets, 0u) << "the list was cancelled";
    // The debug entry kills though the switch is on, and brings back to full.
    DebugSwitch = 1;
    const uint32_t c = Member_character_data(2);
    Set_max_life_points_base(c, 30);
    Set_life_points(c, 12);
    Toggle_member_death(2, 0);
    EXPECT_EQ(Get_life_points(c), 0);
    EXPECT_EQ(DebugSwitch, 1);
    Toggle_member_death(2, 0);
    EXPECT_EQ(Get_life_points(c), Get_max_life_points(c));
    EXPECT_GT(Get_life_points(c), 0);
}
