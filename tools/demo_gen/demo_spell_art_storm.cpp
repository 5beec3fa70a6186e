// The demo sounds of the bouncing storm that no other spell brings: its
// opening thunder (261) and its fading rumble (241), both in SAMPLES2. Its
// graphics (the flash 43, the ball 21, the cloud 54) and its hit sound
// (235) are other effects' own. Integer arithmetic only.
#include <cstdint>
#include <map>

#include "demo_data.h"

namespace demo_data {

namespace {

// A fixed integer hash for the noise.
uint32_t Mix(uint32_t i, uint32_t seed) {
    uint32_t h = i * 0x9E3779B1u ^ seed * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    return h ^ (h >> 12);
}

// Noise held for `hold` samples at a time (lower with a longer hold) under
// an envelope that starts at `attack` and falls to 0 over `length`.
Bytes Rumble(int length, int hold, int attack, uint32_t seed) {
    Bytes out;
    int level = 0;
    for (int i = 0; i < length; i++) {
        if (i % hold == 0) level = int(Mix(uint32_t(i / hold), seed) % 128u) - 64;
        const int env = attack * (length - i) / length;
        out.push_back(uint8_t(128 + level * env / 64));
    }
    return out;
}

}  // namespace

Bytes Storm_spell_sample(uint16_t n) {
    if (n == kStormEndSample) return Rumble(3300, 12, 40, n);  // the storm rolls away
    return Rumble(2200, 3, 100, n);                           // 261: the crack of thunder
}

void Add_storm_spell_samples(std::map<uint16_t, Bytes>& samples) {
    for (const uint16_t n : {kStormStartSample, kStormEndSample}) samples[n] = Storm_spell_sample(n);
}

}  // namespace demo_data
