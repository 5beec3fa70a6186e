// OPM pixel maps: creation, virtual maps, clipped pixels, lines, boxes and
// rectangle copies.
#include "zk/opm.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/gamemem.h"
#include "zk/basemem.h"
#include "zk/error.h"
#include "zk/gfx_rows.h"

namespace {

const char kModuleName[] = "ZKOPM Library";
// The trailing blank belongs to the message: the printer adds the numbers after it.
const char kNoMemoryMessage[] = "OPM_New: Cannot Allocate Mem for PixelMap width,height ";

// Longest chain of virtual maps followed to find the pixel memory; a longer
// one (or a loop) is treated as damaged.
constexpr int kMaxBaseChain = 16;

void push_no_memory(int32_t width, int32_t height) {
    OpmErrorData data{Game_ToGame(kNoMemoryMessage), width, height};
    ERROR_PushError(OPM_FormatError, kModuleName, sizeof(data), &data);
}

// Byte range [lo, hi) of the pixel memory that map draws into: that of the
// plain map at the end of its chain of bases. False when the map may not be
// drawn into.
bool pixel_extent(const OPM* map, uint64_t* lo, uint64_t* hi) {
    const OPM* m = map;
    for (int i = 0; i < kMaxBaseChain && m; i++) {
        if (!(m->flags & OPM_FLAG_VALID)) return false;
        if (!(m->flags & OPM_FLAG_VIRTUAL)) {
            if (m->data == 0 || m->size == 0) return false;
            *lo = m->data;
            *hi = uint64_t(m->data) + m->size;
            return true;
        }
        m = OPM_Record(m->base);
    }
    return false;
}

void mark_changed(OPM* map) { map->flags = map->flags | OPM_FLAG_CHANGED; }

// Clip rectangle as exclusive bounds.
struct Clip {
    int64_t left, top, right, bottom;
};
Clip clip_of(const OPM* m) {
    return {m->clip_x, m->clip_y, int64_t(m->clip_x) + m->clip_width,
            int64_t(m->clip_y) + m->clip_height};
}

// A rectangle after clipping, in clip coordinates, and whether its sides were cut.
struct ClippedRect {
    int64_t x, y, w, h;
    bool cut_left, cut_top, cut_right, cut_bottom;
};

// Clips the run [start, start + n) to [lo, hi); false when nothing is left.
bool clip_span(int64_t& start, int64_t& n, int64_t lo, int64_t hi) {
    if (start < lo) {
        n += start - lo;
        start = lo;
    }
    if (start + n > hi) n = hi - start;
    return n >= 1;
}

// The clipping of OPM_FillBox and OPM_Box; false when nothing is visible.
bool clip_rect(const OPM* m, int32_t x, int32_t y, int32_t width, int32_t height, ClippedRect* r) {
    if (width < 1 || height < 1) return false;
    const Clip c = clip_of(m);
    ClippedRect v{int64_t(x) + m->x_offset, int64_t(y) + m->y_offset, width, height,
                  false, false, false, false};
    v.cut_left = v.x < c.left;
    v.cut_right = v.x + v.w > c.right;
    v.cut_top = v.y < c.top;
    v.cut_bottom = v.y + v.h > c.bottom;
    if (!clip_span(v.x, v.w, c.left, c.right) || !clip_span(v.y, v.h, c.top, c.bottom)) return false;
    *r = v;
    return true;
}

void fill_rows(uint8_t* p, int64_t width, int64_t height, int64_t line, uint8_t colour) {
    for (int64_t j = 0; j < height; j++, p += line) std::memset(p, colour, size_t(width));
}

}  // namespace

OPM* OPM_Record(uint32_t map) {
    return static_cast<OPM*>(Game_ToHostChecked(map, sizeof(OPM)));
}

uint8_t* OPM_PixelBlock(const OPM* map, int32_t x, int32_t y, int32_t width, int32_t height) {
    if (!map || width < 1 || height < 1) return nullptr;
    uint64_t lo, hi;
    if (!pixel_extent(map, &lo, &hi)) return nullptr;
    const int64_t line = map->bytes_per_line;
    const int64_t first = int64_t(map->data) + x + int64_t(y) * line;
    const int64_t last_row = first + int64_t(height - 1) * line;
    const int64_t from = std::min(first, last_row);
    const int64_t to = std::max(first, last_row) + width;
    if (from < int64_t(lo) || to > int64_t(hi)) return nullptr;
    if (!Game_ToHostChecked(uint32_t(from), uint64_t(to - from))) return nullptr;
    return static_cast<uint8_t*>(Game_ToHost(uint32_t(first)));
}

void OPM_FormatError(char* out, const uint8_t* data, uint32_t space) {
    if (!out || space == 0) return;
    OpmErrorData d;
    std::memcpy(&d, data, sizeof(d));
    const char* message = static_cast<const char*>(Game_ToHostChecked(d.message, 1));
    std::snprintf(out, space, "ERROR!: %s  %ld, %ld", message ? message : "",
                  static_cast<long>(d.width), static_cast<long>(d.height));
}

int OPM_New(int32_t width, int32_t height, int32_t depth, uint32_t map_addr, uint32_t data) {
    OPM* map = OPM_Record(map_addr);
    if (!map) return 0;
    map->flags = 0;
    map->base_x = 0;
    map->base_y = 0;
    const int64_t size = int64_t(width) * depth * height;
    map->size = uint32_t(size);
    // The record keeps sizes and the line length in 16-bit fields: larger maps
    // (or sizes below 1) cannot be described and are refused like a failed
    // allocation.
    const bool fits = width >= 1 && height >= 1 && depth >= 1 && height <= 32767 &&
                      int64_t(width) * depth <= 32767;
    uint32_t flags;
    if (data) {
        if (!fits || !Game_ToHostChecked(data, uint64_t(size))) {
            push_no_memory(width, height);
            return 0;
        }
        map->data = data;
        flags = OPM_FLAG_CHANGED | OPM_FLAG_VALID;
    } else {
        const uint32_t block =
            fits ? BASEMEM_Alloc(uint32_t(size), BASEMEM_KIND_EXTENDED | BASEMEM_FLAG_ZERO) : 0;
        if (!block) {
            push_no_memory(width, height);
            return 0;
        }
        std::memset(Game_ToHost(block), 0, size_t(size));
        map->data = block;
        flags = OPM_FLAG_OWNS_DATA | OPM_FLAG_CHANGED | OPM_FLAG_VALID;
    }
    map->width = int16_t(width);
    map->height = int16_t(height);
    map->depth = int16_t(depth);
    map->clip_width = int16_t(width);
    map->clip_height = int16_t(height);
    map->x_offset = map->y_offset = 0;
    map->clip_x = map->clip_y = 0;
    map->depth2 = int16_t(depth);
    map->bytes_per_line = int16_t(width * depth);
    map->flags = flags;
    return 1;
}

void OPM_Del(uint32_t map_addr) {
    OPM* map = OPM_Record(map_addr);
    if (!map) return;
    if ((map->flags & OPM_FLAG_OWNS_DATA) && !(map->flags & OPM_FLAG_VIRTUAL))
        BASEMEM_Free(map->data);
    map->flags = 0;
}

void OPM_CreateVirtualOPM(uint32_t base_addr, uint32_t map_addr, int32_t x, int32_t y,
                          int32_t width, int32_t height) {
    OPM* base = OPM_Record(base_addr);
    OPM* map = OPM_Record(map_addr);
    if (!base || !map) return;
    map->flags = OPM_FLAG_CHANGED | OPM_FLAG_VALID | OPM_FLAG_VIRTUAL;
    map->base_x = int16_t(x);
    map->base_y = int16_t(y);
    map->width = int16_t(width);
    map->height = int16_t(height);
    map->x_offset = map->y_offset = 0;

    // One axis: the origin offset, the visible size and the first visible
    // column (row) in the base.
    auto place = [](int64_t pos, int64_t size, int64_t clip_pos, int64_t clip_size,
                    int16_t* offset, int64_t* visible, int64_t* start) {
        if (pos < clip_pos) {
            *offset = int16_t(pos - clip_pos);
            size = std::max<int64_t>(size - (clip_pos - pos), 0);
            pos = clip_pos;
        }
        const int64_t end = clip_pos + clip_size;
        if (pos + size <= end) {
            *visible = size;
            *start = pos;
        } else {
            *visible = pos > end ? 0 : end - pos;
            *start = pos > end ? end : pos;
        }
    };
    int64_t vis_w, vis_h, col, row;
    int16_t xo = 0, yo = 0;
    place(x, width, base->clip_x, base->clip_width, &xo, &vis_w, &col);
    place(y, height, base->clip_y, base->clip_height, &yo, &vis_h, &row);
    map->x_offset = xo;
    map->y_offset = yo;
    map->base = base_addr;
    map->depth = base->depth;
    map->depth2 = base->depth;
    map->bytes_per_line = base->bytes_per_line;
    map->clip_x = map->clip_y = 0;
    map->clip_width = int16_t(vis_w);
    map->clip_height = int16_t(vis_h);
    map->data = uint32_t(int64_t(base->data) + col + row * base->bytes_per_line);
}

void OPM_SetVirtualClipStart(uint32_t map_addr, int32_t x, int32_t y) {
    OPM* map = OPM_Record(map_addr);
    if (!map || !(map->flags & OPM_FLAG_VIRTUAL)) return;
    const OPM* base = OPM_Record(map->base);
    if (!base) return;
    const int64_t cx = std::max(x, 0), cy = std::max(y, 0);
    // The data address moves to the first visible base pixel, which is where
    // the screen copy starts reading the map. Drawing adds the clip position
    // to the data address as well, so the clip rectangle starts at (0, 0):
    // with (cx, cy) there the start would count twice and a drawing would
    // land cx columns and cy rows away from the pixels the map shows, past
    // the base's row ends.
    map->clip_x = 0;
    map->clip_y = 0;
    // A start far outside the base gives an empty area, never a size that
    // wraps around the 16-bit field.
    auto visible = [](int64_t v) { return int16_t(std::clamp<int64_t>(v, 0, 32767)); };
    map->clip_width = visible(int64_t(x) + map->width < base->width
                                  ? int64_t(map->width) + std::min(x, 0)
                                  : base->width - cx);
    map->clip_height = visible(int64_t(y) + map->height < base->height
                                   ? int64_t(map->height) + std::min(y, 0)
                                   : base->height - cy);
    map->data = uint32_t(int64_t(base->data) + cx + cy * map->bytes_per_line);
}

void OPM_SetPixel(uint32_t map_addr, int32_t x, int32_t y, uint32_t colour) {
    OPM* map = OPM_Record(map_addr);
    if (!map) return;
    const Clip c = clip_of(map);
    const int64_t X = int64_t(x) + map->x_offset, Y = int64_t(y) + map->y_offset;
    if (X < c.left || X >= c.right || Y < c.top || Y >= c.bottom) return;
    uint8_t* p = OPM_PixelBlock(map, int32_t(X), int32_t(Y), 1, 1);
    if (!p) return;
    *p = uint8_t(colour);
    mark_changed(map);
}

void OPM_HorLine(uint32_t map_addr, int32_t x, int32_t y, int32_t length, uint32_t colour) {
    OPM* map = OPM_Record(map_addr);
    if (!map || length < 1) return;
    const Clip c = clip_of(map);
    const int64_t Y = int64_t(y) + map->y_offset;
    if (Y < c.top || Y >= c.bottom) return;
    int64_t X = int64_t(x) + map->x_offset, n = length;
    if (!clip_span(X, n, c.left, c.right)) return;
    uint8_t* p = OPM_PixelBlock(map, int32_t(X), int32_t(Y), int32_t(n), 1);
    if (!p) return;
    std::memset(p, uint8_t(colour), size_t(n));
    mark_changed(map);
}

void OPM_VerLine(uint32_t map_addr, int32_t x, int32_t y, int32_t length, uint32_t colour) {
    OPM* map = OPM_Record(map_addr);
    if (!map || length < 1) return;
    const Clip c = clip_of(map);
    const int64_t X = int64_t(x) + map->x_offset;
    if (X < c.left || X >= c.right) return;
    int64_t Y = int64_t(y) + map->y_offset, n = length;
    if (!clip_span(Y, n, c.top, c.bottom)) return;
    uint8_t* p = OPM_PixelBlock(map, int32_t(X), int32_t(Y), 1, int32_t(n));
    if (!p) return;
    fill_rows(p, 1, n, map->bytes_per_line, uint8_t(colour));
    mark_changed(map);
}

void OPM_Box(uint32_t map_addr, int32_t x, int32_t y, int32_t width, int32_t height,
             uint32_t colour) {
    OPM* map = OPM_Record(map_addr);
    ClippedRect r;
    if (!map || !clip_rect(map, x, y, width, height, &r)) return;
    uint8_t* p = OPM_PixelBlock(map, int32_t(r.x), int32_t(r.y), int32_t(r.w), int32_t(r.h));
    if (!p) return;
    const int64_t line = map->bytes_per_line;
    const uint8_t k = uint8_t(colour);
    // An edge is drawn only when the clipping did not cut it away; the
    // remaining edges run over the visible part only.
    if (!r.cut_left) fill_rows(p, 1, r.h, line, k);
    if (!r.cut_right) fill_rows(p + (r.w - 1), 1, r.h, line, k);
    if (!r.cut_top) std::memset(p, k, size_t(r.w));
    if (!r.cut_bottom) std::memset(p + (r.h - 1) * line, k, size_t(r.w));
    mark_changed(map);
}

void OPM_FillBox(uint32_t map_addr, int32_t x, int32_t y, int32_t width, int32_t height,
                 uint32_t colour) {
    OPM* map = OPM_Record(map_addr);
    ClippedRect r;
    if (!map || !clip_rect(map, x, y, width, height, &r)) return;
    uint8_t* p = OPM_PixelBlock(map, int32_t(r.x), int32_t(r.y), int32_t(r.w), int32_t(r.h));
    if (!p) return;
    fill_rows(p, r.w, r.h, map->bytes_per_line, uint8_t(colour));
    mark_changed(map);
}

void OPM_CopyOPMOPM(uint32_t source_addr, uint32_t target_addr, int32_t sx, int32_t sy,
                    int32_t width, int32_t height, int32_t tx, int32_t ty) {
    const OPM* src = OPM_Record(source_addr);
    OPM* dst = OPM_Record(target_addr);
    if (!src || !dst || width < 1 || height < 1) return;
    const Clip sc = clip_of(src), tc = clip_of(dst);
    int64_t W = width, H = height;

    // Source clip: left and top cuts move the target position with them.
    int64_t SX = int64_t(sx) + src->x_offset, SY = int64_t(sy) + src->y_offset;
    const int64_t SX0 = SX, SY0 = SY;
    if (!clip_span(SX, W, sc.left, sc.right) || !clip_span(SY, H, sc.top, sc.bottom)) return;
    const int64_t L = SX - SX0, T = SY - SY0;

    // Target clip: its left and top cuts move the source start.
    int64_t TX = int64_t(tx) + dst->x_offset + L, TY = int64_t(ty) + dst->y_offset + T;
    const int64_t TX0 = TX, TY0 = TY;
    if (!clip_span(TX, W, tc.left, tc.right) || !clip_span(TY, H, tc.top, tc.bottom)) return;
    const int64_t L2 = TX - TX0, T2 = TY - TY0;

    const uint8_t* s = OPM_PixelBlock(src, int32_t(SX + L2), int32_t(SY + T2), int32_t(W),
                                      int32_t(H));
    uint8_t* t = OPM_PixelBlock(dst, int32_t(TX), int32_t(TY), int32_t(W), int32_t(H));
    if (!s || !t) return;
    const int32_t s_skip = int32_t(src->bytes_per_line - W);
    const int32_t t_skip = int32_t(dst->bytes_per_line - W);
    if (src->flags & OPM_FLAG_TRANSPARENT)
        GFX_CopyRowsMaskedRaw(s, t, int32_t(W), int32_t(H), s_skip, t_skip,
                              uint8_t(src->key_colour));
    else
        GFX_CopyRowsRaw(s, t, int32_t(W), int32_t(H), s_skip, t_skip);
    mark_changed(dst);
}
