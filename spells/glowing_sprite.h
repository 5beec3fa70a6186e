// Class 0 spell 20, glowing sprite: see glowing_sprite.cpp.
#pragma once

#include <cstdint>

// The size percentage of the glows on a monster frame of width x height
// pixels: w x h x 100 / 35000, kept within 15 and 150.
int32_t Glow_size_of_frame(uint16_t width, uint16_t height);

// Missile and burst below the target; through its resistance, damage of
// 120 percent of what passed, on a monster with the covering glows and,
// when it dies, its fading and kill.
void Spell_0_20_on_target(uint32_t participant, uint16_t column, uint16_t row, uint16_t strength);
