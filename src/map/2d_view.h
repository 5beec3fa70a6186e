// The 2D map view: a 360 x 192 window onto the map that follows the party
// with an easing scroll. The map picture lives in a scroll buffer of 16 x 16
// squares; each update draws the figures of that update in depth order over
// the squares they stand on and draws again the squares they covered
// before, the changed squares and the animated icons.
//
// Depth: each icon has a layer 0-3 (flag bits 5-6). The icons of view square
// (c, r) with layer k stand in drawing row r + k, so an icon of layer k covers
// the figures standing on its own row and the k - 1 rows below it; layer 3 is
// drawn after every figure.
//
// ViewRectangle (8 bytes): u16 left, top, right, bottom in 0-based map
// squares, right and bottom exclusive; read as s16 when marked.
//
// view_square_table: 16 drawing rows x 24 columns x 4 slots x {underlay,
// overlay} u16 (6144 bytes, row-major): slot k of (R, c) holds the layer-k
// icons of view square (c, R - k); 0 none, bit 15 animated.
// view_changed_squares: 16 x 24 bytes; bit k of (R, c) = slot k must be
// drawn again. Marking view square (c, r) sets bit k of (r + k, c), k 0-3.
#pragma once

#include <cstddef>
#include <cstdint>

#include "src/map/figure2d.h"
#include "src/scroll.h"

#pragma pack(push, 1)
struct ViewRectangle {
    uint16_t left, top, right, bottom;
};
#pragma pack(pop)
static_assert(sizeof(ViewRectangle) == 8);

constexpr uint16_t VIEW_WIDTH = 360;
constexpr uint16_t VIEW_HEIGHT = 192;
constexpr uint16_t VIEW_COLUMNS = 24;
constexpr uint16_t VIEW_ROWS = 13;
constexpr uint16_t VIEW_DRAWING_ROWS = 16;
constexpr uint16_t VIEW_MAX_FIGURES = 120;
constexpr uint16_t VIEW_MAX_RECTANGLES = 160;
constexpr uint16_t VIEW_ANIMATED = 0x8000;

// View state.
extern int32_t view_target_x, view_target_y;
extern int32_t view_scroll_x, view_scroll_y;
extern uint16_t view_camera_locked;
extern uint16_t view_origin_column, view_origin_row;
extern uint16_t view_redraw_all;
extern uint32_t view_direct_opm;  // 0, or the pixel map Refresh_2D_map_display copies into
extern uint32_t view_icon_data, view_icon_graphics;  // claimed while the view draws
extern ScrollBuffer view_scroll_buffer;
extern uint16_t view_scroll_buffer_made;  // 1 from Init_2D_view to its destroy

extern uint32_t view_figures[VIEW_MAX_FIGURES];  // Figure2D addresses
extern uint16_t view_figure_count;
extern ViewRectangle view_rectangles[VIEW_MAX_RECTANGLES];
extern uint16_t view_rectangle_count;

extern uint16_t view_square_table[VIEW_DRAWING_ROWS][VIEW_COLUMNS][4][2];
extern uint8_t view_changed_squares[VIEW_DRAWING_ROWS][VIEW_COLUMNS];
static_assert(sizeof(view_square_table) == 6144);
static_assert(sizeof(view_changed_squares) == 384);

// Fills the scroll buffer record for the current map (tile callback, tile,
// view and world size: the map, but never smaller than the view).
void Setup_2D_view_buffer();
void Init_2D_view();
// Destroys the scroll buffer when Init_2D_view made one.
void Exit_2D_view();
void Compute_2D_view_target();
void Jump_2D_view_to_target();
void Set_2D_scroll_position();
void Refresh_2D_map_display();
void Add_2D_figure(uint32_t figure);
void Queue_2D_view_redraw(uint16_t x, uint16_t y, uint16_t width, uint16_t height);
void Queue_2D_view_redraw_pixels(int16_t x, int16_t y, int16_t width, int16_t height);

// Redraw.
void Clear_2D_view_tables();
void Mark_2D_view_changed();
void Redraw_2D_view();
void Redraw_2D_view_squares();
int16_t Compare_2D_figures(int32_t i, int32_t j, uint32_t context);

// Square drawing (the scroll buffer's tile callback) and debug marks.
void Draw_2D_map_square(uint32_t scroll, uint32_t px, uint32_t py, uint32_t column, uint32_t row);
void Draw_underlay_debug_marks(uint32_t map, int32_t px, int32_t py, uint32_t flags);
void Draw_overlay_debug_marks(uint32_t map, int32_t px, int32_t py, uint32_t flags);
void Draw_event_marker(uint32_t map, int32_t px, int32_t py, uint16_t x, uint16_t y);

// Icon record of icon n of the claimed icon data, or null (no icon, or a
// number past the end of the data). Only while the view holds its claims.
struct IconData;
const IconData* View_icon(uint16_t icon);
// Address of graphic g + frame of the claimed icon graphics, 0 when it does
// not lie wholly inside them.
uint32_t View_icon_graphic(uint32_t graphic);
// Claims the icon data and graphics into view_icon_data / view_icon_graphics
// (with their sizes) and releases them again, graphics first.
void Claim_2D_icons();
void Release_2D_icons();
// Underlay and overlay of 0-based map square (column, row); both 0 outside
// the map. Reads through the address of the claimed map data.
void Read_2D_square(uint32_t map_data, uint32_t map_size, int32_t column, int32_t row, uint16_t* underlay,
                    uint16_t* overlay);
