// The effect arithmetic: random ranges with their draws scripted and
// counted through the rand seam, interpolation, the accelerated position,
// the flight vector and the wait on the combat screen's update steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "combat_fixture.h"
#include "platform/clib_rand.h"
#include "platform/routines.h"
#include "src/combat/effect_math.h"
#include "src/ui/userface.h"

namespace {

// Draws in order (caller tag, value); scripted values replace the
// generator's while any are left.
std::vector<std::pair<std::string, int32_t>> Draws;
std::deque<int32_t> Script;
// The log takes the value handed back, not the one drawn, so a scripted case shows its script in
// Draws. Once the script is empty the generator's own value passes through and is logged as well.
int32_t scripted_draw(const char* tag, int32_t value) {
    if (!Script.empty()) {
        value = Script.front();
        Script.pop_front();
    }
    Draws.emplace_back(tag ? tag : "", value);
    return value;
}

// The seam, the log and the script are globals shared between tests, so each test starts with both
// lists empty and the seam is taken out again afterwards.
class EffectRandom : public ::testing::Test {
protected:
    void SetUp() override {
        Draws.clear();
        Script.clear();
        Game_rand_seam = &scripted_draw;
    }
    void TearDown() override { Game_rand_seam = nullptr; }
};

TEST_F(EffectRandom, RangesAndTheirDraws) {
    using Log = std::vector<std::pair<std::string, int32_t>>;
    struct Case {
        const char* name;
        std::vector<int32_t> script;
        // A plain function pointer, so the lambdas in the table can capture nothing and must spell
        // out their arguments.
        int32_t (*call)();
        int32_t result;
        Log draws;
    };
    // The range -200 to 200 holds 401 values: 16383 % 401 = 343 gives 143. Both ranges of the pair
    // hold 141: 1000 % 141 = 13 gives -137 in the first and 23 in the second.
    const Case cases[] = {
        {"a range of one value still draws", {32767}, [] { return Random_in_range(5, 5); }, 5,
         {{"Random_in_range", 32767}}},
        {"signed range", {16383}, [] { return Random_in_range(-200, 200); }, -200 + 16383 % 401,
         {{"Random_in_range", 16383}}},
        {"max below min gives min after its draw", {77}, [] { return Random_in_range(10, 5); }, 10,
         {{"Random_in_range", 77}}},
        {"16383 chooses the first range", {16383, 1000}, [] { return Random_in_two_ranges(-150, -10, 10, 150); },
         -150 + 1000 % 141, {{"Random_in_two_ranges", 16383}, {"Random_in_range", 1000}}},
        {"16384 chooses the second", {16384, 1000}, [] { return Random_in_two_ranges(-150, -10, 10, 150); },
         10 + 1000 % 141, {{"Random_in_two_ranges", 16384}, {"Random_in_range", 1000}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Draws.clear();
        Script.assign(c.script.begin(), c.script.end());
        EXPECT_EQ(c.call(), c.result);
        // Comparing the whole log checks the number, order and tags of the draws: the choice
        // between two ranges comes before the draw inside the chosen one.
        EXPECT_EQ(Draws, c.draws);
    }
    // On the generator itself: the whole range and nothing near 0.
    Game_srand(7);
    // The cases have used up their scripts, so from here the generator's values come through; the
    // log is emptied for the count at the end.
    Draws.clear();
    int32_t low = 0, high = 0;
    // With 401 possible values, 4000 passes make missing either end very unlikely, and the fixed
    // seed makes the outcome repeatable.
    for (int i = 0; i < 4000; i++) {
        const int32_t r = Random_in_range(-200, 200);
        low = std::min(low, r);
        high = std::max(high, r);
        const int32_t v = Random_in_two_ranges(-150, -10, 10, 150);
        ASSERT_TRUE(v <= -10 || v >= 10) << v;
        ASSERT_TRUE(v >= -150 && v <= 150) << v;
    }
    EXPECT_EQ(low, -200);
    EXPECT_EQ(high, 200);
    // Each pass draws three times: once for the single range and twice for the pair.
    EXPECT_EQ(Draws.size(), 4000u * 3);
}

TEST(EffectArithmetic, InterpolationAccelerationAndFlights) {
    // Percent, value at 0, value at 100, expected. The change is truncated toward zero: 33 percent
    // from 10 to 0 is -3.3, taken as -3, hence 7. Percentages above 100 run past the end, as 150
    // gives 15.
    const int32_t interpolations[][4] = {
        {50, 24, 16, 20}, {0, 24, 16, 24}, {100, 24, 16, 16}, {33, 0, 10, 3}, {33, 10, 0, 7}, {150, 0, 10, 15},
    };
    for (const auto& i : interpolations) EXPECT_EQ(Interpolate_percent(i[0], i[1], i[2]), i[3]) << i[0];

    // Start, end, total steps, steps done, expected. The values fit a sum of truncated speeds 2 x
    // 3200 x k / 32^2 for k below the steps done: 0 + 6 = 6 after two. Truncation leaves the full
    // 32 steps at 3088, short of 3200.
    const int32_t accelerated[][5] = {
        {0, 3200, 32, 0, 0},  {0, 3200, 32, 1, 0},     {0, 3200, 32, 2, 6},   {0, 3200, 32, 16, 744},
        {0, 3200, 32, 32, 3088}, {0, -3200, 32, 32, -3088}, {100, 3300, 32, 32, 3188}, {5, 900, 0, 7, 900},
        {5, 900, 65536, 7, 900},  // its square wraps to 0: arrived, as for 0
    };
    for (const auto& a : accelerated)
        EXPECT_EQ(Get_accelerated_position(a[0], a[1], a[2], a[3]), a[4]) << a[1] << " after " << a[3];

    struct Flight {
        int32_t end[3], speed, frames, step[3];
    };
    // Frames are distance / speed truncated, and the vector is divided by the frames: 1000 / 300 =
    // 3, then 1000 / 3 = 333. Less than one frame, or speed 0, gives no movement.
    const Flight flights[] = {
        {{3000, 4000, 0}, 500, 10, {300, 400, 0}},
        {{1000, 0, 0}, 300, 3, {333, 0, 0}},
        {{0, 0, 0}, 500, 0, {0, 0, 0}},
        {{499, 0, 0}, 500, 0, {0, 0, 0}},
        {{0, 0, -2000}, 0, 0, {0, 0, 0}},
        {{-3000, 0, 4000}, 500, 10, {-300, 0, 400}},
    };
    for (const Flight& f : flights) {
        // Filled with 9 so that a zero vector has to be written, not merely left alone.
        int32_t d[3] = {9, 9, 9};
        EXPECT_EQ(Get_movement_vector(0, 0, 0, f.end[0], f.end[1], f.end[2], &d[0], &d[1], &d[2], f.speed), f.frames);
        EXPECT_EQ(std::vector<int32_t>(d, d + 3), std::vector<int32_t>(f.step, f.step + 3)) << f.end[0];
    }
    // Out values may be left out; far points do not overflow.
    int32_t dz = 0;
    EXPECT_EQ(Get_movement_vector(0, 0, 0, 0, 0, 5000, nullptr, nullptr, &dz, 1000), 5);
    EXPECT_EQ(dz, 1000);
    // The difference of 4000000000 does not fit a signed 32-bit value.
    EXPECT_EQ(Get_movement_vector(-2000000000, 0, 0, 2000000000, 0, 0, nullptr, nullptr, nullptr, 1000000), 4000);
}

// The combat frame step as the wait sees it: it marks the frame's start and
// counts the steps of the script (7 a frame when it runs out) while the
// view is animated.
std::deque<uint16_t> Step_script;
uint32_t Combat_frames = 0;
// A view that is not animated returns with zero steps and leaves the script untouched.
void fake_combat_frame(uint32_t) {
    Combat_frames++;
    First_step_of_frame = 1;
    Combat_steps_this_frame = 0;
    if (!Combat_scene_animated) return;
    uint16_t steps = 7;
    if (!Step_script.empty()) {
        steps = Step_script.front();
        Step_script.pop_front();
    }
    Combat_steps_this_frame = steps;
    if (steps) First_step_of_frame = 0;
}

class WaitCombatTicks : public combat_test::CombatTest {
protected:
    void SetUp() override {
        CombatTest::SetUp();
        saved_frame_ = Module_stack[Module_depth].frame;
        Module_stack[Module_depth].frame = Game_RoutineId(&fake_combat_frame);
        Step_script.clear();
        Combat_frames = 0;
        Combat_scene_animated = 1;
    }
    void TearDown() override {
        // Put back before the base teardown, the reverse of the setup; Module_depth must be the
        // same as when the entry was saved.
        Module_stack[Module_depth].frame = saved_frame_;
        Combat_scene_animated = 0;
        CombatTest::TearDown();
    }
    uint32_t saved_frame_ = 0;
};

TEST_F(WaitCombatTicks, CountsUpdateStepsOverFrames) {
    struct Case {
        const char* name;
        int32_t updates;
        std::vector<uint16_t> steps;
        uint16_t animated;
        bool combat_on_top;
        uint32_t frames;
    };
    // Nine frames of 7 make 63, still below 64, so a tenth is needed; 7 + 7 reaches 14 with the
    // third entry unused.
    const Case cases[] = {
        {"0 runs one frame", 0, {}, 1, true, 1},
        {"-5 runs one frame", -5, {}, 1, true, 1},
        {"64 at 7 a frame: the first frame after 64", 64, {}, 1, true, 10},
        {"frames without a due step go on", 5, {0, 0, 5}, 1, true, 3},
        {"the frame that reaches it exactly", 14, {7, 7, 7}, 1, true, 2},
        {"the view not animated", 64, {}, 0, true, 1},
        {"another module on top", 64, {}, 1, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces whatever an earlier case left unused.
        Step_script.assign(c.steps.begin(), c.steps.end());
        Combat_frames = 0;
        Combat_scene_animated = c.animated;
        Module_stack[Module_depth].frame = c.combat_on_top ? Game_RoutineId(&fake_combat_frame) : 0;
        // The counter keeps running across cases, so only its increase is compared.
        const uint32_t before = UI_service_counters.update_display_calls;
        Wait_combat_ticks(c.updates);
        EXPECT_EQ(UI_service_counters.update_display_calls - before, c.frames);
        // With another module on top the display update still counts, but the fake frame must not
        // have run.
        EXPECT_EQ(Combat_frames, c.combat_on_top ? c.frames : 0u);
    }
}

}  // namespace
