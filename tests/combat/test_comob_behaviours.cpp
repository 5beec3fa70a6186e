// The combat view's behaviours driven through Update_COMOBs: fall and
// bounce, oscillation, homing in and a chain of it, frame runs, the shadow
// (its builder, its following and a golden frame of the view), and the
// falling sparkles on logged and scripted draws.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "behaviour_fixture.h"
#include "combat_fixture.h"
#include "src/combat/combat_view.h"
#include "src/debug.h"
#include "src/game_errors.h"
#include "src/game_screens.h"
#include "src/ui/colours.h"
#include "zk/error.h"
#include "zk/opm.h"

namespace {

using namespace combat_test;
using namespace behaviour_test;
using comob_test::In_use;

class ComobBehaviours : public CombatTest {
protected:
    void SetUp() override {
        CombatTest::SetUp();
        ERROR_ClearStack();
        First_step_of_frame = 0;
    }
    void TearDown() override {
        Game_rand_seam = nullptr;
        First_step_of_frame = 0;
        ERROR_ClearStack();
        CombatTest::TearDown();
    }

    static std::vector<uint16_t> error_codes() {
        std::vector<uint16_t> out;
        for (uint16_t i = 0; i < ERROR_num_errors; i++)
            out.push_back(reinterpret_cast<const GameErrorRecord*>(ERROR_stack[i].data)->code);
        return out;
    }

    static int in_use_count() {
        int n = 0;
        for (const COMOB& c : COMOB_pool) n += (c.Flags & COMOB_IN_USE) != 0;
        return n;
    }

    // A graphics block whose first header gives `frames` frames of 1 x 1.
    uint32_t graphics_of(uint8_t frames) {
        std::string b;
        for (int k = 0; k < (frames ? frames : 1); k++) b += std::string("\x01\x00\x01\x00\x00", 5) + char(k ? 0 : frames) + '\x07';
        return handle_with(b);
    }
};

TEST_F(ComobBehaviours, FallAndBounceMovesTwiceDampsFirstAndBouncesOnlyWithGravity) {
    struct Case {
        const char* name;
        int16_t gravity;
        uint16_t bounce, drag;
        int32_t x, y, z, dx, dy, dz;
        int32_t want_x, want_y, want_z, want_dx, want_dy, want_dz;
    };
    const Case cases[] = {
        // The update moves Y to 110, the behaviour makes dY -200 and lands.
        {"landing at dY -200 with Bounce 50", 10, 50, 0, 0, 300, 0, 0, -190, 0, 0, 0, 0, 0, 100, 0},
        {"Gravity 0 never bounces nor clamps", 0, 50, 0, 0, 100, 0, 0, -300, 0, 0, -500, 0, 0, -300, 0},
        // 1000 x 900 / 1000; -999 x 900 / 1000 truncates toward zero.
        {"Drag 100 damps before gravity, both moves", 10, 0, 100, 0, 10000, 0, 1000, 500, -999, 1900, 10940, -1898,
         900, 440, -899},
        {"Drag 0 keeps the velocity", 50, 0, 0, 0, 10000, 0, 7, 0, 0, 14, 9950, 0, 7, -50, 0},
        // dY -100 x 880 / 1000 - 30 = -118, rebound 118 x 240 / 100.
        {"the sparks' Bounce 240 with Drag 120", 30, 240, 120, 0, 50, 0, 0, -100, 0, 0, 0, 0, 0, 283, 0},
        {"Y 1 is above the ground", 10, 50, 0, 0, 11, 0, 0, 0, 0, 0, 1, 0, 0, -10, 0},
        {"Y 0 bounces", 10, 50, 0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        comob_test::Reset_COMOB_world();
        const uint32_t c = Active_COMOB(k.x, k.y, k.z);
        COMOB& r = *COMOB_at(c);
        r.dX = k.dx, r.dY = k.dy, r.dZ = k.dz;
        Attach(c, 0, &Behave_fall_and_bounce, FallAndBounceState{k.gravity, k.bounce, k.drag});
        Update_COMOBs();
        EXPECT_EQ(+r.X, k.want_x);
        EXPECT_EQ(+r.Y, k.want_y);
        EXPECT_EQ(+r.Z, k.want_z);
        EXPECT_EQ(+r.dX, k.want_dx);
        EXPECT_EQ(+r.dY, k.want_dy);
        EXPECT_EQ(+r.dZ, k.want_dz);
    }
}

TEST_F(ComobBehaviours, OscillationAddsTheChangeOfATruncatedSine) {
    using Watch = std::function<int64_t(const COMOB&)>;
    const Watch x = [](const COMOB& c) { return c.X; };
    const Watch y = [](const COMOB& c) { return c.Y; };
    const Watch z = [](const COMOB& c) { return c.Z; };
    const Watch sizes = [](const COMOB& c) { return int64_t(c.Size_X) << 16 | c.Size_Y; };
    const Watch all = [](const COMOB& c) { return int64_t(c.X) + c.Y + c.Z + c.Size_X + c.Size_Y; };
    const auto both = [](int64_t s) { return s << 16 | s; };
    struct Case {
        const char* name;
        uint16_t property, period, step;
        int32_t amplitude;
        Watch watch;
        std::vector<int64_t> values;  // after each update
    };
    const std::vector<Case> cases = {
        {"Y, period 4: 0, +1000, -1000, -1000, +1000, and back each period", 1, 4, 0, 1000, y,
         {200, 1200, 200, -800, 200, 1200, 200, -800}},
        {"start phase 1 on X", 0, 4, 1, 1000, x, {1100, 100, -900, 100, 1100}},
        // 866.025...: truncated toward zero both ways.
        {"period 3, amplitude -1000 on Z", 2, 3, 0, -1000, z, {300, -566, 1166, 300, -566}},
        {"both sizes, wrapping at 16 bits", 5, 4, 0, -200, sizes, {both(100), both(65436), both(100), both(300), both(100)}},
        {"Size_X alone", 3, 4, 0, 50, sizes, {100 << 16 | 100, 150 << 16 | 100, 100 << 16 | 100}},
        {"Period 0 changes nothing", 1, 0, 0, 1000, all, {800, 800, 800}},
        {"property 6 changes nothing", 6, 4, 0, 1000, all, {800, 800, 800}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        comob_test::Reset_COMOB_world();
        const uint32_t c = Active_COMOB(100, 200, 300);
        Attach(c, 0, &Behave_oscillate, OscillateState{k.property, k.period, k.step, k.amplitude, 0});
        std::vector<int64_t> seen;
        for (size_t i = 0; i < k.values.size(); i++) {
            Update_COMOBs();
            seen.push_back(k.watch(*COMOB_at(c)));
        }
        EXPECT_EQ(seen, k.values);
    }
}

TEST_F(ComobBehaviours, HomingInStepsItsDistanceAndMovesAlongTheLine) {
    struct Case {
        const char* name;
        int32_t own[3], target[3];
        HomeInState state;
        int32_t want[3];
        uint16_t distance;
    };
    const Case cases[] = {
        {"on its target: nothing moves, Distance stays", {500, 0, 0}, {500, 0, 0}, {300, 0, 1000}, {500, 0, 0}, 300},
        // D 5000; Distance 0 + 100 clamps to 400; moved by d x 4600 / 5000.
        {"far: pulled in to Min_distance", {0, 0, 0}, {3000, 0, 4000}, {0, 400, 800}, {2760, 0, 3680}, 400},
        {"close: Distance 700 drops to 600 and pushes out", {0, 0, 0}, {300, 0, 0}, {700, 400, 800}, {-300, 0, 0}, 600},
        {"Distance held at Max_distance", {0, 0, 0}, {0, 5000, 0}, {800, 400, 800}, {0, 4200, 0}, 800},
        // D = 1414 (truncated); 1000 x 914 / 1414 = 646.4 either way.
        {"truncation toward zero", {0, 0, 0}, {1000, -1000, 0}, {400, 0, 1000}, {646, -646, 0}, 500},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        comob_test::Reset_COMOB_world();
        const uint32_t target = Active_COMOB(k.target[0], k.target[1], k.target[2]);
        const uint32_t c = Active_COMOB(k.own[0], k.own[1], k.own[2]);
        const uint32_t entry = Attach(c, target, &Behave_home_in, k.state);
        Update_COMOBs();
        const COMOB& r = *COMOB_at(c);
        EXPECT_EQ(+r.X, k.want[0]);
        EXPECT_EQ(+r.Y, k.want[1]);
        EXPECT_EQ(+r.Z, k.want[2]);
        EXPECT_EQ(+Behaviour_state<HomeInState>(entry)->Distance, k.distance);
    }
}

// The spell handlers' chain: each link keeps 400-800 units from the one
// before while the head moves and stops; the head takes the chain with it.
TEST_F(ComobBehaviours, ThreeLinkChainSettlesAndGoesWithItsHead) {
    const uint32_t head = Active_COMOB(0, 2000, 0);
    uint32_t links[3] = {head, Active_COMOB(400, 2000, 0), Active_COMOB(800, 2000, 0)};
    Attach(links[1], links[0], &Behave_home_in, HomeInState{0, 400, 800});
    Attach(links[2], links[1], &Behave_home_in, HomeInState{0, 400, 800});
    const auto distance = [](uint32_t a, uint32_t b) {
        const COMOB &p = *COMOB_at(a), &q = *COMOB_at(b);
        return std::sqrt(double(p.X - q.X) * (p.X - q.X) + double(p.Y - q.Y) * (p.Y - q.Y) +
                         double(p.Z - q.Z) * (p.Z - q.Z));
    };
    COMOB& h = *COMOB_at(head);
    for (int update = 1; update <= 60; update++) {
        // Away from the chain, across it, then still.
        h.dX = update <= 20 ? -300 : 0;
        h.dZ = update > 20 && update <= 35 ? 250 : 0;
        Update_COMOBs();
        for (int l = 1; l < 3; l++) {
            SCOPED_TRACE("update " + std::to_string(update) + ", link " + std::to_string(l));
            // Each axis's move truncates toward zero: up to a unit on each.
            EXPECT_GE(distance(links[l], links[l - 1]), 400.0 - 2.0);
            EXPECT_LE(distance(links[l], links[l - 1]), 800.0 + 2.0);
        }
    }
    // Settled: nothing moves any more.
    const int32_t x2 = COMOB_at(links[2])->X, z2 = COMOB_at(links[2])->Z;
    Update_COMOBs();
    EXPECT_EQ(+COMOB_at(links[2])->X, x2);
    EXPECT_EQ(+COMOB_at(links[2])->Z, z2);

    Delete_COMOB(head);
    for (uint32_t l : links) EXPECT_FALSE(In_use(l));
    EXPECT_EQ(Behaviour_count, 0);
}

TEST_F(ComobBehaviours, FrameRunsAreComputedFromTheStartAndEndTheCOMOB) {
    struct Case {
        const char* name;
        AnimateFramesState state;
        bool back_and_forth;
        std::vector<int> frames;  // after each update (from 9); the COMOB goes in the last
    };
    const Case cases[] = {
        {"looping", {4, 1, 8, 0}, false, {0, 0, 1, 1, 2, 2, 3, 3}},
        {"back and forth (L = 6)", {4, 1, 8, 0}, true, {0, 0, 1, 2, 3, 3, 2, 1}},
        {"two cycles of 3", {3, 2, 6, 0}, false, {0, 1, 2, 0, 1, 2}},
        {"L x Cycles wraps at 65536 (3 x 21846 is 2)", {3, 21846, 6, 0}, false, {0, 0, 0, 1, 1, 1}},
        {"Duration 0 ends at once", {4, 1, 0, 0}, false, {9}},
        {"no frames end at once", {0, 1, 8, 0}, false, {9}},
        {"back and forth over one frame ends at once", {1, 1, 8, 0}, true, {9}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        comob_test::Reset_COMOB_world();
        const uint32_t c = Active_COMOB();
        COMOB_at(c)->Frame = 9;
        if (k.back_and_forth) COMOB_at(c)->Owned = OWNED_BACK_AND_FORTH;
        Attach(c, 0, &Behave_animate_frames, k.state);
        std::vector<int> seen;
        while (In_use(c) && seen.size() < 20) {
            Update_COMOBs();
            seen.push_back(+COMOB_at(c)->Frame);
        }
        EXPECT_EQ(seen, k.frames);
        EXPECT_FALSE(In_use(c));
        EXPECT_EQ(Behaviour_count, 0);
    }
}

TEST_F(ComobBehaviours, ShadowIsBuiltFollowsAndGoesWithItsMaster) {
    const uint32_t graphics = graphics_of(6);
    const uint32_t master = Active_COMOB(1200, 5000, -300);
    COMOB& m = *COMOB_at(master);
    m.Frame = 2;
    m.Size_X = 150, m.Size_Y = 120;
    m.Graphics = graphics;
    m.Owned = OWNED_GRAPHICS;

    const uint32_t shadow = Add_shadow_COMOB(master);
    ASSERT_NE(shadow, 0u);
    const COMOB& s = *COMOB_at(shadow);
    EXPECT_EQ(+s.Flags, COMOB_IN_USE);
    EXPECT_EQ(+s.Owned, OWNED_SHADOW);
    EXPECT_EQ(+s.Draw_mode, 3);
    EXPECT_EQ(+s.X, 1200);
    EXPECT_EQ(+s.Y, 0);
    EXPECT_EQ(+s.Z, -300);
    EXPECT_EQ(+s.Frame, 3);
    EXPECT_EQ(+s.Size_X, 150);
    EXPECT_EQ(+s.Size_Y, 120);
    EXPECT_EQ(+s.Hotspot_X, 50);
    EXPECT_EQ(+s.Hotspot_Y, 50);
    EXPECT_EQ(+s.Colour_table, 0u);
    EXPECT_EQ(+s.Colour_table_offset, Game_ToGame(ShadingTables[0]));
    EXPECT_EQ(+s.Graphics, graphics);
    const Behaviour& b = Behaviour_pool[0];
    EXPECT_EQ(+b.COMOB, shadow);
    EXPECT_EQ(+b.Second_COMOB, master);
    EXPECT_EQ(+b.Handler, Game_RoutineId(&Behave_shadow));

    Compact_COMOB_list();
    m.dX = 100, m.dY = 300;
    m.Frame = 4;
    m.Size_X = 90;
    Update_COMOBs();
    EXPECT_EQ(+s.X, 1300);
    EXPECT_EQ(+s.Y, 0);
    EXPECT_EQ(+s.Frame, 5);
    EXPECT_EQ(+s.Size_X, 90);

    // The master's graphics are freed once, by the master.
    Delete_COMOB(master);
    EXPECT_FALSE(In_use(shadow));
    EXPECT_EQ(MEM_CheckMemory(), 1);
    EXPECT_EQ(Behaviour_count, 0);
    EXPECT_TRUE(error_codes().empty());
}

TEST_F(ComobBehaviours, ShadowBuilderLeavesNothingBehindWhenItFails) {
    const uint32_t master = Active_COMOB();
    EXPECT_EQ(Add_shadow_COMOB(Game_ToGame(&COMOB_pool[0]) - 4), 0u);
    EXPECT_EQ(error_codes(), std::vector<uint16_t>{GAME_ERR_ILLEGAL_COMOB});
    EXPECT_EQ(COMOB_list_count, 1);
    ERROR_ClearStack();

    for (int i = 0; i < BEHAVIOUR_COUNT; i++) Add_behaviour(master, 0, 0);
    EXPECT_EQ(Add_shadow_COMOB(master), 0u);
    EXPECT_EQ(error_codes(), std::vector<uint16_t>{GAME_ERR_OUT_OF_BEHAVIOURS});
    EXPECT_EQ(in_use_count(), 1);
    ERROR_ClearStack();

    for (int i = 0; i < BEHAVIOUR_COUNT; i++) Remove_behaviour(Game_ToGame(&Behaviour_pool[i]));
    while (COMOB_list_count < COMOB_COUNT) Add_COMOB();
    EXPECT_EQ(Add_shadow_COMOB(master), 0u);
    EXPECT_EQ(error_codes(), std::vector<uint16_t>{GAME_ERR_OUT_OF_COMOBS});
    EXPECT_EQ(Behaviour_count, 0);
}

// Seed 1 gives the draws 16838, 5758, 10113, 17515, 31051, 5627, 23010,
// 7419, 16212, 4086. From an emitter at X 1000, Z 2000, with 3 frames:
//   first:  X 1000 + 838 - 500, Z 2000 + 758 - 500, dY -(213 + 100),
//           Lifetime 15 + 40, Frame 31051 mod 3;
//   second: X 1000 + 627 - 500, Z 2000 + 10 - 500, dY -(219 + 100),
//           Lifetime 12 + 40, Frame 4086 mod 3.
TEST_F(ComobBehaviours, EmitterShowersTwoSparklesPerFrameFromTheDraws) {
    Particle_graphics[0] = graphics_of(3);
    Particle_graphics[7] = graphics_of(2);
    Transparency_tables = handle_with(std::string(16, '\0'));
    const uint32_t emitter = Active_COMOB(1000, 3000, 2000);
    Attach(emitter, 0, &Behave_emit_falling_sparkles);

    Game_srand(1);
    Log_draws();
    First_step_of_frame = 1;
    Update_COMOBs();
    const std::vector<std::pair<std::string, int32_t>> seed_1 = {
        {"Behave_emit_falling_sparkles", 16838}, {"Behave_emit_falling_sparkles", 5758},
        {"Behave_emit_falling_sparkles", 10113}, {"Behave_emit_falling_sparkles", 17515},
        {"Behave_emit_falling_sparkles", 31051}, {"Behave_emit_falling_sparkles", 5627},
        {"Behave_emit_falling_sparkles", 23010}, {"Behave_emit_falling_sparkles", 7419},
        {"Behave_emit_falling_sparkles", 16212}, {"Behave_emit_falling_sparkles", 4086}};
    EXPECT_EQ(Seen_draws.log, seed_1);
    ASSERT_EQ(COMOB_list_count, 3);
    struct Want {
        int32_t x, z, dy;
        uint16_t lifetime, frame;
    };
    const Want want[2] = {{1338, 2258, -313, 55, 1}, {1127, 1510, -319, 52, 0}};
    for (int i = 0; i < 2; i++) {
        SCOPED_TRACE(i);
        const uint32_t sparkle = COMOB_list[1 + i];
        const COMOB& s = *COMOB_at(sparkle);
        EXPECT_EQ(+s.Flags, COMOB_IN_USE);
        EXPECT_EQ(+s.X, want[i].x);
        EXPECT_EQ(+s.Y, 10000);
        EXPECT_EQ(+s.Z, want[i].z);
        EXPECT_EQ(+s.dX, 0);
        EXPECT_EQ(+s.dY, want[i].dy);
        EXPECT_EQ(+s.Lifetime, want[i].lifetime);
        EXPECT_EQ(+s.Frame, want[i].frame);
        EXPECT_EQ(+s.Nr_frames, 3);
        EXPECT_EQ(+s.Draw_mode, 4);
        EXPECT_EQ(+s.Colour_table, Transparency_tables);
        EXPECT_EQ(+s.Colour_table_offset, 0x20000u);
        EXPECT_EQ(+s.Hotspot_X + s.Hotspot_Y, 100);
        EXPECT_EQ(+s.Size_X + s.Size_Y, 200);
        EXPECT_EQ(+s.Graphics, Particle_graphics[0]);
        EXPECT_EQ(+s.Owned, 0);
        const Behaviour& b = Behaviour_pool[1 + i];
        EXPECT_EQ(+b.COMOB, sparkle);
        EXPECT_EQ(+b.Handler, Game_RoutineId(&Behave_falling_sparkle));
        EXPECT_EQ(+Behaviour_state<FallingSparkleState>(Game_ToGame(&b))->Is_child, 0);
    }

    // Catch-up updates of the same frame add nothing and draw nothing.
    First_step_of_frame = 0;
    Seen_draws.log.clear();
    Update_COMOBs();
    Update_COMOBs();
    EXPECT_TRUE(Seen_draws.log.empty());
    EXPECT_EQ(COMOB_list_count, 3);
}

// At the real pace (every update the first of its frame) a shower outruns
// the pools within a few seconds; the emitter and the sparkles then give up
// without a report, as every effect does, so no error is left on the stack.
TEST_F(ComobBehaviours, SparkleShowerAtFullPoolsLeavesNoError) {
    Particle_graphics[0] = graphics_of(3);
    Particle_graphics[7] = graphics_of(2);
    Transparency_tables = handle_with(std::string(16, '\0'));
    const uint32_t emitter = Active_COMOB(0, 3000, 0);
    Attach(emitter, 0, &Behave_emit_falling_sparkles);
    Game_srand(1);
    First_step_of_frame = 1;
    for (int update = 0; update < 400; update++) {
        Update_COMOBs();
        Compact_COMOB_list();
    }
    EXPECT_GT(Behaviour_count + COMOB_list_count, BEHAVIOUR_COUNT / 2) << "the pools were reached";
    EXPECT_EQ(error_codes(), std::vector<uint16_t>{});
    // Filled to the last entry, a shed sparkle and a new one give up alike.
    while (COMOB_list_count < COMOB_COUNT && Add_COMOB()) {
    }
    Update_COMOBs();
    EXPECT_EQ(error_codes(), std::vector<uint16_t>{});
}

TEST_F(ComobBehaviours, SparklesShedOnAQuarterOfTheirDrawsAndFallToTheGround) {
    Particle_graphics[0] = graphics_of(3);
    Particle_graphics[7] = graphics_of(2);
    Transparency_tables = handle_with(std::string(16, '\0'));
    const uint32_t first = Active_COMOB(1000, 9000, 0), second = Active_COMOB(0, 0, 500);
    COMOB_at(first)->dY = -300;
    Attach(first, 0, &Behave_falling_sparkle);
    Attach(second, 0, &Behave_falling_sparkle);

    // The first draws 4 (sheds), then X, Z, Lifetime and Frame; the second
    // is on the ground and goes without a draw.
    Log_draws();
    Seen_draws.script = {4, 700, 100, 13, 5};
    First_step_of_frame = 1;
    Update_COMOBs();
    EXPECT_EQ(Seen_draws.log.size(), 5u);
    EXPECT_FALSE(In_use(second));
    ASSERT_EQ(COMOB_list_count, 3);
    const uint32_t shed = COMOB_list[2];
    const COMOB& s = *COMOB_at(shed);
    EXPECT_EQ(+s.X, 1200);
    EXPECT_EQ(+s.Y, 8700);
    EXPECT_EQ(+s.Z, -400);
    EXPECT_EQ(+s.dY, -300);
    EXPECT_EQ(+s.Lifetime, 23);
    EXPECT_EQ(+s.Frame, 1);
    EXPECT_EQ(+s.Nr_frames, 2);
    EXPECT_EQ(+s.Size_X + s.Size_Y, 100);
    EXPECT_EQ(+s.Graphics, Particle_graphics[7]);
    EXPECT_EQ(+s.Draw_mode, 4);
    EXPECT_EQ(+s.Colour_table_offset, 0x20000u);
    // Entry 1 was still the second sparkle's when the shed one took entry 2.
    const uint32_t child = Game_ToGame(&Behaviour_pool[2]);
    EXPECT_EQ(+Game_ToHostAs<Behaviour>(child)->COMOB, shed);
    EXPECT_EQ(+Behaviour_state<FallingSparkleState>(child)->Is_child, 1);

    // A shed sparkle never draws; its parent draws once (3: no shed); in a
    // catch-up update neither draws.
    Compact_COMOB_list();
    Seen_draws = {};
    Seen_draws.script = {3};
    Update_COMOBs();
    EXPECT_EQ(Seen_draws.log.size(), 1u);
    First_step_of_frame = 0;
    Update_COMOBs();
    EXPECT_EQ(Seen_draws.log.size(), 1u);
    EXPECT_EQ(COMOB_list_count, 2);

    // Sparkles are deleted below Y 1.
    COMOB_at(first)->Y = 1;
    COMOB_at(first)->dY = 0;
    Update_COMOBs();
    EXPECT_TRUE(In_use(first));
    COMOB_at(first)->dY = -1;
    Update_COMOBs();
    EXPECT_FALSE(In_use(first));
    EXPECT_TRUE(In_use(shed));
}

TEST_F(ComobBehaviours, FullPoolsStopTheSparklesWithoutOrphans) {
    Particle_graphics[0] = graphics_of(0);  // no frames: Frame 0, the draw still made
    const uint32_t emitter = Active_COMOB();
    Attach(emitter, 0, &Behave_emit_falling_sparkles);
    Log_draws();
    First_step_of_frame = 1;
    Update_COMOBs();
    EXPECT_EQ(Seen_draws.log.size(), 10u);
    EXPECT_EQ(+COMOB_at(COMOB_list[1])->Frame, 0);
    EXPECT_EQ(+COMOB_at(COMOB_list[1])->Nr_frames, 0);

    // One behaviour entry left: the first sparkle gets it, the second COMOB
    // is deleted again, nothing more is drawn and nothing is reported.
    while (Behaviour_count < BEHAVIOUR_COUNT - 1) Add_behaviour(emitter, 0, 0);
    const int before = in_use_count();
    Seen_draws = {};
    ERROR_ClearStack();
    Update_COMOBs();
    EXPECT_EQ(in_use_count(), before + 1);
    EXPECT_EQ(Seen_draws.log.size(), 5u);
    EXPECT_EQ(error_codes(), std::vector<uint16_t>{});
}

// ---- The shadow in the view ---------------------------------------------------------------

uint8_t background_pixel(int x, int y) { return uint8_t((x * 3 + y) % 11 + 1); }

class ShadowView : public ComobBehaviours {
protected:
    void SetUp() override {
        ComobBehaviours::SetUp();
        DebugLevel = 0;
        std::memcpy(saved_shading_, ShadingTables[0], sizeof saved_shading_);
        ASSERT_EQ(OPM_New(360, 240, 1, Game_ToGame(&Screen_OPM), 0), 1);
        std::string back(360 * 192, 0);
        for (int y = 0; y < 192; y++)
            for (int x = 0; x < 360; x++) back[size_t(y * 360 + x)] = char(background_pixel(x, y));
        Combat_background_data = handle_with(back);
    }
    void TearDown() override {
        OPM_Del(Game_ToGame(&Screen_OPM));
        std::memset(&Screen_OPM, 0, sizeof Screen_OPM);
        std::memcpy(ShadingTables[0], saved_shading_, sizeof saved_shading_);
        Combat_background_data = 0;
        ComobBehaviours::TearDown();
    }
    uint8_t saved_shading_[256];
};

// A 4 x 4 sprite at Y 5000, twice its size across, and its 6 x 2 shadow
// frame: after one update (the master 10 pixels to the right) the shadow
// lies on the ground under it, as wide as the master is scaled.
TEST_F(ShadowView, MasterAtHeight5000HasItsShadowOnTheGroundGolden) {
    for (int t = 0; t < 256; t++) ShadingTables[0][t] = uint8_t(t ^ 0x40);
    std::string g = std::string("\x04\x00\x04\x00\x00\x02", 6) + std::string(16, '\x09');
    g += std::string("\x06\x00\x02\x00\x00\x00", 6) + std::string(12, '\x01');
    const uint32_t master = Add_COMOB();
    COMOB& m = *COMOB_at(master);
    m.Y = 5000;
    m.Size_X = 200, m.Size_Y = 100;
    m.Hotspot_X = 50, m.Hotspot_Y = 100;
    m.Graphics = handle_with(g);
    ASSERT_NE(Add_shadow_COMOB(master), 0u);
    Draw_combat_scene();
    m.dX = 1000;
    Update_COMOBs();
    Draw_combat_scene();

    // Depth 0: 100 units a pixel; the ground lies at screen row 96 + 83.
    std::vector<uint8_t> want(360 * 192);
    for (int y = 0; y < 192; y++)
        for (int x = 0; x < 360; x++) {
            uint8_t p = background_pixel(x, y);
            if (x >= 190 - 6 && x < 190 + 6 && y >= 179 - 1 && y < 179 + 1) p ^= 0x40;  // 12 x 2, centred
            if (x >= 190 - 4 && x < 190 + 4 && y >= 129 - 4 && y < 129) p = 9;          // 8 x 4 above its foot
            want[size_t(y * 360 + x)] = p;
        }
    const uint8_t* shown = Game_ToHostAs<uint8_t>(Screen_OPM.data);
    int wrong = 0;
    for (size_t i = 0; i < want.size(); i++) wrong += shown[i] != want[i];
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(shown[178 * 360 + 184], background_pixel(184, 178) ^ 0x40);
    EXPECT_TRUE(error_codes().empty());
}

}  // namespace
