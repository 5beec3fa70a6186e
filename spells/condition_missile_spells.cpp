// Class 5 spells 1 to 4; see condition_missile_spells.h.
#include "spells/condition_missile_spells.h"

#include <algorithm>

#include "src/combat/combat.h"
#include "src/combat/combat_view.h"
#include "src/combat/comobs.h"
#include "src/combat/effect_builders.h"
#include "src/combat/effect_math.h"
#include "src/data_loaders.h"
#include "src/magic.h"
#include "src/magic_targets.h"
#include "src/prtlogic.h"
#include "zk/mem.h"

// Sends one missile from the caster's centre to the target's and then sets a condition on the
// target's character. The four entry points differ just in the table row they pass to
// cast_condition_missile, so a spell's look and effect are changed here, graphics first and
// condition second. Each row's index is the spell number less one.
const ConditionMissile Condition_missiles[4] = {{68, 8}, {66, 1}, {67, 11}, {65, 2}};

namespace {

constexpr int32_t MISSILE_SPEED = 300;

void cast_condition_missile(uint32_t target, uint16_t strength, const ConditionMissile& spell) {
    // An empty square has no centre and no character.
    if (!target) return;
    // A missing graphic keeps its report on the error stack.
    const uint32_t graphics = Load_subfile(EFFECT_GRAPHICS_FILE_TYPE, spell.graphics);
    if (!graphics) return;
    int32_t sx, sy, sz, tx, ty, tz, dx, dy, dz;
    Get_participant_centre(SpellRequest.Caster_participant, &sx, &sy, &sz);
    Get_participant_centre(target, &tx, &ty, &tz);
    const int32_t frames = Get_movement_vector(sx, sy, sz, tx, ty, tz, &dx, &dy, &dz, MISSILE_SPEED);
    // A lifetime of 0 would never end: a flight shorter than one step still
    // lasts one.
    const uint16_t lifetime = uint16_t(std::clamp<int32_t>(frames, 1, 0xFFFF));
    const uint32_t missile = Add_effect_COMOB(sx, sy, sz, lifetime, 100, graphics, EFFECT_MODE_4);
    if (!missile) {
        // The missile does not exist to own the graphics, so they are freed here.
        MEM_FreeMemory(graphics);
        return;
    }
    COMOB& m = *COMOB_at(missile);
    // From here the graphics go with the missile and must not be freed by this function.
    m.Owned |= OWNED_GRAPHICS;
    m.dX = dx, m.dY = dy, m.dZ = dz;
    // Holds the condition back until the missile arrives.
    Wait_combat_ticks(frames);
    // Any strength that passes is enough; its amount does not matter, as the condition has no
    // degree.
    if (Apply_spell_resistance(target, strength, 0, 0xFFFF))
        Set_condition(Participant_at(target)->character_data, spell.condition);
}

}  // namespace

void Spell_5_1_on_target(uint32_t participant, uint16_t, uint16_t, uint16_t strength) {
    cast_condition_missile(participant, strength, Condition_missiles[0]);
}
void Spell_5_2_on_target(uint32_t participant, uint16_t, uint16_t, uint16_t strength) {
    cast_condition_missile(participant, strength, Condition_missiles[1]);
}
void Spell_5_3_on_target(uint32_t participant, uint16_t, uint16_t, uint16_t strength) {
    cast_condition_missile(participant, strength, Condition_missiles[2]);
}
void Spell_5_4_on_target(uint32_t participant, uint16_t, uint16_t, uint16_t strength) {
    cast_condition_missile(participant, strength, Condition_missiles[3]);
}
