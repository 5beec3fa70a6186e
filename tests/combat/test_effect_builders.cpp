// The effect builders: what each object looks like and which behaviours it
// carries, the draws in their order, the layers and trails, the shared
// graphics they load and own, and every failure against the error stack.
#include <gtest/gtest.h>

#include <functional>

#include "effect_fixture.h"
#include "platform/clib_rand.h"
#include "src/combat/combat_view.h"
#include "src/gfx_put.h"
#include "src/map/modlist_fixture.h"
#include "src/xld_writer.h"

namespace {

using namespace combat_test;
using namespace behaviour_test;
using namespace effect_test;
using comob_test::In_use;
using modlist_test::FailingAllocations;

// The behaviour entries of a COMOB, in pool order.
std::vector<const Behaviour*> behaviours_of(uint32_t comob) {
    // Entries match on their COMOB field alone and come out by pool index, so an entry attached
    // earlier to a lower slot is b[0]. The spark test relies on this to find the physics entry
    // before the animation entry.
    std::vector<const Behaviour*> out;
    for (const Behaviour& b : Behaviour_pool)
        if (b.COMOB == comob) out.push_back(&b);
    return out;
}
// Reads the raw State bytes as the given type without any check, so State must be the struct that
// the entry's handler works on. Test the handler with runs() first where it is not already
// certain.
template <typename State>
const State& state_of(const Behaviour* b) {
    return *reinterpret_cast<const State*>(b->State);
}
// Handler holds a routine id, not a function pointer, so the expected function goes through
// Game_RoutineId before the two are compared.
bool runs(const Behaviour* b, BehaviourHandler* handler) { return b->Handler == Game_RoutineId(handler); }

// Fixture whose graphics have telling frame counts: Particle_graphics[i] has i + 1 frames, so a
// wrong entry shows up in the frame numbers as well as in the handle.
class Builders : public CombatTest {
protected:
    void SetUp() override {
        CombatTest::SetUp();
        ERROR_ClearStack();
        // The spark test overwrites one of these ranges. Copying the defaults back before each
        // test keeps the expected velocities independent of the order in which the tests run.
        std::memcpy(Spark_velocity_ranges, Default_spark_velocity_ranges, sizeof Spark_velocity_ranges);
        // COMGFX0: sub-file n holds n frames of n x 2 (37 and 54 among them).
        std::vector<xld_writer::Bytes> gfx;
        // The frame count is n % 5 + 1: sub-file 37 gets 37 % 5 + 1 = 3 frames and sub-file 54
        // gets 54 % 5 + 1 = 5. The looks test below expects exactly these counts.
        for (int n = 1; n <= 54; n++) {
            const std::string b = graphics_block(std::vector<Frame>(n % 5 + 1, Frame{uint16_t(n), 2}));
            gfx.emplace_back(b.begin(), b.end());
        }
        put_library("XLDLIBS/COMGFX0.XLD", gfx);
        mount();
        for (int i = 0; i < PARTICLE_GRAPHICS_COUNT; i++)
            Particle_graphics[i] = handle_with(graphics_block(std::vector<Frame>(i + 1, Frame{4, 4})));
        Effect_graphics[0] = handle_with(graphics_block(std::vector<Frame>(3, Frame{4, 4})));
    }
    // The random hook is cleared so that a script or log set up by one test cannot feed the draws
    // of the next one.
    void TearDown() override {
        Game_rand_seam = nullptr;
        ERROR_ClearStack();
        CombatTest::TearDown();
    }
};

TEST_F(Builders, EffectObjectTakesTheLowestCreationBit) {
    // Pairs of creation flags and the draw mode they must give. With several bits set the lowest
    // one decides: 6 is 2 + 4 and gives mode 4 as 2 does, 12 is 4 + 8 and gives mode 7 as 4 does,
    // 15 gives mode 0 as 1 does.
    const std::pair<uint32_t, uint16_t> cases[] = {{0, 0}, {1, 0}, {2, 4}, {4, 7}, {6, 4},
                                                   {8, 8}, {12, 7}, {15, 0}, {16, 0}};
    for (const auto& [flags, mode] : cases) {
        const uint32_t c = Add_effect_COMOB(10, 20, 30, 7, 80, Particle_graphics[2], flags);
        ASSERT_NE(c, 0u);
        const COMOB& r = *COMOB_at(c);
        // The unary plus hands over a promoted copy of the field's value, so neither make_tuple
        // nor the gtest macros bind a reference to the field itself, and byte-sized values print
        // as numbers. The same form is used throughout these tests.
        EXPECT_EQ(+r.Draw_mode, mode) << "flags " << flags;
        EXPECT_EQ(std::make_tuple(+r.X, +r.Y, +r.Z, +r.Lifetime, +r.Size_X, +r.Size_Y, +r.Hotspot_X, +r.Hotspot_Y),
                  std::make_tuple(10, 20, 30, 7, 80, 80, 50, 50));
        // Nr_frames is read from the graphic, 3 for entry 2, and Owned stays 0 because the handle
        // is shared and must outlive the object.
        EXPECT_EQ(std::make_tuple(+r.Graphics, +r.Nr_frames, +r.Frame, +r.Owned),
                  std::make_tuple(Particle_graphics[2], 3, 0, 0));
    }
}

TEST_F(Builders, LayersGrowBehindTheSourceCentredOnIt) {
    // A 10 x 10 frame with its hotspot at the bottom left: rectangle
    // (1000, 1000) - (2000, 0), centre (1500, 500).
    const uint32_t source = Add_COMOB();
    COMOB& s = *COMOB_at(source);
    s.X = 1000, s.Y = 0, s.Z = 300;
    s.Size_X = s.Size_Y = 100;
    s.Hotspot_X = 0, s.Hotspot_Y = 100;
    s.dX = 7;
    s.Graphics = handle_with(graphics_block({{10, 10}}));

    // The rejected arguments: no layers, one more than the 16 that the list holds, and a size of
    // zero. Each returns null before any COMOB is made, which the count of 1 below confirms.
    for (const auto& [count, size] : {std::pair<uint16_t, uint16_t>{0, 40}, {17, 40}, {4, 0}})
        EXPECT_EQ(Create_COMOB_layers(source, count, size, 9, 0), nullptr) << count << " " << size;
    EXPECT_EQ(Create_COMOB_layers(0, 4, 40, 9, 0), nullptr);
    EXPECT_EQ(comobs_in_use(), 1);

    const uint32_t* list = Create_COMOB_layers(source, 4, 40, 9, 0x1F);
    ASSERT_EQ(list, Layer_list);
    for (int k = 0; k < 4; k++) {
        SCOPED_TRACE(k);
        const COMOB& c = *COMOB_at(list[k]);
        // The total growth is split evenly over the layers: 40 / 4 = 10 per layer, so the sizes
        // run 110, 120, 130, 140. Z rises by one per layer, from 301 to 304.
        EXPECT_EQ(std::make_tuple(+c.Size_X, +c.Size_Y, +c.Z), std::make_tuple(110 + 10 * k, 110 + 10 * k, 301 + k));
        // The layers have their hotspot in the middle, so they cannot reuse the source's position
        // (1000, 0). They take the centre of its rectangle instead, or they would sit off to one
        // side.
        EXPECT_EQ(std::make_tuple(+c.X, +c.Y, +c.Hotspot_X, +c.Hotspot_Y), std::make_tuple(1500, 500, 50, 50));
        EXPECT_EQ(std::make_tuple(+c.Draw_mode, +c.Lifetime, +c.dX), std::make_tuple(8, 9, 7));
        const auto b = behaviours_of(list[k]);
        ASSERT_EQ(b.size(), 1u);
        EXPECT_TRUE(runs(b[0], &Behave_follow_master));
        EXPECT_EQ(b[0]->Second_COMOB, source);
        const FollowMasterState& f = state_of<FollowMasterState>(b[0]);
        // The follow state stores differences from the source, not absolute values: 1500 - 1000 =
        // 500 in X, 500 - 0 = 500 in Y, 1 + k in Z, and the extra size of each layer over the
        // source's 100.
        EXPECT_EQ(std::make_tuple(+f.Follow, +f.Offset_X, +f.Offset_Y, +f.Offset_Z, +f.Size_offset_X, +f.Size_offset_Y),
                  std::make_tuple(0x1Fu, 500, 500, 1 + k, 10u + 10 * k, 10u + 10 * k));
    }
    // Without follow bits no behaviour; 16 fill the whole list.
    const uint32_t* full = Create_COMOB_layers(source, 16, 100, 0, 0);
    ASSERT_NE(full, nullptr);
    for (int k = 0; k < 16; k++) EXPECT_TRUE(behaviours_of(full[k]).empty());
    // The step is an integer division, 100 / 16 = 6, so the outermost layer ends at 100 + 96 = 196
    // and not at 200.
    EXPECT_EQ(COMOB_at(full[15])->Size_X, 100 + 16 * 6);
    EXPECT_EQ(comobs_in_use(), 1 + 4 + 16);
}

TEST_F(Builders, TrailOfTwentyMakesFifteenEachFollowingTheOneAhead) {
    const uint32_t source = Add_COMOB();
    COMOB& s = *COMOB_at(source);
    s.X = 100, s.Y = 200, s.Z = 10;
    s.Size_X = 100, s.Size_Y = 80;
    s.Hotspot_X = 30, s.Hotspot_Y = 70;
    s.Graphics = Particle_graphics[1];
    s.Nr_frames = 2, s.Frame = 1, s.dX = 5;
    // The request for 20 copies is cut to 15 rather than refused, unlike the layers, which return
    // null for a count that is too large.
    const uint32_t* list = Create_COMOB_trail(source, 20, -5);
    ASSERT_EQ(list, Trail_list);
    EXPECT_EQ(comobs_in_use(), 16);
    uint32_t previous = source;
    int32_t z = 10;
    for (int i = 0; i < 15; i++) {
        SCOPED_TRACE(i);
        const COMOB& c = *COMOB_at(list[i]);
        // The gap in Z widens by one with each copy: from the source's 10 the copies stand at 11,
        // 13, 16 and so on.
        z += i + 1;
        EXPECT_EQ(std::make_tuple(+c.X, +c.Y, +c.Z, +c.dX), std::make_tuple(100, 200, z, 5));
        // The size step of -5 adds up along the trail. The first copy is 95 x 75 and the fifteenth
        // 25 x 5, so the height is still above zero at the end.
        EXPECT_EQ(std::make_tuple(+c.Size_X, +c.Size_Y), std::make_tuple(95 - 5 * i, 75 - 5 * i));
        EXPECT_EQ(std::make_tuple(+c.Hotspot_X, +c.Hotspot_Y, +c.Graphics, +c.Nr_frames, +c.Frame, +c.Draw_mode),
                  std::make_tuple(30, 70, Particle_graphics[1], 2, 1, 8));
        const auto b = behaviours_of(list[i]);
        ASSERT_EQ(b.size(), 1u);
        EXPECT_TRUE(runs(b[0], &Behave_follow_with_lag));
        // Each copy is tied to the one made just before it, and only the first is tied to the
        // source.
        EXPECT_EQ(b[0]->Second_COMOB, previous);
        previous = list[i];
    }
    // Deleting the source takes the whole trail with it.
    Delete_COMOB(source);
    // The source is named by the first copy alone, so the deletion has to pass from copy to copy
    // to clear all fifteen.
    EXPECT_EQ(comobs_in_use(), 0);
}

TEST_F(Builders, SparksDrawTheirVelocitySizeAndGravityInOrder) {
    Log_draws();
    // A count of zero is a success: it returns 1, makes nothing and takes no draw, so the sequence
    // of random numbers is not shifted.
    EXPECT_EQ(Add_spark(1, 2, 3, Particle_graphics[3], 0), 1);
    EXPECT_EQ(comobs_in_use(), 0);
    EXPECT_TRUE(Seen_draws.log.empty());

    // Changes the dY range only, to a lopsided one, so that a mix-up between the axes would show.
    // It spans 401 values like the others.
    Spark_velocity_ranges[1] = {-100, 300};
    // dX, dY, dZ, size, gravity per spark: modulo 401, 401, 401, 21, 6.
    Seen_draws.script = {0, 400, 5, 20, 5, 401, 0, 1, 0, 0};
    EXPECT_EQ(Add_spark(1, 2, 3, Particle_graphics[3], 2), 1);
    EXPECT_EQ(Seen_draws.log.size(), 10u);
    struct Expect {
        int32_t dx, dy, dz;
        uint16_t size;
        int16_t gravity;
    };
    // The first spark's draws give dX -200 + 0, dY -100 + 400 = 300, dZ -200 + 5 = -195, size 40 +
    // 20 = 60 and gravity 10 + 5 = 15. The second one's 401 wraps to 0 modulo 401, so its dX is
    // -200 again.
    const Expect expect[] = {{-200, 300, -195, 60, 15}, {-200, -100, -199, 40, 10}};
    int k = 0;
    // Walks the pool by index and pairs each used slot with the next expected row, so the sparks
    // must have taken their slots in the order they were made.
    for (int i = 0; i < COMOB_COUNT && k < 2; i++) {
        if (!(COMOB_pool[i].Flags & COMOB_IN_USE)) continue;
        const uint32_t spark = Game_ToGame(&COMOB_pool[i]);
        const COMOB& c = COMOB_pool[i];
        const Expect& e = expect[k++];
        EXPECT_EQ(std::make_tuple(+c.dX, +c.dY, +c.dZ, +c.Size_X, +c.Size_Y), std::make_tuple(e.dx, e.dy, e.dz, e.size, e.size));
        EXPECT_EQ(std::make_tuple(+c.X, +c.Y, +c.Z, +c.Draw_mode, +c.Lifetime, +c.Nr_frames, +c.Graphics),
                  std::make_tuple(1, 2, 3, 7, 0, 0, Particle_graphics[3]));
        const auto b = behaviours_of(spark);
        ASSERT_EQ(b.size(), 2u);
        ASSERT_TRUE(runs(b[0], &Behave_fall_and_bounce));
        const FallAndBounceState& f = state_of<FallAndBounceState>(b[0]);
        EXPECT_EQ(std::make_tuple(+f.Gravity, +f.Bounce, +f.Drag), std::make_tuple(e.gravity, 240, 120));
        ASSERT_TRUE(runs(b[1], &Behave_animate_frames));
        const AnimateFramesState& a = state_of<AnimateFramesState>(b[1]);
        // Cycle_frames is the frame count of Particle_graphics[3], which is 4, although the
        // object's own Nr_frames stays 0.
        EXPECT_EQ(std::make_tuple(+a.Cycle_frames, +a.Cycles, +a.Duration), std::make_tuple(4, 1, 20));
    }
}

TEST_F(Builders, SparkBurstNeverMakesASlowParticle) {
    // A fixed seed makes the 400 particles the same on each run, so the range checks below cannot
    // fail by chance.
    Game_srand(93);
    Log_draws();
    const int count = 400;
    Add_spark_burst(0, 500, 0, count, 150, 30, 50, 3);
    EXPECT_EQ(Seen_draws.log.size(), 11u * count);
    int made = 0, rising = 0;
    for (const COMOB& c : COMOB_pool) {
        if (!(c.Flags & COMOB_IN_USE)) continue;
        made++;
        EXPECT_FALSE(+c.dX > -10 && +c.dX < 10) << +c.dX;
        EXPECT_FALSE(+c.dZ > -10 && +c.dZ < 10) << +c.dZ;
        // The vertical speed falls into one of two bands, -75 to 5 or 20 to 300 for a speed
        // argument of 150. The gap from 6 to 19 must stay empty.
        EXPECT_TRUE((+c.dY >= -75 && +c.dY <= 5) || (+c.dY >= 20 && +c.dY <= 300)) << +c.dY;
        rising += c.dY >= 20;
        EXPECT_TRUE(c.Lifetime >= 30 && c.Lifetime <= 45);
        EXPECT_TRUE(c.Size_X >= 50 && c.Size_X <= 75 && c.Size_Y == c.Size_X);
        EXPECT_EQ(+c.Draw_mode, 8);
        EXPECT_LT(+c.Frame, +c.Nr_frames);
    }
    EXPECT_EQ(made, count);
    // More than 100 of the 400 have to rise. The range checks alone would also pass if each
    // particle landed in the lower band.
    EXPECT_GT(rising, count / 4);

    // Graphics by kind and the physics entry, on scripted draws: dX, dY, dZ
    // (two each), lifetime, size, graphics index, frame, gravity.
    comob_test::Reset_COMOB_world();
    for (int i = 0; i < PARTICLE_GRAPHICS_COUNT; i++)
        Particle_graphics[i] = handle_with(graphics_block(std::vector<Frame>(i + 1, Frame{4, 4})));
    // Each row holds the kind, the scripted index draw and the Particle_graphics entry it must
    // lead to. Kind 1 turns draw 2 into entry 2, while kind 2 turns draw 1 into entry 7.
    const std::tuple<int32_t, int32_t, int32_t> kinds[] = {{1, 2, 2}, {2, 1, 7}, {5, 7, 7}};
    for (const auto& [kind, index_draw, index] : kinds) {
        comob_test::Reset_COMOB_world();
        for (int i = 0; i < PARTICLE_GRAPHICS_COUNT; i++)
            Particle_graphics[i] = handle_with(graphics_block(std::vector<Frame>(i + 1, Frame{4, 4})));
        Log_draws();
        // The 20000 picks the rising band for dY and the 0 after it the band's lowest value, 20.
        // Lifetime is 20 + 0, size 40 + 1 = 41 and gravity 10 + 4 = 14.
        Seen_draws.script = {0, 0, 20000, 0, 0, 0, 0, 1, index_draw, 100, 4};
        Add_spark_burst(9, 8, 7, 1, 100, 20, 40, kind);
        const COMOB& c = COMOB_pool[0];
        EXPECT_EQ(std::make_tuple(+c.dX, +c.dY, +c.dZ, +c.Lifetime, +c.Size_X), std::make_tuple(-100, 20, -100, 20, 41));
        EXPECT_EQ(+c.Graphics, Particle_graphics[index]) << "kind " << kind;
        // The frame draw is reduced by the frame count of the chosen graphic: 100 % 3 = 1 for
        // entry 2 and 100 % 8 = 4 for entry 7.
        EXPECT_EQ(+c.Frame, 100 % (index + 1));
        const auto b = behaviours_of(Game_ToGame(&COMOB_pool[0]));
        ASSERT_EQ(b.size(), 1u);
        const FallAndBounceState& f = state_of<FallAndBounceState>(b[0]);
        EXPECT_EQ(std::make_tuple(+f.Gravity, +f.Bounce, +f.Drag), std::make_tuple(14, 60, 0));
    }
}

TEST_F(Builders, LoadedAndSharedLooks) {
    // Ground effect: sub-file 37 (3 frames), owned, standing on the ground.
    const int handles = allocated_handles();
    EXPECT_EQ(Add_ground_effect(300, 400, 150, 20), 1);
    const COMOB& g = COMOB_pool[0];
    // The second argument, 400, is the depth Z. Y is fixed at 0, and the hotspot at 100 % of the
    // height puts the bottom edge of the picture there.
    EXPECT_EQ(std::make_tuple(+g.X, +g.Y, +g.Z, +g.Draw_mode, +g.Hotspot_X, +g.Hotspot_Y, +g.Size_X, +g.Size_Y),
              std::make_tuple(300, 0, 400, 7, 50, 100, 150, 150));
    EXPECT_EQ(+g.Owned & OWNED_GRAPHICS, OWNED_GRAPHICS);
    EXPECT_EQ(GFX_GetFrameCount(+g.Graphics), 3u);
    auto b = behaviours_of(Game_ToGame(&COMOB_pool[0]));
    ASSERT_EQ(b.size(), 1u);
    const AnimateFramesState& a = state_of<AnimateFramesState>(b[0]);
    EXPECT_EQ(std::make_tuple(+a.Cycle_frames, +a.Cycles, +a.Duration), std::make_tuple(3, 1, 20));

    // Burst: sub-file 54 (5 frames) shrinking from 200 % to 50 %.
    const uint32_t burst = Add_burst_COMOB(1, 2, 3, 200);
    ASSERT_NE(burst, 0u);
    const COMOB& u = *COMOB_at(burst);
    EXPECT_EQ(std::make_tuple(+u.X, +u.Y, +u.Z, +u.Draw_mode, +u.Hotspot_X, +u.Hotspot_Y, +u.Size_X, +u.Nr_frames),
              std::make_tuple(1, 2, 3, 7, 50, 85, 200, 5));
    EXPECT_EQ(+u.Owned & OWNED_GRAPHICS, OWNED_GRAPHICS);
    b = behaviours_of(burst);
    ASSERT_EQ(b.size(), 1u);
    ASSERT_TRUE(runs(b[0], &Behave_scale_then_delete));
    const ScaleThenDeleteState& s = state_of<ScaleThenDeleteState>(b[0]);
    EXPECT_EQ(std::make_tuple(+s.Step_X, +s.Step_Y, +s.End_X, +s.End_Y), std::make_tuple(-200, -200, 50, 50));
    // Two handles more than at the start, one for each loaded graphic. Deleting the two owners
    // must give both back, which the check after the deletions confirms.
    EXPECT_EQ(allocated_handles(), handles + 2);
    Delete_COMOB(burst);
    Delete_COMOB(Game_ToGame(&COMOB_pool[0]));
    EXPECT_EQ(allocated_handles(), handles);

    const uint32_t hidden = Add_hidden_COMOB();
    const COMOB& h = *COMOB_at(hidden);
    EXPECT_EQ(std::make_tuple(+h.X, +h.Y, +h.Z, +h.Size_X, +h.Size_Y, +h.Graphics, +h.Nr_frames, +h.Hotspot_X),
              std::make_tuple(0, 0, 0, 100, 100, Particle_graphics[0], 1, 50));
    EXPECT_TRUE(h.Flags & COMOB_HIDDEN);

    const uint32_t glow = Add_pulsing_glow(4, 5, 6);
    const COMOB& w = *COMOB_at(glow);
    EXPECT_EQ(std::make_tuple(+w.X, +w.Y, +w.Z, +w.Size_X, +w.Draw_mode, +w.Graphics, +w.Lifetime),
              std::make_tuple(4, 5, 6, 10, 0, Effect_graphics[0], 0));
    b = behaviours_of(glow);
    ASSERT_EQ(b.size(), 1u);
    ASSERT_TRUE(runs(b[0], &Behave_pulse_size_then_delete));
    const PulseSizeThenDeleteState& p = state_of<PulseSizeThenDeleteState>(b[0]);
    // The glow starts at 10 %, and its state lets it grow to 100 % and then shrink three times as
    // fast, 1500 against 500, down to 2 %.
    EXPECT_EQ(std::make_tuple(+p.Grow_X, +p.Grow_Y, +p.Max_X, +p.Max_Y, +p.Shrink_X, +p.Shrink_Y, +p.Min_X, +p.Min_Y),
              std::make_tuple(500, 500, 100, 100, 1500, 1500, 2, 2));
    EXPECT_EQ(ERROR_num_errors, 0);
}

TEST_F(Builders, FailuresLeaveTheErrorStackAsItWas) {
    // The resource that is made to run short in a case: free COMOBs, free behaviour entries, the
    // sub-file in the library, or memory.
    enum Short { COMOBS, BEHAVIOURS, LOAD, ALLOCATION };
    struct Case {
        const char* name;
        Short what;
        int left;  // free entries left in the short pool
        std::function<uint32_t()> call;
        uint32_t result;
        int kept;          // COMOBs of the call that stay
        int extra_errors;  // entries left on the stack
    };
    // The lambdas capture this by reference, because each case makes a new source COMOB after the
    // table has been built.
    uint32_t source = 0;
    auto ok = [](const void* p) { return uint32_t(p != nullptr); };
    // An example of a row: "trail, the third copy" leaves 2 free COMOBs, so two copies are made,
    // the third fails, the call returns 0 and the two stay. Burst particles without a physics
    // entry also stay, but leave one error each.
    const Case cases[] = {
        {"effect object, no COMOB", COMOBS, 0, [] { return Add_effect_COMOB(0, 0, 0, 0, 100, 0, 1); }, 0, 0, 0},
        {"layers, the second copy", COMOBS, 1, [&] { return ok(Create_COMOB_layers(source, 2, 50, 0, 0)); }, 0, 1, 1},
        {"layers, no follow entry", BEHAVIOURS, 0, [&] { return ok(Create_COMOB_layers(source, 2, 50, 0, 1)); }, 0, 0, 0},
        {"trail, the third copy", COMOBS, 2, [&] { return ok(Create_COMOB_trail(source, 3, 0)); }, 0, 2, 0},
        {"trail, no lag entry", BEHAVIOURS, 0, [&] { return ok(Create_COMOB_trail(source, 3, 0)); }, 0, 0, 0},
        {"sparks, the second", COMOBS, 1, [] { return uint32_t(Add_spark(0, 0, 0, 0, 2)); }, 0, 1, 0},
        {"spark, no animation entry", BEHAVIOURS, 1, [] { return uint32_t(Add_spark(0, 0, 0, 0, 1)); }, 0, 0, 0},
        {"spark, no entry at all", BEHAVIOURS, 0, [] { return uint32_t(Add_spark(0, 0, 0, 0, 1)); }, 0, 0, 1},
        {"burst particles, the third", COMOBS, 2, [] { Add_spark_burst(0, 0, 0, 3, 100, 20, 40, 3); return 0u; }, 0, 2, 0},
        {"burst particles without physics", BEHAVIOURS, 0, [] { Add_spark_burst(0, 0, 0, 2, 100, 20, 40, 3); return 0u; }, 0, 2, 2},
        {"ground effect, no COMOB", COMOBS, 0, [] { return uint32_t(Add_ground_effect(0, 0, 100, 10)); }, 0, 0, 0},
        {"ground effect, no entry", BEHAVIOURS, 0, [] { return uint32_t(Add_ground_effect(0, 0, 100, 10)); }, 0, 0, 0},
        {"ground effect, no sub-file", LOAD, 0, [] { return uint32_t(Add_ground_effect(0, 0, 100, 10)); }, 0, 0, 0},
        {"ground effect, no memory", ALLOCATION, 0, [] { return uint32_t(Add_ground_effect(0, 0, 100, 10)); }, 0, 0, 0},
        {"burst, no COMOB", COMOBS, 0, [] { return Add_burst_COMOB(0, 0, 0, 100); }, 0, 0, 0},
        {"burst, no entry", BEHAVIOURS, 0, [] { return Add_burst_COMOB(0, 0, 0, 100); }, 0, 0, 0},
        {"burst, no sub-file", LOAD, 0, [] { return Add_burst_COMOB(0, 0, 0, 100); }, 0, 0, 0},
        {"burst, no memory", ALLOCATION, 0, [] { return Add_burst_COMOB(0, 0, 0, 100); }, 0, 0, 0},
        {"hidden, no COMOB", COMOBS, 0, [] { return Add_hidden_COMOB(); }, 0, 0, 0},
        {"glow, no COMOB", COMOBS, 0, [] { return Add_pulsing_glow(0, 0, 0); }, 0, 0, 0},
        {"glow, no entry", BEHAVIOURS, 0, [] { return Add_pulsing_glow(0, 0, 0); }, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        comob_test::Reset_COMOB_world();
        ERROR_ClearStack();
        MEM_ClearPersistentMemory();  // no sub-file left over from the case before
        // The source is made before the pools are filled, so that `left` counts the entries free
        // for the call itself.
        source = Add_COMOB();
        COMOB_at(source)->Size_X = COMOB_at(source)->Size_Y = 100;
        COMOB_at(source)->Graphics = handle_with(graphics_block({{4, 4}}));
        // A library with a single sub-file takes the other's place, so the requests for sub-files
        // 37 and 54 find nothing.
        if (c.what == LOAD) {
            put_library("XLDLIBS/COMGFX0.XLD", {{1}});
            mount();
        }
        if (c.what == COMOBS) fill_comobs(c.left);
        if (c.what == BEHAVIOURS) fill_behaviours(c.left, source);
        // One older entry lies on the stack during the call. A builder that cleaned up by clearing
        // the whole stack would lose it and fail the checks below.
        ERROR_PushError(nullptr, "earlier", 0, nullptr);
        const std::string before = error_stack();
        // Counted after the pools were filled, so the differences below come from the call alone.
        const int comobs = comobs_in_use(), handles = allocated_handles();
        uint32_t result;
        {
            // Lives only as long as the inner block. The checks that follow allocate strings
            // themselves and must run with memory available again.
            const FailingAllocations no_memory(c.what == ALLOCATION ? 0 : -1);
            result = c.call();
        }
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(comobs_in_use(), comobs + c.kept);
        EXPECT_EQ(ERROR_num_errors, 1 + c.extra_errors);
        // Only the beginning is compared, since some cases may add entries. The count above fixes
        // how many.
        EXPECT_EQ(error_stack().substr(0, before.size()), before);
        // Holds for the cases that fail after loading a graphic too: with no owner left to release
        // it, the builder has to do so.
        EXPECT_EQ(allocated_handles(), handles);
        if (c.what == LOAD) {
            // Puts 54 sub-files back, so that the later cases fail for their own reason. Without
            // this the out-of-memory cases would already stop at the missing sub-file.
            std::vector<xld_writer::Bytes> gfx(54, xld_writer::Bytes{1, 0, 1, 0, 0, 1, 9});
            put_library("XLDLIBS/COMGFX0.XLD", gfx);
            mount();
        }
    }
}

}  // namespace
