// The life and spell point drains (class 3 spells 11 and 12) in the spell
// sandbox: the amounts by the strength that gets through, the streams'
// draws, the glow of a monster target, the caster's gain held to its
// maximum, and an early end that leaves nothing behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "spell_sandbox.h"
#include "spells/drain_spells.h"
#include "src/magic_targets.h"
#include "src/prtlogic.h"
#include "src/spell_handlers.h"

namespace {

using namespace spell_sandbox;
using combat_test::attribute_at;

constexpr uint16_t kLife = 202, kMaxLife = 204, kSpellPoints = 208, kMaxSpellPoints = 210;

// Copies of COMOBs taken (the glow's), counted through the pool's seam.
int Copies = 0;
uint16_t count_copies(ComobPoolCall call) {
    Copies += call == COMOB_CALL_DUPLICATE;
    return 0;
}

class Drain : public Sandbox {
protected:
    // A fresh sandbox for the next case of a table (each case ends its
    // battle itself).
    void restart() {
        if (started_) {
            TearDown();
            SetUp();
        }
        started_ = true;
    }
    bool started_ = false;

    // A monster the drains reach (flags byte not 0) without resistance.
    static Record target(uint16_t max_life = 40, uint16_t spell_points = 0, uint16_t max_spell_points = 0) {
        Record r = monster(max_life);
        r.u8(14, 1).u16(attribute_at(6), 0);
        r.u16(kSpellPoints, spell_points).u16(kMaxSpellPoints, max_spell_points);
        return r;
    }
    static Record drainer(uint16_t life = 50, uint16_t max_life = 50, uint16_t points = 50, uint16_t max_points = 50) {
        Record r = caster(life, points, 0, 0);
        r.u16(kLife, life).u16(kMaxLife, max_life).u16(kSpellPoints, points).u16(kMaxSpellPoints, max_points);
        return r;
    }
    // The motes made: each draws its size in 50-100 once.
    static int motes() {
        return int(std::count_if(Recorded_draws.ranges.begin(), Recorded_draws.ranges.end(),
                                 [](const RangeCall& c) { return c.kind == 1 && c.a == 50 && c.b == 100; }));
    }
    static std::vector<uint32_t> values(const std::string& what, uint32_t character) {
        std::vector<uint32_t> v;
        for (const EffectCall& e : Effects_of(what))
            if (e.args.size() >= 2 && e.args[0] == character) v.push_back(e.args[1]);
        return v;
    }
};

// The stream's length and the share by the strength that gets through
// (no resistance: all of it), on a monster of 40 maximum life points: 16,
// 24, 32 motes; damage max(1, 40 x p / 100) with p 1, 15, 30.
TEST_F(Drain, LifeDrainsShareAndStreamByStrength) {
    struct Case {
        uint16_t strength;
        int motes;
        uint32_t damage;
    } cases[] = {{1, 16, 1}, {50, 24, 6}, {100, 32, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strength);
        restart();
        CombatParticipant& me = party_at(1, drainer(20, 50), 0, 4);
        CombatParticipant& wolf = shown_monster(1, target(40), 2, 1, 3);
        Recorded_draws = {};
        Recorded_sounds.clear();
        Recorded_effects.clear();
        Copies = 0;
        const auto sandbox_seam = COMOB_pool_fault;
        COMOB_pool_fault = &count_copies;
        cast(&Cast_spell_3_11, c.strength, me, square_bit(wolf), 3, 11, TARGET_KIND_OTHER_SIDE);
        COMOB_pool_fault = sandbox_seam;
        EXPECT_EQ(Copies, 3);  // the monster's glow
        EXPECT_EQ(motes(), c.motes);
        ASSERT_EQ(Effects_of("damage").size(), 1u);
        EXPECT_EQ(Effects_of("damage")[0].args[1], c.damage);
        // The caster gains exactly the damage.
        EXPECT_EQ(Get_life_points(me.character_data), 20 + c.damage);
        // A monster target: sample 206 at the start (the hit's own sound
        // may follow).
        ASSERT_FALSE(Recorded_sounds.empty());
        EXPECT_EQ(Recorded_sounds[0].sample, 206);
        EXPECT_EQ(std::count_if(Recorded_sounds.begin(), Recorded_sounds.end(),
                                [](const SoundCall& s) { return s.sample == 206; }),
                  1);
        EXPECT_TRUE(Game_errors().empty());
        settle(8);
        EXPECT_EQ(End_battle(), "");
    }
}

// The per-mote draws in their order: start X, Y, Z offsets, end X, Y, Z
// offsets, size, the two wobble amplitudes.
TEST_F(Drain, EachMoteDrawsItsOffsetsSizeAndAmplitudesInOrder) {
    for (SpellHandler* handler : {&Cast_spell_3_11, &Cast_spell_3_12}) {
        restart();
        CombatParticipant& me = party_at(1, drainer(), 0, 4);
        CombatParticipant& wolf = shown_monster(1, target(40, 10, 10), 2, 1, 3);
        Recorded_draws = {};
        cast(handler, 1, me, square_bit(wolf), 3, handler == &Cast_spell_3_11 ? 11 : 12, TARGET_KIND_OTHER_SIDE);
        std::vector<RangeCall> ranges;
        for (const RangeCall& c : Recorded_draws.ranges)
            if (c.kind == 1) ranges.push_back(c);
        ASSERT_EQ(ranges.size(), 16u * 9);
        const int32_t want[9][2] = {{-1500, 1500}, {-1500, 1500}, {-250, 250}, {-1500, 1500}, {-1500, 1500},
                                    {-250, 250},   {50, 100},     {10, 20},    {10, 20}};
        for (size_t i = 0; i < ranges.size(); i++) {
            EXPECT_EQ(ranges[i].a, want[i % 9][0]) << i;
            EXPECT_EQ(ranges[i].b, want[i % 9][1]) << i;
        }
        settle(8);
        EXPECT_EQ(End_battle(), "");
    }
}

// The spell point share: p = max(1, r x 30 / 100) percent of the target's
// maximum, at least 1, at most what it has; the caster held to its maximum.
TEST_F(Drain, SpellPointShareByStrengthAndWhatTheTargetHas) {
    struct Case {
        uint16_t strength, target_points, target_max;
        uint16_t caster_points, caster_max;
        int motes;
        uint16_t target_after, caster_after;
    } cases[] = {
        {1, 40, 40, 10, 50, 16, 39, 11},    // p 1: 40 / 100 is 0, so 1
        {6, 200, 200, 10, 50, 16, 198, 12}, // p 1 (180 / 100): 2 of 200
        {7, 200, 200, 10, 50, 17, 196, 14}, // p 2 (210 / 100): 4 of 200
        {100, 40, 40, 10, 50, 32, 28, 22},  // p 30: 12 of 40
        {100, 5, 5, 10, 50, 32, 4, 11},     // maximum 5: 150 / 100 is 1
        {100, 0, 40, 10, 50, 32, 0, 10},    // nothing to take
        {100, 40, 40, 50, 50, 32, 28, 50},  // the caster full: nothing gained
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.strength << " " << c.target_points << "/" << c.target_max);
        restart();
        CombatParticipant& me = party_at(1, drainer(50, 50, c.caster_points, c.caster_max), 0, 4);
        CombatParticipant& wolf = shown_monster(1, target(40, c.target_points, c.target_max), 2, 1, 3);
        Recorded_draws = {};
        Recorded_sounds.clear();
        cast(&Cast_spell_3_12, c.strength, me, square_bit(wolf), 3, 12, TARGET_KIND_OTHER_SIDE);
        EXPECT_EQ(motes(), c.motes);
        EXPECT_EQ(Get_spell_points(wolf.character_data), c.target_after);
        EXPECT_EQ(Get_spell_points(me.character_data), c.caster_after);
        ASSERT_EQ(Recorded_sounds.size(), 1u);
        EXPECT_EQ(Recorded_sounds[0].sample, 206);
        EXPECT_TRUE(Effects_of("damage").empty());
        settle(8);
        EXPECT_EQ(End_battle(), "");
    }
}

// A party member drained: no sound for the life drain (the point drain
// plays it for every target), no glow copies; the caster still gains.
TEST_F(Drain, APartyTargetGetsNoGlowAndTheLifeDrainNoSound) {
    CombatParticipant& me = party_at(1, drainer(20, 50), 0, 4);
    CombatParticipant& ann = party_at(2, drainer(40, 40, 40, 40), 3, 4);
    Recorded_sounds.clear();
    Copies = 0;
    const auto sandbox_seam = COMOB_pool_fault;
    COMOB_pool_fault = &count_copies;
    cast(&Cast_spell_3_11, 100, me, square_bit(ann), 3, 11, TARGET_KIND_OCCUPIED);
    COMOB_pool_fault = sandbox_seam;
    for (const SoundCall& sound : Recorded_sounds) EXPECT_NE(sound.sample, 206);
    EXPECT_EQ(Copies, 0);
    EXPECT_EQ(Get_life_points(ann.character_data), 40 - 12);
    EXPECT_EQ(Get_life_points(me.character_data), 32);
    EXPECT_EQ(End_battle(), "");
}

// The caster's gain is summed wide: 30000 of 32767 plus 5000 ends at the
// maximum, not wrapped below 0.
TEST_F(Drain, TheCastersGainStopsAtItsMaximum) {
    CombatParticipant& me = party_at(1, drainer(30000, 32767), 0, 4);
    CombatParticipant& giant = shown_monster(1, target(16667), 2, 1, 3);
    cast(&Cast_spell_3_11, 100, me, square_bit(giant), 3, 11, TARGET_KIND_OTHER_SIDE);
    ASSERT_EQ(Effects_of("damage").size(), 1u);
    EXPECT_EQ(Effects_of("damage")[0].args[1], 5000u);
    EXPECT_EQ(Get_life_points(me.character_data), 32767);
    settle(8);
    EXPECT_EQ(End_battle(), "");
}

// A mote or a wobble that cannot be made ends the drain: no transfer, the
// error stack as it was, and nothing the drain made is left.
TEST_F(Drain, AFullPoolEndsTheDrainWithoutTransferOrLeftovers) {
    struct Case {
        ComobPoolCall call;
        int n;
    } cases[] = {
        // Every COMOB taken counts, the glow's three copies first: the
        // fifth and tenth are motes. The first three behaviours are the
        // copies' following ones, the seventh a mote's wobble. A copy that
        // cannot be made is only left out.
        {COMOB_CALL_ADD, 5}, {COMOB_CALL_ADD, 10}, {COMOB_CALL_ADD_BEHAVIOUR, 1},
        {COMOB_CALL_ADD_BEHAVIOUR, 7}, {COMOB_CALL_DUPLICATE, 2}};
    for (SpellHandler* handler : {&Cast_spell_3_11, &Cast_spell_3_12})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << (handler == &Cast_spell_3_11 ? "3/11 " : "3/12 ") << c.call << " "
                                            << c.n);
            restart();
            CombatParticipant& me = party_at(1, drainer(20, 50, 10, 50), 0, 4);
            CombatParticipant& wolf = shown_monster(1, target(40, 40, 40), 2, 1, 3);
            const std::vector<uint32_t> before = Alive_comobs();
            Recorded_effects.clear();
            Fail_pool_call(c.call, c.n);
            cast(handler, 100, me, square_bit(wolf), 3, handler == &Cast_spell_3_11 ? 11 : 12,
                 TARGET_KIND_OTHER_SIDE);
            EXPECT_TRUE(Game_errors().empty());
            const bool moved = Get_life_points(me.character_data) != 20 || Get_spell_points(me.character_data) != 10;
            EXPECT_EQ(moved, c.call == COMOB_CALL_DUPLICATE);
            if (!moved) {
                EXPECT_TRUE(Effects_of("damage").empty());
                EXPECT_EQ(Get_spell_points(wolf.character_data), 40);
            }
            settle(8);
            EXPECT_EQ(Alive_comobs(), before);
            EXPECT_EQ(End_battle(), "");
        }
}

// Full resistance (a monster whose flags byte is 0 is not reached): no
// motes, no sound, no transfer.
TEST_F(Drain, AMonsterTheDrainDoesNotReachGivesNothing) {
    for (SpellHandler* handler : {&Cast_spell_3_11, &Cast_spell_3_12}) {
        restart();
        CombatParticipant& me = party_at(1, drainer(20, 50, 10, 50), 0, 4);
        CombatParticipant& wolf = shown_monster(1, target(40, 40, 40).u8(14, 0), 2, 1, 3);
        Recorded_draws = {};
        Recorded_sounds.clear();
        cast(handler, 100, me, square_bit(wolf), 3, handler == &Cast_spell_3_11 ? 11 : 12, TARGET_KIND_OTHER_SIDE);
        EXPECT_EQ(motes(), 0);
        EXPECT_TRUE(Recorded_sounds.empty());
        EXPECT_EQ(Get_life_points(me.character_data), 20);
        EXPECT_EQ(Get_spell_points(me.character_data), 10);
        EXPECT_EQ(End_battle(), "");
    }
}

}  // namespace
