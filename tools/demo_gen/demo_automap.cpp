// The automap's graphics and palettes.
#include "demo_parts.h"

namespace demo_data {

// ---- Automap graphics and palettes -------------------------------------------

// Automap palettes 21 and 46 (576 bytes; only colours 152-191 are taken):
// parchment 152-167, ink 168-175, frame 176-181, gold 182-183, marker colours
// 184-191. Variant 2 (maps without fatigue) has a stone-grey parchment and a
// steel frame.
Bytes AutomapPalette(int variant) {
    Bytes out(576, 0);
    auto put = [&](int c, int r, int g, int b) {
        out[size_t(c) * 3] = uint8_t(r), out[size_t(c) * 3 + 1] = uint8_t(g), out[size_t(c) * 3 + 2] = uint8_t(b);
    };
    const bool stone = variant == 2;
    for (int k = 0; k < 16; k++) {
        if (stone) put(152 + k, 205 - 4 * k, 208 - 4 * k, 216 - 3 * k);
        else put(152 + k, 240 - 3 * k, 224 - 4 * k, 184 - 5 * k);
    }
    for (int k = 0; k < 8; k++) put(168 + k, 40 + 10 * k, 28 + 7 * k, 18 + 4 * k);
    for (int k = 0; k < 6; k++) {
        if (stone) put(176 + k, 50 + 18 * k, 55 + 19 * k, 65 + 20 * k);
        else put(176 + k, 60 + 18 * k, 35 + 13 * k, 15 + 7 * k);
    }
    put(182, 220, 180, 60), put(183, 250, 222, 120);
    const int markers[8][3] = {{220, 40, 30}, {40, 170, 60}, {50, 90, 220}, {240, 210, 40},
                               {245, 245, 240}, {160, 60, 190}, {60, 200, 210}, {240, 130, 30}};
    for (int k = 0; k < 8; k++) put(184 + k, markers[k][0], markers[k][1], markers[k][2]);
    return out;
}

namespace automap_art {

constexpr uint8_t kParchment = 158, kInk = 168, kWood = 177, kDarkWood = 176, kFrameGold = 182, kFrameGoldBright = 183;

uint32_t Hash(uint32_t a, uint32_t b, uint32_t c) {
    uint32_t h = a * 73856093u ^ b * 19349663u ^ c * 83492791u;
    h ^= h >> 13;
    return h * 0x5bd1e995u;
}

// A pixel of the frame at depth t (0 = outer edge, 31 = next to the
// parchment) and position s along the edge.
uint8_t Border(int t, int s, int grain) {
    if (t < 2) return kDarkWood;
    if (t < 22) return uint8_t(kWood + ((s * 3 + t * 5 + grain * 7) % 13 < 3 ? 2 : (t % 6 < 3 ? 1 : 0)));
    if (t < 25) return t == 23 ? kFrameGoldBright : kFrameGold;
    if (t < 28) return kWood;
    return uint8_t(166 - (t - 28));
}

uint8_t Parchment(int x, int y, int variant) {
    if (variant == 4 && (x - 16) * (x - 16) + (y - 16) * (y - 16) < 64) return 164;
    const uint32_t h = Hash(uint32_t(x), uint32_t(y), uint32_t(variant)) >> 28;
    return uint8_t(h == 0 ? kParchment - 1 : h == 1 ? kParchment + 1 : h == 2 ? kParchment + 2 : kParchment);
}

bool Disc(int x, int y, int cx, int cy, int r) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; }

// Tiles of a block of columns x rows tiles, laid out column by column from
// `base`, cut from a picture given by pixel(x, y).
template <typename Pixel>
void Block(Bytes& g, int base, int columns, int rows, Pixel pixel) {
    for (int c = 0; c < columns; c++)
        for (int r = 0; r < rows; r++)
            for (int j = 0; j < 8; j++)
                for (int i = 0; i < 8; i++) g[size_t(base + c * rows + r) * 64 + size_t(j) * 8 + size_t(i)] = pixel(c * 8 + i, r * 8 + j);
}

// A 16 x 16 graphic at `at`; colour 0 is transparent.
template <typename Pixel>
void Sprite(Bytes& g, uint32_t at, Pixel pixel) {
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) g[at + uint32_t(y) * 16 + uint32_t(x)] = pixel(x, y);
}

// A marker of kind k in frame f: its symbol stands on the bottom-left
// quarter, the square it marks.
uint8_t Marker(int k, int f, int x, int y) {
    const auto colour = uint8_t(184 + k % 8);
    if (k <= 8) {  // a pulsing ring
        if (Disc(x, y, 4, 12, 2)) return colour;
        const int d2 = (x - 4) * (x - 4) + (y - 12) * (y - 12), r = 4 + f;
        return d2 <= r * r && d2 > (r - 1) * (r - 1) ? colour : 0;
    }
    if (k <= 17) {  // a pin with a small flag
        if (Disc(x, y, 4, 12, 2)) return colour;
        if (x == 4 && y >= 4 && y < 10) return kInk;
        return x >= 5 && x <= 5 + k % 4 + 2 && y >= 4 && y <= 7 ? colour : 0;
    }
    if (k == 18) {  // a twinkling star
        const int len = 2 + (f < 4 ? f : 7 - f);
        const int dx = x - 4, dy = y - 12;
        if (dx == 0 && dy == 0) return 188;
        if ((dx == 0 && std::abs(dy) <= len) || (dy == 0 && std::abs(dx) <= len)) return kFrameGoldBright;
        return std::abs(dx) == std::abs(dy) && std::abs(dx) <= len / 2 ? kFrameGold : 0;
    }
    // 19: an exclamation mark.
    if (x >= 3 && x <= 5 && ((y >= 4 && y <= 10) || (y >= 12 && y <= 14))) return 184;
    return 0;
}

}  // namespace automap_art

// AUTOGFX0 sub-file 1 or 2 (0xC800 bytes): the frame, its edges and the
// parchment, the joined wall tiles, the animated markers and the party
// figure; variant 2 shows the frame in steel (the palette does that) and
// darker walls.
Bytes AutomapGraphics(int variant) {
    using namespace automap_art;
    Bytes g(0xC800, 0);
    const auto corner = [](bool right, bool bottom) {
        return [=](int x, int y) {
            const int bx = right ? 31 - x : x, by = bottom ? 79 - y : y;
            if (std::abs(bx - 11) + std::abs(by - 11) <= 5) return std::abs(bx - 11) + std::abs(by - 11) == 5 ? kFrameGold : kFrameGoldBright;
            return Border(by < 32 ? std::min(bx, by) : bx, by < 32 ? std::max(bx, by) : by, 0);
        };
    };
    Block(g, 0, 4, 10, corner(false, false));
    Block(g, 88, 4, 10, corner(true, false));
    Block(g, 128, 4, 10, corner(false, true));
    Block(g, 216, 4, 10, corner(true, true));
    const auto section = [](bool right, bool bottom) {
        return [=](int x, int y) {
            const int bx = right ? 47 - x : x, by = bottom ? 31 - y : y;
            if (Disc(bx, by, 24, 11, 4)) return Disc(bx, by, 24, 11, 2) ? kFrameGoldBright : kFrameGold;
            return Border(by, bx + 32, 1);
        };
    };
    Block(g, 40, 6, 4, section(false, false));
    Block(g, 64, 6, 4, section(true, false));
    Block(g, 168, 6, 4, section(false, true));
    Block(g, 192, 6, 4, section(true, true));
    for (int v = 0; v < 4; v++) {
        Block(g, 256 + 16 * v, 4, 4, [=](int x, int y) { return v == 3 && Disc(x, y, 16, 12, 3) ? kDarkWood : Border(y, x + 32 * v, v); });
        Block(g, 320 + 16 * v, 4, 4, [=](int x, int y) { return Border(31 - y, x + 32 * v, v + 4); });
    }
    for (int v = 0; v < 3; v++) {
        Block(g, 384 + 16 * v, 4, 4, [=](int x, int y) { return Border(x, y + 32 * v, v + 8); });
        Block(g, 432 + 16 * v, 4, 4, [=](int x, int y) { return Border(31 - x, y + 32 * v, v + 11); });
    }
    for (int v = 0; v < 5; v++) Block(g, 480 + 16 * v, 4, 4, [=](int x, int y) { return Parchment(x, y, v); });
    for (int mask = 0; mask < 16; mask++) {
        const uint8_t fill = variant == 2 ? kInk + 1 : kInk + 3;
        Block(g, 560 + mask, 1, 1, [=](int x, int y) {
            const bool edge = (!(mask & 1) && y == 0) || (!(mask & 2) && x == 7) || (!(mask & 4) && y == 7) ||
                              (!(mask & 8) && x == 0);
            return edge ? kInk : fill;
        });
    }
    uint32_t at = 0x9000;
    for (int k = 2; k <= 19; k++) {
        const int frames = k <= 8 ? 4 : k == 18 ? 8 : 1;
        for (int f = 0; f < frames; f++, at += 256) Sprite(g, at, [=](int x, int y) { return Marker(k, f, x, y); });
    }
    const auto head = [](int x, int y) -> uint8_t {
        if (Disc(x, y, 4, 12, 2)) return 188;
        return Disc(x, y, 4, 12, 3) ? kInk : 0;
    };
    Sprite(g, 0xBE00, head);
    Sprite(g, 0xBF00, [](int x, int y) -> uint8_t {
        if (y >= 12) return (x == 3 || x == 5) ? kInk : 0;
        if (y >= 1 && x >= 2 && x <= 6) return x == 2 || x == 6 || y == 1 ? kInk : 186;
        return 0;
    });
    static const int kDirections[8][2] = {{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}};
    for (int d = 0; d < 8; d++)
        Sprite(g, 0xC000 + 256u * uint32_t(d), [=](int x, int y) -> uint8_t {
            for (int r = 4; r <= 6; r++)
                if (x == 4 + kDirections[d][0] * r && y == 12 + kDirections[d][1] * r) return kFrameGoldBright;
            return head(x, y);
        });
    return g;
}

}  // namespace demo_data
