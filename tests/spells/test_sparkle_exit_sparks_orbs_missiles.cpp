// Sparkle spells (0:4, 2:1, 2:6, 3:13), the party's exit (1:6), the
// spiralling sparks (1:10), the gathered orbs (3:1, 2:5) and the condition
// missiles (5:1 to 5:4) on the spell sandbox.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

#include "spells/condition_missile_spells.h"
#include "spells/gathered_orb_spells.h"
#include "spells/party_exit_spell.h"
#include "spells/sparkle_spells.h"
#include "spells/spiralling_sparks_spell.h"
#include "src/combat/behaviours.h"
#include "src/combat/combat_view.h"
#include "src/magic_targets.h"
#include "src/prtlogic.h"
#include "src/spell_handlers.h"
#include "src/xftypes.h"
#include "tests/spells/spell_sandbox.h"
#include "zk/error.h"

namespace {

using namespace spell_sandbox;

#define T10(t) t, t, t, t, t, t, t, t, t, t
#define T90(t) T10(t), T10(t), T10(t), T10(t), T10(t), T10(t), T10(t), T10(t), T10(t)

constexpr uint16_t TEXT_NOTHING_REACHED = 698;

class Spells : public Sandbox {
protected:
    // A monster that the spells reach: flags set (the resistance's
    // inclusion mask), resistance as given.
    static Record target_monster(uint16_t life = 60, uint16_t resistance = 0) {
        Record r = monster(life);
        r.u8(14, 1).u16(combat_test::attribute_at(6), resistance);
        return r;
    }
    static Record immune_monster() { return monster(60).u8(14, 0); }

    // The frame in which each sound of the sample was played.
    static std::vector<uint32_t> sound_frames(uint16_t sample) {
        std::vector<uint32_t> out;
        for (const SoundCall& s : Recorded_sounds)
            if (s.sample == sample) out.push_back(s.frame);
        return out;
    }
    static uint32_t ticks_between(uint32_t from, uint32_t to) {
        return std::accumulate(Frame_steps.begin() + from, Frame_steps.begin() + to, 0u);
    }
    static std::vector<uint32_t> args_of(const std::string& what) {
        std::vector<uint32_t> out;
        for (const EffectCall& e : Effects_of(what)) out.insert(out.end(), e.args.begin(), e.args.end());
        return out;
    }
};

// ---- Sparkle spells -------------------------------------------------------------------------------

// Duration of the timed effects and rounds of the temporary ones by
// strength; the sparkles play at least 128 ticks on a party member.
TEST_F(Spells, SparkleDurationsAndRoundsByStrength) {
    auto& ann = party_at(1, caster(), 2, 4);
    struct Case {
        uint16_t strength, duration, rounds;
    };
    for (const Case& c : {Case{19, 1, 2}, Case{20, 2, 3}, Case{100, 10, 11}}) {
        SCOPED_TRACE(c.strength);
        EXPECT_EQ(Sparkle_timed_duration(c.strength), +c.duration);
        Recorded_effects.clear();
        Frame_steps.clear();
        cast(&Cast_spell_2_6, c.strength, ann, square_bit(ann), 2, 6, TARGET_KIND_CASTER_SIDE);
        EXPECT_EQ(Effects_of("timed").size(), 2u);
        EXPECT_EQ(args_of("timed"), (std::vector<uint32_t>{1, 1, c.duration, c.strength, 1, 2, c.duration, c.strength}));
        EXPECT_GE(ticks_between(0, Frames_completed()), 128u);

        ann.effects[0].rounds = 0;  // a fresh start each time
        cast(&Cast_spell_0_4, c.strength, ann, square_bit(ann), 0, 4, TARGET_KIND_CASTER_SIDE);
        EXPECT_EQ(+ann.effects[0].rounds, +c.rounds);
    }
    EXPECT_EQ(args_of("temporary").back(), 0u) << "no effect COMOB";
    EXPECT_TRUE(Game_errors().empty());
    EXPECT_EQ(End_battle(), "");
}

// 0:4 on a monster: no sparkles, no wait; slot 0 starts with text 419,
// a second cast only renews it. 2:1 gives slot 3 likewise.
TEST_F(Spells, SparkleTemporaryEffectsReachMonstersWithoutSparkles) {
    auto& ann = party_at(1, caster(), 2, 4);
    auto& wolf = shown_monster(1, target_monster(80), 3, 1, 7);
    cast(&Cast_spell_0_4, 50, ann, square_bit(wolf), 0, 4, TARGET_KIND_OTHER_SIDE);
    EXPECT_EQ(Frames_completed(), 0u);
    EXPECT_EQ(args_of("temporary"), (std::vector<uint32_t>{at(wolf), 0, 50, 10, 0}));
    // The start: the participant's flag and one message (text 419, formatted).
    EXPECT_EQ(wolf.flags & 1, 1);
    EXPECT_EQ(combat_test::Combat_messages.texts.size(), 1u);
    cast(&Cast_spell_0_4, 100, ann, square_bit(wolf), 0, 4, TARGET_KIND_OTHER_SIDE);
    EXPECT_EQ(+wolf.effects[0].rounds, 11);
    EXPECT_EQ(+wolf.effects[0].strength, 100);
    EXPECT_EQ(combat_test::Combat_messages.texts.size(), 1u) << "a renewal shows nothing";
    cast(&Cast_spell_2_1, 40, ann, square_bit(wolf), 2, 1, TARGET_KIND_OTHER_SIDE);
    EXPECT_EQ(Effects_of("temporary").back().args, (std::vector<uint32_t>{at(wolf), 3, 40, 10, 0}));
    EXPECT_EQ(Frames_completed(), 0u);
    EXPECT_EQ(End_battle(), "");
}

// 2:6 on monsters only and 3:13 cast by a monster do nothing, show no 698.
TEST_F(Spells, TimedSparkleSpellsLeaveMonstersAlone) {
    party_at(1, caster(), 2, 4);
    auto& wolf = shown_monster(1, target_monster(), 3, 1, 7);
    cast(&Cast_spell_2_6, 60, wolf, square_bit(wolf), 2, 6, TARGET_KIND_OCCUPIED);
    cast(&Cast_spell_3_13, 60, wolf, 0, 3, 13, TARGET_KIND_NONE);
    EXPECT_TRUE(Recorded_effects.empty());
    EXPECT_EQ(Frames_completed(), 0u);
    EXPECT_TRUE(combat_test::Combat_messages.numbers.empty());
    // 3:13 by a member with no target: the caster is served, no 698.
    auto& ann = party_at(2, caster(), 1, 4);
    cast(&Cast_spell_3_13, 30, ann, 0, 3, 13, TARGET_KIND_NONE);
    EXPECT_EQ(args_of("timed"), (std::vector<uint32_t>{2, 1, 3, 30, 2, 2, 3, 30}));
    EXPECT_EQ(std::count(combat_test::Combat_messages.numbers.begin(), combat_test::Combat_messages.numbers.end(),
                         TEXT_NOTHING_REACHED),
              0);
    EXPECT_EQ(End_battle(), "");
}

// A full pool cuts the sparkles short; the effect is still given and the
// error stack is left as it was.
TEST_F(Spells, AFullPoolCutsTheSparklesShort) {
    auto& ann = party_at(1, caster(), 2, 4);
    for (ComobPoolCall call : {COMOB_CALL_ADD, COMOB_CALL_DUPLICATE, COMOB_CALL_ADD_BEHAVIOUR}) {
        SCOPED_TRACE(int(call));
        Recorded_effects.clear();
        ann.effects[3].rounds = 0;
        Fail_pool_call(call, 1);
        cast(&Cast_spell_2_1, 50, ann, square_bit(ann), 2, 1, TARGET_KIND_CASTER_SIDE);
        EXPECT_EQ(Effects_of("temporary").size(), 1u);
        EXPECT_TRUE(Game_errors().empty());
    }
    EXPECT_EQ(Frames_completed(), 0u);
    EXPECT_EQ(End_battle(), "");
}

// ---- The party leaves the battlefield ------------------------------------------------------------

struct GlowRun {
    uint32_t frames, glows;
    bool in_order;
};
GlowRun glows_of_run() {
    GlowRun run{Frames_completed(), 0, true};
    const std::vector<RangeCall>& r = Recorded_draws.ranges;
    std::vector<RangeCall> glow;
    for (const RangeCall& c : r)
        if ((c.a == -19200 && c.b == 19200) || (c.a == 0 && c.b == 16000) || (c.a == -16000 && c.b == 16000))
            glow.push_back(c);
    run.glows = uint32_t(glow.size() / 3);
    for (size_t i = 0; i + 2 < glow.size(); i += 3)
        run.in_order = run.in_order && glow[i].a == -19200 && glow[i + 1].b == 16000 && glow[i + 1].a == 0 &&
                       glow[i + 2].a == -16000 && glow[i].result >= -19200 && glow[i].result <= 19200;
    run.in_order = run.in_order && glow.size() % 3 == 0;
    return run;
}

// Frames by the ticks they run: 1 a frame makes 80 frames and 320 glows;
// a frame of 0 ticks makes glows without advancing.
class PartyExit : public Spells, public testing::WithParamInterface<int> {};
TEST_P(PartyExit, TwinklesByTicksThenTakesEveryMemberOff) {
    const uint32_t frames[] = {80, 27, 6, 7};
    auto& ann = party_at(1, caster(), 2, 4);
    auto& bob = party_at(2, caster(), 3, 3);
    auto& gone = party_at(4, caster(), OFF_FIELD, OFF_FIELD);
    auto& wolf = shown_monster(1, target_monster(), 3, 1, 7);
    seed(5);
    switch (GetParam()) {
    case 0: Script_ticks({T90(1)}); break;
    case 1: Script_ticks({T90(3)}); break;
    case 2: Script_ticks({T10(15)}); break;
    default: Script_ticks({15, 0, T10(15)}); break;
    }
    cast(&Cast_spell_1_6, 40, ann, 0, 1, 6);
    const GlowRun run = glows_of_run();
    EXPECT_EQ(+run.frames, frames[GetParam()]);
    EXPECT_EQ(+run.glows, 4 * frames[GetParam()]);
    EXPECT_TRUE(run.in_order);
    EXPECT_TRUE(Recorded_sounds.empty());
    EXPECT_EQ(Effects_of("condition").size(), 3u);
    for (const CombatParticipant* p : {&ann, &bob, &gone}) {
        EXPECT_EQ(Get_conditions(p->character_data) >> 5 & 1, 1);
        EXPECT_EQ(+p->column, OFF_FIELD);
        EXPECT_EQ(+p->row, OFF_FIELD);
    }
    EXPECT_EQ(+wolf.column, 3);
    EXPECT_EQ(+wolf.row, 1);
    EXPECT_EQ(Get_conditions(wolf.character_data), 0);
    EXPECT_EQ(Get_party_squares(), 0u);
    EXPECT_TRUE(Game_errors().empty());
    EXPECT_EQ(End_battle(), "");
}
INSTANTIATE_TEST_SUITE_P(Ticks, PartyExit, testing::Values(0, 1, 2, 3));

// With the COMOB pool taken up the glows are missing, the handler ends
// normally and leaves no report.
TEST_F(Spells, PartyExitWithAFullPoolStillEnds) {
    auto& ann = party_at(1, caster(), 2, 4);
    while (const uint32_t filler = Add_COMOB()) Hide_COMOB(filler);
    ERROR_ClearStack();
    Script_ticks({T10(15)});
    cast(&Cast_spell_1_6, 40, ann, 0, 1, 6);
    EXPECT_EQ(Frames_completed(), 6u);
    EXPECT_EQ(args_of("condition"), (std::vector<uint32_t>{ann.character_data, 5}));
    EXPECT_TRUE(Game_errors().empty());
    EXPECT_EQ(End_battle(), "");
}

// ---- Spiralling sparks -------------------------------------------------------------------------

TEST_F(Spells, SparkLifetimeIsTheRiseOverTheSpeedAtLeastOne) {
    EXPECT_EQ(Spark_rise_lifetime(4000, 300), 13);
    EXPECT_EQ(Spark_rise_lifetime(4000, 150), 26);
    EXPECT_EQ(Spark_rise_lifetime(100, 300), 1);
    EXPECT_EQ(Spark_rise_lifetime(0, 150), 1);
}

// With a seeded rand every spark draws start height, look, speed, amplitude
// and phase in that order; the wait is the longest lifetime + 16; then
// condition 11.
TEST_F(Spells, SpiralSparksDrawInOrderThenGiveCondition11) {
    auto& ann = party_at(1, caster(), 2, 4);
    auto& wolf = shown_monster(1, target_monster(), 3, 1, 7);
    const std::vector<uint32_t> before = Alive_comobs();
    int32_t left, top, right, bottom;
    Get_participant_rect(at(wolf), &left, &top, &right, &bottom);
    const int32_t w = right - left;
    seed(21);
    cast(&Cast_spell_1_10, 60, ann, square_bit(wolf), 1, 10, TARGET_KIND_OTHER_SIDE);
    const std::vector<RangeCall>& r = Recorded_draws.ranges;
    ASSERT_EQ(r.size(), 48u * 5);
    int32_t longest = -1;
    for (int i = 0; i < 48; i++) {
        SCOPED_TRACE(i);
        const RangeCall* s = &r[5 * i];
        EXPECT_EQ(std::make_pair(s[0].a, s[0].b), std::make_pair(bottom, bottom + 500));
        EXPECT_EQ(std::make_pair(s[1].a, s[1].b), std::make_pair(0, 7));
        EXPECT_EQ(std::make_pair(s[2].a, s[2].b), std::make_pair(150, 300));
        EXPECT_EQ(std::make_pair(s[3].a, s[3].b), std::make_pair(w / 8, w / 3));
        EXPECT_EQ(std::make_pair(s[4].a, s[4].b), std::make_pair(0, 32));
        longest = std::max<int32_t>(longest, Spark_rise_lifetime(top - bottom, s[2].result));
    }
    ASSERT_EQ(Recorded_sounds.size(), 1u);
    EXPECT_EQ(Recorded_sounds[0], (SoundCall{215, 100, 100, 0, 0, 0}));
    const std::vector<EffectCall> conditions = Effects_of("condition");
    ASSERT_EQ(conditions.size(), 1u);
    EXPECT_EQ(conditions[0].args, (std::vector<uint32_t>{wolf.character_data, 11}));
    EXPECT_GE(ticks_between(0, conditions[0].frame), uint32_t(longest + 16));
    EXPECT_LT(ticks_between(0, conditions[0].frame - 1), uint32_t(longest + 16));
    EXPECT_EQ(Alive_comobs(), before) << "sparks and trails end by their lifetimes";
    EXPECT_TRUE(Game_errors().empty());
    EXPECT_EQ(End_battle(), "");
}

// The first spark as made: mode 7, unanimated, rising at its speed, two
// trail copies in mode 4, swings in X and Z a quarter apart. A failure at
// the tenth spark (its COMOB, then a swing) ends the routine at once with
// no condition and the error stack as it was.
TEST_F(Spells, SpiralSparksFailAtTheTenthSpark) {
    auto& ann = party_at(1, caster(), 2, 4);
    auto& wolf = shown_monster(1, target_monster(), 3, 1, 7);
    const size_t base = Alive_comobs().size();
    // Per spark three COMOBs (spark, two copies) and four behaviours (two
    // followers, two swings).
    for (const auto& [call, n] : {std::pair{COMOB_CALL_ADD, 9 * 3 + 1}, std::pair{COMOB_CALL_ADD_BEHAVIOUR, 9 * 4 + 3}}) {
        SCOPED_TRACE(int(call));
        seed(3);
        Fail_pool_call(call, n);
        cast(&Cast_spell_1_10, 60, ann, square_bit(wolf), 1, 10, TARGET_KIND_OTHER_SIDE);
        EXPECT_EQ(Alive_comobs().size(), base + 9 * 3);
        EXPECT_EQ(Frames_completed(), 0u);
        EXPECT_TRUE(Effects_of("condition").empty());
        EXPECT_TRUE(Game_errors().empty());

        const std::vector<RangeCall>& r = Recorded_draws.ranges;
        const std::vector<uint32_t> alive = Alive_comobs();
        const COMOB& spark = *COMOB_at(alive[base]);
        EXPECT_EQ(+spark.Draw_mode, 7);
        EXPECT_EQ(+spark.Nr_frames, 0);
        EXPECT_EQ(+spark.dY, +r[2].result);
        EXPECT_EQ(+spark.Graphics, Particle_graphics[r[1].result]);
        EXPECT_EQ(COMOB_at(alive[base + 1])->Draw_mode, 4);
        EXPECT_EQ(COMOB_at(alive[base + 2])->Draw_mode, 4);
        std::vector<OscillateState> swings;
        for (const Behaviour& b : Behaviour_pool)
            if (b.COMOB == alive[base] && b.Handler == Game_RoutineId(&Behave_oscillate))
                swings.push_back(*reinterpret_cast<const OscillateState*>(b.State));
        ASSERT_EQ(swings.size(), 2u);
        const uint16_t phase = uint16_t(45 * r[4].result / 32);
        EXPECT_EQ(+swings[0].Property, 0);
        EXPECT_EQ(+swings[1].Property, 2);
        for (const OscillateState& s : swings) {
            EXPECT_EQ(+s.Period, 45);
            EXPECT_EQ(+s.Amplitude, +r[3].result);
        }
        // The swings have run no update yet: their phases are as set.
        EXPECT_EQ(+swings[0].Step, phase);
        EXPECT_EQ(+swings[1].Step, phase + 11);
        settle();
        Recorded_draws = {};
        Frame_steps.clear();
        Frame_hashes.clear();
    }
    EXPECT_EQ(End_battle(), "");
}

TEST_F(Spells, SpiralSparksOnAnImmuneTargetDoNothing) {
    auto& ann = party_at(1, caster(), 2, 4);
    auto& wolf = shown_monster(1, immune_monster(), 3, 1, 7);
    cast(&Cast_spell_1_10, 60, ann, square_bit(wolf), 1, 10, TARGET_KIND_OTHER_SIDE);
    EXPECT_TRUE(Recorded_sounds.empty());
    EXPECT_TRUE(Effects_of("condition").empty());
    EXPECT_TRUE(Recorded_draws.ranges.empty());
    EXPECT_EQ(End_battle(), "");
}

// ---- Gathered orbs ----------------------------------------------------------------------------------

struct OrbSpell {
    const char* name;
    SpellHandler* entry;
    uint16_t spell_class, spell;
};
const OrbSpell kOrbSpells[] = {{"3:1", &Cast_spell_3_1, 3, 1}, {"2:5", &Cast_spell_2_5, 2, 5}};

// The gathering runs 30 ticks at 1 and 3 a frame, two passes at 15, for
// both sets; then the flight (234) and the burst (235).
class OrbGathering : public Spells, public testing::WithParamInterface<std::pair<int, uint16_t>> {};
TEST_P(OrbGathering, TakesThirtyTicks) {
    const OrbSpell& s = kOrbSpells[GetParam().first];
    const uint16_t t = GetParam().second;
    auto& ann = party_at(1, caster(), 2, 4);
    auto& wolf = shown_monster(1, target_monster(), 3, 1, 7);
    if (t == 1) Script_ticks({T90(1)});
    if (t == 3) Script_ticks({T90(3)});
    if (t == 15) Script_ticks({T10(15)});
    Update_display();  // the frame before the cast ran t ticks
    cast(s.entry, 50, ann, square_bit(wolf), s.spell_class, s.spell, TARGET_KIND_OTHER_SIDE);
    ASSERT_EQ(sound_frames(233).size(), 1u);
    ASSERT_EQ(sound_frames(234).size(), 1u);
    const uint32_t from = sound_frames(233)[0], to = sound_frames(234)[0];
    EXPECT_EQ(to - from, 30u / t);
    EXPECT_EQ(ticks_between(from - 1, to - 1), 30u);
    EXPECT_EQ(sound_frames(235).size(), 1u);
    EXPECT_EQ(End_battle(), "");
}
INSTANTIATE_TEST_SUITE_P(BothSets, OrbGathering,
                         testing::Values(std::pair{0, uint16_t(1)}, std::pair{0, uint16_t(3)}, std::pair{0, uint16_t(15)},
                                         std::pair{1, uint16_t(1)}, std::pair{1, uint16_t(3)},
                                         std::pair{1, uint16_t(15)}));

// Damage max(1, passed x factor / 100) around the step from 1 to 2; a full
// resistance shows the flight, no burst and no damage.
TEST_F(Spells, OrbDamageByPassedStrength) {
    auto& ann = party_at(1, caster(), 2, 4);
    auto& wolf = shown_monster(1, target_monster(200), 3, 1, 7);
    struct Case {
        const OrbSpell* spell;
        uint16_t strength, damage;
    };
    const Case cases[] = {{&kOrbSpells[0], 9, 1}, {&kOrbSpells[0], 10, 2}, {&kOrbSpells[1], 12, 1},
                          {&kOrbSpells[1], 13, 2}, {&kOrbSpells[0], 100, 22}, {&kOrbSpells[1], 100, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.spell->name << " at " << c.strength);
        Recorded_effects.clear();
        cast(c.spell->entry, c.strength, ann, square_bit(wolf), c.spell->spell_class, c.spell->spell,
             TARGET_KIND_OTHER_SIDE);
        EXPECT_EQ(args_of("damage"), (std::vector<uint32_t>{at(wolf), c.damage}));
    }
    EXPECT_EQ(Gathered_orb_damage(4, 16), 1);
    EXPECT_EQ(Gathered_orb_damage(0, 22), 1);

    auto& stone = shown_monster(2, immune_monster(), 1, 1, 9);
    settle();
    Recorded_effects.clear();
    Recorded_sounds.clear();
    const std::vector<uint32_t> before = Alive_comobs();
    cast(&Cast_spell_3_1, 80, ann, square_bit(stone), 3, 1, TARGET_KIND_OTHER_SIDE);
    EXPECT_EQ(sound_frames(234).size(), 1u);
    EXPECT_TRUE(sound_frames(235).empty());
    EXPECT_TRUE(Effects_of("damage").empty());
    EXPECT_EQ(Alive_comobs(), before);
    EXPECT_EQ(End_battle(), "");
}

// A caster aiming at itself: no flight steps, the orb bursts after one
// frame at the caster's centre.
TEST_F(Spells, OrbAtTheCasterItselfBurstsAtOnce) {
    auto& ann = party_at(1, caster(50, 50, 0, /*resistance*/ 0), 2, 4);
    cast(&Cast_spell_2_5, 50, ann, square_bit(ann), 2, 5, TARGET_KIND_CASTER_SIDE);
    ASSERT_EQ(sound_frames(235).size(), 1u);
    EXPECT_EQ(sound_frames(235)[0] - sound_frames(234)[0], 1u);
    EXPECT_EQ(args_of("damage"), (std::vector<uint32_t>{at(ann), 8}));
    settle();
    EXPECT_EQ(End_battle(), "");
}

// Loads and pool failures give the target up; their reports stay on the
// error stack; nothing is left behind.
TEST_F(Spells, OrbFailuresLeaveTheirReport) {
    auto& ann = party_at(1, caster(), 2, 4);
    auto& wolf = shown_monster(1, target_monster(), 3, 1, 7);
    const std::vector<uint32_t> before = Alive_comobs();
    struct Case {
        const char* what;
        uint16_t subfile;
        int add;  // failing Add_COMOB, 0 none
        uint16_t error;
    };
    const Case cases[] = {{"ring graphics", 20, 0, 0}, {"orb graphics", 21, 0, 0}, {"orb", 0, 1, 12}, {"ring", 0, 2, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ERROR_ClearStack();
        Recorded_loads.clear();
        Fail_subfile(c.subfile ? FT_COMBAT_GFX : 0, c.subfile);
        if (c.add) Fail_pool_call(COMOB_CALL_ADD, c.add);
        cast(&Cast_spell_3_1, 60, ann, square_bit(wolf), 3, 1, TARGET_KIND_OTHER_SIDE);
        ASSERT_EQ(Game_errors().size(), 1u);
        if (c.error) {
            EXPECT_EQ(+Game_errors()[0].first, +c.error);
        }
        EXPECT_EQ(Recorded_loads.size(), c.subfile == 20 ? 1u : 2u);
        EXPECT_TRUE(Recorded_sounds.empty());
        EXPECT_TRUE(Recorded_effects.empty());
        EXPECT_EQ(Frames_completed(), 0u);
        EXPECT_EQ(Alive_comobs(), before);
    }
    Fail_subfile(0, 0);
    ERROR_ClearStack();
    EXPECT_EQ(End_battle(), "");
}

// The first three frames of the gathering, read back from the screen.
TEST_F(Spells, OrbGatheringGoldenFrames) {
    auto& ann = party_at(1, caster(), 2, 4);
    auto& wolf = shown_monster(1, target_monster(), 3, 1, 7);
    seed(9);
    Script_ticks({T90(3)});
    Update_display();
    cast(&Cast_spell_3_1, 70, ann, square_bit(wolf), 3, 1, TARGET_KIND_OTHER_SIDE);
    const uint32_t from = sound_frames(233)[0];
    ASSERT_GE(Frame_hashes.size(), from + 3);
    const std::vector<uint64_t> got(Frame_hashes.begin() + from, Frame_hashes.begin() + from + 3);
    EXPECT_EQ(got, (std::vector<uint64_t>{0x914dd6efd903a8abull, 0x5364cc8c7db94822ull, 0xb071fb9bdb204edfull})) << std::hex << got[0] << " " << got[1] << " " << got[2];
    EXPECT_EQ(End_battle(), "");
}

// ---- Condition missiles ---------------------------------------------------------------------------

struct MissileSpell {
    SpellHandler* entry;
    uint16_t spell, graphics, condition;
};
const MissileSpell kMissiles[] = {
    {&Cast_spell_5_1, 1, 68, 8}, {&Cast_spell_5_2, 2, 66, 1}, {&Cast_spell_5_3, 3, 67, 11}, {&Cast_spell_5_4, 4, 65, 2}};

// The four differ only in their graphics and condition: the same frames,
// no sound, the missile gone at the end.
TEST_F(Spells, ConditionMissilesDifferOnlyInGraphicsAndCondition) {
    auto& ann = party_at(1, caster(), 2, 4);
    auto& wolf = shown_monster(1, target_monster(), 3, 1, 7);
    const std::vector<uint32_t> before = Alive_comobs();
    std::vector<uint32_t> frames;
    for (const MissileSpell& m : kMissiles) {
        SCOPED_TRACE(m.spell);
        Recorded_effects.clear();
        Recorded_loads.clear();
        Frame_steps.clear();
        Script_ticks({T90(1)});
        cast(m.entry, 60, ann, square_bit(wolf), 5, m.spell, TARGET_KIND_OTHER_SIDE);
        ASSERT_EQ(Recorded_loads.size(), 1u);
        EXPECT_EQ(+Recorded_loads[0].file_type, FT_COMBAT_GFX);
        EXPECT_EQ(+Recorded_loads[0].subfile, +m.graphics);
        EXPECT_EQ(args_of("condition"), (std::vector<uint32_t>{wolf.character_data, m.condition}));
        frames.push_back(Frames_completed());
        settle();
        EXPECT_EQ(Alive_comobs(), before);
    }
    int32_t sx, sy, sz, tx, ty, tz;
    Get_participant_centre(at(ann), &sx, &sy, &sz);
    Get_participant_centre(at(wolf), &tx, &ty, &tz);
    const uint32_t flight = uint32_t(Get_movement_vector(sx, sy, sz, tx, ty, tz, nullptr, nullptr, nullptr, 300));
    ASSERT_GT(flight, 1u);
    EXPECT_EQ(frames, std::vector<uint32_t>(4, flight));
    EXPECT_TRUE(Recorded_sounds.empty());
    EXPECT_TRUE(Game_errors().empty());
    EXPECT_EQ(End_battle(), "");
}

// F = 0 (the caster itself): one frame of waiting, a missile of lifetime 1.
TEST_F(Spells, ConditionMissileOnTheCasterLastsOneTick) {
    auto& ann = party_at(1, caster(50, 50, 0, /*resistance*/ 0), 2, 4);
    const std::vector<uint32_t> before = Alive_comobs();
    Script_ticks({1, 1});
    cast(&Cast_spell_5_3, 60, ann, square_bit(ann), 5, 3, TARGET_KIND_CASTER_SIDE);
    EXPECT_EQ(Frames_completed(), 1u);
    EXPECT_EQ(Alive_comobs(), before) << "the missile ended after its one tick";
    EXPECT_EQ(args_of("condition"), (std::vector<uint32_t>{ann.character_data, 11}));
    EXPECT_TRUE(Recorded_sounds.empty());
    EXPECT_EQ(End_battle(), "");
}

// Missing graphics leave the loader's one entry; a full pool, an immune
// target and an empty square give no condition and leave nothing.
TEST_F(Spells, ConditionMissileFailures) {
    auto& ann = party_at(1, caster(), 2, 4);
    auto& wolf = shown_monster(1, target_monster(), 3, 1, 7);
    auto& stone = shown_monster(2, immune_monster(), 1, 1, 9);
    const std::vector<uint32_t> before = Alive_comobs();

    Fail_subfile(FT_COMBAT_GFX, 68);
    cast(&Cast_spell_5_1, 60, ann, square_bit(wolf), 5, 1, TARGET_KIND_OTHER_SIDE);
    EXPECT_EQ(Game_errors().size(), 1u);
    EXPECT_EQ(Frames_completed(), 0u);
    Fail_subfile(0, 0);
    ERROR_ClearStack();

    Fail_pool_call(COMOB_CALL_ADD, 1);
    cast(&Cast_spell_5_2, 60, ann, square_bit(wolf), 5, 2, TARGET_KIND_OTHER_SIDE);
    EXPECT_TRUE(Game_errors().empty());
    EXPECT_EQ(Frames_completed(), 0u);

    cast(&Cast_spell_5_4, 60, ann, square_bit(stone), 5, 4, TARGET_KIND_OTHER_SIDE);
    Recorded_loads.clear();
    cast(&Cast_spell_5_4, 60, ann, 1u << 0, 5, 4, TARGET_KIND_EVERY_SQUARE);
    EXPECT_TRUE(Recorded_loads.empty()) << "an empty square is skipped";
    EXPECT_TRUE(Effects_of("condition").empty());
    settle();
    EXPECT_EQ(Alive_comobs(), before);
    EXPECT_EQ(End_battle(), "");
}

}  // namespace
