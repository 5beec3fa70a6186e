// Highlight and click feedback.
#include "src/ui/highlight.h"

#include "platform/gamemem.h"
#include "src/memory_setup.h"
#include "src/ui/control.h"
#include "src/ui/ui_services.h"
#include "src/ui/pointers.h"
#include "src/ui/colours.h"
#include "src/ui/refresh.h"
#include "src/ui/userface.h"

namespace {

uint16_t handle_of(uint32_t object) {
    const UiObject* o = Game_ToHostAs<UiObject>(object);
    return o ? o->handle : 0;
}

void empty_status_line() { Execute_method(Status_line_object, UI_SET_VALUE, 0); }

void highlight_and_describe(uint16_t h) {
    Execute_method(h, UI_HIGHLIGHT, 0);
    if (Has_method(h, UI_DESCRIBE)) Execute_method(h, UI_DESCRIBE, 0);
    else empty_status_line();
}

// One frame of a tracking loop: events are read and dropped, so no method
// reaches any object, while the module's frame work and the refresh go on.
void tracking_frame() {
    Run_module_frame();
    Poll_input_events();
    Refresh_display();
}

}  // namespace

uint32_t Touch_active_object(uint32_t object, uint32_t, uint32_t) {
    const uint16_t h = handle_of(object);
    // A repeated touch of the same object ends here, so resting the pointer on it does not redraw
    // it or write the status line again.
    if (h == Highlighted_object) return 0;
    if (Highlighted_object) Execute_method(Highlighted_object, UI_DRAW, 0);
    Highlighted_object = h;
    if (Drag_active) {
        uint32_t accept = 1;
        // A class without Drop check accepts the drag. The method gets the address of a local cell
        // that holds the game address of Drag_record, so that cell is valid during the call and no
        // longer. A refusing object still becomes Highlighted_object, without the Highlight look
        // or a description, and is therefore not asked again while it stays touched.
        if (Has_method(h, UI_DROP_CHECK)) {
            const uint32_t cell = Game_ToGame(&Drag_record);
            accept = Execute_method(h, UI_DROP_CHECK, Game_ToGame(&cell));
        }
        if (accept) highlight_and_describe(h);
        Change_mouse_pointer(Mouse_pointer_address(POINTER_DRAGGING));
        return 0;
    }
    highlight_and_describe(h);
    Change_mouse_pointer(Mouse_pointer_address(Has_method(h, UI_RIGHT_CLICK_DONE) ? POINTER_RIGHT_CLICK : POINTER_NORMAL));
    return 0;
}

uint32_t Touch_passive_object(uint32_t, uint32_t, uint32_t) {
    if (!Highlighted_object) return 0;
    Execute_method(Highlighted_object, UI_DRAW, 0);
    Highlighted_object = 0;
    empty_status_line();
    Change_mouse_pointer(Mouse_pointer_address(Drag_active ? POINTER_DRAGGING : POINTER_NORMAL));
    return 0;
}

uint32_t Track_left_click(uint32_t object) {
    // The handle is kept instead of the address, because the frame work in the loop may delete
    // objects and move this one inside the pool.
    const uint16_t h = handle_of(object);
    // Starting from 0 makes the first pass send Pressed when the pointer is over the object. After
    // that a method is sent when the pointer crosses the edge, not once a frame.
    int state = 0;
    while ((Mouse_state.buttons & UI_BUTTON_LEFT_HELD) && !Quit_flag) {
        const int over = Is_mouse_over_object(h);
        if (over != state) {
            state = over;
            Feedback_object = over ? h : 0;
            Execute_method(h, over ? UI_PRESSED : UI_DRAW, 0);
        }
        tracking_frame();
    }
    // If the pointer had already left, the loop has sent Draw itself.
    if (state == 1) Execute_method(h, UI_DRAW, 0);
    Feedback_object = Highlighted_object = 0;
    // A game that quits while the button is held has not clicked.
    return Quit_flag ? 0 : state;
}

uint32_t Track_right_click(uint32_t object, uint32_t, uint32_t) {
    const uint16_t h = handle_of(object);
    int state = 0;
    while ((Mouse_state.buttons & UI_BUTTON_RIGHT_HELD) && !Quit_flag) {
        const int over = Is_mouse_over_object(h);
        if (over != state) {
            state = over;
            Execute_method(h, over ? UI_PRESSED : UI_DRAW, 0);
        }
        tracking_frame();
    }
    // Both are cleared before Draw, so an object that picks its look by them draws itself normal.
    Feedback_object = Highlighted_object = 0;
    if (state == 1) {
        Execute_method(h, UI_DRAW, 0);
        if (!Quit_flag) Execute_method(h, UI_RIGHT_CLICK_DONE, 0);
    }
    return 0;
}
