// The enhanced renderer: output values and work arrays, the scene's phases
// at the output resolution, then border extension, the point-sampled copy
// into the game's view, the markers, the viewpart copy and the overlay record.
#include "render3d/enhanced3d.h"

#include <cstdlib>
#include <cstring>

#include "platform/display.h"
#include "platform/display_flip.h"
#include "platform/gamemem.h"
#include "render3d/engine3d.h"
#include "render3d/output3d.h"
#include "render3d/polygon.h"
#include "render3d/scene.h"
#include "zk/opm.h"

namespace {

// Work arrays, kept for the rest of the run: the wall drawing's per-column
// table (host heap) and the fills' per-row edge records (game heap).
WallColumn* g_columns = nullptr;
int32_t g_columns_capacity = 0;
uint8_t* g_rows = nullptr;
int32_t g_rows_capacity = 0;

constexpr int32_t kRowBytes = 2 * int32_t(sizeof(EdgeRecord));  // a left and a right record
static_assert(kRowBytes == 20);

// Room for an output of `stride` columns and `row_limit` rows; false when an
// array cannot be had (the ones held stay as they are).
bool work_arrays(int32_t stride, int32_t row_limit) {
    const int32_t columns = stride + 3, rows = row_limit + 1;
    if (columns > g_columns_capacity) {
        auto* p = static_cast<WallColumn*>(std::malloc(size_t(columns) * sizeof(WallColumn)));
        if (!p) return false;
        std::free(g_columns);
        g_columns = p;
        g_columns_capacity = columns;
    }
    if (rows > g_rows_capacity) {
        auto* p = static_cast<uint8_t*>(x86_malloc(size_t(rows) * kRowBytes));
        if (!p) return false;
        x86_free(g_rows);
        g_rows = p;
        g_rows_capacity = rows;
    }
    return true;
}

// The screen the 3D window lies on and the window's place there: the base of
// a virtual target map, else the target itself at (0, 0).
const OPM* screen_of(const OPM* target, int32_t* x, int32_t* y) {
    *x = *y = 0;
    if ((target->flags & OPM_FLAG_VIRTUAL) && target->base) {
        *x = target->base_x;
        *y = target->base_y;
        return Game_ToHostAs<const OPM>(target->base);
    }
    return target;
}

// Border extension around the window at (sx, sy), sw x sh, in a W x H output.
void extend_borders(uint8_t* buffer, const EnhancedFrame3D& f) {
    const int32_t stride = f.stride;
    uint8_t* origin = buffer + int64_t(f.sy) * stride + f.sx;
    const bool left = f.sx > 0, right = f.sx + f.sw < f.W;
    const auto copy_row = [&](uint8_t* to, const uint8_t* from) {
        std::memcpy(to, from, size_t(f.sw));
        if (left) to[-1] = from[0];
        if (right) to[f.sw] = from[f.sw - 1];
    };
    if (f.sy > 0) copy_row(origin - stride, origin);
    for (int32_t r = 0; r < f.sh; r++) {
        uint8_t* row = origin + int64_t(r) * stride;
        if (left) row[-1] = row[0];
        if (right) row[f.sw] = row[f.sw - 1];
    }
    if (f.sy + f.sh < f.H - f.H / 5) {
        uint8_t* last = origin + int64_t(f.sh - 1) * stride;
        copy_row(last + stride, last);
    }
}

// The game's view takes the output pixel at each of its points: 16.16 steps
// along rows and down columns, no division per pixel.
void copy_into_view(const uint8_t* origin, const EnhancedFrame3D& f, uint8_t* view, int32_t view_stride) {
    const uint32_t step_y = uint32_t((int64_t(f.sh) << 16) / f.h);
    const uint32_t step_x = uint32_t((int64_t(f.sw) << 16) / f.w);
    for (int32_t k = 0; k < f.h; k++) {
        const uint8_t* src = origin + int64_t((uint64_t(k) * step_y) >> 16) * f.stride;
        uint8_t* dst = view + int64_t(k) * view_stride;
        uint32_t position = 0;
        for (int32_t c = 0; c < f.w; c++, position += step_x) dst[c] = src[position >> 16];
    }
}

// The bytes the platform looks for in the page to tell the view is uncovered.
void write_markers(uint8_t* view, int32_t view_stride, int32_t w, int32_t h) {
    uint8_t* row = view + int64_t(h - 2) * view_stride;
    for (int i = 0; i < 8; i++) {
        row[1 + i] = uint8_t(0x13 + i);
        row[w - 10 + i] = uint8_t(0x1F + i);
    }
}

}  // namespace

void R3D_ReduceRatio(int32_t n, int32_t d, int halvings, int32_t* u, int32_t* b) {
    for (int k = 0; k < halvings && n % 2 == 0 && d % 2 == 0; k++) {
        n /= 2;
        d /= 2;
    }
    if (n % 9 == 0 && d % 9 == 0) {
        n /= 9;
        d /= 9;
    } else if (n % 3 == 0 && d % 3 == 0) {
        n /= 3;
        d /= 3;
    }
    if (n % 5 == 0 && d % 5 == 0) {
        n /= 5;
        d /= 5;
    }
    *u = n;
    *b = d;
}

bool R3D_EnhancedFrameValues(int32_t x, int32_t y, int32_t w, int32_t h, int32_t horizon, int32_t centre,
                             EnhancedFrame3D* f) {
    *f = EnhancedFrame3D{};
    const bool advanced = Game_AdvancedScaling != 0;
    const int32_t factor = advanced ? Scaler_ScaleFactor : 1;
    if (factor < 1 || factor > DISPLAY_MAX_FACTOR || Render_Width <= 0 || Render_Height <= 0 ||
        Render_Width > DISPLAY_BASIC_WIDTH || Render_Height > DISPLAY_BASIC_HEIGHT)
        return false;
    f->W = factor * Render_Width;
    f->H = factor * Render_Height;
    f->stride = advanced ? f->W : DISPLAY_BASIC_OVERLAY_PITCH;
    f->row_limit = advanced ? f->H * 5 / 6 : 400;
    if (x < 0 || y < 0 || w <= 0 || h <= 1 || x + w > DISPLAY_PAGE_WIDTH || y + h > DISPLAY_PAGE_HEIGHT ||
        f->stride < f->W)
        return false;
    f->x = x;
    f->y = y;
    f->w = w;
    f->h = h;
    const int32_t W = f->W, H = f->H;
    f->sx = W * x / 360;
    f->sy = H * y / 240;
    f->sw = W - W * (360 - x - w) / 360 - f->sx;
    f->sh = H - H * (240 - y - h) / 240 - f->sy;
    f->hz = H * horizon / 240;
    f->cx = W * centre / 360;
    if (f->sw <= 0 || f->sh <= 0 || f->sh > f->row_limit) return false;
    R3D_ReduceRatio(W, 360, 3, &f->U, &f->B);
    R3D_ReduceRatio(H, 240, 4, &f->V, &f->Bv);
    // What the frame writes must fit its buffers.
    f->buffer_size = advanced && factor >= 3 ? uint32_t(factor * factor) * DISPLAY_ORIGINAL_HALF : DISPLAY_OVERLAY_HALF;
    f->last_row = f->sy + f->sh - 1 + (f->sy + f->sh < H - H / 5 ? 1 : 0);
    f->copy_first = y > 0 ? y - 1 : 0;
    f->copy_rows = h + (y > 0 ? 1 : 0);
    if (f->copy_rows < DISPLAY_OVERLAY_ROWS) f->copy_rows++;
    return int64_t(f->stride) * (f->last_row + 1) <= int64_t(f->buffer_size) &&
           f->copy_first + f->copy_rows <= DISPLAY_OVERLAY_ROWS;
}

void draw_3dscene() {
    const Engine3DMap& m = Engine_3D_map;
    if (!m.target) return;
    const OPM* target = Game_ToHostAs<const OPM>(m.target);
    int32_t x, y;
    const OPM* screen = screen_of(target, &x, &y);
    const int32_t w = int32_t(Engine_3D_params.view_width), h = View_3D.rows;
    EnhancedFrame3D f;
    if (!R3D_EnhancedFrameValues(x, y, w, h, View_3D.horizon_row, View_3D.centre_column, &f)) return;
    _overlay_info_& info = Game_OverlayDraw;
    if (!info.draw_buffer || !info.copy_buffer) return;
    if (!work_arrays(f.stride, f.row_limit)) return;
    info.state = 1;
    info.x = x;
    info.y = y;
    info.width = w;
    info.height = h;
    info.out_x = f.sx;
    info.out_y = f.sy;
    info.out_width = f.sw;
    info.out_height = f.sh;

    Output3D o{};
    uint8_t* origin = info.draw_buffer + int64_t(f.sy) * f.stride + f.sx;
    o.pixels = Game_ToGame(origin);
    o.width = f.sw;
    o.rows = f.sh;
    o.stride = f.stride;
    o.centre_column = f.cx;
    o.horizon_row = f.hz;
    o.left = -f.cx;
    o.right = f.sw - 1 - f.cx;
    o.top = -f.hz;
    o.bottom = f.sh - 1 - f.hz;
    o.col_mul = int64_t(int32_t(Engine_3D_params.proj_x)) * f.U;
    o.col_div = f.B;
    o.row_mul = int64_t(int32_t(Engine_3D_params.proj_y)) * f.V;
    o.row_div = f.Bv;
    o.screen_w = f.W;
    o.screen_h = f.H;
    o.wide = 1;
    o.edge_rows = g_rows_capacity;
    o.left_edges = reinterpret_cast<int32_t*>(g_rows);
    o.right_edges = o.left_edges + g_rows_capacity;
    o.left_records = reinterpret_cast<EdgeRecord*>(g_rows);
    o.right_records = o.left_records + g_rows_capacity;
    o.columns = g_columns;
    o.columns_capacity = g_columns_capacity;

    R3D_PrepareFrame();
    R3D_enhanced_output = &o;
    R3D_RenderScene();
    R3D_enhanced_output = nullptr;

    extend_borders(info.draw_buffer, f);
    uint8_t* view = Game_ToHostAs<uint8_t>(Engine_3D_params.target_pixels);
    copy_into_view(origin, f, view, View_3D.row_length);
    write_markers(view, View_3D.row_length, w, h);
    // Whole screen rows, as far as the screen has them.
    const int32_t screen_rows = screen->height, line = screen->bytes_per_line;
    const uint8_t* screen_pixels = Game_ToHostAs<const uint8_t>(screen->data);
    const size_t row_bytes = size_t(line < DISPLAY_PAGE_WIDTH ? line : DISPLAY_PAGE_WIDTH);
    for (int32_t r = f.copy_first; r < f.copy_first + f.copy_rows && r < screen_rows; r++)
        std::memcpy(info.copy_buffer + int64_t(r) * DISPLAY_PAGE_WIDTH, screen_pixels + int64_t(r) * line, row_bytes);
}
