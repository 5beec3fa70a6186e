// The debug text window.
#include "src/debug_window.h"

#include "platform/gamemem.h"
#include "src/memory_report.h"
#include "src/memory_setup.h"
#include "src/overlay.h"
#include "src/ui/layers.h"
#include "src/ui/refresh.h"
#include "src/ui/ui_services.h"
#include "src/ui/userface.h"
#include "zk/dsa.h"
#include "zk/mem.h"

DebugTextWindowState DebugTextWindow;
TextStyle DebugTextStyle = {DEBUG_INK, TEXT_NO_SHADOW, TEXT_NO_PAPER, 0, TEXT_LEFT, TEXT_NORS};

namespace {

uint32_t window_map() { return Game_ToGame(&DebugTextWindow.map); }

// Opens refused because a window was open already (a debug key read inside
// a window's wait); each makes the next close a no-op, so the pair of the
// inner caller leaves the outer window standing.
uint16_t g_refused_opens = 0;

// Gives back what the opening took before the pixels were asked for.
void undo_open() {
    Pop_module();
    GFX_ShowOverlays();
}

}  // namespace

int Debug_text_window_open() { return DebugTextWindow.handle != 0; }

void Open_debug_text_window(int16_t x, int16_t y, uint16_t width, uint16_t height) {
    if (Debug_text_window_open()) {  // one window at a time
        g_refused_opens++;
        return;
    }
    GFX_HideOverlays();
    Push_module(Game_ToGame(&Saved_base_module));
    DebugTextWindow.x = x;
    DebugTextWindow.y = y;
    DebugTextWindow.width = width;
    DebugTextWindow.height = height;
    Init_game_file_types();
    const uint32_t handle = MEM_Allocate(uint32_t(width) * height, window_map(), Game_ToGame(&Relocatable_OPM_type));
    if (!handle) {
        // No pixels, no window: the callers' prints and the closing do nothing.
        undo_open();
        return;
    }
    const uint32_t pixels = MEM_ClaimPointer(handle);
    const int made = OPM_New(width, height, 1, window_map(), pixels);
    MEM_ReleasePointer(handle);
    if (!made) {
        MEM_FreeMemory(handle);
        undo_open();
        return;
    }
    DebugTextWindow.handle = handle;
    Push_object_layer(window_map());
    Add_display_OPM(window_map());
    if (!DebugTextStyle.font) DebugTextStyle.font = TEXT_DefaultStyle.font;
    TEXT_PushStyle(Game_ToGame(&DebugTextStyle));
    Set_debug_ink(DEBUG_INK_COLOUR);
    Clear_debug_text_window();
}

void Clear_debug_text_window() {
    if (!Debug_text_window_open()) return;
    DebugTextWindow.print_x = uint16_t(DebugTextWindow.x);
    DebugTextWindow.print_y = uint16_t(DebugTextWindow.y);
    OPM_FillBox(window_map(), DebugTextWindow.x, DebugTextWindow.y, DebugTextWindow.width, DebugTextWindow.height,
                DEBUG_PAPER_COLOUR);
    Refresh_display();
}

void Debug_text_new_line() {
    if (!Debug_text_window_open()) return;
    DebugTextWindow.print_y = uint16_t(DebugTextWindow.print_y + DEBUG_LINE_PITCH);
    DebugTextWindow.print_x = uint16_t(DebugTextWindow.x);
    if (int(DebugTextWindow.print_y) > int(DebugTextWindow.y) + int(DebugTextWindow.height) - DEBUG_LINE_PITCH) {
        Refresh_display();
        Wait_for_key_or_click();
        Clear_debug_text_window();
    }
}

void Close_debug_text_window() {
    if (g_refused_opens) {
        g_refused_opens--;
        return;
    }
    if (!Debug_text_window_open()) return;
    if (DebugTextWindow.print_x != 0 || DebugTextWindow.print_y != 0) {
        Refresh_display();
        Wait_for_key_or_click();
    }
    TEXT_PopStyle();
    Remove_display_OPM(window_map());
    Pop_object_layer();
    OPM_Del(window_map());
    MEM_FreeMemory(DebugTextWindow.handle);
    DebugTextWindow.handle = 0;
    Pop_module();
    GFX_ShowOverlays();
    // The window went to the display beside the screen pixel map, which did
    // not change: have the next refresh copy the screen again.
    if (OPM* s = OPM_Record(DSA_Screen.map)) s->flags |= OPM_FLAG_CHANGED;
}
