// Class 1 spell 6: glows twinkle over the whole combat scene, then every
// party member in the battle gets condition 5 and leaves the battlefield.
#pragma once

#include <cstdint>

constexpr int32_t PARTY_EXIT_TWINKLE_TICKS = 80;  // ends once more than 79 have run
constexpr int PARTY_EXIT_GLOWS_PER_FRAME = 4;
constexpr uint16_t PARTY_EXIT_CONDITION = 5;

// The own walk of class 1 spell 6; the strength and the target mask are not
// used, no resistance is tested and no sound is played.
void Spell_1_6_own_traversal(uint16_t strength);
