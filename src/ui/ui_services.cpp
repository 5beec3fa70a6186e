// Stand-ins of the UI's display update and mouse-pointer stack.
#include "ui_services.h"

#include <cstring>

#include "platform/gamemem.h"
#include "src/overlay.h"
#include "src/ui/control.h"
#include "zk/blev.h"
#include "zk/dsa.h"
#include "zk/error.h"
#include "zk/opm.h"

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
