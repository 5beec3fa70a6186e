// The SYSTEM library's mouse pointer as far as the screen library meets it:
// the position record, the shown and screen-busy flags, the pointer buffers
// and the three calls the screen library makes around its own writes to video
// memory. The pointer drawing itself comes with the rest of the SYSTEM
// library; until then the calls only keep the flags right.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zk/opm.h"

// mouse_pos (32 bytes). The platform's mouse delivery reads y and x, the
// screen library the pixel count and the image.
//   OFFSET SIZE MEANING
//   0      4    y (screen pixels)
//   4      4    x
//   8      4    pixel count of the current pointer image (width x height)
//   12     4    game address of the current MousePointerImage
//   16     4    y min
//   20     4    y max
//   24     4    x min
//   28     4    x max
struct MousePos {
    int32_t y, x;
    uint32_t pixel_count;
    uint32_t image;
    int32_t y_min, y_max, x_min, x_max;
};
static_assert(sizeof(MousePos) == 32);
static_assert(offsetof(MousePos, x) == 4);
static_assert(offsetof(MousePos, pixel_count) == 8);
static_assert(offsetof(MousePos, image) == 12);
static_assert(offsetof(MousePos, y_min) == 16);
static_assert(offsetof(MousePos, x_max) == 28);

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

extern MousePos mouse_pos;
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
