// Colours and palette.
#include "colours.h"

#include <cstring>

#include "platform/gamemem.h"
#include "src/data_loaders.h"
#include "src/game_errors.h"
#include "src/gfx_put.h"
#include "zk/dsa.h"
#include "zk/mem.h"

namespace {

// Keeps the 256-colour palette and the tables derived from it. Init_colours and Load_palette fill
// Current_palette, then have Set_colour_flags and Update_palette rebuild the search flags, the
// colour table and the shading tables. Output_palette copies the result to Screen_palette and
// applies the pending blend there, so Current_palette never takes on that blend. Init_colours has
// to come before Load_palette, which takes the upper 64 colours from Interface_colours.
// Palette_number selects the ranges that are flagged and cycled.
const char kSource[] = "src\\ui\\colours";
constexpr uint16_t kFileAccessError = 4;

struct Range {
    uint16_t first, count;
};

// Reads up to count RGB triplets from the start of a loaded block into
// palette entries from first on; returns the number read (the block may be
// shorter than asked).
uint32_t read_triplets(uint32_t handle, uint8_t (*entries)[4], uint32_t count) {
    const uint32_t size = MEM_GetBlockSize(handle);
    const uint32_t address = MEM_ClaimPointer(handle);
    const auto* data = static_cast<const uint8_t*>(address ? Game_ToHostChecked(address, size) : nullptr);
    uint32_t n = 0;
    // Only whole triplets count: a block of 200 bytes yields 66 entries. The fourth byte of an
    // entry is not written.
    if (data)
        for (; n < count && 3 * n + 3 <= size; n++) std::memcpy(entries[n], data + 3 * n, 3);
    // Tests address and not data, so a claimed block is released even when its address could not
    // be converted.
    if (address) MEM_ReleasePointer(handle);
    return n;
}

// The ranges each palette number cycles; the 2D ones are also the flagged ranges.
void cycle_ranges(uint16_t number, const Range*& ranges, int& count, bool& three_d) {
    static const Range k2D_1[] = {{153, 7}, {176, 5}, {181, 11}};
    static const Range k2D_6[] = {{176, 5}, {181, 11}};
    static const Range k2D_26[] = {{180, 4}, {184, 4}, {188, 4}};
    static const Range k2D_31[] = {{16, 64}};
    static const Range k3D_3[] = {{64, 4}, {68, 12}};
    static const Range k3D_14[] = {{176, 4}, {180, 12}};
    static const Range k3D_15[] = {{88, 8}};
    // Set before the switch, so a number without cycling gives an empty list and the callers'
    // loops do nothing.
    ranges = nullptr;
    count = 0;
    three_d = false;
    switch (number) {
        case 1: case 2: case 47: ranges = k2D_1; count = 3; break;
        case 6: ranges = k2D_6; count = 2; break;
        case 26: ranges = k2D_26; count = 3; break;
        case 31: ranges = k2D_31; count = 1; break;
        case 3: case 55: ranges = k3D_3; count = 2; three_d = true; break;
        case 14: case 25: case 49: case 51: ranges = k3D_14; count = 2; three_d = true; break;
        case 15: ranges = k3D_15; count = 1; three_d = true; break;
        default: break;
    }
}

}  // namespace

PaletteRecord Current_palette = {256, {}};
PaletteRecord Screen_palette = {256, {}};
uint8_t Interface_colours[64][4];
uint16_t Palette_number;
PaletteBlend Palette_blend;
uint16_t Palette_changed;
uint8_t ShadingTables[SHADING_TABLE_COUNT][256];

const uint8_t Shading_targets[SHADING_TABLE_COUNT][4] = {
    {0, 0, 0, 50},       {0, 0, 0, 40},       {0, 0, 0, 30},       {0, 0, 0, 20},
    {0, 0, 0, 10},       {255, 255, 255, 10}, {255, 255, 255, 20}, {255, 255, 255, 30},
    {255, 255, 255, 40}, {255, 255, 255, 50}, {255, 0, 0, 50},
};

void Init_colours() {
    Palette_number = 0;
    Current_palette.count = 256;
    for (int i = 0; i < 192; i++) std::memset(Current_palette.colours[i], 0, 3);
    std::memset(Interface_colours, 0, sizeof Interface_colours);
    const uint32_t handle = Load_file(INTERFACE_PALETTE_FILE_TYPE);
    const uint32_t read = handle ? read_triplets(handle, Interface_colours, 64) : 0;
    if (handle) MEM_FreeMemory(handle);
    // The interface cannot be drawn right without its colours: say so, and
    // leave the missing ones black.
    if (read < 64) Push_game_error(kFileAccessError, 86, kSource);
    for (int i = 0; i < 64; i++) std::memcpy(Current_palette.colours[192 + i], Interface_colours[i], 3);
    // The flags come first because the shading tables are built with the nearest-colour search
    // that they steer.
    Set_colour_flags();
    Update_palette();
}

int Load_palette(uint16_t number) {
    const uint32_t handle = Load_subfile(PALETTE_FILE_TYPE, number);
    if (!handle) {
        Push_game_error(kFileAccessError, 95, kSource);
        return 0;
    }
    // Read into a local array first, so a short sub-file is noticed before anything in
    // Current_palette is overwritten.
    uint8_t colours[192][4];
    const uint32_t read = read_triplets(handle, colours, 192);
    MEM_FreeMemory(handle);
    // A short sub-file is as unusable as a missing one: the palette stays.
    if (read < 192) {
        Push_game_error(kFileAccessError, 103, kSource);
        return 0;
    }
    // Must be set before Set_colour_flags, which picks its ranges by this number.
    Palette_number = number;
    for (int i = 0; i < 192; i++) std::memcpy(Current_palette.colours[i], colours[i], 3);
    for (int i = 0; i < 64; i++) std::memcpy(Current_palette.colours[192 + i], Interface_colours[i], 3);
    Set_colour_flags();
    Update_palette();
    return 1;
}

void Set_colour_flags() {
    // Cleared first so that flags of the previous palette do not linger; colour 193 is flagged for
    // every palette.
    std::memset(GFX_ColourExclusion, 0, sizeof GFX_ColourExclusion);
    GFX_ColourExclusion[193] = 1;
    const Range* ranges;
    int count;
    bool three_d;
    cycle_ranges(Palette_number, ranges, count, three_d);
    // Ranges of the 3D kind are cycled but not flagged, so the colours in them are not excluded
    // here.
    if (three_d) return;
    for (int r = 0; r < count; r++) GFX_ExcludeColours(ranges[r].first, ranges[r].count);
}

void Update_palette() {
    GFX_BuildColourTable(Game_ToGame(&Current_palette), 0, 256);
    for (int t = 0; t < SHADING_TABLE_COUNT; t++) {
        const uint8_t* s = Shading_targets[t];
        // Entry i of a table is the palette colour closest to colour i after mixing. Table 0 goes
        // 50 percent toward black, so a component of 200 is searched for as 100.
        Build_blend_table(Game_ToGame(ShadingTables[t]), 0, 256, s[0], s[1], s[2], s[3]);
    }
    Palette_changed = 1;
}

void Build_blend_table(uint32_t table, uint16_t first, uint16_t count, uint16_t red, uint16_t green,
                       uint16_t blue, uint16_t percentage) {
    auto* out = static_cast<uint8_t*>(Game_ToHostChecked(table, 256));
    if (!out) return;
    // The sum is taken in 32 bits so it cannot wrap, and 256 ends the loop: first 250 with count
    // 10 writes entries 250 to 255. Entries outside the range keep their values.
    for (uint32_t i = first; i < uint32_t(first) + count && i < 256; i++) {
        const uint8_t* c = Current_palette.colours[i];
        out[i] = uint8_t(GFX_FindClosestColour(uint32_t(Mix_component(c[0], red, percentage)),
                                               uint32_t(Mix_component(c[1], green, percentage)),
                                               uint32_t(Mix_component(c[2], blue, percentage))));
    }
}

void Set_palette_blend(uint16_t first, uint16_t count, uint16_t red, uint16_t green, uint16_t blue,
                       uint16_t percentage) {
    // A percentage of 0 turns the blend off, since Output_palette then skips it.
    Palette_blend = PaletteBlend{first, count, red, green, blue, percentage};
    Palette_changed = 1;
}

void Output_palette() {
    // Starts from the unblended palette each time, so repeated calls do not add one blend on top
    // of another.
    std::memcpy(&Screen_palette, &Current_palette, sizeof Screen_palette);
    const PaletteBlend& b = Palette_blend;
    if (b.percentage)
        for (uint32_t i = b.first; i < uint32_t(b.first) + b.count && i < 256; i++) {
            uint8_t* c = Screen_palette.colours[i];
            // With 20 percent toward 255, a component of 100 becomes 255 + 80 * (100 - 255) / 100
            // = 131.
            c[0] = uint8_t(Mix_component(c[0], b.red, b.percentage));
            c[1] = uint8_t(Mix_component(c[1], b.green, b.percentage));
            c[2] = uint8_t(Mix_component(c[2], b.blue, b.percentage));
        }
    // Without a screen the copy is still brought up to date, but nothing is activated.
    if (!DSA_CurrentScreen) return;
    DSA_Screen.palette = Game_ToGame(&Screen_palette);
    DSA_ActivatePalette();
}

int Blend_palettes(uint16_t first, uint16_t count, uint16_t percentage, uint32_t palette_a,
                   uint32_t palette_b) {
    const auto* a = static_cast<const PaletteRecord*>(Game_ToHostChecked(palette_a, sizeof(PaletteRecord)));
    const auto* b = static_cast<const PaletteRecord*>(Game_ToHostChecked(palette_b, sizeof(PaletteRecord)));
    if (!a || !b) return 0;
    int changed = 0;
    for (uint32_t i = first; i < uint32_t(first) + count && i < 256; i++) {
        uint8_t mixed[3];
        // Percentage 0 gives palette a and 100 gives palette b. Both entries are read before the
        // write below, so either one may be Current_palette itself. Neither the tables nor
        // Palette_changed are touched here; the result tells the caller whether a colour changed.
        for (int k = 0; k < 3; k++) mixed[k] = uint8_t(Mix_component(a->colours[i][k], b->colours[i][k], percentage));
        if (std::memcmp(mixed, Current_palette.colours[i], 3) != 0) {
            std::memcpy(Current_palette.colours[i], mixed, 3);
            changed = 1;
        }
    }
    return changed;
}

void Cycle_palette_colours(uint32_t palette, uint16_t first, uint16_t count) {
    auto* p = static_cast<PaletteRecord*>(Game_ToHostChecked(palette, sizeof(PaletteRecord)));
    // A range of fewer than two colours has nothing to rotate, and one that runs past entry 255 is
    // refused whole.
    if (!p || count < 2 || uint32_t(first) + count > 256) return;
    uint8_t last[3];
    std::memcpy(last, p->colours[first + count - 1], 3);
    // Goes from the top down, as going up would spread the first colour over the whole range.
    // Colours A B C D become D A B C.
    for (int i = first + count - 1; i > first; i--) std::memcpy(p->colours[i], p->colours[i - 1], 3);
    std::memcpy(p->colours[first], last, 3);
}

void Cycle_palette_ranges() {
    const Range* ranges;
    int count;
    bool three_d;
    cycle_ranges(Palette_number, ranges, count, three_d);
    for (int r = 0; r < count; r++) {
        if (three_d) Update_3D_shade_tables(ranges[r].first, ranges[r].count);
        else Set_map_palette_range(ranges[r].first, ranges[r].count);
    }
}

// Being weak, it gives way at link time to an ordinary definition of the same name.
__attribute__((weak)) void Set_map_palette_range(uint16_t first, uint16_t count) {
    Cycle_palette_colours(Game_ToGame(&Current_palette), first, count);
    Palette_changed = 1;
}

