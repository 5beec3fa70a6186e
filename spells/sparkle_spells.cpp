// Sparkles on a party target and a lasting effect; see sparkle_spells.h.
#include "spells/sparkle_spells.h"

#include "src/combat/combat.h"
#include "src/combat/shared_effects.h"
#include "src/magic.h"

namespace {

constexpr uint16_t TEMPORARY_EFFECT_PERCENT = 10;
constexpr uint16_t SLOT_0_4 = 0, SLOT_2_1 = 3;
constexpr uint8_t TIMED_PROTECTION = 1, TIMED_SPELL_RESISTANCE = 2;

void sparkles_then_temporary_effect(uint32_t participant, uint16_t slot, uint16_t strength) {
    if (!participant) return;
    // A full pool only cuts the sparkles short: the effect is still given.
    Show_target_sparkles(participant, strength);
    Set_temporary_effect(participant, slot, strength, TEMPORARY_EFFECT_PERCENT, 0);
}

// Protection and spell resistance for a party member; a monster is left
// alone.
void sparkles_then_timed_effects(uint32_t participant, uint16_t strength) {
    if (!participant) return;
    const CombatParticipant& p = *Participant_at(participant);
    if (p.side != SIDE_PARTY) return;
    const uint16_t member = p.member;
    const uint16_t duration = Sparkle_timed_duration(strength);
    Show_target_sparkles(participant, strength);
    Start_timed_spell_effect(member, TIMED_PROTECTION, duration, strength);
    Start_timed_spell_effect(member, TIMED_SPELL_RESISTANCE, duration, strength);
}

}  // namespace

uint16_t Sparkle_timed_duration(uint16_t strength) { return strength <= 19 ? 1 : strength / 10; }

void Spell_0_4_on_target(uint32_t participant, uint16_t, uint16_t, uint16_t strength) {
    sparkles_then_temporary_effect(participant, SLOT_0_4, strength);
}

void Spell_2_1_on_target(uint32_t participant, uint16_t, uint16_t, uint16_t strength) {
    sparkles_then_temporary_effect(participant, SLOT_2_1, strength);
}

void Spell_2_6_on_target(uint32_t participant, uint16_t, uint16_t, uint16_t strength) {
    sparkles_then_timed_effects(participant, strength);
}

void Spell_3_13_on_caster(uint32_t participant, uint16_t, uint16_t, uint16_t strength) {
    sparkles_then_timed_effects(participant, strength);
}
