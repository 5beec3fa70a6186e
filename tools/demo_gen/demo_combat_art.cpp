// The combat view's drawn art: the monsters' pictures (MONGFX0), their icons in
// the tactical window (TACTICO0) and the graphics of the combat shows and
// missiles (COMGFX0 18 and up), drawn from discs, ellipses and thick lines
// in the map palettes' ramps, which every combat palette holds (blended
// graphics mix only those colours with the screen). Integer arithmetic only.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "demo_data.h"

namespace demo_data {

namespace {

// Colour k of ramp r of the map palettes: green, brown, water, stone, red
// (k 0-31) and yellow (0-30: colour 192 is the interfaces').
constexpr uint8_t Ramp(int r, int k) { return uint8_t(1 + r * 32 + k); }
enum { kGreen, kBrown, kWater, kStone, kRed, kYellow };

struct Canvas {
    int w, h;
    Bytes px;
    Canvas(int width, int height) : w(width), h(height), px(size_t(width) * size_t(height), 0) {}
    void Set(int x, int y, uint8_t c) {
        if (x >= 0 && y >= 0 && x < w && y < h) px[size_t(y) * size_t(w) + size_t(x)] = c;
    }
    uint8_t At(int x, int y) const {
        return x >= 0 && y >= 0 && x < w && y < h ? px[size_t(y) * size_t(w) + size_t(x)] : 0;
    }
    void Ellipse(int cx, int cy, int rx, int ry, uint8_t c) {
        for (int y = -ry; y <= ry; y++)
            for (int x = -rx; x <= rx; x++)
                if (x * x * ry * ry + y * y * rx * rx <= rx * rx * ry * ry) Set(cx + x, cy + y, c);
    }
    void Disc(int cx, int cy, int r, uint8_t c) { Ellipse(cx, cy, r, r, c); }
    // A line of discs of radius r from (x0, y0) to (x1, y1).
    void Line(int x0, int y0, int x1, int y1, int r, uint8_t c) {
        const int n = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
        for (int i = 0; i <= n; i++) {
            const int x = n ? x0 + (x1 - x0) * i / n : x0, y = n ? y0 + (y1 - y0) * i / n : y0;
            if (r) Disc(x, y, r, c);
            else Set(x, y, c);
        }
    }
};

// A pose: where the figure leans, which foot leads, what the arm (or the
// head of an animal) does, and whether it flinches (lighter colours).
enum Arm { kDown, kBack, kStrike, kAim, kRaised };
struct Pose {
    int lean, step;
    Arm arm;
    bool flinch;
};
constexpr Pose kPoses[8] = {{0, 0, kDown, false},  {0, 1, kDown, false},   {0, -1, kDown, false},
                            {-2, 0, kBack, false}, {3, 0, kStrike, false}, {1, 0, kAim, false},
                            {0, 0, kRaised, false}, {-3, 0, kDown, true}};

// A two-legged figure: the bandit (hood, bow), the shaman (pointed hood,
// staff with a light) and the poacher (wide hat, sling).
Canvas Person(int g, const Pose& p) {
    Canvas c(36, g == 3 ? 64 : 60);
    const int light = p.flinch ? 6 : 0;
    // Clothes and legs stand out of the tactical window's browns, where the
    // figure's icon stands on the battle grid: a bright red, a blue, a green
    // and grey legs.
    const uint8_t cloth = g == 2 ? Ramp(kRed, 16 + light) : g == 3 ? Ramp(kWater, 12 + light) : Ramp(kGreen, 9 + light);
    const uint8_t trim = g == 2 ? Ramp(kRed, 4) : g == 3 ? Ramp(kWater, 24) : Ramp(kBrown, 12);
    const uint8_t skin = Ramp(kBrown, 24 + light / 2), legs = Ramp(kStone, 8 + light);
    const int cx = c.w / 2 + p.lean, ground = c.h - 1, top = c.h - 60;
    const int hip = top + 38;
    // Legs and feet, the leading one forward.
    c.Line(cx - 3, hip, c.w / 2 - 5 - 4 * p.step, ground - 1, 2, legs);
    c.Line(cx + 3, hip, c.w / 2 + 5 + 4 * p.step, ground - 1, 2, legs);
    // Body: a cloak widening to the hips.
    for (int y = top + 17; y <= hip + (g == 3 ? 12 : 2); y++) {
        const int half = 6 + (y - top - 17) / 5;
        for (int x = -half; x <= half; x++) c.Set(cx + x, y, std::abs(x) == half ? trim : cloth);
    }
    // Head and headgear.
    c.Disc(cx, top + 11, 6, skin);
    c.Set(cx - 2, top + 10, Ramp(kStone, 2));
    c.Set(cx + 2, top + 10, Ramp(kStone, 2));
    if (g == 2) {
        for (int y = top + 3; y <= top + 9; y++) c.Line(cx - 7, y, cx + 7, y, 0, trim);
        c.Line(cx - 7, top + 9, cx - 7, top + 17, 0, trim);
        c.Line(cx + 7, top + 9, cx + 7, top + 17, 0, trim);
    } else if (g == 3) {
        for (int y = top; y <= top + 7; y++) c.Line(cx - y + top, y, cx + y - top, y, 0, trim);
    } else {
        c.Line(cx - 10, top + 6, cx + 10, top + 6, 0, Ramp(kBrown, 10));
        c.Ellipse(cx, top + 4, 5, 3, Ramp(kBrown, 14));
    }
    // Arms: the left one hangs, the right one does the work.
    const int sy = top + 20;
    int hx = cx + 9, hy = top + 36;
    switch (p.arm) {
        case kDown: break;
        case kBack: hx = cx + 4, hy = top + 2; break;
        case kStrike: hx = cx + 15, hy = top + 30; break;
        case kAim: hx = cx + 16, hy = sy; break;
        case kRaised: hx = cx + 10, hy = top + 1; break;
    }
    c.Line(cx - 7, sy, p.arm == kRaised ? cx - 10 : cx - 9, p.arm == kRaised ? top + 1 : top + 36, 1, cloth);
    c.Line(cx + 7, sy, hx, hy, 1, cloth);
    c.Disc(hx, hy, 2, skin);
    // What the hand holds.
    if (g == 2) {
        for (int d = -10; d <= 10; d++) c.Set(hx + 3 - d * d / 20, hy + d, Ramp(kBrown, 16));
        c.Line(hx + 3 - 5, hy - 10, hx + 3 - 5, hy + 10, 0, Ramp(kStone, 26));
    } else if (g == 3) {
        c.Line(hx, hy - 14, hx, hy + 14, 1, Ramp(kBrown, 8));
        c.Disc(hx, hy - 15, p.arm == kRaised ? 5 : 3, Ramp(kYellow, 30));
    } else {
        c.Line(hx, hy, hx + 2, hy + 9, 0, Ramp(kBrown, 18));
        c.Disc(hx + 2, hy + 10, 2, Ramp(kStone, 18));
    }
    return c;
}

// The wolf, seen from the side, its head toward the right.
// down: 1 sinking on bent legs, 2 lying on its side.
Canvas Wolf(const Pose& p, int down) {
    Canvas c(60, 36);
    const int light = p.flinch ? 6 : 0;
    const uint8_t fur = Ramp(kStone, 13 + light), dark = Ramp(kStone, 7 + light), belly = Ramp(kStone, 21 + light);
    if (down == 2) {
        for (int leg = 0; leg < 4; leg++) c.Line(18 + 6 * leg, 30, 24 + 6 * leg, 35, 1, leg % 2 ? dark : fur);
        c.Line(10, 29, 1, 33, 1, dark);
        c.Ellipse(28, 28, 18, 6, fur);
        c.Ellipse(28, 30, 12, 2, belly);
        c.Disc(48, 31, 5, fur);
        c.Line(51, 32, 58, 33, 2, fur);
        c.Line(46, 30, 48, 30, 0, dark);  // the eye shut
        return c;
    }
    if (down == 1) {
        for (int leg = 0; leg < 4; leg++) c.Line(16 + 7 * leg, 28, 20 + 7 * leg, 34, 1, leg % 2 ? dark : fur);
        c.Ellipse(27, 26, 17, 7, fur);
        c.Line(38, 24, 48, 28, 3, fur);
        c.Disc(48, 28, 5, fur);
        c.Line(51, 29, 57, 31, 2, fur);
        c.Line(12, 24, 3, 30, 1, dark);
        return c;
    }
    const int crouch = p.arm == kBack ? 3 : 0, body = 18 + crouch;
    c.Line(12, body - 3, 2, body - 10 + crouch, 1, dark);  // the tail
    for (int leg = 0; leg < 4; leg++) {
        const int x = leg < 2 ? 16 + 5 * leg : 36 + 5 * (leg - 2);
        const int swing = (leg % 2 ? 3 : -3) * p.step;
        c.Line(x + p.lean, body + 4, x + swing, 34, 1, leg % 2 ? dark : fur);
    }
    c.Ellipse(27 + p.lean, body, 17, 7, fur);
    c.Ellipse(27 + p.lean, body + 3, 12, 3, belly);
    int headx = 47 + p.lean, heady = body - 7;
    if (p.arm == kBack) heady += 6;
    if (p.arm == kStrike) headx += 5, heady += 2;
    if (p.arm == kAim || p.arm == kRaised) heady -= 5;
    c.Line(38 + p.lean, body - 3, headx, heady, 3, fur);
    c.Disc(headx, heady, 5, fur);
    c.Line(headx - 2, heady - 4, headx - 3, heady - 9, 1, dark);  // an ear
    const int jaw = p.arm == kStrike ? 3 : 0;
    c.Line(headx + 3, heady, headx + 9, heady + 1 - jaw, 2, fur);
    c.Line(headx + 3, heady + 3, headx + 8, heady + 3 + jaw, 1, dark);
    c.Set(headx + 1, heady - 2, Ramp(kYellow, 30));
    return c;
}

// The viper: coils on the ground and a neck that sways, strikes and rears.
// down: 1 the head sagging, 2 stretched out on the ground.
Canvas Viper(const Pose& p, int down) {
    Canvas c(48, 36);
    const int light = p.flinch ? 6 : 0;
    const uint8_t scale = Ramp(kYellow, 12 + light), band = Ramp(kGreen, 8 + light);
    if (down == 2) {
        c.Ellipse(18, 32, 14, 3, band);
        c.Ellipse(18, 31, 12, 2, scale);
        c.Line(30, 32, 42, 33, 2, scale);
        c.Ellipse(43, 33, 4, 2, scale);
        return c;
    }
    c.Ellipse(24, 31, 18, 4, band);
    c.Ellipse(24, 30, 16, 3, scale);
    c.Ellipse(24, 25, 12, 3, band);
    c.Ellipse(24, 24, 10, 2, scale);
    int hx = 28 + 3 * p.step + p.lean, hy = down ? 22 : 8;
    if (down) hx = 38;
    if (p.arm == kBack) hx = 18, hy = 6;
    if (p.arm == kStrike) hx = 40, hy = 16;
    if (p.arm == kAim) hx = 36, hy = 10;
    if (p.arm == kRaised) hy = 3;
    c.Line(24, 22, (24 + hx) / 2 - 4, (22 + hy) / 2, 3, scale);
    c.Line((24 + hx) / 2 - 4, (22 + hy) / 2, hx, hy, 2, scale);
    for (int i = 0; i < 4; i++) c.Disc(24 + (hx - 24) * i / 4, 22 + (hy - 22) * i / 4, 1, band);
    c.Ellipse(hx, hy, 5, 3, scale);
    c.Set(hx + 1, hy - 1, Ramp(kRed, 28));
    c.Line(hx + 5, hy + 1, hx + 8, hy + 2, 0, Ramp(kRed, 20));  // the tongue
    if (p.arm == kAim) c.Disc(hx + 9, hy + 3, 1, Ramp(kGreen, 28));
    return c;
}

Canvas Upright(int g, int picture) {
    const Pose& p = kPoses[picture];
    return g == 1 ? Wolf(p, 0) : g == 5 ? Viper(p, 0) : Person(g, p);
}

// The figure turned about the middle of its bottom row, falling to the
// right: by 45 degrees (sine 181/256) or 90; cropped to its ink, its lowest
// ink the new bottom row, the pivot's column in the middle.
Canvas Fallen(const Canvas& up, bool flat) {
    const int s = flat ? 256 : 181, co = flat ? 0 : 181;
    const int span = up.w + up.h, px = span, py = up.h - 1;
    Canvas out(2 * span + 1, up.h + up.w);
    for (int y = 0; y < out.h; y++)
        for (int x = 0; x < out.w; x++) {
            const int dx = x - px, dy = py - y;  // up positive
            const int sx = (dx * co - dy * s + 128) >> 8, sy = (dx * s + dy * co + 128) >> 8;
            out.Set(x, y, up.At(up.w / 2 + sx, up.h - 1 - sy));
        }
    int top = out.h, bottom = -1, reach = 0;
    for (int y = 0; y < out.h; y++)
        for (int x = 0; x < out.w; x++)
            if (out.At(x, y)) top = std::min(top, y), bottom = y, reach = std::max(reach, std::abs(x - px));
    if (bottom < 0) return up;
    Canvas cut(2 * reach + 1, bottom - top + 1);
    for (int y = 0; y < cut.h; y++)
        for (int x = 0; x < cut.w; x++) cut.Set(x, y, out.At(px - reach + x, top + y));
    return cut;
}

Canvas MonsterPicture(int g, int picture) {
    // The animals sink and lie down in their own ways; people topple.
    if (picture >= 8 && g == 1) return Wolf(kPoses[0], picture - 7);
    if (picture >= 8 && g == 5) return Viper(kPoses[7], picture - 7);
    if (picture == 8) return Fallen(Upright(g, 7), false);
    if (picture == 9) return Fallen(Upright(g, 0), true);
    return Upright(g, picture);
}

// The shadow under a picture: a flat ellipse as wide as the frame.
Picture Shadow(int w) {
    Canvas c(w, std::max(4, w / 5));
    c.Ellipse(w / 2, c.h / 2, w / 2, c.h / 2, Ramp(kStone, 2));
    return {c.w, c.h, c.px};
}

// A fixed integer hash for scattering pixels: the same on every machine.
uint32_t Scatter(uint32_t x, uint32_t y, uint32_t seed) {
    uint32_t h = x * 0x9E3779B1u ^ (y + 0x7F4A7C15u) * 0x85EBCA77u ^ seed * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    return h ^ (h >> 12);
}

// Cosine and sine x 256 of 16 directions, a sixteenth of a turn apart
// (direction 4 points down the screen).
constexpr int kCos[16] = {256, 237, 181, 98, 0, -98, -181, -237, -256, -237, -181, -98, 0, 98, 181, 237};
int Sin16(int d) { return kCos[(d + 12) % 16]; }

Picture Take(const Canvas& c) { return {c.w, c.h, c.px}; }

// The missile shapes of the projectile types, drawn along (ux, uy) / 256
// around the middle of a 16 x 16 frame; frame f makes the fletching or the
// glow flicker.
Picture Missile(int type, int ux, int uy, int f) {
    Canvas c(16, 16);
    const int px = -uy, py = ux;  // across the flight
    const auto at = [&](int along, int across, int* x, int* y) {
        *x = 8 + (ux * along + px * across) / 256;
        *y = 8 + (uy * along + py * across) / 256;
    };
    const auto stroke = [&](int from, int to, int across, int r, uint8_t colour) {
        int x0, y0, x1, y1;
        at(from, across, &x0, &y0);
        at(to, across, &x1, &y1);
        c.Line(x0, y0, x1, y1, r, colour);
    };
    const uint8_t wood = Ramp(kBrown, 16), iron = Ramp(kStone, 26), feather = Ramp(kRed, f ? 24 : 18);
    switch (type) {
        case 0:  // a small arrow
            stroke(-5, 4, 0, 0, wood);
            stroke(3, 5, -1, 0, iron), stroke(3, 5, 1, 0, iron), stroke(4, 6, 0, 0, iron);
            stroke(-5, -3, f ? 1 : -1, 0, feather);
            break;
        case 1:  // an arrow
            stroke(-7, 5, 0, 0, wood);
            stroke(4, 7, -1, 0, iron), stroke(4, 7, 1, 0, iron), stroke(5, 7, 0, 0, iron);
            stroke(-7, -4, -1, 0, feather), stroke(-7, -4, 1, 0, feather);
            break;
        case 3:  // a crossbow bolt: short and thick
            stroke(-4, 3, 0, 1, wood);
            stroke(3, 6, 0, 1, iron);
            stroke(-5, -3, f ? 2 : -2, 0, feather);
            break;
        case 4:  // a spear with a leaf-shaped head
            stroke(-7, 3, 0, 0, wood);
            stroke(3, 7, 0, 1, iron);
            stroke(-7, -6, 0, 0, f ? iron : wood);
            break;
        case 5:  // a thrown knife
            stroke(-5, -2, 0, 1, Ramp(kBrown, 8));
            stroke(-1, 6, 0, 0, Ramp(kStone, f ? 30 : 24)), stroke(-1, 4, 1, 0, Ramp(kStone, 20));
            break;
        case 8:  // a dart with a green tuft
            stroke(-3, 4, 0, 0, iron);
            stroke(-6, -3, 0, 1, Ramp(kGreen, f ? 26 : 20));
            break;
        case 9:  // an ice shard: a long narrow wedge
            for (int a = -6; a <= 6; a++)
                for (const int side : {-1, 1}) stroke(a, a, side * (6 - a) / 4, 0, Ramp(kWater, 22));
            stroke(-6, 6, 0, 0, Ramp(kWater, f ? 31 : 27));
            break;
        case 2:  // a stone, its light side turning
            c.Disc(8, 8, 3, Ramp(kStone, 14));
            c.Disc(8 + kCos[f * 4] * 2 / 256, 8 + Sin16(f * 4) * 2 / 256, 1, Ramp(kStone, 24));
            break;
        default: {  // 6 a ball of fire, 7 a ball of light
            const int ramp = type == 6 ? kRed : kWater;
            c.Disc(8, 8, 5 + f % 2, Ramp(ramp, 14));
            c.Disc(8, 8, 3, Ramp(type == 6 ? kYellow : kWater, 26));
            c.Disc(8 - 1 + f % 2, 8 - 1, 1, Ramp(type == 6 ? kYellow : kWater, 30));
        }
    }
    return Take(c);
}

// Which way projectile picture n points (towards: down the screen) and of
// which type it is; the round ones do not point.
bool ProjectileOf(int n, int* type, int* ux, int* uy) {
    for (int t = 0; t < kProjectileTypes; t++)
        for (int k = 0; k < 4; k++)
            if (kProjectiles[t][k] == n) {
                *type = t;
                const bool left = k % 2, towards = k >= 2;
                if (t == 5) {  // flat: right or left alone
                    *ux = left ? -256 : 256, *uy = 0;
                } else {
                    *ux = left ? -181 : 181, *uy = towards ? 181 : -181;
                }
                return true;
            }
    return false;
}

// The dissolving body, frame i of kDissolveFrames: a figure whose pixels
// thin out and lift as motes.
Picture Dissolve(int i) {
    Canvas c(24, 40);
    for (int y = 0; y < c.h; y++)
        for (int x = 0; x < c.w; x++) {
            const int dx = x - 12, head = (dx * dx + (y - 8) * (y - 8)) <= 20;
            const int body = y > 13 && y < 39 && std::abs(dx) <= 4 + (y - 13) / 6;
            if ((head || body) && int(Scatter(uint32_t(x), uint32_t(y), 43) % kDissolveFrames) >= i)
                c.Set(x, y, Ramp(kWater, 10 + int(Scatter(uint32_t(x), uint32_t(y), 44) % 8)));
        }
    for (int m = 0; m < 3 * i; m++) {
        const uint32_t r = Scatter(uint32_t(m), 7, uint32_t(i));
        const int x = 2 + int(r % 20), y = 38 - int((r >> 8) % 36) * i / kDissolveFrames - i;
        c.Set(x, y, Ramp(kWater, 24 + int((r >> 16) % 8)));
    }
    return Take(c);
}

// The shows' graphics other than the missiles, frame f of `frames`.
Picture ShowFrame(int n, int f) {
    switch (n) {
        case kSpellMissileGraphics: {  // a pulsing orb of light
            Canvas c(15, 15);
            c.Disc(7, 7, 5 + f % 2 + (f == 2), Ramp(kYellow, 18));
            c.Disc(7, 7, 3, Ramp(kYellow, 28));
            c.Disc(7, 7, 1, Ramp(kYellow, 30));
            return Take(c);
        }
        case kResistanceGraphics: {  // a flash with eight rays, growing
            Canvas c(25, 25);
            for (int d = 0; d < 16; d += 2) {
                const int len = (d % 4 ? 6 : 9) + 2 * f;
                c.Line(12, 12, 12 + kCos[d] * len / 256, 12 + Sin16(d) * len / 256, 0, Ramp(kWater, 22));
            }
            c.Disc(12, 12, 3 + f, Ramp(kWater, 30));
            return Take(c);
        }
        case kMonsterHitGraphics: {  // a red splash, its drops flying out
            Canvas c(21, 21);
            c.Disc(10, 10, 4 - f, Ramp(kRed, 14));
            for (int d = 1; d < 16; d += 3) {
                const int r = 3 + 2 * f + d % 3;
                c.Disc(10 + kCos[d] * r / 256, 10 + Sin16(d) * r / 256, f < 3 ? 1 : 0, Ramp(kRed, 18 + d % 4));
            }
            return Take(c);
        }
        case kPartyHitGraphics: {  // a burst of orange light
            Canvas c(21, 21);
            for (int d = 0; d < 16; d++) {
                const int len = (d % 2 ? 3 : 6) + 2 * f;
                c.Line(10, 10, 10 + kCos[d] * len / 256, 10 + Sin16(d) * len / 256, 0, Ramp(kYellow, 24 - 2 * f));
            }
            c.Disc(10, 10, 2, Ramp(kYellow, 30));
            return Take(c);
        }
        default: {  // kCloseAttackGraphics: a slash sweeping down across
            Canvas c(25, 25);
            for (int d = 2 * f; d <= 2 * f + 5; d++) {
                const int a = (d + 10) % 16, b = (d + 11) % 16;
                c.Line(12 + kCos[a] * 10 / 256, 12 + Sin16(a) * 10 / 256, 12 + kCos[b] * 10 / 256,
                       12 + Sin16(b) * 10 / 256, d == 2 * f + 5 ? 1 : 0, Ramp(kStone, 18 + 2 * (d - 2 * f)));
            }
            return Take(c);
        }
    }
}

}  // namespace

Bytes Graphics_block(const std::vector<Picture>& frames) {
    Bytes out;
    for (size_t f = 0; f < frames.size(); f++) {
        const Picture& p = frames[f];
        out.insert(out.end(), {uint8_t(p.w), uint8_t(p.w >> 8), uint8_t(p.h), uint8_t(p.h >> 8), 0,
                               uint8_t(f ? 0 : frames.size())});
        out.insert(out.end(), p.px.begin(), p.px.end());
    }
    return out;
}

bool Read_graphics_block(const Bytes& block, std::vector<Picture>* frames) {
    frames->clear();
    const unsigned count = block.size() >= 6 ? block[5] : 0;
    size_t at = 0;
    for (unsigned f = 0; f < count; f++) {
        if (at + 6 > block.size()) return false;
        Picture p;
        p.w = block[at] | block[at + 1] << 8;
        p.h = block[at + 2] | block[at + 3] << 8;
        const size_t n = size_t(p.w) * size_t(p.h);
        if (n > block.size() - at - 6) return false;
        p.px.assign(block.begin() + long(at + 6), block.begin() + long(at + 6 + n));
        frames->push_back(std::move(p));
        at += 6 + n;
    }
    return count > 0;
}

Bytes Monster_graphics(int g) {
    std::vector<Picture> frames;
    for (int k = 0; k < kMonsterPictures; k++) {
        const Canvas c = MonsterPicture(g, k);
        frames.push_back({c.w, c.h, c.px});
        frames.push_back(Shadow(c.w));
    }
    return Graphics_block(frames);
}

// The stance scaled to fit the icon below row kFigureTop, standing on its
// bottom row.
Bytes Monster_icon(int g) {
    const Canvas c = MonsterPicture(g, 0);
    const int room_w = kTacticalIconW - 4, room_h = kTacticalIconH - 2 - kFigureTop;
    // Scale num / den: the larger that fits both ways.
    int num = room_w, den = c.w;
    if (c.h * num / den > room_h) num = room_h, den = c.h;
    const int sw = c.w * num / den, sh = c.h * num / den;
    Canvas icon(kTacticalIconW, kTacticalIconH);
    const int left = (kTacticalIconW - sw) / 2, top = kTacticalIconH - 2 - sh;
    for (int y = 0; y < sh; y++)
        for (int x = 0; x < sw; x++) icon.Set(left + x, top + y, c.At(x * den / num, y * den / num));
    return Bytes(icon.px.begin(), icon.px.end());
}

Bytes Combat_show_graphics(int n) {
    std::vector<Picture> frames;
    int type = 0, ux = 0, uy = 0;
    if (ProjectileOf(n, &type, &ux, &uy)) {
        const int count = type == 2 || type == 6 || type == 7 ? 4 : 2;
        for (int f = 0; f < count; f++) frames.push_back(Missile(type, ux, uy, f));
    } else if (n == kDissolveGraphics) {
        for (int i = 0; i < kDissolveFrames; i++) frames.push_back(Dissolve(i));
    } else {
        const int count = n == kResistanceGraphics ? 3 : 4;
        for (int f = 0; f < count; f++) frames.push_back(ShowFrame(n, f));
    }
    return Graphics_block(frames);
}

}  // namespace demo_data
