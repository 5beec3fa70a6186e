// The game-resolution scene: the frame driver with its map walk (which
// squares can be seen, in a fixed order), the floor pass, the pick probe,
// and the drawing of every visible draw-list element, farthest first.
//
// Squares as the walk reads them (MapSquare, 3 bytes, row-major from the
// top row): byte 0 is 0 empty, 1-100 object group (byte - 1), 101 and up
// wall (byte - 101); byte 1 the floor and byte 2 the ceiling, 1-based into
// the floor table (0 none). Square (column c, map row r) covers x from
// c x size and z from (height - 1 - r) x size in engine units; its z index
// is height - 1 - r.
#pragma once

#include <cstdint>

#include "render3d/draw_list.h"

// One corner of the grid in camera space (engine units).
struct GridCorner {
    int32_t x, z;
};
static_assert(sizeof(GridCorner) == 8);

// Room for every corner a 100 x 100 map can give; the 2400-corner limit
// only decides whether elements are drawn.
constexpr int32_t R3D_GRID_CORNERS = 101 * 101;
constexpr int32_t R3D_CORNER_LIMIT = 2400;

// The frame state of the scene (the square bounds themselves live in
// R3D_frame: first_column, columns, first_row (z index), rows).
struct SceneState3D {
    int32_t corner_count;     // (columns + 1) x (rows + 1), at most 2400; 0 empty bounds
    uint8_t too_many_corners; // kept from the previous frame when the bounds are empty
};
extern SceneState3D R3D_scene;
// Row-major: entry (i, j) at j x (columns + 1) + i is the corner at column
// first_column + i and z index first_row + j.
extern GridCorner CornerGrid[R3D_GRID_CORNERS];

// One frame of the 3D view into the view pixel map (called by the draw
// dispatch after its checks).
void R3D_RenderScene();
// The view bounds, the corner count and its flag; the grid when not empty.
void R3D_FindViewBounds();
void R3D_BuildCornerGrid();
// Fills the draw list from the squares of the bounds.
void R3D_WalkMap();

// Every visible draw-list element from the farthest to the nearest.
void R3D_DrawElements();
// One element at the given shade level (above 63: beyond the shading range).
void R3D_DrawWall(const DrawListElement& e, int32_t shade);
void R3D_DrawObject(const DrawListElement& e, int32_t shade);
// A wall's columns: mode 1 opaque, 2 transparent (texel 0 keeps the pixel),
// 3 translucent (texel 0 recolours the pixel through the colour table).
void R3D_DrawWallColumns(const DrawListElement& e, int32_t mode);
