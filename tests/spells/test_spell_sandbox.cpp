// The spell sandbox itself: scripted combat ticks through the real combat
// frame, seeded runs that repeat exactly, the fault seams and the end check.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "src/combat/behaviours.h"
#include "src/combat/combat_view.h"
#include "src/combat/effect_builders.h"
#include "src/combat/effect_math.h"
#include "src/combat/shared_effects.h"
#include "src/data_loaders.h"
#include "src/ui/refresh.h"
#include "src/xftypes.h"
#include "tests/spells/spell_sandbox.h"
#include "zk/mem.h"

namespace {

using namespace spell_sandbox;

class SpellSandbox : public Sandbox {
protected:
    // A monster with its picture on square 9 and a caster in the party row.
    void small_battle() {
        caster_ = &party_at(1, caster(40, 30), 2, 4);
        wolf_ = &shown_monster(1, monster(30), 3, 1, 7);
    }

    // The small effect: a spell missile from the caster to the monster, a
    // spark burst where it lands, then frames until both are over.
    void missile_and_sparks(uint32_t seed_value) {
        seed(seed_value);
        SpellRequest.Caster_participant = at(*caster_);
        int32_t x, y, z;
        Get_participant_centre(at(*wolf_), &x, &y, &z);
        Launch_spell_missile(60, x, y, z);
        Add_spark_burst(x, y, z, 12, 60, 12, 40, 0);
        settle(40);
    }

    CombatParticipant* caster_ = nullptr;
    CombatParticipant* wolf_ = nullptr;
};

// The script's ticks are the real frame's: each reads back as Combat_steps_this_frame,
// a frame of 20 runs 20 COMOB steps but counts 15, and Wait_combat_ticks
// returns after the frame that completes its count (a frame of 0 ticks does not).
TEST_F(SpellSandbox, ScriptedTicksRunTheRealFrame) {
    const uint32_t timer = Add_COMOB();
    COMOB_at(timer)->Lifetime = 60;
    Script_ticks({1, 1, 3, 0, 15, 20});
    for (int k = 0; k < 6; k++) Update_display();
    EXPECT_EQ(Frame_steps, (std::vector<uint16_t>{1, 1, 3, 0, 15, 15}));
    EXPECT_EQ(COMOB_at(timer)->Lifetime, 60 - 40);

    Frame_steps.clear();
    Script_ticks({1, 1, 3, 0, 15});
    Wait_combat_ticks(5);
    EXPECT_EQ(Frames_completed(), 3u);
    Wait_combat_ticks(1);
    EXPECT_EQ(Frames_completed(), 5u);
    EXPECT_EQ(COMOB_at(timer)->Lifetime, 60 - 40 - 20);

    // Unscripted, a frame is one timer tick: three frames a step.
    Frame_steps.clear();
    Wait_combat_ticks(4);
    EXPECT_EQ(Frames_completed(), 12u);
}

// Two runs from one seed record the same draws in the same order, the same
// sounds in the same frames and the same pictures; another seed does not.
TEST_F(SpellSandbox, SeededRunsRepeatExactly) {
    small_battle();
    const std::vector<uint32_t> before = Alive_comobs();
    struct Run {
        std::vector<RawDraw> raw;
        std::vector<RangeCall> ranges;
        std::vector<SoundCall> sounds;
        std::vector<uint64_t> hashes;
    };
    const auto run = [&](uint32_t seed_value) {
        Recorded_draws = {};
        Recorded_sounds.clear();
        Frame_hashes.clear();
        Frame_steps.clear();
        Combat_step_phase = 0;
        Script_ticks({1, 2, 3, 0, 15});
        missile_and_sparks(seed_value);
        EXPECT_EQ(Alive_comobs(), before) << "only the monster and its shadow outlive the effect";
        return Run{Recorded_draws.raw, Recorded_draws.ranges, Recorded_sounds, Frame_hashes};
    };
    const Run first = run(11), second = run(11), other = run(12);

    ASSERT_FALSE(first.raw.empty());
    // 12 sparks: three two-range velocities, a lifetime, a size and a look each.
    EXPECT_GE(first.ranges.size(), 12u * 6);
    EXPECT_EQ(std::count_if(first.ranges.begin(), first.ranges.end(), [](const RangeCall& r) { return r.kind == 2; }),
              12 * 3);
    EXPECT_EQ(first.raw, second.raw);
    EXPECT_EQ(first.ranges, second.ranges);
    EXPECT_EQ(first.sounds, second.sounds);
    EXPECT_EQ(first.hashes, second.hashes);
    EXPECT_NE(first.raw, other.raw);
    EXPECT_NE(first.hashes, other.hashes);

    // The missile's sound, as every spell plays it, before any frame ran.
    ASSERT_EQ(first.sounds.size(), 1u);
    EXPECT_EQ(first.sounds[0], (SoundCall{201, 100, 100, 0, 0, 0}));
    // The pictures change while the effect plays.
    EXPECT_GT(std::set<uint64_t>(first.hashes.begin(), first.hashes.end()).size(), 3u);
    EXPECT_TRUE(Game_errors().empty());
    EXPECT_EQ(End_battle(), "");
}

// Each pool seam fails the n-th call of its kind once, as a full pool does;
// the failing allocation and the refused sub-file fail as the memory
// manager and the loader do.
TEST_F(SpellSandbox, InjectedFaultsFailAsTheRealShortagesDo) {
    const uint32_t holder = Add_COMOB();
    struct Case {
        const char* what;
        ComobPoolCall call;
        int n;
        uint16_t error;
    };
    const Case cases[] = {
        {"the first COMOB", COMOB_CALL_ADD, 1, 12},
        {"the third COMOB", COMOB_CALL_ADD, 3, 12},
        {"a copy", COMOB_CALL_DUPLICATE, 1, 12},
        {"the second behaviour", COMOB_CALL_ADD_BEHAVIOUR, 2, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ERROR_ClearStack();
        Fail_pool_call(c.call, c.n);
        std::vector<uint32_t> got;
        for (int k = 0; k < c.n + 1; k++) {
            if (c.call == COMOB_CALL_ADD) got.push_back(Add_COMOB());
            if (c.call == COMOB_CALL_DUPLICATE) got.push_back(Duplicate_COMOB(holder));
            if (c.call == COMOB_CALL_ADD_BEHAVIOUR)
                got.push_back(Add_behaviour(holder, 0, Game_RoutineId(&Behave_animate_frames)));
        }
        for (int k = 0; k < c.n + 1; k++) EXPECT_EQ(got[k] == 0, k == c.n - 1) << "call " << k + 1;
        ASSERT_EQ(Game_errors().size(), 1u);
        EXPECT_EQ(Game_errors()[0].first, c.error);
    }

    ERROR_ClearStack();
    {
        // Sub-file 20 is not in memory yet (5 would be: the shared graphics).
        const FailingAllocations no_memory(0);
        EXPECT_EQ(Load_subfile(FT_COMBAT_GFX, 20), 0u);
    }
    EXPECT_GT(ERROR_num_errors, 0);

    // A refused missile graphic: the missile gives up silently.
    ERROR_ClearStack();
    small_battle();
    Fail_subfile(FT_COMBAT_GFX, 18);
    EXPECT_EQ(Load_subfile(FT_COMBAT_GFX, 18), 0u);
    ASSERT_EQ(ERROR_num_errors, 1);
    ERROR_ClearStack();
    const size_t alive = Alive_comobs().size();
    SpellRequest.Caster_participant = at(*caster_);
    Launch_spell_missile(50, 0, 0, 0);
    EXPECT_EQ(ERROR_num_errors, 0);
    EXPECT_TRUE(Recorded_sounds.empty());
    EXPECT_EQ(Alive_comobs().size(), alive);
    EXPECT_EQ(Recorded_loads.back().subfile, 18);
    EXPECT_EQ(Recorded_loads.back().handle, 0u);
}

// The end check: a load kept past the battle's end is named; the same
// battle with every load given back is clean, also under the memory stress.
TEST_F(SpellSandbox, EndCheckFindsALeakedLoad) {
    small_battle();
    const uint32_t kept = Load_subfile(FT_COMBAT_GFX, 5);
    ASSERT_NE(kept, 0u);
    EXPECT_NE(End_battle().find("file type 40"), std::string::npos);
    MEM_FreeMemory(kept);
    EXPECT_EQ(MEM_CheckMemory(), 1);
}

TEST_F(SpellSandbox, AnEffectUnderMemoryStressEndsClean) {
    MEM_StressMode = 1;
    small_battle();
    Script_ticks({3, 15, 15});
    missile_and_sparks(5);
    EXPECT_TRUE(Game_errors().empty());
    EXPECT_EQ(End_battle(), "");
}

// The fixture's graphics: sizes, counts and masks as documented, the empty
// frame and the frameless block, read back through the COMOB routines.
TEST_F(SpellSandbox, GraphicsHaveTheirKnownFramesAndMasks) {
    struct Case {
        uint16_t subfile;
        uint16_t frame;
        uint16_t width, height;
    };
    const Case cases[] = {{1, 0, 12, 10}, {1, 1, 14, 11}, {7, 3, 22, 13}, {EMPTY_FRAME_GRAPHIC, 0, 0, 0},
                          {FRAMELESS_GRAPHIC, 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subfile);
        const uint32_t graphics = Load_subfile(FT_COMBAT_GFX, c.subfile);
        ASSERT_NE(graphics, 0u);
        const uint32_t comob = Add_COMOB();
        COMOB_at(comob)->Graphics = graphics;
        COMOB_at(comob)->Frame = c.frame;
        uint16_t w = 99, h = 99;
        Get_COMOB_frame_size(comob, &w, &h);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        const uint32_t pixels = Get_COMOB_frame_pixels(comob);
        EXPECT_EQ(pixels != 0, c.subfile != FRAMELESS_GRAPHIC);
        if (pixels) {
            const uint8_t* p = Game_ToHostAs<uint8_t>(pixels);
            for (uint16_t y = 0; y < h; y++)
                for (uint16_t x = 0; x < w; x++)
                    EXPECT_EQ(p[y * w + x], Graphic_pixel(c.subfile, c.frame, x, y)) << x << "," << y;
            MEM_ReleasePointer(graphics);
        }
        Delete_COMOB(comob);
        MEM_FreeMemory(graphics);
    }
    EXPECT_EQ(Sandbox_graphic(7).frames.size(), 4u);
    EXPECT_TRUE(Opaque_pixel(7, 0, 1, 2));
    EXPECT_FALSE(Opaque_pixel(7, 0, 1, 1));
    EXPECT_EQ(End_battle(), "");
}

}  // namespace
