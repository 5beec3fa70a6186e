// Class 3 spell 14: sparks stream in on each target from all sides while
// ghosts of a monster build up over it; a target the strength gets through
// to is killed, a monster after its picture has broken into particles that
// tremble, fall and fade while the palette flashes pale blue.
#pragma once

#include <cstdint>

void Spell_3_14_on_target(uint32_t participant, uint16_t column, uint16_t row, uint16_t strength);
