// The current map: MapInfo, the one record every part of the map code reads
// the entered map through, and the map's entry and exit.
//
// MapData (sub-file n of MAPDATA0.XLD, little-endian, sections without gaps):
// a 10-byte header, 32 or 96 NPC records of 10 bytes, width x height squares
// of 3 bytes, height + 1 event rows, the event blocks, the NPC position
// section, for 3D maps the automap locations and the 64 chain markers, and
// the chain table (250 words in 2D maps, 64 in 3D maps). Every position
// inside it is kept as an offset from its start: the block moves.
#pragma once

#include <cstdint>

// MapHeader, the first ten bytes of MapData.
//   OFFSET SIZE MEANING
//   0      2    flags: bits 0-1 light mode, 2-3 environment, 4 no fatigue,
//               13 new NPC record variant, 14 96 NPC records
//   2      1    kind: 1 = 3D map, anything else a 2D map
//   3      1    song (0 none)
//   4      1    width in squares
//   5      1    height in squares
//   6      1    tile set (2D icon data / 3D lab data sub-file)
//   7      1    default combat background
//   8      1    palette number
//   9      1    colour-cycle interval in ticks (0 stands for 5)
constexpr uint32_t MAP_HEADER_SIZE = 10;
constexpr uint32_t MAP_NPC_RECORD_SIZE = 10;
constexpr uint32_t MAP_SQUARE_SIZE = 3;
constexpr uint32_t MAP_EVENT_ENTRY_SIZE = 6;
constexpr uint32_t MAP_EVENT_BLOCK_SIZE = 12;
constexpr uint32_t MAP_LOCATION_SIZE = 19;
constexpr uint32_t MAP_CHAIN_MARKERS_SIZE = 64;
constexpr uint32_t MAP_CHAINS_2D = 250;
constexpr uint32_t MAP_CHAINS_3D = 64;

constexpr uint16_t MAP_FLAG_NO_FATIGUE = 1u << 4;
constexpr uint16_t MAP_FLAG_NEW_NPC_VARIANT = 1u << 13;
constexpr uint16_t MAP_FLAG_96_NPCS = 1u << 14;

// MapInfo: the entered map. Valid from the section walk of Enter_map to the
// end of Leave_map; `loaded` guards every square query, event and
// modification. Not saved.
struct MapInfoRecord {
    uint16_t loaded;
    uint32_t data_handle;  // MapData block, 0 none
    uint32_t text_handle;  // the map's text block, 0 none
    uint16_t is_3d;
    // Size of a square in positional-sound units, set by the map module's
    // Init: 16 in 2D maps, the 3D square size in 3D maps.
    uint16_t sound_square_size = 16;
    uint16_t width, height;
    uint32_t square_count;
    uint32_t squares_offset;
    uint32_t event_rows_offset;
    uint16_t event_block_count;
    uint32_t event_blocks_offset;
    uint32_t npc_positions_offset;
    uint16_t location_count;     // 3D maps; a 2D map leaves it unchanged
    uint32_t locations_offset;   // 3D maps
    uint32_t chain_markers_offset;  // 3D maps
    uint32_t chain_table_offset;
    uint16_t light_mode;   // 0-3
    uint16_t environment;  // 0-3
    uint16_t no_fatigue;   // 0 or 1
    uint16_t palette;
    uint16_t song;
    uint16_t cycle_interval;  // 0 in the header is stored as 5
    // Light and colour-animation state (palette and daylight code).
    uint16_t light_level;
    uint16_t cycle_phase;
    uint32_t cycle_last_tick;
    uint16_t daylight_step_seen = 0xFFFF;  // no clock step followed yet
    // The party's remembered position (square queries).
    uint16_t previous_x, previous_y;
    uint32_t previous_scroll_x, previous_scroll_y;  // 2D maps: the view's scroll
    uint8_t previous_camera[16];                    // 3D maps: the camera block
};
extern MapInfoRecord MapInfo;

// Non-zero while the 2D or 3D movement module is on top of the module stack
// (set and cleared by the movement modules' Init and Exit).
extern uint16_t Movement_module_flag;

// Sets up the map GameState names with the party at its position; 1 when set
// up (also when a Map init event moved the party on), 0 when a file could
// not be loaded.
uint16_t Enter_map();
// Tears the entered map down; nothing when no map is entered.
void Leave_map();
// Called by Enter_map and Leave_map with a short name at each of their steps
// ("hold", "load", "position", "npcs", "push", "modifications", "triggers",
// "sound", "special items", "hold again", "map init", "screen", "automap",
// "remember", "arrival"; leaving: "movement", "screen", "sound", "special
// items", "pop", "modifications", "triggers", "automap", "free"). Null in
// the game; tests follow the order of entry and exit through it.
extern void (*Map_entry_trace)(const char* step);
