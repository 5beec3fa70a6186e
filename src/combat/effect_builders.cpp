// The effect library's builders; see effect_builders.h. Random values are
// drawn in the order the fields are written.
#include "src/combat/effect_builders.h"

#include <cstring>

#include "platform/clib_rand.h"
#include "platform/routines.h"
#include "src/combat/behaviours.h"
#include "src/combat/combat_view.h"
#include "src/combat/comobs.h"
#include "src/combat/effect_math.h"
#include "src/data_loaders.h"
#include "src/gfx_put.h"
#include "zk/error.h"
#include "zk/mem.h"

// Makes combat objects for the spell effects and hands back their handles or a success flag. A
// typical builder notes the depth of the error stack, takes a COMOB from the pool, writes its
// place and look, then attaches the behaviours that later move, scale or end it; if a needed step
// fails, the object is deleted and the stack cut back to the noted depth. Layers and trails differ
// in that their copies build on one another and are listed in two shared arrays, which the next
// call overwrites. Sparks read their speeds from a shared table that callers can change for a
// while.
const VelocityRange Default_spark_velocity_ranges[3] = {{-200, 200}, {-100, 300}, {-200, 200}};
VelocityRange Spark_velocity_ranges[3] = {{-200, 200}, {-100, 300}, {-200, 200}};
uint32_t Layer_list[EFFECT_LIST_SIZE];
uint32_t Trail_list[EFFECT_LIST_SIZE];

// The caller must read the depth before the call that may fail. A stack already at or below that
// depth is left alone, so calling this without a new entry does no harm.
void Drop_errors_since(uint16_t depth) {
    while (ERROR_num_errors > depth) ERROR_PopError();
}

uint32_t Load_spell_graphics(uint16_t subfile) {
    const uint16_t depth = ERROR_num_errors;
    const uint32_t handle = Load_subfile(EFFECT_GRAPHICS_FILE_TYPE, subfile);
    // Only a failed load drops entries; after a successful one the stack is left as the loader
    // left it.
    if (!handle) Drop_errors_since(depth);
    return handle;
}

namespace {

// Gives a COMOB up after a failure whose entries lie above `depth`.
void give_up(uint32_t comob, uint16_t depth) {
    // The deletion comes first so that the drop also removes whatever entries the deletion itself
    // might push.
    Delete_COMOB(comob);
    Drop_errors_since(depth);
}

// Nr_frames is not set here. Callers either fill it in afterwards or leave the frame count to the
// Cycle_frames of an animating behaviour.
void look(COMOB& c, uint16_t mode, uint16_t hotspot_y, uint16_t size, uint32_t graphics) {
    c.Draw_mode = mode;
    c.Hotspot_X = 50;
    c.Hotspot_Y = hotspot_y;
    c.Size_X = c.Size_Y = size;
    c.Graphics = graphics;
    c.Frame = 0;
}

// A COMOB showing its own load of combat graphics n, or 0 with the error
// stack as it was.
uint32_t add_with_own_graphics(uint16_t subfile, uint32_t* handle) {
    const uint16_t depth = ERROR_num_errors;
    *handle = Load_spell_graphics(subfile);
    if (!*handle) return 0;
    const uint32_t c = Add_COMOB();
    // No COMOB owns the graphics yet at this point, so they have to be freed by hand.
    if (!c) {
        MEM_FreeMemory(*handle);
        Drop_errors_since(depth);
        return 0;
    }
    // Ownership is marked before the caller does anything else that can fail, so that from here on
    // a builder only has to delete the COMOB when it gives up.
    COMOB_at(c)->Owned |= OWNED_GRAPHICS;
    COMOB_at(c)->Graphics = *handle;
    return c;
}

}  // namespace

// The graphics are not marked as owned, so the handle stays the caller's to keep and free. A
// lifetime of 0 sets no end: something else, such as a behaviour, must then delete the object.
uint32_t Add_effect_COMOB(int32_t x, int32_t y, int32_t z, uint16_t lifetime, uint16_t size, uint32_t graphics,
                          uint32_t flags) {
    const uint16_t depth = ERROR_num_errors;
    const uint32_t comob = Add_COMOB();
    if (!comob) {
        Drop_errors_since(depth);
        return 0;
    }
    COMOB& c = *COMOB_at(comob);
    c.X = x, c.Y = y, c.Z = z;
    c.Lifetime = lifetime;
    // The tests run from the lowest flag up and the first hit wins: EFFECT_MODE_4 with
    // EFFECT_MODE_8 gives mode 4. Without a known flag the mode stays 0.
    uint16_t mode = 0;
    if (flags & EFFECT_PLAIN) mode = 0;
    else if (flags & EFFECT_MODE_4) mode = 4;
    else if (flags & EFFECT_MODE_7) mode = 7;
    else if (flags & EFFECT_MODE_8) mode = 8;
    look(c, mode, 50, size, graphics);
    c.Nr_frames = uint16_t(GFX_GetFrameCount(graphics));
    return comob;
}

uint32_t* Create_COMOB_layers(uint32_t source, uint16_t count, uint16_t size, uint16_t lifetime, uint16_t follow) {
    if (!source || !count || !size || count > EFFECT_LIST_SIZE) return nullptr;
    if (!Check_COMOB(source, 95, "src\\combat\\effect_builders")) return nullptr;
    const COMOB& s = *COMOB_at(source);
    // The whole enlargement is a percentage of the source's size, split evenly over the copies
    // with fractions lost. With size 50, a source of 100 and 4 copies the step is 50 / 4 = 12, so
    // the copies measure 112, 124, 136 and 148. The check for a count of 0 above also protects
    // this division.
    const int32_t step_x = int32_t(uint32_t(size) * s.Size_X / 100 / count);
    const int32_t step_y = int32_t(uint32_t(size) * s.Size_Y / 100 / count);
    int32_t left, top, right, bottom;
    Get_COMOB_rect(source, &left, &top, &right, &bottom);
    uint32_t previous = source;
    for (int k = 1; k <= count; k++) {
        const uint32_t copy = Duplicate_COMOB(previous);
        if (!copy) return nullptr;  // its error entry stays
        // Taken after the duplication, so that giving up below drops only the entries of the
        // failed attachment.
        const uint16_t depth = ERROR_num_errors;
        COMOB& c = *COMOB_at(copy);
        const COMOB& p = *COMOB_at(previous);
        c.Size_X = uint16_t(p.Size_X + step_x);
        c.Size_Y = uint16_t(p.Size_Y + step_y);
        c.Z = Scene_add(p.Z, 1);
        // Only the first copy gets mode, lifetime and centre, because each later one is duplicated
        // from the copy before it and carries them on. The midpoint of the rectangle together with
        // a hotspot of 50 percent makes the layers grow evenly to all sides, whatever hotspot the
        // source has.
        if (k == 1) {
            c.Draw_mode = 8;
            c.Lifetime = lifetime;
            c.X = Scene_add(left, Scene_sub(right, left) / 2);
            c.Y = Scene_add(bottom, Scene_sub(top, bottom) / 2);
            c.Hotspot_X = c.Hotspot_Y = 50;
        }
        if (follow) {
            // Every layer follows the source itself and not the layer before it, which is why the
            // offsets below are measured against the source. With the sizes above, the second
            // layer stores a size offset of 24.
            FollowMasterState* f = Attach_behaviour<FollowMasterState>(copy, source, &Behave_follow_master);
            if (!f) {
                give_up(copy, depth);
                return nullptr;
            }
            f->Follow = follow;
            f->Offset_X = Scene_sub(c.X, s.X);
            f->Offset_Y = Scene_sub(c.Y, s.Y);
            f->Offset_Z = Scene_sub(c.Z, s.Z);
            f->Size_offset_X = uint32_t(int32_t(c.Size_X) - s.Size_X);
            f->Size_offset_Y = uint32_t(int32_t(c.Size_Y) - s.Size_Y);
        }
        Layer_list[k - 1] = copy;
        previous = copy;
    }
    return Layer_list;
}

// Each copy takes place, speed and picture from its predecessor and then follows that predecessor,
// which forms a chain. The graphics are shared and not owned by the copies. A count of 0 or less
// makes nothing and still returns the list.
uint32_t* Create_COMOB_trail(uint32_t source, int32_t count, int32_t size_step) {
    if (!Check_COMOB(source, 135, "src\\combat\\effect_builders")) return nullptr;
    if (count > EFFECT_LIST_SIZE) count = EFFECT_LIST_SIZE - 1;
    uint32_t previous = source;
    for (int32_t i = 0; i < count; i++) {
        const uint16_t depth = ERROR_num_errors;
        const uint32_t copy = Add_COMOB();
        Trail_list[i] = copy;
        if (!copy) {
            Drop_errors_since(depth);
            return nullptr;
        }
        COMOB& c = *COMOB_at(copy);
        const COMOB& p = *COMOB_at(previous);
        c.X = p.X, c.Y = p.Y;
        // The added depth grows along the chain because it is counted from the previous copy:
        // behind a source at Z 0 the copies start at 1, 3 and 6.
        c.Z = Scene_add(p.Z, i + 1);
        c.dX = p.dX, c.dY = p.dY, c.dZ = p.dZ;
        c.Hotspot_X = p.Hotspot_X, c.Hotspot_Y = p.Hotspot_Y;
        c.Graphics = p.Graphics;
        c.Nr_frames = p.Nr_frames;
        c.Frame = p.Frame;
        c.Draw_mode = 8;
        // A negative step works through unsigned wrap-around and the cut to 16 bits: 100 with a
        // step of -10 gives 90.
        c.Size_X = uint16_t(p.Size_X + uint32_t(size_step));
        c.Size_Y = uint16_t(p.Size_Y + uint32_t(size_step));
        if (!Attach_behaviour<FollowWithLagState>(copy, previous, &Behave_follow_with_lag)) {
            give_up(copy, depth);
            return nullptr;
        }
        previous = copy;
    }
    return Trail_list;
}

// Stops at the first spark that cannot be completed; those made before it fly on, so a result of 0
// does not mean that nothing appeared.
uint16_t Add_spark(int32_t x, int32_t y, int32_t z, uint32_t graphics, int32_t count) {
    for (int32_t n = 0; n < count; n++) {
        const uint16_t depth = ERROR_num_errors;
        const uint32_t spark = Add_COMOB();
        if (!spark) {
            Drop_errors_since(depth);
            return 0;
        }
        COMOB& c = *COMOB_at(spark);
        c.dX = Random_in_range(Spark_velocity_ranges[0].min, Spark_velocity_ranges[0].max);
        c.dY = Random_in_range(Spark_velocity_ranges[1].min, Spark_velocity_ranges[1].max);
        c.dZ = Random_in_range(Spark_velocity_ranges[2].min, Spark_velocity_ranges[2].max);
        c.X = x, c.Y = y, c.Z = z;
        look(c, 7, 50, uint16_t(Random_in_range(40, 60)), graphics);
        // Without a physics entry the spark still plays and ends.
        if (FallAndBounceState* f = Attach_behaviour<FallAndBounceState>(spark, 0, &Behave_fall_and_bounce)) {
            f->Gravity = int16_t(Random_in_range(10, 15));
            f->Bounce = 240;
            f->Drag = 120;
        }
        // A second depth is taken here because a failed physics attachment may have left its
        // entry, which must survive if the animation fails too.
        const uint16_t kept = ERROR_num_errors;
        AnimateFramesState* a = Attach_behaviour<AnimateFramesState>(spark, 0, &Behave_animate_frames);
        if (!a) {
            give_up(spark, kept);
            return 0;
        }
        a->Cycle_frames = uint16_t(GFX_GetFrameCount(graphics));
        // One pass through all frames, after which the animation ends the spark; no Lifetime is
        // set for it here.
        a->Cycles = 1;
        a->Duration = 20;
    }
    return 1;
}

void Add_spark_burst(int32_t x, int32_t y, int32_t z, int32_t count, int32_t speed, int32_t lifetime_base,
                     int32_t size_base, int32_t kind) {
    for (int32_t n = 0; n < count; n++) {
        const uint16_t depth = ERROR_num_errors;
        const uint32_t particle = Add_COMOB();
        if (!particle) {
            Drop_errors_since(depth);
            return;
        }
        COMOB& c = *COMOB_at(particle);
        const int32_t back = Scene_sub(0, speed);
        // The two ranges leave out speeds near zero, so that particles do not hang at the centre.
        // With a speed of 100, dX is drawn from -100 to -10 or 10 to 100, and dY from -50 to 5 or
        // 20 to 200, which favours upward flight.
        c.dX = Random_in_two_ranges(back, -10, 10, speed);
        c.dY = Random_in_two_ranges(back / 2, 5, 20, Scene_add(speed, speed));
        c.dZ = Random_in_two_ranges(back, -10, 10, speed);
        c.X = x, c.Y = y, c.Z = z;
        // Lifetime and size vary from their base to one and a half times it: a base of 20 gives 20
        // to 30.
        c.Lifetime = uint16_t(Random_in_range(lifetime_base, Scene_add(lifetime_base, lifetime_base / 2)));
        const uint16_t size = uint16_t(Random_in_range(size_base, Scene_add(size_base, size_base / 2)));
        // Kind 1 picks among the first three particle pictures, kind 2 among the last two, and
        // other values among all eight.
        const int32_t index = kind == 1 ? Random_in_range(0, 2) : kind == 2 ? Random_in_range(6, 7)
                                                                            : Random_in_range(0, 7);
        look(c, 8, 50, size, Particle_graphics[index & 7]);
        c.Nr_frames = uint16_t(GFX_GetFrameCount(c.Graphics));
        // Drawn even when the graphics have no frames, so that the sequence of random numbers does
        // not depend on the picture. The test on the next line prevents a division by 0.
        const int32_t r = Game_rand("Add_spark_burst");
        c.Frame = c.Nr_frames ? uint16_t(r % c.Nr_frames) : 0;
        const int32_t gravity = 10 + Game_rand("Add_spark_burst") % 5;
        // Without a physics entry the particle ends with its lifetime.
        if (FallAndBounceState* f = Attach_behaviour<FallAndBounceState>(particle, 0, &Behave_fall_and_bounce)) {
            f->Gravity = int16_t(gravity);
            f->Bounce = 60;
            f->Drag = 0;
        }
    }
}

// The object always stands at Y 0 with its hotspot at the full height of the picture. It loads its
// own graphics on each call, and the COMOB owns them.
uint16_t Add_ground_effect(int32_t x, int32_t z, int32_t size, int32_t duration) {
    const uint16_t depth = ERROR_num_errors;
    uint32_t graphics;
    const uint32_t comob = add_with_own_graphics(GROUND_EFFECT_SUBFILE, &graphics);
    if (!comob) return 0;
    COMOB& c = *COMOB_at(comob);
    c.X = x, c.Y = 0, c.Z = z;
    look(c, 7, 100, uint16_t(size), graphics);
    AnimateFramesState* a = Attach_behaviour<AnimateFramesState>(comob, 0, &Behave_animate_frames);
    if (!a) {
        give_up(comob, depth);
        return 0;
    }
    a->Cycle_frames = uint16_t(GFX_GetFrameCount(graphics));
    a->Cycles = 1;
    a->Duration = uint16_t(duration);
    return 1;
}

uint32_t Add_burst_COMOB(int32_t x, int32_t y, int32_t z, int32_t size) {
    const uint16_t depth = ERROR_num_errors;
    uint32_t graphics;
    const uint32_t comob = add_with_own_graphics(BURST_SUBFILE, &graphics);
    if (!comob) return 0;
    COMOB& c = *COMOB_at(comob);
    c.X = x, c.Y = y, c.Z = z;
    look(c, 7, 85, uint16_t(size), graphics);
    c.Nr_frames = uint16_t(GFX_GetFrameCount(graphics));
    ScaleThenDeleteState* s = Attach_behaviour<ScaleThenDeleteState>(comob, 0, &Behave_scale_then_delete);
    if (!s) {
        give_up(comob, depth);
        return 0;
    }
    // Shrinks from the given size to a quarter of it and is then deleted: a size of 200 gives a
    // step of -200 and an end of 50.
    s->Step_X = s->Step_Y = int16_t(-size);
    s->End_X = s->End_Y = int16_t(size * 25 / 100);
    return comob;
}

uint32_t Add_hidden_COMOB() {
    const uint16_t depth = ERROR_num_errors;
    const uint32_t comob = Add_COMOB();
    if (!comob) {
        Drop_errors_since(depth);
        return 0;
    }
    COMOB& c = *COMOB_at(comob);
    // The hidden object still gets a valid picture and frame count, so Particle_graphics must be
    // loaded before this is called.
    look(c, 0, 50, 100, Particle_graphics[0]);
    c.Nr_frames = uint16_t(GFX_GetFrameCount(c.Graphics));
    Hide_COMOB(comob);
    return comob;
}

uint32_t Add_pulsing_glow(int32_t x, int32_t y, int32_t z) {
    const uint16_t depth = ERROR_num_errors;
    // With a lifetime of 0 only the pulse behaviour ends the glow, which is why it is given up
    // when that cannot be attached. It starts at size 10, grows to 100 and shrinks to 2.
    const uint32_t comob = Add_effect_COMOB(x, y, z, 0, 10, Effect_graphics[0], EFFECT_PLAIN);
    if (!comob) return 0;
    PulseSizeThenDeleteState* p = Attach_behaviour<PulseSizeThenDeleteState>(comob, 0, &Behave_pulse_size_then_delete);
    if (!p) {
        give_up(comob, depth);
        return 0;
    }
    p->Grow_X = p->Grow_Y = 500;
    p->Max_X = p->Max_Y = 100;
    p->Shrink_X = p->Shrink_Y = 1500;
    p->Min_X = p->Min_Y = 2;
    return comob;
}
