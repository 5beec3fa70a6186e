// Polygon fills of the 3D view: convex polygons in view-centred integer
// coordinates (x from the centre column, y from the horizon row), clipped
// to the inclusive bounds of the current output (render3d/output3d.h) and
// written into its pixels.
#pragma once

#include <cstdint>

// Vertices hold 32 bits; the game view's callers store 16-bit values, the
// enhanced output's need the wider range.
struct PolygonVertex {
    int32_t x, y;
};
static_assert(sizeof(PolygonVertex) == 8);

constexpr int32_t R3D_POLYGON_VERTICES = 30;  // per buffer, the closing copy included
constexpr int32_t R3D_EDGE_ROWS = 400;        // the largest view height

// The caller writes the polygon into the first buffer; clipping alternates
// between the two.
extern PolygonVertex R3D_polygon_vertices[2][R3D_POLYGON_VERTICES];
// Colour of R3D_FillPolygon, set by the caller.
extern uint8_t R3D_polygon_colour;
// Byte address (game memory) of each polygon row's left and right edge pixel
// (the game view's tables; the enhanced output brings its own).
extern int32_t R3D_left_edges[R3D_EDGE_ROWS];
extern int32_t R3D_right_edges[R3D_EDGE_ROWS];

// Fills the n vertices of the first buffer in R3D_polygon_colour. Fewer
// than 3 vertices, or more than the buffer holds with its closing copy,
// draw nothing.
void R3D_FillPolygon(int32_t n);
// Clips the closed list of n vertices (entry n repeats entry 0) in the
// first buffer against the four bounds; the result, closed again, is back
// in the first buffer. Returns its vertex count (0 when it cannot be held).
int32_t R3D_ClipPolygon(int32_t n);
// Steps the edge (xa, ya) - (xb, yb), yb > ya, into the table, whose entry 0
// is row first_row; one pixel right of the edge when shifted.
void R3D_TraceEdge(int32_t* table, int32_t first_row, int32_t xa, int32_t ya, int32_t xb, int32_t yb, bool shifted);

// ---- Textured fill -----------------------------------------------------------

struct TexturedVertex {
    int32_t x, y;  // view-centred
    int32_t u, v;  // whole texels, 0 to the texture mask
};
static_assert(sizeof(TexturedVertex) == 16);

#pragma pack(push, 1)
// One row of one side of a textured polygon: absolute view column and the
// texture coordinates with 8 fraction bits.
struct EdgeRecord {
    int16_t x;
    int32_t u;
    int32_t v;
};
#pragma pack(pop)
static_assert(sizeof(EdgeRecord) == 10);

constexpr int32_t R3D_TEXTURED_VERTICES = 16;  // a clipped square needs 8 with the closing copy

// What the floor drawing sets before each textured polygon.
struct TextureMapping3D {
    uint8_t perspective;  // 1: the records come from the plane terms
    int32_t Ku, Lu, Mu, Kv, Lv, Mv, Det;
    uint32_t texture;     // game address of texel (0, 0); rows of 256 bytes
    uint32_t shade_level; // 0-63
};
extern TextureMapping3D R3D_texture_mapping;
extern EdgeRecord R3D_left_records[R3D_EDGE_ROWS];
extern EdgeRecord R3D_right_records[R3D_EDGE_ROWS];

// Fills n textured vertices (already clipped at the sides); never clipped at
// the top or bottom: a vertex beyond either draws nothing.
void R3D_FillTexturedPolygon(int32_t n, const TexturedVertex* vertices);
// Steps one edge into records from `record` on (one per row ya..yb) and
// returns the last record written; a and b give the end points' texture
// coordinates for the linear mapping.
EdgeRecord* R3D_TraceTexturedEdge(int32_t ya, int32_t xa, int32_t yb, int32_t xb, EdgeRecord* record,
                                  const TexturedVertex& a, const TexturedVertex& b);
