// The spell effects' behaviours driven through Update_COMOBs: sizes that
// scale and pulse, the palette flash and cycle (every blend request recorded
// through the linker's wrap of Set_palette_blend) and the untinted palette
// after the battle, the oscillation that ends, drift inside the scene,
// following, falling and flicker on seeded and scripted draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "behaviour_fixture.h"
#include "combat_fixture.h"
#include "platform/display.h"
#include "src/ui/colours.h"
#include "src/ui/refresh.h"
#include "support/ui_game.h"

// Every blend request, in order.
struct BlendRequest {
    uint16_t first, count, red, green, blue, percentage;
    // The defaulted equality lets a test compare a whole request in one EXPECT_EQ, as the palette
    // cycle does with its last one.
    bool operator==(const BlendRequest&) const = default;
};
// A global, since the wrapper below is a free function; it outlives each test, so SetUp empties it
// and the flash test empties it again for each case.
std::vector<BlendRequest> Blend_requests;
extern "C" {
// The linker's wrap works on symbol names, so both functions carry the mangled name, in which each
// t is one uint16_t parameter. Inside extern "C" the names are not mangled a second time. If the
// signature of Set_palette_blend changes, both names and the wrap option must change with it.
void __real__Z17Set_palette_blendtttttt(uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t);
// Records the request, then forwards it to the real function, so that Palette_blend still changes
// and the tests can check the request and its effect side by side.
void __wrap__Z17Set_palette_blendtttttt(uint16_t first, uint16_t count, uint16_t red, uint16_t green, uint16_t blue,
                                        uint16_t percentage) {
    Blend_requests.push_back({first, count, red, green, blue, percentage});
    __real__Z17Set_palette_blendtttttt(first, count, red, green, blue, percentage);
}
}

namespace {

using namespace combat_test;
using namespace behaviour_test;
using comob_test::In_use;

class SpellBehaviours : public CombatTest {
protected:
    void SetUp() override {
        CombatTest::SetUp();
        Blend_requests.clear();
        Palette_blend = {};
    }
    void TearDown() override {
        Game_rand_seam = nullptr;
        // A direct assignment does not pass through the wrapper, so this reset adds nothing to
        // Blend_requests.
        Palette_blend = {};
        Palette_blended_in_battle = 0;
        CombatTest::TearDown();
    }

    // Updates until the COMOB goes (at most `limit`), noting a value after each.
    template <typename Watch>
    static std::vector<int> run(uint32_t c, int limit, Watch watch) {
        // The value is read after the update even when that update deleted the COMOB, so the last
        // entry is what the freed slot still holds. The expected lists below count on it: a list
        // that ends in deletion includes the deleting update.
        std::vector<int> seen;
        for (int i = 0; i < limit && In_use(c); i++) {
            Update_COMOBs();
            seen.push_back(watch(*COMOB_at(c)));
        }
        return seen;
    }
    static void expect_placed(uint32_t comob, int32_t x, int32_t y, int32_t z, int size_x, int size_y) {
        const COMOB& r = *COMOB_at(comob);
        // The unary plus hands EXPECT_EQ a promoted copy, so that no reference is bound to the
        // COMOB's field itself.
        EXPECT_EQ(+r.X, x);
        EXPECT_EQ(+r.Y, y);
        EXPECT_EQ(+r.Z, z);
        EXPECT_EQ(+r.Size_X, size_x);
        EXPECT_EQ(+r.Size_Y, size_y);
    }
};

std::vector<int> counting(int from, int to, int step) {
    std::vector<int> v;
    // Both ends are included when the step meets them: 98 to 8 by -2 gives 46 values. The sign of
    // the step picks the comparison, so a step of 0 must not be passed; with from at or above to,
    // the loop would not end.
    for (int i = from; step > 0 ? i <= to : i >= to; i += step) v.push_back(i);
    return v;
}
std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Steps are in hundredths of a size and end sizes in whole ones: -200 takes 2 off per update. The
// first update leaves the size as it was, and meeting an end exactly does not delete: with Y from
// 100, step 500 and end 110, the sizes run 100, 105, 110, and 115 deletes.
TEST_F(SpellBehaviours, ScalingReadsTheSizesFirstAndDeletesPastAnEnd) {
    struct Case {
        const char* name;
        uint16_t size_x, size_y;
        ScaleThenDeleteState state;
        std::vector<int> sizes;  // Size_X x 1000 + Size_Y after each update
        bool deleted;
    };
    // Packs one size for both axes into the X x 1000 + Y form of the lists, so 98 becomes 98098.
    const auto same = [](const std::vector<int>& v) {
        std::vector<int> out;
        for (int s : v) out.push_back(s * 1000 + s);
        return out;
    };
    const Case cases[] = {
        // Unchanged, 98 ... 10, then 8 (800 is below 1000) and deleted.
        {"-200 from 100 to 10", 100, 100, {-200, -200, 10, 10, 0, 0, 0}, same(std::vector<int>{100} + counting(98, 8, -2)), true},
        {"steps 0 at the end sizes never end", 100, 60, {0, 0, 100, 60, 0, 0, 0}, std::vector<int>(30, 100060), false},
        {"Y alone passing its end deletes", 100, 100, {0, 500, 100, 110, 0, 0, 0}, {100100, 100105, 100110, 100115}, true},
        {"both passing in one update", 100, 100, {-200, -200, 99, 99, 0, 0, 0}, {100100, 98098}, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        comob_test::Reset_COMOB_world();
        const uint32_t c = Active_COMOB();
        COMOB_at(c)->Size_X = k.size_x, COMOB_at(c)->Size_Y = k.size_y;
        Attach(c, 0, &Behave_scale_then_delete, k.state);
        // The limit is the length of the list, which pins the moment of deletion: a COMOB that
        // goes too early gives a shorter list, one that goes too late is still in use at the check
        // below.
        EXPECT_EQ(run(c, int(k.sizes.size()), [](const COMOB& r) { return r.Size_X * 1000 + r.Size_Y; }), k.sizes);
        EXPECT_EQ(In_use(c), !k.deleted);
    }
}

TEST_F(SpellBehaviours, PulsesGrowAndShrinkBetweenTheirBounds) {
    struct Case {
        const char* name;
        BehaviourHandler* handler;
        uint16_t size_x, size_y;
        PulseSizeState state;  // the same bytes for both variants
        std::vector<int> sizes;  // Size_X x 1000 + Size_Y
        bool deleted;
    };
    const auto x_only = [](const std::vector<int>& v) {
        std::vector<int> out;
        for (int s : v) out.push_back(s * 1000 + 50);
        return out;
    };
    // X grows by 1 up to 15 and shrinks by 1 down to 5, while Y has steps of 0 and stays at 50.
    // The endless handler shows the 5 and turns; the deleting one goes on reaching it without
    // writing it, so its list ends with 6 twice.
    const PulseSizeState from_10 = {100, 0, 15, 0, 100, 0, 5, 0, 0, 0, 0, 0, 0};
    const Case cases[] = {
        {"endless: 11 .. 15, 14 .. 5, 6 ..", &Behave_pulse_size, 10, 50, from_10,
         x_only(std::vector<int>{10} + counting(11, 15, 1) + counting(14, 5, -1) + counting(6, 9, 1)), false},
        {"deleting at the exact size 500 on the way down", &Behave_pulse_size_then_delete, 10, 50, from_10,
         x_only(std::vector<int>{10} + counting(11, 15, 1) + counting(14, 6, -1) + std::vector<int>{6}), true},
        // 40000 exact: unsigned words hold it.
        {"unsigned sizes past 327", &Behave_pulse_size, 300, 50, {2000, 0, 400, 0, 2000, 0, 300, 0, 0, 0, 0, 0, 0},
         x_only(std::vector<int>{300} + counting(320, 400, 20) + counting(380, 300, -20) + std::vector<int>{320}), false},
        {"Y at its minimum deletes while X grows", &Behave_pulse_size_then_delete, 10, 10,
         {100, 0, 50, 0, 0, 100, 0, 8, 0, 0, 0, 1, 0}, {10010, 11009, 12009}, true},
    };
    // In the last case X and Y move apart: the third update has already written X as 12 when Y
    // reaches its minimum of 8, so the slot is left with 12 and the old 9.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        comob_test::Reset_COMOB_world();
        const uint32_t c = Active_COMOB();
        COMOB_at(c)->Size_X = k.size_x, COMOB_at(c)->Size_Y = k.size_y;
        Attach(c, 0, k.handler, k.state);
        EXPECT_EQ(run(c, int(k.sizes.size()), [](const COMOB& r) { return r.Size_X * 1000 + r.Size_Y; }), k.sizes);
        EXPECT_EQ(In_use(c), !k.deleted);
    }
}

// The percentage climbs for half the duration and falls for the other half: duration 10 and peak
// 60 give steps of 60 / 5 = 12. The update that removes the behaviour sends a closing 0 after its
// own request, so 10 updates make 11 requests. An odd 5 halves to 2, with steps of 50.
TEST_F(SpellBehaviours, PaletteFlashRisesHoldsFallsAndRemovesItself) {
    struct Case {
        const char* name;
        PaletteFlashState state;
        std::vector<uint16_t> requests;  // percentages, in order
        size_t updates;                  // until the behaviour is gone
    };
    const Case cases[] = {
        {"10, peak 60, hold 0", {10, 200, 100, 50, 60, 0, 0, 0}, {0, 12, 24, 36, 48, 60, 48, 36, 24, 12, 0}, 10},
        {"hold 2 just after the middle", {10, 200, 100, 50, 60, 2, 0, 0},
         {0, 12, 24, 36, 48, 60, 48, 48, 48, 36, 24, 12, 0}, 12},
        {"odd duration 5", {5, 200, 100, 50, 100, 0, 0, 0}, {0, 50, 100, 50, 0, 0}, 5},
        {"duration 1: untinted at once", {1, 200, 100, 50, 60, 0, 0, 0}, {0}, 1},
        {"duration 0: untinted at once", {0, 200, 100, 50, 60, 0, 0, 0}, {0}, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        comob_test::Reset_COMOB_world();
        Blend_requests.clear();
        const uint32_t c = Active_COMOB();
        const uint32_t entry = Attach(c, 0, &Behave_palette_flash, k.state);
        std::vector<uint16_t> after_each;
        size_t updates = 0;
        // The entry's COMOB turns 0 when the behaviour removes itself; the bound of 30 keeps a
        // flash that does not end from hanging the test.
        while (Game_ToHostAs<Behaviour>(entry)->COMOB && updates < 30) {
            Update_COMOBs();
            updates++;
            after_each.push_back(Palette_blend.percentage);
        }
        EXPECT_EQ(updates, k.updates);
        // Palette_blend holds the last request of each update.
        EXPECT_EQ(after_each.back(), 0);
        // Durations 0 and 1 end in a single update, so after_each has no second element to read
        // for them.
        if (k.requests.size() > 2) {
            EXPECT_EQ(after_each[1], k.requests[1]);
        }
        // One more update after the behaviour has gone: it must add no request, or the comparison
        // of the percentages below fails.
        Update_COMOBs();
        std::vector<uint16_t> percentages;
        for (const BlendRequest& r : Blend_requests) {
            percentages.push_back(r.percentage);
            EXPECT_EQ(r.first, 0);
            EXPECT_EQ(r.count, 192);
            // The colour counts only while something is blended, so a request of 0 may carry any.
            // The three parts are packed into one number: 200, 100, 50 gives 2010050.
            if (r.percentage) {
                EXPECT_EQ(r.red * 10000 + r.green * 100 + r.blue, 2010050);
            }
        }
        EXPECT_EQ(percentages, k.requests);
        // Only the behaviour ends; the COMOB it was attached to lives on.
        EXPECT_TRUE(In_use(c));
        EXPECT_EQ(Behaviour_count, 0);
    }
}

// Starts at 10 and steps by 20 between 0 and 50. After blending 50 the next step would be 70 and
// is cut to 50, so 50 shows twice; after 10 it would be -10 and is cut to 0, so 0 shows once
// before the climb to 20.
TEST_F(SpellBehaviours, PaletteCycleBlendsBeforeItStepsAndTurnsAtTheBounds) {
    const uint32_t c = Active_COMOB();
    Attach(c, 0, &Behave_palette_cycle, PaletteCycleState{10, 0, 0, 255, 0, 50, 20});
    std::vector<uint16_t> seen;
    for (int i = 0; i < 8; i++) {
        Update_COMOBs();
        seen.push_back(Palette_blend.percentage);
    }
    EXPECT_EQ(seen, (std::vector<uint16_t>{10, 30, 50, 50, 30, 10, 0, 20}));
    EXPECT_EQ(Blend_requests.back(), (BlendRequest{0, 192, 0, 0, 255, 20}));
    // The palette keeps the last blend when the COMOB goes.
    Delete_COMOB(c);
    EXPECT_EQ(Palette_blend.percentage, 20);
    // The mark outlasts the COMOB as the blend does. The BattlePalette test below shows
    // Delete_all_COMOBs removing the tint of a palette cycle and clearing this mark.
    EXPECT_EQ(Palette_blended_in_battle, 1);
}

TEST_F(SpellBehaviours, OscillationEndsPastItsAmplitude) {
    struct Case {
        const char* name;
        OscillateThenDeleteState state;
        std::vector<int> y;  // after each update
        bool deleted;
    };
    // With period 4 the offset is 0, +amplitude, 0, -amplitude. In the first case the amplitude
    // goes 1200, 1400, 1600, and the third update deletes before it moves, so Y stays at 1400
    // instead of returning to 200. In the second it goes 700, 400, 100, -200: the negative
    // amplitude turns the last offset round, giving 200 - 200 = 0.
    const Case cases[] = {
        // The offset uses the amplitude before its change: 0, 1200, then 1600 > 1500.
        {"growing past End_amplitude", {{1, 4, 0, 1000, 0}, 200, 1500}, {200, 1400, 1400}, true},
        {"shrinking never ends", {{1, 4, 1, 1000, 0}, -300, 2000}, {1200, 200, -200, 200, 0}, false},
        {"Period 0 moves nothing and still ends", {{1, 0, 0, 1000, 0}, 300, 1500}, {200, 200}, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        comob_test::Reset_COMOB_world();
        const uint32_t c = Active_COMOB(0, 200, 0);
        Attach(c, 0, &Behave_oscillate_then_delete, k.state);
        EXPECT_EQ(run(c, int(k.y.size()), [](const COMOB& r) { return int(r.Y); }), k.y);
        EXPECT_EQ(In_use(c), !k.deleted);
    }
}

TEST_F(SpellBehaviours, DriftStaysInsideTheSceneOverASeededRun) {
    // Each axis starts close to a limit with a speed of 300 towards it, so the three limits
    // checked for equality below are met early in the run.
    const uint32_t c = Active_COMOB(19000, -7900, 15900);
    const uint32_t entry = Attach(c, 0, &Behave_drift_in_bounds, DriftInBoundsState{40, 60, 80, 300, -300, 300});
    const uint32_t still = Active_COMOB(5, 6, 7);
    // Steps of 0, -5 and 0 keep this COMOB where it is although its speeds are 100; the sum 5 + 6
    // + 7 = 18 shows it at the end.
    Attach(still, 0, &Behave_drift_in_bounds, DriftInBoundsState{0, -5, 0, 100, 100, 100});
    // A fixed seed makes the 10000 updates the same on every run.
    Game_srand(1);
    int32_t low[3] = {0, 0, 0}, high[3] = {0, 0, 0};
    for (int i = 0; i < 10000; i++) {
        Update_COMOBs();
        const COMOB& r = *COMOB_at(c);
        const int32_t p[3] = {r.X, r.Y, r.Z};
        for (int a = 0; a < 3; a++) low[a] = std::min(low[a], p[a]), high[a] = std::max(high[a], p[a]);
    }
    EXPECT_GE(low[0], -19200);
    EXPECT_LE(high[0], 19200);
    EXPECT_GE(low[1], -8000);
    EXPECT_LE(high[1], 8000);
    EXPECT_GE(low[2], -16000);
    EXPECT_LE(high[2], 16000);
    // Pushed against every limit it was held there, and it moved about.
    EXPECT_EQ(high[0], 19200);
    EXPECT_EQ(low[1], -8000);
    EXPECT_EQ(high[2], 16000);
    // 80 is twice the X step of 40. The starting speed of 300 is beyond that, so this also shows
    // that it was brought down.
    EXPECT_LE(std::abs(+Behaviour_state<DriftInBoundsState>(entry)->Speed_X), 80);
    const COMOB& s = *COMOB_at(still);
    EXPECT_EQ(+s.X + s.Y + s.Z, 18);
}

// The limit for all three axes is twice the X step, here 20, but the correction is twice the
// axis's own step and is made once. It is no clamp: Y goes from 115 to -85, still beyond 20 in
// size, and moves by that in the same update.
TEST_F(SpellBehaviours, DriftHoldsEverySpeedToTwiceTheXStep) {
    const uint32_t c = Active_COMOB(1000, 1000, 1000);
    const uint32_t entry = Attach(c, 0, &Behave_drift_in_bounds, DriftInBoundsState{10, 100, 50, 15, 15, -15});
    Log_draws();
    // R(-10, 10) = +10 (draw 20), R(-100, 100) = +100 (draw 200), R(-50, 50) = -50.
    Seen_draws.script = {20, 200, 0};
    Update_COMOBs();
    EXPECT_EQ(Seen_draws.log.size(), 3u);
    const DriftInBoundsState s = *Behaviour_state<DriftInBoundsState>(entry);
    EXPECT_EQ(+s.Speed_X, 5);    // 25 above 20: less 20
    EXPECT_EQ(+s.Speed_Y, -85);  // 115 above 20: less 200
    EXPECT_EQ(+s.Speed_Z, 35);   // -65 below -20: plus 100
    EXPECT_EQ(+COMOB_at(c)->X, 1005);
    EXPECT_EQ(+COMOB_at(c)->Y, 915);
    EXPECT_EQ(+COMOB_at(c)->Z, 1035);
}

TEST_F(SpellBehaviours, FollowersCopyTheirMaster) {
    struct Case {
        // One bit for each value copied: 1 for X, 2 for Y, 4 for Z, 8 for Size_X and 0x10 for
        // Size_Y. A value whose bit is clear keeps the follower's own, so 0 changes nothing and 6
        // copies Y and Z only.
        uint32_t follow;
        int32_t x, y, z;
        int size_x, size_y;
    };
    const Case cases[] = {
        {0, 1, 2, 3, 10, 20},
        {1, 1005, 2, 3, 10, 20},
        {6, 1, 1995, 3050, 10, 20},
        // Low 16 bits of the size offsets: +5 and -1.
        {0x18, 1, 2, 3, 85, 89},
        {0x1F, 1005, 1995, 3050, 85, 89},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.follow);
        comob_test::Reset_COMOB_world();
        const uint32_t master = Active_COMOB(1000, 2000, 3000);
        COMOB_at(master)->Size_X = 80, COMOB_at(master)->Size_Y = 90;
        const uint32_t c = Active_COMOB(1, 2, 3);
        COMOB_at(c)->Size_X = 10, COMOB_at(c)->Size_Y = 20;
        Attach(c, master, &Behave_follow_master, FollowMasterState{k.follow, 5, -5, 50, 0x10005, 0xFFFF});
        Update_COMOBs();
        expect_placed(c, k.x, k.y, k.z, k.size_x, k.size_y);
    }
}

// The first update has no earlier position to use and leaves the follower at its own X of -50.
// From the second on it gets the master's position of one update before: 100 while the master is
// at 200.
TEST_F(SpellBehaviours, LaggingFollowerStandsWhereItsMasterWasAnUpdateBefore) {
    const uint32_t master = Active_COMOB(0, 500, 0);
    COMOB_at(master)->dX = 100, COMOB_at(master)->dZ = -10;
    const uint32_t c = Active_COMOB(-50, 0, 0);
    Attach(c, master, &Behave_follow_with_lag, FollowWithLagState{});
    std::vector<int> x, z;
    for (int i = 0; i < 4; i++) {
        Update_COMOBs();
        x.push_back(+COMOB_at(c)->X);
        z.push_back(+COMOB_at(c)->Z);
    }
    EXPECT_EQ(x, (std::vector<int>{-50, 100, 200, 300}));
    EXPECT_EQ(z, (std::vector<int>{0, -10, -20, -30}));
    EXPECT_EQ(+COMOB_at(c)->Y, 500);
    // Deleting the master takes the follower with it, without another update.
    Delete_COMOB(master);
    EXPECT_FALSE(In_use(c));
}

// The speed is applied before it grows by 100, so the drops are 0, 100, 200, 300, 400 and 500. Y =
// 0 still counts as above the floor; only -500 deletes.
TEST_F(SpellBehaviours, FallingAcceleratesUntilBelowTheFloor) {
    const uint32_t c = Active_COMOB(0, 1000, 0);
    Attach(c, 0, &Behave_fall_then_delete, FallThenDeleteState{0, 100});
    EXPECT_EQ(run(c, 10, [](const COMOB& r) { return int(r.Y); }), (std::vector<int>{1000, 900, 700, 400, 0, -500}));
    EXPECT_FALSE(In_use(c));
}

// The states list the vertical speed first: {-50, -30, 3} moves X by -30, Y by -50 and Z by 3. The
// position moves by the old speeds, and the drawn changes count from the next update. In the first
// case draw 55 adds 40 to the X speed, while draw 101 would make the Y speed 1 and is cut to 0.
TEST_F(SpellBehaviours, FlickerDrawsInItsOrderAndLandsOnce) {
    struct Case {
        const char* name;
        FlickerState state;
        int32_t y;
        uint16_t size;
        std::vector<int32_t> draws;  // offsets from each range's minimum
        FlickerState want;
        int32_t want_x, want_y, want_z;
        uint16_t want_size;
    };
    const Case cases[] = {
        {"rising speeds are capped", {0, 0, 0, 0, 0, 0}, 1000, 100, {55, 101}, {0, 40, 0, 0, 0, 0}, 0, 1000, 0, 100},
        {"too fast sideways and down: corrected", {-50, -30, 3, 0, 0, 0}, 1000, 100, {0, 10, 0, 10},
         {-100, -25, 3, 0, 0, 0}, -30, 950, 3, 100},
        {"above 200: slowed", {-10, 190, 0, 0, 0, 0}, 1000, 100, {55, 15, 50}, {-60, 210, 0, 0, 0, 0}, 190, 990, 0, 100},
        // Y 30 - 50 lands: -(-100 / 4), -(100 / 2), R(-50, 50) = 20.
        {"landing", {-50, 100, 0, 0, 0, 0}, 30, 100, {15, 50, 70}, {25, -50, 20, 0, 1, 1}, 100, -20, 0, 98},
        {"landed: X drawn only, sizes above 5 lose 2", {25, -30, 20, 0, 1, 7}, -20, 6, {15}, {25, -30, 20, 0, 1, 8}, -30, 5, 20, 4},
    };
    // After landing the vertical speed is no longer drawn: in the last case Y rises from -20 to 5
    // with the speed of 25 kept, and only the sizes and Fade_count go on changing.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        comob_test::Reset_COMOB_world();
        const uint32_t c = Active_COMOB(0, k.y, 0);
        COMOB_at(c)->Size_X = COMOB_at(c)->Size_Y = k.size;
        const uint32_t entry = Attach(c, 0, &Behave_flicker, k.state);
        Log_draws();
        Seen_draws.script.assign(k.draws.begin(), k.draws.end());
        Update_COMOBs();
        // The number of draws is part of the behaviour: a correction for excess speed takes a draw
        // of its own, between those for X and Y, so one draw too many or too few would shift all
        // that follow.
        EXPECT_EQ(Seen_draws.log.size(), k.draws.size());
        const FlickerState s = *Behaviour_state<FlickerState>(entry);
        EXPECT_EQ(+s.Speed_X, k.want.Speed_X);
        EXPECT_EQ(+s.Speed_Y, k.want.Speed_Y);
        EXPECT_EQ(+s.Speed_Z, k.want.Speed_Z);
        EXPECT_EQ(+s.Landed, k.want.Landed);
        EXPECT_EQ(+s.Fade_count, k.want.Fade_count);
        expect_placed(c, k.want_x, k.want_y, k.want_z, k.want_size, k.want_size);
    }
}

TEST_F(SpellBehaviours, FlickerGoesTwentyTwoUpdatesAfterLanding) {
    const uint32_t c = Active_COMOB(0, 3000, 0);
    const uint32_t entry = Attach(c, 0, &Behave_flicker, FlickerState{});
    Game_srand(7);
    int landing = 0, updates = 0;
    while (In_use(c) && updates < 500) {
        Update_COMOBs();
        updates++;
        // Once landing is set the condition stops at its first half, so the entry is not read
        // after the COMOB has been deleted.
        if (!landing && Behaviour_state<FlickerState>(entry)->Landed) landing = updates;
    }
    // Landing 0 would mean that it never landed, which would make the count below meaningless. The
    // landing update itself is counted, hence the + 1.
    ASSERT_GT(landing, 1);
    EXPECT_EQ(updates - landing + 1, 22);

    // Never below 0: it drifts on until its lifetime ends.
    const uint32_t high = Active_COMOB(0, 3000, 0);
    COMOB_at(high)->Lifetime = 40;
    Attach(high, 0, &Behave_flicker, FlickerState{1000, 0, 0, 0, 0, 0});
    Log_draws();
    // 200 draws are enough for 40 updates even at four draws each, the most that a case above
    // takes.
    Seen_draws.script.assign(200, 101);  // R(-100, 1) = 1: capped at 0 rising
    int lived = 0;
    while (In_use(high) && lived < 100) Update_COMOBs(), lived++;
    EXPECT_EQ(lived, 40);
}

// ---- The palette after the battle ---------------------------------------------------------

class BattlePalette : public ::testing::Test {
protected:
    // The window is shared by the suite's tests and closed once after the last; each test starts
    // and stops its own game.
    static void TearDownTestSuite() { ui_game::close_window(); }
    void SetUp() override {
        // A failed start is fatal here, so gtest skips the test body, but TearDown still runs.
        ASSERT_TRUE(game.start());
        comob_test::Reset_COMOB_world();
    }
    void TearDown() override {
        Palette_blend = {};
        Palette_blended_in_battle = 0;
        EXPECT_FALSE(game.watchdog_fired());
        game.stop();
    }
    ui_game::Game game;
};

TEST_F(BattlePalette, DeletingAllCOMOBsDuringACycleLeavesTheDisplayUntinted) {
    // The cast wraps at 256, so the three channels of an entry differ: entry 100 becomes 107, 207,
    // 51. Neither that nor entry 200 is already pure red, the colour of the tint below.
    for (int i = 0; i < 256; i++)
        for (int c = 0; c < 3; c++) Current_palette.colours[i][c] = uint8_t(i * (c + 1) + 7);
    Current_palette.count = 256;
    Palette_changed = 1;
    Refresh_display();
    uint32_t untinted[256];
    // The display's own palette is kept as the reference, taken after a refresh with no tint, so
    // that the comparison at the end covers the conversion to display colours too.
    std::memcpy(untinted, Display_Palette, sizeof untinted);

    const uint32_t c = Active_COMOB();
    Attach(c, 0, &Behave_palette_cycle, PaletteCycleState{40, 255, 0, 0, 20, 60, 10});
    // The blends are 40, 50 and 60 percent of red, each brought to the display by its refresh.
    for (int i = 0; i < 3; i++) {
        Update_COMOBs();
        Refresh_display();
    }
    EXPECT_NE(Display_Palette[100], untinted[100]);
    EXPECT_EQ(Display_Palette[200], untinted[200]);  // the interface colours stay

    // Deleting the COMOBs changes the blend; the refresh after it is needed before Display_Palette
    // can be compared.
    Delete_all_COMOBs();
    Refresh_display();
    EXPECT_EQ(std::memcmp(Display_Palette, untinted, sizeof untinted), 0);
    EXPECT_EQ(Palette_blended_in_battle, 0);

    // A battle without palette behaviours leaves a blend of others alone.
    Set_palette_blend(0, 256, 0, 0, 0, 30);
    // The first call cleared the mark and no palette behaviour has run since, so this one must
    // leave the 30 percent blend as it is.
    Delete_all_COMOBs();
    EXPECT_EQ(Palette_blend.percentage, 30);
}

}  // namespace
