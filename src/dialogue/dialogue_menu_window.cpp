// The conversation's multiple-choice window: a window at the bottom of the
// screen that sizes itself to its labels, one entry object per choice, with
// a scroll bar when the list is taller than the screen; see dialogue_menu.h.
#include <cstring>

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/dialogue/dialogue_menu.h"
#include "src/game_screens.h"
#include "src/gametext.h"
#include "src/game_state.h"
#include "src/gfx_put.h"
#include "src/party.h"
#include "src/party_logic.h"
#include "src/statarea.h"
#include "src/ui/colours.h"
#include "src/ui/highlight.h"
#include "src/ui/refresh.h"
#include "src/ui/scrollbar.h"
#include "src/ui/text_display.h"
#include "zk/blev.h"
#include "zk/mem.h"
#include "zk/text.h"

namespace {

constexpr const char* kSource = "src\\dialogue\\dialogue_menu_window";
// Shading table 6: 20 per cent toward white.
constexpr int kHighlight = 6;
constexpr uint16_t kMeasureHeight = 200;

UiMethodEntry g_window_methods[8];
UiMethodEntry g_entry_methods[7];
UiClass g_window_class, g_entry_class;

// The heights of the open menu's entries (one menu is open at a time).
uint16_t g_heights[DIALOGUE_MAX_ENTRIES];

// The label of an entry: its text address, with the label's block claimed
// (released by release_label) when it has one.
uint32_t label_of(const DialogueEntry& e) {
    if (!e.label_block) return e.label_text < SYSTEM_TEXT_COUNT ? SystemTextTable[e.label_text] : 0;
    const uint32_t texts = MEM_ClaimPointer(e.label_block);
    if (!texts) return 0;
    return Get_text_from_block(texts, e.label_text) + e.label_offset;
}
void release_label(const DialogueEntry& e) {
    if (e.label_block) MEM_ReleasePointer(e.label_block);
}

const DialogueEntry* entry_in(uint32_t list, uint16_t i) {
    return static_cast<const DialogueEntry*>(
        Game_ToHostChecked(list + uint32_t(sizeof(DialogueEntry)) * i, sizeof(DialogueEntry)));
}

enum class Look { normal, pressed, highlighted };

uint32_t draw_entry(uint32_t object, Look look) {
    const auto* o = static_cast<const DialogueEntryObject*>(Game_ToHostChecked(object, sizeof(DialogueEntryObject)));
    if (!o) return 0;
    const uint32_t window = Get_object_data(o->header.parent, 64, kSource);
    if (!window) return 0;
    const uint32_t map = window + offsetof(WindowObject, drawing_map);
    const int16_t x = o->header.window_x, y = o->header.window_y;
    const uint16_t w = o->header.width, h = o->header.height;
    // The text display takes its print area in screen positions and finds
    // the place in the window's drawing map itself.
    const int16_t screen_x = o->header.x, screen_y = o->header.y;
    Draw_window_background(map, x, y, w, h);
    if (look == Look::pressed) Draw_pressed_box(map, x, y, w, h);
    else if (look == Look::highlighted) GFX_RecolourBox(map, x, y, w, h, Game_ToGame(ShadingTables[kHighlight]));
    // Print_dialogue_entry_label: topics in ink 2, the others in ink 1.
    const DialogueEntry e = o->entry;
    static PrintArea area;
    area = PrintArea{int16_t(screen_x + 2), int16_t(screen_y + 1), DIALOGUE_MENU_LABEL_WIDTH, uint16_t(h - 1)};
    TEXT_SetDefaultInk(e.kind == DIALOGUE_ENTRY_TOPIC ? 2 : 1);
    TEXT_PushPA(Game_ToGame(&area));
    if (const uint32_t label = label_of(e)) TEXT_DisplayProcessedText(map, label, 0);
    release_label(e);
    TEXT_PopPA();
    return 0;
}

DialogueMenuWindow* menu_at(uint32_t window) {
    return static_cast<DialogueMenuWindow*>(Game_ToHostChecked(window, sizeof(DialogueMenuWindow)));
}

// Adds the entry objects of the list from `first` on, as many as the
// window's height holds (10 pixels kept at the top and the bottom); the
// handles of the added objects go to `added` (room for the list), their
// number is returned.
uint16_t add_entries(uint16_t window, uint16_t first, uint16_t* added) {
    const uint32_t address = Get_object_data(window, 170, kSource);
    const DialogueMenuWindow* w = menu_at(address);
    if (!w) return 0;
    const uint32_t list = w->list;
    const uint16_t count = w->count < DIALOGUE_MAX_ENTRIES ? w->count : DIALOGUE_MAX_ENTRIES;
    const uint32_t bottom = uint32_t(w->window.header.height) - DIALOGUE_MENU_FIRST_Y;
    const uint16_t width = w->scroll_bar ? DIALOGUE_MENU_SCROLLING_ENTRY_WIDTH : DIALOGUE_MENU_ENTRY_WIDTH;
    uint16_t n = 0;
    uint32_t y = DIALOGUE_MENU_FIRST_Y;
    for (uint16_t i = first; i < count && y + g_heights[i] <= bottom; i++) {
        const DialogueEntry* e = entry_in(list, i);
        if (e && e->kind != DIALOGUE_ENTRY_SEPARATOR) {
            static DialogueEntryInit init;
            init = DialogueEntryInit{*e, i};
            if (const uint16_t h = Add_object(window, Dialogue_entry_class(), Game_ToGame(&init),
                                              DIALOGUE_MENU_ENTRY_X, int16_t(y), width, g_heights[i]))
                added[n++] = h;
        }
        y += g_heights[i] + 1u;
    }
    return n;
}

}  // namespace

uint32_t Dialogue_menu_class() {
    if (!g_window_class.methods) {
        const UiMethodEntry methods[] = {
            {UI_INIT, Game_RoutineId(&Init_dialogue_menu)},
            {UI_EXIT, Game_RoutineId(&Exit_window)},
            {UI_DRAW, Game_RoutineId(&Draw_dialogue_menu)},
            {UI_UPDATE, Game_RoutineId(&Update_status_area)},
            {UI_TOUCHED, Game_RoutineId(&Touch_passive_object)},
            {UI_KEY, Game_RoutineId(&Dialogue_menu_key)},
            {UI_DRAW_BACKGROUND, Game_RoutineId(&Redraw_window_background)},
            {0, 0},
        };
        static_assert(sizeof methods == sizeof g_window_methods);
        std::memcpy(g_window_methods, methods, sizeof methods);
        g_window_class = UiClass{UI_OBJECT_WINDOW, sizeof(DialogueMenuWindow), Game_ToGame(g_window_methods)};
    }
    return Game_ToGame(&g_window_class);
}

uint32_t Dialogue_entry_class() {
    if (!g_entry_class.methods) {
        const UiMethodEntry methods[] = {
            {UI_INIT, Game_RoutineId(&Init_dialogue_entry_object)},
            {UI_DRAW, Game_RoutineId(&Draw_dialogue_entry_object)},
            {UI_PRESSED, Game_RoutineId(&Press_dialogue_entry_object)},
            {UI_HIGHLIGHT, Game_RoutineId(&Highlight_dialogue_entry_object)},
            {UI_LEFT_CLICK, Game_RoutineId(&Click_dialogue_entry_object)},
            {UI_TOUCHED, Game_RoutineId(&Touch_active_object)},
            {0, 0},
        };
        static_assert(sizeof methods == sizeof g_entry_methods);
        std::memcpy(g_entry_methods, methods, sizeof methods);
        g_entry_class = UiClass{0, sizeof(DialogueEntryObject), Game_ToGame(g_entry_methods)};
    }
    return Game_ToGame(&g_entry_class);
}

uint16_t Do_dialogue_menu(uint16_t count, uint32_t list) {
    // An empty list would open a window with nothing to click.
    if (count == 0) return DIALOGUE_NO_CHOICE;
    static uint16_t result;
    result = DIALOGUE_NO_CHOICE;
    static DialogueMenuRequest request;
    request = DialogueMenuRequest{count, list, Game_ToGame(&result)};
    // The window covers the status area, which draws straight onto the
    // screen: it rests while the window is open and is drawn afresh after.
    // The status line draws even in a resting area, and the default Touched
    // handlers empty it: it is out of reach while the window is open.
    const uint16_t status_was_off = Status_area_off, status_line = Status_line_handle;
    Status_area_off = 1;
    Status_line_handle = 0;
    Push_module(Game_ToGame(&WindowModule));
    const uint16_t h = Add_object(0, Dialogue_menu_class(), Game_ToGame(&request), 10, 10, 100, 100);
    // Init deletes a window that would not fit on the screen (its Exit pops
    // the window module): there is nothing to wait for.
    if (h && Object_exists(h)) {
        Execute_method(h, UI_DRAW, 0);
        Wait_for_object(h);
    } else if (!h) {
        Pop_module();
    }
    Status_area_off = status_was_off;
    Status_line_handle = status_line;
    if (!status_was_off && Object_exists(Status_area_handle)) Execute_method(Status_area_handle, UI_DRAW, 0);
    return result;
}

uint32_t Init_dialogue_menu(uint32_t window, uint32_t data, uint32_t) {
    auto* w = menu_at(window);
    const auto* r = static_cast<const DialogueMenuRequest*>(Game_ToHostChecked(data, sizeof(DialogueMenuRequest)));
    if (!w || !r) return 0;
    const DialogueMenuRequest request = *r;
    const uint16_t handle = w->window.header.handle;
    w->result = request.result;
    w->list = request.list;
    w->count = request.count;
    w->first = 0;
    w->scroll_bar = 0;

    const uint16_t count = request.count < DIALOGUE_MAX_ENTRIES ? request.count : DIALOGUE_MAX_ENTRIES;
    static PrintArea measure;
    measure = PrintArea{0, 0, DIALOGUE_MENU_LABEL_WIDTH, kMeasureHeight};
    TEXT_PushPA(Game_ToGame(&measure));
    uint32_t total = 20, tallest = 0;
    for (uint16_t i = 0; i < count; i++) {
        const DialogueEntry* e = entry_in(request.list, i);
        if (!e || e->kind == DIALOGUE_ENTRY_SEPARATOR) {
            g_heights[i] = DIALOGUE_MENU_SEPARATOR;
        } else {
            static uint32_t height;
            height = 0;
            const DialogueEntry copy = *e;
            if (const uint32_t label = label_of(copy)) TEXT_MeasureProcessedText(label, 0, Game_ToGame(&height));
            release_label(copy);
            g_heights[i] = uint16_t((height & 0xFFFF) + 1);
        }
        total += g_heights[i] + 1u;
        if (g_heights[i] > tallest) tallest = g_heights[i];
    }
    TEXT_PopPA();
    total -= 1;
    if (total < DIALOGUE_MENU_MIN_HEIGHT) total = DIALOGUE_MENU_MIN_HEIGHT;
    const bool scrolls = total > Screen_height;
    // An entry that alone is taller than the screen can never be shown.
    if (scrolls && tallest + 20u > Screen_height) {
        Delete_object(handle);
        return 0;
    }
    if (scrolls) total = Screen_height;
    Set_object_size(handle, DIALOGUE_MENU_WIDTH, uint16_t(total));
    Set_object_position(handle, int16_t((Screen_width - DIALOGUE_MENU_WIDTH) / 2), int16_t(Screen_height - total));
    if (scrolls) {
        // The first entry the bar can bring to the top: from there on the
        // rest of the list fits.
        uint16_t last_first = count;
        for (uint32_t rest = 0; last_first > 0; last_first--) {
            rest += g_heights[last_first - 1] + 1u;
            if (DIALOGUE_MENU_FIRST_Y + rest - 1 > total - DIALOGUE_MENU_FIRST_Y) break;
        }
        static ScrollBarInit bar;
        bar = ScrollBarInit{count, 1, uint16_t(count - last_first), Game_RoutineId(&Scroll_dialogue_menu)};
        const uint16_t b = Add_object(handle, Scroll_bar_class(), Game_ToGame(&bar), DIALOGUE_MENU_SCROLL_BAR_X,
                                      DIALOGUE_MENU_FIRST_Y, DIALOGUE_MENU_SCROLL_BAR_WIDTH,
                                      uint16_t(total - 2 * DIALOGUE_MENU_FIRST_Y));
        // Adding objects may move the pool: the window is looked up again.
        if (auto* again = menu_at(Get_object_data(handle, 262, kSource))) again->scroll_bar = b;
    }
    Open_window(Get_object_data(handle, 264, kSource));
    static uint16_t added[DIALOGUE_MAX_ENTRIES];
    add_entries(handle, 0, added);
    return 0;
}

uint32_t Draw_dialogue_menu(uint32_t window, uint32_t, uint32_t) {
    const auto* w = static_cast<const UiObject*>(Game_ToHostChecked(window, sizeof(UiObject)));
    if (!w) return 0;
    const uint16_t handle = w->handle;
    Draw_window(window);
    Execute_child_methods(handle, UI_DRAW, 0);
    return 0;
}

uint32_t Dialogue_menu_key(uint32_t window, uint32_t data, uint32_t) {
    const auto* cell = static_cast<const uint32_t*>(Game_ToHostChecked(data, sizeof(uint32_t)));
    const auto* e = cell ? static_cast<const InputEvent*>(Game_ToHostChecked(*cell, sizeof(InputEvent))) : nullptr;
    if (!e) return 0;
    const uint16_t key = uint16_t(e->key);
    if (key < MEMBER_KEY_FIRST || key >= MEMBER_KEY_FIRST + PARTY_SLOTS) return 0;
    const auto* o = static_cast<const UiObject*>(Game_ToHostChecked(window, sizeof(UiObject)));
    if (!o) return 0;
    const uint16_t handle = o->handle;
    // A refused change leaves the menu open; the member's refusal is the
    // party logic's to show. The change runs an action, whose chains may
    // move the object pool: the window is looked up again.
    Activate_party_member(uint16_t(key - MEMBER_KEY_FIRST + 1));
    if (PartyList[0] != Dialogue.drawn_active_member && Object_exists(handle))
        Close_window(Get_object_data(handle, 283, kSource), 0, 0);
    return 1;
}

void Scroll_dialogue_menu(uint32_t scroll_bar) {
    const auto* bar = static_cast<const UiObject*>(Game_ToHostChecked(scroll_bar, sizeof(UiObject)));
    if (!bar) return;
    const uint16_t window = bar->parent;
    const uint16_t first = uint16_t(Execute_method(bar->handle, UI_GET_VALUE, 0));
    const uint32_t address = Get_object_data(window, 290, kSource);
    DialogueMenuWindow* w = menu_at(address);
    // The bar's own Draw asks too: the entries shown stay.
    if (!w || first == w->first) return;
    w->first = first;
    for (uint16_t h = w->window.header.child; h;) {
        const UiObject* o = UI_Object(h);
        if (!o) break;
        const uint16_t next = o->next;
        if (o->ui_class == Dialogue_entry_class()) {
            if (Highlighted_object == h) Highlighted_object = 0;
            Delete_object(h);
        }
        h = next;
    }
    const uint32_t moved = Get_object_data(window, 303, kSource);
    if (!(w = menu_at(moved))) return;
    Draw_window_background(moved + offsetof(WindowObject, drawing_map), DIALOGUE_MENU_ENTRY_X,
                           DIALOGUE_MENU_FIRST_Y, DIALOGUE_MENU_SCROLLING_ENTRY_WIDTH,
                           uint16_t(w->window.header.height - 2 * DIALOGUE_MENU_FIRST_Y));
    static uint16_t added[DIALOGUE_MAX_ENTRIES];
    const uint16_t n = add_entries(window, first, added);
    for (uint16_t i = 0; i < n; i++) Execute_method(added[i], UI_DRAW, 0);
}

uint32_t Init_dialogue_entry_object(uint32_t object, uint32_t data, uint32_t) {
    auto* o = static_cast<DialogueEntryObject*>(Game_ToHostChecked(object, sizeof(DialogueEntryObject)));
    const auto* init = static_cast<const DialogueEntryInit*>(Game_ToHostChecked(data, sizeof(DialogueEntryInit)));
    if (!o || !init) return 0;
    o->entry = init->entry;
    o->position = init->position;
    return 0;
}

uint32_t Draw_dialogue_entry_object(uint32_t object, uint32_t, uint32_t) { return draw_entry(object, Look::normal); }
uint32_t Press_dialogue_entry_object(uint32_t object, uint32_t, uint32_t) { return draw_entry(object, Look::pressed); }
uint32_t Highlight_dialogue_entry_object(uint32_t object, uint32_t, uint32_t) {
    return draw_entry(object, Look::highlighted);
}

uint32_t Click_dialogue_entry_object(uint32_t object, uint32_t, uint32_t) {
    if (!Track_left_click(object)) return 0;
    const auto* o = static_cast<const DialogueEntryObject*>(Game_ToHostChecked(object, sizeof(DialogueEntryObject)));
    if (!o) return 0;
    const uint16_t position = o->position, parent = o->header.parent;
    const uint32_t window = Get_object_data(parent, 212, kSource);
    const auto* w = static_cast<const DialogueMenuWindow*>(Game_ToHostChecked(window, sizeof(DialogueMenuWindow)));
    if (!w) return 0;
    if (auto* result = static_cast<uint16_t*>(Game_ToHostChecked(w->result, sizeof(uint16_t)))) *result = position;
    Close_window(window, 0, 0);
    return 0;
}
