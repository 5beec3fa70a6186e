// The redraw pass of the 2D view: the square table ordered by depth, the
// changed-square flags, figure rectangles and sort keys, and the two drawing
// passes into the scroll buffer.
#include <algorithm>
#include <cstring>

#include "platform/gamemem.h"
#include "src/debug.h"
#include "src/animphase.h"
#include "src/game.h"
#include "src/game_state.h"
#include "src/gfx_put.h"
#include "src/event_triggers.h"
#include "src/map/game_clock.h"
#include "src/map/npc_slots.h"
#include "src/map/npc_2d.h"
#include "src/ui/colours.h"
#include "src/map/2d_view.h"
#include "src/map/icon_data.h"
#include "src/map/map.h"
#include "src/map/map_gadgets.h"
#include "src/ui/layers.h"
#include "zk/dsa.h"
#include "zk/mem.h"
#include "zk/opm.h"

uint16_t view_square_table[VIEW_DRAWING_ROWS][VIEW_COLUMNS][4][2];
uint8_t view_changed_squares[VIEW_DRAWING_ROWS][VIEW_COLUMNS];

namespace {

constexpr uint32_t FLAG_NOT_DRAWN = 1u << 21;
constexpr uint32_t FLAG_FRONT_PART = 1u << 22;

uint32_t scroll_address() { return Game_ToGame(&view_scroll_buffer); }
uint32_t buffer_map() { return scroll_address() + offsetof(ScrollBuffer, buffer_map); }

uint16_t layer_of(const IconData* e) { return uint16_t((e->flags >> 5) & 3); }

// Marks view square (c, r): bit k of drawing row r + k. Callers keep (c, r) in the view.
void mark_square(int c, int r) {
    for (int k = 0; k < 4; k++) view_changed_squares[r + k][c] |= uint8_t(1u << k);
}

// Marks the squares of a rectangle of map squares that lie in the view;
// its fields are signed values (x - 1 of square 0 is -1).
void mark_rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    const int32_t l = std::max<int32_t>(left - view_origin_column, 0);
    const int32_t t = std::max<int32_t>(top - view_origin_row, 0);
    const int32_t r = std::min<int32_t>(right - view_origin_column, VIEW_COLUMNS);
    const int32_t b = std::min<int32_t>(bottom - view_origin_row, VIEW_ROWS);
    for (int32_t y = t; y < b; y++)
        for (int32_t x = l; x < r; x++) mark_square(x, y);
}

// Buffer position of map pixel (px, py); false when outside the buffer's view.
bool to_buffer(int32_t px, int32_t py, int32_t* bx, int32_t* by) {
    *bx = px;
    *by = py;
    SCROLL_WorldToBuffer(scroll_address(), Game_ToGame(bx), Game_ToGame(by));
    return !(*bx == -32768 && *by == -32768);
}

uint16_t map_index(int R, int c) {
    return uint16_t((view_origin_row + R) * MapInfo.width + view_origin_column + c);
}

// Puts frame `frame` of icon e at buffer position (bx, by).
void put_icon(const IconData* e, uint16_t frame, int32_t bx, int32_t by, bool masked) {
    const uint32_t graphic = View_icon_graphic(uint32_t(e->first_graphic) + frame);
    if (!graphic) return;
    if (masked)
        GFX_PutMaskedBlock(buffer_map(), bx, by, 16, 16, graphic);
    else
        GFX_PutBlock(buffer_map(), bx, by, 16, 16, graphic);
}

// Draws the underlay or overlay value v of cell (R, c), slot k.
void draw_icon(uint16_t v, int R, int c, int k, bool overlay) {
    v &= uint16_t(~VIEW_ANIMATED);
    const int32_t column = view_origin_column + c, row = view_origin_row + R - k;
    int32_t bx, by;
    if (!to_buffer(column * 16, row * 16, &bx, &by)) return;
    if (!overlay && k == 0 && (column >= MapInfo.width || row >= MapInfo.height)) {
        // Beyond a map smaller than the view: an empty square.
        OPM_FillBox(buffer_map(), bx, by, 16, 16, 0);
    }
    const IconData* e = View_icon(v);
    if (e && !(e->flags & FLAG_NOT_DRAWN))
        put_icon(e, Get_animation_frame(e->flags, e->frame_count, map_index(R, c)), bx, by, overlay);
    if (e && DebugLevel == 1) {
        if (overlay)
            Draw_overlay_debug_marks(buffer_map(), bx, by, e->flags);
        else
            Draw_underlay_debug_marks(buffer_map(), bx, by, e->flags);
    }
    if (DebugLevel == 2) Draw_event_marker(buffer_map(), bx, by, uint16_t(column + 1), uint16_t(row + 1));
}

void draw_slot(int R, int c, int k) {
    if (R - k < 0 || R - k >= VIEW_ROWS) return;
    draw_icon(view_square_table[R][c][k][0], R, c, k, false);
    draw_icon(view_square_table[R][c][k][1], R, c, k, true);
}

Figure2D* figure(uint32_t address) {
    return static_cast<Figure2D*>(Game_ToHostChecked(address, sizeof(Figure2D)));
}

// Address of the figure's frame, 0 when the frame does not lie inside its
// graphics (the caller holds the claim).
uint32_t frame_address(const Figure2D* f, uint32_t graphics) {
    const uint64_t end = uint64_t(f->frame_offset) + uint32_t(f->width) * f->height;
    if (!graphics || end > MEM_GetBlockSize(f->graphics)) return 0;
    return graphics + f->frame_offset;
}

// Map pixel row of the figure's top edge; false when it lies beyond any map
// (a position no map reaches cannot be in view).
bool figure_top(const Figure2D* f, int32_t* top) {
    const int64_t t = int64_t(f->y) - 16 * int64_t(f->lift) - f->height + 1;
    *top = int32_t(t);
    return t == *top;
}

void draw_figure(const Figure2D* f) {
    int32_t top;
    if (!figure_top(f, &top)) return;
    const uint32_t graphics = MEM_ClaimPointer(f->graphics);
    if (const uint32_t frame = frame_address(f, graphics))
        SCROLL_PutMaskedBlock(scroll_address(), f->x, top, f->width, f->height, frame);
    MEM_ReleasePointer(f->graphics);
}

// The figure's rectangle in map squares, on 16-bit values with division
// truncating toward zero; right and bottom exclusive.
struct SquareRect {
    int16_t left, top, right, bottom;
};
SquareRect figure_rect(const Figure2D* f) {
    const int16_t x = int16_t(f->x), w = int16_t(f->width), h = int16_t(f->height);
    const int16_t lifted = int16_t(int16_t(f->y) - 16 * f->lift);
    return {int16_t(x / 16), int16_t((lifted - h + 1) / 16), int16_t((x + w + 15) / 16), int16_t((lifted + 16) / 16)};
}

// The front parts (icon v + 1) of the icons a posing figure drawn at (R, c)
// covers. Only squares inside the figure's rectangle get them: that is where
// the figure lies, and only those squares are drawn again at the next
// update (a figure left of or above the view is drawn at a cell far from its
// squares, and front parts there would stay behind).
void draw_front_parts(const Figure2D* f, int R, int c) {
    const SquareRect rect = figure_rect(f);
    const int ws = (f->width + 15) / 16, hs = (f->height + 15) / 16;
    for (int R2 = R - hs + 1; R2 <= R; R2++)
        for (int c2 = c - ws + 1; c2 <= c; c2++) {
            if (c2 < 0 || c2 >= VIEW_COLUMNS || R2 < 0 || R2 >= VIEW_DRAWING_ROWS) continue;
            for (int k = 0; k < 3; k++)
                for (int layer = 0; layer < 2; layer++) {
                    const uint16_t v = view_square_table[R2][c2][k][layer] & uint16_t(~VIEW_ANIMATED);
                    const IconData* e = View_icon(v);
                    if (!e || (e->flags & FLAG_NOT_DRAWN) || !(e->flags & FLAG_FRONT_PART)) continue;
                    const int sx = view_origin_column + c2, sy = view_origin_row + R2 - k;
                    if (sx < rect.left || sx >= rect.right || sy < rect.top || sy >= rect.bottom) continue;
                    const IconData* front = View_icon(uint16_t(v + 1));
                    int32_t bx, by;
                    if (!front ||
                        !to_buffer((view_origin_column + c2) * 16, (view_origin_row + R2 - k) * 16, &bx, &by))
                        continue;
                    put_icon(front, Get_animation_frame(front->flags, front->frame_count, map_index(R, c)), bx, by,
                             true);
                }
        }
}

void swap_figures(int32_t i, int32_t j, uint32_t) { std::swap(view_figures[i], view_figures[j]); }

// Step 1: the icons of the view's squares by drawing row and slot.
void build_square_table() {
    std::memset(view_square_table, 0, sizeof view_square_table);
    const uint32_t size = MEM_GetBlockSize(MapInfo.data_handle);
    const uint32_t data = MEM_ClaimPointer(MapInfo.data_handle);
    for (int r = 0; r < VIEW_ROWS; r++)
        for (int c = 0; c < VIEW_COLUMNS; c++) {
            uint16_t u, o;
            Read_2D_square(data, size, view_origin_column + c, view_origin_row + r, &u, &o);
            uint16_t lu = 0;
            if (const IconData* e = View_icon(u)) {
                lu = layer_of(e);
                view_square_table[r + lu][c][lu][0] = uint16_t(u | (e->frame_count > 1 ? VIEW_ANIMATED : 0));
            }
            if (const IconData* e = View_icon(o)) {
                // Never before the underlay of its own square.
                const uint16_t l = std::max(layer_of(e), lu);
                view_square_table[r + l][c][l][1] = uint16_t(o | (e->frame_count > 1 ? VIEW_ANIMATED : 0));
            }
        }
    MEM_ReleasePointer(MapInfo.data_handle);
}

// Step 2: the changed squares.
void mark_changes() {
    if (view_redraw_all) {
        Mark_2D_view_changed();
        view_redraw_all = 0;
        view_rectangle_count = 0;
        Mark_special_items_2D();
        return;
    }
    Mark_special_items_2D();
    for (uint16_t i = 0; i < view_rectangle_count; i++) {
        const ViewRectangle& q = view_rectangles[i];
        mark_rectangle(int16_t(q.left), int16_t(q.top), int16_t(q.right), int16_t(q.bottom));
    }
    for (int R = 0; R < VIEW_DRAWING_ROWS; R++)
        for (int c = 0; c < VIEW_COLUMNS; c++)
            for (int k = 0; k < 4; k++)
                if ((view_square_table[R][c][k][0] | view_square_table[R][c][k][1]) & VIEW_ANIMATED)
                    mark_square(c, R - k);
    view_rectangle_count = 0;
    Mark_special_items_2D();
}

// Step 3: rectangles, marks and sort keys of the figures.
void place_figures() {
    for (uint16_t i = 0; i < view_figure_count; i++) {
        Figure2D* f = figure(view_figures[i]);
        if (!f) continue;
        const int16_t x = int16_t(f->x), y = int16_t(f->y), w = int16_t(f->width);
        const auto [left, top, right, bottom] = figure_rect(f);
        if (view_rectangle_count < VIEW_MAX_RECTANGLES) {
            view_rectangles[view_rectangle_count++] = {uint16_t(left), uint16_t(top), uint16_t(right),
                                                       uint16_t(bottom)};
            if (right - view_origin_column >= 0 && left - view_origin_column <= VIEW_COLUMNS &&
                bottom - view_origin_row >= 0 && top - view_origin_row <= VIEW_ROWS)
                mark_rectangle(left, top, right, bottom);
        }
        f->sort_key = uint16_t(int16_t(int16_t(x + w - 1) / 16 - view_origin_column) +
                               int16_t(y / 16 - view_origin_row) * VIEW_COLUMNS);
    }
}

}  // namespace

void Clear_2D_view_tables() {
    std::memset(view_square_table, 0, sizeof view_square_table);
    std::memset(view_changed_squares, 0, sizeof view_changed_squares);
}

void Mark_2D_view_changed() {
    for (int r = 0; r < VIEW_ROWS; r++)
        for (int c = 0; c < VIEW_COLUMNS; c++) mark_square(c, r);
}

int16_t Compare_2D_figures(int32_t i, int32_t j, uint32_t) {
    const Figure2D* a = figure(view_figures[i]);
    const Figure2D* b = figure(view_figures[j]);
    if (!a || !b) return 0;
    if (int16_t(a->sort_key) != int16_t(b->sort_key)) return int16_t(a->sort_key) > int16_t(b->sort_key);
    if (a->y != b->y) return a->y > b->y;
    return a->x > b->x;
}

void Redraw_2D_view() {
    build_square_table();
    mark_changes();
    place_figures();
    GFX_InsertionSort(&swap_figures, &Compare_2D_figures, view_figure_count, 0);

    uint16_t next = 0;
    for (int R = 0; R < VIEW_DRAWING_ROWS; R++)
        for (int c = 0; c < VIEW_COLUMNS; c++) {
            const uint8_t changed = view_changed_squares[R][c];
            for (int k = 0; k < 3; k++)
                if (changed & (1u << k)) draw_slot(R, c, k);
            while (next < view_figure_count) {
                const Figure2D* f = figure(view_figures[next]);
                if (f && int16_t(f->sort_key) > R * VIEW_COLUMNS + c) break;
                if (f) {
                    draw_figure(f);
                    if (f->flags & FIGURE2D_POSE) draw_front_parts(f, R, c);
                }
                next++;
            }
        }
    for (int R = 0; R < VIEW_DRAWING_ROWS; R++)
        for (int c = 0; c < VIEW_COLUMNS; c++) {
            const uint8_t changed = view_changed_squares[R][c];
            if (!changed) continue;
            view_changed_squares[R][c] = 0;
            if (changed & 8) draw_slot(R, c, 3);
        }
    Draw_special_items_2D(DebugSwitch ? 0xFFFF : GameState.special_items);
}

void Redraw_2D_view_squares() {
    const uint32_t screen = DSA_Screen.map;
    uint16_t next = 0;
    for (int R = 0; R < VIEW_DRAWING_ROWS; R++)
        for (int c = 0; c < VIEW_COLUMNS; c++)
            while (next < view_figure_count) {
                const Figure2D* f = figure(view_figures[next]);
                if (f && int16_t(f->sort_key) > R * VIEW_COLUMNS + c) break;
                int32_t top;
                if (f && figure_top(f, &top)) {
                    const int64_t x = int64_t(f->x) - view_scroll_buffer.view_x;
                    const int64_t y = int64_t(top) - view_scroll_buffer.view_y;
                    const uint32_t graphics = MEM_ClaimPointer(f->graphics);
                    const uint32_t frame = frame_address(f, graphics);
                    if (frame && x == int32_t(x) && y == int32_t(y))
                        GFX_PutMaskedBlock(screen, int32_t(x), int32_t(y), f->width, f->height, frame);
                    MEM_ReleasePointer(f->graphics);
                }
                next++;
            }
}
