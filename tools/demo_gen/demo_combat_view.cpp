// The demo data of the combat view: the combat objects' shared graphics
// (COMGFX0) and the blend tables of each combat palette (TRANSTB0).
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "demo_data.h"
#include "src/xld_writer.h"

namespace demo_data {

namespace {

// Builds two libraries of the combat view and stores them in the tree. Add_combat_view_files
// collects the graphics sub-files from several art builders, then reads the palettes back out of
// the tree's PALETTE0.XLD and turns the combat ones into blend tables, so PALETTE0.XLD has to be
// in the tree first. Blend_tables fills whole tables through a cached colour search, while
// Blend_entry works out a single entry without the cache.
constexpr size_t kTableSize = 65536;
constexpr int kPaletteColours = 192;

// Interface colour ramps (PALETTE.000): grey 192-207, gold 208-215,
// light 216-223, blue 224-239, earth 240-255.
constexpr uint8_t kRamps[3][2] = {{208, 8}, {216, 8}, {224, 16}};

}  // namespace

// Frame f of graphics 1-11, 37 and 54: a disc whose radius grows with the frame, shaded
// from its rim to its middle in one ramp, with sparks cut out every fifth
// pixel for the odd sub-files.
Bytes Combat_graphics(int n) {
    // This test comes first because these numbers also lie above kCombatGraphics and would
    // otherwise go to Combat_show_graphics.
    if (Is_spell_art_103(n)) return Spell_art_103(n);
    if (n > kCombatGraphics && n != kGroundEffectGraphics && n != kBurstGraphics) return Combat_show_graphics(n);
    const int frames = n == kGroundEffectGraphics ? kGroundEffectFrames
                       : n == kBurstGraphics      ? kBurstFrames
                                                  : kCombatGraphicsFrames[n - 1];
    const auto& ramp = kRamps[n % 3];
    Bytes out;
    for (int f = 0; f < frames; f++) {
        // Graphics 2 has 3 frames of radius 5, 7 and 9, so 11, 15 and 19 pixels square. The size
        // must stay below 256, as the header writes its high byte as 0.
        const int r = 3 + n % 4 + 2 * f, size = 2 * r + 1;
        out.insert(out.end(), {uint8_t(size), 0, uint8_t(size), 0, 0, uint8_t(f ? 0 : frames)});
        for (int y = -r; y <= r; y++)
            for (int x = -r; x <= r; x++) {
                const int d2 = x * x + y * y;
                uint8_t c = 0;
                // The shade falls with the squared distance: in graphics 2 (ramp 224, 16 long) the
                // middle gets 239 and the rim 224.
                if (d2 <= r * r && !(n % 2 && (x + 2 * y + 50) % 5 == 0))
                    c = InArtRamp(uint8_t(ramp[0] + (ramp[1] - 1) - (ramp[1] - 1) * d2 / (r * r)));
                out.push_back(c);
            }
    }
    return out;
}

Bytes Blend_tables(const Bytes& palette) {
    int rgb[kPaletteColours][3] = {};
    // Components missing from a short palette count as 0.
    for (int c = 0; c < kPaletteColours; c++)
        for (int i = 0; i < 3; i++) rgb[c][i] = size_t(c * 3 + i) < palette.size() ? palette[size_t(c * 3 + i)] : 0;
    // The nearest colour of a colour taken to multiples of 4 per component
    // (the first of equally near ones), remembered per such colour.
    std::vector<int16_t> nearest(size_t(64 * 64 * 64), -1);
    const auto find = [&](int r, int g, int b) {
        // Six bits per component make the key: (200, 100, 50) gives 50, 25 and 12, and is searched
        // as (200, 100, 48).
        const size_t key = size_t((r >> 2) << 12 | (g >> 2) << 6 | (b >> 2));
        if (nearest[key] < 0) {
            int best = 0, best_d = 1 << 30;
            for (int c = 0; c < kPaletteColours; c++) {
                const int dr = rgb[c][0] - (r & ~3), dg = rgb[c][1] - (g & ~3), db = rgb[c][2] - (b & ~3);
                const int d = dr * dr + dg * dg + db * db;
                // The strict comparison keeps the lowest index on a tie; Blend_entry must do the
                // same to agree.
                if (d < best_d) best = c, best_d = d;
            }
            nearest[key] = int16_t(best);
        }
        return uint8_t(nearest[key]);
    };
    Bytes out(3 * kTableSize, 0);
    for (int t = 0; t < 256; t++)
        for (int s = 0; s < 256; s++) {
            // Indices from 192 up take the components of colour 0.
            const int* a = t < kPaletteColours ? rgb[t] : rgb[0];
            const int* b = s < kPaletteColours ? rgb[s] : rgb[0];
            const size_t at = size_t(t) * 256 + size_t(s);
            // For components 200 (screen) and 100 (sprite) the three tables look up 150, 255 and
            // 175, which find lowers to 148, 252 and 172.
            out[at] = find((a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2);
            // Without the cap at 255 a sum would overflow its six bits of the key and could index
            // past the cache.
            out[kTableSize + at] =
                find(std::min(255, a[0] + b[0]), std::min(255, a[1] + b[1]), std::min(255, a[2] + b[2]));
            out[2 * kTableSize + at] = find((3 * a[0] + b[0]) / 4, (3 * a[1] + b[1]) / 4, (3 * a[2] + b[2]) / 4);
        }
    return out;
}

uint8_t Blend_entry(const Bytes& palette, int k, uint8_t t, uint8_t s) {
    const auto component = [&](int c, int i) {
        return c < kPaletteColours && size_t(c * 3 + i) < palette.size() ? int(palette[size_t(c * 3 + i)]) : 0;
    };
    int want[3];
    for (int i = 0; i < 3; i++) {
        const int a = component(t < kPaletteColours ? t : 0, i), b = component(s < kPaletteColours ? s : 0, i);
        // Any k other than 0 or 1 gives the quarter mix. The mask repeats the rounding of find, so
        // change both together.
        want[i] = (k == 0 ? (a + b) / 2 : k == 1 ? std::min(255, a + b) : (3 * a + b) / 4) & ~3;
    }
    int best = 0, best_d = 1 << 30;
    for (int c = 0; c < kPaletteColours; c++) {
        int d = 0;
        for (int i = 0; i < 3; i++) d += (component(c, i) - want[i]) * (component(c, i) - want[i]);
        if (d < best_d) best = c, best_d = d;
    }
    return uint8_t(best);
}

void Add_combat_view_files(Tree& t) {
    const std::string x = "XLDLIBS/";
    std::vector<Bytes> graphics(kLastCombatGraphics);
    // Sub-file n sits at n - 1, and numbers nobody fills stay empty.
    for (const uint16_t n : kCombatGraphicsFiles) graphics[n - 1u] = Combat_graphics(n);
    Add_trap_spell_graphics(graphics);
    Add_sparks_orbs_spell_graphics(graphics);
    Add_column_kill_spell_graphics(graphics);
    for (const uint16_t n : kBeamHaloOrbGraphics) graphics[n - 1u] = Beam_halo_orb_graphics(n);
    // Order matters here: 40 is in this list and the one before, so the later picture replaces the
    // earlier.
    for (const uint16_t n : kCoverPillarSpellGraphics) graphics[n - 1u] = Cover_pillar_spell_graphics(n);
    t.files[x + "COMGFX0.XLD"] = xld_writer::Build(graphics);

    // Every combat palette the tree holds, whoever put it there.
    xld_writer::Library palettes;
    const Bytes& lib = t.files[x + "PALETTE0.XLD"];
    // A failed parse leaves no palettes, and so no tables, rather than a partly read library.
    if (!xld_writer::Parse(lib.data(), lib.size(), &palettes)) palettes = {};
    std::vector<Bytes> tables(kCombatBackgrounds);
    for (int b = 1; b <= kCombatBackgrounds; b++) {
        const size_t index = size_t(xld_writer::SubfileIndex(kCombatPalettes[b - 1]));
        // A background without a palette keeps an empty slot, so later tables still match their
        // background numbers; only empty slots at the end are dropped.
        if (index < palettes.subfiles.size() && !palettes.subfiles[index].empty())
            tables[size_t(b - 1)] = Blend_tables(palettes.subfiles[index]);
    }
    while (!tables.empty() && tables.back().empty()) tables.pop_back();
    t.files[x + "TRANSTB0.XLD"] = xld_writer::Build(tables);
}

}  // namespace demo_data
