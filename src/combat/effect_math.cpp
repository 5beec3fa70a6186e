// The arithmetic of combat effects; see effect_math.h.
#include "src/combat/effect_math.h"

#include <cmath>

#include "platform/clib_rand.h"
#include "src/combat/combat.h"
#include "src/ui/ui_services.h"

// Turns random draws, percentages and distances into integer results for combat effects, and runs
// display frames while an effect plays. Random_in_two_ranges spends one draw on the choice and
// leaves the second to Random_in_range. Interpolation and acceleration wrap on overflow, while the
// flight computation stays in 64 bits until its results are stored. Wait_combat_ticks repeats
// Run_spell_frame and counts down by the ticks it reports.
int32_t Random_in_range(int32_t min, int32_t max) {
    const int32_t r = Game_rand("Random_in_range");
    const int64_t size = int64_t(max) - min + 1;
    if (size <= 0) return min;
    return int32_t(min + r % size);
}

int32_t Random_in_two_ranges(int32_t min1, int32_t max1, int32_t min2, int32_t max2) {
    const int32_t r = Game_rand("Random_in_two_ranges");
    return r < 0x4000 ? Random_in_range(min1, max1) : Random_in_range(min2, max2);
}

// 32-bit arithmetic that wraps as the game's registers do.
namespace {
int32_t add(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
int32_t difference(int32_t to, int32_t from) { return int32_t(uint32_t(to) - uint32_t(from)); }
}  // namespace

int32_t Interpolate_percent(int32_t percent, int32_t from, int32_t to) {
    return add(from, int32_t(uint32_t(percent) * uint32_t(difference(to, from))) / 100);
}

int32_t Get_accelerated_position(int32_t from, int32_t to, int32_t total, int32_t elapsed) {
    // A total of 0 (or one whose square wraps to 0) has arrived.
    const int32_t squared = int32_t(uint32_t(total) * uint32_t(total));
    if (squared == 0) return to;
    // Speeds are kept in 1/128 units. From 0 to 100 with a total of 10 the acceleration is 25600 /
    // 100 = 256, the steps run 0, 2, 4 up to 18, and ten updates add up to 90.
    const int32_t acceleration = int32_t(uint32_t(difference(to, from)) * 256u) / squared;
    int32_t position = from, speed = 0;
    for (int32_t i = 0; i < elapsed; i++) {
        position = add(position, speed / 128);
        speed = add(speed, acceleration);
    }
    return position;
}

int32_t Get_movement_vector(int32_t x1, int32_t y1, int32_t z1, int32_t x2, int32_t y2, int32_t z2,
                            int32_t* dx, int32_t* dy, int32_t* dz, int32_t speed) {
    const int64_t DX = int64_t(x2) - x1, DY = int64_t(y2) - y1, DZ = int64_t(z2) - z1;
    const auto put = [&](int32_t a, int32_t b, int32_t c) {
        if (dx) *dx = a;
        if (dy) *dy = b;
        if (dz) *dz = c;
    };
    if ((DX == 0 && DY == 0 && DZ == 0) || speed == 0) {
        put(0, 0, 0);
        return 0;
    }
    const double d = std::sqrt(double(DX) * double(DX) + double(DY) * double(DY) + double(DZ) * double(DZ));
    // The length is cut to whole frames first, then each axis is divided by them: (30, 40, 0) at
    // speed 7 gives 50 / 7 = 7 frames and steps of 4 and 5.
    const int64_t frames = int64_t(d) / speed;
    if (frames < 1) {
        put(0, 0, 0);
        return int32_t(frames);
    }
    put(int32_t(DX / frames), int32_t(DY / frames), int32_t(DZ / frames));
    return int32_t(frames);
}

int32_t Run_spell_frame() {
    // The combat frame step sets First_step_of_frame at its start: a frame
    // that leaves it and the count at 0 did not reach the combat screen.
    First_step_of_frame = 0;
    Combat_steps_this_frame = 0;
    Update_display();
    if (!Combat_scene_animated || (!First_step_of_frame && !Combat_steps_this_frame)) return -1;
    return Combat_steps_this_frame;
}

void Wait_combat_ticks(int32_t updates) {
    for (int32_t remaining = updates;;) {
        const int32_t ticks = Run_spell_frame();
        if (ticks < 0) return;
        // One frame can run several ticks, so the count may drop below 0 and the wait may
        // overshoot.
        remaining -= ticks;
        if (remaining <= 0) return;
    }
}
