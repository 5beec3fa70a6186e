// Class 3 spell 6: two to six columns rise at the middle of the field (in
// front of it when the first target is a party member) and whirl outwards
// on widening loops, with dust, sparks, a head and its halos as the combat
// detail level allows; each target that does not resist is struck by a
// flash, the palette flashes light blue and it takes damage. Then the
// columns vanish one by one.
#pragma once

#include <cstdint>

void Spell_3_6_on_collected(uint16_t strength);
