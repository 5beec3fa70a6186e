// The spell effects' emitters; see effect_emitters.h. Random values are
// drawn in the order the fields are written.
#include "src/combat/effect_emitters.h"

#include <algorithm>

#include "platform/clib_rand.h"
#include "platform/routines.h"
#include "src/combat/behaviours.h"
#include "src/combat/combat.h"
#include "src/combat/comobs.h"
#include "src/combat/effect_builders.h"
#include "src/combat/effect_math.h"
#include "src/gfx_put.h"
#include "zk/error.h"

// Behaviour steps that keep producing new objects while their own COMOB lives, along with two that
// drive the COMOB itself: a twinkling mote and a bouncing body. Each receives a behaviour entry
// and finds its state through it; those that need their COMOB check it first. Most emission is
// held to the first step of a frame, so that the output does not grow with the number of update
// steps. New objects come from the effect builders or straight from the pool, and some get a
// behaviour of this same set, as motes do. The grey shades of the motes are a shared table, built
// on first use.
uint8_t Mote_shades[MOTE_SHADE_COUNT];
uint16_t Mote_shades_built;

namespace {

constexpr char kSource[] = "src\\combat\\effect_emitters";
// Half extents of the field that the rain covers: positions run from minus to plus these values.
constexpr int32_t kFieldX = 19200, kFieldZ = 16000;
constexpr int kSparkLook = 6;  // Particle_graphics index of emitted sparks

const Behaviour& entry_of(uint32_t entry) { return *Game_ToHostAs<Behaviour>(entry); }
int32_t draw(const char* tag) { return Game_rand(tag); }

// Frame `r` modulo the frame count, 0 for a block without frames.
uint16_t frame_of(int32_t r, uint32_t graphics) {
    const uint32_t n = GFX_GetFrameCount(graphics);
    return n ? uint16_t(uint32_t(r) % n) : 0;
}

// One rain drop; 0 when no COMOB was free (the builder dropped its report).
bool add_drop(const RainDownState& s) {
    int32_t sx, sy, sz, tx, tz;
    // Mode 0 rains from a cloud around the centre, mode 1 from high up in a thin curtain at the
    // centre's depth, and any other mode over the whole field.
    switch (s.Mode) {
    case 0:
        sx = Scene_add(s.Centre_X, Random_in_range(-10000, 10000));
        sy = Scene_add(s.Centre_Y, Random_in_range(-1000, 1000));
        sz = Scene_add(s.Centre_Z, Random_in_range(-100, 100));
        tx = Scene_add(sx, Random_in_range(-10000, 10000));
        tz = Scene_add(sz, Random_in_range(-100, 100));
        break;
    case 1:
        sx = Random_in_range(-kFieldX, kFieldX);
        sy = Random_in_range(15950, 16050);
        sz = Scene_add(s.Centre_Z, Random_in_range(-100, 100));
        // Slanted drops still land inside the field: a start at 15000 with a drift of 10000 would
        // reach 25000 and is held at 19200.
        tx = std::clamp(sx + Random_in_range(-20000, 20000), -kFieldX, kFieldX);
        tz = Scene_add(s.Centre_Z, Random_in_range(-100, 100));
        break;
    default:
        sx = Random_in_range(-kFieldX, kFieldX);
        sy = Random_in_range(15950, 16050);
        sz = Random_in_range(-kFieldZ, kFieldZ);
        tx = std::clamp(sx + Random_in_range(-20000, 20000), -kFieldX, kFieldX);
        tz = std::clamp(sz + Random_in_range(-100, 100), -kFieldZ, kFieldZ);
        break;
    }
    const int32_t speed = Random_in_range(200, 250);
    int32_t dx, dy, dz;
    // The target lies on the ground at Y 0, and the number of steps to it becomes the lifetime, so
    // that a drop vanishes as it lands.
    const int32_t steps = Get_movement_vector(sx, sy, sz, tx, 0, tz, &dx, &dy, &dz, speed);
    // A drop too close to its target for one step still ends (a lifetime
    // of 0 would keep it for the rest of the battle).
    const uint16_t lifetime = steps > 0 ? uint16_t(std::min(steps, 65535)) : 1;
    const uint32_t drop = Add_effect_COMOB(sx, sy, sz, lifetime, 75, Particle_graphics[0], EFFECT_MODE_8);
    if (!drop) return false;
    COMOB& c = *COMOB_at(drop);
    // Clears the frame count that the builder has just filled in; the frame itself is picked once,
    // by chance.
    c.Nr_frames = 0;
    c.Frame = frame_of(draw("Behave_rain_down"), c.Graphics);
    c.dX = dx, c.dY = dy, c.dZ = dz;
    return true;
}

void build_mote_shades() {
    for (int i = 0; i < MOTE_SHADE_COUNT; i++) {
        // Spreads the greys evenly from black upwards; as the index stays below the count, the
        // value stays below 256. The colours found fit the palette in use at the time of building.
        const uint32_t v = 256u * uint32_t(i) / MOTE_SHADE_COUNT;
        Mote_shades[i] = uint8_t(GFX_FindClosestColour(v, v, v));
    }
    Mote_shades_built = 1;
}

// The clamp allows for shades outside the table, since the callers draw or step the value without
// knowing its size.
uint8_t shade(int32_t index) { return Mote_shades[std::clamp(index, 0, MOTE_SHADE_COUNT - 1)]; }

}  // namespace

void Behave_rain_down(uint32_t entry) {
    if (!First_step_of_frame) return;
    RainDownState& s = *Behaviour_state<RainDownState>(entry);
    s.Rate_accumulator = Scene_add(s.Rate_accumulator, s.Rate);
    if (s.Rate_accumulator < 100) return;
    // The accumulator counts hundredths of a drop and may go below zero, which the next frames pay
    // back. At a rate of 250 the first frame goes 250, 150, 50, -50 and makes three drops; the
    // second starts at 200 and makes two, so the average of two and a half holds.
    while (s.Rate_accumulator >= 1) {
        if (!add_drop(s)) return;  // what is owed stays owed
        s.Rate_accumulator -= 100;
    }
}

void Behave_emit_sparks(uint32_t entry) {
    const uint32_t carrier = entry_of(entry).COMOB;
    if (!Check_COMOB(carrier, 120, kSource)) return;
    const EmitSparksState s = *Behaviour_state<EmitSparksState>(entry);
    const COMOB& c = *COMOB_at(carrier);
    int32_t x = s.Point_X, y = s.Point_Y, z = s.Point_Z;
    // Each bit of Relative makes one coordinate an offset from the carrier: with 5, X and Z move
    // along with it while Y stays the fixed Point_Y.
    if (s.Relative & 1) x = Scene_add(x, c.X);
    if (s.Relative & 2) y = Scene_add(y, c.Y);
    if (s.Relative & 4) z = Scene_add(z, c.Z);
    if (First_step_of_frame) Add_spark(x, y, z, Particle_graphics[kSparkLook], s.Spark_count);
}

void Behave_emit_ground_effects(uint32_t entry) {
    const uint32_t carrier = entry_of(entry).COMOB;
    if (!Check_COMOB(carrier, 133, kSource)) return;
    const EmitGroundEffectsState s = *Behaviour_state<EmitGroundEffectsState>(entry);
    const COMOB& c = *COMOB_at(carrier);
    int32_t x = s.Point_X, z = s.Point_Z;
    if (s.Relative & 1) x = Scene_add(x, c.X);
    if (s.Relative & 4) z = Scene_add(z, c.Z);
    // There is no test for the first step here, so each call emits an effect. Bit 2 of Relative
    // has no use, as ground effects lie at Y 0.
    Add_ground_effect(x, z, s.Effect_size, s.Effect_duration);
}

// Waits until the carrier's remaining lifetime falls below the trigger, then cuts it to 1 and puts
// a scaling copy in its place. Done is set only once the copy is complete.
void Behave_leave_afterimages(uint32_t entry) {
    const uint32_t carrier = entry_of(entry).COMOB;
    if (!Check_COMOB(carrier, 145, kSource)) return;
    LeaveAfterimagesState& s = *Behaviour_state<LeaveAfterimagesState>(entry);
    if (!First_step_of_frame || COMOB_at(carrier)->Lifetime >= s.Trigger_lifetime || s.Done) return;
    COMOB_at(carrier)->Lifetime = 1;
    const uint16_t depth = ERROR_num_errors;
    const uint32_t copy = Add_COMOB();
    if (!copy) {
        Drop_errors_since(depth);
        return;
    }
    const COMOB& from = *COMOB_at(carrier);
    COMOB& c = *COMOB_at(copy);
    c.X = from.X, c.Y = from.Y, c.Z = from.Z;
    c.Draw_mode = uint16_t(s.Copy_draw_mode);
    c.Hotspot_X = c.Hotspot_Y = 50;
    c.Size_X = uint16_t(s.Copy_size_X);
    c.Size_Y = uint16_t(s.Copy_size_Y);
    c.Graphics = s.Copy_graphics;
    c.Nr_frames = uint16_t(GFX_GetFrameCount(s.Copy_graphics));
    const uint32_t scale = Add_behaviour(copy, 0, Game_RoutineId(&Behave_scale_then_delete));
    if (!scale) {
        Delete_COMOB(copy);
        Drop_errors_since(depth);
        return;
    }
    ScaleThenDeleteState& t = *Behaviour_state<ScaleThenDeleteState>(scale);
    t.Step_X = int16_t(s.Copy_step_X);
    t.Step_Y = int16_t(s.Copy_step_Y);
    // The copy has no lifetime of its own; it scales by the given steps and is deleted at the end
    // size of 2.
    t.End_X = t.End_Y = 2;
    s.Done = -1;
}

// Emits one mote per frame near the carrier. Unlike in the afterimages, error entries are left on
// the stack when a mote cannot be made.
void Behave_emit_drifting_motes(uint32_t entry) {
    const uint32_t carrier = entry_of(entry).COMOB;
    if (!Check_COMOB(carrier, 180, kSource)) return;
    if (!Mote_shades_built) build_mote_shades();
    if (!First_step_of_frame) return;
    const uint32_t mote = Add_COMOB();
    if (!mote) return;  // the report stays
    const uint32_t twinkle = Add_behaviour(mote, 0, Game_RoutineId(&Behave_twinkling_mote));
    if (!twinkle) {
        Delete_COMOB(mote);
        return;
    }
    TwinklingMoteState& t = *Behaviour_state<TwinklingMoteState>(twinkle);
    t.Is_child = 0;
    t.Shade = Random_in_range(5, 10);
    const int32_t r = Random_in_range(1, 2);
    // The brightness changes by 2 or 4 per step, up or down by chance.
    t.Shade_step = draw("Behave_emit_drifting_motes") < 16384 ? 2 * r : -2 * r;
    const COMOB& e = *COMOB_at(carrier);
    COMOB& c = *COMOB_at(mote);
    c.X = Scene_add(e.X, Random_in_range(-1000, 1000));
    c.Y = Scene_add(e.Y, Random_in_range(-100, 100));
    c.Z = Scene_add(e.Z, Random_in_range(-1000, 1000));
    // Motes sink at 100 to 399 per update and live 40 to 59 updates, unless they reach the ground
    // earlier.
    c.dY = -(draw("Behave_emit_drifting_motes") % 300 + 100);
    c.Lifetime = uint16_t(draw("Behave_emit_drifting_motes") % 20 + 40);
    c.Draw_mode = 8;
    c.Hotspot_X = c.Hotspot_Y = 50;
    c.Size_X = c.Size_Y = 40;
    c.Graphics = Particle_graphics[0];
    c.Nr_frames = uint16_t(GFX_GetFrameCount(c.Graphics));
}

// Sets the colour from the current shade, then moves the shade on and turns it round at either end
// of the table: a shade of 3 with a step of -4 is set to 0 and the step becomes 4.
void Behave_twinkling_mote(uint32_t entry) {
    const uint32_t own = entry_of(entry).COMOB;
    if (!Check_COMOB(own, 215, kSource)) return;
    TwinklingMoteState& s = *Behaviour_state<TwinklingMoteState>(entry);
    COMOB_at(own)->Colour = shade(s.Shade);
    s.Shade = Scene_add(s.Shade, s.Shade_step);
    if (s.Shade >= MOTE_SHADE_COUNT - 1) {
        s.Shade = MOTE_SHADE_COUNT - 1;
        s.Shade_step = Scene_sub(0, s.Shade_step);
    } else if (s.Shade <= 0) {
        s.Shade = 0;
        s.Shade_step = Scene_sub(0, s.Shade_step);
    }
    if (COMOB_at(own)->Y < 1) {
        Delete_COMOB(own);
        // The mote is gone after its deletion, so nothing below may touch it or its state.
        return;
    }
    // Only motes with Is_child 0 shed others, which ends the chain after one generation. The order
    // of the tests matters too: a random number is drawn only for a parent on the first step of a
    // frame.
    if (s.Is_child || !First_step_of_frame || draw("Behave_twinkling_mote") < 16384) return;
    const uint32_t shed = Add_COMOB();
    if (!shed) return;  // the report stays
    const COMOB& m = *COMOB_at(own);
    COMOB& c = *COMOB_at(shed);
    c.X = Scene_add(m.X, Random_in_range(-2000, 2000));
    c.Y = Scene_add(m.Y, Random_in_range(-1000, 1000));
    c.Z = Scene_add(m.Z, Random_in_range(-100, 100));
    const int32_t k = Random_in_range(7, 10);
    // The shed mote falls a little slower than its parent: -300 with k at 10 becomes -270.
    c.dY = Scene_sub(m.dY, m.dY / k);
    c.Lifetime = uint16_t(draw("Behave_twinkling_mote") % 10 + 20);
    c.Draw_mode = 1;
    c.Hotspot_X = c.Hotspot_Y = 50;
    c.Size_X = c.Size_Y = uint16_t(Random_in_range(20, 40));
    c.Graphics = Particle_graphics[Random_in_range(0, 2)];
    const uint32_t child = Add_behaviour(shed, 0, Game_RoutineId(&Behave_twinkling_mote));
    if (!child) {
        Delete_COMOB(shed);
        return;
    }
    TwinklingMoteState& t = *Behaviour_state<TwinklingMoteState>(child);
    t.Is_child = 1;
    t.Shade = Random_in_range(5, 10);
    const bool down = draw("Behave_twinkling_mote") >= 16384;
    const int32_t step = Random_in_range(1, 2);
    t.Shade_step = down ? -step : step;
    // Gives the child its colour at once, before its own behaviour has run.
    c.Colour = shade(t.Shade);
}

// Cycles through three phases: falling, being squashed on the ground, and springing back, which
// leads into the next fall. Fall_step is called only in the first, so the body rests in place
// during the other two.
void Behave_squash_and_bounce(uint32_t entry) {
    const uint32_t own = entry_of(entry).COMOB;
    if (!Check_COMOB(own, 255, kSource)) return;
    SquashAndBounceState& s = *Behaviour_state<SquashAndBounceState>(entry);
    COMOB& c = *COMOB_at(own);
    switch (s.Phase) {
    case 0: {
        Fall_step(c, s.Drag, s.Gravity);
        // Without gravity the body never lands, even at or below the ground.
        if (!s.Gravity || c.Y > 0) return;
        Add_spark(c.X, 0, c.Z, Particle_graphics[kSparkLook], 2);
        Add_ground_effect(c.X, c.Z, 150, 20);
        COMOB& l = c;
        l.Y = 0;
        // The harder the landing, the flatter the body, up to half its height. A dY of -450 gives
        // 30 percent, so a Size_Y of 100 is squashed to 70 in steps of 10.
        const int32_t squash = std::clamp(-(l.dY / 15), 0, 50);
        s.Phase = 1;
        s.Squash_size = int16_t(l.Size_Y);
        s.Squash_step = int16_t(l.Size_Y / 10);
        s.Squashed_size = int16_t((100 - squash) * l.Size_Y / 100);
        s.Rest_size = l.Size_Y;
        // The landing speed is put aside because the body must stand still while squashed; phase 2
        // needs it for the rebound.
        s.Saved_dX = int16_t(l.dX), s.Saved_dY = int16_t(l.dY), s.Saved_dZ = int16_t(l.dZ);
        l.dX = l.dY = l.dZ = 0;
        return;
    }
    case 1:
        // The size is shown before it is stepped, so the example shows 100, 90 and 80, and phase 2
        // then begins at 70.
        c.Size_Y = uint16_t(s.Squash_size);
        s.Squash_size = int16_t(s.Squash_size - s.Squash_step);
        // A step of 0 (a COMOB below 10 %) would never reach the squashed
        // size: it springs back at once.
        if (s.Squash_size <= s.Squashed_size || s.Squash_step <= 0) s.Phase = 2;
        return;
    case 2:
        c.Size_Y = uint16_t(s.Squash_size);
        s.Squash_size = int16_t(s.Squash_size + s.Squash_step);
        if (s.Squash_size < int32_t(s.Rest_size) && s.Squash_step > 0) return;
        s.Phase = 0;
        c.dX = s.Saved_dX, c.dY = s.Saved_dY, c.dZ = s.Saved_dZ;
        // Restores the exact height, since the steps of a tenth lose fractions and need not end on
        // it.
        c.Size_Y = s.Rest_size;
        c.Y = 0;
        // Bounce is the percentage of speed kept, with the direction reversed: -450 and a Bounce
        // of 60 give 270. This must precede the next two lines, which use the new dY to add a
        // sideways push of up to half of it, here 135.
        c.dY = -Scale_32(c.dY, s.Bounce, 100);
        c.dX = Scene_add(c.dX, int32_t(int64_t(c.dY) * Random_in_range(-25, 25) / 50));
        c.dZ = Scene_add(c.dZ, int32_t(int64_t(Random_in_range(-25, 25)) * c.dY / 50));
        c.Size_X = uint16_t(c.Size_X - 4);
        c.Size_Y = uint16_t(c.Size_Y - 4);
        // Each bounce costs 4 percent of size, so a body of 100 ends at its 22nd, at 12. The
        // signed cast also catches a size that wrapped below zero: 2 - 4 reads as -2.
        if (int16_t(c.Size_X) <= 14 || int16_t(c.Size_Y) <= 14) Delete_COMOB(own);
        return;
    default:
        return;
    }
}
