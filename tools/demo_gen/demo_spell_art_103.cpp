// The art and sounds of the glowing spells, the move and the vortex: COMGFX0
// 12-15 (glow cores) and 16-17 (their halos), 57 (the vortex), and their
// SAMPLES2 sounds. Discs and a spiral in the combat graphics' ramps; the
// sounds are short chirps and hums. Integer arithmetic only.
#include <cstdlib>
#include <vector>

#include "demo_data.h"

namespace demo_data {

namespace {

// Colour k of the combat graphics' ramp r (as graphics 1-11 use).
constexpr uint8_t kArtRamps[3][2] = {{208, 8}, {216, 8}, {224, 16}};
uint8_t Ramp_colour(int r, int k) {
    const auto& ramp = kArtRamps[r % 3];
    return InArtRamp(uint8_t(ramp[0] + (k < 0 ? 0 : k >= ramp[1] ? ramp[1] - 1 : k)));
}

// A glow: a disc bright in its middle; a halo: a ring around an empty
// middle. Frame f pulses the radius.
Picture Glow(int n, int f) {
    const bool halo = n >= 16;
    const int r = (halo ? 9 : 6) + (f % 2), size = 2 * r + 1;
    Picture p{size, size, Bytes(size_t(size) * size_t(size), 0)};
    for (int y = -r; y <= r; y++)
        for (int x = -r; x <= r; x++) {
            const int d2 = x * x + y * y;
            if (d2 > r * r || (halo && d2 < (r - 3) * (r - 3))) continue;
            const int k = halo ? 4 : 7 - 7 * d2 / (r * r);
            p.px[size_t(y + r) * size_t(size) + size_t(x + r)] = Ramp_colour(n, k);
        }
    return p;
}

// The vortex: a disc of three spiral arms on a dark ground.
Picture Vortex() {
    const int r = 31, size = 2 * r + 1;
    Picture p{size, size, Bytes(size_t(size) * size_t(size), 0)};
    for (int y = -r; y <= r; y++)
        for (int x = -r; x <= r; x++) {
            const int d2 = x * x + y * y;
            if (d2 > r * r) continue;
            // The arm a point lies on: its angle in sixteenths of a turn,
            // turned further the farther out it lies.
            const int octant = (y >= 0 ? (x >= 0 ? 0 : 4) : (x < 0 ? 8 : 12)) +
                               (std::abs(x) > std::abs(y) ? (((x >= 0) == (y >= 0)) ? 0 : 3) : 2);
            const int arm = (octant + (d2 * 6) / (r * r)) % 5;
            p.px[size_t(y + r) * size_t(size) + size_t(x + r)] = Ramp_colour(2, arm == 0 ? 15 : 3 + d2 * 8 / (r * r));
        }
    return p;
}

}  // namespace

bool Is_spell_art_103(int n) { return (n >= kGlowCoreGraphics && n <= kGlowHaloGraphics + 1) || n == kVortexGraphics; }

Bytes Spell_art_103(int n) {
    std::vector<Picture> frames;
    if (n == kVortexGraphics) frames.push_back(Vortex());
    else
        for (int f = 0; f < 2; f++) frames.push_back(Glow(n, f));
    return Graphics_block(frames);
}

Bytes Spell_sample_103(uint16_t n) {
    // A chirp whose period falls (or rises, for the odd samples), under a
    // fading envelope; each sample its own length.
    const int length = 600 + (n % 7) * 150;
    Bytes out;
    for (int i = 0; i < length; i++) {
        const int period = n % 2 ? 8 + i / 60 : 30 - i / 40 + 4;
        const int env = (length - i) * 60 / length;
        out.push_back(uint8_t(128 + ((i / (period < 2 ? 2 : period)) % 2 ? env : -env)));
    }
    return out;
}

}  // namespace demo_data
