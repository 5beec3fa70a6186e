// Class 3 spell 3: one bolt hops from the caster through every collected
// target in list order, trailing bursts under rows of falling sparks, and
// hits each target that the resistance test lets the strength through to.
#pragma once

#include <cstdint>

void Spell_3_3_on_collected(uint16_t strength);
