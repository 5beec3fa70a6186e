// The choice of a spell's targets by its target type, in and out of combat,
// and the spells' own selectors: the square selection, the member and the
// item requesters answer from scripts, and each choice is checked against
// the request's fields.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <vector>

#include "combat_fixture.h"
#include "platform/routines.h"
#include "src/combat/tactical_window.h"
#include "src/magic.h"
#include "src/magic_targets.h"
#include "src/ui/membrsel.h"
#include "src/ui/popup.h"

namespace {

// One opening of the square selection as the caller asked for it.
struct Selection {
    uint16_t prompt;
    uint32_t marks;  // routine id of the draw callback
    uint32_t selectable, secondary;
    bool operator==(const Selection&) const = default;
};
std::vector<Selection> g_selections;
std::deque<uint16_t> g_square_clicks;  // none left: a right click (0xFFFF)

struct Requested {
    uint16_t member;  // 0 for the member requester
    uint32_t title;
    uint32_t test;
    bool operator==(const Requested&) const = default;
};
std::vector<Requested> g_requests;
std::deque<uint16_t> g_member_answers, g_item_answers;

uint16_t next(std::deque<uint16_t>& q) {
    if (q.empty()) return 0xFFFF;
    const uint16_t v = q.front();
    q.pop_front();
    return v;
}

uint16_t answer_member(uint32_t title, uint32_t test, uint16_t) {
    g_requests.push_back({0, title, test});
    return next(g_member_answers);
}

}  // namespace

extern "C" uint16_t __wrap__Z20Select_combat_squaretjjj(uint16_t prompt, uint32_t callback, uint32_t selectable,
                                                         uint32_t secondary) {
    g_selections.push_back({prompt, callback, selectable, secondary});
    const uint16_t square = next(g_square_clicks);
    // The player can click only a selectable square.
    EXPECT_TRUE(square == 0xFFFF || (selectable >> square & 1)) << square;
    return square;
}

extern "C" uint16_t __wrap__Z18Select_member_itemtjj(uint16_t member, uint32_t title, uint32_t test) {
    g_requests.push_back({member, title, test});
    return next(g_item_answers);
}

namespace {

using namespace combat_test;

constexpr uint32_t bit(int column, int row) { return 1u << (row * 6 + column); }

class SpellTargetChoice : public CombatTest {
protected:
    void SetUp() override {
        CombatTest::SetUp();
        std::string data(SPELL_DATA_SIZE, '\0');
        spell_data = data;
        g_selections.clear();
        g_square_clicks.clear();
        g_requests.clear();
        g_member_answers.clear();
        g_item_answers.clear();
        Select_party_member_hook = &answer_member;
        SpellRequest = SpellRequestRecord{};
    }
    void TearDown() override {
        if (Spell_data_handle) MEM_FreeMemory(Spell_data_handle);
        Spell_data_handle = 0;
        SpellRequest = SpellRequestRecord{};
        CombatTest::TearDown();
    }

    // The request for (class, number), whose target type is `type`, with
    // the target fields holding leftovers of an earlier cast.
    void request(uint16_t spell_class, uint16_t number, uint8_t type) {
        spell_data[(spell_class * 30 + number - 1) * SPELL_RECORD_SIZE + 3] = char(type);
        if (Spell_data_handle) MEM_FreeMemory(Spell_data_handle);
        Spell_data_handle = handle_with(spell_data);
        SpellRequest = SpellRequestRecord{};
        SpellRequest.Class = spell_class;
        SpellRequest.Number = number;
        SpellRequest.Target_slot = 77;
        SpellRequest.Target_members = 0x1234;
        SpellRequest.Target_squares = 0x5555;
        SpellRequest.Target_kind = 9;
        SpellRequest.Destination_square = 99;
    }

    // A field: members 1 and 2 on row 3 and 4, monsters on rows 0 and 1.
    void field() {
        party_at(1, fighter(), 1, 3);
        party_at(2, fighter(), 4, 4);
        party_at(3, fighter(), OFF_FIELD, OFF_FIELD);
        monster_at(1, monster(), 0, 0);
        monster_at(2, monster(), 3, 1);
    }

    static uint32_t marks() { return Game_RoutineId(&Mark_selectable_squares); }
    static uint32_t row_marks() { return Game_RoutineId(&Mark_selectable_squares_alt); }
    static uint32_t text(uint16_t n) { return System_text_address(n); }

    std::string spell_data;
};

struct Expected {
    uint16_t result;
    uint16_t slot, members;
    uint32_t squares;
    uint16_t kind;
};

void expect_request(const Expected& e) {
    EXPECT_EQ(SpellRequest.Target_slot, e.slot);
    EXPECT_EQ(SpellRequest.Target_members, e.members);
    EXPECT_EQ(SpellRequest.Target_squares, e.squares);
    EXPECT_EQ(SpellRequest.Target_kind, e.kind);
}

// Every target type in combat, chosen and cancelled, against the request.
TEST_F(SpellTargetChoice, EveryTypeInCombat) {
    field();
    In_combat = 1;
    const uint32_t party = bit(1, 3) | bit(4, 4), monsters = bit(0, 0) | bit(3, 1);
    struct Case {
        const char* name;
        uint8_t type;
        std::vector<uint16_t> clicks, members, items;
        std::vector<Selection> selections;
        Expected expected;
    };
    const uint16_t no = 0xFFFF;
    const Case cases[] = {
        {"member", 1, {19}, {}, {}, {{87, marks(), party, 0}}, {1, no, 0, bit(1, 3), 2}},
        {"member cancelled", 1, {}, {}, {}, {{87, marks(), party, 0}}, {0, no, 0, 0, 9}},
        {"party row", 2, {26}, {}, {}, {{89, row_marks(), PARTY_ROWS_MASK, 0}}, {1, no, 0, 0x3Fu << 24, 2}},
        {"party row cancelled", 2, {}, {}, {}, {{89, row_marks(), PARTY_ROWS_MASK, 0}}, {0, no, 0, 0, 9}},
        {"whole party", 4, {}, {}, {}, {}, {1, no, 0, PARTY_ROWS_MASK, 2}},
        {"monster", 8, {9}, {}, {}, {{88, marks(), monsters, 0}}, {1, no, 0, bit(3, 1), 3}},
        {"monster row", 16, {2}, {}, {}, {{89, row_marks(), MONSTER_ROWS_MASK, 0}}, {1, no, 0, 0x3Fu, 3}},
        {"all monsters", 32, {}, {}, {}, {}, {1, no, 0, MONSTER_ROWS_MASK, 3}},
        {"item of member 2", 64, {}, {2}, {12}, {}, {1, 12, 0, bit(4, 4), 2}},
        {"item: no member", 64, {}, {0}, {}, {}, {0, no, 0, 0, 9}},
        {"item: member cancelled", 64, {}, {no}, {}, {}, {0, no, 0, 0, 9}},
        {"item cancelled", 64, {}, {1}, {no}, {}, {0, no, 0, 0, 9}},
        // A member who has no square on the field cannot be the target.
        {"item of a member off the field", 64, {}, {3}, {5}, {}, {0, no, 0, 0, 9}},
        {"own selector missing", 128, {}, {}, {}, {}, {0, no, 0, 0, 9}},
        {"no type", 3, {}, {}, {}, {}, {1, no, 0, 0, 9}},
        {"no type", 0, {}, {}, {}, {}, {1, no, 0, 0, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        request(2, 5, c.type);
        g_selections.clear();
        g_requests.clear();
        g_square_clicks.assign(c.clicks.begin(), c.clicks.end());
        g_member_answers.assign(c.members.begin(), c.members.end());
        g_item_answers.assign(c.items.begin(), c.items.end());
        EXPECT_EQ(Select_spell_target(), c.expected.result);
        expect_request(c.expected);
        EXPECT_EQ(g_selections, c.selections);
        if (c.type == 64) {
            ASSERT_FALSE(g_requests.empty());
            EXPECT_EQ(g_requests[0], (Requested{0, text(90), 0}));
            const uint16_t m = c.members[0];
            if (m != 0 && m != no) {
                ASSERT_EQ(g_requests.size(), 2u);
                EXPECT_EQ(g_requests[1], (Requested{m, text(91), 0}));
            } else {
                EXPECT_EQ(g_requests.size(), 1u);
            }
        } else {
            EXPECT_TRUE(g_requests.empty());
        }
    }
}

// Outside combat: one member, all members or a member's item; the types of
// rows and monsters choose nobody and still succeed; no spell has a selector.
TEST_F(SpellTargetChoice, EveryTypeOutsideCombat) {
    party_at(1, fighter(), OFF_FIELD, OFF_FIELD);
    party_at(4, fighter(), OFF_FIELD, OFF_FIELD);
    In_combat = 0;
    struct Case {
        const char* name;
        uint8_t type;
        std::vector<uint16_t> members, items;
        std::vector<Requested> requests;
        Expected expected;
    };
    const uint16_t no = 0xFFFF;
    const Case cases[] = {
        {"member", 1, {4}, {}, {{0, text(87), 0}}, {1, no, 1u << 4, 0, 9}},
        {"no member", 1, {0}, {}, {{0, text(87), 0}}, {0, no, 0, 0, 9}},
        {"member cancelled", 1, {no}, {}, {{0, text(87), 0}}, {0, no, 0, 0, 9}},
        {"party row", 2, {}, {}, {}, {1, no, 0, 0, 9}},
        {"whole party", 4, {}, {}, {}, {1, no, ALL_MEMBERS_MASK, 0, 9}},
        {"monster", 8, {}, {}, {}, {1, no, 0, 0, 9}},
        {"monster row", 16, {}, {}, {}, {1, no, 0, 0, 9}},
        {"all monsters", 32, {}, {}, {}, {1, no, 0, 0, 9}},
        {"item", 64, {4}, {30}, {{0, text(90), 0}, {4, text(91), 0}}, {1, 30, 1u << 4, 0, 9}},
        {"item cancelled", 64, {4}, {no}, {{0, text(90), 0}, {4, text(91), 0}}, {0, no, 0, 0, 9}},
        {"own selector", 128, {}, {}, {}, {0, no, 0, 0, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Class 0 number 14 has a selector in combat, none outside.
        request(0, 14, c.type);
        g_requests.clear();
        g_member_answers.assign(c.members.begin(), c.members.end());
        g_item_answers.assign(c.items.begin(), c.items.end());
        EXPECT_EQ(Select_spell_target(), c.expected.result);
        expect_request(c.expected);
        EXPECT_EQ(g_requests, c.requests);
        EXPECT_TRUE(g_selections.empty());
    }
}

// The spells of type 128 in combat choose through their own selectors: a
// square or a row of the monsters' rows for every square on it (kind 4),
// or a participant and a free square of its side to move it to.
TEST_F(SpellTargetChoice, OwnSelectorsInCombat) {
    field();
    In_combat = 1;
    // Member 2 is about to move to (2, 3): not free for member 1.
    CombatParticipant& b = Party_participants[1];
    b.action = COMBAT_ACTION_MOVE;
    const uint16_t path[2] = {1, 2 + 3 * 6};
    std::memcpy(b.parameters, path, sizeof path);
    const uint32_t taken = bit(1, 3) | bit(4, 4) | bit(0, 0) | bit(3, 1);
    const uint32_t party_free = PARTY_ROWS_MASK & ~taken & ~bit(2, 3);
    const uint32_t monster_free = MONSTER_ROWS_MASK & ~taken;
    struct Case {
        const char* name;
        uint16_t spell_class, number;
        std::vector<uint16_t> clicks;
        std::vector<Selection> selections;
        uint16_t result;
        uint32_t squares;
        uint16_t kind, destination;
    };
    const Case cases[] = {
        {"square", 0, 14, {8}, {{133, marks(), MONSTER_ROWS_MASK, 0}}, 1, bit(2, 1), 4, 99},
        {"square cancelled", 3, 15, {}, {{133, marks(), MONSTER_ROWS_MASK, 0}}, 0, 0, 9, 99},
        {"row", 3, 8, {20}, {{89, row_marks(), MONSTER_ROWS_MASK, 0}}, 1, 0x3Fu << 18, 4, 99},
        {"row cancelled", 3, 10, {}, {{89, row_marks(), MONSTER_ROWS_MASK, 0}}, 0, 0, 9, 99},
        {"move a member", 1, 4, {19, 29},
         {{428, marks(), WHOLE_FIELD_MASK, 0}, {429, marks(), party_free, 0}}, 1, bit(1, 3), 1, 29},
        {"move a monster", 1, 4, {9, 17},
         {{428, marks(), WHOLE_FIELD_MASK, 0}, {429, marks(), monster_free, 0}}, 1, bit(3, 1), 1, 17},
        {"move: destination cancelled", 1, 4, {9},
         {{428, marks(), WHOLE_FIELD_MASK, 0}, {429, marks(), monster_free, 0}}, 0, 0, 9, 99},
        {"move cancelled", 1, 4, {}, {{428, marks(), WHOLE_FIELD_MASK, 0}}, 0, 0, 9, 99},
        // Nobody stands on the first square: there is no one to move.
        {"move from an empty square", 1, 4, {12}, {{428, marks(), WHOLE_FIELD_MASK, 0}}, 0, 0, 9, 99},
        {"type 128 without a selector", 2, 5, {}, {}, 0, 0, 9, 99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        request(c.spell_class, c.number, SPELL_TARGET_OWN_SELECTOR);
        g_selections.clear();
        g_square_clicks.assign(c.clicks.begin(), c.clicks.end());
        EXPECT_EQ(Select_spell_target(), c.result);
        EXPECT_EQ(g_selections, c.selections);
        expect_request({c.result, 0xFFFF, 0, c.squares, c.kind});
        EXPECT_EQ(SpellRequest.Destination_square, c.destination);
    }
}

// The selector lists: eight spells in combat, none outside, each list ended
// by class and number 0xFFFF.
TEST_F(SpellTargetChoice, SelectorLists) {
    const SpellTargetSelectorTableRecord& t = SpellTargetSelectorTable();
    const auto* in = Game_ToHostAs<SpellTargetSelectorEntry>(t.in_combat);
    const auto* out = Game_ToHostAs<SpellTargetSelectorEntry>(t.outside);
    const uint32_t square = Game_RoutineId(&Select_spell_square), row = Game_RoutineId(&Select_spell_row),
                   move = Game_RoutineId(&Select_spell_relocation);
    const SpellTargetSelectorEntry expected[] = {{0, 14, square}, {0, 15, square}, {1, 4, move}, {3, 7, square},
                                                 {3, 8, row},     {3, 9, square},  {3, 10, row}, {3, 15, square},
                                                 {0xFFFF, 0xFFFF, 0}};
    for (size_t i = 0; i < std::size(expected); i++) {
        EXPECT_EQ(in[i].spell_class, expected[i].spell_class) << i;
        EXPECT_EQ(in[i].spell, expected[i].spell) << i;
        EXPECT_EQ(in[i].selector, expected[i].selector) << i;
    }
    EXPECT_EQ(out[0].spell_class, 0xFFFF);
    EXPECT_EQ(out[0].spell, 0xFFFF);
}

}  // namespace
