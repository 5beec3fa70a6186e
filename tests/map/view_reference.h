// Reference rendering of the 2D map view: every square of the view drawn
// onto a plain canvas of the 24 x 16 drawing rows, figures interleaved by
// their key, front parts over posing figures, layer-3 icons last; no scroll
// buffer, no marks, no queue. The unit tests' fixture (map2d_fixture.h) and
// the whole-game scenarios (prog_play_walk.cpp, from the game directory's
// own files) draw their expected views with it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "src/map/icon_data.h"

namespace view_reference {

struct Square {
    uint16_t underlay, overlay;
};

struct Figure {
    int32_t x, y;  // left edge, bottom edge (map pixels)
    uint16_t width, height, lift;
    uint8_t flags;                // bit 0: front parts are drawn over it
    const uint8_t* pixels;        // width x height, colour 0 transparent
};

struct Scene {
    const std::vector<IconData>* icons;   // icon 2 is entry 0
    const std::vector<uint8_t>* graphics;  // 256 bytes per graphic
    const std::vector<Square>* squares;   // row by row
    int map_width, map_height;
    int32_t view_x, view_y;  // map pixel at the view's top-left corner
    // The frame an icon shows at a map index (16-bit), by its flags and frame count.
    std::function<uint16_t(uint32_t flags, uint16_t frame_count, uint16_t map_index)> frame;
};

constexpr int kViewWidth = 360, kViewHeight = 192;

inline const IconData* icon(const Scene& s, uint16_t v) {
    v &= 0x7FFF;
    return v >= 2 && size_t(v - 2) < s.icons->size() ? &(*s.icons)[v - 2] : nullptr;
}

// The 360 x 192 view.
inline std::vector<uint8_t> render(const Scene& s, const std::vector<Figure>& figs) {
    const int32_t vx = s.view_x, vy = s.view_y;
    const int oc = vx / 16, orow = vy / 16;
    const int CW = 24 * 16, CH = 16 * 16;
    std::vector<uint8_t> canvas(size_t(CW) * CH, 0);
    auto put = [&](const uint8_t* px, int x, int y, int w, int h, bool masked) {
        for (int j = 0; j < h; j++)
            for (int i = 0; i < w; i++) {
                const int cx = x + i, cy = y + j;
                if (cx < 0 || cy < 0 || cx >= CW || cy >= CH) continue;
                const uint8_t p = px[j * w + i];
                if (!masked || p) canvas[size_t(cy) * CW + cx] = p;
            }
    };
    auto graphic = [&](const IconData* e, uint16_t frame) -> const uint8_t* {
        const size_t at = (size_t(e->first_graphic) + frame) * 256;
        return at + 256 <= s.graphics->size() ? s.graphics->data() + at : nullptr;
    };
    // Icons by (drawing row, column, slot): underlay then overlay.
    struct Cell {
        uint16_t v[4][2] = {};
    };
    std::vector<Cell> cells(16 * 24);
    for (int r = 0; r < 13; r++)
        for (int c = 0; c < 24; c++) {
            const int mx = oc + c, my = orow + r;
            if (mx >= s.map_width || my >= s.map_height) continue;
            const Square q = (*s.squares)[size_t(my) * s.map_width + mx];
            int lu = 0;
            if (const IconData* e = icon(s, q.underlay)) {
                lu = (e->flags >> 5) & 3;
                cells[(r + lu) * 24 + c].v[lu][0] = q.underlay;
            }
            if (const IconData* e = icon(s, q.overlay)) {
                const int l = std::max<int>((e->flags >> 5) & 3, lu);
                cells[(r + l) * 24 + c].v[l][1] = q.overlay;
            }
        }
    auto draw_slot = [&](int R, int c, int k) {
        for (int side = 0; side < 2; side++) {
            const IconData* e = icon(s, cells[R * 24 + c].v[k][side]);
            if (!e || (e->flags & (1u << 21))) continue;
            const uint16_t frame =
                s.frame(e->flags, e->frame_count, uint16_t((orow + R) * s.map_width + oc + c));
            if (const uint8_t* g = graphic(e, frame)) put(g, c * 16, (R - k) * 16, 16, 16, side == 1);
        }
    };
    // Figures in the order of their keys, then y, then x (stable).
    struct Fig {
        const Figure* f;
        int key;
    };
    std::vector<Fig> order;
    for (const Figure& f : figs) {
        const int key = ((int16_t(f.x) + f.width - 1) / 16 - oc) + (int16_t(f.y) / 16 - orow) * 24;
        order.push_back({&f, key});
    }
    std::stable_sort(order.begin(), order.end(), [](const Fig& a, const Fig& b) {
        if (a.key != b.key) return a.key < b.key;
        if (a.f->y != b.f->y) return a.f->y < b.f->y;
        return a.f->x < b.f->x;
    });
    size_t next = 0;
    for (int R = 0; R < 16; R++)
        for (int c = 0; c < 24; c++) {
            for (int k = 0; k < 3; k++)
                if (R - k >= 0 && R - k <= 12) draw_slot(R, c, k);
            for (; next < order.size() && order[next].key <= R * 24 + c; next++) {
                const Figure* f = order[next].f;
                put(f->pixels, f->x - oc * 16, f->y - 16 * f->lift - f->height + 1 - orow * 16, f->width,
                    f->height, true);
                if (!(f->flags & 1)) continue;
                const int ws = (f->width + 15) / 16, hs = (f->height + 15) / 16;
                for (int R2 = R - hs + 1; R2 <= R; R2++)
                    for (int c2 = c - ws + 1; c2 <= c; c2++) {
                        if (R2 < 0 || c2 < 0 || c2 > 23) continue;
                        for (int k = 0; k < 3; k++)
                            for (int side = 0; side < 2; side++) {
                                const uint16_t v = cells[R2 * 24 + c2].v[k][side];
                                const IconData* e = icon(s, v);
                                if (!e || (e->flags & (1u << 21)) || !(e->flags & (1u << 22))) continue;
                                // Only over the figure's own squares.
                                const int16_t fx = int16_t(f->x), ly = int16_t(int16_t(f->y) - 16 * f->lift);
                                const int sx = oc + c2, sy = orow + R2 - k;
                                if (sx < fx / 16 || sx >= (fx + f->width + 15) / 16 ||
                                    sy < (ly - f->height + 1) / 16 || sy >= (ly + 16) / 16)
                                    continue;
                                const IconData* front = icon(s, uint16_t(v + 1));
                                if (!front) continue;
                                const uint16_t frame = s.frame(front->flags, front->frame_count,
                                                               uint16_t((orow + R) * s.map_width + oc + c));
                                if (const uint8_t* g = graphic(front, frame))
                                    put(g, c2 * 16, (R2 - k) * 16, 16, 16, true);
                            }
                    }
            }
        }
    for (int R = 3; R < 16; R++)
        for (int c = 0; c < 24; c++) draw_slot(R, c, 3);
    std::vector<uint8_t> out(size_t(kViewWidth) * kViewHeight);
    for (int y = 0; y < kViewHeight; y++)
        for (int x = 0; x < kViewWidth; x++)
            out[size_t(y) * kViewWidth + x] = canvas[size_t(y + vy - orow * 16) * CW + (x + vx - oc * 16)];
    return out;
}

}  // namespace view_reference
