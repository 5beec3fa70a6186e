// The examine windows.
#include <gtest/gtest.h>

#include "src/invento_fixture.h"

// ---- The examine windows -----------------------------------------------------------------------

class Examine : public Drag {
protected:
    // Gives the test item known values on top of the base fixture, so each number expected in the
    // windows can be traced to a field set here. The tests change single fields further as they
    // need.
    void SetUp() override {
        Drag::SetUp();
        Status_line_object = 0;
        DebugSwitch = 0;
        set_item([](ItemData& d) {
            d.type = 5;
            d.damage = 12;
            d.protection = 3;
            d.weight = 250;
            d.class_mask = 0x3FF;
            d.first_picture = 2;
        });
    }
    void TearDown() override {
        DebugSwitch = 0;
        Drag::TearDown();
    }

    static constexpr uint16_t kItem = drag_test::CROWN;
    // Edits the item's loaded data in place through the pointer that Get_item_data returns. The
    // change has to happen before Release_item_data, after which that pointer must not be used.
    // The packet is static because its address is converted to a game address.
    static void set_item(const std::function<void(ItemData&)>& change) {
        static ItemPacket p;
        p = ItemPacket{1, 0, 0, 0, kItem};
        const uint32_t d = Get_item_data(Game_ToGame(&p));
        ASSERT_NE(d, 0u);
        change(*Game_ToHostAs<ItemData>(d));
        Release_item_data();
    }
    // Opens a window of the class over the packet as its openers do, without
    // waiting; returns its handle.
    static uint16_t open(uint32_t window_class, const ItemPacket& packet, int16_t x, int16_t y, uint16_t w,
                         uint16_t h) {
        // The window is given the address of a cell that holds the packet's address, and it may
        // use both after this function has returned, so both are static. A second opening
        // overwrites the packet, so windows are opened one at a time.
        static ItemPacket shown;
        static uint32_t init;
        shown = packet;
        init = Game_ToGame(&shown);
        Push_module(Game_ToGame(&WindowModule));
        const uint16_t handle = Add_object(0, window_class, Game_ToGame(&init), x, y, w, h);
        // Draws at once instead of waiting for the event loop, so the screen can be checked as
        // soon as the handle is returned.
        Execute_method(handle, UI_DRAW, 0);
        return handle;
    }
    static uint16_t open_examine(const ItemPacket& p) {
        return open(Examine_window_class(), p, 50, 20, EXAMINE_WIDTH, EXAMINE_HEIGHT);
    }
    // Follows the window's child list in its own order; the tests rely on the close button being
    // the last one.
    static std::vector<const UiObject*> buttons(uint16_t window) {
        std::vector<const UiObject*> out;
        for (uint16_t c = UI_Object(window)->child; c; c = UI_Object(c)->next) out.push_back(UI_Object(c));
        return out;
    }
    // The reference's glyph and shadow pixels of the text at (x, y) in the ink are on the screen.
    static bool text_at(int x, int y, const std::string& text, int ink) {
        text_reference::Picture p(360, 240, 0, 0, 360, 240);
        text_reference::ref_print(p, 0, text_reference::NORS, x, y, text, ink, 0, 6);
        int set = 0;
        for (int k = 0; k < 360 * 240; k++)
            if (p.px[size_t(k)]) {
                if (screen_at(k % 360, k / 360) != p.px[size_t(k)]) return false;
                set++;
            }
        return set > 0;
    }
    // A number that may carry a sign: its digits after the sign's advance.
    static bool number_at(int x, int y, int value, int ink, bool plus = false) {
        static char all[16], digits[16];
        std::snprintf(all, sizeof all, plus ? "%+d" : "%d", value);
        std::snprintf(digits, sizeof digits, "%d", value < 0 ? -value : value);
        const int sign = TEXT_GetTextWidth(Game_ToGame(all)) - TEXT_GetTextWidth(Game_ToGame(digits));
        return text_at(x + sign, y, digits, ink);
    }
    // Copies the area row by row, so two openings of a window can be compared as a whole.
    static std::vector<uint8_t> rect(int x, int y, int w, int h) {
        std::vector<uint8_t> out;
        for (int r = 0; r < h; r++)
            for (int k = 0; k < w; k++) out.push_back(screen_at(x + k, y + r));
        return out;
    }
};

// The curse shows as ink 6 and negated numbers only when the item is identified too. Debug mode
// adds the second button for an item that is not identified but does not reveal the curse.
TEST_F(Examine, FramesFollowTheIdentifiedAndCursedFlagsAndTheClassMask) {
    struct Case {
        const char* name;
        uint8_t flags;
        uint16_t debug;
        size_t buttons;
        int ink, sign;
    };
    const Case cases[] = {
        {"plain", 0, 0, 1, 1, 1},
        {"identified", 0x01, 0, 2, 1, 1},
        {"cursed, not identified", 0x04, 0, 1, 1, 1},
        {"cursed, not identified, debug", 0x04, 1, 2, 1, 1},
        {"cursed and identified", 0x05, 0, 2, 6, -1},
    };
    constexpr int X = 50, Y = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DebugSwitch = c.debug;
        const uint16_t w = open_examine(ItemPacket{1, 0, 0, c.flags, kItem});
        const std::vector<const UiObject*> b = buttons(w);
        ASSERT_EQ(b.size(), c.buttons);
        // The close button stays in the same place whether or not the second button is there, and
        // that one comes before it in the list.
        EXPECT_EQ(b.back()->window_x, 105);
        EXPECT_EQ(b.back()->window_y, 129);
        if (c.buttons == 2) {
            EXPECT_EQ(b.front()->window_x, 260 - 63);
        }
        EXPECT_TRUE(text_at(X + 83, Y + 23, "Type", 1));
        EXPECT_TRUE(text_at(X + 133, Y + 23, "Ring", 1));
        EXPECT_TRUE(text_at(X + 83, Y + 33, "Weight", 1));
        EXPECT_TRUE(number_at(X + 133, Y + 33, 250, 1)) << "text 684 as the format";
        EXPECT_TRUE(text_at(X + 83, Y + 43, "Damage", 1));
        EXPECT_TRUE(number_at(X + 133, Y + 43, c.sign * 12, c.ink));
        EXPECT_TRUE(number_at(X + 133, Y + 53, c.sign * 3, c.ink));
        EXPECT_TRUE(text_at(X + 83, Y + 67, "Users", c.ink));
        // Classes 0-9 without 7: five in the first column, four in the second.
        const char* names[] = {"Aa", "Bb", "Cc", "Dd", "Ee", "Ff", "Gg", "Ii", "Jj"};
        // The list runs down five rows and then moves 85 to the right. With k = 5, "Ff" stands at
        // (X + 168, Y + 77), and k = 7, "Ii", at (X + 168, Y + 97).
        for (int k = 0; k < 9; k++)
            EXPECT_TRUE(text_at(X + 83 + 85 * (k / 5), Y + 77 + 10 * (k % 5), names[k], c.ink)) << names[k];
        // The mask 0x3FF has bit 7 set, yet that class is not listed. Were it listed, it would
        // stand eighth, at this very place.
        EXPECT_FALSE(text_at(X + 168, Y + 97, "Hh", c.ink));
        Delete_object(w);
    }
    // Bit 7 alone names no class: the list is as empty as with no bit, and
    // two openings draw the same picture.
    std::vector<std::vector<uint8_t>> lists;
    // The mask 0 is drawn twice to show that equal input gives an equal picture; without that, a
    // match between 0x80 and 0 would prove little.
    for (uint32_t mask : {0x80u, 0u, 0u}) {
        set_item([mask](ItemData& d) { d.class_mask = mask; });
        const uint16_t w = open_examine(ItemPacket{1, 0, 0, 0, kItem});
        EXPECT_TRUE(text_at(X + 83, Y + 67, "Users", 1));
        lists.push_back(rect(X, Y, EXAMINE_WIDTH, EXAMINE_HEIGHT));
        Delete_object(w);
    }
    EXPECT_EQ(lists[0], lists[1]);
    EXPECT_EQ(lists[1], lists[2]);
    // An empty packet: frame and close button only.
    const uint16_t w = open_examine(ItemPacket{});
    EXPECT_EQ(buttons(w).size(), 1u);
    Delete_object(w);
    // Each window was deleted with its buttons, and the check has to find nothing wrong with the
    // pool afterwards.
    EXPECT_EQ(Check_object_pool(), 0);
}

TEST_F(Examine, DetailsShowPenaltiesBonusesAndTheSpell) {
    struct Case {
        const char* name;
        uint8_t spell, flags;
        uint16_t height;
        int ink, sign;
    };
    // One field is set for each line of the window, with awkward values among them: a zero bonus
    // beside a valid index, an index past the names, and a byte above 127. The second penalty is
    // left at 0.
    set_item([](ItemData& d) {
        d.penalty_skills[0] = 2;
        d.penalty_amounts[0] = 5;
        d.life_points_bonus = 4;
        d.spell_points_bonus = 200;
        d.attribute = 2;
        d.attribute_bonus = 0;
        d.skill = 200;  // 643 + 200 lies past the texts: no name
        d.skill_bonus = 3;
        d.spell_class = 0;  // spell 1 of class 0: system text 203
        d.max_recharges = 3;
    });
    // A spell adds two lines of text, and the window grows by 20 from 97 to 117 to hold them.
    for (const Case& c : {Case{"no spell", 0, 0x01, 97, 1, 1}, Case{"spell, cursed", 1, 0x05, 117, 6, -1}}) {
        SCOPED_TRACE(c.name);
        set_item([&](ItemData& d) { d.spell_number = c.spell; });
        // The position and size passed here are deliberately wrong for the window, as it has to
        // work out its own.
        const uint16_t w = open(Item_details_window_class(), ItemPacket{1, 7, 1, c.flags, kItem}, 10, 10, 100, 100);
        const UiObject* o = UI_Object(w);
        EXPECT_EQ(o->width, 220);
        EXPECT_EQ(o->height, c.height);
        // Centred in an area 360 wide and 192 high: (360 - 220) / 2 = 70, and with integer
        // division 47 for height 97 and 37 for height 117.
        const int X = 70, Y = (192 - c.height) / 2;
        EXPECT_EQ(o->x, X);
        EXPECT_EQ(o->y, Y);
        ASSERT_EQ(buttons(w).size(), 1u);
        EXPECT_EQ(buttons(w)[0]->window_x, 85);
        // The button keeps 22 from the bottom edge, so it moves from 75 to 95 when the spell lines
        // are present.
        EXPECT_EQ(buttons(w)[0]->window_y, c.height - 22);
        EXPECT_TRUE(text_at(X + 11, Y + 11, "Minus", 1));
        EXPECT_TRUE(text_at(X + 101, Y + 11, "Sneak", 1)) << "skill 2, then minus 5";
        EXPECT_TRUE(text_at(X + 101, Y + 21, "None", 1)) << "penalty 0";
        EXPECT_TRUE(text_at(X + 11, Y + 31, "Life", 1));
        EXPECT_TRUE(number_at(X + 101, Y + 31, c.sign * 4, c.ink, true));
        // Read as a signed byte, 200 would come out as -56.
        EXPECT_TRUE(number_at(X + 101, Y + 41, c.sign * 200, c.ink, true)) << "bonus bytes are unsigned";
        EXPECT_TRUE(text_at(X + 101, Y + 51, "None", c.ink)) << "a bonus of 0 despite the index";
        static char blank_three[8];
        // With no skill name, what remains of the line is a blank, the sign and the digit. The
        // string from its third character on is the digit alone, so the difference of the two
        // widths is where the 3 has to begin.
        std::snprintf(blank_three, sizeof blank_three, " %+d", c.sign * 3);
        EXPECT_TRUE(number_at(X + 101 + TEXT_GetTextWidth(Game_ToGame(blank_three)) -
                                  TEXT_GetTextWidth(Game_ToGame(blank_three + 2)),
                              Y + 61, 3, c.ink))
            << "a name past the texts prints nothing";
        // Compared with whether there is a spell, so the two lines must be missing without one as
        // well as present with one. Their ink is 2 in either case, cursed or not.
        EXPECT_EQ(text_at(X + 101, Y + 71, "Fire", 2), c.spell != 0);
        EXPECT_EQ(text_at(X + 11, Y + 81, "Uses", 2), c.spell != 0);
        Delete_object(w);
    }
    EXPECT_EQ(Check_object_pool(), 0);
}
