// UI services that the ZK libraries and the data-file code call: the display
// update and the mouse-pointer stack; and the game shell's and status area's
// services that the UI calls (the status-area message; the debug keys are
// in src/debug_keys.h).
//
// The display update and the pointer stack are the UI's own (src/ui/refresh.h,
// src/ui/pointers.h); they count their calls in UI_service_counters so that
// tests can watch them. The game shell's and status area's services are
// weak stand-ins until their owners land.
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

// The pointer shown while data is read or written (the file-access pointer,
// table entry 18; not the busy pointer of longer work, entry 19): hot spot
// (12, 7), 24 by 15 pixels.
extern MousePointer Busy_mouse_pointer;

// Screen size of the mode in use (game shell; 360 by 240).
extern uint16_t Screen_width, Screen_height;

// Depth limit of the pointer stack above its base entry.
constexpr int UI_POINTER_STACK_DEPTH = 7;

// Game address of the pixel map that the current screen draws into (0: none;
// kept by the object layers, src/ui/layers.h).
extern uint32_t Current_OPM;
// The pointer position the display refresh hands to the overlay objects
// (u16 x, u16 y), taken from the SYSTEM library's position at each refresh.
extern uint16_t UI_pointer_position[2];

// One frame of an animation or wait loop: Run_module_frame,
// Poll_input_events, Refresh_display.
void Update_display();
// The display refresh: Update to the current layer's objects, the overlay
// objects drawn, the screen pixel map and the display list copied where they
// changed, the page flipped on a two-page screen (which waits for the next
// tick), a pause for new errors, the palette output when it changed, the
// overlay objects taken off, the sound updated.
void Refresh_display();
// Pushes a pointer (game address of a MousePointer, 0 for a level that shows
// nothing new) and shows it; refused when 7 levels are already above the base
// (the next pop then does nothing).
void Push_mouse_pointer(uint32_t pointer);
// Pops the top level and shows the one below; nothing at the base.
void Pop_mouse_pointer();
// Replaces the top level and shows it; nothing when it already is the top.
void Change_mouse_pointer(uint32_t pointer);

// The game shell's debug keys, which input reading and dispatch offer every
// key to, are in src/debug_keys.h.
// Status area (src/statarea.h): empties its message window; counted in
// clear_message_calls.
void Clear_message();
// Status area (src/statarea.h): the handle of its status line (Set value 22
// with a text address shows the text, with 0 empties the line; 0 = no status
// area), under the name the interface uses too, and the virtual pixel map of
// the screen's bottom band.
extern uint16_t Status_line_handle;
inline uint16_t& Status_line_object = Status_line_handle;
struct OPM;
extern OPM Status_area_OPM;

// What a test can observe of the stand-ins.
struct UiServiceCounters {
    uint32_t update_display_calls;
    uint32_t push_pointer_calls;      // calls, including refused ones
    uint32_t pop_pointer_calls;       // calls, including those at the base
    uint32_t change_pointer_calls;
    uint32_t pointer_depth;           // levels above the base, 0 to 7
    uint32_t shown_pointer;           // game address of the pointer shown last, 0 none
    uint32_t last_error_count;        // ERROR_num_errors as the last refresh saw it
    uint32_t clear_message_calls;
    uint32_t map_refresh_calls;         // Refresh_2D_map_display without a direct pixel map
    uint32_t map_copy_calls;            // Refresh_2D_map_display into view_direct_opm
};
extern UiServiceCounters UI_service_counters;
// Sets the counters, the pointer stack and the hide count back to their start.
void UI_ResetServiceCounters();

// ---- Stand-ins of other subsystems until they land ------------------------------

// Game shell globals: the top of the status area and the exit reason read by
// the main program's exit path.
extern uint16_t Status_area_top;
extern uint16_t Exit_reason;



// Tests: called at the end of every Refresh_display, 0 none.
extern void (*UI_refresh_hook)();
// Tests: called at the start of every TEXT_DisplayTextBlock, 0 none.
extern void (*UI_text_display_probe)(uint32_t map, uint32_t descriptor, uint32_t flags);
