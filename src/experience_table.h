// The experience a level needs: built once by the game's start-up before
// any game runs.
#pragma once

#include <cstdint>

constexpr int EXPERIENCE_LEVELS = 50;
// Entry L (0-49): L + 125 L^2 / 100 - 14 when that is above 0, else 1.
extern uint16_t ExperienceLevelTable[EXPERIENCE_LEVELS];
void Build_experience_level_table();
