// Pop-up menus.
#include "src/ui/popup.h"

#include <cstring>

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/gametext.h"
#include "src/ui/highlight.h"
#include "src/ui/pointers.h"
#include "src/ui/refresh.h"
#include "src/ui/ui_services.h"
#include "src/game_screens.h"
#include "src/statarea.h"
#include "zk/opm.h"
#include "zk/text.h"

namespace {

// Opens a pop-up menu as a window object with one child object per selectable line, and runs the
// function of the entry chosen. Measure_popup_menu lets the menu's owner adjust the entry flags,
// then works out the size and the list of visible lines; open_measured fits that on the screen and
// creates the window. Init_popup_window copies the list and adds the children, each of which
// stores just its line number. Drawing and choosing go back from child to window to menu entry
// through context_of, so the line list in the window is what links objects to entries.
constexpr const char* kSource = "src\\ui\\popup";
// Entry tops are counted from the window's top edge. The base height of 30 in Measure_popup_menu
// is kFirstEntryY plus 9 rows below the last entry.
constexpr uint16_t kEntryHeight = 12, kSeparatorGap = 4, kFirstEntryY = 21;
constexpr uint8_t kRuleColour = 221;

const char kEmptyText[] = "";

PopupMenu* menu_at(uint32_t menu) { return static_cast<PopupMenu*>(Game_ToHostChecked(menu, sizeof(PopupMenu))); }

// Null for an index at or past the menu's count, so callers must test the result.
PopupMenuEntry* entry_at(const PopupMenu& m, uint16_t i) {
    if (i >= m.count) return nullptr;
    return static_cast<PopupMenuEntry*>(
        Game_ToHostChecked(m.entries + uint32_t(sizeof(PopupMenuEntry)) * i, sizeof(PopupMenuEntry)));
}

// The window, menu and menu entry of an entry object.
struct EntryContext {
    // Filled step by step by context_of, which stops at the first link that fails. A non-zero
    // entry therefore means that the window, menu and line were all resolved.
    uint16_t window = 0;
    uint32_t window_address = 0;
    uint32_t menu = 0;
    uint32_t entry = 0;  // game address of the PopupMenuEntry
};

// Goes from the object to its parent window, from the object's line number to an index in the
// window's line list, and from there to the menu entry. Line and index are both checked before
// use, since the list has a fixed size and the menu has its own count.
EntryContext context_of(uint32_t object) {
    EntryContext c;
    const auto* e = Game_ToHostAs<PopupEntry>(object);
    if (!e) return c;
    c.window = e->header.parent;
    c.window_address = Get_object_data(c.window, 176, kSource);
    const auto* w = Game_ToHostAs<PopupWindow>(c.window_address);
    if (!w || e->line >= w->line_count || e->line >= POPUP_MAX_LINES) return c;
    c.menu = w->menu;
    const PopupMenu* m = menu_at(c.menu);
    const uint16_t index = w->lines[e->line];
    if (!m || index >= m->count) return c;
    c.entry = m->entries + uint32_t(sizeof(PopupMenuEntry)) * index;
    return c;
}

enum class Look { normal, pressed, highlighted };

uint32_t draw_entry(uint32_t object, Look look) {
    const EntryContext c = context_of(object);
    const auto* o = Game_ToHostAs<UiObject>(object);
    const auto* me = static_cast<const PopupMenuEntry*>(Game_ToHostChecked(c.entry, sizeof(PopupMenuEntry)));
    if (!o || !me || !c.window_address) return 0;
    const uint32_t map = c.window_address + offsetof(WindowObject, drawing_map);
    const int16_t x = o->window_x, y = o->window_y;
    const uint16_t w = o->width;
    // The background is painted first so that the box and label of the previous look do not show
    // through the new one.
    Draw_window_background(map, x, y, w, kEntryHeight);
    if (look == Look::normal) Draw_box(map, x, y, w, kEntryHeight);
    else if (look == Look::pressed) Draw_pressed_box(map, x, y, w, kEntryHeight);
    else Draw_highlighted_box(map, x, y, w, kEntryHeight);
    // Disabled entries differ in ink alone; they still get the pressed and highlighted boxes.
    TEXT_SetDefaultInk(me->flags & POPUP_DISABLED ? 6 : 1);
    // The pressed label sinks by one pixel.
    TEXT_PrintCentred(map, int16_t(x + 4), int16_t(y + (look == Look::pressed ? 3 : 2)), uint16_t(w - 8),
                      System_text_address(me->label));
    return 0;
}

// Static because the class records hold the game addresses of these lists. The sizes include the
// closing {0, 0} pair: eight window methods and six entry methods.
UiMethodEntry g_window_methods[9];
UiMethodEntry g_entry_methods[7];
UiClass g_window_class, g_entry_class;

}  // namespace

uint16_t Popup_menu_object = 0;

// A number outside the table and an empty slot both give the address of an empty string, so
// callers can pass the result straight on to the text routines.
uint32_t System_text_address(uint16_t n) {
    if (n < SYSTEM_TEXT_COUNT && SystemTextTable[n]) return SystemTextTable[n];
    return Game_ToGame(kEmptyText);
}

uint32_t Popup_window_class() {
    // A methods address of 0 marks a class that is not built yet; later calls just return the
    // finished record.
    if (!g_window_class.methods) {
        // The method lists' game addresses are known once the game memory is placed.
        const UiMethodEntry methods[] = {
            {UI_INIT, Game_RoutineId(&Init_popup_window)},
            {UI_EXIT, Game_RoutineId(&Exit_window)},
            {UI_DRAW, Game_RoutineId(&Draw_popup_window)},
            {UI_UPDATE, Game_RoutineId(&Update_window)},
            {UI_RIGHT_CLICK, Game_RoutineId(&Close_window)},
            {UI_CLOSE, Game_RoutineId(&Close_window)},
            {UI_TOUCHED, Game_RoutineId(&Touch_passive_object)},
            {UI_DRAW_BACKGROUND, Game_RoutineId(&Redraw_window_background)},
            {0, 0},
        };
        // Adding a method above without enlarging the array stops the build here rather than
        // letting memcpy write past its end.
        static_assert(sizeof methods == sizeof g_window_methods);
        std::memcpy(g_window_methods, methods, sizeof methods);
        g_window_class = UiClass{UI_OBJECT_WINDOW, sizeof(PopupWindow), Game_ToGame(g_window_methods)};
    }
    return Game_ToGame(&g_window_class);
}

uint32_t Popup_entry_class() {
    if (!g_entry_class.methods) {
        const UiMethodEntry methods[] = {
            {UI_INIT, Game_RoutineId(&Init_popup_entry)},
            {UI_DRAW, Game_RoutineId(&Draw_popup_entry)},
            {UI_PRESSED, Game_RoutineId(&Draw_popup_entry_pressed)},
            {UI_HIGHLIGHT, Game_RoutineId(&Draw_popup_entry_highlighted)},
            {UI_TOUCHED, Game_RoutineId(&Touch_active_object)},
            {UI_LEFT_CLICK, Game_RoutineId(&Choose_popup_entry)},
            {0, 0},
        };
        static_assert(sizeof methods == sizeof g_entry_methods);
        std::memcpy(g_entry_methods, methods, sizeof methods);
        g_entry_class = UiClass{0, sizeof(PopupEntry), Game_ToGame(g_entry_methods)};
    }
    return Game_ToGame(&g_entry_class);
}

PopupLayout Measure_popup_menu(uint32_t menu) {
    PopupLayout l{};
    l.init.menu = menu;
    PopupMenu* m = menu_at(menu);
    if (!m) return l;
    // Hidden and disabled marks from an earlier opening are cleared before prepare runs, so
    // prepare sets them afresh each time. Separators keep their flags.
    for (uint16_t i = 0; i < m->count; i++)
        if (PopupMenuEntry* e = entry_at(*m, i); e && !(e->flags & POPUP_SEPARATOR))
            e->flags &= uint16_t(~(POPUP_HIDDEN | POPUP_DISABLED));
    if (m->prepare)
        if (PopupPrepare* prepare = Game_RoutinePtr<PopupPrepare>(m->prepare)) prepare(menu);
    // The menu is looked up again after the owner's routine has run, so that nothing below depends
    // on a pointer taken before the call.
    m = menu_at(menu);
    if (!m) return l;

    // The title is measured in the same fat style in which Draw_popup_window prints it, and the
    // style is set back before the labels are measured.
    TEXT_DefaultStyle.style = TEXT_FAT;
    uint32_t width = TEXT_GetTextWidth(m->title ? m->title : Game_ToGame(kEmptyText));
    TEXT_DefaultStyle.style = TEXT_NORS;
    uint32_t height = 30;
    uint16_t n = 0;
    // Separators count as lines too. With a Screen_height of 240, 17 entries reach 30 + 17 * 12 =
    // 234 rows, and an 18th would need 246, so the list ends there.
    for (uint16_t i = 0; i < m->count; i++) {
        const PopupMenuEntry* e = entry_at(*m, i);
        if (!e || (e->flags & POPUP_HIDDEN)) continue;
        // The window holds 20 lines and must fit on the screen: a longer menu
        // shows the first lines that fit.
        if (n == POPUP_MAX_LINES) break;
        if (e->flags & POPUP_SEPARATOR) {
            if (n == 0) continue;  // no gap at the top
            if (height + kSeparatorGap > Screen_height) break;
            l.init.lines[n++] = POPUP_SEPARATOR_LINE;
            height += kSeparatorGap;
        } else {
            if (height + kEntryHeight > Screen_height) break;
            const uint16_t label = e->label;
            l.init.lines[n++] = i;
            height += kEntryHeight;
            const uint32_t w = TEXT_GetTextWidth(System_text_address(label));
            if (w > width) width = w;
        }
    }
    // The labels lose 9 pixels on each side to the entry's place in the window and 4 on each side
    // inside the entry: 26 in all. Change this together with Init_popup_window and draw_entry.
    width += 26;
    // A loop, because several separators can end up last, for instance when the entries between
    // them are hidden. The height added for each is taken off again.
    while (n > 0 && l.init.lines[n - 1] == POPUP_SEPARATOR_LINE) {  // no gap at the bottom
        height -= kSeparatorGap;
        l.init.lines[--n] = 0;
    }
    // A menu with no visible lines still gets room for one entry, 42 rows in all.
    if (n == 0) height += kEntryHeight;
    l.init.line_count = n;
    l.width = uint16_t(width);
    l.height = uint16_t(height);
    return l;
}

namespace {

// Moves the wanted position so that the window fits, then opens it. The order matters: the right
// and bottom limits and the status line can push a position below 0, so the test against 0 is
// repeated last and wins.
void open_measured(int32_t x, int32_t y, const PopupLayout& l) {
    const int32_t w = l.width, h = l.height;
    if (x <= 0) x = 0;
    if (x >= int32_t(Screen_width) - w) x = int32_t(Screen_width) - w;
    if (y <= 0) y = 0;
    if (y >= int32_t(Screen_height) - h) y = int32_t(Screen_height) - h;
    // Keep the status line free.
    if (y + h >= int32_t(Status_line_top) && x + w >= int32_t(Status_line_left)) y = int32_t(Status_line_top) - h - 1;
    // A menu too tall to fit above the status line covers it rather than
    // leave the screen; one wider than the screen keeps its left edge.
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    Push_module(Game_ToGame(&WindowModule));
    // Init_popup_window copies what it needs from this record, so a local one is enough.
    PopupWindowInit init = l.init;
    const uint16_t handle =
        Add_object(0, Popup_window_class(), Game_ToGame(&init), int16_t(x), int16_t(y), l.width, l.height);
    if (!handle) return;
    Execute_method(handle, UI_DRAW, 0);
    Wait_for_object(handle);
}

}  // namespace

void Do_popup_menu(int16_t x, int16_t y, uint32_t menu) {
    Change_mouse_pointer(Mouse_pointer_address(POINTER_NORMAL));
    const PopupLayout l = Measure_popup_menu(menu);
    open_measured(x, y, l);
}

void Do_popup_menu_centred(int16_t x, int16_t y, uint16_t width, uint16_t height, uint32_t menu) {
    Change_mouse_pointer(Mouse_pointer_address(POINTER_NORMAL));
    const PopupLayout l = Measure_popup_menu(menu);
    // Signed arithmetic, since the menu may be larger than the area: width 50 and a menu of 80
    // give x - 15. open_measured corrects a result that falls off the screen.
    const int32_t cx = x + (int32_t(width) - int32_t(l.width)) / 2;
    const int32_t cy = y + (int32_t(height) - int32_t(l.height)) / 2;
    open_measured(cx, cy, l);
}

uint32_t Init_popup_window(uint32_t window, uint32_t data, uint32_t) {
    auto* w = Game_ToHostAs<PopupWindow>(window);
    const auto* init = static_cast<const PopupWindowInit*>(Game_ToHostChecked(data, sizeof(PopupWindowInit)));
    if (!w || !init) return 0;
    w->menu = init->menu;
    // The count is limited to the size of the lines array, which later loops index by it.
    w->line_count = init->line_count < POPUP_MAX_LINES ? init->line_count : POPUP_MAX_LINES;
    std::memcpy(w->lines, init->lines, sizeof w->lines);
    // Kept before Open_window so that the loop below can find the window by handle instead of
    // through w.
    const uint16_t handle = w->window.header.handle;
    Open_window(window);
    int16_t y = kFirstEntryY;
    for (uint16_t k = 0;; k++) {
        // Adding children may not move the window, but it is looked up anew anyway.
        const auto* pw = Game_ToHostAs<PopupWindow>(Get_object_data(handle, 230, kSource));
        if (!pw || k >= pw->line_count) break;
        if (pw->lines[k] == POPUP_SEPARATOR_LINE) {
            y = int16_t(y + kSeparatorGap);
            continue;
        }
        uint16_t cell = k;
        Add_object(handle, Popup_entry_class(), Game_ToGame(&cell), 9, y, uint16_t(pw->window.header.width - 18),
                   kEntryHeight);
        y = int16_t(y + kEntryHeight);
    }
    return 0;
}

uint32_t Init_popup_entry(uint32_t object, uint32_t data, uint32_t) {
    auto* e = Game_ToHostAs<PopupEntry>(object);
    const auto* cell = static_cast<const uint16_t*>(Game_ToHostChecked(data, sizeof(uint16_t)));
    if (e && cell) e->line = *cell;
    return 0;
}

// The window itself is drawn first, since the title, rule and entries lie on top of it. The title
// at row 9 and the rule at row 18 must stay above kFirstEntryY.
uint32_t Draw_popup_window(uint32_t window, uint32_t, uint32_t) {
    const auto* w = Game_ToHostAs<PopupWindow>(window);
    if (!w) return 0;
    const uint16_t handle = w->window.header.handle, width = w->window.header.width;
    const PopupMenu* m = menu_at(w->menu);
    const uint32_t title = m && m->title ? m->title : Game_ToGame(kEmptyText);
    const uint32_t map = window + offsetof(WindowObject, drawing_map);
    Draw_window(window);
    TEXT_SetDefaultInk(1);
    TEXT_DefaultStyle.style = TEXT_FAT;
    TEXT_PrintCentred(map, 8, 9, uint16_t(width - 18), title);
    // The style is shared by all text output, so it is set back before the entries print their
    // labels.
    TEXT_DefaultStyle.style = TEXT_NORS;
    OPM_HorLine(map, 7, 18, int16_t(width - 14), kRuleColour);
    Execute_child_methods(handle, UI_DRAW, 0);
    return 0;
}

uint32_t Draw_popup_entry(uint32_t object, uint32_t, uint32_t) { return draw_entry(object, Look::normal); }
uint32_t Draw_popup_entry_pressed(uint32_t object, uint32_t, uint32_t) { return draw_entry(object, Look::pressed); }
uint32_t Draw_popup_entry_highlighted(uint32_t object, uint32_t, uint32_t) {
    return draw_entry(object, Look::highlighted);
}

uint32_t Choose_popup_entry(uint32_t object, uint32_t, uint32_t) {
    const EntryContext c = context_of(object);
    const auto* me = static_cast<const PopupMenuEntry*>(Game_ToHostChecked(c.entry, sizeof(PopupMenuEntry)));
    if (!me) return 0;
    // A copy, taken while the window is open: the flags and function are needed after the close,
    // and context_of could no longer be relied on to find them then.
    const PopupMenuEntry chosen = *me;
    const bool disabled = chosen.flags & POPUP_DISABLED;
    // The reason for a disabled entry appears before the click is tracked, so it is shown even if
    // the click comes to nothing.
    if (disabled && chosen.disabled_text)
        Execute_method(Status_line_object, UI_SET_VALUE, System_text_address(chosen.disabled_text));
    if (Track_left_click(object) == 0) return 0;
    // Tested after the tracking, so a disabled entry still follows the click but neither closes
    // the menu nor calls its function.
    if (disabled) return 0;
    // The close comes before the function, which therefore must not count on this window. An entry
    // without POPUP_CLOSES leaves the menu open while its function runs.
    if (chosen.flags & POPUP_CLOSES) Execute_method(c.window, UI_CLOSE, 0);
    if (chosen.function)
        if (PopupEntryFunction* fn = Game_RoutinePtr<PopupEntryFunction>(chosen.function)) {
            // The menu is static data of its owner: it outlives the window.
            const PopupMenu* m = menu_at(c.menu);
            // The function gets the menu's user value and the entry's own address, so one function
            // can serve several entries and tell them apart.
            fn(m ? m->user_value : 0, c.entry);
        }
    return 0;
}
