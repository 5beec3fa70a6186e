// The demo's art: colours, the font, the screens, map graphics, figures,
// samples, portraits and the items' pictures.
#include "demo_parts.h"

#include <array>
#include <set>

#include "src/chest.h"
#include "src/invento.h"
#include "src/loot_window.h"
#include "src/ui/itemlist.h"

namespace demo_data {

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
    // A grey ramp, but for colours 194-199. 195-197 and 199, the light
    // shades of ink 1, in which texts are printed over the scene that a text
    // window darkens by half, so they must stand well above it, are near
    // white; the demo's glyphs are drawn in 196, white. 198 is the face of
    // a slider's knob and a scroll bar's slider, on which the value stands
    // in ink 1: a middle grey, so that the white digits read on it (a light
    // face took them in). 194 is ink 7 whole and the text cursor: a light
    // grey, apart from ink 1's white, over the dark grounds it is drawn on
    // (the version line's band on the menu pictures, the damage star's dark
    // red middle, the sunken field of a text input, the status band's
    // splashes' dark middles under a point change).
    static const uint8_t kGreys[16] = {0, 17, kInk7Grey, 240, 255, 226, kKnobGrey, 255, 136, 153, 170, 187, 204, 221, 238, 255};
    Bytes p;
    for (int k = 0; k < 16; k++) p.insert(p.end(), {kGreys[k], kGreys[k], kGreys[k]});
    // 208-211 (ink 6's shades 3 to 7, besides 219 and 220): 208, the
    // glyphs of a refused or cursed thing's text, an orange that a player
    // tells from ink 1's white at a glance (60 apart in L*a*b*) and light
    // enough to read on the windows' brown ground, also where a highlight
    // lightens it; 209 a dark copper red, the rim of the flying coins and
    // the damage splash's middle, on which the status band's point change
    // stands in ink 7's light grey; 210 a pale rose; 211 a copper, the red
    // that a refusal's red tint (see below) finds for the light tones and
    // the ring of woe's stone (kWoeRingStone; a copper, not the salmon it
    // was). Then the gold ramp 212-215.
    static const uint8_t kInkSix[4][3] = {{255, 200, 100}, {140, 46, 22}, {255, 192, 180}, {205, 115, 50}};
    for (const auto& rgb : kInkSix) p.insert(p.end(), {rgb[0], rgb[1], rgb[2]});
    for (int k = 4; k < 8; k++) p.insert(p.end(), {uint8_t(120 + k * 19), uint8_t(80 + k * 20), uint8_t(20 + k * 8)});
    // The light tones 216-223, but for 217, the body of the status band's
    // condition marker on a member's portrait: a green of its own, which
    // nobody wears and no coin or other picture shows; for 220 and 221, ink
    // 2's glyphs (the speakers', a conversation's topics, item names): light
    // enough to read on the windows' ground where a highlight lightens it;
    // and for 223, a dark blue, the healing splash's middle, on which the
    // status band's point change stands in ink 7's light grey (the art that
    // runs along the light tones leaves 217 and 223 out, see InArtRamp).
    for (int k = 0; k < 8; k++) p.insert(p.end(), {uint8_t(150 + k * 15), uint8_t(148 + k * 15), uint8_t(140 + k * 16)});
    static const uint8_t kOwnTones[4][4] = {{kMarkerGreen, 70, 190, 60},
                                            {220, 232, 230, 225},
                                            {221, 245, 243, 238},
                                            {kHealSplashBlue, 20, 44, 96}};
    for (const auto& c : kOwnTones)
        for (int i = 0; i < 3; i++) p[3 * (c[0] - 192) + size_t(i)] = c[i + 1];
    // The blue ramp 224-239, but for 225, the full part of the status band's
    // spell-point bar: a bright blue that stands well above the dark 227 of
    // its empty part; and for 228, the fill of the inventory's attribute and
    // skill bars: a light blue well above their empty part, the slab's dark
    // blues darkened by the bar's sunken box, down to the lowest bar where
    // the slab is lightest (the slab and the art that runs along the ramp
    // leave both out, see InArtRamp).
    for (int k = 0; k < 16; k++) p.insert(p.end(), {uint8_t(k * 6), uint8_t(20 + k * 10), uint8_t(60 + k * 12)});
    p[3 * (kSpellBarFull - 192)] = 60, p[3 * (kSpellBarFull - 192) + 1] = 140, p[3 * (kSpellBarFull - 192) + 2] = 240;
    p[3 * (kValueBarFill - 192)] = 110, p[3 * (kValueBarFill - 192) + 1] = 180, p[3 * (kValueBarFill - 192) + 2] = 250;
    // The earth tones 240-255 (the windows' ground 242-252, whose texture
    // takes its four darkest, 242-245; the lighter ones are the highlight's
    // and the art's), but for the two reds 241 and 255 (also the damage
    // star's inside and rim): shading table 10 (every colour half way to red,
    // matched to the nearest colour) draws a refused member or item in the
    // red it finds, and the map's palette offers none by night. The two lie
    // within 35 of where that table takes the windows' ground, nearer than
    // any colour a map's palette shows by night, and the ground's lighter
    // and darker shades find a red too: a refusal is red at every hour.
    for (int k = 0; k < 16; k++) p.insert(p.end(), {uint8_t(40 + k * 12), uint8_t(30 + k * 9), uint8_t(20 + k * 5)});
    static const uint8_t kReds[2][4] = {{kRefusalDarkRed, 150, 22, 14}, {kRefusalRed, 205, 58, 34}};
    for (const auto& r : kReds)
        for (int i = 0; i < 3; i++) p[3 * (r[0] - 192) + size_t(i)] = r[i + 1];
    // The windows' ground 242-245 and the darkest earth tone 240 (an item
    // slot's field there, the crack mark, the dark tone under an item's
    // amount): warm browns low in blue. An item list darkens the ground
    // twice (its sunken inside 30 percent toward black, each slot's field 20
    // percent more, each to the nearest colour of the palette shown); the
    // greyer browns before darkened to nearly one colour, so that a slot
    // stood out of the gaps beside it by 3 to 8 in L*a*b* as the map's
    // palette and hour went. These, as dark as the inks they carry need,
    // darken in larger steps: over a window's ground a list's slots and its
    // gaps, each taken as its mean colour, lie 6 or more apart in L*a*b* in
    // every palette of PALETTE0 and in map 300's at every hour
    // (DemoColours.EveryRowOfAnItemListShowsItsSlots).
    static const uint8_t kGround[5][4] = {
        {240, 50, 34, 14}, {242, 74, 51, 8}, {243, 100, 69, 9}, {244, 106, 63, 8}, {245, 109, 63, 14}};
    for (const auto& g : kGround)
        for (int i = 0; i < 3; i++) p[3 * (g[0] - 192) + size_t(i)] = g[i + 1];
    // None of the 64 is free for a green (217, the condition marker's, is
    // its own): the fonts' inks, the ramps that the spell art, the combat
    // blends and the screen's frame run along and the items', figures' and
    // portraits' named tones take every one. So the
    // healing herb, drawn over maps at every hour in these colours, is a
    // bundle of dried leaves in the gold ramp's olive and yellows.
    return p;
}

uint8_t InArtRamp(uint8_t c) {
    return c == kSpellBarFull || c == kValueBarFill || c == kHealSplashBlue || c == kMarkerGreen ? uint8_t(c - 1) : c;
}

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
// Palette 19, the inventory's (the inventory, chest, door, loot and merchant
// screens): map palette 19's ramps, whose lift leaves no colour darker than
// the slab's darkest blues or near the chest picture's floor. An item list
// darkens its ground twice: its sunken inside 30 percent toward black (the
// gaps between slots), each slot's field that again 20 percent (shading
// tables 2 and 3), each to the nearest colour, which left the top rows of
// the backpack slot and gap in one navy. So in place of the yellow ramp,
// which no picture shown in this palette takes (but for 171, the hair of
// Corwen's full-body picture), the palette holds for each ground colour
// under a list (the slab's blues 227-231 behind the backpack and the
// merchant's wares, the chest pictures' floor and lid behind a chest's, the
// loot picture's cloth behind the loot's) the ground 23 percent darker,
// which the gaps' darkening finds, and that 41 percent darker again, which
// the slots' finds: every row's slots stand apart from its gaps, and no
// slot is so dark that an item picture's black foot vanishes on it.
Bytes InventoryPalette() {
    Bytes out = MapPalette(kInventoryPalette);
    const Bytes ui = InterfaceColours();
    const auto colour = [&](int c) {
        const Bytes& from = c < 192 ? out : ui;
        const size_t at = 3 * size_t(c < 192 ? c : c - 192);
        return std::array<int, 3>{from[at], from[at + 1], from[at + 2]};
    };
    std::set<int> grounds;
    for (int c = 227; c < 232; c++) grounds.insert(InArtRamp(uint8_t(c)));
    const int list_x = (LEFT_PART_WIDTH - CHEST_LIST_WIDTH) / 2;
    const auto under_list = [&](const Canvas& picture, int top, int height) {
        for (int y = top; y < top + height; y++)
            for (int x = list_x; x < list_x + CHEST_LIST_WIDTH; x++) grounds.insert(picture.px[size_t(y * picture.w + x)]);
    };
    for (int kind : {0, 1}) under_list(ChestPicture(kind), CHEST_LIST_Y, CHEST_LIST_HEIGHT);
    static_assert(LOOT_LIST_WIDTH == CHEST_LIST_WIDTH);
    under_list(LootPicture(), LOOT_LIST_Y, LOOT_WINDOW_MAX_ROWS * ITEM_SLOT_STEP_Y + 2);
    std::vector<std::array<int, 3>> shades;
    for (int g : grounds) {
        std::array<int, 3> gap = colour(g), slot{};
        for (int i = 0; i < 3; i++) gap[size_t(i)] = gap[size_t(i)] * (100 - 23) / 100;
        for (int i = 0; i < 3; i++) slot[size_t(i)] = gap[size_t(i)] * (100 - 41) / 100;
        for (const auto& s : {gap, slot})
            if (std::find(shades.begin(), shades.end(), s) == shades.end()) shades.push_back(s);
    }
    int at = Ramp(kYellow, 0);
    for (const auto& s : shades) {
        if (at == Ramp(kYellow, 10)) at++;
        if (at > Ramp(kYellow, 30)) break;
        for (int i = 0; i < 3; i++) out[3 * size_t(at) + size_t(i)] = uint8_t(s[size_t(i)]);
        at++;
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
// in the same 4 x 6 cells (the 1 two wide, the 4 five): a square 0, a hook
// over the 6's ring, a foot curled left under the 5, a flat-topped 3, and
// under the 9's ring a stem that ends in a foot, so that at the window's
// size no digit reads as another: every two differ by 7 pixels or more,
// also with one of them shifted by a pixel in any direction.
// The small l stands a row taller than the capital I, down to the small
// letters' last row, on a foot; in font 1, whose glyphs are all 8 wide, the
// capital I has serifs as well (font 0 gives it a single column).
const uint8_t* Demo_glyph(int glyph, int font) {
    static const uint8_t kSmallL[8] = {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0xC0, 0x00};
    static const uint8_t kSerifI[8] = {0xE0, 0x40, 0x40, 0x40, 0x40, 0xE0, 0x00, 0x00};
    if (glyph == Glyph('l')) return kSmallL;
    if (glyph == Glyph('I') && font == 1) return kSerifI;
    static const uint8_t kDigits[10][8] = {
        {0x40, 0xC0, 0x40, 0x40, 0x40, 0x40, 0x00, 0x00},  // 1
        {0x60, 0x90, 0x20, 0x40, 0x80, 0xF0, 0x00, 0x00},  // 2
        {0xF0, 0x10, 0x60, 0x10, 0x10, 0xF0, 0x00, 0x00},  // 3
        {0x30, 0x50, 0x90, 0xF8, 0x10, 0x10, 0x00, 0x00},  // 4
        {0xF0, 0x80, 0xE0, 0x10, 0x20, 0xC0, 0x00, 0x00},  // 5
        {0x30, 0x40, 0x80, 0xE0, 0x90, 0x60, 0x00, 0x00},  // 6
        {0xF0, 0x10, 0x20, 0x40, 0x40, 0x40, 0x00, 0x00},  // 7
        {0x60, 0x90, 0x60, 0x90, 0x90, 0x60, 0x00, 0x00},  // 8
        {0x60, 0x90, 0x90, 0x70, 0x10, 0xE0, 0x00, 0x00},  // 9
        {0xF0, 0x90, 0x90, 0x90, 0x90, 0xF0, 0x00, 0x00},  // 0
    };
    static_assert(sizeof kDigits[0] == sizeof test_font::kTestFontGlyphs[0]);
    constexpr int kFirstDigit = 53;  // '1'; '0' follows '9'
    if (glyph >= kFirstDigit && glyph < kFirstDigit + 10) return kDigits[glyph - kFirstDigit];
    return test_font::kTestFontGlyphs[glyph - 1];
}

// Shade of the demo's ink pixel in row y of a glyph: font 0 draws every
// pixel in shade 4 (ink 1's white 196); font 1 its top three rows in shade
// 3, so that pictures tell the fonts apart. The other shades are left out:
// in ink 1 shades 1 and 2 are the middle grey 194, which vanishes over a
// textured ground and takes pixels out of a digit; shade 5 is ink 6's
// dark red D1, which darkens a refused entry's name on the windows' ground;
// shade 6 is 198, the face of a slider's knob, on which the knob's value
// stands in ink 1; shade 7 is ink 2's blue EC. Ink 1's glyphs stand well
// above any ground of a window; their dark edge is the shadow's.
static uint8_t Demo_shade(int font, int y) {
    return uint8_t(font == 1 && y < 3 ? 3 : 4);
}

// FONTS0.XLD's glyph images of font 0 or 1: the demo's glyphs in the light
// shades of Demo_shade.
Bytes FontImages(int font) {
    Bytes out(size_t(test_font::kGlyphs) * 64, 0);
    for (int g = 1; g <= test_font::kGlyphs; g++)
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 8; x++)
                if (Demo_glyph(g, font)[y] & (0x80 >> x)) out[size_t(g - 1) * 64 + y * 8 + x] = Demo_shade(font, y);
    return out;
}

// ---- Screens -------------------------------------------------------------

// The slab: the background of every screen. A blue gradient with a gold
// frame over the view area (192 rows), an earth-toned status panel with a
// bevel below, and six portrait frames in it. The gradient runs over the
// dark half of the blue ramp (227-231) only: the inventory's left part and
// its counters print ink 1 and ink 6 on it, and its buttons show it, also
// lightened under a highlight (its light half took the white of the page
// buttons "2" and "3" in). It leaves out the darkest blues, 224-226: the
// backpack's and the wares' slots over it darkened to a navy as near black
// as the black of the item pictures' feet (ShadeUnderAmount).
Bytes Slab() {
    Canvas c(360, 240);
    for (int y = 0; y < 192; y++)
        for (int x = 0; x < 360; x++) {
            const int dither = (x + y) & 1;
            c.Set(x, y, InArtRamp(uint8_t(227 + ((y * 5 + dither * 4) / 192))));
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
    VersionBand(c);
    return Ilbm(c, cmap);
}

// The main menu prints its version line in ink 7 (the light grey 194) at
// (5, 167) over the picture: across the picture's whole width a calm band
// in the two darkest colours of its colour map (each map runs from a dark
// hue up) lies under it, 3 rows above and below the line's cells and its
// shadow, edged by the inner frame's colour.
void VersionBand(Canvas& c) {
    constexpr int kLineTop = 167, kTop = kLineTop - 3, kBottom = kLineTop + 8 + 4;
    for (int y = kTop; y < kBottom; y++)
        for (int x = 0; x < c.w; x++) c.Set(x, y, uint8_t(1 + ((x / 2 + y) & 1)));
    c.Box(0, kTop - 1, c.w, 1, 120);
    c.Box(0, kBottom, c.w, 1, 120);
}

// A picture that a screen titles at its top (the chest's and the loot's, in
// ink 1 from row 1 with rules beside, its shadow down to row 9): rows 0-10
// a dark strip of the brown ramp's two darkest colours under the title,
// whatever the picture shows below (their grass took the white in).
Canvas TitledPicture(Canvas c) {
    for (int y = 0; y < 11; y++)
        for (int x = 0; x < c.w; x++) c.Set(x, y, Ramp(kBrown, (x / 2 + y) & 1));
    return c;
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
    kGfxSnare, kGfxSpring, kGfxStump, kGfxBox,
    // Beyond the hedge east of the start: Orla's Stall (a counter under a
    // striped awning), Gethin's Cart (a laden cart on two wheels) and the
    // old crate standing in the hedge; north of them the iron chest beside
    // the locked door.
    kGfxStall, kGfxCart, kGfxCrate, kGfxIronChest, kGfxCount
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
                    case kGfxStall: {  // an awning striped red and yellow on two posts over a counter of jars
                        if (y <= 5) c.Set(x, y, Ramp((x / 3) % 2 ? kYellow : kRed, y == 5 ? 10 : 18 + int(n % 3)));
                        else if (y <= 9 && (x == 1 || x == 14)) c.Set(x, y, Ramp(kBrown, 6));
                        else if (y >= 8 && y <= 9 && x >= 3 && x <= 12 && x % 3 != 2)
                            c.Set(x, y, x % 2 ? Ramp(kWater, 24) : Ramp(kGreen, 20));  // the wares
                        else if (y >= 10 && y <= 14 && x >= 1 && x <= 14)
                            c.Set(x, y, y == 10 ? Ramp(kBrown, 22) : Ramp(kBrown, x % 4 == 0 ? 8 : 14 + int(n % 3)));
                        break;
                    }
                    case kGfxCart: {  // a cart bed heaped with sacks, its shafts to the left, a spoked wheel
                        const int dx = x - 9, dy = y - 11, r = dx * dx + dy * dy;
                        if (r <= 16) c.Set(x, y, r >= 10 || dx == 0 || dy == 0 ? Ramp(kBrown, 4) : 0);
                        else if (y >= 6 && y <= 9 && x >= 4 && x <= 15) c.Set(x, y, Ramp(kBrown, y == 6 ? 22 : 12 + (x % 3 == 0 ? 0 : 3)));
                        else if (y <= 5 && y >= 1 && (x - 10) * (x - 10) + (y - 5) * (y - 5) * 2 <= 24)
                            c.Set(x, y, Ramp(kYellow, 8 + int(n % 4)));  // sacks of grain
                        else if (y == 8 && x < 4) c.Set(x, y, Ramp(kBrown, 8));
                        break;
                    }
                    case kGfxCrate:  // a crate of old wooden boards, two braces on its front, the lid askew
                        if (x >= 2 && x <= 13 && y >= 3 && y <= 14) {
                            const bool edge = x == 2 || x == 13 || y == 14 || y == 6;
                            const bool brace = y > 6 && (x - 2 == y - 7 || 13 - x == y - 7);
                            c.Set(x, y, y < 6 ? Ramp(kBrown, 18 + int(n % 3)) : edge || brace ? Ramp(kBrown, 5) : Ramp(kBrown, 12 + (x % 3 == 0 ? 0 : 3)));
                        } else if (y == 2 && x >= 1 && x <= 10) {
                            c.Set(x, y, Ramp(kBrown, 20));  // the lid askew
                        }
                        break;
                    case kGfxIronChest:  // a chest of dark iron plates, black bands set with rivets, a brass lock
                        if (x >= 2 && x <= 13 && y >= 4 && y <= 13) {
                            const bool band = x == 2 || x == 13 || y == 4 || y == 13 || y == 8 || x == 5 || x == 10;
                            const bool rivet = (x == 5 || x == 10) && (y == 6 || y == 11);
                            const bool lock = x >= 7 && x <= 8 && y >= 8 && y <= 10;
                            c.Set(x, y, lock ? Ramp(kYellow, 22) : rivet ? Ramp(kStone, 26) : band ? Ramp(kStone, 2)
                                                                : Ramp(kStone, y < 8 ? 12 : 9 + int(n % 2)));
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
        {kBlocksAll, kGfxStall, 1},                   // a stall, a cart and a crate: nobody walks through
        {kBlocksAll, kGfxCart, 1},
        {kBlocksAll, kGfxCrate, 1},
        {kBlocksAll, kGfxIronChest, 1},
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
// then four pose frames. A simple person: a head with the person's hair on
// top (all hair seen from behind), a body in the person's clothes, legs.
Bytes Figure(int w, int h, const PersonColours& person) {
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
                if (dx * dx + dy * dy <= head * head)
                    c.Set(x, y, dir == 0 || 3 * dy < -head ? person.hair : kSkin);
            }
        const uint8_t cloth = person.cloth;
        const int top = 2 * head + 2, legs = h * 3 / 4;
        c.Box(cx - w / 4, top, w / 2, legs - top, cloth);
        if (f >= 12) c.Box(cx - w / 4 - 2, top + 2, w / 2 + 4, 2, cloth);  // arms out in a pose
        const int step = (phase - 1) * (w / 8);
        c.Box(cx - w / 6 + step, legs, w / 8 + 1, h - legs, kLegs);
        c.Box(cx + w / 12 - step, legs, w / 8 + 1, h - legs, kLegs);
        if (dir == 1) c.Set(cx + w / 4, top + 1, kWhite);
        if (dir == 3) c.Set(cx - w / 4 - 1, top + 1, kWhite);
        out.insert(out.end(), c.px.begin(), c.px.end());
    }
    return out;
}

// The wolves' figure on the map (NPCKL0), 16 x 32 in 16 frames as a
// person's: frames 0-2 going north (seen from behind), 3-5 east, 6-8 south,
// 9-11 west, each stepping with its legs, 12-15 standing facing south. A
// four-legged beast in the figure's lower half: a long low body, a tail,
// a head with pricked ears.
Bytes WolfFigure() {
    constexpr int w = 16, h = 32;
    // Greys light enough to stand out of the paths and the grass by day, and
    // far above them by night.
    constexpr uint8_t kFur = kGrey + 3, kDark = kGrey + 1, kNose = kBlack + 1, kEye = kGold + 3;
    Bytes out;
    Add16(out, w);
    Add16(out, h);
    Add16(out, 16);
    for (int f = 0; f < 16; f++) {
        Canvas c(w, h);
        const int dir = f < 12 ? f / 3 : 2;
        const int step = f < 12 ? f % 3 - 1 : 0;
        if (dir == 1 || dir == 3) {
            Canvas side(w, h);  // drawn facing east, mirrored for west
            for (int y = 22; y < 27; y++)
                for (int x = 2; x < 13; x++)
                    if ((x - 7) * (x - 7) * 9 + (y - 24) * (y - 24) * 25 <= 225) side.Set(x, y, kFur);
            side.Box(11, 19, 4, 4, kFur);  // head
            side.Box(15, 21, 1, 2, kNose);  // snout
            side.Set(12, 18, kDark), side.Set(13, 17, kNose), side.Set(13, 18, kFur);  // ear
            side.Set(13, 20, kEye);
            for (int i = 0; i < 4; i++) side.Set(1 - (i > 1), 22 + i, kDark);  // tail
            for (const int x : {3, 5}) side.Box(x + step, 27, 1, 5, kDark);
            for (const int x : {9, 11}) side.Box(x - step, 27, 1, 5, kDark);
            for (int y = 0; y < h; y++)
                for (int x = 0; x < w; x++) c.Set(dir == 1 ? x : w - 1 - x, y, side.px[size_t(y) * w + x]);
        } else {
            // Seen from the front or behind: shoulders, a head, four legs.
            for (int y = 22; y < 28; y++)
                for (int x = 3; x < 13; x++)
                    if ((x - 8) * (x - 8) * 4 + (y - 25) * (y - 25) * 9 <= 81) c.Set(x, y, kFur);
            c.Box(5, 17, 6, 6, dir == 0 ? kDark : kFur);  // head (behind: the dark nape)
            c.Set(5, 16, kNose), c.Set(10, 16, kNose);  // ears
            if (dir == 2) {
                c.Set(6, 19, kEye), c.Set(9, 19, kEye);
                c.Box(7, 21, 2, 1, kNose);
            } else {
                c.Box(7, 27, 2, 4, kFur);  // the tail hanging
            }
            for (const int x : {4, 11}) c.Box(x, 28 + (step > 0), 1, 4 - (step > 0), kDark);
            for (const int x : {6, 9}) c.Box(x, 28 + (step < 0), 1, 4 - (step < 0), kDark);
        }
        out.insert(out.end(), c.px.begin(), c.px.end());
    }
    return out;
}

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

// A 34 x 37 small portrait: a head and shoulders on a transparent ground
// (colour 0), so that whatever lies behind shows around the figure: the
// status band, or the red of a member a place refuses.
Bytes Portrait(const PersonColours& person) {
    Canvas c(34, 37);
    for (int y = 4; y < 26; y++)
        for (int x = 6; x < 28; x++) {
            const int dx = x - 17, dy = y - 15;
            if (dx * dx * 4 + dy * dy * 3 <= 360) c.Set(x, y, kSkin);
        }
    c.Box(8, 4, 18, 4, person.hair);
    c.Set(13, 13, kBlack);
    c.Set(21, 13, kBlack);
    c.Box(15, 20, 5, 1, kEarth);
    c.Box(5, 27, 24, 9, person.cloth);
    return c.px;
}

// ---- Full-body pictures of the inventory ----

// Character c's full-body picture (c = 1 to 3): the 6-byte header (width,
// height, one frame), then the pixels (colour 0 transparent): head, hair, a
// robe and sleeves in the character's own colours, hands, legs and shoes.
// Interface colours alone, as the character's figure and portrait: the
// inventory's palette lifts the map colours (its darkest green is (65, 97,
// 65)), so a robe in them would differ from the same person elsewhere.
Bytes FullBodyPicture(int c) {
    const int w = kFullBodyWidth, h = kFullBodyHeight;
    const PersonColours& person = kPartyColours[c - 1];
    Canvas v(w, h);
    const int cx = w / 2;
    for (int y = 4; y < 34; y++)
        for (int x = cx - 14; x < cx + 14; x++) {
            const int dx = x - cx, dy = y - 19;
            const int r = dx * dx * 5 + dy * dy * 4;
            if (r <= 900) v.Set(x, y, r > 700 ? kSkinShade : kSkin);  // the face, its rim a shade darker
        }
    v.Box(cx - 12, 2, 24, 7, person.hair);
    v.Set(cx - 5, 18, kBlack), v.Set(cx + 4, 18, kBlack);
    v.Box(cx - 3, 26, 6, 1, kEarth);
    v.Box(cx - 5, 34, 10, 6, kSkinShade);
    for (int y = 40; y < 110; y++) {
        const int half = 18 + (y - 40) / 5;
        for (int x = cx - half; x < cx + half; x++) v.Set(x, y, person.cloth);
    }
    v.Box(cx - 28, 42, 8, 50, person.cloth);
    v.Box(cx + 20, 42, 8, 50, person.cloth);
    v.Box(cx - 28, 92, 8, 8, kSkin);
    v.Box(cx + 20, 92, 8, 8, kSkin);
    v.Box(cx - 14, 110, 10, 40, kLegs);
    v.Box(cx + 4, 110, 10, 40, kLegs);
    v.Box(cx - 16, 150, 14, 6, kEarth);
    v.Box(cx + 2, 150, 14, 6, kEarth);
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
        case 8:  // scroll: a parchment sheet between two rods, lines written on it
            c.Box(3, 4, 11, 9, kLight + 1);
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

// A ring band around (8, 9) between radii sqrt(inner) and sqrt(outer).
static void RingBand(Canvas& c, int inner, int outer, uint8_t colour) {
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) {
            const int d = (x - 8) * (x - 8) + (y - 9) * (y - 9);
            if (d >= inner && d <= outer) c.Set(x, y, colour);
        }
}

// Picture f of the glimmer stone: a gold diamond whose sparkle moves.
void GlimmerStone(Canvas& c, int f) {
    for (int y = 4; y < 13; y++)
        for (int x = 4; x < 13; x++)
            if (std::abs(x - 8) + std::abs(y - 8) <= 4) c.Set(x, y, uint8_t(kGold + 2 + (x + y + f) % 4));
    c.Set(5 + 3 * f, 3, kWhite);
    c.Set(6 + 3 * f, 2, kWhite);
}

// A 16 x 16 item picture (colour 0 transparent). Every item has one of its
// own, so that a slot tells what it holds; a broken item is drawn from its
// own picture with the crack mark over it. Item lists are drawn over the
// map and in the inventory's palette, at every hour: the pictures take the
// interface colours alone (192-255), which no palette or light changes.
Bytes ItemPicture(int item) {
    Canvas c(16, 16);
    switch (item) {
        case 1:  // torch: a stick, a gold flame
            c.Box(7, 6, 2, 9, kEarth + 4);
            c.Box(6, 2, 4, 4, kGold + 2);
            c.Box(7, 3, 2, 2, kGold + 3);
            c.Set(7, 1, kWhite);
            break;
        case 2:  // healing herb: a bundle of dried leaves (the gold ramp's olive and yellows) on brown stalks, tied with a lighter band
            for (int i = 0; i < 5; i++) {
                c.Box(3 + i * 2, 3 + i % 3, 2, 4, uint8_t(kGold + i % 3));
                c.Box(4 + i * 2 - (i > 2), 7, 1, 7, kEarth);
            }
            c.Box(4, 11, 8, 2, kEarth + 6);
            break;
        case 3:  // two-handed sword
            for (int i = 0; i < 11; i++) c.Box(3 + i, 12 - i, 2, 1, kGrey + 5);
            c.Box(2, 11, 5, 1, kGold + 4);
            c.Box(1, 13, 3, 2, kEarth + 3);
            break;
        case 4:  // ring of thorns: a dark band with thorns all round
            RingBand(c, 14, 30, kEarth + 1);
            for (const auto& t : {std::pair{0, -1}, {0, 1}, {-1, 0}, {1, 0}, {-1, -1}, {1, -1}, {-1, 1}, {1, 1}})
                for (int r = 5; r <= 6; r++) {
                    const int d = t.first && t.second ? r - 1 : r;  // the diagonals a step shorter
                    c.Set(8 + t.first * d, 9 + t.second * d, kEarth + 7);
                }
            break;
        case 5:  // glimmer stone (its record names the three pictures after the items')
            GlimmerStone(c, 0);
            break;
        case 6:  // moon ring: a thin silver band under a pale crescent
            RingBand(c, 12, 20, kGrey + 6);
            for (int y = 0; y < 7; y++)
                for (int x = 4; x < 13; x++) {
                    const int a = (x - 8) * (x - 8) + (y - 3) * (y - 3), b = (x - 10) * (x - 10) + (y - 2) * (y - 2);
                    if (a <= 10 && b > 6) c.Set(x, y, kBlue + 9);
                }
            break;
        case 7: case 8: case 9: case 10: case 11:
            MenuItemPicture(item, c);
            break;
        case kWoeRingItem:  // ring of woe: a broad black band with a pewter rim, a copper stone in a white setting
            RingBand(c, 6, 24, kBlack);
            RingBand(c, 17, 24, kGrey + 1);  // the rim: the band shows on the backpack's navy
            c.Box(6, 1, 5, 4, kBlack + 4);
            c.Box(7, 2, 3, 2, kWoeRingStone);
            break;
        case kMendingWandItem:  // wand of mending: white, a blue orb at its top left
            for (int i = 0; i < 10; i++) c.Box(4 + i, 4 + i, 2, 1, i == 3 ? kBlue + 4 : kWhite);
            c.Box(1, 1, 4, 4, kBlue + 8);
            c.Set(2, 2, kWhite);
            break;
        case kLightScrollItem:  // scroll of light: a sheet on two rods, a sun drawn on it
            c.Box(3, 3, 10, 11, kLight + 1);
            c.Box(2, 2, 12, 2, kEarth + 6);
            c.Box(2, 13, 12, 2, kEarth + 6);
            for (int y = 5; y < 12; y++)
                for (int x = 4; x < 12; x++)
                    if ((x - 8) * (x - 8) + (y - 8) * (y - 8) <= 5) c.Set(x, y, kGold + 3);
            for (const auto& r : {std::pair{8, 4}, {8, 12}, {4, 8}, {12, 8}}) c.Set(r.first, r.second, kGold + 1);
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
        case kBowItem:  // a bow: a wooden limb bent like a D, its string straight, a wrapped grip
            for (int y = 1; y < 16; y++) {
                const int x = 4 + (y - 8) * (y - 8) * 6 / 49;
                c.Box(x, y, 2, 1, kEarth + 7);
            }
            c.Box(11, 1, 1, 15, kWhite);
            c.Box(4, 7, 2, 3, kEarth + 2);
            break;
        case kArrowsItem:  // an arrow: feathers up left, a thin shaft, a grey head down right
            for (int i = 0; i < 10; i++) c.Set(3 + i, 3 + i, kEarth + 8);
            c.Box(11, 14, 4, 1, kGrey + 6);
            c.Box(14, 11, 1, 4, kGrey + 6);
            c.Box(12, 12, 2, 2, kGrey + 6);
            for (int i = 0; i < 3; i++) c.Set(1 + i, 3 + i, kWhite), c.Set(3 + i, 1 + i, kWhite);
            break;
        case kSlingItem:  // a sling: two cords from a loop down to a leather pouch
            c.Frame(6, 0, 4, 3, kLight + 2);
            for (int y = 3; y < 11; y++) {
                c.Set(7 - (y - 3) / 2, y, kLight + 2);
                c.Set(8 + (y - 3) / 2, y, kLight + 2);
            }
            c.Box(2, 11, 12, 3, kEarth + 5);
            c.Box(4, 14, 8, 1, kEarth + 3);
            break;
        default:  // not an item of the demo: nothing to draw
            break;
    }
    ShadeUnderAmount(c);
    return c.px;
}

// The rows where a slot prints the amount (ink 1's near white, from the
// picture's row 12 down, across its width) are black, so that the digits
// read over every picture. Black, not each ramp's darkest tone: the slots'
// fields are dark browns (240 and the maps' browns under the windows'
// ground), navies (the backpack's) and greys (a chest's), and only black
// lies 20 or more in L*a*b* from all of them, so that an item's foot shows
// on every slot (in 240 the bow's lower limb vanished on the forge's).
void ShadeUnderAmount(Canvas& c) {
    for (int y = kAmountTopRow; y < 16; y++)
        for (int x = 0; x < 16; x++) {
            uint8_t& px = c.px[size_t(y * 16 + x)];
            if (px != 0) px = kBlack;
        }
}

}  // namespace demo_data
