// Spell targets and resistance: resistance and its messages, the walks over
// a spell's target squares and members, and the random share of monsters.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "combat_fixture.h"
#include "src/combat/shared_effects.h"
#include "src/gametext.h"
#include "src/magic.h"
#include "src/magic_targets.h"

// Show events that this code sends, noted with the u16 their argument points
// at (the view itself is not under test here).
struct NotedShow {
    uint32_t participant;
    uint16_t event;
    // Copied when the event is sent, so the later comparison does not depend on what the argument
    // still points at. An argument of 0 is noted as 0 and so looks the same as a pointed-at 0.
    uint16_t value;
    bool operator==(const NotedShow&) const = default;
};
std::vector<NotedShow> g_shows;
// The linker sends calls of Show_combat_event here. The name is the mangled one, in which 17 is
// the length of the function's name and jtj its parameter types (32, 16, 32 bits unsigned), so it
// has to follow any change of that signature.
extern "C" void __wrap__Z17Show_combat_eventjtj(uint32_t participant, uint16_t event, uint32_t argument);
extern "C" void __wrap__Z17Show_combat_eventjtj(uint32_t participant, uint16_t event, uint32_t argument) {
    g_shows.push_back({participant, event, argument ? *Game_ToHostAs<uint16_t>(argument) : uint16_t(0)});
}

namespace {

using namespace combat_test;

class SpellTargets : public CombatTest {
protected:
    // Tests start in combat with an empty request; those about other situations change In_combat
    // or the request themselves. Each of the four message texts begins with a different word, so
    // the finished string tells which message was chosen as well as whose name was put in.
    void SetUp() override {
        CombatTest::SetUp();
        In_combat = 1;
        SpellRequest = SpellRequestRecord{};
        Spell_target_count = 0;
        g_shows.clear();
        Text_subject = 0;
        set_text(TEXT_IMMUNE, "immune %s");
        set_text(TEXT_RESISTED, "resisted %s");
        set_text(TEXT_NO_RESISTANCE, "open %s");
        set_text(TEXT_PARTLY_RESISTED, "partly %s");
    }
    void TearDown() override {
        SpellRequest = SpellRequestRecord{};
        std::memset(&GameState, 0, sizeof GameState);
        CombatTest::TearDown();
    }

    // The word after the resistance gets 999, far above every strength used here. Reading the
    // wrong word would therefore turn each partly or not resisted case into a fully resisted one.
    static Record with_resistance(Record r, uint16_t resistance, uint8_t flags = 0) {
        return r.u16(attribute_at(RESISTANCE_ATTRIBUTE), resistance)
            .u16(attribute_at(RESISTANCE_ATTRIBUTE) + 2, 999)
            .u8(kCharacterFlags, flags);
    }
    // The name goes into every language's field, 16 bytes apart, so the expected texts hold
    // whichever language is current.
    static Record named_monster(uint16_t resistance, uint8_t flags = 0) {
        Record r = with_resistance(monster(), resistance, flags);
        for (uint32_t l = 0; l < CHARACTER_NAME_LANGUAGES; l++) r.text(CHARACTER_NAME_OFFSET + 16 * l, "Orc");
        return r;
    }
};

// ---- Resistance ---------------------------------------------------------------------------

TEST_F(SpellTargets, ResistanceLowersTheStrengthAndSaysHowMuch) {
    struct Case {
        const char* name;
        bool member;
        // For slot2, 0 means that no timed effect is started. A creature is immune if it has a
        // flag of `immune`, or if it has none of the flags in `required`.
        uint16_t resistance, slot2, strength, immune, required;
        uint8_t flags;
        uint16_t result;
        const char* text;
        bool shown;  // show event 10 with the resistance
        uint16_t shown_value;
    };
    // The result is the strength less the resistance, never below 0: 30 - 29 leaves 1, while 30 -
    // 80 gives 0 and the event still carries the whole 80. The slot 2 effect adds a percentage: 20
    // plus 50 % of 20 is 30, which stops 30 and lets 5 of 35 through. One common flag satisfies
    // `required`, as 0x04 does for 0x44. Members skip both flag checks and only their resistance
    // counts.
    const Case cases[] = {
        {"30 against 30", false, 30, 0, 30, 0, 0xFFFF, 1, 0, "resisted Orc", true, 30},
        {"29 against 30", false, 29, 0, 30, 0, 0xFFFF, 1, 1, "partly Orc", false, 0},
        {"none", false, 0, 0, 30, 0, 0xFFFF, 1, 30, "open Orc", false, 0},
        {"more than the strength", false, 80, 0, 30, 0, 0xFFFF, 1, 0, "resisted Orc", true, 80},
        {"member 20 with slot 2 at 50", true, 20, 50, 30, 0, 0xFFFF, 1, 0, "resisted Ann", true, 30},
        {"member 20 with slot 2 at 50, 35", true, 20, 50, 35, 0, 0xFFFF, 1, 5, "partly Ann", false, 0},
        {"immune monster", false, 0, 0, 30, 0x80, 0xFFFF, 0x80, 0, "immune Orc", false, 0},
        {"required flags missing", false, 0, 0, 30, 0, 0xFFFF, 0, 0, "immune Orc", false, 0},
        {"required 0x44 present", false, 10, 0, 30, 0, 0x44, 0x04, 20, "partly Orc", false, 0},
        {"immune flags on a member", true, 10, 0, 30, 0x80, 0xFFFF, 0x80, 20, "partly Ann", false, 0},
        {"required flags missing on a member", true, 0, 0, 30, 0, 0xFFFF, 0, 30, "open Ann", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Participants, messages, shows and timed effects of the previous case would otherwise
        // leak into this one, and the messages and shows are compared as whole lists.
        reset_combat();
        g_shows.clear();
        std::memset(&GameState, 0, sizeof GameState);
        CombatParticipant& p = c.member ? party_at(1, with_resistance(fighter(), c.resistance, c.flags), 0, 3)
                                        : monster_at(1, named_monster(c.resistance, c.flags), 2, 1);
        // Started only after GameState was zeroed and the member placed; the cases with a slot2
        // value are all member cases.
        if (c.slot2) Start_timed_spell_effect(1, RESISTANCE_EFFECT_SLOT, 5, c.slot2);
        EXPECT_EQ(Apply_spell_resistance(at(p), c.strength, c.immune, c.required), c.result);
        EXPECT_EQ(Combat_messages.texts, std::vector<std::string>{c.text});
        // Only full resistance sends the event. Immunity also gives 0 but is told by its message
        // alone.
        const std::vector<NotedShow> shown =
            c.shown ? std::vector<NotedShow>{{at(p), SHOW_RESISTED, c.shown_value}} : std::vector<NotedShow>{};
        EXPECT_EQ(g_shows, shown);
    }
}

// ---- Apply_spell_to_targets ------------------------------------------------------------------

struct Reached {
    uint32_t participant;
    uint16_t column, row, strength;
    uint32_t subject;
    bool operator==(const Reached&) const = default;
};
std::vector<Reached> g_reached;
// Text_subject is read during the call, which proves that the walk sets it before each callback.
// For an empty square it is noted as 0, because whatever the subject then holds is not part of the
// check.
void note_target(uint32_t participant, uint16_t column, uint16_t row, uint16_t strength) {
    g_reached.push_back({participant, column, row, strength, participant ? Text_subject : 0});
}

// Squares are numbered by rows of six from the upper left, so (4, 3) is 3 * 6 + 4 = 22. The 30
// squares fit in one 32-bit mask.
constexpr uint32_t bit(int column, int row) { return 1u << (row * 6 + column); }

TEST_F(SpellTargets, TargetKindsChooseWhoOnTheMarkedSquaresIsReached) {
    CombatParticipant& a = party_at(1, fighter(), 4, 3);
    CombatParticipant& b = party_at(2, fighter(), 1, 4);
    CombatParticipant& m = monster_at(1, monster(), 2, 3);
    CombatParticipant& n = monster_at(2, monster(), 5, 0);
    // b's square comes after m's in rows-then-columns order; (3, 0) is empty;
    // n stands outside the mask.
    const uint32_t mask = bit(4, 3) | bit(1, 4) | bit(2, 3) | bit(3, 0);
    // The two side kinds are relative to this participant: with a member as caster, its own side
    // is the party and the other side the monsters.
    SpellRequest.Caster_participant = at(a);
    auto r = [](const CombatParticipant& p, uint16_t c, uint16_t row) {
        return Reached{at(p), c, row, 40, p.character_data};
    };
    const Reached empty{0, 3, 0, 40, 0};
    struct Case {
        uint16_t kind;
        std::vector<Reached> reached;
    };
    // The marked squares are 3, 20, 22 and 25, and targets are expected in that ascending order.
    // "Every square" still means every marked one, with participant 0 for the empty square 3. Kind
    // 5, beyond the named kinds, reaches nobody, just like kind 0.
    const Case cases[] = {
        {TARGET_KIND_NONE, {}},
        {TARGET_KIND_OCCUPIED, {r(m, 2, 3), r(a, 4, 3), r(b, 1, 4)}},
        {TARGET_KIND_CASTER_SIDE, {r(a, 4, 3), r(b, 1, 4)}},
        {TARGET_KIND_OTHER_SIDE, {r(m, 2, 3)}},
        {TARGET_KIND_EVERY_SQUARE, {empty, r(m, 2, 3), r(a, 4, 3), r(b, 1, 4)}},
        {5, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        g_reached.clear();
        Combat_messages = {};
        // Set again for each case, since a case that reaches nobody clears it.
        a.action = COMBAT_ACTION_SPELL;
        SpellRequest.Target_kind = c.kind;
        Apply_spell_to_targets(mask, &note_target, 40);
        EXPECT_EQ(g_reached, c.reached);
        // Nobody reached: the caster is told and its action is dropped.
        EXPECT_EQ(Combat_messages.numbers, c.reached.empty() ? std::vector<uint16_t>{TEXT_NO_TARGET}
                                                             : std::vector<uint16_t>{});
        EXPECT_EQ(a.action, c.reached.empty() ? COMBAT_ACTION_NONE : COMBAT_ACTION_SPELL);
        if (c.reached.empty()) {
            EXPECT_EQ(Acting_participant, at(a));
        }
    }
    (void)n;
}

// A spell cast without a combat participant (the spell data let it be cast
// outside combat): the sides reach nobody and nothing is written through the
// missing caster; occupied squares are still reached.
TEST_F(SpellTargets, WithoutACasterTheSidesReachNobody) {
    // SetUp emptied the request, so Caster_participant is 0 here although a member stands on the
    // marked square.
    CombatParticipant& a = party_at(1, fighter(), 0, 3);
    const uint32_t mask = bit(0, 3);
    for (uint16_t kind : {TARGET_KIND_CASTER_SIDE, TARGET_KIND_OTHER_SIDE}) {
        g_reached.clear();
        Combat_messages = {};
        SpellRequest.Target_kind = kind;
        Apply_spell_to_targets(mask, &note_target, 7);
        EXPECT_TRUE(g_reached.empty());
        EXPECT_EQ(Combat_messages.numbers, std::vector<uint16_t>{TEXT_NO_TARGET});
        EXPECT_EQ(Acting_participant, 0u);
    }
    g_reached.clear();
    SpellRequest.Target_kind = TARGET_KIND_OCCUPIED;
    Apply_spell_to_targets(mask, &note_target, 7);
    EXPECT_EQ(g_reached, (std::vector<Reached>{{at(a), 0, 3, 7, a.character_data}}));
}

// ---- Apply_spell_to_members --------------------------------------------------------------------

std::vector<std::pair<uint16_t, uint32_t>> g_members;
// Checks that the strength arrives unchanged and notes the subject that is set at the time of the
// call.
void note_member(uint16_t member, uint16_t strength) {
    EXPECT_EQ(strength, 9);
    g_members.push_back({member, Text_subject});
}

TEST_F(SpellTargets, MembersInAndOutOfCombat) {
    party_at(1, fighter(), 0, 4);
    party_at(2, fighter(), 3, 3);
    party_at(3, fighter(), 5, 4);
    monster_at(1, monster(), 1, 3);
    // In combat: party members on marked squares of rows 3-4; a monster and
    // an empty square on the mask are passed over, member 3 is not marked.
    SpellRequest.Target_squares = bit(0, 4) | bit(3, 3) | bit(1, 3) | bit(2, 4) | bit(0, 0);
    g_members.clear();
    Apply_spell_to_members(9, &note_member);
    // Square order, not member order: member 2 stands on square 21 and member 1 on 24.
    EXPECT_EQ(g_members, (std::vector<std::pair<uint16_t, uint32_t>>{{2, handle(2)}, {1, handle(1)}}));

    // Outside combat: the present members of the member mask (member 2 is
    // not marked, slots 4-6 are empty).
    In_combat = 0;
    // Bit n stands for member n. Target_squares keeps its marks from above, yet member 3, whose
    // square is unmarked, is now reached: outside combat only the member mask counts, and the
    // order is by member number.
    SpellRequest.Target_members = ALL_MEMBERS_MASK & ~(1u << 2);
    g_members.clear();
    Apply_spell_to_members(9, &note_member);
    EXPECT_EQ(g_members, (std::vector<std::pair<uint16_t, uint32_t>>{{1, handle(1)}, {3, handle(3)}}));
}

// ---- Pick_random_monster_targets ---------------------------------------------------------------

TEST_F(SpellTargets, RandomShareOfTheMonsters) {
    // Five monsters whose field order (rows, then columns) differs from
    // their record order.
    const uint16_t squares[5][2] = {{4, 2}, {0, 0}, {3, 1}, {1, 0}, {5, 3}};
    std::vector<uint32_t> field;  // in field order
    // The squares are 16, 0, 9, 1 and 23, so the field order is monsters 2, 4, 3, 1, 5. A pick by
    // record order would give other participants.
    for (uint16_t i = 0; i < 5; i++) monster_at(uint16_t(i + 1), monster(), squares[i][0], squares[i][1]);
    // This scan takes every participant it finds, so it has to run before the party member is
    // placed.
    for (int s = 0; s < COMBAT_SQUARES; s++)
        if (Battlefield[s].participant) field.push_back(+Battlefield[s].participant);
    party_at(1, fighter(), 2, 4);
    struct Case {
        uint16_t strength;
        std::vector<int32_t> draws;
        std::vector<int32_t> logged;      // values drawn
        std::vector<int> picked;          // ordinals in field order
    };
    // The picks fit a draw's remainder by the five monsters: 8 and 13 both give 3, so the 13 is
    // spent on a repeat and the 2 completes the pair. The list comes out in field order, not in
    // draw order. 1 % of 5 rounds down to 0 but still picks one monster, and 250 % stops at five.
    const Case cases[] = {
        // 50 % of 5 is 2; a repeated ordinal is drawn again.
        {50, {8, 13, 2}, {8, 13, 2}, {2, 3}},
        {1, {4}, {4}, {4}},
        {100, {0, 0, 1, 2, 7, 3, 4}, {0, 0, 1, 2, 7, 3, 4}, {0, 1, 2, 3, 4}},
        // More than all: no more than the monsters there are.
        {250, {5, 1, 2, 3, 4}, {5, 1, 2, 3, 4}, {0, 1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strength);
        Logged_draws = {};
        Script_draws({});
        Logged_draws.script.assign(c.draws.begin(), c.draws.end());
        // A leftover count, which the pick has to replace rather than add to.
        Spell_target_count = 3;
        Pick_random_monster_targets(c.strength);
        std::vector<int32_t> logged;
        for (const Draw& d : Logged_draws.log) {
            EXPECT_EQ(d.tag, "Pick_random_monster_targets");
            logged.push_back(d.value);
        }
        // Comparing the whole log also fixes the number of draws: none are made once enough
        // monsters are chosen.
        EXPECT_EQ(logged, c.logged);
        std::vector<uint32_t> expected;
        for (int o : c.picked) expected.push_back(field[size_t(o)]);
        EXPECT_EQ(std::vector<uint32_t>(Spell_target_list, Spell_target_list + Spell_target_count), expected);
    }
}

// The count left at 4 must become 0, and no random number may be used up when there is nothing to
// choose from. The member on the field shows that the party is not counted.
TEST_F(SpellTargets, NoMonsterDrawsNothing) {
    party_at(1, fighter(), 2, 4);
    Spell_target_count = 4;
    Pick_random_monster_targets(100);
    EXPECT_EQ(Spell_target_count, 0);
    EXPECT_TRUE(Logged_draws.log.empty());
}

}  // namespace
