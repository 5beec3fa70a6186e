// The 2D map view: its scroll buffer, position and easing, the figure list,
// the redraw queue and the display refresh.
#include "src/map/2d_view.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/map/2d_path.h"
#include "src/event_triggers.h"
#include "src/map/game_clock.h"
#include "src/map/npc_slots.h"
#include "src/map/npc_2d.h"
#include "src/ui/colours.h"
#include "src/map/icon_data.h"
#include "src/map/map.h"
#include "src/ui/ui_services.h"
#include "zk/mem.h"

int32_t view_target_x = 0, view_target_y = 0;
int32_t view_scroll_x = 0, view_scroll_y = 0;
uint16_t view_camera_locked = 0;
uint16_t view_origin_column = 0, view_origin_row = 0;
uint16_t view_redraw_all = 0;
uint32_t view_direct_opm = 0;
uint32_t view_icon_data = 0, view_icon_graphics = 0;
ScrollBuffer view_scroll_buffer;
uint16_t view_scroll_buffer_made = 0;
uint32_t view_figures[VIEW_MAX_FIGURES];
uint16_t view_figure_count = 0;
ViewRectangle view_rectangles[VIEW_MAX_RECTANGLES];
uint16_t view_rectangle_count = 0;

namespace {
uint32_t g_icon_count = 0;     // records in the claimed icon data
uint32_t g_graphics_size = 0;  // bytes of the claimed icon graphics
}  // namespace

// ---- Icon and square access -----------------------------------------------------------------

void Claim_2D_icons() {
    view_icon_data = MEM_ClaimPointer(Map2D_icon_data_handle);
    g_icon_count = view_icon_data ? MEM_GetBlockSize(Map2D_icon_data_handle) / sizeof(IconData) : 0;
    view_icon_graphics = MEM_ClaimPointer(Map2D_icon_graphics_handle);
    g_graphics_size = view_icon_graphics ? MEM_GetBlockSize(Map2D_icon_graphics_handle) : 0;
}

void Release_2D_icons() {
    MEM_ReleasePointer(Map2D_icon_graphics_handle);
    MEM_ReleasePointer(Map2D_icon_data_handle);
    view_icon_data = view_icon_graphics = 0;
    g_icon_count = g_graphics_size = 0;
}

const IconData* View_icon(uint16_t icon) {
    icon &= uint16_t(~VIEW_ANIMATED);
    if (icon < 2 || uint32_t(icon - 2) >= g_icon_count) return nullptr;
    return Game_ToHostAs<const IconData>(view_icon_data + uint32_t(icon - 2) * sizeof(IconData));
}

uint32_t View_icon_graphic(uint32_t graphic) {
    if (!view_icon_graphics || uint64_t(graphic + 1) * ICON_GRAPHIC_SIZE > g_graphics_size) return 0;
    return view_icon_graphics + graphic * ICON_GRAPHIC_SIZE;
}

void Read_2D_square(uint32_t map_data, uint32_t map_size, int32_t column, int32_t row, uint16_t* underlay,
                    uint16_t* overlay) {
    *underlay = *overlay = 0;
    if (!map_data || column < 0 || row < 0 || column >= MapInfo.width || row >= MapInfo.height) return;
    const uint64_t at = MapInfo.squares_offset + (uint64_t(row) * MapInfo.width + uint32_t(column)) * MAP_SQUARE_SIZE;
    if (at + MAP_SQUARE_SIZE > map_size) return;
    const auto* b = Game_ToHostAs<const uint8_t>(map_data + uint32_t(at));
    *overlay = uint16_t(b[0] << 4 | b[1] >> 4);
    *underlay = uint16_t((b[1] & 0x0F) << 8 | b[2]);
}

// ---- View set-up and position ---------------------------------------------------------------

void Setup_2D_view_buffer() {
    ScrollBuffer& sb = view_scroll_buffer;
    sb.draw_tile = Game_RoutineId(&Draw_2D_map_square);
    sb.tile_width = sb.tile_height = 16;
    sb.view_width = VIEW_WIDTH;
    sb.view_height = VIEW_HEIGHT;
    // A map smaller than the view still gets a world of the view's size, so
    // the view never stands at a negative position; the squares beyond the
    // map are drawn empty. The view's 360 pixels are 22.5 squares: the scroll
    // buffer draws that part square as well, so nothing of an earlier map
    // stays at the view's right edge.
    sb.world_width = std::max<uint32_t>(uint32_t(MapInfo.width) * 16, VIEW_WIDTH);
    sb.world_height = std::max<uint32_t>(uint32_t(MapInfo.height) * 16, VIEW_HEIGHT);
}

void Compute_2D_view_target() {
    view_target_x = int32_t(std::max<int64_t>(int64_t(party_pixel_x) - VIEW_WIDTH / 2 + 16, 0));
    view_target_y = int32_t(std::max<int64_t>(int64_t(party_pixel_y) - VIEW_HEIGHT / 2 - 8, 0));
}

void Jump_2D_view_to_target() {
    view_scroll_x = view_target_x;
    view_scroll_y = view_target_y;
}

namespace {
void take_origin() {
    view_origin_column = uint16_t(view_scroll_buffer.view_x / 16);
    view_origin_row = uint16_t(view_scroll_buffer.view_y / 16);
}
}  // namespace

void Init_2D_view() {
    Clear_2D_view_tables();
    Compute_2D_view_target();
    Jump_2D_view_to_target();
    Claim_2D_icons();
    SCROLL_Create(Game_ToGame(&view_scroll_buffer), view_scroll_x, view_scroll_y);
    view_scroll_buffer_made = 1;
    take_origin();
    Release_2D_icons();
}

void Exit_2D_view() {
    if (!view_scroll_buffer_made) return;
    SCROLL_Destroy(Game_ToGame(&view_scroll_buffer));
    view_scroll_buffer_made = 0;
}

void Set_2D_scroll_position() {
    if (!view_camera_locked) Compute_2D_view_target();
    // An eighth of the way, at least one pixel, as a 16-bit step.
    // (Script commands may set any positions: the distance is taken whole.)
    auto step = [](int32_t target, int32_t scroll) -> int32_t {
        const int64_t d = int64_t(target) - scroll;
        const int64_t n = (std::abs(d) + 7) / 8;
        const int16_t s = int16_t(d < 0 ? -n : n);
        return int32_t(uint32_t(scroll) + uint32_t(int32_t(s)));
    };
    view_scroll_x = step(view_target_x, view_scroll_x);
    view_scroll_y = step(view_target_y, view_scroll_y);
    Claim_2D_icons();
    SCROLL_ScrollTo(Game_ToGame(&view_scroll_buffer), view_scroll_x, view_scroll_y);
    take_origin();
    Redraw_2D_view();
    Refresh_2D_map_display();
    Release_2D_icons();
}

void Refresh_2D_map_display() {
    const uint32_t scroll = Game_ToGame(&view_scroll_buffer);
    if (view_direct_opm) {
        UI_service_counters.map_copy_calls++;
        SCROLL_CopyView(scroll, view_direct_opm, 0, 0);
    } else {
        UI_service_counters.map_refresh_calls++;
        SCROLL_SetViewOPMs(scroll, 0, 0);
    }
}

// ---- Figures and the redraw queue -----------------------------------------------------------

void Add_2D_figure(uint32_t figure) {
    if (view_figure_count < VIEW_MAX_FIGURES) view_figures[view_figure_count++] = figure;
}

void Queue_2D_view_redraw(uint16_t x, uint16_t y, uint16_t width, uint16_t height) {
    if (view_rectangle_count >= VIEW_MAX_RECTANGLES) return;
    view_rectangles[view_rectangle_count++] = {uint16_t(x - 1), uint16_t(y - 1), uint16_t(x + width - 1),
                                               uint16_t(y + height - 1)};
}

void Queue_2D_view_redraw_pixels(int16_t x, int16_t y, int16_t width, int16_t height) {
    if (view_rectangle_count >= VIEW_MAX_RECTANGLES) return;
    const int16_t ox = int16_t(view_scroll_buffer.view_x), oy = int16_t(view_scroll_buffer.view_y);
    view_rectangles[view_rectangle_count++] = {
        uint16_t(int16_t(ox + x) / 16), uint16_t(int16_t(oy + y) / 16),
        uint16_t(int16_t(ox + x + width + 15) / 16), uint16_t(int16_t(oy + y + height + 15) / 16)};
}
