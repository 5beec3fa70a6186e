// The display refresh, waits and fades.
#include "refresh.h"

#include "platform/gamemem.h"
#include "platform/input.h"
#include "platform/timer.h"
#include "src/memory_setup.h"
#include "src/overlay.h"
#include "src/ui/colours.h"
#include "src/ui/control.h"
#include "src/ui/layers.h"
#include "src/ui/pointers.h"
#include "src/ui/ui_services.h"
#include "src/ui/userface.h"
#include "zk/dsa.h"
#include "zk/error.h"
#include "zk/opm.h"

// Brings the picture to the display and holds the loops that wait while it keeps moving.
// Refresh_display updates the objects, draws the overlays, copies the changed pixel maps, flips
// the page and then takes the overlays off again. The wait loops run a module frame, then input,
// then a refresh, and stop when Quit_flag is set. What must last from one refresh to the next is
// held in the changed and repeat flags of the pixel maps and in Error_count_seen.
uint16_t Error_count_seen;
uint16_t UI_pointer_position[2];

__attribute__((weak)) void Update_sound() {}

namespace {

OPM* map_at(uint32_t address) { return static_cast<OPM*>(Game_ToHostChecked(address, sizeof(OPM))); }

bool lies_on(const OPM* m, uint32_t screen) {
    return (m->flags & OPM_FLAG_VALID) && (m->flags & OPM_FLAG_VIRTUAL) && m->base == screen;
}

// A listed map's own copy: when changed, and once more at the next refresh.
void copy_if_due(uint32_t address, OPM* m) {
    // A map changed again while its repeat is due takes this branch, so the repeat starts over and
    // the newest picture still gets its two copies.
    if (m->flags & OPM_FLAG_CHANGED) {
        DSA_CopyOPMToScreen(address, 0, 0, 1);
        m->flags = (m->flags & ~OPM_FLAG_CHANGED) | OPM_FLAG_REPEAT;
    } else if (m->flags & OPM_FLAG_REPEAT) {
        DSA_CopyOPMToScreen(address, 0, 0, 1);
        m->flags &= ~OPM_FLAG_REPEAT;
    }
}

void copy_to_display() {
    const uint32_t s_address = DSA_Screen.map;
    OPM* s = map_at(s_address);
    if (!s) return;
    const uint32_t* list = Display_lists[Object_layer_depth < UI_LAYER_LEVELS ? Object_layer_depth : 0];
    if (s->flags & OPM_FLAG_CHANGED) {
        DSA_CopyMainOPMToScreen(1);
        s->flags = (s->flags & ~OPM_FLAG_CHANGED) | OPM_FLAG_REPEAT;
        for (int i = 0; i < UI_DISPLAY_SLOTS; i++) {
            OPM* m = list[i] ? map_at(list[i]) : nullptr;
            if (!m || m == s) continue;
            // The copy of S has carried this map's pixels along, and the repeat just set on S will
            // carry them again, so its own copies are dropped.
            if (lies_on(m, s_address)) m->flags &= ~(OPM_FLAG_CHANGED | OPM_FLAG_REPEAT);
            else if (m->flags & OPM_FLAG_VALID) copy_if_due(list[i], m);
        }
    } else if (s->flags & OPM_FLAG_REPEAT) {
        DSA_CopyMainOPMToScreen(1);
        s->flags &= ~OPM_FLAG_REPEAT;
        for (int i = 0; i < UI_DISPLAY_SLOTS; i++) {
            OPM* m = list[i] ? map_at(list[i]) : nullptr;
            if (!m || m == s || !lies_on(m, s_address)) continue;
            // A map drawn on S since the last refresh has reached one page with this copy, so it
            // keeps a repeat of its own for the other; one without changes is finished.
            m->flags = (m->flags & OPM_FLAG_CHANGED) ? (m->flags & ~OPM_FLAG_CHANGED) | OPM_FLAG_REPEAT
                                                     : m->flags & ~OPM_FLAG_REPEAT;
        }
    } else {
        for (int i = 0; i < UI_DISPLAY_SLOTS; i++) {
            OPM* m = list[i] ? map_at(list[i]) : nullptr;
            if (m && m != s && (m->flags & OPM_FLAG_VALID)) copy_if_due(list[i], m);
        }
    }
}

void fade(uint16_t colour, int from, int to) {
    const int step = from < to ? 10 : -10;
    // The loop ends only on an exact hit, so the range must be a multiple of 10: 10 to 100 gives
    // 10 blends and 30 refreshes, 100 to 0 gives 11 and 33.
    for (int p = from;; p += step) {
        Set_palette_blend(0, 256, colour, colour, colour, uint16_t(p));
        for (int i = 0; i < 3; i++) Refresh_display();
        if (p == to) break;
    }
}

}  // namespace

void Refresh_display() {
    Execute_method_in_tree(0, UI_UPDATE, 0);
    UI_pointer_position[0] = uint16_t(mouse_pos.x);
    UI_pointer_position[1] = uint16_t(mouse_pos.y);
    const uint32_t point = Game_ToGame(UI_pointer_position);
    GFX_UpdateOverlays();
    // Read once, so that drawing and restoring agree within a refresh even if the hide count
    // changes in between.
    const bool overlays_shown = GFX_overlay_hide_count == 0;
    if (overlays_shown) GFX_DrawOverlays(point);
    if (DSA_CurrentScreen) {
        copy_to_display();
        if (DSA_Screen.flags & DSA_FLAG_TWO_PAGES) DSA_FlipPage();
    }
    if (ERROR_num_errors != Error_count_seen) {
        // Tone_on and Tone_off have no sound here: the pause alone marks the error.
        if (ERROR_num_errors > Error_count_seen) Game_WaitTimerTicks(UI_ERROR_PAUSE_TICKS);
        // A count that has dropped is taken over without a pause, so later errors are noticed
        // again.
        Error_count_seen = ERROR_num_errors;
    }
    UI_service_counters.last_error_count = Error_count_seen;
    if (Palette_changed) {
        Output_palette();
        Palette_changed = 0;
    }
    if (overlays_shown) GFX_RestoreOverlayBackgrounds(point);
    Update_sound();
    if (UI_refresh_hook) UI_refresh_hook();
}

void Update_display() {
    UI_service_counters.update_display_calls++;
    Run_module_frame();
    Poll_input_events();
    Refresh_display();
}

void Wait_for_object(uint16_t handle) {
    const uint32_t object = Get_object_data(handle, 120, "src\\ui\\userface");
    auto* o = object ? static_cast<UiObject*>(Game_ToHostChecked(object, sizeof(UiObject))) : nullptr;
    if (!o) return;
    o->flags |= UI_OBJECT_WAITING;
    const uint16_t mine = ++Object_wait_counter;
    for (;;) {
        Run_module_frame();
        // A wait begun inside one of these calls raises the counter; this one goes on only if the
        // counter is back at its own number by the next check.
        if (Object_wait_counter != mine || Quit_flag) break;
        Handle_input();
        if (Object_wait_counter != mine || Quit_flag) break;
        Refresh_display();
    }
    // The pool may have moved: look the object up again.
    const uint32_t again = Get_object_data(handle, 133, "src\\ui\\userface");
    if (auto* a = again ? static_cast<UiObject*>(Game_ToHostChecked(again, sizeof(UiObject))) : nullptr)
        a->flags &= uint16_t(~UI_OBJECT_WAITING);
}

void Wait_for_button_release() {
    while ((Mouse_state.buttons & UI_BUTTON_LEFT_HELD) && !Quit_flag) {
        Run_module_frame();
        Poll_input_events();
        Refresh_display();
    }
}

void Wait_for_key_or_click() {
    // A button still held from before must not count as the click waited for.
    Wait_for_button_release();
    Push_mouse_pointer(Mouse_pointer_address(POINTER_WAIT_CLICK));
    while (!Quit_flag) {
        Run_module_frame();
        if (Check_for_key_or_click() == 1) break;
        Refresh_display();
    }
    Wait_for_button_release();
    Pop_mouse_pointer();
}

void Fade_to_black() { fade(0, 10, 100); }
void Fade_to_white() { fade(255, 10, 100); }
void Fade_from_black() { fade(0, 100, 0); }
void Fade_from_white() { fade(255, 100, 0); }
