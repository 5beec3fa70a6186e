// UI services that the ZK libraries and the data-file code call: the display
// update and the mouse-pointer stack; and the game shell's and status area's
// services that the UI calls (debug keys, the status-area message).
//
// These are stand-ins until their own subsystems land: they keep the
// pointer stack and the error count as the UI does, and count their calls in
// UI_service_counters so that tests can watch them. The owners replace the
// bodies and keep the names; the game shell's and status area's ones are weak
// so that the real ones take their place.
//
// MousePointer (12 bytes, static data):
//   OFFSET SIZE MEANING
//   0      2    hot spot x within the shape
//   2      2    hot spot y
//   4      2    width in pixels
//   6      2    height in pixels
//   8      4    game address of width x height pixel bytes, row by row (0 = transparent)
#pragma once

#include <cstddef>
#include <cstdint>

#include "src/ui/userface.h"

#pragma pack(push, 1)
struct MousePointer {
    uint16_t hot_x;
    uint16_t hot_y;
    uint16_t width;
    uint16_t height;
    uint32_t pixels;
};
#pragma pack(pop)
static_assert(sizeof(MousePointer) == 12);
static_assert(offsetof(MousePointer, pixels) == 8);

// The pointer shown while data is read or written: hot spot (12, 7), 24 by 15 pixels.
extern MousePointer Busy_mouse_pointer;

// Depth limit of the pointer stack above its base entry.
constexpr int UI_POINTER_STACK_DEPTH = 7;

// Game address of the pixel map that the current screen draws into (0: none;
// kept by the object layers, src/ui/layers.h).
extern uint32_t Current_OPM;
// The pointer position the display refresh hands to the overlay objects
// (u16 x, u16 y); the stand-in keeps it here for tests to set.
extern uint16_t UI_pointer_position[2];

// One frame of the UI: the display refresh. Also notes the error stack's
// count (ERROR_num_errors).
void Update_display();
// The display refresh: Update to the current layer's objects, the overlay
// objects drawn, the screen pixel map copied when it changed and the page
// flipped on a two-page screen (which waits for the next tick), the overlay
// objects taken off. The display list and the palette come with the real one.
void Refresh_display();
// Pushes a pointer (game address of a MousePointer, 0 for a level that shows
// nothing new) and shows it; nothing when 7 levels are already above the base.
void Push_mouse_pointer(uint32_t pointer);
// Pops the top level and shows the one below; nothing at the base.
void Pop_mouse_pointer();
// Replaces the top level and shows it; nothing when it already is the top.
void Change_mouse_pointer(uint32_t pointer);

// Game shell: the debug keys (address of a key InputEvent; nonzero = taken).
// The stand-ins take only the key number set in UI_service_counters.
int Handle_debug_key(uint32_t event);
int Run_debug_function_key(uint32_t event);
// Status area: empties its message window (the stand-in only counts).
void Clear_message();

// What a test can observe of the stand-ins.
struct UiServiceCounters {
    uint32_t update_display_calls;
    uint32_t push_pointer_calls;      // calls, including refused ones
    uint32_t pop_pointer_calls;       // calls, including those at the base
    uint32_t change_pointer_calls;
    uint32_t pointer_depth;           // levels above the base, 0 to 7
    uint32_t shown_pointer;           // game address of the pointer shown last, 0 none
    uint32_t last_error_count;        // ERROR_num_errors as the last update saw it
    uint32_t clear_message_calls;
    uint32_t debug_key_calls;
    uint32_t debug_function_key_calls;
    uint32_t taken_debug_key;           // key number Handle_debug_key takes (0 none)
    uint32_t taken_function_key;        // key number Run_debug_function_key takes (0 none)
    uint32_t pointer_hidden;            // Hide_mouse_pointer levels not yet shown again
    uint32_t hide_pointer_calls;
};
extern UiServiceCounters UI_service_counters;
// Sets the counters and the pointer stack back to their start.
void UI_ResetServiceCounters();

// ---- Stand-ins for the frame, windows, click feedback, the status line and
// the text display (their owners replace the bodies and keep the names) ----

#pragma pack(push, 1)
// A rectangle of the interface (8 bytes): s16 x, s16 y, u16 width, u16 height.
struct UiRect {
    int16_t x;
    int16_t y;
    uint16_t width;
    uint16_t height;
};
#pragma pack(pop)
static_assert(sizeof(UiRect) == 8);

// Screen-mode words of the game shell: the screen's width and the height of
// the area above the status area (360 and 192 in the 360 by 240 mode).
extern uint16_t Screen_width;
extern uint16_t Status_area_top;
// Eleven recolour tables: 0-4 toward black (50 ... 10 %), 5-9 toward white
// (10 ... 50 %), 10 toward red. The stand-in's tables are fixed mappings.
extern uint8_t ShadingTables[11][256];
// Handle of the status area's text line (0: none); Set value (22) with a text
// address shows it, with 0 empties it.
extern uint16_t Status_line_object;

// Modal wait until the object (or any object with a wait running) is deleted
// or the game quits.
void Wait_for_object(uint16_t handle);
// Frames (display update, input polled) while the left button is held.
void Wait_for_button_release();
// Nested hiding of the pointer; the counter is in UI_service_counters.
void Hide_mouse_pointer();
void Show_mouse_pointer();
// Mouse-area stack of 8 levels, entry 0 the base; the stand-in only keeps it.
void Push_mouse_area(uint32_t rect);
void Pop_mouse_area();
extern uint16_t UI_mouse_area_depth;
extern UiRect UI_mouse_areas[8];

// Click feedback: Touched handlers and the left-click tracking loop
// (1 when the button was released over the object).
uint32_t Touch_active_object(uint32_t object, uint32_t data, uint32_t entry);
uint32_t Touch_passive_object(uint32_t object, uint32_t data, uint32_t entry);
uint32_t Track_left_click(uint32_t object);

// WindowObject (118 bytes): the UiObject header, then
//   OFFSET SIZE MEANING
//   26     4    background handle (0 = none)
//   30     44   background map: the screen as it was under the window
//   74     44   drawing map: a window onto the screen over the window's rectangle
#pragma pack(push, 1)
struct WindowObject {
    uint8_t header[26];
    uint32_t background_handle;
    uint8_t background_map[44];
    uint8_t drawing_map[44];
};
#pragma pack(pop)
static_assert(sizeof(WindowObject) == 118);
static_assert(offsetof(WindowObject, drawing_map) == 74);

// The module every window runs under (not modal).
extern ModuleRecord WindowModule;
void Open_window(uint32_t window);
uint32_t Exit_window(uint32_t window, uint32_t data, uint32_t entry);
uint32_t Draw_window(uint32_t window);
uint32_t Redraw_window_background(uint32_t window, uint32_t data, uint32_t entry);
void Draw_window_background(uint32_t map, int16_t x, int16_t y, uint16_t width, uint16_t height);
void Draw_box(uint32_t map, int16_t x, int16_t y, uint16_t width, uint16_t height);
void Draw_deep_box(uint32_t map, int16_t x, int16_t y, uint16_t width, uint16_t height);
void Draw_pressed_box(uint32_t map, int16_t x, int16_t y, uint16_t width, uint16_t height);
void Draw_highlighted_box(uint32_t map, int16_t x, int16_t y, uint16_t width, uint16_t height);

// Text display: lays the text out into the top print area and shows it. The
// stand-in prints it on one line at the area's top left.
void TEXT_DisplayProcessedText(uint32_t map, uint32_t text, uint16_t flags);
