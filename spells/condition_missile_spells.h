// Class 5 spells 1 to 4: a missile flies from the caster to the target;
// when any strength gets through the target's resistance its character
// gets the spell's condition. No sound, no damage.
#pragma once

#include <cstdint>

struct ConditionMissile {
    uint16_t graphics;   // COMGFX0 sub-file of the missile
    uint16_t condition;  // set on the target's character
};
// Spells 1 to 4 of class 5, in order.
extern const ConditionMissile Condition_missiles[4];

void Spell_5_1_on_target(uint32_t participant, uint16_t column, uint16_t row, uint16_t strength);
void Spell_5_2_on_target(uint32_t participant, uint16_t column, uint16_t row, uint16_t strength);
void Spell_5_3_on_target(uint32_t participant, uint16_t column, uint16_t row, uint16_t strength);
void Spell_5_4_on_target(uint32_t participant, uint16_t column, uint16_t row, uint16_t strength);
