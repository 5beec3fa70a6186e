// Sparkles on a party target and a lasting effect: class 0 spell 4 and
// class 2 spell 1 give a temporary effect to every target, class 2 spell 6
// and class 3 spell 13 timed protection and spell resistance to a party
// member. None of them tests resistance.
#pragma once

#include <cstdint>

// The rounds of a timed spell effect at the strength: 1 up to 19, then a
// tenth of it.
uint16_t Sparkle_timed_duration(uint16_t strength);

void Spell_0_4_on_target(uint32_t participant, uint16_t column, uint16_t row, uint16_t strength);
void Spell_2_1_on_target(uint32_t participant, uint16_t column, uint16_t row, uint16_t strength);
void Spell_2_6_on_target(uint32_t participant, uint16_t column, uint16_t row, uint16_t strength);
// Class 3 spell 13 on its caster (Cast_on_caster passes only a party member).
void Spell_3_13_on_caster(uint32_t participant, uint16_t column, uint16_t row, uint16_t strength);
