// The game's C-library random numbers.
#include "platform/clib_rand.h"

GameRandSeam* Game_rand_seam = nullptr;

namespace {
// The library's start value, as if srand(1) had run.
uint32_t g_seed = 1;
}  // namespace

void Game_srand(uint32_t seed) { g_seed = seed; }

int32_t Game_rand() {
    if (GameRandSeam* seam = Game_rand_seam) {
        const uint32_t n = seam->draws++;
        if (seam->script && n < seam->scripted) return seam->script[n];
    }
    g_seed = g_seed * 1103515245u + 12345u;
    return int32_t((g_seed >> 16) & 0x7FFF);
}
