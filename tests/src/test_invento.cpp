// The inventory screen in the headless test game: the checked formatter of
// data texts, opening and closing through the inventory action, member
// switches and missing pictures, the mode selector, the counters, the bars
// and the conditions display, over character records, full-body pictures,
// palettes and system texts written here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <functional>
#include <ostream>
#include <tuple>
#include <string>
#include <vector>

#include "src/game.h"
#include "src/party_logic.h"
#include "support/text_reference.h"
#include "src/game_screens.h"
#include "src/game_state.h"
#include "src/gold_food.h"
#include "src/invento.h"
#include "src/loot.h"
#include "src/loot_window.h"
#include "src/invento_counters.h"
#include "src/invento_displays.h"
#include "src/invitems.h"
#include "src/invitems_menu.h"
#include "src/batform.h"
#include "src/debug.h"
#include "src/party_gold.h"
#include "src/prtlogic.h"
#include "src/magic.h"
#include "src/magic_casting.h"
#include "src/ui/text_window.h"
#include "src/item_actions.h"
#include "src/overlay.h"
#include "src/statarea.h"
#include "tests/support/status_area_doubles.h"
#include "src/ui/itemlist.h"
#include "src/ui/membrsel.h"
#include "src/ui/pointers.h"
#include "platform/clib_rand.h"
#include "platform/routines.h"
#include "support/action_chains.h"
#include "src/party.h"
#include "src/party_fixture.h"
#include "src/combat/combat.h"
#include "src/combat/participant_menu.h"
#include "src/examitem.h"
#include "src/chest.h"
#include "src/doors.h"
#include "src/lock.h"
#include "src/bit_arrays.h"
#include "src/main_program.h"
#include "src/map/map.h"
#include "src/xld_writer.h"
#include "src/item_actions.h"
#include "src/merchant.h"
#include "src/places.h"
#include "src/gametext.h"
#include "src/ui/checked_format.h"
#include "src/ui/colours.h"
#include "ui/menu_list_fixture.h"
#include "zk/error_capture.h"
#include "zk/mem.h"
#include "zk/opm.h"

// The casts the item menu and the member menu start: the spell list and the
// target choice note what they were asked and are cancelled.
namespace cast_test {
struct Start {
    uint32_t list_caster;  // the spell list's caster, 0 when not asked
    uint16_t member, slot;  // the request's caster and source at the target choice
    uint32_t targets;       // target choices asked
};
inline Start started;
}  // namespace cast_test

extern "C" uint16_t __wrap__Z22Choose_spell_from_listj(uint32_t caster) {
    cast_test::started.list_caster = caster;
    return 0;
}

extern "C" uint16_t __wrap__Z19Select_spell_targetv() {
    cast_test::started.targets++;
    cast_test::started.member = SpellRequest.Caster_member;
    cast_test::started.slot = SpellRequest.Source_slot;
    return 0;
}

namespace {

using menu_list::colours_in;
using menu_list::kInk1;
using menu_list::kInk6;
using menu_list::screen_at;
using menu_list::status_texts;
using party_test::Record;

// ---- The checked formatter ---------------------------------------------------------------------

TEST(CheckedFormat, OnlyConversionsMatchingTheArgumentsAreFilled) {
    struct Case {
        const char* text;
        std::vector<FormatArgument> args;
        size_t size;
        const char* want;
    };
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
        if (c.size < sizeof out) EXPECT_EQ(out[c.size], 'X') << "nothing past the size";
    }
    char one[1] = {'X'};
    EXPECT_EQ(Format_checked_numbers(one, 1, "%d", 5, 0, 1), 0u);
    EXPECT_EQ(one[0], 0);
}

// ---- The screen --------------------------------------------------------------------------------

// Characters 11 and 12 have pictures, 13 a picture shorter than its header
// says, 14 none. Members: 1 = 11, 2 = 12, 4 = 14 (picture missing), 5 = 13,
// 6 = 11 with condition bit 5; slot 3 empty.
constexpr uint16_t kPictureWidth = 20, kPictureHeight = 30;
constexpr uint8_t kPictureColour = 0x4B;

data_test::Bytes picture(uint16_t w, uint16_t h, size_t pixels, uint8_t colour) {
    data_test::Bytes b = {uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8), 1, 0};
    b.insert(b.end(), pixels, colour);
    return b;
}

const std::vector<std::pair<int, std::string>> kTexts = {
    {47, "Pack"},        {54, "Stats"},       {55, "Skills"},     {56, "State"},       {57, "S"},
    {58, "A"},           {59, "C"},           {13, "Formation"},  {632, "%d %s %n %d %d"},
    {585, "Gold"},       {586, "%ld.%d gold"}, {677, "Damage %d"}, {678, "Protection %d"},
    {679, "%d kg"},      {680, "%ld of %ld %s"}, {609, "AAA"},    {610, "BBB"},       {611, "CCC"},
    {612, "DDD"},        {663, "LLL"},        {664, "MMM"},       {665, "NNN"},       {670, "Spell"},
    {673, "%d for %d %s %n"}, {635, "Strength"},
    // The item menu's questions and messages say their numbers.
    {64, "Exit"}, {69, "%s, carrying %s"}, {674, "Put %s %d"},
    {62, "62"}, {531, "531"}, {187, "187"}, {188, "188"}, {189, "189"}, {190, "190"}, {583, "583"},
    {719, "719"},
    // The status area's messages and the examine windows.
    {0, "Zero"}, {799, "Last"}, {676, "Type"}, {675, "Weight"}, {684, "%d g"}, {681, "Damage"},
    {682, "Armour"}, {128, "Users"}, {683, "More"}, {694, "Hint"}, {695, "Close"}, {685, "Minus"},
    {686, "Minus"}, {687, "None"}, {688, "Life"}, {689, "Mana"}, {690, "Trait"}, {691, "Skill"},
    {692, "Spell"}, {693, "Uses"}, {27, "Ring"}, {645, "Sneak"}, {647, "Lore"}, {637, "Might"},
    {95, "Aa"}, {96, "Bb"}, {97, "Cc"}, {98, "Dd"}, {99, "Ee"}, {100, "Ff"}, {101, "Gg"}, {102, "Hh"},
    {103, "Ii"}, {104, "Jj"}, {203, "Fire"},
    // The loot screen and the gold and food icons.
    {548, "Loot"}, {549, "549"}, {550, "550"}, {551, "551"}, {552, "Share %d"}, {66, "66"}, {192, "192"},
    {48, "%d.%d gold"},
    {49, "%d food"},
    // The merchant.
    {572, "Wares"}, {576, "576"}, {577, "577 %s %d.%d"}, {578, "578"}, {579, "579 %s %d.%d"}, {580, "580"},
    {584, "584 %d.%d"}, {555, "555"}, {557, "557 %d.%d"},
    // The portraits.
    {593, "593 %s %s"}, {594, "594 %s"}, {595, "595 %s"}, {596, "596 %s"}, {597, "597 %s"}, {598, "598 %s"},
};

class Inventory : public menu_list::Fixture {
protected:
    void SetUp() override {
        start(kTexts);
        std::vector<data_test::Bytes> palettes;
        for (int i = 1; i <= 19; i++) palettes.push_back(data_test::Bytes(576, uint8_t(i)));
        put_library("XLDLIBS/PALETTE0.XLD", palettes);
        std::vector<data_test::Bytes> pictures(14);
        pictures[10] = pictures[11] = picture(kPictureWidth, kPictureHeight, kPictureWidth * kPictureHeight,
                                              kPictureColour);
        pictures[12] = picture(kPictureWidth, kPictureHeight, kPictureWidth * kPictureHeight - 1, kPictureColour);
        pictures.pop_back();  // character 14 has none
        put_library("XLDLIBS/FBODPIX0.XLD", pictures);
        put_more();
        mount();

        OPM_CreateVirtualOPM(Game_ToGame(&system_fixture::screen), Game_ToGame(&Screen_OPM), 0, 0, 360, 240);
        ASSERT_EQ(OPM_New(360, 240, 1, Game_ToGame(&Back_buffer_OPM), 0), 1);
        std::memset(Game_ToHost(Back_buffer_OPM.data), 77, 360 * 240);
        Screen_width = 360;
        Screen_height = 240;
        Root_object_handle = Add_object(0, Screen_root_class(), 0, 0, 0, 360, 240);

        std::memset(&GameState, 0, sizeof GameState);
        std::memset(PartyMemberHandles, 0, sizeof PartyMemberHandles);
        const uint16_t characters[7] = {1, 11, 12, 0, 14, 13, 11};
        for (int m = 1; m <= 6; m++) {
            PartyList[m] = characters[m];
            if (!characters[m]) continue;
            Record r = party_test::character_record();
            r.u8(5, uint8_t(m)).u16(30, m == 6 ? 0x20 : 0).u16(42, 13).u16(44, 20);
            PartyMemberHandles[m - 1].character_data = handle_with(r);
        }
        PartyList[0] = 1;
        Left_part_mode = 1;
        Inventory_open = 0;
        Inventory_slot_offsets[0] = 742;
        Inventory_slot_offsets[1] = 796;
        Merchant_active = In_combat = 0;
        error_capture::take();
    }

    // Files a derived fixture adds to the game directory.
    virtual void put_more() {}

    // Member 2's participant with a close attack on the empty square 0 (it
    // has no damage value either): an order the check drops.
    static CombatParticipant& impossible_order() {
        std::memset(Battlefield, 0, sizeof Battlefield);
        CombatParticipant& p = Party_participants[1];
        p = CombatParticipant{};
        p.side = SIDE_PARTY;
        p.member = 2;
        p.character_data = Member_character_data(2);
        p.action = COMBAT_ACTION_CLOSE;
        return p;
    }

    void TearDown() override {
        Reset_module_stack();
        Delete_object(Root_object_handle);
        Root_object_handle = 0;
        for (PartyMemberHandleSet& s : PartyMemberHandles)
            if (s.character_data) MEM_FreeMemory(s.character_data);
        std::memset(PartyMemberHandles, 0, sizeof PartyMemberHandles);
        Inventory_data_handle = 0;
        In_combat = 0;
        Tactical_window_handle = 0;
        OPM_Del(Game_ToGame(&Back_buffer_OPM));
        OPM_Del(Game_ToGame(&Screen_OPM));
        Fixture::TearDown();
    }

    uint32_t handle_with(const Record& r) {
        const uint32_t h = MEM_Allocate(uint32_t(r.bytes.size()), 0, Game_ToGame(&MEM_DefaultFileType));
        std::memcpy(Game_ToHost(MEM_ClaimPointer(h)), r.bytes.data(), r.bytes.size());
        MEM_ReleasePointer(h);
        return h;
    }

    // Writes a u16 of member m's record.
    static void set_u16(uint16_t m, size_t at, uint16_t v) {
        const uint32_t h = PartyMemberHandles[m - 1].character_data;
        Game_WriteU16(Game_ToHostAs<uint8_t>(MEM_ClaimPointer(h)) + at, v);
        MEM_ReleasePointer(h);
    }

    static uint32_t class_of(uint16_t handle) {
        const UiObject* o = UI_Object(handle);
        return o ? o->ui_class : 0;
    }

    // The mode button of the value in the left display's selector.
    static uint32_t mode_button(uint16_t value) {
        const UiObject* d = UI_Object(Left_display_handle);
        for (uint16_t c = d ? d->child : 0; c; c = UI_Object(c)->next)
            if (UI_Object(c)->ui_class == Radio_group_class())
                if (const uint16_t b = Find_button_by_value(Get_object_data(c, 1, "test"), value))
                    return Get_object_data(b, 1, "test");
        return 0;
    }

    static std::string errors() {
        std::string all;
        for (const std::string& l : error_capture::take()) all += l;
        return all;
    }
};

TEST_F(Inventory, OpeningRefusesAbsentAndClosedMembersAndShowsThePictureInPalette19) {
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
    Game_ToHostAs<uint8_t>(system_fixture::screen.data)[100 * 360 + 200] = 3;
    EXPECT_EQ(Open_inventory(1), 1);
    EXPECT_EQ(screen_at(200, 100), 3);
    EXPECT_EQ(Inventory_screen_handle, screen);

    // Another member while open: the screen is rebuilt in place for member 2.
    EXPECT_EQ(Open_inventory(2), 1);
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
    struct Case {
        uint16_t first;   // member shown before, 0 none
        uint16_t member;  // member opened
    } cases[] = {{0, 4}, {0, 5}, {1, 4}, {2, 5}};
    const int handles = allocated_handles();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.member);
        if (c.first) ASSERT_EQ(Open_inventory(c.first), 1);
        error_capture::take();
        EXPECT_EQ(Open_inventory(c.member), 1);
        EXPECT_EQ(Module_depth, 0);
        EXPECT_EQ(Inventory_open, 0);
        EXPECT_EQ(Full_body_picture_handle, 0u);
        EXPECT_EQ(Inventory_screen_handle, 0);
        const std::string e = errors();
        EXPECT_NE(e.find("File access error."), std::string::npos) << e;
        EXPECT_NE(e.find("(line 679 of file src\\invento)"), std::string::npos) << e;
        EXPECT_EQ(allocated_handles(), handles);
        EXPECT_EQ(Check_object_pool(), 0);
    }
}

TEST_F(Inventory, TheModeSelectorChangesTheLeftPartAndTheModeSurvivesClosing) {
    ASSERT_EQ(Open_inventory(1), 1);
    const uint32_t want[4] = {0, Stats_display_class(), Attributes_display_class(), Conditions_display_class()};
    for (uint16_t mode : {2, 3}) {
        Select_left_part_mode(mode_button(mode));
        EXPECT_EQ(Left_part_mode, mode);
        EXPECT_EQ(class_of(Left_display_handle), want[mode]);
        EXPECT_EQ(Game_ToHostAs<UiButton>(mode_button(mode))->state, BUTTON_ON);
    }
    // The button of the display shown does not make it again.
    const uint16_t shown = Left_display_handle;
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
    Tactical_window_handle = Add_object(0, ui_game::make_class(0, UI_HEADER_SIZE, {UI_DRAW}), 0, 0, 0, 4, 4);
    ASSERT_EQ(Open_inventory(2), 1);
    In_combat = 1;
    CombatParticipant& order = impossible_order();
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
    uint16_t add(uint32_t counter_class, int16_t x = 142, int16_t y = 180, uint16_t w = 29, uint16_t h = 10) {
        Inventory_member = 1;
        Inventory_data_handle = PartyMemberHandles[0].character_data;
        return Add_object(Root_object_handle, counter_class, 0, x, y, w, h);
    }
    static int32_t shown(uint16_t h) { return Game_ToHostAs<InventoryCounter>(Get_object_data(h, 1, "t"))->shown; }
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
    Execute_method(h, UI_DESCRIBE, 0);
    ASSERT_FALSE(status_texts.empty());
    EXPECT_EQ(status_texts.back(), "Damage 250");
    std::vector<int32_t> seen = {shown(h)};
    for (int32_t v : refresh_until_still(h)) seen.push_back(v);
    const std::vector<int32_t> want = {105, 205, 215, 225, 235, 245, 246, 247, 248, 249, 250};
    EXPECT_EQ(seen, want);
    Delete_object(h);
}

// A difference of exactly 100 moves by 10 and one of exactly 10 by 1, up or
// down alike.
TEST_F(Counters, StepsOf100And10OnlyPastThemEitherWay) {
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
        EXPECT_EQ(ink_in(kInk1, 89, h - 53, 40, 8), classes != 0);
        EXPECT_TRUE(ink_in(kInk1, 89, h - 43, 40, 8));
        EXPECT_TRUE(ink_in(kInk1, 89, h - 33, 40, 8));
        Close_inventory(0);
    }
}

}  // namespace

// ---- Carrying items: body slots, backpack, the drag image -----------------------------------------

namespace drag_test {

enum : uint16_t { HELM = 1, AXE, DAGGER, ARROWS, RING, RING2, SHIELD, ROBE, FLAME, MANY, STILL, CROWN, STONE, LETTER, COUNT = LETTER };

struct P {
    int quantity = 0, item = 0, flags = 0;
    bool operator==(const P&) const = default;
};
std::ostream& operator<<(std::ostream& o, const P& p) { return o << "{" << p.quantity << "x" << p.item << "}"; }

// Picture p of the item graphics is all colour p + 1.
constexpr uint32_t kPictures = 64;

}  // namespace drag_test

class Drag : public Inventory {
protected:
    void put_more() override {
        using namespace drag_test;
        std::vector<Record> items;
        for (uint16_t n = 1; n <= COUNT; n++) {
            Record r = party_test::item_record();
            r.u8(4, 0xFF).u32(36, 0xFFFFFFFF).u8(29, 1).u16(34, n);
            items.push_back(r);
        }
        auto item = [&](uint16_t n) -> Record& { return items[n - 1]; };
        item(HELM).u8(2, 1);
        item(AXE).u8(2, 10).u8(5, 2);
        item(DAGGER).u8(2, 10).u8(5, 1);
        item(ARROWS).u8(2, 6).u8(27, ITEM_FLAG_STACKABLE);
        item(RING).u8(2, 7);
        item(RING2).u8(2, 9);
        item(SHIELD).u8(2, 6).u8(5, 1).u8(27, ITEM_FLAG_COMBAT_FIXED);
        item(ROBE).u8(2, 2).u8(4, 1 << 1).u32(36, 1u << 2);
        item(FLAME).u8(29, 3).u16(34, 20);
        item(MANY).u8(29, 12).u16(34, 30);
        item(STILL).u8(29, 0);
        item(CROWN).u8(2, 3);
        item(STONE).u8(27, ITEM_FLAG_STACKABLE);
        item(LETTER).u8(27, ITEM_FLAG_KEEP);
        put_library("XLDLIBS/EVNTSET0.XLD", {data_test::Bytes{1}, data_test::Bytes{2, 2}});
        put_library("XLDLIBS/ENGLISH/EVNTTXT0.XLD", {data_test::Bytes{3}, data_test::Bytes{4, 4, 4}});
        put_bytes("XLDLIBS/ITEMLIST.DAT", party_test::item_list(items));
        put_bytes("XLDLIBS/ITEMNAME.DAT", data_test::Bytes(COUNT * 60, 0));
        data_test::Bytes gfx(kPictures * ITEM_PICTURE_SIZE);
        for (size_t i = 0; i < gfx.size(); i++) gfx[i] = uint8_t(i / ITEM_PICTURE_SIZE + 1);
        put_bytes("XLDLIBS/ITEMGFX", gfx);
    }
    void SetUp() override {
        Inventory::SetUp();
        ASSERT_EQ(Init_items(), 1);
        DragSlot = ItemPacket{};
        Drag_active = 0;
        Drag_sprite = OVERLAY_NO_SLOT;
        GFX_ResetOverlays();
        Recorded_system_messages = {};
    }
    void TearDown() override {
        Stop_action_watch();
        if (Drag_active) End_item_drag();
        DragSlot = ItemPacket{};
        Merchant_active = 0;
        Exit_items();
        Inventory::TearDown();
    }

    static ItemPacket* packet(uint16_t m, uint16_t s) {
        const uint32_t h = PartyMemberHandles[m - 1].character_data;
        return Game_ToHostAs<ItemPacket>(MEM_ClaimPointer(h) + uint32_t(party_test::slot_at(s)));
    }
    static void release(uint16_t m) { MEM_ReleasePointer(PartyMemberHandles[m - 1].character_data); }
    static void put(uint16_t m, uint16_t s, uint8_t q, uint16_t item, uint8_t flags = 0) {
        *packet(m, s) = ItemPacket{q, 0, 0, flags, item};
        release(m);
    }
    static drag_test::P at(uint16_t m, uint16_t s) {
        const ItemPacket p = *packet(m, s);
        release(m);
        return {p.quantity, p.item, p.flags};
    }
    static drag_test::P carried() { return {DragSlot.quantity, DragSlot.item, DragSlot.flags}; }
    static void set_race(uint16_t m, uint8_t race) {
        const uint32_t h = PartyMemberHandles[m - 1].character_data;
        Game_ToHostAs<uint8_t>(MEM_ClaimPointer(h))[2] = race;
        MEM_ReleasePointer(h);
    }
    // What a pick-up handler does: the items into DragSlot, the drag started.
    static void carry(uint16_t kind, uint8_t q, uint16_t item, uint16_t from = 0, uint8_t flags = 0) {
        DragSlot = ItemPacket{q, 0, 0, flags, item};
        Start_item_drag(kind, 0, from);
    }
    static std::vector<uint16_t> body_places() {
        std::vector<uint16_t> out;
        for (uint16_t c = UI_Object(Body_list_handle)->child; c; c = UI_Object(c)->next)
            out.push_back(Game_ToHostAs<ItemSlot>(Get_object_data(c, 1, "t"))->number);
        return out;
    }
    static uint32_t backpack_slot(uint16_t k) { return Find_item_slot(Backpack_list_handle, k); }
};

TEST_F(Drag, BodySlotsStandAtTheCharacterRowAndPlace3OnlyForRace1) {
    // Characters 11 and 12 (and numbers past the table) take the 3 x 3 grid.
    for (uint16_t c : {8, 11, 12, 0, 13, 200}) {
        const BodySlotPosition* row = Body_slot_position_row(c);
        for (int p = 0; p < 9; p++) {
            EXPECT_EQ(row[p].x, 145 + 30 * (p % 3)) << c;
            EXPECT_EQ(row[p].y, 10 + 30 * (p / 3)) << c;
        }
    }
    EXPECT_EQ(Body_slot_position_row(1)[3].x, 151);
    EXPECT_EQ(Body_slot_position_row(4)[2].y, 133);
    EXPECT_EQ(Body_slot_position_row(10)[8].y, 95);
    for (uint8_t race : {0, 1, 2}) {
        set_race(1, race);
        ASSERT_EQ(Open_inventory(1), 1);
        const std::vector<uint16_t> want = race == 1 ? std::vector<uint16_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}
                                                     : std::vector<uint16_t>{1, 2, 4, 5, 6, 7, 8, 9};
        EXPECT_EQ(body_places(), want) << int(race);
        const UiObject* place5 = UI_Object(Game_ToHostAs<UiObject>(Find_item_slot(Body_list_handle, 5))->handle);
        EXPECT_EQ(place5->x, 175);
        EXPECT_EQ(place5->y, 40);
        EXPECT_EQ(place5->width, 18);
        Close_inventory(0);
    }
}

TEST_F(Drag, EquippingFindsThePlaceExchangesASingleUnitAndRefusesTheUnwearable) {
    using namespace drag_test;
    struct Case {
        const char* name;
        uint8_t race;
        std::vector<std::tuple<uint16_t, uint8_t, uint16_t>> worn;  // place, quantity, item
        uint8_t quantity;
        uint16_t item;
        std::vector<std::pair<uint16_t, P>> after;  // places checked
        P carried;
        uint16_t message;
    } cases[] = {
        {"helm on its place", 0, {}, 1, HELM, {{1, {1, HELM}}}, {}, 0},
        {"hand item to 4", 0, {}, 1, DAGGER, {{4, {1, DAGGER}}, {3, {}}}, {}, 0},
        {"hand item to 3 for race 1", 1, {{4, 1, DAGGER}}, 1, DAGGER, {{4, {1, DAGGER}}, {3, {1, DAGGER}}}, {}, 0},
        {"hand item exchanged with 4", 0, {{4, 1, AXE}}, 1, DAGGER, {{4, {1, DAGGER}}}, {1, AXE}, 0},
        {"place 7 to 9", 0, {{7, 1, RING}}, 1, RING, {{7, {1, RING}}, {9, {1, RING}}}, {}, 0},
        {"place 9 to 7", 0, {{9, 1, RING2}}, 1, RING2, {{7, {1, RING2}}, {9, {1, RING2}}}, {}, 0},
        {"both taken: exchange with 7", 0, {{7, 1, RING2}, {9, 1, RING2}}, 1, RING, {{7, {1, RING}}, {9, {1, RING2}}},
         {1, RING2}, 0},
        {"five stackable: one on", 0, {}, 5, ARROWS, {{6, {1, ARROWS}}}, {4, ARROWS}, 0},
        {"stack with its place taken", 0, {{6, 1, ARROWS}}, 5, ARROWS, {{6, {1, ARROWS}}}, {5, ARROWS}, 0},
        {"not wearable", 0, {}, 1, STONE, {{1, {}}}, {1, STONE}, 68},
        {"place 3 without race 1", 0, {}, 1, CROWN, {{3, {}}}, {1, CROWN}, 68},
        {"place 3 for race 1", 1, {}, 1, CROWN, {{3, {1, CROWN}}}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_race(1, c.race);
        for (uint16_t s = 1; s <= 9; s++) put(1, s, 0, 0);
        for (const auto& [place, q, item] : c.worn) put(1, place, q, item);
        ASSERT_EQ(Open_inventory(1), 1);
        Recorded_system_messages = {};
        carry(DRAG_BODY_ITEM, c.quantity, c.item, 2);
        Equip_dragged_item(0, 0);
        for (const auto& [place, want] : c.after) EXPECT_EQ(at(1, place), want) << "place " << place;
        EXPECT_EQ(carried(), c.carried);
        EXPECT_EQ(Drag_active, c.carried.quantity ? 1 : 0);
        if (c.carried.quantity && c.carried.item != c.item) {
            EXPECT_EQ(Drag_record.kind, DRAG_BODY_ITEM);
            EXPECT_EQ(Drag_source_member, 1);
            EXPECT_EQ(uint32_t(Drag_record.value1), Find_item_slot(Body_list_handle, Drag_source_index));
        }
        EXPECT_EQ(Recorded_system_messages.last, c.message);
        if (Drag_active) End_item_drag();
        Close_inventory(0);
    }
    // A body place of 11 to 33 in item data names a backpack slot, not a
    // body place: refused with 68, the backpack left alone.
    set_race(1, 0);
    for (const uint8_t place : {11, 15, 33}) {
        SCOPED_TRACE("body place " + std::to_string(place));
        {
            ItemPacket p{1, 0, 0, 0, CROWN};
            const uint32_t d = Get_item_data(Game_ToGame(&p));
            ASSERT_NE(d, 0u);
            Game_ToHostAs<ItemData>(d)->body_place = place;
            Release_item_data();
        }
        for (uint16_t s = 1; s <= 33; s++) put(1, s, 0, 0);
        put(1, place, 1, HELM);
        ASSERT_EQ(Open_inventory(1), 1);
        Recorded_system_messages = {};
        carry(DRAG_BODY_ITEM, 1, CROWN, 2);
        Equip_dragged_item(0, 0);
        EXPECT_EQ(Recorded_system_messages.last, 68);
        EXPECT_EQ(at(1, place), (P{1, HELM}));
        EXPECT_EQ(carried(), (P{1, CROWN}));
        if (Drag_active) End_item_drag();
        Close_inventory(0);
    }
    EXPECT_EQ(errors(), "");
}

TEST_F(Drag, EveryRefusalLeavesWornAndCarriedItemsAsTheyWere) {
    using namespace drag_test;
    struct Case {
        uint16_t text;
        uint16_t worn_place, worn_item;
        uint8_t worn_flags;
        uint16_t item;
        uint8_t flags;
        uint16_t combat;
    } cases[] = {
        {63, 7, RING2, PACKET_FLAG_CURSED, RING, 0, 0},  // exchange: the worn one is cursed
        {65, 6, SHIELD, 0, SHIELD, 0, 1},              // exchange in combat: fixed
        {67, 9, RING2, 0, SHIELD, 0, 1},               // put on in combat: fixed
        {194, 0, 0, 0, HELM, PACKET_FLAG_BROKEN, 0},
        {195, 0, 0, 0, ROBE, 0, 0},
        {197, 6, SHIELD, 0, AXE, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        for (uint16_t s = 1; s <= 9; s++) put(1, s, 0, 0);
        if (c.worn_place) put(1, c.worn_place, 1, c.worn_item, c.worn_flags);
        if (c.text == 63) put(1, 9, 1, RING2);
        ASSERT_EQ(Open_inventory(1), 1);
        Recorded_system_messages = {};
        carry(DRAG_BACKPACK_ITEM, 1, c.item, 12, c.flags);
        In_combat = c.combat;
        Equip_dragged_item(0, 0);
        In_combat = 0;
        EXPECT_EQ(Recorded_system_messages.last, c.text);
        EXPECT_EQ(carried(), (P{1, c.item, c.flags}));
        EXPECT_EQ(Drag_active, 1);
        if (c.worn_place) {
            EXPECT_EQ(at(1, c.worn_place), (P{1, c.worn_item, c.worn_flags}));
        }
        for (uint16_t s = 1; s <= 9; s++) {
            if (s != c.worn_place && !(c.text == 63 && s == 9)) EXPECT_EQ(at(1, s), P{}) << s;
        }
        End_item_drag();
        Close_inventory(0);
    }
    // 196: a member of another sex (robe: class 2 and sex 1 only; class 2 here).
    Game_ToHostAs<uint8_t>(MEM_ClaimPointer(PartyMemberHandles[0].character_data))[3] = 2;
    MEM_ReleasePointer(PartyMemberHandles[0].character_data);
    ASSERT_EQ(Open_inventory(1), 1);
    carry(DRAG_BACKPACK_ITEM, 1, ROBE, 12);
    Equip_dragged_item(0, 0);
    EXPECT_EQ(Recorded_system_messages.last, 196);
    EXPECT_EQ(at(1, 2), P{});
    EXPECT_EQ(carried(), (P{1, ROBE}));
}

TEST_F(Drag, AnEmptyPlace6ShowsTheMarkerOnlyForATwoHandedItemInPlace4) {
    using namespace drag_test;
    // Member 1 is character 11: the grid, place 6 at (205, 40).
    for (uint16_t item : {AXE, DAGGER}) {
        put(1, 4, 1, item);
        ASSERT_EQ(Open_inventory(1), 1);
        const std::set<uint8_t> c = colours_in(206, 41, 16, 16);
        EXPECT_EQ(c.count(Two_handed_marker[8 * 16 + 3]) == 1, item == AXE) << item;
        // Place 4 shows the item's picture at +1, +1 (picture n is colour n + 1).
        EXPECT_EQ(screen_at(145 + 1 + 8, 40 + 1 + 8), item + 1);
        Close_inventory(0);
    }
}

TEST_F(Drag, BackpackDropsFillEmptyPacketsTopUpStacksAndExchange) {
    using namespace drag_test;
    struct Case {
        const char* name;
        P there;
        P carried_before;
        P there_after;
        P carried_after;
    } cases[] = {
        {"empty: everything", {}, {7, STONE}, {7, STONE}, {}},
        {"50 onto 70", {70, STONE}, {50, STONE}, {99, STONE}, {21, STONE}},
        {"onto 99: nothing", {99, STONE}, {5, STONE}, {99, STONE}, {5, STONE}},
        {"another item: exchange", {3, ARROWS}, {50, STONE}, {50, STONE}, {3, ARROWS}},
        {"more than 99 carried: no exchange, nothing lost", {3, ARROWS}, {150, STONE}, {3, ARROWS}, {150, STONE}},
        {"same item that does not stack: exchange", {1, HELM, PACKET_FLAG_BROKEN}, {1, HELM}, {1, HELM},
         {1, HELM, PACKET_FLAG_BROKEN}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        put(1, 12, uint8_t(c.there.quantity), uint16_t(c.there.item), uint8_t(c.there.flags));
        ASSERT_EQ(Open_inventory(1), 1);
        carry(DRAG_CHEST_ITEM, uint8_t(c.carried_before.quantity), uint16_t(c.carried_before.item), 0);
        Put_dragged_item_into_backpack(backpack_slot(3), 0);
        EXPECT_EQ(at(1, 12), c.there_after);
        EXPECT_EQ(carried(), c.carried_after);
        EXPECT_EQ(Drag_active, c.carried_after.quantity ? 1 : 0);
        if (c.carried_after.item != c.carried_before.item && c.carried_after.quantity) {
            EXPECT_EQ(Drag_record.kind, DRAG_BACKPACK_ITEM);
            EXPECT_EQ(uint32_t(Drag_record.value1), backpack_slot(3));
            EXPECT_EQ(Drag_source_index, 12);
        }
        if (c.carried_after.quantity) EXPECT_EQ(GFX_overlays[Drag_sprite].frames, 1);
        if (Drag_active) End_item_drag();
        Close_inventory(0);
    }
}

// An Action chain that refuses every put leaves the exchange neither done nor
// undone: error 5, and the taken item goes straight back where it was.
TEST_F(Drag, AnExchangeThatCannotBeUndoneReportsError5AndKeepsTheTakenItem) {
    using namespace drag_test;
    struct Case {
        uint16_t slot, action;
        P there, carried;
        const char* line;
    } cases[] = {
        {4, ACTION_PUT_BODY_ITEM, {1, AXE}, {1, DAGGER}, "line 1289"},
        {12, ACTION_PUT_ITEM, {3, ARROWS}, {50, STONE}, "line 1478"},
    };
    for (const Case& c : cases) {
        put(1, c.slot, uint8_t(c.there.quantity), uint16_t(c.there.item));
        ASSERT_EQ(Open_inventory(1), 1);
        carry(DRAG_BACKPACK_ITEM, uint8_t(c.carried.quantity), uint16_t(c.carried.item), 20);
        Start_action_watch(c.action, ActionAnswer::refuse);
        if (c.slot == 4) Equip_dragged_item(0, 0);
        else Put_dragged_item_into_backpack(backpack_slot(3), 0);
        Stop_action_watch();
        EXPECT_EQ(at(1, c.slot), c.there);
        EXPECT_EQ(carried(), c.carried);
        const std::string e = errors();
        EXPECT_NE(e.find("An item could not be swapped back."), std::string::npos) << e;
        EXPECT_NE(e.find(c.line), std::string::npos) << e;
        End_item_drag();
        Close_inventory(0);
    }
}

TEST_F(Drag, TheDragImageHasOneFramePerPictureUpTo8AndShowsTheQuantity) {
    using namespace drag_test;
    ASSERT_EQ(Open_inventory(1), 1);
    const int handles = allocated_handles();
    struct Case {
        uint16_t item;
        uint16_t frames;
    } cases[] = {{STILL, 1}, {FLAME, 3}, {MANY, 8}};
    for (const Case& c : cases) {
        carry(DRAG_BODY_ITEM, 1, c.item, 4);
        EXPECT_EQ(Drag_active, 1);
        ASSERT_NE(Drag_sprite, OVERLAY_NO_SLOT);
        const OverlayObject& o = GFX_overlays[Drag_sprite];
        EXPECT_EQ(o.frames, c.frames) << c.item;
        EXPECT_EQ(o.flags & OVERLAY_FLAG_RELATIVE, OVERLAY_FLAG_RELATIVE);
        EXPECT_EQ(o.x, 3);
        EXPECT_EQ(o.y, 3);
        EXPECT_EQ(o.width, 16);
        EXPECT_EQ(o.height, 20);
        EXPECT_EQ(uint32_t(o.graphics), Drag_image_handle);
        EXPECT_EQ(MEM_GetBlockSize(Drag_image_handle), 2560u);
        EXPECT_EQ(Drag_image_OPM.width, 16);
        EXPECT_EQ(Drag_image_OPM.height, 160);
        // Frame i at row 20 i shows picture first + i (colour first + i + 1).
        const uint16_t first = c.item == FLAME ? 20 : c.item == MANY ? 30 : c.item;
        const uint8_t* px = Game_ToHostAs<uint8_t>(MEM_ClaimPointer(Drag_image_handle));
        for (uint16_t i = 0; i < c.frames; i++) EXPECT_EQ(px[(20 * i + 4) * 16 + 4], first + i + 1) << i;
        MEM_ReleasePointer(Drag_image_handle);
        End_item_drag();
        EXPECT_EQ(GFX_overlays[o.slot].flags & OVERLAY_FLAG_IN_USE, 0);
        EXPECT_EQ(Drag_active, 0);
        EXPECT_EQ(allocated_handles(), handles);
    }
    // 7 carried show their amount in the lower rows; 3 put, the rebuilt image shows 4.
    auto amount_pixels = [] {
        const uint8_t* px = Game_ToHostAs<uint8_t>(MEM_ClaimPointer(Drag_image_handle));
        std::vector<uint8_t> rows(px + 12 * 16, px + 20 * 16);
        MEM_ReleasePointer(Drag_image_handle);
        return rows;
    };
    carry(DRAG_BODY_ITEM, 7, STONE, 12);
    const std::vector<uint8_t> seven = amount_pixels();
    EXPECT_TRUE(std::any_of(seven.begin(), seven.end(), [](uint8_t c) { return kInk1.count(c) > 0; }));
    put(1, 12, 96, STONE);
    // Moved blocks: the pixel map follows its block (stress mode moves every unclaimed block).
    const uint16_t stress = MEM_StressMode;
    MEM_StressMode = 1;
    const uint32_t spare = MEM_AllocDefault(64);
    MEM_StressMode = stress;
    Put_dragged_item_into_backpack(backpack_slot(3), 0);
    EXPECT_EQ(carried(), (P{4, STONE}));
    const std::vector<uint8_t> four = amount_pixels();
    EXPECT_NE(four, seven);
    EXPECT_EQ(uint32_t(Drag_image_OPM.data), MEM_ClaimPointer(Drag_image_handle));
    MEM_ReleasePointer(Drag_image_handle);
    EXPECT_EQ(Game_ToHostAs<uint8_t>(Drag_image_OPM.data)[4 * 16 + 4], STONE + 1);
    MEM_FreeMemory(spare);
    End_item_drag();
}

TEST_F(Drag, WithoutMemoryTheDragGoesOnWithoutAnImageAndARightClickGivesItBack) {
    using namespace drag_test;
    put(1, 4, 1, DAGGER);
    ASSERT_EQ(Open_inventory(1), 1);
    ASSERT_EQ(Take_item_from_slot(Inventory_data_handle, 4, 1, Game_ToGame(&DragSlot)), 1u);
    std::vector<uint32_t> held;
    for (uint32_t size : {65536u, 4096u, 256u, 16u})
        while (const uint32_t h = MEM_AllocDefault(size)) held.push_back(h);
    error_capture::take();
    Start_item_drag(DRAG_BODY_ITEM, Find_item_slot(Body_list_handle, 4), 4);
    const std::string e = errors();
    EXPECT_NE(e.find("Out of memory."), std::string::npos) << e;
    EXPECT_NE(e.find("(line 1625 of file src\\invitems)"), std::string::npos) << e;
    EXPECT_EQ(Drag_sprite, OVERLAY_NO_SLOT);
    for (const OverlayObject& o : GFX_overlays) EXPECT_EQ(o.flags & OVERLAY_FLAG_IN_USE, 0);
    EXPECT_EQ(Drag_active, 1);
    EXPECT_EQ(carried(), (P{1, DAGGER}));
    EXPECT_EQ(Build_drag_image(), 1);
    for (uint32_t h : held) MEM_FreeMemory(h);
    Finish_drag();
    EXPECT_EQ(at(1, 4), (P{1, DAGGER}));
    EXPECT_EQ(Drag_active, 0);
    EXPECT_EQ(carried(), P{});
}

TEST_F(Drag, ARightClickPutsTheItemsBackOrGivesThemToTheMemberShown) {
    using namespace drag_test;
    struct Case {
        const char* name;
        uint16_t kind, from;
        uint16_t switch_to;   // member opened during the drag, 0 none
        bool filled_meanwhile;
    } cases[] = {
        {"body place back", DRAG_BODY_ITEM, 4, 0, false},
        {"backpack slot back", DRAG_BACKPACK_ITEM, 21, 0, false},
        {"backpack slot taken meanwhile: exchange", DRAG_BACKPACK_ITEM, 21, 0, true},
        {"body item to member 2", DRAG_BODY_ITEM, 4, 2, false},
        {"backpack item to member 2", DRAG_BACKPACK_ITEM, 21, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (uint16_t m : {1, 2})
            for (uint16_t s = 1; s <= 33; s++) put(m, s, 0, 0);
        put(1, c.from, 1, DAGGER);
        ASSERT_EQ(Open_inventory(1), 1);
        const uint32_t source = c.from <= 9 ? Find_item_slot(Body_list_handle, c.from) : backpack_slot(c.from - 9);
        ASSERT_EQ(Take_item_from_slot(Inventory_data_handle, c.from, 1, Game_ToGame(&DragSlot)), 1u);
        Start_item_drag(c.kind, source, c.from);
        if (c.filled_meanwhile) put(1, c.from, 2, STONE);
        if (c.switch_to) ASSERT_EQ(Open_inventory(c.switch_to), 1);
        Finish_drag();
        const uint16_t owner = c.switch_to ? c.switch_to : 1;
        EXPECT_EQ(at(owner, c.from), (P{1, DAGGER}));
        if (c.switch_to) EXPECT_EQ(at(1, c.from), P{});
        EXPECT_EQ(carried(), c.filled_meanwhile ? (P{2, STONE}) : P{});
        EXPECT_EQ(Drag_active, c.filled_meanwhile ? 1 : 0);
        if (Drag_active) End_item_drag();
        Close_inventory(0);
    }
}

TEST_F(Drag, OnTheMerchantScreenThePointerStaysInsideTheInventoryWhileCarrying) {
    using namespace drag_test;
    for (uint16_t merchant : {0, 1}) {
        Merchant_active = merchant;
        put(1, 1, 1, HELM);
        ASSERT_EQ(Open_inventory(1), 1);
        const uint16_t areas = Mouse_area_depth, pointers = Pointer_depth;
        ASSERT_EQ(Take_item_from_slot(Inventory_data_handle, 1, 1, Game_ToGame(&DragSlot)), 1u);
        Start_item_drag(DRAG_BODY_ITEM, Find_item_slot(Body_list_handle, 1), 1);
        EXPECT_EQ(Mouse_area_depth, areas + merchant);
        EXPECT_EQ(Pointer_depth, pointers + 1);
        EXPECT_EQ(Pointer_stack[Pointer_depth], Mouse_pointer_address(POINTER_DRAG));
        EXPECT_EQ(Pointer_stack[Pointer_depth - 1], Mouse_pointer_address(POINTER_STANDARD));
        if (merchant) {
            const UiRect r = Mouse_area_stack[Mouse_area_depth];
            EXPECT_EQ(r.x, 135);
            EXPECT_EQ(r.width, 225);
        }
        Equip_dragged_item(0, 0);
        EXPECT_EQ(at(1, 1), (P{1, HELM}));
        EXPECT_EQ(Mouse_area_depth, areas);
        EXPECT_EQ(Pointer_depth, pointers);
        Close_inventory(0);
    }
}

TEST_F(Drag, AFlightMoves12PixelsADisplayWithThePointerHiddenUnlessThePointerIsOverTheTarget) {
    using namespace drag_test;
    ASSERT_EQ(Open_inventory(1), 1);
    carry(DRAG_BACKPACK_ITEM, 1, HELM, 12);
    static std::vector<std::pair<int, int>> seen;
    static uint16_t sprite;
    static bool hidden_throughout;
    seen.clear();
    hidden_throughout = true;
    sprite = Drag_sprite;
    UI_refresh_hook = [] {
        seen.emplace_back(GFX_overlays[sprite].x, GFX_overlays[sprite].y);
        hidden_throughout &= Pointer_hide_count > 0 && !(GFX_overlays[sprite].flags & OVERLAY_FLAG_RELATIVE);
    };
    // The pointer over place 1 (grid: 145, 10): no flight.
    game.move(game.ticks() + 1, 150, 15);
    game.frames(3);
    seen.clear();
    hidden_throughout = true;
    Move_drag_image_to_inventory_slot(1);
    EXPECT_TRUE(seen.empty());
    // Onto place 9 (205, 70): from the pointer + 3 to the slot + 1 in steps of 12.
    Move_drag_image_to_inventory_slot(9);
    UI_refresh_hook = nullptr;
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(hidden_throughout);
    EXPECT_EQ(seen.back(), std::make_pair(206, 71));
    int x = 153, y = 18;
    for (const auto& [sx, sy] : seen) {
        const double step = std::hypot(sx - x, sy - y);
        EXPECT_LE(step, 12.5);
        x = sx, y = sy;
    }
    EXPECT_GE(seen.size(), 5u);
    const OverlayObject& o = GFX_overlays[Drag_sprite];
    EXPECT_EQ(o.flags & OVERLAY_FLAG_RELATIVE, OVERLAY_FLAG_RELATIVE);
    EXPECT_EQ(o.x, 3);
    EXPECT_EQ(Pointer_hide_count, 0);
}

TEST_F(Drag, DiscardedItemsShowOneToFiveImagesUntilAllHaveLeftTheScreen) {
    using namespace drag_test;
    ASSERT_EQ(Open_inventory(1), 1);
    static int most;
    for (const auto& [quantity, images] : {std::pair{1, 1}, {3, 3}, {50, 5}}) {
        Game_srand(7);
        most = 0;
        UI_refresh_hook = [] {
            int n = 0;
            for (const OverlayObject& o : GFX_overlays) n += (o.flags & OVERLAY_FLAG_IN_USE) != 0;
            most = std::max(most, n);
        };
        ItemPacket p{uint8_t(quantity), 0, 0, 0, STONE};
        Animate_discarded_items(backpack_slot(1), Game_ToGame(&p), uint16_t(quantity));
        UI_refresh_hook = nullptr;
        EXPECT_EQ(most, images) << quantity;
        for (const OverlayObject& o : GFX_overlays) EXPECT_EQ(o.flags & OVERLAY_FLAG_IN_USE, 0);
    }
}

// ---- The item menu ----------------------------------------------------------------------------

namespace menu_test {

// Entries shown at one opening, each with its disabled text (0 enabled).
using Shown = std::vector<std::pair<uint16_t, uint16_t>>;

std::deque<int32_t> amounts;
std::vector<int32_t> amount_maxima;
std::deque<uint16_t> answers;
std::vector<std::string> questions;
std::vector<std::string> texts;
std::vector<uint16_t> examined;  // item of every packet handed to the examine window

void examine(uint32_t packet) { examined.push_back(Game_ToHostAs<ItemPacket>(packet)->item); }

int32_t amount(int32_t, int32_t, int32_t maximum, uint32_t, uint16_t, uint16_t, uint32_t, uint32_t) {
    amount_maxima.push_back(maximum);
    if (amounts.empty()) return 0;
    const int32_t n = amounts.front();
    amounts.pop_front();
    return n;
}
uint16_t yes_no(uint32_t question) {
    questions.push_back(Game_ToHostAs<const char>(question));
    if (answers.empty()) return 0;
    const uint16_t a = answers.front();
    answers.pop_front();
    return a;
}
void text(uint32_t t) { texts.push_back(Game_ToHostAs<const char>(t)); }
// The merchant's sale question: its text, answered by sale_answer.
std::vector<std::string> sale_questions;
uint16_t sale_answer = 1;
uint16_t sale_question(uint32_t q, uint32_t, uint32_t) {
    sale_questions.push_back(Game_ToHostAs<const char>(q));
    return sale_answer;
}

// The member selection: the prompts and tests asked, the answers given.
std::vector<std::string> member_prompts;
std::vector<uint32_t> member_tests;
std::deque<uint16_t> member_answers;
uint16_t select_member(uint32_t title, uint32_t test, uint16_t) {
    member_prompts.push_back(Game_ToHostAs<const char>(title));
    member_tests.push_back(test);
    if (member_answers.empty()) return 0xFFFF;
    const uint16_t m = member_answers.front();
    member_answers.pop_front();
    return m;
}

// Draws sent to the lists that stand for the shown body and backpack lists.
uint32_t list_draws = 0;
uint32_t count_draw(uint32_t, uint32_t, uint32_t) {
    list_draws++;
    return 0;
}

}  // namespace menu_test

class ItemMenu : public Drag {
protected:
    void SetUp() override {
        Drag::SetUp();
        using namespace menu_test;
        amounts.clear();
        amount_maxima.clear();
        answers.clear();
        questions.clear();
        texts.clear();
        saved_requesters = Item_menu_requesters;
        Item_menu_requesters.amount = &menu_test::amount;
        Item_menu_requesters.yes_no = &menu_test::yes_no;
        Item_menu_requesters.examine = &menu_test::examine;
        Show_text_window_hook = &menu_test::text;
        examined.clear();
        cast_test::started = {};
        saved_loot_requesters = Loot_requesters;
        Loot_requesters.question = &menu_test::sale_question;
        menu_test::sale_questions.clear();
        menu_test::sale_answer = 1;
        // Spell data in which spell 0:1 may be cast anywhere and learned from level 1.
        Spell_data_handle = action_test::Memory_with(std::vector<uint8_t>(SPELL_DATA_SIZE, 0));
        set_spell_0_1(0xFF, 1);
        MapInfo.environment = 0;
        PlaceParameters.kind = 7;
        PlaceParameters.price = 100;
        DebugSwitch = 0;
        saved_item_set = Item_event_set_handle;
        ASSERT_EQ(Open_inventory(1), 1);
    }
    void TearDown() override {
        Item_menu_requesters = saved_requesters;
        Loot_requesters = saved_loot_requesters;
        Show_text_window_hook = nullptr;
        Select_party_member_hook = nullptr;
        UseItemActionTemplate.actor_member = 0;
        if (Item_event_set_handle != saved_item_set) MEM_FreeMemory(Item_event_set_handle);
        Item_event_set_handle = saved_item_set;
        if (Merchant_data_handle) MEM_FreeMemory(Merchant_data_handle);
        Merchant_data_handle = 0;
        Merchant_item_list = 0;
        MEM_FreeMemory(Spell_data_handle);
        Spell_data_handle = 0;
        DebugSwitch = 0;
        GameState.special_items = 0;
        Drag::TearDown();
    }

    // Spell 0:1's castable locations and learn level in the spell data.
    static void set_spell_0_1(uint8_t locations, uint8_t learn_level) {
        uint8_t* record = Game_ToHostAs<uint8_t>(MEM_ClaimPointer(Spell_data_handle));
        record[0] = locations;
        record[2] = learn_level;
        MEM_ReleasePointer(Spell_data_handle);
    }

    // Changes item n's record in the loaded item list.
    static void edit_item(uint16_t n, const std::function<void(ItemData&)>& change) {
        ItemPacket p{1, 0, 0, 0, n};
        const uint32_t d = Get_item_data(Game_ToGame(&p));
        ASSERT_NE(d, 0u);
        change(*Game_ToHostAs<ItemData>(d));
        Release_item_data();
    }
    // The context of member 1's slot s as the item list fills it.
    static uint32_t context_of(uint16_t s) {
        const bool backpack = s > BODY_PLACES;
        Item_menu_context = ItemMenuContext{PartyMemberHandles[0].character_data, backpack ? 796u : 742u,
                                            uint16_t(backpack ? s - BODY_PLACES : s)};
        return Game_ToGame(&Item_menu_context);
    }
    // Opens the menu's preparation on member 1's slot s.
    static menu_test::Shown prepare(uint16_t s) {
        context_of(s);
        const uint32_t address = Inventory_item_menu();
        const auto* menu = Game_ToHostAs<PopupMenu>(address);
        auto* e = Game_ToHostAs<PopupMenuEntry>(menu->entries);
        for (uint16_t i = 0; i < menu->count; i++) e[i].flags &= uint16_t(~(POPUP_HIDDEN | POPUP_DISABLED));
        Prepare_item_menu(address);
        menu_test::Shown out;
        for (uint16_t i = 0; i < menu->count; i++)
            if (!(e[i].flags & POPUP_HIDDEN)) out.push_back({i, (e[i].flags & POPUP_DISABLED) ? e[i].disabled_text : 0});
        return out;
    }
    static uint16_t slot_handle(uint16_t s) {
        const uint32_t a = s > BODY_PLACES ? backpack_slot(uint16_t(s - BODY_PLACES)) : Find_item_slot(Body_list_handle, s);
        return a ? Game_ToHostAs<UiObject>(a)->handle : 0;
    }
    static uint8_t charges(uint16_t s) {
        const uint8_t c = packet(1, s)->charges;
        release(1);
        return c;
    }

    ItemMenuRequesters saved_requesters{};
    LootRequesters saved_loot_requesters{};
    uint32_t saved_item_set = 0;
};

TEST_F(ItemMenu, EntriesAndDisabledTextsFollowTypeCombatFlagsAndSpells) {
    using namespace drag_test;
    using menu_test::Shown;
    struct Case {
        const char* what;
        uint8_t type, item_flags, packet_flags, charges, spell;
        uint16_t combat, debug, locations, special_bits, merchant_kind;
        uint8_t special;
        Shown want;
    };
    const Case cases[] = {
        {"usable in combat", 8, 0, 0, 0, 0, 1, 0, 0xFFFF, 0, 0, 0, {{0, 0}, {1, 0}, {5, 760}}},
        {"usable, broken", 8, 0, PACKET_FLAG_BROKEN, 0, 0, 0, 0, 0xFFFF, 0, 0, 0, {{0, 0}, {1, 0}, {5, 191}}},
        {"usable, broken, debug", 8, 0, PACKET_FLAG_BROKEN, 0, 0, 0, 1, 0xFFFF, 0, 0, 0, {{0, 0}, {1, 0}, {5, 0}}},
        {"kept item", 8, ITEM_FLAG_KEEP, 0, 0, 0, 0, 0, 0xFFFF, 0, 0, 0, {{0, 193}, {1, 0}, {5, 0}}},
        {"scroll", 9, 0, 0, 0, 0, 0, 0, 0xFFFF, 0, 0, 0, {{0, 0}, {1, 0}, {2, 0}}},
        {"scroll in combat", 9, 0, 0, 0, 0, 1, 0, 0xFFFF, 0, 0, 0, {{0, 0}, {1, 0}}},
        {"on a member, broken", 10, 0, PACKET_FLAG_BROKEN, 0, 0, 1, 0, 0xFFFF, 0, 0, 0, {{0, 0}, {1, 0}, {3, 191}}},
        {"special", 19, 0, 0, 0, 0, 0, 0, 0xFFFF, 0, 0, 3, {{0, 0}, {1, 0}, {6, 0}}},
        {"special active", 19, 0, 0, 0, 0, 0, 0, 0xFFFF, 1u << 3, 0, 3, {{0, 0}, {1, 0}, {6, 132}}},
        {"special 20 tests no bit", 19, 0, 0, 0, 0, 0, 0, 0xFFFF, 0xFFFF, 0, 20, {{0, 0}, {1, 0}, {6, 0}}},
        {"special in combat", 19, 0, 0, 0, 0, 1, 0, 0xFFFF, 1u << 3, 0, 3, {{0, 0}, {1, 0}, {6, 760}}},
        {"no chain for another type", 2, 0, 0, 0, 0, 0, 0, 0xFFFF, 0, 0, 0, {{0, 0}, {1, 0}}},
        {"spell with charges", 2, 0, 0, 4, 1, 0, 0, 0xFFFF, 0, 0, 0, {{0, 0}, {1, 0}, {4, 0}}},
        {"spell without charges", 2, 0, 0, 0, 1, 0, 0, 0xFFFF, 0, 0, 0, {{0, 0}, {1, 0}, {4, 184}}},
        {"spell not castable here", 2, 0, 0, 4, 1, 0, 0, 0xFFFE, 0, 0, 0, {{0, 0}, {1, 0}, {4, 186}}},
        {"spell, broken", 2, 0, PACKET_FLAG_BROKEN, 0, 1, 0, 0, 0, 0, 0, 0, {{0, 0}, {1, 0}, {4, 191}}},
        {"spell in combat", 2, 0, 0, 4, 1, 1, 0, 0xFFFF, 0, 0, 0, {{0, 0}, {1, 0}}},
        {"merchant", 2, 0, 0, 0, 0, 0, 0, 0xFFFF, 0, 7, 0, {{0, 0}, {1, 0}, {7, 0}}},
        {"merchant, kept", 2, ITEM_FLAG_KEEP, 0, 0, 0, 0, 0, 0xFFFF, 0, 7, 0, {{0, 193}, {1, 0}, {7, 193}}},
        {"merchant, broken", 2, 0, PACKET_FLAG_BROKEN, 0, 0, 0, 0, 0xFFFF, 0, 7, 0, {{0, 0}, {1, 0}, {7, 751}}},
        // A merchant of place kind 9 also buys kept and broken items.
        {"kind 9, broken", 2, 0, PACKET_FLAG_BROKEN, 0, 0, 0, 0, 0xFFFF, 0, 9, 0, {{0, 0}, {1, 0}, {7, 0}}},
        {"kind 9, kept", 2, ITEM_FLAG_KEEP, 0, 0, 0, 0, 0, 0xFFFF, 0, 9, 0, {{0, 193}, {1, 0}, {7, 0}}},
    };
    Merchant_data_handle = action_test::Memory_with(std::vector<uint8_t>(MERCHANT_SLOTS * 6, 0));
    for (const Case& c : cases) {
        edit_item(CROWN, [&](ItemData& d) {
            d.type = c.type;
            d.flags = c.item_flags;
            d.spell_class = 0;
            d.spell_number = c.spell;
            d.light_strength = c.special;
            d.price = 30;
        });
        put(1, 12, 1, CROWN, c.packet_flags);
        packet(1, 12)->charges = c.charges;
        release(1);
        In_combat = c.combat;
        DebugSwitch = c.debug;
        set_spell_0_1(uint8_t(c.locations), 1);
        GameState.special_items = c.special_bits;
        Merchant_active = c.merchant_kind != 0;
        PlaceParameters.kind = c.merchant_kind;
        EXPECT_EQ(prepare(12), c.want) << c.what;
    }
}

TEST_F(ItemMenu, AnItemChainForAction46OffersEntry607AndTakesTheUseFromTheDefault) {
    using namespace drag_test;
    edit_item(STONE, [](ItemData& d) {
        d.type = 2;
        d.flags |= ITEM_FLAG_USED_UP;
    });
    put(1, 11, 5, STONE);
    EXPECT_EQ(prepare(11), (menu_test::Shown{{0, 0}, {1, 0}}));
    // The item set answers action 46 of the stone and refuses the ordinary effect.
    Item_event_set_handle = action_test::Event_set(
        {{action_test::Action_event(ACTION_USE_ITEM, STONE), action_test::Execute_block(1)}});
    EXPECT_EQ(prepare(11), (menu_test::Shown{{0, 0}, {1, 0}, {8, 0}}));
    EXPECT_EQ(Action_stack_depth, 0) << "the test pops its record";
    Item_menu_use(context_of(11), 0);
    EXPECT_EQ(at(1, 11), (P{5, STONE, 0})) << "the chain took the action: nothing used up";
    EXPECT_EQ(Used_item_holder, PartyMemberHandles[0].character_data);
    EXPECT_EQ(Used_item_slot, 11);
    In_combat = 1;
    EXPECT_EQ(prepare(11), (menu_test::Shown{{0, 0}, {1, 0}, {8, 760}}));
}

TEST_F(ItemMenu, UsingUpTakesOneUnitLeavesChargesAndIgnoresSlotsOutside1To33) {
    using namespace drag_test;
    edit_item(STONE, [](ItemData& d) {
        d.type = 8;
        d.flags |= ITEM_FLAG_USED_UP;
    });
    edit_item(HELM, [](ItemData& d) {
        d.type = 8;
        d.flags |= ITEM_FLAG_USED_UP;
    });
    edit_item(CROWN, [](ItemData& d) { d.type = 8; });
    put(1, 11, 5, STONE);
    put(1, 1, 1, HELM);
    put(1, 12, 1, CROWN);
    packet(1, 12)->charges = 7;
    release(1);
    Item_menu_use(context_of(11), 0);
    EXPECT_EQ(at(1, 11), (P{4, STONE, 0}));
    Item_menu_use(context_of(1), 0);
    EXPECT_EQ(at(1, 1), (P{})) << "a body place loses its item";
    Item_menu_use(context_of(12), 0);
    EXPECT_EQ(at(1, 12), (P{1, CROWN, 0}));
    EXPECT_EQ(charges(12), 7) << "charges are not touched here";
    for (uint16_t bad : {0, 34, 0xFFFF}) {
        Used_item_holder = PartyMemberHandles[0].character_data;
        Used_item_slot = bad;
        Use_up_item();
    }
    EXPECT_EQ(at(1, 11), (P{4, STONE, 0}));
}

// The guard against a used slot outside 1-33 (events and the map pop-up menu
// set it too): with used-up stones where slots 0 and 34 would lie, nothing is
// taken and no list is redrawn; slot 11 of the same record is used up.
TEST_F(ItemMenu, AUsedSlotOutside1To33ReadsNothingOutsideTheRecord) {
    using namespace drag_test;
    edit_item(STONE, [](ItemData& d) { d.flags |= ITEM_FLAG_USED_UP; });
    std::vector<uint8_t> bytes(CHARACTER_DATA_SIZE + sizeof(ItemPacket), 0);
    const ItemPacket stones{5, 0, 0, 0, STONE};
    for (uint16_t s : {0, 11, 34}) std::memcpy(&bytes[Character_slot_offset(s)], &stones, sizeof stones);
    const uint32_t holder = action_test::Memory_with(bytes);
    static UiMethodEntry methods[2] = {{UI_DRAW, Game_RoutineId(&menu_test::count_draw)}, {0, 0}};
    static UiClass counting{0, uint16_t(sizeof(UiObject)), Game_ToGame(methods)};
    const uint16_t body = Body_list_handle, backpack = Backpack_list_handle;
    Body_list_handle = Add_object(0, Game_ToGame(&counting), 0, 0, 0, 1, 1);
    Backpack_list_handle = Add_object(0, Game_ToGame(&counting), 0, 0, 0, 1, 1);
    ASSERT_EQ(Inventory_open, 1);
    auto quantity = [&](uint16_t s) {
        const uint8_t q = Game_ToHostAs<ItemPacket>(MEM_ClaimPointer(holder) + Character_slot_offset(s))->quantity;
        MEM_ReleasePointer(holder);
        return q;
    };
    struct Case {
        uint16_t slot;
        uint8_t left;
        uint32_t draws;
    };
    for (const Case& c : {Case{0, 5, 0}, Case{34, 5, 0}, Case{0xFFFF, 5, 0}, Case{11, 4, 1}}) {
        menu_test::list_draws = 0;
        Used_item_holder = holder;
        Used_item_slot = c.slot;
        Use_up_item();
        EXPECT_EQ(quantity(c.slot == 0xFFFF ? 0 : c.slot), c.left) << c.slot;
        EXPECT_EQ(menu_test::list_draws, c.draws) << c.slot;
    }
    EXPECT_EQ(quantity(0), 5);
    EXPECT_EQ(quantity(34), 5);
    Delete_object(Body_list_handle);
    Delete_object(Backpack_list_handle);
    Body_list_handle = body;
    Backpack_list_handle = backpack;
    MEM_FreeMemory(holder);
}

// Use on a member: the prompt 719 with the dead-in-combat refusal; a
// cancelled or empty choice uses nothing; the chosen member acts and is named
// in texts, while the item stays the inventory member's.
TEST_F(ItemMenu, UsingOnAMemberLetsTheChosenMemberActWithTheInventoryMembersItem) {
    using namespace drag_test;
    edit_item(STONE, [](ItemData& d) {
        d.type = ITEM_TYPE_USE_ON_MEMBER;
        d.flags |= ITEM_FLAG_USED_UP;
    });
    put(1, 11, 5, STONE);
    EXPECT_EQ(prepare(11), (menu_test::Shown{{0, 0}, {1, 0}, {3, 0}}));
    set_u16(6, 30, 1u << CONDITION_DEAD);
    Select_party_member_hook = &menu_test::select_member;
    menu_test::member_prompts.clear();
    menu_test::member_tests.clear();
    menu_test::member_answers = {0xFFFF, 0, 2};
    Text_character = 0;
    Item_menu_use_on_member(context_of(11), 0);
    Item_menu_use_on_member(context_of(11), 0);
    EXPECT_EQ(at(1, 11), (P{5, STONE, 0})) << "no member chosen: nothing used";
    EXPECT_EQ(Text_character, 0u);
    Item_menu_use_on_member(context_of(11), 0);
    EXPECT_EQ(at(1, 11), (P{4, STONE, 0}));
    EXPECT_EQ(UseItemActionTemplate.actor_member, 2);
    EXPECT_EQ(UseItemActionTemplate.value, STONE);
    EXPECT_EQ(UseItemActionTemplate.sub_value, ITEM_TYPE_USE_ON_MEMBER);
    EXPECT_EQ(Text_character, PartyMemberHandles[1].character_data);
    EXPECT_EQ(Used_item_holder, PartyMemberHandles[0].character_data);
    EXPECT_EQ(Used_item_slot, 11);
    EXPECT_EQ(menu_test::member_prompts, (std::vector<std::string>{"719", "719", "719"}));
    // The selection's test refuses only a dead member, and only in combat (text 759).
    ASSERT_EQ(menu_test::member_tests.size(), 3u);
    auto* refusal = Game_RoutinePtr<MemberTest>(menu_test::member_tests[0]);
    ASSERT_NE(refusal, nullptr);
    EXPECT_EQ(refusal(PartyMemberHandles[5].character_data), 0);
    In_combat = 1;
    EXPECT_EQ(refusal(PartyMemberHandles[5].character_data), 759);
    EXPECT_EQ(refusal(PartyMemberHandles[1].character_data), 0);
    In_combat = 0;
}

TEST_F(ItemMenu, ActivatingSpecialItem3SetsBit3AndShowsText756) {
    using namespace drag_test;
    edit_item(CROWN, [](ItemData& d) {
        d.type = 19;
        d.light_strength = 3;
    });
    put(1, 12, 1, CROWN);
    Item_menu_activate(context_of(12), 0);
    EXPECT_EQ(GameState.special_items, 1u << 3);
    ASSERT_EQ(Recorded_system_messages.count, 1u);
    EXPECT_EQ(Recorded_system_messages.last, 756);
    EXPECT_EQ(at(1, 12), (P{1, CROWN, 0})) << "not flagged used up";
    // A number past the sixteen bits sets nothing and says nothing.
    edit_item(CROWN, [](ItemData& d) { d.light_strength = 40; });
    Item_menu_activate(context_of(12), 0);
    EXPECT_EQ(GameState.special_items, 1u << 3);
    EXPECT_EQ(Recorded_system_messages.count, 1u);
}

TEST_F(ItemMenu, LearningTakesTheLastLivingMemberOfTheClassAndKeepsTheItem) {
    using namespace drag_test;
    edit_item(CROWN, [](ItemData& d) {
        d.type = 9;
        d.spell_class = 0;
        d.spell_number = 1;
    });
    put(1, 12, 1, CROWN);
    auto classes = [](uint16_t m, uint8_t bits) {
        Game_ToHostAs<uint8_t>(MEM_ClaimPointer(PartyMemberHandles[m - 1].character_data))[4] = bits;
        release(m);
    };
    for (uint16_t m : {1, 2, 4, 5, 6}) classes(m, 0);
    Item_menu_learn_spell(context_of(12), 0);
    EXPECT_EQ(menu_test::texts, (std::vector<std::string>{"187"}));
    classes(1, 1);
    classes(2, 1);
    classes(6, 1);  // member 6 is dead
    set_u16(6, 30, 1u << CONDITION_DEAD);
    set_spell_0_1(0xFF, 3);
    Item_menu_learn_spell(context_of(12), 0);
    EXPECT_EQ(menu_test::texts.back(), "189") << "member 2 (level 2) is the learner";
    EXPECT_EQ(Text_character, PartyMemberHandles[1].character_data);
    set_spell_0_1(0xFF, 2);
    Item_menu_learn_spell(context_of(12), 0);
    EXPECT_EQ(menu_test::texts.back(), "190");
    EXPECT_EQ(Character_knows_spell(PartyMemberHandles[1].character_data, 0, 1), 1);
    EXPECT_EQ(Character_knows_spell(PartyMemberHandles[0].character_data, 0, 1), 0);
    Item_menu_learn_spell(context_of(12), 0);
    EXPECT_EQ(menu_test::texts.back(), "188");
    EXPECT_EQ(at(1, 12), (P{1, CROWN, 0}));
}

TEST_F(ItemMenu, DroppingAsksTheAmountOfAStackThenTheQuestionAndThrowsTheItemsAway) {
    using namespace drag_test;
    put(1, 11, 5, STONE);
    put(1, 12, 1, CROWN);
    Popup_menu_object = slot_handle(11);
    menu_test::amounts = {0};
    Item_menu_drop(context_of(11), 0);
    EXPECT_EQ(menu_test::amount_maxima, (std::vector<int32_t>{5}));
    EXPECT_TRUE(menu_test::questions.empty()) << "the amount 0 asks nothing more";
    menu_test::amounts = {2, 1};
    menu_test::answers = {0, 1};
    Item_menu_drop(context_of(11), 0);
    EXPECT_EQ(at(1, 11), (P{5, STONE, 0})) << "no keeps everything";
    Item_menu_drop(context_of(11), 0);
    EXPECT_EQ(at(1, 11), (P{4, STONE, 0}));
    EXPECT_EQ(menu_test::questions, (std::vector<std::string>{"531", "62"}));
    // A single item asks only the question.
    Popup_menu_object = slot_handle(12);
    menu_test::answers = {1};
    Item_menu_drop(context_of(12), 0);
    EXPECT_EQ(menu_test::amount_maxima.size(), 3u);
    EXPECT_EQ(menu_test::questions.back(), "62");
    EXPECT_EQ(at(1, 12), (P{}));
}

TEST_F(ItemMenu, ExamineAndCastHandTheSlotOn) {
    using namespace drag_test;
    put(1, 12, 1, CROWN);
    Item_menu_examine(context_of(12), 0);
    EXPECT_EQ(menu_test::examined, (std::vector<uint16_t>{CROWN}));
    Item_menu_cast_spell(context_of(12), 0);
    EXPECT_EQ(cast_test::started.targets, 1u);
    EXPECT_EQ(cast_test::started.member, 1);
    EXPECT_EQ(cast_test::started.slot, 12) << "backpack index 3 + 9";
}

TEST_F(ItemMenu, SellingPaysRateTimesPriceOver120AndOffersAtMostTheRoom) {
    using namespace drag_test;
    std::vector<uint8_t> stock(MERCHANT_SLOTS * 6, 0);
    Merchant_data_handle = action_test::Memory_with(stock);
    Merchant_active = 1;
    PlaceParameters.kind = 7;
    // Unit prices.
    EXPECT_EQ(Merchant_buying_price(100, 30), 25);
    EXPECT_EQ(Merchant_buying_price(100, 2), 1);
    EXPECT_EQ(Merchant_buying_price(100, 3), 2);
    EXPECT_EQ(Merchant_buying_price(0, 0), 1);
    for (const auto& [price, want] : {std::pair{2, 587}, {3, 0}}) {
        edit_item(STONE, [&](ItemData& d) { d.price = uint16_t(price); });
        put(1, 11, 5, STONE);
        EXPECT_EQ(prepare(11).back(), (std::pair<uint16_t, uint16_t>{7, uint16_t(want)})) << price;
    }
    // 4 units at 25 tenths: 100 tenths, 10 pieces and 0 tenths asked.
    edit_item(STONE, [](ItemData& d) { d.price = 30; });
    put(1, 11, 5, STONE);
    Popup_menu_object = slot_handle(11);
    const int32_t gold = Get_party_gold();
    menu_test::amounts = {4};
    Item_menu_sell(context_of(11), 0);
    EXPECT_EQ(Text_price, 100u) << "the {PRIC} value is the total";
    EXPECT_EQ(menu_test::sale_questions.size(), 1u);
    EXPECT_EQ(Get_party_gold(), gold + 100);
    EXPECT_EQ(at(1, 11), (P{1, STONE, 0}));
    EXPECT_EQ(Get_merchant_room(STONE), MERCHANT_SLOTS * 99 - 4);
    EXPECT_EQ(menu_test::texts.back(), "583");
    // A single item asks no amount; a refusal changes nothing.
    menu_test::sale_answer = 0;
    Item_menu_sell(context_of(11), 0);
    EXPECT_EQ(menu_test::amount_maxima.size(), 1u);
    EXPECT_EQ(menu_test::sale_questions.size(), 2u);
    EXPECT_EQ(at(1, 11), (P{1, STONE, 0}));
    // A stack of 50 with room for 30 offers at most 30.
    {
        auto* p = Game_ToHostAs<ItemPacket>(MEM_ClaimPointer(Merchant_data_handle));
        for (uint16_t i = 0; i < MERCHANT_SLOTS; i++) p[i] = ItemPacket{99, 0, 0, 0, HELM};
        p[0] = ItemPacket{69, 0, 0, 0, STONE};
        MEM_ReleasePointer(Merchant_data_handle);
    }
    put(1, 11, 50, STONE);
    menu_test::amounts = {0};
    Item_menu_sell(context_of(11), 0);
    EXPECT_EQ(menu_test::amount_maxima.back(), 30);
    // No room: the entry says 581.
    {
        auto* p = Game_ToHostAs<ItemPacket>(MEM_ClaimPointer(Merchant_data_handle));
        p[0].quantity = 99;
        MEM_ReleasePointer(Merchant_data_handle);
    }
    EXPECT_EQ(prepare(11).back(), (std::pair<uint16_t, uint16_t>{7, 581}));
}

// Full purses buy nothing: the sale is refused with 597 and the items stay;
// purses with room for two units offer at most two.
TEST_F(ItemMenu, SellingOffersOnlyWhatThePursesCanTake) {
    using namespace drag_test;
    std::vector<uint8_t> stock(MERCHANT_SLOTS * 6, 0);
    Merchant_data_handle = action_test::Memory_with(stock);
    Merchant_active = 1;
    PlaceParameters.kind = 7;
    PlaceParameters.price = 100;
    edit_item(STONE, [](ItemData& d) { d.price = 30; });  // 25 tenths a unit
    Popup_menu_object = slot_handle(11);
    Set_party_gold(INT32_MAX);
    const int32_t full = Get_party_gold();
    put(1, 11, 5, STONE);
    menu_test::amounts = {4};
    Item_menu_sell(context_of(11), 0);
    EXPECT_EQ(at(1, 11), (P{5, STONE, 0}));
    EXPECT_EQ(Get_party_gold(), full);
    EXPECT_TRUE(menu_test::sale_questions.empty());
    ASSERT_FALSE(menu_test::texts.empty());
    EXPECT_EQ(menu_test::texts.back().substr(0, 4), "597 ") << "the text, with the member's name";

    Set_party_gold(full - 60);
    menu_test::amounts = {2};
    Item_menu_sell(context_of(11), 0);
    ASSERT_FALSE(menu_test::amount_maxima.empty());
    EXPECT_EQ(menu_test::amount_maxima.back(), 2);
    EXPECT_EQ(at(1, 11), (P{3, STONE, 0}));
    EXPECT_EQ(Get_party_gold(), full - 10);
}

// ---- The battle formation window -----------------------------------------------------------------

class Formation : public Inventory {
protected:
    void SetUp() override {
        Inventory::SetUp();
        GFX_ResetOverlays();
        const char* names[6] = {"Ana", "Bo", "", "Dan", "Eli", "Fay"};
        for (uint16_t m = 1; m <= 6; m++) {
            const uint32_t h = PartyMemberHandles[m - 1].character_data;
            if (!h) continue;
            char* at = Game_ToHostAs<char>(MEM_ClaimPointer(h) + CHARACTER_NAME_OFFSET);
            std::memset(at, 0, CHARACTER_NAME_SIZE);
            std::memcpy(at, names[m - 1], std::strlen(names[m - 1]));
            MEM_ReleasePointer(h);
        }
    }
    void TearDown() override {
        if (Drag_active) End_member_drag(Game_ToGame(&Drag_record));
        if (window) Delete_object(window);
        window = 0;
        Inventory::TearDown();
    }
    // The window as Open_battle_formation makes it, without waiting.
    void open() {
        Push_module(Game_ToGame(&WindowModule));
        window = Add_object(0, Battle_formation_window_class(), 0, 45, 61, FORMATION_WINDOW_WIDTH,
                            FORMATION_WINDOW_HEIGHT);
        ASSERT_NE(window, 0);
        Execute_method(window, UI_DRAW, 0);
    }
    void close() {
        Delete_object(window);
        window = 0;
    }
    uint32_t tile(uint16_t index) const {
        for (uint16_t c = UI_Object(window)->child; c; c = UI_Object(c)->next)
            if (UI_Object(c)->ui_class == Formation_tile_class() &&
                Game_ToHostAs<FormationTile>(Get_object_data(c, 1, "t"))->number == index + 1)
                return Get_object_data(c, 2, "t");
        return 0;
    }
    std::vector<uint16_t> tiles() const {
        const auto* w = Game_ToHostAs<BattleFormationWindow>(Get_object_data(window, 3, "t"));
        return std::vector<uint16_t>(w->tiles, w->tiles + FORMATION_TILES);
    }
    void pick(uint16_t index) { Pick_up_member(tile(index), Get_object_data(window, 4, "t")); }
    void drop(uint16_t index) { Drop_member_on_tile(tile(index), Game_ToGame(&Drag_record)); }
    void set_positions(std::vector<uint8_t> p) {
        for (size_t i = 0; i < p.size(); i++) GameState.formation_positions[i] = p[i];
    }
    uint16_t window = 0;
};

TEST_F(Formation, TilesStartFromThePositionsAndADamagedOneTakesTheHighestFreeTile) {
    // Members 1, 2, 4, 5 and 6 are present; slot 3 is empty.
    struct Case {
        std::vector<uint8_t> positions;
        std::vector<uint16_t> want;
    };
    const Case cases[] = {
        {{1, 11, 7, 10, 9, 8}, {0, 1, 0, 0, 0, 0, 0, 0, 6, 5, 4, 2}},
        // Outside 0-11, and two members on one tile: the later ones go to the highest free tiles.
        {{200, 11, 3, 11, 12, 0}, {6, 0, 0, 0, 0, 0, 0, 0, 5, 4, 1, 2}},
    };
    for (const Case& c : cases) {
        set_positions(c.positions);
        uint16_t t[FORMATION_TILES];
        Read_battle_formation(t);
        EXPECT_EQ(std::vector<uint16_t>(t, t + FORMATION_TILES), c.want);
    }
    // Closing stores the tiles a damaged entry was moved to; the absent member keeps its entry.
    open();
    close();
    EXPECT_EQ(std::vector<uint8_t>(GameState.formation_positions, GameState.formation_positions + 6),
              (std::vector<uint8_t>{10, 11, 3, 9, 8, 0}));
}

TEST_F(Formation, CarryingExchangesDescribesAndARightClickReturnsTheMember) {
    set_positions({1, 11, 3, 10, 9, 8});
    open();
    const std::vector<uint16_t> start = tiles();
    EXPECT_EQ(start, (std::vector<uint16_t>{0, 1, 0, 0, 0, 0, 0, 0, 6, 5, 4, 2}));
    // Picking up and dropping on the own tile changes nothing.
    pick(1);
    EXPECT_EQ(Drag_active, 1);
    EXPECT_EQ(Drag_record.kind, DRAG_FORMATION_TILE);
    EXPECT_EQ(Carried_member, 1);
    EXPECT_EQ(tiles()[1], 0);
    drop(1);
    EXPECT_EQ(Drag_active, 0);
    EXPECT_EQ(tiles(), start);
    // Member 1 dropped on member 2's tile: 2 is carried on, named second over an occupied tile.
    pick(1);
    drop(11);
    EXPECT_EQ(tiles()[11], 1);
    EXPECT_EQ(Carried_member, 2);
    EXPECT_EQ(Drag_active, 1);
    menu_list::status_texts.clear();
    Execute_method(UI_Object(window)->child, UI_DESCRIBE, 0);
    uint32_t data = Game_ToGame(&Drag_record);
    EXPECT_EQ(Check_member_drop(tile(0), Game_ToGame(&data), 0), 1u);
    Execute_method(Game_ToHostAs<UiObject>(tile(10))->handle, UI_DESCRIBE, 0);
    Execute_method(Game_ToHostAs<UiObject>(tile(0))->handle, UI_DESCRIBE, 0);
    EXPECT_EQ(menu_list::status_texts,
              (std::vector<std::string>{"Put Bo %d", "Dan, carrying Bo", "Put Bo %d"}));
    // A right click puts 2 back on the tile of the exchange: 1 is carried again.
    End_member_drag(Game_ToGame(&Drag_record));
    EXPECT_EQ(tiles()[11], 2);
    EXPECT_EQ(Carried_member, 1);
    drop(5);
    EXPECT_EQ(Drag_active, 0);
    // Other drags are refused.
    DragRecord other{DRAG_BACKPACK_ITEM, 0, 0, 0};
    data = Game_ToGame(&other);
    EXPECT_EQ(Check_member_drop(tile(0), Game_ToGame(&data), 0), 0u);
    close();
    EXPECT_EQ(std::vector<uint8_t>(GameState.formation_positions, GameState.formation_positions + 6),
              (std::vector<uint8_t>{5, 11, 3, 10, 9, 8}));
}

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
    static void update() { Execute_method_in_tree(Status_area_handle, UI_UPDATE, 0); }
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

TEST_F(StatusArea, MessagesNumbersTallTextsPacingAndTheSwitch) {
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
    // Pacing: in an animated round a message 3 updates after the last waits
    // 7 frames at speed 10; older than 10 updates, or outside such a round, none.
    static char one[] = "Hit", two[] = "Miss";
    struct Pacing {
        uint16_t combat, animated, age, frames;
    };
    const uint16_t speed = Combat_message_speed;
    Combat_message_speed = 10;
    for (const Pacing& c : {Pacing{1, 1, 3, 7}, Pacing{1, 1, 12, 0}, Pacing{1, 0, 3, 0}, Pacing{0, 1, 3, 0}}) {
        SCOPED_TRACE(c.age);
        In_combat = Combat_scene_animated = 0;
        Show_message(Game_ToGame(one));
        for (int i = 0; i < c.age; i++) update();
        In_combat = c.combat;
        Combat_scene_animated = c.animated;
        const uint32_t frames = UI_service_counters.update_display_calls;
        Show_message(Game_ToGame(two));
        EXPECT_EQ(UI_service_counters.update_display_calls - frames, c.frames);
        EXPECT_EQ(window()->counter, 200);
    }
    Combat_message_speed = speed;
    In_combat = Combat_scene_animated = 0;
    // While the area is off the window counts and accepts but does not draw;
    // the line still draws.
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

// ---- The examine windows -----------------------------------------------------------------------

class Examine : public Drag {
protected:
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
        static ItemPacket shown;
        static uint32_t init;
        shown = packet;
        init = Game_ToGame(&shown);
        Push_module(Game_ToGame(&WindowModule));
        const uint16_t handle = Add_object(0, window_class, Game_ToGame(&init), x, y, w, h);
        Execute_method(handle, UI_DRAW, 0);
        return handle;
    }
    static uint16_t open_examine(const ItemPacket& p) {
        return open(Examine_window_class(), p, 50, 20, EXAMINE_WIDTH, EXAMINE_HEIGHT);
    }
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
    static std::vector<uint8_t> rect(int x, int y, int w, int h) {
        std::vector<uint8_t> out;
        for (int r = 0; r < h; r++)
            for (int k = 0; k < w; k++) out.push_back(screen_at(x + k, y + r));
        return out;
    }
};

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
        EXPECT_EQ(b.back()->window_x, 105);
        EXPECT_EQ(b.back()->window_y, 129);
        if (c.buttons == 2) EXPECT_EQ(b.front()->window_x, 260 - 63);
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
        for (int k = 0; k < 9; k++)
            EXPECT_TRUE(text_at(X + 83 + 85 * (k / 5), Y + 77 + 10 * (k % 5), names[k], c.ink)) << names[k];
        EXPECT_FALSE(text_at(X + 168, Y + 97, "Hh", c.ink));
        Delete_object(w);
    }
    // Bit 7 alone names no class: the list is as empty as with no bit, and
    // two openings draw the same picture.
    std::vector<std::vector<uint8_t>> lists;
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
    EXPECT_EQ(Check_object_pool(), 0);
}

TEST_F(Examine, DetailsShowPenaltiesBonusesAndTheSpell) {
    struct Case {
        const char* name;
        uint8_t spell, flags;
        uint16_t height;
        int ink, sign;
    };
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
    for (const Case& c : {Case{"no spell", 0, 0x01, 97, 1, 1}, Case{"spell, cursed", 1, 0x05, 117, 6, -1}}) {
        SCOPED_TRACE(c.name);
        set_item([&](ItemData& d) { d.spell_number = c.spell; });
        const uint16_t w = open(Item_details_window_class(), ItemPacket{1, 7, 1, c.flags, kItem}, 10, 10, 100, 100);
        const UiObject* o = UI_Object(w);
        EXPECT_EQ(o->width, 220);
        EXPECT_EQ(o->height, c.height);
        const int X = 70, Y = (192 - c.height) / 2;
        EXPECT_EQ(o->x, X);
        EXPECT_EQ(o->y, Y);
        ASSERT_EQ(buttons(w).size(), 1u);
        EXPECT_EQ(buttons(w)[0]->window_x, 85);
        EXPECT_EQ(buttons(w)[0]->window_y, c.height - 22);
        EXPECT_TRUE(text_at(X + 11, Y + 11, "Minus", 1));
        EXPECT_TRUE(text_at(X + 101, Y + 11, "Sneak", 1)) << "skill 2, then minus 5";
        EXPECT_TRUE(text_at(X + 101, Y + 21, "None", 1)) << "penalty 0";
        EXPECT_TRUE(text_at(X + 11, Y + 31, "Life", 1));
        EXPECT_TRUE(number_at(X + 101, Y + 31, c.sign * 4, c.ink, true));
        EXPECT_TRUE(number_at(X + 101, Y + 41, c.sign * 200, c.ink, true)) << "bonus bytes are unsigned";
        EXPECT_TRUE(text_at(X + 101, Y + 51, "None", c.ink)) << "a bonus of 0 despite the index";
        static char blank_three[8];
        std::snprintf(blank_three, sizeof blank_three, " %+d", c.sign * 3);
        EXPECT_TRUE(number_at(X + 101 + TEXT_GetTextWidth(Game_ToGame(blank_three)) -
                                  TEXT_GetTextWidth(Game_ToGame(blank_three + 2)),
                              Y + 61, 3, c.ink))
            << "a name past the texts prints nothing";
        EXPECT_EQ(text_at(X + 101, Y + 71, "Fire", 2), c.spell != 0);
        EXPECT_EQ(text_at(X + 11, Y + 81, "Uses", 2), c.spell != 0);
        Delete_object(w);
    }
    EXPECT_EQ(Check_object_pool(), 0);
}

// ---- The loot list, the loot screen, the gold and food icons ------------------------------------

namespace loot_test {

struct Asked {
    int32_t maximum;
    uint32_t prompt;
    bool decimal;
};
std::vector<Asked> asked;
std::deque<int32_t> amounts;
std::deque<uint16_t> answers;
std::vector<uint32_t> questions;

int32_t amount(int32_t, int32_t, int32_t maximum, uint32_t prompt, uint16_t, uint16_t, uint32_t, uint32_t) {
    asked.push_back({maximum, prompt, false});
    if (amounts.empty()) return 0;
    const int32_t a = amounts.front();
    amounts.pop_front();
    return a;
}
int32_t decimal(int32_t v, int32_t lo, int32_t maximum, uint32_t prompt, uint16_t w, uint16_t h, uint32_t g, uint32_t o) {
    const int32_t a = amount(v, lo, maximum, prompt, w, h, g, o);
    asked.back().decimal = true;
    return a;
}
uint16_t yes_no(uint32_t question) {
    questions.push_back(question);
    if (answers.empty()) return 0;
    const uint16_t a = answers.front();
    answers.pop_front();
    return a;
}
uint16_t question(uint32_t q, uint32_t, uint32_t) { return yes_no(q); }
void examine(uint32_t) {}

std::vector<std::string> windows;
void text_window(uint32_t text) { windows.emplace_back(Game_ToHostAs<const char>(text)); }

}  // namespace loot_test

class Loot : public Drag {
protected:
    void SetUp() override {
        Drag::SetUp();
        saved_ = Loot_requesters;
        Loot_requesters = {&loot_test::amount, &loot_test::decimal, &loot_test::question, &loot_test::yes_no,
                           &loot_test::examine};
        loot_test::asked.clear();
        loot_test::amounts.clear();
        loot_test::answers.clear();
        loot_test::questions.clear();
        loot_test::windows.clear();
        Show_text_window_hook = &loot_test::text_window;
        Free_loot_list();
    }
    void TearDown() override {
        Show_text_window_hook = nullptr;
        Loot_requesters = saved_;
        Free_loot_list();
        Drag::TearDown();
    }
    // A list of the packets (quantity, item), gold and food.
    static void make_list(std::vector<drag_test::P> packets, uint32_t gold = 0, uint32_t food = 0) {
        Free_loot_list();
        ASSERT_EQ(Create_loot_list(), 1);
        for (const drag_test::P& p : packets) {
            ItemPacket q{uint8_t(p.quantity), 0, 0, uint8_t(p.flags), uint16_t(p.item)};
            Add_loot_item(Game_ToGame(&q));
        }
        Loot_gold = gold;
        Loot_food = food;
    }
    static drag_test::P loot(uint16_t n) {
        const ItemPacket p = Game_ToHostAs<ItemPacket>(MEM_GetPointer(Loot_list_handle))[n - 1];
        return {p.quantity, p.item, p.flags};
    }
    // The leaving member's loot screen as a module that returns at once.
    static void open_screen() {
        static ModuleRecord module;
        module = LeavingMemberLootModule;
        module.flags = 0;
        Push_module(Game_ToGame(&module));
        ASSERT_EQ(Get_module_kind(0), LOOT_MODULE_KIND);
    }
    static uint32_t loot_slot(uint16_t n) { return Find_item_slot(Loot_item_list, n); }
    static uint16_t gold_of(uint16_t m) { return Get_owner_gold_food(GOLD_FOOD_GOLD, PartyMemberHandles[m - 1].character_data); }
    LootRequesters saved_{};
};

TEST_F(Loot, TheListIsMadeOnceHolds792PacketsTidiesTakesAndPutsWithoutOverwritingOrWrapping) {
    using namespace drag_test;
    ASSERT_EQ(Create_loot_list(), 1);
    const uint32_t h = Loot_list_handle;
    EXPECT_EQ(MEM_GetBlockSize(h), LOOT_BLOCK_SIZE);
    Loot_gold = 5;
    EXPECT_EQ(Create_loot_list(), 0) << "a second list";
    EXPECT_EQ(Loot_list_handle, h);
    EXPECT_EQ(Loot_gold, 5u);
    ItemPacket one{1, 0, 0, 0, HELM};
    for (int i = 0; i < 793; i++) Add_loot_item(Game_ToGame(&one));
    EXPECT_EQ(Loot_item_count, LOOT_MAX_PACKETS) << "packet 793 is not stored";

    make_list({{30, ARROWS}, {}, {1, HELM}, {80, ARROWS}, {5, STONE}});
    Tidy_loot_list();
    EXPECT_EQ(Loot_item_count, 4);
    EXPECT_EQ(loot(1), (P{99, ARROWS}));
    EXPECT_EQ(loot(2), (P{1, HELM}));
    EXPECT_EQ(loot(3), (P{11, ARROWS}));
    EXPECT_EQ(loot(4), (P{5, STONE}));

    struct Case {
        const char* name;
        bool take;
        uint16_t n, amount;
        P source, there_after, moved;  // source: what a put hands over; moved: a take's destination or a put's rest
    } cases[] = {
        {"take 2 of 5", true, 4, 2, {}, {3, STONE}, {2, STONE}},
        {"take more than there is", true, 4, 9, {}, {}, {5, STONE}},
        {"take from outside the list", true, 9, 1, {}, {}, {}},
        {"put onto the same stack up to 99", false, 3, 95, {95, ARROWS}, {99, ARROWS}, {7, ARROWS}},
        {"put onto another item: nothing", false, 2, 3, {3, STONE}, {1, HELM}, {3, STONE}},
        {"put a second helm onto the helm: nothing", false, 2, 1, {1, HELM}, {1, HELM}, {1, HELM}},
        {"put into an empty packet", false, 4, 3, {5, STONE}, {3, STONE}, {2, STONE}},
        {"put past the count: nothing", false, 5, 1, {1, STONE}, {}, {1, STONE}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make_list({{99, ARROWS}, {1, HELM}, {11, ARROWS}, {c.take ? 5 : 0, STONE}});
        ItemPacket other{uint8_t(c.source.quantity), 0, 0, 0, uint16_t(c.source.item)};
        EXPECT_EQ(c.take ? Take_from_loot_list(c.n, c.amount, Game_ToGame(&other))
                         : Put_into_loot_list(c.n, c.amount, Game_ToGame(&other)),
                  1);
        if (c.n <= Loot_item_count) EXPECT_EQ(loot(c.n), c.there_after);
        EXPECT_EQ((P{other.quantity, other.quantity ? other.item : 0, 0}), c.moved);
    }
}

TEST_F(Loot, ExperienceIsSharedAmongTheLivingAtLeastOneEachAndTheWholeQuotient) {
    struct Case {
        uint32_t total;
        std::vector<uint16_t> members, dead;
        uint32_t share;
    } cases[] = {
        {0, {1, 2, 5}, {}, 1}, {2, {1, 2, 5}, {}, 1}, {70000, {1}, {}, 70000}, {9, {1, 2, 5}, {2}, 4}, {9, {1}, {1}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.total);
        for (uint16_t m = 1; m <= 6; m++) {
            const uint32_t h = PartyMemberHandles[m - 1].character_data;
            if (!h) continue;
            const bool in = std::find(c.members.begin(), c.members.end(), m) != c.members.end();
            PartyList[m] = in ? uint16_t(10 + m) : 0;
            Set_experience(h, 100);
            const bool dead = std::find(c.dead.begin(), c.dead.end(), m) != c.dead.end();
            if (dead) Set_condition(h, CONDITION_DEAD);
            else Clear_condition(h, CONDITION_DEAD);
        }
        loot_test::windows.clear();
        Distribute_combat_experience(c.total);
        // (A level gained shows its own window after the share's.)
        ASSERT_GE(loot_test::windows.size(), 1u);
        EXPECT_EQ(loot_test::windows[0], c.share ? "Share " + std::to_string(c.share) : "551");
        for (uint16_t m : c.members) {
            const bool dead = std::find(c.dead.begin(), c.dead.end(), m) != c.dead.end();
            EXPECT_EQ(Get_experience(PartyMemberHandles[m - 1].character_data), 100 + (dead ? 0 : c.share)) << m;
        }
    }
}

TEST_F(Loot, ALeavingMembersGoodsComeBackUnequippedAsFarAsTheyFitAndABattlesListStaysUntouched) {
    using namespace drag_test;
    const uint32_t h = PartyMemberHandles[1].character_data;
    for (uint16_t s = 1; s <= 33; s++) put(2, s, 1, s <= 9 ? HELM : AXE);
    Set_owner_gold_food(GOLD_FOOD_GOLD, h, 1234);
    Set_owner_gold_food(GOLD_FOOD_FOOD, h, 56);
    // The screen's push is refused at a full module stack: nothing is taken.
    const uint16_t depth = Module_depth;
    Module_depth = UI_MODULE_LEVELS - 1;
    Collect_leaving_member_goods(h);
    Module_depth = depth;
    EXPECT_EQ(Loot_list_handle, 0u);
    for (uint16_t s = 1; s <= 9; s++) EXPECT_EQ(at(2, s), P{}) << s;
    for (uint16_t s = 10; s <= 33; s++) EXPECT_EQ(at(2, s), (P{1, s <= 18 ? HELM : AXE})) << s;
    EXPECT_EQ(gold_of(2), 1234);
    EXPECT_EQ(Get_owner_gold_food(GOLD_FOOD_FOOD, h), 56);
    EXPECT_EQ(Quit_flag, 0);

    // A battle's list: the member keeps everything, the run goes on.
    put(2, 1, 1, HELM);
    make_list({{1, RING}}, 7, 0);
    Collect_leaving_member_goods(h);
    EXPECT_EQ(at(2, 1), (P{1, HELM}));
    EXPECT_EQ(Loot_item_count, 1);
    EXPECT_EQ(Loot_gold, 7u);
    EXPECT_EQ(gold_of(2), 1234);
    EXPECT_EQ(Quit_flag, 0);
}

TEST_F(Loot, TheScreenShowsTheGridAndIconsTakesPutsSwapsAndGivesBackOnARightClick) {
    using namespace drag_test;
    for (uint16_t s = 10; s <= 33; s++) put(1, s, 0, 0);
    make_list({{5, STONE}, {80, ARROWS}, {1, SHIELD}, {1, LETTER}}, 20, 3);
    open_screen();
    EXPECT_EQ(uint32_t(UI_Object(Left_display_handle)->ui_class), Loot_window_class());
    EXPECT_EQ(Loot_item_count, 24) << "four rows of six";
    EXPECT_EQ(UI_Object(Loot_item_list)->x, 16);
    EXPECT_EQ(UI_Object(Loot_item_list)->y, 14);
    EXPECT_EQ(UI_Object(Loot_item_list)->height, 4 * 21 + 2);
    std::vector<std::pair<int, int>> icons;
    for (uint16_t k = UI_Object(Left_display_handle)->child; k; k = UI_Object(k)->next)
        if (UI_Object(k)->ui_class == Gold_food_icon_class()) icons.emplace_back(UI_Object(k)->x, UI_Object(k)->y);
    EXPECT_EQ(icons, (std::vector<std::pair<int, int>>{{16, int(Status_area_top) - 25}, {84, int(Status_area_top) - 25}}));

    // Take 2 of 5 (what the click does after the question), drop them on backpack slot 1.
    Take_from_loot_list(1, 2, Game_ToGame(&DragSlot));
    Carry_loot_items(loot_slot(1), 2);
    EXPECT_EQ(Drag_record.kind, DRAG_LOOT_ITEM);
    Put_dragged_item_into_backpack(backpack_slot(1), 0);
    EXPECT_EQ(at(1, 10), (P{2, STONE}));
    EXPECT_EQ(loot(1), (P{3, STONE}));
    EXPECT_EQ(Drag_active, 0);

    // 30 arrows onto the 80: 19 go, 11 stay carried; a right click gives them back.
    DragSlot = ItemPacket{30, 0, 0, 0, ARROWS};
    Start_item_drag(DRAG_BACKPACK_ITEM, 0, 11);
    Put_carried_items_into_loot(loot_slot(2));
    EXPECT_EQ(loot(2), (P{99, ARROWS}));
    EXPECT_EQ(carried(), (P{11, ARROWS}));
    End_item_drag();

    // An axe onto the shield: they change places, the shield is carried
    // from packet 3 and a right click puts it back there, the axe now
    // carried again.
    DragSlot = ItemPacket{1, 0, 0, 0, AXE};
    Start_item_drag(DRAG_BACKPACK_ITEM, 0, 12);
    Put_carried_items_into_loot(loot_slot(3));
    EXPECT_EQ(loot(3), (P{1, AXE}));
    EXPECT_EQ(carried(), (P{1, SHIELD}));
    EXPECT_EQ(Drag_record.kind, DRAG_LOOT_ITEM);
    Finish_drag();
    EXPECT_EQ(loot(3), (P{1, SHIELD}));
    EXPECT_EQ(carried(), (P{1, AXE}));
    End_item_drag();

    // A member switch during a carry: the rebuilt screen shows the packet
    // again, and the right click still finds it.
    Take_from_loot_list(1, 3, Game_ToGame(&DragSlot));
    Carry_loot_items(loot_slot(1), 3);
    ASSERT_EQ(Open_inventory(2), 1);
    EXPECT_EQ(uint32_t(UI_Object(Left_display_handle)->ui_class), Loot_window_class());
    Finish_drag();
    EXPECT_EQ(loot(1), (P{3, STONE}));
    EXPECT_EQ(Drag_active, 0);

    // Leaving: refused while the letter lies there; with it gone, asked.
    Leave_loot_screen(0);
    EXPECT_EQ(loot_test::windows, std::vector<std::string>{"550"});
    EXPECT_EQ(Get_module_kind(0), LOOT_MODULE_KIND);
    Take_from_loot_list(4, 1, 0);
    loot_test::answers = {0};
    Leave_loot_screen(0);
    ASSERT_EQ(loot_test::questions.size(), 1u);
    EXPECT_STREQ(Game_ToHostAs<const char>(loot_test::questions[0]), "549");
    EXPECT_EQ(Get_module_kind(0), LOOT_MODULE_KIND) << "no: the screen stays";
    Pop_module();
}

TEST_F(Loot, TheScreenClosesTheStepAfterTheLastItemIsPutDown) {
    using namespace drag_test;
    for (uint16_t s = 10; s <= 33; s++) put(1, s, 0, 0);
    make_list({{1, HELM}});
    open_screen();
    Take_from_loot_list(1, 1, Game_ToGame(&DragSlot));
    Carry_loot_items(loot_slot(1), 1);
    Loot_step(0);
    EXPECT_EQ(Get_module_kind(0), LOOT_MODULE_KIND) << "carried: still open";
    Put_dragged_item_into_backpack(backpack_slot(2), 0);
    EXPECT_EQ(Get_module_kind(0), LOOT_MODULE_KIND);
    Loot_step(0);
    EXPECT_NE(Get_module_kind(0), LOOT_MODULE_KIND);
    EXPECT_EQ(at(1, 11), (P{1, HELM}));
    EXPECT_EQ(Inventory_open, 0);
}

TEST_F(Loot, IconsKeepOwnersAt32767StepToTheAmountAndLootGoldAbove65535StaysInTheList) {
    const uint32_t h = PartyMemberHandles[0].character_data;
    struct Case {
        uint16_t owner, carried, moved;
    } cases[] = {{32500, 500, 267}, {32767, 500, 0}, {40000, 500, 0}, {0, 500, 500}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.owner);
        Set_owner_gold_food(GOLD_FOOD_GOLD, h, c.owner);
        Carried_gold_food = c.carried;
        Start_drag(DRAG_GOLD, 0, 0, 0);
        Drop_gold_food_on_owner(GOLD_FOOD_GOLD, h, 0);
        EXPECT_EQ(gold_of(1), uint16_t(c.owner + c.moved));
        EXPECT_EQ(Carried_gold_food, c.carried - c.moved);
        EXPECT_EQ(Drag_active, c.moved == c.carried ? 0 : 1);
        if (Drag_active) End_item_drag();
    }

    // A difference of 2500 closes in 25 updates: 2 x 1000, 4 x 100, 9 x 10, 10 x 1.
    Set_owner_gold_food(GOLD_FOOD_FOOD, h, 100);
    GoldFoodIconInit init{GOLD_FOOD_FOOD, h};
    const uint16_t icon = Add_object(Root_object_handle, Gold_food_icon_class(), Game_ToGame(&init), 10, 10, 35, 20);
    auto shown = [&] { return Game_ToHostAs<GoldFoodIcon>(Get_object_data(icon, 1, "t"))->shown; };
    EXPECT_EQ(shown(), 100);
    Set_owner_gold_food(GOLD_FOOD_FOOD, h, 2600);
    int updates = 0;
    while (shown() != 2600 && updates < 100) {
        Execute_method(icon, UI_UPDATE, 0);
        updates++;
    }
    EXPECT_EQ(updates, 25);
    Set_owner_gold_food(GOLD_FOOD_FOOD, h, 40000);  // a chest may hold more than 32767
    for (int i = 0; i < 59; i++) Execute_method(icon, UI_UPDATE, 0);  // 37 x 1000, 3 x 100, 9 x 10, 10 x 1
    EXPECT_EQ(shown(), 40000) << "the true difference, not its signed 16 bits";

    // Food asked through Input_amount with the whole amount (it cuts 100-255
    // to 99 itself), gold through the decimal requester.
    for (uint16_t food : {150, 300}) {
        Set_owner_gold_food(GOLD_FOOD_FOOD, h, food);
        loot_test::asked.clear();
        Popup_menu_object = icon;
        Throw_away_gold_food(0, 0);
        ASSERT_EQ(loot_test::asked.size(), 1u);
        EXPECT_EQ(loot_test::asked[0].maximum, food);
        EXPECT_FALSE(loot_test::asked[0].decimal);
    }

    // Thrown rations: one image each, at most five, all started before a frame.
    for (auto [n, images] : {std::pair{3, 3}, std::pair{40, 5}}) {
        Set_owner_gold_food(GOLD_FOOD_FOOD, h, 100);
        static int seen;
        seen = -1;
        UI_refresh_hook = [] {
            if (seen >= 0) return;
            seen = 0;
            for (const OverlayObject& o : GFX_overlays) seen += (o.flags & OVERLAY_FLAG_IN_USE) != 0;
        };
        loot_test::amounts = {n};
        loot_test::answers = {1};
        Throw_away_gold_food(0, 0);
        UI_refresh_hook = nullptr;
        EXPECT_EQ(seen, images) << n;
        EXPECT_EQ(Get_owner_gold_food(GOLD_FOOD_FOOD, h), 100 - n);
    }
    Delete_object(icon);

    // Loot gold of 70000: the icon shows 65535 and takes by the difference.
    Loot_gold = 70000;
    EXPECT_EQ(Get_owner_gold_food(GOLD_FOOD_LOOT_GOLD, 0), 65535);
    Set_owner_gold_food(GOLD_FOOD_LOOT_GOLD, 0, 64535);
    EXPECT_EQ(Loot_gold, 69000u);
}

// Gold icons of any owner take only a gold carry, food icons only food.
TEST_F(Loot, IconsAcceptOnlyACarryOfTheirOwnKind) {
    const uint32_t h = PartyMemberHandles[0].character_data;
    make_list({}, 10, 10);
    static uint32_t cell;
    cell = Game_ToGame(&Drag_record);
    struct Case {
        uint16_t kind;
        uint32_t owner;
        std::vector<uint32_t> accepts;  // for drag kinds gold, food, a loot item
    } cases[] = {
        {GOLD_FOOD_GOLD, h, {1, 0, 0}},
        {GOLD_FOOD_FOOD, h, {0, 1, 0}},
        {GOLD_FOOD_LOOT_GOLD, 0, {1, 0, 0}},
        {GOLD_FOOD_LOOT_FOOD, 0, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        GoldFoodIconInit init{c.kind, c.owner};
        const uint16_t icon = Add_object(Root_object_handle, Gold_food_icon_class(), Game_ToGame(&init), 10, 10, 35, 20);
        std::vector<uint32_t> got;
        for (uint16_t drag : {DRAG_GOLD, DRAG_FOOD, DRAG_LOOT_ITEM}) {
            Drag_record.kind = drag;
            got.push_back(Execute_method(icon, UI_DROP_CHECK, Game_ToGame(&cell)));
        }
        EXPECT_EQ(got, c.accepts) << "owner kind " << c.kind;
        Delete_object(icon);
    }
    Drag_record.kind = 0;
}

TEST_F(Loot, ARightClickAfterAMemberSwitchGivesTheGoldBackToItsOwner) {
    const uint32_t h = PartyMemberHandles[0].character_data;
    Set_owner_gold_food(GOLD_FOOD_GOLD, h, 900);
    Set_owner_gold_food(GOLD_FOOD_GOLD, PartyMemberHandles[1].character_data, 0);
    ASSERT_EQ(Open_inventory(1), 1);
    const uint32_t icon = Find_gold_food_icon(GOLD_FOOD_GOLD, h);
    ASSERT_NE(icon, 0u);
    Pick_up_gold_food(icon, 400);
    EXPECT_EQ(gold_of(1), 500);
    EXPECT_EQ(Drag_record.kind, DRAG_GOLD);
    ASSERT_EQ(Open_inventory(2), 1);
    EXPECT_EQ(Find_gold_food_icon(GOLD_FOOD_GOLD, h), 0u);
    Finish_drag();
    EXPECT_EQ(gold_of(1), 900);
    EXPECT_EQ(gold_of(2), 0);
    EXPECT_EQ(Carried_gold_food, 0);
    EXPECT_EQ(Drag_active, 0);
    Close_inventory(0);
}

// A won battle: without loot the map and the share at once; with loot a
// combat loot screen whose member has no full-body picture stops at once,
// but the conditions 11, 9, 8, 5 and 4 of the present members still go and
// the experience is shared once; nothing of the screen is left.
TEST_F(Loot, ACombatLootScreenWithoutAPictureStillResumesTheMapAndSharesTheExperienceOnce) {
    using namespace drag_test;
    Combat_experience = 30;
    const uint32_t h = PartyMemberHandles[0].character_data;
    Show_combat_loot();
    EXPECT_EQ(loot_test::windows, std::vector<std::string>{"Share 6"}) << "five living members";

    loot_test::windows.clear();
    for (uint16_t c : {4, 5, 8, 9, 11, 3}) Set_condition(h, c);
    PartyList[0] = 4;  // character 14 has no full-body picture
    make_list({{1, HELM}});
    const int handles = allocated_handles();
    error_capture::take();
    static ModuleRecord module;
    module = CombatLootModule;
    module.flags = 0;
    Push_module(Game_ToGame(&module));
    EXPECT_EQ(Module_depth, 0);
    EXPECT_EQ(Inventory_open, 0);
    EXPECT_EQ(Left_display_handle, 0);
    EXPECT_EQ(Loot_item_list, 0);
    EXPECT_EQ(Get_conditions(h), 1u << 3) << "only the lasting condition stays";
    EXPECT_EQ(loot_test::windows, std::vector<std::string>{"Share 6"});
    EXPECT_NE(errors().find("(line 679 of file src\\invento)"), std::string::npos);
    EXPECT_EQ(allocated_handles(), handles);
    EXPECT_EQ(Check_object_pool(), 0);
    Combat_experience = 0;
}

// A right click gives the items back to the packet they came from even when
// no slot shows it (scrolled out of the seven rows): no flight, the items.
TEST_F(Loot, ItemsGoBackToAPacketNoSlotShows) {
    using namespace drag_test;
    std::vector<P> packets(48, P{1, HELM});
    packets[44] = P{5, STONE};
    make_list(packets);
    open_screen();
    EXPECT_EQ(Find_item_slot(Loot_item_list, 45), 0u);
    DragSlot = ItemPacket{3, 0, 0, 0, STONE};
    Start_item_drag(DRAG_LOOT_ITEM, 0, 0, Game_RoutineId(&End_loot_carry));
    Loot_carry_packet = 45;
    Finish_drag();
    EXPECT_EQ(loot(45), (P{8, STONE}));
    EXPECT_EQ(Drag_active, 0);
    Pop_module();
}

// ---- Locks, doors and chests ---------------------------------------------------------------------

// The sounds, the random draws and the click tracking of this program go
// through recorders (the linker's symbol wrapping, tests/CMakeLists.txt).
namespace lock_test {
struct Sound {
    uint16_t sample, priority, volume, variation, rate;
    bool operator==(const Sound&) const = default;
};
std::vector<Sound> sounds;
uint32_t draws = 0;
int track_answer = -1;  // -1: the real tracking
}  // namespace lock_test

extern "C" {
void __real__Z17Play_sound_effectttttt(uint16_t, uint16_t, uint16_t, uint16_t, uint16_t);
int32_t __real__Z9Game_randPKc(const char*);
uint32_t __real__Z16Track_left_clickj(uint32_t);
void __wrap__Z17Play_sound_effectttttt(uint16_t s, uint16_t p, uint16_t v, uint16_t x, uint16_t r) {
    lock_test::sounds.push_back({s, p, v, x, r});
    __real__Z17Play_sound_effectttttt(s, p, v, x, r);
}
int32_t __wrap__Z9Game_randPKc(const char* tag) {
    lock_test::draws++;
    return __real__Z9Game_randPKc(tag);
}
uint32_t __wrap__Z16Track_left_clickj(uint32_t object) {
    return lock_test::track_answer >= 0 ? uint32_t(lock_test::track_answer) : __real__Z16Track_left_clickj(object);
}
}

// The loot window's slots with the click tracking answered: released over
// the slot unless a test says otherwise.
class LootSlots : public Loot {
protected:
    void SetUp() override {
        Loot::SetUp();
        lock_test::track_answer = 1;
        for (uint16_t s = 10; s <= 33; s++) put(1, s, 0, 0);
    }
    void TearDown() override {
        lock_test::track_answer = -1;
        if (Drag_active) End_item_drag();
        while (Module_depth) Pop_module();
        Loot::TearDown();
    }
    static std::string text_at(uint32_t address) { return Game_ToHostAs<const char>(address); }
};

TEST_F(LootSlots, AClickAsksForAStackADoubleClickTakesItAllAndOutsideNothing) {
    using namespace drag_test;
    struct Click {
        const char* name;
        bool twice;
        int track;  // what the click tracking answers
        uint16_t n;
        std::deque<int32_t> amounts;
        int asked;  // the maximum asked, 0 none
        P left, carried;
    } clicks[] = {
        {"a single item: no question", false, 1, 3, {}, 0, {}, {1, SHIELD}},
        {"5 asked, 2 taken", false, 1, 1, {2}, 5, {3, STONE}, {2, STONE}},
        {"5 asked, 0 answered", false, 1, 1, {0}, 5, {5, STONE}, {}},
        {"a double click takes all 5 unasked", true, 1, 1, {}, 0, {}, {5, STONE}},
        {"released outside", false, 0, 1, {2}, 0, {5, STONE}, {}},
        {"a double click released outside", true, 0, 1, {}, 0, {5, STONE}, {}},
        {"an empty slot", false, 1, 5, {}, 0, {}, {}},
    };
    for (const Click& c : clicks) {
        SCOPED_TRACE(c.name);
        make_list({{5, STONE}, {80, ARROWS}, {1, SHIELD}, {1, LETTER}});
        open_screen();
        loot_test::asked.clear();
        loot_test::amounts = c.amounts;
        lock_test::track_answer = c.track;
        const uint32_t slot = loot_slot(c.n);
        if (c.twice) Double_click_loot_slot(slot, 0, 0);
        else Click_loot_slot(slot, 0, 0);
        EXPECT_EQ(loot_test::asked.empty() ? 0 : loot_test::asked[0].maximum, c.asked);
        if (c.asked) EXPECT_EQ(text_at(loot_test::asked[0].prompt), "66");
        EXPECT_EQ(loot(c.n), c.left);
        EXPECT_EQ(carried(), c.carried);
        EXPECT_EQ(Drag_active, c.carried.quantity ? 1 : 0);
        if (c.carried.quantity) {
            EXPECT_EQ(Drag_record.kind, DRAG_LOOT_ITEM);
            End_item_drag();
        }
        DragSlot = ItemPacket{};
        Pop_module();
    }
}

TEST_F(LootSlots, TheMenuKeepsImportantItemsAndThrowingAwayAsksTheAmountThenYes) {
    using namespace drag_test;
    make_list({{10, STONE}, {1, LETTER}, {1, HELM}});
    open_screen();
    PopupMenu* m = Game_ToHostAs<PopupMenu>(Loot_menu());
    auto* ref = Game_ToHostAs<ItemMenuContext>(m->user_value);
    auto* e = Game_ToHostAs<PopupMenuEntry>(m->entries);
    for (auto [n, important] : {std::pair{2, true}, std::pair{1, false}, std::pair{3, false}}) {
        e[0].flags = e[1].flags = POPUP_CLOSES;
        e[0].disabled_text = 0;
        *ref = ItemMenuContext{Loot_list_handle, 0, uint16_t(n)};
        Prepare_loot_menu(Game_ToGame(m));
        EXPECT_EQ((e[0].flags & POPUP_DISABLED) != 0, important) << n;
        EXPECT_EQ(e[0].disabled_text, important ? 193 : 0) << n;
        EXPECT_FALSE(e[1].flags & POPUP_DISABLED) << "examining always works";
    }

    struct Throw {
        const char* name;
        uint16_t n;
        std::deque<int32_t> amounts;
        std::deque<uint16_t> answers;
        int asked;              // the maximum asked, 0 none
        bool confirmation;      // text 62 asked
        P left;
    } throws[] = {
        {"3 of 10, then no", 1, {3}, {0}, 10, true, {10, STONE}},
        {"0 of 10: no question", 1, {0}, {}, 10, false, {10, STONE}},
        {"3 of 10, then yes", 1, {3}, {1}, 10, true, {7, STONE}},
        {"the single helm: only the question", 3, {}, {1}, 0, true, {}},
    };
    for (const Throw& t : throws) {
        SCOPED_TRACE(t.name);
        loot_test::asked.clear();
        loot_test::questions.clear();
        loot_test::amounts = t.amounts;
        loot_test::answers = t.answers;
        *ref = ItemMenuContext{Loot_list_handle, 0, t.n};
        Popup_menu_object = Game_ToHostAs<UiObject>(loot_slot(t.n))->handle;
        Throw_away_loot_items(Game_ToGame(ref), 0);
        EXPECT_EQ(loot_test::asked.empty() ? 0 : loot_test::asked[0].maximum, t.asked);
        if (t.asked) EXPECT_EQ(text_at(loot_test::asked[0].prompt), "192");
        ASSERT_EQ(loot_test::questions.size(), t.confirmation ? 1u : 0u);
        if (t.confirmation) EXPECT_EQ(text_at(loot_test::questions[0]), "62");
        EXPECT_EQ(loot(t.n), t.left);
    }
}

class Locks : public Loot {
protected:
    enum : uint16_t { KEY = drag_test::RING2, TOOL = drag_test::CROWN, CHARM = drag_test::STILL };
    void SetUp() override {
        Loot::SetUp();
        lock_test::sounds.clear();
        lock_test::draws = 0;
        lock_test::track_answer = 1;
        DebugSwitch = 0;
        Door_lock_result = 0;
        retype(TOOL, ITEM_TYPE_LOCK_TOOL, ITEM_FLAG_STACKABLE);
        retype(CHARM, ITEM_TYPE_LOCK_ITEM, 0);
        for (uint16_t s = 10; s <= 33; s++) put(1, s, 0, 0);
        ASSERT_EQ(Open_inventory(1), 1);
        lock_ = Add_object(Root_object_handle, Lock_window_class(), 0, 0, 0, 135, 192);
        object_ = UI_Object(lock_)->child;
    }
    void TearDown() override {
        lock_test::track_answer = -1;
        DebugSwitch = 0;
        if (lock_) Delete_object(lock_);
        Loot::TearDown();
    }
    // The item's type and flags in the loaded item list.
    static void retype(uint16_t item, uint8_t type, uint8_t flags) {
        ItemPacket p{1, 0, 0, 0, item};
        auto* d = Game_ToHostAs<ItemData>(Get_item_data(Game_ToGame(&p)));
        d->type = type;
        d->flags = flags;
        Release_item_data();
    }
    LockObject& lock() { return *Game_ToHostAs<LockObject>(Get_object_data(object_, 1, "t")); }
    void set_lock(uint16_t value, uint16_t key, uint16_t trap) {
        lock().lock_value = value;
        lock().key_item = key;
        lock().trap = trap;
        Door_lock_result = 0;
    }
    // What backpack slot 1 held is dragged onto the padlock.
    void drop(uint8_t quantity, uint16_t item) {
        put(1, 10, quantity, item);
        DragSlot = *packet(1, 10);
        release(1);
        Take_item_from_slot(PartyMemberHandles[0].character_data, 10, quantity, 0);
        Start_item_drag(DRAG_BACKPACK_ITEM, backpack_slot(1), 10);
        Drop_on_lock(Get_object_data(object_, 1, "t"), 0, 0);
    }
    uint16_t lock_ = 0, object_ = 0;
};

TEST_F(Locks, DropsOfKeysToolsAndOtherItemsFollowTheTableAndKeepOrUseTheCarriedItems) {
    using namespace drag_test;
    using lock_test::Sound;
    ASSERT_NE(object_, 0);
    EXPECT_EQ(UI_Object(object_)->x, DOOR_LOCK_X);
    EXPECT_EQ(UI_Object(object_)->y, DOOR_LOCK_Y);
    struct Case {
        const char* name;
        uint16_t lock_value;
        uint8_t key_flags;  // of the key item
        uint8_t quantity;
        uint16_t item;
        uint16_t text, result;
        P back, carried;  // backpack slot 1 afterwards, the pointer afterwards
    } cases[] = {
        {"the key", 50, 0, 1, KEY, 526, 2, {1, KEY}, {}},
        {"a key of type 21 is the key first", 50, 0, 1, KEY, 526, 2, {1, KEY}, {}},
        {"3 used-up keys: one used, 2 back", 100, ITEM_FLAG_USED_UP, 3, KEY, 526, 2, {2, KEY}, {}},
        {"the last used-up key", 100, ITEM_FLAG_USED_UP, 1, KEY, 526, 2, {}, {}},
        {"one tool on 99: opened, gone", 99, 0, 1, TOOL, 527, 1, {}, {}},
        {"5 tools on 99: opened, 4 back", 99, 0, 5, TOOL, 527, 1, {4, TOOL}, {}},
        {"5 tools on 100: one breaks, 4 held", 100, 0, 5, TOOL, 523, 0, {}, {4, TOOL}},
        {"type 16", 10, 0, 1, CHARM, 528, 0, {}, {1, CHARM}},
        {"type below 16", 10, 0, 2, HELM, 529, 0, {}, {2, HELM}},
        {"type 17 to 20 or above 21", 10, 0, 1, STONE, 529, 0, {}, {1, STONE}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        retype(KEY, std::string(c.name).find("21") != std::string::npos ? ITEM_TYPE_LOCK_TOOL : 9,
               uint8_t(c.key_flags | ITEM_FLAG_STACKABLE));
        retype(STONE, 22, ITEM_FLAG_STACKABLE);
        set_lock(c.lock_value, KEY, 0);
        lock_test::sounds.clear();
        Recorded_system_messages = {};
        drop(c.quantity, c.item);
        EXPECT_EQ(lock_test::sounds, (std::vector<Sound>{{104, 100, 100, 0, 0}}));
        EXPECT_EQ(Recorded_system_messages.last, c.text);
        EXPECT_EQ(Door_lock_result, c.result);
        EXPECT_EQ(at(1, 10), c.back);
        EXPECT_EQ(carried(), c.carried);
        EXPECT_EQ(Drag_active, c.carried.quantity ? 1 : 0);
        if (Drag_active) {
            EXPECT_EQ(Drag_record.kind, DRAG_BACKPACK_ITEM);
            End_item_drag();
        }
        DragSlot = ItemPacket{};
        put(1, 10, 0, 0);
    }

    // Released outside the padlock: no sound, no text, the item held.
    set_lock(50, KEY, 0);
    lock_test::sounds.clear();
    Recorded_system_messages = {};
    lock_test::track_answer = 0;
    drop(1, KEY);
    EXPECT_TRUE(lock_test::sounds.empty());
    EXPECT_EQ(Recorded_system_messages.count, 0u);
    EXPECT_EQ(carried(), (P{1, KEY}));
    EXPECT_EQ(Door_lock_result, 0);
    End_item_drag();

    // Only body and backpack items are offered the drop.
    for (uint16_t kind = 0; kind <= 8; kind++) {
        DragRecord r{kind, 0, 0, 0};
        uint32_t cell = Game_ToGame(&r);
        EXPECT_EQ(Check_lock_drop(0, Game_ToGame(&cell), 0), kind == 1 || kind == 2 ? 1u : 0u) << kind;
    }
}

TEST_F(Locks, PickingTestsSkill3AndTheTrapTestsAttribute2) {
    const uint32_t h = PartyMemberHandles[0].character_data;
    struct Case {
        const char* name;
        bool debug;
        uint16_t lock_value, trap, skill, attribute;
        uint32_t seed;
        uint16_t text, result, trap_after;
        uint32_t draws;
        bool sound;
    } cases[] = {
        {"debug opens whatever the value", true, 150, 1, 0, 0, 1, 522, 1, 1, 0, false},
        {"100 is never picked, trap or not", false, 100, 1, 99, 0, 1, 523, 0, 1, 0, false},
        {"skill 50 on 50: no draw", false, 50, 0, 50, 0, 1, 522, 1, 0, 0, false},
        {"skill 0 on 50: chance 0, no draw, no trap", false, 50, 0, 0, 0, 1, 538, 0, 0, 0, false},
        {"skill 0 with a trap: attribute 100 notices it", false, 50, 1, 0, 100, 1, 524, 0, 0, 0, false},
        {"skill 0 with a trap: attribute 0 sets it off", false, 50, 1, 0, 0, 1, 525, 3, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DebugSwitch = c.debug;
        Set_skill_base(h, LOCK_SKILL, int16_t(c.skill));
        Set_attribute_base(h, LOCK_TRAP_ATTRIBUTE, int16_t(c.attribute));
        set_lock(c.lock_value, KEY, c.trap);
        lock_test::sounds.clear();
        lock_test::draws = 0;
        Recorded_system_messages = {};
        Pick_lock(object_, 0);
        EXPECT_EQ(Recorded_system_messages.last, c.text);
        EXPECT_EQ(Door_lock_result, c.result);
        EXPECT_EQ(lock().trap, c.trap_after);
        EXPECT_EQ(lock_test::draws, c.draws);
        EXPECT_EQ(lock_test::sounds.size(), c.sound ? 1u : 0u);
        if (c.sound) EXPECT_EQ(lock_test::sounds[0], (lock_test::Sound{108, 100, 100, 0, 0}));
    }
    DebugSwitch = 0;

    // Skill 40 on 50: chance (50 x 40) / 100 = 20, so a draw d % 100 <= 20
    // opens; over seeds the openings match the draws one by one.
    Set_skill_base(h, LOCK_SKILL, 40);
    int opened = 0;
    for (uint32_t seed = 1; seed <= 300; seed++) {
        set_lock(50, KEY, 0);
        Game_srand(seed);
        const int32_t d = __real__Z9Game_randPKc(nullptr);
        Game_srand(seed);
        lock_test::draws = 0;
        Pick_lock(object_, 0);
        ASSERT_EQ(lock_test::draws, 1u);
        ASSERT_EQ(Door_lock_result, d % 100 <= 20 ? 1 : 0) << seed;
        opened += Door_lock_result;
    }
    EXPECT_GT(opened, 0);
    EXPECT_LT(opened, 300);

    // Noticed (524), the trap is gone: the next failure is 538.
    Set_skill_base(h, LOCK_SKILL, 0);
    Set_attribute_base(h, LOCK_TRAP_ATTRIBUTE, 100);
    set_lock(50, KEY, 1);
    Pick_lock(object_, 0);
    EXPECT_EQ(Recorded_system_messages.last, 524);
    Set_attribute_base(h, LOCK_TRAP_ATTRIBUTE, 0);
    Pick_lock(object_, 0);
    EXPECT_EQ(Recorded_system_messages.last, 538);
    EXPECT_EQ(Door_lock_result, 0);

    // An illegal handle: reported with line 1047 of src\door, nothing changes.
    error_capture::take();
    Pick_lock(UI_MAX_OBJECTS + 1, 0);
    const std::string e = errors();
    EXPECT_NE(e.find("(line 1047 of file src\\door)"), std::string::npos) << e;
}

namespace lock_test {
std::vector<uint16_t> pictures;
// Run at every display refresh of a modal screen's loop: the script of what
// the player does there, by frame.
void (*frame_script)() = nullptr;
int frames = 0;
void script_frame() {
    frames++;
    if (frames > 50) {  // a screen that never ends would hang the test
        Quit_flag = 1;
        return;
    }
    if (frame_script) frame_script();
}
}  // namespace lock_test

extern "C" {
void __real__Z12Load_picturet(uint16_t);
void __wrap__Z12Load_picturet(uint16_t n) {
    lock_test::pictures.push_back(n);
    __real__Z12Load_picturet(n);
}
}

// The door and chest screens run their modal loops; what the player does
// there comes from the frame script.
class LockScreens : public Loot {
protected:
    void put_more() override {
        using namespace drag_test;
        Drag::put_more();
        data_test::Bytes full(CHEST_DATA_SIZE, 0);
        auto chest = [&](std::vector<P> packets, uint16_t gold, uint16_t food) {
            data_test::Bytes b = full;
            for (size_t i = 0; i < packets.size(); i++) {
                b[6 * i] = uint8_t(packets[i].quantity);
                b[6 * i + 4] = uint8_t(packets[i].item);
            }
            b[144] = uint8_t(gold), b[145] = uint8_t(gold >> 8);
            b[146] = uint8_t(food), b[147] = uint8_t(food >> 8);
            return b;
        };
        data_test::Bytes short_chest(100, 0);
        short_chest[0] = 1, short_chest[4] = AXE;
        put_library("XLDLIBS/CURRENT/CHESTDT0.XLD",
                    {chest({{5, STONE}, {1, HELM}}, 20, 3), short_chest, chest({{120, ARROWS}}, 0, 0),
                     chest({}, 0, 7), chest({}, 0, 0)});
    }
    void SetUp() override {
        Loot::SetUp();
        lock_test::pictures.clear();
        lock_test::frames = 0;
        lock_test::frame_script = nullptr;
        UI_refresh_hook = &lock_test::script_frame;
        Movement_module_flag = 0;
        Left_display_handle = Inventory_screen_handle = 0;  // what earlier tests left
        Clear_bit_array(1);
        Clear_bit_array(2);
        for (uint16_t s = 10; s <= 33; s++) put(1, s, 0, 0);
        Quit_flag = 0;
        Exit_code = 0;
    }
    void TearDown() override {
        UI_refresh_hook = nullptr;
        Quit_flag = 0;
        Exit_code = 0;
        Event_context_depth = 0;
        Loot::TearDown();
    }
    static bool on(const ModuleRecord& m) { return Module_stack[Module_depth].init == m.init; }
    std::string chest_file() const { return read("XLDLIBS/CURRENT/CHESTDT0.XLD"); }
    // Sub-file n's packet k of the chest library as stored.
    drag_test::P stored(uint16_t n, uint16_t k) const {
        xld_writer::Library l;
        const std::string f = chest_file();
        if (!xld_writer::Parse(reinterpret_cast<const uint8_t*>(f.data()), f.size(), &l) || l.subfiles.size() < n)
            return drag_test::P{};
        const data_test::Bytes& b = l.subfiles[n - 1];
        const size_t at = 6u * (k - 1u);
        return at + 6 <= b.size() ? drag_test::P{b[at], b[at + 4] | (b[at + 5] << 8)} : drag_test::P{};
    }
};
using drag_test::P;

namespace lock_test {
uint16_t answer = 0;  // the lock result the player brings about; 0xFFFF: the exit button
bool took = false;
}  // namespace lock_test

TEST_F(LockScreens, TheDoorOpensAtOnceOrRunsItsScreenUntilTheLockReports) {
    struct Case {
        const char* name;
        uint16_t lock_value, door;
        bool bit_set;
        uint16_t answer;
        uint16_t result;
        bool screen;
    } cases[] = {
        {"lock 0 without a number", 0, DOOR_NO_NUMBER, false, 0, 3, false},
        {"its bit set", 50, 7, true, 0, 3, false},
        {"the key", 50, 7, false, LOCK_KEY, 2, true},
        {"picked", 50, DOOR_NO_NUMBER, false, LOCK_PICKED, 2, true},
        {"the trap", 50, 7, false, LOCK_TRAP_SPRUNG, 1, true},
        {"the exit button", 50, 7, false, 0xFFFF, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clear_bit_array(2);
        if (c.bit_set) Modify_bit(2, c.door, 1);
        lock_test::pictures.clear();
        lock_test::answer = c.answer;
        lock_test::took = false;
        lock_test::frame_script = [] {
            if (!on(DoorModule)) return;
            lock_test::took = true;
            if (lock_test::answer == 0xFFFF) Leave_door_screen(0);
            else Door_lock_result = lock_test::answer;
        };
        const int handles = allocated_handles();
        EXPECT_EQ(Open_door(c.lock_value, 3, 0, 255, 255, c.door, 1), c.result);
        EXPECT_EQ(Door_state, c.result);
        EXPECT_EQ(lock_test::took, c.screen);
        EXPECT_EQ(lock_test::pictures, c.screen ? std::vector<uint16_t>{DOOR_PICTURE} : std::vector<uint16_t>{});
        EXPECT_EQ(Module_depth, 0);
        EXPECT_EQ(Inventory_open, 0);
        EXPECT_EQ(Left_display_handle, 0);
        EXPECT_EQ(allocated_handles(), handles);
        EXPECT_EQ(Read_bit(2, 7) != 0, c.bit_set) << "the door event sets the bit, not the screen";
    }

    // The lock window: the padlock at (50, 112) under the screen root's window.
    lock_test::frame_script = [] {
        if (!on(DoorModule)) return;
        const uint16_t lock = UI_Object(Left_display_handle)->child;
        EXPECT_EQ(UI_Object(Left_display_handle)->width, 135);
        EXPECT_EQ(UI_Object(lock)->x, 50);
        EXPECT_EQ(UI_Object(lock)->y, 112);
        EXPECT_EQ(UI_Object(lock)->ui_class, Lock_object_class());
        EXPECT_EQ(ExitButtonRecord.description, EXIT_TEXT_DOOR);
        Leave_door_screen(0);
    };
    EXPECT_EQ(Open_door(10, 3, 0, 255, 255, 1, 0), 0);

    // The map's mouse-movement module goes first.
    static ModuleRecord mover;
    mover = ModuleRecord{};
    mover.kind = 2;
    Push_module(Game_ToGame(&mover));
    Movement_module_flag = 1;
    EXPECT_EQ(Open_door(0, 0, 0, 255, 255, 1, 0), 3);
    EXPECT_EQ(Module_depth, 0);
    EXPECT_EQ(Movement_module_flag, 0);

    // A member without a full-body picture: the module pops itself in its
    // Init and leaves nothing behind; the door stays shut.
    PartyList[0] = 4;
    lock_test::frame_script = nullptr;
    const int handles = allocated_handles();
    error_capture::take();
    EXPECT_EQ(Open_door(10, 3, 0, 255, 255, 1, 0), 0);
    EXPECT_NE(errors().find("(line 679 of file src\\invento)"), std::string::npos);
    EXPECT_EQ(allocated_handles(), handles);
    EXPECT_EQ(Check_object_pool(), 0);
    EXPECT_EQ(Inventory_open, 0);
    PartyList[0] = 1;
}

TEST_F(LockScreens, ChestsOpenByFlagsBitsAndLocksAndWriteBackWhatTheyHold) {
    using namespace drag_test;
    struct Case {
        const char* name;
        uint16_t lock_value, flags, chest;
        bool bit_set;
        uint16_t answer;  // on the lock screen (0xFFFF the exit button)
        uint16_t result;
        std::vector<uint16_t> pictures;
    } cases[] = {
        {"lock 0", 0, 0, 1, false, 0, 3, {12}},
        {"open at once: no lock test", 50, 1, 1, false, 0, 3, {14}},
        {"unlocked earlier", 50, 0, 1, true, 0, 3, {12}},
        {"lock screen left", 50, 0, 1, false, 0xFFFF, 0, {13}},
        {"trap", 50, 0, 1, false, LOCK_TRAP_SPRUNG, 1, {13}},
        {"key: the chest screen follows", 50, 0, 1, false, LOCK_KEY, 2, {13, 12}},
        {"an empty chest", 0, 0, 5, false, 0, 3, {11}},
        {"open at once and empty: closes itself", 0, 1, 5, false, 0, 4, {14}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clear_bit_array(1);
        if (c.bit_set) Modify_bit(1, c.chest, 1);
        lock_test::pictures.clear();
        lock_test::answer = c.answer;
        lock_test::frames = 0;
        lock_test::frame_script = [] {
            if (on(ChestLockModule)) {
                if (lock_test::answer == 0xFFFF) Leave_chest_screen(0);
                else Chest_lock_result = lock_test::answer;
            } else if (on(ChestModule) && lock_test::frames > 3) {
                Leave_chest_screen(0);
            }
        };
        const int handles = allocated_handles();
        EXPECT_EQ(Open_chest(c.lock_value, 3, c.flags, 255, 255, c.chest, 1), c.result);
        EXPECT_EQ(lock_test::pictures, c.pictures);
        EXPECT_EQ(Module_depth, 0);
        EXPECT_EQ(Inventory_open, 0);
        EXPECT_EQ(Chest_data_handle, 0u);
        EXPECT_EQ(allocated_handles(), handles);
        EXPECT_EQ(Quit_flag, 0);
    }

    // Icons: a normal chest always both, also at 0; an open-at-once chest
    // only the food it holds.
    for (auto [flags, chest, want] : {std::tuple{0, 5, 2}, std::tuple{1, 4, 1}, std::tuple{1, 1, 2}}) {
        static int icons;
        icons = -1;
        lock_test::frame_script = [] {
            if (!on(ChestModule)) return;
            icons = 0;
            for (uint16_t k = UI_Object(Left_display_handle)->child; k; k = UI_Object(k)->next)
                icons += UI_Object(k)->ui_class == Gold_food_icon_class();
            Leave_chest_screen(0);
        };
        Open_chest(0, 0, uint16_t(flags), 255, 255, uint16_t(chest), 0);
        EXPECT_EQ(icons, want) << flags << " " << chest;
    }

    // Taking from a kept chest is written back; from a chest of flag bit 1 not.
    for (uint16_t flags : {uint16_t(CHEST_NOT_KEPT), uint16_t(0)}) {
        lock_test::frame_script = [] {
            if (!on(ChestModule)) return;
            ItemPacket taken{};
            Take_from_chest(1, 2, Game_ToGame(&taken));
            Leave_chest_screen(0);
        };
        EXPECT_EQ(Open_chest(0, 0, flags, 255, 255, 1, 0), 3);
        EXPECT_EQ(stored(1, 1), (P{flags ? 5 : 3, STONE})) << flags;
    }

    // A stack of 120 opens as 99 with error 28 and is saved cut.
    error_capture::take();
    lock_test::frame_script = [] {
        if (on(ChestModule)) Leave_chest_screen(0);
    };
    Open_chest(0, 0, 0, 255, 255, 3, 0);
    EXPECT_NE(errors().find("(line 826 of file src\\chest)"), std::string::npos);
    EXPECT_EQ(stored(3, 1), (P{99, ARROWS}));

    // A sub-file of 100 bytes is read as 148 with zeros after it; the whole
    // record is written back, so gold, food and items put past the stored
    // bytes stay, and the sub-files after it are moved on intact.
    static P seen;
    lock_test::frame_script = [] {
        if (!on(ChestModule)) return;
        auto* c = Game_ToHostAs<ChestData>(MEM_GetPointer(Chest_data_handle));
        seen = {c->slots[0].quantity, c->slots[0].item};
        EXPECT_EQ(MEM_GetBlockSize(Chest_data_handle), CHEST_DATA_SIZE);
        EXPECT_EQ(c->gold, 0);
        EXPECT_EQ(c->food, 0);
        c->gold = 77;
        c->food = 5;
        c->slots[23] = ItemPacket{2, 0, 0, 0, HELM};
        Leave_chest_screen(0);
    };
    const size_t size = chest_file().size();
    Open_chest(0, 0, 0, 255, 255, 2, 0);
    EXPECT_EQ(seen, (P{1, AXE}));
    EXPECT_EQ(chest_file().size(), size + CHEST_DATA_SIZE - 100);
    EXPECT_EQ(stored(2, 24), (P{2, HELM}));
    EXPECT_EQ(stored(3, 1), (P{99, ARROWS}));
    EXPECT_EQ(stored(1, 1), (P{3, STONE}));
    {
        xld_writer::Library l;
        const std::string f = chest_file();
        ASSERT_TRUE(xld_writer::Parse(reinterpret_cast<const uint8_t*>(f.data()), f.size(), &l));
        ASSERT_EQ(l.subfiles.size(), 5u);
        ASSERT_EQ(l.subfiles[1].size(), CHEST_DATA_SIZE);
        EXPECT_EQ(l.subfiles[1][144] | l.subfiles[1][145] << 8, 77);
        EXPECT_EQ(l.subfiles[1][146] | l.subfiles[1][147] << 8, 5);
        EXPECT_EQ(l.subfiles[3][146], 7);
    }
    EXPECT_EQ(errors().find("chest"), std::string::npos) << "(no picture library here)";

    // A member whose picture fails: popped at once, the chest file untouched.
    const std::string before = chest_file();
    PartyList[0] = 4;
    lock_test::frame_script = nullptr;
    const int handles = allocated_handles();
    Open_chest(0, 0, 0, 255, 255, 1, 0);
    PartyList[0] = 1;
    EXPECT_EQ(chest_file(), before);
    EXPECT_EQ(allocated_handles(), handles);
    EXPECT_EQ(Check_object_pool(), 0);
    EXPECT_EQ(Quit_flag, 0);

    // A chest the library does not hold: error 4 at line 771, the run ends.
    error_capture::take();
    EXPECT_EQ(Open_chest(0, 0, 0, 255, 255, 9, 0), 3);
    EXPECT_NE(errors().find("(line 771 of file src\\chest)"), std::string::npos);
    EXPECT_EQ(Quit_flag, 1);
    EXPECT_EQ(Exit_code, 1);
    EXPECT_EQ(Chest_data_handle, 0u);
    EXPECT_EQ(chest_file(), before);
}

// A grown chest whose library cannot be replaced (its temporary name is taken
// by a folder): the file stays as it was, the failure is stacked and shown.
TEST_F(LockScreens, AChestThatCannotBeWrittenBackIsReported) {
    make_dir("XLDLIBS/CURRENT/CHESTDT0.$$$");
    const std::string before = chest_file();
    error_capture::take();
    loot_test::windows.clear();
    lock_test::frame_script = [] {
        if (!on(ChestModule)) return;
        Game_ToHostAs<ChestData>(MEM_GetPointer(Chest_data_handle))->gold = 77;
        Leave_chest_screen(0);
    };
    Open_chest(0, 0, 0, 255, 255, 2, 0);
    rmdir(host("XLDLIBS/CURRENT/CHESTDT0.$$$").c_str());
    EXPECT_EQ(chest_file(), before);
    EXPECT_NE(errors().find("(line 833 of file src\\chest)"), std::string::npos);
    ASSERT_FALSE(loot_test::windows.empty());
    EXPECT_NE(loot_test::windows.back().find("(line 833 of file src\\chest)"), std::string::npos);
    EXPECT_EQ(Quit_flag, 0);
}

class ChestTransfers : public LockScreens {
protected:
    void SetUp() override {
        LockScreens::SetUp();
        UI_refresh_hook = nullptr;
        open(0);
    }
    void TearDown() override {
        Stop_action_watch();
        if (Drag_active) End_item_drag();
        while (Module_depth) Pop_module();
        LockScreens::TearDown();
    }
    // The chest screen of chest 1 as a module that returns at once.
    static void open(uint16_t flags) {
        while (Module_depth) Pop_module();
        static ModuleRecord module;
        module = ChestModule;
        module.flags = 0;
        Chest_event_data = ChestEventData{0, 0, flags, 255, 255, 1, 0};
        Push_module(Game_ToGame(&module));
        ASSERT_NE(Chest_data_handle, 0u);
    }
    static ChestData& chest() { return *Game_ToHostAs<ChestData>(MEM_GetPointer(Chest_data_handle)); }
    static void fill(std::vector<drag_test::P> packets) {
        std::memset(chest().slots, 0, sizeof chest().slots);
        for (size_t i = 0; i < packets.size(); i++)
            chest().slots[i] = ItemPacket{uint8_t(packets[i].quantity), 0, 0, 0, uint16_t(packets[i].item)};
    }
    static drag_test::P in(uint16_t n) {
        const ItemPacket p = chest().slots[n - 1];
        return {p.quantity, p.item};
    }
    static uint32_t slot(uint16_t n) { return Find_item_slot(Chest_item_list, n); }
};

TEST_F(ChestTransfers, ClicksTakeCarriesPutStackSwapAndGoBack) {
    using namespace drag_test;
    EXPECT_EQ(UI_Object(Chest_item_list)->x, 16);
    EXPECT_EQ(UI_Object(Chest_item_list)->y, 14);
    EXPECT_EQ(UI_Object(Chest_item_list)->width, 103);
    EXPECT_EQ(UI_Object(Chest_item_list)->height, 86);
    lock_test::track_answer = 1;
    struct Click {
        const char* name;
        bool twice;
        std::vector<P> chest;
        uint16_t n;
        std::deque<int32_t> amounts;
        int asked;  // the maximum asked, 0 none
        P left, carried;
    } clicks[] = {
        {"an empty slot", false, {{}, {1, HELM}}, 1, {}, 0, {}, {}},
        {"a stack of 1: no question", false, {{1, HELM}}, 1, {}, 0, {}, {1, HELM}},
        {"7 asked, 3 taken", false, {{7, STONE}}, 1, {3}, 7, {4, STONE}, {3, STONE}},
        {"7 asked, 0 answered", false, {{7, STONE}}, 1, {0}, 7, {7, STONE}, {}},
        {"a double click takes all", true, {{7, STONE}}, 1, {}, 0, {}, {7, STONE}},
    };
    for (const Click& c : clicks) {
        SCOPED_TRACE(c.name);
        fill(c.chest);
        loot_test::asked.clear();
        loot_test::amounts = c.amounts;
        if (c.twice) Double_click_chest_slot(slot(c.n), 0, 0);
        else Click_chest_slot(slot(c.n), 0, 0);
        EXPECT_EQ(loot_test::asked.empty() ? 0 : loot_test::asked[0].maximum, c.asked);
        EXPECT_EQ(in(c.n), c.left);
        EXPECT_EQ(carried(), c.carried);
        if (c.carried.quantity) {
            EXPECT_EQ(Drag_record.kind, DRAG_CHEST_ITEM);
            EXPECT_EQ(Chest_carry_slot, c.n);
            End_item_drag();
        }
        DragSlot = ItemPacket{};
    }
    // Nothing taken when the click is released outside.
    fill({{1, HELM}});
    lock_test::track_answer = 0;
    Click_chest_slot(slot(1), 0, 0);
    EXPECT_EQ(in(1), (P{1, HELM}));
    EXPECT_EQ(Drag_active, 0);
    lock_test::track_answer = 1;

    struct Drop {
        const char* name;
        std::vector<P> chest;
        P carry;
        P there, still;  // slot 2 after, the pointer after
    } drops[] = {
        {"into an empty slot", {{1, HELM}}, {5, ARROWS}, {5, ARROWS}, {}},
        {"5 onto 97: 99, 3 kept", {{1, HELM}, {97, ARROWS}}, {5, ARROWS}, {99, ARROWS}, {3, ARROWS}},
        {"5 onto 99: nothing", {{1, HELM}, {99, ARROWS}}, {5, ARROWS}, {99, ARROWS}, {5, ARROWS}},
        {"another item: swapped", {{1, HELM}, {1, SHIELD}}, {1, AXE}, {1, AXE}, {1, SHIELD}},
        {"the same item that does not stack: swapped", {{1, HELM}, {1, AXE}}, {1, AXE}, {1, AXE}, {1, AXE}},
    };
    for (const Drop& d : drops) {
        SCOPED_TRACE(d.name);
        fill(d.chest);
        DragSlot = ItemPacket{uint8_t(d.carry.quantity), 0, 0, 0, uint16_t(d.carry.item)};
        Start_item_drag(DRAG_BACKPACK_ITEM, 0, 10);
        DragRecord* r = &Drag_record;
        uint32_t cell = Game_ToGame(r);
        Drop_on_chest_slot(slot(2), Game_ToGame(&cell), 0);
        EXPECT_EQ(in(2), d.there);
        EXPECT_EQ(carried(), d.still);
        EXPECT_EQ(Drag_active, d.still.quantity ? 1 : 0);
        if (Drag_active) End_item_drag();
        DragSlot = ItemPacket{};
    }

    // A swap makes the former contents a chest carry; a right click puts
    // them back, swapping again.
    fill({{1, HELM}, {1, SHIELD}});
    DragSlot = ItemPacket{1, 0, 0, 0, AXE};
    Start_item_drag(DRAG_BACKPACK_ITEM, 0, 10);
    Put_carried_items_into_chest(slot(2), 0);
    EXPECT_EQ(Drag_record.kind, DRAG_CHEST_ITEM);
    EXPECT_EQ(Chest_carry_slot, 2);
    Finish_drag();
    EXPECT_EQ(in(2), (P{1, SHIELD}));
    EXPECT_EQ(carried(), (P{1, AXE}));
    End_item_drag();

    // A member switch during a chest carry rebuilds the slots; the right
    // click still finds slot 1 by its number.
    fill({{5, STONE}});
    Take_from_chest(1, 2, Game_ToGame(&DragSlot));
    Carry_chest_items(slot(1), 2);
    ASSERT_EQ(Open_inventory(2), 1);
    EXPECT_EQ(uint32_t(UI_Object(Left_display_handle)->ui_class), Chest_window_class());
    Finish_drag();
    EXPECT_EQ(in(1), (P{5, STONE}));
    EXPECT_EQ(Drag_active, 0);
}

TEST_F(ChestTransfers, TakeOversRefusalsOpenAtOnceChestsTheMenuAndTheRoutines) {
    using namespace drag_test;
    lock_test::track_answer = 1;
    // Taking is action 50 by the active member; taken over, nothing moves.
    fill({{1, HELM}, {1, SHIELD}});
    Start_action_watch(ACTION_TAKE_FROM_CHEST, ActionAnswer::refuse);
    Click_chest_slot(slot(1), 0, 0);
    EXPECT_EQ(Action_watch.count, 1u);
    EXPECT_EQ(Action_watch.last.actor_member, 1);
    EXPECT_EQ(Action_watch.last.value, HELM);
    EXPECT_EQ(in(1), (P{1, HELM}));
    EXPECT_EQ(Drag_active, 0);
    // Putting is 52: taken over, the carry stays.
    Start_action_watch(ACTION_PUT_INTO_CHEST, ActionAnswer::refuse);
    DragSlot = ItemPacket{2, 0, 0, 0, ARROWS};
    Start_item_drag(DRAG_BACKPACK_ITEM, 0, 10);
    Put_carried_items_into_chest(slot(3), 0);
    EXPECT_EQ(in(3), P{});
    EXPECT_EQ(carried(), (P{2, ARROWS}));
    // A swap whose put and put-back are both taken over: error 5, the taken
    // items back in their slot.
    error_capture::take();
    Put_carried_items_into_chest(slot(2), 0);
    EXPECT_NE(errors().find("(line 1636 of file src\\chest)"), std::string::npos);
    EXPECT_EQ(in(2), (P{1, SHIELD}));
    EXPECT_EQ(carried(), (P{2, ARROWS}));
    End_item_drag();
    Stop_action_watch();

    // The routines: never another item overwritten, never past 99.
    struct Put {
        P there, source;
        uint16_t amount;
        P after, rest;
    } puts[] = {
        {{90, ARROWS}, {20, ARROWS}, 20, {99, ARROWS}, {11, ARROWS}},
        {{1, HELM}, {3, ARROWS}, 3, {1, HELM}, {3, ARROWS}},
        {{}, {3, ARROWS}, 9, {3, ARROWS}, {}},
    };
    for (const Put& p : puts) {
        fill({p.there});
        ItemPacket s{uint8_t(p.source.quantity), 0, 0, 0, uint16_t(p.source.item)};
        ChestTransfer t{Chest_data_handle, 1, p.amount, Game_ToGame(&s)};
        ActionRecord r{};
        r.action_data = Game_ToGame(&t);
        EXPECT_EQ(Put_into_chest_routine(Game_ToGame(&r)), 1);
        EXPECT_EQ(in(1), p.after);
        EXPECT_EQ((P{s.quantity, s.quantity ? s.item : 0}), p.rest);
    }
    // A take copies all six bytes.
    chest().slots[0] = ItemPacket{4, 7, 2, 0x01, STONE};
    ItemPacket d{};
    ChestTransfer t{Chest_data_handle, 1, 3, Game_ToGame(&d)};
    ActionRecord r{};
    r.action_data = Game_ToGame(&t);
    Take_from_chest_routine(Game_ToGame(&r));
    EXPECT_EQ(d.charges, 7);
    EXPECT_EQ(d.recharges, 2);
    EXPECT_EQ(d.flags, 0x01);
    EXPECT_EQ(d.quantity, 3);
    EXPECT_EQ(in(1), (P{1, STONE}));

    // The menu: entry 1 disabled with 193 for an item of flag 0x02.
    fill({{1, LETTER}, {10, STONE}});
    PopupMenu* m = Game_ToHostAs<PopupMenu>(Chest_menu());
    auto* ref = Game_ToHostAs<ItemMenuContext>(m->user_value);
    *ref = ItemMenuContext{Chest_data_handle, 0, 1};
    Prepare_chest_menu(Game_ToGame(m));
    const auto* e = Game_ToHostAs<PopupMenuEntry>(m->entries);
    EXPECT_TRUE(e[0].flags & POPUP_DISABLED);
    EXPECT_EQ(e[0].disabled_text, 193);
    // Throwing away 3 of 10; the second button keeps them all.
    ref->item = 2;
    Popup_menu_object = Game_ToHostAs<UiObject>(slot(2))->handle;
    loot_test::amounts = {3, 3};
    loot_test::answers = {0, 1};
    Throw_away_chest_items(Game_ToGame(ref), 0);
    EXPECT_EQ(in(2), (P{10, STONE}));
    Throw_away_chest_items(Game_ToGame(ref), 0);
    EXPECT_EQ(in(2), (P{7, STONE}));
    ASSERT_EQ(loot_test::asked.size(), 2u);
    EXPECT_EQ(loot_test::asked[0].maximum, 10);

    // An open-at-once chest: taking is 51, nothing can be put in (516), a
    // right click still gives the carry back; emptied and nothing carried,
    // its step closes it with 4.
    open(CHEST_OPEN_AT_ONCE);
    fill({{2, STONE}});
    chest().gold = chest().food = 0;
    Start_action_watch(ACTION_TAKE_FROM_OPEN_CHEST);
    Double_click_chest_slot(slot(1), 0, 0);
    EXPECT_EQ(Action_watch.count, 1u);
    EXPECT_EQ(carried(), (P{2, STONE}));
    Stop_action_watch();
    Recorded_system_messages = {};
    DragRecord* dr = &Drag_record;
    uint32_t cell = Game_ToGame(dr);
    Drop_on_chest_slot(slot(2), Game_ToGame(&cell), 0);
    EXPECT_EQ(in(2), P{});
    EXPECT_EQ(carried(), (P{2, STONE}));
    Chest_step(0);
    EXPECT_EQ(Get_module_kind(0), CHEST_MODULE_KIND) << "carried: still open";
    Finish_drag();
    EXPECT_EQ(in(1), (P{2, STONE}));
    Chest_step(0);
    EXPECT_EQ(Get_module_kind(0), CHEST_MODULE_KIND);
    Take_from_chest(1, 2, Game_ToGame(&DragSlot));
    Carry_chest_items(slot(1), 2);
    Put_dragged_item_into_backpack(backpack_slot(1), 0);
    EXPECT_EQ(at(1, 10), (P{2, STONE}));
    Chest_step(0);
    EXPECT_EQ(Module_depth, 0);
    EXPECT_EQ(Chest_state, CHEST_EMPTIED);
}

// The lock-screen text shows when a screen opens, the text after opening
// when the lock opened; 255 shows none. Texts 0 and 1 of the running chain.
TEST_F(LockScreens, TextsComeFromTheRunningChainsBlockAnd255ShowsNone) {
    const std::vector<uint8_t> texts = {2, 0, 7, 0, 7, 0, 'L', 'o', 'c', 'k', 'e', 'd', 0, 'O', 'p', 'e', 'n', 'e', 'd', 0};
    Event_context_depth = 0;
    EventContext* ctx = Push_event_context();
    ctx->text_handle = action_test::Memory_with(texts);
    struct Case {
        bool chest;
        uint16_t lock_text, open_text, answer;
        std::vector<std::string> windows;
    } cases[] = {
        {false, 0, 1, LOCK_KEY, {"Locked", "Opened"}},
        {false, 0, 1, LOCK_TRAP_SPRUNG, {"Locked"}},
        {false, 255, 255, LOCK_KEY, {}},
        {true, 0, 1, LOCK_KEY, {"Locked", "Opened"}},
        {true, 0, 1, 0xFFFF, {"Locked"}},
        {true, 255, 255, LOCK_PICKED, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.chest << " " << c.lock_text << " " << c.answer);
        Clear_bit_array(1);
        loot_test::windows.clear();
        lock_test::answer = c.answer;
        lock_test::frames = 0;
        lock_test::frame_script = [] {
            if (on(DoorModule)) Door_lock_result = lock_test::answer;
            if (on(ChestLockModule)) {
                if (lock_test::answer == 0xFFFF) Leave_chest_screen(0);
                else Chest_lock_result = lock_test::answer;
            }
            if (on(ChestModule)) Leave_chest_screen(0);
        };
        if (c.chest) Open_chest(20, 3, 0, c.lock_text, c.open_text, 1, 0);
        else Open_door(20, 3, 0, c.lock_text, c.open_text, 7, 0);
        EXPECT_EQ(loot_test::windows, c.windows);
    }
    MEM_FreeMemory(ctx->text_handle);
    Event_context_depth = 0;
}

// ---- The merchant -----------------------------------------------------------------------------------

using namespace drag_test;

namespace merchant_test {
std::vector<std::string> price_questions;
uint16_t pay_answer = 1;
uint16_t ask_yes_no(uint32_t q) {
    price_questions.push_back(Game_ToHostAs<const char>(q));
    return pay_answer;
}
}  // namespace merchant_test

class Merchant : public LockScreens {
protected:
    void put_more() override {
        using namespace drag_test;
        LockScreens::put_more();
        // Merchant 1: 150 bytes, the last 6 of them not slots; merchant 2: 100 bytes.
        data_test::Bytes one(150, 0);
        auto set = [&](size_t slot, uint8_t q, uint16_t item) {
            one[6 * (slot - 1)] = q;
            one[6 * (slot - 1) + 4] = uint8_t(item);
        };
        set(1, 5, STONE);
        set(2, 1, HELM);
        set(3, 255, ARROWS);
        for (size_t i = 144; i < 150; i++) one[i] = 0xAB;
        data_test::Bytes two(100, 0);
        two[0] = 2, two[4] = AXE;
        put_library("XLDLIBS/CURRENT/MERCHDT0.XLD", {one, two});
    }
    void SetUp() override {
        LockScreens::SetUp();
        saved_place_ = Place_requesters;
        Place_requesters.ask_yes_no = &merchant_test::ask_yes_no;
        merchant_test::price_questions.clear();
        merchant_test::pay_answer = 1;
        PlaceParameters = PlaceParameterRecord{PLACE_MERCHANT, 255, 255, 255, 0, 100, 1, 0, 0, 0};
        // Prices: the stone 150, the helm 30, the arrows 2.
        set_price(STONE, 150);
        set_price(HELM, 30);
        set_price(ARROWS, 2);
        Set_party_gold(1000);
        menu_list::status_texts.clear();
    }
    void TearDown() override {
        if (Drag_active) End_item_drag();
        while (Module_depth) Pop_module();
        Place_requesters = saved_place_;
        LockScreens::TearDown();
    }
    static void set_price(uint16_t item, uint16_t price) {
        ItemPacket p{1, 0, 0, 0, item};
        const uint32_t d = Get_item_data(Game_ToGame(&p));
        ASSERT_NE(d, 0u);
        Game_ToHostAs<ItemData>(d)->price = price;
        Release_item_data();
    }
    // The merchant screen of merchant m as a module that returns at once.
    static void open(uint16_t m = 1) {
        while (Module_depth) Pop_module();
        static ModuleRecord module;
        module = MerchantModule;
        module.flags = 0;
        PlaceParameters.merchant = m;
        Push_module(Game_ToGame(&module));
        ASSERT_NE(Merchant_data_handle, 0u);
    }
    static ItemPacket* stock() { return Game_ToHostAs<ItemPacket>(MEM_GetPointer(Merchant_data_handle)); }
    static void fill(std::vector<drag_test::P> packets) {
        std::memset(stock(), 0, MERCHANT_DATA_SIZE);
        for (size_t i = 0; i < packets.size(); i++)
            stock()[i] = ItemPacket{uint8_t(packets[i].quantity), 0, 0, 0, uint16_t(packets[i].item)};
    }
    static drag_test::P in(uint16_t n) { return {stock()[n - 1].quantity, stock()[n - 1].item}; }
    static uint32_t slot(uint16_t n) { return Find_item_slot(Merchant_item_list, n); }
    // Buys from stock slot n as the menu would.
    static void buy(uint16_t n) {
        Popup_menu_object = Game_ToHostAs<UiObject>(slot(n))->handle;
        static ItemMenuContext ref;
        ref = ItemMenuContext{Merchant_data_handle, 0, n};
        Buy_merchant_item(Game_ToGame(&ref), 0);
    }
    std::string merchant_file() const { return read("XLDLIBS/CURRENT/MERCHDT0.XLD"); }
    data_test::Bytes stored_merchant(uint16_t n) const {
        xld_writer::Library l;
        const std::string f = merchant_file();
        if (!xld_writer::Parse(reinterpret_cast<const uint8_t*>(f.data()), f.size(), &l) || l.subfiles.size() < n)
            return {};
        return l.subfiles[n - 1];
    }
    PlaceRequesters saved_place_{};
};

TEST_F(Merchant, PricesAndTheSaleFunctions) {
    // Buying prices: percentage x price / 100 above a product of 199, else 1;
    // the product in 64 bits.
    for (auto [percentage, price, want] :
         {std::tuple{100, 150, 150u}, {50, 150, 75u}, {150, 1, 1u}, {100, 2, 2u}, {100, 1, 1u}, {100, 200, 200u}, {199, 1, 1u},
          {65535, 65535, 42948362u}, {0, 65535, 1u}}) {
        EXPECT_EQ(Merchant_item_price(uint16_t(percentage), uint16_t(price)), want) << percentage << " " << price;
    }
    open();
    using drag_test::P;
    // Room: 99 per empty slot, 99 - q for the item up to 98; 255 and 99 add nothing.
    fill({});
    EXPECT_EQ(Get_merchant_room(STONE), 2376u);
    fill({{98, STONE}, {99, STONE}, {255, STONE}, {5, HELM}});
    EXPECT_EQ(Get_merchant_room(STONE), 1u + 20u * 99u);
    // 80 into 60 in slot 3 with the first empty slot at 5: 99 and 41.
    fill({{1, HELM}, {1, AXE}, {60, STONE}, {2, HELM}, {}, {255, STONE}});
    ItemPacket sold{80, 0, 0, 0, STONE};
    Add_to_merchant_stock(Game_ToGame(&sold));
    EXPECT_EQ(in(3), (P{99, STONE}));
    EXPECT_EQ(in(5), (P{41, STONE}));
    EXPECT_EQ(in(6), (P{255, STONE})) << "an unlimited slot takes nothing";
    EXPECT_TRUE(Item_packet_is_empty(Game_ToGame(&sold)));
    EXPECT_EQ(sold.item, 0) << "an emptied packet is cleared";
    // No slot of the item: empty slots in order, 99 each; what does not fit stays.
    std::vector<P> full(24, P{1, HELM});
    full[7] = full[20] = P{};
    fill(full);
    ItemPacket many{250, 3, 0, 0, AXE};
    Add_to_merchant_stock(Game_ToGame(&many));
    EXPECT_EQ(in(8), (P{99, AXE}));
    EXPECT_EQ(in(21), (P{99, AXE}));
    EXPECT_EQ(stock()[7].charges, 3);
    EXPECT_EQ(many.quantity, 52);
    // The sale question: none for a count of 0 or a unit price below 2.
    loot_test::questions.clear();
    loot_test::answers = {1, 0};
    EXPECT_EQ(Confirm_sale(0, 50), 0);
    EXPECT_EQ(Confirm_sale(5, 1), 0);
    EXPECT_TRUE(loot_test::questions.empty());
    EXPECT_EQ(Confirm_sale(3, 25), 1);
    EXPECT_EQ(Text_price, 75u);
    EXPECT_STREQ(Game_ToHostAs<const char>(loot_test::questions.back()), "584 7.5");
    EXPECT_EQ(Confirm_sale(3, 25), 0) << "the second button";
}

TEST_F(Merchant, BuyingPaysLowersTheStockAndFillsTheBackpack) {
    using drag_test::P;
    open();
    struct Case {
        const char* name;
        uint16_t percentage;
        std::vector<P> stock;
        uint16_t n;
        int32_t gold;
        std::deque<int32_t> amounts;
        int32_t asked;  // the maximum asked, -1 none
        P left;
        int32_t gold_after;
        P backpack;  // what reached member 1's first backpack slot
        std::vector<std::string> windows;
    } cases[] = {
        {"one of a single: no question", 100, {{1, HELM}}, 1, 1000, {}, -1, {}, 970, {1, HELM}, {"576"}},
        {"3 of 5 at 150", 100, {{5, STONE}}, 1, 1000, {3}, 5, {2, STONE}, 550, {3, STONE}, {"576"}},
        {"at most what the gold pays", 50, {{5, STONE}}, 1, 200, {2}, 2, {3, STONE}, 50, {2, STONE}, {"576"}},
        {"the last units empty the slot", 100, {{2, STONE}}, 1, 1000, {2}, 2, {}, 700, {2, STONE}, {"576"}},
        {"unlimited stays 255", 100, {{255, ARROWS}}, 1, 1000, {40}, 255, {255, ARROWS}, 920, {40, ARROWS}, {"576"}},
        {"amount 0 changes nothing", 100, {{5, STONE}}, 1, 1000, {0}, 5, {5, STONE}, 1000, {}, {}},
        {"too little gold: refused", 100, {{1, HELM}}, 1, 20, {}, -1, {1, HELM}, 20, {}, {"555"}},
        {"65535 x 65535 cannot be paid", 65535, {{1, HELM}}, 1, 1000, {}, -1, {1, HELM}, 1000, {}, {"555"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.percentage == 65535) set_price(HELM, 65535);
        PlaceParameters.price = c.percentage;
        for (uint16_t s = 10; s <= 33; s++) put(1, s, 0, 0);
        fill(c.stock);
        Set_party_gold(c.gold);
        loot_test::asked.clear();
        loot_test::amounts = c.amounts;
        loot_test::windows.clear();
        buy(c.n);
        EXPECT_EQ(loot_test::asked.empty() ? -1 : loot_test::asked[0].maximum, c.asked);
        EXPECT_EQ(in(c.n), c.left);
        if (c.left == P{}) EXPECT_EQ(stock()[c.n - 1].item, 0) << "cleared to zero";
        EXPECT_EQ(Get_party_gold(), c.gold_after);
        EXPECT_EQ(at(1, 10), (P{c.backpack.quantity, c.backpack.item, 0}));
        EXPECT_EQ(loot_test::windows, c.windows);
        set_price(HELM, 30);
    }
    EXPECT_EQ(merchant_test::price_questions.at(1), "557 45.0") << "3 x 150 asked through the place";

    // The backpack's room limits the amount.
    PlaceParameters.price = 100;
    for (uint16_t s = 10; s <= 33; s++) put(1, s, s == 10 ? 97 : 1, s == 10 ? STONE : HELM);
    fill({{5, STONE}});
    Set_party_gold(1000);
    loot_test::asked.clear();
    loot_test::amounts = {0};
    buy(1);
    EXPECT_EQ(loot_test::asked.at(0).maximum, 2);

    // A chain that takes the put: the stock and the gold stay as they were.
    for (uint16_t s = 10; s <= 33; s++) put(1, s, 0, 0);
    fill({{5, STONE}});
    Start_action_watch(ACTION_PUT_ITEM, ActionAnswer::refuse);
    loot_test::amounts = {2};
    loot_test::windows.clear();
    buy(1);
    Stop_action_watch();
    EXPECT_EQ(in(1), (P{5, STONE}));
    EXPECT_EQ(Get_party_gold(), 1000);
    EXPECT_EQ(at(1, 10), P{});
    EXPECT_TRUE(loot_test::windows.empty());
}

TEST_F(Merchant, TheMenuAndTheDescriptionFollowGoldAndBackpack) {
    using drag_test::P;
    open();
    fill({{5, STONE}});
    static ItemMenuContext ref;
    ref = ItemMenuContext{Merchant_data_handle, 0, 1};
    auto prepare = [] {
        const uint32_t m = Merchant_menu();
        auto* e = Game_ToHostAs<PopupMenuEntry>(Game_ToHostAs<PopupMenu>(m)->entries);
        e[0].flags = e[1].flags = POPUP_CLOSES;
        Game_ToHostAs<PopupMenu>(m)->user_value = Game_ToGame(&ref);
        Prepare_merchant_menu(m);
        return std::pair<uint16_t, uint16_t>{(e[0].flags & POPUP_DISABLED) ? e[0].disabled_text : uint16_t(0),
                                             uint16_t(e[1].flags & POPUP_DISABLED)};
    };
    EXPECT_EQ(prepare(), (std::pair<uint16_t, uint16_t>{0, 0}));
    Set_party_gold(149);
    EXPECT_EQ(prepare(), (std::pair<uint16_t, uint16_t>{578, 0}));
    menu_list::status_texts.clear();
    Execute_method(Game_ToHostAs<UiObject>(slot(1))->handle, UI_DESCRIBE, 0);
    Set_party_gold(150);
    Execute_method(Game_ToHostAs<UiObject>(slot(1))->handle, UI_DESCRIBE, 0);
    Execute_method(Game_ToHostAs<UiObject>(slot(2))->handle, UI_DESCRIBE, 0);
    EXPECT_EQ(menu_list::status_texts, (std::vector<std::string>{"577  15.0", "579  15.0"}))
        << "an empty slot describes nothing";
    for (uint16_t s = 10; s <= 33; s++) put(1, s, 1, HELM);
    Set_party_gold(0);
    EXPECT_EQ(prepare(), (std::pair<uint16_t, uint16_t>{580, 0})) << "a full backpack first";
    // No left click and no drop on a stock slot.
    const auto* cls = Game_ToHostAs<UiClass>(Merchant_slot_class());
    for (const UiMethodEntry* m = Game_ToHostAs<UiMethodEntry>(cls->methods); m->id; m++) {
        EXPECT_NE(m->id, UI_LEFT_CLICK);
        EXPECT_NE(m->id, UI_DROP);
    }
    EXPECT_EQ(cls->size, 30);
    EXPECT_EQ(UI_Object(Merchant_item_list)->x, 16);
    EXPECT_EQ(UI_Object(Merchant_item_list)->y, 14);
    EXPECT_EQ(UI_Object(Merchant_item_list)->width, 103);
    EXPECT_EQ(UI_Object(Merchant_item_list)->height, 86);
}

// The description names the item and its buying price in coins and tenths:
// 150 % of 101 tenths is 151, so 15.1; 579 when the party can pay, 577 when
// one tenth is missing.
TEST_F(Merchant, TheDescriptionNamesTheItemAndItsPriceInTenths) {
    using drag_test::STONE;
    open();
    fill({{5, STONE}});
    set_price(STONE, 101);
    PlaceParameters.price = 150;
    char* names = Game_ToHostAs<char>(MEM_GetPointer(Item_names_handle));
    const uint16_t language = Current_language < ITEM_NAME_LANGUAGES ? Current_language : 0;
    std::strcpy(names + ITEM_NAME_SIZE * ((STONE - 1) * ITEM_NAME_LANGUAGES + language), "Flint");
    menu_list::status_texts.clear();
    for (int32_t gold : {151, 150}) {
        Set_party_gold(gold);
        Execute_method(Game_ToHostAs<UiObject>(slot(1))->handle, UI_DESCRIBE, 0);
    }
    EXPECT_EQ(menu_list::status_texts, (std::vector<std::string>{"579 Flint 15.1", "577 Flint 15.1"}));
}

TEST_F(Merchant, TheScreenLoadsWritesBackAndEndsTheRunWithoutItsStock) {
    using drag_test::P;
    // Opened from a place: the stock bought from is written back whole.
    Set_party_gold(1000);
    lock_test::frame_script = [] {
        if (!on(MerchantModule)) return;
        EXPECT_EQ(Merchant_active, 1);
        EXPECT_EQ(Inventory_open, 1);
        if (lock_test::frames == 2) buy(1);
        if (lock_test::frames > 3) Leave_merchant_screen(0);
    };
    loot_test::amounts = {2};
    const int handles = allocated_handles();
    Open_merchant();
    EXPECT_EQ(Module_depth, 0);
    EXPECT_EQ(Merchant_active, 0);
    EXPECT_EQ(Merchant_data_handle, 0u);
    EXPECT_EQ(allocated_handles(), handles);
    data_test::Bytes b = stored_merchant(1);
    ASSERT_EQ(b.size(), 150u);
    EXPECT_EQ((P{b[0], b[4]}), (P{3, STONE}));
    EXPECT_EQ(b[149], 0xAB) << "bytes after the slots stay";
    EXPECT_EQ(Get_party_gold(), 700);
    // Reopening shows the lowered stock.
    static P seen;
    lock_test::frames = 0;
    lock_test::frame_script = [] {
        if (!on(MerchantModule)) return;
        seen = in(1);
        Leave_merchant_screen(0);
    };
    Open_merchant();
    EXPECT_EQ(seen, (P{3, STONE}));
    // A sub-file of 100 bytes is read as 144 with zeros after it, and written
    // back whole: a packet put past the stored bytes stays.
    lock_test::frame_script = [] {
        if (!on(MerchantModule)) return;
        EXPECT_EQ(MEM_GetBlockSize(Merchant_data_handle), MERCHANT_DATA_SIZE);
        seen = in(1);
        EXPECT_EQ(in(24), P{});
        Game_ToHostAs<ItemPacket>(MEM_GetPointer(Merchant_data_handle))[23] = ItemPacket{4, 0, 0, 0, HELM};
        Leave_merchant_screen(0);
    };
    PlaceParameters.merchant = 2;
    Open_merchant();
    EXPECT_EQ(seen, (P{2, AXE}));
    b = stored_merchant(2);
    ASSERT_EQ(b.size(), size_t(MERCHANT_DATA_SIZE));
    EXPECT_EQ((P{b[138], b[142]}), (P{4, HELM}));
    EXPECT_EQ(stored_merchant(1).size(), 150u) << "the sub-file before it as it was";

    // Failures: the picture (member 4 has none) and a missing merchant.
    struct Case {
        const char* name;
        uint16_t member, merchant;
        bool ends;
    } cases[] = {{"no picture: popped, nothing written", 4, 1, false},
                 {"no sub-file: error 4, the run ends", 1, 9, true}};
    lock_test::frame_script = nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = merchant_file();
        error_capture::take();
        PartyList[0] = c.member;
        PlaceParameters.merchant = c.merchant;
        const int h = allocated_handles();
        Open_merchant();
        PartyList[0] = 1;
        EXPECT_EQ(merchant_file(), before);
        EXPECT_EQ(allocated_handles(), h);
        EXPECT_EQ(Check_object_pool(), 0);
        EXPECT_EQ(Merchant_active, 0);
        EXPECT_EQ(Module_depth, 0);
        EXPECT_EQ(Quit_flag, c.ends ? 1 : 0);
        EXPECT_EQ(Exit_code, c.ends ? 1 : 0);
        EXPECT_EQ(errors().find("(line 244 of file src\\merchant)") != std::string::npos, c.ends);
        Quit_flag = Exit_code = 0;
    }
}

// ---- The member portraits -------------------------------------------------------------------------

namespace portrait_test {
struct Talk {
    uint16_t kind, type, number, slot;
};
std::vector<Talk> talks;
}  // namespace portrait_test

extern "C" void __wrap__Z14Start_dialoguetttt(uint16_t kind, uint16_t type, uint16_t number, uint16_t slot) {
    portrait_test::talks.push_back({kind, type, number, slot});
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
