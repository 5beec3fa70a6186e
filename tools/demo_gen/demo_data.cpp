// The demo game directory's contents (see demo_data.h). All art is made here
// from gradients, simple shapes and the project's own 8x8 font.
#include "demo_data.h"

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <iterator>

#include "platform/xmi_fixture.h"
#include "src/game_state.h"
#include "src/saveload.h"
#include "src/flic_encoder.h"
#include "support/font_images.h"
#include "lab_writer.h"
#include "xld_writer.h"

namespace demo_data {
namespace {

void Put16(Bytes& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
void Put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) b[at + i] = uint8_t(v >> (8 * i));
}
void Add16(Bytes& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void AddBE16(Bytes& b, uint16_t v) {
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}
void AddBE32(Bytes& b, uint32_t v) {
    for (int i = 3; i >= 0; i--) b.push_back(uint8_t(v >> (8 * i)));
}
void AddText(Bytes& b, const char* s) { b.insert(b.end(), s, s + strlen(s)); }
Bytes TextBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A fixed integer hash for texture noise: the same on every machine.
uint32_t Noise(uint32_t x, uint32_t y, uint32_t seed) {
    uint32_t h = x * 0x9E3779B1u ^ (y + 0x7F4A7C15u) * 0x85EBCA77u ^ seed * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h;
}

Bytes Library(const std::vector<Bytes>& subfiles) {
    Bytes out = xld_writer::Build(subfiles);
    return out;
}

// Library file `library` holding the numbered sub-files that fall into it
// (gaps as empty sub-files), as xld_writer::WriteNumbered lays them out.
Bytes NumberedLibrary(const std::map<uint16_t, Bytes>& subfiles, int library) {
    std::vector<Bytes> list;
    for (const auto& [n, bytes] : subfiles) {
        if (xld_writer::SubfileLibrary(n) != library) continue;
        const size_t index = size_t(xld_writer::SubfileIndex(n));
        if (list.size() <= index) list.resize(index + 1);
        list[index] = bytes;
    }
    return Library(list);
}

// ---- Colours -------------------------------------------------------------

// The 64 interface colours (192 to 255): a grey ramp, gold, light tones up
// to white, blues and earth tones. Eight-bit components.
Bytes InterfaceColours() {
    // A grey ramp, but for colours 194-199: the shades of ink 1, in which
    // texts are printed over the scene that a text window darkens by half,
    // so they must stand well above it. 194 is ink 7 whole, which the main
    // menu's version line leaves set for the text windows of a new game
    // (and a battle's damage numbers, dark on the star's light middle): a
    // middle grey that reads on both.
    static const uint8_t kGreys[16] = {0, 17, kInk7Grey, 150, 166, 182, 198, 212, 136, 153, 170, 187, 204, 221, 238, 255};
    Bytes p;
    for (int k = 0; k < 16; k++) p.insert(p.end(), {kGreys[k], kGreys[k], kGreys[k]});
    for (int k = 0; k < 8; k++) p.insert(p.end(), {uint8_t(120 + k * 19), uint8_t(80 + k * 20), uint8_t(20 + k * 8)});
    for (int k = 0; k < 8; k++) p.insert(p.end(), {uint8_t(150 + k * 15), uint8_t(148 + k * 15), uint8_t(140 + k * 16)});
    for (int k = 0; k < 16; k++) p.insert(p.end(), {uint8_t(k * 6), uint8_t(20 + k * 10), uint8_t(60 + k * 12)});
    for (int k = 0; k < 16; k++) p.insert(p.end(), {uint8_t(40 + k * 12), uint8_t(30 + k * 9), uint8_t(20 + k * 5)});
    return p;
}

// Interface colour names used by the art below.
constexpr uint8_t kBlack = 192, kGrey = 200, kWhite = 207, kGold = 212, kLight = 220, kBlue = 230,
                  kEarth = 244;

// Map palette p (colours 0 to 191, 576 bytes): black, then six ramps of 32
// colours (green, brown, blue, grey, red, yellow), a little brighter for
// higher numbers so that each palette is its own.
Bytes MapPalette(int p) {
    static const int kRamps[6][2][3] = {
        {{10, 40, 10}, {120, 220, 90}},  {{50, 30, 10}, {210, 170, 110}}, {{5, 15, 60}, {110, 170, 250}},
        {{30, 30, 35}, {200, 200, 210}}, {{60, 10, 10}, {250, 120, 110}}, {{70, 60, 5}, {255, 240, 120}},
    };
    Bytes out(576, 0);
    for (int c = 1; c < 192; c++) {
        const int ramp = (c - 1) / 32 < 6 ? (c - 1) / 32 : 5;
        const int k = (c - 1) % 32;
        for (int i = 0; i < 3; i++) {
            const int lo = kRamps[ramp][0][i], hi = kRamps[ramp][1][i];
            int v = lo + (hi - lo) * k / 31 + (p - 5) * 4;
            out[c * 3 + i] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
        }
    }
    return out;
}
// Night colours of a map palette: every colour dimmed to a third and drawn
// toward a dark blue, so that the daylight fades toward moonlight.
Bytes NightPalette(const Bytes& day) {
    static const int kMoon[3] = {10, 14, 40};
    Bytes out(576, 0);
    for (size_t i = 3; i < 576; i++) out[i] = uint8_t(day[i] / 3 + kMoon[i % 3]);
    return out;
}
// Colour k (0 to 31) of ramp r of a map palette.
constexpr uint8_t Ramp(int r, int k) { return uint8_t(1 + r * 32 + k); }
enum { kGreen, kBrown, kWater, kStone, kRed, kYellow };

// ---- Font ----------------------------------------------------------------

// Glyph number of a character, as the fonts' character map gives it
// (letters, digits and the common punctuation; 0 = no glyph).
int Glyph(char c) {
    if (c >= 'a' && c <= 'z') return 1 + (c - 'a');
    if (c >= 'A' && c <= 'Z') return 27 + (c - 'A');
    if (c >= '1' && c <= '9') return 53 + (c - '1');
    if (c == '0') return 62;
    static const char kPunct[] = "!\"#$%&'()*+,-./:;<=>?";
    static const int kGlyphs[] = {78, 76, 82, 92, 83, 85, 74, 80, 81, 84, 86, 72, 87, 70, 79, 71, 73, 90, 88, 89, 77};
    for (int i = 0; kPunct[i]; i++)
        if (kPunct[i] == c) return kGlyphs[i];
    return 0;
}
// Advance of a glyph in font 0 plus the spacing of 1.
int Advance(int glyph) { return Font_width(0, glyph) + 1; }

// The demo's glyphs: the project's own 8x8 font with digits of their own
// in the same 4 x 6 cells (the 1 two wide, the 4 five): two stacked rings
// for the 8, a straight stem under the 9's ring, a hook over the 6's and a
// round foot under the 5, so that at the window's size no digit reads as
// another (the font's 0, 6, 8 and 9 differ by two to four pixels).
const uint8_t* Demo_glyph(int glyph) {
    static const uint8_t kDigits[10][8] = {
        {0x40, 0xC0, 0x40, 0x40, 0x40, 0x40, 0x00, 0x00},  // 1
        {0x60, 0x90, 0x20, 0x40, 0x80, 0xF0, 0x00, 0x00},  // 2
        {0xE0, 0x10, 0x60, 0x10, 0x10, 0xE0, 0x00, 0x00},  // 3
        {0x10, 0x30, 0x50, 0xF8, 0x10, 0x10, 0x00, 0x00},  // 4
        {0xF0, 0x80, 0xE0, 0x10, 0x90, 0x60, 0x00, 0x00},  // 5
        {0x20, 0x40, 0xE0, 0x90, 0x90, 0x60, 0x00, 0x00},  // 6
        {0xF0, 0x10, 0x20, 0x40, 0x40, 0x40, 0x00, 0x00},  // 7
        {0x60, 0x90, 0x60, 0x60, 0x90, 0x60, 0x00, 0x00},  // 8
        {0x60, 0x90, 0x70, 0x10, 0x10, 0x10, 0x00, 0x00},  // 9
        {0x60, 0x90, 0x90, 0x90, 0x90, 0x60, 0x00, 0x00},  // 0
    };
    static_assert(sizeof kDigits[0] == sizeof test_font::kTestFontGlyphs[0]);
    constexpr int kFirstDigit = 53;  // '1'; '0' follows '9'
    if (glyph >= kFirstDigit && glyph < kFirstDigit + 10) return kDigits[glyph - kFirstDigit];
    return test_font::kTestFontGlyphs[glyph - 1];
}

// FONTS0.XLD's glyph images of font 0 or 1: the demo's glyphs in the shades
// of the project's font images.
Bytes FontImages(int font) {
    Bytes out(size_t(test_font::kGlyphs) * 64, 0);
    for (int g = 1; g <= test_font::kGlyphs; g++)
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 8; x++)
                if (Demo_glyph(g)[y] & (0x80 >> x)) out[size_t(g - 1) * 64 + y * 8 + x] = font_fixture::shade(font, x, y);
    return out;
}

// A picture of width x height bytes to draw into.
struct Canvas {
    int w, h;
    Bytes px;
    Canvas(int width, int height, uint8_t fill = 0) : w(width), h(height), px(size_t(width) * height, fill) {}
    void Set(int x, int y, uint8_t c) {
        if (x >= 0 && y >= 0 && x < w && y < h) px[size_t(y) * w + x] = c;
    }
    void Box(int x0, int y0, int bw, int bh, uint8_t c) {
        for (int y = y0; y < y0 + bh; y++)
            for (int x = x0; x < x0 + bw; x++) Set(x, y, c);
    }
    void Frame(int x0, int y0, int bw, int bh, uint8_t c) {
        Box(x0, y0, bw, 1, c);
        Box(x0, y0 + bh - 1, bw, 1, c);
        Box(x0, y0, 1, bh, c);
        Box(x0 + bw - 1, y0, 1, bh, c);
    }
    // Text in the project's font, one colour, with a shadow when shadow != 0.
    void Print(int x, int y, const char* s, uint8_t ink, uint8_t shadow) {
        for (; *s; s++) {
            const int g = Glyph(*s);
            if (*s == ' ') {
                x += 4;
                continue;
            }
            if (!g) continue;
            for (int r = 0; r < 8; r++)
                for (int c = 0; c < 8; c++)
                    if (Demo_glyph(g)[r] & (0x80 >> c)) {
                        if (shadow) Set(x + c + 1, y + r + 1, shadow);
                        Set(x + c, y + r, ink);
                    }
            x += Advance(g);
        }
    }
};

// ---- Screens -------------------------------------------------------------

// The slab: the background of every screen. A blue gradient with a gold
// frame over the view area (192 rows), an earth-toned status panel with a
// bevel below, and six portrait frames in it.
Bytes Slab() {
    Canvas c(360, 240);
    for (int y = 0; y < 192; y++)
        for (int x = 0; x < 360; x++) {
            const int dither = (x + y) & 1;
            c.Set(x, y, uint8_t(224 + ((y * 16 + dither * 6) / 192)));
        }
    c.Frame(0, 0, 360, 192, kGold + 2);
    c.Frame(1, 1, 358, 190, kGold);
    for (int y = 192; y < 240; y++)
        for (int x = 0; x < 360; x++) c.Set(x, y, uint8_t(240 + 3 + ((x / 8 + y / 6) & 1)));
    c.Box(0, 192, 360, 1, kLight + 4);
    c.Box(0, 239, 360, 1, kBlack);
    for (int i = 0; i < 6; i++) c.Frame(3 + 28 * i, 196, 36, 39, kEarth - 2);
    c.Frame(180, 194, 178, 12, kBlack + 4);
    return c.px;
}

// ByteRun1 of one row: repeats of three or more equal bytes, literals else.
void PackRow(const uint8_t* row, int w, Bytes& out) {
    int i = 0;
    while (i < w) {
        int run = 1;
        while (i + run < w && run < 128 && row[i + run] == row[i]) run++;
        if (run >= 3) {
            out.push_back(uint8_t(-(run - 1)));
            out.push_back(row[i]);
            i += run;
            continue;
        }
        int lit = 0;
        while (i + lit < w && lit < 128) {
            if (i + lit + 2 < w && row[i + lit] == row[i + lit + 1] && row[i + lit] == row[i + lit + 2]) break;
            lit++;
        }
        out.push_back(uint8_t(lit - 1));
        out.insert(out.end(), row + i, row + i + lit);
        i += lit;
    }
}

// An ILBM picture file: FORM header, BMHD, a 192-colour CMAP and a ByteRun1
// BODY (rows packed separately, as the decoder starts a row after each run).
Bytes Ilbm(const Canvas& c, const Bytes& cmap) {
    Bytes body;
    for (int y = 0; y < c.h; y++) PackRow(&c.px[size_t(y) * c.w], c.w, body);
    Bytes out;
    AddText(out, "FORM");
    AddBE32(out, 0);
    AddText(out, "ILBM");
    AddText(out, "BMHD");
    AddBE32(out, 20);
    AddBE16(out, uint16_t(c.w));
    AddBE16(out, uint16_t(c.h));
    AddBE16(out, 0);
    AddBE16(out, 0);
    out.insert(out.end(), {8, 0, 1, 0});  // planes, masking, compression ByteRun1, pad
    AddBE16(out, 0);                      // transparent colour
    out.insert(out.end(), {1, 1});        // aspect
    AddBE16(out, uint16_t(c.w));
    AddBE16(out, uint16_t(c.h));
    AddText(out, "CMAP");
    AddBE32(out, uint32_t(cmap.size()));
    out.insert(out.end(), cmap.begin(), cmap.end());
    AddText(out, "BODY");
    AddBE32(out, uint32_t(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    if (body.size() & 1) out.push_back(0);
    const uint32_t form = uint32_t(out.size() - 8);
    for (int i = 0; i < 4; i++) out[4 + i] = uint8_t(form >> (24 - 8 * i));
    return out;
}

// Main-menu picture k (0 to 7, sub-file 20 + k): 360 x 192, a pattern over
// a colour map of its own (a gradient between two hues), and a frame.
Bytes MenuPicture(int k) {
    static const int kHues[8][2][3] = {
        {{10, 10, 40}, {200, 180, 255}}, {{40, 10, 10}, {255, 200, 120}}, {{5, 40, 20}, {180, 255, 200}},
        {{30, 20, 40}, {240, 200, 250}}, {{20, 30, 50}, {255, 255, 200}}, {{50, 30, 10}, {120, 220, 255}},
        {{10, 10, 10}, {250, 250, 250}}, {{40, 20, 60}, {255, 160, 60}},
    };
    Bytes cmap(576, 0);
    for (int c = 1; c < 192; c++)
        for (int i = 0; i < 3; i++) {
            const int lo = kHues[k][0][i], hi = kHues[k][1][i];
            cmap[c * 3 + i] = uint8_t(lo + (hi - lo) * (c - 1) / 190);
        }
    Canvas c(360, 192);
    for (int y = 0; y < 192; y++)
        for (int x = 0; x < 360; x++) {
            const int dx = x - 180, dy = y - 96;
            int v = 0;
            switch (k) {
                case 0: v = x / 2; break;
                case 1: v = y; break;
                case 2: v = (dx * dx + dy * dy) / 64; break;
                case 3: v = (x + y) / 2; break;
                case 4: v = ((x / 24 + y / 24) & 1) ? x / 2 : 190 - x / 2; break;
                case 5: v = 190 - 2 * ((dx < 0 ? -dx : dx) > 2 * (dy < 0 ? -dy : dy) ? (dx < 0 ? -dx : dx) / 2 : (dy < 0 ? -dy : dy)); break;
                case 6: v = ((x * 3 + (y / 16) * 37) % 190); break;
                default: v = ((dx < 0 ? -dx : dx) + (dy < 0 ? -dy : dy)) / 2; break;
            }
            v %= 190;
            if (v < 0) v += 190;
            c.Set(x, y, uint8_t(1 + v));
        }
    c.Frame(4, 4, 352, 184, 191);
    c.Frame(6, 6, 348, 180, 120);
    return Ilbm(c, cmap);
}

// ---- Map graphics ----------------------------------------------------------

// The 16 x 16 graphics of tile set 1, in map palette colours.
enum {
    kGfxGrass, kGfxPath, kGfxWater0, kGfxWall = kGfxWater0 + 4, kGfxTree, kGfxFlowers, kGfxSign,
    // The grove and the square by the house: tree tops standing one and two
    // rows in front, reeds of 2 frames, a fire of 8, a stone that is never
    // drawn, an arch and its front part.
    kGfxCrown, kGfxCrownHigh, kGfxReed0, kGfxFire0 = kGfxReed0 + 2, kGfxStone = kGfxFire0 + 8, kGfxArch,
    kGfxArchFront,
    // A hedge nothing passes, a gate only people and beasts of movement
    // class 1 cannot pass, and the seats figures pose on (a two-square
    // bench and a stool) with the rails drawn in front of them.
    kGfxHedge, kGfxGate, kGfxBenchLeft, kGfxBenchRight, kGfxBenchRail, kGfxStool, kGfxStoolRail,
    // A wooden door in a stone wall: the places' doors beside the path.
    kGfxDoor,
    // Row 78's squares of the party's goods, on grass: a snare, a spring, a
    // hollow stump and a wooden box.
    kGfxSnare, kGfxSpring, kGfxStump, kGfxBox, kGfxCount
};

Bytes IconGraphics() {
    Bytes out;
    for (int g = 0; g < kGfxCount; g++) {
        Canvas c(16, 16);
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 16; x++) {
                const uint32_t n = Noise(uint32_t(x), uint32_t(y), uint32_t(g));
                switch (g) {
                    case kGfxGrass: c.Set(x, y, Ramp(kGreen, 10 + int(n % 6))); break;
                    case kGfxPath: c.Set(x, y, Ramp(kBrown, 16 + int(n % 5))); break;
                    case kGfxWall: {
                        const bool mortar = (y % 8 == 7) || ((x + (y / 8) * 8) % 16 == 15);
                        c.Set(x, y, mortar ? Ramp(kStone, 6) : Ramp(kStone, 16 + int(n % 6)));
                        break;
                    }
                    case kGfxTree: {
                        const int dx = x - 8, dy = y - 6;
                        if (dx * dx + dy * dy <= 36) c.Set(x, y, Ramp(kGreen, 4 + int(n % 8)));
                        else if (x >= 7 && x <= 8 && y >= 11) c.Set(x, y, Ramp(kBrown, 6));
                        break;
                    }
                    case kGfxFlowers:
                        if (n % 23 == 0) c.Set(x, y, Ramp(n % 2 ? kRed : kYellow, 24));
                        break;
                    case kGfxSign:
                        if (x >= 7 && x <= 8 && y >= 8) c.Set(x, y, Ramp(kBrown, 8));
                        if (x >= 2 && x <= 13 && y >= 2 && y <= 8) c.Set(x, y, (y == 5 && x > 3 && x < 12) ? Ramp(kBrown, 4) : Ramp(kBrown, 22));
                        break;
                    case kGfxCrown:
                    case kGfxCrownHigh: {
                        const int dx = x - 8, dy = y - (g == kGfxCrown ? 9 : 8);
                        if (dx * dx + dy * dy <= (g == kGfxCrown ? 42 : 56)) c.Set(x, y, Ramp(kGreen, 3 + int(n % 7)));
                        break;
                    }
                    case kGfxReed0:
                    case kGfxReed0 + 1:
                        if (x % 4 == 1 && y >= 3 + (x + g) % 3) c.Set(x + (g - kGfxReed0) * (y < 8), y, Ramp(kGreen, 14));
                        break;
                    case kGfxStone:
                        c.Set(x, y, Ramp(kStone, 10 + int(n % 4)));
                        break;
                    case kGfxHedge:
                        c.Set(x, y, Ramp(kGreen, (x * 5 + y * 3) % 7 < 2 ? 2 : 6 + int(n % 6)));
                        break;
                    case kGfxGate:
                        // Palings on grass: the party sees through and steps through.
                        c.Set(x, y, (x % 5 == 1 || y == 4 || y == 11) ? Ramp(kBrown, 20 + int(n % 4)) : Ramp(kGreen, 10 + int(n % 6)));
                        break;
                    case kGfxBenchLeft:
                    case kGfxBenchRight: {
                        const bool outer = g == kGfxBenchLeft ? x < 2 : x > 13;
                        if ((y >= 5 && y <= 8) || (outer && y >= 2) || (y > 8 && (x == 4 || x == 11)))
                            c.Set(x, y, Ramp(kBrown, 10 + int(n % 5)));
                        break;
                    }
                    case kGfxBenchRail:
                    case kGfxStoolRail:
                        if (y >= 11 && y <= 12 && (g == kGfxBenchRail || (x >= 3 && x <= 12))) c.Set(x, y, Ramp(kBrown, 24));
                        break;
                    case kGfxDoor: {
                        const bool door = x >= 4 && x <= 11 && y >= 3, frame = door && (x == 4 || x == 11 || y == 3);
                        const bool mortar = (y % 8 == 7) || ((x + (y / 8) * 8) % 16 == 15);
                        if (!door) c.Set(x, y, mortar ? Ramp(kStone, 6) : Ramp(kStone, 16 + int(n % 6)));
                        else if (x == 9 && y == 9) c.Set(x, y, Ramp(kYellow, 24));  // the handle
                        else c.Set(x, y, Ramp(kBrown, frame ? 4 : (x % 3 == 0 ? 8 : 12 + int(n % 3))));
                        break;
                    }
                    case kGfxSnare: {  // a noose of cord on the grass, tied to a peg
                        const int dx = x - 7, dy = y - 9, r = dx * dx * 4 + dy * dy * 9;
                        if ((r >= 130 && r <= 200) || (x >= 11 && x <= 13 && y == 7)) c.Set(x, y, Ramp(kYellow, 14 + int(n % 3)));
                        if (x >= 13 && x <= 14 && y >= 3 && y <= 8) c.Set(x, y, Ramp(kBrown, 6));
                        break;
                    }
                    case kGfxSpring: {  // clear water welling up in a ring of stones
                        const int dx = x - 8, dy = y - 8, r = dx * dx + dy * dy;
                        if (r <= 22) c.Set(x, y, Ramp(kWater, r <= 4 ? 26 : 16 + int(n % 4)));
                        else if (r <= 42 && (x + y) % 3) c.Set(x, y, Ramp(kStone, 14 + int(n % 5)));
                        break;
                    }
                    case kGfxStump: {  // a cut trunk with its rings and a dark hollow
                        const int dx = x - 8, dy = y - 7, r = dx * dx * 9 + dy * dy * 16;
                        if (r <= 150) c.Set(x, y, Ramp(kBrown, 3));
                        else if (r <= 560) c.Set(x, y, Ramp(kBrown, r % 7 < 2 ? 12 : 20));
                        else if (x >= 3 && x <= 13 && y >= 7 && y <= 13) c.Set(x, y, Ramp(kBrown, 8 + (x % 3 == 0 ? 0 : 3)));
                        break;
                    }
                    case kGfxBox:  // boards under a lid, with iron bands
                        if (x >= 2 && x <= 13 && y >= 4 && y <= 13) {
                            const bool edge = x == 2 || x == 13 || y == 4 || y == 13 || y == 7;
                            c.Set(x, y, (x == 5 || x == 10) ? Ramp(kStone, 8) : Ramp(kBrown, edge ? 6 : 14 + (y % 2)));
                        }
                        break;
                    case kGfxStool:
                        if ((y >= 6 && y <= 8 && x >= 3 && x <= 12) || (y > 8 && (x == 4 || x == 11)))
                            c.Set(x, y, Ramp(kBrown, 14 + int(n % 4)));
                        break;
                    case kGfxArch:
                    case kGfxArchFront:
                        // The arch's pillars and lintel; its front part is the lintel alone.
                        if ((y < 4 && g == kGfxArchFront) || (g == kGfxArch && (y < 4 || x < 3 || x > 12)))
                            c.Set(x, y, Ramp(kStone, 14 + int(n % 5)));
                        break;
                    default:
                        if (g >= kGfxFire0 && g < kGfxFire0 + 8) {  // eight frames of fire
                            const int f = g - kGfxFire0, dx = x - 8;
                            if (y >= 4 + (f + x) % 3 && dx * dx * 2 <= (y - 2) * 3) c.Set(x, y, Ramp(y > 10 ? kRed : kYellow, 10 + (f + y) % 8));
                            break;
                        }
                        [[fallthrough]];
                    case kGfxWater0:
                    case kGfxWater0 + 1:
                    case kGfxWater0 + 2:
                    case kGfxWater0 + 3: {  // four frames of water
                        const int f = g - kGfxWater0;
                        c.Set(x, y, Ramp(kWater, 12 + ((x + y + 2 * f) % 8) + int(n % 2)));
                        break;
                    }
                }
            }
        out.insert(out.end(), c.px.begin(), c.px.end());
    }
    return out;
}

// Icon numbers (icon n is record n - 2 of the icon data).
enum {
    kIconGrass = 2, kIconPath, kIconWater, kIconWall, kIconTree, kIconFlowers, kIconSign,
    kIconCrown, kIconCrownHigh, kIconReeds, kIconFire, kIconStone, kIconArch, kIconArchFront,
    kIconHedge, kIconGate, kIconBenchLeft, kIconBenchLeftRail, kIconBenchRight, kIconBenchRightRail, kIconStool,
    kIconStoolRail, kIconDoor, kIconSnare, kIconSpring, kIconStump, kIconBox
};
constexpr uint32_t kBlocksAll = 0x3FFu << 11;    // blocks figures of movement classes 0 to 9
constexpr uint32_t kBlocksClass1 = 1u << 12;     // the party walks on foot in class 0
constexpr uint32_t kFrontPart = 1u << 22;
constexpr uint32_t Pose(uint32_t kind) { return kind << 23; }
constexpr uint32_t kSidesClosed = 0xFu << 7;

Bytes IconData() {
    struct Icon {
        uint32_t flags;
        uint16_t graphic;
        uint8_t frames;
    };
    const Icon icons[] = {
        {0, kGfxGrass, 1},
        {0, kGfxPath, 1},
        {0x1u | kBlocksAll, kGfxWater0, 4},
        {kSidesClosed | kBlocksAll, kGfxWall, 1},
        {kBlocksAll | (1u << 5), kGfxTree, 1},
        {0, kGfxFlowers, 1},
        {kBlocksAll, kGfxSign, 1},
        {2u << 5, kGfxCrown, 1},                      // depth class 2: over figures a row below
        {3u << 5, kGfxCrownHigh, 1},                  // depth class 3: over every figure
        {1u << 3, kGfxReed0, 2},                      // out of step by position
        {(1u << 4) | kBlocksAll, kGfxFire0, 8},
        {(1u << 21) | kBlocksAll, kGfxStone, 1},      // never drawn
        {1u << 22, kGfxArch, 1},                      // front part: the next icon
        {0, kGfxArchFront, 1},
        {kBlocksAll, kGfxHedge, 1},
        {kBlocksClass1, kGfxGate, 1},
        {Pose(1) | kFrontPart, kGfxBenchLeft, 1},   // left and right half of one bench
        {0, kGfxBenchRail, 1},
        {Pose(2) | kFrontPart, kGfxBenchRight, 1},
        {0, kGfxBenchRail, 1},
        {Pose(3) | kFrontPart, kGfxStool, 1},       // a one-square seat
        {0, kGfxStoolRail, 1},
        {kSidesClosed | kBlocksAll, kGfxDoor, 1},     // a place's door: a wall to walk into
        {0, kGfxSnare, 1},                            // row 78's goods, stepped on
        {0, kGfxSpring, 1},
        {0, kGfxStump, 1},
        {0, kGfxBox, 1},
    };
    Bytes out;
    for (const Icon& i : icons) {
        const size_t at = out.size();
        out.resize(at + 8, 0);
        Put32(out, at, i.flags);
        Put16(out, at + 4, i.graphic);
        out[at + 6] = i.frames;
    }
    return out;
}

// One 2 x 2 block of path squares for the map-changing events.
Bytes BlockList() {
    Bytes out = {2, 2};
    for (int i = 0; i < 4; i++) out.insert(out.end(), {0, 0, uint8_t(kIconPath)});
    return out;
}

// A figure graphic: 6-byte header (frame width, frame height, frame count)
// and 16 frames: three walking frames for each of the four view directions,
// then four pose frames. A simple person: head, body in `cloth`, legs.
Bytes Figure(int w, int h, uint8_t cloth) {
    Bytes out;
    Add16(out, uint16_t(w));
    Add16(out, uint16_t(h));
    Add16(out, 16);
    for (int f = 0; f < 16; f++) {
        Canvas c(w, h);
        const int dir = f < 12 ? f / 3 : 2;
        const int phase = f < 12 ? f % 3 : 1;
        const int cx = w / 2, head = h / 8 + 1;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                const int dx = x - cx, dy = y - head - 1;
                if (dx * dx + dy * dy <= head * head) c.Set(x, y, dir == 0 ? kEarth + 2 : kLight + 2);
            }
        const int top = 2 * head + 2, legs = h * 3 / 4;
        c.Box(cx - w / 4, top, w / 2, legs - top, cloth);
        if (f >= 12) c.Box(cx - w / 4 - 2, top + 2, w / 2 + 4, 2, cloth);  // arms out in a pose
        const int step = (phase - 1) * (w / 8);
        c.Box(cx - w / 6 + step, legs, w / 8 + 1, h - legs, kBlack + 3);
        c.Box(cx + w / 12 - step, legs, w / 8 + 1, h - legs, kBlack + 3);
        if (dir == 1) c.Set(cx + w / 4, top + 1, kWhite);
        if (dir == 3) c.Set(cx - w / 4 - 1, top + 1, kWhite);
        out.insert(out.end(), c.px.begin(), c.px.end());
    }
    return out;
}

// The NPCs' sounds: unsigned 8-bit samples at 11000 per second, made from
// integer waves. 11 a low hum that loops, 56 a short rising whistle (an
// alert), 151 four soft footfalls (also the wolves' growl, played faster);
// the locks' 104 a metal click (an item dropped on a padlock) and 108 a
// snapping noise (a trap set off); the battles' 268 a short thud (a hit);
// the party spells' 38 a two-tone chime, the spell missiles' 201 bursts of
// noise.
constexpr uint16_t kHumSample = 11, kAlertSample = 56, kStepSample = 151, kLockSample = 104, kTrapSample = 108;
Bytes Sample(uint16_t n) {
    Bytes out;
    if (n == kHumSample) {
        for (int i = 0; i < 2200; i++) {  // 20 whole periods of 110 samples
            const int k = i % 110, tri = k < 55 ? k : 110 - k;  // 0..55
            out.push_back(uint8_t(128 + (tri - 27) * 2 + ((i / 55) & 1)));
        }
    } else if (n == kLockSample) {
        for (int i = 0; i < 900; i++) {
            const int env = (900 - i) / 8;
            out.push_back(uint8_t(128 + ((i / 6) & 1 ? env : -env)));
        }
    } else if (n == kHitSample) {
        for (int i = 0; i < 700; i++) {
            const int env = (700 - i) / 6;
            const int noise = int(Noise(uint32_t(i), 0, n) % 32) - 16;
            out.push_back(uint8_t(128 + ((i / 9) & 1 ? env : -env) / 2 + noise * env / 120));
        }
    } else if (n == kPartySpellSample) {
        int phase = 0;
        for (int i = 0; i < 2400; i++) {
            phase += 70 + (i < 1200 ? 0 : 35);  // two rising tones, a fifth apart
            const int env = i < 100 ? i / 3 : (2400 - i) / 70;
            out.push_back(uint8_t(128 + ((phase >> 8) & 1 ? env : -env)));
        }
    } else if (n == kAlertSample) {
        int phase = 0;
        for (int i = 0; i < 1800; i++) {
            phase += 40 + i / 30;  // the pitch rises
            const int env = i < 200 ? i / 4 : (1800 - i) / 32;
            out.push_back(uint8_t(128 + ((phase >> 8) & 1 ? env : -env)));
        }
    } else {
        for (int i = 0; i < 4400; i++) {
            const int k = i % 1100;
            const int env = k < 330 ? (330 - k) / 6 : 0;
            const int noise = int(Noise(uint32_t(i), 0, n) % 64) - 32;
            out.push_back(uint8_t(128 + noise * env / 55));
        }
    }
    return out;
}

// A 34 x 37 small portrait (colour 0 transparent): a face in a frame.
Bytes Portrait(uint8_t hair, uint8_t cloth) {
    Canvas c(34, 37);
    c.Box(1, 1, 32, 35, kBlue + 2);
    for (int y = 4; y < 26; y++)
        for (int x = 6; x < 28; x++) {
            const int dx = x - 17, dy = y - 15;
            if (dx * dx * 4 + dy * dy * 3 <= 360) c.Set(x, y, kLight + 1);
        }
    c.Box(8, 4, 18, 4, hair);
    c.Set(13, 13, kBlack);
    c.Set(21, 13, kBlack);
    c.Box(15, 20, 5, 1, kEarth);
    c.Box(5, 27, 24, 9, cloth);
    c.Frame(0, 0, 34, 37, kGold + 3);
    return c.px;
}

// ---- Full-body pictures of the inventory ----

// Character c's full-body picture (c = 1 to 3): the 6-byte header (width,
// height, one frame), then the pixels in colours of palette 19's ramps
// (colour 0 transparent): head, hair, a robe in the character's own ramp,
// arms and legs.
Bytes FullBodyPicture(int c) {
    const int w = kFullBodyWidth, h = kFullBodyHeight;
    auto ramp = [](int r, int k) { return uint8_t(1 + 32 * r + k); };
    static const int kCloth[3] = {2, 4, 0}, kHair[3] = {1, 5, 3};
    Canvas v(w, h);
    const int cx = w / 2;
    for (int y = 4; y < 34; y++)
        for (int x = cx - 14; x < cx + 14; x++) {
            const int dx = x - cx, dy = y - 19;
            if (dx * dx * 5 + dy * dy * 4 <= 900) v.Set(x, y, ramp(1, 24 - (dx * dx + dy * dy) / 40));
        }
    v.Box(cx - 12, 2, 24, 7, ramp(kHair[c - 1], 10));
    v.Box(cx - 5, 34, 10, 6, ramp(1, 20));
    for (int y = 40; y < 110; y++) {
        const int half = 18 + (y - 40) / 5;
        for (int x = cx - half; x < cx + half; x++) v.Set(x, y, ramp(kCloth[c - 1], 8 + (x - cx + half) * 16 / (2 * half)));
    }
    v.Box(cx - 28, 42, 8, 50, ramp(kCloth[c - 1], 6));
    v.Box(cx + 20, 42, 8, 50, ramp(kCloth[c - 1], 6));
    v.Box(cx - 28, 92, 8, 8, ramp(1, 22));
    v.Box(cx + 20, 92, 8, 8, ramp(1, 22));
    v.Box(cx - 14, 110, 10, 40, ramp(3, 8));
    v.Box(cx + 4, 110, 10, 40, ramp(3, 8));
    v.Box(cx - 16, 150, 14, 6, ramp(1, 4));
    v.Box(cx + 2, 150, 14, 6, ramp(1, 4));
    Bytes out;
    Add16(out, uint16_t(w));
    Add16(out, uint16_t(h));
    Add16(out, 1);
    out.insert(out.end(), v.px.begin(), v.px.end());
    return out;
}

Bytes FullBodyPictures() { return Library({FullBodyPicture(1), FullBodyPicture(2), FullBodyPicture(3)}); }

// The pictures of the item menu's items (7-11).
void MenuItemPicture(int item, Canvas& c) {
    switch (item) {
        case 7:  // draught: a flask
            c.Box(7, 2, 3, 4, kGrey + 5);
            c.Box(4, 6, 9, 8, kBlue + 6);
            c.Box(5, 7, 2, 3, kWhite);
            break;
        case 8:  // scroll
            c.Box(3, 4, 11, 9, kLight + 4);
            c.Box(2, 3, 2, 11, kEarth + 6);
            c.Box(13, 3, 2, 11, kEarth + 6);
            for (int y = 6; y < 12; y += 2) c.Box(5, y, 7, 1, kEarth + 2);
            break;
        case 9:  // salve: a round tin
            c.Box(3, 7, 11, 6, kGrey + 3);
            c.Box(3, 6, 11, 2, kGold + 5);
            c.Box(6, 9, 5, 2, kLight + 6);
            break;
        case 10:  // pocket clock: a brass case, a white face and two hands
            for (int y = 3; y < 16; y++)
                for (int x = 1; x < 15; x++) {
                    const int dx = x - 8, dy = y - 9, r = dx * dx + dy * dy;
                    if (r <= 20) c.Set(x, y, kWhite);
                    else if (r <= 36) c.Set(x, y, kGold + 5);
                }
            c.Box(7, 1, 3, 2, kGold + 3);
            c.Box(8, 5, 1, 4, kBlack);
            c.Box(9, 9, 3, 1, kBlack);
            break;
        default:  // wand
            for (int i = 0; i < 10; i++) c.Box(3 + i, 13 - i, 2, 1, kEarth + 5);
            c.Box(12, 2, 3, 3, kGold + 7);
            c.Set(13, 1, kWhite);
            break;
    }
}

// A 16 x 16 item picture (colour 0 transparent).
Bytes ItemPicture(int item) {
    Canvas c(16, 16);
    switch (item) {
        case 1:  // torch
            c.Box(7, 6, 2, 9, kEarth + 4);
            c.Box(6, 2, 4, 4, kGold + 6);
            c.Set(7, 1, kWhite);
            break;
        case 2:  // herb
            for (int i = 0; i < 5; i++) c.Box(3 + i * 2, 8 - i % 3, 2, 6 + i % 3, kEarth + 8 - i);
            c.Box(4, 13, 8, 2, kGold + 1);
            break;
        case 3:  // two-handed sword
            for (int i = 0; i < 11; i++) c.Box(3 + i, 12 - i, 2, 1, kGrey + 5);
            c.Box(2, 11, 5, 1, kGold + 4);
            c.Box(1, 13, 3, 2, kEarth + 3);
            break;
        case 7: case 8: case 9: case 10: case 11:
            MenuItemPicture(item, c);
            break;
        case kMendingWandItem:
            MenuItemPicture(11, c);
            break;
        case kLightScrollItem:
            MenuItemPicture(8, c);
            break;
        case kKeyItem:  // a key: ring, shaft and bit
            c.Frame(2, 2, 5, 5, kGrey + 4);
            c.Box(7, 4, 7, 1, kGrey + 4);
            c.Box(11, 5, 1, 3, kGrey + 4);
            c.Box(13, 5, 1, 2, kGrey + 4);
            break;
        case kLockPickItem:  // two thin picks
            for (int i = 0; i < 10; i++) c.Set(3 + i, 12 - i, kGrey + 6);
            for (int i = 0; i < 9; i++) c.Set(5 + i, 13 - i, kGrey + 3);
            break;
        case kCharmItem:  // a bone on a cord
            c.Box(5, 6, 6, 2, kLight + 2);
            c.Box(4, 5, 2, 4, kLight + 2);
            c.Box(10, 5, 2, 4, kLight + 2);
            for (int i = 0; i < 5; i++) c.Set(8, i, kEarth + 5);
            break;
        case kWolfPeltItem:  // a grey hide spread out: four legs, a tail, the head
            for (int y = 4; y < 13; y++)
                for (int x = 3; x < 13; x++)
                    if ((x - 8) * (x - 8) * 9 + (y - 8) * (y - 8) * 16 <= 200)
                        c.Set(x, y, uint8_t(kGrey + 3 + (x + 2 * y) % 3));
            c.Box(2, 4, 2, 2, kGrey + 2), c.Box(12, 4, 2, 2, kGrey + 2);
            c.Box(2, 11, 2, 2, kGrey + 2), c.Box(12, 11, 2, 2, kGrey + 2);
            c.Box(7, 1, 3, 3, kGrey + 5);
            c.Set(7, 1, kGrey + 2), c.Set(9, 1, kGrey + 2);
            c.Box(8, 13, 1, 3, kGrey + 5);
            break;
        case kLetterItem:  // a folded letter under a red seal
            c.Box(2, 4, 12, 9, kWhite);
            c.Frame(2, 4, 12, 9, kGrey + 3);
            c.Box(7, 7, 3, 3, kEarth + 2);
            break;
        default:  // ring
            for (int y = 0; y < 16; y++)
                for (int x = 0; x < 16; x++) {
                    const int d = (x - 8) * (x - 8) + (y - 9) * (y - 9);
                    if (d >= 9 && d <= 20) c.Set(x, y, kGold + 5);
                }
            c.Box(7, 3, 3, 3, kEarth + 1);
            break;
    }
    return c.px;
}

// ---- Items -----------------------------------------------------------------

struct Item {
    uint8_t type, body_place, sex_mask, hands, lp_bonus, light, charges, item_flags, packet_flags, damage,
        protection;
    uint16_t weight, price;
    const char* names[3];  // German, English, French
    uint8_t spell_class = 0, spell_number = 0;
    // Bonus to an attribute (index, amount) and a penalty on a skill.
    uint8_t attribute = 0, attribute_bonus = 0, penalty_skill = 0, penalty_amount = 0;
    // Of a long-range weapon the ammunition it fires (0 none needed), of
    // ammunition its own kind; the missile's picture.
    uint8_t ammunition_kind = 0, projectile_type = 0;
    // How often charges may be bought for it, and up to how many.
    uint8_t max_recharges = 0, max_charges = 0;
};
// Item types the item menu knows besides 8 (used), 9 (learned from), 10 (used
// on a member) and 19 (special): the rings and the wand have none of those.
constexpr uint8_t kRingType = 14, kWandType = 17;
// Type 0 would be named by text 22, which the item slots use to show an
// item's name: every item has a type of its own. These have no use in the
// game logic and the same rating (0) as type 0.
constexpr uint8_t kMagicScrollType = 11, kPeltType = 12, kKeyType = 13, kLetterType = 18, kGemType = 23;
// The pocket clock's special-item number: activated, it shows text 753 + 3
// and the clock window at the map view's top left from then on.
constexpr uint8_t kSpecialItemNumber = 3;
constexpr Item kItems[] = {
    {22, 10, 3, 1, 0, 3, 24, 0, 0, 1, 0, 500, 5, {"Fackel", "Torch", "Torche"}},
    {20, 0, 3, 0, 0, 0, 0, 0x04 | 0x10, 0, 0, 0, 50, 8, {"Heilkraut", "Healing herb", "Herbe de soin"}},
    {2, 4, 3, 2, 0, 0, 0, 0, 0, 12, 0, 4000, 120, {"Zweihandschwert", "Greatsword", "Grande epee"}},
    {kRingType, 7, 3, 0, 5, 0, 0, 0, 0x04, 0, 1, 20, 90, {"Dornenring", "Ring of thorns", "Anneau d'epines"}},
    // Carried with the mouse: a stone of three pictures, a ring of place 9.
    {kGemType, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 30, 40, {"Glimmerstein", "Glimmer stone", "Pierre scintillante"}},
    {kRingType, 9, 3, 0, 0, 0, 0, 0, 0, 0, 1, 20, 80, {"Mondring", "Moon ring", "Anneau de lune"}},
    // The item menu's own entries (Tamsin's backpack slots 11-15): a draught
    // used up when used, a scroll to learn a spell from that a new game's
    // Tamsin has not learned yet (or to cast it once), a salve used on a
    // member (used up too), special item 2 (its number in byte 19) and a
    // wand whose charges cast a spell of the party outside a battle.
    {8, 0, 3, 0, 0, 0, 0, 0x04 | 0x10, 0, 0, 0, 200, 30, {"Heiltrank", "Healing draught", "Potion de soin"}},
    {9, 0, 3, 0, 0, 0, 1, 0, 0, 0, 0, 50, 60, {"Spruchrolle", "Spell scroll", "Parchemin"}, kScrollSpellClass,
     kScrollSpellNumber},
    {10, 0, 3, 0, 0, 0, 0, 0x04 | 0x10, 0, 0, 0, 100, 20, {"Salbe", "Soothing salve", "Baume"}},
    {19, 0, 3, 0, 0, kSpecialItemNumber, 0, 0, 0, 0, 0, 300, 150, {"Taschenuhr", "Pocket clock", "Montre de poche"}},
    // The wand is known for what it is (packet flag 0x01): its details
    // window shows the spell, the charges and the recharges.
    {kWandType, 0, 3, 0, 0, 0, kWandCharges, 0, 0x01, 0, 0, 150, 200,
     {"Stab der Heilung", "Wand of healing", "Baguette de guerison"}, kWandSpellClass, kWandSpellNumber,
     0, 0, 0, 0, 0, 0, kWandMaxRecharges, kWandCharges},
    // For the examine window: a ring whose curse is known (packet flags
    // 0x05), so its values show negated: 3 life points, strength 4, a
    // penalty of 5 on lock picking (skill 2).
    {kRingType, 7, 3, 0, 3, 0, 0, 0, 0x05, 0, 1, 20, 70, {"Ring des Grams", "Ring of woe", "Anneau de peine"},
     0, 0, 0, 4, 2, 5},
    // Corwen's sealed letter: never to be thrown away (item flag 0x02).
    {kLetterType, 0, 3, 0, 0, 0, 0, 0x02, 0, 0, 0, 5, 0, {"Siegelbrief", "Sealed letter", "Lettre scellee"}},
    // The locks' items: the key of the door and the chest, a stack of lock
    // picks (type 21, used up one a use) and a bone charm (type 16, which
    // a lock refuses with its own text).
    {kKeyType, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 40, 10, {"Eisenschluessel", "Iron key", "Cle de fer"}},
    {21, 0, 3, 0, 0, 0, 0, 0x04 | 0x10, 0, 0, 0, 10, 25, {"Dietrich", "Lock pick", "Crochet"}},
    {16, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 15, 5, {"Knochenamulett", "Bone charm", "Amulette d'os"}},
    // What each of map 300's wolves leaves after a battle.
    {kPeltType, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 60, 25, {"Wolfsfell", "Wolf pelt", "Peau de loup"}},
    // The monsters' missile weapons: a bow and its arrows (stackable), a
    // sling whose stones the demo lacks.
    {6, 4, 3, 2, 0, 0, 0, 0, 0, 4, 0, 800, 60, {"Bogen", "Bow", "Arc"}, 0, 0, 0, 0, 0, 0, kArrowKind, 1},
    {7, 6, 3, 0, 0, 0, 0, 0x04, 0, 0, 0, 10, 1, {"Pfeil", "Arrow", "Fleche"}, 0, 0, 0, 0, 0, 0, kArrowKind, 1},
    {6, 4, 3, 1, 0, 0, 0, 0, 0, 2, 0, 200, 15, {"Schleuder", "Sling", "Fronde"}, 0, 0, 0, 0, 0, 0, kStoneKind, 2},
    // Ilsa's spell items: a wand that keeps its place at 0 charges and a
    // stack of scrolls, each cast taking one scroll away.
    {kWandType, 0, 3, 0, 0, 0, kMendingWandCharges, 0, 0x01, 0, 0, 150, 180,
     {"Heilstab", "Wand of mending", "Baguette de soin"}, 2, 7},
    {kMagicScrollType, 0, 3, 0, 0, 0, 1, 0x04, 0x01, 0, 0, 20, 40, {"Lichtrolle", "Scroll of light", "Parchemin de lumiere"}, 0, 21},
};
constexpr int kItemCount = int(sizeof(kItems) / sizeof(kItems[0]));
static_assert(kItemCount >= kWoeRingItem && kItems[kWoeRingItem - 1].packet_flags == 0x05);
static_assert(kItemCount >= kLetterItem && kItems[kLetterItem - 1].item_flags == 0x02);
static_assert(kItemCount == kDemoItemCount && kItems[kLockPickItem - 1].type == 21 && kItems[kCharmItem - 1].type == 16);
static_assert(kItemCount >= kWolfPeltItem && kItems[kWolfPeltItem - 1].price == 25);
static_assert(kItems[kMendingWandItem - 1].spell_class == 2 && kItems[kMendingWandItem - 1].spell_number == 7 &&
              kItems[kLightScrollItem - 1].item_flags == 0x04 && kItems[kLightScrollItem - 1].spell_number == 21);
static_assert(kItems[kBowItem - 1].ammunition_kind == kItems[kArrowsItem - 1].ammunition_kind &&
              kItems[kSlingItem - 1].type == 6 && kItems[kSlingItem - 1].ammunition_kind == kStoneKind);

// ---- Animated items (dragging shows every picture) ----
// The glimmer stone's three pictures follow the one picture of every item.
constexpr int kAnimatedItem = 5, kAnimatedPictures = 3;

void SetAnimatedItems(Bytes& list) {
    const size_t r = size_t(kAnimatedItem - 1) * 40;
    list[r + 29] = kAnimatedPictures;
    Put16(list, r + 34, uint16_t(kItemCount));
}

Bytes AnimatedItemPictures() {
    Bytes out;
    for (int f = 0; f < kAnimatedPictures; f++) {
        Canvas c(16, 16);
        for (int y = 4; y < 13; y++)
            for (int x = 4; x < 13; x++)
                if (std::abs(x - 8) + std::abs(y - 8) <= 4) c.Set(x, y, uint8_t(kGold + 2 + (x + y + f) % 4));
        c.Set(5 + 3 * f, 3, kWhite);
        c.Set(6 + 3 * f, 2, kWhite);
        out.insert(out.end(), c.px.begin(), c.px.end());
    }
    return out;
}

Bytes ItemList() {
    Bytes out(size_t(kItemCount) * 40, 0);
    for (int i = 0; i < kItemCount; i++) {
        const Item& it = kItems[i];
        const size_t r = size_t(i) * 40;
        out[r + 1] = it.type;
        out[r + 2] = it.body_place;
        out[r + 4] = it.sex_mask;
        out[r + 5] = it.hands;
        out[r + 6] = it.lp_bonus;
        out[r + 8] = it.attribute;
        out[r + 9] = it.attribute_bonus;
        out[r + 15] = it.penalty_skill;
        out[r + 17] = it.penalty_amount;
        out[r + 12] = it.protection;
        out[r + 13] = it.damage;
        out[r + 14] = it.ammunition_kind;
        out[r + 20] = it.projectile_type;
        out[r + 19] = it.light;
        out[r + 21] = it.spell_class;
        out[r + 22] = it.spell_number;
        out[r + 23] = it.charges;
        out[r + 25] = it.max_recharges;
        out[r + 26] = it.max_charges;
        out[r + 27] = it.item_flags;
        out[r + 28] = it.packet_flags;
        out[r + 29] = 1;  // one still picture
        Put16(out, r + 30, it.weight);
        Put16(out, r + 32, it.price);
        Put16(out, r + 34, uint16_t(i));  // first picture
        Put32(out, r + 36, 0x3FF);         // every class
    }
    SetAnimatedItems(out);
    return out;
}

Bytes ItemNames() {
    Bytes out(size_t(kItemCount) * 60, 0);
    for (int i = 0; i < kItemCount; i++)
        for (int l = 0; l < 3; l++) {
            const char* s = kItems[i].names[l];
            memcpy(&out[size_t(i * 3 + l) * 20], s, strlen(s) < 20 ? strlen(s) : 20);
        }
    return out;
}

Bytes ItemGraphics() {
    Bytes out;
    for (int i = 1; i <= kItemCount; i++) {
        const Bytes p = ItemPicture(i);
        out.insert(out.end(), p.begin(), p.end());
    }
    const Bytes animated = AnimatedItemPictures();
    out.insert(out.end(), animated.begin(), animated.end());
    return out;
}

// ---- Magic -----------------------------------------------------------------

}  // namespace

// The spells that exist (the spell handler table's non-null slots) with
// their records: the combat spells may be cast only in a battle (location
// bit 5); the spells that act on the party outside combat on maps of
// environment 0 and 1 (maps 300-302 have 1, 0 and 0). Target types: 1 one
// member, 2 a party row, 4 the party, 8 one monster, 16 a monster row, 32
// all monsters, 128 the spell's own selector, 0 none.
const DemoSpell kDemoSpells[kDemoSpellCount] = {
    // class 0
    {0, 1, true, 3, 1, 8},     {0, 4, true, 4, 1, 1},     {0, 5, true, 6, 2, 32},   {0, 6, true, 5, 2, 8},
    {0, 7, true, 9, 4, 16},    {0, 8, true, 14, 6, 32},   {0, 9, false, 4, 1, 1},   {0, 10, true, 7, 3, 8},
    {0, 11, true, 12, 5, 16},  {0, 12, true, 18, 8, 32},  {0, 13, true, 8, 4, 4},   {0, 14, true, 10, 5, 128},
    {0, 15, true, 10, 5, 128}, {0, 17, false, 5, 2, 1},   {0, 18, false, 6, 3, 1},  {0, 19, false, 7, 3, 1},
    {0, 20, true, 11, 6, 8},   {0, 21, false, 5, 1, 0},  // Light: the spell teacher's for a level-1 caster
    // class 1
    {1, 1, false, 12, 4, 1},   {1, 2, false, 8, 3, 0},    {1, 3, false, 16, 6, 1},  {1, 4, true, 9, 4, 128},
    {1, 5, false, 10, 4, 1},   {1, 6, true, 15, 5, 0},    {1, 9, true, 14, 6, 16},  {1, 10, true, 8, 3, 8},
    {1, 11, false, 20, 8, 4},
    // class 2
    {2, 1, true, 4, 1, 8},     {2, 2, true, 6, 2, 8},     {2, 3, true, 10, 4, 16},  {2, 4, true, 16, 7, 32},
    {2, 5, true, 8, 3, 8},     {2, 6, true, 5, 2, 1},     {2, 7, false, 8, 3, 4},   {2, 8, true, 6, 2, 1},
    {2, 9, true, 10, 4, 2},    {2, 10, true, 16, 7, 4},
    // class 3
    {3, 1, true, 5, 1, 8},     {3, 2, true, 8, 3, 16},    {3, 3, true, 12, 5, 32},  {3, 4, true, 10, 4, 16},
    {3, 5, true, 18, 8, 32},   {3, 6, true, 15, 7, 32},   {3, 7, true, 9, 4, 128},  {3, 8, true, 14, 6, 128},
    {3, 9, true, 9, 4, 128},   {3, 10, true, 14, 6, 128}, {3, 11, true, 12, 5, 8},  {3, 12, true, 10, 5, 8},
    {3, 13, true, 6, 2, 0},    {3, 14, true, 25, 10, 8},  {3, 15, true, 8, 3, 128},
    // class 5
    {5, 1, true, 4, 1, 8},     {5, 2, true, 5, 2, 8},     {5, 3, true, 6, 3, 8},    {5, 4, true, 7, 3, 8},
};

const DemoSpell* FindDemoSpell(int cls, int number) {
    for (const DemoSpell& s : kDemoSpells)
        if (s.cls == cls && s.number == number) return &s;
    return nullptr;
}

namespace {

// SPELLDAT.DAT: 7 x 30 records of 5 bytes (castable locations, cost, learn
// level, target type, reserved); the places of missing spells stay 0.
Bytes SpellData() {
    Bytes out(kSpellDataSize, 0);
    for (const DemoSpell& s : kDemoSpells) {
        const size_t r = size_t(s.cls * 30 + s.number - 1) * 5;
        out[r + 0] = s.combat ? kCombatSpellLocations : kPartySpellLocations;
        out[r + 1] = s.cost;
        out[r + 2] = s.learn_level;
        out[r + 3] = s.target;
    }
    return out;
}

// ---- Characters --------------------------------------------------------------

struct CharacterTraits {
    uint8_t type, sex, race, cls, spell_classes, level, languages, figure, portrait;
    uint16_t event_set0, event_set1, gold, food, life, spell_points;
    const char* names[3];
    uint32_t known[7];    // known-spell mask of each class (bit n: spell n)
    uint16_t strength[7]; // the strength of every known spell of the class
    std::vector<std::pair<int, Bytes>> slots;  // slot 1-33 and its packet
    uint16_t close_skill = 20;                 // close-range attack, percent to hit
    uint16_t damage = 3;                       // done with every blow, before the weapon's
};

Bytes Packet(int item, int quantity) {
    const Item& it = kItems[item - 1];
    Bytes p(6, 0);
    p[0] = uint8_t(quantity);
    p[1] = it.charges;
    p[3] = it.packet_flags;
    Put16(p, 4, uint16_t(item));
    return p;
}

Bytes Character(const CharacterTraits& s) {
    Bytes r(kCharacterSize, 0);
    r[0] = s.type;
    r[1] = s.sex;
    r[2] = s.race;
    r[3] = s.cls;
    r[4] = s.spell_classes;
    r[5] = s.level;
    r[8] = s.languages;
    r[9] = s.figure;
    r[10] = s.portrait;
    r[17] = 1;  // attacks per round
    Put16(r, 18, s.event_set0);
    Put16(r, 20, s.event_set1);
    Put16(r, 24, s.gold);
    Put16(r, 26, s.food);
    Put16(r, 28, 0xFFFF);  // no NPC-off flag
    for (int a = 0; a < 9; a++) {
        Put16(r, 42 + 8 * a, uint16_t(30 + 3 * a));
        Put16(r, 44 + 8 * a, 100);
    }
    for (int k = 0; k < 4; k++) {
        Put16(r, 122 + 8 * k, uint16_t(k ? 20 + 5 * k : s.close_skill));
        Put16(r, 124 + 8 * k, 100);
    }
    Put16(r, 202, s.life);
    Put16(r, 204, s.life);
    Put16(r, 208, s.spell_points);
    Put16(r, 210, s.spell_points);
    Put16(r, 214, 2);   // protection
    Put16(r, 218, s.damage);
    Put16(r, 226, 10);  // levels per attack
    Put16(r, 228, 12);  // life points per level
    Put16(r, 230, 4);   // spell points per level
    Put16(r, 234, 3);   // training points per level
    for (int c = 0; c < 7; c++) Put32(r, 242 + 4 * c, s.known[c]);
    for (int l = 0; l < 3; l++) {
        const char* n = s.names[l];
        memcpy(&r[274 + 16 * l], n, strlen(n) < 16 ? strlen(n) : 16);
    }
    for (int c = 0; c < 7; c++)
        for (int sp = 1; sp <= 30; sp++)
            if (s.known[c] & (1u << sp)) Put16(r, 320 + 60 * c + 2 * sp, s.strength[c]);
    for (const auto& [slot, packet] : s.slots) memcpy(&r[736 + 6 * slot], packet.data(), 6);
    return r;
}

// ---- Combat ------------------------------------------------------------------

// Combat background b's palette: a map palette shifted by the background's
// number, and the night backgrounds (13, 17-19) darkened as the map's night.
Bytes CombatPalette(int b) {
    const Bytes day = MapPalette(2 + b % 9);
    return b == 13 || b >= 17 ? NightPalette(day) : day;
}

// The stone vault (background kDungeonCombatBackground): a wall of hewn
// blocks in mortar, darker toward the vault's top, over a floor of flags
// whose joints widen toward the viewer.
Bytes StoneVault() {
    Bytes out(size_t(kCombatBackgroundW) * kCombatBackgroundH, 0);
    constexpr int kFloor = 88, kCourse = 14;
    for (int y = 0; y < kCombatBackgroundH; y++)
        for (int x = 0; x < kCombatBackgroundW; x++) {
            uint8_t c;
            if (y < kFloor) {
                const int course = y / kCourse, shift = course % 2 ? 17 : 0;
                const bool mortar = y % kCourse == 0 || (x + shift) % 34 == 0;
                const int grain = int((uint32_t(x / 34 + 7 * course) * 2654435761u) >> 29);
                c = mortar ? Ramp(kStone, 2) : Ramp(kStone, 5 + y / 8 + grain);
            } else {
                // Rows of flags ever deeper toward the viewer; their side
                // joints run to a point above the middle of the wall.
                const int d = y - kFloor, row = d * d / 160;
                const int across = 180 * 40 + (x - 180) * 40 * 40 / (40 + d);
                const bool joint = row != (d - 1) * (d - 1) / 160 || across % (30 * 40) < 40;
                c = joint ? Ramp(kStone, 4) : Ramp(kStone, 8 + (row + across / 1200) % 5 + d / 12);
            }
            out[size_t(y) * kCombatBackgroundW + x] = c;
        }
    return out;
}

// Combat background b (360 x 192): a sky fading down to the horizon, hills
// whose outline depends on the number, and the ground in bands that widen
// toward the viewer, all in the map palette's ramps; the stone vault for
// the 3D map.
Bytes CombatBackground(int b) {
    if (b == kDungeonCombatBackground) return StoneVault();
    Bytes out(size_t(kCombatBackgroundW) * kCombatBackgroundH, 0);
    const int horizon = 70 + (b * 7) % 30;
    const int ground = b % 3 == 0 ? kStone : b % 3 == 1 ? kGreen : kBrown;
    for (int y = 0; y < kCombatBackgroundH; y++)
        for (int x = 0; x < kCombatBackgroundW; x++) {
            const int hill = horizon - 12 - int(10 * std::sin((x + b * 37) / (23.0 + b)));
            uint8_t c;
            if (y < hill) c = Ramp(kWater, 31 - y * 20 / (hill > 0 ? hill : 1));
            else if (y < horizon) c = Ramp(ground, 6 + (x / 9 + b) % 5);
            else c = Ramp(ground, 10 + ((y - horizon) * (y - horizon) / 90 + x / 40) % 14);
            out[size_t(y) * kCombatBackgroundW + x] = c;
        }
    return out;
}

// A monster group: 18 words, the monster character of each square 0-17.
Bytes MonsterGroup(std::initializer_list<std::pair<int, uint16_t>> squares) {
    Bytes g(36, 0);
    for (const auto& [square, character] : squares) Put16(g, size_t(2 * square), character);
    return g;
}

// A monster character: the record, then what the combat view shows of it
// (kMonsterDisplays[monster - 1]).
Bytes MonsterCharacter(const CharacterTraits& traits, int monster, uint8_t strategy, uint8_t courage, uint16_t speed,
                       uint16_t experience) {
    const DemoMonsterDisplay& d = kMonsterDisplays[monster - 1];
    Bytes r = Character(traits);
    r[12] = strategy;
    r[13] = d.display_kind;
    r[14] = d.flags;
    r[15] = courage;
    Put16(r, 32, experience);
    Put16(r, 42 + 8 * 3, speed);
    r.resize(kMonsterSize, 0);
    r[940] = d.graphics;
    r[941] = d.ping_pong;
    for (size_t a = 0; a < 8; a++) {
        for (size_t k = 0; k < 4; k++) r[944 + 32 * a + k] = d.lists[a][k];
        r[1200 + a] = d.lengths[a];
    }
    Put16(r, 1208, uint16_t(d.y_level));
    Put16(r, 1210, d.size_x);
    Put16(r, 1212, d.size_y);
    return r;
}

// A tactical icon: the 32 x 48 pixels alone (the tactical window draws the
// block as it is), a figure in the character's colour from row kFigureTop
// down.
Bytes TacticalIcon(uint8_t cloth) {
    Bytes out;
    for (int y = 0; y < kTacticalIconH; y++)
        for (int x = 0; x < kTacticalIconW; x++) {
            const int dx = x - kTacticalIconW / 2, dy = y - (kFigureTop + 5);
            const bool head = dx * dx + dy * dy <= 25;
            const bool body = y > kFigureTop + 10 && y < 46 && dx > -7 && dx < 7;
            out.push_back(head ? kLight + 2 : body ? cloth : 0);
        }
    return out;
}

// ---- Events and texts --------------------------------------------------------

Bytes EventBlock(uint8_t type, uint8_t b1, uint8_t b5, uint16_t next) {
    Bytes b(12, 0);
    b[0] = type;
    b[1] = b1;
    b[5] = b5;
    Put16(b, 8, 0xFFFF);
    Put16(b, 10, next);
    return b;
}
constexpr uint8_t kTextEvent = 4, kSignalEvent = 15, kAskSurrenderEvent = 28;
// A block's next word that ends its chain; the Query event's type.
constexpr uint16_t kChainEnd = 0xFFFF;
constexpr uint8_t kQueryBlock = 12;

// ---- Answered actions ----------------------------------------------------------

constexpr uint8_t kActionEvent = 14, kOffsetEvent = 25, kExecuteEvent = 20;
constexpr uint8_t kNewGameAction = 55, kSignalAction = 57;

// A block with bytes 1 to 5 and word 6 (word 8 unused).
Bytes FullBlock(uint8_t type, std::initializer_list<uint8_t> bytes, uint16_t word6, uint16_t next) {
    Bytes b = EventBlock(type, 0, 0, next);
    size_t at = 1;
    for (uint8_t v : bytes) b[at++] = v;
    Put16(b, 6, word6);
    return b;
}

// A global set: chain 0 a Text event of text 0, chain 1 the Action event
// (`action`, value `value`, sub-value `sub_value`; 32000 and 255 any)
// followed by `answer`, blocks 2 on, each leading to the next.
Bytes ActionChainSet(uint8_t action, uint16_t value, uint8_t sub_value, std::vector<Bytes> answer) {
    Bytes out;
    Add16(out, 2);
    Add16(out, 0);
    Add16(out, 0);
    Add16(out, 1);
    std::vector<Bytes> blocks = {EventBlock(kTextEvent, 1, 0, 0xFFFF),
                                 FullBlock(kActionEvent, {action, 0xFF, sub_value}, value, 2)};
    for (size_t i = 0; i < answer.size(); i++) {
        Put16(answer[i], 10, uint16_t(i + 1 < answer.size() ? 3 + i : 0xFFFF));
        blocks.push_back(answer[i]);
    }
    for (const Bytes& b : blocks) out.insert(out.end(), b.begin(), b.end());
    return out;
}

// Global set 1 or 2: the Action chain answers with a message window of
// text 1.
Bytes AnsweringEventSet(uint8_t action, uint16_t value, uint8_t sub_value) {
    return ActionChainSet(action, value, sub_value, {EventBlock(kTextEvent, 1, 1, 0xFFFF)});
}

Bytes ChainSet(const std::vector<std::vector<Bytes>>& chains);

// Global set 3: chain 0 a Text event of text 0; chain 1 takes a cast of the
// warded spell: a message window of text 1, then an Execute event (mode 1)
// that refuses the cast; chains 2 and 3 carry a cast of the wand's and of
// the scroll's spell out (Execute, mode 0) and, when it took place, say so
// with text 2.
Bytes WardingEventSet() {
    const auto cast = [](uint8_t cls, uint8_t number) {
        return FullBlock(kActionEvent, {kCastAction, 0xFF, number}, cls, 0);
    };
    const auto healed = [&](uint8_t cls, uint8_t number) {
        return std::vector<Bytes>{cast(cls, number), EventBlock(kExecuteEvent, 0, 0, 0), EventBlock(kTextEvent, 1, 2, 0)};
    };
    return ChainSet({{EventBlock(kTextEvent, 1, 0, 0)},
                     {cast(kWardedSpellClass, kWardedSpellNumber), EventBlock(kTextEvent, 1, 1, 0),
                      EventBlock(kExecuteEvent, 1, 0, 0)},
                     healed(kWandSpellClass, kWandSpellNumber), healed(kScrollSpellClass, kScrollSpellNumber)});
}

// An event set of `chains` chains, each a single Text event (message window)
// showing text c of the set's texts.
Bytes EventSet(int chains) {
    Bytes out;
    Add16(out, uint16_t(chains));
    Add16(out, 0);
    for (int c = 0; c < chains; c++) Add16(out, uint16_t(c));
    for (int c = 0; c < chains; c++) {
        const Bytes b = EventBlock(kTextEvent, 1, uint8_t(c), 0xFFFF);
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

// A text block: count, lengths, then the texts, each with its zero byte.
Bytes TextBlock(const std::vector<std::string>& texts) {
    Bytes out;
    Add16(out, uint16_t(texts.size()));
    for (const std::string& t : texts) Add16(out, uint16_t(t.size() + 1));
    for (const std::string& t : texts) {
        out.insert(out.end(), t.begin(), t.end());
        out.push_back(0);
    }
    return out;
}

const std::vector<std::string> kEventTexts[6] = {
    {},
    {"The air smells of rain and woodsmoke."},
    {"The item glows faintly for a moment."},
    {"A tingle of magic runs through your fingers.", kWardedSpellText, kHealingSpellText},
    {"Tamsin hums an old marching song."},
    {"Tamsin checks the straps of her pack."},
};

// WORDLIS0 sub-file i (1 to 3): 500 x i entries of 21 bytes; list i - 1
// supplies word numbers 500 (i - 1) to 500 i - 1.
Bytes WordList(int i) {
    static const std::pair<int, const char*> kWords[] = {
        {0, "Velmor"}, {1, "Tamsin"}, {2, "Brannock"}, {3, "Ostra"}, {4, "village"}, {5, "well"},
        {6, "pond"}, {7, "sign"}, {8, "house"}, {9, "path"}, {10, "ford"}, {17, "torch"}, {18, "herb"},
        {500, "magic"}, {501, "forest"}, {502, "ring"}, {503, "sword"}, {517, "trade"},
        {1000, "north"}, {1001, "south"}, {1017, "torch"}, {1018, "curse"},
    };
    Bytes out(size_t(500) * i * 21, 0);
    for (const auto& [n, w] : kWords)
        if (n >= 500 * (i - 1) && n < 500 * i) memcpy(&out[size_t(n) * 21], w, strlen(w));
    return out;
}

// ---- The first map -------------------------------------------------------------

constexpr int kMapW = 48, kMapH = 84;

Bytes Square(int overlay, int underlay) {
    return {uint8_t(overlay >> 4), uint8_t(((overlay & 15) << 4) | (underlay >> 8)), uint8_t(underlay)};
}

// Three more NPCs of map 300 (records 2 to 4, new variant), so that it
// holds every movement type: a pack of wolves wanders its pen (type 1,
// a monster group growling with sound set 4), Tobin chases the party from
// inside his pen (type 3, sound set 1 for his alert and steps) and Hesk
// paces the lane by her own step (type 4). The pens' gates hold movement class 1, which
// the wolves and Tobin have and the party on foot has not.
void AddVillageNpcRecords(Bytes& m) {
    struct Villager {
        uint8_t character, sound_set, graphics, kind_and_class, type;
    } const villagers[] = {{3, 4, 3, 2 | 0x40, 1}, {4, 1, 1, 1 | 0x40, 3}, {5, 0, 2, 1, 4}};
    for (int i = 0; i < 3; i++) {
        const size_t r = 10 + 10 * size_t(2 + i);
        m[r] = villagers[i].character;
        m[r + 1] = villagers[i].sound_set;
        Put16(m, r + 2, 0xFFFF);
        Put16(m, r + 4, villagers[i].graphics);
        m[r + 6] = villagers[i].kind_and_class;
        m[r + 7] = villagers[i].type;
    }
}

// Their entries of the position section, in record order: the two start
// squares inside the pens and a looping route along the lane x = 26-33 of
// row 46.
void AddVillageNpcPositions(Bytes& m) {
    m.insert(m.end(), {uint8_t(kWolfStartX), uint8_t(kWolfStartY)});
    m.insert(m.end(), {uint8_t(kChaserStartX), uint8_t(kChaserStartY)});
    for (int s = 0; s < 1152; s++) {
        const int k = (s / 6) % 14;
        m.insert(m.end(), {uint8_t(26 + (k < 7 ? k : 13 - k)), uint8_t(kLaneY)});
    }
}

// ---- Corwen, a person to talk to (demo_data.h) ------------------------------------

constexpr uint8_t kTextEventKindArea = 0, kTextEventKindTopic = 11, kEndDialogueEvent = 22;
constexpr uint8_t kGreetingAction = 6, kTopicAction = 8;

// Record 5 of map 300 and, after the other records' positions, his square.
void AddCorwenRecord(Bytes& m) {
    const size_t r = 10 + 10 * size_t(kCorwenSlot);
    m[r] = uint8_t(kCorwenCharacter);
    Put16(m, r + 2, 0xFFFF);  // no chain
    Put16(m, r + 4, kCorwenFigure);
    m[r + 6] = 0;  // a party character, movement class 0
    m[r + 7] = 2;  // stands
}
void AddCorwenPosition(Bytes& m) { m.insert(m.end(), {uint8_t(kCorwenX), uint8_t(kCorwenY)}); }

// Texts 6: the FAQ answer (text 0, sub-block 0), the greeting, the topics.
Bytes CorwenGreetingTexts() {
    static_assert(kCorwenWelcomeBackText == 3);
    return TextBlock({std::string("{BLOK000}") + kCorwenTexts[0][0], kCorwenTexts[0][1],
                      std::string(kCorwenTexts[0][2]) + "{BLOK010}The road north{BLOK011}The weather{BLOK012}Goodbye for now",
                      kCorwenWelcomeBack});
}
// Texts 7: the topics' answers, then the labels of the standard entries
// he offers once asked about "pond" (text 3, his own entries).
Bytes CorwenAnswerTexts() {
    std::vector<std::string> t(kCorwenTexts[1], kCorwenTexts[1] + 3);
    // Speaking of the ford makes it a word to ask him about.
    t[0] += "{WORDford}";
    t.push_back(kCorwenEntryLabels);
    std::string many = kCorwenManyTopicsLead;
    for (int k = 0; k < kCorwenManyTopicCount; k++)
        many += "{BLOK0" + std::to_string(10 + k) + "}" + kCorwenManyTopics[k];
    static_assert(kCorwenManyTopicsText == 4 && Corwen_topic_answer_text(2) == 5);
    t.push_back(many);
    t.push_back(kCorwenTopicAnswers[0]);
    static_assert(kCorwenPondAnswerText == 6 && kCorwenPathAnswerText == 7);
    t.push_back(kCorwenPondAnswer);
    t.push_back(kCorwenPathAnswer);
    static_assert(Corwen_topic_answer_text(3) == 8);
    for (int k = 1; k < kCorwenTopicAnswerCount; k++) t.push_back(kCorwenTopicAnswers[k]);
    static_assert(kCorwenFordAnswerText == 7 + kCorwenTopicAnswerCount && kCorwenLeavingText == kCorwenFordAnswerText + 4);
    for (const char* w : kCorwenWordTexts) t.push_back(w);
    return TextBlock(t);
}

// Set 6: chain 0 answers the greeting: text 1 in the text area (text 3
// when the dialogue log holds a greeting of his already), then text 2 as
// the topic text.
Bytes CorwenGreetingSet() {
    constexpr uint8_t kQueryEvent = 12, kQueryDialogueLog = 34;
    Bytes out;
    Add16(out, 1);
    Add16(out, 0);
    Add16(out, 0);
    Bytes logged = FullBlock(kQueryEvent, {kQueryDialogueLog, 0, 0, 0, 0}, 0, 2);
    Put16(logged, 8, 4);
    for (const Bytes& b : {FullBlock(kActionEvent, {kGreetingAction, 0xFF, 0xFF}, 32000, 1), logged,
                           FullBlock(kTextEvent, {kTextEventKindArea, 0, 0, 0, uint8_t(kCorwenWelcomeBackText)}, 0, 3),
                           FullBlock(kTextEvent, {kTextEventKindTopic, 0, 0, 0, uint8_t(kCorwenTopicText)}, 0, 0xFFFF),
                           FullBlock(kTextEvent, {kTextEventKindArea, 0, 0, 0, uint8_t(kCorwenGreetingText)}, 0, 3)})
        out.insert(out.end(), b.begin(), b.end());
    return out;
}
// ---- Corwen answers the standard entries (demo_data.h) -----------------------------

constexpr uint8_t kWordAction = 0, kItemAction = 1, kJoinAction = 4, kLeaveAction = 5, kEndAction = 7;

// Chains of set 7 answering the word "pond" (his answer in the text area,
// then his topics become his own standard entries, join and leave among
// them), the torch (carried out: he takes it), the join and the leave and
// the end (which then takes place as usual). The join and the leave ask
// first whether he is in the party: only what can be done is carried out,
// and he says what he does or why not (a join that a full party refuses
// ends at the Execute, after the game's own word for a full party).
std::vector<std::vector<Bytes>> CorwenEntryChains() {
    const auto action = [](uint8_t type, uint16_t value) { return FullBlock(kActionEvent, {type, 0xFF, 0xFF}, value, 0); };
    const auto say = [](uint16_t text, uint16_t next = 0) {
        return FullBlock(kTextEvent, {kTextEventKindArea, 0, 0, 0, uint8_t(text)}, 0, next);
    };
    const Bytes carry_out = EventBlock(kExecuteEvent, 0, 0, 0);
    // Holds when he is in the party; else on at block `otherwise` of the chain.
    const auto in_party = [](uint16_t otherwise) {
        constexpr uint8_t kQueryEvent = 12, kQueryInParty = 5;
        Bytes b = FullBlock(kQueryEvent, {kQueryInParty, 0, 0, 0, 0}, kCorwenCharacter, 0);
        Put16(b, 8, otherwise);
        return b;
    };
    constexpr uint8_t kTopicWithEntries = 12;
    return {{action(kWordAction, kCorwenWord), say(kCorwenPondAnswerText),
             FullBlock(kTextEvent, {kTopicWithEntries, 0, 0, 0, uint8_t(kCorwenEntryLabelText)}, 0, 0)},
            {action(kItemAction, kCorwenItem), carry_out},
            {action(kJoinAction, 32000), in_party(3), say(kCorwenAlreadyJoinedText, kChainEnd), carry_out,
             say(kCorwenJoinedText)},
            {action(kLeaveAction, 32000), in_party(4), say(kCorwenLeavingText),
             EventBlock(kExecuteEvent, 0, 0, kChainEnd), say(kCorwenNotJoinedText)},
            {action(kEndAction, 32000)},
            // "path": his answer, then his twenty topics.
            {action(kWordAction, kCorwenManyTopicsWord), say(kCorwenPathAnswerText),
             FullBlock(kTextEvent, {kTextEventKindTopic, 0, 0, 0, uint8_t(kCorwenManyTopicsText)}, 0, 0)},
            {action(kWordAction, kCorwenFordWord), say(kCorwenFordAnswerText)}};
}

// Chains answering the twenty topics of "path", each with its own text;
// the farewell, the last, then ends the conversation as in his first list.
std::vector<std::vector<Bytes>> CorwenManyTopicChains() {
    std::vector<std::vector<Bytes>> chains;
    for (int k = 0; k < kCorwenManyTopicCount; k++) {
        chains.push_back({FullBlock(kActionEvent, {kTopicAction, 0xFF, uint8_t(10 + k)}, kCorwenManyTopicsText, 0),
                          FullBlock(kTextEvent, {kTextEventKindArea, 0, 0, 0, uint8_t(Corwen_topic_answer_text(k))}, 0, 0)});
        if (k == kCorwenManyTopicCount - 1) chains.back().push_back(EventBlock(kEndDialogueEvent, 0, 0, 0));
    }
    return chains;
}

// An event set of the chains, each chain's blocks leading to the next and
// the last ending it (the blocks' own next words are replaced, but for
// kChainEnd, which ends the chain there). A Query block's word 8 (the
// block taken when it fails) counts from its chain's first block.
Bytes ChainSet(const std::vector<std::vector<Bytes>>& chains) {
    Bytes out;
    Add16(out, uint16_t(chains.size()));
    Add16(out, 0);
    uint16_t first = 0;
    for (const auto& c : chains) {
        Add16(out, first);
        first = uint16_t(first + c.size());
    }
    first = 0;
    for (const auto& c : chains) {
        for (size_t i = 0; i < c.size(); i++) {
            Bytes b = c[i];
            const bool ends = i + 1 == c.size() || (b[10] | b[11] << 8) == kChainEnd;
            Put16(b, 10, ends ? kChainEnd : uint16_t(first + i + 1));
            if (b[0] == kQueryBlock && (b[8] | b[9] << 8) != 0xFFFF) Put16(b, 8, uint16_t(first + (b[8] | b[9] << 8)));
            out.insert(out.end(), b.begin(), b.end());
        }
        first = uint16_t(first + c.size());
    }
    return out;
}

// ---- Global set 2: the signal and the remedies (demo_data.h) -------------------------

// Chain 0 a Text event of text 0, chain 1 the answer to the signal (a
// message window of text 1), then the remedies' Action chains for the use
// of an item (action 46): the draught heals the member whose inventory is
// open (Datachange target 6), the salve the member it was used on (the
// text-command character, target 7), each adding its life points (capped
// at the maximum) and then saying so in a message window. No chain sets
// the no-default bit, so the item is used up afterwards as before.
Bytes ItemEventSet() {
    constexpr uint8_t kDatachangeEvent = 8, kLifePoints = 2, kAdd = 4, kInventoryMember = 6, kTextCharacter = 7;
    constexpr uint8_t kUseItemAction = 46;
    const auto remedy = [](uint16_t item, uint8_t target, uint16_t amount, uint16_t text) {
        Bytes heal = FullBlock(kDatachangeEvent, {kLifePoints, kAdd, target, 0, 0}, 0, 0);
        Put16(heal, 8, amount);
        return std::vector<Bytes>{FullBlock(kActionEvent, {kUseItemAction, 0xFF, 0xFF}, item, 0), heal,
                                  EventBlock(kTextEvent, 1, uint8_t(text), 0)};
    };
    return ChainSet({{EventBlock(kTextEvent, 1, 0, 0)},
                     {FullBlock(kActionEvent, {kSignalAction, 0xFF, 0}, kSignalNumber, 0), EventBlock(kTextEvent, 1, 1, 0)},
                     remedy(kDraughtItem, kInventoryMember, kDraughtLifePoints, kDraughtText),
                     remedy(kSalveItem, kTextCharacter, kSalveLifePoints, kSalveText)});
}

// ---- The people who talk (demo_data.h kVillagers) ------------------------------------

// A villager's event set: the greeting answered with text 0 in the text area.
Bytes VillagerGreetingSet() {
    return ChainSet({{FullBlock(kActionEvent, {kGreetingAction, 0xFF, 0xFF}, 32000, 0),
                      FullBlock(kTextEvent, {kTextEventKindArea, 0, 0, 0, 0}, 0, 0)}});
}
// Puts the villagers' sets (texts) at their numbers into the list of
// EVNTSET0 (EVNTTXT0) sub-files, sub-file n at n - 1.
void AddVillagerSets(std::vector<Bytes>& sets) {
    for (const DemoVillager& v : kVillagers) {
        if (sets.size() < v.set) sets.resize(v.set);
        sets[v.set - 1u] = VillagerGreetingSet();
    }
}
void AddVillagerTexts(std::vector<Bytes>& texts) {
    for (const DemoVillager& v : kVillagers) {
        if (texts.size() < v.set) texts.resize(v.set);
        texts[v.set - 1u] = TextBlock({v.greeting});
    }
}
// NPCCHAR0: the villagers' records, character n at n - 1.
std::vector<Bytes> VillagerCharacters() {
    std::vector<Bytes> out;
    for (const DemoVillager& v : kVillagers) {
        // Brannock and Ostra keep their classes, levels, gold and life.
        const bool brannock = v.character == 1, ostra = v.character == 2;
        CharacterTraits c{1, uint8_t(ostra || v.character == 3 || v.character == 5), 0, uint8_t(ostra ? 2 : 1), 0,
                          uint8_t(brannock ? 3 : 2), 0x01, 0, v.portrait, v.set, 0, uint16_t(brannock ? 20 : 10), 0,
                          uint16_t(brannock ? 40 : 25), 0, {v.name, v.name, v.name}, {}, {}, {}};
        if (out.size() < v.character) out.resize(v.character);
        out[v.character - 1u] = Character(c);
    }
    return out;
}
// The villagers' portraits, after the four of the party and Brannock.
void AddVillagerPortraits(std::vector<Bytes>& portraits) {
    static const std::pair<uint8_t, uint8_t> kColours[] = {
        {kGrey + 6, kBlue + 2}, {kBlack + 2, kGrey + 4}, {kEarth + 2, kGold + 4}, {kGold + 2, kEarth + 6}, {kGrey + 1, kLight + 2}};
    size_t k = 0;
    for (const DemoVillager& v : kVillagers) {
        if (v.portrait <= portraits.size()) continue;
        portraits.resize(v.portrait);
        portraits[v.portrait - 1u] = Portrait(kColours[k % std::size(kColours)].first, kColours[k % std::size(kColours)].second);
        k++;
    }
}

// Set 7: chain k answers topic 10 + k of text 2 with text k; the third
// then ends the conversation. The chains after them answer the standard
// entries and "path" (CorwenEntryChains), then the twenty topics that
// "path" brings (CorwenManyTopicChains).
Bytes CorwenAnswerSet() {
    std::vector<std::vector<Bytes>> chains;
    for (uint8_t k = 0; k < 3; k++) {
        chains.push_back({FullBlock(kActionEvent, {kTopicAction, 0xFF, uint8_t(10 + k)}, kCorwenTopicText, 0),
                          FullBlock(kTextEvent, {kTextEventKindArea, 0, 0, 0, k}, 0, 0)});
        if (k == 2) chains.back().push_back(EventBlock(kEndDialogueEvent, 0, 0, 0));
    }
    for (auto& c : CorwenEntryChains()) chains.push_back(std::move(c));
    for (auto& c : CorwenManyTopicChains()) chains.push_back(std::move(c));
    return ChainSet(chains);
}

// ---- Map 300's squares told once a visit (demo_data.h) ----------------------------

constexpr uint8_t kMapExitEvent = 1, kChangeIconEvent = 9;
// A square stepped on (Normal) runs its chain again at every time step of
// the clock while the party stands there. A chain that shows a window on
// such a square ends in one of these blocks (after the other blocks of the
// map but the door's way, DoorWayBlocks), which give the chain's own square
// other trigger modes on the temporary modification list: until the map is
// left, standing there shows nothing more, and the pop-up menu reads the
// text again (Examine) or asks again (Touch).
constexpr uint16_t kVisitFirstBlock = 75;
constexpr uint16_t kThenExamine = kVisitFirstBlock, kThenTouch = kVisitFirstBlock + 1,
                   kThenNothing = kVisitFirstBlock + 2;
std::vector<Bytes> VisitBlocks() {
    std::vector<Bytes> out;
    for (const uint16_t modes : {1u << 1, 1u << 2, 0u}) {
        constexpr uint8_t kRelative = 1, kTriggerModes = 10;
        Bytes b = FullBlock(kChangeIconEvent, {0, 0, kRelative, kTriggerModes, 0}, modes, 0xFFFF);
        Put16(b, 8, 0);  // this map
        out.push_back(b);
    }
    return out;
}

// The locked door's way through, after the visit blocks: once the door is
// open (the Door event's success, now or from its bit before), its hedge
// square becomes an archway for good (overlay, permanent list), which the
// party walks through to the house beyond the hedge. A lock screen left
// without opening it changes nothing.
constexpr uint16_t kDoorWayFirstBlock = kVisitFirstBlock + 3;
std::vector<Bytes> DoorWayBlocks() {
    constexpr uint8_t kQueryEvent = 12, kQueryPreviousSucceeded = 9, kPermanent = 2, kOverlay = 1;
    const Bytes opened = FullBlock(kQueryEvent, {kQueryPreviousSucceeded, 0, 0, 0, 0}, 0, kDoorWayFirstBlock + 1);
    Bytes arch = FullBlock(kChangeIconEvent, {uint8_t(kLockDoorX), uint8_t(kLockDoorY), kPermanent, kOverlay, 0},
                           kOpenDoorIcon, 0xFFFF);
    Put16(arch, 8, 0);  // this map
    return {opened, arch};
}

// ---- Map 300's event tour (demo_data.h) ------------------------------------------

constexpr uint16_t kTourFirstBlock = 5, kTourFirstChain = 4, kTourBlockCount = 6;
// The Offset, the forwarded text and the Signal, each a chain of its own.
constexpr uint16_t kActionsFirstBlock = 11, kActionsFirstChain = kTourFirstChain + kTourBlockCount;
static_assert(kChangedIcon == kIconTree && kOpenDoorIcon == kIconArch);

// The tour's blocks, each a chain of its own: the narration, Tamsin's
// words, the tree, the two exits, the hourly message.
std::vector<Bytes> TourBlocks() {
    Bytes narration = EventBlock(kTextEvent, 1, uint8_t(kNarrationText), kThenExamine);
    Bytes speech = EventBlock(kTextEvent, 2, uint8_t(kSpeechText), kThenExamine);
    speech[4] = uint8_t(kSpeaker);
    // The square north of the event's own (relative 0, -1), kept for good:
    // overlay (kind 1), on this map (map 0).
    Bytes tree = EventBlock(kChangeIconEvent, 0, 0, 0xFFFF);
    tree[2] = 0xFF, tree[3] = 1 | 2, tree[4] = 1;
    Put16(tree, 6, kChangedIcon);
    Put16(tree, 8, 0);
    auto exit_to = [](uint16_t map, int x, int y) {
        Bytes b = EventBlock(kMapExitEvent, uint8_t(x), 0, 0xFFFF);  // kind 0: to (x, y)
        b[2] = uint8_t(y), b[3] = 255;                                // the view direction kept
        Put16(b, 6, map);
        Put16(b, 8, 0);
        return b;
    };
    // Map 0: the party moves on this map, which is not entered again.
    return {narration, speech, tree, exit_to(0, kInnerExitToX, kInnerExitToY),
            exit_to(kClearingMap, kClearingX, kClearingY), EventBlock(kTextEvent, 6, uint8_t(kHourlyText), 0xFFFF)};
}

// Writes row y's event entries when the tour has squares on it.
bool AddTourRow(Bytes& m, int y) {
    struct Entry {
        int x;
        uint16_t mask, block;
    };
    std::vector<Entry> row;
    if (y == kTourY)
        row = {{kSpeechX, 1u << 0, kTourFirstBlock + 1}, {kChangeX, 1u << 0, kTourFirstBlock + 2},
               {kInnerExitX, 1u << 0, kTourFirstBlock + 3}};
    static_assert(kClearingExitY == kHourlyY);
    if (y == kClearingExitY)
        row = {{kClearingExitX, 1u << 0, kTourFirstBlock + 4}, {kHourlyX, 1u << 7, kTourFirstBlock + 5}};
    if (row.empty()) return false;
    Add16(m, uint16_t(row.size()));
    for (const Entry& e : row) Add16(m, uint16_t(e.x)), Add16(m, e.mask), Add16(m, e.block);
    return true;
}

// ---- Map 300's animation square (demo_data.h) -------------------------------------

constexpr uint8_t kSoundEvent = 17, kCreateTransportEvent = 19, kWipeEvent = 23, kPlayAnimationEvent = 24;
constexpr uint16_t kAnimFirstBlock = kActionsFirstBlock + 3, kAnimChain = kActionsFirstChain + 3;

// One chain: the animation at the square, fade out, fade in, the sample,
// the song once, the transport.
std::vector<Bytes> AnimBlocks() {
    const auto next = [](size_t i) { return uint16_t(kAnimFirstBlock + i + 1); };
    Bytes play = FullBlock(kPlayAnimationEvent, {uint8_t(kSquareAnimation), kSquareAnimationRepeats, 2,
                                                 kSquareAnimationMode, 0},
                           uint16_t(kSquareAnimationX), next(0));
    Put16(play, 8, uint16_t(kSquareAnimationY));
    return {play,
            FullBlock(kWipeEvent, {2, 0, 0, 0, 0}, 0, next(1)),
            FullBlock(kWipeEvent, {4, 0, 0, 0, 0}, 0, next(2)),
            FullBlock(kSoundEvent, {1, uint8_t(kAnimSample), 0, 0, 0}, 0, next(3)),
            FullBlock(kSoundEvent, {3, uint8_t(kAnimSong), 0, 0, 0}, 0, next(4)),
            FullBlock(kCreateTransportEvent, {uint8_t(kTransportX), uint8_t(kTransportY), kTransportKind, 0, 0}, 0,
                      kThenNothing)};
}

// Writes row y's event entries when the animation square is on it.
bool AddAnimRow(Bytes& m, int y) {
    if (y != kAnimSquareY) return false;
    Add16(m, 1);
    Add16(m, uint16_t(kAnimSquareX)), Add16(m, 1u << 0), Add16(m, kAnimFirstBlock);
    return true;
}

// ---- Map 300's riddle and number lock (demo_data.h) ---------------------------------

constexpr uint8_t kQueryEvent = 12, kModifyEvent = 13;
constexpr uint16_t kRiddleFirstBlock = kAnimFirstBlock + 6, kRiddleChain = kAnimChain + 1;
constexpr uint16_t kLockFirstBlock = kRiddleFirstBlock + 7, kLockChain = kRiddleChain + 1;
constexpr uint16_t kLockBlocks = 4;

// A Query of the type with word 6 (and byte 3, mode byte 2): next when it
// holds, word 8 when not.
Bytes Query(uint8_t type, uint8_t mode, uint16_t word6, uint16_t holds, uint16_t fails) {
    Bytes b = FullBlock(kQueryEvent, {type, mode, 0, 0, 0}, word6, holds);
    Put16(b, 8, fails);
    return b;
}

// Two chains: the riddle (blocks 0-6 from kRiddleFirstBlock), the lock
// (blocks 7-10: the riddle carved on the post, then the number).
std::vector<Bytes> RiddleBlocks() {
    constexpr uint8_t kQuest = 0, kQuestion = 31, kNumber = 43, kSet = 1, kAdd = 4, kEqual = 3;
    constexpr uint8_t kModifyQuest = 0, kModifyGold = 15;
    const auto at = [](uint16_t i) { return uint16_t(kRiddleFirstBlock + i); };
    // The riddle's texts end in a Touch for the rest of the visit, the lock's
    // (a Touch already) in nothing.
    const auto text = [](uint16_t n, uint16_t next) { return EventBlock(kTextEvent, 1, uint8_t(n), next); };
    return {Query(kQuest, 0, kRiddleQuestBit, at(5), at(1)),
            Query(kQuestion, 0, kRiddleText, at(2), at(6)),
            FullBlock(kModifyEvent, {kModifyGold, kAdd, 0, 0, 0}, kRiddleGold, at(3)),
            FullBlock(kModifyEvent, {kModifyQuest, kSet, 0, 0, 0}, kRiddleQuestBit, at(4)),
            text(kRiddlePaidText, kThenTouch),
            text(kRiddleSolvedText, kThenTouch),
            text(kRiddleWrongText, kThenTouch),
            text(kLockRiddleText, at(8)),
            Query(kNumber, kEqual, kLockCode, at(9), at(10)),
            text(kLockOpenText, 0xFFFF),
            text(kLockShutText, 0xFFFF)};
}

// Writes row y's event entries when the riddle's squares are on it.
bool AddRiddleRow(Bytes& m, int y) {
    static_assert(kRiddleY == kLockY);
    if (y != kRiddleY) return false;
    Add16(m, 2);
    Add16(m, uint16_t(kRiddleX)), Add16(m, 1u << 0), Add16(m, kRiddleFirstBlock);
    Add16(m, uint16_t(kLockX)), Add16(m, 1u << 2), Add16(m, kLockFirstBlock);  // Touch
    return true;
}

// ---- Map 300's script square (demo_data.h) ---------------------------------------

constexpr uint8_t kDoScriptEvent = 29;
constexpr uint16_t kScriptFirstBlock = kLockFirstBlock + kLockBlocks, kScriptSquareChain = kLockChain + 1;
static_assert(kScriptChain == kScriptSquareChain + 1);

// Two chains of one block each: the square's Do script, and the narration
// that the script's do_event_chain runs.
std::vector<Bytes> ScriptBlocks() {
    return {FullBlock(kDoScriptEvent, {0, 0, 0, 0, 0}, kScript, 0xFFFF),
            EventBlock(kTextEvent, 1, uint8_t(kScriptChainText), 0xFFFF)};
}

// Writes row y's event entries when the script square is on it.
bool AddScriptRow(Bytes& m, int y) {
    if (y != kScriptSquareY) return false;
    Add16(m, 1);
    Add16(m, uint16_t(kScriptSquareX)), Add16(m, 1u << 0), Add16(m, kScriptFirstBlock);
    return true;
}

// ---- Map 300's leave square (demo_data.h) ----------------------------------------

constexpr uint8_t kRemovePartyMemberEvent = 21, kModifyJoin = 5;
constexpr uint16_t kLeaveFirstBlock = kScriptFirstBlock + 2, kLeaveChain = kScriptChain + 1;

// One chain of two blocks: Corwen joins, then leaves with his goods.
std::vector<Bytes> LeaveBlocks() {
    return {FullBlock(kModifyEvent, {kModifyJoin, 0, 0, 0, 0}, kCorwenCharacter, kLeaveFirstBlock + 1),
            FullBlock(kRemovePartyMemberEvent, {uint8_t(kCorwenCharacter), 0, 0, 0, 0}, 0xFFFF, 0xFFFF)};
}

// Writes row y's event entries when the leave square is on it.
bool AddLeaveRow(Bytes& m, int y) {
    if (y != kLeaveSquareY) return false;
    Add16(m, 1);
    Add16(m, uint16_t(kLeaveSquareX)), Add16(m, 1u << 2), Add16(m, kLeaveFirstBlock);  // Touch
    return true;
}

// The chain of map 300 a block begins, for the chain table: the script's
// two, the leave square's.
uint16_t ScriptChainBlock(int chain) {
    if (chain == kScriptSquareChain) return kScriptFirstBlock;
    if (chain == kScriptChain) return kScriptFirstBlock + 1;
    if (chain == kLeaveChain) return kLeaveFirstBlock;
    return 0xFFFF;
}

// PICTURE0 14, the loot window's background (135 x 192, in the inventory's
// palette): goods spread on a brown cloth over the grass.
Canvas LootPicture() {
    Canvas c(135, 192);
    for (int y = 0; y < c.h; y++)
        for (int x = 0; x < c.w; x++) c.Set(x, y, Ramp(kGreen, 8 + (x * 7 + y * 3) % 5));
    c.Box(8, 10, 119, 176, Ramp(kBrown, 10));
    c.Frame(8, 10, 119, 176, Ramp(kBrown, 4));
    for (int y = 14; y < 182; y += 8) c.Box(10, y, 115, 1, Ramp(kBrown, 13));
    return c;
}

// ---- Map 300's squares of the party's goods (demo_data.h) --------------------------

constexpr uint8_t kDoorEvent = 2, kChestEvent = 3, kTrapEvent = 6, kChangeUsedItemEvent = 7, kDatachangeEvent = 8,
                  kSimpleChestEvent = 27;
// After the leave square's two blocks (LeaveBlocks) and its chain.
constexpr uint16_t kGoodsFirstBlock = kLeaveFirstBlock + 2, kGoodsFirstChain = kLeaveChain + 1;
// The first block of each square's chain, relative to kGoodsFirstBlock, in
// the order of kGoodsSquares: the stump's begins with its text, the last block.
constexpr uint16_t kGoodsChainStarts[] = {0, 5, 22, 9, 13, 17};
constexpr int kGoodsSquares[] = {kTrapX, kSpringX, kSimpleChestX, kDoorX, kChestX, kUseSquareX};
constexpr uint16_t kGoodsBlocks = 23;

// The icon that shows what row 78's square (x, y) holds, 0 for none.
int GoodsIcon(int x, int y) {
    if (y != kGoodsY) return 0;
    return x == kTrapX ? kIconSnare : x == kSpringX ? kIconSpring : x == kSimpleChestX ? kIconStump
           : x == kDoorX ? kIconGate : x == kChestX ? kIconBox : 0;
}

// A Datachange of the kind on every present member (target 1).
Bytes PartyDatachange(uint8_t kind, uint8_t mode, uint16_t index, uint16_t amount, uint16_t next) {
    Bytes b = FullBlock(kDatachangeEvent, {kind, mode, 1, 0, 0}, index, next);
    Put16(b, 8, amount);
    return b;
}

std::vector<Bytes> GoodsBlocks() {
    constexpr uint8_t kAttribute = 0, kLife = 2, kFill = 1, kSet = 3, kGold = 1, kResult = 9, kTriggerValue = 14;
    constexpr uint8_t kModifyChain = 1, kBitSet = 1;
    const auto at = [](uint16_t i) { return uint16_t(kGoodsFirstBlock + i); };
    const auto text = [](uint16_t n) { return EventBlock(kTextEvent, 1, uint8_t(n), 0xFFFF); };
    // The spring's, the door's and the chest's texts: nothing more this visit.
    const auto last_text = [](uint16_t n) { return EventBlock(kTextEvent, 1, uint8_t(n), kThenNothing); };
    // The chain of square k switched off for good (this map): it springs
    // once, where a Normal square runs again at every time step the party
    // stands on it.
    const auto switch_off = [](int k, uint16_t next) {
        return FullBlock(kModifyEvent, {kModifyChain, kBitSet, uint8_t(kGoodsFirstChain + k), 0, 0}, 0, next);
    };
    // Door and chest: no lock, the lock's and the open texts none (255), the failure
    // branch to the "shut" text; the chest empty, open at once and not kept
    // (byte 3 bits 0 and 1), so its screen closes on its first frame.
    const auto lock = [&](uint8_t type, uint16_t number, uint16_t first, uint8_t flags) {
        Bytes b = FullBlock(type, {0, 0, flags, 255, 255}, number, at(uint16_t(first + 1)));
        Put16(b, 8, at(uint16_t(first + 3)));
        return b;
    };
    Bytes trap = FullBlock(kTrapEvent, {12, 0xFF, 1, 0, 0}, kTrapDamage, at(2));
    Bytes chest = FullBlock(kSimpleChestEvent, {kGold, 0, 0, 0, 0}, 0, at(8));
    Put16(chest, 8, kSimpleChestGold);
    Bytes change = FullBlock(kChangeUsedItemEvent, {0, 0, 0, 0, 0}, kHerbItem, at(19));
    return {PartyDatachange(kAttribute, kSet, 5, 0, at(1)),
            trap,
            PartyDatachange(kAttribute, kSet, 5, kTrapAttribute, at(3)),
            switch_off(0, at(4)),
            text(kTrapText),
            PartyDatachange(kLife, kFill, 0, 0, at(6)),
            last_text(kSpringText),
            chest,
            switch_off(2, 0xFFFF),
            lock(kDoorEvent, kDoorNumber, 9, 0),
            Query(kResult, 0, 0, at(11), at(12)),
            last_text(kDoorOpenText),
            last_text(kDoorShutText),
            lock(kChestEvent, kChestNumber, 13, 3),
            Query(kResult, 0, 0, at(15), at(16)),
            last_text(kChestOpenText),
            last_text(kChestShutText),
            Query(kTriggerValue, 0, kTorchItem, at(18), at(20)),
            change,
            Query(kResult, 0, 0, at(21), at(20)),
            text(kNothingText),
            text(kHerbText),
            EventBlock(kTextEvent, 1, uint8_t(kStumpText), at(7))};
}

// Writes row y's event entries when the goods' squares are on it: Normal,
// the last one Use item.
bool AddGoodsRow(Bytes& m, int y) {
    if (y != kGoodsY) return false;
    Add16(m, uint16_t(std::size(kGoodsSquares)));
    for (size_t i = 0; i < std::size(kGoodsSquares); i++) {
        const bool use_item = kGoodsSquares[i] == kUseSquareX;
        Add16(m, uint16_t(kGoodsSquares[i])), Add16(m, use_item ? 1u << 4 : 1u << 0);
        Add16(m, uint16_t(kGoodsFirstBlock + kGoodsChainStarts[i]));
    }
    return true;
}

// The chain of map 300 a block begins, for the chain table: the goods' six.
uint16_t GoodsChainBlock(int chain) {
    const int i = chain - kGoodsFirstChain;
    if (i < 0 || size_t(i) >= std::size(kGoodsChainStarts)) return 0xFFFF;
    return uint16_t(kGoodsFirstBlock + kGoodsChainStarts[i]);
}

// ---- Map 300's places (demo_data.h) ----------------------------------------------

constexpr uint8_t kPlaceActionEvent = 11;
// After the goods' blocks (GoodsBlocks) and six chains.
constexpr uint16_t kPlaceFirstBlock = kGoodsFirstBlock + kGoodsBlocks, kPlaceFirstChain = kGoodsFirstChain + 6;
constexpr uint16_t kPlaceCount = uint16_t(std::size(kPlaces));

// The places' signs come last of the map's blocks, after the door's way.
constexpr uint16_t kPlaceSignFirstBlock = kDoorWayFirstBlock + 2;

// The block of place i's sign (in place order), 0xFFFF for a place without
// one.
constexpr uint16_t PlaceSignBlock(int i) {
    if (kPlaces[i].sign == 255) return 0xFFFF;
    uint16_t b = kPlaceSignFirstBlock;
    for (int k = 0; k < i; k++) b += kPlaces[k].sign != 255;
    return b;
}

// Where place i's chain starts: at its sign, else at its Place action.
constexpr uint16_t PlaceHeadBlock(int i) {
    return PlaceSignBlock(i) != 0xFFFF ? PlaceSignBlock(i) : uint16_t(kPlaceFirstBlock + i);
}

// One Place action block a place, each the end of a chain of its own.
std::vector<Bytes> PlaceBlocks() {
    std::vector<Bytes> out;
    for (const DemoPlace& pl : kPlaces) {
        Bytes b = FullBlock(kPlaceActionEvent, {pl.kind, pl.prompt, pl.question, pl.done, pl.parameter}, pl.price,
                            0xFFFF);
        Put16(b, 8, 0);  // no merchant
        out.push_back(b);
    }
    return out;
}

// The signs (from kPlaceSignFirstBlock), each leading to its place's block.
std::vector<Bytes> PlaceSignBlocks() {
    std::vector<Bytes> out;
    for (int i = 0; i < kPlaceCount; i++)
        if (kPlaces[i].sign != 255) out.push_back(EventBlock(kTextEvent, 1, kPlaces[i].sign, uint16_t(kPlaceFirstBlock + i)));
    return out;
}

// The places on event row y.
uint16_t PlacesOnRow(int y) {
    uint16_t n = 0;
    for (int i = 0; i < kPlaceCount; i++) n += Place_y(i) == y;
    return n;
}

// The places' event entries on row y: Touch on a door runs its place.
void AddPlaceEntries(Bytes& m, int y) {
    for (uint16_t i = 0; i < kPlaceCount; i++)
        if (Place_y(i) == y) Add16(m, uint16_t(Place_x(i))), Add16(m, 1u << 2), Add16(m, PlaceHeadBlock(i));
}

bool IsPlaceSquare(int x, int y) {
    for (int i = 0; i < kPlaceCount; i++)
        if (Place_x(i) == x && Place_y(i) == y) return true;
    return false;
}

// The first block of a place's chain, 0xFFFF for another chain.
uint16_t PlaceChainBlock(int chain) {
    if (chain >= kPlaceFirstChain && chain < kPlaceFirstChain + kPlaceCount)
        return PlaceHeadBlock(chain - kPlaceFirstChain);
    return 0xFFFF;
}

// ---- Map 300's locks (demo_data.h) --------------------------------------------------

// After the places' blocks and chains.
constexpr uint16_t kLocksFirstBlock = kPlaceFirstBlock + kPlaceCount, kLocksFirstChain = kPlaceFirstChain + kPlaceCount;
// The first block of each square's chain, relative to kLocksFirstBlock: the
// door, the locked chest (its trap's text block follows), the crate.
constexpr uint16_t kLocksChainStarts[] = {0, 1, 3};
// The door's and the chest's rows; the crate's entry stands on the path row
// with the places' (AddCrateEntry).
constexpr int kLocksSquareY[] = {kLockDoorY, kLockChestY};
constexpr int kLocksSquareX[] = {kLockDoorX, kLockChestX};
static_assert(kCrateY == kPlaceY);

std::vector<Bytes> LockBlocks() {
    const uint16_t trap = uint16_t(kLocksFirstBlock + 2);
    Bytes chest = FullBlock(kChestEvent, {uint8_t(kLockChestValue), uint8_t(kKeyItem), 0, uint8_t(kLockChestText),
                                          uint8_t(kLockChestOpenText)}, kLockChest, 0xFFFF);
    Put16(chest, 8, trap);
    return {FullBlock(kDoorEvent, {uint8_t(kLockDoorValue), uint8_t(kKeyItem), 0, uint8_t(kLockDoorText),
                                   uint8_t(kLockDoorOpenText)}, kLockDoorNumber, kDoorWayFirstBlock),
            chest, EventBlock(kTextEvent, 1, uint8_t(kLockTrapText), 0xFFFF),
            FullBlock(kChestEvent, {0, 0, 1, 255, uint8_t(kCrateText)}, kCrate, 0xFFFF)};
}

// The way down to the dungeon: one Map exit block (kind 0) after the locks',
// a chain of its own.
constexpr uint16_t kDungeonExitBlock = kLocksFirstBlock + 4;
constexpr uint16_t kDungeonExitChain = kLocksFirstChain + std::size(kLocksChainStarts);
Bytes DungeonExitBlock() {
    Bytes b = EventBlock(kMapExitEvent, uint8_t(kDungeonArrivalX), 0, 0xFFFF);
    b[2] = uint8_t(kDungeonArrivalY), b[3] = 3;  // facing west
    Put16(b, 6, kDungeonMap);
    Put16(b, 8, 0);
    return b;
}

// ---- Map 300's merchants (demo_data.h) -------------------------------------------------

// One Place action block each after the way down, each a chain of its own.
constexpr uint16_t kMerchantFirstBlock = kDungeonExitBlock + 1, kMerchantFirstChain = kDungeonExitChain + 1;
std::vector<Bytes> MerchantBlocks() {
    std::vector<Bytes> out;
    for (const auto& [kind, number, greeting] :
         {std::tuple{uint8_t(7), kMerchantNumber, uint8_t(kMerchantGreetingText)},
          std::tuple{uint8_t(9), kBuyingMerchantNumber, uint8_t(kBuyerGreetingText)}}) {
        Bytes b = FullBlock(kPlaceActionEvent, {kind, greeting, 255, 255, 0}, kMerchantPercentage, 0xFFFF);
        Put16(b, 8, number);
        out.push_back(b);
    }
    return out;
}

// Merchant i's entry (0 the kind-7 one, 1 the kind-9 one): Touch.
void AddMerchantEntry(Bytes& m, uint16_t i) {
    Add16(m, uint16_t(kMerchantX)), Add16(m, 1u << 2), Add16(m, uint16_t(kMerchantFirstBlock + i));
}

}  // namespace

std::vector<uint8_t> Merchant_stock(uint16_t n) {
    Bytes b(144, 0);
    const auto put = [&](int slot, uint16_t item, uint8_t quantity) {
        b[6 * (slot - 1)] = quantity;
        Put16(b, 6 * (slot - 1) + 4, item);
    };
    if (n == kMerchantNumber) {
        put(1, kHerbItem, 255);
        put(2, kTorchItem, uint8_t(kMerchantTorches));
    } else if (n == kBuyingMerchantNumber) {
        put(1, kWolfPeltItem, 1);
    }
    return b;
}

namespace {

// Writes row y's event entries when a lock's square is on it (Touch).
bool AddLocksRow(Bytes& m, int y) {
    for (size_t i = 0; i < std::size(kLocksSquareY); i++) {
        if (kLocksSquareY[i] != y) continue;
        Add16(m, 1);
        Add16(m, uint16_t(kLocksSquareX[i])), Add16(m, 1u << 2), Add16(m, uint16_t(kLocksFirstBlock + kLocksChainStarts[i]));
        return true;
    }
    return false;
}

void AddCrateEntry(Bytes& m) {
    Add16(m, uint16_t(kCrateX)), Add16(m, 1u << 2), Add16(m, uint16_t(kLocksFirstBlock + kLocksChainStarts[2]));
}

uint16_t LocksChainBlock(int chain) {
    if (chain >= kLocksFirstChain && size_t(chain - kLocksFirstChain) < std::size(kLocksChainStarts))
        return uint16_t(kLocksFirstBlock + kLocksChainStarts[chain - kLocksFirstChain]);
    return 0xFFFF;
}

// CHESTDT0: the locked chest (a lock pick stack, the bone charm, herbs and
// gold), the crate (one herb), the goods' chest (empty).
std::vector<Bytes> DemoChests() {
    const auto chest = [](std::vector<std::pair<uint16_t, uint8_t>> items, uint16_t gold, uint16_t food) {
        Bytes b(148, 0);
        for (size_t i = 0; i < items.size(); i++) {
            b[6 * i] = items[i].second;
            Put16(b, 6 * i + 4, items[i].first);
        }
        Put16(b, 144, gold);
        Put16(b, 146, food);
        return b;
    };
    static_assert(kLockChest == 1 && kCrate == 2 && kChestNumber == 3);
    return {chest({{kLockPickItem, 3}, {kCharmItem, 1}, {kHerbItem, 4}}, kChestGold, 0),
            chest({{kHerbItem, 1}}, 0, 0), chest({}, 0, 0)};
}

// PICTURE0 11-13 and 18 (135 x 192, in the inventory's palette): a chest
// open and empty, open and filled, shut with its lock; a door with its lock.
Canvas ChestPicture(int kind) {
    Canvas c(135, 192);
    for (int y = 0; y < c.h; y++)
        for (int x = 0; x < c.w; x++) c.Set(x, y, Ramp(kGrey, 10 + (x / 9 + y / 7) % 3));
    if (kind == 3) {  // the door: planks, iron bands
        c.Box(22, 20, 91, 160, Ramp(kBrown, 8));
        for (int x = 22; x < 113; x += 13) c.Box(x, 20, 1, 160, Ramp(kBrown, 13));
        c.Box(22, 40, 91, 4, Ramp(kGrey, 4));
        c.Box(22, 150, 91, 4, Ramp(kGrey, 4));
        c.Frame(22, 20, 91, 160, Ramp(kBrown, 3));
        return c;
    }
    c.Box(17, 110, 101, 60, Ramp(kBrown, 7));
    c.Frame(17, 110, 101, 60, Ramp(kBrown, 3));
    c.Box(17, 130, 101, 3, Ramp(kGrey, 5));
    if (kind == 2) {  // shut: the lid down
        c.Box(17, 80, 101, 30, Ramp(kBrown, 9));
        c.Frame(17, 80, 101, 30, Ramp(kBrown, 3));
        return c;
    }
    c.Box(17, 20, 101, 14, Ramp(kBrown, 9));  // the lid thrown back
    c.Box(21, 104, 93, 8, Ramp(kBrown, 12));
    if (kind == 1)
        for (int i = 0; i < 6; i++) c.Box(26 + i * 14, 100 - (i % 2) * 3, 10, 6, Ramp(kGold, 4 + i % 3));
    return c;
}

// PICTURE0 31: night over the inn, in map palette 1's ramps: a dark sky
// with stars and a moon, the inn's roof and a lit window, framed in stone.
Canvas SleepPicture() {
    Canvas c(kSleepPictureW, kSleepPictureH);
    for (int y = 0; y < c.h; y++)
        for (int x = 0; x < c.w; x++)
            c.Set(x, y, y < 70 ? (Noise(uint32_t(x), uint32_t(y), 31) % 53 == 0 ? Ramp(kYellow, 30) : Ramp(kWater, 2))
                               : Ramp(kGreen, 3 + (x + y) % 3));
    for (int y = -8; y <= 8; y++)  // the moon
        for (int x = -8; x <= 8; x++)
            if (x * x + y * y <= 64) c.Set(120 + x, 20 + y, Ramp(kYellow, 28));
    c.Box(30, 50, 60, 30, Ramp(kBrown, 10));  // the inn
    for (int r = 0; r < 16; r++) c.Box(26 + r * 2, 34 + r, 68 - r * 4, 1, Ramp(kRed, 6));
    c.Box(52, 60, 10, 8, Ramp(kYellow, 24));
    c.Frame(0, 0, c.w, c.h, Ramp(kStone, 6));
    c.Frame(1, 1, c.w - 2, c.h - 2, Ramp(kStone, 24));
    return c;
}

// PICTURE0 28: a view of the green at dusk, in map palette 1's ramps: a sky
// from yellow down to red, a dark hill, the town's roofs and a bell tower,
// framed in stone.
Canvas ScriptPicture() {
    Canvas c(kScriptPictureW, kScriptPictureH);
    for (int y = 0; y < c.h; y++)
        for (int x = 0; x < c.w; x++) {
            const int hill = 62 + (x - 80) * (x - 80) / 200;
            c.Set(x, y, y < hill ? (y < 30 ? Ramp(kYellow, 28 - y * 2 / 3) : Ramp(kRed, 24 - (y - 30) / 3))
                                 : Ramp(kGreen, 6 + (x + y) % 4));
        }
    for (int k = 0; k < 5; k++) {  // roofs
        const int x0 = 20 + 26 * k, y0 = 52 + (k % 2) * 4;
        c.Box(x0, y0, 18, 14, Ramp(kBrown, 12));
        for (int r = 0; r < 8; r++) c.Box(x0 - 2 + r, y0 - 8 + r, 22 - 2 * r, 1, Ramp(kRed, 8));
    }
    c.Box(120, 24, 10, 40, Ramp(kStone, 14));  // the tower
    c.Box(118, 18, 14, 6, Ramp(kStone, 20));
    c.Box(123, 28, 4, 5, Ramp(kYellow, 30));
    c.Frame(0, 0, c.w, c.h, Ramp(kStone, 6));
    c.Frame(1, 1, c.w - 2, c.h - 2, Ramp(kStone, 24));
    return c;
}

// Map 300: a 2D village green on tile set 1 (small figures) under daylight
// (light mode 2) with palette 1, whose night colours are palette 47 and
// whose flower colours cycle, and music 56: a tree border, paths crossing
// at the party's start square (31, 76) inside a clear walking course ended
// in the east by a hedge, a pond, a walled house, a sign, five NPCs away
// from the course (one standing, two walking routes, two penned), four
// event chains.
Bytes FirstMap() {
    Bytes m(10 + 32 * 10, 0);
    Put16(m, 0, 0x2000 | (1 << 2) | 2);  // new NPC record variant, 32 records, environment class 1, light mode 2
    m[2] = 0;                            // 2D map
    m[3] = kFirstMapMusic;
    m[4] = kMapW;
    m[5] = kMapH;
    m[6] = 1;  // tile set 1
    m[7] = 1;  // combat background
    m[8] = kFirstMapPalette;
    m[9] = 8;  // colour-cycle interval in ticks

    // NPC records (new variant): character number, sound set, first event
    // block, graphics, kind and flags, movement type, trigger-mode mask.
    auto npc = [&](int i, uint8_t character, uint8_t sound_set, uint16_t block, uint16_t graphics, uint8_t movement,
                   uint16_t mask) {
        const size_t r = 10 + 10 * size_t(i);
        m[r] = character;
        m[r + 1] = sound_set;
        Put16(m, r + 2, block);
        Put16(m, r + 4, graphics);
        m[r + 6] = 1;  // an NPC, movement class 0
        m[r + 7] = movement;
        Put16(m, r + 8, mask);
    };
    npc(0, 1, 2, 1, 1, 2, 1u << 3);   // Brannock hums by the path; Speak runs chain 1
    npc(1, 2, 1, 0xFFFF, 2, 0, 0);    // Ostra walks up and down by the hour; her steps are heard
    AddVillageNpcRecords(m);
    AddCorwenRecord(m);

    auto terrain = [](int x, int y) -> std::pair<int, int> {  // overlay, underlay
        if (x == 1 || y == 1 || x == kMapW || y == kMapH) return {kIconTree, kIconGrass};
        if (x >= kCourseLeft && x <= kCourseRight && y >= kCourseTop && y <= kCourseBottom)
            return {0, x == kFirstMapX || y == kFirstMapY ? kIconPath : kIconGrass};
        if (x == kHedgeX && y >= kHedgeTop && y <= kHedgeBottom) return {kIconHedge, kIconGrass};
        if (x == kRiddleHedgeX && y >= kRiddleHedgeTop && y <= kRiddleHedgeBottom) return {kIconHedge, kIconGrass};
        // Corwen stands in the gap of a short hedge: held north, the party
        // stops in front of him instead of sliding around him.
        if (y == kCorwenY && (x == kCorwenX - 1 || x == kCorwenX + 1)) return {kIconHedge, kIconGrass};
        for (const Pen& pen : kPens)
            if (x >= pen.left && x <= pen.right && y >= pen.top && y <= pen.bottom) {
                if (x == pen.gate_x && y == pen.bottom) return {kIconGate, kIconGrass};
                const bool edge = x == pen.left || x == pen.right || y == pen.top || y == pen.bottom;
                return {edge ? kIconHedge : 0, kIconGrass};
            }
        if (x >= 22 && x <= 26 && y >= 42 && y <= 44)  // a grove of tall trees
            return {y == 44 ? kIconTree : y == 43 ? kIconCrown : kIconCrownHigh, kIconGrass};
        if (x == 17 && y >= 60 && y <= 68) return {kIconReeds, kIconGrass};
        if (x == 26 && y == 73) return {kIconFire, kIconGrass};
        if (x == 35 && y >= 72 && y <= 74) return {kIconStone, kIconGrass};
        if (x == 39 && y == 73) return {kIconArch, kIconPath};
        if (x >= 8 && x <= 16 && y >= 60 && y <= 68) return {0, kIconWater};
        if (x >= 36 && x <= 42 && y >= 64 && y <= 70) {
            const bool edge = x == 36 || x == 42 || y == 64 || y == 70;
            if (edge && !(x == 39 && y == 70)) return {0, kIconWall};
            return {0, kIconPath};
        }
        if (x == kSignX && y == kSignY) return {kIconSign, kIconGrass};
        if (const int goods = GoodsIcon(x, y)) return {goods, kIconGrass};
        if (IsPlaceSquare(x, y)) return {0, kIconDoor};  // a door beside the path
        if (x == kInnX && y >= kPlaceY - 1 && y <= kPlaceY + 1) return {0, kIconWall};  // the inn's front
        if (x == kLockX && y == kLockY) return {0, kIconWall};  // the post of the number lock
        if (x == 31 && y >= 6 && y < kMapH) return {0, kIconPath};
        if (y == 76 && x >= 6 && x < kMapW) return {0, kIconPath};
        if (x == 39 && y > 70 && y < 76) return {0, kIconPath};
        if (x != 20 && x != 28 && Noise(uint32_t(x), uint32_t(y), 99) % 11 == 0) return {kIconFlowers, kIconGrass};
        if (x > 2 && x < 6 && y > 10 && y < 40 && (x + y) % 3 == 0) return {kIconTree, kIconGrass};
        return {0, kIconGrass};
    };
    for (int y = 1; y <= kMapH; y++)
        for (int x = 1; x <= kMapW; x++) {
            const auto [ov, ul] = terrain(x, y);
            const Bytes s = Square(ov, ul);
            m.insert(m.end(), s.begin(), s.end());
        }

    // Event position rows 0 to height: the sign answers Examine (chain 0),
    // a square on the northern path answers Normal (chain 2), the middle
    // standing stone Touch and the reeds by the pond Speak (chain 0), so the
    // map pop-up menu has each of them to offer; on row 76 west of the
    // course the chain square (chain 3) and the square of no chain.
    for (int y = 0; y <= kMapH; y++) {
        if (AddTourRow(m, y)) continue;
        if (AddAnimRow(m, y)) continue;
        if (AddRiddleRow(m, y)) continue;
        if (AddScriptRow(m, y)) continue;
        if (AddLeaveRow(m, y)) continue;
        if (AddGoodsRow(m, y)) continue;
        if (AddLocksRow(m, y)) continue;
        if (y == 73) {
            static_assert(kDungeonExitY == 73 && kDungeonExitX < 35);
            Add16(m, 2);
            Add16(m, kDungeonExitX), Add16(m, 1u << 0), Add16(m, kDungeonExitBlock);
            Add16(m, 35), Add16(m, 1u << 2), Add16(m, 0);
        } else if (y == 64) {
            Add16(m, 1);
            Add16(m, 17), Add16(m, 1u << 3), Add16(m, 0);
        } else if (y == kSignY) {
            static_assert(kSignalSquareY == kSignY && kSignX < kSignalSquareX);
            Add16(m, uint16_t(2 + PlacesOnRow(y)));
            Add16(m, kSignX), Add16(m, 1u << 1), Add16(m, 0);
            Add16(m, kSignalSquareX), Add16(m, 1u << 1), Add16(m, kActionsFirstBlock + 2);  // Examine: the Signal
            AddPlaceEntries(m, y);
        } else if (y == kOffsetSquareY) {
            static_assert(kTextSquareY == kOffsetSquareY && kOffsetSquareX < kTextSquareX);
            static_assert(kBuyingMerchantY == kOffsetSquareY && kMerchantX > kOffsetSquareX && kMerchantX < kTextSquareX);
            Add16(m, uint16_t(3 + PlacesOnRow(y)));
            Add16(m, kOffsetSquareX), Add16(m, 1u << 3), Add16(m, kActionsFirstBlock);  // Speak: the Offset
            AddMerchantEntry(m, 1);
            Add16(m, kTextSquareX), Add16(m, 1u << 3), Add16(m, kActionsFirstBlock + 1);    // Speak: the forwarded text
            AddPlaceEntries(m, y);
        } else if (y == 60) {
            static_assert(kNarrationY == 60);  // the tour's narration square, west of the path's
            Add16(m, 2);
            Add16(m, kNarrationX), Add16(m, 1u << 0), Add16(m, kTourFirstBlock);
            Add16(m, 31), Add16(m, 1u << 0), Add16(m, 2);
        } else if (y == kChainSquareY) {
            static_assert(kChainSquareY == kDeadSquareY && kPlaceY == kChainSquareY);
            static_assert(kMerchantY == kChainSquareY);
            Add16(m, uint16_t(4 + PlacesOnRow(y)));
            Add16(m, kChainSquareX), Add16(m, 1u << 0), Add16(m, 3);
            Add16(m, kDeadSquareX), Add16(m, 0x101F), Add16(m, 0xFFFF);  // Normal, Examine ... Use item, Take
            AddPlaceEntries(m, y);
            AddCrateEntry(m);
            AddMerchantEntry(m, 0);
        } else {
            Add16(m, 0);
        }
    }
    const std::vector<Bytes> tour = TourBlocks();
    static_assert(kActionsFirstBlock == kTourFirstBlock + kTourBlockCount);
    const std::vector<Bytes> anim = AnimBlocks();
    const std::vector<Bytes> riddle = RiddleBlocks();
    static_assert(kRiddleFirstBlock == kAnimFirstBlock + 6);
    const std::vector<Bytes> script = ScriptBlocks();
    static_assert(kScriptFirstBlock == kRiddleFirstBlock + 7 + kLockBlocks);
    const std::vector<Bytes> leave = LeaveBlocks();
    static_assert(kLeaveFirstBlock == kScriptFirstBlock + 2);
    const std::vector<Bytes> goods = GoodsBlocks();
    const std::vector<Bytes> places = PlaceBlocks();
    const std::vector<Bytes> locks = LockBlocks();
    static_assert(kDungeonExitBlock == kLocksFirstBlock + 4);
    const std::vector<Bytes> merchants = MerchantBlocks();
    const std::vector<Bytes> visit = VisitBlocks();
    static_assert(kVisitFirstBlock == kMerchantFirstBlock + 2);
    const std::vector<Bytes> door_way = DoorWayBlocks();
    static_assert(kDoorWayFirstBlock == kVisitFirstBlock + 3);
    const std::vector<Bytes> signs = PlaceSignBlocks();
    static_assert(kPlaceSignFirstBlock == kDoorWayFirstBlock + 2);
    Add16(m, uint16_t(kLocksFirstBlock + locks.size() + 1 + merchants.size() + visit.size() + door_way.size() +
                      signs.size()));
    // Chain 2, the Normal square on the northern path, is told once a visit.
    for (int t = 0; t < 3; t++) {
        const Bytes b = EventBlock(kTextEvent, 1, uint8_t(t), t == 2 ? kThenExamine : 0xFFFF);
        m.insert(m.end(), b.begin(), b.end());
    }
    // Chain 3, blocks 3 and 4: quiet at every debug level but 2, where the
    // event inspector shows each block before it runs.
    for (const Bytes& b : {EventBlock(kSignalEvent, 7, 0, 4), EventBlock(kAskSurrenderEvent, 0, 0, 0xFFFF)})
        m.insert(m.end(), b.begin(), b.end());
    for (const Bytes& b : tour) m.insert(m.end(), b.begin(), b.end());
    // The actions' chains and blocks after the tour's: the Offset (signed, from its own
    // square), the forwarded text, the Signal.
    for (const Bytes& b : {FullBlock(kOffsetEvent, {uint8_t(kTextSquareX - kOffsetSquareX),
                                                    uint8_t(kTextSquareY - kOffsetSquareY), 1}, 0, 0xFFFF),
                           EventBlock(kTextEvent, 1, uint8_t(kForwardedText), 0xFFFF),
                           EventBlock(kSignalEvent, kSignalNumber, 0, 0xFFFF)})
        m.insert(m.end(), b.begin(), b.end());
    for (const Bytes& b : anim) m.insert(m.end(), b.begin(), b.end());
    for (const Bytes& b : riddle) m.insert(m.end(), b.begin(), b.end());
    for (const Bytes& b : script) m.insert(m.end(), b.begin(), b.end());
    for (const Bytes& b : leave) m.insert(m.end(), b.begin(), b.end());
    for (const Bytes& b : goods) m.insert(m.end(), b.begin(), b.end());
    for (const Bytes& b : places) m.insert(m.end(), b.begin(), b.end());
    for (const Bytes& b : locks) m.insert(m.end(), b.begin(), b.end());
    const Bytes down = DungeonExitBlock();
    m.insert(m.end(), down.begin(), down.end());
    for (const Bytes& b : merchants) m.insert(m.end(), b.begin(), b.end());
    for (const Bytes& b : visit) m.insert(m.end(), b.begin(), b.end());
    for (const Bytes& b : door_way) m.insert(m.end(), b.begin(), b.end());
    for (const Bytes& b : signs) m.insert(m.end(), b.begin(), b.end());
    // NPC positions in record order: a start square, then a route of 1152
    // steps (48 an hour) walking x = 20 between rows 40 and 52.
    m.insert(m.end(), {uint8_t(kBrannockX), uint8_t(kBrannockY)});
    for (int s = 0; s < 1152; s++) {
        const int k = (s / 4) % 24;
        m.insert(m.end(), {20, uint8_t(40 + (k < 12 ? k : 23 - k))});
    }
    AddVillageNpcPositions(m);
    AddCorwenPosition(m);
    // The chain table: 250 entries, chains 0 to 3 used, each from its own
    // block, then the tour's chains, then the actions' three.
    static_assert(kChainSquareChain == 3);
    for (int c = 0; c < 250; c++) {
        const bool tour_chain = c >= kTourFirstChain && size_t(c - kTourFirstChain) < tour.size();
        const bool action_chain = c >= kActionsFirstChain && c < kActionsFirstChain + 3;
        Add16(m, c <= 3            ? uint16_t(c)
                 : tour_chain      ? uint16_t(c - kTourFirstChain + kTourFirstBlock)
                 : action_chain    ? uint16_t(c - kActionsFirstChain + kActionsFirstBlock)
                 : c == kAnimChain ? kAnimFirstBlock
                 : c == kRiddleChain ? kRiddleFirstBlock
                 : c == kLockChain ? kLockFirstBlock
                 : ScriptChainBlock(c) != 0xFFFF ? ScriptChainBlock(c)
                 : GoodsChainBlock(c) != 0xFFFF  ? GoodsChainBlock(c)
                 : PlaceChainBlock(c) != 0xFFFF  ? PlaceChainBlock(c)
                 : c == kDungeonExitChain        ? kDungeonExitBlock
                 : c == kMerchantFirstChain      ? kMerchantFirstBlock
                 : c == kMerchantFirstChain + 1  ? uint16_t(kMerchantFirstBlock + 1)
                                                 : LocksChainBlock(c));
    }
    return m;
}

// ---- Animations -------------------------------------------------------------------------------

// The FLIC colour chunk of every animation: the 256 colours of map palette 1
// over the interface colours (the players take 0-191 at most).
std::vector<flic_enc::ColourRun> AnimationColours() {
    const Bytes map = MapPalette(kFirstMapPalette), ui = InterfaceColours();
    flic_enc::ColourRun run{0, {}};
    run.rgb.insert(run.rgb.end(), map.begin(), map.end());
    run.rgb.insert(run.rgb.end(), ui.begin(), ui.begin() + 64 * 3);
    return {run};
}

}  // namespace

// Animation 1: a ring of light that grows and fades over the square, in
// the yellow and red ramps; colour 0 (clear) never drawn, so every pixel of
// the rectangle is the animation's own.
// Animation 2: a field of sparks, a new pattern in every pixel of every
// frame, so no frame packs small (above the streaming limit).
// Animation 11: the game over, a red curtain closing over a dark field.
AnimationImages Animation_images(uint16_t n) {
    AnimationImages a;
    int frames = 0;
    if (n == kSquareAnimation) a.width = kSquareAnimationW, a.height = kSquareAnimationH, frames = 6;
    else if (n == kBigAnimation) a.width = 250, a.height = 100, frames = 6;
    else if (n == kGameOverAnimation) a.width = 250, a.height = 120, frames = 8;
    else return a;
    for (int k = 0; k < frames; k++) {
        Bytes img(size_t(a.width) * a.height);
        for (int y = 0; y < a.height; y++)
            for (int x = 0; x < a.width; x++) {
                uint8_t c;
                if (n == kSquareAnimation) {
                    const int dx = x - a.width / 2, dy = y - a.height / 2;
                    const int d = int(std::abs(dx) + std::abs(dy) * 3 / 2);
                    const int ring = 8 + 9 * k;
                    const int off = std::abs(d - ring);
                    c = off < 6 ? Ramp(kYellow, 31 - off * 3 - k) : Ramp(kRed, 2 + (d + k * 5) % 10);
                } else if (n == kBigAnimation) {
                    c = Ramp(kYellow, int(Noise(uint32_t(x), uint32_t(y), uint32_t(k + 7)) % 32));
                } else {
                    const int edge = (k + 1) * a.width / (2 * frames);
                    c = x < edge || x >= a.width - edge ? Ramp(kRed, 8 + (y + x / 3) % 16) : Ramp(kStone, 2 + y % 4);
                }
                img[size_t(y) * a.width + x] = c;
            }
        a.images.push_back(img);
    }
    return a;
}

namespace {

// FLICS0: the animations by sub-file number, speeds 200 (1: long enough to
// be seen in a real window), 30 (2) and 100
// (11) milliseconds a frame.
Bytes Flics() {
    std::map<uint16_t, Bytes> files;
    for (const auto& [n, speed] : {std::pair<uint16_t, uint32_t>{kSquareAnimation, 200}, {kBigAnimation, 30},
                                   {kGameOverAnimation, 100}}) {
        const AnimationImages a = Animation_images(n);
        files[n] = flic_enc::looping_animation(a.images, a.width, a.height, speed, AnimationColours());
    }
    return NumberedLibrary(files, 0);
}

// The village green's tune (song 43): an XMIDI sequence of the demo's own,
// a lilting melody in G major on a flute over a plucked bass, 120 ticks a
// second, played in a loop.
Bytes FirstMapTune() {
    static const uint8_t kMelody[][2] = {  // key, length in eighths
        {67, 2}, {71, 1}, {74, 1}, {72, 2}, {71, 1}, {69, 1}, {67, 2}, {64, 2}, {66, 2}, {62, 2},
        {67, 1}, {69, 1}, {71, 2}, {74, 2}, {72, 1}, {71, 1}, {69, 2}, {67, 4},
    };
    static const uint8_t kBass[] = {43, 48, 43, 38, 43, 48, 38, 43};  // one a bar of eight eighths
    xmi_fixture::Events e;
    e.program(0, 73).program(1, 32).controller(0, 7, 100).controller(1, 7, 90);
    constexpr uint32_t kEighth = 30;
    uint32_t melody_at = 0, bass_at = 0, now = 0;
    size_t m = 0, b = 0;
    const size_t melody_notes = 2 * std::size(kMelody);  // the melody twice, 60 eighths
    const uint32_t total = 8 * kEighth * 8;
    while (now < total) {
        if (m < melody_notes && melody_at == now) {
            const auto& n = kMelody[m % std::size(kMelody)];
            e.note(0, n[0], 96, n[1] * kEighth - 4);
            melody_at += n[1] * kEighth;
            m++;
        }
        if (b < std::size(kBass) && bass_at == now) {
            e.note(1, kBass[b], 80, 8 * kEighth - 10);
            bass_at += 8 * kEighth;
            b++;
        }
        const uint32_t next = std::min(m < melody_notes ? melody_at : total, b < std::size(kBass) ? bass_at : total);
        e.wait(next - now);
        now = next;
    }
    e.end();
    return xmi_fixture::xmidi({e.bytes});
}

// The battles' tune (song 26): a driving figure in A minor, strings over a
// pounding low bass, a bar of eight eighths each, played in a loop.
Bytes CombatTune() {
    static const uint8_t kFigure[] = {57, 60, 64, 60, 57, 60, 65, 64, 55, 59, 62, 59, 56, 59, 64, 59};
    static const uint8_t kRoots[] = {45, 41, 43, 40};
    xmi_fixture::Events e;
    e.program(0, 48).program(1, 38).controller(0, 7, 100).controller(1, 7, 110);
    constexpr uint32_t kEighth = 26;
    for (int bar = 0; bar < 8; bar++)
        for (int k = 0; k < 8; k++) {
            if (k % 2 == 0) e.note(1, kRoots[bar % 4], 100, kEighth - 4);
            e.note(0, kFigure[(bar % 2) * 8 + k], 90, kEighth - 4);
            e.wait(kEighth);
        }
    e.end();
    return xmi_fixture::xmidi({e.bytes});
}

// The dungeon's walls: '#' a wall that blocks the view (wall 1, automap
// kind 1), 'o' a pillar that does not (wall 2), '.' floor 1, ',' floor 2.
const char* const kDungeonRows[kDungeonH] = {
    "############", "#....#.....#", "#.##.#.###.#", "#.#,,,,,,#.#", "#.#,o..o,#.#", "#...,..,...#",
    "#.#,o..o,#.#", "#.#,,,,,,#.#", "#.###.##.#.#", "#.....#....#", "#.##.....#.#", "############",
};

// ---- The dungeon's lab and its 3D graphics ------------------------------------
//
// Map colours used: green ramp 1-31, brown 33-63, blue 65-95, grey 97-127,
// red 129-159, yellow 161-191 (see MapPalette).
namespace dungeon3d {

constexpr uint8_t kStone = 100, kMoss = 6, kWoodC = 40, kRust = 132, kFlame = 165, kSky = 70;

uint8_t ramp(uint8_t base, int v) { return uint8_t(base + (v & 15)); }

// A wall frame of w x h stored by columns (column after column).
template <typename Pixel>
Bytes Columns(int w, int h, int frames, Pixel pixel) {
    Bytes b;
    for (int f = 0; f < frames; f++)
        for (int x = 0; x < w; x++)
            for (int y = 0; y < h; y++) b.push_back(pixel(f, x, y));
    return b;
}
// An object frame of w x h stored by rows.
template <typename Pixel>
Bytes Rows(int w, int h, int frames, Pixel pixel) {
    Bytes b;
    for (int f = 0; f < frames; f++)
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) b.push_back(pixel(f, x, y));
    return b;
}

// Bricks: rows of 16, joints darker, every other row shifted.
uint8_t brick(int x, int y, uint8_t base) {
    const int row = y / 16, shift = row & 1 ? 16 : 0;
    if (y % 16 == 0 || (x + shift) % 32 == 0) return uint8_t(base + 2);
    return ramp(base, 6 + ((x * 7 + y * 3 + row) % 5));
}

Bytes Walls() {
    return NumberedLibrary(
        {{1, Columns(64, 64, 1, [](int, int x, int y) { return brick(x, y, kStone); })},
         // Bars: transparent between them.
         {2, Columns(64, 64, 1, [](int, int x, int y) -> uint8_t { return x % 16 < 4 || y < 4 ? ramp(kStone, 3) : 0; })},
         // Stained glass (drawn through its colour table).
         {3, Columns(64, 64, 1, [](int, int x, int y) { return ramp(kSky, (x / 8 + y / 8) * 3); })},
         // A rune wall glowing in two frames.
         {4, Columns(64, 64, 2, [](int f, int x, int y) -> uint8_t {
              return (x + y) % 16 == 0 ? uint8_t(kFlame + 4 + 8 * f) : brick(x, y, kStone);
          })}},
        0);
}

Bytes Overlays() {
    return NumberedLibrary(
        {// A brass sign 24 x 12.
         {1, Columns(24, 12, 1, [](int, int x, int y) -> uint8_t {
              return x == 0 || y == 0 || x == 23 || y == 11 ? uint8_t(kFlame + 2) : uint8_t(kWoodC + 8);
          })},
         // A torch flame in three frames, transparent around it.
         {2, Columns(8, 16, 3, [](int f, int x, int y) -> uint8_t {
              const int width = 1 + ((y + f * 3) % 4);
              return y > 10 ? uint8_t(kWoodC + 4) : (x >= 4 - width / 2 && x < 4 + width / 2 + 1 ? uint8_t(kFlame + y + f) : 0);
          })}},
        0);
}

Bytes Objects() {
    return NumberedLibrary(
        {// A tall statue 32 x 96.
         {1, Rows(32, 96, 1, [](int, int x, int y) -> uint8_t {
              const int half = y < 20 ? 6 : y < 80 ? 10 : 15;
              return x >= 16 - half && x < 16 + half ? ramp(kStone, 4 + (x + y) % 6) : 0;
          })},
         // A flat rug 64 x 64.
         {2, Rows(64, 64, 1, [](int, int x, int y) -> uint8_t {
              return (x / 8 + y / 8) % 2 ? ramp(kRust, 6) : ramp(kFlame, 2);
          })},
         // A cloaked figure 32 x 64 in four frames (its feet move).
         {3, Rows(32, 64, 4, [](int f, int x, int y) -> uint8_t {
              if (y < 14) return (x - 16) * (x - 16) + (y - 7) * (y - 7) < 36 ? ramp(kRust, 10) : 0;
              if (y < 56) return x >= 8 && x < 24 ? ramp(kMoss, 4 + y / 8) : 0;
              return (x >= 8 + f && x < 14 + f) || (x >= 18 - f && x < 24 - f) ? uint8_t(kWoodC + 2) : 0;
          })}},
        0);
}

Bytes Floors() {
    // 64 runs of 64 bytes a frame.
    auto frame = [](auto pixel) {
        Bytes b;
        for (int x = 0; x < 64; x++)
            for (int y = 0; y < 64; y++) b.push_back(pixel(x, y));
        return b;
    };
    return NumberedLibrary(
        {{1, frame([](int x, int y) { return x % 32 == 0 || y % 32 == 0 ? uint8_t(kStone + 1) : ramp(kStone, 8 + (x ^ y) % 4); })},
         {2, frame([](int x, int y) { return ramp(kMoss, 4 + ((x * 5 + y * 3) % 7)); })},
         {3, frame([](int x, int) { return x % 16 < 2 ? uint8_t(kWoodC + 1) : ramp(kWoodC, 6 + x % 5); })},
         // Steps: four treads across the square, each with a bright nosing and
         // its shadow.
         {4, frame([](int x, int) {
              const int t = x % 16;
              return t < 2 ? ramp(kStone, 14) : t < 4 ? uint8_t(kStone + 1) : ramp(kStone, 10 - t / 4);
          })}},
        0);
}

Bytes Backgrounds() {
    Bytes pixels;
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 256; x++) pixels.push_back((x * 37 + y * 11) % 97 == 0 ? uint8_t(kFlame + 10) : ramp(kSky, y / 5));
    return NumberedLibrary({{1, lab_writer::Background(256, 64, pixels)}}, 0);
}

}  // namespace dungeon3d

// LabData of the dungeon. Walls 1 and 2 are the map's ('#' blocks the view,
// automap kind 1; 'o' a barred pillar); walls 3 and 4 and object group 2
// complete the set. Group 1 (automap kind 3) is the NPCs' figure, group 3
// the watcher's.
Bytes DungeonLab() {
    lab_writer::Lab lab;
    lab.header.background = 1;
    lab.header.scale_exponent = 9;
    lab.header.view_depth = 12;
    lab.header.shading_start = 64;
    lab.header.shading_step = 24;
    lab.header.base_depth_scale = 96;
    lab.header.lower_background_colour = 97;
    lab.header.upper_background_colour = 65;
    lab_writer::Group figures;
    figures.entries[0] = {256, 256, 0, 3};
    lab_writer::Group hall;
    hall.entries[0] = {128, 384, 0, 1};
    hall.entries[1] = {256, 256, 0, 2};
    lab_writer::Group watcher;
    watcher.entries[0] = {256, kDungeonWatcherFigureZ, 0, 3};
    lab.groups = {figures, hall, watcher};
    lab.floors = {{0, 1, 1, 0}, {0, 1, 2, 0}, {0, 1, 3, 512}, {0, 1, 4, 0}};
    lab.objects = {{0, 1, 1, 32, 96, 96, 288}, {0x04, 2, 1, 64, 64, 256, 256}, {0x09, 3, 4, 32, 64, 128, 256}};
    // The map's walls and pillars stop the party and the NPCs on foot
    // (travel mode 0: bit 11).
    lab_writer::Wall plain{1u << 2 | 1u << 11, 1, 1, 0, 64, 64, {{1, 1, 0, 20, 26, 24, 12}}};
    lab_writer::Wall bars{0x20 | 1u << 11, 2, 1, 0, 64, 64, {}};
    lab_writer::Wall glass{0x40, 3, 1, 70, 64, 64, {}};
    lab_writer::Wall runes{0x01, 4, 2, 0, 64, 64, {{2, 3, 1, 28, 20, 8, 16}}};
    lab.walls = {plain, bars, glass, runes};
    Bytes b = lab_writer::Build(lab);
    // The automap's kinds in the bytes the game leaves unread.
    lab_writer::put16(b, 40, 3);
    const size_t walls = 40 + 66 * lab.groups.size() + 2 + 10 * lab.floors.size() + 2 + 16 * lab.objects.size() + 2;
    b[walls + 7] = 1;
    return b;
}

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

// MapData of the dungeon (new NPC variant, 32 records): NPCs of movement
// types 0-4, the squares, empty event rows and blocks, the NPC positions,
// one automap location, the 64 chain markers and the 64-entry chain table.
// The character (or monster group) of map 302's record i: Brannock, Ostra,
// Dell, two wolf packs and the watcher Maren.
uint16_t DungeonCharacter(int i) {
    static const uint16_t kCharacters[6] = {1, 2, kDellCharacter, 1, 1, kMarenCharacter};
    static_assert(kDungeonWatcherSlot == 5);
    return kCharacters[i];
}

Bytes DungeonMap() {
    Bytes m(10 + 32 * 10, 0);
    Put16(m, 0, 0x2000);
    m[2] = 1;  // 3D map
    m[4] = kDungeonW;
    m[5] = kDungeonH;
    m[6] = 1;  // lab data 1
    m[7] = kDungeonCombatBackground;  // the squares' own is 0: this one
    m[8] = kFirstMapPalette;
    m[9] = 5;
    // Brannock, Ostra, then three monsters and the watcher; graphics = 3D
    // object group 1, the watcher's 3.
    const uint8_t types[6] = {0, 4, 2, 1, 3, 2};
    const uint8_t kinds[6] = {1, 1, 1, 2, 2, 1};
    static_assert(kDungeonWatcherSlot == 5);
    for (int i = 0; i < 6; i++) {
        const size_t r = 10 + 10 * size_t(i);
        m[r] = uint8_t(DungeonCharacter(i));
        Put16(m, r + 2, 0xFFFF);
        Put16(m, r + 4, i == kDungeonWatcherSlot ? 3 : 1);
        m[r + 6] = kinds[i];
        m[r + 7] = types[i];
    }
    for (int y = 0; y < kDungeonH; y++)
        for (int x = 0; x < kDungeonW; x++) {
            const char c = kDungeonRows[y][x];
            m.push_back(c == '#' ? 101 : c == 'o' ? 102 : 0);
            m.push_back(x + 1 == kDungeonStepsX && y + 1 == kDungeonStepsY ? 4 : c == ',' ? 2 : 1);
            m.push_back(0);
        }
    // Events: the wall west of the arrival row's hall (kDungeonSign*) is a
    // sign to examine (chain 0, map text 2), the wall north of the arrival
    // square a barred door to touch (kDungeonDoor*, chain 1, map text 3);
    // the steps (kDungeonSteps*, chain 2) lead up to map 300.
    static_assert(kDungeonStepsY != kDungeonSignY && kDungeonStepsY != kDungeonDoorY);
    for (int y = 0; y <= kDungeonH; y++) {
        if (y == kDungeonStepsY) {
            Add16(m, 1);
            Add16(m, kDungeonStepsX), Add16(m, 1u << 0), Add16(m, 2);
        } else if (y == kDungeonSignY) {
            static_assert(kDungeonSignY != kDungeonDoorY);
            Add16(m, 1);
            Add16(m, kDungeonSignX), Add16(m, 1u << 1), Add16(m, 0);
        } else if (y == kDungeonDoorY) {
            Add16(m, 1);
            Add16(m, kDungeonDoorX), Add16(m, 1u << 2), Add16(m, 1);
        } else {
            Add16(m, 0);
        }
    }
    Bytes up = EventBlock(kMapExitEvent, uint8_t(kDungeonReturnX), 0, 0xFFFF);
    up[2] = uint8_t(kDungeonReturnY), up[3] = 1;  // facing east
    Put16(up, 6, kFirstMap);
    Put16(up, 8, 0);
    Add16(m, 3);
    for (const Bytes& b : {EventBlock(kTextEvent, 1, 2, 0xFFFF), EventBlock(kTextEvent, 1, 3, 0xFFFF), up})
        m.insert(m.end(), b.begin(), b.end());
    // Positions in record order: type 0 walks the western corridor by the
    // hour, type 4 loops round the hall's pillars, the others start squares.
    for (int s = 0; s < 1152; s++) {
        const int k = (s / 48) % 8;
        m.insert(m.end(), {2, uint8_t(2 + (k < 4 ? k : 7 - k))});
    }
    static const uint8_t kLoop[][2] = {{4, 4}, {5, 4}, {6, 4}, {7, 4}, {8, 4}, {9, 4}, {9, 5}, {9, 6}, {9, 7},
                                       {9, 8}, {8, 8}, {7, 8}, {6, 8}, {5, 8}, {4, 8}, {4, 7}, {4, 6}, {4, 5}};
    for (int s = 0; s < 1152; s++) {
        if (s < int(std::size(kLoop))) m.insert(m.end(), {kLoop[s][0], kLoop[s][1]});
        else m.insert(m.end(), {0, 0});
    }
    m.insert(m.end(), {6, 5});
    m.insert(m.end(), {10, 2});
    m.insert(m.end(), {2, 10});
    m.insert(m.end(), {uint8_t(kDungeonWatcherX), uint8_t(kDungeonWatcherY)});
    // Two automap locations: the party's arrival square (10, 10) and the
    // western hall (6, 10), visited bits 1 and 2; their names are map text 0.
    Add16(m, 2);
    for (const auto& [x, bit] : {std::pair<uint8_t, uint8_t>{10, 1}, {6, 2}}) {
        Bytes location(19, 0);
        location[0] = x, location[1] = 10, location[2] = 3, location[3] = bit;
        m.insert(m.end(), location.begin(), location.end());
    }
    for (int c = 0; c < 64; c++) m.push_back(0);
    for (int c = 0; c < 64; c++) Add16(m, c < 3 ? uint16_t(c) : 0xFFFF);
    return m;
}

const std::vector<std::string> kMapTexts = {
    "The sign reads: Ostra's Green. Travellers welcome, the well water is free.",
    "Brannock nods. \"Fine weather for the road, stranger.\"",
    "The path runs on to the north, between the old trees.",
    // The event tour's (letters and blanks only, so that the tests' text
    // reference draws them).
    "Reeds whisper by the water",
    "Keep your eyes open here",
    "A bell rings in the distance",
    kForwardedTextWords,
};

// The map texts with the riddle's (7-12) and the script's scene's (13-16)
// after them.
std::vector<std::string> FirstMapTexts() {
    std::vector<std::string> t = kMapTexts;
    static_assert(kRiddleText == 7 && kScriptTexts[0] == 13 && kScriptChainText == 16);
    t.insert(t.end(), std::begin(kRiddleTexts), std::end(kRiddleTexts));
    t.insert(t.end(), std::begin(kScriptWords), std::end(kScriptWords));
    static_assert(kTrapText == 17 && kHerbText == 24);
    t.insert(t.end(), std::begin(kGoodsTexts), std::end(kGoodsTexts));
    static_assert(kInnQuestionText == kHerbText + 1);
    t.insert(t.end(), std::begin(kPlaceTexts), std::end(kPlaceTexts));
    static_assert(kLockDoorText == kInnQuestionText + std::size(kPlaceTexts));
    t.insert(t.end(), std::begin(kLockTexts), std::end(kLockTexts));
    static_assert(kMerchantGreetingText == kCrateText + 1);
    t.push_back(kMerchantGreeting);
    static_assert(kPlaceNameFirstText == kMerchantGreetingText + 1);
    t.insert(t.end(), std::begin(kPlaceNameTexts), std::end(kPlaceNameTexts));
    static_assert(kStumpText == kBuyerGreetingText + 1 && kLockRiddleText == kStumpText + 1);
    static_assert(kSimpleChestGold == 150 && kLockCode == 7);  // the words of kStumpWords and kLockRiddle
    t.push_back(kStumpWords);
    t.push_back(kLockRiddle);
    return t;
}

// ---- The clearing (map 301) and a game saved there --------------------------

// Map 301: a small 2D clearing on tile set 3 (tile set 1's icons with a
// block list of its own; big figures) under daylight on palette 1,
// environment 0, no music: a tree border, two paths crossing at the party's
// square, a bench and a stool to pose on (with rails in front). It has no
// NPCs; its events are a Map init text (chain 0) when the party arrives
// (a restored game has none) and the way back at the path row's west end
// (chain 1); what else makes it worth a visit are the changes the saved
// game SAVE.099 holds for it.
Bytes ClearingMap() {
    constexpr int w = kClearingWidth, h = kClearingHeight;
    Bytes m(10 + 32 * 10, 0);
    Put16(m, 0, 0x2000 | 2);  // new NPC record variant, 32 records, environment 0, light mode 2
    m[2] = 0;                 // 2D map
    m[3] = 0;                 // no music
    m[4] = w;
    m[5] = h;
    m[6] = kClearingTileSet;
    m[7] = 1;
    m[8] = kFirstMapPalette;
    m[9] = 8;
    for (int y = 1; y <= h; y++)
        for (int x = 1; x <= w; x++) {
            const bool gap = x == kClearingBackX && y == kClearingBackY;
            const bool border = !gap && (x == 1 || y == 1 || x == w || y == h);
            const bool path = x == kClearingX || y == kClearingY;
            int overlay = border ? kIconTree : 0;
            if (y == kClearingBenchY && (x == kClearingBenchX || x == kClearingBenchX + 1))
                overlay = x == kClearingBenchX ? kIconBenchLeft : kIconBenchRight;
            if (x == kClearingStoolX && y == kClearingStoolY) overlay = kIconStool;
            const Bytes s = Square(overlay, border || !path ? kIconGrass : kIconPath);
            m.insert(m.end(), s.begin(), s.end());
        }
    static_assert(kClearingBackY != kClearingInitY);
    for (int y = 0; y <= h; y++) {
        if (y == kClearingInitY) {
            Add16(m, 1);
            Add16(m, kClearingInitX), Add16(m, 1u << 5), Add16(m, 0);  // Map init, block 0
        } else if (y == kClearingBackY) {
            Add16(m, 1);
            Add16(m, kClearingBackX), Add16(m, 1u << 0), Add16(m, 1);  // Normal, block 1
        } else {
            Add16(m, 0);
        }
    }
    Add16(m, 2);
    const Bytes init = EventBlock(kTextEvent, 1, uint8_t(kClearingInitText), 0xFFFF);
    m.insert(m.end(), init.begin(), init.end());
    Bytes back = EventBlock(kMapExitEvent, uint8_t(kClearingReturnX), 0, 0xFFFF);
    back[2] = uint8_t(kClearingReturnY), back[3] = 3;  // facing west
    Put16(back, 6, kFirstMap);
    Put16(back, 8, 0);
    m.insert(m.end(), back.begin(), back.end());
    for (int c = 0; c < 250; c++) Add16(m, c < 2 ? uint16_t(c) : 0xFFFF);
    return m;
}

// The block list of tile set 3: block 0 a 2 x 2 of path (as tile set 1's),
// block 1 a 3 x 3 pond: water in the middle without an overlay, ringed by
// path under flowers.
Bytes ClearingBlockList() {
    Bytes out = BlockList();
    out.insert(out.end(), {3, 3});
    for (int i = 0; i < 9; i++) {
        const Bytes s = i == 4 ? Square(0, kIconWater) : Square(kIconFlowers, kIconPath);
        out.insert(out.end(), s.begin(), s.end());
    }
    return out;
}

const std::vector<std::string> kClearingTexts = {"A quiet clearing among the trees.", "Birdsong greets the party"};

void Add32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; i++) b.push_back(uint8_t(v >> (8 * i)));
}

// A size-prefixed packed modification list {u16 n, n entries of 8 bytes}.
void AddPackedList(Bytes& out, const std::vector<ClearingChange>& entries) {
    Add32(out, uint32_t(2 + 8 * entries.size()));
    Add16(out, uint16_t(entries.size()));
    for (const ClearingChange& e : entries) {
        out.insert(out.end(), {e.x, e.y, e.kind, e.mode});
        Add16(out, e.value);
        Add16(out, kClearingMap);
    }
}

// SAVES/SAVE.099, "Party of three": Tamsin leading Corwen and Ilsa (the
// formation positions joining gives them) at 8 in the morning on the
// clearing, whose permanent changes put a sign up and stamp the pond in;
// no changes of the visit, an empty dialogue log, no NPCs or sounds, and
// the game-state libraries as a new game has them (those of INITIAL).
Bytes ClearingSavedGame(const Tree& t, const char* name = "Party of three",
                        const uint8_t (&formation)[3] = {1, 11, 10}) {
    GameStateBlock gs;
    memset(&gs, 0, sizeof gs);
    gs.hour = 8;
    gs.map = kClearingMap;
    gs.x = kClearingX;
    gs.y = kClearingY;
    gs.view_direction = NEW_GAME_DIRECTION;
    gs.new_game_mark = 1;
    gs.light_mode = 2;
    gs.time_step = 8 * 48;
    gs.party_list[0] = 1;
    for (size_t m = 0; m < std::size(kSavedParty); m++) gs.party_list[1 + m] = kSavedParty[m];
    for (int m = 0; m < 3; m++) gs.formation_positions[m] = formation[m];

    Bytes out;
    Add32(out, uint32_t(strlen(name)));
    AddText(out, name);
    Add32(out, SAVED_GAME_MAGIC);
    Add32(out, GAME_VERSION);
    const auto* state = reinterpret_cast<const uint8_t*>(&gs);
    out.insert(out.end(), state, state + sizeof gs);
    out.resize(out.size() + kSavedNpcSlotsSize + kSavedSoundSlotsSize, 0);
    AddPackedList(out, std::vector<ClearingChange>(std::begin(kClearingChanges), std::end(kClearingChanges)));
    AddPackedList(out, {});
    Add32(out, 2);  // the dialogue log: no entries
    Add16(out, 0);
    static const std::pair<uint16_t, const char*> kStateTypes[] = {
        {17, "PRTCHAR"}, {27, "AUTOMAP"}, {33, "CHESTDT"}, {34, "MERCHDT"}, {35, "NPCCHAR"}};
    for (const auto& [type, prefix] : kStateTypes)
        for (uint16_t lib = 0; lib <= 9; lib++) {
            const auto it = t.files.find("XLDLIBS/INITIAL/" + std::string(prefix) + std::to_string(lib) + ".XLD");
            if (it == t.files.end()) continue;
            Add32(out, uint32_t(it->second.size()));
            Add16(out, type);
            Add16(out, lib);
            out.insert(out.end(), it->second.begin(), it->second.end());
        }
    Add32(out, 0);
    return out;
}

// SAVES/SAVE.098, "Wounded party": SAVE.099's three on the clearing, with
// Corwen (no spell class) poisoned and Ilsa at 0 life points, so the status
// band shows the condition marker, a silhouette and both kinds of bar frame.
void AddStatusBandSavedGame(Tree& t, std::vector<Bytes> party) {
    Put16(party[1], kConditionsOffset, 1u << 1);
    Put16(party[2], kLifePointsOffset, 0);
    Put16(party[2], kConditionsOffset, 1u << 0);
    Tree wounded = t;
    wounded.files["XLDLIBS/INITIAL/PRTCHAR0.XLD"] = Library(party);
    t.files[kStatusBandSavedGamePath] = ClearingSavedGame(wounded, "Wounded party");
}

}  // namespace

// The scene as demo_data.h tells it; CR LF line ends, the last line without one.
std::string Script_scene() {
    const int up = kScriptCameraRise;
    const std::vector<std::string> lines = {
        "; Evening on the green: Brannock, the party and the town's bell",
        "party_move 0 -1",
        "show_map",
        "npc_lock " + std::to_string(kBrannockSlot),
        "npc_move " + std::to_string(kBrannockSlot) + " 0 -1",
        "update " + std::to_string(kScriptUpdates),
        "camera_lock",
        "camera_move 0 -" + std::to_string(up),
        "update 8",
        "camera_move 0 " + std::to_string(up),
        // camera_move only sets the view, and the map does not update under
        // a text window: one frame shows the view back over the party.
        "update 1",
        "camera_unlock",
        "text " + std::to_string(kScriptTexts[0]),
        "npc_text " + std::to_string(kBrannockCharacter) + " " + std::to_string(kScriptTexts[1]),
        "party_member_text 1 " + std::to_string(kScriptTexts[2]),
        "fade_to_black",
        "show_pic " + std::to_string(kScriptPicture) + " " + std::to_string(kScriptPictureX) + " " +
            std::to_string(kScriptPictureY),
        "fade_from_black",
        "pause 30",
        "fade_to_black",
        "fill_screen 0",
        "fade_from_black",
        "play_anim " + std::to_string(kSquareAnimation) + " " + std::to_string(kScriptAnimX) + " " +
            std::to_string(kScriptAnimY) + " 1 " + std::to_string(0x80 | 3),
        "show_map",
        "song " + std::to_string(kFirstMapMusic),
        "sound " + std::to_string(kAnimSample) + " 0 0 0 0",
        "do_event_chain " + std::to_string(kScriptChain),
    };
    std::string text;
    for (size_t i = 0; i < lines.size(); i++) text += lines[i] + (i + 1 < lines.size() ? "\r\n" : "");
    return text;
}

Bytes Script_picture_pixels() { return ScriptPicture().px; }
Bytes Sleep_picture_pixels() { return SleepPicture().px; }

int Font_width(int font, int glyph) {
    static const uint8_t kWidths[112] = {
        0, 4, 4, 4, 4, 4, 2, 4, 4, 1, 2, 4, 2, 7, 4, 4, 4, 4, 3, 4, 2, 4, 4, 7, 4, 4, 3, 4,
        4, 4, 4, 4, 4, 4, 4, 1, 4, 5, 4, 5, 4, 4, 4, 4, 4, 4, 5, 4, 5, 5, 5, 5, 5, 2, 4, 4,
        5, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 1, 1, 1, 1, 1, 1, 3, 4, 1, 4, 2, 2, 5, 4,
        5, 5, 3, 3, 3, 3, 3, 5, 5, 4, 4, 4, 4, 4, 4, 4, 3, 3, 3, 4, 4, 4, 4, 4, 3, 4, 4, 0};
    if (glyph < 0 || glyph > 111) return 0;
    if (font == 0) return kWidths[glyph];
    return glyph >= 1 && glyph <= 110 ? 8 : 0;
}

int Text_width(const std::string& text) {
    int width = 0;
    for (char c : text) {
        const int g = Glyph(c);
        if (g) width += Advance(g);
    }
    return width ? width - 1 : 0;
}

std::vector<std::pair<int, int>> Text_ink(const std::string& text) {
    std::vector<std::pair<int, int>> ink;
    int x = 0;
    for (char ch : text) {
        if (ch == ' ') {
            x += 4;
            continue;
        }
        const int g = Glyph(ch);
        if (!g) continue;
        for (int r = 0; r < 8; r++)
            for (int c = 0; c < 8; c++)
                if (Demo_glyph(g)[r] & (0x80 >> c)) ink.emplace_back(x + c, r);
        x += Advance(g);
    }
    return ink;
}

void Build_demo_tree(Tree* out) {
    Tree& t = *out;
    t = Tree{};
    t.files["VELMOR.EXE"] = TextBytes("KX-Main demo game directory: this file marks the game directory.\n");
    t.files["SETUP.INI"] = TextBytes(
        "[SYSTEM]\nLANGUAGE=2\nDEMO=N\n[VELMOR]\n3D_WINDOW_SIZE=100\nCOMBAT_DETAIL_LEVEL=3\n"
        "COMBAT_MESSAGE_SPEED=10\nMIDI_VOLUME=127\nDIGI_VOLUME=127\n");
    t.files["Velmor.cfg"] = TextBytes("# KX-Main configuration of the demo game directory\nIntro = off\n");
    t.dirs.insert("SAVES");
    t.dirs.insert("VIDEO");
    t.files["VIDEO/INTRO.SMK"] = Intro_video();
    t.files["VIDEO/CREDITS.SMK"] = Credits_video();
    t.dirs.insert("DRIVERS");
    t.dirs.insert("XLDLIBS");
    t.dirs.insert("XLDLIBS/INITIAL");
    t.dirs.insert("XLDLIBS/CURRENT");

    const std::string x = "XLDLIBS/";
    t.files[x + "SLAB"] = Slab();
    t.files[x + "PALETTE.000"] = InterfaceColours();
    {
        std::map<uint16_t, Bytes> palettes;
        for (int p = 1; p <= 5; p++) palettes[uint16_t(p)] = MapPalette(p);
        palettes[kFirstMapNightPalette] = NightPalette(MapPalette(kFirstMapPalette));
        palettes[21] = AutomapPalette(1);
        palettes[46] = AutomapPalette(2);
        palettes[kInventoryPalette] = MapPalette(kInventoryPalette);
        for (int b = 1; b <= kCombatBackgrounds; b++) palettes[kCombatPalettes[b - 1]] = CombatPalette(b);
        t.files[x + "PALETTE0.XLD"] = NumberedLibrary(palettes, 0);
    }
    t.files[x + "SONGS0.XLD"] = NumberedLibrary({{kFirstMapSong, FirstMapTune()}, {kCombatSong, CombatTune()}}, 0);
    t.files[x + "FONTS0.XLD"] = Library({FontImages(0), FontImages(1)});
    {
        std::map<uint16_t, Bytes> pictures;
        for (int k = 0; k < 8; k++) pictures[uint16_t(20 + k)] = MenuPicture(k);
        pictures[kScriptPicture] = Ilbm(ScriptPicture(), MapPalette(kFirstMapPalette));
        pictures[kLootPicture] = Ilbm(LootPicture(), MapPalette(kInventoryPalette));
        pictures[kSleepPicture] = Ilbm(SleepPicture(), MapPalette(kFirstMapPalette));
        pictures[kChestPictureEmpty] = Ilbm(ChestPicture(0), MapPalette(kInventoryPalette));
        pictures[kChestPictureFilled] = Ilbm(ChestPicture(1), MapPalette(kInventoryPalette));
        pictures[kChestPictureLock] = Ilbm(ChestPicture(2), MapPalette(kInventoryPalette));
        pictures[kDoorPicture] = Ilbm(ChestPicture(3), MapPalette(kInventoryPalette));
        t.files[x + "PICTURE0.XLD"] = NumberedLibrary(pictures, 0);
    }
    {
        std::vector<Bytes> sets;
        for (int s = 1; s <= 5; s++) sets.push_back(EventSet(int(kEventTexts[s].size())));
        sets[0] = AnsweringEventSet(kNewGameAction, 32000, 255);
        sets[1] = ItemEventSet();
        sets[2] = WardingEventSet();
        static_assert(kCorwenSets[0] == 6 && kCorwenSets[1] == 7);
        sets.push_back(CorwenGreetingSet());
        sets.push_back(CorwenAnswerSet());
        AddVillagerSets(sets);
        t.files[x + "EVNTSET0.XLD"] = Library(sets);
    }
    t.files[x + "ITEMLIST.DAT"] = ItemList();
    t.files[x + "ITEMNAME.DAT"] = ItemNames();
    t.files[x + "ITEMGFX"] = ItemGraphics();
    t.files[x + "SPELLDAT.DAT"] = SpellData();
    t.files[x + "FBODPIX0.XLD"] = FullBodyPictures();
    {
        std::vector<Bytes> portraits = {Portrait(kEarth + 6, kBlue + 6), Portrait(kBlack + 3, kEarth + 10),
                                        Portrait(kGold + 6, kLight + 4), Portrait(kGrey + 2, kGold + 2)};
        AddVillagerPortraits(portraits);
        t.files[x + "SMLPORT0.XLD"] = Library(portraits);
    }
    static_assert(kBrannockPortrait == 4);
    t.files[x + "SCRIPT0.XLD"] = NumberedLibrary({{kScript, TextBytes(Script_scene())}}, 0);
    // The party's figures by character: Tamsin 9, Corwen 10, Ilsa 11.
    static const std::pair<uint16_t, uint8_t> kPartyFigures[] = {{9, kBlue + 8}, {10, kEarth + 10}, {11, kLight + 4}};
    std::map<uint16_t, Bytes> small_figures, big_figures;
    for (const auto& [n, cloth] : kPartyFigures) {
        small_figures[n] = Figure(16, 32, cloth);
        big_figures[n] = Figure(32, 48, cloth);
    }
    t.files[x + "PARTKL0.XLD"] = NumberedLibrary(small_figures, 0);
    t.files[x + "PARTGR0.XLD"] = NumberedLibrary(big_figures, 0);
    t.files[x + "NPCKL0.XLD"] =
        Library({Figure(16, 32, kGold + 2), Figure(16, 32, kEarth + 10), Figure(16, 32, kGrey + 4)});
    t.files[x + "SAMPLES0.XLD"] = NumberedLibrary({{kHumSample, Sample(kHumSample)},
                                                   {kAlertSample, Sample(kAlertSample)},
                                                   {kPartySpellSample, Sample(kPartySpellSample)}},
                                                  0);
    t.files[x + "SAMPLES1.XLD"] = NumberedLibrary(
        {{kLockSample, Sample(kLockSample)}, {kTrapSample, Sample(kTrapSample)}, {kStepSample, Sample(kStepSample)}}, 1);
    std::map<uint16_t, Bytes> effect_samples = {{kHitSample, Sample(kHitSample)},
                                                {kSpellEffectSample, Sample(kSpellEffectSample)},
                                                {kDrainSample, Sample(kDrainSample)}};
    Add_trap_spell_samples(effect_samples);
    for (const uint16_t n : kSpellSamples103) effect_samples[n] = Spell_sample_103(n);
    Add_sparks_orbs_spell_samples(effect_samples);
    Add_column_kill_spell_samples(effect_samples);
    for (const uint16_t n : kBeamHaloOrbSamples) effect_samples[n] = Beam_halo_orb_sample(n);
    for (const uint16_t n : kCoverPillarSpellSamples) effect_samples[n] = Sample(n);
    Add_storm_spell_samples(effect_samples);
    t.files[x + "SAMPLES2.XLD"] = NumberedLibrary(effect_samples, 2);
    t.files[x + "MAPDATA3.XLD"] = NumberedLibrary(
        {{kFirstMap, FirstMap()}, {kClearingMap, ClearingMap()}, {kDungeonMap, DungeonMap()}}, 3);
    t.files[x + "LABDATA0.XLD"] = Library({DungeonLab()});
    t.files[x + "3DWALLS0.XLD"] = dungeon3d::Walls();
    t.files[x + "3DOBJEC0.XLD"] = dungeon3d::Objects();
    t.files[x + "3DOVERL0.XLD"] = dungeon3d::Overlays();
    t.files[x + "3DFLOOR0.XLD"] = dungeon3d::Floors();
    t.files[x + "3DBCKGR0.XLD"] = dungeon3d::Backgrounds();
    t.files[x + "AUTOGFX0.XLD"] = Library({AutomapGraphics(1), AutomapGraphics(2)});
    // Tile set 3 shares tile set 1's icons and has a block list of its own.
    t.files[x + "ICONDAT0.XLD"] = NumberedLibrary({{1, IconData()}, {kClearingTileSet, IconData()}}, 0);
    t.files[x + "ICONGFX0.XLD"] = NumberedLibrary({{1, IconGraphics()}, {kClearingTileSet, IconGraphics()}}, 0);
    t.files[x + "BLKLIST0.XLD"] = NumberedLibrary({{1, BlockList()}, {kClearingTileSet, ClearingBlockList()}}, 0);

    const Bytes systexts = Build_system_texts();
    const Bytes flics = Flics();
    for (const char* lang : {"GERMAN", "ENGLISH", "FRENCH"}) {
        const std::string l = x + lang + "/";
        t.dirs.insert(x + lang);
        t.files[l + "SYSTEXTS"] = systexts;
        t.files[l + "WORDLIS0.XLD"] = Library({WordList(1), WordList(2), WordList(3)});
        t.files[l + "FLICS0.XLD"] = flics;
        std::vector<Bytes> texts;
        for (int s = 1; s <= 5; s++) texts.push_back(TextBlock(kEventTexts[s]));
        texts[0] = TextBlock({kEventTexts[1][0], kWelcomeText});
        static_assert(kDraughtText == 2 && kSalveText == 3);
        texts[1] = TextBlock({kEventTexts[2][0], kSignalAnswerText, kRemedyTexts[0], kRemedyTexts[1]});
        texts.push_back(CorwenGreetingTexts());
        texts.push_back(CorwenAnswerTexts());
        AddVillagerTexts(texts);
        t.files[l + "EVNTTXT0.XLD"] = Library(texts);
        t.files[l + "MAPTEXT3.XLD"] =
            NumberedLibrary({{kFirstMap, TextBlock(FirstMapTexts())},
                             {kClearingMap, TextBlock(kClearingTexts)},
                             {kDungeonMap, TextBlock({"{BLOK000}The Cold Steps{BLOK001}The West Hall",
                                                      "The air is cold and still.",
                                                      "The sign reads: The Cold Steps. Mind the pillars.",
                                                      "The door is barred from the other side."})}},
                            3);
    }

    {
        CharacterTraits wolf{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 12, 0, {"Wolf", "Wolf", "Wolf"}, {}, {}, {}};
        wolf.slots = {{10, Packet(kWolfPeltItem, 1)}};
        CharacterTraits bandit{2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 45, 2, 30, 0,
                             {"Bandit", "Bandit", "Bandit"}, {}, {}, {}};
        bandit.slots = {{10, Packet(kBowItem, 1)}, {11, Packet(kArrowsItem, 12)}};
        // Spells 1 (one opponent) and 5 (all of them) of class 0.
        const CharacterTraits shaman{2, 0, 0, 0, 0x01, 4, 0, 0, 0, 0, 0, 5, 0, 22, 30,
                                   {"Schamane", "Shaman", "Chaman"}, {(1u << 1) | (1u << 5)}, {3000}, {}};
        CharacterTraits poacher{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 15, 0, 26, 0, {"Wilderer", "Poacher", "Braconnier"}, {}, {}, {}};
        poacher.slots = {{10, Packet(kSlingItem, 1)}};
        const CharacterTraits viper{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 18, 0, {"Viper", "Viper", "Vipere"}, {}, {}, {}};
        // The wolves (12 life points each) bite (natural weapons, damage 2)
        // often (close-range skill 50) but never critically (critical skill
        // 0: no bite kills outright) and never lose their courage: they wear
        // down a party that only waits, while a new game's Tamsin, who lands
        // most of her blows, wins against the pen's two in a few rounds with
        // the attack order.
        Bytes wolf_record = MonsterCharacter(wolf, 1, 1, 100, 65, 20);
        Put16(wolf_record, 218, 2);
        Put16(wolf_record, 122, 50);
        Put16(wolf_record, 122 + 8 * 2, 0);
        // The shaman without natural weapons; the others hit with them
        // (damage 3).
        Bytes shaman_record = MonsterCharacter(shaman, kShamanMonster, 9, 60, 40, 30);
        Put16(shaman_record, 218, 0);
        static_assert(kShamanMonster == 3 && kPoacherMonster == 4 && kViperMonster == 5);
        t.files[x + "MONCHAR0.XLD"] =
            Library({wolf_record, MonsterCharacter(bandit, 2, 3, 50, 40, 35), shaman_record,
                     MonsterCharacter(poacher, kPoacherMonster, 7, 40, 40, 25),
                     MonsterCharacter(viper, kViperMonster, 4, 80, 40, 20)});
        std::vector<Bytes> monster_graphics, icons = {TacticalIcon(kBlue + 8), TacticalIcon(kEarth + 11),
                                                       TacticalIcon(kGold + 6)};
        for (const DemoMonsterDisplay& d : kMonsterDisplays) {
            if (monster_graphics.size() < d.graphics) monster_graphics.resize(d.graphics);
            monster_graphics[d.graphics - 1u] = Monster_graphics(d.graphics);
            const size_t icon = size_t(d.graphics + kMonsterIconOffset);
            if (icons.size() < icon) icons.resize(icon);
            icons[icon - 1] = Monster_icon(d.graphics);
        }
        t.files[x + "MONGFX0.XLD"] = Library(monster_graphics);
        static_assert(kMonsterGroups == 3 && kDebugBattleGroup == 2 && kWolfGroup == 3);
        // The debug battle: the shaman (square 0), the poacher (6), the
        // bandit (7), a wolf (10) and the viper (11). Map 300's pen: two
        // wolves, one behind the other.
        t.files[x + "MONGRP0.XLD"] = Library({MonsterGroup({{8, 2}}),
                                              MonsterGroup({{0, kShamanMonster}, {6, kPoacherMonster}, {7, 2}, {10, 1},
                                                            {11, kViperMonster}}),
                                              MonsterGroup({{3, 1}, {9, 1}})});
        t.files[x + "TACTICO0.XLD"] = Library(icons);
        std::vector<Bytes> backgrounds;
        for (int b = 1; b <= kCombatBackgrounds; b++) backgrounds.push_back(CombatBackground(b));
        t.files[x + "COMBACK0.XLD"] = Library(backgrounds);
    }

    // The game-state libraries of a new game: exactly 16.
    const std::string in = x + "INITIAL/";
    const auto combat_spells = [](CharacterTraits& c, uint16_t strength) {
        for (int k = 0; k < 7; k++) {
            c.known[k] = kCombatSpellMasks[k];
            c.strength[k] = kCombatSpellMasks[k] ? strength : 0;
        }
    };
    CharacterTraits tamsin{0, 1, 0, 0, kCasterSpellClasses, 1, 0x01, 9, 1, 4, 5, 50, 12, 30, kTamsinSpellPoints,
                         {"Tamsin", "Tamsin", "Tamsin"}, {}, {}, {}};
    combat_spells(tamsin, kTamsinSpellStrength);
    // A new game's lone member lands most of her blows: the wolves' pen is
    // the first fight the README leads to.
    tamsin.close_skill = kTamsinCloseSkill;
    tamsin.damage = kTamsinDamage;
    tamsin.slots = {{4, Packet(1, 1)}, {10, Packet(2, 5)}, {11, Packet(3, 1)}, {12, Packet(4, 1)}};
    // For carrying with the mouse: stacks of 70 and 99 herbs and the moon
    // ring; backpack slots 5-8 (row 2) stay empty. Nothing in her pack
    // animates, so her inventory stands still between two pictures.
    tamsin.slots.insert(tamsin.slots.end(), {{13, Packet(2, 70)}, {18, Packet(2, 99)}, {19, Packet(6, 1)}});
    // For the item menu: 3 draughts, the scroll, 2 salves, the pocket clock and
    // the wand (backpack slots 11-15).
    tamsin.slots.insert(tamsin.slots.end(), {{20, Packet(7, 3)}, {21, Packet(8, 1)}, {22, Packet(9, 2)},
                                             {23, Packet(10, 1)}, {24, Packet(11, 1)}});
    // For the examine window: the ring of woe (backpack slot 16).
    tamsin.slots.push_back({9 + kWoeRingBackpackSlot, Packet(kWoeRingItem, 1)});
    // For the locks: the iron key.
    tamsin.slots.push_back({9 + kKeyBackpackSlot, Packet(kKeyItem, 1)});
    // For the repairer: a broken bow.
    Bytes bow = Packet(kBowItem, 1);
    bow[3] |= kBrokenPacketFlag;
    tamsin.slots.push_back({9 + kBrokenBowBackpackSlot, bow});
    // Corwen and Ilsa are not in a new game's party; SAVE.099 has them.
    CharacterTraits corwen{0, 0, 0, 1, 0, 2, 0x01, kCorwenFigure, kCorwenPortrait, kCorwenSets[0], kCorwenSets[1], kCorwenGold, kCorwenFood, 38, 0,
                         {"Corwen", "Corwen", "Corwen"}, {}, {}, {}};
    corwen.slots = {{10, Packet(3, 1)}, {11, Packet(5, 1)}, {12, Packet(kLetterItem, 1)}};
    CharacterTraits ilsa{0, 1, 0, 0, kCasterSpellClasses, 1, 0x01, 11, 3, 0, 0, 25, 8, 24, kIlsaSpellPoints,
                         {"Ilsa", "Ilsa", "Ilsa"}, {}, {}, {}};
    combat_spells(ilsa, kIlsaSpellStrength);
    ilsa.slots = {{10, Packet(2, 2)}, {11, Packet(kMendingWandItem, 1)}, {12, Packet(kLightScrollItem, kLightScrolls)}};
    t.files[in + "PRTCHAR0.XLD"] = Library({Character(tamsin), Character(corwen), Character(ilsa)});
    t.files[in + "NPCCHAR0.XLD"] = Library(VillagerCharacters());
    for (int n = 0; n <= 2; n++) t.files[in + "AUTOMAP" + std::to_string(n) + ".XLD"] = Library({});
    t.files[in + "AUTOMAP3.XLD"] = NumberedLibrary({{kDungeonMap, Bytes((kDungeonW * kDungeonH + 7) / 8, 0)}}, 3);
    t.files[in + "CHESTDT0.XLD"] = Library(DemoChests());
    for (int n = 1; n <= 4; n++) t.files[in + "CHESTDT" + std::to_string(n) + ".XLD"] = Library({});
    t.files[in + "MERCHDT0.XLD"] = Library({Merchant_stock(kMerchantNumber), Merchant_stock(kBuyingMerchantNumber)});
    for (int n = 1; n <= 4; n++) t.files[in + "MERCHDT" + std::to_string(n) + ".XLD"] = Library({});

    t.files[kClearingSavedGamePath] = ClearingSavedGame(t);
    t.files[kBackRowSavedGamePath] = ClearingSavedGame(t, "Back row", kBackRowFormation);
    AddStatusBandSavedGame(t, {Character(tamsin), Character(corwen), Character(ilsa)});
    Add_combat_view_files(t);
}

}  // namespace demo_data
