// The participant menu of the tactical window: what it offers whom, how it
// opens, and what its entries write into the participant's record. The
// square selection, the item requester, the spell preparation, the pop-up
// opening and the window's redraw answer from the test or are noted.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "combat_fixture.h"
#include "platform/routines.h"
#include "src/combat/comobs.h"
#include "src/combat/participant_menu.h"
#include "src/combat/tactical_window.h"
#include "src/debug.h"
#include "src/gametext.h"
#include "src/itmlogic.h"
#include "src/magic.h"
#include "src/magic_casting.h"
#include "src/ui/popup.h"

namespace {

struct Selection {
    uint16_t prompt;
    uint32_t marks;
    uint32_t selectable, secondary;
    bool operator==(const Selection&) const = default;
};
std::vector<Selection> g_selections;
std::deque<uint16_t> g_squares;  // the squares clicked; none left: cancelled

struct Opened {
    int16_t x, y;
    uint32_t title, user_value, popup_character;
};
std::vector<Opened> g_opened;

struct Requested {
    uint16_t member;
    uint32_t title, test;
};
std::vector<Requested> g_item_requests;
uint16_t g_item_answer = 0xFFFF;
std::vector<std::pair<uint32_t, uint16_t>> g_spell_choices;  // participant, slot
uint16_t g_spell_answer = 0;
uint32_t g_redraws = 0;

uint16_t next_square() {
    if (g_squares.empty()) return 0xFFFF;
    const uint16_t s = g_squares.front();
    g_squares.pop_front();
    return s;
}

}  // namespace

extern "C" uint16_t __wrap__Z20Select_combat_squaretjjj(uint16_t prompt, uint32_t marks, uint32_t selectable,
                                                         uint32_t secondary) {
    g_selections.push_back({prompt, marks, selectable, secondary});
    const uint16_t s = next_square();
    EXPECT_TRUE(s == 0xFFFF || (selectable >> s & 1)) << s;
    return s;
}

extern "C" void __wrap__Z13Do_popup_menussj(int16_t x, int16_t y, uint32_t menu) {
    const PopupMenu* m = Game_ToHostAs<PopupMenu>(menu);
    g_opened.push_back({x, y, m->title, m->user_value, Text_popup_character});
}

extern "C" uint16_t __wrap__Z18Select_member_itemtjj(uint16_t member, uint32_t title, uint32_t test) {
    g_item_requests.push_back({member, title, test});
    return g_item_answer;
}

extern "C" uint16_t __wrap__Z19Choose_combat_spelljt(uint32_t participant, uint16_t slot) {
    g_spell_choices.push_back({participant, slot});
    if (g_spell_answer) std::memset(Participant_at(participant)->parameters, 0x5A, 28);
    return g_spell_answer;
}

extern "C" void __wrap__Z22Redraw_tactical_windowv() { g_redraws++; }

namespace {

using namespace combat_test;

constexpr uint32_t bit(int column, int row) { return 1u << (row * 6 + column); }

class ParticipantMenuTest : public CombatTest {
protected:
    // Items: 1 a bow (ammunition kind 1), 2 a sword, 3 arrows (kind 1), 4 a
    // wand with spell 0:1.
    static constexpr uint16_t kBow = 1, kSword = 2, kArrows = 3, kWand = 4;

    void SetUp() override {
        CombatTest::SetUp();
        put_item_files(party_test::item_list({party_test::item_record().u8(1, 6).u8(14, 1),
                                              party_test::item_record().u8(1, 5),
                                              party_test::item_record().u8(1, 7).u8(14, 1),
                                              party_test::item_record().u8(21, 0).u8(22, 1)}),
                       data_test::Bytes(4 * 60, 0));
        mount();
        ASSERT_EQ(Init_items(), 1);
        g_selections.clear();
        g_squares.clear();
        g_opened.clear();
        g_item_requests.clear();
        g_item_answer = 0xFFFF;
        g_spell_choices.clear();
        g_spell_answer = 0;
        g_redraws = 0;
        Advance_used = 0;
        In_combat = 1;
    }
    void TearDown() override {
        Advance_used = 0;
        DebugSwitch = 0;
        CombatTest::TearDown();
    }

    // A member able to strike (damage 5), with the items given in body
    // slots 4, 5, ... and the conditions given.
    static Record armed(std::vector<uint16_t> items = {}, uint16_t conditions = 0) {
        Record r = fighter(50, 40, conditions).u16(kDamage, 5);
        uint16_t slot = 4;
        for (uint16_t item : items) party_test::put_packet(r, party_test::slot_at(slot++), 1, item);
        return r;
    }

    // The menu as prepared for the participant: per entry 0-5, 7, 9-11 "+"
    // offered, "-" hidden, or the refusal text of a disabled entry.
    static std::string offered(uint32_t participant) {
        ParticipantMenu.user_value = participant;
        Measure_popup_menu(Participant_menu_address());
        const auto* e = Game_ToHostAs<const PopupMenuEntry>(ParticipantMenu.entries);
        std::string s;
        for (uint16_t i : {0, 1, 2, 3, 4, 5, 7, 9, 10, 11}) {
            if (!s.empty()) s += ' ';
            if (e[i].flags & POPUP_HIDDEN) s += '-';
            else if (e[i].flags & POPUP_DISABLED) s += std::to_string(e[i].disabled_text);
            else s += '+';
        }
        return s;
    }

    static uint16_t word(const CombatParticipant& p, int i) { return param(p, i); }
};

// Who is offered what: the masks of the member's conditions, its damage,
// spells and spell items, the flight from row 4 only, the advance while no
// monster stands in rows 2-4 and once a round, the debug entry.
TEST_F(ParticipantMenuTest, WhatTheMenuOffers) {
    const Record knows = armed().u8(4, 1).u32(242, 1u << 1);  // spell class 0, spell 0:1 known
    struct Case {
        const char* what;
        Record member;
        uint16_t row;
        int monster_row;  // -1 none but the one on row 0
        uint16_t advance_used, debug;
        const char* want;  // entries 0 1 2 3 4 5 7 9 10 11
    } cases[] = {
        {"a fighter on row 3", armed(), 3, -1, 0, 0, "+ + + - - - + + + -"},
        {"damage 0", fighter(), 3, -1, 0, 0, "+ 438 + - - - + + + -"},
        {"conditions 0x500: automatic", armed({}, 0x100), 3, -1, 0, 0, "- - - - - - + + + -"},
        {"condition 10, the debug entry", armed({}, 0x400), 4, -1, 0, 1, "- - - - - - + + + +"},
        {"condition 4 on row 4", Record(knows).u16(30, 0x10), 4, -1, 0, 0, "+ 437 439 - - 440 + + + -"},
        {"condition 9: attack and move", armed({}, 0x200), 3, -1, 0, 0, "+ 437 439 - - - + + + -"},
        {"condition 8 is automatic", armed({}, 0x100), 3, -1, 0, 0, "- - - - - - + + + -"},
        {"condition 11 hides the spells only", Record(knows).u16(30, 0x800), 3, -1, 0, 0,
         "+ + + - - - + + + -"},
        {"spells known", knows, 3, -1, 0, 0, "+ + + + - - + + + -"},
        {"spell classes, no spell known", armed().u8(4, 1), 3, -1, 0, 0, "+ + + 425 - - + + + -"},
        {"a spell item", armed({kWand}), 3, -1, 0, 0, "+ + + - + - + + + -"},
        {"row 4 may flee", armed(), 4, -1, 0, 0, "+ + + - - + + + + -"},
        {"a monster on row 2: no advance", armed(), 3, 2, 0, 0, "+ + + - - - - + + -"},
        {"a monster on row 1 leaves the advance", armed(), 3, 1, 0, 0, "+ + + - - - + + + -"},
        {"the advance used", armed(), 3, -1, 1, 0, "+ + + - - - 755 + + -"},
        {"debug switch", armed(), 3, -1, 0, 1, "+ + + + - - + + + +"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset_combat();
        monster_at(1, monster(), 0, 0);
        if (c.monster_row >= 0) monster_at(2, monster(), 5, uint16_t(c.monster_row));
        const CombatParticipant& p = party_at(1, c.member, 2, c.row);
        Advance_used = c.advance_used;
        DebugSwitch = c.debug;
        EXPECT_EQ(offered(at(p)), c.want);
        DebugSwitch = 0;
    }
    // A monster's or an empty square's menu: view and main menu, the debug
    // entry with the switch.
    reset_combat();
    const CombatParticipant& m = monster_at(1, monster(), 0, 0);
    EXPECT_EQ(offered(at(m)), "- - - - - - - + + -");
    EXPECT_EQ(offered(0), "- - - - - - - + + -");
    DebugSwitch = 1;
    EXPECT_EQ(offered(0), "- - - - - - - + + +");
}

// The menu opens at the icon's corner + (32, 8): a member's under its name
// with it as the text's pop-up character; a monster's and an empty square's
// under text 697.
TEST_F(ParticipantMenuTest, OpeningTitleAndPlace) {
    Record named = armed();
    named.text(CHARACTER_NAME_OFFSET + 16, "Tamsin");
    const CombatParticipant& p = party_at(1, named, 2, 3);
    const CombatParticipant& m = monster_at(1, monster(), 4, 1);
    const uint32_t text_697 = System_text_address(TEXT_PARTICIPANT_MENU);
    struct Case {
        uint16_t column, row;
        uint32_t user_value;
        bool member;
    } cases[] = {{2, 3, at(p), true}, {4, 1, at(m), false}, {0, 0, 0, false}};
    for (const Case& c : cases) {
        ParticipantIcon icon{};
        icon.header.x = int16_t(82 + 32 * c.column);
        icon.header.y = int16_t(32 + 24 * c.row);
        icon.header.handle = 77;
        icon.column = c.column;
        icon.row = c.row;
        g_opened.clear();
        Open_participant_menu(Game_ToGame(&icon), 0, 0);
        ASSERT_EQ(g_opened.size(), 1u);
        const Opened& o = g_opened[0];
        EXPECT_EQ(o.x, icon.header.x + 32);
        EXPECT_EQ(o.y, icon.header.y + 8);
        EXPECT_EQ(o.user_value, c.user_value);
        EXPECT_EQ(Popup_menu_object, 77);
        if (c.member) {
            EXPECT_STREQ(Game_ToHostAs<const char>(o.title), "Tamsin");
            EXPECT_EQ(o.popup_character, +p.character_data);
        } else {
            EXPECT_EQ(o.title, text_697);
            EXPECT_EQ(o.popup_character, 0u);
        }
    }
}

// The attack: an equipped long-range weapon always decides (433 without
// ammunition, 435 without a target, never a close attack); else a close
// attack on a neighbour, with the weapon's body slot or 0xFFFF (436
// without a neighbour). A cancelled choice keeps the old action.
TEST_F(ParticipantMenuTest, Attacks) {
    const uint32_t marks = Game_RoutineId(&Mark_selectable_squares);
    struct Case {
        const char* what;
        std::vector<uint16_t> items;
        bool neighbour, far_monster;
        std::deque<uint16_t> click;
        std::vector<uint16_t> messages;
        uint32_t selectable;  // 0: no selection
        uint16_t action, target, slot;
    } cases[] = {
        {"bow without arrows, a neighbour", {kBow}, true, true, {20}, {433}, 0, COMBAT_ACTION_FLEE, 0, 0},
        {"bow with arrows, nobody", {kBow, kArrows}, false, false, {}, {435}, 0, COMBAT_ACTION_FLEE, 0, 0},
        {"bow with arrows", {kBow, kArrows}, true, true, {0}, {}, bit(0, 0) | bit(2, 2), COMBAT_ACTION_LONG, 0, 4},
        {"unarmed, a neighbour", {}, true, true, {14}, {}, bit(2, 2), COMBAT_ACTION_CLOSE, 14, 0xFFFF},
        {"sword", {kSword}, true, false, {14}, {}, bit(2, 2), COMBAT_ACTION_CLOSE, 14, 4},
        {"sword, no neighbour", {kSword}, false, true, {}, {436}, 0, COMBAT_ACTION_FLEE, 0, 0},
        {"sword, cancelled", {kSword}, true, false, {}, {}, bit(2, 2), COMBAT_ACTION_FLEE, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset_combat();
        g_selections.clear();
        g_squares = c.click;
        g_redraws = 0;
        CombatParticipant& p = party_at(1, armed(c.items), 2, 3);
        if (c.far_monster) monster_at(1, monster(), 0, 0);
        if (c.neighbour) monster_at(2, monster(), 2, 2);
        p.action = COMBAT_ACTION_FLEE;
        Choose_member_attack(at(p), 0);
        EXPECT_EQ(Combat_messages.numbers, c.messages);
        if (c.selectable) {
            EXPECT_EQ(g_selections, (std::vector<Selection>{{434, marks, c.selectable, 0}}));
        } else {
            EXPECT_TRUE(g_selections.empty());
        }
        EXPECT_EQ(p.action, c.action);
        if (c.action != COMBAT_ACTION_FLEE) {
            EXPECT_EQ(word(p, 0), c.target);
            EXPECT_EQ(word(p, 1), c.slot);
            EXPECT_EQ(g_redraws, 1u);
        } else {
            EXPECT_EQ(g_redraws, 0u);
        }
    }
}

// The move: the reachable squares less those another member chose, which
// blink in 208 beside them; none free: 442.
TEST_F(ParticipantMenuTest, Moves) {
    CombatParticipant& a = party_at(1, armed(), 1, 3);
    CombatParticipant& b = party_at(2, armed(), 3, 3);
    b.action = COMBAT_ACTION_MOVE;
    const uint16_t path[] = {1, 20};  // (2, 3)
    std::memcpy(b.parameters, path, sizeof path);
    const uint32_t reachable = bit(0, 3) | bit(2, 3) | bit(0, 4) | bit(1, 4) | bit(2, 4);
    g_squares = {24};
    Choose_member_move(at(a), 0);
    EXPECT_EQ(g_selections, (std::vector<Selection>{{441, Game_RoutineId(&Mark_move_squares),
                                                     reachable & ~bit(2, 3), bit(2, 3)}}));
    EXPECT_EQ(a.action, COMBAT_ACTION_MOVE);
    EXPECT_EQ(word(a, 0), 1);
    EXPECT_EQ(word(a, 1), 24);
    // Cancelled: the move stays as it was.
    Choose_member_move(at(a), 0);
    EXPECT_EQ(word(a, 1), 24);
    // Hemmed in on row 4's corner.
    reset_combat();
    g_selections.clear();
    CombatParticipant& c = party_at(1, armed(), 0, 4);
    party_at(2, armed(), 0, 3);
    party_at(3, armed(), 1, 3);
    party_at(4, armed(), 1, 4);
    Choose_member_move(at(c), 0);
    EXPECT_EQ(Combat_messages.numbers, (std::vector<uint16_t>{442}));
    EXPECT_TRUE(g_selections.empty());
    EXPECT_EQ(c.action, COMBAT_ACTION_NONE);
}

// The spell, the magic item (its requester titled 430 over the items that
// Get_item_use_refusal lets through), the flight and clearing: a cancelled
// choice keeps the old action.
TEST_F(ParticipantMenuTest, SpellItemFlightAndClearing) {
    CombatParticipant& p = party_at(2, armed({kWand}), 2, 4);
    p.action = COMBAT_ACTION_FLEE;
    Choose_member_spell(at(p), 0);
    EXPECT_EQ(g_spell_choices, (std::vector<std::pair<uint32_t, uint16_t>>{{at(p), 0xFFFF}}));
    EXPECT_EQ(p.action, COMBAT_ACTION_FLEE);
    g_spell_answer = 1;
    Choose_member_spell(at(p), 0);
    EXPECT_EQ(p.action, COMBAT_ACTION_SPELL);
    EXPECT_EQ(g_redraws, 1u);

    g_spell_choices.clear();
    Choose_member_magic_item(at(p), 0);  // the requester cancelled
    ASSERT_EQ(g_item_requests.size(), 1u);
    EXPECT_EQ(g_item_requests[0].member, 2);
    EXPECT_EQ(g_item_requests[0].title, System_text_address(430));
    EXPECT_EQ(g_item_requests[0].test, Game_RoutineId(&Get_item_use_refusal));
    EXPECT_TRUE(g_spell_choices.empty());
    EXPECT_EQ(p.action, COMBAT_ACTION_SPELL);
    g_item_answer = 4;
    g_spell_answer = 0;
    Choose_member_magic_item(at(p), 0);  // the item's targets cancelled
    EXPECT_EQ(p.action, COMBAT_ACTION_SPELL);
    g_spell_answer = 1;
    Choose_member_magic_item(at(p), 0);
    EXPECT_EQ(g_spell_choices.back(), (std::pair<uint32_t, uint16_t>{at(p), 4}));
    EXPECT_EQ(p.action, COMBAT_ACTION_ITEM);

    Choose_member_flee(at(p), 0);
    EXPECT_EQ(p.action, COMBAT_ACTION_FLEE);
    const uint32_t redraws = g_redraws;
    Clear_member_action(at(p), 0);
    EXPECT_EQ(p.action, COMBAT_ACTION_NONE);
    EXPECT_EQ(g_redraws, redraws) << "the icon goes at the next redraw";
}

// The advance: the view moves 8 x 800 toward the viewer, every monster one
// row nearer from the back up, the square effects with them; the row-4
// effect ends with its combat object; the window is there again and the
// advance used.
TEST_F(ParticipantMenuTest, TheAdvance) {
    party_at(1, armed(), 2, 3);
    CombatParticipant& far = monster_at(1, monster(), 0, 0);
    CombatParticipant& near = monster_at(2, monster(), 3, 1);
    const uint32_t effect = Add_COMOB(), back_row_effect = Add_COMOB(), row_3_effect = Add_COMOB();
    ASSERT_TRUE(effect && back_row_effect && row_3_effect);
    COMOB_at(effect)->Z = 1000;
    Set_square_effect(3, 1, 0x1230, 7, effect);
    Set_square_effect(5, 4, 0x1240, 8, back_row_effect);
    Set_square_effect(5, 3, 0x1250, 9, row_3_effect);
    Advance_party(0, 0);
    EXPECT_EQ(+COMOB_at(effect)->Z, 1000 - 8 * 800);
    EXPECT_EQ(+far.row, 1);
    EXPECT_EQ(+near.row, 2);
    EXPECT_EQ(+Battlefield[6].participant, at(far));
    EXPECT_EQ(+Battlefield[15].participant, at(near));
    EXPECT_EQ(+Battlefield[0].participant, 0u);
    EXPECT_EQ(+Battlefield[9].participant, 0u);
    EXPECT_EQ(+Battlefield[15].effect_routine, 0x1230u);
    EXPECT_EQ(+Battlefield[15].effect_word, 7);
    EXPECT_EQ(+Battlefield[15].effect_comob, effect);
    EXPECT_EQ(+Battlefield[9].effect_routine, 0u);
    EXPECT_EQ(+Battlefield[9].effect_comob, 0u);
    EXPECT_EQ(+Battlefield[29].effect_routine, 0x1250u) << "row 3's effect on row 4";
    EXPECT_EQ(+Battlefield[29].effect_comob, row_3_effect);
    EXPECT_EQ(+Battlefield[23].effect_routine, 0u);
    EXPECT_FALSE(COMOB_at(back_row_effect)->Flags & COMOB_IN_USE) << "the row-4 effect's object is gone";
    EXPECT_TRUE(COMOB_at(row_3_effect)->Flags & COMOB_IN_USE);
    EXPECT_TRUE(COMOB_at(effect)->Flags & COMOB_IN_USE);
    EXPECT_NE(Tactical_window, 0);
    EXPECT_EQ(Combat_view_active, 0);
    EXPECT_EQ(Advance_used, 1);
    EXPECT_EQ(offered(at(Party_participants[0])), "+ + + - - - - + + -") << "a monster on row 2 now";
}

// Debug: every monster on rows 0-3 killed, its gold in the loot; with no
// monster left the battle is won and ends.
TEST_F(ParticipantMenuTest, KillAll) {
    party_at(1, armed(), 2, 3);
    CombatParticipant& a = monster_at(1, monster(), 0, 0);
    CombatParticipant& b = monster_at(2, monster(), 4, 2);
    Loot_gold = 0;
    set_character_word(a.character_data, offsetof(CharacterData, gold), 12);
    Kill_all_monsters(0, 0);
    EXPECT_FALSE(On_field(a));
    EXPECT_FALSE(On_field(b));
    EXPECT_EQ(Count_monsters_on_field(), 0);
    EXPECT_EQ(Loot_gold, 12u);
    EXPECT_EQ(Combat_result, COMBAT_WON);
    EXPECT_EQ(Combat_over, 1);
}

}  // namespace
