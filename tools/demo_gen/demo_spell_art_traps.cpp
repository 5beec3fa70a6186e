// The demo data of the trap spells and the removal of square effects: their
// COMGFX0 graphics (the marker on the ground, the two rings, the striker)
// and their SAMPLES2 sounds. Drawn in the map palettes' ramps, which every
// combat palette holds (the rings are blended). Integer arithmetic only.
#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

#include "demo_data.h"

namespace demo_data {

namespace {

// Colour k (0-31) of ramp r of the map palettes: 2 water, 3 stone, 4 red,
// 5 yellow.
constexpr uint8_t Ramp(int r, int k) { return uint8_t(1 + r * 32 + k); }

// An elliptic band between the radii (rx, ry) x (inner / outer), broken
// into `gaps` dashes that turn with the phase.
Picture Ring(int rx, int ry, int inner, int gaps, int phase, int ramp) {
    Picture p;
    p.w = 2 * rx + 1;
    p.h = 2 * ry + 1;
    p.px.assign(size_t(p.w) * size_t(p.h), 0);
    for (int y = -ry; y <= ry; y++)
        for (int x = -rx; x <= rx; x++) {
            // Distance in hundredths of the radius, on the ellipse's scale.
            const int d2 = (x * x * 10000) / (rx * rx) + (y * y * 10000) / (ry * ry);
            if (d2 > 10000 || d2 < inner * inner) continue;
            const int angle = (x >= 0 ? (y >= 0 ? 0 : 3) : (y >= 0 ? 1 : 2)) * 8 + (x * x > y * y ? 0 : 4);
            if (gaps && (angle + phase) % gaps == 0) continue;
            p.px[size_t(y + ry) * size_t(p.w) + size_t(x + rx)] = Ramp(ramp, 8 + (d2 * 20) / 10000);
        }
    return p;
}

// A spike of the striker at frame f of 22: it grows out of the ground to
// its full height at frame 9 and sinks back, its tip bending.
Picture Spike(int f) {
    const int full = 40, height = f < 10 ? 8 + f * 32 / 9 : std::max(8, full - (f - 9) * 2);
    Picture p;
    p.w = 16;
    p.h = height;
    p.px.assign(size_t(p.w) * size_t(p.h), 0);
    for (int y = 0; y < height; y++) {
        const int half = 1 + (y * 6) / std::max(1, height - 1);   // wider at the ground (bottom)
        const int bend = ((height - y) * (f % 7 - 3)) / (height + 8);  // the tip leans
        for (int x = 8 - half + bend; x <= 8 + half + bend; x++)
            if (x >= 0 && x < p.w) p.px[size_t(y) * size_t(p.w) + size_t(x)] = Ramp(y < height / 3 ? 5 : 4, 10 + y % 16);
    }
    return p;
}

// A fixed integer hash for the samples' noise.
uint32_t Hash(uint32_t i, uint32_t seed) {
    uint32_t h = i * 0x9E3779B1u ^ seed * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    return h ^ (h >> 12);
}

// An 8-bit sample at 11000 per second: a tone whose pitch glides from
// `from` to `to` (phase steps of 1/256 of a period per sample) under an
// envelope that rises fast and falls over `length`, with noise mixed in.
Bytes Tone(int length, int from, int to, int noise, uint32_t seed) {
    Bytes out;
    int phase = 0;
    for (int i = 0; i < length; i++) {
        phase += from + (to - from) * i / length;
        const int env = i < 150 ? i / 3 : (length - i) * 50 / length;
        const int n = noise ? int(Hash(uint32_t(i), seed) % uint32_t(noise)) - noise / 2 : 0;
        out.push_back(uint8_t(128 + ((phase >> 8) & 1 ? env : -env) + n * env / 50));
    }
    return out;
}

}  // namespace

Bytes Trap_spell_graphics(int n) {
    std::vector<Picture> frames;
    if (n == kTrapMarkerGraphics)
        for (int f = 0; f < 3; f++) frames.push_back(Ring(14, 6, 55, 5, f, 5));
    if (n == kTrapInnerRingGraphics)
        for (int f = 0; f < 4; f++) frames.push_back(Ring(9, 9, 60, 4, f, 2));
    if (n == kTrapOuterRingGraphics)
        for (int f = 0; f < 4; f++) frames.push_back(Ring(18, 18, 75, 6, f, 3));
    if (n == kTrapStrikerGraphics)
        for (int f = 0; f < kTrapStrikerFrames; f++) frames.push_back(Spike(f));
    return Graphics_block(frames);
}

Bytes Trap_spell_sample(uint16_t n) {
    switch (n) {
    case 206: return Tone(3300, 40, 120, 0, n);   // a rising sweep: the trap ends, the effect is gone
    case 216: return Tone(2200, 90, 60, 16, n);   // the trap is laid
    case 218: return Tone(1800, 30, 140, 48, n);  // the strike out of the ground
    case 219: return Tone(1400, 60, 30, 64, n);   // its hit
    case 221: return Tone(4400, 110, 110, 8, n);  // the removing shimmer
    case 242: return Tone(2600, 70, 100, 0, n);   // the glint trap is laid
    case 243: return Tone(700, 160, 200, 0, n);   // a glint
    default: return Tone(2000, 50, 170, 24, n);   // 265: the outer ring flashes
    }
}

void Add_trap_spell_graphics(std::vector<Bytes>& comgfx) {
    for (const uint16_t n : kTrapSpellGraphics) comgfx[n - 1u] = Trap_spell_graphics(n);
}

void Add_trap_spell_samples(std::map<uint16_t, Bytes>& samples) {
    for (const uint16_t n : kTrapSpellSamples) samples[n] = Trap_spell_sample(n);
}

}  // namespace demo_data
