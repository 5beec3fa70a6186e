// The records of the MapData sections (sub-file n of MAPDATA0.XLD; the
// section list and the header layout are in map.h) and the section walk.
// NPC records and the NPC position section are in npc_slots.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "src/map/map.h"

#pragma pack(push, 1)
// MapHeader, the first ten bytes of MapData (layout in map.h).
struct MapHeader {
    uint16_t flags;  // MapFlags
    uint8_t kind;    // 1 = 3D map; any other value a 2D map
    uint8_t song;    // 1-59, 0 none
    uint8_t width;
    uint8_t height;
    uint8_t tile_set;  // 2D icon data / 3D lab data sub-file
    uint8_t combat_background;
    uint8_t palette;
    uint8_t cycle_interval;  // ticks; 0 stands for 5, 150 or more: no colour animation
};
// MapSquare: 2D: overlay = (b0 << 4) | (b1 >> 4), underlay = ((b1 & 15) << 8) | b2;
// 3D: b0 wall / object group, b1 floor, b2 ceiling.
struct MapSquare {
    uint8_t b0, b1, b2;
};
// MapEventEntry: one entry of an event position row.
struct MapEventEntry {
    uint16_t x;
    uint16_t trigger_modes;  // bit t: reacts to trigger mode t
    uint16_t first_block;    // 0xFFFF: switched off
};
#pragma pack(pop)
static_assert(sizeof(MapHeader) == MAP_HEADER_SIZE);
static_assert(offsetof(MapHeader, kind) == 2);
static_assert(offsetof(MapHeader, song) == 3);
static_assert(offsetof(MapHeader, width) == 4);
static_assert(offsetof(MapHeader, height) == 5);
static_assert(offsetof(MapHeader, tile_set) == 6);
static_assert(offsetof(MapHeader, combat_background) == 7);
static_assert(offsetof(MapHeader, palette) == 8);
static_assert(offsetof(MapHeader, cycle_interval) == 9);
static_assert(sizeof(MapSquare) == MAP_SQUARE_SIZE);
static_assert(sizeof(MapEventEntry) == MAP_EVENT_ENTRY_SIZE);
static_assert(offsetof(MapEventEntry, trigger_modes) == 2);
static_assert(offsetof(MapEventEntry, first_block) == 4);

// MapFlags (header word 0).
constexpr uint16_t MAP_FLAG_LIGHT_MASK = 3u;              // bits 0-1 light mode
constexpr uint16_t MAP_FLAG_ENVIRONMENT_SHIFT = 2;        // bits 2-3 environment
constexpr uint16_t MAP_KIND_3D = 1;
constexpr uint16_t MAP_DEFAULT_CYCLE_INTERVAL = 5;
constexpr uint16_t MAP_FALLBACK_SQUARE = 5;

// Where the sections of one MapData lie (byte offsets from its start).
struct MapSections {
    uint16_t is_3d;
    uint16_t width, height;
    uint16_t npc_count;  // 32 or 96
    uint32_t squares_offset;
    uint32_t event_rows_offset;
    uint16_t event_block_count;
    uint32_t event_blocks_offset;
    uint32_t npc_positions_offset;
    uint16_t location_count;  // 3D maps
    uint32_t locations_offset;
    uint32_t chain_markers_offset;
    uint32_t chain_table_offset;
    uint32_t end;  // just after the chain table
};

// Walks the sections of the `size` bytes of MapData at `map_data` as map
// entry does; false when a section runs past the end (the map is refused).
bool Walk_map_sections(const uint8_t* map_data, uint32_t size, MapSections* out);
// For a 3D map (kind 1), the address of its automap locations (their u16
// count); null for any other kind or a map whose sections do not fit.
const uint8_t* Get_map_automap_section(const uint8_t* map_data, uint32_t size);
