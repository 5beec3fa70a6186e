// The mouse half of the SYSTEM library: the mouse routine, the position with
// its limits (mouse_pos) and the pointer, drawn straight into the displayed
// page. Drawing saves the area under the pointer first, per page, and puts it
// back when the pointer moves or is hidden; the screen library takes the
// pointer off and puts it back around its own writes to video memory.
//
// The pointer of buffer set p (the screen library's draw page index) always
// lies on page 1 - p, the page shown while p is drawn (on a one-page screen
// both are the same page). Only the banked kind of screen can be open on this
// platform; the pointer is drawn only into it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/input.h"
#include "zk/opm.h"

// mouse_pos, the pointer record the platform's mouse delivery and this
// library share, is defined with the input delivery (platform/input.h); the
// screen library reads its pixel count and image.
using MousePos = MousePosition;

// MousePointerImage header; the pixels (width x height, row by row) follow at
// offset 26, then "ENDE".
//   OFFSET SIZE MEANING
//   0      4    "INFO"
//   4      8    not read
//   12     1    key colour (transparent pixels)
//   13     1    not read
//   14     2    x offset of the left column from the mouse x
//   16     2    y offset of the top row from the mouse y
//   18     2    width
//   20     2    height
//   22     4    "BODY"
#pragma pack(push, 1)
struct MousePointerImage {
    char info[4];
    uint32_t unused1, unused2;
    uint8_t key_colour;
    uint8_t unused3;
    int16_t x_offset, y_offset;
    uint16_t width, height;
    char body[4];
};
#pragma pack(pop)
static_assert(sizeof(MousePointerImage) == 26);
static_assert(offsetof(MousePointerImage, key_colour) == 12);
static_assert(offsetof(MousePointerImage, x_offset) == 14);
static_assert(offsetof(MousePointerImage, width) == 18);
constexpr uint32_t MOUSE_IMAGE_PIXELS = 26;  // offset of the pixels in the image

// 1 while the pointer counts as shown; the screen library clears it for the
// time it works on the pointer's pixels.
extern uint16_t MousePointerShown;
// Set (FFFFh) by the screen library and the row blitters while they change the
// bank selection; the mouse routine neither moves nor redraws then.
extern uint16_t SYSTEM_ScreenBusy;
// Per page: the area under the pointer and the clean copy of it; b*: the two
// buffers the screen library merges the pointer in on a one-page screen.
extern OPM mouseback[2], mouseoldback[2];
extern OPM bmouseback, bmouseoldback;

// 1 while the library writes the pointer or the limits.
extern uint16_t SYSTEM_DrawingBusy;
// Width and height of the pointer buffers; -1 and -1 while none exist.
extern int32_t SYSTEM_MouseBufferWidth, SYSTEM_MouseBufferHeight;
// Per page: unclipped top-left corner of the area last drawn; x = -32000:
// nothing is drawn there.
constexpr int16_t SYSTEM_NOTHING_SAVED = -32000;
extern int16_t SYSTEM_SavedX[4], SYSTEM_SavedY[4];
// The condition bits of the latest mouse-routine call.
extern uint16_t SYSTEM_MouseCondition;

// mouse_old_pos fields (platform/input.h): the routine's motion counters.
constexpr int16_t SYSTEM_NO_COUNTER = -10000;  // last horizontal counter before the first call

// SYSTEM_ShowMousePtr's built-in images and the "current image again" value.
constexpr uint32_t SYSTEM_MousePointerArrow = 0;
constexpr uint32_t SYSTEM_MousePointerWait = 1;
constexpr uint32_t SYSTEM_MousePointerOld = 2;

// Mouse condition bits.
constexpr uint32_t SYSTEM_MOUSE_MOVED = 1;
constexpr uint32_t SYSTEM_MOUSE_LEFT_PRESSED = 2;
constexpr uint32_t SYSTEM_MOUSE_LEFT_RELEASED = 4;
constexpr uint32_t SYSTEM_MOUSE_RIGHT_PRESSED = 8;
constexpr uint32_t SYSTEM_MOUSE_RIGHT_RELEASED = 16;

// The mouse routine: condition bits, button state (not used), horizontal and
// vertical motion counters (the platform passes positions, see
// Game_MouseMove). Moves the position, posts events, redraws the pointer.
void SYSTEM_MouseHandler(uint32_t condition, uint32_t buttons, int32_t h, int32_t v);
// Non-zero while a busy flag is set: the mouse routine would neither move
// nor redraw. The platform's mouse delivery asks it (Input_MouseRoutineBusy,
// set by SYSTEM_Init with the routine) and keeps the events queued meanwhile.
int SYSTEM_MouseRoutineBusy();
// Polling mode only (SYSTEM_FLAG_POLLMOUSE); the platform's driver cannot serve it.
void SYSTEM_PollMouse();
// 0 arrow, 1 wait, 2 the current image again, else the game address of a
// MousePointerImage: 1 = shown, 0 = error pushed.
int SYSTEM_ShowMousePtr(uint32_t pointer);
// Takes the pointer off every page and clears MousePointerShown.
void SYSTEM_HideMousePointer();
// Rectangle (s16 x, y, width, height at the game address): the limits become
// x .. x + width - 1 and y .. y + height - 1; the position moves inside.
void SYSTEM_SetMouseArea(uint32_t rectangle);
// Saves the area under the pointer on the displayed page and draws the pointer.
void SYSTEM_DrawMousePointer();
// Puts the area saved for the draw page index back onto the displayed page.
void SYSTEM_RestoreMouseBackground();
// The start values of SYSTEM_Init: position (319, 239), limits 0-639 and
// 0-479, no counters, not shown, no buffers, nothing saved.
void SYSTEM_ResetMouseState();
// Deletes the pointer buffers of both pages and the two merge buffers.
void SYSTEM_DeleteMouseBuffers();
