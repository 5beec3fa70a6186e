// Class 0 spell 13 on the sandbox: the glowing layers' sizes through the
// phases at 1 and 15 ticks a frame, the party member without layers, the
// glint countdown that restarts on a miss, and the pool failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "spells/spell_frame.h"
#include "src/combat/effect_builders.h"
#include "src/spell_handlers.h"
#include "tests/spells/watched_sandbox.h"

namespace {

using namespace spell_sandbox;
using namespace combat_test;

// The three layers' X and Y sizes after a frame.
struct LayerSizes {
    std::array<int, 3> x, y;
};

// The jitter draws (r1, r2) in order.
std::vector<std::pair<int, int>> jitters() {
    std::vector<int> r;
    for (const RangeCall& c : Recorded_draws.ranges)
        if (c.kind == 1 && c.a == -1 && c.b == 1) r.push_back(c.result);
    std::vector<std::pair<int, int>> out;
    for (size_t i = 0; i + 1 < r.size(); i += 2) out.emplace_back(r[i], r[i + 1]);
    return out;
}

class GlowingLayers : public WatchedSandbox {
protected:
    void watch() override {
        size_t glints = 0;
        for (const COMOB& c : COMOB_pool)
            if ((c.Flags & COMOB_IN_USE) && c.Graphics == Effect_graphics[0] && c.Lifetime > 0 && c.Lifetime <= 20)
                glints++;
        glints_seen_ = std::max(glints_seen_, glints);
        if (arm_ && !armed_)
            for (const RangeCall& r : Recorded_draws.ranges)
                if (r.kind == 1 && r.a == 30 && r.b == 40) {
                    arm_();
                    armed_ = true;
                    break;
                }
        // From the frame after the sound (the layers come just after it).
        if (!Played(215)) return;
        // Blended copies of a sprite (motes and sparks are blended too, but
        // drawn with particle graphics).
        size_t copies = 0;
        for (const COMOB& c : COMOB_pool)
            if ((c.Flags & COMOB_IN_USE) && c.Draw_mode == 8 &&
                std::find(std::begin(Particle_graphics), std::end(Particle_graphics), +c.Graphics) ==
                    std::end(Particle_graphics))
                copies++;
        copies_seen_ = std::max(copies_seen_, copies);
        if (!captured_) {
            for (int i = 0; i < 3; i++) layers_[i] = Make_COMOB_ref(Layer_list[i]);
            captured_ = true;
        }
        LayerSizes row{};
        for (int i = 0; i < 3; i++) {
            const uint32_t c = Get_live_COMOB(layers_[i]);
            if (!c) return;
            row.x[i] = COMOB_at(c)->Size_X;
            row.y[i] = COMOB_at(c)->Size_Y;
        }
        rows_.push_back(row);
    }
    CombatParticipant& beast_at(uint16_t column, uint16_t row, uint8_t graphics = 7, uint16_t n = 1) {
        return shown_monster(n, beast(30), column, row, graphics);
    }
    void cast_on(const CombatParticipant& target, uint16_t strength = 100) {
        cast(&Cast_spell_0_13, strength, *caster_, square_bit(target), 0, 13, TARGET_KIND_OCCUPIED);
    }
    // The calls of Random_in_range(left, right) of the glint attempts.
    static size_t glint_attempts(int32_t left, int32_t right) {
        return size_t(std::count_if(Recorded_draws.ranges.begin(), Recorded_draws.ranges.end(),
                                    [&](const RangeCall& c) { return c.kind == 1 && c.a == left && c.b == right; }));
    }
    static std::vector<EffectCall> conditions_nine() {
        std::vector<EffectCall> out;
        for (const EffectCall& e : Effects_of("condition"))
            if (e.args.size() == 2 && e.args[1] == 9) out.push_back(e);
        return out;
    }

    std::vector<LayerSizes> rows_;  // from the frame after the layers are made to their end
    COMOBRef layers_[3] = {};
    bool captured_ = false;
    size_t glints_seen_ = 0, copies_seen_ = 0;
    void (*arm_)() = nullptr;  // called at the first frame after the burst
    bool armed_ = false;
};

// Layers of 20 percent over three copies of a 100 percent sprite: 106, 112
// and 118 percent. At 15 ticks a frame: F 120-106 grows 14, F 105-91 reaches
// the references (F 95 sets them), four jitters at F 90, 75, 60 and 45 (the
// value at the frame's start; B gains 10 once a frame), then F 39-31 and
// 30-16 shrink by 9 and 15 towards the target's 100.
TEST_F(GlowingLayers, LayerSizesFollowThePhasesAtFifteenTicks) {
    CombatParticipant& target = beast_at(3, 1);
    seed(3);
    Script_ticks({SPELL_TICKS_100(15)});
    cast_on(target);
    const auto j = jitters();
    ASSERT_EQ(j.size(), 4u);
    const int ref[3] = {106, 112, 118};
    auto held = [&](int i, int k, bool y) {
        int v = ref[i];
        for (int n = 0; n < k; n++) v = std::clamp(v + (y ? j[n].second : j[n].first), ref[i] - 10, ref[i] + 10);
        return v;
    };
    auto shrunk = [](int v, int n) { return v > 100 ? std::max(100, v - n) : v; };
    std::vector<LayerSizes> want;
    want.push_back({{100, 100, 100}, {100, 100, 100}});
    want.push_back({{106, 112, 114}, {106, 112, 114}});
    want.push_back({{106, 112, 118}, {106, 112, 118}});
    for (int k = 1; k <= 3; k++)
        want.push_back({{held(0, k, false), held(1, k, false), held(2, k, false)},
                        {held(0, k, true), held(1, k, true), held(2, k, true)}});
    for (int n : {9, 24}) {
        LayerSizes r{};
        for (int i = 0; i < 3; i++) r.x[i] = shrunk(held(i, 4, false), n), r.y[i] = shrunk(held(i, 4, true), n);
        want.push_back(r);
    }
    // The last step gives them lifetime 1: the next frame's update ends them.
    ASSERT_EQ(rows_.size(), want.size());
    for (size_t k = 0; k < want.size(); k++) {
        EXPECT_EQ(rows_[k].x, want[k].x) << "frame " << k;
        EXPECT_EQ(rows_[k].y, want[k].y) << "frame " << k;
    }
    EXPECT_EQ(conditions_nine().size(), 1u);
    EXPECT_EQ(copies_seen_, 3u);
    EXPECT_TRUE(Game_errors().empty());
    settle();
    EXPECT_EQ(Alive_comobs().size(), 2u) << "the monster and its shadow";
}

// At one tick a frame: the swell adds 1 a tick from F 119 until each layer
// reaches its reference, F 95 sets them exactly, the jitter keeps them
// within 10 of it, and the shrink brings every one back to the target.
TEST_F(GlowingLayers, LayerSizesFollowThePhasesAtOneTick) {
    CombatParticipant& target = beast_at(3, 1);
    seed(4);
    Script_ticks({SPELL_TICKS_100(1), SPELL_TICKS_100(1), SPELL_TICKS_100(1)});
    cast_on(target);
    const int ref[3] = {106, 112, 118};
    // Frame k follows k ticks of the loop; the 120th tick ends it.
    ASSERT_EQ(rows_.size(), 120u);
    for (int k = 0; k < 120; k++) {
        for (int i = 0; i < 3; i++) {
            SCOPED_TRACE(testing::Message() << "frame " << k << " layer " << i);
            const int x = rows_[size_t(k)].x[i], y = rows_[size_t(k)].y[i];
            if (k <= 24) {
                EXPECT_EQ(x, std::min(100 + std::max(0, k - 1), ref[i]));
                EXPECT_EQ(y, x);
            } else if (k == 25) {
                EXPECT_EQ(x, ref[i]);
                EXPECT_EQ(y, ref[i]);
            } else if (k <= 81) {
                EXPECT_LE(std::abs(x - ref[i]), 10);
                EXPECT_LE(std::abs(y - ref[i]), 10);
            }
        }
    }
    EXPECT_EQ(rows_.back().x, (std::array<int, 3>{100, 100, 100}));
    EXPECT_EQ(rows_.back().y, (std::array<int, 3>{100, 100, 100}));
    EXPECT_FALSE(jitters().empty());
    EXPECT_EQ(conditions_nine().size(), 1u);
}

// A party member has no COMOB: no layers and no glint test, but the mote
// source, the sound, the loop and the condition.
TEST_F(GlowingLayers, PartyMemberGetsTheConditionWithoutLayers) {
    CombatParticipant& member = party_at(2, caster(40, 30), 3, 4);
    seed(5);
    Script_ticks({SPELL_TICKS_100(3), SPELL_TICKS_100(3)});
    cast_on(member);
    EXPECT_EQ(copies_seen_, 0u) << "no layers";
    const auto c = conditions_nine();
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(+c[0].args[0], +member.character_data);
    EXPECT_TRUE(Played(215));
    EXPECT_TRUE(Game_errors().empty());
    settle();
    EXPECT_TRUE(Alive_comobs().empty());
}

// A sprite that no attempt hits gets no glint, yet every attempt restarts
// the countdown: as many attempts as on a sprite that is hit.
TEST_F(GlowingLayers, MissedGlintRestartsTheCountdown) {
    CombatParticipant& seen = beast_at(3, 1);
    CombatParticipant& blank = shown_monster(2, beast(30), 1, 1, EMPTY_FRAME_GRAPHIC);
    auto attempts = [&](const CombatParticipant& target, size_t* glints) {
        int32_t left, top, right, bottom;
        Get_participant_rect(Participant_address(target), &left, &top, &right, &bottom);
        seed(6);
        Script_ticks({SPELL_TICKS_100(1), SPELL_TICKS_100(1), SPELL_TICKS_100(1)});
        Recorded_draws = {};
        glints_seen_ = 0;
        cast_on(target);
        *glints = glints_seen_;
        settle();
        return glint_attempts(left, right);
    };
    size_t hit_glints = 0, missed_glints = 0;
    const size_t on_sprite = attempts(seen, &hit_glints);
    const size_t on_nothing = attempts(blank, &missed_glints);
    EXPECT_GT(on_sprite, 5u);
    EXPECT_EQ(on_nothing, on_sprite);
    EXPECT_GT(hit_glints, 0u);
    EXPECT_EQ(missed_glints, 0u);
    EXPECT_EQ(conditions_nine().size(), 2u);
}

// The mote source or its sway cannot be had: the routine ends there with
// the error stack as it was, no sound 215, no condition, nothing left.
TEST_F(GlowingLayers, PoolFailureEndsWithoutTheCondition) {
    struct Case {
        const char* name;
        void (*arm)();
    };
    CombatParticipant& target = beast_at(3, 1);
    // Armed once the burst has been drawn: the next pool calls are the mote
    // source's.
    for (const Case& c : {Case{"mote source", [] { Fail_pool_call(COMOB_CALL_ADD, 1); }},
                          Case{"sway", [] { Fail_pool_call(COMOB_CALL_ADD_BEHAVIOUR, 2); }}}) {
        SCOPED_TRACE(c.name);
        arm_ = c.arm;
        armed_ = false;
        Recorded_draws = {};
        seed(7);
        cast_on(target);
        arm_ = nullptr;
        EXPECT_TRUE(armed_);
        EXPECT_TRUE(conditions_nine().empty());
        EXPECT_FALSE(Played(215));
        EXPECT_TRUE(Game_errors().empty());
        settle();
        EXPECT_EQ(Alive_comobs().size(), 2u);
    }
}

}  // namespace
