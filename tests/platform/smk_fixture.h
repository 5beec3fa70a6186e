// Video fixtures of the tests: deterministic scenes and tones written with
// the project's encoder (tools/smk_encoder), whose names are reachable here
// as smk_test::encode, smk_test::Video and so on.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "tools/smk_encoder/smk_encoder.h"

namespace smk_test {

using namespace smk_encoder;

// A deterministic scene of n frames: a background of solid and two-colour
// areas, a noisy box (full blocks) moving over it (the rest stays
// unchanged), palettes that change in runs, and sound on the given tracks.
inline Video scene(uint32_t width, uint32_t height, int frames, uint32_t seed = 1) {
    Video v;
    v.width = width;
    v.height = height;
    v.frame_rate = 40;
    const uint32_t w = v.rounded_width(), h = v.rounded_height();
    uint32_t rng = seed * 2654435761u + 1;
    auto rnd = [&]() { return rng = rng * 1103515245u + 12345u, (rng >> 16) & 0x7FFF; };
    Bytes background(w * h);
    for (uint32_t y = 0; y < h; y++)
        for (uint32_t x = 0; x < w; x++) {
            const uint32_t band = (y / 8) % 4;
            uint8_t c = static_cast<uint8_t>(16 + band);
            if (band == 1) c = ((x ^ y) & 2) ? 40 : 41;          // two-colour blocks
            if (band == 3) c = static_cast<uint8_t>(60 + x / 16);  // wide solid steps
            background[y * w + x] = c;
        }
    std::vector<Colour> pal(256);
    for (int i = 0; i < 256; i++)
        pal[i] = {static_cast<uint8_t>(i & 63), static_cast<uint8_t>((i * 3) & 63), static_cast<uint8_t>((i >> 2) & 63)};
    for (int f = 0; f < frames; f++) {
        Frame fr;
        fr.pixels = background;
        const uint32_t bx = (f * 4) % (w > 16 ? w - 12 : 1), by = (f * 4) % (h > 16 ? h - 12 : 1);
        for (uint32_t y = by; y < std::min(h, by + 12); y++)
            for (uint32_t x = bx; x < std::min(w, bx + 12); x++) fr.pixels[y * w + x] = static_cast<uint8_t>(rnd());
        if (f == 0 || f % 5 == 2) {
            if (f) {  // change a run, move a run to another index, keep the rest
                for (int i = 100; i < 110; i++) pal[i] = {static_cast<uint8_t>((i + f) & 63), 7, 9};
                for (int i = 0; i < 8; i++) pal[200 + i] = pal[10 + i];
            }
            fr.palette = pal;
        }
        v.frames.push_back(std::move(fr));
    }
    return v;
}

// Frames of solid colour only: the MMap, MClr and Full trees stay empty.
inline Video solid_scene(uint32_t width, uint32_t height, int frames) {
    Video v;
    v.width = width;
    v.height = height;
    std::vector<Colour> pal(256);
    for (int i = 0; i < 256; i++) pal[i] = {static_cast<uint8_t>(i & 63), 0, static_cast<uint8_t>(63 - (i & 63))};
    for (int f = 0; f < frames; f++) {
        Frame fr;
        fr.pixels.assign(v.rounded_width() * v.rounded_height(), static_cast<uint8_t>(f / 2 * 5));
        if (f == 0) fr.palette = pal;
        v.frames.push_back(std::move(fr));
    }
    return v;
}

// Adds a track with a tone (8 or 16 bits, mono or stereo) to every frame but
// the ones where frame % gap == gap - 1 (no chunk then).
// A flat tone (constant samples) makes every delta 0, so its byte trees are empty.
inline void add_tone(Video& v, int track, uint32_t rate, bool stereo, bool wide, bool compressed, int gap = 0,
                     bool flat = false) {
    v.tracks[track] = {rate, stereo, wide, compressed};
    const int channels = stereo ? 2 : 1;
    const uint32_t per_frame = rate * (v.frame_rate > 0 ? v.frame_rate : 100) / 1000;
    uint32_t phase = 0;
    for (size_t f = 0; f < v.frames.size(); f++) {
        if (gap && static_cast<int>(f % gap) == gap - 1) continue;
        Bytes& s = v.frames[f].sound[track];
        for (uint32_t i = 0; i < per_frame; i++, phase++) {
            for (int c = 0; c < channels; c++) {
                // A triangle wave, different per channel, plus a step so the deltas vary.
                const int32_t tri = static_cast<int32_t>((phase * (3 + c)) % 200) - 100;
                const int32_t val = flat ? 3 : tri * (wide ? 250 : 1) + (c ? 7 : 0) + ((phase / 64) % 2 ? 5 : 0);
                if (wide) {
                    s.push_back(static_cast<uint8_t>(val));
                    s.push_back(static_cast<uint8_t>(static_cast<uint32_t>(val) >> 8));
                } else {
                    s.push_back(static_cast<uint8_t>(128 + val));
                }
            }
        }
    }
}

}  // namespace smk_test
