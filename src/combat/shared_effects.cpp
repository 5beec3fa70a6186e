// Effects that many combat spells share.
#include "src/combat/shared_effects.h"

uint32_t Spell_target_list[SPELL_TARGET_LIST_SIZE];
uint16_t Spell_target_count = 0;

void Collect_spell_target(uint32_t participant, uint16_t, uint16_t, uint16_t) {
    if (Spell_target_count >= SPELL_TARGET_LIST_SIZE) return;
    Spell_target_list[Spell_target_count++] = participant;
}
