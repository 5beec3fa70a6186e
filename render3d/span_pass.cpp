// NPC objects, the span pass and the horizon terms.
#include <cstdlib>

#include "platform/gamemem.h"
#include "render3d/draw_list.h"
#include "render3d/engine3d.h"
#include "render3d/output3d.h"

// Adds the NPC objects of the visible squares to the draw list, then decides which listed elements
// can be seen. The span list records the columns already closed by solid elements and the rows
// closed in them. Elements are tested in key order against the spans of earlier ones, so nearer
// keys must come first, and the list must be reset before the pass. Rows grow downwards. The spans
// finally give the row limits that the floor and ceiling keep in the frame state.
Span R3D_spans[R3D_SPAN_STORAGE] = {{R3D_SPAN_MARKER, 0, 0, 0}};
int32_t R3D_span_count = 0;

void R3D_AddNPCObjects() {
    const Engine3DMap& m = Engine_3D_map;
    if (!m.npc_objects) return;
    R3D_work.solid = 0;
    const Object3D* table = Game_ToHostAs<Object3D>(m.npc_objects);
    const int shift = Engine_3D_params.map_shift;
    const int32_t square_shift = int32_t(Engine_3D_params.square_shift);
    const int64_t size2 = int64_t(Engine_3D_params.square_size) * 2;
    const int64_t P = int32_t(Engine_3D_params.proj_x);
    const Frame3D& f = R3D_frame;
    for (uint32_t k = 0; k < m.npc_object_count; k++) {
        const Object3D& npc = table[k];
        if (npc.group >= m.object_group_count) continue;  // no group to read
        const int32_t X = int32_t(uint32_t(npc.x) << shift), Z = int32_t(uint32_t(npc.z) << shift);
        const int32_t column = X >> square_shift, row = Z >> square_shift;
        if (column < f.first_column || column >= f.first_column + f.columns) continue;
        if (row < f.first_row || row >= f.first_row + f.rows) continue;
        const int64_t dX = int64_t(X) - f.camera_x, dZ = int64_t(Z) - f.camera_z;
        // The camera's cos and sin carry 14 fraction bits: with cos 16384 and sin 0, depth is dZ
        // and side is dX.
        const int64_t depth = (dZ * f.cos - dX * f.sin) >> 14;
        const int64_t side = (dX * f.cos + dZ * f.sin) >> 14;
        if (depth + size2 < R3D_NEAR_PLANE) continue;
        // Tests side x P / depth against the right edge without dividing, two squares generous.
        // With P and right both 160 and squares of 512, depth 1000 keeps side 2000 (976 is within
        // 1000) and drops 2100.
        if (depth * View_3D.right < (std::llabs(side) - size2) * P) continue;
        // The low byte is the table index, the high byte comes from the position: a sum of 3 at
        // index 5 gives 773.
        R3D_work.phase = uint16_t(((dX + dZ) * 256) | int64_t(k & 255));
        R3D_AddObjectGroup(int16_t(npc.npc), npc.group, int32_t(side), int32_t(depth), 2);
    }
}

namespace {

// The last span holding column c, -1 for none.
int32_t last_span_holding(int32_t c) {
    // Spans can overlap when a wide element closes over a narrower one, so the search runs on and
    // the later entry wins.
    int32_t found = -1;
    for (int32_t i = 0; i < R3D_span_count; i++)
        if (R3D_spans[i].first <= c && c <= R3D_spans[i].last) found = i;
    return found;
}

// Opens a gap at position p (the rest of the list, marker included, moves
// one entry on) and stores the span there.
void insert_span(int32_t p, int32_t first, int32_t last, int32_t top, int32_t bottom) {
    // The last entry stays free for the marker. A span dropped here only means that less is hidden
    // later.
    if (R3D_span_count >= R3D_SPAN_STORAGE - 1) return;
    const int32_t words = (R3D_span_count - p + 1) * int32_t(sizeof(Span) / 2);
    R3D_MoveWords(Game_ToGame(&R3D_spans[p]), Game_ToGame(&R3D_spans[p + 1]), words);
    R3D_spans[p] = Span{int16_t(first), int16_t(last), int16_t(top), int16_t(bottom)};
    R3D_span_count++;
}

// Keeps the rows closed across the whole width: the lowest top and the highest bottom of the
// spans. An open gap makes both limits 0.
void set_covered_rows(const Output3D& o) {
    Frame3D& f = R3D_frame;
    int32_t ceiling = o.top, floor = o.bottom, previous = o.left;
    for (int32_t i = 0; i < R3D_span_count; i++) {
        const Span& s = R3D_spans[i];
        if (s.first - previous > 1) {
            f.ceiling_limit = f.floor_limit = 0;
            return;
        }
        if (s.top > ceiling) ceiling = s.top;
        if (s.bottom < floor) floor = s.bottom;
        previous = s.last;
    }
    if (previous < o.right) ceiling = floor = 0;
    f.ceiling_limit = ceiling;
    f.floor_limit = floor;
}

}  // namespace

void R3D_RunSpanPass() {
    // On the output's bounds: the elements' rows and columns are the output's.
    const Output3D& o = R3D_Output();
    const int32_t left = o.left, right = o.right, top_bound = o.top;
    const int32_t ceiling_offset = int32_t(Engine_3D_params.ceiling_offset);
    for (int32_t i = 0; i < R3D_key_count; i++) {
        DrawListElement& e = *R3D_KeyElement(i);
        if (!e.visible || (e.kind & R3D_KIND_MASK) == 4) continue;
        e.visible = 0;
        int32_t L = e.sx1, R = e.sx2;
        if (L < left) {
            L = left;
            e.clip |= 1;
        }
        if (R > right) {
            R = right;
            e.clip |= 2;
        }
        e.left_bound = left;
        e.right_bound = right;
        const int32_t topmost = e.top1 < e.top2 ? e.top1 : e.top2;
        // The rows closed over the full width of a slanted wall: tops -40 and -25 with bottoms 30
        // and 20 close only -25 to 20.
        const int32_t cover_top = e.top1 > e.top2 ? e.top1 : e.top2;
        const int32_t cover_bottom = e.bottom1 < e.bottom2 ? e.bottom1 : e.bottom2;
        const int32_t A = last_span_holding(L), B = last_span_holding(R);
        if (A >= 0 && A == B) {
            const Span& s = R3D_spans[A];
            // With both ends in one span, the element shows only by rising above it; no span is
            // added, as its columns are closed already.
            const bool hidden = e.top <= ceiling_offset || e.top1 >= s.top || s.top <= top_bound;
            if (!hidden) e.visible = 1;
            continue;
        }
        if (A < 0 && B < 0) {
            e.visible = 1;
            if (e.solid) {
                int32_t p = 0;
                while (p < R3D_span_count && R3D_spans[p].first <= R) p++;
                insert_span(p, L, R, cover_top, cover_bottom);
            }
            continue;
        }
        const auto covers = [&](const Span& s) { return topmost >= s.top || s.top <= top_bound; };
        int32_t W = A, Vs = B;
        // Follows touching spans rightwards from the left end. The bound moves past each span that
        // hides the element and stays put from the first that does not, while W goes on to the
        // chain's end. For columns 5 to 30 behind hiding spans 0-9 and 10-19, the bound becomes 20
        // and a solid element adds 20-30.
        if (A >= 0) {
            bool updating = true;
            for (int32_t j = A;; j++) {
                if (updating && covers(R3D_spans[j])) e.left_bound = R3D_spans[j].last + 1;
                else updating = false;
                W = j;
                if (j + 1 >= R3D_span_count) break;
                const Span& next = R3D_spans[j + 1];
                if (next.first > R3D_spans[j].last + 1 || next.last >= R) break;
            }
        }
        if (B >= 0) {
            bool updating = true;
            for (int32_t j = B;; j--) {
                if (updating && covers(R3D_spans[j])) e.right_bound = R3D_spans[j].first - 1;
                else updating = false;
                Vs = j;
                if (j == 0) break;
                const Span& before = R3D_spans[j - 1];
                if (before.last < R3D_spans[j].first - 1 || before.first <= L) break;
            }
        }
        if (A >= 0 && B >= 0) {
            // The hidden stretches from both ends have met, so no column is left to draw.
            if (e.right_bound < e.left_bound) continue;
            e.visible = 1;
            if (e.solid)
                insert_span(W + 1, R3D_spans[W].last + 1, R3D_spans[Vs].first - 1, cover_top, cover_bottom);
        } else if (A >= 0) {
            e.visible = 1;
            if (e.solid) insert_span(W + 1, R3D_spans[W].last + 1, R, cover_top, cover_bottom);
        } else {
            e.visible = 1;
            if (e.solid) insert_span(Vs, L, R3D_spans[Vs].first - 1, cover_top, cover_bottom);
        }
    }
    set_covered_rows(o);
}

void R3D_SetHorizonTerms() {
    Frame3D& f = R3D_frame;
    const int64_t eye = int64_t(Engine_3D_map.camera.height) << Engine_3D_params.map_shift;
    const int64_t V = int32_t(Engine_3D_params.proj_y);
    f.eye_height = int32_t(eye);
    // A clip bound of 0 gives a distance of 0, never a trap.
    const int64_t top = View_3D.top, bottom = View_3D.bottom;
    // A height h appears at row h x V / distance, so dividing by the edge row gives the distance
    // where the plane enters the view: eye height 1000, V 300 and bottom 150 give 2000.
    f.ceiling_near = top ? int32_t((eye - int32_t(Engine_3D_params.ceiling_offset)) * V / top) : 0;
    f.floor_near = bottom ? int32_t(eye * V / bottom) : 0;
}
