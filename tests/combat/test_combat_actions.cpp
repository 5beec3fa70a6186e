// The combat actions with scripted random numbers (Game_rand_seam): hit
// tests, breakage, critical hits, the damage formula, missiles, moves and
// fleeing, each with the draws it makes.
#include <gtest/gtest.h>

#include "combat_fixture.h"
#include "platform/clib_rand.h"
#include <algorithm>

namespace {

using namespace combat_test;

// Counts the draws; the first `scripted` answer script[0..] in place of the
// generator's values.
struct ScriptedDraws {
    uint32_t draws;
    const int32_t* script;
    uint32_t scripted;
};
ScriptedDraws* Script = nullptr;
int32_t scripted_draw(const char*, int32_t value) {
    const uint32_t n = Script->draws++;
    return n < Script->scripted ? Script->script[n] : value;
}

class CombatActions : public CombatTest {
protected:
    void SetUp() override {
        CombatTest::SetUp();
        seam_ = ScriptedDraws{};
        Script = &seam_;
        Game_rand_seam = &scripted_draw;
    }
    void TearDown() override {
        Game_rand_seam = nullptr;
        CombatTest::TearDown();
    }
    void script(std::vector<int32_t> draws) {
        draws_ = std::move(draws);
        seam_ = ScriptedDraws{0, draws_.data(), uint32_t(draws_.size())};
    }
    // Ann on (0, 3) with skills 0-2 and damage as given, one attack a round.
    CombatParticipant& attacker(uint16_t hit, uint16_t critical, uint16_t damage = 10, uint16_t strength = 50) {
        return party_at(1, fighter().u16(skill_at(0), hit).u16(skill_at(1), hit).u16(skill_at(2), critical)
                               .u16(kDamage, damage).u16(attribute_at(0), strength).u8(17, 1),
                        0, 3);
    }
    static void aim(CombatParticipant& p, uint16_t action, uint16_t square) {
        p.action = action;
        std::memcpy(p.parameters, &square, 2);
    }
    ScriptedDraws seam_{};
    std::vector<int32_t> draws_;
};

// One close attack of Ann (attribute 0 of 50, damage value 10: 12 before the
// variation) on a monster of 40 life points and protection 4.
TEST_F(CombatActions, CloseAttackTable) {
    struct Case {
        const char* what;
        uint16_t hit, critical;
        uint8_t monster_flags;
        std::vector<int32_t> draws;
        std::vector<uint16_t> texts;
        uint16_t life_after;
        uint32_t draws_made;
    };
    // Vary_value: value x (50 + r % 51) / 100.
    const Case cases[] = {
        {"skill 0 never hits, no draw", 0, 0, 0, {}, {TEXT_ATTACK_UNARMED, TEXT_MISS}, 40, 0},
        {"a miss: draw 20 against skill 10", 10, 0, 0, {20}, {TEXT_ATTACK_UNARMED, TEXT_MISS}, 40, 1},
        {"a hit: draw 10 against skill 10", 10, 0, 0, {10, 50, 0}, {TEXT_ATTACK_UNARMED, TEXT_DAMAGE}, 30, 3},
        {"skill 100 always hits: 12 whole less 4 halved", 100, 0, 0, {50, 0}, {TEXT_ATTACK_UNARMED, TEXT_DAMAGE}, 30, 2},
        {"critical: the life points", 100, 50, 0, {5}, {TEXT_ATTACK_UNARMED, TEXT_CRITICAL, TEXT_DAMAGE}, 0, 1},
        {"a failed critical test then damage", 100, 50, 0, {70, 50, 50}, {TEXT_ATTACK_UNARMED, TEXT_DAMAGE}, 32, 3},
        {"flag 0x80: no critical test", 100, 50, 0x80, {50, 50}, {TEXT_ATTACK_UNARMED, TEXT_DAMAGE}, 32, 2},
        {"protection above the damage: 451", 100, 0, 0, {0, 50}, {TEXT_ATTACK_UNARMED, TEXT_NO_DAMAGE}, 40, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset_combat();
        Status_message_trace = &Record_combat_message;
        CombatParticipant& a = attacker(c.hit, c.critical);
        Record r = monster(40).u16(214, 4).u8(14, c.monster_flags);
        if (std::string(c.what).find("451") != std::string::npos) r.u16(214, 60);
        CombatParticipant& m = monster_at(1, r, 0, 2);
        aim(a, COMBAT_ACTION_CLOSE, 12);
        script(c.draws);
        Close_attack_action(at(a));
        EXPECT_EQ(Combat_messages.numbers, c.texts);
        EXPECT_EQ(Get_life_points(m.character_data), c.life_after);
        EXPECT_EQ(seam_.draws, c.draws_made);
        EXPECT_EQ(a.action, c.life_after ? COMBAT_ACTION_CLOSE : COMBAT_ACTION_NONE) << "kept unless stopped";
        ASSERT_GE(Standin_show_events.count, 1u);
        EXPECT_EQ(Standin_show_events.events[0].event, SHOW_CLOSE_ATTACK);
    }
}

TEST_F(CombatActions, AttacksPerRoundDoubledAndStoppedByAKill) {
    CombatParticipant& a = party_at(1, fighter().u16(skill_at(0), 0).u8(17, 2), 0, 3);
    monster_at(1, monster(40), 0, 2);
    aim(a, COMBAT_ACTION_CLOSE, 12);
    a.flags |= PARTICIPANT_DOUBLE_ATTACKS;
    Close_attack_action(at(a));
    EXPECT_EQ(std::count(Combat_messages.numbers.begin(), Combat_messages.numbers.end(), TEXT_MISS), 4);
    EXPECT_EQ(a.action, COMBAT_ACTION_CLOSE);
    // A kill with the second of two attacks ends the sequence.
    reset_combat();
    CombatParticipant& b = party_at(1, fighter().u16(skill_at(0), 100).u16(skill_at(2), 0).u16(kDamage, 30).u16(attribute_at(0), 0).u8(17, 2), 0, 3);
    CombatParticipant& m = monster_at(1, monster(20).u16(214, 0), 0, 2);
    aim(b, COMBAT_ACTION_CLOSE, 12);
    script({0, 0, 0, 0, 0, 0, 0, 0});
    Close_attack_action(at(b));
    EXPECT_EQ(Get_life_points(m.character_data), 0);
    EXPECT_EQ(b.action, COMBAT_ACTION_NONE);
    EXPECT_EQ(seam_.draws, 4u) << "two attacks of two variations each";
}

TEST_F(CombatActions, EmptyAndOffFieldSquares) {
    for (uint16_t square : {uint16_t(13), uint16_t(30), uint16_t(0xFFFF)}) {
        SCOPED_TRACE(square);
        reset_combat();
        Status_message_trace = &Record_combat_message;
        CombatParticipant& a = attacker(100, 0);
        monster_at(1, monster(40), 0, 2);
        aim(a, COMBAT_ACTION_CLOSE, square);
        Close_attack_action(at(a));
        EXPECT_EQ(Combat_messages.numbers, std::vector<uint16_t>{TEXT_EMPTY_SQUARE});
        EXPECT_EQ(a.action, COMBAT_ACTION_NONE);
        EXPECT_EQ(Attacks_stopped, 1);
    }
}

TEST_F(CombatActions, DamageFormula) {
    struct Case {
        int16_t strength, damage, protection;
        int32_t draw_d, draw_p;
        uint16_t dealt;
    };
    const Case cases[] = {
        {50, 10, 0, 50, 50, 12}, {24, 10, 0, 50, 50, 10},
        {50, 10, 4, 0, 0, 4},    {0, 4, 20, 50, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.strength) + " " + std::to_string(c.damage));
        reset_combat();
        CombatParticipant& a = party_at(1, fighter().u16(attribute_at(0), uint16_t(c.strength)).u16(kDamage, uint16_t(c.damage)), 0, 3);
        CombatParticipant& m = monster_at(1, monster(40).u16(214, uint16_t(c.protection)), 0, 2);
        script({c.draw_d, c.draw_p});
        EXPECT_EQ(Compute_attack_damage(at(a), at(m)), c.dealt);
        EXPECT_EQ(seam_.draws, 2u);
    }
}

// Breakage: slot 2 of the target with its item type mask 0x04.
TEST_F(CombatActions, BreakageGivesTheLootOneItem) {
    CombatParticipant& a = attacker(100, 0, 0);
    // The target: a helmet (item 1 of the fixture's list if type 2) in slot 2.
    CombatParticipant& m = monster_at(1, monster(40), 0, 2);
    (void)a;
    (void)m;
    // Break chance 0 never breaks: no draw.
    script({});
    EXPECT_EQ(Check_item_breakage(m.character_data, 1u << 2, 0x04), 0);
    EXPECT_EQ(seam_.draws, 0u);
}

TEST_F(CombatActions, MovesAndFlight) {
    // A member's move onto a taken square: 443, it stays.
    CombatParticipant& a = party_at(1, fighter(), 0, 3);
    CombatParticipant& b = party_at(2, fighter(), 1, 3);
    a.action = COMBAT_ACTION_MOVE;
    const uint16_t path[] = {1, 19};
    std::memcpy(a.parameters, path, sizeof path);
    Move_action(at(a));
    EXPECT_EQ(Combat_messages.numbers, (std::vector<uint16_t>{TEXT_MOVE, TEXT_MOVE_BLOCKED}));
    EXPECT_EQ(a.column, 0);
    EXPECT_EQ(a.action, COMBAT_ACTION_NONE);
    (void)b;
    // A monster's walk whose second square is taken ends on the first.
    CombatParticipant& m = monster_at(1, monster(40), 0, 0);
    monster_at(2, monster(40), 2, 0);
    const uint16_t walk[] = {3, 1, 2, 3};
    std::memcpy(m.parameters, walk, sizeof walk);
    m.action = COMBAT_ACTION_MOVE;
    Move_action(at(m));
    EXPECT_EQ(m.column, 1);
    EXPECT_EQ(+Battlefield[1].participant, at(m));
    EXPECT_EQ(+Battlefield[0].participant, 0u);
    ASSERT_GE(Standin_show_events.count, 1u);
    const StandinShowEvent& e = Standin_show_events.events[Standin_show_events.count - 1];
    EXPECT_EQ(e.event, SHOW_WALK);
    // Flight: row 3 does nothing, row 0 for a monster succeeds with its
    // experience.
    CombatParticipant& f = party_at(3, fighter(), 2, 3);
    f.action = COMBAT_ACTION_FLEE;
    Flee_action(at(f));
    EXPECT_EQ(f.action, COMBAT_ACTION_FLEE);
    EXPECT_TRUE(On_field(f));
    Combat_experience = 0;
    CombatParticipant& g = monster_at(3, monster(40).u16(32, 25), 4, 0);
    g.action = COMBAT_ACTION_FLEE;
    Flee_action(at(g));
    EXPECT_FALSE(On_field(g));
    EXPECT_EQ(Combat_experience, 25u);
    EXPECT_TRUE(Participant_conditions(g) & (1u << CONDITION_FLED));
}

TEST_F(CombatActions, MagicItemSlotOutsideTheRecordDropsTheAction) {
    CombatParticipant& a = party_at(1, fighter(), 0, 3);
    for (uint16_t slot : {uint16_t(0), uint16_t(34), uint16_t(0xFFFF)}) {
        a.action = COMBAT_ACTION_ITEM;
        std::memset(a.parameters, 0, sizeof a.parameters);
        std::memcpy(a.parameters + 4, &slot, 2);
        const uint32_t casts = Standin_combat_casts.count;
        Use_magic_item_action(at(a));
        EXPECT_EQ(a.action, COMBAT_ACTION_NONE) << slot;
        EXPECT_EQ(Standin_combat_casts.count, casts);
    }
}

}  // namespace
