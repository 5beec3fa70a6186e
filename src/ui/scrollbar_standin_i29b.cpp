// STAND-IN bodies (see scrollbar_standin_i29b.h).
#include "src/ui/scrollbar_standin_i29b.h"

#include <cstring>

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/memory_setup.h"
#include "src/ui/highlight.h"
#include "src/ui/layers.h"
#include "src/ui/ui_services.h"
#include "src/ui/userface.h"
#include "zk/opm.h"

namespace {
// Turns a slider's pixel offset into the index of the first visible item. Init_scroll_bar works
// out the geometry; a drag and Set value then both go through Set_scroll_bar_position, which
// updates slider_pos, value and first_item together before it redraws and calls the owner back.
// The callback can therefore read the new first item with Get value.
UiScrollBar* bar(uint32_t object) { return Game_ToHostAs<UiScrollBar>(object); }

void redraw(uint32_t object) {
    const UiScrollBar* b = bar(object);
    if (!b) return;
    OPM_FillBox(Current_OPM, b->header.window_x, b->header.window_y + b->slider_pos, b->header.width,
                b->slider_height, b->flags & 1 ? 225 : 198);
}

void call_back(uint32_t object) {
    const UiScrollBar* b = bar(object);
    if (!b || !b->callback) return;
    if (ScrollBarCallback* fn = Game_RoutinePtr<ScrollBarCallback>(b->callback)) fn(object);
}

// Static storage, because the class record keeps this table's game address after Scroll_bar_class
// returns.
UiMethodEntry g_methods[7];
UiClass g_class;
}  // namespace

uint32_t Scroll_bar_class() {
    const UiMethodEntry methods[] = {
        {UI_INIT, Game_RoutineId(&Init_scroll_bar)},
        {UI_DRAW, Game_RoutineId(&Draw_scroll_bar)},
        {UI_LEFT_CLICK, Game_RoutineId(&Scroll_bar_left_click)},
        {UI_TOUCHED, Game_RoutineId(&Touch_active_object)},
        {UI_GET_VALUE, Game_RoutineId(&Get_scroll_bar_value)},
        {UI_SET_VALUE, Game_RoutineId(&Set_scroll_bar_value)},
        {0, 0},
    };
    std::memcpy(g_methods, methods, sizeof methods);
    g_class = UiClass{0, sizeof(UiScrollBar), Game_ToGame(g_methods)};
    return Game_ToGame(&g_class);
}

uint32_t Init_scroll_bar(uint32_t object, uint32_t data, uint32_t) {
    UiScrollBar* b = bar(object);
    const auto* init = static_cast<const ScrollBarInit*>(Game_ToHostChecked(data, sizeof(ScrollBarInit)));
    if (!b || !init) return 0;
    b->total = init->total;
    b->per_row = init->per_row;
    b->visible = init->visible;
    b->callback = init->callback;
    const int16_t h = int16_t(b->header.height);
    // These defaults stay when everything fits, when per_row or visible is 0, or when there are
    // more rows than pixels: the slider fills the bar and max_pos 0 pins it.
    b->row_height = 1;
    b->max_pos = 0;
    b->slider_height = uint16_t(h);
    if (int32_t(b->visible) * b->per_row < int32_t(b->total) && b->per_row && b->visible) {
        const uint16_t rows = uint16_t(b->total / b->per_row);
        const int16_t rh = rows ? int16_t(h / rows) : 0;
        if (rh != 0) {
            b->row_height = uint16_t(rh);
            // One row is worth rh pixels of travel. Height 109, 25 rows and 10 visible give rh 4,
            // max_pos 4 * 15 = 60 and a slider of 49.
            b->max_pos = uint16_t(rh * (rows - b->visible));
            b->slider_height = uint16_t(h - b->max_pos);
        }
    }
    return 0;
}

uint32_t Draw_scroll_bar(uint32_t object, uint32_t, uint32_t) {
    if (UiScrollBar* b = bar(object)) b->flags &= uint16_t(~1u);
    redraw(object);
    call_back(object);
    return 0;
}

uint32_t Get_scroll_bar_value(uint32_t object, uint32_t, uint32_t) {
    const UiScrollBar* b = bar(object);
    return b ? b->first_item : 0;
}

uint32_t Set_scroll_bar_value(uint32_t object, uint32_t data, uint32_t) {
    const UiScrollBar* b = bar(object);
    const auto* index = static_cast<const uint16_t*>(Game_ToHostChecked(data, sizeof(uint16_t)));
    if (!b || !index || !b->per_row) return 0;
    uint16_t position = uint16_t((*index / b->per_row) * b->row_height);
    if (position > b->max_pos) position = b->max_pos;
    Set_scroll_bar_position(object, position);
    return 0;
}

void Set_scroll_bar_position(uint32_t object, uint16_t position) {
    UiScrollBar* b = bar(object);
    if (!b) return;
    if (position > b->max_pos) position = b->max_pos;
    b->slider_pos = position;
    // The pixel position is kept as given while the row rounds down: position 30 at row_height 4
    // is row 7.
    b->value = uint16_t(position / (b->row_height ? b->row_height : 1));
    b->first_item = uint16_t(b->value * b->per_row);
    redraw(object);
    call_back(object);
}

uint32_t Scroll_bar_left_click(uint32_t object, uint32_t, uint32_t) {
    const UiScrollBar* b = bar(object);
    if (!b) return 0;
    const uint16_t handle = b->header.handle;
    const int32_t top = b->header.y;
    // Distance from the slider's top to the pointer. Subtracting it later makes the drag relative,
    // so the slider doesn't jump to the pointer at the press.
    const int32_t grab = int32_t(Mouse_state.y) - (top + b->slider_pos);
    while ((Mouse_state.buttons & UI_BUTTON_LEFT_HELD) && !Quit_flag) {
        Update_display();
        // Looked up by handle again on each turn, as the object may have moved or gone during
        // Update_display; a null record ends the drag.
        const uint32_t o = Get_object_data(handle, 0, nullptr);
        UiScrollBar* s = bar(o);
        if (!s) return 0;
        int32_t pos = int32_t(Mouse_state.y) - top - grab;
        if (pos < 0) pos = 0;
        if (pos > s->max_pos) pos = s->max_pos;
        // Acts only when the row changes, so the callback doesn't run for every pixel. At
        // row_height 4, going from 28 to 31 does nothing and 32 moves the slider.
        if (pos / (s->row_height ? s->row_height : 1) != s->value) Set_scroll_bar_position(o, uint16_t(pos));
    }
    return 0;
}
