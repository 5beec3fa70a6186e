// Floor and ceiling squares: near-distance clip in camera space, box,
// covered-rows and span-list rejection, side clipping, shade from the depth,
// far colour, and the plane terms for exact perspective.
#include "render3d/floor_square.h"

#include "platform/gamemem.h"
#include "render3d/draw_list.h"
#include "render3d/engine3d.h"
#include "render3d/lab_tables.h"
#include "render3d/output3d.h"
#include "render3d/polygon.h"

FloorSquare3D R3D_floor_square;

namespace {

TexturedVertex g_square[R3D_TEXTURED_VERTICES];
TexturedVertex g_clipped[R3D_TEXTURED_VERTICES];

// True when the span list hides the box (view-centred, clip-limited).
bool hidden_by_spans(const Output3D& g, int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
    if (R3D_span_count <= 0) return false;
    if (x0 < g.left) x0 = g.left;
    if (x1 > g.right) x1 = g.right;
    if (y0 < g.top) y0 = g.top;
    if (y1 > g.bottom) y1 = g.bottom;
    if (x0 < R3D_spans[0].first) return false;
    int32_t previous = g.left;
    for (int32_t i = 0; i < R3D_span_count; i++) {
        const Span& s = R3D_spans[i];
        if (s.last < x0) continue;
        if (x1 < s.first) return false;
        if (x0 < s.first && previous + 1 < s.first) return false;
        if (s.bottom < y1) return false;
        if (y0 < s.top) return false;
        if (s.last >= x1) return true;
        previous = s.last;
    }
    return false;
}

// One side clip of the closed list (n + 1 entries) into out; returns the
// new count (closed), a vertex on the bound counting as outside.
// The game view keeps 16-bit vertices; the product is taken in 64 bits.
int32_t clip_side(const TexturedVertex* in, int32_t n, TexturedVertex* out, int32_t bound, bool keep_below,
                  bool wide) {
    int32_t m = 0;
    for (int32_t i = 0; i < n && m < R3D_TEXTURED_VERTICES - 2; i++) {
        const TexturedVertex& a = in[i];
        const TexturedVertex& b = in[i + 1];
        const bool ia = keep_below ? a.x < bound : a.x > bound;
        const bool ib = keep_below ? b.x < bound : b.x > bound;
        if (ia) out[m++] = a;
        if (ia != ib) {
            const TexturedVertex& p = a.y <= b.y ? a : b;
            const TexturedVertex& q = a.y <= b.y ? b : a;
            const int64_t dx = int64_t(q.x) - p.x;
            const int64_t y = dx ? p.y + ((int64_t(q.y) - p.y) * (int64_t(bound) - p.x)) / dx : p.y;
            out[m++] = wide ? TexturedVertex{bound, int32_t(y), 0, 0} : TexturedVertex{int16_t(bound), int16_t(y), 0, 0};
        }
    }
    out[m] = out[0];
    return m;
}

}  // namespace

void R3D_DrawFloorSquare() {
    const FloorSquare3D& s = R3D_floor_square;
    const Output3D& g = R3D_Output();
    const Frame3D& f3 = R3D_frame;
    const uint8_t* square = Game_ToHostAs<const uint8_t>(s.square);
    if (!square) return;
    const int64_t py = int32_t(Engine_3D_params.proj_y);
    const int64_t cm = g.col_mul, cd = g.col_div, rm = g.row_mul, rd = g.row_div;
    // Vertices: 16 bits in the game view, 32 at the output resolution.
    const auto narrow = [&](int64_t v) { return g.wide ? int32_t(v) : int32_t(int16_t(v)); };
    const int32_t h = s.height;
    uint32_t texture_number;
    int32_t near, clip_row;
    if (h < 0) {
        texture_number = square[2];
        if (!texture_number) return;
        if (h + int32_t(Engine_3D_params.ceiling_offset) == f3.eye_height)
            near = f3.ceiling_near;
        else
            near = R3D_MulDiv(h, int32_t(py), View_3D.top);
        clip_row = g.top;
    } else {
        texture_number = square[1];
        if (!texture_number || h == 0) return;
        near = f3.floor_near;
        clip_row = g.bottom;
    }
    // A floor or ceiling beyond the lab's table is missing: nothing is read.
    if (texture_number > Lab_floor_count) return;
    const int32_t q = f3.three_quarter_square;
    if (s.depth < near - q) return;
    const bool straddles = s.depth < near + q;
    static const int16_t kU[4] = {0, 63, 63, 0}, kV[4] = {0, 0, 63, 63};
    int32_t n = 0;
    auto project = [&](int32_t k) {
        const int64_t z = s.z[k];
        g_square[n++] = TexturedVertex{narrow(z ? cm * s.x[k] / (cd * z) : 0), narrow(z ? rm * h / (rd * z) : 0), kU[k], kV[k]};
    };
    if (!straddles) {
        for (int32_t k = 0; k < 4; k++) project(k);
    } else {
        for (int32_t k = 0; k < 4; k++) {
            const int32_t l = (k + 1) & 3;
            if (s.z[k] > near) project(k);
            if ((s.z[k] > near) != (s.z[l] > near)) {
                const int32_t a = s.z[k] <= s.z[l] ? k : l, b = a == k ? l : k;
                const int64_t dz = int64_t(s.z[b]) - s.z[a];
                const int64_t x = s.x[a] + (dz ? (int64_t(near) - s.z[a]) * (int64_t(s.x[b]) - s.x[a]) / dz : 0);
                g_square[n++] = TexturedVertex{narrow(near ? cm * x / (cd * near) : 0), narrow(clip_row), 0, 0};
            }
        }
        if (n < 3) return;
    }
    g_square[n] = g_square[0];
    int32_t x0 = g_square[0].x, x1 = x0, y0 = g_square[0].y, y1 = y0;
    for (int32_t i = 1; i < n; i++) {
        if (g_square[i].x < x0) x0 = g_square[i].x;
        if (g_square[i].x > x1) x1 = g_square[i].x;
        if (g_square[i].y < y0) y0 = g_square[i].y;
        if (g_square[i].y > y1) y1 = g_square[i].y;
    }
    if (x1 < g.left || x0 > g.right || y1 < g.top || y0 > g.bottom) return;
    if (h < 0 ? y0 > f3.ceiling_limit : y1 < f3.floor_limit) return;
    if (hidden_by_spans(g, x0, x1, y0, y1)) return;
    const bool crossed = x0 < g.left || x1 > g.right || y0 < g.top || y1 > g.bottom;
    TexturedVertex* v = g_square;
    if (straddles || crossed) {
        n = clip_side(g_square, n, g_clipped, g.left, false, g.wide);
        if (n >= 3) n = clip_side(g_clipped, n, g_square, g.right, true, g.wide);
        if (n < 3) return;
    }
    // Shade by the centre's depth.
    int32_t shade = 0;
    if (!(s.flags & 0x02)) {
        int64_t index = (int64_t(s.depth) * f3.depth_scale) >> Engine_3D_params.depth_shift;
        index = index < 0 ? 0 : index > 1023 ? 1023 : index;
        shade = int8_t(Engine_3D_map.depth_shade_table[index]);
        if (shade < 0) shade = 0;
        if (shade >= 64) {
            if (s.flags & 0x80) {
                shade = 63;
            } else {
                for (int32_t i = 0; i < n && i < R3D_POLYGON_VERTICES - 1; i++)
                    R3D_polygon_vertices[0][i] = PolygonVertex{v[i].x, v[i].y};
                R3D_polygon_colour = uint8_t(Engine_3D_map.far_colour);
                R3D_FillPolygon(n < R3D_POLYGON_VERTICES - 1 ? n : R3D_POLYGON_VERTICES - 1);
                return;
            }
        }
    }
    const bool perspective = straddles || crossed || s.depth < 6 * int32_t(Engine_3D_params.square_size);
    // The lookup picks the frame from the floor's frame count and flags with
    // the square's phase key (the low 16 bits of its address).
    const uint32_t texture = Get_3D_floor_graphic(uint16_t(texture_number), uint16_t(s.square & 0xFFFF));
    if (!texture) return;
    TextureMapping3D& t = R3D_texture_mapping;
    // Products in 64 bits, kept as the 32-bit terms the fill reads.
    const int64_t xa = s.x[0], za = s.z[0], xb = s.x[1], zb = s.z[1], xd = s.x[3], zd = s.z[3];
    auto term = [](int64_t value) { return int32_t(uint32_t(uint64_t(value))); };
    t.perspective = perspective;
    t.Ku = term(h * (zd - za));
    t.Lu = term(h * (xa - xd));
    t.Mu = term(za * xd - zd * xa);
    t.Kv = term(h * (za - zb));
    t.Lv = term(h * (xb - xa));
    t.Mv = term(zb * xa - za * xb);
    t.Det = term((za - zd) * (xa - xb) - (za - zb) * (xa - xd));
    t.texture = texture;
    t.shade_level = uint32_t(shade);
    for (int32_t i = 0; i < n; i++)
        if (v[i].y < g.top || v[i].y > g.bottom) return;
    R3D_FillTexturedPolygon(n, v);
}
