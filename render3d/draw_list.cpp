// The draw list and its builders: insertion, wall faces, object groups.
#include "render3d/draw_list.h"

#include <cstring>

#include "platform/gamemem.h"
#include "render3d/engine3d.h"
#include "render3d/lab_tables.h"
#include "render3d/output3d.h"

DepthKey R3D_keys[R3D_MAX_ELEMENTS];
int32_t R3D_key_count = 0;
ElementPool R3D_pool{};
DrawListElement R3D_work{};

void R3D_ResetDrawList() {
    R3D_key_count = 0;
    R3D_pool.next = 0;
    R3D_spans[0].first = R3D_SPAN_MARKER;
    R3D_span_count = 0;
}

DrawListElement* R3D_KeyElement(int32_t position) {
    return Game_ToHostAs<DrawListElement>(R3D_keys[position].element);
}

void R3D_InsertElement() {
    const int32_t d = R3D_work.depth;
    const int32_t n = R3D_key_count;
    uint32_t storage;
    int32_t last;
    if (n < R3D_MAX_ELEMENTS) {
        R3D_keys[n] = DepthKey{0x7FFFFFFF, 0};
        R3D_key_count = n + 1;
        storage = Game_ToGame(&R3D_pool.elements[R3D_pool.next++]);
        last = n;
    } else {
        if (d >= R3D_keys[R3D_MAX_ELEMENTS - 1].depth) return;
        storage = R3D_keys[R3D_MAX_ELEMENTS - 1].element;
        last = R3D_MAX_ELEMENTS - 1;
    }
    // The first key not nearer than d: a new element goes before equal depths.
    int32_t lo = 0, hi = last;
    while (hi - lo > 1) {
        const int32_t mid = (lo + hi) >> 1;
        if (R3D_keys[mid].depth < d) lo = mid;
        else hi = mid;
    }
    const int32_t p = R3D_keys[lo].depth < d ? hi : lo;
    R3D_MoveWords(Game_ToGame(&R3D_keys[p]), Game_ToGame(&R3D_keys[p + 1]), (last - p) * 4);
    R3D_keys[p] = DepthKey{d, storage};
    std::memcpy(Game_ToHost(storage), &R3D_work, sizeof R3D_work);
}

namespace {

// (a + q/2) / q with the half taking a's sign, truncating.
int64_t rdiv(int64_t a, int64_t q) {
    const int64_t h = a >= 0 ? q / 2 : -(q / 2);
    return (a + h) / q;
}

// a * b / c in 64 bits, truncating; a divisor of 0 gives 0.
int32_t scale(int64_t a, int64_t b, int64_t c) { return c ? int32_t(a * b / c) : 0; }

// A column or row of the output: v * mul / (div * z) with 64-bit products.
int32_t project(int64_t v, int64_t mul, int64_t div, int64_t z) { return scale(v, mul, div * z); }

struct End {
    int64_t x, z;
    bool outside;
    bool forced;
    int32_t column;
};

// Moves an end onto the edge whose bound is `bound` (game view); q = 0
// leaves it. The end then stands in the output's bound column `column`.
void clip_to_edge(End& e, int64_t bound, int32_t column, int64_t dx, int64_t dz, int64_t P, uint8_t flag) {
    const int64_t q = bound * dz - P * dx;
    if (q == 0) return;
    const int64_t n = e.x * P - e.z * bound;
    e.x += rdiv(n * dx, q);
    e.z += rdiv(n * dz, q);
    R3D_work.clip |= flag;
    e.forced = true;
    e.column = column;
}

}  // namespace

int R3D_TestWall() {
    DrawListElement& E = R3D_work;
    const int64_t P = int32_t(Engine_3D_params.proj_x);
    const int64_t L = View_3D.left, R = View_3D.right;
    const int64_t N = R3D_NEAR_PLANE;
    if (int64_t(E.x2) * E.z1 < int64_t(E.z2) * E.x1) {
        if (E.solid) return 0;
        // See-through walls show both faces (no references into the packed record).
        const int32_t x1 = E.x1, z1 = E.z1;
        E.x1 = E.x2;
        E.z1 = E.z2;
        E.x2 = x1;
        E.z2 = z1;
    }
    if (E.z1 < N && E.z2 < N) return 0;
    E.clip = 0;
    End a{E.x1, E.z1, false, false, 0}, b{E.x2, E.z2, false, false, 0};
    const auto in_left = [&](const End& e) { return e.z * L < e.x * P; };
    const auto in_right = [&](const End& e) { return e.x * P < e.z * R; };
    const bool a_left = in_left(a), b_right = in_right(b);
    const bool a_right = !a_left || in_right(a);
    const bool b_left = !b_right || in_left(b);
    if (!a_left && !b_left) return 0;
    if (!a_right && !b_right) return 0;
    a.outside = !a_left || !a_right;
    b.outside = !b_left || !b_right;
    const int64_t dx = int64_t(E.x1) - E.x2, dz = int64_t(E.z1) - E.z2;
    // Classified and clipped with the game's factor and bounds; the forced
    // columns, the projection and the final rejection are the output's.
    const Output3D& o = R3D_Output();
    if (a.outside) clip_to_edge(a, !a_left ? L : R, !a_left ? o.left : o.right, dx, dz, P, !a_left ? 1 : 2);
    if (b.outside) clip_to_edge(b, !b_right ? R : L, !b_right ? o.right : o.left, dx, dz, P, !b_right ? 2 : 1);
    // Near plane, for clipped ends only; the other end of the left one is the
    // unclipped right end, that of the right one the left end after clipping.
    if (a.outside && a.z < N && dz != 0) {
        a.x = E.x2 + dx * (N - E.z2) / dz;
        a.z = N;
        a.forced = false;
    }
    if (b.outside && b.z < N && dz != 0) {
        b.x = a.x + dx * (N - a.z) / dz;
        b.z = N;
        b.forced = false;
    }
    const int64_t H = R3D_frame.camera_height, K = E.top;
    E.sx1 = a.forced ? a.column : project(a.x, o.col_mul, o.col_div, a.z);
    E.top1 = project(H - K, o.row_mul, o.row_div, a.z);
    E.bottom1 = project(H, o.row_mul, o.row_div, a.z);
    E.sx2 = b.forced ? b.column : project(b.x, o.col_mul, o.col_div, b.z);
    E.top2 = project(H - K, o.row_mul, o.row_div, b.z);
    E.bottom2 = project(H, o.row_mul, o.row_div, b.z);
    if (E.sx2 < E.sx1 || E.sx2 < o.left || E.sx1 > o.right) return 0;
    E.depth = E.solid ? (E.z1 > E.z2 ? E.z1 : E.z2) : int32_t((int64_t(E.z1) + E.z2) >> 1);
    E.visible = 1;
    return 1;
}

void R3D_AddObjectGroup(int16_t npc, uint16_t group, int32_t origin_x, int32_t origin_z, uint8_t kind) {
    DrawListElement& E = R3D_work;
    const Engine3DMap& m = Engine_3D_map;
    E.kind = kind;
    E.visible = 1;
    E.solid = 0;
    E.npc = npc;
    const uint32_t g = E.phase;
    if (group >= m.object_group_count || !m.object_groups || !m.objects) return;
    const LabObjectGroup* record = Game_ToHostAs<LabObjectGroup>(m.object_groups) + group;
    const int s = Engine_3D_params.map_shift;
    const int64_t sin = R3D_frame.sin, cos = R3D_frame.cos;
    const int64_t N = R3D_NEAR_PLANE;
    // The side test keeps the game's factor and bound; the rows and columns
    // are the output's.
    const int64_t P = int32_t(Engine_3D_params.proj_x);
    const int64_t R = View_3D.right;
    const Output3D& o = R3D_Output();
    const int64_t cm = o.col_mul, cd = o.col_div, rm = o.row_mul, rd = o.row_div;
    const int64_t K = int32_t(Engine_3D_params.ceiling_offset);
    const int64_t H = R3D_frame.camera_height;
    for (int i = 0; i < 8; i++) {
        const LabGroupEntry entry = record->entries[i];
        if (!entry.object) continue;
        const int64_t dx = int64_t(entry.dx) * (1 << s), dz = int64_t(entry.dz) * (1 << s);
        const int64_t z = origin_z + ((dz * cos - dx * sin) >> 14);
        if (z < N) continue;
        if (entry.object > m.object_count) continue;  // no record to read
        const LabObject* object = Game_ToHostAs<LabObject>(m.objects) + (entry.object - 1);
        const int64_t w = int64_t(object->width) << s, hgt = int64_t(object->height) << s;
        if (hgt > K + 200) E.kind |= 0x20;
        const int64_t x = origin_x + ((dz * sin + dx * cos) >> 14);
        const int64_t half = w >> 1;
        E.x1 = int32_t(x - half);
        E.x2 = int32_t(x + half);
        E.z1 = E.z2 = E.depth = int32_t(z);
        if (z * R < P * ((x < 0 ? -x : x) - half)) continue;
        E.sx1 = int32_t((x - half) * cm / (cd * z));
        E.sx2 = int32_t((x + half) * cm / (cd * z));
        const int64_t y0 = int64_t(entry.dy) * (1 << s);
        int32_t top, bottom;
        if (object->flags & 0x04) {
            const int64_t b = rm * (H - y0) / (rd * z);
            int64_t e = b - rm * (H - y0) / (rd * (z + hgt / 2));
            if (e < 0) e = -e;
            if (e < 2) e = 2;
            top = int32_t(b - e);
            bottom = int32_t(b + e);
            E.bottom = E.top = int32_t(y0);
        } else {
            top = int32_t(rm * (H - y0 - hgt) / (rd * z));
            bottom = int32_t(rm * (H - y0) / (rd * z));
            E.bottom = int32_t(y0);
            E.top = int32_t(y0 + hgt);
        }
        E.top1 = E.top2 = top;
        E.bottom1 = E.bottom2 = bottom;
        if (bottom < o.top) continue;
        E.number = entry.object;
        E.kind = uint8_t((E.kind & (R3D_KIND_MASK | 0x10 | 0x20 | 0x80)) | (object->flags & 0x02 ? 0x08 : 0) |
                         (object->flags & 0x80 ? 0x40 : 0));
        E.index = (kind & R3D_KIND_MASK) == 2 ? uint16_t(npc) : uint16_t(i);
        E.phase = uint16_t(g * 8 + uint32_t(i));
        R3D_InsertElement();
    }
}
