// The scroll bar.
#include "src/ui/scrollbar.h"

#include <iterator>

#include "platform/gamemem.h"
#include "platform/input.h"
#include "platform/routines.h"
#include "src/gfx_put.h"
#include "src/memory_setup.h"
#include "src/overlay.h"
#include "src/ui/colours.h"
#include "src/ui/highlight.h"
#include "src/ui/pointers.h"
#include "src/ui/refresh.h"
#include "src/ui/ui_services.h"
#include "src/ui/userface.h"
#include "zk/opm.h"

// Source-file name of this file's error entries.
constexpr char kSource[] = "src\\ui\\scrollbar";

const uint16_t Slider_colours[2][9] = {
    {195, 196, 198, 196, 198, 199, 198, 199, 200},
    {194, 224, 226, 224, 225, 227, 226, 227, 227},
};

namespace {

UiScrollBar* bar_at(uint32_t bar) { return Game_ToHostAs<UiScrollBar>(bar); }

void run_callback(uint32_t bar) {
    if (auto* f = Game_RoutinePtr<ScrollBarCallback>(bar_at(bar)->callback)) f(bar);
}

// Looks the bar up again after calls that may run frames and input.
uint32_t again(uint16_t handle) { return Get_object_data(handle, 37, kSource); }

// Runs one whole frame so that the pressed slider is seen before the page moves; the caller must
// then look the bar up again by its handle.
void show_pressed(uint32_t bar) {
    bar_at(bar)->flags |= SCROLL_BAR_PRESSED;
    Redraw_scroll_bar(bar);
    Run_module_frame();
    Refresh_display();
}

UiClass g_class;
UiMethodEntry g_methods[7];

}  // namespace

uint32_t Scroll_bar_class() {
    // The methods address is 0 until the first call has filled the tables; later calls return the
    // same class.
    if (!g_class.methods) {
        const UiMethodEntry rows[] = {
            {UI_INIT, Game_RoutineId(&Init_scroll_bar)},
            {UI_DRAW, Game_RoutineId(&Draw_scroll_bar)},
            {UI_LEFT_CLICK, Game_RoutineId(&Scroll_bar_left_click)},
            {UI_TOUCHED, Game_RoutineId(&Touch_active_object)},
            {UI_GET_VALUE, Game_RoutineId(&Get_scroll_bar_value)},
            {UI_SET_VALUE, Game_RoutineId(&Set_scroll_bar_value)},
            {0, 0},
        };
        static_assert(sizeof rows == sizeof g_methods);
        for (size_t i = 0; i < std::size(rows); i++) g_methods[i] = rows[i];
        g_class = UiClass{0, sizeof(UiScrollBar), Game_ToGame(g_methods)};
    }
    return Game_ToGame(&g_class);
}

uint32_t Init_scroll_bar(uint32_t bar, uint32_t data, uint32_t) {
    const auto* r = static_cast<const ScrollBarInit*>(Game_ToHostChecked(data, sizeof(ScrollBarInit)));
    UiScrollBar* b = bar_at(bar);
    if (r) {
        b->total = r->total;
        b->per_row = r->per_row;
        b->visible = r->visible;
        b->callback = r->callback;
    }
    const int16_t height = int16_t(b->header.height);
    b->row_height = 1;
    b->max_pos = 0;
    b->slider_height = uint16_t(height);
    // A per_row or visible of 0 would divide by zero below: such a bar acts
    // as if everything fitted.
    if (b->per_row && b->visible && int32_t(uint32_t(b->visible) * b->per_row) < int32_t(b->total)) {
        // With height 100, total 40, per_row 2 and visible 5 there are 20 rows of 5 pixels:
        // max_pos is 5 x 15 = 75 and the slider is 25 high.
        const uint16_t rows = uint16_t(b->total / b->per_row);
        const int row_height = height / int(rows);
        if (row_height != 0) {
            b->row_height = uint16_t(row_height);
            b->max_pos = uint16_t(row_height * (rows - b->visible));
            // The slider takes the pixels left over by the division, so at max_pos its lower edge
            // meets the end of the bar: in the same list a height of 109 gives 34, not 25.
            b->slider_height = uint16_t(height - b->max_pos);
        }
    }
    return 0;
}

void Draw_slider_box(uint32_t map, int x, int y, int w, int h, int pressed) {
    const uint16_t* c = Slider_colours[pressed ? 1 : 0];
    OPM_SetPixel(map, x, y, c[0] & 0xFF);
    OPM_SetPixel(map, x + w - 1, y, c[2] & 0xFF);
    OPM_SetPixel(map, x, y + h - 1, c[6] & 0xFF);
    OPM_SetPixel(map, x + w - 1, y + h - 1, c[8] & 0xFF);
    OPM_HorLine(map, x + 1, y, w - 2, c[1] & 0xFF);
    OPM_HorLine(map, x + 1, y + h - 1, w - 2, c[7] & 0xFF);
    OPM_VerLine(map, x, y + 1, h - 2, c[3] & 0xFF);
    OPM_VerLine(map, x + w - 1, y + 1, h - 2, c[5] & 0xFF);
    OPM_FillBox(map, x + 1, y + 1, w - 2, h - 2, c[4] & 0xFF);
}

void Redraw_scroll_bar(uint32_t bar) {
    const UiScrollBar* b = bar_at(bar);
    const uint32_t map = Current_OPM;
    const int x = b->header.window_x, y = b->header.window_y;
    const int w = b->header.width, h = b->header.height;
    const uint32_t shade = Game_ToGame(ShadingTables[2]);
    Draw_window_background(map, int16_t(x - 1), int16_t(y - 1), uint16_t(w + 2), uint16_t(h + 2));
    Draw_pressed_box(map, int16_t(x - 1), int16_t(y - 1), uint16_t(w + 2), uint16_t(h + 2));
    GFX_RecolourBox(map, x, y, w, 1, shade);
    GFX_RecolourBox(map, x, y + 1, 1, h - 1, shade);
    const int top = y + b->slider_pos, s = b->slider_height;
    Draw_slider_box(map, x, top, w, s, b->flags & SCROLL_BAR_PRESSED);
    // At max_pos the slider ends with the bar, and this shadow line would fall just below it.
    if (b->slider_pos != b->max_pos) GFX_RecolourBox(map, x, top + s, w, 1, shade);
}

uint32_t Draw_scroll_bar(uint32_t bar, uint32_t, uint32_t) {
    bar_at(bar)->flags &= ~SCROLL_BAR_PRESSED;
    Redraw_scroll_bar(bar);
    run_callback(bar);
    return 0;
}

uint32_t Get_scroll_bar_value(uint32_t bar, uint32_t, uint32_t) { return bar_at(bar)->first_item; }

// Paging, dragging and Set value all come through here to derive the first row and item from the
// slider position. With row_height 5 and per_row 2, position 37 gives value 7 and first_item 14,
// while the slider itself stays at 37. The fields are set before the callback runs, because the
// owner reads first_item through Get value.
void Set_scroll_bar_position(uint32_t bar, uint16_t position) {
    UiScrollBar* b = bar_at(bar);
    if (position > b->max_pos) position = b->max_pos;
    b->slider_pos = position;
    b->value = uint16_t(position / (b->row_height ? b->row_height : 1));
    b->first_item = uint16_t(b->value * b->per_row);
    Redraw_scroll_bar(bar);
    run_callback(bar);
}

uint32_t Set_scroll_bar_value(uint32_t bar, uint32_t data, uint32_t) {
    const auto* cell = static_cast<const uint16_t*>(Game_ToHostChecked(data, 2));
    const UiScrollBar* b = bar_at(bar);
    if (!cell) return 0;
    // Items are rounded down to their row: with per_row 2 and row_height 5, item 15 gives row 7
    // and position 35, so Get value then returns 14.
    const uint16_t row = b->per_row ? uint16_t(*cell / b->per_row) : 0;
    uint16_t position = uint16_t(row * b->row_height);
    if (position > b->max_pos) position = b->max_pos;
    Set_scroll_bar_position(bar, position);
    return 0;
}

void Scroll_bar_page_up(uint32_t bar) {
    const uint16_t h = bar_at(bar)->header.handle;
    show_pressed(bar);
    if (!(bar = again(h))) return;
    UiScrollBar* b = bar_at(bar);
    b->flags &= ~SCROLL_BAR_PRESSED;
    const uint16_t step = b->visible / 2 ? b->visible / 2 : 1;
    // The signed type lets a step past the first row show as negative: value 1 less 2 is -1, which
    // becomes row 0.
    const int16_t row = int16_t(b->value - step);
    const uint16_t position = uint16_t((row < 0 ? 0 : row) * b->row_height);
    // The new position is fixed before this wait and applied after it, so holding the button moves
    // a single page.
    Wait_for_button_release();
    if ((bar = again(h))) Set_scroll_bar_position(bar, position);
}

void Scroll_bar_page_down(uint32_t bar) {
    const uint16_t h = bar_at(bar)->header.handle;
    show_pressed(bar);
    if (!(bar = again(h))) return;
    UiScrollBar* b = bar_at(bar);
    b->flags &= ~SCROLL_BAR_PRESSED;
    const uint16_t step = b->visible / 2 ? b->visible / 2 : 1;
    uint16_t position = uint16_t((b->value + step) * b->row_height);
    // From value 14 with step 2 and row_height 5 the target is 80, which is held to a max_pos of
    // 75, row 15.
    if (position > b->max_pos) position = b->max_pos;
    Wait_for_button_release();
    if ((bar = again(h))) Set_scroll_bar_position(bar, position);
}

namespace {

void drag(uint32_t bar) {
    const uint16_t h = bar_at(bar)->header.handle;
    UiScrollBar* b = bar_at(bar);
    b->flags |= SCROLL_BAR_PRESSED;
    Hide_mouse_pointer();
    GFX_HideOverlays();
    const int top = b->header.y;
    // The area has one pixel of height per slider position, 0 to max_pos, so the pointer's y less
    // the top is the slider position.
    UiRect area{b->header.x, b->header.y, b->header.width, uint16_t(b->max_pos + 1)};
    Push_mouse_area(Game_ToGame(&area));
    const int slider_top = top + (b->slider_pos < b->max_pos ? b->slider_pos : b->max_pos);
    // The hidden pointer is moved to the slider's top for the drag, and grab remembers how far
    // below it the click was. With top 100, slider_pos 20 and a click at 127, grab is 7; a drag to
    // 150 gives slider_pos 50 and the pointer reappears at 157.
    const int grab = int(Mouse_state.y) - slider_top;
    mouse_pos.x = Mouse_state.x;
    mouse_pos.y = slider_top;
    for (;;) {
        if (!(bar = again(h))) break;
        b = bar_at(bar);
        // Set_scroll_bar_position runs the owner's callback, so it is called only when another row
        // comes first; movement within a row just redraws the bar.
        if (b->max_pos && b->slider_pos / b->row_height != b->value) Set_scroll_bar_position(bar, b->slider_pos);
        else Redraw_scroll_bar(bar);
        Update_display();
        if (!(Mouse_state.buttons & UI_BUTTON_LEFT_HELD) || Quit_flag) break;
        if (!(bar = again(h))) break;
        // The mouse area keeps the pointer within 0..max_pos; the position
        // is clamped all the same, as the mouse area's owner may not confine.
        const int pos = int(Mouse_state.y) - top;
        bar_at(bar)->slider_pos = uint16_t(pos < 0 ? 0 : pos > bar_at(bar)->max_pos ? bar_at(bar)->max_pos : pos);
    }
    // Reached also when the bar has gone, so the mouse area, pointer and overlays are restored in
    // that case too.
    Pop_mouse_area();
    mouse_pos.x = Mouse_state.x;
    mouse_pos.y = int(Mouse_state.y) + grab;
    Show_mouse_pointer();
    if ((bar = again(h))) {
        bar_at(bar)->flags &= ~SCROLL_BAR_PRESSED;
        Set_scroll_bar_position(bar, bar_at(bar)->slider_pos);
    }
    GFX_ShowOverlays();
}

}  // namespace

uint32_t Scroll_bar_left_click(uint32_t bar, uint32_t, uint32_t) {
    const UiScrollBar* b = bar_at(bar);
    const int y = Mouse_state.y, top = b->header.y;
    // Only y is tested. With top 100, slider_pos 20 and slider_height 25, a click at 110 pages up,
    // at 130 drags and at 160 pages down; one above or below the bar does nothing.
    if (y < top || y >= top + b->header.height) return 0;
    if (y < top + b->slider_pos) Scroll_bar_page_up(bar);
    else if (y <= top + b->slider_pos + b->slider_height) drag(bar);
    else Scroll_bar_page_down(bar);
    return 0;
}
