// Class 3 spells 7 and 8: a trap laid by glints circling over the square.
// Its trigger grows two rings at the victim's feet, throws sparks, throws a
// monster up into the air and lets it fall back, and damages the victim.
// The glint laying is shared with the spark trap (spark_trap.cpp).
#include <algorithm>

#include "platform/clib_rand.h"
#include "platform/routines.h"
#include "spells/effect_loads.h"
#include "spells/square_effect_spells.h"
#include "src/combat/behaviours.h"
#include "src/combat/combat.h"
#include "src/combat/combat_view.h"
#include "src/combat/comobs.h"
#include "src/combat/effect_builders.h"
#include "src/combat/effect_emitters.h"
#include "src/combat/effect_math.h"
#include "src/data_loaders.h"
#include "src/magic_targets.h"
#include "src/sound.h"
#include "src/xftypes.h"
#include "zk/error.h"
#include "zk/mem.h"

namespace {

constexpr uint16_t OUTER_RING_GRAPHICS = 36, INNER_RING_GRAPHICS = 33;
constexpr uint16_t LAYING_SAMPLE = 242, GLINT_SAMPLE = 243, RING_SAMPLE = 265;
constexpr int32_t GLINT_HEIGHT = 2500, GLINT_LIFETIME = 50, GLINT_RADIUS = 3000;
constexpr uint16_t GLINT_PERIOD = 90, GLINT_Z_LAG = 23;
constexpr uint16_t SWING_X = 0, SWING_Z = 2;
constexpr int32_t RING_FLOOR = 500;

// Glint i of n over (x, z): swings in X, then Z, the glint's sound, the
// sparks it sheds. 0 when it could not be made whole (what was made of it
// is deleted, the pool's entry dropped).
uint32_t add_glint(int32_t x, int32_t z, int32_t i, int32_t n, bool sound) {
    const uint32_t glint = Add_effect_COMOB(x, GLINT_HEIGHT, z, GLINT_LIFETIME, 100, Effect_graphics[0], EFFECT_PLAIN);
    if (!glint) return 0;
    const uint16_t phase = uint16_t(i * GLINT_PERIOD / n);
    constexpr AttachFailure DELETE = AttachFailure::DELETE_COMOB;
    if (!Attach_oscillation(glint, SWING_X, GLINT_PERIOD, phase, GLINT_RADIUS, DELETE) ||
        !Attach_oscillation(glint, SWING_Z, GLINT_PERIOD, uint16_t(phase + GLINT_Z_LAG), GLINT_RADIUS, DELETE))
        return 0;
    if (sound) Play_sound_effect(GLINT_SAMPLE, 100, 100, 0, 0);
    EmitSparksState* emit = Attach_behaviour<EmitSparksState>(glint, 0, &Behave_emit_sparks, DELETE);
    if (!emit) return 0;
    EmitSparksState& e = *emit;
    e.Relative = 5;  // the glint's X and Z
    e.Point_X = 0, e.Point_Y = 500, e.Point_Z = 0;
    e.Spark_count = 1;
    return glint;
}

void set_size(uint32_t comob, int32_t size) {
    COMOB& c = *COMOB_at(comob);
    c.Size_X = c.Size_Y = uint16_t(size);
}

// The rings' graphics and what was made of them. A trigger that gives up
// releases them at once; one that has fired deletes the rings, lets the
// picture settle, then gives the graphics back.
struct Rings {
    uint32_t outer_graphics, inner_graphics;
    uint32_t outer, inner;
    void release() {
        Delete_COMOB(outer);
        Delete_COMOB(inner);
        MEM_FreeMemory(inner_graphics);
        MEM_FreeMemory(outer_graphics);
    }
    void settle_and_release() {
        Delete_COMOB(outer);
        Delete_COMOB(inner);
        outer = inner = 0;
        Wait_combat_ticks(24);
        release();
    }
};

// The trigger's sparks from P; false when one could not be made (a spark
// without its behaviour is deleted first).
bool add_sparks(int32_t x, int32_t y, int32_t z, int32_t count) {
    for (int32_t j = 0; j < count; j++) {
        const int32_t dx = Random_in_two_ranges(-200, -10, 10, 200);
        const int32_t dy = Random_in_range(300, 600);
        const int32_t dz = Random_in_two_ranges(-200, -10, 10, 200);
        const int32_t lifetime = Random_in_range(100, 200);
        const int32_t look = Random_in_range(0, 2);
        const uint32_t spark = Add_effect_COMOB(x, y, z, uint16_t(lifetime), 100, Particle_graphics[look], EFFECT_MODE_8);
        if (!spark) return false;
        COMOB& c = *COMOB_at(spark);
        c.dX = dx, c.dY = dy, c.dZ = dz;
        // A graphic without frames shows frame 0; the draw is made all the same.
        const int32_t r = Game_rand("Trigger_spell_3_7_square_effect");
        c.Frame = c.Nr_frames ? uint16_t(r % c.Nr_frames) : 0;
        FallAndBounceState* fall =
            Attach_behaviour<FallAndBounceState>(spark, 0, &Behave_fall_and_bounce, AttachFailure::DELETE_COMOB);
        if (!fall) return false;
        FallAndBounceState& f = *fall;
        f.Gravity = int16_t(Random_in_range(15, 20));
        f.Bounce = uint16_t(Random_in_range(50, 60));
        f.Drag = uint16_t(Random_in_range(3, 4));
    }
    return true;
}

// The victim's own COMOB moved up by dy; nothing for one without.
void lift(const CombatParticipant& p, int32_t dy) {
    if (p.comob) COMOB_at(p.comob)->Y = Scene_add(COMOB_at(p.comob)->Y, dy);
}

}  // namespace

void Lay_glint_trap(uint16_t column, uint16_t row, uint16_t strength, uint32_t trigger, bool flash_sounds) {
    int32_t x, z;
    Get_square_position(int16_t(column), int16_t(row), &x, &z);
    if (Has_square_effect(column, row)) return;
    const int32_t glints = Interpolate_percent(strength, 2, 6);
    if (flash_sounds) Play_sound_effect(LAYING_SAMPLE, 100, 100, 0, 0);
    const uint32_t graphics = Load_spell_graphics(TRAP_MARKER_GRAPHICS);
    if (!graphics) return;
    if (!flash_sounds) Play_sound_effect(LAYING_SAMPLE, 100, 100, 0, 0);
    // Glints made before a failure circle on until their lifetime ends.
    for (int32_t i = 0; i < glints; i++) {
        if (!add_glint(x, z, i, glints, flash_sounds)) {
            MEM_FreeMemory(graphics);
            return;
        }
    }
    Wait_combat_ticks(24);
    const uint32_t marker = Add_trap_marker(x, z, graphics);
    if (!marker) {
        MEM_FreeMemory(graphics);
        return;
    }
    Wait_combat_ticks(50);
    Set_square_effect(column, row, trigger, strength, marker);
}

void Spell_3_7_on_target(uint32_t, uint16_t column, uint16_t row, uint16_t strength) {
    Lay_glint_trap(column, row, strength, Game_RoutineId(&Trigger_spell_3_7_square_effect), true);
}

void Trigger_spell_3_7_square_effect(uint32_t victim, uint16_t word, uint32_t) {
    const CombatParticipant& p = *Participant_at(victim);
    const uint16_t column = p.column, row = p.row;
    const int32_t sparks = Interpolate_percent(word, 16, 96);
    Rings rings = {};
    rings.outer_graphics = Load_spell_graphics(OUTER_RING_GRAPHICS);
    if (rings.outer_graphics) rings.inner_graphics = Load_spell_graphics(INNER_RING_GRAPHICS);
    if (!rings.inner_graphics) {
        rings.release();
        return;
    }
    int32_t x, y, z, left, top, right, bottom;
    Get_participant_centre(victim, &x, &y, &z);
    Get_participant_rect(victim, &left, &top, &right, &bottom);
    y = std::max(bottom, RING_FLOOR);
    rings.outer = Add_effect_COMOB(x, y, z, 0, 50, rings.outer_graphics, EFFECT_MODE_8);
    if (rings.outer) rings.inner = Add_effect_COMOB(x, y, z, 0, 10, rings.inner_graphics, EFFECT_MODE_8);
    if (!rings.inner) {
        rings.release();
        return;
    }

    // A frame that does not reach the combat screen ends a loop at its end
    // size.
    int32_t s = 50;
    for (int32_t ticks = Run_spell_frame();; ticks = Run_spell_frame()) {
        set_size(rings.outer, s);
        s += 5 * ticks;
        if (ticks < 0 || s > 199) break;
    }
    set_size(rings.outer, 200);
    Play_sound_effect(RING_SAMPLE, 100, 100, 0, 0);
    s = 50;
    for (int32_t ticks = Run_spell_frame();; ticks = Run_spell_frame()) {
        set_size(rings.inner, s);
        s += 15 * ticks;
        if (ticks < 0 || s > 99) break;
    }
    set_size(rings.inner, 100);

    if (!add_sparks(x, y, z, sparks)) {
        rings.release();
        return;
    }
    Clear_square_effect(column, row);  // the trap is used up from here on

    const uint16_t passed = Apply_spell_resistance(victim, word, 0, 0xFFFF);
    if (!passed) {
        s = 200;
        for (int32_t ticks = Run_spell_frame();; ticks = Run_spell_frame()) {
            set_size(rings.outer, s);
            s -= 20 * ticks;
            if (ticks < 0 || s < 6) break;
        }
        rings.settle_and_release();
        return;
    }

    // A monster rises while v is up (a frame's rise, a tick's slowing) and
    // falls back to where it stood; a party member stays.
    const bool moves = p.side == SIDE_MONSTER && p.comob;
    const int32_t ground = moves ? COMOB_at(p.comob)->Y : 0;
    int32_t v = 3000;
    s = 200;
    for (int32_t ticks = Run_spell_frame();; ticks = Run_spell_frame()) {
        set_size(rings.outer, s);
        if (moves) lift(p, v);
        v -= 300 * ticks;
        s -= 20 * ticks;
        if (ticks < 0 || s < 6) break;
    }
    Delete_COMOB(rings.outer);
    rings.outer = 0;
    s = 100;
    for (int32_t ticks = Run_spell_frame();; ticks = Run_spell_frame()) {
        set_size(rings.inner, s);
        if (moves) lift(p, v);
        s -= 10 * ticks;
        v -= 25 * ticks;
        if (ticks < 0 || s < 6) break;
    }
    set_size(rings.inner, 5);
    if (moves) {
        for (int32_t ticks = Run_spell_frame();; ticks = Run_spell_frame()) {
            lift(p, v);
            v -= 25 * ticks;
            if (ticks < 0 || !p.comob || COMOB_at(p.comob)->Y <= ground) break;
        }
        if (p.comob) COMOB_at(p.comob)->Y = ground;
    }
    Damage_participant(victim, Trap_damage(30, passed));
    rings.settle_and_release();
}
