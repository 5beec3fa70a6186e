// Copies between pixel-map memory and video memory for each kind of screen of
// the screen library (zk/dsa.h), the pointer merge, and the two calls that
// put the video selection back after the mouse routine has drawn.
//
// All addresses are game addresses, sizes are bytes (one byte a pixel), and
// widths and heights are at least 1 (the callers clip). Rows run from the
// top, each row from left to right.
//
// VESA kind: video offset o = line x video line length + x lies in bank
// (o / window size) x bank step; the routines select banks with interrupt 10h
// function 4F05h exactly when the offsets pass into the next window, also in
// the middle of a row, and set the SYSTEM library's screen-busy flag around
// each selection so the mouse routine never draws between the bank change and
// the write. Only the VESA routines can run on this platform: the VGA ones
// program ports that stop the game.
#pragma once

#include <cstdint>

#include "platform/timer.h"

// Bank, map mask and read plane remembered by the mouse routine before it draws.
extern uint16_t GFX_RememberedBank;
extern uint8_t GFX_CurrentMapMask, GFX_CurrentReadPlane;
extern uint8_t GFX_RememberedMapMask, GFX_RememberedReadPlane;
extern uint8_t GFX_PlanarWriting, GFX_PlanarReading;  // 255 while a planar write (read) runs

// Selects bank b (window A, and window B with it when the second-window flag
// says so) with the screen-busy flag set around it; the bank cache follows.
void GFX_VesaSelectBank(uint32_t bank);
// Copies byte_count bytes (at least one window) to video offset 0, window by
// window; bank 0 must be selected.
void GFX_VesaCopyScreen(uint32_t source, uint32_t byte_count);
// Byte (i, j) of the rectangle lands at video offset
// (line + j) x video line length + x + i; page is not read.
void GFX_VesaPutRect(uint32_t source, uint32_t page, int32_t source_line, int32_t x, int32_t line,
                     int32_t width, int32_t height);
void GFX_VesaGetRect(uint32_t target, uint32_t page, int32_t target_line, int32_t x, int32_t line,
                     int32_t width, int32_t height);
// Copies a rectangle to page + y x video line length + x.
void GFX_LinearPutRect(uint32_t source, uint32_t page, int32_t source_line, int32_t x, int32_t y,
                       int32_t width, int32_t height);
// Whole 360 by 240 (width 360) or 320 by 200 (width 320) screen into the planes.
void GFX_PlanarCopyScreen(uint32_t source, uint32_t page, int32_t width);
void GFX_PlanarPutRect(uint32_t source, uint32_t page, int32_t source_line, int32_t x, int32_t y,
                       int32_t width, int32_t height);
void GFX_PlanarGetRect(uint32_t target, uint32_t page, int32_t target_line, int32_t x, int32_t y,
                       int32_t width, int32_t height);
// Selects the remembered bank when it differs from the current one.
void GFX_VesaRestoreBank();
// Writes the remembered map mask / read plane back while a planar write / read runs.
void GFX_PlanarRestorePlanes();
// save[i] = composite[i]; composite[i] = image[i] where image[i] != key.
void GFX_MergePointer(uint32_t byte_count, uint32_t key, uint32_t image, uint32_t composite,
                      uint32_t save);

// Interrupts off for a scope (port writes that a tick must not split); the
// previous state comes back also when the game is stopped inside.
struct GFX_InterruptsOff {
    int saved = X86_InterruptFlag;
    GFX_InterruptsOff() { X86_InterruptFlag = 0; }
    ~GFX_InterruptsOff() { X86_InterruptFlag = saved; }
    GFX_InterruptsOff(const GFX_InterruptsOff&) = delete;
    GFX_InterruptsOff& operator=(const GFX_InterruptsOff&) = delete;
};
