// Stand-ins of the UI's display update and mouse-pointer stack.
#include "ui_services.h"

#include <cstring>

#include "platform/gamemem.h"
#include "src/gfx_put.h"
#include "src/memory_setup.h"
#include "src/overlay.h"
#include "src/ui/control.h"
#include "zk/blev.h"
#include "zk/dsa.h"
#include "zk/error.h"
#include "zk/opm.h"
#include "zk/text.h"

namespace {

constexpr int kBusyWidth = 24;
constexpr int kBusyHeight = 15;

// A disk: dark body with a light label and a shutter.
constexpr uint8_t O = 0, B = 1, L = 15, S = 8;
const uint8_t kBusyPixels[kBusyWidth * kBusyHeight] = {
    O, O, O, O, O, O, B, B, B, B, B, B, B, B, B, B, B, B, O, O, O, O, O, O,
    O, O, O, O, O, O, B, S, S, S, S, S, S, S, S, S, S, B, O, O, O, O, O, O,
    O, O, O, O, O, O, B, S, S, B, B, S, S, S, S, S, S, B, O, O, O, O, O, O,
    O, O, O, O, O, O, B, S, S, B, B, S, S, S, S, S, S, B, O, O, O, O, O, O,
    O, O, O, O, O, O, B, B, B, B, B, B, B, B, B, B, B, B, B, O, O, O, O, O,
    O, O, O, O, O, O, B, B, B, B, B, B, B, B, B, B, B, B, B, O, O, O, O, O,
    O, O, O, O, O, O, B, B, L, L, L, L, L, L, L, L, L, B, B, O, O, O, O, O,
    O, O, O, O, O, O, B, B, L, B, B, B, B, B, B, B, L, B, B, O, O, O, O, O,
    O, O, O, O, O, O, B, B, L, L, L, L, L, L, L, L, L, B, B, O, O, O, O, O,
    O, O, O, O, O, O, B, B, L, B, B, B, B, B, B, B, L, B, B, O, O, O, O, O,
    O, O, O, O, O, O, B, B, L, L, L, L, L, L, L, L, L, B, B, O, O, O, O, O,
    O, O, O, O, O, O, B, B, L, L, L, L, L, L, L, L, L, B, B, O, O, O, O, O,
    O, O, O, O, O, O, B, B, L, L, L, L, L, L, L, L, L, B, B, O, O, O, O, O,
    O, O, O, O, O, O, B, B, B, B, B, B, B, B, B, B, B, B, B, O, O, O, O, O,
    O, O, O, O, O, O, B, B, B, B, B, B, B, B, B, B, B, B, B, O, O, O, O, O,
};

// Pointer stack: entry 0 is the base.
uint32_t g_pointer_stack[UI_POINTER_STACK_DEPTH + 1];

void show(uint32_t pointer) {
    // A level without a pointer changes nothing shown.
    if (!pointer) return;
    // The busy pointer's pixels lie in the program image, whose game address
    // is known only once the game memory is placed.
    if (!Busy_mouse_pointer.pixels) Busy_mouse_pointer.pixels = Game_ToGame(kBusyPixels);
    UI_service_counters.shown_pointer = pointer;
}

}  // namespace

MousePointer Busy_mouse_pointer = {12, 7, kBusyWidth, kBusyHeight, 0};
UiServiceCounters UI_service_counters;
uint16_t UI_pointer_position[2];

void UI_ResetServiceCounters() {
    std::memset(&UI_service_counters, 0, sizeof UI_service_counters);
    std::memset(g_pointer_stack, 0, sizeof g_pointer_stack);
}

void Update_display() {
    UI_service_counters.update_display_calls++;
    UI_service_counters.last_error_count = ERROR_num_errors;
    Refresh_display();
}

void Refresh_display() {
    Execute_method_in_tree(0, UI_UPDATE, 0);
    const uint32_t point = Game_ToGame(UI_pointer_position);
    GFX_UpdateOverlays();
    GFX_DrawOverlays(point);
    if (DSA_CurrentScreen) {
        // A change is copied twice, so that both pages of a two-page screen get it.
        constexpr uint32_t kRepeat = 0x10000;
        if (OPM* screen = static_cast<OPM*>(Game_ToHostChecked(DSA_Screen.map, sizeof(OPM)));
            screen && (screen->flags & (OPM_FLAG_CHANGED | kRepeat))) {
            DSA_CopyMainOPMToScreen(1);
            screen->flags = (screen->flags & OPM_FLAG_CHANGED) ? (screen->flags & ~OPM_FLAG_CHANGED) | kRepeat
                                                              : screen->flags & ~kRepeat;
        }
        if (DSA_Screen.flags & DSA_FLAG_TWO_PAGES) DSA_FlipPage();
    }
    GFX_RestoreOverlayBackgrounds(point);
}

namespace {
int take_key(uint32_t event, uint32_t taken) {
    const auto* e = static_cast<const InputEvent*>(Game_ToHostChecked(event, sizeof(InputEvent)));
    return e && taken != 0 && (e->key & 0xFFFF) == taken ? 1 : 0;
}
}  // namespace

__attribute__((weak)) int Handle_debug_key(uint32_t event) {
    UI_service_counters.debug_key_calls++;
    return take_key(event, UI_service_counters.taken_debug_key);
}

__attribute__((weak)) int Run_debug_function_key(uint32_t event) {
    UI_service_counters.debug_function_key_calls++;
    return take_key(event, UI_service_counters.taken_function_key);
}

__attribute__((weak)) void Clear_message() { UI_service_counters.clear_message_calls++; }

void Push_mouse_pointer(uint32_t pointer) {
    UI_service_counters.push_pointer_calls++;
    if (UI_service_counters.pointer_depth >= UI_POINTER_STACK_DEPTH) return;
    g_pointer_stack[++UI_service_counters.pointer_depth] = pointer;
    show(pointer);
}

void Pop_mouse_pointer() {
    UI_service_counters.pop_pointer_calls++;
    if (UI_service_counters.pointer_depth == 0) return;
    show(g_pointer_stack[--UI_service_counters.pointer_depth]);
}

void Change_mouse_pointer(uint32_t pointer) {
    UI_service_counters.change_pointer_calls++;
    uint32_t& top = g_pointer_stack[UI_service_counters.pointer_depth];
    if (top == pointer) return;
    top = pointer;
    show(pointer);
}

// ---- Frame, windows, click feedback, status line, text display -------------

uint16_t Screen_width = 360;
uint16_t Status_area_top = 192;
uint16_t Status_line_object = 0;
uint16_t UI_mouse_area_depth = 0;
UiRect UI_mouse_areas[8];

namespace {
// Distinct fixed mappings, so that each table leaves its own trace.
struct ShadingInit {
    ShadingInit() {
        for (int k = 0; k < 11; k++)
            for (int c = 0; c < 256; c++) ShadingTables[k][c] = uint8_t(c + 16 * (k + 1) + 3);
    }
};
}  // namespace
uint8_t ShadingTables[11][256];
static ShadingInit g_shading_init;

void Wait_for_object(uint16_t handle) {
    UiObject* o = UI_Object(handle);
    if (!o) return;
    o->flags |= UI_OBJECT_WAITING;
    const uint16_t mine = ++Object_wait_counter;
    for (;;) {
        Run_module_frame();
        if (Object_wait_counter != mine || Quit_flag) break;
        Handle_input();
        if (Object_wait_counter != mine || Quit_flag) break;
        Refresh_display();
    }
    if (UiObject* still = UI_Object(handle)) still->flags &= ~UI_OBJECT_WAITING;
}

void Wait_for_button_release() {
    while ((Mouse_state.buttons & UI_BUTTON_LEFT_HELD) && !Quit_flag) {
        Update_display();
        Poll_input_events();
    }
}

void Hide_mouse_pointer() {
    UI_service_counters.hide_pointer_calls++;
    UI_service_counters.pointer_hidden++;
}

void Show_mouse_pointer() {
    if (UI_service_counters.pointer_hidden) UI_service_counters.pointer_hidden--;
}

void Push_mouse_area(uint32_t rect) {
    if (UI_mouse_area_depth >= 7) return;
    const auto* r = static_cast<const UiRect*>(Game_ToHostChecked(rect, sizeof(UiRect)));
    UI_mouse_areas[++UI_mouse_area_depth] = r ? *r : UiRect{};
}

void Pop_mouse_area() {
    if (UI_mouse_area_depth) UI_mouse_area_depth--;
}

namespace {
void empty_status_line() {
    if (Status_line_object) Execute_method(Status_line_object, UI_SET_VALUE, 0);
}
}  // namespace

uint32_t Touch_active_object(uint32_t object, uint32_t, uint32_t) {
    const uint16_t h = Game_ToHostAs<UiObject>(object)->handle;
    if (h == Highlighted_object) return 0;
    if (Highlighted_object) Execute_method(Highlighted_object, UI_DRAW, 0);
    Highlighted_object = h;
    Execute_method(h, UI_HIGHLIGHT, 0);
    if (Has_method(h, UI_DESCRIBE)) Execute_method(h, UI_DESCRIBE, 0);
    else empty_status_line();
    return 0;
}

uint32_t Touch_passive_object(uint32_t, uint32_t, uint32_t) {
    if (!Highlighted_object) return 0;
    Execute_method(Highlighted_object, UI_DRAW, 0);
    Highlighted_object = 0;
    empty_status_line();
    return 0;
}

uint32_t Track_left_click(uint32_t object) {
    const uint16_t h = Game_ToHostAs<UiObject>(object)->handle;
    uint32_t state = 0;
    while ((Mouse_state.buttons & UI_BUTTON_LEFT_HELD) && !Quit_flag) {
        const uint32_t over = Is_mouse_over_object(h) ? 1 : 0;
        if (over != state) {
            state = over;
            Feedback_object = over ? h : 0;
            Execute_method(h, over ? UI_PRESSED : UI_DRAW, 0);
        }
        Run_module_frame();
        Poll_input_events();
        Refresh_display();
    }
    if (state) Execute_method(h, UI_DRAW, 0);
    Feedback_object = Highlighted_object = 0;
    return state;
}

ModuleRecord WindowModule = {0, 0, 1, 0, 0, 0, 0, 0, 0, 0};

namespace {
WindowObject* window_at(uint32_t window) { return Game_ToHostAs<WindowObject>(window); }
}  // namespace

void Open_window(uint32_t window) {
    WindowObject* w = window_at(window);
    const UiObject* o = Game_ToHostAs<UiObject>(window);
    const uint32_t screen = Current_OPM;
    const uint32_t background = Game_ToGame(w->background_map);
    if (OPM_New(o->width, o->height, 1, background, 0)) {
        w->background_handle = 1;
        OPM_CopyOPMOPM(screen, background, o->x, o->y, o->width, o->height, 0, 0);
    }
    OPM_CreateVirtualOPM(screen, Game_ToGame(w->drawing_map), o->x, o->y, o->width, o->height);
    Current_OPM = Game_ToGame(w->drawing_map);
    UiRect area{o->x, o->y, o->width, o->height};
    Push_mouse_area(Game_ToGame(&area));
}

uint32_t Exit_window(uint32_t window, uint32_t, uint32_t) {
    WindowObject* w = window_at(window);
    const UiObject* o = Game_ToHostAs<UiObject>(window);
    const OPM* drawing = OPM_Record(Game_ToGame(w->drawing_map));
    const uint32_t screen = drawing && drawing->base ? drawing->base : Current_OPM;
    if (w->background_handle) {
        const uint32_t background = Game_ToGame(w->background_map);
        OPM_CopyOPMOPM(background, screen, 0, 0, o->width, o->height, o->x, o->y);
        OPM_Del(background);
        w->background_handle = 0;
    }
    Current_OPM = screen;
    Pop_mouse_area();
    Pop_module();
    return 0;
}

void Draw_window_background(uint32_t map, int16_t x, int16_t y, uint16_t width, uint16_t height) {
    OPM_FillBox(map, x, y, width, height, 242);
}

uint32_t Draw_window(uint32_t window) {
    const UiObject* o = Game_ToHostAs<UiObject>(window);
    const uint32_t map = Game_ToGame(window_at(window)->drawing_map);
    Draw_window_background(map, 0, 0, o->width, o->height);
    OPM_Box(map, 0, 0, o->width, o->height, 220);
    return 0;
}

uint32_t Redraw_window_background(uint32_t window, uint32_t data, uint32_t) {
    const auto* cell = static_cast<const uint32_t*>(Game_ToHostChecked(data, 4));
    const auto* r = cell ? static_cast<const UiRect*>(Game_ToHostChecked(*cell, sizeof(UiRect))) : nullptr;
    if (r) Draw_window_background(Game_ToGame(window_at(window)->drawing_map), r->x, r->y, r->width, r->height);
    return 0;
}

namespace {
// Edges through tables: upper, left, inside (-1 unchanged), lower, right.
void box(uint32_t map, int x, int y, int w, int h, int up, int left, int inside, int low, int right) {
    auto t = [](int k) { return Game_ToGame(ShadingTables[k]); };
    GFX_RecolourBox(map, x, y, w - 1, 1, t(up));
    GFX_RecolourBox(map, x, y + 1, 1, h - 2, t(left));
    if (inside >= 0) GFX_RecolourBox(map, x + 1, y + 1, w - 2, h - 2, t(inside));
    GFX_RecolourBox(map, x + 1, y + h - 1, w - 1, 1, t(low));
    GFX_RecolourBox(map, x + w - 1, y + 1, 1, h - 1, t(right));
}
}  // namespace

void Draw_box(uint32_t map, int16_t x, int16_t y, uint16_t w, uint16_t h) { box(map, x, y, w, h, 7, 7, -1, 1, 1); }
void Draw_deep_box(uint32_t map, int16_t x, int16_t y, uint16_t w, uint16_t h) { box(map, x, y, w, h, 0, 0, -1, 6, 6); }
void Draw_pressed_box(uint32_t map, int16_t x, int16_t y, uint16_t w, uint16_t h) { box(map, x, y, w, h, 0, 0, 2, 6, 6); }
void Draw_highlighted_box(uint32_t map, int16_t x, int16_t y, uint16_t w, uint16_t h) {
    box(map, x, y, w, h, 8, 8, 6, 3, 3);
}

void TEXT_DisplayProcessedText(uint32_t map, uint32_t text, uint16_t) {
    const auto* a = static_cast<const PrintArea*>(Game_ToHostChecked(TEXT_PAStack[TEXT_PADepth], sizeof(PrintArea)));
    if (a && text) TEXT_Print(map, a->x, a->y, text);
}
