// The combat graphics that class 0 spells 1, 5, 6-8 and 10-12 load for
// themselves (COMGFX0 26, 33, 34, 35, 40 and 56): a glitter star, a round
// glow, the two covering sprites (a net in front, a veil behind), the pillar
// of light and the sweeping wall. Drawn in the map palettes' ramps, which
// every combat palette holds. Integer arithmetic only.
#include <cstdint>
#include <vector>

#include "demo_data.h"

namespace demo_data {

namespace {

// Colour k (0-30) of ramp r of the map palettes: green, brown, water, stone,
// red, yellow.
constexpr uint8_t Shade(int r, int k) { return uint8_t(1 + r * 32 + k); }
constexpr int kWaterRamp = 2, kStoneRamp = 3, kYellowRamp = 5;

Picture Blank(int w, int h) { return Picture{w, h, Bytes(size_t(w) * size_t(h), 0)}; }
void Put(Picture& p, int x, int y, uint8_t c) {
    if (x >= 0 && y >= 0 && x < p.w && y < p.h) p.px[size_t(y) * size_t(p.w) + size_t(x)] = c;
}

// A four-pointed star of radius r, bright at its heart.
Picture Star(int r, int ramp) {
    Picture p = Blank(2 * r + 1, 2 * r + 1);
    for (int d = -r; d <= r; d++) {
        const uint8_t c = Shade(ramp, 30 - 20 * (d < 0 ? -d : d) / (r ? r : 1));
        Put(p, r + d, r, c);
        Put(p, r, r + d, c);
    }
    return p;
}

// A disc of radius r fading outwards.
Picture Glow(int r, int ramp) {
    Picture p = Blank(2 * r + 1, 2 * r + 1);
    for (int y = -r; y <= r; y++)
        for (int x = -r; x <= r; x++)
            if (x * x + y * y <= r * r) Put(p, r + x, r + y, Shade(ramp, 30 - 24 * (x * x + y * y) / (r * r)));
    return p;
}

// A net (front) or a veil of vertical strands (back) covering w x h.
Picture Cover(int w, int h, bool net, int ramp) {
    Picture p = Blank(w, h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const bool on = net ? (x + y) % 6 == 0 || (x - y + 600) % 6 == 0 : x % 3 == 0 && (y + x) % 5 != 0;
            if (on) Put(p, x, y, Shade(ramp, 10 + 16 * y / h));
        }
    return p;
}

// A column of light w wide and h high, brightest in the middle; frame f
// shifts its bands.
Picture Column(int w, int h, int f, int ramp) {
    Picture p = Blank(w, h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const int from_middle = 2 * x - (w - 1) < 0 ? (w - 1) - 2 * x : 2 * x - (w - 1);
            const int k = 30 - 20 * from_middle / w - ((y + f) % 3 == 0 ? 4 : 0);
            Put(p, x, y, Shade(ramp, k < 0 ? 0 : k));
        }
    return p;
}

}  // namespace

Bytes Cover_pillar_spell_graphics(int n) {
    std::vector<Picture> frames;
    switch (n) {
    case kGlitterGraphics: frames = {Star(3, kYellowRamp), Star(2, kYellowRamp)}; break;
    case kGlitterGlowGraphics: frames = {Glow(12, kWaterRamp)}; break;
    case kCoverFrontGraphics: frames = {Cover(24, 40, true, kStoneRamp)}; break;
    case kCoverBackGraphics: frames = {Cover(24, 40, false, kWaterRamp)}; break;
    case kPillarGraphics:
        for (int f = 0; f < 3; f++) frames.push_back(Column(32, 8, f, kYellowRamp));
        break;
    case kWallGraphics: frames = {Column(64, 32, 0, kWaterRamp)}; break;
    default: return {};
    }
    return Graphics_block(frames);
}

}  // namespace demo_data
