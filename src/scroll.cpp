// Scroll buffers: creation, redraw of the incoming tiles, view maps and copies,
// world-to-buffer positions and masked puts.
#include "src/scroll.h"

#include <algorithm>
#include <cstdlib>

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/gfx_put.h"
#include "src/memory_setup.h"
#include "zk/mem.h"

uint16_t SCROLL_view_map_count = 0;

namespace {

ScrollBuffer* record(uint32_t scroll) {
    return static_cast<ScrollBuffer*>(Game_ToHostChecked(scroll, sizeof(ScrollBuffer)));
}

uint32_t buffer_map(uint32_t scroll) { return scroll + offsetof(ScrollBuffer, buffer_map); }
uint32_t view_map(uint32_t scroll, int i) {
    return scroll + offsetof(ScrollBuffer, view_maps) + uint32_t(i) * sizeof(OPM);
}

int32_t buffer_width(const ScrollBuffer* sb) { return uint16_t(sb->tile_width * sb->columns); }
int32_t buffer_height(const ScrollBuffer* sb) { return uint16_t(sb->tile_height * sb->rows); }

// A buffer whose create failed (or that was destroyed) has no pixels to draw.
bool has_pixels(const ScrollBuffer* sb) {
    return sb->handle != 0 && (sb->buffer_map.flags & OPM_FLAG_VALID);
}

void delete_view_maps(ScrollBuffer* sb, uint32_t scroll) {
    for (int i = 0; i < 4; i++)
        if (sb->view_maps[i].flags & OPM_FLAG_VALID) OPM_Del(view_map(scroll, i));
}

// Calls the callback for one cell when its world tile reaches into the world.
// A world that is not a whole number of tiles wide (or high) ends in a part
// tile, which the view shows as well: it is drawn like the others, or the
// view would show whatever the buffer held there before.
void draw_tile(uint32_t scroll, const ScrollBuffer* sb, ScrollDrawTile* fn, int32_t bx, int32_t by,
               int64_t column, int64_t row) {
    const int64_t world_columns = (int64_t(sb->world_width) + sb->tile_width - 1) / sb->tile_width;
    const int64_t world_rows = (int64_t(sb->world_height) + sb->tile_height - 1) / sb->tile_height;
    if (column < 0 || row < 0 || column >= world_columns || row >= world_rows) return;
    fn(scroll, uint32_t(bx), uint32_t(by), uint32_t(column), uint32_t(row));
}

// Brings v into 0 .. m - 1.
int32_t wrap(int32_t v, int32_t m) {
    v %= m;
    return v < 0 ? v + m : v;
}

// Splits the view rectangle where it wraps in the buffer, horizontally first,
// and hands each rectangle (view x, view y, buffer x, buffer y, width, height)
// to fn: from the origin to the buffer's edges, then below it, right of it,
// and right and below.
template <class Fn>
void split_view(const ScrollBuffer* sb, int32_t vx, int32_t vy, int32_t bx, int32_t by, int32_t w,
                int32_t h, Fn&& fn) {
    const int32_t W = buffer_width(sb), H = buffer_height(sb);
    if (bx + w > W) {
        const int32_t w1 = W - bx;
        split_view(sb, vx, vy, bx, by, w1, h, fn);
        vx += w1;
        w -= w1;
        bx = 0;
    }
    if (by + h > H) {
        const int32_t h1 = H - by;
        split_view(sb, vx, vy, bx, by, w, h1, fn);
        vy += h1;
        h -= h1;
        by = 0;
    }
    if (w > 0 && h > 0) fn(vx, vy, bx, by, w, h);
}

void set_clip(OPM* map, int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
    map->clip_x = int16_t(x0);
    map->clip_width = int16_t(x1 - x0);
    map->clip_y = int16_t(y0);
    map->clip_height = int16_t(y1 - y0);
}

}  // namespace

void SCROLL_Create(uint32_t scroll, int32_t x, int32_t y) {
    ScrollBuffer* sb = record(scroll);
    if (!sb || !sb->tile_width || !sb->tile_height) return;
    sb->columns = uint16_t((sb->view_width + sb->tile_width - 1) / sb->tile_width + 1);
    sb->rows = uint16_t((sb->view_height + sb->tile_height - 1) / sb->tile_height + 1);
    const int32_t W = buffer_width(sb), H = buffer_height(sb);

    // The pixel memory; a failed allocation must not leave the map over
    // anything (OPM_New with no data would take its own memory instead).
    sb->buffer_map.flags = 0;
    sb->handle = MEM_Allocate(uint32_t(W) * uint32_t(H), buffer_map(scroll), Game_ToGame(&OPM_file_type));
    if (sb->handle) {
        const uint32_t pixels = MEM_ClaimPointer(sb->handle);
        const int made = pixels && OPM_New(W, H, 1, buffer_map(scroll), pixels);
        MEM_ReleasePointer(sb->handle);
        if (!made) {
            sb->buffer_map.flags = 0;
            MEM_FreeMemory(sb->handle);
            sb->handle = 0;
        }
    }
    delete_view_maps(sb, scroll);
    SCROLL_view_map_count = 0;

    // Unsigned comparisons: a negative position also gives the maximum.
    const uint32_t max_x = sb->world_width - sb->view_width;
    const uint32_t max_y = sb->world_height - sb->view_height;
    sb->view_x = int32_t(uint32_t(x) >= max_x ? max_x : uint32_t(x));
    sb->view_y = int32_t(uint32_t(y) >= max_y ? max_y : uint32_t(y));
    sb->tile_offset_x = uint16_t(wrap(sb->view_x, sb->tile_width));
    sb->tile_offset_y = uint16_t(wrap(sb->view_y, sb->tile_height));
    sb->tile_move_x = sb->tile_move_y = 0;
    SCROLL_DrawAllTiles(scroll);
}

void SCROLL_Destroy(uint32_t scroll) {
    ScrollBuffer* sb = record(scroll);
    if (!sb) return;
    delete_view_maps(sb, scroll);
    OPM_Del(buffer_map(scroll));
    if (sb->handle) MEM_FreeMemory(sb->handle);
    sb->handle = 0;
}

void SCROLL_DrawAllTiles(uint32_t scroll) {
    ScrollBuffer* sb = record(scroll);
    if (!sb) return;
    sb->origin_x = sb->tile_offset_x;
    sb->origin_y = sb->tile_offset_y;
    ScrollDrawTile* fn = Game_RoutinePtr<ScrollDrawTile>(sb->draw_tile);
    if (!fn || !has_pixels(sb)) return;
    const int32_t W = buffer_width(sb), H = buffer_height(sb);
    const int64_t first_column = sb->view_x / sb->tile_width;
    const int64_t first_row = sb->view_y / sb->tile_height;
    for (int32_t j = 0; j < sb->rows && j * sb->tile_height < H; j++)
        for (int32_t i = 0; i < sb->columns && i * sb->tile_width < W; i++)
            draw_tile(scroll, sb, fn, i * sb->tile_width, j * sb->tile_height, first_column + i,
                      first_row + j);
}

void SCROLL_DrawTileRect(uint32_t scroll, uint16_t c0, uint16_t r0, uint16_t nc, uint16_t nr) {
    ScrollBuffer* sb = record(scroll);
    if (!sb || nc == 0 || nr == 0) return;
    ScrollDrawTile* fn = Game_RoutinePtr<ScrollDrawTile>(sb->draw_tile);
    if (!fn || !has_pixels(sb)) return;
    const int32_t W = buffer_width(sb), H = buffer_height(sb);
    const int32_t tw = sb->tile_width, th = sb->tile_height;
    const int64_t column0 = sb->view_x / tw + c0;
    const int64_t row0 = sb->view_y / th + r0;
    int32_t bx = tw * (c0 + sb->origin_x / tw);
    while (bx >= W) bx -= W;
    int32_t y = th * (sb->origin_y / th + r0);
    while (y >= H) y -= H;
    for (int32_t j = 0; j < nr; j++) {
        int32_t x = bx;
        for (int32_t i = 0; i < nc; i++) {
            draw_tile(scroll, sb, fn, x, y, column0 + i, row0 + j);
            x += tw;
            if (x >= W) x -= W;
        }
        y += th;
        if (y >= H) y -= H;
    }
}

void SCROLL_ScrollTo(uint32_t scroll, int32_t x, int32_t y) {
    ScrollBuffer* sb = record(scroll);
    if (!sb || !sb->tile_width || !sb->tile_height) return;
    // Limited to the world; a world narrower than the view wins over 0.
    const int64_t max_x = int64_t(sb->world_width) - sb->view_width;
    const int64_t max_y = int64_t(sb->world_height) - sb->view_height;
    const int32_t nx = int32_t(std::min<int64_t>(std::max<int64_t>(x, 0), max_x));
    const int32_t ny = int32_t(std::min<int64_t>(std::max<int64_t>(y, 0), max_y));
    const int16_t dx = int16_t(nx - sb->view_x), dy = int16_t(ny - sb->view_y);
    sb->view_x = nx;
    sb->view_y = ny;
    if (dx == 0 && dy == 0) {
        sb->tile_move_x = sb->tile_move_y = 0;
        return;
    }
    const int32_t tw = sb->tile_width, th = sb->tile_height;
    const int16_t px = int16_t(sb->tile_offset_x + dx), py = int16_t(sb->tile_offset_y + dy);
    // A move to the left that ends on a tile boundary counts one tile.
    auto tiles = [](int16_t d, int32_t p, int32_t size) -> int32_t {
        if (d > 0) return p / size;
        if (d < 0) return -((size - p) / size);
        return 0;
    };
    int32_t tx = tiles(dx, px, tw), ty = tiles(dy, py, th);
    sb->tile_offset_x = uint16_t(wrap(px, tw));
    sb->tile_offset_y = uint16_t(wrap(py, th));
    sb->tile_move_x = int16_t(tx);
    sb->tile_move_y = int16_t(ty);
    sb->origin_x = uint16_t(wrap(sb->origin_x + dx, buffer_width(sb)));
    sb->origin_y = uint16_t(wrap(sb->origin_y + dy, buffer_height(sb)));

    const int32_t columns = sb->columns, rows = sb->rows;
    if (std::abs(tx) >= columns || std::abs(ty) >= rows) {
        SCROLL_DrawAllTiles(scroll);
        return;
    }
    const int sx = (tx > 0) - (tx < 0), sy = (ty > 0) - (ty < 0);
    tx = std::abs(tx);
    ty = std::abs(ty);
    // The band of rows that came in, then the strip of columns beside it.
    if (sy < 0) SCROLL_DrawTileRect(scroll, 0, 0, uint16_t(columns), uint16_t(ty));
    if (sy > 0) SCROLL_DrawTileRect(scroll, 0, uint16_t(rows - ty), uint16_t(columns), uint16_t(ty));
    const uint16_t strip_row = uint16_t(sy < 0 ? ty : 0);
    const uint16_t strip_rows = uint16_t(rows - ty);
    if (sx < 0) SCROLL_DrawTileRect(scroll, 0, strip_row, uint16_t(tx), strip_rows);
    if (sx > 0) SCROLL_DrawTileRect(scroll, uint16_t(columns - tx), strip_row, uint16_t(tx), strip_rows);
}

void SCROLL_SetViewOPMs(uint32_t scroll, int32_t x, int32_t y) {
    ScrollBuffer* sb = record(scroll);
    if (!sb) return;
    delete_view_maps(sb, scroll);
    SCROLL_view_map_count = 0;
    if (!has_pixels(sb)) return;
    split_view(sb, x, y, sb->origin_x, sb->origin_y, sb->view_width, sb->view_height,
               [&](int32_t vx, int32_t vy, int32_t bx, int32_t by, int32_t w, int32_t h) {
                   if (SCROLL_view_map_count >= 4) return;
                   const uint32_t map = view_map(scroll, SCROLL_view_map_count);
                   OPM_CreateVirtualOPM(buffer_map(scroll), map, vx, vy, w, h);
                   OPM_SetVirtualClipStart(map, bx, by);
                   SCROLL_view_map_count++;
               });
}

void SCROLL_CopyView(uint32_t scroll, uint32_t target, int32_t x, int32_t y) {
    ScrollBuffer* sb = record(scroll);
    if (!sb || !has_pixels(sb)) return;
    split_view(sb, x, y, sb->origin_x, sb->origin_y, sb->view_width, sb->view_height,
               [&](int32_t tx, int32_t ty, int32_t bx, int32_t by, int32_t w, int32_t h) {
                   OPM_CopyOPMOPM(buffer_map(scroll), target, bx, by, w, h, tx, ty);
               });
    if (OPM* t = OPM_Record(target)) t->flags |= OPM_FLAG_CHANGED;
}

void SCROLL_WorldToBuffer(uint32_t scroll, uint32_t x_address, uint32_t y_address) {
    ScrollBuffer* sb = record(scroll);
    int32_t* px = static_cast<int32_t*>(Game_ToHostChecked(x_address, 4));
    int32_t* py = static_cast<int32_t*>(Game_ToHostChecked(y_address, 4));
    if (!sb || !px || !py) return;
    const int32_t W = buffer_width(sb), H = buffer_height(sb);
    const int64_t rx = int64_t(*px) - sb->view_x, ry = int64_t(*py) - sb->view_y;
    if (!(-sb->tile_width < rx && rx < W - sb->tile_width && -sb->tile_height < ry &&
          ry < H - sb->tile_height)) {
        *px = *py = -32768;
        return;
    }
    int32_t bx = int32_t(rx) + sb->origin_x, by = int32_t(ry) + sb->origin_y;
    if (bx >= W) bx -= W;
    if (by >= H) by -= H;
    *px = bx;
    *py = by;
}

void SCROLL_PutMaskedBlock(uint32_t scroll, int32_t x, int32_t y, uint16_t width, uint16_t height,
                           uint32_t pixels) {
    ScrollBuffer* sb = record(scroll);
    if (!sb || !has_pixels(sb)) return;
    const int32_t W = buffer_width(sb), H = buffer_height(sb);
    const int32_t tw = sb->tile_width, th = sb->tile_height;
    const int64_t rx = int64_t(x) - sb->view_x, ry = int64_t(y) - sb->view_y;
    if (!(-int64_t(width) < rx && rx < W - tw && -int64_t(height) < ry && ry < H - th)) return;
    const int16_t bx = int16_t(sb->origin_x + rx), by = int16_t(sb->origin_y + ry);
    const int32_t ox = sb->origin_x, oy = sb->origin_y;
    const uint32_t map = buffer_map(scroll);
    OPM* m = &sb->buffer_map;
    // Each put sees only the buffer area where its copy of the view lies.
    auto put = [&](int32_t at_x, int32_t at_y, int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
        set_clip(m, x0, x1, y0, y1);
        GFX_PutMaskedBlock(map, at_x, at_y, width, height, pixels);
    };
    // Each put sees only the part of the view that lies in the buffer
    // without wrapping, then the part that wrapped to the left or top edge:
    // nothing outside the view, whose rest may come into sight later
    // without being drawn again.
    const int32_t vw = sb->view_width, vh = sb->view_height;
    for (int wy = 0; wy < 2; wy++)
        for (int wx = 0; wx < 2; wx++) {
            const int32_t x0 = wx ? 0 : ox, x1 = wx ? ox + vw - W : std::min(W, ox + vw);
            const int32_t y0 = wy ? 0 : oy, y1 = wy ? oy + vh - H : std::min(H, oy + vh);
            if (x1 > x0 && y1 > y0) put(wx ? bx - W : bx, wy ? by - H : by, x0, x1, y0, y1);
        }
    set_clip(m, 0, W, 0, H);
}
