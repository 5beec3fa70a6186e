// Stand-ins of the UI's display update and mouse-pointer stack.
#include "ui_services.h"

#include <cstring>

#include "platform/gamemem.h"
#include "src/memory_setup.h"
#include "src/overlay.h"
#include "src/ui/control.h"
#include "src/ui/userface.h"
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

// ---- Pointer table, mouse areas and the button-release wait ----------------------------------

namespace {
// Shapes come with the pointer module; the stand-in only needs distinct addresses.
MousePointer g_pointer_table[27];

#pragma pack(push, 1)
struct AreaRect {
    int16_t x, y;
    uint16_t width, height;
};
#pragma pack(pop)
AreaRect g_mouse_areas[UI_POINTER_STACK_DEPTH + 1];
uint32_t g_refused_area_pushes = 0;
}  // namespace

uint32_t Mouse_pointer_entry(uint16_t entry) { return Game_ToGame(&g_pointer_table[entry < 27 ? entry : 0]); }

void Push_mouse_area(uint32_t rect) {
    UI_service_counters.mouse_area_pushes++;
    const auto* r = static_cast<const AreaRect*>(Game_ToHostChecked(rect, sizeof(AreaRect)));
    if (!r) return;
    if (UI_service_counters.mouse_area_depth >= UI_POINTER_STACK_DEPTH) {
        g_refused_area_pushes++;
        return;
    }
    g_mouse_areas[++UI_service_counters.mouse_area_depth] = *r;
}

void Pop_mouse_area() {
    UI_service_counters.mouse_area_pops++;
    // The pop that matches a refused push leaves the area below in force.
    if (g_refused_area_pushes > 0) {
        g_refused_area_pushes--;
        return;
    }
    if (UI_service_counters.mouse_area_depth > 0) UI_service_counters.mouse_area_depth--;
}

__attribute__((weak)) uint16_t Screen_width = 360;
__attribute__((weak)) uint16_t Screen_height = 240;
__attribute__((weak)) uint16_t Status_area_top = 192;
__attribute__((weak)) uint16_t Exit_reason = 0;
__attribute__((weak)) OPM Back_buffer_OPM;
__attribute__((weak)) uint16_t Status_line_object = 0;
__attribute__((weak)) OPM Status_area_OPM;
__attribute__((weak)) ShadingTables Shading_tables;
__attribute__((weak)) uint32_t Map2D_view_copy_target = 0;
__attribute__((weak)) uint32_t Map2D_view_OPM = 0;

void Reset_mouse_areas() {
    UI_service_counters.mouse_area_depth = 0;
    g_refused_area_pushes = 0;
    g_mouse_areas[0] = AreaRect{0, 0, Screen_width, Screen_height};
}

void Wait_for_button_release() {
    while (Mouse_state.buttons & UI_BUTTON_LEFT_HELD) {
        Run_module_frame();
        Poll_input_events();
        Refresh_display();
    }
}

void Refresh_2D_map_display() {
    if (!Map2D_view_copy_target) {
        UI_service_counters.map_refresh_calls++;
        return;
    }
    UI_service_counters.map_copy_calls++;
    const auto* view = static_cast<const OPM*>(Game_ToHostChecked(Map2D_view_OPM, sizeof(OPM)));
    if (view) OPM_CopyOPMOPM(Map2D_view_OPM, Map2D_view_copy_target, 0, 0, view->width, view->height, 0, 0);
}

__attribute__((weak)) void TEXT_FreeCachedLines() {}

void (*UI_text_display_probe)(uint32_t map, uint32_t descriptor, uint32_t flags) = nullptr;

__attribute__((weak)) void TEXT_ProcessText(uint32_t text, uint32_t descriptor) {
    auto* d = static_cast<ProcessedText*>(Game_ToHostChecked(descriptor, sizeof(ProcessedText)));
    if (!d) return;
    *d = ProcessedText{};
    const auto* style = static_cast<const TextStyle*>(
        Game_ToHostChecked(TEXT_StyleStack[TEXT_StyleDepth], sizeof(TextStyle)));
    const FontStyle& fs = TEXT_FontStyles[style && style->font == Game_ToGame(&TEXT_Font1) ? 1 : 0][0];
    const uint32_t advance = uint32_t(fs.cell_height + fs.line_gap);
    const auto* t = static_cast<const char*>(Game_ToHostChecked(text, 1));
    if (!t || !*t) return;
    d->lines = 1;
    for (; *t; t++)
        if (*t == '^') d->lines++;
    d->total_height = d->lines * advance;
}

__attribute__((weak)) void TEXT_FreeProcessedText(uint32_t descriptor) {
    if (auto* d = static_cast<ProcessedText*>(Game_ToHostChecked(descriptor, sizeof(ProcessedText))))
        d->first_block = 0;
}

__attribute__((weak)) void TEXT_DisplayTextBlock(uint32_t map, uint32_t descriptor, uint32_t flags) {
    if (UI_text_display_probe) UI_text_display_probe(map, descriptor, flags);
    if (!(flags & 1)) return;
    Refresh_display();
    Wait_for_button_release();
    while (!Quit_flag && !Check_for_key_or_click()) {
        Run_module_frame();
        Refresh_display();
    }
    Wait_for_button_release();
}
