// The demo data of the spiralling sparks, the gathered orbs and the
// condition missiles: their COMGFX0 graphics (the orb's ring and the orb,
// the four missiles) and their SAMPLES2 sounds. Drawn in the map palettes'
// ramps, which every combat palette holds (all of them are blended).
// Integer arithmetic only.
#include <cstdint>
#include <map>
#include <vector>

#include "demo_data.h"

namespace demo_data {

namespace {

// Colour k (0-31) of ramp r of the map palettes: 0 green, 1 brown, 2 water,
// 3 stone, 4 red, 5 yellow.
constexpr uint8_t Ramp(int r, int k) { return uint8_t(1 + r * 32 + k); }

// A disc of radius r, brightest at its centre, with a band from `inner`
// hundredths of the radius outwards (0: solid); the frame turns a dash
// pattern so that an animated ring shimmers.
Picture Disc(int r, int inner, int ramp, int frame) {
    Picture p;
    p.w = p.h = 2 * r + 1;
    p.px.assign(size_t(p.w) * size_t(p.h), 0);
    for (int y = -r; y <= r; y++)
        for (int x = -r; x <= r; x++) {
            const int d = (x * x + y * y) * 100 / (r * r);  // hundredths of r squared
            if (d > 100 || d * 100 < inner * inner) continue;
            if (inner && ((x + y + 64 + frame * 3) / 3) % 4 == 0) continue;
            p.px[size_t(y + r) * size_t(p.w) + size_t(x + r)] = Ramp(ramp, 28 - d * 20 / 100 - (frame % 2));
        }
    return p;
}

// An 8-bit sample: a tone gliding from `from` to `to` (phase steps of 1/256
// of a period per sample) that rises fast and fades over its length.
Bytes Glide(int length, int from, int to) {
    Bytes out;
    int phase = 0;
    for (int i = 0; i < length; i++) {
        phase += from + (to - from) * i / length;
        const int env = i < 120 ? i / 3 : (length - i) * 40 / length;
        out.push_back(uint8_t(128 + ((phase >> 8) & 1 ? env : -env)));
    }
    return out;
}

}  // namespace

Bytes Sparks_orbs_spell_graphics(int n) {
    std::vector<Picture> frames;
    if (n == kOrbRingGraphics)
        for (int f = 0; f < 4; f++) frames.push_back(Disc(20, 80, 2, f));
    if (n == kOrbGraphics)
        for (int f = 0; f < 3; f++) frames.push_back(Disc(8 + f, 0, 5, f));
    // The missiles: 65 stone, 66 green, 67 water, 68 red.
    if (n >= 65 && n <= 68)
        for (int f = 0; f < 2; f++) frames.push_back(Disc(5 + f, 0, n == 65 ? 3 : n == 66 ? 0 : n == 67 ? 2 : 4, f));
    return Graphics_block(frames);
}

Bytes Sparks_orbs_spell_sample(uint16_t n) {
    switch (n) {
    case 215: return Glide(3000, 60, 160);  // the sparks rise
    case 233: return Glide(2400, 140, 50);  // the orb gathers
    case 234: return Glide(1500, 90, 90);   // its flight
    default: return Glide(1200, 200, 30);   // 235: the burst
    }
}

void Add_sparks_orbs_spell_graphics(std::vector<Bytes>& comgfx) {
    for (const uint16_t n : kSparksOrbsSpellGraphics) comgfx[n - 1u] = Sparks_orbs_spell_graphics(n);
}

void Add_sparks_orbs_spell_samples(std::map<uint16_t, Bytes>& samples) {
    for (const uint16_t n : kSparksOrbsSpellSamples) samples[n] = Sparks_orbs_spell_sample(n);
}

}  // namespace demo_data
