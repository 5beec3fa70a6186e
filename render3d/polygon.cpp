// Flat polygon fill: rotation to the top vertex, Sutherland-Hodgman clipping
// that gives shared edges of neighbouring polygons the same points, and
// 32.32 edge stepping over byte addresses.
#include "render3d/polygon.h"

#include <cstring>

#include "platform/gamemem.h"
#include "render3d/engine3d.h"
#include "render3d/output3d.h"

PolygonVertex R3D_polygon_vertices[2][R3D_POLYGON_VERTICES];
uint8_t R3D_polygon_colour;
int32_t R3D_left_edges[R3D_EDGE_ROWS];
int32_t R3D_right_edges[R3D_EDGE_ROWS];

namespace {

// Index of the first vertex with the smallest y.
int32_t top_vertex(const PolygonVertex* v, int32_t n) {
    int32_t top = 0;
    for (int32_t i = 1; i < n; i++)
        if (v[i].y < v[top].y) top = i;
    return top;
}

// Rotates the n vertices of the first buffer to start at `first` and closes
// the list (entry n = entry 0), through the second buffer.
void rotate_and_close(int32_t n, int32_t first) {
    PolygonVertex* v = R3D_polygon_vertices[0];
    PolygonVertex* w = R3D_polygon_vertices[1];
    for (int32_t i = 0; i < n; i++) w[i] = v[(first + i) % n];
    std::memcpy(v, w, sizeof(PolygonVertex) * size_t(n));
    v[n] = v[0];
}

// The bound's intersection, computed from the end with the smaller
// coordinate along the bound's axis, truncating. The product and the divisor
// are taken in 64 bits: a near face of a tall wall spans more rows than 16
// bits hold, and a narrower divisor would put its crossing outside the view.
int32_t cross_at(int32_t bound, int32_t a_along, int32_t a_other, int32_t b_along, int32_t b_other) {
    if (b_along < a_along) {
        int32_t t = a_along;
        a_along = b_along;
        b_along = t;
        t = a_other;
        a_other = b_other;
        b_other = t;
    }
    const int64_t divisor = int64_t(b_along) - a_along;
    if (divisor == 0) return a_other;
    return int32_t(a_other + (int64_t(b_other) - a_other) * (int64_t(bound) - a_along) / divisor);
}

// One Sutherland-Hodgman stage from `in` (n + 1 entries, closed) to `out`;
// returns the output count (closed), or -1 when the buffer cannot hold it.
// axis 0 clips x, 1 clips y; keep_below keeps values below the bound.
int32_t clip_stage(const PolygonVertex* in, int32_t n, PolygonVertex* out, int axis, int32_t bound, bool keep_below) {
    auto inside = [&](const PolygonVertex& p) {
        const int32_t c = axis == 0 ? p.x : p.y;
        return keep_below ? c < bound : c > bound;
    };
    int32_t m = 0;
    for (int32_t i = 0; i < n; i++) {
        const PolygonVertex& a = in[i];
        const PolygonVertex& b = in[i + 1];
        const bool ia = inside(a), ib = inside(b);
        if (ia) {
            if (m >= R3D_POLYGON_VERTICES - 1) return -1;
            out[m++] = a;
        }
        if (ia != ib) {
            if (m >= R3D_POLYGON_VERTICES - 1) return -1;
            PolygonVertex p;
            if (axis == 0) {
                p.x = bound;
                p.y = cross_at(bound, a.x, a.y, b.x, b.y);
            } else {
                p.y = bound;
                p.x = cross_at(bound, a.y, a.x, b.y, b.x);
            }
            out[m++] = p;
        }
    }
    out[m] = out[0];
    return m;
}

}  // namespace

int32_t R3D_ClipPolygon(int32_t n) {
    PolygonVertex* a = R3D_polygon_vertices[0];
    PolygonVertex* b = R3D_polygon_vertices[1];
    const Output3D& o = R3D_Output();
    n = clip_stage(a, n, b, 0, o.left, false);
    if (n > 0) n = clip_stage(b, n, a, 0, o.right, true);
    if (n > 0) n = clip_stage(a, n, b, 1, o.top, false);
    if (n > 0) n = clip_stage(b, n, a, 1, o.bottom, true);
    return n < 0 ? 0 : n;
}

void R3D_TraceEdge(int32_t* table, int32_t first_row, int32_t xa, int32_t ya, int32_t xb, int32_t yb, bool shifted) {
    const Output3D& o = R3D_Output();
    const int64_t stride = o.stride;
    const uint32_t dy = uint32_t(yb - ya);
    const uint64_t dx = uint64_t(xb < xa ? int64_t(xa) - xb : int64_t(xb) - xa);
    int64_t step = int64_t((dx << 32) / dy);
    if (xb < xa) step = -step;
    step += stride << 32;
    const int64_t address = int64_t(o.pixels) + (int64_t(ya) + o.horizon_row) * stride +
                            (int64_t(xa) + o.centre_column) + (shifted ? 1 : 0);
    uint64_t position = (uint64_t(address) << 32) + 0x8000u;
    for (int32_t row = ya; row <= yb; row++) {
        const int32_t index = row - first_row;
        if (index >= 0 && index < o.edge_rows) table[index] = int32_t(uint32_t(position >> 32));
        position += uint64_t(step);
    }
}

void R3D_FillPolygon(int32_t n) {
    if (n < 3 || n > R3D_POLYGON_VERTICES - 1) return;
    const Output3D& g = R3D_Output();
    PolygonVertex* v = R3D_polygon_vertices[0];
    int32_t x0 = v[0].x, x1 = v[0].x, y0 = v[0].y, y1 = v[0].y;
    for (int32_t i = 1; i < n; i++) {
        if (v[i].x < x0) x0 = v[i].x;
        if (v[i].x > x1) x1 = v[i].x;
        if (v[i].y < y0) y0 = v[i].y;
        if (v[i].y > y1) y1 = v[i].y;
    }
    bool clip = false;
    if (y0 < g.top) {
        if (y1 < g.top) return;
        clip = true;
    } else if (y1 > g.bottom) {
        if (y0 > g.bottom) return;
        clip = true;
    }
    if (x0 < g.left) {
        if (x1 < g.left) return;
        clip = true;
    } else if (x1 > g.right) {
        if (x0 > g.right) return;
        clip = true;
    }
    rotate_and_close(n, top_vertex(v, n));
    if (clip) {
        n = R3D_ClipPolygon(n);
        if (n < 3) return;
        rotate_and_close(n, top_vertex(v, n));
        y0 = v[0].y;
        y1 = v[0].y;
        x0 = x1 = v[0].x;
        for (int32_t i = 1; i < n; i++) {
            if (v[i].x < x0) x0 = v[i].x;
            if (v[i].x > x1) x1 = v[i].x;
            if (v[i].y > y1) y1 = v[i].y;
        }
    }
    const uint8_t colour = R3D_polygon_colour;
    if (y0 == y1) {
        // One row: smallest x to largest x, the largest excluded.
        const int64_t row = int64_t(g.pixels) + (int64_t(y0) + g.horizon_row) * g.stride;
        if (x1 > x0) std::memset(Game_ToHostAs<uint8_t>(uint32_t(row + x0 + g.centre_column)), colour, size_t(x1 - x0));
        return;
    }
    // Which chain is the right one: the turn from the backward neighbour
    // through the top vertex to the forward one (rows grow downward).
    int32_t next = 1, prev = n - 1;
    while (next < n && v[next].x == v[0].x && v[next].y == v[0].y) next++;
    while (prev > 0 && v[prev].x == v[0].x && v[prev].y == v[0].y) prev--;
    const int64_t turn = int64_t(v[next].x - v[0].x) * (v[prev].y - v[0].y) -
                         int64_t(v[next].y - v[0].y) * (v[prev].x - v[0].x);
    const bool forward_right = turn >= 0;
    int32_t* forward = forward_right ? g.right_edges : g.left_edges;
    int32_t* backward = forward_right ? g.left_edges : g.right_edges;
    // Forward chain: down the list while rows do not go back up.
    int32_t i = 0, forward_last = y0;
    while (i < n && v[i + 1].y >= v[i].y) {
        if (v[i + 1].y > v[i].y) {
            R3D_TraceEdge(forward, y0, v[i].x, v[i].y, v[i + 1].x, v[i + 1].y, forward_right);
            forward_last = v[i + 1].y;
        }
        i++;
    }
    int32_t j = n, backward_last = y0;
    while (j > i && v[j - 1].y >= v[j].y) {
        if (v[j - 1].y > v[j].y) {
            R3D_TraceEdge(backward, y0, v[j].x, v[j].y, v[j - 1].x, v[j - 1].y, !forward_right);
            backward_last = v[j - 1].y;
        }
        j--;
    }
    // A list that is not convex leaves one chain short: rows beyond it
    // were never traced and are not filled.
    int32_t last = forward_last < backward_last ? forward_last : backward_last;
    if (last - y0 >= g.edge_rows) last = y0 + g.edge_rows - 1;
    for (int32_t r = 0; r <= last - y0; r++) {
        int32_t a = g.left_edges[r], b = g.right_edges[r];
        if (a > b) {
            const int32_t t = a;
            a = b;
            b = t;
        }
        std::memset(Game_ToHostAs<uint8_t>(uint32_t(a)), colour, size_t(b - a));
    }
}
