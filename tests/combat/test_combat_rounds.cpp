// Combat rounds, temporary effects and automatic actions, with test handlers
// in the action table.
#include <gtest/gtest.h>

#include "combat_fixture.h"
#include "src/combat/tactical_window.h"
#include "platform/clib_rand.h"
#include "platform/routines.h"
#include "src/itmlogic.h"
#include "src/ui/control.h"

namespace {

using namespace combat_test;

// Trace of the order in which the handlers below run. The tests compare it whole, so a missing,
// extra or misplaced entry fails alike. SetUp empties it for each test.
std::vector<std::string> Round_log;

// Builds the short label used in the trace, such as "P2" for party member 2 or "M1" for monster 1.
// The participant is looked up without a null check, so the number has to belong to a placed
// participant.
std::string name_of(uint32_t participant) {
    const CombatParticipant* p = Participant_at(participant);
    return std::string(p->side == SIDE_PARTY ? "P" : "M") + std::to_string(p->member);
}

// Stands in for an action handler and does nothing but leave a trace. It also checks that
// Acting_participant already names the participant when the handler is called.
void log_action(uint32_t participant) {
    EXPECT_EQ(Acting_participant, participant);
    Round_log.push_back(name_of(participant));
}

// Handler for square effects. The word is the value given to Set_square_effect, so the trace tells
// which of several effects ran and on whom.
void log_square_effect(uint32_t participant, uint16_t word, uint32_t comob) {
    Round_log.push_back("effect " + name_of(participant) + " " + std::to_string(word));
}

// Kills the monster standing on the attack's target square.
void killing_attack(uint32_t participant) {
    Round_log.push_back(name_of(participant));
    uint16_t square;
    // The target square is the first 16-bit word of the action's parameters. It is copied out with
    // memcpy, so nothing depends on how the parameter bytes are aligned.
    std::memcpy(&square, Participant_at(participant)->parameters, 2);
    // Participant 0 means an empty square, and an attack on one kills nobody.
    if (const uint32_t target = Battlefield[square].participant) Kill_participant(target);
}

class CombatRounds : public CombatTest {
protected:
    // The combat fixture is prepared first, then the object system, because a round ends with a
    // tactical window open and each test must start without objects from the one before.
    void SetUp() override {
        CombatTest::SetUp();
        Reset_object_system();
        Round_log.clear();
        In_combat = 1;
    }
    void TearDown() override {
        // Execute_combat_round leaves its window open, as the tests check, so the window is
        // deleted here while the fixture beneath it is still set up. Tests that never open one
        // skip this.
        if (Tactical_window) Delete_object(Tactical_window);
        CombatTest::TearDown();
    }
};

// One full round with the sort values 60, 55 and 40. The square effects are an entry of their own,
// which falls between the monster's 55 and the slow fighter's 40, so the effect on P2 is logged
// before P2 acts.
TEST_F(CombatRounds, EntriesRunInTheOrderOfAttributeThree) {
    set_text(737, "%s is slow again");
    CombatParticipant& fast = party_at(1, fighter(50, 60), 0, 3);
    CombatParticipant& slow = party_at(2, fighter(50, 40), 1, 3);
    // A monster beside P2 that may only attack at close range, with its
    // natural weapons.
    CombatParticipant& m = monster_at(1, monster(40, 55).u16(kDamage, 5), 2, 2);
    m.action_options = MONSTER_MAY_CLOSE;
    fast.action = slow.action = COMBAT_ACTION_CLOSE;
    CombatActionTable[COMBAT_ACTION_CLOSE].handler = &log_action;
    // The effect is registered by routine id, not by function pointer. Column 1, row 3 is where P2
    // stands, and the 7 comes back as the word in "effect P2 7".
    Set_square_effect(1, 3, Game_RoutineId(&log_square_effect), 7, 0);
    Set_square_effect(5, 4, Game_RoutineId(&log_square_effect), 8, 0);  // nobody stands there
    // The effect is planted by hand with one round left, so the end of this very round must expire
    // it. The matching flag has to be set by hand too, since Set_temporary_effect is bypassed.
    slow.effects[EFFECT_DOUBLE_ATTACKS] = TemporaryEffect{1, 5, 0};
    slow.flags |= PARTICIPANT_DOUBLE_ATTACKS;
    // Starts at 1 so that the 0 expected below proves the round cleared it.
    Combat_scene_animated = 1;
    Combat_messages = {};
    // The scene counter runs on from whatever it was, so the test measures the difference and not
    // the absolute value.
    const uint32_t frames = Combat_scene_frames;

    Execute_combat_round();
    EXPECT_EQ(Round_log, (std::vector<std::string>{"P1", "M1", "effect P2 7", "P2"}));
    // The effect ran out at the end of the round with its text.
    EXPECT_EQ(+slow.effects[EFFECT_DOUBLE_ATTACKS].rounds, 0);
    EXPECT_FALSE(slow.flags & PARTICIPANT_DOUBLE_ATTACKS);
    EXPECT_EQ(Combat_messages.texts, std::vector<std::string>{"Ann is slow again"});
    // The message numbers keep their order, so the front one shows that the square effect was
    // announced before the expiry text at the end of the round.
    EXPECT_EQ(Combat_messages.numbers.front(), TEXT_SQUARE_EFFECT);
    // Three participants, one entry for all square effects and the closing end entry make 5. The
    // frame count below comes to the same 5.
    EXPECT_EQ(Round_entry_count, 5);
    EXPECT_EQ(Round_list[4].kind, ROUND_ENTRY_END);
    EXPECT_EQ(Combat_scene_frames - frames, 5u);
    EXPECT_EQ(Combat_scene_animated, 0);
    EXPECT_EQ(Combat_over, 0);
    EXPECT_EQ(Combat_result, COMBAT_RUNNING);
    EXPECT_NE(Tactical_window, 0);
    EXPECT_EQ(+UI_Object(Tactical_window)->ui_class, Tactical_window_class());
    // The orders checked once the window is back: both attacks aimed at the
    // empty square 0, without a damage value, are dropped.
    EXPECT_EQ(fast.action, COMBAT_ACTION_NONE);
    EXPECT_EQ(slow.action, COMBAT_ACTION_NONE);
    EXPECT_EQ(Acting_participant, 0u);
}

// P1 comes first without an action, P2 second with the killing blow. The combat is then won at
// once, and neither the monster's entry nor the square effects under P1 may follow.
TEST_F(CombatRounds, LastMonsterKilledInTheSecondEntryEndsTheRound) {
    CombatParticipant& a = party_at(1, fighter(50, 70), 0, 3);
    CombatParticipant& b = party_at(2, fighter(50, 60), 1, 3);
    const CombatParticipant& m = monster_at(1, monster(40, 40), 1, 2);
    a.action = COMBAT_ACTION_NONE;
    b.action = COMBAT_ACTION_CLOSE;
    // Squares are numbered row by row, six to a row: the monster at column 1, row 2 stands on 2 x
    // 6 + 1 = 13.
    const uint16_t target = 13;
    std::memcpy(b.parameters, &target, 2);
    CombatActionTable[COMBAT_ACTION_CLOSE].handler = &killing_attack;
    Set_square_effect(0, 3, Game_RoutineId(&log_square_effect), 1, 0);
    Combat_experience = 0;
    // Word 32 of the monster's record is what its death adds to Combat_experience, which was set
    // to 0 just before; hence the 25 expected at the end.
    set_character_word(m.character_data, 32, 25);
    const uint32_t frames = Combat_scene_frames;

    Execute_combat_round();
    EXPECT_EQ(Round_log, (std::vector<std::string>{"P2"}));
    EXPECT_EQ(Combat_result, COMBAT_WON);
    EXPECT_EQ(Combat_over, 1);
    // Two frames for the two entries reached: P1's, although it has no action to carry out, and
    // P2's. The entries after the win add none.
    EXPECT_EQ(Combat_scene_frames - frames, 2u);
    EXPECT_NE(Tactical_window, 0);
    EXPECT_TRUE(m.flags & PARTICIPANT_OFF_FIELD);
    EXPECT_EQ(Combat_experience, 25u);
}

// P1 and P3 tie at 51 and P3 comes out first. A sort that keeps tied members in ascending order
// would fail here, so replacing the sorting procedure can change who acts first.
TEST_F(CombatRounds, EqualSortValuesKeepTheProceduresOrder) {
    party_at(1, fighter(50, 51), 0, 3);
    party_at(2, fighter(50, 30), 1, 3);
    party_at(3, fighter(50, 51), 2, 3);
    monster_at(1, monster(40, 60), 0, 0);
    Build_round_list();
    std::vector<std::string> order;
    // Entries that are not participants are named by their kind, since their participant field is
    // not used for a label.
    for (uint16_t i = 0; i < Round_entry_count; i++)
        order.push_back(Round_list[i].kind == ROUND_ENTRY_PARTICIPANT ? name_of(Round_list[i].participant)
                        : Round_list[i].kind == ROUND_ENTRY_SQUARE_EFFECTS ? "effects"
                                                                           : "end");
    EXPECT_EQ(order, (std::vector<std::string>{"M1", "effects", "P3", "P1", "P2", "end"}));
}

// The order is given before the round and must be gone after it, without its handler having run.
// The mask 0x231 has bits 0, 4, 5 and 9 set, and any of these conditions in it bars moving.
TEST_F(CombatRounds, ForbiddenActionIsDropped) {
    CombatParticipant& p = party_at(1, fighter(50, 40, 1u << CONDITION_FLED), 0, 3);
    party_at(2, fighter(), 1, 3);
    monster_at(1, monster(), 0, 0);
    p.action = COMBAT_ACTION_MOVE;  // 0x231 holds condition 5
    CombatActionTable[COMBAT_ACTION_MOVE].handler = &log_action;
    Execute_combat_round();
    EXPECT_TRUE(Round_log.empty());
    EXPECT_EQ(+p.action, 0);
}

// Each outcome by its own rule only. The party fights on while a member
// able to fight stands on the field: neither dead (condition 0) nor acting
// at random (condition 10; such a member takes no orders, nothing in the
// battle cures it, and it could not lead the party on the map). Won when
// such a member stands and no monster does; fled when none stands and one
// fled; defeated when none stands and none fled; broken off when the
// monster strategy said so and one still stands.
TEST_F(CombatRounds, EndOfCombat) {
    constexpr uint16_t kDead = 1u << CONDITION_DEAD, kRandom = 1u << CONDITION_RANDOM;
    struct Case {
        const char* name;
        std::vector<uint16_t> party_conditions;  // members on the field
        bool fled;                               // member 6 fled, off the field
        bool monster;
        uint16_t result_before;
        // The expected return value of Check_combat_end, then the expected Combat_result. They are
        // separate because the function returns only whether the combat is over and leaves the
        // reason in the global.
        uint16_t over, result;
    };
    const Case cases[] = {
        {"fighting", {0, 0}, false, true, 0, 0, 0},
        {"one acting at random beside an able member", {kRandom, 0}, false, true, 0, 0, 0},
        {"retreating, paralysed, without actions",
         {1u << CONDITION_RETREAT, 1u << CONDITION_PARALYSED, 1u << CONDITION_NO_ACTIONS}, false, true, 0, 0, 0},
        {"no monster left", {0, kDead}, false, false, 0, 1, COMBAT_WON},
        {"no monster left, an able member beside one acting at random", {kRandom, 0}, false, false, 0, 1, COMBAT_WON},
        {"all acting at random", {kRandom, kRandom}, false, true, 0, 1, COMBAT_DEFEATED},
        {"a lone member acting at random", {kRandom}, false, true, 0, 1, COMBAT_DEFEATED},
        {"one acting at random, the other dead", {kRandom, kDead}, false, true, 0, 1, COMBAT_DEFEATED},
        {"no monster left, only members acting at random", {kRandom, kRandom}, false, false, 0, 1, COMBAT_DEFEATED},
        {"broken off, only a member acting at random", {kRandom}, false, true, COMBAT_BROKEN_OFF, 1, COMBAT_DEFEATED},
        {"all dead", {kDead, kDead}, false, true, 0, 1, COMBAT_DEFEATED},
        {"nobody on the field", {}, false, true, 0, 1, COMBAT_DEFEATED},
        {"broken off as the last member fell", {kDead}, false, true, COMBAT_BROKEN_OFF, 1, COMBAT_DEFEATED},
        {"one acting at random, the other fled", {kRandom}, true, true, 0, 1, COMBAT_FLED},
        {"one fled, the others dead", {kDead, kDead}, true, true, 0, 1, COMBAT_FLED},
        {"one fled, the others dead, no monster left", {kDead}, true, false, 0, 1, COMBAT_FLED},
        {"broken off", {0}, false, true, COMBAT_BROKEN_OFF, 1, COMBAT_BROKEN_OFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one test body, so the field and the party handles are both cleared.
        // Otherwise members of a larger case could still count in a smaller one.
        reset_combat();
        std::memset(PartyMemberHandles, 0, sizeof PartyMemberHandles);
        for (size_t i = 0; i < c.party_conditions.size(); i++)
            party_at(uint16_t(i + 1), fighter(50, 40, c.party_conditions[i]), uint16_t(i), 3);
        if (c.fled) {
            // Member 6 is placed and then taken off again, which leaves a participant with the
            // fled condition but no square. Number and square lie beyond those used by
            // party_conditions, which holds three members at most.
            CombatParticipant& f = party_at(6, fighter(50, 40, 1u << CONDITION_FLED), 5, 4);
            Remove_participant_from_field(at(f));
        }
        if (c.monster) monster_at(1, monster(), 0, 0);
        // Set before the check, as the monster strategy would leave it. A value of
        // COMBAT_BROKEN_OFF survives only if an able member still stands: with {0} it stays, with
        // {kDead} it is replaced by COMBAT_DEFEATED.
        Combat_result = c.result_before;
        EXPECT_EQ(Check_combat_end(), c.over);
        EXPECT_EQ(Combat_result, c.result);
    }
}

// The party's only member stands at full life but acts at random, and acts
// first: the round stops right after her entry, defeated; the monster's
// turn does not come.
TEST_F(CombatRounds, ALoneMemberActingAtRandomIsDefeatedAfterHerEntry) {
    // Attribute value 60 against the monster's 40 puts her entry first, so a missing "M1" in the
    // trace means that the round really stopped.
    const CombatParticipant& p = party_at(1, fighter(50, 60, 1u << CONDITION_RANDOM), 2, 3);
    // Beside her, a monster that may only attack at close range.
    monster_at(1, monster(40, 40).u16(kDamage, 5), 2, 2).action_options = MONSTER_MAY_CLOSE;
    // Which action she picks is left to chance, so every code from MOVE to LONG gets the logging
    // handler and the trace reads "P1" whatever was drawn. The loop relies on these codes being
    // consecutive.
    for (uint16_t a = COMBAT_ACTION_MOVE; a <= COMBAT_ACTION_LONG; a++) CombatActionTable[a].handler = &log_action;
    Update_participant_states();
    Execute_combat_round();
    EXPECT_EQ(Round_log, std::vector<std::string>{"P1"});
    EXPECT_EQ(Combat_result, COMBAT_DEFEATED);
    EXPECT_EQ(Combat_over, 1);
    EXPECT_NE(Tactical_window, 0);
    // Unchanged life points show that the defeat comes from her condition and not from any damage.
    EXPECT_EQ(Get_life_points(p.character_data), 50);
    EXPECT_TRUE(p.flags & PARTICIPANT_AUTOMATIC);
}

// Going automatic also discards an order already given, on both sides. The recovery at the end is
// where the sides differ: the flag is taken off the monster but not off the party member.
TEST_F(CombatRounds, AutomaticControlFollowsTheConditions) {
    CombatParticipant& member = party_at(1, fighter(50, 40, 1u << CONDITION_RETREAT), 0, 3);
    CombatParticipant& beast = monster_at(1, monster(), 0, 0);
    CombatParticipant& dead = monster_at(2, monster(), 1, 0);
    party_at(2, fighter(), 1, 3);
    set_character_word(beast.character_data, kConditions, 1u << CONDITION_RANDOM);
    set_character_word(dead.character_data, kConditions, 1u << CONDITION_DEAD);
    member.action = beast.action = COMBAT_ACTION_CLOSE;
    PartyList[0] = 2;
    Update_participant_states();
    EXPECT_TRUE(member.flags & PARTICIPANT_AUTOMATIC);
    EXPECT_TRUE(beast.flags & PARTICIPANT_AUTOMATIC);
    EXPECT_EQ(+member.action, 0);
    EXPECT_EQ(+beast.action, 0);
    EXPECT_TRUE(dead.flags & PARTICIPANT_OFF_FIELD);
    // The dead monster stood at column 1, row 0, which is square 1. Being off the field means both
    // the flag and an emptied square.
    EXPECT_EQ(+Battlefield[1].participant, 0u);
    // Recovered: the monster is back under the AI, the member stays automatic.
    set_character_word(handle(1), kConditions, 0);
    set_character_word(beast.character_data, kConditions, 0);
    Update_participant_states();
    EXPECT_TRUE(member.flags & PARTICIPANT_AUTOMATIC);
    EXPECT_FALSE(beast.flags & PARTICIPANT_AUTOMATIC);
}

// ---- Temporary effects ----

TEST_F(CombatRounds, EffectDurations) {
    // The rounds are 1 + strength x percent / 100, rounded down: 1 at 150 % gives 1 + 1 = 2. A
    // product of zero still gives 2. The largest inputs multiply to 4294836225, which fits in 32
    // unsigned bits but not in 32 signed ones, and the result is held at 65535.
    struct Case {
        uint16_t strength, percent, rounds;
    };
    const Case cases[] = {{10, 100, 11}, {1, 150, 2}, {2, 100, 3}, {50, 100, 51}, {0, 0, 2}, {65535, 65535, 65535}};
    CombatParticipant& p = party_at(1, fighter(), 0, 3);
    for (const Case& c : cases) {
        Set_temporary_effect(at(p), EFFECT_DOUBLE_ATTACKS, c.strength, c.percent, 0);
        // The unary plus passes a promoted copy of the field, because EXPECT_EQ takes its
        // arguments by reference.
        EXPECT_EQ(+p.effects[0].rounds, +c.rounds) << c.strength << " at " << c.percent;
        EXPECT_EQ(+p.effects[0].strength, +c.strength);
        // Ended between cases so that each one starts a new effect and does not renew the one
        // before.
        End_temporary_effect(at(p), EFFECT_DOUBLE_ATTACKS);
    }
}

// Follows who owns the COMOB. A newly started effect takes it over and frees it at its end; a
// renewed effect keeps its first one and frees the new one.
TEST_F(CombatRounds, EffectStartsEndsAndIsNotStacked) {
    set_text(739, "%s freezes");
    CombatParticipant& p = party_at(1, fighter(), 0, 3);
    const uint32_t first = Add_COMOB(), second = Add_COMOB();
    Set_temporary_effect(at(p), EFFECT_NO_ACTIONS, 4, 100, first);
    EXPECT_TRUE(Get_conditions(handle(1)) & (1u << CONDITION_NO_ACTIONS));
    EXPECT_EQ(Combat_messages.texts, std::vector<std::string>{"Ann freezes"});
    EXPECT_EQ(+p.effects[1].rounds, 5);  // 4 x 100 = 400: 1 + 4
    EXPECT_EQ(+p.effects[1].comob, first);
    // A second spell of the kind: new rounds and strength, the new COMOB goes.
    p.effects[1].rounds = 5;
    // 300 x 1 = 300 gives 1 + 3 = 4 rounds, fewer than the 5 still left. The new duration
    // therefore replaces the old one; it is neither added nor compared for the longer.
    Set_temporary_effect(at(p), EFFECT_NO_ACTIONS, 300, 1, second);
    EXPECT_EQ(+p.effects[1].rounds, 4);
    EXPECT_EQ(+p.effects[1].strength, 300);
    EXPECT_EQ(+p.effects[1].comob, first);
    EXPECT_TRUE(comob_test::In_use(first));
    EXPECT_FALSE(comob_test::In_use(second));
    // Renewing an effect shows no second start message.
    EXPECT_EQ(Combat_messages.texts.size(), 1u);
    End_temporary_effect(at(p), EFFECT_NO_ACTIONS);
    EXPECT_FALSE(Get_conditions(handle(1)) & (1u << CONDITION_NO_ACTIONS));
    EXPECT_FALSE(comob_test::In_use(first));
    EXPECT_EQ(+p.effects[1].rounds, 0);
    // Slot 4 changes nothing and leaves the COMOB to the caller.
    const uint32_t third = Add_COMOB();
    // The effect list stops short of slot 4 as far as this call is concerned, so a caller passing
    // it still has to delete the COMOB itself.
    Set_temporary_effect(at(p), 4, 10, 100, third);
    EXPECT_TRUE(comob_test::In_use(third));
    EXPECT_EQ(Combat_messages.texts.size(), 1u);
}

// Strength 2 at 100 % lasts 3 rounds: each end of round takes one off, the
// effect stays on without a word until the third, which shows its expiry
// text and undoes it. Monsters count down alike.
TEST_F(CombatRounds, EffectsCountDownOneARoundAndEndAtTheLast) {
    set_text(629, "%s thinks clearly again");
    CombatParticipant& p = party_at(1, fighter(), 0, 3);
    CombatParticipant& m = monster_at(1, monster(), 2, 0);
    Set_temporary_effect(at(p), EFFECT_SKILLS_HALVED, 2, 100, 0);
    Set_temporary_effect(at(m), EFFECT_DOUBLE_ATTACKS, 3, 100, 0);  // 4 rounds
    // Drops the messages shown when the effects started, so that only expiry texts can turn up
    // from here on.
    Combat_messages = {};
    // The member goes from 3 to 2 to 1 and the monster from 4 to 3 to 2, hence left + 1. Condition
    // and flag must hold through all of these rounds.
    for (uint16_t left : {2, 1}) {
        End_combat_round();
        EXPECT_EQ(+p.effects[EFFECT_SKILLS_HALVED].rounds, left);
        EXPECT_EQ(+m.effects[EFFECT_DOUBLE_ATTACKS].rounds, left + 1);
        EXPECT_TRUE(Get_conditions(handle(1)) & (1u << CONDITION_SKILLS_HALVED));
        EXPECT_TRUE(m.flags & PARTICIPANT_DOUBLE_ATTACKS);
        EXPECT_TRUE(Combat_messages.numbers.empty());
    }
    End_combat_round();
    EXPECT_EQ(+p.effects[EFFECT_SKILLS_HALVED].rounds, 0);
    EXPECT_FALSE(Get_conditions(handle(1)) & (1u << CONDITION_SKILLS_HALVED));
    EXPECT_EQ(Combat_messages.texts, std::vector<std::string>{"Ann thinks clearly again"});
    EXPECT_EQ(+m.effects[EFFECT_DOUBLE_ATTACKS].rounds, 1);
    // The monster had one round more, so its effect ends a round after the member's.
    End_combat_round();
    EXPECT_EQ(+m.effects[EFFECT_DOUBLE_ATTACKS].rounds, 0);
    EXPECT_FALSE(m.flags & PARTICIPANT_DOUBLE_ATTACKS);
}

// Frenzy adds half of each value, rounded down: 30 becomes 45, 15 becomes 22, 16 becomes 24 and 17
// becomes 25. The odd values matter, because rounding errors on the way back would show there.
TEST_F(CombatRounds, FrenzyTakesBackExactlyWhatItAdded) {
    Record r = fighter(41).u16(attribute_at(0), 30).u16(kDamage, 15);
    for (int s = 0; s < 3; s++) r.u16(skill_at(s), uint16_t(15 + s));
    CombatParticipant& p = party_at(1, r, 0, 3);
    // Two passes, so that a value restored one point off would also spoil the second start.
    for (int round = 0; round < 2; round++) {
        Set_temporary_effect(at(p), EFFECT_FRENZY, 10, 100, 0);
        EXPECT_EQ(character_word(handle(1), attribute_at(0)), 45);
        EXPECT_EQ(character_word(handle(1), skill_at(0)), 22);
        EXPECT_EQ(character_word(handle(1), skill_at(1)), 24);
        EXPECT_EQ(character_word(handle(1), skill_at(2)), 25);
        EXPECT_EQ(character_word(handle(1), kDamage), 22);
        // Gives back the attribute, the skills and the damage, but not the life points that
        // starting the frenzy cost.
        End_all_temporary_effects(at(p));
        EXPECT_EQ(character_word(handle(1), attribute_at(0)), 30);
        EXPECT_EQ(character_word(handle(1), skill_at(0)), 15);
        EXPECT_EQ(character_word(handle(1), skill_at(1)), 16);
        EXPECT_EQ(character_word(handle(1), skill_at(2)), 17);
        EXPECT_EQ(character_word(handle(1), kDamage), 15);
    }
    // A quarter of the life points as damage first: 41 / 4 = 10, then 31 / 4 = 7.
    EXPECT_EQ(character_word(handle(1), kLife), 41 - 10 - 7);
}

// ---- Automatic actions ----

class AutomaticActions : public CombatRounds {
protected:
    // Item numbers count from 1 in the order of the list built in SetUp, so reordering that list
    // means changing these constants.
    static constexpr uint16_t kBow = 1, kSword = 2, kArrows = 3;
    void SetUp() override {
        CombatRounds::SetUp();
        // A bow firing ammunition of kind 1, a sword, arrows of kind 1.
        put_item_files(party_test::item_list({party_test::item_record().u8(1, 6).u8(14, 1),
                                              party_test::item_record().u8(1, 5),
                                              party_test::item_record().u8(1, 7).u8(14, 1)}),
                       data_test::Bytes(2 * 60, 0));
        // The item files have to be in place before mounting, and mounted before Init_items reads
        // them.
        mount();
        // A fatal failure in SetUp makes the framework skip the test body, so no test runs without
        // its items.
        ASSERT_EQ(Init_items(), 1);
    }
    // Item 0 leaves the hand empty. The weapon goes into slot 4, which is the slot number the
    // attack tests expect in the action's second parameter. Note the argument order: conditions
    // come first here but last in fighter.
    static Record armed(uint16_t conditions, uint16_t item, uint16_t speed = 40) {
        Record r = fighter(50, speed, conditions);
        if (item) party_test::put_packet(r, party_test::slot_at(4), 1, item);
        return r;
    }
};

// The case names give conditions as bit numbers: 0x300 is bits 8 and 9, 0x110 is bits 8 and 4. Row
// 4 is the party's back row, so a retreating member flees from there and moves toward it from row
// 3. Condition 9 or 4 beside 8 leaves it standing.
TEST_F(AutomaticActions, RetreatFleeAndStandStill) {
    struct Case {
        const char* name;
        uint16_t conditions;
        uint16_t row;
        uint16_t action;
    };
    const Case cases[] = {
        {"8 and 9", 0x300, 4, 0},
        {"8 in the back row", 0x100, 4, COMBAT_ACTION_FLEE},
        {"8 and 4 in the back row", 0x110, 4, 0},
        {"8 in row 3", 0x100, 3, COMBAT_ACTION_MOVE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_combat();
        CombatParticipant& p = party_at(1, armed(c.conditions, 0), 2, c.row);
        Choose_automatic_action(at(p));
        EXPECT_EQ(+p.action, +c.action);
    }
}

// The member stands on square 3 x 6 + 2 = 20. It tries 26 straight behind, then 25 and 27 beside
// that, then 19 and 21 in its own row. With all five taken it stays put, although the squares in
// front are free.
TEST_F(AutomaticActions, RetreatStepsAroundBlockedSquares) {
    struct Case {
        const char* name;
        std::vector<int> blocked;   // squares held by monsters
        std::vector<int> reserved;  // destinations of side-mates
        std::vector<uint16_t> path;
    };
    const Case cases[] = {
        {"straight back", {}, {}, {26}},
        {"below occupied: sideways into row 4", {26}, {}, {25}},
        {"below reserved: the other side", {26}, {25}, {27}},
        {"row 4 blocked: sideways in row 3", {25, 26, 27}, {}, {19}},
        {"boxed in", {19, 21, 25, 26, 27}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_combat();
        CombatParticipant& p = party_at(1, armed(0x100, 0), 2, 3);
        Script_draws({99, 99, 99, 99, 99, 99});  // every sideways step tries the left first
        uint16_t n = 1;
        for (int s : c.blocked) monster_at(n++, monster(), uint16_t(s % 6), uint16_t(s / 6));
        uint16_t m = 2;
        // A reservation is only a side-mate's pending move; the square itself is still empty.
        // Every mate is placed on square 24, so a case can list one reservation at most.
        for (int s : c.reserved) {
            CombatParticipant& mate = party_at(m++, armed(0, 0), 0, 4);
            mate.action = COMBAT_ACTION_MOVE;
            // Parameters of a move: the number of steps, then the squares in order. The checks
            // below read the chosen path in the same layout.
            const uint16_t path[2] = {1, uint16_t(s)};
            std::memcpy(mate.parameters, path, 4);
        }
        Choose_automatic_action(at(p));
        if (c.path.empty()) {
            EXPECT_EQ(+p.action, 0);
            continue;
        }
        ASSERT_EQ(+p.action, COMBAT_ACTION_MOVE);
        ASSERT_EQ(param(p, 0), c.path.size());
        for (size_t i = 0; i < c.path.size(); i++) EXPECT_EQ(param(p, int(1 + i)), c.path[i]);
    }
}

TEST_F(AutomaticActions, RandomActions) {
    // A first draw of 4 moves first, 0 attacks first.
    const int32_t move_first = 4, attack_first = 0;
    {
        SCOPED_TRACE("a bow without ammunition: the attack chooses nothing, a move instead");
        CombatParticipant& p = party_at(1, armed(1u << CONDITION_RANDOM, kBow), 2, 3);
        monster_at(1, monster(), 0, 0);
        // The second draw picks among the candidates of whichever action is finally chosen. Here
        // the attack finds none and uses up no draw, so the 0 goes to the move.
        Script_draws({attack_first, 0});
        Choose_automatic_action(at(p));
        EXPECT_EQ(+p.action, COMBAT_ACTION_MOVE);
        EXPECT_EQ(param(p, 0), 1);
        // From square 20 the free square 13 in row 2 would be lower still. That 19 is chosen shows
        // that the party's moves stay in rows 3 and 4.
        EXPECT_EQ(param(p, 1), 19);  // draw 0: the lowest free square
    }
    {
        SCOPED_TRACE("a bow with arrows shoots at anyone else");
        reset_combat();
        Record bowman = armed(1u << CONDITION_RANDOM, kBow);
        // The arrows lie in slot 6, apart from the bow in slot 4. Ammunition of the matching kind
        // is enough to allow the shot, and the action names the weapon's slot.
        party_test::put_packet(bowman, party_test::slot_at(6), 5, kArrows);
        CombatParticipant& p = party_at(1, bowman, 2, 3);
        party_at(2, armed(0, 0), 5, 4);
        monster_at(1, monster(), 4, 0);
        Script_draws({attack_first, 1});  // the second of squares 4 and 29
        Choose_automatic_action(at(p));
        EXPECT_EQ(+p.action, COMBAT_ACTION_LONG);
        EXPECT_EQ(param(p, 0), 29);
        EXPECT_EQ(param(p, 1), 4);
        // The target on 29 is a fellow party member. Shooting at one's own side does not change
        // the side of the shooter.
        EXPECT_EQ(+p.side, SIDE_PARTY);
    }
    {
        SCOPED_TRACE("no weapon: a close attack with slot 0xFFFF on a neighbour of either side");
        reset_combat();
        CombatParticipant& p = party_at(1, armed(1u << CONDITION_RANDOM, 0), 2, 3);
        party_at(2, armed(0, 0), 3, 4);
        monster_at(1, monster(), 0, 0);
        Script_draws({attack_first, 0});
        Choose_automatic_action(at(p));
        EXPECT_EQ(+p.action, COMBAT_ACTION_CLOSE);
        // Only neighbours count for a close attack: 27 lies diagonally behind square 20, while the
        // monster on square 0 is out of reach.
        EXPECT_EQ(param(p, 0), 27);
        EXPECT_EQ(param(p, 1), 0xFFFF);
    }
    {
        SCOPED_TRACE("a sword, move first, nowhere to go: the attack");
        reset_combat();
        // In the corner on square 24 the only neighbours are 18, 19 and 25, all held by party
        // members. The move finds no square, so the attack takes draw 0, the lowest of them: 18.
        CombatParticipant& p = party_at(1, armed(1u << CONDITION_RANDOM, kSword), 0, 4);
        party_at(2, armed(0, 0), 0, 3);
        party_at(3, armed(0, 0), 1, 3);
        party_at(4, armed(0, 0), 1, 4);
        Script_draws({move_first, 0});
        Choose_automatic_action(at(p));
        EXPECT_EQ(+p.action, COMBAT_ACTION_CLOSE);
        EXPECT_EQ(param(p, 0), 18);
        EXPECT_EQ(param(p, 1), 4);
    }
}

TEST_F(AutomaticActions, MonstersRetreatTheirOwnWay) {
    CombatParticipant& p = monster_at(1, monster(), 2, 1);
    set_character_word(p.character_data, kConditions, 1u << CONDITION_RETREAT);
    party_at(1, armed(0, 0), 0, 3);
    // Set by hand, as Update_participant_states is not called here, so that Set_automatic_actions
    // chooses for this monster.
    p.flags |= PARTICIPANT_AUTOMATIC;
    Set_automatic_actions();
    // Up toward row 0, not back toward row 4.
    ASSERT_EQ(+p.action, COMBAT_ACTION_MOVE);
    // The monster stands on 1 x 6 + 2 = 8, so square 2 is the one straight behind it from its own
    // side.
    EXPECT_EQ(param(p, 1), 2);
}

}  // namespace
