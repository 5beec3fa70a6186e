// The travelling column (class 3 spell 4), the whirling columns (class 3
// spell 6) and the disintegrating kill (class 3 spell 14) on the spell
// sandbox.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <vector>

#include "spells/spell_frame.h"
#include "src/combat/behaviours.h"
#include "src/combat/combat_view.h"
#include "src/combat/comshow.h"
#include "src/combat/effect_builders.h"
#include "src/combat/effect_emitters.h"
#include "src/combat/shared_effects.h"
#include "src/game.h"
#include "src/magic_targets.h"
#include "src/spell_handlers.h"
#include "src/ui/colours.h"
#include "tests/spells/watched_sandbox.h"
#include "zk/mem.h"

namespace {

using namespace spell_sandbox;
using combat_test::attribute_at;

class Columns : public WatchedSandbox {
protected:
    void SetUp() override {
        WatchedSandbox::SetUp();
        detail_ = Combat_detail_level;
    }
    void TearDown() override {
        Combat_detail_level = detail_;
        on_frame = nullptr;
        if (hits_shown_) std::memcpy(CombatShowEventTable, shows_, sizeof shows_);
        WatchedSandbox::TearDown();
    }
    // The sandbox's shows only note their calls; here a hit shows for this
    // many ticks, as the game's splash does, and the spell waits for it.
    void show_hits_for(int32_t ticks) {
        std::memcpy(shows_, CombatShowEventTable, sizeof shows_);
        hits_shown_ = true;
        hit_ticks_ = ticks;
        for (auto& row : CombatShowEventTable) row[SHOW_HIT] = [](uint32_t, uint32_t) { Wait_combat_ticks(hit_ticks_); };
    }
    void watch() override {
        if (on_frame) on_frame();
    }
    std::function<void()> on_frame;

    // A monster the spells reach, with this resistance.
    static Record target(uint16_t life = 200, uint16_t resistance = 0) {
        return beast(life).u16(attribute_at(6), resistance);
    }
    // The Random_in_range calls with these bounds.
    static int ranges(int32_t a, int32_t b) {
        return int(std::count_if(Recorded_draws.ranges.begin(), Recorded_draws.ranges.end(),
                                 [&](const RangeCall& r) { return r.kind == 1 && r.a == a && r.b == b; }));
    }
    // The loads of combat graphics n so far, and the handle of the last.
    static int loads(uint16_t n) {
        return int(std::count_if(Recorded_loads.begin(), Recorded_loads.end(), [&](const LoadCall& l) {
            return l.file_type == EFFECT_GRAPHICS_FILE_TYPE && l.subfile == n;
        }));
    }
    static uint32_t loaded(uint16_t n) {
        uint32_t handle = 0;
        for (const LoadCall& l : Recorded_loads)
            if (l.file_type == EFFECT_GRAPHICS_FILE_TYPE && l.subfile == n) handle = l.handle;
        return handle;
    }
    // The COMOBs in use that show the handle in the draw mode.
    static std::vector<uint32_t> showing(uint32_t graphics, uint16_t mode) {
        std::vector<uint32_t> out;
        for (uint32_t c : Alive_comobs())
            if (graphics && COMOB_at(c)->Graphics == graphics && COMOB_at(c)->Draw_mode == mode) out.push_back(c);
        return out;
    }
    static const COMOB* first_showing(uint32_t graphics, uint16_t mode) {
        const auto all = showing(graphics, mode);
        return all.empty() ? nullptr : COMOB_at(all.front());
    }
    struct Point {
        int32_t x, y, z;
    };
    static Point centre(const CombatParticipant& p) {
        Point c;
        Get_participant_centre(at(p), &c.x, &c.y, &c.z);
        return c;
    }
    // The record a COMOB had taken is taken again by a stranger (the
    // records before it taken and given back on the way): its address.
    static uint32_t retake(uint32_t record) {
        std::vector<uint32_t> taken;
        uint32_t c = 0;
        while ((c = Add_COMOB()) && c != record) taken.push_back(c);
        for (uint32_t t : taken) Delete_COMOB(t);
        return c;
    }
    static inline int32_t hit_ticks_ = 0;
    ShowEventHandler* shows_[DISPLAY_KIND_COUNT][SHOW_EVENT_COUNT] = {};
    bool hits_shown_ = false;
    uint16_t detail_ = 3;

    std::vector<uint16_t> samples() const {
        std::vector<uint16_t> out;
        for (const SoundCall& s : Recorded_sounds)
            if (s.sample != 268) out.push_back(s.sample);  // the hits' own
        return out;
    }
};

// ---- Travelling column ------------------------------------------------------------------------

// Strength 1, 5, 6 and 100 (no resistance: all of it gets through): a
// column 81, 89, 90 and 260 percent wide, 175 high, with a head of 97,
// 106, 108 and 312 and halos 120, 80 and 40 points larger just behind it
// through three tables; damage 1, 1, 2 and 36. Sound 239 first, 235 at the
// strike; the flash on the base runs its 8 ticks to 50 percent light blue
// and back; nothing of the spell is left and every load is given back.
struct ColumnCase {
    uint16_t strength;
    uint16_t width, head;
    uint32_t damage;
};
class ColumnStrength : public Columns, public testing::WithParamInterface<ColumnCase> {};
TEST_P(ColumnStrength, WidthHeadHalosAndDamage) {
    const ColumnCase k = GetParam();
    auto& wolf = shown_monster(1, target(), 3, 1, 7);
    const std::vector<uint32_t> before = Alive_comobs();
    std::vector<COMOB> base, head, halos;
    on_frame = [&] {
        if (!base.empty()) return;
        for (uint32_t c : showing(loaded(55), 7)) base.push_back(*COMOB_at(c));
        for (uint32_t c : showing(loaded(36), 0)) head.push_back(*COMOB_at(c));
        for (uint32_t c : showing(loaded(36), 3)) halos.push_back(*COMOB_at(c));
    };
    seed(5);
    cast(&Cast_spell_3_4, k.strength, *caster_, square_bit(wolf), 3, 4, TARGET_KIND_OCCUPIED);
    ASSERT_EQ(base.size(), 1u);
    ASSERT_EQ(head.size(), 1u);
    EXPECT_EQ(+base[0].Size_X, k.width);
    EXPECT_EQ(+base[0].Size_Y, 175);
    EXPECT_EQ(+base[0].Hotspot_Y, 100);
    EXPECT_EQ(+head[0].Size_X, k.head);
    EXPECT_EQ(+head[0].Size_Y, k.head);
    ASSERT_EQ(halos.size(), 3u);
    std::set<uint32_t> tables;
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(+halos[size_t(i)].Size_X, k.head + 120 - 40 * i);
        EXPECT_EQ(+halos[size_t(i)].Z - +head[0].Z, 3 + 2 * i);
        tables.insert(+halos[size_t(i)].Colour_table);
    }
    EXPECT_EQ(tables.size(), 3u);
    EXPECT_EQ(Effects_of("damage").at(0).args, (std::vector<uint32_t>{at(wolf), k.damage}));
    EXPECT_EQ(samples(), (std::vector<uint16_t>{239, 235}));
    std::vector<uint32_t> flash;
    for (const EffectCall& e : Effects_of("palette")) {
        if (e.args[5]) {
            EXPECT_EQ((std::vector<uint32_t>(e.args.begin(), e.args.begin() + 5)),
                      (std::vector<uint32_t>{0, 192, 160, 160, 255}));
        }
        flash.push_back(e.args[5]);
    }
    EXPECT_EQ(flash, (std::vector<uint32_t>{0, 12, 25, 37, 50, 37, 25, 12, 0}));
    settle();
    EXPECT_EQ(Alive_comobs(), before);
    EXPECT_TRUE(Game_errors().empty());
    EXPECT_EQ(End_battle(), "");
}
INSTANTIATE_TEST_SUITE_P(Strengths, ColumnStrength,
                         testing::Values(ColumnCase{1, 81, 97, 1}, ColumnCase{5, 89, 106, 1},
                                         ColumnCase{6, 90, 108, 2}, ColumnCase{100, 260, 312, 36}));

// The first frames show the column at the left edge and the first
// target's depth, less 16000 for a party member; from the first tick on it
// stands at the target's depth (the ticks of a frame run after it shows).
struct StartCase {
    bool party;
    int32_t offset;
};
class ColumnStart : public Columns, public testing::WithParamInterface<StartCase> {};
TEST_P(ColumnStart, TheFirstFrameAtTheStartDepth) {
    auto& wolf = shown_monster(1, target(), 3, 1, 7);
    auto& bea = party_at(2, caster(), 4, 4);
    const CombatParticipant& first = GetParam().party ? bea : wolf;
    const Point c = centre(first);
    std::vector<COMOB> bases, heads;
    on_frame = [&] {
        if (bases.size() == 3) return;
        if (const COMOB* b = first_showing(loaded(55), 7)) bases.push_back(*b);
        if (const COMOB* h = first_showing(loaded(36), 0)) heads.push_back(*h);
    };
    Script_ticks({0, 1, 1});
    cast(&Cast_spell_3_4, 50, *caster_, square_bit(first), 3, 4, TARGET_KIND_OCCUPIED);
    ASSERT_EQ(bases.size(), 3u);
    ASSERT_EQ(heads.size(), 3u);
    EXPECT_EQ(+bases[0].X, -19200);
    EXPECT_EQ(+bases[0].Y, 0);
    EXPECT_EQ(+bases[0].Z, c.z + GetParam().offset);
    EXPECT_EQ(+heads[0].X, -19200);
    EXPECT_EQ(+heads[0].Y, 16000);
    EXPECT_EQ(+heads[0].Z, c.z + GetParam().offset);
    // The second frame ran the first tick; it shows after it.
    EXPECT_EQ(+bases[1].Z, +bases[0].Z);
    EXPECT_EQ(+bases[2].Z, c.z);
    EXPECT_EQ(+heads[2].Z, c.z);
    EXPECT_EQ(+heads[2].X, +bases[2].X);
}
INSTANTIATE_TEST_SUITE_P(FirstTargets, ColumnStart, testing::Values(StartCase{false, 0}, StartCase{true, -16000}));

// The first leg runs along X only, from the left edge at the target's own
// height and depth, (X + 19200) / 300 steps: at one tick a frame it takes
// that many frames, the base stepping by the leg's step each, and the
// strike stands where the leg ended, at the target's Y and Z.
TEST_F(Columns, TheFirstLegRunsAlongXOnly) {
    auto& wolf = shown_monster(1, target(), 4, 1, 7);
    const Point c = centre(wolf);
    int32_t dx, dy, dz;
    const int32_t steps = Get_movement_vector(-19200, c.y, c.z, c.x, c.y, c.z, &dx, &dy, &dz, 300);
    ASSERT_EQ(steps, (c.x + 19200) / 300);
    std::vector<int32_t> xs;
    std::vector<COMOB> strikes;
    on_frame = [&] {
        if (!Effects_of("damage").empty()) return;
        if (const COMOB* b = first_showing(loaded(55), 7)) xs.push_back(b->X);
    };
    // The strike is drawn in the first frame of the damage display.
    const auto watch_strike = [&] {
        if (strikes.empty())
            if (const COMOB* s = first_showing(loaded(33), 8)) strikes.push_back(*s);
    };
    on_frame = [&, f = on_frame] {
        f();
        watch_strike();
    };
    show_hits_for(4);
    Script_ticks({SPELL_TICKS_100(1)});
    cast(&Cast_spell_3_4, 50, *caster_, square_bit(wolf), 3, 4, TARGET_KIND_OCCUPIED);
    ASSERT_EQ(Effects_of("damage").size(), 1u);
    EXPECT_EQ(Effects_of("damage")[0].frame, uint32_t(steps));
    ASSERT_EQ(xs.size(), size_t(steps));
    for (int32_t k = 0; k < steps; k++) EXPECT_EQ(xs[size_t(k)], -19200 + k * dx) << k;
    ASSERT_EQ(strikes.size(), 1u);
    EXPECT_EQ(+strikes[0].X, -19200 + steps * dx);
    EXPECT_EQ(+strikes[0].Y, c.y);
    EXPECT_EQ(+strikes[0].Z, c.z);
}

// At 3 ticks a frame the column moves three steps a frame and leaves 3
// ground effects and 12 sparks behind it per frame.
TEST_F(Columns, ThreeTicksAFrameMoveThreeStepsWithTheirDustAndSparks) {
    auto& wolf = shown_monster(1, target(), 5, 1, 7);
    const Point c = centre(wolf);
    int32_t dx, dy, dz;
    const int32_t steps = Get_movement_vector(-19200, c.y, c.z, c.x, c.y, c.z, &dx, &dy, &dz, 300);
    struct Seen {
        int32_t x;
        int dust, sparks;
    };
    std::vector<Seen> seen;
    on_frame = [&] {
        if (!Effects_of("damage").empty()) return;
        if (const COMOB* b = first_showing(loaded(55), 7)) seen.push_back({b->X, loads(37), ranges(40, 60)});
    };
    Script_ticks({SPELL_TICKS_100(3)});
    cast(&Cast_spell_3_4, 50, *caster_, square_bit(wolf), 3, 4, TARGET_KIND_OCCUPIED);
    ASSERT_EQ(seen.size(), size_t((steps + 2) / 3));
    for (size_t k = 1; k < seen.size(); k++) {
        EXPECT_EQ(seen[k].x - seen[k - 1].x, 3 * dx) << k;
        EXPECT_EQ(seen[k].dust - seen[k - 1].dust, 3) << k;
        EXPECT_EQ(seen[k].sparks - seen[k - 1].sparks, 12) << k;
    }
}

// Two targets with the same centre: the second leg has no step, so the
// second strike follows the first without a frame between them (the
// sandbox's hits show nothing: only the column could run frames).
TEST_F(Columns, TwoTargetsAtOneCentreAreStruckInOneFrame) {
    auto& wolf = shown_monster(1, target(), 3, 1, 7);
    auto& boar = shown_monster(2, target(), 4, 1, 7);
    COMOB& w = *COMOB_at(wolf.comob);
    COMOB& b = *COMOB_at(boar.comob);
    b.X = w.X, b.Y = w.Y, b.Z = w.Z;
    ASSERT_EQ(centre(wolf).x, centre(boar).x);
    cast(&Cast_spell_3_4, 50, *caster_, square_bit(wolf) | square_bit(boar), 3, 4, TARGET_KIND_OCCUPIED);
    const auto hits = Effects_of("damage");
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].args[0], at(wolf));
    EXPECT_EQ(hits[1].args[0], at(boar));
    EXPECT_GT(hits[0].frame, 0u);
    EXPECT_EQ(hits[1].frame, hits[0].frame);
    EXPECT_EQ(samples(), (std::vector<uint16_t>{239, 235, 235}));
}

// Every target resisting: the column still travels to each, the closing
// runs, but no strike, flash, sound 235 or damage.
TEST_F(Columns, ResistedTargetsAreVisitedButNotStruck) {
    auto& wolf = shown_monster(1, target(200, 100), 1, 1, 7);
    auto& boar = shown_monster(2, target(200, 100), 4, 2, 7);
    const std::vector<uint32_t> before = Alive_comobs();
    const Point second = centre(boar);
    int32_t last_x = 0;
    int strikes = 0;
    on_frame = [&] {
        if (const COMOB* b = first_showing(loaded(55), 7)) last_x = b->X;
        strikes += !showing(loaded(33), 8).empty();
    };
    Script_ticks({SPELL_TICKS_100(1), SPELL_TICKS_100(1)});
    cast(&Cast_spell_3_4, 60, *caster_, square_bit(wolf) | square_bit(boar), 3, 4, TARGET_KIND_OCCUPIED);
    EXPECT_LT(std::abs(last_x - second.x), 300);
    EXPECT_EQ(strikes, 0);
    EXPECT_TRUE(Effects_of("damage").empty());
    EXPECT_TRUE(Effects_of("palette").empty());
    EXPECT_EQ(samples(), std::vector<uint16_t>{239});
    settle();
    EXPECT_EQ(Alive_comobs(), before);
    EXPECT_EQ(End_battle(), "");
}

// A strike that has shrunk away during the damage display, its record then
// taken by another COMOB, is not deleted again: the stranger stays.
TEST_F(Columns, AStrikeGoneBeforeItsEndIsNotDeletedAgain) {
    auto& wolf = shown_monster(1, target(), 3, 1, 7);
    uint32_t strike = 0, stranger = 0;
    on_frame = [&] {
        if (!strike)
            if (const auto s = showing(loaded(33), 8); !s.empty()) strike = s.front();
        if (strike && !stranger && !(COMOB_at(strike)->Flags & COMOB_IN_USE)) stranger = retake(strike);
    };
    show_hits_for(20);
    Script_ticks({SPELL_TICKS_100(1)});
    cast(&Cast_spell_3_4, 50, *caster_, square_bit(wolf), 3, 4, TARGET_KIND_OCCUPIED);
    ASSERT_NE(strike, 0u);
    ASSERT_EQ(stranger, strike);
    EXPECT_TRUE(COMOB_at(stranger)->Flags & COMOB_IN_USE);
    Delete_COMOB(stranger);
}

// A pool that refuses the head, the base, the strike or one of its two
// behaviours ends the spell at once: the error entry dropped, nothing of it
// left in the scene, every load and table given back, no damage after the
// refusal. A halo the pool refuses is left out (the others show in the
// frames of the closing). The target stands at the left edge: the column
// reaches it without a step, so no frame runs before the strike.
struct ColumnFault {
    ComobPoolCall call;
    int n;
    bool hit;
    size_t halos;
};
class ColumnFaults : public Columns, public testing::WithParamInterface<ColumnFault> {};
TEST_P(ColumnFaults, ARefusalEndsTheSpellCleanly) {
    const ColumnFault k = GetParam();
    auto& wolf = shown_monster(1, target(), 0, 1, 7);
    COMOB_at(wolf.comob)->X = -19200;
    const std::vector<uint32_t> before = Alive_comobs();
    size_t halos = 0;
    Fail_pool_call(k.call, k.n);
    on_frame = [&] { halos = std::max(halos, showing(loaded(36), 3).size()); };
    cast(&Cast_spell_3_4, 50, *caster_, square_bit(wolf), 3, 4, TARGET_KIND_OCCUPIED);
    EXPECT_EQ(Effects_of("damage").size(), k.hit ? 1u : 0u);
    EXPECT_EQ(halos, k.halos);
    EXPECT_TRUE(Game_errors().empty());
    settle();
    EXPECT_EQ(Alive_comobs(), before);
    EXPECT_EQ(End_battle(), "");
}
INSTANTIATE_TEST_SUITE_P(
    Calls, ColumnFaults,
    testing::Values(ColumnFault{COMOB_CALL_ADD, 1, false, 0}, ColumnFault{COMOB_CALL_DUPLICATE, 2, true, 2},
                    ColumnFault{COMOB_CALL_ADD, 5, false, 0}, ColumnFault{COMOB_CALL_ADD, 6, false, 0},
                    ColumnFault{COMOB_CALL_ADD_BEHAVIOUR, 1, false, 0},
                    ColumnFault{COMOB_CALL_ADD_BEHAVIOUR, 2, false, 0}));

// ---- Whirling columns -------------------------------------------------------------------------

// Strength 1, 4, 5, 50 and 100 (all of it gets through): 2, 2, 2, 4 and 6
// columns 50, 52, 52, 75 and 100 percent wide, 175 high, each with a head
// of 60, 62, 62, 90 and 120 and two halos 120 and 80 larger (detail 5), and
// as many loads of graphics 55 and three times as many of 36 while they
// stand; damage 1, 1, 2, 20 and 40. Afterwards only the hidden flash host is
// left and every load of the columns, heads and halos is given back.
struct WhirlCase {
    uint16_t strength;
    size_t columns;
    uint16_t width, head;
    uint32_t damage;
};
class WhirlStrength : public Columns, public testing::WithParamInterface<WhirlCase> {};
TEST_P(WhirlStrength, ColumnsHeadsHalosAndDamage) {
    const WhirlCase k = GetParam();
    auto& wolf = shown_monster(1, target(), 3, 1, 7);
    std::vector<uint32_t> before = Alive_comobs();
    Combat_detail_level = 5;
    std::vector<COMOB> columns, heads, halos;
    int column_loads = 0, head_loads = 0;
    on_frame = [&] {
        if (!columns.empty()) return;
        for (uint32_t c : showing(loaded(55), 8)) columns.push_back(*COMOB_at(c));
        for (uint32_t c : showing(loaded(36), 0)) heads.push_back(*COMOB_at(c));
        for (uint32_t c : showing(loaded(36), 3)) halos.push_back(*COMOB_at(c));
        column_loads = Game_ToHostAs<MemoryHandle>(loaded(55))->loads;
        head_loads = Game_ToHostAs<MemoryHandle>(loaded(36))->loads;
    };
    seed(8);
    cast(&Cast_spell_3_6, k.strength, *caster_, square_bit(wolf), 3, 6, TARGET_KIND_OCCUPIED);
    ASSERT_EQ(columns.size(), k.columns);
    for (const COMOB& c : columns) {
        EXPECT_EQ(+c.Size_X, k.width);
        EXPECT_EQ(+c.Size_Y, 175);
        EXPECT_TRUE(+c.Owned & OWNED_GRAPHICS);
    }
    ASSERT_EQ(heads.size(), k.columns);
    for (const COMOB& h : heads) EXPECT_EQ(+h.Size_X, k.head);
    ASSERT_EQ(halos.size(), 2 * k.columns);
    std::multiset<uint16_t> sizes;
    for (const COMOB& h : halos) sizes.insert(+h.Size_X);
    EXPECT_EQ(sizes.count(uint16_t(k.head + 120)), k.columns);
    EXPECT_EQ(sizes.count(uint16_t(k.head + 80)), k.columns);
    EXPECT_EQ(column_loads, int(k.columns));
    EXPECT_EQ(head_loads, int(3 * k.columns));
    EXPECT_EQ(Effects_of("damage").at(0).args, (std::vector<uint32_t>{at(wolf), k.damage}));
    EXPECT_EQ(samples(), (std::vector<uint16_t>{239, 235}));
    // The heads' and halos' loads are all given back; once the dust and the
    // sparks have run out the host, hidden, is all that is left.
    EXPECT_EQ(MEM_GetBlockSize(loaded(36)), 0u);
    EXPECT_EQ(MEM_GetBlockSize(loaded(55)), 0u);
    settle();
    const std::vector<uint32_t> after = Alive_comobs();
    ASSERT_EQ(after.size(), before.size() + 1);
    for (uint32_t c : after)
        if (std::find(before.begin(), before.end(), c) == before.end()) {
            EXPECT_TRUE(COMOB_at(c)->Flags & COMOB_HIDDEN);
        }
    EXPECT_TRUE(Game_errors().empty());
    EXPECT_EQ(End_battle(), "");
}
INSTANTIATE_TEST_SUITE_P(Strengths, WhirlStrength,
                         testing::Values(WhirlCase{1, 2, 50, 60, 1}, WhirlCase{4, 2, 52, 62, 1},
                                         WhirlCase{5, 2, 52, 62, 2}, WhirlCase{50, 4, 75, 90, 20},
                                         WhirlCase{100, 6, 100, 120, 40}));

// What each detail level builds per column: 1 the column alone, 2 a head,
// 3 dust, 4 sparks, 5 two halos; the strikes and damage are the same at
// every level.
struct DetailCase {
    uint16_t detail;
    size_t heads, dust, sparks, halos;
};
class WhirlDetail : public Columns, public testing::WithParamInterface<DetailCase> {};
TEST_P(WhirlDetail, EachLevelBuildsItsObjects) {
    const DetailCase k = GetParam();
    auto& wolf = shown_monster(1, target(), 3, 1, 7);
    Combat_detail_level = k.detail;
    const auto count = [](BehaviourHandler* h) {
        return size_t(std::count_if(std::begin(Behaviour_pool), std::end(Behaviour_pool),
                                    [&](const Behaviour& b) { return b.COMOB && b.Handler == Game_RoutineId(h); }));
    };
    size_t columns = 0, heads = 0, halos = 0, dust = 0, sparks = 0;
    on_frame = [&] {
        if (columns) return;
        columns = showing(loaded(55), 8).size();
        heads = showing(loaded(36), 0).size();
        halos = showing(loaded(36), 3).size();
        dust = count(&Behave_emit_ground_effects);
        sparks = count(&Behave_emit_sparks);
    };
    cast(&Cast_spell_3_6, 50, *caster_, square_bit(wolf), 3, 6, TARGET_KIND_OCCUPIED);
    EXPECT_EQ(columns, 4u);
    EXPECT_EQ(heads, 4 * k.heads);
    EXPECT_EQ(dust, 4 * k.dust);
    EXPECT_EQ(sparks, 4 * k.sparks);
    EXPECT_EQ(halos, 4 * k.halos);
    EXPECT_EQ(Effects_of("damage").at(0).args, (std::vector<uint32_t>{at(wolf), 20}));
    EXPECT_EQ(End_battle(), "");
}
INSTANTIATE_TEST_SUITE_P(Levels, WhirlDetail,
                         testing::Values(DetailCase{1, 0, 0, 0, 0}, DetailCase{2, 1, 0, 0, 0},
                                         DetailCase{3, 1, 1, 0, 0}, DetailCase{4, 1, 1, 1, 0},
                                         DetailCase{5, 1, 1, 1, 2}));

// The columns stand at (0, 0, Z0) before their first tick, Z0 0 for a
// monster first and -11000 for a party member; each draws its X sway's
// amplitude and growth, then its depth sway's, and starts at phase 90 k / n
// in X and 23 later in depth.
struct WhirlStartCase {
    bool party;
    int32_t z0;
};
class WhirlStart : public Columns, public testing::WithParamInterface<WhirlStartCase> {};
TEST_P(WhirlStart, TheColumnsStartSpreadOverTheLoop) {
    auto& wolf = shown_monster(1, target(), 3, 1, 7);
    auto& bea = party_at(2, caster(), 4, 4);
    const CombatParticipant& first = GetParam().party ? bea : wolf;
    Combat_detail_level = 1;
    std::vector<COMOB> columns;
    std::vector<OscillateThenDeleteState> sways;
    on_frame = [&] {
        if (!columns.empty()) return;
        for (uint32_t c : showing(loaded(55), 8)) columns.push_back(*COMOB_at(c));
        for (const Behaviour& b : Behaviour_pool)
            if (b.COMOB && b.Handler == Game_RoutineId(&Behave_oscillate_then_delete))
                sways.push_back(*Behaviour_state<OscillateThenDeleteState>(Game_ToGame(&b)));
    };
    seed(3);
    Script_ticks({0});
    cast(&Cast_spell_3_6, 50, *caster_, square_bit(first), 3, 6, TARGET_KIND_OCCUPIED);
    ASSERT_EQ(columns.size(), 4u);
    for (const COMOB& c : columns) EXPECT_EQ(std::vector<int32_t>({+c.X, +c.Y, +c.Z}), std::vector<int32_t>({0, 0, GetParam().z0}));
    std::vector<RangeCall> drawn;
    for (const RangeCall& r : Recorded_draws.ranges)
        if (r.kind == 1 && (r.a == 25 || r.a == 15) && r.b == 75) drawn.push_back(r);
    ASSERT_EQ(drawn.size(), 16u);
    ASSERT_EQ(sways.size(), 8u);
    for (size_t i = 0; i < 8; i++) {
        EXPECT_EQ(drawn[2 * i].a, 25);
        EXPECT_EQ(+sways[i].Wave.Amplitude, 100 * drawn[2 * i].result);
        EXPECT_EQ(+sways[i].Amplitude_change, drawn[2 * i + 1].result);
        EXPECT_EQ(+sways[i].End_amplitude, 19200);
        EXPECT_EQ(+sways[i].Wave.Period, 90);
        EXPECT_EQ(+sways[i].Wave.Property, i % 2 ? 2 : 0);
        EXPECT_EQ(+sways[i].Wave.Step, 90 * (i / 2) / 4 + (i % 2 ? 23 : 0));
    }
}
INSTANTIATE_TEST_SUITE_P(FirstTargets, WhirlStart,
                         testing::Values(WhirlStartCase{false, 0}, WhirlStartCase{true, -11000}));

// Every target resisting: the columns, sound 239 and the closing still run,
// without a strike, flash, sound 235 or damage.
TEST_F(Columns, ResistedTargetsAreNotStruckByTheWhirl) {
    auto& wolf = shown_monster(1, target(200, 100), 1, 1, 7);
    auto& boar = shown_monster(2, target(200, 100), 4, 2, 7);
    size_t columns = 0;
    on_frame = [&] { columns = std::max(columns, showing(loaded(55), 8).size()); };
    cast(&Cast_spell_3_6, 60, *caster_, square_bit(wolf) | square_bit(boar), 3, 6, TARGET_KIND_OCCUPIED);
    EXPECT_EQ(columns, 4u);
    EXPECT_EQ(loads(33), 0);
    EXPECT_TRUE(Effects_of("damage").empty());
    EXPECT_TRUE(Effects_of("palette").empty());
    EXPECT_EQ(samples(), std::vector<uint16_t>{239});
    EXPECT_EQ(ranges(5, 40), 4);
    EXPECT_EQ(End_battle(), "");
}

// A column whose sway ended it during a long damage display, its record
// then taken by another COMOB, gets no lifetime from the closing: the
// stranger is left alone and only the other columns draw theirs.
TEST_F(Columns, AColumnGoneBeforeTheClosingIsSkipped) {
    auto& wolf = shown_monster(1, target(), 3, 1, 7);
    Combat_detail_level = 5;
    uint32_t stranger = 0;
    on_frame = [&] {
        if (stranger || Effects_of("damage").empty()) return;
        const auto columns = showing(loaded(55), 8);
        const uint32_t column = columns.front();
        Delete_COMOB(column);  // as its sway does past 19200
        stranger = retake(column);
    };
    show_hits_for(6);
    cast(&Cast_spell_3_6, 50, *caster_, square_bit(wolf), 3, 6, TARGET_KIND_OCCUPIED);
    ASSERT_NE(stranger, 0u);
    EXPECT_TRUE(COMOB_at(stranger)->Flags & COMOB_IN_USE);
    EXPECT_EQ(+COMOB_at(stranger)->Lifetime, 0);
    EXPECT_EQ(ranges(5, 40), 3);
    EXPECT_TRUE(showing(loaded(36), 3).empty());
    Delete_COMOB(stranger);
    EXPECT_EQ(End_battle(), "");
}

// A refusal while the columns are built or a target is struck ends the
// spell: the entry dropped, nothing left that shows the tables, every load
// given back by the battle's end, no damage after it. The flash host, the
// second column, the first column's first sway (the column deleted with
// it), a halo's follow, the strike, its shrinking and the flash; graphics
// 55 that cannot be loaded. A halo the pool refuses is only left out.
// Strength 1 and detail 5: 2 columns of 4 COMOBs and 7 behaviours each.
struct WhirlFault {
    ComobPoolCall call;
    int n;
    uint16_t subfile;  // a sub-file that cannot be loaded instead
    bool hit;
    size_t columns;  // standing right after the spell
};
class WhirlFaults : public Columns, public testing::WithParamInterface<WhirlFault> {};
TEST_P(WhirlFaults, ARefusalEndsTheWhirl) {
    const WhirlFault k = GetParam();
    auto& wolf = shown_monster(1, target(), 3, 1, 7);
    Combat_detail_level = 5;
    if (k.subfile) Fail_subfile(EFFECT_GRAPHICS_FILE_TYPE, k.subfile);
    else Fail_pool_call(k.call, k.n);
    cast(&Cast_spell_3_6, 1, *caster_, square_bit(wolf), 3, 6, TARGET_KIND_OCCUPIED);
    EXPECT_EQ(Effects_of("damage").size(), k.hit ? 1u : 0u);
    EXPECT_TRUE(Game_errors().empty());
    EXPECT_EQ(showing(loaded(55), 8).size(), k.columns);
    EXPECT_TRUE(showing(loaded(36), 3).empty());
    EXPECT_EQ(End_battle(), "");
}
INSTANTIATE_TEST_SUITE_P(
    Calls, WhirlFaults,
    testing::Values(WhirlFault{COMOB_CALL_ADD, 1, 0, false, 0}, WhirlFault{COMOB_CALL_ADD, 6, 0, false, 1},
                    WhirlFault{COMOB_CALL_ADD_BEHAVIOUR, 1, 0, false, 0},
                    WhirlFault{COMOB_CALL_ADD_BEHAVIOUR, 6, 0, false, 1},
                    WhirlFault{COMOB_CALL_DUPLICATE, 1, 0, true, 0}, WhirlFault{COMOB_CALL_ADD, 10, 0, false, 2},
                    WhirlFault{COMOB_CALL_ADD_BEHAVIOUR, 15, 0, false, 2},
                    WhirlFault{COMOB_CALL_ADD_BEHAVIOUR, 16, 0, false, 2},
                    WhirlFault{COMOB_CALL_ADD, 0, 55, false, 0}));

// Target kind 4 over empty squares alone collects only 0 entries: the
// columns' spells end at once, loading and showing nothing.
TEST_F(Columns, OnlyEmptySquaresCollectedShowNothing) {
    const std::vector<uint32_t> before = Alive_comobs();
    for (SpellHandler* entry : {&Cast_spell_3_4, &Cast_spell_3_6}) {
        cast(entry, 50, *caster_, 1u << 3 | 1u << 8, 3, 4, TARGET_KIND_EVERY_SQUARE);
        EXPECT_EQ(Spell_target_count, 2);
    }
    EXPECT_EQ(loads(55) + loads(36) + loads(33), 0);
    EXPECT_TRUE(Recorded_sounds.empty());
    EXPECT_EQ(Alive_comobs(), before);
    EXPECT_EQ(End_battle(), "");
}

// ---- Disintegrating kill ----------------------------------------------------------------------

class Disintegration : public Columns {
protected:
    // Colours the break-up can see: a pixel of a black palette makes no
    // particle.
    void SetUp() override {
        Columns::SetUp();
        palette_ = Current_palette;
        for (int c = 1; c < 256; c++)
            for (int i = 0; i < 3; i++) Current_palette.colours[c][i] = uint8_t(40 + (c * (i + 3)) % 200);
    }
    void TearDown() override {
        Current_palette = palette_;
        Columns::TearDown();
    }
    PaletteRecord palette_ = {};

    // The sparks made so far: each draws its start in three pairs of ranges.
    static int streamed() {
        return int(std::count_if(Recorded_draws.ranges.begin(), Recorded_draws.ranges.end(),
                                 [](const RangeCall& r) { return r.kind == 2; })) /
               3;
    }
    // The blended copies of a monster's picture.
    static size_t ghosts(uint32_t picture) {
        size_t n = 0;
        for (uint32_t c : Alive_comobs())
            if (c != picture && COMOB_at(c)->Draw_mode == 8 && COMOB_at(c)->Graphics == COMOB_at(picture)->Graphics)
                n++;
        return n;
    }
    static uint32_t sound_frame(uint16_t sample) {
        for (const SoundCall& s : Recorded_sounds)
            if (s.sample == sample) return s.frame;
        return 0;
    }
};

// Strength 1, 50 and 100 stream batches of 8, 12 and 16 sparks. A batch
// comes whenever the batch timer is found below 0 and adds 4 to it: with
// one tick a frame the timer is found at -1, 3, 2, 1, 0, -1 (a batch every
// 4 frames), with two at -2, 2, 0, -2 (every second frame).
struct StreamCase {
    uint16_t strength;
    uint16_t ticks;
    int n, every;
};
class StreamBatches : public Disintegration, public testing::WithParamInterface<StreamCase> {};
TEST_P(StreamBatches, BatchSizeAndRhythm) {
    const StreamCase k = GetParam();
    auto& wolf = shown_monster(1, target(), 3, 1, 7);
    std::vector<std::pair<uint32_t, int>> batches;  // frame, sparks
    int seen = 0;
    on_frame = [&] {
        if (Frames_completed() > 60) return;
        if (streamed() != seen) batches.push_back({Frames_completed(), streamed() - seen});
        seen = streamed();
    };
    if (k.ticks == 1) Script_ticks({SPELL_TICKS_100(1)});
    else Script_ticks({SPELL_TICKS_100(2)});
    cast(&Cast_spell_3_14, k.strength, *caster_, square_bit(wolf), 3, 14, TARGET_KIND_OCCUPIED);
    ASSERT_GT(batches.size(), 5u);
    for (size_t i = 0; i < batches.size(); i++) {
        EXPECT_EQ(batches[i].second, k.n) << i;
        if (i) {
            EXPECT_EQ(batches[i].first - batches[i - 1].first, uint32_t(k.every)) << i;
        }
    }
}
INSTANTIATE_TEST_SUITE_P(Strengths, StreamBatches,
                         testing::Values(StreamCase{1, 1, 8, 4}, StreamCase{50, 2, 12, 2},
                                         StreamCase{100, 1, 16, 4}));

// A monster the strength gets through to: three ghosts build up over it,
// go newest first (two within the 12 ticks at one tick a frame), sound 263
// after the streams and 264 at the break-up; its picture is removed through
// the frame (+30 is 0), the palette flashes pale blue, and it is killed
// last. Nothing showing graphics 24 is left, every load is given back.
TEST_F(Disintegration, AMonsterBreaksUpAndIsKilledAfterTheGhosts) {
    auto& wolf = shown_monster(1, target(), 3, 1, 7);
    const uint32_t picture = wolf.comob;
    std::vector<uint32_t> made, gone;
    std::vector<uint32_t> last;
    on_frame = [&] {
        if (!wolf.comob) return;
        std::vector<uint32_t> now;
        for (uint32_t c : Alive_comobs())
            if (c != picture && COMOB_at(c)->Draw_mode == 8 && COMOB_at(c)->Graphics == COMOB_at(picture)->Graphics)
                now.push_back(c);
        for (uint32_t c : now)
            if (std::find(last.begin(), last.end(), c) == last.end()) made.push_back(c);
        for (uint32_t c : last)
            if (std::find(now.begin(), now.end(), c) == now.end()) gone.push_back(c);
        last = now;
    };
    Script_ticks({SPELL_TICKS_100(1), SPELL_TICKS_100(1), SPELL_TICKS_100(1), SPELL_TICKS_100(1),
                  SPELL_TICKS_100(1), SPELL_TICKS_100(1)});
    cast(&Cast_spell_3_14, 50, *caster_, square_bit(wolf), 3, 14, TARGET_KIND_OCCUPIED);
    ASSERT_EQ(made.size(), 3u);
    ASSERT_EQ(gone.size(), 2u);
    EXPECT_EQ(gone[0], made[2]);
    EXPECT_EQ(gone[1], made[1]);
    EXPECT_EQ(samples(), (std::vector<uint16_t>{263, 264}));
    EXPECT_GT(ranges(96, 180), 10);  // the particles fell
    const auto kills = Effects_of("kill");
    ASSERT_EQ(kills.size(), 1u);
    EXPECT_EQ(kills[0].args, std::vector<uint32_t>{at(wolf)});
    EXPECT_GT(kills[0].frame, sound_frame(264));
    EXPECT_EQ(uint32_t(wolf.comob), 0u);
    EXPECT_TRUE(Effects_of("damage").empty());
    std::vector<uint32_t> flash;
    for (const EffectCall& e : Effects_of("palette"))
        if (e.args[5]) {
            EXPECT_EQ((std::vector<uint32_t>(e.args.begin() + 2, e.args.begin() + 5)),
                      (std::vector<uint32_t>{160, 160, 200}));
            flash.push_back(e.args[5]);
        }
    EXPECT_EQ(*std::max_element(flash.begin(), flash.end()), 60u);
    EXPECT_TRUE(showing(loaded(24), 7).empty());
    EXPECT_TRUE(showing(loaded(24), 8).empty());
    EXPECT_TRUE(Game_errors().empty());
    EXPECT_EQ(End_battle(), "");
}

// A party member the strength gets through to is killed right after the
// ghosts' phase (it has none): no break-up, no flash, no sound 264.
TEST_F(Disintegration, APartyMemberIsKilledWithoutTheBreakUp) {
    auto& bea = party_at(2, caster(), 4, 4);
    cast(&Cast_spell_3_14, 100, *caster_, square_bit(bea), 3, 14, TARGET_KIND_OCCUPIED);
    EXPECT_EQ(Effects_of("kill").size(), 1u);
    EXPECT_EQ(Effects_of("kill").at(0).args, std::vector<uint32_t>{at(bea)});
    EXPECT_EQ(samples(), std::vector<uint16_t>{263});
    EXPECT_TRUE(Effects_of("palette").empty());
    EXPECT_EQ(End_battle(), "");
}

// Character flag bit 7 spares a monster whatever the strength (it has no
// resistance: only the flag stops the spell); the streams and ghosts have
// shown all the same.
TEST_F(Disintegration, FlagBit7SparesAMonster) {
    auto& wolf = shown_monster(1, target().u8(combat_test::kCharacterFlags, 0x81), 3, 1, 7);
    cast(&Cast_spell_3_14, 100, *caster_, square_bit(wolf), 3, 14, TARGET_KIND_OCCUPIED);
    EXPECT_TRUE(Effects_of("kill").empty());
    EXPECT_NE(uint32_t(wolf.comob), 0u);
    EXPECT_GT(streamed(), 0);
    EXPECT_EQ(samples(), std::vector<uint16_t>{263});
    EXPECT_EQ(End_battle(), "");
}

// A picture that yields no particles (an empty frame): the trembling and
// falling move nothing, yet the picture goes (+30 is 0) and the monster is
// killed after the 80 ticks of trembling and the 180 of the fall.
TEST_F(Disintegration, NoParticlesStillKillsAfterTheWait) {
    auto& wolf = shown_monster(1, target(), 3, 1, EMPTY_FRAME_GRAPHIC);
    Script_ticks({SPELL_TICKS_100(1), SPELL_TICKS_100(1), SPELL_TICKS_100(1), SPELL_TICKS_100(1),
                  SPELL_TICKS_100(1), SPELL_TICKS_100(1)});
    cast(&Cast_spell_3_14, 50, *caster_, square_bit(wolf), 3, 14, TARGET_KIND_OCCUPIED);
    ASSERT_EQ(Effects_of("kill").size(), 1u);
    EXPECT_EQ(Effects_of("kill")[0].frame - sound_frame(264), 80u + 180u);
    EXPECT_EQ(ranges(-30, 30), 0);
    EXPECT_EQ(uint32_t(wolf.comob), 0u);
    EXPECT_EQ(End_battle(), "");
}

// A refusal while the sparks stream in ends the routine without the kill;
// so does a refused flash or a falling particle's image; a falling
// particle whose bounce is refused leaves the rest as they are and the kill
// comes. The entry is dropped and nothing showing graphics 24, or about to
// leave an image of it, outlives its release. Armed: right after the
// ghosts' phase, so that the break-up's behaviours are counted from 1.
struct KillFault {
    ComobPoolCall call;
    int n;
    bool after_ghosts;
    bool killed;
};
class KillFaults : public Disintegration, public testing::WithParamInterface<KillFault> {};
TEST_P(KillFaults, ARefusalLeavesNothingOfGraphics24) {
    const KillFault k = GetParam();
    auto& wolf = shown_monster(1, target(), 3, 1, 7);
    bool armed = !k.after_ghosts;
    if (armed) Fail_pool_call(k.call, k.n);
    on_frame = [&] {
        if (!armed && !Recorded_sounds.empty() && wolf.comob && ghosts(wolf.comob) == 1) {
            armed = true;
            Fail_pool_call(k.call, k.n);
        }
    };
    cast(&Cast_spell_3_14, 50, *caster_, square_bit(wolf), 3, 14, TARGET_KIND_OCCUPIED);
    ASSERT_TRUE(armed);
    EXPECT_EQ(Effects_of("kill").size(), k.killed ? 1u : 0u);
    EXPECT_TRUE(Game_errors().empty());
    const uint32_t images = Game_RoutineId(&Behave_leave_afterimages);
    for (const Behaviour& b : Behaviour_pool)
        if (b.COMOB && b.Handler == images) {
            EXPECT_NE(+reinterpret_cast<const LeaveAfterimagesState*>(+b.State)->Copy_graphics, loaded(24));
        }
    for (uint32_t c : Alive_comobs()) EXPECT_NE(+COMOB_at(c)->Graphics, loaded(24));
    EXPECT_EQ(End_battle(), "");
}
INSTANTIATE_TEST_SUITE_P(Calls, KillFaults,
                         testing::Values(KillFault{COMOB_CALL_ADD, 1, false, false},
                                         KillFault{COMOB_CALL_ADD, 30, false, false},
                                         KillFault{COMOB_CALL_ADD_BEHAVIOUR, 1, false, false},
                                         KillFault{COMOB_CALL_ADD_BEHAVIOUR, 1, true, false},
                                         KillFault{COMOB_CALL_ADD_BEHAVIOUR, 2, true, true},
                                         KillFault{COMOB_CALL_ADD_BEHAVIOUR, 3, true, false}));

// Golden frames: a seeded cast at 1, 3, 0, 15 and 2 ticks a frame draws the
// same pictures frame by frame (read back from the screen).
TEST_F(Disintegration, GoldenFrames) {
    auto& wolf = shown_monster(1, target(), 3, 1, 7);
    seed(14);
    Script_ticks({1, 3, 0, 15, 2, 1, 3, 0, 15, 2, 1, 3, 0, 15, 2, 1, 3, 0, 15, 2, 1, 3, 0, 15, 2,
                  1, 3, 0, 15, 2, 1, 3, 0, 15, 2, 1, 3, 0, 15, 2, 1, 3, 0, 15, 2, 1, 3, 0, 15, 2});
    cast(&Cast_spell_3_14, 70, *caster_, square_bit(wolf), 3, 14, TARGET_KIND_OCCUPIED);
    uint64_t folded = 1469598103934665603ull;
    for (uint64_t h : Frame_hashes) folded = (folded ^ h) * 1099511628211ull;
    EXPECT_EQ(Frame_hashes.size(), 854u);
    EXPECT_EQ(folded, 14243750511561816103ull);
    EXPECT_GT(std::set<uint64_t>(Frame_hashes.begin(), Frame_hashes.end()).size(), 20u);
    EXPECT_EQ(Effects_of("kill").size(), 1u);
}

}  // namespace
