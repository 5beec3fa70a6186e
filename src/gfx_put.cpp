// Graphics puts, recolouring, colour search and the callback sorts.
#include "src/gfx_put.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/gamemem.h"
#include "zk/gfx_rows.h"
#include "zk/mem.h"
#include "zk/opm.h"

// Draws rectangular pixel blocks into a map, copies them back out, and looks up the palette index
// nearest to a wanted colour. Most block operations first run the clipping helper, which fills a
// PutArea, then check the source bytes or colour table in game memory, change the visible pixels
// and set the map's changed flag; a failed check ends the call with nothing drawn. The scaled put
// instead sets pixels singly and takes its shades from the colour search. That search reads a
// shared table which has to be built first and is kept sorted by green through the callback sort.
// Exclusion marks count only at the moment the table is built.
ColourSearchEntry GFX_ColourSearchTable[256];
// Number of valid entries at the front of the search table; the entries behind it are stale. While
// it is 0, each search answers index 0.
uint16_t GFX_ColourSearchCount = 0;
// Indexed by palette index; a nonzero byte keeps that colour out of the next table build.
uint8_t GFX_ColourExclusion[256];

namespace {

// The visible part of a put after the clipping rule.
struct PutArea {
    OPM* map;
    uint8_t* target;      // first visible map pixel
    int32_t target_line;  // the map's bytes per line
    uint32_t source_skip; // bytes of the block (or buffer) before its first visible pixel
    int32_t block_width;  // the full width: the distance of the block's rows
    int32_t width, height;
};

// The clipping rule of the put family, in signed 16-bit arithmetic. False
// when nothing is visible or the map may not be drawn into.
bool clip_put(uint32_t map_addr, int32_t x, int32_t y, int32_t width, int32_t height,
              PutArea* a) {
    OPM* m = OPM_Record(map_addr);
    if (!m) return false;
    const int16_t w = int16_t(width), h = int16_t(height);
    if (w < 1 || h < 1) return false;
    // The position is moved by the map's offset before clipping, so the clip fields are compared
    // in the same coordinates as X and Y. The sums wrap at 16 bits.
    int16_t X = int16_t(int16_t(x) + m->x_offset);
    int16_t Y = int16_t(int16_t(y) + m->y_offset);
    const int16_t clip_left = m->clip_x, clip_top = m->clip_y;
    const int16_t clip_right = int16_t(m->clip_x + m->clip_width - 1);
    const int16_t clip_bottom = int16_t(m->clip_y + m->clip_height - 1);
    const int16_t right = int16_t(X + w - 1), bottom = int16_t(Y + h - 1);
    if (right < clip_left || X > clip_right || bottom < clip_top || Y > clip_bottom) return false;

    // Example with the clip area starting at column 0 and row 0: a block 20 wide put at X = -5, Y
    // = -2 has right = 14, so skip = 5 + 2 * 20 = 45 and vis_w = 14 - 0 + 1 = 15.
    uint32_t skip = 0;
    int32_t vis_w = w, vis_h = h;
    if (X < clip_left) {
        skip += uint32_t(clip_left - X);
        X = clip_left;
        vis_w = right - clip_left + 1;
    }
    // Has to follow the left clip: X is then already clip_left, so a block overhanging both sides
    // gets exactly the clip width. The vertical pair below depends on the same order.
    if (right > clip_right) vis_w = clip_right - X + 1;
    if (Y < clip_top) {
        skip += uint32_t(clip_top - Y) * uint32_t(w);
        Y = clip_top;
        vis_h = bottom - clip_top + 1;
    }
    if (bottom > clip_bottom) vis_h = clip_bottom - Y + 1;
    // Only clip fields that disagree with each other can give a visible part
    // larger than the block; such a put is refused rather than read beyond it.
    if (vis_w < 1 || vis_h < 1 || vis_w > w || vis_h > h) return false;

    uint8_t* target = OPM_PixelBlock(m, X, Y, vis_w, vis_h);
    if (!target) return false;
    *a = {m, target, m->bytes_per_line, skip, w, vis_w, vis_h};
    return true;
}

// Host pointer to the visible part of a block (or of GFX_GetBlock's buffer),
// or null when it does not lie in the game memory.
uint8_t* block_pixels(uint32_t block, const PutArea& a) {
    // Computed in 64 bits so that an address plus skip beyond the 32-bit game address range is
    // seen and refused instead of wrapping to a low address.
    const uint64_t start = uint64_t(block) + a.source_skip;
    // The last row counts only up to its last visible pixel. For a visible part of 15 by 3 in a
    // block 20 wide this is 2 * 20 + 15 = 55 bytes, so a block ending right there still passes.
    const uint64_t length = uint64_t(a.height - 1) * uint32_t(a.block_width) + uint32_t(a.width);
    if (block == 0 || start > 0xFFFFFFFFull) return nullptr;
    return static_cast<uint8_t*>(Game_ToHostChecked(uint32_t(start), length));
}

// Demands the full 256 bytes, so that any pixel value can index the table without a further check.
const uint8_t* colour_table(uint32_t table) {
    return static_cast<const uint8_t*>(Game_ToHostChecked(table, 256));
}

void mark_changed(OPM* m) { m->flags = m->flags | OPM_FLAG_CHANGED; }

// Visits every visible pixel: f(source byte, target byte reference).
template <class F>
void for_each_pixel(const PutArea& a, const uint8_t* src, F f) {
    // Source rows advance by the full block width and target rows by the map's line length, while
    // only the visible width is visited. The target byte goes to f by reference, so f may leave it
    // unchanged.
    uint8_t* t = a.target;
    for (int32_t j = 0; j < a.height; j++, src += a.block_width, t += a.target_line)
        for (int32_t i = 0; i < a.width; i++) f(src[i], t[i]);
}

// Turns an entry number and the table's game address, which the sorts hand through as context,
// into a host pointer. Gives null for a negative number, a zero table or an entry outside game
// memory.
ColourSearchEntry* colour_entry(int32_t i, uint32_t table) {
    if (i < 0) return nullptr;
    const uint64_t addr = uint64_t(table) + uint64_t(i) * sizeof(ColourSearchEntry);
    if (table == 0 || addr > 0xFFFFFFFFull) return nullptr;
    return static_cast<ColourSearchEntry*>(Game_ToHostChecked(uint32_t(addr), 4));
}

}  // namespace

// ---- The put family -----------------------------------------------------------

void GFX_PutBlock(uint32_t map, int32_t x, int32_t y, int32_t width, int32_t height,
                  uint32_t source) {
    PutArea a;
    if (!clip_put(map, x, y, width, height, &a)) return;
    const uint8_t* src = block_pixels(source, a);
    if (!src) return;
    // The last two arguments are the gaps from the end of one visible row to the start of the
    // next: with 15 of 20 columns visible the source gap is 5.
    GFX_CopyRowsRaw(src, a.target, a.width, a.height, a.block_width - a.width,
                    a.target_line - a.width);
    mark_changed(a.map);
}

void GFX_PutMaskedBlock(uint32_t map, int32_t x, int32_t y, int32_t width, int32_t height,
                        uint32_t source) {
    PutArea a;
    if (!clip_put(map, x, y, width, height, &a)) return;
    const uint8_t* src = block_pixels(source, a);
    if (!src) return;
    GFX_CopyRowsMaskedRaw(src, a.target, a.width, a.height, a.block_width - a.width,
                          a.target_line - a.width, 0);
    mark_changed(a.map);
}

// The source serves only as a mask: where its byte is nonzero the map gets the one colour,
// elsewhere the map keeps its pixel. Only the low byte of colour counts, so 0x105 draws 5.
void GFX_PutSilhouette(uint32_t map, int32_t x, int32_t y, int32_t width, int32_t height,
                       uint32_t source, uint32_t colour) {
    PutArea a;
    if (!clip_put(map, x, y, width, height, &a)) return;
    const uint8_t* src = block_pixels(source, a);
    if (!src) return;
    const uint8_t k = uint8_t(colour);
    for_each_pixel(a, src, [k](uint8_t s, uint8_t& t) {
        if (s) t = k;
    });
    mark_changed(a.map);
}

void GFX_PutShadowBlock(uint32_t map, int32_t x, int32_t y, int32_t width, int32_t height,
                        uint32_t source, uint32_t table) {
    PutArea a;
    if (!clip_put(map, x, y, width, height, &a)) return;
    const uint8_t* src = block_pixels(source, a);
    const uint8_t* tab = colour_table(table);
    if (!src || !tab) return;
    // The table is indexed by the pixel already in the map, not by the source byte, which only
    // decides whether the pixel changes. Putting the same block twice therefore applies the table
    // twice.
    for_each_pixel(a, src, [tab](uint8_t s, uint8_t& t) {
        if (s) t = tab[t];
    });
    mark_changed(a.map);
}

// Needs no source block: every visible pixel is replaced by its own table entry, colour 0
// included.
void GFX_RecolourBox(uint32_t map, int32_t x, int32_t y, int32_t width, int32_t height,
                     uint32_t table) {
    PutArea a;
    if (!clip_put(map, x, y, width, height, &a)) return;
    const uint8_t* tab = colour_table(table);
    if (!tab) return;
    uint8_t* t = a.target;
    for (int32_t j = 0; j < a.height; j++, t += a.target_line)
        for (int32_t i = 0; i < a.width; i++) t[i] = tab[t[i]];
    mark_changed(a.map);
}

// Runs the put backwards, with the map as source. The buffer keeps the layout of the full width by
// height block, so a clipped part leaves its bytes in the buffer as they were, and the visible
// pixels land where a put at the same position would read them.
void GFX_GetBlock(uint32_t map, int32_t x, int32_t y, int32_t width, int32_t height,
                  uint32_t buffer) {
    PutArea a;
    if (!clip_put(map, x, y, width, height, &a)) return;
    uint8_t* dst = block_pixels(buffer, a);
    if (!dst) return;
    GFX_CopyRowsRaw(a.target, dst, a.width, a.height, a.target_line - a.width,
                    a.block_width - a.width);
    mark_changed(a.map);
}

void GFX_PutScaledColourBlock(uint32_t map, int32_t x, int32_t y, int32_t width, int32_t height,
                              uint32_t source, uint32_t palette) {
    // Shade number for each pixel of the 4 by 4 cell that one source pixel becomes: 3 pixels of
    // the colour itself, 1 brighter, 5 darker and 7 darkest, the last along the right and bottom
    // edges.
    static constexpr uint8_t kPattern[4][4] = {
        {1, 0, 2, 3},
        {0, 0, 2, 3},
        {2, 2, 2, 3},
        {3, 3, 3, 3},
    };
    // Brightness in percent by shade number. Entry 0 is never looked up, because shade 0 is the
    // source colour itself.
    static constexpr uint32_t kPercent[4] = {100, 125, 75, 50};
    // No clipping happens here, so the whole width by height source must be readable, even when
    // part of the enlarged picture falls outside the map.
    if (!OPM_Record(map) || width < 1 || height < 1) return;
    const uint8_t* src =
        static_cast<const uint8_t*>(Game_ToHostChecked(source, uint64_t(width) * uint64_t(height)));
    const uint8_t* pal =
        static_cast<const uint8_t*>(Game_ToHostChecked(palette, GFX_PALETTE_RECORD_SIZE));
    if (!src || !pal) return;
    for (int32_t r = 0; r < height; r++) {
        for (int32_t c = 0; c < width; c++) {
            const uint8_t k = src[int64_t(r) * width + c];
            // Colour 0 is transparent: its whole 4 by 4 cell stays untouched.
            if (k == 0) continue;
            const uint8_t* rgb = pal + GFX_PALETTE_HEADER + 4u * k;
            uint8_t shade[4] = {k, 0, 0, 0};
            for (int s = 1; s < 4; s++) {
                const uint32_t p = kPercent[s];
                // The brighter shade can pass 255, for example 125 * 255 / 100 = 318. It goes on
                // as 16 bits, which the search accepts, and so still finds the nearest bright
                // colour. The result depends on the search table in force, not directly on the
                // palette given here.
                shade[s] = uint8_t(GFX_FindClosestColour(uint16_t(p * rgb[0] / 100),
                                                         uint16_t(p * rgb[1] / 100),
                                                         uint16_t(p * rgb[2] / 100)));
            }
            for (int row = 0; row < 4; row++)
                for (int col = 0; col < 4; col++)
                    OPM_SetPixel(map, int32_t(int64_t(x) + 4 * int64_t(c) + col),
                                 int32_t(int64_t(y) + 4 * int64_t(r) + row),
                                 shade[kPattern[row][col]]);
        }
    }
}

// ---- Graphic header -----------------------------------------------------------

uint32_t GFX_GetFrameCount(uint32_t handle) {
    if (!handle) return 0;
    const uint32_t addr = MEM_ClaimPointer(handle);
    if (!addr) return 0;
    uint32_t frames = 0;
    // Byte 5 holds the frame count, so at least 6 bytes are needed; a shorter block gives 0. Once
    // the claim has succeeded, both outcomes pass through the release below.
    if (MEM_GetBlockSize(handle) >= 6) {
        if (const uint8_t* p = static_cast<const uint8_t*>(Game_ToHostChecked(addr, 6)))
            frames = p[5];
    }
    MEM_ReleasePointer(handle);
    return frames;
}

// Copies the two 16-bit values at offsets 0 (width) and 2 (height) of the graphic to the given
// game addresses. Each destination is checked by itself, so one may be written without the other;
// on failure the old values stay, and the caller gets no sign of it.
void GFX_GetGraphicSize(uint32_t handle, uint32_t width_address, uint32_t height_address) {
    if (!handle) return;
    const uint32_t addr = MEM_ClaimPointer(handle);
    if (!addr) return;
    const uint8_t* p = MEM_GetBlockSize(handle) >= 4
                           ? static_cast<const uint8_t*>(Game_ToHostChecked(addr, 4))
                           : nullptr;
    if (p) {
        if (void* w = Game_ToHostChecked(width_address, 2)) Game_WriteU16(w, Game_ReadU16(p));
        if (void* h = Game_ToHostChecked(height_address, 2)) Game_WriteU16(h, Game_ReadU16(p + 2));
    }
    MEM_ReleasePointer(handle);
}

// ---- Colour search ------------------------------------------------------------

void GFX_BuildColourTable(uint32_t palette, uint32_t first, uint32_t count) {
    const uint16_t from = uint16_t(first);
    // The sum is cut to 16 bits before it is limited to 256, the number of palette entries. An
    // empty range empties the table, whereas an unreadable palette below leaves the previous table
    // in force.
    const uint16_t end = std::min<uint16_t>(uint16_t(first + count), 256);
    if (from >= end) {
        GFX_ColourSearchCount = 0;
        return;
    }
    const uint8_t* pal = static_cast<const uint8_t*>(
        Game_ToHostChecked(palette, GFX_PALETTE_HEADER + 4u * end));
    if (!pal) return;
    uint16_t n = 0;
    for (uint16_t i = from; i < end; i++) {
        if (GFX_ColourExclusion[i] != 0) continue;
        const uint8_t* rgb = pal + GFX_PALETTE_HEADER + 4u * i;
        // The palette index is stored with the colour because skipped colours and the sort break
        // any link between table position and index.
        GFX_ColourSearchTable[n++] = {rgb[0], rgb[1], rgb[2], uint8_t(i)};
    }
    GFX_ColourSearchCount = n;
    // The search halves the table by green and stops its walk on green differences, so it gives
    // wrong answers unless the entries ascend by green.
    GFX_ShellSort(GFX_SwapColourEntries, GFX_CompareColourEntries, n,
                  Game_ToGame(GFX_ColourSearchTable));
}

// Only adds marks, and the current search table is unaffected until it is built again. A first of
// 256 or more marks nothing.
void GFX_ExcludeColours(uint32_t first, uint32_t count) {
    const uint16_t end = std::min<uint16_t>(uint16_t(first + count), 256);
    for (uint16_t i = uint16_t(first); i < end; i++) GFX_ColourExclusion[i] = 0xFF;
}

// Nearest means the smallest sum of squared red, green and blue differences. Returns the palette
// index stored in the entry, not its table position; an empty table gives 0, which can also be a
// real result.
uint32_t GFX_FindClosestColour(uint32_t red, uint32_t green, uint32_t blue) {
    const int32_t count = std::min<int32_t>(GFX_ColourSearchCount, 256);
    if (count == 0) return 0;
    const ColourSearchEntry* e = GFX_ColourSearchTable;
    const uint16_t r = uint16_t(red), g = uint16_t(green), b = uint16_t(blue);
    // Differences are 16-bit signed; their squares fit 31 bits and the sum 32.
    auto diff = [](uint8_t c, uint16_t v) { return int32_t(int16_t(uint16_t(c - v))); };
    auto square = [](int32_t d) { return uint32_t(d * d); };
    auto distance = [&](int32_t k) {
        return square(diff(e[k].red, r)) + square(diff(e[k].green, g)) +
               square(diff(e[k].blue, b));
    };

    // Binary search on green for the centre.
    int32_t low = 0, high = count - 1, centre = -1;
    // Both breaks come before low and high could cross, so both remain valid positions. With
    // greens 10, 20, 40, 60 and g = 30: mid 1 sets low = 2, mid 2 breaks, and position 2 (off by
    // 10) beats position 3 (off by 30).
    for (;;) {
        const int32_t mid = (low + high) / 2;
        if (g >= e[mid].green) {
            if (mid + 1 > high) break;
            low = mid + 1;
            // An equal green at the very end of the range leaves by the break above instead; low,
            // high and mid are then the same position, so the centre comes out the same.
            if (g == e[mid].green) {
                centre = mid;
                break;
            }
        } else {
            if (mid - 1 < low) break;
            high = mid - 1;
        }
    }
    if (centre < 0)
        centre = std::abs(diff(e[low].green, g)) < std::abs(diff(e[high].green, g)) ? low : high;

    uint32_t best = distance(centre);
    int32_t best_k = centre;
    if (best == 0) return e[centre].index;
    // Walk out alternately down and up; a direction ends once the green
    // difference alone exceeds the best distance.
    int32_t down = centre, up = centre;
    while (down > 0 || up < count - 1) {
        if (down > 0) {
            down--;
            // Greens only get further away beyond this point, so no later entry in this direction
            // can win. Setting down to -1, or up to count in the other branch, makes the loop
            // conditions skip that direction from then on.
            if (square(diff(e[down].green, g)) > best) {
                down = -1;
            } else if (const uint32_t d = distance(down); d < best) {
                best = d;
                best_k = down;
                if (d == 0) return e[down].index;
            }
        }
        if (up < count - 1) {
            up++;
            if (square(diff(e[up].green, g)) > best) {
                up = count;
            } else if (const uint32_t d = distance(up); d < best) {
                best = d;
                best_k = up;
                if (d == 0) return e[up].index;
            }
        }
    }
    return e[best_k].index;
}

// ---- Sorts ------------------------------------------------------------------------

void GFX_ShellSort(GFX_SortSwap swap, GFX_SortCompare compare, int32_t n, uint32_t context) {
    // A nonzero compare result means the pair is in the wrong order. The sort sees only positions;
    // where the data lies is known to the two callbacks through context.
    if (n < 2 || !swap || !compare) return;
    // The gap halves down to 1, for n = 10 as 5, 2, 1. The last pass compares neighbours and so
    // completes the order; the earlier ones move far-off entries in few swaps.
    for (int32_t gap = n / 2;; gap /= 2) {
        for (int32_t i = 0; i < n - gap; i++) {
            if (!compare(i, i + gap, context)) continue;
            swap(i, i + gap, context);
            // The entry just swapped down to i may also belong before those a gap further down, so
            // it sinks until a pair is in order.
            for (int32_t j = i - gap; j >= 0; j -= gap) {
                if (!compare(j, j + gap, context)) break;
                swap(j, j + gap, context);
            }
        }
        if (gap < 2) break;
    }
}

// Same callbacks as the shell sort, but only neighbours are swapped. Positions 0 to i are in order
// before each step, and entry i + 1 sinks into them. If compare gives 0 for equal entries, those
// keep their order.
void GFX_InsertionSort(GFX_SortSwap swap, GFX_SortCompare compare, int32_t n, uint32_t context) {
    if (n < 2 || !swap || !compare) return;
    for (int32_t i = 0; i < n - 1; i++) {
        if (!compare(i, i + 1, context)) continue;
        swap(i, i + 1, context);
        for (int32_t j = i - 1; j >= 0; j--) {
            if (!compare(j, j + 1, context)) break;
            swap(j, j + 1, context);
        }
    }
}

// Equal greens give 0, so they are not swapped. An entry that cannot be reached also gives 0,
// which the sorts take as already in order.
int16_t GFX_CompareColourEntries(int32_t i, int32_t j, uint32_t table) {
    const ColourSearchEntry* a = colour_entry(i, table);
    const ColourSearchEntry* b = colour_entry(j, table);
    if (!a || !b) return 0;
    return a->green > b->green ? 1 : 0;
}

void GFX_SwapColourEntries(int32_t i, int32_t j, uint32_t table) {
    ColourSearchEntry* a = colour_entry(i, table);
    ColourSearchEntry* b = colour_entry(j, table);
    if (!a || !b) return;
    std::swap(*a, *b);
}
