// Class 1 spell 9, the vortex: see vortex.cpp.
#pragma once

#include <cstdint>

// A random share (strength percent, at least one) of the monsters on the
// field, each that does not resist pulled into the vortex and killed.
void Spell_1_9_own_traversal(uint16_t strength);
