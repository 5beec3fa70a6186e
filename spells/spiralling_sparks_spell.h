// Class 1 spell 10: 48 sparks with short trails spiral up a target that
// does not resist, then its character gets condition 11.
#pragma once

#include <cstdint>

constexpr int SPIRALLING_SPARKS = 48;
constexpr uint16_t SPIRALLING_SPARKS_SAMPLE = 215;
constexpr uint16_t SPIRALLING_SPARKS_CONDITION = 11;

// The lifetime of a spark rising `height` at `speed` a tick: the height over
// the speed, at least 1 (0 would never end).
uint16_t Spark_rise_lifetime(int32_t height, int32_t speed);

void Spell_1_10_on_target(uint32_t participant, uint16_t column, uint16_t row, uint16_t strength);
