// Class 1 spell 4, moving a target to another square: see moving_target.cpp.
#pragma once

#include <cstdint>

// The participant of the target mask moves to SpellRequest's destination
// square, a monster with its vanishing and appearing sequence.
void Spell_1_4_own_traversal(uint16_t strength);
