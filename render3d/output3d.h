// Where the pixel work of a frame goes and at which scale. The
// game-resolution renderer draws into the engine's target with the game's
// projection; the enhanced renderer (draw_3dscene) draws the same frame into
// the overlay's drawing buffer at the output resolution. The visibility
// decisions (walk, side tests, near distances) always use the game values of
// View_3D and Engine_3D_params; everything that places pixels reads the
// current output.
#pragma once

#include <cstdint>

struct EdgeRecord;

// One column of a wall, worked out before any pixel of the wall is drawn.
struct WallColumn {
    int32_t u;        // texture column; -1: the column draws nothing
    int16_t top;      // first row (view-centred)
    int16_t count;    // rows after the first
    int32_t v;        // texture row of the first pixel, 16 fraction bits
    int32_t v_step;
};
static_assert(sizeof(WallColumn) == 16);

struct Output3D {
    uint32_t pixels;               // game address of the view's first pixel
    int32_t width, rows, stride;   // columns, rows, bytes per row
    int32_t centre_column, horizon_row;
    int32_t left, right, top, bottom;  // inclusive clip bounds, view-centred
    // column = x * col_mul / (col_div * z), row = y * row_mul / (row_div * z)
    int64_t col_mul, col_div, row_mul, row_div;
    // Size of the whole screen at this output (360 x 240 for the game's own):
    // a game pixel (px, py) of the view lies at output (screen_w * px / 360,
    // screen_h * py / 240) from the view's first pixel.
    int32_t screen_w, screen_h;
    // Enhanced: polygon vertices in 32 bits with 64-bit clip products, and a
    // textured span's u takes a whole step one pixel late.
    uint8_t wide;
    // Work tables: the edge tables of both fills (edge_rows rows) and the
    // per-column table of the wall drawing (columns_capacity entries).
    int32_t edge_rows;
    int32_t* left_edges;
    int32_t* right_edges;
    EdgeRecord* left_records;
    EdgeRecord* right_records;
    WallColumn* columns;
    int32_t columns_capacity;
};

// The output of the frame being drawn: the enhanced one while draw_3dscene
// runs its phases, otherwise the game view as View_3D and the engine's
// target describe it (taken afresh at each call).
const Output3D& R3D_Output();
// Set by draw_3dscene around its phases; null for the game view.
extern const Output3D* R3D_enhanced_output;
