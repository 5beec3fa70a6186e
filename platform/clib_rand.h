// The game's C-library random numbers: one generator shared by all game code
// (next = seed * 1103515245 + 12345, the result bits 16 to 30 of the new
// seed, so 0 to 32767). Game thread only.
#pragma once

#include <cstdint>

// Sets the generator's seed.
void Game_srand(uint32_t seed);
// The next number, 0 to 32767. The tag names the caller for the seam below.
int32_t Game_rand(const char* tag = nullptr);

// Test seam, null in the game: when set, every draw passes through it with
// the caller's tag (null when none was given) and the generator's value, and
// the caller gets what it returns. A test counts draws, logs them or feeds
// scripted values this way.
extern int32_t (*Game_rand_seam)(const char* tag, int32_t value);
