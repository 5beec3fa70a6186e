// 3D shading: the 64 shading tables, the wall colour tables, their rotation
// with colour cycling, the depth shade table and the aligned-block mover.
#include <cstring>

#include "platform/gamemem.h"
#include "src/game_errors.h"
#include "src/gfx_put.h"
#include "src/map/lab_data.h"
#include "src/map/lab_prep.h"
#include "src/map/map.h"
#include "src/ui/colours.h"
#include "src/ui/pointers.h"
#include "src/ui/ui_services.h"
#include "zk/mem.h"

// While this is non-zero, Update_3D_shade_after_light returns at once, so it has to be set to 0
// for changed light or palette to take effect there.
uint16_t shading_valid = 0;

namespace {

// Signed fade of one component toward `to` by (64 - level) / 64, truncating
// toward zero.
int32_t fade(int32_t from, int32_t to, int32_t level) { return to + ((from - to) * (64 - level)) / 64; }

// Gives null when the palette address does not resolve to a whole record; the mask keeps the
// colour number inside the palette.
const uint8_t* palette_colour(uint32_t palette, uint32_t c) {
    const auto* p = static_cast<const PaletteRecord*>(Game_ToHostChecked(palette, sizeof(PaletteRecord)));
    return p ? p->colours[c & 255] : nullptr;
}

}  // namespace

// The table for a level starts level * 256 bytes after this address.
uint32_t Get_3D_shade_tables_address() {
    const uint32_t block = MEM_GetPointer(Lab_shade_tables_handle);
    return block ? aligned_256(block) : 0;
}

// Fills 64 tables of 256 bytes: level 0 leaves colours unchanged, levels 1 to 62 fade step by step
// toward the given colour, and level 63 is colour 0. Colours from count on keep their own number
// at every level, so with 192 the top 64 never fade.
void Build_3D_shade_tables(uint32_t palette, int32_t red, int32_t green, int32_t blue, uint16_t count) {
    // Testing the palette once before the claim lets the loops use palette_colour without a null
    // check.
    if (!Lab_shade_tables_handle || !palette_colour(palette, 0)) return;
    auto* tables = Game_ToHostAs<uint8_t>(aligned_256(MEM_ClaimPointer(Lab_shade_tables_handle)));
    const uint32_t n = count < 256 ? count : 256;
    for (uint32_t c = 0; c < 256; c++) tables[c] = uint8_t(c);
    for (int32_t level = 1; level < 63; level++) {
        uint8_t* table = tables + level * 256;
        for (uint32_t c = 0; c < 256; c++) {
            if (c >= n) {
                table[c] = uint8_t(c);
                continue;
            }
            const uint8_t* rgb = palette_colour(palette, c);
            // At level 16 a component of 200 fading toward 40 becomes 40 + 160 * 48 / 64 = 160.
            table[c] = uint8_t(GFX_FindClosestColour(uint32_t(fade(rgb[0], red, level)),
                                                     uint32_t(fade(rgb[1], green, level)),
                                                     uint32_t(fade(rgb[2], blue, level))));
        }
    }
    for (uint32_t c = 0; c < 256; c++) tables[63 * 256 + c] = c < n ? 0 : uint8_t(c);
    MEM_ReleasePointer(Lab_shade_tables_handle);
}

// Each table maps a screen colour to the closest match for an even mix with the wall's colour:
// level 32 takes half of each, so 10 mixed with 50 gives 30.
void Build_wall_colour_tables(uint32_t) {
    const uint32_t palette = Game_ToGame(&Current_palette);
    for (uint16_t w = 0; w < Lab_wall_count; w++) {
        const uint32_t handle = Wall_colour_table_handles[w];
        if (!(Lab_records.walls[w].flags & LAB_FLAG_TRANSLUCENT) || !handle) continue;
        // A colour above 255 names its low byte.
        const uint8_t* wall = palette_colour(palette, Lab_records.walls[w].colour & 255);
        auto* table = Game_ToHostAs<uint8_t>(aligned_256(MEM_ClaimPointer(handle)));
        for (uint32_t c = 0; c < 256; c++) {
            const uint8_t* rgb = palette_colour(palette, c);
            table[c] = uint8_t(GFX_FindClosestColour(uint32_t(fade(rgb[0], wall[0], 32)),
                                                     uint32_t(fade(rgb[1], wall[1], 32)),
                                                     uint32_t(fade(rgb[2], wall[2], 32))));
        }
        MEM_ReleasePointer(handle);
    }
}

void Update_3D_shade_after_light(uint16_t red, uint16_t green, uint16_t blue) {
    if (shading_valid) return;
    Push_mouse_pointer(Mouse_pointer_address(POINTER_BUSY));
    const uint16_t mode = MapInfo.environment;
    // Environments 0 and 2 fade the whole palette; the others leave colours 192 to 255 alone.
    Build_3D_shade_tables(Game_ToGame(&Current_palette), red, green, blue, mode == 0 || mode == 2 ? 256 : 192);
    if (Lab_data_handle) {
        const uint32_t lab = MEM_ClaimPointer(Lab_data_handle);
        Build_wall_colour_tables(lab);
        MEM_ReleasePointer(Lab_data_handle);
    }
    Pop_mouse_pointer();
    // Set only after both kinds of table are built.
    shading_valid = 1;
}

void Update_3D_shade_tables(uint16_t first, uint16_t count) {
    if (!MapInfo.is_3d) {
        Push_game_error(LAB_ERR_CYCLING_2D, LAB_LINE_CYCLING_2D, Lab_source_name);
        return;
    }
    // Fewer than two colours have nothing to rotate, and a range past 255 would spill into the
    // next level's table.
    if (!Lab_shade_tables_handle || count < 2 || uint32_t(first) + count > 256) return;
    auto* tables = Game_ToHostAs<uint8_t>(aligned_256(MEM_ClaimPointer(Lab_shade_tables_handle)));
    // Moves each entry of the range up one place, with the last going to the front: a, b, c
    // becomes c, a, b. Level 63 is left as built.
    for (int level = 0; level < 63; level++) {
        uint8_t* t = tables + level * 256 + first;
        const uint8_t last = t[count - 1];
        std::memmove(t + 1, t, count - 1u);
        t[0] = last;
    }
    MEM_ReleasePointer(Lab_shade_tables_handle);
}

// Gives the shading level for each depth: 0 before start, then one level more every step entries,
// held at 63. With start 10 and step 4, entry 21 gets 11 / 4 = 2, and 63 is reached at entry 262.
// A step of 0 jumps straight to 63 and avoids the division.
void Build_depth_shade_table(uint16_t start, uint16_t step) {
    for (uint32_t i = 0; i < DEPTH_SHADE_ENTRIES; i++) {
        if (i < start) Depth_shade_table[i] = 0;
        else if (!step) Depth_shade_table[i] = 63;
        else Depth_shade_table[i] = uint8_t((i - start) / step < 63 ? (i - start) / step : 63);
    }
}

void Move_aligned_block(uint32_t, uint32_t old_address, uint32_t new_address, uint32_t size) {
    // The contents begin at the aligned address, whose distance from the block's start can differ
    // between the old and new place, so the aligned parts are moved and not the raw block. 256
    // bytes are set aside for alignment; a block no larger has nothing to move, and the
    // subtraction would wrap.
    if (size <= 256) return;
    void* to = Game_ToHostChecked(aligned_256(new_address), size - 256);
    const void* from = Game_ToHostChecked(aligned_256(old_address), size - 256);
    if (to && from) std::memmove(to, from, size - 256);
}
