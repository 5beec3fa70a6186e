// Colours and palette: the 256-colour palette the game draws with (colours
// 0-191 from a palette sub-file, 192-255 the fixed interface colours), the
// colour flags of the nearest-colour search, the eleven shading tables,
// recolour tables, blends toward a colour and between palettes, colour
// cycling and the output of the palette to the screen.
//
// Palette record (1028 bytes): u32 entry count (256), then 256 entries of
// {u8 red, u8 green, u8 blue, u8 not a colour}. The count word is byte for
// byte the screen library's u16 count 256 and u16 first colour 0, so
// Screen_palette serves as the screen's DsaPalette.
//
// Mixing rule: mixed = target + (100 - percentage) * (colour - target) / 100
// per component, the division truncating toward zero.
//
// Files: the palette library (file type 3, 192 RGB triplets per sub-file)
// and the interface palette (file type 4, 64 RGB triplets).
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct PaletteRecord {
    uint32_t count;
    uint8_t colours[256][4];
};
struct PaletteBlend {
    uint16_t first, count, red, green, blue, percentage;
};
#pragma pack(pop)
static_assert(sizeof(PaletteRecord) == 1028);
static_assert(offsetof(PaletteRecord, colours) == 4);
static_assert(sizeof(PaletteBlend) == 12);

constexpr uint16_t PALETTE_FILE_TYPE = 3;
constexpr uint16_t INTERFACE_PALETTE_FILE_TYPE = 4;
constexpr int SHADING_TABLE_COUNT = 11;

extern PaletteRecord Current_palette;
extern PaletteRecord Screen_palette;
extern uint8_t Interface_colours[64][4];
extern uint16_t Palette_number;
extern PaletteBlend Palette_blend;
extern uint16_t Palette_changed;
extern uint8_t ShadingTables[SHADING_TABLE_COUNT][256];

// The shading tables' targets: {red, green, blue, percentage}.
extern const uint8_t Shading_targets[SHADING_TABLE_COUNT][4];

// One component mixed toward a target by the rule above.
inline int Mix_component(int colour, int target, int percentage) {
    return target + (100 - percentage) * (colour - target) / 100;
}

// Colours 0-191 black, the interface colours read; a missing or short
// interface palette reports "File access error." and leaves the colours it
// lacks black.
void Init_colours();
// 1, or 0 after "File access error." with nothing changed (also for a
// sub-file shorter than 192 triplets).
int Load_palette(uint16_t number);
void Update_palette();
void Set_colour_flags();
void Build_blend_table(uint32_t table, uint16_t first, uint16_t count, uint16_t red, uint16_t green,
                       uint16_t blue, uint16_t percentage);
void Set_palette_blend(uint16_t first, uint16_t count, uint16_t red, uint16_t green, uint16_t blue,
                       uint16_t percentage);
void Output_palette();
int Blend_palettes(uint16_t first, uint16_t count, uint16_t percentage, uint32_t palette_a,
                   uint32_t palette_b);
void Cycle_palette_colours(uint32_t palette, uint16_t first, uint16_t count);
void Cycle_palette_ranges();

// Services of the map modules that the cycling calls (the maps own them;
// until they land these rotate the current palette and do nothing).
void Set_map_palette_range(uint16_t first, uint16_t count);
void Update_3D_shade_tables(uint16_t first, uint16_t count);
