// The pictures and sounds of the lifting beam, the halo, the chained bolt
// and the circling orbs: COMGFX0 28 (a ring of light), 36 (a glowing orb)
// and 40 (a tall column of light), drawn in the interface's light and blue
// ramps, and their samples in SAMPLES2.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "demo_data.h"

namespace demo_data {

namespace {

constexpr int kLightRamp = 216, kBlueRamp = 224;

// A frame of w x h whose pixel (x, y) is shade(x, y): 0 transparent, else a
// step 0-7 of the ramp.
template <typename Shade>
Picture Draw(int w, int h, int ramp, Shade shade) {
    Picture p{w, h, Bytes(size_t(w) * size_t(h), 0)};
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const int s = shade(x, y);
            if (s > 0) p.px[size_t(y) * size_t(w) + size_t(x)] = InArtRamp(uint8_t(ramp + std::min(s, 8) - 1));
        }
    return p;
}

// The halo: a ring, brightest on its middle line, flattened as seen from
// the side; two frames, the second a little thicker.
Picture Ring(int f) {
    const int w = 40, h = 16;
    return Draw(w, h, kLightRamp, [&](int x, int y) {
        const double dx = (x - (w - 1) / 2.0) / (w / 2.0), dy = (y - (h - 1) / 2.0) / (h / 2.0);
        const double d = std::abs(std::sqrt(dx * dx + dy * dy) - 0.75);
        const double width = 0.18 + 0.05 * f;
        return d < width ? 8 - int(7 * d / width) : 0;
    });
}

// The orb: a disc bright in its middle; three frames that pulse.
Picture Orb(int f) {
    const int r = 7 + f, size = 2 * r + 1;
    return Draw(size, size, kBlueRamp, [&](int x, int y) {
        const int d2 = (x - r) * (x - r) + (y - r) * (y - r);
        return d2 <= r * r ? 8 - 7 * d2 / (r * r) : 0;
    });
}

// The column: a tall shaft of light, brightest along its axis, with a
// shimmer that moves down by the frame.
Picture Column(int f) {
    const int w = 32, h = 96;
    return Draw(w, h, kLightRamp, [&](int x, int y) {
        const int d = std::abs(2 * x - (w - 1));
        if (d >= w - 2) return 0;
        return 8 - 6 * d / w - ((y + 3 * f) % 12 == 0 ? 1 : 0);
    });
}

}  // namespace

Bytes Beam_halo_orb_graphics(int n) {
    std::vector<Picture> frames;
    if (n == 28)
        for (int f = 0; f < 2; f++) frames.push_back(Ring(f));
    else if (n == 36)
        for (int f = 0; f < 3; f++) frames.push_back(Orb(f));
    else
        for (int f = 0; f < 4; f++) frames.push_back(Column(f));
    return Graphics_block(frames);
}

// 8-bit unsigned sounds: a rising chime (230), a falling one (231), a
// rushing sweep (234), a thud with a ring (235) and a crackle (260).
Bytes Beam_halo_orb_sample(uint16_t n) {
    Bytes out;
    const int length = n == 260 ? 1600 : n == 235 ? 1000 : 1400;
    int phase = 0;
    for (int i = 0; i < length; i++) {
        int pitch;
        switch (n) {
        case 230: pitch = 60 + i / 20; break;
        case 231: pitch = 130 - i / 20; break;
        case 234: pitch = 30 + i / 10; break;
        case 235: pitch = i < 200 ? 20 : 90; break;
        default: pitch = 50 + int((uint32_t(i / 7) * 2654435761u >> 13) % 200); break;
        }
        phase += pitch;
        const int env = std::min(i / 4, (length - i) / 12);
        out.push_back(uint8_t(128 + ((phase >> 8) & 1 ? env : -env) / 2));
    }
    return out;
}

}  // namespace demo_data
