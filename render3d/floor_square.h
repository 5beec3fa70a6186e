// One map square's floor or ceiling: a horizontal textured square at a
// given height, shaded by its centre's depth, clipped at the plane's near
// distance and at the view's sides.
#pragma once

#include <cstdint>

struct FloorSquare3D {
    int32_t depth;         // camera-space z of the square's centre
    int32_t x[4], z[4];    // camera-space corners c0 .. c3
    int32_t height;        // camera height minus the plane's height (< 0: ceiling)
    uint32_t flags;        // first word of the floor record (set by the caller)
    uint32_t square;       // game address of the map square
};
extern FloorSquare3D R3D_floor_square;

// Draws R3D_floor_square; nothing is reported.
void R3D_DrawFloorSquare();
