// The combat view's behaviours and the shadow builder; see behaviours.h.
#include "src/combat/behaviours.h"

#include <cmath>

#include "platform/clib_rand.h"
#include "platform/routines.h"
#include "src/combat/combat.h"
#include "src/combat/effect_builders.h"
#include "src/gfx_put.h"
#include "src/ui/colours.h"
#include "zk/error.h"

// Moves, animates and shadows combat objects, one small step per call, and attaches these handlers
// to their objects. Each handler gets the game address of a behaviour entry, passes the COMOBs it
// works on through Check_COMOB, then acts on them using the state record inside that entry. What
// must survive between calls, such as a wave's step or a run's elapsed count, is written back to
// that record. The sparkle emitter creates objects that carry the falling-sparkle handler, which
// may in turn create marked children that shed nothing. Code that creates effects notes the error
// depth first, so that a failed attempt can be rolled back quietly.
uint16_t Palette_blended_in_battle = 0;

uint32_t Attach_behaviour_entry(uint32_t comob, uint32_t second, BehaviourHandler* handler, AttachFailure failure) {
    // Taken before the attempt, so that only errors raised from here on are dropped and older
    // entries stay.
    const uint16_t depth = ERROR_num_errors;
    const uint32_t entry = Add_behaviour(comob, second, Game_RoutineId(handler));
    if (entry || failure == AttachFailure::KEEP_ERROR) return entry;
    // Deleting comes before dropping, so errors raised by the deletion are cleared as well.
    if (failure == AttachFailure::DELETE_COMOB) Delete_COMOB(comob);
    Drop_errors_since(depth);
    return 0;
}

uint32_t Attach_oscillation(uint32_t comob, uint16_t property, uint16_t period, uint16_t phase, int32_t amplitude,
                            AttachFailure failure) {
    const uint32_t entry = Attach_behaviour_entry(comob, 0, &Behave_oscillate, failure);
    if (!entry) return 0;
    OscillateState& s = *Behaviour_state<OscillateState>(entry);
    s.Property = property;
    s.Period = period;
    // Last_offset stays 0, so the first update applies the whole starting offset: a phase of a
    // quarter period begins with a jump of the full amplitude. Keep the phase below the period,
    // because the step wraps only when it equals the period.
    s.Step = phase;
    s.Amplitude = amplitude;
    return entry;
}

namespace {

const char kSource[] = "src\\combat\\behaviours";

constexpr double kPi = 3.14159265358979323846;

// The particle graphics of the sparkles: combat graphics 2 and 11.
constexpr int kSparkleGraphics = 0;
constexpr int kShedSparkleGraphics = 7;
// Draw mode 4 through the transparency tables' third table.
constexpr uint16_t kSparkleDrawMode = 4;
constexpr uint32_t kSparkleBlendTable = 0x20000;

int32_t draw(const char* tag) { return Game_rand(tag); }

// On the ground under the master, at its size, in the shadow frame that
// follows each of its sprite frames.
void place_shadow(COMOB& shadow, const COMOB& master) {
    shadow.X = master.X;
    shadow.Y = 0;
    shadow.Z = master.Z;
    shadow.Frame = uint16_t(master.Frame + 1);
    shadow.Size_X = master.Size_X;
    shadow.Size_Y = master.Size_Y;
}

// A sparkle's look: blended particle graphics with a frame drawn at random
// (the draw is made even without frames, which leave Frame 0).
void dress_sparkle(COMOB& s, int graphics, uint16_t size, const char* tag) {
    s.Draw_mode = kSparkleDrawMode;
    s.Colour_table = Transparency_tables;
    s.Colour_table_offset = kSparkleBlendTable;
    s.Hotspot_X = s.Hotspot_Y = 50;
    s.Size_X = s.Size_Y = size;
    s.Graphics = Particle_graphics[graphics];
    s.Nr_frames = uint16_t(GFX_GetFrameCount(s.Graphics));
    // Drawing before the test keeps the number of random draws per sparkle the same whatever the
    // graphics hold.
    const int32_t r = draw(tag);
    s.Frame = s.Nr_frames ? uint16_t(r % s.Nr_frames) : 0;
}

}  // namespace

// Truncation is toward zero on both halves of the wave: amplitude 100 and period 8 give 70 at step
// 1, 100 at step 2 and -70 at step 5.
int32_t Oscillation_offset(int32_t amplitude, uint16_t step, uint16_t period) {
    if (!period) return 0;
    return int32_t(double(amplitude) * std::sin(2.0 * kPi * double(step) / double(period)));
}

void Add_to_COMOB_property(COMOB& c, uint16_t property, int32_t delta) {
    switch (property) {
        case 0: c.X = Scene_add(c.X, delta); break;
        case 1: c.Y = Scene_add(c.Y, delta); break;
        case 2: c.Z = Scene_add(c.Z, delta); break;
        // A negative delta works through the wrap: 100 with -30 gives 70, but 20 with -30 gives
        // 65526.
        case 3: c.Size_X = uint16_t(c.Size_X + delta); break;
        case 4: c.Size_Y = uint16_t(c.Size_Y + delta); break;
        case 5:
            c.Size_X = uint16_t(c.Size_X + delta);
            c.Size_Y = uint16_t(c.Size_Y + delta);
            break;
        default: break;
    }
}

void Fall_step(COMOB& c, uint16_t drag, int16_t gravity) {
    // The thousandths of speed that remain: a drag of 100 keeps 900, so a speed of 250 becomes
    // 225. A drag above 1000 would turn the speeds round.
    const int32_t kept = 1000 - int32_t(drag);
    c.dX = Scale_32(c.dX, kept, 1000);
    c.dY = Scale_32(c.dY, kept, 1000);
    c.dZ = Scale_32(c.dZ, kept, 1000);
    // Gravity comes after the damping, so this update's pull is not damped, and before the move,
    // so it already counts: 225 with gravity 20 moves Y by 205.
    c.dY = Scene_sub(c.dY, gravity);
    c.X = Scene_add(c.X, c.dX);
    c.Y = Scene_add(c.Y, c.dY);
    c.Z = Scene_add(c.Z, c.dZ);
}

void Behave_fall_and_bounce(uint32_t entry) {
    const Behaviour& b = *Game_ToHostAs<Behaviour>(entry);
    if (!Check_COMOB(b.COMOB, 82, kSource)) return;
    const FallAndBounceState s = *Behaviour_state<FallAndBounceState>(entry);
    COMOB& c = *COMOB_at(b.COMOB);
    Fall_step(c, s.Drag, s.Gravity);
    // Without gravity the object may pass through the ground. With it, Y is put back to 0 and the
    // speed reversed: an impact at -80 with Bounce 50 leaves at 40.
    if (s.Gravity && c.Y < 1) {
        c.Y = 0;
        c.dY = -Scale_32(c.dY, s.Bounce, 100);
    }
}

void Behave_oscillate(uint32_t entry) {
    const Behaviour& b = *Game_ToHostAs<Behaviour>(entry);
    if (!Check_COMOB(b.COMOB, 102, kSource)) return;
    OscillateState& s = *Behaviour_state<OscillateState>(entry);
    if (!s.Period) return;
    const int32_t offset = Oscillation_offset(s.Amplitude, s.Step, s.Period);
    s.Step = uint16_t(s.Step + 1);
    if (s.Step == s.Period) s.Step = 0;
    // Only the change since the last update is added, so other movement of the same property is
    // kept and rounding does not build up. Amplitude 100 and period 4 give offsets 0, 100, 0,
    // -100, hence deltas 0, 100, -100, -100, and then 100 as the wave restarts.
    const int32_t delta = Scene_sub(offset, s.Last_offset);
    s.Last_offset = offset;
    Add_to_COMOB_property(*COMOB_at(b.COMOB), s.Property, delta);
}

void Behave_home_in(uint32_t entry) {
    const Behaviour& b = *Game_ToHostAs<Behaviour>(entry);
    if (!Check_COMOB(b.Second_COMOB, 115, kSource)) return;
    if (!Check_COMOB(b.COMOB, 116, kSource)) return;
    HomeInState& s = *Behaviour_state<HomeInState>(entry);
    COMOB& c = *COMOB_at(b.COMOB);
    const COMOB& t = *COMOB_at(b.Second_COMOB);
    // Widened before subtracting, because the difference of two 32-bit coordinates may not fit 32
    // bits.
    const int64_t d[3] = {int64_t(t.X) - c.X, int64_t(t.Y) - c.Y, int64_t(t.Z) - c.Z};
    const int64_t D = int64_t(std::sqrt(double(d[0]) * double(d[0]) + double(d[1]) * double(d[1]) +
                                        double(d[2]) * double(d[2])));
    // Less than one unit apart there is no direction to move in, and the division by D below would
    // fail.
    if (D == 0) return;
    int64_t distance = s.Distance;
    // The kept distance eases toward the real one by 100 per update, within its limits, and the
    // object is then placed that far from the target. With D 1000 and Distance 300, it becomes 400
    // and the object moves 600 closer. With D 100 and Distance 300, it becomes 200 and the object
    // is pushed 100 away.
    if (D > distance) distance += 100;
    else if (D < distance) distance -= 100;
    if (distance < s.Min_distance) distance = s.Min_distance;
    else if (distance > s.Max_distance) distance = s.Max_distance;
    s.Distance = uint16_t(distance);
    // Wide enough for any two scene points.
    const auto move = [&](int64_t axis) { return int32_t(static_cast<__int128>(axis) * (D - distance) / D); };
    c.X = Scene_add(c.X, move(d[0]));
    c.Y = Scene_add(c.Y, move(d[1]));
    c.Z = Scene_add(c.Z, move(d[2]));
}

void Behave_animate_frames(uint32_t entry) {
    const Behaviour& b = *Game_ToHostAs<Behaviour>(entry);
    if (!Check_COMOB(b.COMOB, 137, kSource)) return;
    AnimateFramesState& s = *Behaviour_state<AnimateFramesState>(entry);
    COMOB& c = *COMOB_at(b.COMOB);
    const bool back_and_forth = c.Owned & OWNED_BACK_AND_FORTH;
    const int32_t frames = s.Cycle_frames;
    // Back and forth, the end frames are not repeated: 4 frames run 0 1 2 3 2 1, a cycle of 6. A
    // single frame gives a cycle of 0.
    const int32_t L = back_and_forth ? 2 * frames - 2 : frames;
    // Nothing to divide by: the run is over before it starts.
    if (L <= 0 || !s.Duration) {
        Delete_COMOB(b.COMOB);
        return;
    }
    // Spreads all cycles evenly over Duration, then reduces to a position in one cycle. Cycle 6,
    // Cycles 2, Duration 24 and Elapsed 9 give 12 * 9 / 24 = 4. The total of steps is cut to 16
    // bits, so cycle length times Cycles should stay below 65536.
    int32_t p = int32_t(((uint32_t(L) * s.Cycles) % 65536u) * s.Elapsed / s.Duration) % L;
    // Folds the second half back: with 4 frames, position 4 shows frame 2 and position 5 frame 1.
    if (back_and_forth && p >= frames) p = 2 * frames - p - 2;
    c.Frame = uint16_t(p);
    s.Elapsed = uint16_t(s.Elapsed + 1);
    if (s.Elapsed == s.Duration) Delete_COMOB(b.COMOB);
}

void Behave_shadow(uint32_t entry) {
    const Behaviour& b = *Game_ToHostAs<Behaviour>(entry);
    if (!Check_COMOB(b.Second_COMOB, 157, kSource)) return;
    if (!Check_COMOB(b.COMOB, 158, kSource)) return;
    place_shadow(*COMOB_at(b.COMOB), *COMOB_at(b.Second_COMOB));
}

uint32_t Add_shadow_COMOB(uint32_t master) {
    if (!Check_COMOB(master, 163, kSource)) return 0;
    const uint32_t shadow = Add_COMOB();
    if (!shadow) return 0;
    // The shadow is the entry's own COMOB and the master its second one; Behave_shadow relies on
    // that order. Errors from a failure here stay on the stack, unlike those of the sparkles.
    if (!Add_behaviour(shadow, master, Game_RoutineId(&Behave_shadow))) {
        Delete_COMOB(shadow);
        return 0;
    }
    COMOB& s = *COMOB_at(shadow);
    const COMOB& m = *COMOB_at(master);
    // Placed now as well, so the shadow has its position, frame and size before its behaviour
    // first runs.
    place_shadow(s, m);
    s.Hotspot_X = s.Hotspot_Y = 50;
    s.Owned |= OWNED_SHADOW;
    s.Draw_mode = 3;
    // No handle: the offset alone is the table's address.
    s.Colour_table = 0;
    s.Colour_table_offset = Game_ToGame(ShadingTables[0]);
    s.Graphics = m.Graphics;
    return shadow;
}

void Behave_emit_falling_sparkles(uint32_t entry) {
    const uint32_t emitter = Game_ToHostAs<Behaviour>(entry)->COMOB;
    if (!Check_COMOB(emitter, 185, kSource)) return;
    // Only in the first update of a combat frame, not in catch-up updates.
    if (!First_step_of_frame) return;
    // A shower at the real pace outruns the pools; like every effect it
    // then gives up quietly, so the error stack (and the pause each new
    // error costs the screen) is spared a report per update.
    const uint16_t depth = ERROR_num_errors;
    for (int n = 0; n < 2; n++) {
        const uint32_t sparkle = Add_COMOB();
        if (!sparkle) {
            Drop_errors_since(depth);
            return;
        }
        // Attached before any random draw, so a failure here uses up none. A sparkle finished
        // earlier in the loop stays.
        if (!Add_behaviour(sparkle, 0, Game_RoutineId(&Behave_falling_sparkle))) {
            Delete_COMOB(sparkle);
            Drop_errors_since(depth);
            return;
        }
        const COMOB& e = *COMOB_at(emitter);
        COMOB& s = *COMOB_at(sparkle);
        // For draws of 0 or more the offset is -500 to 499: a draw of 1234 gives -266. The order
        // of the draws decides which value each field gets, so moving these lines changes the
        // shower.
        s.X = Scene_add(e.X, draw("Behave_emit_falling_sparkles") % 1000 - 500);
        s.Y = 10000;
        s.Z = Scene_add(e.Z, draw("Behave_emit_falling_sparkles") % 1000 - 500);
        // Downward at 100 to 399: a draw of 250 gives -350.
        s.dY = -(draw("Behave_emit_falling_sparkles") % 300 + 100);
        s.Lifetime = uint16_t(draw("Behave_emit_falling_sparkles") % 20 + 40);
        dress_sparkle(s, kSparkleGraphics, 100, "Behave_emit_falling_sparkles");
    }
}

void Behave_falling_sparkle(uint32_t entry) {
    const Behaviour& b = *Game_ToHostAs<Behaviour>(entry);
    const uint32_t own = b.COMOB;
    if (!Check_COMOB(own, 209, kSource)) return;
    // The ground test precedes the shedding, so a landed sparkle leaves no child behind.
    if (COMOB_at(own)->Y < 1) {
        Delete_COMOB(own);
        return;
    }
    // Children stop here, which limits shedding to one generation; otherwise each child could shed
    // more and the number would multiply.
    if (Behaviour_state<FallingSparkleState>(entry)->Is_child || !First_step_of_frame) return;
    if (draw("Behave_falling_sparkle") % 4 != 0) return;
    const uint16_t depth = ERROR_num_errors;
    const uint32_t shed = Add_COMOB();
    if (!shed) {
        Drop_errors_since(depth);
        return;
    }
    const COMOB& c = *COMOB_at(own);
    COMOB& s = *COMOB_at(shed);
    s.X = Scene_add(c.X, draw("Behave_falling_sparkle") % 1000 - 500);
    s.Y = c.Y;
    s.Z = Scene_add(c.Z, draw("Behave_falling_sparkle") % 1000 - 500);
    // The child takes over the parent's height and current fall speed, so it starts out falling
    // alongside it.
    s.dY = c.dY;
    s.Lifetime = uint16_t(draw("Behave_falling_sparkle") % 10 + 20);
    dress_sparkle(s, kShedSparkleGraphics, 50, "Behave_falling_sparkle");
    const uint32_t child = Add_behaviour(shed, 0, Game_RoutineId(&Behave_falling_sparkle));
    if (!child) {
        Delete_COMOB(shed);
        Drop_errors_since(depth);
        return;
    }
    // Must follow the attaching, which zeroes the state; without the mark the child would shed
    // too.
    Behaviour_state<FallingSparkleState>(child)->Is_child = 1;
}
