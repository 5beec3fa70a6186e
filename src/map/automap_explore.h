// Exploration of the current 3D map: after map entry and every party step
// the squares the party can see are marked in the automap.
//
// The sight grid is 21 x 21 cells around the start square, one square
// behind the party: cell (row, column) stands for square
// (x0 - 10 + column, y0 - 10 + row). Cell values:
//   0 not scanned            3 blocks the view, not reached
//   1 free, not reached      4 reached, free (the view spreads from it)
//   2 outside the map        5 blocks the view, seen from a reached square
#pragma once

#include <cstdint>

constexpr int SIGHT_GRID_SIZE = 21;
constexpr int SIGHT_GRID_CENTRE = 10;

struct SightGrid {
    uint8_t cells[SIGHT_GRID_SIZE * SIGHT_GRID_SIZE];
};
static_assert(sizeof(SightGrid) == 441);

// The view sector 0-7 (2D direction numbering, 0 north, clockwise) of a 3D
// view angle (16384 a turn, 0 north, counter-clockwise).
uint16_t Sight_sector(uint16_t angle);
// Fills the grid for the party at (party_x, party_y) looking into sector c
// with radius r (already clamped): the scan, the start cell and the spread.
// The start square goes to *x0, *y0.
void Build_sight_grid(SightGrid* grid, int16_t party_x, int16_t party_y, uint16_t c, uint16_t r,
                      int16_t* x0, int16_t* y0);
// Marks what the party sees from its square and camera angle; the radius is
// clamped to 3-10.
void Mark_automap_explored(uint16_t radius);
