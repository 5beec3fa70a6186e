// Class 0 spell 5: a wall of light sweeps the battlefield from front to back
// and outlines every collected target it passes; afterwards the combat
// screen shows the monsters' life points for the rest of the battle.
#pragma once

#include <cstdint>

void Spell_0_5_on_collected(uint16_t strength);
