// The named places of a 3D map that the automap marks once visited.
//
// AutomapLocation (19 bytes, the automap section of MapData: u16 count, the
// records, then the 64 chain markers):
//   OFFSET SIZE MEANING
//   0      1    x of the square (1-based)
//   1      1    y
//   2      1    view direction after a travel (taken & 3)
//   3      1    its visited bit in bit array 7
//   4      15   not read here
// The name of record i (i < 16) is sub-block {BLOK i} of map text 0.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct AutomapLocation {
    uint8_t x, y;
    uint8_t direction;
    uint8_t visited_bit;
    uint8_t unused[15];
};
#pragma pack(pop)
static_assert(sizeof(AutomapLocation) == 19);
static_assert(offsetof(AutomapLocation, visited_bit) == 3);

constexpr uint16_t SYSTEM_TEXT_LOCATION_FOUND = 167;
constexpr uint16_t AUTOMAP_LOCATION_BITS = 7;

// Record i of the current map (false beyond the count or the map data).
bool Read_automap_location(uint16_t i, AutomapLocation* out);
// At the party's arrival: the first record on its square gets its visited
// bit, and system text 167 is shown the first time.
void Check_automap_location_visit();
// Index of the first record on (x, y) when it is visited (any under the
// debug switch), else 0xFFFF.
uint16_t Find_automap_location(uint16_t x, uint16_t y);
// Shows location i's name on the status line (nothing for 16 and up).
void Show_automap_location_name(uint16_t i);
// Left click on the automap: travel to a visited location or, under the
// debug switch, to any map square; then the automap closes.
uint32_t Handle_automap_left_click(uint32_t object, uint32_t data, uint32_t entry);
