// Effects that many combat spells share.
#include "src/combat/shared_effects.h"

#include <cstring>

#include "platform/routines.h"
#include "src/combat/behaviours.h"
#include "src/combat/combat.h"
#include "src/combat/combat_view.h"
#include "src/combat/comobs.h"
#include "src/combat/effect_builders.h"
#include "src/combat/effect_math.h"
#include "src/data_loaders.h"
#include "src/magic.h"
#include "src/sound.h"
#include "zk/error.h"
#include "zk/mem.h"

SpellTargetListRecord Spell_targets = {};
// Both names refer into Spell_targets, so writing through them changes the record itself and there
// is no second copy to keep in step.
uint32_t (&Spell_target_list)[SPELL_TARGET_LIST_SIZE] = Spell_targets.entries;
uint16_t& Spell_target_count = Spell_targets.count;

void Collect_spell_target(uint32_t participant, uint16_t, uint16_t, uint16_t) {
    if (Spell_target_count >= SPELL_TARGET_LIST_SIZE) return;
    Spell_target_list[Spell_target_count++] = participant;
}

namespace {

constexpr uint16_t RESISTANCE_GRAPHICS = 30;
constexpr uint16_t SPELL_MISSILE_GRAPHICS = 18;
constexpr uint16_t SPELL_MISSILE_SAMPLE = 201;
constexpr int32_t SPELL_MISSILE_SPEED = 500;
constexpr uint16_t SPELL_MISSILE_HALOS = 3;
constexpr int RESISTANCE_SPARK_GRAPHICS = 2;  // combat graphics 4
constexpr int32_t RESISTANCE_SPARKS = 15;
constexpr int32_t RESISTANCE_UPDATES = 64;
constexpr int32_t SPARKLE_HEIGHT = 16000, SPARKLE_SPACING = 1000;
constexpr int32_t SPARKLE_UPDATES = 96, SPARKLE_FADE_UPDATES = 32;

// A sparkle emitter over the member: a copy of the first one (or the first
// itself when `first` is 0) at X, with its own emitting behaviour; 0 after
// a failure, with the new COMOB deleted.
uint32_t add_sparkle_emitter(uint32_t first, int32_t x, int32_t z) {
    const uint32_t emitter = first ? Duplicate_COMOB(first)
                                   : Add_effect_COMOB(x, SPARKLE_HEIGHT, z, 0, 25, Effect_graphics[0], EFFECT_PLAIN);
    if (!emitter) return 0;
    // A copy gets its own X here and nothing else; `z` matters only when the first emitter is
    // made.
    COMOB_at(emitter)->X = x;
    // Attached to each emitter separately, copies included; an emitter without it is of no use and
    // is deleted.
    if (!Attach_behaviour_entry(emitter, 0, &Behave_emit_falling_sparkles)) {
        Delete_COMOB(emitter);
        return 0;
    }
    return emitter;
}

}  // namespace

void Show_resistance_effect(uint32_t participant, uint16_t flag) {
    if (flag == 0) return;
    const uint32_t graphics = Load_subfile(EFFECT_GRAPHICS_FILE_TYPE, RESISTANCE_GRAPHICS);
    if (!graphics) return;
    int32_t x, y, z;
    Get_participant_centre(participant, &x, &y, &z);
    const bool member = Participant_at(participant)->side == SIDE_PARTY;
    // One unit off the centre, to the side toward which the sparks will fly.
    z = member ? Scene_add(z, 1) : Scene_sub(z, 1);

    // Remembers how many errors were on record, so that those raised by an optional effect can be
    // dropped later without touching older ones.
    const uint16_t depth = ERROR_num_errors;
    const uint32_t flash = Add_effect_COMOB(x, y, z, 0, 200, graphics, EFFECT_MODE_4);
    if (!flash) {
        MEM_FreeMemory(graphics);
        return;
    }
    // From here the flash owns the graphics. Before this line a failure has to free them by hand;
    // after it, deleting the COMOB is enough, and freeing them as well would release them twice.
    COMOB_at(flash)->Owned |= OWNED_GRAPHICS;
    PulseSizeThenDeleteState* pulse =
        Attach_behaviour<PulseSizeThenDeleteState>(flash, 0, &Behave_pulse_size_then_delete);
    if (!pulse) {
        Delete_COMOB(flash);
        Drop_errors_since(depth);
        return;
    }
    PulseSizeThenDeleteState& p = *pulse;
    // Steps are in hundredths of a size unit, limits in whole units. Starting from size 200, X
    // gains 20 an update and reaches 320 after 6, then loses 10 an update and passes 2 after 32
    // more. Y would need longer, but the first axis to finish deletes the flash, well within the
    // 64 updates waited below.
    p.Grow_X = 2000, p.Grow_Y = 250;
    p.Max_X = 320, p.Max_Y = 210;
    p.Shrink_X = 1000, p.Shrink_Y = 500;
    p.Min_X = 2, p.Min_Y = 2;

    // The sparks fly toward the viewer from a monster, into the field from
    // a member.
    Spark_velocity_ranges[1] = {-100, 100};
    Spark_velocity_ranges[2] = member ? VelocityRange{50, 200} : VelocityRange{-200, -50};
    // A cross around the centre, 1000 units to each side, above and below, at a single depth.
    const int32_t points[5][3] = {{Scene_add(x, 1000), y, z},
                                  {x, Scene_add(y, 1000), z},
                                  {x, y, z},
                                  {x, Scene_sub(y, 1000), z},
                                  {Scene_sub(x, 1000), y, z}};
    for (const auto& at : points)
        Add_spark(at[0], at[1], at[2], Particle_graphics[RESISTANCE_SPARK_GRAPHICS], RESISTANCE_SPARKS);
    // The ranges are shared state that later sparks read as well, so the defaults must be back
    // before this returns.
    std::memcpy(Spark_velocity_ranges, Default_spark_velocity_ranges, sizeof Spark_velocity_ranges);
    // A spark that got no physics entry still plays; its report goes.
    Drop_errors_since(depth);
    Wait_combat_ticks(RESISTANCE_UPDATES);
}

// Shows three emitters side by side or none. Both waits together hold the caller for 96 + 32 = 128
// updates.
void Show_target_sparkles(uint32_t participant, uint16_t) {
    if (Participant_at(participant)->side != SIDE_PARTY) return;
    int32_t x, y, z;
    Get_participant_centre(participant, &x, &y, &z);
    const uint16_t depth = ERROR_num_errors;
    uint32_t sparkles[3] = {};
    sparkles[0] = add_sparkle_emitter(0, x, z);
    // Each emitter is tried only if the one before it was made, so a non-zero last entry proves
    // that the three exist. Both copies are taken from the first.
    if (sparkles[0]) sparkles[1] = add_sparkle_emitter(sparkles[0], Scene_add(x, SPARKLE_SPACING), z);
    if (sparkles[1]) sparkles[2] = add_sparkle_emitter(sparkles[0], Scene_sub(x, SPARKLE_SPACING), z);
    if (!sparkles[2]) {
        for (uint32_t s : sparkles) Delete_COMOB(s);
        Drop_errors_since(depth);
        return;
    }
    Wait_combat_ticks(SPARKLE_UPDATES);
    for (uint32_t s : sparkles) Delete_COMOB(s);
    // The emitters are gone by now; this gives the sparkles already falling time to finish.
    Wait_combat_ticks(SPARKLE_FADE_UPDATES);
}

void Launch_spell_missile(uint16_t strength, int32_t x, int32_t y, int32_t z) {
    const uint32_t caster = SpellRequest.Caster_participant;
    // Checked before anything is loaded, so there is nothing to free on this way out.
    if (!caster) return;
    const uint16_t layer_size = uint16_t(Interpolate_percent(strength, 20, 80));
    const uint16_t depth = ERROR_num_errors;
    const uint32_t graphics = Load_spell_graphics(SPELL_MISSILE_GRAPHICS);
    if (!graphics) return;
    int32_t sx, sy, sz, dx, dy, dz;
    Get_participant_centre(caster, &sx, &sy, &sz);
    // The result is the length of the flight in updates and, limited to 1 to 65535, becomes the
    // lifetime. Without the upper limit a flight of 70000 would wrap to 4464 and end far too
    // early.
    const int32_t frames = Get_movement_vector(sx, sy, sz, x, y, z, &dx, &dy, &dz, SPELL_MISSILE_SPEED);
    // A lifetime of 0 would never end: a flight shorter than one step
    // still lasts one.
    const uint16_t lifetime = uint16_t(frames < 1 ? 1 : frames > 0xFFFF ? 0xFFFF : frames);
    Play_sound_effect(SPELL_MISSILE_SAMPLE, 100, 100, 0, 0);
    const uint32_t missile = Add_effect_COMOB(sx, sy, sz, lifetime, 100, graphics, EFFECT_PLAIN);
    if (!missile) {
        // No COMOB has taken over the graphics yet, so they are freed here.
        MEM_FreeMemory(graphics);
        return;
    }
    COMOB& m = *COMOB_at(missile);
    m.Owned |= OWNED_GRAPHICS;
    // Must be set before the layers are made, because the halos copy the velocity and would
    // otherwise stay behind.
    m.dX = dx, m.dY = dy, m.dZ = dz;
    // The halos copy the missile, its velocity and a load of its graphics
    // each; a halo that cannot be made is left out.
    Create_COMOB_layers(missile, SPELL_MISSILE_HALOS, layer_size, lifetime, 0);
    Drop_errors_since(depth);
    // Waits exactly the missile's lifetime, so the caller goes on when it arrives. Nothing here
    // deletes the missile; its lifetime ends it.
    Wait_combat_ticks(lifetime);
}
