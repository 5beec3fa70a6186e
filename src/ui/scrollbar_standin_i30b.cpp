// STAND-IN of the scroll bar; see scrollbar_standin_i30b.h.
#include "src/ui/scrollbar_standin_i30b.h"

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/ui/highlight.h"

namespace {

// Keeps a scroll position in whole rows, without slider geometry. Init stores the list's measures,
// Set value limits the requested row and stores the first item, and Get value returns it. Draw and
// Set value both end in the owner's callback, which is skipped when its id yields no routine.
void call_back(uint32_t object) {
    if (auto* fn = Game_RoutinePtr<ScrollBarCallback>(Game_ToHostAs<UiScrollBar>(object)->callback)) fn(object);
}

uint32_t init(uint32_t object, uint32_t data, uint32_t) {
    UiScrollBar* s = Game_ToHostAs<UiScrollBar>(object);
    const ScrollBarInit r = *Game_ToHostAs<ScrollBarInit>(data);
    s->total = r.total;
    // At least 1, because set_value divides by it twice.
    s->per_row = r.per_row ? r.per_row : 1;
    s->visible = r.visible;
    s->callback = r.callback;
    return 0;
}

uint32_t draw(uint32_t object, uint32_t, uint32_t) {
    call_back(object);
    return 0;
}

uint32_t get_value(uint32_t object, uint32_t, uint32_t) { return Game_ToHostAs<UiScrollBar>(object)->first_item; }

uint32_t set_value(uint32_t object, uint32_t data, uint32_t) {
    UiScrollBar* s = Game_ToHostAs<UiScrollBar>(object);
    const uint16_t rows = uint16_t(s->total / s->per_row);
    // Last row that still fills the view: 25 rows with 10 visible give 15, so a request for row 20
    // becomes 15. A list that fits stays at row 0.
    const uint16_t last = rows > s->visible ? uint16_t(rows - s->visible) : 0;
    uint16_t row = uint16_t(*Game_ToHostAs<uint16_t>(data) / s->per_row);
    if (row > last) row = last;
    s->value = row;
    s->first_item = uint16_t(row * s->per_row);
    call_back(object);
    return 0;
}

UiMethodEntry g_methods[6];
UiClass g_class;

}  // namespace

uint32_t Scroll_bar_class() {
    g_methods[0] = {UI_INIT, Game_RoutineId(&init)};
    g_methods[1] = {UI_DRAW, Game_RoutineId(&draw)};
    g_methods[2] = {UI_TOUCHED, Game_RoutineId(&Touch_active_object)};
    g_methods[3] = {UI_GET_VALUE, Game_RoutineId(&get_value)};
    g_methods[4] = {UI_SET_VALUE, Game_RoutineId(&set_value)};
    g_methods[5] = {0, 0};
    g_class = UiClass{0, sizeof(UiScrollBar), Game_ToGame(g_methods)};
    return Game_ToGame(&g_class);
}
