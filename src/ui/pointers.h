// Mouse pointers and mouse areas: the table of the game's 27 pointer shapes,
// the pointer stack with nested hiding, and the stack of rectangles the
// pointer is confined to. The SYSTEM library draws the pointer
// (zk/system_mouse.h); this module turns a MousePointer (src/ui/ui_services.h)
// into the image form that library takes.
//
// Pointer images are built alternately in two 1024-byte buffers, so the
// image the mouse routine may still be drawing is never overwritten:
//   OFFSET SIZE MEANING
//   0      4    "INFO"
//   4      1    0
//   12     1    transparent colour 0
//   13     1    255
//   14     2    s16 minus hot x
//   16     2    s16 minus hot y
//   18     2    width
//   20     2    height
//   22     4    "BODY"
//   26     w*h  pixels
//   26+w*h 4    "ENDE"
// A shape of 995 pixels or more would not fit and is not shown.
//
// Both stacks hold 8 entries, entry 0 the base. A push at depth 7 is refused
// and counted; each refused push makes the next pop a no-op, so a caller that
// pushed onto a full stack never pops the entry below its own (nor does the
// last Show after a Hide whose invisible pointer did not fit).
//
// UiRect (8 bytes): s16 x, s16 y, u16 width, u16 height.
#pragma once

#include <cstddef>
#include <cstdint>

#include "src/ui/ui_services.h"
#include "src/ui/userface.h"  // UiRect

constexpr int UI_POINTER_COUNT = 27;
constexpr uint32_t UI_POINTER_BUFFER_SIZE = 1024;
constexpr uint32_t UI_POINTER_MAX_PIXELS = 995;  // this many and more are not shown

// Table entries named by other modules.
enum : int {
    POINTER_STANDARD = 0,
    POINTER_FILE_ACCESS = 18,
    POINTER_BUSY = 19,
    POINTER_WAIT_CLICK = 20,
    POINTER_DRAG = 21,
    POINTER_MEMORY = 24,
};

// The table. Entry 18, the file-access pointer, is Busy_mouse_pointer itself
// (the record the data-file readers push); entry 19 is the pointer of longer
// work (an hourglass).
extern MousePointer* const Mouse_pointers[UI_POINTER_COUNT];
// Hot spot 0, 0, 4 by 4 transparent pixels.
extern MousePointer Invisible_mouse_pointer;
// Game address of table entry n (0 for numbers outside the table).
uint32_t Mouse_pointer_address(int n);

// Pointer state.
extern uint32_t Pointer_stack[UI_POINTER_STACK_DEPTH + 1];
extern uint16_t Pointer_depth;
extern uint16_t Pointer_hide_count;
extern uint16_t Pointers_started;
extern uint16_t Refused_pointer_pushes;
extern uint8_t Pointer_image_buffers[2][UI_POINTER_BUFFER_SIZE];
extern uint16_t Pointer_image_toggle;  // index of the buffer filled last

// Mouse-area state.
extern UiRect Mouse_area_stack[8];
extern uint16_t Mouse_area_depth;
extern uint16_t Refused_area_pushes;

void Init_mouse_pointers();
void Exit_mouse_pointers();
// Builds the pointer's image and hands it to the SYSTEM library (nothing
// for 0, while hidden, or for a shape too large for the buffer).
void Set_mouse_pointer_image(uint32_t pointer);
void Hide_mouse_pointer();
void Show_mouse_pointer();

void Push_mouse_area(uint32_t rect);
void Pop_mouse_area();
void Reset_mouse_areas();
// Confines the pointer to the rectangle and copies the moved position into
// Mouse_state.
void Apply_mouse_area(uint32_t rect);
