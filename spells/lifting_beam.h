// Class 2 spells 2 to 4: a column of light comes down onto each target and
// takes it out of the battle when the resistance test lets the strength
// through (a monster is lifted away inside the narrowing column).
#pragma once

#include <cstdint>

void Spell_2_2_on_target(uint32_t participant, uint16_t column, uint16_t row, uint16_t strength);
