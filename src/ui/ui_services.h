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

#include "src/ui/userface.h"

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

// Mouse pointer table entries by number (0 normal, 17 right-click action,
// 20 waiting, 21 dragging): the game address of the entry's MousePointer.
uint32_t Mouse_pointer_entry(uint16_t entry);

// Mouse areas: the pointer is confined to the top rectangle (game address of
// a UiRect {s16 x, s16 y, u16 width, u16 height}); 8 levels, entry 0 the base.
// As with modules and layers, a push at depth 7 is refused and counted, and
// each refused push makes the next pop a no-op, so a window opened at full
// depth never pops the area of the window below.
void Push_mouse_area(uint32_t rect);
void Pop_mouse_area();
// One area, the whole screen.
void Reset_mouse_areas();

// While the left button is held: module frame, input polled, display refreshed.
void Wait_for_button_release();

// ShadingTables: eleven 256-byte recolour tables (0-4 toward black by 50 to
// 10 percent, 5-9 toward white by 10 to 50 percent, 10 toward red).
struct ShadingTables {
    uint8_t table[11][256];
};
extern ShadingTables Shading_tables;

// Game shell globals: the screen's size, the top of the status area and the
// exit reason read by the main program's exit path.
extern uint16_t Screen_width, Screen_height, Status_area_top;
extern uint16_t Exit_reason;
// The back-buffer pixel map that the screen root repairs the screen from.
struct OPM;
extern OPM Back_buffer_OPM;

// Status area: the handle of its text line (Set value 22 with a text address
// shows the text, with 0 empties the line; 0 = no status area) and the
// virtual pixel map of the screen's bottom band.
extern uint16_t Status_line_object;
extern OPM Status_area_OPM;

// 2D map: while the view-copy target (game address of a pixel map) is set,
// Refresh_2D_map_display copies the map's view into it; with 0 the map sets
// up its own view again. Map2D_view_OPM is the map's view (0 = none).
extern uint32_t Map2D_view_copy_target;
extern uint32_t Map2D_view_OPM;
void Refresh_2D_map_display();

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
    uint32_t mouse_area_depth;          // levels above the base, 0 to 7
    uint32_t mouse_area_pushes;         // calls, including refused ones
    uint32_t mouse_area_pops;
    uint32_t map_refresh_calls;         // Refresh_2D_map_display with target 0
    uint32_t map_copy_calls;            // Refresh_2D_map_display with a target
};
extern UiServiceCounters UI_service_counters;
// Sets the counters and the pointer stack back to their start.
void UI_ResetServiceCounters();

// ---- Stand-ins for the text display (until the UI's input, frame and layer
// code lands; the real bodies replace these and keep the names) --------------

// UiRect, the interface's rectangle, is defined with the windows (src/ui/userface.h).

// The pointer table: 27 shapes, named by entry (0 standard, 9 up, 10 down,
// 19 busy, 20 waiting for a key or a click, ...). The stand-in's shapes have
// the table's hot spots and sizes but no pixels.
constexpr int UI_POINTER_COUNT = 27;
extern MousePointer Mouse_pointer_table[UI_POINTER_COUNT];

// Waits for a key or a click under pointer 20 (Mouse_state and
// Check_for_key_or_click of the UI core).
void Wait_for_key_or_click();
// Tests: called at the end of every Refresh_display, 0 none.
extern void (*UI_refresh_hook)();
// Tests: called at the start of every TEXT_DisplayTextBlock, 0 none.
extern void (*UI_text_display_probe)(uint32_t map, uint32_t descriptor, uint32_t flags);
