// Class 0 spells 6 to 8; see glitter_column.h.
#include "spells/glitter_column.h"

#include <algorithm>
#include <cstring>

#include "spells/effect_loads.h"
#include "spells/spell_frame.h"
#include "src/combat/behaviours.h"
#include "src/combat/combat.h"
#include "src/combat/combat_view.h"
#include "src/combat/effect_emitters.h"
#include "src/combat/shared_effects.h"
#include "src/magic_targets.h"
#include "src/ui/colours.h"
#include "src/ui/ui_services.h"
#include "zk/mem.h"

uint32_t Glitter_particles[GLITTER_PARTICLES_MAX];
uint16_t Glitter_particle_count;

namespace {

constexpr uint16_t PARTICLE_GRAPHICS = 26, GLOW_GRAPHICS = 33;
constexpr uint16_t BUILD_SAMPLE = 209, GLOW_SAMPLE = 210;
constexpr int32_t STEP_HEIGHT = 100, ATTEMPTS_PER_STEP = 3;
constexpr uint16_t IMMUNE = 0x80, REQUIRED = 0xFFFF;
constexpr uint16_t EFFECT_SLOT = 1, EFFECT_PERCENT = 3;
constexpr uint32_t TINT_TABLE_SIZE = 256;
constexpr int32_t FIELD_DEPTH = 16000;

// What the three spells do differently.
struct GlitterKind {
    uint16_t steps;           // per frame, or per combat tick of the frame
    bool steps_per_tick;
    bool sound_every_frame;   // 209 after every frame of the build-up
    int32_t build_wait;
    int32_t scale_min, scale_max;
    int32_t burst_wait;
    int32_t damage_factor;
    int32_t closing_wait;
    int32_t rain_mode;
};
constexpr GlitterKind SPELL_6 = {2, true, true, 8, -60, -20, 64, 27, 0, 0};
constexpr GlitterKind SPELL_7 = {3, false, false, 8, -80, -40, 64, 18, 64, 1};
constexpr GlitterKind SPELL_8 = {8, false, false, 4, -80, -40, 32, 27, 80, 2};

// Handles the effect of one target may take over: the glow's graphics and
// the tint table. Whatever is still held when the routine ends is freed.
struct Held {
    uint32_t glow_graphics;
    uint32_t tint_table;
};

uint32_t new_tint_table() {
    const uint16_t depth = ERROR_num_errors;
    const uint32_t table = MEM_AllocDefault(TINT_TABLE_SIZE);
    if (!table) {
        Drop_errors_since(depth);
        return 0;
    }
    Build_blend_table(MEM_ClaimPointer(table), 0, 256, 160, 160, 255, 50);
    MEM_ReleasePointer(table);
    return table;
}

void free_held(Held& held) {
    if (held.glow_graphics) MEM_FreeMemory(held.glow_graphics);
    if (held.tint_table) MEM_FreeMemory(held.tint_table);
    held = {};
}

// The glitter graphics of the next particle, or 0. A shared load counts its
// owners only up to 255 and a column holds up to 400 particles: past
// SHARED_PARTICLE_LOADS a particle keeps a copy of its own, so that no
// particle frees the block while others still show it.
constexpr uint16_t SHARED_PARTICLE_LOADS = 200;
uint32_t load_particle_graphics() {
    const uint32_t shared = Load_spell_graphics(PARTICLE_GRAPHICS);
    if (!shared || Glitter_particle_count < SHARED_PARTICLE_LOADS) return shared;
    const uint16_t depth = ERROR_num_errors;
    const uint32_t size = MEM_GetBlockSize(shared);
    const uint32_t own = MEM_AllocDefault(size);
    if (own) {
        std::memcpy(Game_ToHost(MEM_ClaimPointer(own)), Game_ToHost(MEM_ClaimPointer(shared)), size);
        MEM_ReleasePointer(shared);
        MEM_ReleasePointer(own);
    } else {
        Drop_errors_since(depth);
    }
    MEM_FreeMemory(shared);
    return own;
}

bool is_shown_monster(const CombatParticipant& p) { return p.side == SIDE_MONSTER && p.comob; }

// The target's own picture, or its centre for a party member.
void own_position(uint32_t participant, int32_t* x, int32_t* z) {
    int32_t y;
    Get_participant_centre(participant, x, &y, z);
    if (const uint32_t own = Participant_at(participant)->comob) {
        *x = COMOB_at(own)->X;
        *z = COMOB_at(own)->Z;
    }
}

// Glitter from the target's bottom up to its top; false when a graphic or
// a COMOB could not be had.
bool build_up(const GlitterKind& kind, uint32_t participant, uint16_t particle_size) {
    const CombatParticipant& p = *Participant_at(participant);
    int32_t left, top, right, bottom, x, y, z;
    Get_participant_rect(participant, &left, &top, &right, &bottom);
    Get_participant_centre(participant, &x, &y, &z);
    const bool monster = is_shown_monster(p);
    int32_t height = bottom;
    Glitter_particle_count = 0;

    // A frame that does not reach the combat screen ends the build-up with
    // the particles made so far.
    int32_t ticks = Run_spell_frame();
    Play_spell_sound(BUILD_SAMPLE);
    for (;;) {
        if (ticks < 0) return true;
        const int32_t steps = kind.steps_per_tick ? kind.steps * ticks : kind.steps;
        for (int32_t s = 0; s < steps; s++) {
            for (int32_t a = 0; a < ATTEMPTS_PER_STEP; a++) {
                const int32_t px = Random_in_range(left, right);
                const bool placed = monster ? Test_COMOB_pixel_at_point(p.comob, px, height) != 0
                                            : Random_in_range(1, 12) > 3;
                if (!placed) continue;
                const uint32_t graphics = load_particle_graphics();
                if (!graphics) return false;
                const uint32_t particle = Add_effect_COMOB(px, height, z, 0, particle_size, graphics, EFFECT_MODE_4);
                if (!particle) {
                    MEM_FreeMemory(graphics);
                    return false;
                }
                COMOB_at(particle)->Owned |= OWNED_GRAPHICS;
                Glitter_particles[Glitter_particle_count++] = particle;
                if (Glitter_particle_count == GLITTER_PARTICLES_MAX) return true;
            }
            height += STEP_HEIGHT;
        }
        if (height >= top) return true;
        ticks = Run_spell_frame();
        if (kind.sound_every_frame) Play_spell_sound(BUILD_SAMPLE);
    }
}

// The pulsing glow on the target's centre, owning the held graphics (or a
// load of its own); false on a failure.
bool add_glow(uint32_t participant, Held& held) {
    int32_t x, y, z;
    Get_participant_centre(participant, &x, &y, &z);
    Play_spell_sound(GLOW_SAMPLE);
    if (!held.glow_graphics) held.glow_graphics = Load_spell_graphics(GLOW_GRAPHICS);
    if (!held.glow_graphics) return false;
    const uint32_t glow = Add_effect_COMOB(x, y, Scene_sub(z, 5), 0, 10, held.glow_graphics, EFFECT_MODE_7);
    if (!glow) return false;
    COMOB_at(glow)->Owned |= OWNED_GRAPHICS;
    held.glow_graphics = 0;
    auto* pulse =
        Attach_behaviour<PulseSizeThenDeleteState>(glow, 0, &Behave_pulse_size_then_delete, AttachFailure::DROP_ERRORS);
    if (!pulse) {
        Delete_COMOB(glow);
        return false;
    }
    *pulse = {2500, 2500, 100, 100, 500, 500, 2, 2, 0, 0, 0, 0, 0};
    Wait_combat_ticks(4);
    return true;
}

// The monster's bluish copy, owning the held tint table; 0 on a failure.
uint32_t add_tinted_copy(uint32_t monster_comob, Held& held) {
    if (!held.tint_table) held.tint_table = new_tint_table();
    if (!held.tint_table) return 0;
    const uint16_t depth = ERROR_num_errors;
    const uint32_t copy = Duplicate_COMOB(monster_comob);
    if (!copy) {
        Drop_errors_since(depth);
        return 0;
    }
    COMOB& c = *COMOB_at(copy);
    c.Owned |= OWNED_COLOUR_TABLE;
    c.Colour_table = held.tint_table;
    c.Colour_table_offset = 0;
    c.Draw_mode = 3;
    c.Z = Scene_sub(c.Z, 1);
    held.tint_table = 0;
    auto* follow =
        Attach_behaviour<FollowMasterState>(copy, monster_comob, &Behave_follow_master, AttachFailure::DROP_ERRORS);
    if (!follow) {
        Delete_COMOB(copy);
        return 0;
    }
    const COMOB& m = *COMOB_at(monster_comob);
    *follow = {7, Scene_sub(c.X, m.X), Scene_sub(c.Y, m.Y), Scene_sub(c.Z, m.Z), 0, 0};
    return copy;
}

// Every particle thrown off, falling, bouncing and shrinking away; the
// first behaviour that cannot be had stops the rest.
void burst_particles(const GlitterKind& kind) {
    for (uint16_t i = 0; i < Glitter_particle_count; i++) {
        const uint32_t particle = Glitter_particles[i];
        COMOB& c = *COMOB_at(particle);
        c.dX = Random_in_range(-150, 150);
        c.dY = Random_in_range(150, 250);
        c.dZ = Random_in_range(-150, 150);
        const int16_t gravity = int16_t(Random_in_range(10, 20));
        const uint16_t bounce = uint16_t(Random_in_range(10, 20));
        const uint16_t drag = uint16_t(Random_in_range(3, 6));
        auto* fall =
            Attach_behaviour<FallAndBounceState>(particle, 0, &Behave_fall_and_bounce, AttachFailure::DROP_ERRORS);
        if (!fall) return;
        *fall = {gravity, bounce, drag};
        const int16_t step = int16_t(Random_in_range(kind.scale_min, kind.scale_max));
        auto* scale =
            Attach_behaviour<ScaleThenDeleteState>(particle, 0, &Behave_scale_then_delete, AttachFailure::DROP_ERRORS);
        if (!scale) return;
        *scale = {step, step, 2, 2, 0, 0, 0};
    }
}

// The whole effect on one target that did not resist completely; false
// when it ended early (no temporary effect, no damage).
bool treat_target(const GlitterKind& kind, uint32_t participant, uint16_t strength, uint16_t particle_size,
                  Held& held) {
    if (!build_up(kind, participant, particle_size)) return false;
    Wait_combat_ticks(kind.build_wait);
    if (!add_glow(participant, held)) return false;
    uint32_t copy = 0;
    const CombatParticipant& p = *Participant_at(participant);
    if (is_shown_monster(p)) {
        copy = add_tinted_copy(p.comob, held);
        if (!copy) return false;
    }
    burst_particles(kind);
    Wait_combat_ticks(kind.burst_wait);
    Set_temporary_effect(participant, EFFECT_SLOT, strength, EFFECT_PERCENT, copy);
    Damage_participant(participant, uint16_t(std::max<int32_t>(1, strength * kind.damage_factor / 100)));
    return true;
}

// Numbers 7 and 8 over their collected targets.
void glitter_collected(const GlitterKind& kind, uint16_t strength) {
    const uint32_t checked = Load_spell_graphics(GLOW_GRAPHICS);
    if (!checked) return;
    const int32_t rate = Interpolate_percent(strength, 25, 75);
    const uint16_t particle_size = uint16_t(Interpolate_percent(strength, 20, 30));

    uint16_t first_index = 0;
    const uint32_t first = Next_collected_target(first_index);
    int32_t x, y, z, own_x, own_z;
    Get_participant_centre(first, &x, &y, &z);
    own_position(first, &own_x, &own_z);
    const bool whole_field = kind.rain_mode == 2;
    Launch_spell_missile(strength, 0, 0, whole_field ? FIELD_DEPTH : z);
    Add_drawn_spark_burst(0, MISSILE_SPARK_HEIGHT, whole_field ? FIELD_DEPTH : own_z, MISSILE_SPARK_COUNT,
                          MISSILE_SPARK_KIND, MISSILE_SPARKS);
    Wait_combat_ticks(16);

    COMOBRef carrier = Make_COMOB_ref(Add_hidden_COMOB());
    auto* rain = carrier.comob
                     ? Attach_behaviour<RainDownState>(carrier.comob, 0, &Behave_rain_down, AttachFailure::DROP_ERRORS)
                     : nullptr;
    if (!rain) {
        Delete_live_COMOB(carrier);
        MEM_FreeMemory(checked);
        return;
    }
    rain->Centre_X = 0;
    rain->Centre_Y = 0;
    rain->Centre_Z = z;
    rain->Rate = rate;
    rain->Mode = kind.rain_mode;
    Wait_combat_ticks(32);

    bool ended = false;
    for (uint16_t i = 0; const uint32_t target = Next_collected_target(i); i++) {
        const uint16_t passed = Apply_spell_resistance(target, strength, IMMUNE, REQUIRED);
        if (!passed) continue;
        Held held = {};
        ended = !treat_target(kind, target, passed, particle_size, held);
        free_held(held);
        if (ended) break;
    }
    Delete_live_COMOB(carrier);
    MEM_FreeMemory(checked);
    if (!ended) Wait_combat_ticks(kind.closing_wait);
}

}  // namespace

void Spell_0_6_on_target(uint32_t participant, uint16_t, uint16_t, uint16_t strength) {
    if (!participant) return;
    Held held = {};
    held.glow_graphics = Load_spell_graphics(GLOW_GRAPHICS);
    if (!held.glow_graphics) return;
    held.tint_table = new_tint_table();
    if (!held.tint_table) {
        free_held(held);
        return;
    }
    const uint16_t particle_size = uint16_t(Interpolate_percent(strength, 20, 30));
    int32_t x, y, z, own_x, own_z;
    Get_participant_centre(participant, &x, &y, &z);
    own_position(participant, &own_x, &own_z);
    Launch_spell_missile(strength, x, 0, z);
    Add_drawn_spark_burst(own_x, MISSILE_SPARK_HEIGHT, own_z, MISSILE_SPARK_COUNT, MISSILE_SPARK_KIND,
                          MISSILE_SPARKS);
    if (const uint16_t passed = Apply_spell_resistance(participant, strength, IMMUNE, REQUIRED))
        treat_target(SPELL_6, participant, passed, particle_size, held);
    free_held(held);
}

void Spell_0_7_on_collected(uint16_t strength) { glitter_collected(SPELL_7, strength); }
void Spell_0_8_on_collected(uint16_t strength) { glitter_collected(SPELL_8, strength); }
