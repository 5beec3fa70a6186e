/*
 * Works out which squares of the 3D map the party can see and marks them explored.
 * Mark_automap_explored turns the camera angle into one of eight sectors, and Build_sight_grid
 * classes that sector's squares as free, blocking or outside. Sight then spreads from the start
 * square in repeated passes until nothing changes. The scan must come before the spread, because
 * sight enters only cells already classed as free. The grid is built afresh on each call, so just
 * the explored marks last.
 */
#include "src/map/automap_explore.h"

#include <cstring>

#include "src/game_state.h"
#include "src/map/automap_data.h"
#include "src/map/lab_data.h"
#include "src/map/map.h"
#include "src/map/map_squares.h"

namespace {

constexpr int8_t kDirection[8][2] = {{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}};
// Sides N, E, S, W; diagonal k lies between side k and side k + 1.
constexpr int8_t kSide[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
constexpr int8_t kDiagonal[4][2] = {{1, -1}, {1, 1}, {-1, 1}, {-1, -1}};

// BLOCKING turns into SEEN_BLOCKING when sight touches it; sight spreads from REACHED cells alone.
enum : uint8_t { NOT_SCANNED, FREE, OUTSIDE, BLOCKING, REACHED, SEEN_BLOCKING };

uint8_t& cell(SightGrid* g, int row, int column) {
    return g->cells[row * SIGHT_GRID_SIZE + column];
}

bool in_grid(int row, int column) {
    return row >= 0 && row < SIGHT_GRID_SIZE && column >= 0 && column < SIGHT_GRID_SIZE;
}

// Offsets run from the start square; with a radius of at most 10 they stay inside the 21 x 21
// cells around centre 10.
void scan_square(SightGrid* g, int16_t x0, int16_t y0, int dx, int dy) {
    const int16_t x = int16_t(x0 + dx), y = int16_t(y0 + dy);
    uint8_t value;
    if (x < 1 || x > int(MapInfo.width) || y < 1 || y > int(MapInfo.height)) value = OUTSIDE;
    else value = Get_3D_square_flags(uint16_t(x), uint16_t(y)) ? BLOCKING : FREE;
    cell(g, SIGHT_GRID_CENTRE + dy, SIGHT_GRID_CENTRE + dx) = value;
}

// An even sector is a triangle widening by two squares a row, an odd one a full quadrant. For r =
// 3 both hold 16 squares: 1 + 3 + 5 + 7 and 4 x 4.
void scan(SightGrid* g, int16_t x0, int16_t y0, uint16_t c, int r) {
    for (int i = 0; i <= r; i++) {
        if (c % 2 == 0) {
            for (int j = 0; j <= 2 * i; j++) {
                switch (c) {
                case 0: scan_square(g, x0, y0, j - i, -i); break;
                case 2: scan_square(g, x0, y0, i, j - i); break;
                case 4: scan_square(g, x0, y0, j - i, i); break;
                default: scan_square(g, x0, y0, -i, j - i); break;
                }
            }
        } else {
            for (int j = 0; j <= r; j++) {
                switch (c) {
                case 1: scan_square(g, x0, y0, j, -i); break;
                case 3: scan_square(g, x0, y0, j, i); break;
                case 5: scan_square(g, x0, y0, -j, i); break;
                default: scan_square(g, x0, y0, -j, -i); break;
                }
            }
        }
    }
}

// One pass in row order; cells that become 4 during the pass spread in it
// too when the pass reaches them. True when a cell became 4.
bool spread_pass(SightGrid* g) {
    bool changed = false;
    for (int row = 0; row < SIGHT_GRID_SIZE; row++) {
        for (int column = 0; column < SIGHT_GRID_SIZE; column++) {
            if (cell(g, row, column) != REACHED) continue;
            bool blocked[4] = {};
            for (int k = 0; k < 4; k++) {
                const int nr = row + kSide[k][1], nc = column + kSide[k][0];
                if (!in_grid(nr, nc)) continue;
                uint8_t& n = cell(g, nr, nc);
                if (n == FREE) {
                    n = REACHED;
                    changed = true;
                } else if (n == BLOCKING) {
                    // The changed flag is left alone, since a blocking cell spreads nothing and
                    // needs no further pass.
                    n = SEEN_BLOCKING;
                    blocked[k] = true;
                } else if (n == SEEN_BLOCKING) {
                    blocked[k] = true;
                }
            }
            for (int k = 0; k < 4; k++) {
                const int nr = row + kDiagonal[k][1], nc = column + kDiagonal[k][0];
                // Sight passes a corner only when neither side next to it blocks; k = 3 wraps to
                // sides 3 and 0. A blocking cell on the diagonal isn't marked from here.
                if (!in_grid(nr, nc) || blocked[k] || blocked[(k + 1) % 4]) continue;
                uint8_t& n = cell(g, nr, nc);
                if (n == FREE) {
                    n = REACHED;
                    changed = true;
                }
            }
        }
    }
    return changed;
}

}  // namespace

uint16_t Sight_sector(uint16_t angle) {
    // The 1024 centres each sector on its direction: angle 4096 gives 13312 / 2048 = 6, west.
    return uint16_t(((1024 - int(angle & 0x3FFF)) & 0x3FFF) / 2048);
}

void Build_sight_grid(SightGrid* grid, int16_t party_x, int16_t party_y, uint16_t c, uint16_t r,
                      int16_t* x0, int16_t* y0) {
    std::memset(grid->cells, NOT_SCANNED, sizeof grid->cells);
    *x0 = int16_t(party_x - kDirection[c & 7][0]);
    *y0 = int16_t(party_y - kDirection[c & 7][1]);
    scan(grid, *x0, *y0, c & 7, r);
    // Set after the scan, which has classed this cell as well; without a reached cell no pass
    // could spread.
    cell(grid, SIGHT_GRID_CENTRE, SIGHT_GRID_CENTRE) = REACHED;
    // This ends because a pass returns true only after turning a FREE cell into REACHED, and none
    // turns back.
    while (spread_pass(grid)) {
    }
}

void Mark_automap_explored(uint16_t radius) {
    const uint16_t r = radius < 3 ? 3 : radius > 10 ? 10 : radius;
    const uint16_t c = Sight_sector(uint16_t(camera_3d.angle >> 16));
    SightGrid grid;
    int16_t x0, y0;
    Build_sight_grid(&grid, int16_t(GameState.x), int16_t(GameState.y), c, r, &x0, &y0);
    for (int row = 0; row < SIGHT_GRID_SIZE; row++)
        for (int column = 0; column < SIGHT_GRID_SIZE; column++) {
            const uint8_t v = cell(&grid, row, column);
            if (v == REACHED || v == SEEN_BLOCKING)
                Set_automap_square_explored(int16_t(x0 - SIGHT_GRID_CENTRE + column),
                                            int16_t(y0 - SIGHT_GRID_CENTRE + row));
        }
}
