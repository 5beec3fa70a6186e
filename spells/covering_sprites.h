// Class 0 spell 1: two sprites grow over each target, one in front of it and
// one behind, until they cover it; the target's character then gets
// condition 4. The sprites stay until the battle ends.
#pragma once

#include <cstdint>

void Spell_0_1_on_target(uint32_t participant, uint16_t column, uint16_t row, uint16_t strength);
