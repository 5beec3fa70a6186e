// Zoomed sprite blitter.
#include "zk/zoom.h"

#include <algorithm>

#include "platform/gamemem.h"
#include "zk/opm.h"

// Draws a sprite of one byte per pixel at a chosen target size, skipping source pixels of value 0.
// The clip rectangle is shared by all calls and has inclusive edges; it starts out empty, so
// nothing is drawn until it is set. A draw call cuts the target size to the clip, derives
// fixed-point starts and steps, checks the memory it will touch, and then runs one loop with a
// pixel operation chosen by mode.
int32_t GFX_ZoomClipLeft = 0;
int32_t GFX_ZoomClipTop = 0;
int32_t GFX_ZoomClipRight = -1;
int32_t GFX_ZoomClipBottom = -1;

void GFX_SetZoomClip(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    GFX_ZoomClipLeft = left;
    GFX_ZoomClipTop = top;
    GFX_ZoomClipRight = right;
    GFX_ZoomClipBottom = bottom;
}

// Turns position and size into inclusive edges: x 10 with width 100 gives a right edge of 109. If
// the address yields no record, the previous clip stays in force.
void GFX_SetZoomClipFromOPM(uint32_t map_addr) {
    const OPM* map = OPM_Record(map_addr);
    if (!map) return;
    GFX_SetZoomClip(map->clip_x, map->clip_y, map->clip_x + map->clip_width - 1,
                    map->clip_y + map->clip_height - 1);
}

namespace {

// Host pointer to the bytes of rows first_row .. last_row (rows line bytes
// apart) and columns 0 .. width - 1 from addr, when they lie in the game
// memory; else null. The pointer is that of addr itself.
const uint8_t* checked_area(uint32_t addr, int64_t line, int64_t rows, int64_t width) {
    // With a negative line the last row lies below addr: three rows at -320 span from addr - 640
    // to addr + width. The sums are made in 64 bits so that they cannot wrap.
    const int64_t last_row = (rows - 1) * line;
    const int64_t from = int64_t(addr) + std::min<int64_t>(0, last_row);
    const int64_t to = int64_t(addr) + std::max<int64_t>(0, last_row) + width;
    if (from <= 0 || to > int64_t(GAME_MEMORY_SIZE)) return nullptr;
    if (!Game_ToHostChecked(uint32_t(from), uint64_t(to - from))) return nullptr;
    return static_cast<const uint8_t*>(Game_ToHost(addr));
}

struct Walk {
    const uint8_t* source;  // first pixel of the sprite
    int64_t source_line;
    uint8_t* target;        // first visible target pixel
    int64_t target_line;
    int32_t dw, dh;
    // Positions in 16.16 fixed point, whose upper 16 bits pick the column or row. Each start lies
    // one step before the first sample.
    uint32_t h_start, h_step, v_start, v_step;
};

// Checks no bounds itself; the caller must have shown that the last sample and the last target
// pixel are in range.
template <class Op>
void walk(const Walk& w, Op op) {
    uint32_t v = w.v_start;
    uint8_t* t = w.target;
    for (int32_t j = 0; j < w.dh; j++, t += w.target_line) {
        v += w.v_step;
        const uint8_t* row = w.source + int64_t(v >> 16) * w.source_line;
        uint32_t h = w.h_start;
        int32_t i = 0;
        // Four target pixels per step, then the remaining 0 to 3.
        for (; i + 4 <= w.dw; i += 4) {
            // All four source pixels are read before the first is written, which affects the
            // result where sprite and target overlap.
            const uint8_t s0 = row[(h + w.h_step) >> 16];
            const uint8_t s1 = row[(h + 2 * w.h_step) >> 16];
            const uint8_t s2 = row[(h + 3 * w.h_step) >> 16];
            h += 4 * w.h_step;
            const uint8_t s3 = row[h >> 16];
            if (s0) t[i] = op(s0, t[i]);
            if (s1) t[i + 1] = op(s1, t[i + 1]);
            if (s2) t[i + 2] = op(s2, t[i + 2]);
            if (s3) t[i + 3] = op(s3, t[i + 3]);
        }
        for (; i < w.dw; i++) {
            h += w.h_step;
            const uint8_t s = row[h >> 16];
            if (s) t[i] = op(s, t[i]);
        }
    }
}

}  // namespace

void GFX_DrawZoomedSprite(int32_t x, int32_t y, uint32_t target, uint32_t source,
                          int32_t source_line, int32_t source_width, int32_t source_height,
                          int32_t target_line, int32_t target_width, int32_t target_height,
                          uint32_t colour_or_table, int32_t mode) {
    if (target_width < 1 || target_height < 1 || source_width < 1 || source_height < 1 ||
        source_width > 32767 || source_height > 32767)
        return;
    const int64_t left = GFX_ZoomClipLeft, top = GFX_ZoomClipTop;
    const int64_t right = GFX_ZoomClipRight, bottom = GFX_ZoomClipBottom;
    const int64_t W0 = int64_t(source_width) << 16, H0 = int64_t(source_height) << 16;
    int64_t dw = target_width, dh = target_height, W = W0, H = H0;
    int64_t X = x, Y = y;
    // Without a left cut the start is the source width read as a fraction.
    int64_t h_start = source_width, v_start = 0;

    // The cut is scaled with the full sizes, so clipping does not alter the zoom. With 2 of 8
    // target columns hidden and a source width of 16, sampling starts from column 4 and 12 columns
    // remain.
    if (X < left) {
        const int64_t d = left - X;
        dw -= d;
        if (dw < 1) return;
        const int64_t cut = d * W0 / target_width;
        W -= cut;
        h_start = cut;
        X = left;
    }
    if (X + dw > right + 1) {
        const int64_t over = X + dw - right - 1;
        dw -= over;
        if (dw <= 0) return;
        W -= over * W0 / target_width;
    }
    if (Y < top) {
        const int64_t d = top - Y;
        dh -= d;
        if (dh < 1) return;
        const int64_t cut = d * H0 / target_height;
        H -= cut;
        v_start = cut;
        Y = top;
    }
    if (Y + dh > bottom + 1) {
        const int64_t over = Y + dh - bottom - 1;
        dh -= over;
        if (dh <= 0) return;
        H -= over * H0 / target_height;
    }

    // Dividing by one more than the count keeps the samples off both edges. Without clipping, a
    // source width of 8 drawn 4 wide gives a step of 104857 and reads columns 1, 3, 4 and 6.
    const int64_t h_step = W / (dw + 1), v_step = H / (dh + 1);
    // The last samples stay inside the sprite for every size the game uses;
    // anything else is refused rather than read beyond the sprite.
    const int64_t last_col = (h_start + dw * h_step) >> 16;
    const int64_t last_row = (v_start + dh * v_step) >> 16;
    if (h_step < 0 || v_step < 0 || last_col >= source_width || last_row >= source_height)
        return;

    // Only the rows and columns that will really be sampled have to lie in game memory.
    const uint8_t* src = checked_area(source, source_line, last_row + 1, last_col + 1);
    const int64_t t_first = int64_t(target) + Y * target_line + X;
    // Tested in 64 bits before the address is narrowed for the second check.
    if (!src || t_first <= 0 || t_first >= int64_t(GAME_MEMORY_SIZE)) return;
    uint8_t* dst = const_cast<uint8_t*>(checked_area(uint32_t(t_first), target_line, dh, dw));
    if (!dst) return;

    // Narrowing loses nothing: the source size limit and the check of the last samples keep the
    // positions below 32768 << 16.
    const Walk w{src,
                 source_line,
                 dst,
                 target_line,
                 int32_t(dw),
                 int32_t(dh),
                 uint32_t(h_start),
                 uint32_t(h_step),
                 uint32_t(v_start),
                 uint32_t(v_step)};
    switch (mode) {
        case 1: {
            const uint8_t colour = uint8_t(colour_or_table);
            walk(w, [colour](uint8_t, uint8_t) { return colour; });
            break;
        }
        case 2:
        case 3: {
            const uint8_t* table = checked_area(colour_or_table, 256, 1, 256);
            if (!table) return;
            // Mode 2 recolours the target under the sprite's shape and ignores the source colour,
            // while mode 3 maps the source colour and ignores the target.
            if (mode == 2)
                walk(w, [table](uint8_t, uint8_t t) { return table[t]; });
            else
                walk(w, [table](uint8_t s, uint8_t) { return table[s]; });
            break;
        }
        case 4: {
            const uint8_t* table = checked_area(colour_or_table, 65536, 1, 65536);
            if (!table) return;
            // The target pixel selects a row of 256 and the source pixel the entry in it: target 2
            // and source 5 read entry 517.
            walk(w, [table](uint8_t s, uint8_t t) { return table[unsigned(t) * 256 + s]; });
            break;
        }
        default:
            // Any other mode copies the source pixel; zeros are still skipped, since walk tests
            // the source before calling the operation.
            walk(w, [](uint8_t s, uint8_t) { return s; });
            break;
    }
}
