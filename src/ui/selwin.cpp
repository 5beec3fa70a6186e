// The list selection requester.
#include "src/ui/selwin.h"

#include <cstring>

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/gfx_put.h"
#include "src/ui/colours.h"
#include "src/ui/highlight.h"
#include "src/ui/itemlist.h"
#include "src/ui/popup.h"
#include "src/ui/refresh.h"
#include "src/ui/scrollbar.h"
#include "src/ui/ui_services.h"
#include "src/statarea.h"
#include "zk/text.h"

namespace {

// Shows a modal list of candidates and hands the chosen number back to a blocked caller.
// Select_from_list filters the candidates into two parallel arrays on its own stack, opens a
// window that holds their addresses, and waits for it to close. Each entry object stands for a
// fixed line of the window; position_of adds the scroll bar's value to find which candidate it
// shows now. Drawing and clicking both use that lookup, so scrolling only needs a redraw of the
// entries.
constexpr const char* kSource = "src\\ui\\selwin";

ListWindow* window_at(uint32_t window) { return Game_ToHostAs<ListWindow>(window); }

// Reads element p of a u16 array in game memory, or 0 when the address can't be converted. It
// knows no array length; callers rely on position_of having checked p against the count.
uint16_t array_entry(uint32_t array, uint16_t p) {
    const auto* a = static_cast<const uint16_t*>(Game_ToHostChecked(array + 2u * p, sizeof(uint16_t)));
    return a ? *a : 0;
}

// The entry's candidate position p (entry number + the bar's value) and its
// window; false when the entry shows no kept candidate.
struct Position {
    uint16_t window = 0;
    uint32_t window_address = 0;
    // Index into both results and indices, not the candidate's own number.
    uint16_t p = 0;
};
bool position_of(uint32_t object, Position& out) {
    const auto* e = Game_ToHostAs<ListEntry>(object);
    if (!e) return false;
    out.window = e->header.parent;
    const uint16_t number = e->number;
    const ListWindow* w = window_at(Get_object_data(out.window, 62, kSource));
    if (!w) return false;
    const uint16_t bar = w->scroll_bar;
    const uint16_t value = bar ? uint16_t(Execute_method(bar, UI_GET_VALUE, 0)) : 0;
    // The address is fetched afresh because the bar's method ran in between and the earlier
    // pointer may no longer hold.
    out.window_address = Get_object_data(out.window, 66, kSource);
    w = window_at(out.window_address);
    out.p = uint16_t(number + value);
    return w && out.p < w->count;
}

// look is 0 for plain, 1 for pressed and 2 for highlighted. The background goes down first to wipe
// the previous look, and the owner's draw routine comes last so that its text lies on top of the
// box or recolouring.
void draw_entry(uint32_t object, int look) {
    Position pos;
    if (!position_of(object, pos)) return;
    // Entry and window are copied so that the drawing calls below don't depend on pointers into
    // the live records.
    const UiObject o = *Game_ToHostAs<UiObject>(object);
    const ListWindow w = *window_at(pos.window_address);
    const uint32_t map = pos.window_address + offsetof(WindowObject, drawing_map);
    Draw_window_background(map, o.window_x, o.window_y, o.width, o.height);
    if (look == 1) Draw_pressed_box(map, o.window_x, o.window_y, o.width, o.height);
    else if (look == 2)
        GFX_RecolourBox(map, o.window_x, o.window_y, o.width, o.height, Game_ToGame(ShadingTables[6]));
    if (ListDraw* draw = Game_RoutinePtr<ListDraw>(w.draw))
        draw(map, object, array_entry(w.indices, pos.p), w.user_value, array_entry(w.results, pos.p) != 0);
}

UiMethodEntry g_window_methods[9];
UiMethodEntry g_entry_methods[7];
UiClass g_window_class, g_entry_class;

}  // namespace

uint32_t List_window_class() {
    // A filled methods field marks the class as built, so the table is set up once and later calls
    // return the same address.
    if (!g_window_class.methods) {
        const UiMethodEntry methods[] = {
            {UI_INIT, Game_RoutineId(&Init_list_window)},
            {UI_EXIT, Game_RoutineId(&Exit_window)},
            {UI_DRAW, Game_RoutineId(&Draw_list_window)},
            {UI_UPDATE, Game_RoutineId(&Update_window)},
            {UI_RIGHT_CLICK, Game_RoutineId(&Close_window)},
            {UI_CLOSE, Game_RoutineId(&Close_window)},
            {UI_TOUCHED, Game_RoutineId(&Touch_passive_object)},
            {UI_DRAW_BACKGROUND, Game_RoutineId(&Redraw_window_background)},
            {0, 0},
        };
        static_assert(sizeof methods == sizeof g_window_methods);
        std::memcpy(g_window_methods, methods, sizeof methods);
        g_window_class = UiClass{UI_OBJECT_WINDOW, sizeof(ListWindow), Game_ToGame(g_window_methods)};
    }
    return Game_ToGame(&g_window_class);
}

uint32_t List_entry_class() {
    if (!g_entry_class.methods) {
        const UiMethodEntry methods[] = {
            {UI_INIT, Game_RoutineId(&Init_item_slot)},
            {UI_DRAW, Game_RoutineId(&Draw_list_entry)},
            {UI_PRESSED, Game_RoutineId(&Draw_list_entry_pressed)},
            {UI_HIGHLIGHT, Game_RoutineId(&Draw_list_entry_highlighted)},
            {UI_LEFT_CLICK, Game_RoutineId(&List_entry_left_click)},
            {UI_TOUCHED, Game_RoutineId(&Touch_active_object)},
            {0, 0},
        };
        static_assert(sizeof methods == sizeof g_entry_methods);
        std::memcpy(g_entry_methods, methods, sizeof methods);
        g_entry_class = UiClass{0, sizeof(ListEntry), Game_ToGame(g_entry_methods)};
    }
    return Game_ToGame(&g_entry_class);
}

uint16_t Select_from_list(uint32_t title, uint32_t test, uint32_t draw, uint16_t count, uint16_t text_width,
                          uint16_t line_height, uint32_t user_value) {
    uint16_t results[LIST_MAX_CANDIDATES], indices[LIST_MAX_CANDIDATES];
    // Preset, so closing the window without a choice returns this value.
    uint16_t result = LIST_NOTHING_CHOSEN;
    ListTest* test_fn = test ? Game_RoutinePtr<ListTest>(test) : nullptr;
    uint16_t n = 0;
    // The arrays hold 100: candidates kept beyond that are not listed.
    for (uint16_t i = 0; i < count && n < LIST_MAX_CANDIDATES; i++) {
        const uint16_t r = test_fn ? test_fn(i, user_value) : 0;
        // Left-out candidates take no slot. If only 1 and 4 of five are kept, indices holds {1, 4}
        // and results holds their two test values at the same places.
        if (r == 0xFFFF) continue;
        results[n] = r;
        indices[n] = i;
        n++;
    }
    if (n == 0) return LIST_NOTHING_CHOSEN;
    ListWindowInit init{title, Game_ToGame(&result), Game_ToGame(results), Game_ToGame(indices), n, draw,
                        user_value, text_width, line_height};
    Push_module(Game_ToGame(&WindowModule));
    // The position and size given here are provisional; Init_list_window replaces them once it
    // knows the number of lines.
    const uint16_t handle = Add_object(0, List_window_class(), Game_ToGame(&init), 50, 50, 200, 119);
    if (handle) {
        Execute_method(handle, UI_DRAW, 0);
        // Must not return before the window is gone, since the window holds addresses of result,
        // results and indices in this stack frame.
        Wait_for_object(handle);
    } else {
        Pop_module();  // no window: nothing would ever pop it
    }
    return result;
}

uint32_t Init_list_window(uint32_t window, uint32_t data, uint32_t) {
    ListWindow* w = window_at(window);
    const auto* init = static_cast<const ListWindowInit*>(Game_ToHostChecked(data, sizeof(ListWindowInit)));
    if (!w || !init) return 0;
    w->title = init->title;
    w->result = init->result;
    w->results = init->results;
    w->indices = init->indices;
    w->count = init->count < LIST_MAX_CANDIDATES ? init->count : LIST_MAX_CANDIDATES;
    w->draw = init->draw;
    w->user_value = init->user_value;
    w->text_width = init->text_width;
    w->line_height = init->line_height;
    // Taken into locals now, because the object calls below may move the window's record and leave
    // w stale.
    const uint16_t handle = w->window.header.handle, n = w->count, tw = w->text_width, lh = w->line_height;
    const bool scrolls = n > LIST_VISIBLE_LINES;
    uint16_t width, height;
    if (scrolls) {
        width = uint16_t(tw + 38);
        height = uint16_t(LIST_VISIBLE_LINES * lh + 36);
    } else {
        width = uint16_t(tw + 27);
        // Each line takes its height plus a one-pixel gap: 4 lines of 10 need 11 * 4 + 26 = 70.
        // Ten lines give 136, the same as the fixed height of the scrolling form.
        height = uint16_t((lh + 1) * n + 26);
    }
    if (w->title) height = uint16_t(height + 14);
    Set_object_size(handle, width, height);
    // Signed 32-bit arithmetic keeps a window larger than the space from wrapping; it gets a
    // negative coordinate instead.
    Set_object_position(handle, int16_t((int32_t(Screen_width) - width) / 2),
                        int16_t((int32_t(Status_area_top) - height) / 2));
    uint16_t bar = 0;
    if (scrolls) {
        // One item per row, so the bar's value can be added directly to an entry's line number.
        ScrollBarInit bar_init{n, 1, LIST_VISIBLE_LINES, Game_RoutineId(&Redraw_list_entries)};
        bar = Add_object(handle, Scroll_bar_class(), Game_ToGame(&bar_init), int16_t(tw + 18), 12, 6,
                         uint16_t(LIST_VISIBLE_LINES * lh + 9));
    }
    // The handle is stored through a fresh lookup, and before the entries are added, as
    // position_of reads it. It is 0 when the list doesn't scroll.
    if (ListWindow* again = window_at(Get_object_data(handle, 155, kSource))) again->scroll_bar = bar;
    const uint16_t entries = scrolls ? LIST_VISIBLE_LINES : n;
    for (uint16_t j = 0; j < entries; j++) {
        // The entry's initial data is the address of its line number, which stays the same while
        // the list scrolls.
        uint16_t cell = j;
        Add_object(handle, List_entry_class(), Game_ToGame(&cell), 13, int16_t(12 + j * (lh + 1)), tw, lh);
    }
    // Opened last, once the bar and the entries exist, with the address looked up again after the
    // additions.
    Open_window(Get_object_data(handle, 163, kSource));
    return 0;
}

uint32_t Draw_list_window(uint32_t window, uint32_t, uint32_t) {
    const ListWindow* w = window_at(window);
    if (!w) return 0;
    const ListWindow copy = *w;
    const uint16_t h = copy.window.header.height, tw = copy.text_width;
    const uint32_t map = window + offsetof(WindowObject, drawing_map);
    Draw_window(window);
    if (copy.title) {
        Draw_pressed_box(map, 12, int16_t(h - 25), uint16_t(tw + 2), 12);
        TEXT_SetDefaultInk(1);
        TEXT_PrintCentred(map, 14, int16_t(h - 23), uint16_t(tw - 2), copy.title);
    }
    // Without a title the list's box reaches down to where the title's would start.
    Draw_deep_box(map, 12, 11, uint16_t(tw + 2), uint16_t(h - (copy.title ? 39 : 25)));
    Execute_child_methods(copy.window.header.handle, UI_DRAW, 0);
    return 0;
}

uint32_t Draw_list_entry(uint32_t object, uint32_t, uint32_t) {
    draw_entry(object, 0);
    return 0;
}

uint32_t Draw_list_entry_pressed(uint32_t object, uint32_t, uint32_t) {
    draw_entry(object, 1);
    return 0;
}

uint32_t Draw_list_entry_highlighted(uint32_t object, uint32_t, uint32_t) {
    draw_entry(object, 2);
    return 0;
}

// A refused candidate puts its reason in the status line as soon as it is pressed. The click is
// still tracked, but the list stays open.
uint32_t List_entry_left_click(uint32_t object, uint32_t, uint32_t) {
    Position pos;
    if (!position_of(object, pos)) return 0;
    const ListWindow w = *window_at(pos.window_address);
    const uint16_t refusal = array_entry(w.results, pos.p), candidate = array_entry(w.indices, pos.p);
    if (refusal) Execute_method(Status_line_object, UI_SET_VALUE, System_text_address(refusal));
    if (Track_left_click(object) != 1 || refusal) return 0;
    // The result is written before the close, because closing lets Select_from_list go on and
    // return it. The window's fields come from the copy taken above.
    if (auto* result = static_cast<uint16_t*>(Game_ToHostChecked(w.result, sizeof(uint16_t)))) *result = candidate;
    Execute_method(pos.window, UI_CLOSE, 0);
    return 0;
}

// Each redrawn entry asks the bar for its value again, so the bar must have stored the new value
// before it makes this call.
void Redraw_list_entries(uint32_t scroll_bar) {
    // Same walk as the item lists': every child of the bar's parent but the bar.
    Redraw_item_slots(scroll_bar);
}
