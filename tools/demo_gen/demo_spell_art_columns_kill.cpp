// The pictures and sounds of the travelling column, the whirling columns
// and the disintegrating kill: COMGFX0 24 (the fading image, a small star)
// and 55 (the column's base, a funnel of dust standing on its foot), drawn
// in the interface's light and earth ramps; their samples in SAMPLES2 (the
// column's rise 239, the gathered sparks 263, the break-up 264).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <vector>

#include "demo_data.h"

namespace demo_data {

namespace {

constexpr int kLightRamp = 216, kEarthRamp = 240;

// A star of four points, smaller in each later frame.
Picture Star(int f) {
    const int r = 6 - f, size = 2 * r + 1;
    Picture p{size, size, Bytes(size_t(size) * size_t(size), 0)};
    for (int y = -r; y <= r; y++)
        for (int x = -r; x <= r; x++) {
            const int ax = std::abs(x), ay = std::abs(y);
            if (ax * ay > 1 && ax + ay > 2) continue;
            const int shade = 7 - std::min(7, (ax + ay) * 7 / (r + 1));
            if (shade > 0) p.px[size_t(y + r) * size_t(size) + size_t(x + r)] = InArtRamp(uint8_t(kLightRamp + shade));
        }
    return p;
}

// A funnel widening upwards, its rings of dust turning with the frame.
Picture Funnel(int f) {
    const int w = 32, h = 64;
    Picture p{w, h, Bytes(size_t(w) * size_t(h), 0)};
    for (int y = 0; y < h; y++) {
        const int half = 3 + (h - 1 - y) * (w / 2 - 4) / h;
        for (int x = 0; x < w; x++) {
            const int d = std::abs(2 * x - (w - 1)) / 2;
            if (d > half) continue;
            const int ring = (y + 2 * x + 5 * f) % 9;
            p.px[size_t(y) * size_t(w) + size_t(x)] = uint8_t(kEarthRamp + 4 + (ring < 3 ? 8 : 0) + d * 3 / (half + 1));
        }
    }
    return p;
}

}  // namespace

Bytes Column_kill_spell_graphics(int n) {
    std::vector<Picture> frames;
    for (int f = 0; f < (n == kFadeImageGraphics ? 3 : 4); f++) frames.push_back(n == kFadeImageGraphics ? Star(f) : Funnel(f));
    return Graphics_block(frames);
}

// 8-bit unsigned sounds: a rising rush (239), a bright sizzle (263) and a
// crumbling crash (264).
Bytes Column_kill_spell_sample(uint16_t n) {
    Bytes out;
    const int length = n == 264 ? 1800 : 1200;
    int phase = 0;
    for (int i = 0; i < length; i++) {
        const int noise = int((uint32_t(i) * 2654435761u >> 16) % 64) - 32;
        const int pitch = n == 239 ? 20 + i / 12 : n == 263 ? 140 : 40 - i / 60;
        phase += std::max(pitch, 4);
        const int env = std::min(i / 4, (length - i) / 10);
        const int tone = (phase >> 8) & 1 ? env : -env;
        out.push_back(uint8_t(std::clamp(128 + tone / 2 + noise * env / 160, 0, 255)));
    }
    return out;
}

void Add_column_kill_spell_graphics(std::vector<Bytes>& comgfx) {
    for (const uint16_t n : kColumnKillSpellGraphics) comgfx[n - 1u] = Column_kill_spell_graphics(n);
}

void Add_column_kill_spell_samples(std::map<uint16_t, Bytes>& samples) {
    for (const uint16_t n : kColumnKillSpellSamples) samples[n] = Column_kill_spell_sample(n);
}

}  // namespace demo_data
