// Highlight and click feedback: the default Touched handlers that move the
// highlight (the keyboard focus) between objects, describe the touched object
// in the status line and choose the mouse pointer; and the loops that track a
// held button over an object.
//
// Looks are methods of the object's class, all sent with data 0: Draw (18)
// normal, Highlight (11), Pressed (13), Describe (12). An object that draws
// itself shows Pressed while it is Feedback_object, Highlight while it is
// Highlighted_object, else its normal look.
#pragma once

#include <cstdint>

// Pointer table entries used here.
constexpr uint16_t POINTER_NORMAL = 0;
constexpr uint16_t POINTER_RIGHT_CLICK = 17;
constexpr uint16_t POINTER_DRAGGING = 21;

// Default Touched of active objects (buttons, slots, entries); returns 0.
uint32_t Touch_active_object(uint32_t object, uint32_t data, uint32_t entry);
// Default Touched of windows and passive objects; returns 0.
uint32_t Touch_passive_object(uint32_t object, uint32_t data, uint32_t entry);
// Called by a Left click handler right after the press: 1 when the left
// button was released over the object, else 0 (also when Quit_flag ends
// the loop while the button is held). Dispatches no method to any
// other object; ends with Feedback_object and Highlighted_object both 0.
uint32_t Track_left_click(uint32_t object);
// Default Right click: sends Right click done (14) when the right button is
// released over the object (not when Quit_flag ends the loop); returns 0.
uint32_t Track_right_click(uint32_t object, uint32_t data, uint32_t entry);

// 1 while the input dispatch sends Touched: what the status line gets then
// describes the object under the pointer, and waits while a text written
// otherwise (a refusal) is still held (src/statarea.h).
extern uint16_t Touch_in_progress;
