// The game's C-library random numbers: one generator shared by all game code
// (next = seed * 1103515245 + 12345, the result bits 16 to 30 of the new
// seed, so 0 to 32767). Game thread only.
#pragma once

#include <cstdint>

// Sets the generator's seed.
void Game_srand(uint32_t seed);
// The next number, 0 to 32767.
int32_t Game_rand();

// Test seam, null in the game: while set, every draw is counted, and the
// first `scripted` draws answer script[0..] instead of the generator (which
// is then not advanced).
struct GameRandSeam {
    uint32_t draws;
    const int32_t* script;
    uint32_t scripted;
};
extern GameRandSeam* Game_rand_seam;
