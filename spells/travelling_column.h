// Class 3 spell 4: a column with a haloed head rises at the left edge of the
// scene and travels from target to target in list order, swaying in depth
// and throwing up dust and sparks; each target that does not resist is
// struck by a flash, the palette flashes light blue and it takes damage.
#pragma once

#include <cstdint>

void Spell_3_4_on_collected(uint16_t strength);
