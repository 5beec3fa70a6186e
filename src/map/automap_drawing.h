// The automap picture: one 4-byte cell per map square inside a decorated
// frame, built once per opening, and its drawing into the scroll buffer.
//
// AutomapPicture: picture width x height AutomapCells, row by row. Width =
// (W / 8 + 3) rounded down to 4, or (map width + 11) rounded down to 4 when
// the first leaves less than 4 squares of frame on a side; height likewise
// from H / 8; equal sides widen the picture by 4. Map square (x, y) is cell
// (origin x + x - 1, origin y + y - 1), origin = (picture - map) / 2.
//
// AutomapCell (4 bytes):
//   OFFSET SIZE MEANING
//   0      2    tile: 0-575 a tile of the automap graphics, 10000 + n floor tile n
//   2      2    marker: 0 none, 2-19 a marker kind drawn over the tile
//
// AutomapGraphics (AUTOGFX0.XLD sub-file 1, or 2 on maps without fatigue;
// raw pixels, at least 0xC800 bytes):
//   0x0000  576 tiles of 8 x 8
//   0x9000  markers 16 x 16, kinds 2-19: 4 frames for 2-8, 1 for 9-17, 8 for
//           18, 1 for 19
//   0xBE00  party, upper half without direction; 0xBF00 lower half
//   0xC000  eight upper halves with a direction, 256 bytes each
// Tiles: frame corners, frame sections, edge and parchment variants (blocks laid
// out column by column), 560 + mask the joined wall tiles.
//
// AutomapKind: 0 nothing, 1 wall, 2-19 marker, larger nothing; from byte 7
// of a 3D wall record, the first word of an object group, the map's chain
// marker bytes and the NPC rules.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct AutomapCell {
    uint16_t tile;
    uint16_t marker;
};
#pragma pack(pop)
static_assert(sizeof(AutomapCell) == 4);
static_assert(offsetof(AutomapCell, marker) == 2);

constexpr uint16_t AUTOMAP_FLOOR_TILE = 10000;
constexpr uint16_t AUTOMAP_WALL_TILE = 560;
constexpr uint16_t AUTOMAP_TILE_COUNT = 576;
constexpr uint32_t AUTOMAP_MARKERS = 0x9000;
constexpr uint32_t AUTOMAP_PARTY_HEAD = 0xBE00;
constexpr uint32_t AUTOMAP_PARTY_LOWER = 0xBF00;
constexpr uint32_t AUTOMAP_PARTY_HEADS = 0xC000;
constexpr uint32_t AUTOMAP_GRAPHICS_SIZE = 0xC800;
constexpr uint16_t AUTOMAP_MARKER_LOCATION = 18;
constexpr uint16_t AUTOMAP_MARKER_EVENT = 19;
constexpr uint16_t AUTOMAP_PALETTE = 21, AUTOMAP_PALETTE_NO_FATIGUE = 46;
constexpr uint16_t SYSTEM_TEXT_AUTOMAP_MARKERS = 166;

// Frames of marker kind k (0 outside 2-19).
uint16_t Automap_marker_frames(uint16_t kind);
// Picture size and origin for the map and the map area (W x H pixels).
void Automap_picture_size(uint16_t map_width, uint16_t map_height, uint16_t area_width, uint16_t area_height,
                          uint16_t* width, uint16_t* height, uint16_t* origin_x, uint16_t* origin_y);
// Fills the marker offsets of the AutomapState.
void Compute_automap_marker_offsets();
// Floor tiles and the palette: 1, or 0 when the tiles could not be
// allocated (nothing kept). A missing or short palette reports error 4 at
// line 2357 of "src\automap" and requests the game's end.
uint16_t Build_automap_floor_tiles();
// The picture's four passes over the claimed picture, after the background.
void Draw_automap_background();
void Draw_automap_squares();
void Draw_automap_events();
void Draw_automap_NPCs();
void Draw_automap_locations();
void Draw_automap_wall(int16_t x, int16_t y);
void Set_automap_marker(int16_t x, int16_t y, uint16_t kind);
// The scroll buffer's draw-tile callback.
void Draw_automap_tile(uint32_t scroll, uint32_t buffer_x, uint32_t buffer_y, uint32_t column, uint32_t row);
// Per frame: the cells under markers redrawn, markers and party drawn.
void Redraw_automap_markers();
// The centre zone's status line: the marker under the mouse (or below).
void Describe_automap_marker(int16_t mouse_x, int16_t mouse_y);
// The claimed picture's cell, null outside the picture or without a claim.
AutomapCell* Automap_cell(int32_t column, int32_t row);
