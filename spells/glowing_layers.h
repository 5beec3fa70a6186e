// Class 0 spell 13, glowing layers: see glowing_layers.cpp.
#pragma once

#include <cstdint>

// Missile and burst to the target's top; through its resistance, swaying
// motes, three glowing copies of its sprite and glints, then condition 9.
void Spell_0_13_on_target(uint32_t participant, uint16_t column, uint16_t row, uint16_t strength);
