// UI services that the ZK libraries and the data-file code call: the display
// update and the mouse-pointer stack.
//
// These are stand-ins until the UI object system lands: they keep the
// pointer stack and the error count as the UI does, and count their calls in
// UI_service_counters so that tests can watch them. The UI replaces the
// bodies and keeps the names.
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

// Game address of the pixel map that the current screen draws into (0: none).
extern uint32_t Current_OPM;
// The pointer position the display refresh hands to the overlay objects
// (u16 x, u16 y); the stand-in keeps it here for tests to set.
extern uint16_t UI_pointer_position[2];

// One frame of the UI: the display refresh. Also notes the error stack's
// count (ERROR_num_errors).
void Update_display();
// The display refresh: updates, draws and, after the (not yet built) copy to
// the screen, takes off the overlay objects.
void Refresh_display();
// Pushes a pointer (game address of a MousePointer, 0 for a level that shows
// nothing new) and shows it; nothing when 7 levels are already above the base.
void Push_mouse_pointer(uint32_t pointer);
// Pops the top level and shows the one below; nothing at the base.
void Pop_mouse_pointer();
// Replaces the top level and shows it; nothing when it already is the top.
void Change_mouse_pointer(uint32_t pointer);

// What a test can observe of the stand-ins.
struct UiServiceCounters {
    uint32_t update_display_calls;
    uint32_t push_pointer_calls;      // calls, including refused ones
    uint32_t pop_pointer_calls;       // calls, including those at the base
    uint32_t change_pointer_calls;
    uint32_t pointer_depth;           // levels above the base, 0 to 7
    uint32_t shown_pointer;           // game address of the pointer shown last, 0 none
    uint32_t last_error_count;        // ERROR_num_errors as the last update saw it
};
extern UiServiceCounters UI_service_counters;
// Sets the counters and the pointer stack back to their start.
void UI_ResetServiceCounters();
