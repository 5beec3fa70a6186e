// Class 0 spells 10 to 12: a tall thin pillar stands on each affected
// target, widens to its width while the palette is tinted pink, throws up
// sparks for a while and narrows again; the target gets temporary effect
// slot 2. Number 10 treats one target after another; 11 and 12 collect their
// targets and show one pillar per affected target together.
#pragma once

#include <cstdint>

void Spell_0_10_on_target(uint32_t participant, uint16_t column, uint16_t row, uint16_t strength);
void Spell_0_11_on_collected(uint16_t strength);
void Spell_0_12_on_collected(uint16_t strength);

// The X size at which a pillar is as wide as a rectangle of this width.
inline int32_t Pillar_width(int32_t left, int32_t right) { return (right - left) * 100 / 3200; }
