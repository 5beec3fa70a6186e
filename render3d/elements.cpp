// Element drawing: wall faces column by column (perspective-correct texture
// column, linear texture row within a column) and objects as upright or
// flat scaled sprites, each through one row of the shading tables.
#include "platform/gamemem.h"
#include "render3d/engine3d.h"
#include "render3d/lab_tables.h"
#include "render3d/output3d.h"
#include "render3d/polygon.h"
#include "render3d/scene.h"

namespace {

// What R3D_DrawWall hands to the column drawing.
struct WallJob {
    const uint8_t* graphic;
    const uint8_t* shade_row;
    const uint8_t* colour_table;  // mode 3
    int64_t width, height;        // texels
    // Terms of the texture row as a fraction M / N. Ta and Td build the column's part of M, Tb the
    // factor of the screen row, Tc and Te build N. R3D_DrawWallColumns scales them by 256 and the
    // projection factors.
    int64_t Ta, Tb, Tc, Td, Te;
};
// Holds one wall at a time: R3D_DrawWall fills it, then wall_row and R3D_DrawWallColumns read it,
// so the columns must not be drawn before it is filled for that wall.
WallJob g_wall;

int32_t max32(int32_t a, int32_t b) { return a > b ? a : b; }
int32_t min32(int32_t a, int32_t b) { return a < b ? a : b; }
int64_t limit(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// A shading row is 256 bytes, one output colour for each texel value, so level 2 starts 512 bytes
// into the tables. Callers bring the level down to 63 at most first.
const uint8_t* shade_row(int32_t level) {
    return Game_ToHostAs<const uint8_t>(R3D_frame.shade_tables) + uint32_t(level) * 256;
}

// The pixel of view-centred (x, y).
uint8_t* pixel_at(const Output3D& g, int32_t x, int32_t y) {
    // Row 0 is the horizon and column 0 the view's centre, so negative y lies above the horizon
    // and negative x to the left.
    return Game_ToHostAs<uint8_t>(g.pixels) + (g.horizon_row + y) * g.stride + (g.centre_column + x);
}

// A vertex coordinate: limited to 16 bits in the game view, 32 at the output.
int32_t vertex(const Output3D& g, int32_t v) { return g.wide ? v : int16_t(limit(v, -32768, 32767)); }

// The texture row at row r of a column: 16 fraction bits, 0 at the wall's top.
int64_t wall_row(int64_t r, int64_t w, int64_t Ec, int64_t Gc) {
    // M / N is the distance below the wall's top as a share of the wall's height. Both lose their
    // 8 extra bits here, so the quotient is unaffected by them.
    int64_t M = ((r * w) >> 8) + (Ec >> 8);
    int64_t N = Gc >> 8;
    // Opposite signs mean a negative quotient, a point above the wall's top, which takes texture
    // row 0. When both are negative they are flipped below, so that the division works on positive
    // numbers.
    if ((M < 0 && Gc > 255) || (M >= 0 && Gc < 0)) return 0;
    if (M < 0) {
        M = -M;
        N = -N;
    }
    // N is 0 for 0 <= Gc <= 255: no row can be found there.
    if (N <= 0) return 0;
    // M times the height in 16.16 can pass 64 bits, hence the 128-bit product. A quotient of 2^32
    // or more becomes the last texture row instead of being cut off by the conversion.
    const __int128 q = __int128(M) * (g_wall.height << 16) / N;
    return q < (__int128(1) << 32) ? int64_t(q) : (g_wall.height << 16) - 1;
}

}  // namespace

// Beyond shade 63 a wall becomes one polygon in the far colour, a row taller at top and bottom,
// with no texture lookup. Walls with kind bit 0x40 keep their texture there and use shading row
// 63.
void R3D_DrawWall(const DrawListElement& e, int32_t shade) {
    const Output3D& g = R3D_Output();
    if (shade > 63) {
        if (!(e.kind & 0x40)) {
            PolygonVertex* v = R3D_polygon_vertices[0];
            v[0] = PolygonVertex{vertex(g, e.sx1), vertex(g, e.top1 - 1)};
            v[1] = PolygonVertex{vertex(g, e.sx2), vertex(g, e.top2 - 1)};
            v[2] = PolygonVertex{vertex(g, e.sx2), vertex(g, e.bottom2 + 1)};
            v[3] = PolygonVertex{vertex(g, e.sx1), vertex(g, e.bottom1 + 1)};
            R3D_polygon_colour = uint8_t(Engine_3D_map.far_colour);
            R3D_FillPolygon(4);
            return;
        }
        shade = 63;
    }
    // A wall beyond the lab's walls, or without a record, has no texture size.
    if (uint32_t(e.number) + 1 > Lab_wall_count || !Engine_3D_map.walls) return;
    // The wall number is 0-based in the element but 1-based for the graphic and colour table
    // calls, hence the + 1 there. The table holds game addresses, and values under 1024 count as
    // no record.
    const uint32_t address = Game_ToHostAs<const uint32_t>(Engine_3D_map.walls)[e.number];
    if (address < 1024) return;
    const LabWall& record = *Game_ToHostAs<const LabWall>(address);
    const uint32_t graphic = Get_3D_wall_graphic(uint16_t(e.number + 1), e.phase);
    if (!graphic) return;
    // Mode 1 draws every texel, mode 2 leaves the pixel behind where the texel is 0, and mode 3
    // recolours that pixel through the colour table. A solid wall is mode 1 even with bit 0x10
    // set.
    int32_t mode = e.solid ? 1 : (e.kind & 0x10) ? 3 : 2;
    g_wall.colour_table = nullptr;
    if (mode == 3) {
        const uint32_t table = Get_3D_wall_colour_table(uint16_t(e.number + 1));
        if (!table) return;
        g_wall.colour_table = Game_ToHostAs<const uint8_t>(table);
    }
    // R3D_TestWall accepts a face whose two ends share a column; it is dropped here, together with
    // faces outside their span bounds or the view's rows. The wall must also have positive height
    // on screen at both ends.
    if (!(e.sx1 < e.sx2 && e.sx2 >= e.left_bound && e.right_bound >= e.sx1 && e.top1 < e.bottom1 &&
          e.top2 < e.bottom2 && e.top1 <= g.bottom && e.bottom1 >= g.top))
        return;
    const int64_t cH = R3D_frame.camera_height, wH = e.top;
    const int64_t dx = int64_t(e.x2) - e.x1, dz = int64_t(e.z2) - e.z1;
    g_wall.graphic = Game_ToHostAs<const uint8_t>(graphic);
    g_wall.shade_row = shade_row(shade);
    g_wall.width = record.graphic_width;
    g_wall.height = record.graphic_height;
    // Column c meets the wall's line at depth z = Tb / D, with D = c * cd / cm * dz - dx. Putting
    // that z into the row equation and multiplying by D gives M = row * Tb * rd / rm + Ta + Td * c
    // * cd / cm and N = wH * D, which no longer need a division per depth.
    g_wall.Ta = (cH - wH) * dx;
    g_wall.Tb = int64_t(e.x1) * dz - int64_t(e.z1) * dx;
    g_wall.Tc = -wH * dx;
    g_wall.Td = -(cH - wH) * dz;
    g_wall.Te = wH * dz;
    // A size of 0 would make the texture limits negative, so such a wall is not drawn.
    if (!g_wall.width || !g_wall.height) return;
    R3D_DrawWallColumns(e, mode);
}

// Works in two passes: the first fills the output's column table with texture column, rows and row
// step, the second writes pixels from it. The texture column is exact in perspective, while rows
// inside a column are stepped evenly.
void R3D_DrawWallColumns(const DrawListElement& e, int32_t mode) {
    const Output3D& g = R3D_Output();
    // The output's projection factors as fractions px = cm / cd, py = rm / rd.
    const int64_t cm = g.col_mul, cd = g.col_div, rm = g.row_mul, rd = g.row_div;
    if (!cm || !rm || e.sx2 == e.sx1) return;
    const int32_t first = max32(e.sx1, e.left_bound), last = min32(e.sx2, e.right_bound);
    if (last < first) return;
    const int32_t n = last - first;
    const int64_t span = int64_t(e.sx2) - e.sx1;
    // Screen row at column c on the straight edge between the two ends. With rows -40 and -20 at
    // columns 0 and 100, column 25 gives -40 + 20 * 25 / 100 = -35.
    const auto at = [&](int64_t a, int64_t b, int32_t c) { return a + (b - a) * (int64_t(c) - e.sx1) / span; };
    const int64_t top_first = first > e.sx1 ? at(e.top1, e.top2, first) : e.top1;
    const int64_t bottom_first = first > e.sx1 ? at(e.bottom1, e.bottom2, first) : e.bottom1;
    const int64_t top_last = last < e.sx2 ? at(e.top1, e.top2, last) : e.top2;
    const int64_t bottom_last = last < e.sx2 ? at(e.bottom1, e.bottom2, last) : e.bottom2;
    // A single column has n = 0, and the 1 keeps the step divisions below defined.
    const int64_t steps = n ? n : 1;
    // Rows in 32.32: the step keeps 16 fraction bits.
    const int64_t top_step = (((top_last - top_first) * 65536) / steps) * 65536;
    const int64_t bottom_step = (((bottom_last - bottom_first) * 65536) / steps) * 65536;
    int64_t top_row = top_first * 65536 * 65536, bottom_row = bottom_first * 65536 * 65536;
    // Texture rows: per-column sums started at the first column.
    const WallJob& J = g_wall;
    // The factors carry 8 fraction bits, which wall_row shifts out again. dE and dG are the
    // changes of Ec and Gc from one column to the next.
    const int64_t w = (J.Tb * 256 * rd) / rm;
    const int64_t dE = (J.Td * 256 * cd) / cm, dG = (J.Te * 256 * cd) / cm;
    int64_t Ec = first * dE + J.Ta * 256, Gc = first * dG + J.Tc * 256;
    // Texture column u = W x P / Q.
    int64_t P = cm * e.x1 - int64_t(first) * cd * e.z1;
    // P / Q is the share of the wall's length from its first end to this column. Going one column
    // right lowers P by O and raises Q by Nq, so no column needs the full products again.
    int64_t Q = int64_t(first) * cd * (int64_t(e.z2) - e.z1) - cm * (int64_t(e.x2) - e.x1);
    int64_t O = e.z1 * cd, Nq = (int64_t(e.z2) - e.z1) * cd;
    // A first end seen whole starts at texture column 0 exactly; otherwise the rounding of its
    // projected column could shift the start of the texture.
    if (!((e.clip & 1) || first > e.sx1 + 1)) P = 0;
    // Flipping all four signs keeps the quotient and its steps but makes Q non-negative, which the
    // two limits below rely on. The lower limit comes last, so Q = 0 ends with P = 0.
    if (Q < 0) {
        P = -P;
        Q = -Q;
        O = -O;
        Nq = -Nq;
    }
    if (P > Q - 1) P = Q - 1;
    // Solves P - O * (n + 1) = Q + Nq * (n + 1) for Nq. With P = 0, Q = 100, O = -10 and n + 1 =
    // 20, Nq is 5 and both sides reach 200.
    if (P < 0) P = 0;
    // An end seen whole takes the texture exactly to W one column after it.
    if (!(e.clip & 2) && e.sx2 - last < 2) Nq = (P - Q - O * (n + 1)) / (n + 1);
    int64_t S = P * J.width, R = Q ? Q : 1;
    const int64_t v_limit = (J.height << 16) - 1;
    const int32_t column_first = max32(first, g.left), column_last = min32(last, g.right);
    // The table has one entry per drawn column, so a wall wider than it is left out rather than
    // written past its end.
    if (column_last - column_first + 1 > g.columns_capacity) return;
    // Every column's texture column, rows and texture rows first, then the pixels.
    WallColumn* table = g.columns;
    // The sums start at the wall's first column, so the loop also steps through columns outside
    // the view and skips just their table entries.
    for (int32_t c = first; c <= last; c++, top_row += top_step, bottom_row += bottom_step, Ec += dE, Gc += dG,
                 S -= J.width * O, R += Nq) {
        if (c < column_first || c > column_last) continue;
        WallColumn& col = table[c - column_first];
        // -1 tells the pixel pass to skip this column; it stays when the divisor is 0 or no rows
        // remain in view.
        col.u = -1;
        if (R == 0) continue;
        const int32_t bottom = int32_t(limit((bottom_row >> 32) + 1, INT32_MIN, g.bottom));
        const int32_t top = int32_t(limit(top_row >> 32, g.top, INT32_MAX));
        const int32_t count = bottom - top;
        if (count < 0) continue;
        const int64_t v_start = limit(wall_row(top, w, Ec, Gc), 0, v_limit);
        const int64_t v_end = limit(wall_row(int64_t(bottom) - 2, w, Ec, Gc), 0, v_limit);
        col.u = int32_t(limit(S / R, 0, J.width - 1) & 255);
        col.top = int16_t(top);
        col.count = int16_t(count);
        col.v = int32_t(v_start);
        // The pixel loops run from 0 to count inclusive, so a count of 0 still draws one pixel and
        // needs no step.
        col.v_step = int32_t(count ? (v_end - v_start) / count : 0);
    }
    // The texture rows stay between a column's first and last, inside 32 bits.
    const uint8_t* shades = J.shade_row;
    const int64_t stride = g.stride;
    for (int32_t c = column_first; c <= column_last; c++) {
        const WallColumn& col = table[c - column_first];
        if (col.u < 0) continue;
        // Texels are stored column after column, 256 bytes each, so moving down the wall is moving
        // forward in memory.
        const uint8_t* texels = J.graphic + int64_t(col.u) * 256;
        uint8_t* out = pixel_at(g, c, col.top);
        int32_t v = col.v;
        const int32_t step = col.v_step;
        if (mode == 1) {
            for (int32_t k = 0; k <= col.count; k++, v += step, out += stride) *out = shades[texels[(v >> 16) & 255]];
        } else if (mode == 2) {
            for (int32_t k = 0; k <= col.count; k++, v += step, out += stride)
                if (const uint8_t t = texels[(v >> 16) & 255]) *out = shades[t];
        } else {
            for (int32_t k = 0; k <= col.count; k++, v += step, out += stride) {
                const uint8_t t = texels[(v >> 16) & 255];
                *out = t ? shades[t] : J.colour_table[*out];
            }
        }
    }
}

// Objects beyond shade 63 are skipped unless kind bit 0x20 or 0x40 is set, in which case row 63 is
// used.
void R3D_DrawObject(const DrawListElement& e, int32_t shade) {
    const Output3D& g = R3D_Output();
    if (shade > 63) {
        if (!(e.kind & 0x60)) return;
        shade = 63;
    }
    // Object numbers are 1-based and 0 means none, so the record is at number - 1.
    if (!e.number || e.number > Lab_object_count || e.number > Engine_3D_map.object_count || !Engine_3D_map.objects)
        return;
    const LabObject& record = Game_ToHostAs<const LabObject>(Engine_3D_map.objects)[e.number - 1];
    const uint32_t graphic = Get_3D_object_graphic(e.npc < 0 ? 0xFFFF : uint16_t(e.npc), e.number, e.phase);
    if (!graphic) return;
    const int64_t W = record.graphic_width, H = record.graphic_height;
    if (!W || !H) return;
    if (!(e.sx1 < e.sx2 && e.sx2 >= e.left_bound && e.right_bound >= e.sx1 && e.top1 < e.bottom1 &&
          e.top1 <= g.bottom && e.bottom1 >= g.top))
        return;
    // The output's projection factors as fractions px = cm / cd, py = rm / rd.
    const int64_t cm = g.col_mul, cd = g.col_div, rm = g.row_mul, rd = g.row_div;
    if (!cm || !rm) return;
    int32_t first = max32(e.sx1, e.left_bound);
    const int32_t last = min32(e.sx2, e.right_bound);
    const int32_t n = last - first;
    const int64_t u_limit = (W << 16) - 1, v_limit = (H << 16) - 1;
    // R3D_AddObjectGroup gives equal bottom and top to objects lying flat. These are stretched
    // evenly over their screen rectangle, while upright ones are sampled through camera space.
    const bool flat = e.bottom == e.top;
    int64_t u, u_step;
    if (flat) {
        u_step = (W << 16) / (int64_t(e.sx2) - e.sx1 + 1);
        u = first > e.sx1 ? u_step * (int64_t(e.left_bound) - e.sx1) : 0;
    } else {
        // The camera-space point seen in column c, exactly.
        const int64_t z = e.z1, den = cm * (int64_t(e.x2) - e.x1);
        if (den <= 0) return;
        // Column c sees x = c * z * cd / cm, and its share of x1 to x2 is scaled to W in 16.16.
        // With cm = 256, cd = 1, z = 512, ends -64 and 64 and W = 64, column 0 gives texture
        // column 32.
        const auto u_at = [&](int64_t c) { return int64_t((__int128(W << 16) * (c * z * cd - cm * e.x1)) / den); };
        // Projected columns are truncated toward 0, so right of the centre sx1 can lie just before
        // the object's real edge. Such columns give a negative u and are passed over.
        u = u_at(first);
        while (u < 0 && first <= last) u = u_at(++first);
        if (first > last) return;
        const int64_t end = limit(u_at(last), 0, u_limit);
        u_step = (end - u) / (n + 1);
    }
    int32_t row_first = max32(e.top1, g.top);
    const int32_t row_last = min32(e.bottom1, g.bottom);
    int64_t v0, v_step;
    if (flat) {
        const int64_t rows = int64_t(e.bottom1) - e.top1 + 1;
        v_step = (H << 16) / rows;
        // The rows above the view are skipped by multiplying before dividing, which avoids adding
        // up the truncation of v_step.
        v0 = e.top1 < g.top ? (int64_t(g.top) - e.top1) * (H << 16) / rows : 0;
    } else {
        // The divisor cannot be 0: rm was tested above, and equal heights took the flat branch.
        // Row r sees the height camera_height - r * z * rd / rm, measured here down from the
        // object's top.
        const int64_t z = e.z1, den = rm * (int64_t(e.top) - e.bottom);
        const int64_t y_top = int64_t(R3D_frame.camera_height) - e.top;
        const auto v_at = [&](int64_t r) { return int64_t((__int128(H << 16) * (r * z * rd - rm * y_top)) / den); };
        v0 = v_at(row_first);
        while (v0 < 0 && row_first <= row_last) v0 = v_at(++row_first);
        if (row_first > row_last) return;
        const int64_t end = limit(v_at(row_last), 0, v_limit);
        v_step = (end - v0) / (int64_t(row_last) - row_first + 1);
    }
    // Inside the graphic whatever the steps give.
    u = limit(u, 0, u_limit);
    v0 = limit(v0, 0, v_limit);
    const uint8_t* texels = Game_ToHostAs<const uint8_t>(graphic);
    const uint8_t* shades = shade_row(shade);
    const int32_t column_first = max32(first, g.left), column_last = min32(last, g.right);
    for (int32_t c = first; c <= last; c++, u += u_step) {
        if (c < column_first || c > column_last) continue;
        // u is limited again at each column and v at each row, because the repeated steps could
        // leave the graphic even though their starts lie inside it.
        const uint8_t* column = texels + ((limit(u, 0, u_limit) >> 16) & 255) * 256;
        uint8_t* out = pixel_at(g, c, row_first);
        int64_t v = v0;
        for (int32_t r = row_first; r <= row_last; r++, v += v_step, out += g.stride) {
            const uint8_t t = column[(limit(v, 0, v_limit) >> 16) & 255];
            if (t) *out = shades[t];
        }
    }
}
