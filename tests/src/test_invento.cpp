// The inventory screen: the checked formatter of data texts, opening and
// closing through the inventory action, member switches and missing
// pictures, the mode selector, the counters, the bars and the conditions
// display.
#include <gtest/gtest.h>

#include "src/invento_fixture.h"

namespace {

// ---- The checked formatter ---------------------------------------------------------------------

TEST(CheckedFormat, OnlyConversionsMatchingTheArgumentsAreFilled) {
    // The size is what the formatter is told, not the length of the array, and it includes the
    // closing zero. With size 10, "Damage 12345" is cut to the nine characters "Damage 12" and a
    // zero byte.
    struct Case {
        const char* text;
        std::vector<FormatArgument> args;
        size_t size;
        const char* want;
    };
    // Arguments are used in order, and a conversion that does not fit the next one is copied as
    // text without using it up. In "%s has %d" the number 3 passes over %s and fills %d; in "%d of
    // %s" the name skips %d and fills %s, and the 2 is left over.
    const Case cases[] = {
        {"Weight: %d kg", {Format_number(12)}, 100, "Weight: 12 kg"},
        {"%ld.%d", {Format_number(123), Format_number(4)}, 100, "123.4"},
        {":%3d|%-4d|%03d|%+d|%u", {Format_number(7), Format_number(5), Format_number(9), Format_number(2),
                                   Format_number(-1)}, 100, ":  7|5   |009|+2|4294967295"},
        // Texts of the data files that ask for more, or for other kinds.
        {"%s has %d", {Format_number(3)}, 100, "%s has 3"},
        {"%n%x%p %d", {Format_number(1)}, 100, "%n%x%p 1"},
        {"%d %d %d", {Format_number(1), Format_number(2)}, 100, "1 2 %d"},
        {"%.2d %99999d %5s", {Format_number(1)}, 100, "%.2d %99999d %5s"},
        {"%%d 100%% %", {Format_number(4)}, 100, "%d 100% %"},
        {"%s %ld / %ld", {Format_name("Strength"), Format_number(40), Format_number(150)}, 100,
         "Strength 40 / 150"},
        {"%d of %s", {Format_name("x"), Format_number(2)}, 100, "%d of x"},
        {"Damage %d", {Format_number(12345)}, 10, "Damage 12"},
    };
    for (const Case& c : cases) {
        char out[100];
        std::memset(out, 'X', sizeof out);
        Format_checked_text(out, c.size, c.text, c.args.data(), c.args.size());
        EXPECT_STREQ(out, c.want) << c.text;
        // The array was filled with X, so an overrun shows in the first byte after the stated
        // size. At size 100 that byte would lie outside the array, hence the condition.
        if (c.size < sizeof out) {
            EXPECT_EQ(out[c.size], 'X') << "nothing past the size";
        }
    }
    // One byte has room for the closing zero alone: the result is 0 and the X is replaced by the
    // terminator.
    char one[1] = {'X'};
    EXPECT_EQ(Format_checked_numbers(one, 1, "%d", 5, 0, 1), 0u);
    EXPECT_EQ(one[0], 0);
}

TEST_F(Inventory, OpeningRefusesAbsentAndClosedMembersAndShowsThePictureInPalette19) {
    // Counted before the first opening and compared after the close, so a handle left behind by
    // opening, by switching members or by closing fails the last check.
    const int handles = allocated_handles();
    EXPECT_EQ(Open_inventory(3), 0);  // empty slot
    EXPECT_EQ(Open_inventory(6), 0);  // condition bit 5
    EXPECT_EQ(Open_inventory(7), 0);
    EXPECT_EQ(Module_depth, 0);
    EXPECT_EQ(Inventory_open, 0);

    ASSERT_EQ(Open_inventory(1), 1);
    EXPECT_EQ(Get_module_kind(0), INVENTORY_MODULE_KIND);
    EXPECT_EQ(Inventory_open, 1);
    EXPECT_EQ(Inventory_member, 1);
    EXPECT_EQ(Inventory_data_handle, PartyMemberHandles[0].character_data);
    EXPECT_EQ(Palette_number, FULL_BODY_PALETTE);
    EXPECT_EQ(ExitButtonRecord.description, EXIT_TEXT_INVENTORY);
    EXPECT_EQ(class_of(Left_display_handle), Stats_display_class());
    EXPECT_EQ(class_of(Inventory_screen_handle), Inventory_screen_class());
    // The body list over the picture: window (135 + 10, 10), drawn one pixel
    // higher; the row above the slots and the rows between the first two
    // rows of slots (character 11: the grid) inside the list's sunken box show it.
    EXPECT_EQ(colours_in(145, 9, kPictureWidth, 1), std::set<uint8_t>{kPictureColour});
    EXPECT_EQ(colours_in(148, 28, kPictureWidth - 3, 11), std::set<uint8_t>{kPictureColour});
    EXPECT_EQ(errors(), "");

    // The same member again: 1, and nothing is drawn or rebuilt.
    const uint16_t screen = Inventory_screen_handle;
    // A mark written straight into the 360 pixel wide screen, at row 100, column 200. Drawing the
    // screen again would cover it, so it tells a plain return (the mark stays) from a rebuild (the
    // mark is gone after member 2 is opened).
    Game_ToHostAs<uint8_t>(system_fixture::screen.data)[100 * 360 + 200] = 3;
    EXPECT_EQ(Open_inventory(1), 1);
    EXPECT_EQ(screen_at(200, 100), 3);
    EXPECT_EQ(Inventory_screen_handle, screen);

    // Another member while open: the screen is rebuilt in place for member 2.
    EXPECT_EQ(Open_inventory(2), 1);
    // Switching members must not push a second module: the depth stays 1, and the single close
    // below has to bring it back to 0.
    EXPECT_EQ(Module_depth, 1);
    EXPECT_EQ(Inventory_member, 2);
    EXPECT_EQ(Inventory_data_handle, PartyMemberHandles[1].character_data);
    EXPECT_NE(screen_at(200, 100), 3);
    EXPECT_EQ(Check_object_pool(), 0);

    // Outside a battle the chosen actions are not checked.
    CombatParticipant& order = impossible_order();
    Close_inventory(0);
    EXPECT_EQ(Module_depth, 0);
    EXPECT_EQ(Inventory_open, 0);
    EXPECT_EQ(Full_body_picture_handle, 0u);
    EXPECT_EQ(Left_display_handle, 0);
    EXPECT_EQ(screen_at(200, 100), 77);  // the back buffer again
    EXPECT_EQ(order.action, COMBAT_ACTION_CLOSE);
    order = CombatParticipant{};
    EXPECT_EQ(allocated_handles(), handles);
}

TEST_F(Inventory, AMissingOrShortPictureIsError4AndPopsTheModule) {
    // With first at 0 the opening itself fails; otherwise a good member is on the screen and the
    // failure comes in the middle of a switch. Both ways must end with the module popped and the
    // handle count of the start.
    struct Case {
        uint16_t first;   // member shown before, 0 none
        uint16_t member;  // member opened
    } cases[] = {{0, 4}, {0, 5}, {1, 4}, {2, 5}};
    const int handles = allocated_handles();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.member);
        if (c.first) {
            ASSERT_EQ(Open_inventory(c.first), 1);
        }
        error_capture::take();
        // The result is 1 although the picture failed, so a caller cannot learn of the failure
        // from it. The module depth and Inventory_open, both 0 afterwards, show it.
        EXPECT_EQ(Open_inventory(c.member), 1);
        EXPECT_EQ(Module_depth, 0);
        EXPECT_EQ(Inventory_open, 0);
        EXPECT_EQ(Full_body_picture_handle, 0u);
        EXPECT_EQ(Inventory_screen_handle, 0);
        const std::string e = errors();
        EXPECT_NE(e.find("File access error."), std::string::npos) << e;
        // The place is compared as text, so a changed line number or file name in the message
        // fails here even when the error itself is raised correctly.
        EXPECT_NE(e.find("(line 679 of file src\\invento)"), std::string::npos) << e;
        EXPECT_EQ(allocated_handles(), handles);
        EXPECT_EQ(Check_object_pool(), 0);
    }
}

TEST_F(Inventory, TheModeSelectorChangesTheLeftPartAndTheModeSurvivesClosing) {
    ASSERT_EQ(Open_inventory(1), 1);
    // Indexed by the mode number, which starts at 1; entry 0 is a filler. The loop tries 2 and 3,
    // since the display of mode 1 would not show a change from the first one.
    const uint32_t want[4] = {0, Stats_display_class(), Attributes_display_class(), Conditions_display_class()};
    for (uint16_t mode : {2, 3}) {
        Select_left_part_mode(mode_button(mode));
        EXPECT_EQ(Left_part_mode, mode);
        EXPECT_EQ(class_of(Left_display_handle), want[mode]);
        EXPECT_EQ(Game_ToHostAs<UiButton>(mode_button(mode))->state, BUTTON_ON);
    }
    // The button of the display shown does not make it again.
    const uint16_t shown = Left_display_handle;
    // An equal handle alone would not prove that nothing happened, because a deleted and remade
    // object could get the same number. The pixel in the left part also shows a redraw.
    Game_ToHostAs<uint8_t>(system_fixture::screen.data)[100 * 360 + 60] = 3;
    Select_left_part_mode(mode_button(3));
    EXPECT_EQ(Left_display_handle, shown);
    EXPECT_EQ(screen_at(60, 100), 3);

    Close_inventory(0);
    ASSERT_EQ(Open_inventory(1), 1);
    EXPECT_EQ(class_of(Left_display_handle), Conditions_display_class());
    EXPECT_EQ(Check_object_pool(), 0);
}

TEST_F(Inventory, ClosingInCombatChecksTheActionsAndRedrawsTheTacticalWindow) {
    // An object whose one method is the drawing stands for the tactical window. It must exist
    // before the inventory closes, and as it has no parent the test deletes it itself.
    Tactical_window_handle = Add_object(0, ui_game::make_class(0, UI_HEADER_SIZE, {UI_DRAW}), 0, 0, 0, 4, 4);
    ASSERT_EQ(Open_inventory(2), 1);
    In_combat = 1;
    CombatParticipant& order = impossible_order();
    // Emptied just before closing, so the one drawing counted below belongs to the close and not
    // to the opening.
    ui_game::call_log.clear();
    Close_inventory(0);
    EXPECT_EQ(order.action, COMBAT_ACTION_NONE) << "checked and dropped";
    order = CombatParticipant{};
    EXPECT_EQ(ui_game::calls_of(UI_DRAW).size(), 1u);
    Delete_object(Tactical_window_handle);
}

TEST_F(Inventory, TheMerchantScreenShowsThePartyGoldInsteadOfGoldAndFood) {
    for (uint16_t merchant : {0, 1}) {
        Merchant_active = merchant;
        ASSERT_EQ(Open_inventory(1), 1);
        int gold_counters = 0, icons = 0;
        // Siblings are chained by next and the chain ends with handle 0. Each comparison adds 0 or
        // 1, which gives one gold counter and no icon with a merchant, no counter and two icons
        // without.
        for (uint16_t c = UI_Object(Inventory_screen_handle)->child; c; c = UI_Object(c)->next) {
            gold_counters += class_of(c) == Party_gold_counter_class();
            icons += class_of(c) == Gold_food_icon_class();
        }
        EXPECT_EQ(gold_counters, merchant ? 1 : 0);
        EXPECT_EQ(icons, merchant ? 0 : 2);
        Close_inventory(0);
    }
}

// ---- Counters ----------------------------------------------------------------------------------

class Counters : public Inventory {
protected:
    // The counters are made without opening the screen, so the member and its data handle, which
    // Open_inventory would set, are set first. A new counter takes the current value at once,
    // without a refresh.
    uint16_t add(uint32_t counter_class, int16_t x = 142, int16_t y = 180, uint16_t w = 29, uint16_t h = 10) {
        Inventory_member = 1;
        Inventory_data_handle = PartyMemberHandles[0].character_data;
        return Add_object(Root_object_handle, counter_class, 0, x, y, w, h);
    }
    static int32_t shown(uint16_t h) { return Game_ToHostAs<InventoryCounter>(Get_object_data(h, 1, "t"))->shown; }
    // Collects the value after each refresh that changed it; the starting value is not in the
    // list, and a counter that holds still gives an empty one. The limit of 40 ends the loop for a
    // counter that never settles.
    static std::vector<int32_t> refresh_until_still(uint16_t h) {
        std::vector<int32_t> seen;
        for (int i = 0; i < 40; i++) {
            const int32_t before = shown(h);
            Execute_method(h, UI_UPDATE, 0);
            if (shown(h) == before) break;
            seen.push_back(shown(h));
        }
        return seen;
    }
};

TEST_F(Counters, DamageCountsUpInElevenRefreshesAndTouchingShowsTheFinalValue) {
    set_u16(1, 218, 5);
    const uint16_t h = add(Damage_counter_class());
    EXPECT_EQ(shown(h), 5);
    set_u16(1, 218, 250);
    Execute_method(h, UI_UPDATE, 0);
    // After a single refresh the counter still shows 105, yet the description must already give
    // 250: it reads the character's value, not the one shown.
    Execute_method(h, UI_DESCRIBE, 0);
    ASSERT_FALSE(status_texts.empty());
    EXPECT_EQ(status_texts.back(), "Damage 250");
    std::vector<int32_t> seen = {shown(h)};
    for (int32_t v : refresh_until_still(h)) seen.push_back(v);
    // The step follows the difference left: 245 and 145 are over 100 and give two steps of 100, 45
    // down to 15 give four of 10, and the last 5 go by 1, which makes 2 + 4 + 5 = 11 refreshes.
    const std::vector<int32_t> want = {105, 205, 215, 225, 235, 245, 246, 247, 248, 249, 250};
    EXPECT_EQ(seen, want);
    Delete_object(h);
}

// A difference of exactly 100 moves by 10 and one of exactly 10 by 1, up or
// down alike.
TEST_F(Counters, StepsOf100And10OnlyPastThemEitherWay) {
    // From 150 to 50 the difference is exactly 100, so the steps are 10 until 60; there it is
    // exactly 10 and the steps become 1. From 250 to 40 the difference is 210, then 110, then 10:
    // two steps of 100 and ten of 1.
    std::vector<int32_t> down, up;
    for (int32_t v = 140; v >= 60; v -= 10) down.push_back(v);
    for (int32_t v = 59; v >= 50; v--) down.push_back(v);
    for (int32_t v = 60; v <= 140; v += 10) up.push_back(v);
    for (int32_t v = 141; v <= 150; v++) up.push_back(v);
    struct Case {
        uint16_t from, to;
        std::vector<int32_t> seen;
    } cases[] = {
        {150, 50, down},
        {50, 150, up},
        {250, 40, {150, 50, 49, 48, 47, 46, 45, 44, 43, 42, 41, 40}},
        {40, 30, {39, 38, 37, 36, 35, 34, 33, 32, 31, 30}},
    };
    for (const Case& c : cases) {
        set_u16(1, 218, c.from);
        const uint16_t h = add(Damage_counter_class());
        set_u16(1, 218, c.to);
        EXPECT_EQ(refresh_until_still(h), c.seen) << c.from << " to " << c.to;
        Delete_object(h);
    }
}

TEST_F(Counters, WeightFollowsWholeKilogramsAndAnOverloadTurnsTheInk) {
    // The counter moves by 1000 g while the whole kilograms differ and stops once they agree. From
    // 12400 to 14900 it passes 13400 and rests at 14400, as both are 14 kg; from 12900 to 13100
    // less than 1000 g is missing, so it jumps to the value.
    struct Case {
        uint16_t from_gold, to_gold;  // 2 g a coin
        std::vector<int32_t> seen;
    } cases[] = {
        {6200, 6450, {}},              // 12400 g -> 12900 g: still 12 kg
        {6200, 7450, {13400, 14400}},  // -> 14900 g: stays in its kilogram
        {6450, 6550, {13100}},         // 12900 g -> 13100 g: at once
    };
    for (const Case& c : cases) {
        set_u16(1, 24, c.from_gold);
        const uint16_t h = add(Weight_counter_class(), 175, 180, 68, 10);
        set_u16(1, 24, c.to_gold);
        EXPECT_EQ(refresh_until_still(h), c.seen) << c.from_gold;
        Delete_object(h);
    }
    // Capacity 13000 g; a change of the capacity alone redraws in the overload ink.
    set_u16(1, 24, 6200);
    const uint16_t h = add(Weight_counter_class(), 175, 180, 68, 10);
    Execute_method(h, UI_DRAW, 0);
    auto has_ink = [](const std::set<uint8_t>& ink) {
        for (uint8_t c : colours_in(176, 181, 66, 8))
            if (ink.count(c)) return true;
        return false;
    };
    EXPECT_TRUE(has_ink(kInk1));
    EXPECT_FALSE(has_ink(kInk6));
    // The weight stays at 12400 g, but 12400 is within 13000 and over 12000. The refresh therefore
    // has to compare the capacity too, or the ink would stay as it was.
    set_u16(1, 42, 12);  // capacity 12000 g
    Execute_method(h, UI_UPDATE, 0);
    EXPECT_EQ(shown(h), 12400);
    EXPECT_TRUE(has_ink(kInk6));
    EXPECT_FALSE(has_ink(kInk1));
    Execute_method(h, UI_DESCRIBE, 0);
    EXPECT_EQ(status_texts.back(), "12400 of 12000 %s");
    Delete_object(h);
}

TEST_F(Counters, PartyGoldShowsWholePiecesAndTenths) {
    set_u16(1, 24, 1234);
    const uint16_t h = add(Party_gold_counter_class(), 280, 141, 70, 20);
    EXPECT_EQ(shown(h), 1234);
    Execute_method(h, UI_DRAW, 0);
    // The second line against "123.4" printed the same way on a copy of the counter.
    OPM copy{};
    // The counter is copied, rows 11 to 18 of the copy are wiped with the ground colour taken from
    // the screen and "123.4" is printed there in ink 1. No pixel of that line may differ from the
    // counter on the screen.
    ASSERT_EQ(OPM_New(70, 20, 1, Game_ToGame(&copy), 0), 1);
    OPM_CopyOPMOPM(Game_ToGame(&Screen_OPM), Game_ToGame(&copy), 280, 141, 70, 20, 0, 0);
    OPM_FillBox(Game_ToGame(&copy), 1, 11, 68, 8, screen_at(280 + 2, 141 + 18));
    char text[] = "123.4";
    TEXT_SetDefaultInk(1);
    TEXT_PrintCentred(Game_ToGame(&copy), 1, 11, 68, Game_ToGame(text));
    const uint8_t* p = Game_ToHostAs<uint8_t>(copy.data);
    int differing = 0;
    for (int y = 11; y < 19; y++)
        for (int x = 1; x < 69; x++) differing += p[y * 70 + x] != screen_at(280 + x, 141 + y);
    EXPECT_EQ(differing, 0);
    OPM_Del(Game_ToGame(&copy));
    Execute_method(h, UI_DESCRIBE, 0);
    EXPECT_EQ(status_texts.back(), "123.4 gold");
    Delete_object(h);
}

// ---- Side displays -----------------------------------------------------------------------------

class Displays : public Inventory {
protected:
    // The mode must be set before opening, which builds the left display from it. A failed ASSERT
    // leaves this helper only, so the calling test runs on.
    void open(uint16_t mode) {
        Left_part_mode = mode;
        ASSERT_EQ(Open_inventory(1), 1);
    }
    static bool ink_in(const std::set<uint8_t>& ink, int x, int y, int w, int h) {
        for (uint8_t c : colours_in(x, y, w, h))
            if (ink.count(c)) return true;
        return false;
    }
    static void refresh() { Execute_method_in_tree(Left_display_handle, UI_UPDATE, 0); }
};

TEST_F(Displays, BarsShowMaximumAndValueAgainstTheirScale) {
    // The scale is 100 pixels, one a point. A maximum of 150 is cut to a frame of 100 and gets the
    // outline; a value of 120 over a maximum of 80 fills the 80 in the other colour. A maximum of
    // 0 still has a frame of 1, which any value above 0 fills.
    struct Case {
        uint16_t value, maximum;
        int frame;       // frame length inside its border
        int fill;        // filled pixels
        uint8_t colour;  // fill colour
        bool outline;    // outline in colour 208
    } cases[] = {
        {40, 150, 100, 40, BAR_FILL_COLOUR, true},
        {120, 80, 80, 80, BAR_OVER_MAXIMUM_COLOUR, false},
        {0, 0, 1, 0, 0, false},
        {5, 0, 1, 1, BAR_OVER_MAXIMUM_COLOUR, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maximum);
        set_u16(1, 42, c.value);
        set_u16(1, 44, c.maximum);
        open(2);
        // Bar of attribute 0 at (31, 12), 100 x 6.
        int filled = 0;
        for (int x = 31; x < 131; x++) filled += screen_at(x, 14) == c.colour;
        if (c.fill) EXPECT_EQ(filled, c.fill);
        else EXPECT_FALSE(colours_in(31, 12, 100, 6).count(BAR_FILL_COLOUR));
        // The pixel lies one row above the bar and just past its frame, at x 131 for a frame of
        // 100. Comparing two truths also checks that the outline is absent for a maximum within
        // the scale.
        EXPECT_EQ(screen_at(30 + c.frame + 1, 11) == BAR_OVER_SCALE_COLOUR, c.outline);
        EXPECT_EQ(screen_at(31 + c.frame + 2, 14), 77) << "the ground past the frame";
        Close_inventory(0);
    }
}

TEST_F(Displays, AChangeOf20TakesTwentyRefreshesWhileTheStatusLineShowsItAtOnce) {
    set_u16(1, 42, 30);
    set_u16(1, 44, 90);
    open(2);
    const UiObject* d = UI_Object(Left_display_handle);
    uint16_t bar = 0;
    for (uint16_t c = d->child; c && !bar; c = UI_Object(c)->next)
        if (class_of(c) == Value_bar_class()) bar = c;
    ASSERT_NE(bar, 0);
    set_u16(1, 42, 50);
    Execute_method(bar, UI_DESCRIBE, 0);
    EXPECT_EQ(status_texts.back(), "Strength 50 / 90");
    int refreshes = 0;
    // The bar moves one point a refresh, so 30 to 50 needs 20. The limit of 40 keeps a bar that
    // stands still from hanging the test.
    while (Game_ToHostAs<ValueBar>(Get_object_data(bar, 1, "t"))->shown_value != 50 && refreshes < 40) {
        refresh();
        refreshes++;
    }
    EXPECT_EQ(refreshes, 20);
    int filled = 0;
    for (int x = 31; x < 131; x++) filled += screen_at(x, 14) == BAR_FILL_COLOUR;
    EXPECT_EQ(filled, 50);
}

TEST_F(Displays, ConditionsLanguagesAndTimedSpellsTakeTheirPlaces) {
    // Each condition has its own place. Were they packed together, the first one would stand in
    // the left column, which is checked to be empty.
    set_u16(1, 30, 0x0A);  // conditions 1 and 3
    Game_ToHostAs<uint8_t>(MEM_ClaimPointer(PartyMemberHandles[0].character_data))[8] = 0x03;  // languages 1, 2
    MEM_ReleasePointer(PartyMemberHandles[0].character_data);
    GameState.spell_effects[10][1] = TimedSpellEffect{5, 7};
    open(3);
    // Right column, rows 1 and 2 (y 11 and 21); the left column stays empty.
    EXPECT_TRUE(ink_in(kInk6, 71, 11, 60, 8));
    EXPECT_TRUE(ink_in(kInk6, 71, 21, 60, 8));
    EXPECT_FALSE(ink_in(kInk6, 4, 11, 60, 60));
    EXPECT_FALSE(ink_in(kInk6, 71, 31, 60, 40));
    // Languages at (4, 83) and (71, 83), nothing on the next row.
    EXPECT_TRUE(ink_in(kInk1, 4, 83, 60, 8));
    EXPECT_TRUE(ink_in(kInk1, 71, 83, 60, 8));
    EXPECT_FALSE(ink_in(kInk1, 4, 93, 127, 8));
    // Spell slot 1 on row y 125; its text is a checked format.
    EXPECT_TRUE(ink_in(kInk1, 4, 125, 127, 8));
    EXPECT_FALSE(ink_in(kInk1, 4, 115, 127, 8));

    // The spell runs out: gone at the next refresh.
    GameState.spell_effects[10][1].duration = 0;
    refresh();
    EXPECT_FALSE(ink_in(kInk1, 4, 125, 127, 8));
    EXPECT_TRUE(ink_in(kInk6, 71, 11, 60, 8));
}

TEST_F(Displays, NoSpellLineWithoutSpellClasses) {
    for (uint8_t classes : {0, 1}) {
        Game_ToHostAs<uint8_t>(MEM_ClaimPointer(PartyMemberHandles[0].character_data))[4] = classes;
        MEM_ReleasePointer(PartyMemberHandles[0].character_data);
        open(1);
        const int h = 192;  // the main area above the status band
        // Values at x 89: life, spell, experience and training lines.
        EXPECT_TRUE(ink_in(kInk1, 89, h - 63, 40, 8));
        // Without a spell class the line at y 139 is blank, and the lines at 149 and 159 keep
        // their places instead of moving up.
        EXPECT_EQ(ink_in(kInk1, 89, h - 53, 40, 8), classes != 0);
        EXPECT_TRUE(ink_in(kInk1, 89, h - 43, 40, 8));
        EXPECT_TRUE(ink_in(kInk1, 89, h - 33, 40, 8));
        Close_inventory(0);
    }
}

}  // namespace
