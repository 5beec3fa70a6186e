// The enhanced 3D view: the same frame as R3D_RenderScene (same engine
// state, phases, walk, draw list, span pass and pick decisions in game
// units) drawn at the output resolution into the drawing buffer of
// Game_OverlayDraw, which the platform lays over the 3D window when it
// presents the page. The game's own view gets a point-sampled copy and the
// marker bytes; the viewpart buffer gets the window's screen rows.
#pragma once

#include <cstdint>

// One enhanced frame (the draw dispatch calls it while
// Game_UseEnhanced3DEngine is 1). Draws nothing, and leaves the overlay
// record alone, when a work array cannot be had or the window would not fit
// the drawing or viewpart buffer.
void draw_3dscene();

// The output values of one call.
struct EnhancedFrame3D {
    int32_t W, H;             // output size
    int32_t stride;           // bytes per output row
    int32_t row_limit;        // rows of the largest 3D window of the output
    int32_t x, y, w, h;       // the 3D window in game pixels
    int32_t sx, sy, sw, sh;   // and in output pixels
    int32_t hz, cx;           // horizon row and centre column of the output view
    int32_t U, B, V, Bv;      // W:360 and H:240 reduced
    int32_t last_row;         // last output row written (the extension row included)
    int32_t copy_first, copy_rows;  // screen rows copied into the viewpart buffer
    uint32_t buffer_size;     // bytes of the drawing buffer
};

// Reduces n:d by the common factors 2 (at most `halvings` times), then one 9
// or 3, then one 5; returns the reduced pair through u and b.
void R3D_ReduceRatio(int32_t n, int32_t d, int halvings, int32_t* u, int32_t* b);

// The output values from the platform's settings (Game_AdvancedScaling,
// Scaler_ScaleFactor, Render_Width, Render_Height), the window (x, y, w, h in
// game pixels) and the view's horizon row and centre column. Returns false
// when the window cannot be drawn: an empty output, a window off the screen,
// a drawing buffer too small for stride x (last row + 1) bytes, or viewpart
// rows beyond the 192 the buffer holds.
bool R3D_EnhancedFrameValues(int32_t x, int32_t y, int32_t w, int32_t h, int32_t horizon, int32_t centre,
                             EnhancedFrame3D* f);
