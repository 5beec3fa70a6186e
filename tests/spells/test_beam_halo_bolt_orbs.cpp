// The lifting beam (class 2 spells 2-4), the halo (class 2 spells 8-10),
// the chained bolt (class 3 spell 3) and the circling orbs (class 3 spell 2)
// on the spell sandbox.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <cstring>
#include <set>
#include <tuple>

#include "platform/routines.h"
#include "src/combat/behaviours.h"
#include "src/combat/combat_view.h"
#include "src/combat/comshow.h"
#include "src/combat/effect_builders.h"
#include "src/gfx_put.h"
#include "src/magic_targets.h"
#include "src/spell_handlers.h"
#include "src/ui/ui_services.h"
#include "tests/spells/spell_sandbox.h"

namespace {

using namespace spell_sandbox;

#define ONES10 1, 1, 1, 1, 1, 1, 1, 1, 1, 1
#define ONES50 ONES10, ONES10, ONES10, ONES10, ONES10

std::function<void()> g_watch;
void (*g_sandbox_hook)() = nullptr;
void watch_hook() {
    if (g_sandbox_hook) g_sandbox_hook();
    if (g_watch) g_watch();
}

class BeamHaloBoltOrbs : public Sandbox {
protected:
    void SetUp() override {
        Sandbox::SetUp();
        g_sandbox_hook = UI_refresh_hook;
        UI_refresh_hook = &watch_hook;
    }
    void TearDown() override {
        UI_refresh_hook = g_sandbox_hook;
        g_watch = nullptr;
        Sandbox::TearDown();
    }
    // A monster that the lifting beam and every other spell may take.
    static Record target(uint8_t flags, uint16_t life = 60, uint8_t threshold = 0) {
        return monster(life).u8(14, flags).u8(15, threshold);
    }
    // The Random_in_range calls with these bounds.
    static int ranges(int32_t a, int32_t b) {
        return int(std::count_if(Recorded_draws.ranges.begin(), Recorded_draws.ranges.end(),
                                 [&](const RangeCall& r) { return r.kind == 1 && r.a == a && r.b == b; }));
    }
    // The handle of the last load of combat graphics n.
    static uint32_t loaded(uint16_t n) {
        uint32_t handle = 0;
        for (const LoadCall& l : Recorded_loads)
            if (l.file_type == EFFECT_GRAPHICS_FILE_TYPE && l.subfile == n) handle = l.handle;
        return handle;
    }
    // The COMOBs in use that show the graphics.
    static std::vector<uint32_t> showing(uint32_t graphics) {
        std::vector<uint32_t> out;
        for (uint32_t c : Alive_comobs())
            if (graphics && COMOB_at(c)->Graphics == graphics) out.push_back(c);
        return out;
    }
};

// ---- Lifting beam ---------------------------------------------------------------------------

// Flags 0x04 and 0x40 let the beam take a monster: it is killed, its own
// COMOB gone through the frame (+30 is 0) and nothing of the spell is left;
// 0x01 never: the column comes and goes and the monster stays.
struct BeamCase {
    uint8_t flags;
    bool taken;
};
class BeamFlags : public BeamHaloBoltOrbs, public testing::WithParamInterface<BeamCase> {};
TEST_P(BeamFlags, TheBeamTakesOnlyMonstersWithItsFlags) {
    const BeamCase k = GetParam();
    {
        auto& ann = party_at(1, caster(), 2, 4);
        auto& wolf = shown_monster(1, target(k.flags), 3, 1, 7);
        const std::vector<uint32_t> before = Alive_comobs();
        seed(3);
        cast(&Cast_spell_2_3, 100, ann, square_bit(wolf), 2, 3, TARGET_KIND_OCCUPIED);
        settle();
        EXPECT_EQ(Effects_of("kill").size(), k.taken ? 1u : 0u);
        EXPECT_EQ(wolf.comob == 0, +k.taken);
        if (!k.taken) {
            EXPECT_EQ(Alive_comobs(), before);
        }
        if (k.taken) {
            EXPECT_EQ(Alive_comobs(), std::vector<uint32_t>{});
        }
        EXPECT_TRUE(Game_errors().empty());
        EXPECT_EQ(End_battle(), "");
    }
}
INSTANTIATE_TEST_SUITE_P(Flags, BeamFlags,
                         testing::Values(BeamCase{0x04, true}, BeamCase{0x40, true}, BeamCase{0x01, false},
                                         BeamCase{0x00, false}));

// A party member is killed where the column comes down: no sparks, no motes.
TEST_F(BeamHaloBoltOrbs, APartyMemberDiesWithoutSparks) {
    auto& ann = party_at(1, caster(), 2, 4);
    auto& bea = party_at(2, caster(), 3, 4);
    cast(&Cast_spell_2_2, 100, ann, square_bit(bea), 2, 2, TARGET_KIND_OCCUPIED);
    EXPECT_EQ(Effects_of("kill"), (std::vector<EffectCall>{{"kill", {at(bea)}, Effects_of("kill").at(0).frame}}));
    EXPECT_EQ(ranges(40, 60) + ranges(20, 60), 0);
    EXPECT_EQ(Alive_comobs(), std::vector<uint32_t>{});
}

// One tick a frame: the descent from 26000 to the foot at 0 shows 27
// frames, then one translucent frame, the 16 of the wait, and a lift of
// 104 ticks (103 frames); motes come in the first 44 lift frames only.
TEST_F(BeamHaloBoltOrbs, TheLiftTakes104TicksWithMotesFor44) {
    auto& ann = party_at(1, caster(), 2, 4);
    auto& wolf = shown_monster(1, target(0x04), 3, 1, 7);
    int32_t left, top, right, bottom;
    Get_participant_rect(at(wolf), &left, &top, &right, &bottom);
    ASSERT_EQ(bottom, 0);
    seed(5);
    Script_ticks({ONES50, ONES50, ONES50, ONES10});
    cast(&Cast_spell_2_2, 100, ann, square_bit(wolf), 2, 2, TARGET_KIND_OCCUPIED);
    ASSERT_EQ(Effects_of("kill").size(), 1u);
    EXPECT_EQ(Effects_of("kill").at(0).frame, 27u + 1 + 16 + 103);
    EXPECT_EQ(ranges(20, 60), 44 * 3);
    settle();
    EXPECT_EQ(Alive_comobs(), std::vector<uint32_t>{});
}

// A monster standing at 11000 or higher gets no motes; one narrower than
// the spark step (one pixel, 100 units, against a first step of 100 or
// more) gets one spark at its left edge.
TEST_F(BeamHaloBoltOrbs, HighTargetsGetNoMotesAndNarrowOnesOneSpark) {
    auto& ann = party_at(1, caster(), 2, 4);
    auto& wolf = shown_monster(1, target(0x40), 3, 1, 7);  // 16 pixels wide
    COMOB_at(wolf.comob)->Y = 11000;
    COMOB_at(wolf.comob)->Size_X = 7;
    int32_t left, top, right, bottom;
    Get_participant_rect(at(wolf), &left, &top, &right, &bottom);
    ASSERT_EQ(right - left, 100);
    ASSERT_GE(bottom, 11000);
    seed(8);
    cast(&Cast_spell_2_2, 100, ann, square_bit(wolf), 2, 2, TARGET_KIND_OCCUPIED);
    const auto step = std::find_if(Recorded_draws.ranges.begin(), Recorded_draws.ranges.end(),
                                   [](const RangeCall& r) { return r.a == 80 && r.b == 160; });
    ASSERT_NE(step, Recorded_draws.ranges.end());
    ASSERT_GE(+step->result, 100);
    EXPECT_EQ(ranges(40, 60), 1);
    EXPECT_EQ(ranges(20, 60), 0);
    EXPECT_EQ(Effects_of("kill").size(), 1u);
}

// A spark that the pool refuses ends the spell: the monster stays,
// translucent, unkilled; the error entry is dropped and the battle's end
// releases the column's graphics.
TEST_F(BeamHaloBoltOrbs, AFullPoolDuringTheSparksSparesTheMonster) {
    auto& ann = party_at(1, caster(), 2, 4);
    auto& wolf = shown_monster(1, target(0x04), 3, 1, 7);
    Fail_pool_call(COMOB_CALL_ADD, 3);  // the column, a spark, then none
    cast(&Cast_spell_2_2, 100, ann, square_bit(wolf), 2, 2, TARGET_KIND_OCCUPIED);
    EXPECT_TRUE(Effects_of("kill").empty());
    ASSERT_NE(+wolf.comob, 0u);
    EXPECT_EQ(+COMOB_at(wolf.comob)->Draw_mode, 4);
    EXPECT_TRUE(Game_errors().empty());
    EXPECT_EQ(End_battle(), "");
}

// ---- Halo ---------------------------------------------------------------------------------

// The halo's sizes per frame for x = 120 (step 1) and x = 40 (step 0), by
// hand: X runs up from 80 and turns at 90, Y runs down and turns at 60; a
// frame of 0 ticks changes nothing. The monster's silhouettes are drawn in
// one colour each, the colours closest to grey 0, 50 and 100.
struct PulseCase {
    uint16_t monster_size;
    std::vector<std::pair<int, int>> sizes;
};
class HaloPulse : public BeamHaloBoltOrbs, public testing::WithParamInterface<PulseCase> {};
TEST_P(HaloPulse, ThePulseFollowsTheHandTable) {
    const PulseCase& k = GetParam();
    {
        auto& ann = party_at(1, caster(), 2, 4);
        // Monster graphics 3 and the halo's 28 are both 20 pixels wide.
        auto& wolf = shown_monster(1, target(0x01), 3, 1, 3);
        COMOB_at(wolf.comob)->Size_X = k.monster_size;
        std::vector<std::pair<int, int>> seen;
        std::set<uint16_t> colours;
        g_watch = [&] {
            for (uint32_t c : showing(loaded(28))) seen.emplace_back(COMOB_at(c)->Size_X, COMOB_at(c)->Size_Y);
            for (uint32_t c : Alive_comobs())
                if (COMOB_at(c)->Draw_mode == 1) colours.insert(COMOB_at(c)->Colour);
        };
        Combat_steps_this_frame = 0;
        Script_ticks({1, 3, 0, 15, 15, 15, 15, 15});
        cast(&Cast_spell_2_8, 100, ann, square_bit(wolf), 2, 8, TARGET_KIND_OCCUPIED);
        ASSERT_GE(seen.size(), 6u);
        const std::vector<std::pair<int, int>> first(seen.begin(), seen.begin() + 6);
        EXPECT_EQ(first, k.sizes);
        EXPECT_EQ(colours, (std::set<uint16_t>{uint16_t(GFX_FindClosestColour(0, 0, 0)),
                                               uint16_t(GFX_FindClosestColour(50, 50, 50)),
                                               uint16_t(GFX_FindClosestColour(100, 100, 100))}));
        EXPECT_EQ(Alive_comobs().size(), 2u);  // the monster and its shadow
        EXPECT_EQ(End_battle(), "");
    }
}
INSTANTIATE_TEST_SUITE_P(
    Goals, HaloPulse,
    testing::Values(PulseCase{150, {{80, 80}, {81, 79}, {84, 76}, {84, 76}, {81, 61}, {66, 74}}},
                    PulseCase{50, {{27, 27}, {27, 27}, {27, 27}, {27, 27}, {27, 27}, {27, 27}}}));

// The game effect: a monster's threshold falls by passed strength / 4 + 10
// and stops at 0; a party member gets condition 8 and no silhouettes.
TEST_F(BeamHaloBoltOrbs, TheHaloLowersTheThresholdOrSetsCondition8) {
    auto& ann = party_at(1, caster(), 2, 4);
    auto& bea = party_at(2, caster(50, 50, 0, /*no resistance*/ 0), 3, 4);
    auto& wolf = shown_monster(1, target(0x01, 60, 20), 3, 1, 7);
    auto& boar = shown_monster(2, target(0x01, 60, 40), 4, 1, 7);
    cast(&Cast_spell_2_9, 100, ann, square_bit(wolf), 2, 9, TARGET_KIND_OCCUPIED);
    EXPECT_EQ(uint8_t(Character_bytes(wolf.character_data)[15]), 0);
    cast(&Cast_spell_2_10, 20, ann, square_bit(boar), 2, 10, TARGET_KIND_OCCUPIED);
    EXPECT_EQ(uint8_t(Character_bytes(boar.character_data)[15]), 40 - (20 / 4 + 10));
    bool silhouettes = false;
    g_watch = [&] {
        for (uint32_t c : Alive_comobs()) silhouettes = silhouettes || COMOB_at(c)->Draw_mode == 1;
    };
    cast(&Cast_spell_2_8, 50, ann, square_bit(bea), 2, 8, TARGET_KIND_OCCUPIED);
    EXPECT_FALSE(silhouettes);
    EXPECT_EQ(Effects_of("condition"), (std::vector<EffectCall>{{"condition", {bea.character_data, 8},
                                                                 Effects_of("condition").at(0).frame}}));
    settle();
    EXPECT_EQ(Alive_comobs().size(), 4u);  // the monsters and their shadows
}

// ---- Chained bolt -----------------------------------------------------------------------------

// Strength 1, 50 and 100 make rows of 6, 9 and 12 sparks; passed strength
// 9 deals 1 point, 10 deals 2; the targets are hit in the order of the
// hops, each once.
struct BoltCase {
    uint16_t strength;
    int row;
    uint32_t damage;
};
class BoltStrength : public BeamHaloBoltOrbs, public testing::WithParamInterface<BoltCase> {};
TEST_P(BoltStrength, TheBoltScalesItsRowsAndDamage) {
    const BoltCase k = GetParam();
    {
        auto& ann = party_at(1, caster(), 2, 4);
        auto& wolf = shown_monster(1, target(0x01), 1, 1, 7);
        auto& boar = shown_monster(2, target(0x01), 4, 2, 7);
        seed(4);
        cast(&Cast_spell_3_3, k.strength, ann, square_bit(wolf) | square_bit(boar), 3, 3, TARGET_KIND_OCCUPIED);
        // The first row comes at the first tick, before any other draw.
        ASSERT_GE(Recorded_draws.ranges.size(), size_t(2 * k.row));
        int first_row = 0;
        while (Recorded_draws.ranges[size_t(2 * first_row)].a == -3000) first_row++;
        EXPECT_EQ(first_row, +k.row);
        const auto hits = Effects_of("damage");
        ASSERT_EQ(hits.size(), 2u);
        EXPECT_EQ(hits[0].args, (std::vector<uint32_t>{at(wolf), k.damage}));
        EXPECT_EQ(hits[1].args, (std::vector<uint32_t>{at(boar), k.damage}));
        EXPECT_EQ(+Recorded_sounds.at(0).sample, 260);
        settle();
        EXPECT_EQ(Alive_comobs().size(), 4u);
        EXPECT_EQ(End_battle(), "");
    }
}
INSTANTIATE_TEST_SUITE_P(Strengths, BoltStrength,
                         testing::Values(BoltCase{1, 6, 1}, BoltCase{9, 6, 1}, BoltCase{10, 6, 2},
                                         BoltCase{50, 9, 11}, BoltCase{100, 12, 22}));

// A refused spark or burst ends the hop: the target is hit at once and the
// chain goes on; the error entries are dropped.
TEST_F(BeamHaloBoltOrbs, AFullPoolHitsTheTargetAtOnce) {
    auto& ann = party_at(1, caster(), 2, 4);
    auto& wolf = shown_monster(1, target(0x01), 1, 1, 7);
    auto& boar = shown_monster(2, target(0x01), 4, 2, 7);
    Fail_pool_call(COMOB_CALL_ADD_BEHAVIOUR, 1);
    cast(&Cast_spell_3_3, 100, ann, square_bit(wolf) | square_bit(boar), 3, 3, TARGET_KIND_OCCUPIED);
    EXPECT_EQ(Effects_of("damage").size(), 2u);
    EXPECT_TRUE(Game_errors().empty());
}

// The trail: each burst's size (its scaling starts at minus the size) and
// where it stands, as the bursts first show.
struct Burst {
    int32_t x, y, z, size;
    bool operator<(const Burst& o) const { return std::tie(x, y, z, size) < std::tie(o.x, o.y, o.z, o.size); }
    bool operator==(const Burst&) const = default;
};
std::set<Burst> g_bursts;
void watch_bursts() {
    for (const Behaviour& b : Behaviour_pool) {
        if (!b.COMOB || b.Handler != Game_RoutineId(&Behave_scale_then_delete)) continue;
        const COMOB& c = *COMOB_at(b.COMOB);
        if (c.Draw_mode != 7) continue;
        g_bursts.insert({c.X, c.Y, c.Z, -Behaviour_state<ScaleThenDeleteState>(Game_ToGame(&b))->Step_X});
    }
}

// Burst size 40, 70 and 100 and wave interval 10, 7 and 4 at strength 1, 50
// and 100: with one tick a frame each pass of two frames counts one tick
// (the last frame's), so a row comes at the first pass and then every
// interval + 1 passes, the countdown running on over both hops.
struct TrailCase {
    uint16_t strength;
    int32_t size, interval, count;
};
class BoltTrail : public BeamHaloBoltOrbs, public testing::WithParamInterface<TrailCase> {};
TEST_P(BoltTrail, BurstSizeAndWaveInterval) {
    const TrailCase k = GetParam();
    auto& ann = party_at(1, caster(), 2, 4);
    auto& wolf = shown_monster(1, target(0x01), 1, 1, 7);
    auto& boar = shown_monster(2, target(0x01), 4, 0, 7);
    g_bursts.clear();
    g_watch = &watch_bursts;
    Script_ticks({ONES50, ONES50, ONES50, ONES50});
    cast(&Cast_spell_3_3, k.strength, ann, square_bit(wolf) | square_bit(boar), 3, 3, TARGET_KIND_OCCUPIED);
    ASSERT_FALSE(g_bursts.empty());
    for (const Burst& b : g_bursts) EXPECT_EQ(+b.size, +k.size);
    // Two frames a pass, then the closing wait of 64.
    const int32_t passes = int32_t(Frames_completed() - 64) / 2;
    ASSERT_GT(passes, 2 * (k.interval + 1));
    EXPECT_EQ(ranges(-3000, 3000), k.count * (1 + (passes - 1) / (k.interval + 1)));
}
INSTANTIATE_TEST_SUITE_P(Strengths, BoltTrail,
                         testing::Values(TrailCase{1, 40, 10, 6}, TrailCase{50, 70, 7, 9},
                                         TrailCase{100, 100, 4, 12}));

// The second hop starts at the first target's centre (taken before the
// damage) whether that target resisted, died or neither: its first burst
// lies one step from there towards the second.
struct HopCase {
    uint8_t flags;
    uint16_t life;
};
class BoltHops : public BeamHaloBoltOrbs, public testing::WithParamInterface<HopCase> {};
TEST_P(BoltHops, TheSecondHopStartsAtTheFirstTarget) {
    const HopCase k = GetParam();
    auto& ann = party_at(1, caster(), 2, 4);
    auto& wolf = shown_monster(1, target(k.flags, k.life), 1, 1, 7);
    auto& boar = shown_monster(2, target(0x01), 4, 0, 7);
    int32_t x1, y1, z1, x2, y2, z2, dx, dy, dz;
    Get_participant_centre(at(wolf), &x1, &y1, &z1);
    Get_participant_centre(at(boar), &x2, &y2, &z2);
    ASSERT_GT(Get_movement_vector(x1, y1, z1, x2, y2, z2, &dx, &dy, &dz, 1200), 0);
    g_bursts.clear();
    g_watch = &watch_bursts;
    cast(&Cast_spell_3_3, 100, ann, square_bit(wolf) | square_bit(boar), 3, 3, TARGET_KIND_OCCUPIED);
    EXPECT_TRUE(g_bursts.count({x1 + dx, y1 + dy, z1 + dz - 500, 100}));
    EXPECT_EQ(Effects_of("damage").size(), k.flags ? 2u : 1u);
}
// Not affected (no flag), killed by the damage, and neither.
INSTANTIATE_TEST_SUITE_P(FirstTargets, BoltHops,
                         testing::Values(HopCase{0x00, 60}, HopCase{0x01, 1}, HopCase{0x01, 60}));

// A pass whose last frame ran no tick (the view not animated for two
// frames in the middle of the first hop) moves nothing, adds no burst and
// makes no row: the trail, the rows and the hits are those of a run
// without the stall.
TEST_F(BeamHaloBoltOrbs, APassOfNoTicksMovesNothing) {
    auto& ann = party_at(1, caster(), 2, 4);
    auto& wolf = shown_monster(1, target(0x01), 1, 1, 7);
    auto& boar = shown_monster(2, target(0x01), 4, 0, 7);
    struct Run {
        std::set<Burst> bursts;
        int rows;
        std::vector<EffectCall> hits;
        uint32_t frames;
    };
    const auto run = [&](uint32_t stall_after) {
        Recorded_draws = {};
        Recorded_effects.clear();
        Frame_steps.clear();
        g_bursts.clear();
        g_watch = [&] {
            watch_bursts();
            if (Frames_completed() == stall_after) Combat_scene_animated = 0;
            if (Frames_completed() == stall_after + 2) Combat_scene_animated = 1;
        };
        seed(9);
        Script_ticks({ONES50, ONES50, ONES50, ONES50});
        cast(&Cast_spell_3_3, 100, ann, square_bit(wolf) | square_bit(boar), 3, 3, TARGET_KIND_OCCUPIED);
        std::vector<EffectCall> hits = Effects_of("damage");
        for (EffectCall& h : hits) h.frame = 0;
        return Run{g_bursts, ranges(-3000, 3000), hits, Frames_completed()};
    };
    const Run plain = run(0);
    settle();
    const Run stalled = run(5);
    EXPECT_GT(+stalled.frames, +plain.frames);  // the stall ran
    EXPECT_TRUE(stalled.bursts == plain.bursts);
    EXPECT_EQ(+stalled.rows, +plain.rows);
    EXPECT_EQ(stalled.hits, plain.hits);
}

// A target on the hop's start point (the caster on itself) is hit at once:
// no frame, no row and no burst before the damage.
TEST_F(BeamHaloBoltOrbs, AHopOfNoStepsHitsAtOnce) {
    auto& ann = party_at(1, caster(50, 50, 0, 0), 2, 4);
    g_bursts.clear();
    g_watch = &watch_bursts;
    cast(&Cast_spell_3_3, 60, ann, square_bit(ann), 3, 3, TARGET_KIND_OCCUPIED);
    ASSERT_EQ(Effects_of("damage").size(), 1u);
    EXPECT_EQ(Effects_of("damage")[0].frame, 0u);
    EXPECT_EQ(ranges(-3000, 3000), 0);
    EXPECT_TRUE(g_bursts.empty());
}

// ---- Circling orbs ----------------------------------------------------------------------------

// Strength 1, 50 and 100 give 3, 4 and 5 orbs with three tail pieces each,
// 3, 5 and 8 fragments and 1, 16 and 33 points of damage; nothing showing
// graphics 36 is left.
struct OrbCase {
    uint16_t strength;
    size_t orbs;
    int fragments;
    uint32_t damage;
};
class OrbStrength : public BeamHaloBoltOrbs, public testing::WithParamInterface<OrbCase> {};
TEST_P(OrbStrength, TheOrbsScaleByStrength) {
    const OrbCase k = GetParam();
    {
        auto& ann = party_at(1, caster(), 2, 4);
        auto& wolf = shown_monster(1, target(0x01, 200), 3, 1, 7);
        size_t most = 0;
        g_watch = [&] { most = std::max(most, showing(loaded(36)).size()); };
        seed(6);
        cast(&Cast_spell_3_2, k.strength, ann, square_bit(wolf), 3, 2, TARGET_KIND_OCCUPIED);
        EXPECT_EQ(most, k.orbs * 4);
        EXPECT_EQ(ranges(-15, 15), +k.fragments);
        EXPECT_EQ(Effects_of("damage").at(0).args, (std::vector<uint32_t>{at(wolf), k.damage}));
        EXPECT_TRUE(showing(loaded(36)).empty());
        EXPECT_EQ((std::vector<uint16_t>{Recorded_sounds.at(0).sample, Recorded_sounds.at(1).sample}),
                  (std::vector<uint16_t>{234, 235}));
        settle();
        EXPECT_EQ(Alive_comobs().size(), 2u);
        EXPECT_EQ(End_battle(), "");
    }
}
INSTANTIATE_TEST_SUITE_P(Strengths, OrbStrength,
                         testing::Values(OrbCase{1, 3, 3, 1}, OrbCase{50, 4, 5, 16}, OrbCase{100, 5, 8, 33}));

// With 4 orbs the circling phases are 0, 22, 45 and 67 (Y 23 later); a
// party target's third of its height is 1666, where the fragments start.
TEST_F(BeamHaloBoltOrbs, PhasesAndThePartyTargetsThird) {
    auto& ann = party_at(1, caster(), 2, 4);
    auto& bea = party_at(2, caster(200), 3, 4);
    std::vector<uint16_t> phases;
    std::vector<int32_t> fragment_y;
    g_watch = [&] {
        if (phases.empty())
            for (const Behaviour& b : Behaviour_pool)
                if (b.COMOB && b.Handler == Game_RoutineId(&Behave_oscillate))
                    phases.push_back(Behaviour_state<OscillateState>(Game_ToGame(&b))->Step);
        if (fragment_y.empty())
            for (uint32_t c : showing(Particle_graphics[2]))
                if (COMOB_at(c)->Size_X == 150) fragment_y.push_back(+COMOB_at(c)->Y);
    };
    seed(2);
    Script_ticks({0});  // the first frame runs no update: the phases as set
    cast(&Cast_spell_3_2, 50, ann, square_bit(bea), 3, 2, TARGET_KIND_OCCUPIED);
    EXPECT_EQ(phases, (std::vector<uint16_t>{0, 23, 22, 45, 45, 68, 67, 90}));
    int32_t x, y, z;
    Get_participant_centre(at(bea), &x, &y, &z);
    std::vector<int32_t> want;
    for (const RangeCall& r : Recorded_draws.ranges)
        if (r.a == -10 && r.b == 10) want.push_back(y + 1666 + 100 * r.result);
    ASSERT_EQ(want.size(), 5u);
    std::sort(fragment_y.begin(), fragment_y.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(fragment_y, want);
}

}  // namespace

namespace {

// A pool that runs out while the orbs are made (an orb, a tail piece, a
// circling or a trailing behaviour) ends the spell before the damage; the
// error entry is dropped and nothing that shows graphics 36 outlives their
// release.
struct OrbFault {
    ComobPoolCall call;
    int n;
};
class OrbFaults : public BeamHaloBoltOrbs, public testing::WithParamInterface<OrbFault> {};
TEST_P(OrbFaults, ACappedPoolLeavesNothingShowingTheOrbs) {
    auto& ann = party_at(1, caster(), 2, 4);
    auto& wolf = shown_monster(1, target(0x01), 3, 1, 7);
    const std::vector<uint32_t> before = Alive_comobs();
    Fail_pool_call(GetParam().call, GetParam().n);
    cast(&Cast_spell_3_2, 50, ann, square_bit(wolf), 3, 2, TARGET_KIND_OCCUPIED);
    EXPECT_TRUE(Effects_of("damage").empty());
    EXPECT_TRUE(Game_errors().empty());
    EXPECT_EQ(Alive_comobs(), before);
    EXPECT_EQ(End_battle(), "");
}
INSTANTIATE_TEST_SUITE_P(
    Calls, OrbFaults,
    testing::Values(OrbFault{COMOB_CALL_ADD, 1}, OrbFault{COMOB_CALL_ADD, 2}, OrbFault{COMOB_CALL_ADD, 9},
                    OrbFault{COMOB_CALL_ADD_BEHAVIOUR, 1}, OrbFault{COMOB_CALL_ADD_BEHAVIOUR, 2},
                    OrbFault{COMOB_CALL_ADD_BEHAVIOUR, 3}, OrbFault{COMOB_CALL_ADD_BEHAVIOUR, 10}));

// Golden frames: a seeded cast at 1, 3, 0 and 15 ticks a frame draws the
// same pictures frame by frame (read back from the screen).
TEST_F(BeamHaloBoltOrbs, CirclingOrbsGoldenFrames) {
    auto& ann = party_at(1, caster(), 2, 4);
    auto& wolf = shown_monster(1, target(0x01, 200), 3, 1, 7);
    seed(21);
    Script_ticks({1, 3, 0, 15, 1, 1, 3, 0, 15, 1, 1, 3, 0, 15, 1, 1, 3, 0, 15, 1, 1, 3, 0, 15});
    cast(&Cast_spell_3_2, 70, ann, square_bit(wolf), 3, 2, TARGET_KIND_OCCUPIED);
    uint64_t folded = 1469598103934665603ull;
    for (uint64_t h : Frame_hashes) folded = (folded ^ h) * 1099511628211ull;
    EXPECT_EQ(Frame_hashes.size(), 156u);
    EXPECT_EQ(folded, 482625171370291887ull);
    EXPECT_GT(std::set<uint64_t>(Frame_hashes.begin(), Frame_hashes.end()).size(), 20u);
}

// ---- Frames that never reach the combat screen ------------------------------------------------

// A frame that does not reach the animated combat screen ends a spell's
// loop, as it ends Wait_combat_ticks: from the frame after the one in which
// the case's moment has come (a sound heard, a draw made), no frame reaches
// it, and the spell is over within a few frames with its effect on the
// target, whose sprite, if still shown, is as it was before the spell, the
// scene's tint, if any, cleared and nothing of the spell left showing but
// what it keeps. The same holds for a monster's show that waits for its
// animation (a close attack, a casting), which only the animated combat
// screen steps.
// (A spell that waits for ticks is let go after 100 frames, so that the
// test ends.)
template <uint16_t SAMPLE>
bool heard() {
    return std::any_of(Recorded_sounds.begin(), Recorded_sounds.end(),
                       [](const SoundCall& s) { return s.sample == SAMPLE; });
}
template <int32_t A, int32_t B>
bool drawn() {
    return std::any_of(Recorded_draws.ranges.begin(), Recorded_draws.ranges.end(),
                       [](const RangeCall& r) { return r.kind == 1 && r.a == A && r.b == B; });
}
bool at_once() { return true; }
bool killed() { return !Effects_of("kill").empty(); }
// Not a spell: the monster on the first target square shows its attack or
// casting (the real show: the fixture records the show table's calls),
// waiting for its animation as the round's shows do.
template <ShowEventHandler* SHOW>
void monster_show(uint16_t) {
    for (int s = 0; s < COMBAT_SQUARES; s++)
        if (SpellRequest.Target_squares >> s & 1) {
            SHOW(Participant_address(*Square_occupant(s)), 0);
            return;
        }
}
struct StallCase {
    const char* name;
    SpellHandler* handler;
    uint16_t spell_class, spell;
    bool (*come)();      // the moment after which no frame reaches the screen
    const char* effect;  // recorded on the target, or ""
    uint8_t flags = 0x01;
    int kept = 0;  // COMOBs the spell adds to the scene for good (a taken monster: -2)
    // The monster has a close attack (1) and a casting (3) animation, and its
    // sprite must stand as before also in its frame and depth.
    bool animated = false;
};
void PrintTo(const StallCase& k, std::ostream* os) { *os << k.name; }
class NeverReached : public BeamHaloBoltOrbs, public testing::WithParamInterface<StallCase> {};
TEST_P(NeverReached, AFrameThatNeverReachesTheCombatScreenEndsTheLoop) {
    const StallCase& k = GetParam();
    auto& ann = party_at(1, caster(), 2, 4);
    const Record record = k.animated ? monster(200, 40, {{1, {1, 0, 1}}, {3, {0, 1, 0, 1}}}).u8(14, k.flags)
                                     : target(k.flags, 200);
    auto& wolf = shown_monster(1, record, 3, 1, 7);
    const COMOB sprite = *COMOB_at(wolf.comob);
    const std::vector<uint32_t> before = Alive_comobs();
    constexpr uint32_t LET_GO = 100;
    uint32_t stalled_at = 0;
    g_watch = [&] {
        if (!stalled_at && k.come()) {
            stalled_at = Frames_completed();
            Combat_scene_animated = 0;
        }
        if (stalled_at && Frames_completed() == stalled_at + LET_GO) Combat_scene_animated = 1;
    };
    seed(4);
    cast(k.handler, 100, ann, square_bit(wolf), k.spell_class, k.spell, TARGET_KIND_OCCUPIED);
    const uint32_t stalled_frames = Frames_completed() - stalled_at;
    g_watch = nullptr;
    Combat_scene_animated = 1;
    ASSERT_NE(stalled_at, 0u) << k.name;
    EXPECT_LT(stalled_frames, 10u) << k.name;
    if (*k.effect) {
        EXPECT_EQ(Effects_of(k.effect).size(), 1u) << k.name;
    }
    if (wolf.comob) {
        const COMOB& c = *COMOB_at(wolf.comob);
        EXPECT_EQ(std::tie(c.Size_X, c.Size_Y, c.Draw_mode), std::tie(sprite.Size_X, sprite.Size_Y, sprite.Draw_mode))
            << k.name;
        if (k.animated) {
            EXPECT_EQ(std::tie(c.Frame, c.Z), std::tie(sprite.Frame, sprite.Z)) << k.name;
            EXPECT_EQ(+wolf.animation, NO_ANIMATION) << k.name;
        }
    }
    const std::vector<EffectCall> tints = Effects_of("palette");
    if (!tints.empty()) {
        EXPECT_EQ(tints.back().args.back(), 0u) << k.name;  // the tint cleared
    }
    EXPECT_TRUE(Game_errors().empty()) << k.name;
    settle();
    EXPECT_EQ(Alive_comobs().size(), before.size() + k.kept) << k.name;
    EXPECT_EQ(End_battle(), "") << k.name;
}
INSTANTIATE_TEST_SUITE_P(
    Loops, NeverReached,
    testing::Values(StallCase{"CoveringSpritesGrowth", &Cast_spell_0_1, 0, 1, heard<203>, "condition", 0x01, 2},
                    StallCase{"HaloPulse", &Cast_spell_2_8, 2, 8, heard<230>, ""},
                    StallCase{"OrbsPlunge", &Cast_spell_3_2, 3, 2, heard<234>, "damage"},
                    StallCase{"LiftingBeamDescent", &Cast_spell_2_2, 2, 2, at_once, "kill", 0x04, -2},
                    StallCase{"LiftingBeamLift", &Cast_spell_2_2, 2, 2, drawn<40, 60>, "kill", 0x04, -2},
                    StallCase{"GatheredOrbGrowth", &Cast_spell_3_1, 3, 1, heard<233>, "damage"},
                    StallCase{"WideningPillarWidening", &Cast_spell_0_10, 0, 10, heard<213>, "temporary"},
                    StallCase{"WideningPillarNarrowing", &Cast_spell_0_10, 0, 10, heard<214>, "temporary"},
                    StallCase{"PillarGroupWidening", &Cast_spell_0_11, 0, 11, heard<213>, "temporary"},
                    StallCase{"PillarGroupNarrowing", &Cast_spell_0_11, 0, 11, heard<214>, "temporary"},
                    StallCase{"MovingTargetSparkle", &Cast_spell_1_4, 1, 4, heard<215>, ""},
                    StallCase{"MovingTargetVanish", &Cast_spell_1_4, 1, 4, heard<226>, ""},
                    StallCase{"MovingTargetAppear", &Cast_spell_1_4, 1, 4, heard<210>, ""},
                    StallCase{"VortexOpening", &Cast_spell_1_9, 1, 9, heard<266>, "kill", 0x01, -2},
                    StallCase{"VortexTrembling", &Cast_spell_1_9, 1, 9, heard<267>, "kill", 0x01, -2},
                    StallCase{"VortexClosing", &Cast_spell_1_9, 1, 9, killed, "kill", 0x01, -2},
                    StallCase{"LifeDrainFlight", &Cast_spell_3_11, 3, 11, heard<206>, "damage"},
                    StallCase{"PointDrainFlight", &Cast_spell_3_12, 3, 12, heard<206>, ""},
                    StallCase{"GlitterBuildUp", &Cast_spell_0_6, 0, 6, heard<209>, "damage", 0x01, 1},
                    StallCase{"PartyExitTwinkling", &Cast_spell_1_6, 1, 6, at_once, "condition"},
                    StallCase{"RevealingWall", &Cast_spell_0_5, 0, 5, heard<208>, ""},
                    StallCase{"GlowingLayersPhases", &Cast_spell_0_13, 0, 13, heard<215>, "condition"},
                    StallCase{"GlowingSpriteCovering", &Cast_spell_0_20, 0, 20, drawn<12, 15>, "damage"},
                    StallCase{"GlowingSpriteRelease", &Cast_spell_0_20, 0, 20, heard<223>, "damage"},
                    StallCase{"BouncingStorm", &Cast_spell_3_5, 3, 5, heard<261>, "damage"},
                    StallCase{"MonsterCloseAttack", &monster_show<&Show_monster_close_attack>, 0, 0, at_once, "", 0x01, 0, true},
                    StallCase{"MonsterCasting", &monster_show<&Show_monster_casting>, 0, 0, at_once, "", 0x01, 0, true}),
    [](const testing::TestParamInfo<StallCase>& i) { return std::string(i.param.name); });

}  // namespace
