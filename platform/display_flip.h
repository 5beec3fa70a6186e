// The pure half of the display: converting a frame-buffer page through the
// palette into 32-bit pixels (basic 720 by 480 output, advanced 360 by 240
// output with an overlay layer), composing the enhanced 3D overlay, the
// display-start bookkeeping of the overlay pair, and the picture geometry.
//
// The conversion cores take everything they read as arguments, so they can be
// checked against known pictures without a window. The flip procedures of
// platform/display.h call them with the live palettes, overlay record and
// scale factor.
//
// Overlay layout read by the conversions (written by the enhanced 3D drawing):
//   window       (x, y, w, h) in 360 by 240 units; it must lie inside the 360
//                by 192 rows that the copy buffer covers.
//   copy buffer  the page's bytes of the 3D window as the renderer left them,
//                rows of 360 bytes at the same row and column as in the page.
//   draw buffer  8-bit palette indices at the output resolution: basic output
//                2 by 2 bytes per game pixel, rows 800 bytes apart; advanced
//                output f by f bytes per game pixel, rows 360*f bytes apart.
//   markers      bytes 13h..1Ah at row y+h-2, columns x+1..x+8 (left) and
//                1Fh..26h at row y+h-2, columns x+w-10..x+w-3 (right).
#pragma once

#include <cstdint>

#include "platform/display.h"

constexpr int DISPLAY_PAGE_WIDTH = 360;
constexpr int DISPLAY_PAGE_HEIGHT = 240;
constexpr int DISPLAY_OVERLAY_ROWS = 192;          // rows the copy buffer covers
constexpr int DISPLAY_BASIC_OVERLAY_PITCH = 800;   // bytes per overlay row, basic output
constexpr int DISPLAY_BASIC_WIDTH = 720;
constexpr int DISPLAY_BASIC_HEIGHT = 480;
constexpr uint32_t DISPLAY_OVERLAY_HALF = 307200;  // one overlay buffer, factor 1 or 2
constexpr uint32_t DISPLAY_ORIGINAL_HALF = 69120;  // one copy buffer (360 by 192)
constexpr int DISPLAY_MAX_FACTOR = 6;

// Overlay flags of a page: bit 0 left marker present, bit 1 right marker
// present, bit 2 state non-zero; 0 when the state is negative, the width is 0,
// or the record does not describe a usable overlay (a window outside the 360
// by 192 area or a missing buffer), so that a damaged record never makes a
// conversion read outside its buffers.
int Display_OverlayFlags(const uint8_t* page, const _overlay_info_& info);

// Basic output: out is 720 by 480 pixels (rows of 720). Every page pixel
// becomes a 2 by 2 block of palette[p]; inside the overlay window the pixels
// the renderer left unchanged (equal to the copy buffer) and the two markers
// take their blocks from the overlay, each byte through palette.
void Display_ConvertBasic(const uint8_t* page, uint32_t* out, const uint32_t* palette,
                          const _overlay_info_& info);

// Advanced output: out is 360 by 240, layer 360*factor by 240*factor.
// Without an overlay, out[i] = palette[page[i]] and the layer is left alone.
// With one, out takes opaque[page] except where the overlay shows (0 there),
// and the layer holds opaque[overlay byte] exactly there and 0 elsewhere.
// Returns the overlay flags (the caller stores them as the layer-in-use flag).
int Display_ConvertAdvanced(const uint8_t* page, uint32_t* out, uint32_t* layer,
                            const uint32_t* palette, const uint32_t* opaque,
                            const _overlay_info_& info, int factor);

// Display-start bookkeeping, run on every change of the display start before
// the new start is stored: hands the overlay drawn for the page that becomes
// visible to Game_OverlayDisplay, moves Game_OverlayDraw to the other pair of
// buffer halves and takes the requested enhanced-view setting.
void Display_DisplayStartChanged();

// ---- Picture geometry ------------------------------------------------------------

struct DisplayRect {
    int x, y, w, h;
};

// The window size from the configured size: fullscreen with a non-zero kind
// takes the configured size as it is, or 640 by 480 with kind 2 (stretch) when
// either is 0; windowed is at least 640 by 480. *fstype may change.
void Display_ChooseSize(int config_w, int config_h, int fullscreen, int* fstype, int* w, int* h);

// The picture on a fullscreen output of out_w by out_h: kind 1 keeps the aspect
// ratio of disp_w:disp_h (letterbox, centred), kind 2 covers the whole output.
DisplayRect Display_FullscreenPicture(int out_w, int out_h, int disp_w, int disp_h, int fstype);

// Automatic scale factor: the smallest k from 2 on for which (k+1) times the
// render size exceeds the picture in both directions, at most 6; lowered to
// plugin_max when that is smaller (0: no plug-in limit), then lowered until
// the scaled render size fits the renderer's largest texture where that
// texture is larger than the picture (max_tex 0: unknown). At least 1.
int Display_AutomaticFactor(int render_w, int render_h, int picture_w, int picture_h,
                            int plugin_max, int max_tex_w, int max_tex_h);
