// The check of the party's chosen actions after the inventory was open: each
// case sets a member's action up, changes the member or the field as the
// inventory or the round might have, and expects the action kept or
// cleared; the parameters are never touched.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "combat_fixture.h"
#include "src/combat/participant_menu.h"
#include "src/magic.h"
#include "src/magic_targets.h"

namespace {

using namespace combat_test;

// These tests run Validate_party_actions over hand-built combat scenes and check which chosen
// actions survive. The fixture supplies four items and one spell cost. A table then drives one
// loop: build member 1 and monster 1, set the action, let the case's lambda write its parameters
// and alter the scene, validate, compare. The lambda must run before validation, and a kept action
// stays as it was while a rejected one becomes COMBAT_ACTION_NONE. A second test covers a slot
// whose party list entry is empty.
constexpr uint32_t bit(int column, int row) { return 1u << (row * 6 + column); }

class ValidateActions : public CombatTest {
protected:
    // Items: 1 a bow, 2 a sword, 3 a wand of spell 0:1, 4 a wand of 0:4.
    static constexpr uint16_t kBow = 1, kSword = 2, kWand = 3, kOtherWand = 4;
    void SetUp() override {
        CombatTest::SetUp();
        // Item numbers follow the order of this list, starting at 1, so kBow to kOtherWand must
        // change along with it. Bytes 21 and 22 of the wands hold the spell: 0 and 1 for kWand, 0
        // and 4 for kOtherWand.
        put_item_files(party_test::item_list({party_test::item_record().u8(1, 6), party_test::item_record().u8(1, 5),
                                              party_test::item_record().u8(21, 0).u8(22, 1),
                                              party_test::item_record().u8(21, 0).u8(22, 4)}),
                       data_test::Bytes(4 * 60, 0));
        mount();
        ASSERT_EQ(Init_items(), 1);
        // Spell 0:1 costs 5 points.
        std::string data(SPELL_DATA_SIZE, '\0');
        data[1] = 5;
        Spell_data_handle = handle_with(data);
    }
public:
    // For the cases' changes.
    void set_word(uint32_t handle, size_t at, uint16_t v) { set_character_word(handle, at, v); }
    // Public, like set_word, because the lambdas reach the fixture through a ValidateActions
    // reference, and C++ denies a derived test class access to protected members through a base
    // reference.
    void join_at(uint16_t m, uint16_t column, uint16_t row) { party_at(m, fighter(), column, row); }

protected:
    void TearDown() override {
        // The handle can still be 0 here: a failed ASSERT in SetUp returns before it is assigned,
        // yet gtest still runs TearDown.
        if (Spell_data_handle) MEM_FreeMemory(Spell_data_handle);
        Spell_data_handle = 0;
        CombatTest::TearDown();
    }
};

// Both pointers refer to the current case's participants, so a Scene must not be used after the
// next reset_combat.
struct Scene {
    CombatParticipant* member;  // party slot 1, on (2, 3)
    CombatParticipant* monster;  // monster 1, on (2, 2)
};

// Zeroes the whole parameter area first so that no earlier bytes remain, then packs the words from
// offset 0: {14, 4} puts 14 in bytes 0-1 and 4 in bytes 2-3. Squares are numbered row * 6 +
// column, so 14 is the monster's (2, 2).
void words(CombatParticipant& p, std::initializer_list<uint16_t> w) {
    std::memset(p.parameters, 0, sizeof p.parameters);
    uint16_t i = 0;
    for (uint16_t v : w) std::memcpy(p.parameters + 2 * i++, &v, 2);
}

// Writes a spell request over the start of the parameters. The source is 0xFFFF for a spell the
// member casts and the body slot for a magic item. Squares form a mask with one bit per square
// number, so bit(2, 2) is 1 << 14. The default number 1 matches both the spell costing 5 points
// and the one in kWand.
void spell(CombatParticipant& p, uint16_t source, uint32_t squares, uint16_t kind, uint16_t number = 1) {
    SpellRequestRecord r{};
    r.Class = 0;
    r.Number = number;
    r.Source_slot = source;
    r.Target_squares = squares;
    r.Target_kind = kind;
    std::memcpy(p.parameters, &r, sizeof r);
}

// For spells, the cases fix how the target mask is judged: a marked square may have emptied as
// long as another still holds a fitting target, an empty mask is kept, and
// TARGET_KIND_EVERY_SQUARE needs no occupant at all.
TEST_F(ValidateActions, EachActionAgainstTheMembersPresentState) {
    struct Case {
        const char* what;
        std::vector<uint16_t> items;  // body slots 4, 5, ...; 0 leaves a slot empty
        uint16_t action;
        std::function<void(ValidateActions&, Scene&)> change;
        bool kept;
    } cases[] = {
        {"close attack", {kSword}, COMBAT_ACTION_CLOSE, [](auto&, Scene& s) { words(*s.member, {14, 4}); }, true},
        {"close attack, a bow equipped since", {kSword, kBow}, COMBAT_ACTION_CLOSE,
         [](auto&, Scene& s) { words(*s.member, {14, 4}); }, false},
        {"close attack on a square emptied", {}, COMBAT_ACTION_CLOSE,
         [](auto&, Scene& s) {
             words(*s.member, {14, 0xFFFF});
             // The parameters still name square 14, so only the monster's absence can clear the
             // attack.
             Remove_participant_from_field(Participant_address(*s.monster));
         },
         false},
        {"close attack on a target that moved: no following", {}, COMBAT_ACTION_CLOSE,
         [](auto&, Scene& s) { words(*s.member, {15, 0xFFFF}); }, false},
        {"close attack, condition 9", {}, COMBAT_ACTION_CLOSE,
         [](auto& t, Scene& s) {
             words(*s.member, {14, 0xFFFF});
             // Conditions are a bit mask: 0x200 is bit 9.
             t.set_word(s.member->character_data, kConditions, 0x200);
         },
         false},
        {"close attack, damage 0", {}, COMBAT_ACTION_CLOSE,
         [](auto& t, Scene& s) {
             words(*s.member, {14, 0xFFFF});
             t.set_word(s.member->character_data, kDamage, 0);
         },
         false},
        {"long-range attack", {kBow}, COMBAT_ACTION_LONG, [](auto&, Scene& s) { words(*s.member, {14, 4}); }, true},
        {"long-range attack, the bow taken off", {0, kSword}, COMBAT_ACTION_LONG,
         [](auto&, Scene& s) { words(*s.member, {14, 4}); }, false},
        {"move to a free square", {}, COMBAT_ACTION_MOVE, [](auto&, Scene& s) { words(*s.member, {1, 26}); }, true},
        {"move to a square taken since", {}, COMBAT_ACTION_MOVE,
         [](auto& t, Scene& s) {
             words(*s.member, {1, 26});
             // Column 2, row 4 is 4 * 6 + 2 = 26, the very square the move names.
             t.join_at(2, 2, 4);
         },
         false},
        {"flee under any condition", {}, COMBAT_ACTION_FLEE,
         [](auto& t, Scene& s) { t.set_word(s.member->character_data, kConditions, 0xFFFF); }, true},
        {"no action", {}, COMBAT_ACTION_NONE,
         [](auto& t, Scene& s) { t.set_word(s.member->character_data, kConditions, 0xFFFF); }, true},
        {"spell on the monster", {}, COMBAT_ACTION_SPELL,
         [](auto&, Scene& s) { spell(*s.member, 0xFFFF, bit(2, 2), TARGET_KIND_OTHER_SIDE); }, true},
        {"spell, points now short of the cost (life could pay)", {}, COMBAT_ACTION_SPELL,
         [](auto& t, Scene& s) {
             spell(*s.member, 0xFFFF, bit(2, 2), TARGET_KIND_OTHER_SIDE);
             // The word at 208 holds the spell points: the loop gives 9, enough for the cost of 5,
             // and 4 falls one short.
             t.set_word(s.member->character_data, 208, 4);
         },
         false},
        {"spell, condition 10", {}, COMBAT_ACTION_SPELL,
         [](auto& t, Scene& s) {
             spell(*s.member, 0xFFFF, bit(2, 2), TARGET_KIND_OTHER_SIDE);
             t.set_word(s.member->character_data, kConditions, 0x400);
         },
         false},
        {"spell on the other side, nobody of it left", {}, COMBAT_ACTION_SPELL,
         [](auto&, Scene& s) { spell(*s.member, 0xFFFF, bit(2, 3) | bit(4, 4), TARGET_KIND_OTHER_SIDE); }, false},
        {"spell on the other side, one of several left", {}, COMBAT_ACTION_SPELL,
         [](auto&, Scene& s) { spell(*s.member, 0xFFFF, bit(2, 3) | bit(4, 4) | bit(2, 2), TARGET_KIND_OTHER_SIDE); },
         true},
        {"spell on its own side, a monster there only", {}, COMBAT_ACTION_SPELL,
         [](auto&, Scene& s) { spell(*s.member, 0xFFFF, bit(2, 2), TARGET_KIND_CASTER_SIDE); }, false},
        {"spell on occupied squares, all empty", {}, COMBAT_ACTION_SPELL,
         [](auto&, Scene& s) { spell(*s.member, 0xFFFF, bit(0, 0) | bit(5, 4), TARGET_KIND_OCCUPIED); }, false},
        {"spell on every square, all empty", {}, COMBAT_ACTION_SPELL,
         [](auto&, Scene& s) { spell(*s.member, 0xFFFF, bit(0, 0), TARGET_KIND_EVERY_SQUARE); }, true},
        {"spell without targets", {}, COMBAT_ACTION_SPELL,
         [](auto&, Scene& s) { spell(*s.member, 0xFFFF, 0, TARGET_KIND_OTHER_SIDE); }, true},
        {"magic item", {kWand}, COMBAT_ACTION_ITEM,
         [](auto&, Scene& s) { spell(*s.member, 4, bit(2, 2), TARGET_KIND_OTHER_SIDE); }, true},
        {"magic item, condition 8", {kWand}, COMBAT_ACTION_ITEM,
         [](auto& t, Scene& s) {
             spell(*s.member, 4, bit(2, 2), TARGET_KIND_OTHER_SIDE);
             t.set_word(s.member->character_data, kConditions, 0x100);
         },
         false},
        {"magic item moved to another slot", {0, kWand}, COMBAT_ACTION_ITEM,
         [](auto&, Scene& s) { spell(*s.member, 4, bit(2, 2), TARGET_KIND_OTHER_SIDE); }, false},
        {"magic item replaced by another spell's", {kOtherWand}, COMBAT_ACTION_ITEM,
         [](auto&, Scene& s) { spell(*s.member, 4, bit(2, 2), TARGET_KIND_OTHER_SIDE); }, false},
        {"magic item used up (charges 0)", {kWand}, COMBAT_ACTION_ITEM,
         [](auto& t, Scene& s) {
             spell(*s.member, 4, bit(2, 2), TARGET_KIND_OTHER_SIDE);
             // Overwrites the packet's first two bytes, low byte first: quantity 1, charges 0. The
             // wand itself stays in slot 4, so the missing charges alone must clear the action.
             t.set_word(s.member->character_data, party_test::slot_at(4), 0x0001);
         },
         false},
        {"magic item, its target gone", {kWand}, COMBAT_ACTION_ITEM,
         [](auto&, Scene& s) {
             spell(*s.member, 4, bit(2, 2), TARGET_KIND_OTHER_SIDE);
             Remove_participant_from_field(Participant_address(*s.monster));
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All cases share one test body, so each needs a fresh field; otherwise removed monsters
        // or joined members would carry over.
        reset_combat();
        // Damage 5 lets the member attack without a weapon, which the case with damage 0 takes
        // away.
        Record r = fighter().u16(kDamage, 5).u16(208, 9);
        uint16_t slot = 4;
        for (uint16_t item : c.items) {
            if (item) party_test::put_packet(r, party_test::slot_at(slot), 1, item, 0, 3);
            // Advances for a 0 too, so {0, kWand} leaves slot 4 empty and puts the wand in slot 5.
            slot++;
        }
        Scene s{&party_at(1, r, 2, 3), &monster_at(1, monster(), 2, 2)};
        s.member->action = c.action;
        c.change(*this, s);
        // Copied after the case's change and before validation, so a difference can only come from
        // the validation.
        const std::string parameters(reinterpret_cast<const char*>(s.member->parameters), 28);
        Validate_party_actions();
        EXPECT_EQ(s.member->action, c.kept ? c.action : COMBAT_ACTION_NONE);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.member->parameters), 28), parameters)
            << "the parameters stay, the stored target mask too";
    }
}

// Only members present in the party are checked.
TEST_F(ValidateActions, AbsentMembersAreLeftAlone) {
    CombatParticipant& p = party_at(2, fighter(), 2, 3);
    p.action = COMBAT_ACTION_CLOSE;
    words(p, {14, 0xFFFF});  // an empty square
    // Only the list entry changes between the two calls. The action is invalid throughout, so its
    // clearing in the second call shows that the first one skipped the member.
    PartyList[2] = 0;
    Validate_party_actions();
    EXPECT_EQ(p.action, COMBAT_ACTION_CLOSE);
    PartyList[2] = 12;
    Validate_party_actions();
    EXPECT_EQ(p.action, COMBAT_ACTION_NONE);
}

}  // namespace
