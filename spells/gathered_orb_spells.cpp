// Class 3 spell 1 and class 2 spell 5; see gathered_orb_spells.h.
//
// As the two spells always did, a graphic that cannot be loaded or a full
// COMOB pool leaves its report on the error stack.
#include "spells/gathered_orb_spells.h"

#include <algorithm>

#include "src/combat/combat.h"
#include "src/combat/combat_view.h"
#include "src/combat/comobs.h"
#include "src/combat/effect_builders.h"
#include "src/combat/effect_math.h"
#include "src/data_loaders.h"
#include "src/gfx_put.h"
#include "src/magic.h"
#include "src/magic_targets.h"
#include "src/sound.h"
#include "src/ui/ui_services.h"
#include "zk/mem.h"

// In both sets the orb and the ring take 30 ticks to meet: 40 + 2 x 30 and 400 - 10 x 30 both give
// 100, while 15 + 60 and 375 - 300 both give 75. Changing one size alone makes one of them wait
// for the other.
const GatheredOrbConstants Gathered_orb_3_1 = {40, 400, 100, 22};
const GatheredOrbConstants Gathered_orb_2_5 = {15, 375, 75, 16};

namespace {

constexpr int32_t FLIGHT_SPEED = 500;
constexpr uint16_t ORB_DRAW_MODE = 8;
constexpr uint16_t ORB_GROWTH = 2, RING_SHRINK = 10;
constexpr uint16_t WRAPPED_SIZE = 32760;  // a shrunk size above this went below 0
constexpr int32_t BURST_PARTICLES = 75, BURST_SPEED = 100, BURST_LIFETIME = 100, BURST_SIZE = 40, BURST_KIND = 2;
constexpr int32_t CLOSING_TICKS = 32;

// Leaves Owned and the velocity alone: the graphics handle stays with the caller, and movement is
// set only when the flight starts.
void set_up(uint32_t comob, int32_t x, int32_t y, int32_t z, uint16_t size, uint32_t graphics) {
    COMOB& c = *COMOB_at(comob);
    c.X = x, c.Y = y, c.Z = z;
    c.Draw_mode = ORB_DRAW_MODE;
    c.Hotspot_X = c.Hotspot_Y = 50;
    c.Size_X = c.Size_Y = size;
    c.Graphics = graphics;
    c.Nr_frames = uint16_t(GFX_GetFrameCount(graphics));
}

// The sum is formed in 32 bits before the bound is applied, so a long frame cannot wrap it to a
// small size.
uint16_t grown(uint16_t size, uint16_t ticks, uint16_t bound) {
    return uint16_t(std::min<uint32_t>(uint32_t(size) + ORB_GROWTH * ticks, bound));
}

uint16_t shrunk(uint16_t size, uint16_t ticks, uint16_t bound) {
    // Unsigned 16-bit result: 105 after 11 ticks is -5, stored as 65531, which the upper test
    // turns into the bound; 120 after 3 ticks is 90, which the lower test catches for a bound of
    // 100.
    const uint16_t s = uint16_t(size - RING_SHRINK * ticks);
    return s < bound || s > WRAPPED_SIZE ? bound : s;
}

void cast_gathered_orb(uint32_t target, uint16_t strength, const GatheredOrbConstants& k) {
    if (!target) return;
    const uint32_t ring_graphics = Load_subfile(EFFECT_GRAPHICS_FILE_TYPE, ORB_RING_GRAPHICS);
    if (!ring_graphics) return;
    const uint32_t orb_graphics = Load_subfile(EFFECT_GRAPHICS_FILE_TYPE, ORB_GRAPHICS);
    if (!orb_graphics) {
        MEM_FreeMemory(ring_graphics);
        return;
    }
    // The COMOBs are not made owners of these blocks, so each exit from here on deletes the COMOBs
    // it has and then calls this once.
    const auto release = [&] {
        MEM_FreeMemory(ring_graphics);
        MEM_FreeMemory(orb_graphics);
    };
    const uint32_t orb = Add_COMOB();
    if (!orb) {
        release();
        return;
    }
    const uint32_t ring = Add_COMOB();
    if (!ring) {
        Delete_COMOB(orb);
        release();
        return;
    }
    int32_t sx, sy, sz, tx, ty, tz, dx, dy, dz;
    Get_participant_centre(SpellRequest.Caster_participant, &sx, &sy, &sz);
    Get_participant_centre(target, &tx, &ty, &tz);
    // One call gives both the velocity, applied only at take-off, and the number of ticks the
    // flight is waited for.
    const int32_t steps = Get_movement_vector(sx, sy, sz, tx, ty, tz, &dx, &dy, &dz, FLIGHT_SPEED);
    set_up(orb, sx, sy, sz, k.orb_size, orb_graphics);
    set_up(ring, sx, sy, sz, k.ring_size, ring_graphics);
    Play_sound_effect(ORB_GATHER_SAMPLE, 100, 100, 0, 0);

    // The sizes move by the ticks of the frame before each one; a frame that
    // does not reach the combat screen ends the gathering.
    for (int32_t ticks = Combat_steps_this_frame; ticks >= 0;) {
        const uint16_t t = uint16_t(ticks);
        COMOB& o = *COMOB_at(orb);
        COMOB& r = *COMOB_at(ring);
        o.Size_X = grown(o.Size_X, t, k.gathered_size);
        o.Size_Y = grown(o.Size_Y, t, k.gathered_size);
        r.Size_X = shrunk(r.Size_X, t, k.gathered_size);
        r.Size_Y = shrunk(r.Size_Y, t, k.gathered_size);
        ticks = Run_spell_frame();
        // Tested after the frame, so the final sizes have had their frame. Equality is enough
        // because both helpers stop exactly on the bound, and X speaks for Y since they start
        // equal and change alike.
        if (COMOB_at(orb)->Size_X == k.gathered_size && COMOB_at(ring)->Size_X == k.gathered_size) break;
    }

    // Only hidden here; both paths below still have to delete it.
    Hide_COMOB(ring);
    COMOB& o = *COMOB_at(orb);
    o.dX = dx, o.dY = dy, o.dZ = dz;
    Play_sound_effect(ORB_FLIGHT_SAMPLE, 100, 100, 0, 0);
    Wait_combat_ticks(steps);

    const uint16_t passed = Apply_spell_resistance(target, strength, 0, 0xFFFF);
    if (!passed) {
        Delete_COMOB(orb);
        Delete_COMOB(ring);
        release();
        return;
    }
    Play_sound_effect(ORB_BURST_SAMPLE, 100, 100, 0, 0);
    const COMOB& at = *COMOB_at(orb);
    // Copied out because the burst needs the place after the orb is deleted.
    const int32_t x = at.X, y = at.Y, z = at.Z;
    Delete_COMOB(orb);
    Delete_COMOB(ring);
    Add_spark_burst(x, y, z, BURST_PARTICLES, BURST_SPEED, BURST_LIFETIME, BURST_SIZE, BURST_KIND);
    Damage_participant(target, Gathered_orb_damage(passed, k.damage_factor));
    Wait_combat_ticks(CLOSING_TICKS);
    release();
}

}  // namespace

uint16_t Gathered_orb_damage(uint16_t passed, uint16_t factor) {
    // With factor 22, 50 passed gives 1100 / 100 = 11, while 4 passed gives 88 / 100 = 0, which is
    // raised to 1.
    return uint16_t(std::max<uint32_t>(1, uint32_t(passed) * factor / 100));
}

void Spell_3_1_on_target(uint32_t participant, uint16_t, uint16_t, uint16_t strength) {
    cast_gathered_orb(participant, strength, Gathered_orb_3_1);
}

void Spell_2_5_on_target(uint32_t participant, uint16_t, uint16_t, uint16_t strength) {
    cast_gathered_orb(participant, strength, Gathered_orb_2_5);
}
