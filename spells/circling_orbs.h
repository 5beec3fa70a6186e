// Class 3 spell 2: orbs with tails circle over each target, plunge into it
// and burst; the target takes damage from the strength alone, and fragments
// fall from it and slide away over the ground.
#pragma once

#include <cstdint>

void Spell_3_2_on_target(uint32_t participant, uint16_t column, uint16_t row, uint16_t strength);
