// Scroll buffers: a view onto a large tiled world that moves without
// redrawing the whole view.
//
// The buffer is one pixel map a tile larger than the view in each direction,
// used as a wrap-around ring of tiles: a move shifts only the point where the
// view starts in the buffer (the origin) and draws the tiles that came into
// view through the owner's draw-tile callback. The view reaches another map
// by at most four rectangle copies, or as four virtual maps.
//
// Invariant: the buffer holds columns x rows world tiles starting with the
// tile under the view's top-left pixel; that tile lies at (origin x - tile
// offset x, origin y - tile offset y), and the tiles right of and below it
// follow with wrap-around at the buffer's edges.
//
// ScrollBuffer (270 bytes, the caller's static data; "caller" fields are set
// before SCROLL_Create):
//   OFFSET SIZE MEANING
//   0      2    not used here
//   2      4    draw-tile callback (routine id of a ScrollDrawTile), caller
//   6      2    tile width (>= 1), caller
//   8      2    tile height (>= 1), caller
//   10     2    view width, caller
//   12     2    view height, caller
//   14     2    columns: (view width + tile width - 1) / tile width + 1
//   16     2    rows, likewise
//   18     4    world width in pixels, caller
//   22     4    world height, caller
//   26     2    tile offset x: view x mod tile width
//   28     2    tile offset y
//   30     2    origin x: buffer column of the view's top-left pixel
//   32     2    origin y
//   34     4    view x (s32), the view's left edge in the world
//   38     4    view y (s32)
//   42     2    tile move x (s16): whole tiles of the last move
//   44     2    tile move y (s16)
//   46     4    memory handle of the buffer's pixels (0: none)
//   50     44   buffer map (OPM), tile width * columns by tile height * rows
//   94     176  four view maps (OPM), made by SCROLL_SetViewOPMs
//
// A create whose pixel memory cannot be had leaves the handle 0 and the
// buffer map invalid (never a map over other memory); nothing is drawn into
// such a buffer until a create succeeds.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zk/opm.h"

#pragma pack(push, 1)
struct ScrollBuffer {
    uint16_t unused;
    uint32_t draw_tile;
    uint16_t tile_width;
    uint16_t tile_height;
    uint16_t view_width;
    uint16_t view_height;
    uint16_t columns;
    uint16_t rows;
    uint32_t world_width;
    uint32_t world_height;
    uint16_t tile_offset_x;
    uint16_t tile_offset_y;
    uint16_t origin_x;
    uint16_t origin_y;
    int32_t view_x;
    int32_t view_y;
    int16_t tile_move_x;
    int16_t tile_move_y;
    uint32_t handle;
    OPM buffer_map;
    OPM view_maps[4];
};
#pragma pack(pop)
static_assert(sizeof(ScrollBuffer) == 270);
static_assert(offsetof(ScrollBuffer, draw_tile) == 2);
static_assert(offsetof(ScrollBuffer, columns) == 14);
static_assert(offsetof(ScrollBuffer, world_width) == 18);
static_assert(offsetof(ScrollBuffer, tile_offset_x) == 26);
static_assert(offsetof(ScrollBuffer, origin_x) == 30);
static_assert(offsetof(ScrollBuffer, view_x) == 34);
static_assert(offsetof(ScrollBuffer, tile_move_x) == 42);
static_assert(offsetof(ScrollBuffer, handle) == 46);
static_assert(offsetof(ScrollBuffer, buffer_map) == 50);
static_assert(offsetof(ScrollBuffer, view_maps) == 94);

// Draw-tile callback: (scroll buffer, buffer x, buffer y, tile column, tile
// row); draws that world tile into the buffer map with its top-left corner at
// (buffer x, buffer y). Called for every tile that reaches into the world,
// the part tile at its right or bottom edge included (a world of 100 pixels
// with 16-pixel tiles has 7 tile columns), never for tiles wholly beyond it.
using ScrollDrawTile = void(uint32_t scroll, uint32_t buffer_x, uint32_t buffer_y, uint32_t column,
                            uint32_t row);

// Number of view maps the current SCROLL_SetViewOPMs has made so far.
extern uint16_t SCROLL_view_map_count;

void SCROLL_Create(uint32_t scroll, int32_t x, int32_t y);
void SCROLL_Destroy(uint32_t scroll);
void SCROLL_ScrollTo(uint32_t scroll, int32_t x, int32_t y);
// Remakes the view maps; (x, y) is added to each view map's position in the view.
void SCROLL_SetViewOPMs(uint32_t scroll, int32_t x, int32_t y);
// Copies the view to (x, y) of the target map and marks the target changed.
void SCROLL_CopyView(uint32_t scroll, uint32_t target, int32_t x, int32_t y);
// World position (two s32 at game addresses) to buffer position, or -32768 for both.
void SCROLL_WorldToBuffer(uint32_t scroll, uint32_t x_address, uint32_t y_address);
// Puts a block (colour 0 transparent) into the buffer at a world position.
void SCROLL_PutMaskedBlock(uint32_t scroll, int32_t x, int32_t y, uint16_t width, uint16_t height,
                           uint32_t pixels);

// Internal steps, open for tests.
void SCROLL_DrawAllTiles(uint32_t scroll);
void SCROLL_DrawTileRect(uint32_t scroll, uint16_t first_column, uint16_t first_row, uint16_t columns,
                         uint16_t rows);
