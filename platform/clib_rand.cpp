// The game's C-library random numbers.
#include "platform/clib_rand.h"

namespace {
// The library's start value, as if srand(1) had run.
uint32_t g_seed = 1;
}  // namespace

int32_t (*Game_rand_seam)(const char* tag, int32_t value) = nullptr;

void Game_srand(uint32_t seed) { g_seed = seed; }

int32_t Game_rand(const char* tag) {
    g_seed = g_seed * 1103515245u + 12345u;
    const int32_t value = int32_t((g_seed >> 16) & 0x7FFF);
    return Game_rand_seam ? Game_rand_seam(tag, value) : value;
}
