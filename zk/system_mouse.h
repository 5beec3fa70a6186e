// The SYSTEM library's mouse pointer as far as the screen library meets it:
// the position record, the shown and screen-busy flags, the pointer buffers
// and the three calls the screen library makes around its own writes to video
// memory. The pointer drawing itself comes with the rest of the SYSTEM
// library; until then the calls only keep the flags right.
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

// Takes the pointer off every page and clears MousePointerShown.
void SYSTEM_HideMousePointer();
// Draws the pointer onto the displayed page (the page that is not the draw page).
void SYSTEM_DrawMousePointer();
// Puts the area saved for the draw page index back onto the displayed page.
void SYSTEM_RestoreMouseBackground();
