// The automap picture: its building and drawing; see automap_drawing.h.
#include "src/map/automap_drawing.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/gamemem.h"
#include "src/animphase.h"
#include "src/bit_arrays.h"
#include "src/data_loaders.h"
#include "src/debug.h"
#include "src/event_data.h"
#include "src/game_errors.h"
#include "src/game.h"
#include "src/game_state.h"
#include "src/gametext.h"
#include "src/gfx_put.h"
#include "src/map/automap_data.h"
#include "src/map/automap_travel.h"
#include "src/map/automap_window.h"
#include "src/map/claimed_block.h"
#include "src/map/lab_data.h"
#include "src/map/map.h"
#include "src/map/map_squares.h"
#include "src/map/npc_sight.h"
#include "src/map/npc_slots.h"
#include "src/ui/colours.h"
#include "src/ui/control.h"
#include "src/ui/ui_services.h"
#include "zk/mem.h"

namespace {

constexpr const char* kSourceFile = "src\\automap";
constexpr uint16_t kPaletteLine = 2357;
constexpr uint32_t kPaletteColours = 192;
constexpr uint32_t kPaletteBytes = kPaletteColours * 3;

constexpr uint8_t kEdgeVariantsTopBottom[8] = {0, 0, 0, 1, 1, 2, 2, 3};
constexpr uint8_t kEdgeVariantsSides[8] = {0, 0, 0, 1, 1, 1, 2, 2};
// The highest variant is 4, so parchment tiles end at 480 + 64 + 15 = 559, just below the wall
// tiles at 560.
constexpr uint8_t kParchmentVariants[16] = {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 3, 3, 3, 3, 4};

using Block = ClaimedBlock;

// Kind of object group g (0-based) of the lab data: its first word; 0
// beyond the groups.
uint16_t group_kind(const Block& lab, uint32_t g) {
    if (g >= Lab_object_group_count) return 0;
    return lab.u16(LAB_OBJECT_GROUPS_OFFSET + 2 + LAB_OBJECT_GROUP_SIZE * g);
}

// Kind of wall w (0-based): byte 7 of its record, found through the 3D
// map's wall table when it has one, else by walking the records; 0 beyond
// the walls or the block.
uint16_t wall_kind(const Block& lab, uint32_t w) {
    if (w >= Lab_wall_count) return 0;
    if (Lab_wall_offsets) {
        const auto* table = static_cast<const uint8_t*>(Game_ToHostChecked(Lab_wall_offsets + 4 * w, 4));
        return table ? lab.u8(Game_ReadU32(table) + 7) : 0;
    }
    // The walls come after the object groups, floors and objects; each of the four tables has two
    // bytes in front, hence the repeated + 2.
    uint32_t at = LAB_OBJECT_GROUPS_OFFSET + 2 + LAB_OBJECT_GROUP_SIZE * Lab_object_group_count + 2 +
                  LAB_FLOOR_SIZE * Lab_floor_count + 2 + LAB_OBJECT_SIZE * Lab_object_count + 2;
    for (uint32_t i = 0; i < w; i++) {
        if (!lab.has(at, LAB_WALL_SIZE)) return 0;
        // Records differ in length: the word at 14 counts the overlays that follow, so a wall's
        // position can't be found by multiplying.
        at += LAB_WALL_SIZE + LAB_WALL_OVERLAY_SIZE * uint32_t(lab.u16(at + 14));
    }
    return lab.has(at, LAB_WALL_SIZE) ? lab.u8(at + 7) : 0;
}

// Marks a kind on (x, y): a wall tile or a marker.
void show_kind(int16_t x, int16_t y, uint16_t kind) {
    if (kind == 1) Draw_automap_wall(x, y);
    else Set_automap_marker(x, y, kind);
}

// The map's chain marker byte of `chain` (0 beyond the 64 markers).
uint8_t chain_marker(const Block& map, uint16_t chain) {
    if (chain >= MAP_CHAIN_MARKERS_SIZE) return 0;
    return map.u8(MapInfo.chain_markers_offset + chain);
}

bool kind5_shown() { return (Automap.reveal_bits & AUTOMAP_REVEAL_KIND_5) || DebugSwitch; }

void put_tile(uint16_t column, uint16_t row, uint16_t tile) {
    if (AutomapCell* c = Automap_cell(column, row)) c->tile = tile;
}

// A block of columns x rows tiles laid out column by column from `base`.
void put_block(uint16_t base, uint16_t column, uint16_t row, uint16_t columns, uint16_t rows) {
    // With base 40 and 6 x 4 tiles, the tile at column 2, row 1 is 40 + 2 * 4 + 1 = 49.
    for (uint16_t i = 0; i < columns; i++)
        for (uint16_t j = 0; j < rows; j++) put_tile(uint16_t(column + i), uint16_t(row + j), uint16_t(base + i * rows + j));
}

// A failed palette load: error 4 at line 2357 and the game's end.
void palette_failed() {
    Push_game_error(GAME_ERR_FILE_ACCESS, kPaletteLine, kSourceFile);
    Request_game_exit();
}

// The 192 colours of palette sub-file n into `into` (3 bytes each); false
// when it is missing or shorter.
bool read_palette(uint16_t n, uint8_t (*into)[3]) {
    const uint32_t handle = Load_subfile(PALETTE_FILE_TYPE, n);
    if (!handle) return false;
    bool ok = false;
    {
        // The inner scope ends the Block's life before the handle is freed below.
        const Block p(handle);
        if (p.has(0, kPaletteBytes)) {
            std::memcpy(into, p.bytes, kPaletteBytes);
            ok = true;
        }
    }
    MEM_FreeMemory(handle);
    return ok;
}

// Mean colour of frame 0 of floor f's texture into the 64 bytes of `tile`;
// false when the texture is missing or lies outside its block.
bool reduce_floor_texture(uint16_t f, const uint8_t (*colours)[3], uint8_t* tile) {
    if (!Floor_textures || f >= Floor_texture_count) return false;
    const auto* entry = static_cast<const FloorTextureEntry*>(
        Game_ToHostChecked(Floor_textures + uint32_t(f) * FLOOR_TEXTURE_FRAMES * sizeof(FloorTextureEntry),
                           sizeof(FloorTextureEntry)));
    if (!entry) return false;
    const FloorTextureEntry frame = *entry;
    if (!frame.handle) return false;
    const uint32_t address = MEM_ClaimPointer(frame.handle);
    const uint32_t size = MEM_GetBlockSize(frame.handle);
    // The frame offset counts from the block's 256-aligned address, so the gap between that and
    // the claimed address is added.
    const uint32_t start = aligned_256(address) - address + frame.offset;
    const uint32_t span = (FLOOR_TEXTURE_SIZE - 1) * FLOOR_TEXTURE_ROW + FLOOR_TEXTURE_SIZE;
    const auto* block = address ? static_cast<const uint8_t*>(Game_ToHostChecked(address, size)) : nullptr;
    const bool fits = block && start <= size && span <= size - start;
    if (fits) {
        const uint8_t* pixels = block + start;
        // Each tile pixel averages an 8 x 8 patch, and the picture is turned by a quarter: tile
        // row 0, column 0 reads x 56 to 63 and y 0 to 7, and moving right along the tile moves
        // down the texture.
        for (int r = 0; r < 8; r++)
            for (int c = 0; c < 8; c++) {
                uint32_t sum[3] = {0, 0, 0};
                for (int y = 8 * c; y < 8 * c + 8; y++)
                    for (int x = 8 * (7 - r); x < 8 * (7 - r) + 8; x++)
                        for (int k = 0; k < 3; k++) sum[k] += colours[pixels[y * FLOOR_TEXTURE_ROW + x]][k];
                tile[r * 8 + c] = uint8_t(GFX_FindClosestColour(sum[0] / 64, sum[1] / 64, sum[2] / 64));
            }
    }
    if (address) MEM_ReleasePointer(frame.handle);
    return fits;
}

// Claimed bytes of the automap graphics at `offset`, null outside them.
uint32_t graphic_at(uint32_t offset, uint32_t length) {
    if (!Automap.graphics || offset > Automap.graphics_size || length > Automap.graphics_size - offset) return 0;
    return Automap.graphics + offset;
}

// The marker of the square (picture cell) under a map-area position.
void cell_under(int16_t mx, int16_t my, int32_t* column, int32_t* row) {
    *column = (int32_t(Automap.scroll_x) + mx) / 8;
    *row = (int32_t(Automap.scroll_y) + my) / 8;
}

}  // namespace

uint16_t Automap_marker_frames(uint16_t kind) {
    if (kind < 2 || kind > 19) return 0;
    if (kind <= 8) return 4;
    if (kind <= 17) return 1;
    return kind == AUTOMAP_MARKER_LOCATION ? 8 : 1;
}

// For an area side of 360 pixels, 360 / 8 + 3 = 48. A map side of 30 fits in 48 - 8 = 40; one of
// 50 doesn't and gives 61 rounded down to 60. Draw_automap_background needs multiples of 4 for its
// edge pieces to meet the corners without a gap.
void Automap_picture_size(uint16_t map_width, uint16_t map_height, uint16_t area_width, uint16_t area_height,
                          uint16_t* width, uint16_t* height, uint16_t* origin_x, uint16_t* origin_y) {
    const auto side = [](uint16_t area, uint16_t map) {
        int s = (area / 8 + 3) & ~3;
        if (s - 8 < map) s = (map + 11) & ~3;
        return uint16_t(s);
    };
    *width = side(area_width, map_width);
    *height = side(area_height, map_height);
    // This comes before the origins, so the extra columns are shared between both sides: 48
    // becomes 52, and a map 30 wide starts at column 11 instead of 9.
    if (*width == *height) *width = uint16_t(*width + 4);
    *origin_x = uint16_t((*width - map_width) / 2);
    *origin_y = uint16_t((*height - map_height) / 2);
}

// Lays the kinds end to end from 0x9000, 256 bytes a frame. Kind 9 follows seven kinds of 4
// frames, at 0x9000 + 28 * 256 = 0xAC00, and kind 19 ends at 0xBE00, where the party's pictures
// begin.
void Compute_automap_marker_offsets() {
    uint32_t offset = AUTOMAP_MARKERS;
    for (uint16_t kind = 0; kind < 20; kind++) {
        Automap.marker_offsets[kind] = kind >= 2 ? offset : 0;
        offset += uint32_t(Automap_marker_frames(kind)) * 256;
    }
}

// Automap.picture must hold the claimed address while the passes run. The signed parameters let a
// negative position be rejected instead of wrapping.
AutomapCell* Automap_cell(int32_t column, int32_t row) {
    if (!Automap.picture || column < 0 || row < 0 || column >= Automap.picture_width || row >= Automap.picture_height)
        return nullptr;
    return Game_ToHostAs<AutomapCell>(Automap.picture +
                                      (uint32_t(row) * Automap.picture_width + uint32_t(column)) * 4);
}

// ---- Floor tiles and palette ----------------------------------------------------------------

uint16_t Build_automap_floor_tiles() {
    const uint32_t count = Lab_floor_count;
    Automap.floor_tile_count = 0;
    // A lab without floors still gets one tile, so the request is never for 0 bytes.
    Automap.floor_tiles_handle = MEM_AllocDefault(std::max<uint32_t>(count, 1) * 64);
    if (!Automap.floor_tiles_handle) return 0;
    // Floors whose texture can't be reduced keep these cleared bytes.
    MEM_ClearMemory(Automap.floor_tiles_handle);
    Automap.floor_tile_count = count;

    // The colours in which the textures are averaged: 0 to 191 from the map's palette, 192 to 255
    // from Current_palette. The first 192 stay 0 if the map's palette can't be read.
    uint8_t colours[256][3] = {};
    if (read_palette(MapInfo.palette, colours)) {
        // Colour 151 is left as it was: the map's palette fills 0 to 150, the automap's 152 to
        // 191.
        for (int i = 0; i <= 150; i++) std::memcpy(Current_palette.colours[i], colours[i], 3);
    } else {
        palette_failed();
    }
    uint8_t automap_colours[kPaletteColours][3];
    if (read_palette(MapInfo.no_fatigue ? AUTOMAP_PALETTE_NO_FATIGUE : AUTOMAP_PALETTE, automap_colours)) {
        // These go to Current_palette alone; colours keeps the map palette's own 152 to 191 for
        // averaging the textures.
        for (int i = 152; i < 192; i++) std::memcpy(Current_palette.colours[i], automap_colours[i], 3);
    } else {
        palette_failed();
    }
    for (int i = 192; i < 256; i++) std::memcpy(colours[i], Current_palette.colours[i], 3);
    Update_palette();

    for (uint16_t f = 0; f < count; f++) {
        uint8_t tile[64];
        if (!reduce_floor_texture(f, colours, tile)) continue;
        const uint32_t tiles = MEM_ClaimPointer(Automap.floor_tiles_handle);
        std::memcpy(Game_ToHostAs<uint8_t>(tiles + 64u * f), tile, 64);
        MEM_ReleasePointer(Automap.floor_tiles_handle);
    }
    return 1;
}

// ---- The picture's passes -------------------------------------------------------------------

void Draw_automap_background() {
    const uint16_t w = Automap.picture_width, h = Automap.picture_height;
    // The map number seeds the sequence, so a map gets the same pattern each time at the same
    // picture size. Each step() uses up one number, so reordering the loops changes what follows.
    // Map 1 gives 17 + 87 = 104, low bits 0, variant 0; then 1855, low bits 7, variant 3, tile 256
    // + 48 = 304.
    uint32_t value = GameState.map;
    const auto step = [&value] {
        value = value * 17 + 87;
        return value;
    };
    // Each corner is an L made of a 4 x 10 and a 6 x 4 block, reaching 10 cells along both edges
    // and leaving its inner 6 x 6 cells to the parchment.
    put_block(0, 0, 0, 4, 10);
    put_block(40, 4, 0, 6, 4);
    put_block(64, uint16_t(w - 10), 0, 6, 4);
    put_block(88, uint16_t(w - 4), 0, 4, 10);
    put_block(128, 0, uint16_t(h - 10), 4, 10);
    put_block(168, 4, uint16_t(h - 4), 6, 4);
    put_block(192, uint16_t(w - 10), uint16_t(h - 4), 6, 4);
    put_block(216, uint16_t(w - 4), uint16_t(h - 10), 4, 10);
    for (int b = 0; b < (w - 20) / 4; b++)
        put_block(uint16_t(256 + 16 * kEdgeVariantsTopBottom[step() & 7]), uint16_t(10 + 4 * b), 0, 4, 4);
    for (int b = 0; b < (w - 20) / 4; b++)
        put_block(uint16_t(320 + 16 * kEdgeVariantsTopBottom[step() & 7]), uint16_t(10 + 4 * b), uint16_t(h - 4), 4, 4);
    for (int b = 0; b < (h - 20) / 4; b++)
        put_block(uint16_t(384 + 16 * kEdgeVariantsSides[step() & 7]), 0, uint16_t(10 + 4 * b), 4, 4);
    for (int b = 0; b < (h - 20) / 4; b++)
        put_block(uint16_t(432 + 16 * kEdgeVariantsSides[step() & 7]), uint16_t(w - 4), uint16_t(10 + 4 * b), 4, 4);
    for (int r = 0; r < (h - 8) / 4; r++)
        for (int c = 0; c < (w - 8) / 4; c++)
            put_block(uint16_t(480 + 16 * kParchmentVariants[(step() >> 4) & 15]), uint16_t(4 + 4 * c),
                      uint16_t(4 + 4 * r), 4, 4);
}

void Draw_automap_squares() {
    const Block lab(Lab_data_handle);
    for (int16_t y = 1; y <= int16_t(MapInfo.height); y++)
        for (int16_t x = 1; x <= int16_t(MapInfo.width); x++) {
            if (!Is_automap_square_explored(x, y)) continue;
            uint8_t s[3];
            if (!Read_map_square(uint16_t(x), uint16_t(y), s)) continue;
            // Floors beyond the lab data's have no tile to show.
            if (s[1] && s[1] <= Automap.floor_tile_count)
                put_tile(uint16_t(Automap.origin_x + x - 1), uint16_t(Automap.origin_y + y - 1),
                         uint16_t(AUTOMAP_FLOOR_TILE - 1 + s[1]));
            // The first byte holds an object group from 1 and a wall from 101: 5 is group 4, 103
            // is wall 2, both 0-based. This follows the floor because a wall tile replaces it,
            // while a marker leaves the floor tile in its cell.
            if (s[0]) show_kind(x, y, s[0] >= 101 ? wall_kind(lab, s[0] - 101u) : group_kind(lab, s[0] - 1u));
        }
}

void Draw_automap_events() {
    struct Mark {
        int16_t x, y;
        uint16_t kind;
    };
    // The marks are collected first: the marking itself reads the map data.
    std::vector<Mark> marks;
    {
        const Block map(MapInfo.data_handle);
        uint32_t at = MapInfo.event_rows_offset;
        // Row 0 belongs to no map square, but its entries must be stepped over to reach row 1.
        for (uint16_t row = 0; row <= MapInfo.height; row++) {
            if (!map.has(at, 2)) break;
            const uint16_t n = map.u16(at);
            at += 2;
            // The position moves on in the loop header, so a skipped entry doesn't throw the walk
            // off.
            for (uint16_t e = 0; e < n; e++, at += MAP_EVENT_ENTRY_SIZE) {
                if (row == 0 || !map.has(at, MAP_EVENT_ENTRY_SIZE)) continue;
                const auto x = int16_t(map.u16(at));
                const uint16_t block = map.u16(at + 4);
                if (block == 0xFFFF || !Is_automap_square_explored(x, int16_t(row))) continue;
                const uint16_t chain = Find_chain_of_block(block);
                if (chain == 0xFFFF) continue;
                // Bit array 4 holds MAP_CHAINS_2D bits per map, counted from map 1: chain 5 of map
                // 3 is bit 2 * MAP_CHAINS_2D + 5. A set bit leaves the event off the picture.
                if (Read_bit(4, (uint32_t(GameState.map) - 1) * MAP_CHAINS_2D + chain)) continue;
                if (DebugLevel == 2) {
                    marks.push_back({x, int16_t(row), AUTOMAP_MARKER_EVENT});
                    continue;
                }
                const uint16_t kind = chain_marker(map, chain);
                if (kind == 5 && !kind5_shown()) continue;
                marks.push_back({x, int16_t(row), kind});
            }
        }
    }
    // Where several events share a square, the last marker set wins; kind 0 leaves an earlier one
    // alone.
    for (const Mark& m : marks) show_kind(m.x, m.y, m.kind);
}

void Draw_automap_NPCs() {
    for (uint16_t i = 0; i < NPC_SLOT_COUNT; i++) {
        const NpcSlot& npc = NpcSlots[i];
        if (!npc.present) continue;
        const auto x = int16_t(npc.x), y = int16_t(npc.y);
        if (!Is_automap_square_explored(x, y)) continue;
        uint16_t kind = 0;
        // Without an event block the NPC's own kind decides: 17 for kinds 0 and 1, 8 for kind 2,
        // each behind its reveal bit or DebugSwitch, and the object group's kind for 3.
        if (npc.first_block == 0xFFFF) {
            const bool all = DebugSwitch != 0;
            if (npc.kind <= 1) kind = (Automap.reveal_bits & AUTOMAP_REVEAL_PEOPLE) || all ? 17 : 0;
            else if (npc.kind == 2) kind = (Automap.reveal_bits & AUTOMAP_REVEAL_MONSTERS) || all ? 8 : 0;
            else if (npc.kind == 3 && npc.graphics) kind = group_kind(Block(Lab_data_handle), npc.graphics - 1u);
        } else {
            const uint16_t chain = Find_chain_of_block(npc.first_block);
            if (chain != 0xFFFF && !Is_chain_switched_off(GameState.map, chain)) {
                kind = chain_marker(Block(MapInfo.data_handle), chain);
                if (kind == 5 && !kind5_shown()) kind = 0;
            }
        }
        if (kind) show_kind(x, y, kind);
    }
}

void Draw_automap_locations() {
    AutomapLocation l;
    // The loop ends at the first index Read_automap_location refuses. Outside debug mode the
    // visited bit alone decides; whether the square is explored isn't asked.
    for (uint16_t i = 0; Read_automap_location(i, &l); i++)
        if (DebugSwitch || Read_bit(AUTOMAP_LOCATION_BITS, l.visited_bit))
            Set_automap_marker(l.x, l.y, AUTOMAP_MARKER_LOCATION);
}

void Draw_automap_wall(int16_t x, int16_t y) {
    // In bit order: north 1, east 2, south 4, west 8. Neighbours to the east and west give 2 + 8 =
    // 10 and tile 570.
    static constexpr int8_t kSides[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
    uint16_t mask = 0;
    for (int k = 0; k < 4; k++) {
        const auto nx = int16_t(x + kSides[k][0]), ny = int16_t(y + kSides[k][1]);
        // A neighbour still unexplored doesn't join, so the wall's shape gives nothing away about
        // it.
        if (Is_automap_square_explored(nx, ny) && Get_3D_square_flags(uint16_t(nx), uint16_t(ny))) mask |= 1u << k;
    }
    if (x < 1 || y < 1 || x > int16_t(MapInfo.width) || y > int16_t(MapInfo.height)) return;
    put_tile(uint16_t(Automap.origin_x + x - 1), uint16_t(Automap.origin_y + y - 1), uint16_t(AUTOMAP_WALL_TILE + mask));
}

void Set_automap_marker(int16_t x, int16_t y, uint16_t kind) {
    // Kinds 0 and 1 are dropped too, so this can replace a marker but not clear one.
    if (kind < 2 || kind > 19 || x < 1 || y < 1 || x > int16_t(MapInfo.width) || y > int16_t(MapInfo.height)) return;
    if (AutomapCell* c = Automap_cell(Automap.origin_x + x - 1, Automap.origin_y + y - 1)) c->marker = kind;
}

// ---- Drawing --------------------------------------------------------------------------------

void Draw_automap_tile(uint32_t scroll, uint32_t buffer_x, uint32_t buffer_y, uint32_t column, uint32_t row) {
    const AutomapCell* cell = Automap_cell(int32_t(column), int32_t(row));
    if (!cell) return;
    uint32_t source = 0;
    // Tile 10003 lies 3 * 64 bytes into the floor tiles. Values from 576 to 9999 match neither
    // branch and draw nothing.
    if (cell->tile >= AUTOMAP_FLOOR_TILE) {
        const uint32_t n = cell->tile - AUTOMAP_FLOOR_TILE;
        if (Automap.floor_tiles && n < Automap.floor_tile_count) source = Automap.floor_tiles + 64 * n;
    } else if (cell->tile < AUTOMAP_TILE_COUNT) {
        source = graphic_at(uint32_t(cell->tile) * 64, 64);
    }
    if (!source) return;
    GFX_PutBlock(scroll + offsetof(ScrollBuffer, buffer_map), int32_t(buffer_x), int32_t(buffer_y), 8, 8, source);
}

// Works in two passes: the first adds the cells under each marker to redraw_grid, the second goes
// row by row, redrawing the noted tiles and putting markers and party over them.
void Redraw_automap_markers() {
    const int32_t pw = Automap.picture_width, ph = Automap.picture_height;
    // One column more is taken on the left, as a marker there is 16 pixels wide and reaches into
    // the first visible column. At the picture's left edge there is none, so 47 columns remain.
    int32_t c0 = Automap.scroll_x / 8 - 1;
    int32_t columns = 48;
    if (c0 < 0) {
        c0 = 0;
        columns = 47;
    }
    columns = std::min(columns, pw - c0);
    const int32_t r0 = Automap.scroll_y / 8;
    const int32_t rows = std::min<int32_t>(26, ph - r0);
    if (columns <= 0 || rows <= 0 || !Automap.picture) return;
    const auto mark = [](int32_t i, int32_t j) {
        if (i >= 0 && j >= 0 && i < AUTOMAP_GRID_COLUMNS && j < AUTOMAP_GRID_ROWS) Automap.redraw_grid[j][i] = 0xFF;
    };
    // A marker has its lower left quarter on its own cell, so it covers that cell, the one above
    // and the two to their right.
    for (int32_t j = 0; j < rows; j++)
        for (int32_t i = 0; i < columns; i++)
            if (Automap_cell(c0 + i, r0 + j)->marker) {
                mark(i, j);
                mark(i, j - 1);
                mark(i + 1, j);
                mark(i + 1, j - 1);
            }

    const uint32_t scroll = Game_ToGame(&Automap.scroll);
    // Two past the party's cell on both axes, so the tiles beneath the figure have had their turn
    // when the loop gets here. With origin 9 and x 5 the cell is 13, the party column 15, and the
    // figure starts at (15 - 2) * 8 = 13 * 8.
    const int32_t party_column = Automap.origin_x + GameState.x + 1;
    const int32_t party_row = Automap.origin_y + GameState.y + 1;
    for (int32_t j = 0; j < rows; j++)
        for (int32_t i = 0; i < columns; i++) {
            const int32_t column = c0 + i, row = r0 + j;
            if (j < AUTOMAP_GRID_ROWS && i < AUTOMAP_GRID_COLUMNS && Automap.redraw_grid[j][i]) {
                int32_t at[2] = {column * 8, row * 8};
                SCROLL_WorldToBuffer(scroll, Game_ToGame(&at[0]), Game_ToGame(&at[1]));
                if (at[0] != -32768)
                    Draw_automap_tile(scroll, uint32_t(at[0]), uint32_t(at[1]), uint32_t(column), uint32_t(row));
            }
            if (column < 1) continue;
            // The marker of the cell to the left is drawn one step late, after this cell's tile;
            // otherwise the tile would cover the marker's right half.
            const uint16_t m = Automap_cell(column - 1, row)->marker;
            if (m >= 2 && m <= 19) {
                const uint32_t frame =
                    Get_animation_frame(ANIMATION_PER_OBJECT, Automap_marker_frames(m), uint16_t(column + row * pw));
                if (const uint32_t g = graphic_at(Automap.marker_offsets[m] + frame * 256, 256))
                    SCROLL_PutMaskedBlock(scroll, (column - 1) * 8, (row - 1) * 8, 16, 16, g);
            }
            if (column == party_column && row == party_row) {
                // The figure is two 16 x 16 halves: the lower covers the party's row and the one
                // above, the upper the two rows above that.
                if (const uint32_t g = graphic_at(AUTOMAP_PARTY_LOWER, 256))
                    SCROLL_PutMaskedBlock(scroll, (column - 2) * 8, (row - 3) * 8, 16, 16, g);
                uint32_t head = AUTOMAP_PARTY_HEAD;
                if ((GameState.special_items & 1) || DebugSwitch) {
                    // Angles run counter-clockwise, the eight pictures clockwise from north; 1024
                    // centres each on its direction. Angle 4096 gives -3072 >> 11 = -2, & 7 = 6,
                    // west, at 0xC600.
                    const int32_t d = ((1024 - int32_t(Camera_3D_angle())) >> 11) & 7;
                    head = AUTOMAP_PARTY_HEADS + 256 * uint32_t(d);
                }
                if (const uint32_t g = graphic_at(head, 256))
                    SCROLL_PutMaskedBlock(scroll, (column - 2) * 8, (row - 5) * 8, 16, 16, g);
            }
        }
}

void Describe_automap_marker(int16_t mouse_x, int16_t mouse_y) {
    int32_t column, row;
    cell_under(mouse_x, mouse_y, &column, &row);
    // Automap_cell reads Automap.picture, so the fresh claim is put there for the lookup and the
    // old value restored before the release.
    const uint32_t picture = MEM_ClaimPointer(Automap.picture_handle);
    const uint32_t saved = Automap.picture;
    Automap.picture = picture;
    uint16_t m = 0;
    if (const AutomapCell* c = Automap_cell(column, row)) m = c->marker;
    // A marker also covers the row above its cell, so a mouse on its upper half finds nothing here
    // and the cell below is tried. The row moves along, because the location lookup needs the
    // marker's own square.
    if (m == 0 && row + 1 < Automap.picture_height) {
        if (const AutomapCell* c = Automap_cell(column, row + 1)) {
            row++;
            m = c->marker;
        }
    }
    Automap.picture = saved;
    if (picture) MEM_ReleasePointer(Automap.picture_handle);
    if (m == 0) return;
    if (m == AUTOMAP_MARKER_LOCATION) {
        const uint16_t i = Find_automap_location(uint16_t(column - Automap.origin_x + 1),
                                                 uint16_t(row - Automap.origin_y + 1));
        if (i != 0xFFFF) Show_automap_location_name(i);
        return;
    }
    if (Status_line_object && SYSTEM_TEXT_AUTOMAP_MARKERS + m < SYSTEM_TEXT_COUNT)
        Execute_method(Status_line_object, UI_SET_VALUE, SystemTextTable[SYSTEM_TEXT_AUTOMAP_MARKERS + m]);
}
