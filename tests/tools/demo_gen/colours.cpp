// Colours and pictures, as demo_gen writes them, and every text on its ground.
#include "fixture.h"
#include "src/chest.h"
#include "src/combat/combat.h"
#include "src/item_icons.h"
#include "src/loot_window.h"
#include "src/merchant.h"
#include "src/ui/itemlist.h"
#include "support/lab_colour.h"
#include "support/text_reference.h"

namespace demo_gen_test {

namespace {

// The demo written by demo_gen into a temporary directory, read back once
// for the colour tests.
const Tree& WrittenDemo() {
    static const Tree t = [] {
        TempDir tmp;
        Tree r;
        if (!tmp.path.empty() && RunDemoGen({tmp.path + "/demo"}) == 0) r = Read(tmp.path + "/demo");
        return r;
    }();
    return t;
}

struct Rgb {
    int r, g, b;
};

Rgb Triplet(const Bytes& b, size_t i) { return {b[3 * i], b[3 * i + 1], b[3 * i + 2]}; }

// The glyph images of the written demo's fonts (FONTS0.XLD sub-files 1 and
// 2); none when the library does not read.
std::vector<Bytes> DemoFonts(const Tree& t) {
    xld_writer::Library fonts;
    const Bytes& f = t.files.at("XLDLIBS/FONTS0.XLD");
    if (!xld_writer::Parse(f.data(), f.size(), &fonts)) return {};
    return fonts.subfiles;
}

// The relative luminance of a colour (0 to 1) and the contrast of two
// (lighter over darker, each plus 0.05).
double Luminance(Rgb c) {
    auto channel = [](int v) {
        const double x = v / 255.0;
        return x <= 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
}

double Contrast(Rgb a, Rgb b) {
    const double x = Luminance(a) + 0.05, y = Luminance(b) + 0.05;
    return std::max(x, y) / std::min(x, y);
}

// Colour c mixed toward t by `percent` (t + (100 - percent) (c - t) / 100 a
// component, truncated).
Rgb Mixed(Rgb c, Rgb t, int percent) {
    auto m = [percent](int v, int to) { return to + (100 - percent) * (v - to) / 100; };
    return {m(c.r, t.r), m(c.g, t.g), m(c.b, t.b)};
}

// The 256 colours a map shows at light `level` (0 black, 100 the night
// palette, 200 the day palette, linear between, colours 1-191) over the
// day palette `day`, its night palette `night` and the interface colours.
std::vector<Rgb> ShownColours(const Bytes& day, const Bytes& night, int level, const Bytes& ui) {
    std::vector<Rgb> p(256);
    for (size_t i = 0; i < 192; i++)
        p[i] = i == 0 || night.empty() ? Triplet(day, i)
               : level < 100           ? Mixed({0, 0, 0}, Triplet(night, i), level)
                                       : Mixed(Triplet(night, i), Triplet(day, i), level - 100);
    for (size_t i = 0; i < 64; i++) p[192 + i] = Triplet(ui, i);
    return p;
}

// The colour a recolour table takes for `rgb`: the nearest (squared
// distance) of the colours the search offers, all but 193 and, for the
// map's palettes 1, 2 and 47, the cycled 153-159 and 176-191.
int Nearest(const std::vector<Rgb>& p, bool cycled, Rgb rgb) {
    int best = -1, best_d = 0;
    for (int i = 0; i < 256; i++) {
        if (i == 193 || (cycled && ((i >= 153 && i <= 159) || i >= 176) && i < 192)) continue;
        const int d = (p[i].r - rgb.r) * (p[i].r - rgb.r) + (p[i].g - rgb.g) * (p[i].g - rgb.g) +
                      (p[i].b - rgb.b) * (p[i].b - rgb.b);
        if (best < 0 || d < best_d) best = i, best_d = d;
    }
    return best;
}

// A refused member or item is drawn over the window's ground recoloured
// halfway to red (shading table 10): over map 300's palette, at the light
// of every hour, the windows' ground (242-252) and each of its shades
// (mixed 10 to 50 percent toward black or white, as boxes and edges draw
// it) turn to a plainly red colour, red above green and blue by 70 or more
// (by night the map's palette offers none, so the interface colours must).
TEST(DemoColours, ARefusalIsRedAtEveryHour) {
    const Tree& t = WrittenDemo();
    ASSERT_FALSE(t.files.empty());
    const Bytes& ui = t.files.at("XLDLIBS/PALETTE.000");
    xld_writer::Library palettes;
    const Bytes& lib = t.files.at("XLDLIBS/PALETTE0.XLD");
    ASSERT_TRUE(xld_writer::Parse(lib.data(), lib.size(), &palettes));
    const auto palette = [&](uint16_t n) { return palettes.subfiles.at(size_t(xld_writer::SubfileIndex(n))); };
    const Bytes day = palette(demo_data::kFirstMapPalette), night = palette(demo_data::kFirstMapNightPalette);
    ASSERT_EQ(ui.size(), 192u);
    ASSERT_EQ(day.size(), 576u);
    ASSERT_EQ(night.size(), 576u);
    for (int hour = 0; hour < 24; hour++) {
        const std::vector<Rgb> p = ShownColours(day, night, DaylightTable[hour], ui);
        std::set<int> ground;
        for (int g = 242; g <= 252; g++) {
            ground.insert(g);
            for (int percent = 10; percent <= 50; percent += 10)
                for (Rgb to : {Rgb{0, 0, 0}, Rgb{255, 255, 255}}) ground.insert(Nearest(p, true, Mixed(p[g], to, percent)));
        }
        for (int c : ground) {
            const Rgb red = p[Nearest(p, true, Mixed(p[c], {255, 0, 0}, 50))];
            EXPECT_TRUE(red.r >= red.g + 70 && red.r >= red.b + 70)
                << "hour " << hour << ": colour " << c << " turns to (" << red.r << ", " << red.g << ", " << red.b << ")";
        }
    }
}

// The status band's bars: the full part (life 214, spell 225) lighter than
// the empty part (216, 227), the spell bar's by a contrast of 3 or more
// (its blues once drew a full bar darker than an empty one).
TEST(DemoColours, TheBarsFullPartsAreLighterThanTheirEmptyParts) {
    const Tree& t = WrittenDemo();
    ASSERT_FALSE(t.files.empty());
    const Bytes& ui = t.files.at("XLDLIBS/PALETTE.000");
    ASSERT_EQ(ui.size(), 192u);
    const struct {
        const char* bar;
        int full, empty;
        double contrast;
    } kBars[] = {{"life", 214, 216, 1.2}, {"spell", 225, 227, 3.0}};
    for (const auto& b : kBars) {
        const Rgb full = Triplet(ui, size_t(b.full - 192)), empty = Triplet(ui, size_t(b.empty - 192));
        EXPECT_GT(Luminance(full), Luminance(empty)) << b.bar;
        EXPECT_GE(Contrast(full, empty), b.contrast) << b.bar;
    }
}

// A slider's knob (the number requester's) shows its value in ink 1 on the
// knob's face, colour 198: every shade the demo's fonts draw, in ink 1
// (shades 1-7: 194 194 195 196 197 198 199), stands out of that face by a
// contrast of 3 or more (a font drawn in ink 1's 198 left only the shadow
// of the number lock's "0" on the knob).
TEST(DemoColours, InkOneReadsOnASlidersKnob) {
    const Tree& t = WrittenDemo();
    ASSERT_FALSE(t.files.empty());
    const Bytes& ui = t.files.at("XLDLIBS/PALETTE.000");
    ASSERT_EQ(ui.size(), 192u);
    const std::vector<Bytes> fonts = DemoFonts(t);
    ASSERT_EQ(fonts.size(), 2u);
    constexpr int kInkOne[8] = {0, 194, 194, 195, 196, 197, 198, 199};
    constexpr int kKnobFace = 198;
    const Rgb face = Triplet(ui, kKnobFace - 192);
    for (size_t font = 0; font < 2; font++) {
        std::set<int> shades(fonts[font].begin(), fonts[font].end());
        shades.erase(0);
        ASSERT_FALSE(shades.empty());
        for (int s : shades) {
            ASSERT_TRUE(s >= 1 && s <= 7) << "font " << font;
            EXPECT_GE(Contrast(Triplet(ui, size_t(kInkOne[s] - 192)), face), 3.0) << "font " << font << " shade " << s;
        }
    }
}

// A slot prints an item's amount in ink 1 over the picture's rows 12 to 15
// (its digits' light shades 195-199 from there down). Item lists are drawn
// in the inventory's palette and over the maps (the places' requesters),
// at every hour, so in every palette of PALETTE0 as by day and in map
// 300's at the light of every hour:
// - every pixel of every picture of ITEMGFX shows the colour it shows in
//   the inventory's palette (the healing herb, once in the map's greens,
//   turned black at the forge by night);
// - each pixel of rows 12 to 15 lies well below the darkest of the digits'
//   shades (195), a contrast of 3 or more, and is dark, as dark as the
//   interface's darkest tones: a relative luminance of 0.05 or less, a
//   contrast of 2 or less over black (the inventory's palette lifted the
//   map's darkest green under the herb's amount to (65, 97, 65)), so that
//   "99" reads as 99 over every item.
TEST(DemoColours, AmountsReadOverEveryItemPicture) {
    const Tree& t = WrittenDemo();
    ASSERT_FALSE(t.files.empty());
    const Bytes& ui = t.files.at("XLDLIBS/PALETTE.000");
    const Bytes& gfx = t.files.at("XLDLIBS/ITEMGFX");
    xld_writer::Library palettes;
    const Bytes& lib = t.files.at("XLDLIBS/PALETTE0.XLD");
    ASSERT_TRUE(xld_writer::Parse(lib.data(), lib.size(), &palettes));
    const auto palette = [&](uint16_t n) { return palettes.subfiles.at(size_t(xld_writer::SubfileIndex(n))); };
    const Bytes day = palette(demo_data::kFirstMapPalette), night = palette(demo_data::kFirstMapNightPalette);
    std::vector<std::pair<std::string, std::vector<Rgb>>> shown = {
        {"inventory", ShownColours(palette(demo_data::kInventoryPalette), {}, 200, ui)}};
    for (size_t n = 0; n < palettes.subfiles.size(); n++)
        if (palettes.subfiles[n].size() == 576)
            shown.push_back({"palette " + std::to_string(n + 1), ShownColours(palettes.subfiles[n], {}, 200, ui)});
    for (int hour = 0; hour < 24; hour++)
        shown.push_back({"map 300 at " + std::to_string(hour), ShownColours(day, night, DaylightTable[hour], ui)});
    ASSERT_GE(shown.size(), 26u);
    ASSERT_GE(gfx.size(), size_t(demo_data::kDemoItemCount) * 256);
    const std::vector<Rgb>& inventory = shown.front().second;
    for (size_t picture = 0; picture < gfx.size() / 256; picture++)
        for (const auto& [name, p] : shown) {
            int changed = 0;
            double lowest = 100, lightest = 0;
            for (size_t y = 0; y < 16; y++)
                for (size_t x = 0; x < 16; x++) {
                    const uint8_t c = gfx[picture * 256 + y * 16 + x];
                    if (!c) continue;
                    changed += p[c].r != inventory[c].r || p[c].g != inventory[c].g || p[c].b != inventory[c].b;
                    if (y < 12) continue;
                    lowest = std::min(lowest, Luminance(p[195]) > Luminance(p[c]) ? Contrast(p[195], p[c]) : 0.0);
                    lightest = std::max(lightest, Luminance(p[c]));
                }
            EXPECT_EQ(changed, 0) << "picture " << picture << " in the " << name << " palette";
            EXPECT_GE(lowest, 3.0) << "picture " << picture << " in the " << name << " palette";
            EXPECT_LE(lightest, 0.05) << "picture " << picture << " in the " << name << " palette";
        }
}

// ---- Every text on its ground --------------------------------------------------------------
//
// A text reads when its glyphs stand out of the ground beside them by a
// contrast of 3 or more: for each colour the demo's font draws an ink in
// (the shades of font 0's images through the text library's ink table), 80
// percent or more of the ground's pixels reach it.

// The colours font 0 (and font 1 too, given 2 fonts) draws ink `ink` in.
std::set<int> GlyphColours(const Tree& t, int ink, size_t fonts = 1) {
    const std::vector<Bytes> images = DemoFonts(t);
    std::set<int> out;
    for (size_t f = 0; f < fonts && f < images.size(); f++)
        for (uint8_t s : images[f])
            if (s) out.insert(InkTable[7 * ink + s]);
    return out;
}

// The share of `ground` (colour index -> pixels) that stands out of colour
// `glyph` by a contrast of 3, in the colours `p`.
double ShareAtThree(const std::map<int, int>& ground, int glyph, const std::vector<Rgb>& p) {
    int all = 0, read = 0;
    for (const auto& [c, n] : ground) {
        all += n;
        if (Contrast(p[size_t(glyph)], p[size_t(c)]) >= 3.0) read += n;
    }
    return all ? double(read) / all : 0.0;
}

// A palette as a screen shows it: its name, its colours (the interface
// colours from 192 on) and whether a recolour table's search leaves its
// cycled colours out (palettes 1, 2 and 47).
struct Shown {
    std::string name;
    std::vector<Rgb> p;
    bool cycled;
};

// Every palette of PALETTE0 as by day, and map 300's at the light of every
// hour (its day and night palettes 1 and 47); none when the library does
// not read.
std::vector<Shown> PalettesShown(const Tree& t, const Bytes& ui) {
    xld_writer::Library palettes;
    const Bytes& lib = t.files.at("XLDLIBS/PALETTE0.XLD");
    std::vector<Shown> out;
    if (!xld_writer::Parse(lib.data(), lib.size(), &palettes)) return out;
    const auto palette = [&](uint16_t n) { return palettes.subfiles.at(size_t(xld_writer::SubfileIndex(n))); };
    for (uint16_t n = 1; n <= palettes.subfiles.size(); n++)
        if (palette(n).size() == 576)
            out.push_back({"palette " + std::to_string(n), ShownColours(palette(n), {}, 200, ui), n == 1 || n == 2 || n == 47});
    const Bytes day = palette(demo_data::kFirstMapPalette), night = palette(demo_data::kFirstMapNightPalette);
    for (int hour = 0; hour < 24; hour++)
        out.push_back({"map 300 at " + std::to_string(hour), ShownColours(day, night, DaylightTable[hour], ui), true});
    return out;
}

// The inventory's palette (PALETTE0 19) as the inventory's screens show it;
// no colours when the library does not read.
Shown InventoryShown(const Tree& t, const Bytes& ui) {
    xld_writer::Library palettes;
    const Bytes& lib = t.files.at("XLDLIBS/PALETTE0.XLD");
    if (!xld_writer::Parse(lib.data(), lib.size(), &palettes)) return {};
    const Bytes& p = palettes.subfiles.at(size_t(xld_writer::SubfileIndex(demo_data::kInventoryPalette)));
    return {"the inventory's palette", ShownColours(p, {}, 200, ui), false};
}

// PICTURE0 sub-file n as the game shows it: its pixels (ByteRun1 rows) and
// the colours on screen, its colour map in 0-191 and the interface colours.
struct ShownPicture {
    int w = 0, h = 0;
    Bytes px;
    std::vector<Rgb> colours;
};

ShownPicture ReadPicture(const Tree& t, uint16_t n, const Bytes& ui) {
    ShownPicture out;
    xld_writer::Library lib;
    const Bytes& f = t.files.at("XLDLIBS/PICTURE0.XLD");
    if (!xld_writer::Parse(f.data(), f.size(), &lib) || lib.subfiles.size() < n) return out;
    const Bytes& b = lib.subfiles[n - 1];
    auto be = [&](size_t at, int bytes) {
        uint32_t v = 0;
        for (int i = 0; i < bytes; i++) v = v << 8 | b[at + size_t(i)];
        return v;
    };
    out.colours.assign(256, Rgb{0, 0, 0});
    for (size_t i = 0; i < 64; i++) out.colours[192 + i] = Triplet(ui, i);
    for (size_t at = 12; at + 8 <= b.size();) {
        const std::string id(b.begin() + long(at), b.begin() + long(at + 4));
        const size_t length = be(at + 4, 4), data = at + 8;
        if (data + length > b.size()) return ShownPicture{};
        if (id == "BMHD") out.w = int(be(data, 2)), out.h = int(be(data + 2, 2));
        if (id == "CMAP")
            for (size_t i = 0; i < 192 && 3 * i + 2 < length; i++)
                out.colours[i] = {b[data + 3 * i], b[data + 3 * i + 1], b[data + 3 * i + 2]};
        if (id == "BODY")
            for (size_t i = data; i < data + length && out.px.size() < size_t(out.w * out.h);) {
                const int c = int8_t(b[i++]);  // n >= 0: n + 1 bytes as they are; -127 to -1: the next byte 1 - n times
                if (c >= 0) {
                    if (i + size_t(c) + 1 > data + length) break;
                    out.px.insert(out.px.end(), b.begin() + long(i), b.begin() + long(i + size_t(c) + 1));
                    i += size_t(c) + 1;
                } else if (c > -128 && i < data + length) {
                    out.px.insert(out.px.end(), size_t(1 - c), b[i++]);
                }
            }
        at = data + length + (length & 1);
    }
    if (out.px.size() != size_t(out.w * out.h)) return ShownPicture{};
    return out;
}

// The interface's grounds, in every palette they are shown in: a window's
// tiled ground (the game's two patterns, the window texture) over a map by
// day, over map 300 at the light of every hour, in the inventory's, the
// automap's and every battle's palette and over each main-menu picture (the
// Load list's rows); the slab's view area in the inventory's palette (the
// inventory's displays, counters and buttons: the Formation button, the page
// buttons "1" to "3"). Each plain, and inside a box as the widgets draw it:
// highlighted (a fifth toward white: a highlighted menu entry, list row or
// button, a conversation's highlighted topic) and pressed (three tenths
// toward black: a pressed entry or button, a text input's field), a shading
// table's nearest colour of the palette shown. On each, every ink the
// interface prints there reads: ink 1 (texts, labels, names), ink 2 (a
// conversation's topics and speakers, item names), ink 6 (refused entries,
// conditions) and ink 8 (the Load list's empty slots, the dictionary's
// unknown words) on a window, the text cursor's colour 194 in its field;
// inks 1 and 6 on the slab; each in both fonts (a text takes the second
// with {TECF}), but for ink 8: it is printed only in the first unless a
// text of the demo selects the second, which none does (its shade 3 there
// is 198, the face of a slider's knob, a middle grey no window's ground
// lets read). (The old ground took ink 6 to 1.87 and ink 2 to 2.01 on its
// lightest brown, ink 1 to 2.49 at the slab's foot, where the page buttons
// stand.)
TEST(DemoColours, EveryInkReadsOnTheInterfacesGrounds) {
    const Tree& t = WrittenDemo();
    ASSERT_FALSE(t.files.empty());
    const Bytes& ui = t.files.at("XLDLIBS/PALETTE.000");
    const Bytes& slab = t.files.at("XLDLIBS/SLAB");
    ASSERT_EQ(ui.size(), 192u);
    ASSERT_EQ(slab.size(), 360u * 240u);
    std::vector<Shown> window_palettes = PalettesShown(t, ui);
    for (uint16_t n = 20; n <= 27; n++) {
        const ShownPicture m = ReadPicture(t, n, ui);
        ASSERT_FALSE(m.px.empty()) << "picture " << n;
        for (bool cycled : {false, true})
            window_palettes.push_back({"main-menu picture " + std::to_string(n), m.colours, cycled});
    }
    ASSERT_GE(window_palettes.size(), 60u);
    const std::vector<Shown> inventory = {InventoryShown(t, ui)};
    ASSERT_EQ(inventory[0].p.size(), 256u);

    std::map<int, int> window_ground, slab_ground;
    for (const auto& pattern : Window_graphics.patterns)
        for (uint8_t c : pattern) window_ground[c]++;
    for (size_t i = 0; i < 360u * 192u; i++) slab_ground[slab[i]]++;
    const std::string second_font = "{TECF}";
    const bool second_font_taken = std::any_of(t.files.begin(), t.files.end(), [&](const auto& file) {
        return std::search(file.second.begin(), file.second.end(), second_font.begin(), second_font.end()) !=
               file.second.end();
    });
    std::set<int> window_inks, slab_inks;
    for (int ink : {1, 2, 6, 8})
        for (int c : GlyphColours(t, ink, ink == 8 && !second_font_taken ? 1 : 2)) window_inks.insert(c);
    window_inks.insert(194);  // the text cursor
    for (int ink : {1, 6})
        for (int c : GlyphColours(t, ink, 2)) slab_inks.insert(c);
    ASSERT_GE(window_inks.size(), 5u);

    const struct {
        const char* name;
        const std::map<int, int>& ground;
        const std::vector<Shown>& shown;
        const std::set<int>& inks;
    } kGrounds[] = {{"a window's ground", window_ground, window_palettes, window_inks},
                    {"the slab", slab_ground, inventory, slab_inks}};
    const struct {
        const char* name;
        Rgb to;
        int percent;
    } kLooks[] = {{"plain", {0, 0, 0}, 0}, {"highlighted", {255, 255, 255}, 20}, {"pressed", {0, 0, 0}, 30}};
    // Each ink on each ground and look reported once, in the palette where it
    // reads least.
    for (const auto& g : kGrounds)
        for (const auto& look : kLooks)
            for (int ink : g.inks) {
                double least = 1;
                std::string where;
                for (const Shown& s : g.shown) {
                    std::map<int, int> shaded;
                    for (const auto& [c, n] : g.ground)
                        shaded[look.percent ? Nearest(s.p, s.cycled, Mixed(s.p[size_t(c)], look.to, look.percent)) : c] += n;
                    const double share = ShareAtThree(shaded, ink, s.p);
                    if (share < least) least = share, where = s.name;
                }
                EXPECT_GE(least, 0.8) << "colour " << ink << " on " << g.name << ", " << look.name << ", in " << where;
            }
}

// Texts the game prints over pictures of the demo's own: the version line
// (ink 7, at (5, 167), up to about 250 pixels long: "Velmor DEMO v1.38
// (created on Jul 25 1996 12:39:09)") on each main-menu picture, 20-27; the
// chest's and the loot's titles (ink 1, centred over x 4 to 130 from row 1)
// on the chest pictures 11 and 12 and the loot picture 14; a battle's damage
// number (ink 7, centred in the square's width from the damage star's row
// 14) on the star. The ground beside the glyphs, the rows from one above
// their cells to one below their shadow, reads at 3 for 80 percent or more
// (the old pictures left the version line 0 to 58 percent of them, the
// titles' green 2.89, the star's light grey 2.10).
TEST(DemoColours, TextsOverPicturesReadOnThem) {
    const Tree& t = WrittenDemo();
    ASSERT_FALSE(t.files.empty());
    const Bytes& ui = t.files.at("XLDLIBS/PALETTE.000");
    ASSERT_EQ(ui.size(), 192u);
    struct Case {
        std::string name;
        ShownPicture picture;
        int x, y, w, h, ink;
    };
    std::vector<Case> cases;
    for (uint16_t n = 20; n <= 27; n++)
        cases.push_back({"the version line on picture " + std::to_string(n), ReadPicture(t, n, ui), 5, 166, 250, 11, 7});
    for (uint16_t n : {demo_data::kChestPictureEmpty, demo_data::kChestPictureFilled, demo_data::kLootPicture})
        cases.push_back({"the title on picture " + std::to_string(n), ReadPicture(t, n, ui), 4, 0, 127, 11, 1});
    ShownPicture star;
    star.w = star.h = DAMAGE_STAR_SIZE;
    star.px.assign(std::begin(Tactical_pictures.damage_star), std::end(Tactical_pictures.damage_star));
    star.colours = ShownColours(Bytes(576, 0), {}, 200, ui);
    cases.push_back({"a damage number on the star", star, 6, 13, 20, 10, 7});
    for (const Case& c : cases) {
        ASSERT_GE(c.picture.w, c.x + c.w) << c.name;
        ASSERT_GE(c.picture.h, c.y + c.h) << c.name;
        std::map<int, int> ground;
        for (int y = c.y; y < c.y + c.h; y++)
            for (int x = c.x; x < c.x + c.w; x++) ground[c.picture.px[size_t(y * c.picture.w + x)]]++;
        ASSERT_EQ(ground.count(0), 0u) << c.name << ": the ground is the picture's";
        for (int ink : GlyphColours(t, c.ink))
            EXPECT_GE(ShareAtThree(ground, ink, c.picture.colours), 0.8) << c.name << ", colour " << ink;
    }
}

// A colour in CIE L*a*b* (1976) and two colours' difference there.
lab_colour::Lab Lab(Rgb c) { return lab_colour::ToLab(c.r, c.g, c.b); }
double LabDistance(Rgb a, Rgb b) { return lab_colour::Difference(Lab(a), Lab(b)); }

// A refused entry (ink 6) looks refused beside an offered one (ink 1): every
// colour the demo's fonts draw ink 6 in lies 40 or more from every colour
// they draw ink 1 in, in CIE L*a*b* (the 1976 difference); that it reads on
// the windows' ground, highlighted too, EveryInkReadsOnTheInterfacesGrounds
// holds. (The pale rose before lay 20 from ink 1's white.)
TEST(DemoColours, ARefusedEntryIsToldFromWhite) {
    const Tree& t = WrittenDemo();
    ASSERT_FALSE(t.files.empty());
    const Bytes& ui = t.files.at("XLDLIBS/PALETTE.000");
    ASSERT_EQ(ui.size(), 192u);
    const std::set<int> refused = GlyphColours(t, 6, 2), offered = GlyphColours(t, 1, 2);
    ASSERT_FALSE(refused.empty());
    ASSERT_FALSE(offered.empty());
    for (int a : refused)
        for (int b : offered) {
            const Rgb ra = Triplet(ui, size_t(a - 192)), rb = Triplet(ui, size_t(b - 192));
            EXPECT_GE(LabDistance(ra, rb), 40.0)
                << "ink 6's colour " << a << " (" << ra.r << ", " << ra.g << ", " << ra.b << ") against ink 1's " << b
                << " (" << rb.r << ", " << rb.g << ", " << rb.b << ")";
        }
}

// A change of a member's life points shows for 20 updates on the status
// band as a number in ink 7 (the text cursor's light grey) over a splash,
// where src/statarea.cpp puts them (its header's places: the splash at
// (SPLASH_LEFT + 28 i, SPLASH_TOP), the number centred in its width from
// HEALING_ or DAMAGE_NUMBER_LEFT + 28 i, _TOP), over the band's ground (the
// slab's rows 192 on), the portraits (lowered at PORTRAIT_LOWERED, the
// active member's raised at MEMBER_TOP and drawn last) with a member's
// condition marker at portrait + (MARKER_LEFT, MARKER_TOP), and the splash
// the member before may show at the same time.
// Every number it can show, 1 to 32767, each of its digits where it stands,
// for each member, each active member, with and without a condition and
// with the member before showing no splash or either: 80 percent or more of
// the ground beside its glyphs (the pixels next to a glyph pixel that the
// number and its shadow leave) stands out of the glyphs by a contrast of 3,
// in every palette the status band shows with (the maps' by day, map 300's
// at every hour, the inventory's and the battles'). (The light splashes
// before left a "1" 1 of the 14 pixels beside it on the healing disc, none
// on the starburst.)
TEST(DemoColours, PointChangesReadOnTheirSplashes) {
    const Tree& t = WrittenDemo();
    ASSERT_FALSE(t.files.empty());
    const Bytes& ui = t.files.at("XLDLIBS/PALETTE.000");
    ASSERT_EQ(ui.size(), 192u);
    const std::vector<Shown> shown = PalettesShown(t, ui);
    ASSERT_GE(shown.size(), 40u);
    const std::vector<Bytes> fonts = DemoFonts(t);
    ASSERT_FALSE(fonts.empty());

    // Each number's pixels printed from (0, 0): the glyphs' (ink 7) and the
    // ground's beside them.
    constexpr int kInk = POINT_CHANGE_INK, kGlyph = 194, kLargest = 32767;
    // The window read under a number: 35 x 10 pixels from one column left
    // of its field and one row above it; a pixel (x, y) of the number
    // printed from (0, 0) lies at offset y x 35 + x of its origin there
    // (printed from (2, 2) below, so that the ground left of it and above
    // it is in the picture).
    constexpr int kWindowWidth = 35, kWindowHeight = 10;
    struct Number {
        int width;
        std::vector<int> ground;
    };
    std::vector<Number> numbers(kLargest + 1);
    const Bytes& images = fonts[0];
    for (int n = 1; n <= kLargest; n++) {
        const std::string s = std::to_string(n);
        text_reference::Picture p(40, 12, 0, 0, 40, 12);
        text_reference::ref_print(p, 0, text_reference::NORS, 2, 2, s, kInk, 0, 6, &images);
        Number& out = numbers[size_t(n)];
        out.width = 0;
        for (char c : s) out.width += text_reference::ref_width(0, text_reference::NORS, text_reference::ref_glyph(c)) + 1;
        std::vector<uint8_t> beside(p.px.size(), 0);
        for (int y = 1; y + 1 < p.h; y++)
            for (int x = 1; x + 1 < p.w; x++)
                if (p.px[size_t(y * p.w + x)] == kGlyph)
                    for (int dy = -1; dy <= 1; dy++)
                        for (int dx = -1; dx <= 1; dx++) beside[size_t((y + dy) * p.w + x + dx)] = 1;
        for (int y = 0; y < p.h; y++)
            for (int x = 0; x < p.w; x++)
                if (beside[size_t(y * p.w + x)] && p.px[size_t(y * p.w + x)] == 0)
                    out.ground.push_back((y - 2) * kWindowWidth + x - 2);
        ASSERT_FALSE(out.ground.empty()) << s;
    }

    // The colours that stand out of the glyphs by 3 in every palette, and in
    // each.
    std::vector<std::array<bool, 256>> reads(shown.size());
    std::array<bool, 256> reads_everywhere{};
    reads_everywhere.fill(true);
    for (size_t k = 0; k < shown.size(); k++)
        for (int c = 0; c < 256; c++) {
            reads[k][size_t(c)] = Contrast(shown[k].p[kGlyph], shown[k].p[size_t(c)]) >= 3.0;
            reads_everywhere[size_t(c)] = reads_everywhere[size_t(c)] && reads[k][size_t(c)];
        }

    const Bytes& slab = t.files.at("XLDLIBS/SLAB");
    ASSERT_EQ(slab.size(), 360u * 240u);
    xld_writer::Library portraits;
    const Bytes& port = t.files.at("XLDLIBS/SMLPORT0.XLD");
    ASSERT_TRUE(xld_writer::Parse(port.data(), port.size(), &portraits));
    ASSERT_FALSE(portraits.subfiles.empty());
    ASSERT_EQ(portraits.subfiles[0].size(), 34u * 37u);
    constexpr int kBandHeight = STATUS_AREA_HEIGHT, kBandTop = 240 - kBandHeight;
    const struct {
        const char* name;
        const SplashPicture& splash;
        int x, y;
    } kKinds[] = {{"healing", Heal_splash_image, HEALING_NUMBER_LEFT, HEALING_NUMBER_TOP},
                  {"damage", Damage_splash_image, DAMAGE_NUMBER_LEFT, DAMAGE_NUMBER_TOP}};
    for (const auto& kind : kKinds) {
        double least = 1;
        std::string where;
        std::set<Bytes> seen;  // the grounds under the number already read
        for (int member = 1; member <= 6; member++)
            for (int active = 1; active <= 6; active++)
                for (int before = 0; before < 3; before++)
                    for (bool condition : {false, true}) {
                        if (before && member == 1) continue;
                        Bytes band(360u * kBandHeight, 0);
                        std::copy(slab.begin() + kBandTop * 360, slab.end(), band.begin());
                        auto put = [&](int x0, int y0, int w, int h, const uint8_t* px) {
                            for (int y = 0; y < h; y++)
                                for (int x = 0; x < w; x++)
                                    if (px[y * w + x] && y0 + y < kBandHeight) band[size_t((y0 + y) * 360 + x0 + x)] = px[y * w + x];
                        };
                        auto portrait = [&](int m) {
                            const Bytes& pic = portraits.subfiles[size_t(m - 1) % portraits.subfiles.size()];
                            const int x = MEMBER_LEFT + MEMBER_STEP * (m - 1), y = m == active ? MEMBER_TOP : PORTRAIT_LOWERED;
                            if (pic.size() == size_t(PORTRAIT_WIDTH) * PORTRAIT_HEIGHT) put(x, y, PORTRAIT_WIDTH, PORTRAIT_HEIGHT, pic.data());
                            if (m == member && condition)
                                put(x + MARKER_LEFT, y + MARKER_TOP, MARKER_WIDTH, MARKER_HEIGHT, &Condition_marker_image.pixels[0][0]);
                        };
                        for (int m = 1; m <= 6; m++)
                            if (m != active) portrait(m);
                        portrait(active);
                        if (before)
                            put(SPLASH_LEFT + MEMBER_STEP * (member - 2), SPLASH_TOP, SPLASH_SIZE, SPLASH_SIZE,
                                &(before == 1 ? Heal_splash_image : Damage_splash_image).pixels[0][0]);
                        put(SPLASH_LEFT + MEMBER_STEP * (member - 1), SPLASH_TOP, SPLASH_SIZE, SPLASH_SIZE, &kind.splash.pixels[0][0]);
                        // The part any number stands on (from one column left of
                        // the field, one row above the number), read once for each
                        // pattern of colours that read in every palette.
                        const int x0 = kind.x + MEMBER_STEP * (member - 1) - 1, y0 = kind.y - 1;
                        Bytes under, read_everywhere;
                        for (int y = y0; y < y0 + kWindowHeight; y++)
                            for (int x = x0; x < x0 + kWindowWidth; x++) {
                                under.push_back(band[size_t(y * 360 + x)]);
                                read_everywhere.push_back(reads_everywhere[under.back()]);
                            }
                        if (!seen.insert(read_everywhere).second) continue;
                        for (int n = 1; n <= kLargest; n++) {
                            const Number& number = numbers[size_t(n)];
                            // The number's origin in the window.
                            const int at = kWindowWidth + 1 + (SPLASH_SIZE - number.width) / 2;
                            // (Raw pointers: this loop runs 30 million times, at -O0.)
                            const uint8_t* window = read_everywhere.data() + at;
                            const int* ground = number.ground.data();
                            int read = 0;
                            for (size_t k = 0, size = number.ground.size(); k < size; k++) read += window[ground[k]];
                            double share = double(read) / double(number.ground.size());
                            if (share >= least) continue;
                            std::string in = "every palette";
                            // Below 0.8 with the colours that read in every palette
                            // taken together: the share in the palette where it
                            // reads least.
                            if (share < 0.8) {
                                share = 1;
                                for (size_t k = 0; k < shown.size(); k++) {
                                    int in_palette = 0;
                                    for (int offset : number.ground) in_palette += reads[k][under[size_t(at + offset)]];
                                    const double r = double(in_palette) / double(number.ground.size());
                                    if (r < share)
                                        share = r, in = shown[k].name + ", " + std::to_string(in_palette) + " of " +
                                                        std::to_string(number.ground.size()) + " pixels";
                                }
                            }
                            if (share < least)
                                least = share, where = std::to_string(n) + " of member " + std::to_string(member) +
                                                       " (active " + std::to_string(active) +
                                                       (condition ? ", with a condition" : "") +
                                                       (before ? ", the member before showing a splash" : "") +
                                                       ") in " + in;
                        }
                    }
        EXPECT_GE(least, 0.8) << "a " << kind.name << " number: " << where;
        EXPECT_FALSE(seen.empty()) << kind.name;
    }
}

// ---- Item slots on their grounds ------------------------------------------------------------

// The shades an item list gives ground colour g in palette `s`: its sunken
// inside (the gaps between slots) darkens the ground 30 percent toward
// black (shading table 2), a slot's field darkens that 20 percent more
// (table 3), and the item requester tints a refused item's field halfway to
// red instead (table 10), each to the nearest colour the palette offers.
struct ListShades {
    int gap, slot, refused;
};
ListShades ShadesOf(const Shown& s, int g) {
    const int gap = Nearest(s.p, s.cycled, Mixed(s.p[size_t(g)], {0, 0, 0}, 30));
    return {gap, Nearest(s.p, s.cycled, Mixed(s.p[size_t(gap)], {0, 0, 0}, 20)),
            Nearest(s.p, s.cycled, Mixed(s.p[size_t(gap)], {255, 0, 0}, 50))};
}

// How far apart the slots and the gaps of a row stand: their mean colours
// in L*a*b*, as the eye takes a textured or dithered ground in at a glance,
// over the ground colours under the slots' pixels and under the gaps'.
double SlotsApart(const Shown& s, const std::vector<int>& under_slots, const std::vector<int>& under_gaps) {
    std::map<int, ListShades> shades;
    const auto shade = [&](int g) -> const ListShades& {
        auto it = shades.find(g);
        return it != shades.end() ? it->second : shades.emplace(g, ShadesOf(s, g)).first->second;
    };
    lab_colour::Mean slots, gaps;
    for (int g : under_slots) slots.Add(Lab(s.p[size_t(shade(g).slot)]));
    for (int g : under_gaps) gaps.Add(Lab(s.p[size_t(shade(g).gap)]));
    return lab_colour::Difference(slots.Value(), gaps.Value());
}

// An item list the inventory's screens show, in the inventory's palette,
// over its ground (w x h pixels, one colour index each, row by row): its
// place on the ground and its slots.
struct InventoryList {
    std::string name;
    struct {
        int w, h;
        Bytes px;
    } ground;
    int x, y, columns, rows;
};

// The backpack over the slab and a merchant's wares beside it, a chest's
// list over its pictures and the loot's over its own, where the game
// places them.
std::vector<InventoryList> InventoryLists(const Tree& t, const Bytes& ui) {
    const auto picture = [&](uint16_t n) {
        const ShownPicture p = ReadPicture(t, n, ui);
        return decltype(InventoryList::ground){p.w, p.h, p.px};
    };
    const decltype(InventoryList::ground) on_slab{360, 240, t.files.at("XLDLIBS/SLAB")};
    const int left = (LEFT_PART_WIDTH - CHEST_LIST_WIDTH) / 2;
    static_assert(MERCHANT_LIST_WIDTH == CHEST_LIST_WIDTH && LOOT_LIST_WIDTH == CHEST_LIST_WIDTH);
    return {
        {"the backpack", on_slab, LEFT_PART_WIDTH + BACKPACK_LIST_X, BACKPACK_LIST_Y, 4, 6},
        {"a merchant's wares", on_slab, left, MERCHANT_LIST_Y, MERCHANT_COLUMNS, MERCHANT_ROWS},
        {"an empty chest", picture(CHEST_PICTURE_EMPTY), left, CHEST_LIST_Y, CHEST_COLUMNS, CHEST_ROWS},
        {"a filled chest", picture(CHEST_PICTURE_FILLED), left, CHEST_LIST_Y, CHEST_COLUMNS, CHEST_ROWS},
        {"the loot", picture(demo_data::kLootPicture), left, LOOT_LIST_Y, LOOT_WINDOW_COLUMNS, LOOT_WINDOW_MAX_ROWS},
    };
}

// An item list's slots show: in every row of every list the demo shows,
// its slots and its gaps (the list's sunken inside beside and below the
// row's slots that no slot covers) lie 6 or more apart (SlotsApart). The
// backpack over the slab and a merchant's wares beside it, a chest's over
// its pictures and the loot's over its own, in the inventory's palette, the
// lists where the game places them; the item requester over a window's
// ground (its two textures), in every palette of PALETTE0 and map 300's at
// every hour. (The backpack's top three rows drew slot and gap in one navy,
// the requester's slots stood 3 apart from its gaps in some palettes.)
TEST(DemoColours, EveryRowOfAnItemListShowsItsSlots) {
    const Tree& t = WrittenDemo();
    ASSERT_FALSE(t.files.empty());
    const Bytes& ui = t.files.at("XLDLIBS/PALETTE.000");
    const Bytes& slab = t.files.at("XLDLIBS/SLAB");
    ASSERT_EQ(ui.size(), 192u);
    ASSERT_EQ(slab.size(), 360u * 240u);
    const Shown inventory = InventoryShown(t, ui);
    ASSERT_EQ(inventory.p.size(), 256u);
    const std::vector<InventoryList> kLists = InventoryLists(t, ui);
    for (const auto& list : kLists) {
        ASSERT_GE(list.ground.w, list.x + list.columns * ITEM_SLOT_STEP_X) << list.name;
        ASSERT_GE(list.ground.h, list.y + list.rows * ITEM_SLOT_STEP_Y + 1) << list.name;
        for (int row = 0; row < list.rows; row++) {
            // The row's band of the list's inside: its slots and the gaps
            // between them, and the gap row below.
            std::vector<int> under_slots, under_gaps;
            const int top = list.y + 1 + row * ITEM_SLOT_STEP_Y;
            for (int y = top; y < top + ITEM_SLOT_STEP_Y; y++)
                for (int x = list.x + 1; x < list.x + list.columns * ITEM_SLOT_STEP_X; x++) {
                    const bool slot = y < top + ITEM_SLOT_HEIGHT && (x - list.x - 1) % ITEM_SLOT_STEP_X < ITEM_SLOT_WIDTH;
                    (slot ? under_slots : under_gaps).push_back(list.ground.px[size_t(y * list.ground.w + x)]);
                }
            EXPECT_GE(SlotsApart(inventory, under_slots, under_gaps), 6.0) << list.name << ", row " << row + 1;
        }
    }

    // The requester: slots and gaps over the same texture, in every palette.
    std::vector<int> texture;
    for (const auto& pattern : Window_graphics.patterns) texture.insert(texture.end(), std::begin(pattern), std::end(pattern));
    const std::vector<Shown> shown = PalettesShown(t, ui);
    ASSERT_GE(shown.size(), 40u);
    double least = 100;
    std::string where;
    for (const Shown& s : shown)
        if (const double d = SlotsApart(s, texture, texture); d < least) least = d, where = s.name;
    EXPECT_GE(least, 6.0) << "the item requester's slots in " << where;
}

// The ring of woe on a refused slot (the forge's requester offers only
// broken items): over a window's ground, in every palette of PALETTE0 and
// map 300's at every hour, its stone (kWoeRingStone, in its picture) lies
// 20 or more in L*a*b* from every colour a refused slot's field shows and
// from every colour a plain slot's shows (ShadesOf). (The dark copper red
// 209 before lay 11 from the refused slot's red: only its setting showed.)
TEST(DemoColours, TheWoeRingsStoneShowsOnARefusedSlot) {
    const Tree& t = WrittenDemo();
    ASSERT_FALSE(t.files.empty());
    const Bytes& ui = t.files.at("XLDLIBS/PALETTE.000");
    const Bytes ring = DrawnItemPicture(t, demo_data::kWoeRingItem);
    ASSERT_GE(std::count(ring.begin(), ring.end(), demo_data::kWoeRingStone), 4) << "the ring's picture shows its stone";
    const std::vector<Shown> shown = PalettesShown(t, ui);
    ASSERT_GE(shown.size(), 40u);
    std::set<int> ground;
    for (const auto& pattern : Window_graphics.patterns) ground.insert(std::begin(pattern), std::end(pattern));
    for (const bool refused : {true, false}) {
        double least = 1000;
        std::string where;
        for (const Shown& s : shown)
            for (int g : ground) {
                const ListShades shades = ShadesOf(s, g);
                const Rgb field = s.p[size_t(refused ? shades.refused : shades.slot)];
                const double d = LabDistance(s.p[demo_data::kWoeRingStone], field);
                if (d < least)
                    least = d, where = s.name + ", on (" + std::to_string(field.r) + ", " + std::to_string(field.g) +
                                       ", " + std::to_string(field.b) + ")";
            }
        EXPECT_GE(least, 20.0) << (refused ? "a refused" : "a plain") << " slot in " << where;
    }
}

// The item requester's gap lines (the window's ground darkened by the
// list's sunken inside, shading table 2) are whole beside its slots (that
// again a fifth darker, table 3): over the window's ground, in every
// palette of PALETTE0 and map 300's at every hour, every colour a gap shows
// lies 5 or more in L*a*b* from every colour a slot's field shows, so that
// no gap pixel takes a slot's shade. (The ground's darkest colour 242 was
// darker than the others' darkening: over it a gap took the slots' 240 and
// a quarter of the gap lines' pixels went into the slots.)
TEST(DemoColours, TheItemRequestersGapLinesAreWhole) {
    const Tree& t = WrittenDemo();
    ASSERT_FALSE(t.files.empty());
    const Bytes& ui = t.files.at("XLDLIBS/PALETTE.000");
    const std::vector<Shown> shown = PalettesShown(t, ui);
    ASSERT_GE(shown.size(), 40u);
    std::set<int> ground;
    for (const auto& pattern : Window_graphics.patterns) ground.insert(std::begin(pattern), std::end(pattern));
    double least = 1000;
    std::string where;
    for (const Shown& s : shown) {
        std::set<int> gaps, slots;
        for (int g : ground) gaps.insert(ShadesOf(s, g).gap), slots.insert(ShadesOf(s, g).slot);
        for (int gap : gaps)
            for (int slot : slots)
                if (const double d = LabDistance(s.p[size_t(gap)], s.p[size_t(slot)]); d < least)
                    least = d, where = s.name + ": gap " + std::to_string(gap) + ", slot " + std::to_string(slot);
    }
    EXPECT_GE(least, 5.0) << where;
}

// Every item picture stands out of every slot it is drawn on: its outline
// (its drawn pixels beside a transparent one or on the picture's edge, the
// pixels the slot's field lies next to) lies 20 or more in L*a*b* from
// every colour of the field. The fields: the item requester's (the places'
// and the map's item choices) over the windows' browns, plain and refused
// (ShadesOf), in every palette of PALETTE0 and map 300's at every hour; the
// inventory's lists' (InventoryLists: the backpack's and the wares' navy,
// a chest's greys, the loot's browns), in the inventory's palette. Every
// picture of ITEMGFX (the glimmer stone's frames too). (The broken bow's
// limb lay 5.6 from the forge's slot in the dark tone under an amount, the
// ring of woe's black band 1.07 in contrast on the backpack's navy.)
TEST(DemoColours, EveryItemPictureStandsOutOfEverySlot) {
    const Tree& t = WrittenDemo();
    ASSERT_FALSE(t.files.empty());
    const Bytes& ui = t.files.at("XLDLIBS/PALETTE.000");
    const Bytes& gfx = t.files.at("XLDLIBS/ITEMGFX");
    ASSERT_GE(gfx.size(), size_t(demo_data::kDemoItemCount) * 256);
    // Each field: where, its palette and its colours.
    struct Field {
        std::string where;
        std::vector<Rgb> p;
        std::set<int> colours;
    };
    std::vector<Field> fields;
    std::set<int> texture;
    for (const auto& pattern : Window_graphics.patterns) texture.insert(std::begin(pattern), std::end(pattern));
    for (const Shown& s : PalettesShown(t, ui)) {
        Field plain{"a plain slot of the item requester in " + s.name, s.p, {}}, refused{"a refused slot of the item requester in " + s.name, s.p, {}};
        for (int g : texture) plain.colours.insert(ShadesOf(s, g).slot), refused.colours.insert(ShadesOf(s, g).refused);
        fields.push_back(plain), fields.push_back(refused);
    }
    const Shown inventory = InventoryShown(t, ui);
    ASSERT_EQ(inventory.p.size(), 256u);
    for (const InventoryList& list : InventoryLists(t, ui)) {
        ASSERT_GE(list.ground.h, list.y + list.rows * ITEM_SLOT_STEP_Y + 1) << list.name;
        Field f{"a slot of " + list.name, inventory.p, {}};
        for (int row = 0; row < list.rows; row++)
            for (int column = 0; column < list.columns; column++)
                for (int y = 0; y < ITEM_SLOT_HEIGHT; y++)
                    for (int x = 0; x < ITEM_SLOT_WIDTH; x++) {
                        const int gx = list.x + 1 + column * ITEM_SLOT_STEP_X + x, gy = list.y + 1 + row * ITEM_SLOT_STEP_Y + y;
                        f.colours.insert(ShadesOf(inventory, list.ground.px[size_t(gy * list.ground.w + gx)]).slot);
                    }
        fields.push_back(f);
    }
    ASSERT_GE(fields.size(), 85u);
    for (size_t picture = 0; picture < gfx.size() / 256; picture++) {
        const uint8_t* px = &gfx[picture * 256];
        std::set<int> outline;
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 16; x++) {
                if (!px[y * 16 + x]) continue;
                bool beside = x == 0 || y == 0 || x == 15 || y == 15;
                for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}})
                    beside = beside || !px[std::clamp(y + dy, 0, 15) * 16 + std::clamp(x + dx, 0, 15)];
                if (beside) outline.insert(px[y * 16 + x]);
            }
        double least = 1000;
        std::string where;
        for (const Field& f : fields)
            for (int c : outline)
                for (int field : f.colours)
                    if (const double d = LabDistance(f.p[size_t(c)], f.p[size_t(field)]); d < least)
                        least = d, where = "colour " + std::to_string(c) + " on " + f.where + " (colour " + std::to_string(field) + ")";
        EXPECT_GE(least, 20.0) << "picture " << picture << ": " << where;
    }
}

// The art that runs along the light tones and the blue ramp (InArtRamp)
// leaves out the four that stand out of them, 217 (the condition marker's
// green), 223 (the healing splash's dark blue), 225 (the spell bar's bright
// blue) and 228 (the attribute bars' light blue): no frame of the combat
// graphics, whose glows run along those ramps, shows any.
TEST(DemoColours, TheArtAlongTheRampsSkipsTheirOwnTones) {
    const Tree& t = WrittenDemo();
    ASSERT_FALSE(t.files.empty());
    xld_writer::Library graphics;
    const Bytes& lib = t.files.at("XLDLIBS/COMGFX0.XLD");
    ASSERT_TRUE(xld_writer::Parse(lib.data(), lib.size(), &graphics));
    int frames = 0;
    for (size_t n = 0; n < graphics.subfiles.size(); n++) {
        std::vector<demo_data::Picture> pictures;
        if (graphics.subfiles[n].empty() || !demo_data::Read_graphics_block(graphics.subfiles[n], &pictures)) continue;
        std::map<int, long> found;
        for (const demo_data::Picture& p : pictures) {
            frames++;
            for (int c : {int(demo_data::kMarkerGreen), int(demo_data::kHealSplashBlue), int(demo_data::kSpellBarFull),
                          int(demo_data::kValueBarFill)})
                found[c] += std::count(p.px.begin(), p.px.end(), c);
        }
        for (const auto& [c, pixels] : found) EXPECT_EQ(pixels, 0) << "COMGFX0 " << n + 1 << " shows colour " << c;
    }
    EXPECT_GE(frames, 40);
}

// ---- Each person in the same colours on every screen ------------------------------------

// A picture of a person: w x h colour indexes (0 transparent).
struct PersonPicture {
    std::string what;
    int w = 0, h = 0;
    Bytes px;
};

// The colour most pixels of rows [top, bottom) show, transparent aside (-1
// when none shows).
int MostShown(const PersonPicture& p, int top, int bottom) {
    std::map<int, int> n;
    for (int y = std::max(top, 0); y < std::min(bottom, p.h); y++)
        for (int x = 0; x < p.w; x++)
            if (const uint8_t c = p.px[size_t(y * p.w + x)]) n[c]++;
    int best = -1, most = 0;
    for (const auto& [c, k] : n)
        if (k > most) best = c, most = k;
    return best;
}
// A person's hair: the colour of the two topmost rows that show any; the
// clothes: the colour of the rows from 55 to 90 % of the height (below the
// head, above the legs or the picture's foot).
int Hair(const PersonPicture& p) {
    for (int y = 0; y < p.h; y++)
        if (MostShown(p, y, y + 1) >= 0) return MostShown(p, y, y + 2);
    return -1;
}
int Clothes(const PersonPicture& p) { return MostShown(p, p.h * 55 / 100, p.h * 90 / 100); }

// Sub-file n of library `path` of the tree (numbered as the game numbers
// them), empty when it is not there.
Bytes PersonSubfile(const Tree& t, const std::string& path, uint16_t n) {
    xld_writer::Library lib;
    const auto f = t.files.find(xld_writer::LibraryPath(path, xld_writer::SubfileLibrary(n)));
    if (f == t.files.end() || !xld_writer::Parse(f->second.data(), f->second.size(), &lib)) return {};
    const size_t i = size_t(xld_writer::SubfileIndex(n));
    return i < lib.subfiles.size() ? lib.subfiles[i] : Bytes{};
}
// A figure graphic's frame 7 (facing south, standing: frames 6-8 walk
// south) after its 6-byte header of width, height and count; a full-body
// picture's one frame after the same header.
PersonPicture RawPicture(const std::string& what, const Bytes& b, size_t at, int w, int h) {
    const size_t n = size_t(w) * size_t(h);
    if (b.size() < at + n) return {what, 0, 0, {}};
    return {what, w, h, Bytes(b.begin() + long(at), b.begin() + long(at + n))};
}
PersonPicture HeadedPicture(const std::string& what, const Bytes& b, int frame) {
    if (b.size() < 6) return {what, 0, 0, {}};
    const int w = b[0] | b[1] << 8, h = b[2] | b[3] << 8;
    return RawPicture(what, b, 6 + size_t(frame) * size_t(w) * size_t(h), w, h);
}

// Everyone on map 300 and in the party: each person's hair and clothes, in
// every picture of them (the map's figure, small and big for the party's
// members; the portrait of the status band and of conversations; the
// inventory's full-body picture and the battle grid's icon for the party's
// members) seen in every palette that screen is shown in (the maps' palettes
// by day and by night, the inventory's, the battles'), lie within 10 of one
// another in CIE L*a*b*. (Ilsa wore a navy robe on the map, a green one in
// the inventory and a light grey one on the battle grid; the map's figures
// had no hair.)
TEST(DemoColours, EachPersonWearsTheSameColoursOnEveryScreen) {
    const Tree& t = WrittenDemo();
    ASSERT_FALSE(t.files.empty());
    const Bytes& ui = t.files.at("XLDLIBS/PALETTE.000");
    const auto palette = [&](uint16_t n) { return PersonSubfile(t, "XLDLIBS/PALETTE0.XLD", n); };
    // The palettes of each screen, as the colours it shows.
    std::vector<std::vector<Rgb>> on_maps, in_inventory, in_battle;
    for (const uint16_t m : {demo_data::kFirstMap, demo_data::kClearingMap}) {
        const Bytes map = PersonSubfile(t, "XLDLIBS/MAPDATA3.XLD", m);
        ASSERT_GT(map.size(), 8u);
        const uint16_t night = NightPaletteTable[map[8] - 1];
        for (const int light : {200, 50})
            on_maps.push_back(ShownColours(palette(map[8]), night ? palette(night) : Bytes{}, light, ui));
    }
    in_inventory.push_back(ShownColours(palette(FULL_BODY_PALETTE), {}, 200, ui));
    for (const uint16_t p : Combat_palette_table) in_battle.push_back(ShownColours(palette(p), {}, 200, ui));
    std::vector<std::vector<Rgb>> status_band = on_maps;
    status_band.insert(status_band.end(), in_inventory.begin(), in_inventory.end());
    status_band.insert(status_band.end(), in_battle.begin(), in_battle.end());

    struct Person {
        std::string name;
        std::vector<std::pair<PersonPicture, const std::vector<std::vector<Rgb>>*>> pictures;
    };
    std::vector<Person> people;
    // The party's members: characters 1-3 of PRTCHAR0, their figure (+9) and
    // portrait (+10) bytes; the full-body picture and the icon by number.
    const Bytes party = t.files.at("XLDLIBS/INITIAL/PRTCHAR0.XLD");
    xld_writer::Library characters;
    ASSERT_TRUE(xld_writer::Parse(party.data(), party.size(), &characters));
    for (uint16_t c = 1; c <= 3; c++) {
        const Bytes& r = characters.subfiles[c - 1u];
        Person p{std::string(reinterpret_cast<const char*>(&r[274 + 16])) , {}};
        p.pictures.push_back({HeadedPicture("map figure", PersonSubfile(t, "XLDLIBS/PARTKL0.XLD", r[9]), 7), &on_maps});
        p.pictures.push_back({HeadedPicture("big map figure", PersonSubfile(t, "XLDLIBS/PARTGR0.XLD", r[9]), 7), &on_maps});
        p.pictures.push_back({RawPicture("portrait", PersonSubfile(t, "XLDLIBS/SMLPORT0.XLD", r[10]), 0, 34, 37), &status_band});
        p.pictures.push_back({HeadedPicture("full-body picture", PersonSubfile(t, "XLDLIBS/FBODPIX0.XLD", c), 0), &in_inventory});
        p.pictures.push_back({RawPicture("battle icon", PersonSubfile(t, "XLDLIBS/TACTICO0.XLD", c), 0, 32, 48), &in_battle});
        people.push_back(p);
    }
    // The people of map 300 (NPC records of kind 1): their figure and the
    // portrait of their NPCCHAR0 character.
    const Bytes first = PersonSubfile(t, "XLDLIBS/MAPDATA3.XLD", demo_data::kFirstMap);
    const Bytes npcs = t.files.at("XLDLIBS/INITIAL/NPCCHAR0.XLD");
    xld_writer::Library villagers;
    ASSERT_TRUE(xld_writer::Parse(npcs.data(), npcs.size(), &villagers));
    for (size_t i = 0; i < 32; i++) {
        const uint8_t* r = &first[10 + 10 * i];
        if (!r[0] || (r[6] & 3) != 1) continue;
        ASSERT_LE(r[0], villagers.subfiles.size());
        const Bytes& c = villagers.subfiles[r[0] - 1u];
        Person p{std::string(reinterpret_cast<const char*>(&c[274 + 16])), {}};
        p.pictures.push_back({HeadedPicture("map figure", PersonSubfile(t, "XLDLIBS/NPCKL0.XLD", uint16_t(r[4] | r[5] << 8)), 7), &on_maps});
        p.pictures.push_back({RawPicture("portrait", PersonSubfile(t, "XLDLIBS/SMLPORT0.XLD", c[10]), 0, 34, 37), &status_band});
        people.push_back(p);
    }
    ASSERT_GE(people.size(), 7u) << "the party's three and map 300's people";

    for (const Person& person : people) {
        for (const auto& [part, named] : {std::pair{"hair", &Hair}, std::pair{"clothes", &Clothes}}) {
            std::vector<std::pair<std::string, Rgb>> seen;
            for (const auto& [picture, screens] : person.pictures) {
                ASSERT_FALSE(picture.px.empty()) << person.name << "'s " << picture.what;
                const int c = named(picture);
                ASSERT_GE(c, 0) << person.name << "'s " << picture.what << " shows no " << part;
                for (const std::vector<Rgb>& colours : *screens) seen.push_back({picture.what, colours[size_t(c)]});
            }
            // The two sightings farthest apart.
            size_t i = 0, j = 0;
            for (size_t a = 0; a < seen.size(); a++)
                for (size_t b = a + 1; b < seen.size(); b++)
                    if (LabDistance(seen[a].second, seen[b].second) > LabDistance(seen[i].second, seen[j].second))
                        i = a, j = b;
            const Rgb ci = seen[i].second, cj = seen[j].second;
            EXPECT_LE(LabDistance(ci, cj), 10.0)
                << person.name << "'s " << part << ": the " << seen[i].first << " (" << ci.r << ", " << ci.g << ", "
                << ci.b << ") and the " << seen[j].first << " (" << cj.r << ", " << cj.g << ", " << cj.b << ")";
        }
    }
}

// ---- Each figure on its ground, each person apart from the others ------------------------

// Sub-file n's frame `frame` of a figure graphic in `path` (the 6-byte
// header of width, height and count, then the frames).
PersonPicture FigureFrame(const Tree& t, const std::string& what, const std::string& path, uint16_t n, int frame) {
    return HeadedPicture(what, PersonSubfile(t, path, n), frame);
}

// A 2D map's squares as a figure stands on them: every look (underlay, then
// the overlay's pixels over it, each frame of an animated icon) of a square
// that neither icon bars to the party on foot (class bit 11), as colour
// indexes of 16 x 16 pixels. Empty when the map or its tiles do not read.
std::vector<Bytes> GroundLooks(const Tree& t, uint16_t map_number, uint8_t* palette) {
    const Bytes map = PersonSubfile(t, "XLDLIBS/MAPDATA3.XLD", map_number);
    MapSections sections{};
    if (map.size() < 10 || !Walk_map_sections(map.data(), uint32_t(map.size()), &sections)) return {};
    *palette = map[8];
    const Bytes records = PersonSubfile(t, "XLDLIBS/ICONDAT0.XLD", map[6]);
    const Bytes pictures = PersonSubfile(t, "XLDLIBS/ICONGFX0.XLD", map[6]);
    std::set<std::pair<unsigned, unsigned>> seen;
    std::vector<Bytes> out;
    for (size_t s = 0; s < size_t(sections.width) * sections.height; s++) {
        const uint8_t* b = &map[sections.squares_offset + 3 * s];
        const unsigned overlay = unsigned(b[0] << 4 | b[1] >> 4), underlay = unsigned((b[1] & 15) << 8 | b[2]);
        if (!seen.insert({underlay, overlay}).second) continue;
        struct Layer {
            size_t graphic, frames;
        };
        std::vector<Layer> layers;
        bool barred = false;
        for (const unsigned icon : {underlay, overlay}) {
            if (icon < 2 || 8 * size_t(icon - 1) > records.size()) continue;
            const uint8_t* r = &records[8 * size_t(icon - 2)];
            barred = barred || (r[1] & (1u << 3));  // bit 11
            layers.push_back({size_t(r[4] | r[5] << 8), std::max<size_t>(r[6], 1)});
        }
        if (barred || layers.empty()) continue;
        size_t frames = 1;
        for (const Layer& l : layers) frames = std::max(frames, l.frames);
        for (size_t f = 0; f < frames; f++) {
            Bytes look(256, 0);
            for (const Layer& l : layers) {
                const size_t at = 256 * (l.graphic + f % l.frames);
                if (at + 256 > pictures.size()) return {};
                for (size_t i = 0; i < 256; i++)
                    if (pictures[at + i]) look[i] = pictures[at + i];
            }
            out.push_back(look);
        }
    }
    return out;
}

// The mean of `pixels` (colour indexes) in the colours `p`, in L*a*b*.
lab_colour::Lab MeanColour(const std::vector<Rgb>& p, const Bytes& pixels) {
    lab_colour::Mean m;
    for (uint8_t c : pixels) m.Add(Lab(p[c]));
    return m.Value();
}

// The colours of a figure's body as the eye takes it in: those that make up
// a tenth or more of its pixels below the top third of the rows it covers
// (clothes and legs below a person's head, fur), not an eye or a buckle.
std::vector<int> BodyColours(const PersonPicture& f) {
    int top = f.h, bottom = -1;
    for (int y = 0; y < f.h; y++)
        for (int x = 0; x < f.w; x++)
            if (f.px[size_t(y * f.w + x)]) top = std::min(top, y), bottom = y;
    std::map<int, int> n;
    int all = 0;
    for (int y = top + (bottom - top + 1) / 3; y <= bottom; y++)
        for (int x = 0; x < f.w; x++)
            if (const uint8_t c = f.px[size_t(y * f.w + x)]) n[c]++, all++;
    std::vector<int> out;
    for (const auto& [c, k] : n)
        if (10 * k >= all) out.push_back(c);
    return out;
}

// Every figure stands out of the ground it walks or fights on: each colour
// of its body (BodyColours) lies 20 or more in L*a*b* from the mean colour
// of every look of a square it may stand on, as the eye takes in a
// textured tile at a glance:
// - on maps 300 and 301 the figures of the people and beasts of the map
//   (their NPC records) and of the party's members (small and big), over
//   every square the party may walk on, in the map's palette at the light
//   of every hour (its night palette, or the day's, toward black below 100);
// - on the battle grid every tactical icon (the party's and the monsters'),
//   over the tactical window's ground (its two textures, which the squares
//   show inside their edges), in every battle's palette.
// (Hesk's tunic stood 12 from the path she paces, Dell's 4; the bandit's
// tunic and legs lay 7 from the grid's brown, only his head showed.)
TEST(DemoColours, EveryFigureStandsOutOfItsGround) {
    const Tree& t = WrittenDemo();
    ASSERT_FALSE(t.files.empty());
    const Bytes& ui = t.files.at("XLDLIBS/PALETTE.000");
    ASSERT_EQ(ui.size(), 192u);
    const auto palette = [&](uint16_t n) { return PersonSubfile(t, "XLDLIBS/PALETTE0.XLD", n); };
    constexpr double kApart = 20.0;

    struct Ground {
        std::string name;
        std::vector<std::vector<Rgb>> shown;  // the palettes it is seen in
        std::vector<Bytes> looks;
        std::vector<PersonPicture> figures;
    };
    std::vector<Ground> grounds;

    // The party's members: characters 1-3 of PRTCHAR0, figure byte +9.
    const Bytes party = t.files.at("XLDLIBS/INITIAL/PRTCHAR0.XLD");
    xld_writer::Library characters;
    ASSERT_TRUE(xld_writer::Parse(party.data(), party.size(), &characters));
    ASSERT_GE(characters.subfiles.size(), 3u);
    for (const uint16_t m : {demo_data::kFirstMap, demo_data::kClearingMap}) {
        Ground g;
        uint8_t number = 0;
        g.looks = GroundLooks(t, m, &number);
        ASSERT_GE(g.looks.size(), 2u) << "map " << m;
        g.name = "map " + std::to_string(m);
        const uint16_t night = number >= 1 && number <= 60 ? NightPaletteTable[number - 1] : 0;
        const Bytes day = palette(number);
        for (int hour = 0; hour < 24; hour++)
            g.shown.push_back(ShownColours(day, night ? palette(night) : day, DaylightTable[hour], ui));
        for (uint16_t c = 1; c <= 3; c++) {
            const Bytes& r = characters.subfiles[c - 1u];
            const std::string name(reinterpret_cast<const char*>(&r[274 + 16]));
            g.figures.push_back(FigureFrame(t, name + "'s figure", "XLDLIBS/PARTKL0.XLD", r[9], 7));
            g.figures.push_back(FigureFrame(t, name + "'s big figure", "XLDLIBS/PARTGR0.XLD", r[9], 7));
        }
        const Bytes map = PersonSubfile(t, "XLDLIBS/MAPDATA3.XLD", m);
        MapSections sections{};
        ASSERT_TRUE(Walk_map_sections(map.data(), uint32_t(map.size()), &sections));
        for (size_t i = 0; i < sections.npc_count; i++) {
            const uint8_t* r = &map[10 + 10 * i];
            if (!r[0]) continue;
            const uint16_t graphics = uint16_t(r[4] | r[5] << 8);
            const bool member = (r[6] & 3) == 0;  // a party character (Corwen)
            g.figures.push_back(FigureFrame(t, "NPC record " + std::to_string(i + 1),
                                            member ? "XLDLIBS/PARTKL0.XLD" : "XLDLIBS/NPCKL0.XLD", graphics, 7));
        }
        grounds.push_back(g);
    }
    // The battle grid.
    Ground grid{"the battle grid", {}, {}, {}};
    for (const uint16_t p : Combat_palette_table) grid.shown.push_back(ShownColours(palette(p), {}, 200, ui));
    for (const auto& pattern : Window_graphics.patterns)
        grid.looks.push_back(Bytes(std::begin(pattern), std::end(pattern)));
    const auto icon = [&](const std::string& what, int n) {
        return RawPicture(what, PersonSubfile(t, "XLDLIBS/TACTICO0.XLD", uint16_t(n)), 0, demo_data::kTacticalIconW,
                          demo_data::kTacticalIconH);
    };
    for (int n = 1; n <= demo_data::kTacticalIcons; n++)
        grid.figures.push_back(icon("party icon " + std::to_string(n), n));
    for (int g = 1; g <= demo_data::kMonsterCharacters; g++)
        grid.figures.push_back(icon("monster icon " + std::to_string(g), g + demo_data::kMonsterIconOffset));
    grounds.push_back(grid);

    for (const Ground& g : grounds) {
        ASSERT_GE(g.figures.size(), 4u) << g.name;
        for (const PersonPicture& f : g.figures) {
            ASSERT_FALSE(f.px.empty()) << g.name << ": " << f.what;
            const std::vector<int> body = BodyColours(f);
            ASSERT_FALSE(body.empty()) << g.name << ": " << f.what;
            double least = 1000;
            std::string where;
            for (const std::vector<Rgb>& p : g.shown)
                for (const Bytes& look : g.looks) {
                    const lab_colour::Lab ground = MeanColour(p, look);
                    for (int c : body) {
                        const Rgb rgb = p[size_t(c)];
                        if (const double d = lab_colour::Difference(Lab(rgb), ground); d < least)
                            least = d, where = "colour " + std::to_string(c) + " (" + std::to_string(rgb.r) + ", " +
                                               std::to_string(rgb.g) + ", " + std::to_string(rgb.b) + ")";
                    }
                }
            EXPECT_GE(least, kApart) << g.name << ": " << f.what << "'s " << where;
        }
    }
}

// Two people who meet on a map are told apart at a glance: the clothes of
// every two people of the demo (the party's three and the people of
// NPCCHAR0, who meet on maps 300 and 302), as their portraits show them
// (Clothes; the figures wear the same, EachPersonWearsTheSameColoursOnEvery-
// Screen), lie 20 or more apart in L*a*b*. (Brannock's and Ilsa's yellows
// lay 17 apart, Ostra's blue 16 from Tamsin's, Corwen's tan 19 from Ilsa's
// gold.)
TEST(DemoColours, PeopleOnOneMapAreToldApart) {
    const Tree& t = WrittenDemo();
    ASSERT_FALSE(t.files.empty());
    const Bytes& ui = t.files.at("XLDLIBS/PALETTE.000");
    ASSERT_EQ(ui.size(), 192u);
    const std::vector<Rgb> p = ShownColours(Bytes(576, 0), {}, 200, ui);
    std::vector<std::pair<std::string, int>> clothes;
    for (const char* path : {"XLDLIBS/INITIAL/PRTCHAR0.XLD", "XLDLIBS/INITIAL/NPCCHAR0.XLD"}) {
        const Bytes& lib = t.files.at(path);
        xld_writer::Library characters;
        ASSERT_TRUE(xld_writer::Parse(lib.data(), lib.size(), &characters)) << path;
        for (const Bytes& r : characters.subfiles) {
            if (r.size() < 274 + 32) continue;
            const std::string name(reinterpret_cast<const char*>(&r[274 + 16]));
            const PersonPicture portrait = RawPicture(name, PersonSubfile(t, "XLDLIBS/SMLPORT0.XLD", r[10]), 0, 34, 37);
            ASSERT_FALSE(portrait.px.empty()) << name;
            clothes.push_back({name, Clothes(portrait)});
        }
    }
    ASSERT_GE(clothes.size(), 9u) << "the party's three and the six villagers";
    for (size_t a = 0; a < clothes.size(); a++)
        for (size_t b = a + 1; b < clothes.size(); b++) {
            ASSERT_GE(clothes[a].second, 192) << clothes[a].first << " wears an interface colour";
            ASSERT_GE(clothes[b].second, 192) << clothes[b].first << " wears an interface colour";
            const Rgb ca = p[size_t(clothes[a].second)], cb = p[size_t(clothes[b].second)];
            EXPECT_GE(LabDistance(ca, cb), 20.0) << clothes[a].first << " (" << ca.r << ", " << ca.g << ", " << ca.b
                                                 << ") and " << clothes[b].first << " (" << cb.r << ", " << cb.g << ", "
                                                 << cb.b << ")";
        }
}

// The condition marker on a member's portrait (a poisoned Corwen's) is a
// colour of its own, not the gold that flies to the same place of the
// leader's portrait from the stump: every colour of the marker lies 20 or
// more in L*a*b* from every colour of the flying coins, in every palette
// the status band is shown in. (The marker was drawn in the coins' three
// yellows.)
TEST(DemoColours, TheConditionMarkerIsNotTheCoinsColours) {
    const Tree& t = WrittenDemo();
    ASSERT_FALSE(t.files.empty());
    const Bytes& ui = t.files.at("XLDLIBS/PALETTE.000");
    ASSERT_EQ(ui.size(), 192u);
    const uint8_t* pixels = &Condition_marker_image.pixels[0][0];
    const std::set<int> marker(pixels, pixels + MARKER_WIDTH * MARKER_HEIGHT);
    std::set<int> coins(GoldIconPicture.begin(), GoldIconPicture.end());
    ASSERT_GE(marker.size(), 2u);
    ASSERT_GE(coins.size(), 2u);
    const std::vector<Shown> shown = PalettesShown(t, ui);
    ASSERT_GE(shown.size(), 40u);
    for (int m : marker) {
        if (!m) continue;
        double least = 1000;
        std::string where;
        for (const Shown& s : shown)
            for (int c : coins)
                if (c)
                    if (const double d = LabDistance(s.p[size_t(m)], s.p[size_t(c)]); d < least)
                        least = d, where = "coin colour " + std::to_string(c) + " in " + s.name;
        EXPECT_GE(least, 20.0) << "marker colour " << m << " against " << where;
    }
}

// ---- Pictures drawn as what they are ------------------------------------------------------

// The 4-connected parts of one colour of a picture: each part's pixels.
std::vector<std::vector<int>> SameColourParts(const ShownPicture& p) {
    std::vector<int> part(p.px.size(), -1);
    std::vector<std::vector<int>> parts;
    for (size_t start = 0; start < p.px.size(); start++) {
        if (part[start] >= 0) continue;
        std::vector<int> pixels = {int(start)}, todo = {int(start)};
        part[start] = int(parts.size());
        while (!todo.empty()) {
            const int at = todo.back();
            todo.pop_back();
            const int x = at % p.w, y = at / p.w;
            for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                if (x + dx < 0 || x + dx >= p.w || y + dy < 0 || y + dy >= p.h) continue;
                const int next = (y + dy) * p.w + x + dx;
                if (part[size_t(next)] >= 0 || p.px[size_t(next)] != p.px[size_t(at)]) continue;
                part[size_t(next)] = part[start];
                pixels.push_back(next), todo.push_back(next);
            }
        }
        parts.push_back(std::move(pixels));
    }
    return parts;
}

// The roofs of the sleep picture (PICTURE0 31: the inn at night) and of the
// script's picture (28: the town at dusk). A house is a part of one colour
// 15 or more wide and 10 or more high, clear of the picture's frame (3
// pixels), that fills 85 percent or more of its bounding box; its roof is
// the part of one colour on the house's top edge (the pixel above the
// edge's middle). A roof rises to a point: every row at least as wide as
// the one above it, the lowest (the eaves) as wide as the house or wider,
// the highest less than half as wide. The inn's roof stands out of the
// night sky: 80 percent or more of the pixels beside it (neither roof nor
// house) differ from it by a contrast of 3 or more. (Both pictures drew
// funnels, wide at the top and pointed where they met the houses, the
// inn's at 1.29 on the sky.)
TEST(DemoPictures, RoofsRiseToAPoint) {
    const Tree& t = WrittenDemo();
    ASSERT_FALSE(t.files.empty());
    const Bytes& ui = t.files.at("XLDLIBS/PALETTE.000");
    ASSERT_EQ(ui.size(), 192u);
    const struct {
        uint16_t picture;
        size_t houses;
        bool night;
    } kPictures[] = {{demo_data::kSleepPicture, 1, true}, {demo_data::kScriptPicture, 4, false}};
    for (const auto& c : kPictures) {
        SCOPED_TRACE("picture " + std::to_string(c.picture));
        const ShownPicture p = ReadPicture(t, c.picture, ui);
        ASSERT_FALSE(p.px.empty());
        const std::vector<std::vector<int>> parts = SameColourParts(p);
        std::vector<int> part_of(p.px.size());
        for (size_t k = 0; k < parts.size(); k++)
            for (int at : parts[k]) part_of[size_t(at)] = int(k);
        size_t houses = 0;
        for (size_t k = 0; k < parts.size(); k++) {
            int x0 = p.w, y0 = p.h, x1 = -1, y1 = -1;
            for (int at : parts[k]) x0 = std::min(x0, at % p.w), x1 = std::max(x1, at % p.w), y0 = std::min(y0, at / p.w), y1 = std::max(y1, at / p.w);
            const int w = x1 - x0 + 1, h = y1 - y0 + 1;
            if (w < 15 || h < 10 || x0 < 3 || y0 < 4 || x1 >= p.w - 3 || y1 >= p.h - 3) continue;
            if (parts[k].size() * 100 < size_t(w * h) * 85) continue;
            houses++;
            const int roof = part_of[size_t((y0 - 1) * p.w + (x0 + x1) / 2)];
            std::map<int, int> widths;  // row -> pixels
            for (int at : parts[size_t(roof)]) widths[at / p.w]++;
            ASSERT_EQ(widths.rbegin()->first, y0 - 1) << "the roof rests on the house at x " << x0;
            int narrower = -1;  // the first row narrower than the row above it
            for (auto row = std::next(widths.begin()); row != widths.end() && narrower < 0; ++row)
                if (row->second < std::prev(row)->second) narrower = row->first;
            EXPECT_EQ(narrower, -1) << "the roof of the house at x " << x0 << " narrows downward at row " << narrower;
            EXPECT_GE(widths.rbegin()->second, w) << "the eaves of the house at x " << x0;
            EXPECT_LT(2 * widths.begin()->second, widths.rbegin()->second) << "the top of the roof of the house at x " << x0;
            if (!c.night) continue;
            std::map<int, int> beside;
            for (int at : parts[size_t(roof)])
                for (int next : {at - 1, at + 1, at - p.w, at + p.w})
                    if (next >= 0 && size_t(next) < p.px.size() && part_of[size_t(next)] != roof && part_of[size_t(next)] != int(k))
                        beside[p.px[size_t(next)]]++;
            EXPECT_GE(ShareAtThree(beside, p.px[size_t(parts[size_t(roof)][0])], p.colours), 0.8) << "the roof on the sky";
        }
        EXPECT_EQ(houses, c.houses);
    }
}

// The iron chest's screens (PICTURE0 11 open and empty, 12 open with its
// gold, 13 shut with its lock) show an iron chest on stone: the floor (the
// pictures' columns 0-9 below the title strip, rows 11 on) grey, every
// colour of it under 10 in chroma (L*a*b*); the chest on the lock screen
// (picture 13's other pixels from row 60 down) grey, its mean colour under
// 10 in chroma; the gold (the pixels in which 12 differs from 11) gold:
// its mean colour's hue 60 to 100 degrees, its chroma 30 or more. (The
// floor and the coins took interface colours for ramp numbers and came out
// green and red; the chest was a brown wooden box.)
TEST(DemoPictures, TheIronChestIsIronOnAStoneFloorWithItsGold) {
    const Tree& t = WrittenDemo();
    ASSERT_FALSE(t.files.empty());
    const Bytes& ui = t.files.at("XLDLIBS/PALETTE.000");
    ASSERT_EQ(ui.size(), 192u);
    const ShownPicture empty = ReadPicture(t, demo_data::kChestPictureEmpty, ui),
                       filled = ReadPicture(t, demo_data::kChestPictureFilled, ui),
                       shut = ReadPicture(t, demo_data::kChestPictureLock, ui);
    for (const ShownPicture* p : {&empty, &filled, &shut}) ASSERT_EQ(p->px.size(), 135u * 192u);
    const auto chroma = [](const lab_colour::Lab& c) { return std::hypot(c[1], c[2]); };
    std::set<int> floor;
    for (const ShownPicture* p : {&empty, &filled, &shut})
        for (int y = 11; y < p->h; y++)
            for (int x = 0; x < 10; x++) floor.insert(p->px[size_t(y * p->w + x)]);
    for (int c : floor) EXPECT_LT(chroma(Lab(shut.colours[size_t(c)])), 10.0) << "the floor's colour " << c;
    lab_colour::Mean chest, gold;
    for (int y = 60; y < shut.h; y++)
        for (int x = 0; x < shut.w; x++)
            if (const int c = shut.px[size_t(y * shut.w + x)]; !floor.count(c)) chest.Add(Lab(shut.colours[size_t(c)]));
    for (size_t i = 0; i < filled.px.size(); i++)
        if (filled.px[i] != empty.px[i]) gold.Add(Lab(filled.colours[filled.px[i]]));
    ASSERT_GE(chest.count, 1000);
    ASSERT_GE(gold.count, 100);
    EXPECT_LT(chroma(chest.Value()), 10.0) << "the chest";
    const double hue = std::atan2(gold.Value()[2], gold.Value()[1]) * 180 / M_PI;
    EXPECT_TRUE(hue >= 60 && hue <= 100) << "the gold's hue " << hue;
    EXPECT_GE(chroma(gold.Value()), 30.0) << "the gold";
}

}  // namespace
}  // namespace demo_gen_test
