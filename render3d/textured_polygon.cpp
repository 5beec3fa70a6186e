// Textured fill of floor and ceiling polygons: 20.12 edge stepping into one
// record per row and side, linear or perspective texture coordinates at the
// edges, linear spans, every texel through one row of the shading tables.
#include <cstring>

#include "platform/gamemem.h"
#include "render3d/engine3d.h"
#include "render3d/output3d.h"
#include "render3d/polygon.h"

TextureMapping3D R3D_texture_mapping;
EdgeRecord R3D_left_records[R3D_EDGE_ROWS];
EdgeRecord R3D_right_records[R3D_EDGE_ROWS];

namespace {

TexturedVertex g_vertices[R3D_TEXTURED_VERTICES];

int32_t texture_shift() {
    const uint32_t s = Engine_3D_params.texture_shift;
    return s >= 1 && s <= 8 ? int32_t(s) : 6;
}

// One span of row `row` (absolute) between two records. Texels are indexed
// with the texture mask, so a coordinate stepped past the texture's edge
// wraps inside it instead of reading past the texture.
void draw_span(const Output3D& o, int32_t row, EdgeRecord left, EdgeRecord right) {
    if (left.x > right.x) {
        const EdgeRecord t = left;
        left = right;
        right = t;
    }
    const int32_t count = right.x - left.x + 1;
    const int32_t du = int32_t((int64_t(right.u) - left.u) * 256 / count);
    const int32_t dv = int32_t((int64_t(right.v) - left.v) * 256 / count);
    const int32_t width = o.width;
    int32_t first = left.x < 0 ? -left.x : 0;
    int32_t last = right.x >= width ? width - 1 - left.x : count - 1;
    if (first > last) return;
    const uint32_t mask = (1u << texture_shift()) - 1;
    const uint8_t* texels = Game_ToHostAs<const uint8_t>(R3D_texture_mapping.texture);
    const uint8_t* shade =
        Game_ToHostAs<const uint8_t>(R3D_frame.shade_tables + (R3D_texture_mapping.shade_level & 63) * 256);
    uint8_t* out = Game_ToHostAs<uint8_t>(o.pixels + uint32_t(row * o.stride + left.x));
    const int64_t u0 = int64_t(left.u) * 256, v0 = int64_t(left.v) * 256;
    // u takes each step's fraction one pixel late in the game view, the whole
    // step one pixel late at the output resolution.
    const int64_t late = o.wide ? du : du & 0xFFFF;
    int64_t u = first == 0 ? u0 : u0 + int64_t(first) * du - late, v = v0 + int64_t(first) * dv;
    for (int32_t j = first; j <= last; j++) {
        const uint32_t texel = texels[((uint32_t(u >> 16) & mask) << 8) + (uint32_t(v >> 16) & mask)];
        out[j] = shade[texel];
        u += j == 0 ? du - late : du;
        v += dv;
    }
}

}  // namespace

EdgeRecord* R3D_TraceTexturedEdge(int32_t ya, int32_t xa, int32_t yb, int32_t xb, EdgeRecord* record,
                                  const TexturedVertex& a, const TexturedVertex& b) {
    const Output3D& g = R3D_Output();
    const int32_t n = yb - ya;
    int32_t position = (xa + g.centre_column) << 12;
    const int32_t step = n ? ((xb - xa) * 4096) / n : 0;
    const TextureMapping3D& t = R3D_texture_mapping;
    if (!t.perspective) {
        int32_t u = a.u * 256, v = a.v * 256;
        const int32_t su = n ? ((b.u - a.u) * 256) / n : 0;
        const int32_t sv = n ? ((b.v - a.v) * 256) / n : 0;
        for (int32_t r = 0; r <= n; r++, record++) {
            *record = EdgeRecord{int16_t(position >> 12), u, v};
            position += step;
            u += su;
            v += sv;
        }
        return record - 1;
    }
    // The projection factors of the output as fractions px = cm / cd and
    // py = rm / rd (the game view's are whole: cd = rd = 1).
    const int64_t cm = g.col_mul, cd = g.col_div, rm = g.row_mul, rd = g.row_div;
    const int64_t gu = cm ? int64_t(t.Ku) * 256 * cd / cm : 0, gv = cm ? int64_t(t.Kv) * 256 * cd / cm : 0;
    int64_t su = 0, sv = 0, sw = 0, iu = 0, iv = 0, iw = 0;
    if (rm) {
        su = (rm * t.Lu + int64_t(ya) * t.Mu * rd) * 256 / rm;
        sv = (rm * t.Lv + int64_t(ya) * t.Mv * rd) * 256 / rm;
        sw = int64_t(t.Det) * ya * 256 * rd / (rm * 256);
        iu = int64_t(t.Mu) * 256 * rd / rm;
        iv = int64_t(t.Mv) * 256 * rd / rm;
        iw = int64_t(t.Det) * 256 * rd / (rm * 256);
    }
    const int32_t shift = texture_shift();
    const int64_t top = (int64_t(1) << shift) * 256 - 1;
    const int32_t lo = g.centre_column + g.left, hi = g.centre_column + g.right;
    for (int32_t r = 0; r <= n; r++, record++) {
        int32_t x = position >> 12;
        if (x < lo) x = lo;
        if (x > hi) x = hi;
        const int64_t xv = x - g.centre_column;
        const int64_t nu = ((xv * gu) >> 8) + (su >> 8), nv = ((xv * gv) >> 8) + (sv >> 8);
        const int64_t d = (sw >> 8) | 1;
        int64_t u = nu * (int64_t(1) << shift) / d, v = nv * (int64_t(1) << shift) / d;
        u = u < 0 ? 0 : u > top ? top : u;
        v = v < 0 ? 0 : v > top ? top : v;
        *record = EdgeRecord{int16_t(x), int32_t(u), int32_t(v)};
        position += step;
        su += iu;
        sv += iv;
        sw += iw;
    }
    return record - 1;
}

void R3D_FillTexturedPolygon(int32_t n, const TexturedVertex* vertices) {
    if (n < 3 || n > R3D_TEXTURED_VERTICES - 1 || !vertices) return;
    const Output3D& g = R3D_Output();
    int32_t x0 = vertices[0].x, x1 = x0, y0 = vertices[0].y, y1 = y0, top = 0;
    for (int32_t i = 1; i < n; i++) {
        const TexturedVertex& p = vertices[i];
        if (p.x < x0) x0 = p.x;
        if (p.x > x1) x1 = p.x;
        if (p.y < y0) {
            y0 = p.y;
            top = i;
        }
        if (p.y > y1) y1 = p.y;
    }
    if (x1 < g.left || x0 > g.right || y0 < g.top || y1 > g.bottom) return;
    if (y1 - y0 >= g.edge_rows) return;
    for (int32_t i = 0; i < n; i++) g_vertices[i] = vertices[(top + i) % n];
    g_vertices[n] = g_vertices[0];
    const TexturedVertex* v = g_vertices;
    const int32_t row0 = y0 + g.horizon_row;
    if (y0 == y1) {
        // One row: the records' texture coordinates stay as they are.
        EdgeRecord l = g.left_records[0], r = g.left_records[0];
        l.x = int16_t((x0 < g.left ? g.left : x0) + g.centre_column);
        r.x = int16_t((x1 > g.right ? g.right : x1) + g.centre_column);
        draw_span(g, row0, l, r);
        return;
    }
    int32_t next = 1, prev = n - 1;
    while (next < n && v[next].x == v[0].x && v[next].y == v[0].y) next++;
    while (prev > 0 && v[prev].x == v[0].x && v[prev].y == v[0].y) prev--;
    const int64_t d = int64_t(v[0].x - v[next].x) * (v[0].y - v[prev].y - 1) -
                      int64_t(v[0].x - v[prev].x) * (v[0].y - v[next].y - 1);
    EdgeRecord* forward = d >= 0 ? g.right_records : g.left_records;
    EdgeRecord* backward = d >= 0 ? g.left_records : g.right_records;
    int32_t i = 0, forward_last = y0;
    EdgeRecord* at = forward;
    while (i < n && v[i + 1].y >= v[i].y) {
        if (v[i + 1].y > v[i].y) {
            at = R3D_TraceTexturedEdge(v[i].y, v[i].x, v[i + 1].y, v[i + 1].x, at, v[i], v[i + 1]);
            forward_last = v[i + 1].y;
        }
        i++;
    }
    int32_t j = n, backward_last = y0;
    at = backward;
    while (j > i && v[j - 1].y >= v[j].y) {
        if (v[j - 1].y > v[j].y) {
            at = R3D_TraceTexturedEdge(v[j].y, v[j].x, v[j - 1].y, v[j - 1].x, at, v[j], v[j - 1]);
            backward_last = v[j - 1].y;
        }
        j--;
    }
    // A list that is not convex leaves one side short: its rows are not drawn.
    const int32_t last = forward_last < backward_last ? forward_last : backward_last;
    for (int32_t r = 0; r <= last - y0; r++) draw_span(g, row0 + r, g.left_records[r], g.right_records[r]);
}
