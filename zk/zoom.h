// Zoomed sprite blitter: draws an 8-bit sprite scaled to any target size into
// pixel memory, clipped to the blitter's clip bounds, with sprite colour 0
// transparent. Scaling uses 16.16 fixed-point steps.
//
// Draw modes (what a target pixel t under a sprite pixel s != 0 becomes):
//   0  s                      (any mode other than 1 to 4 draws as 0)
//   1  the colour (low byte of the colour-or-table argument)
//   2  table[t]               (256-byte table)
//   3  table[s]               (256-byte table)
//   4  table[t * 256 + s]     (65536-byte table)
//
// Sampling: with target size (dw, dh) after clipping and the remaining source
// size (W, H) in 16.16, the steps are W / (dw + 1) and H / (dh + 1); target
// pixel i of a row samples source column floor(start + (i + 1) * step). The
// horizontal start is the cut-off source amount after a left cut, otherwise
// the source width taken as a 16-bit fraction (source width / 65536 of a
// pixel); the vertical start is the cut-off amount after a top cut, else 0.
#pragma once

#include <cstdint>

// Clip bounds, inclusive, in target pixels relative to the target data
// address. The caller sets them before each call, normally from the target
// pixel map's clip rectangle.
extern int32_t GFX_ZoomClipLeft;
extern int32_t GFX_ZoomClipTop;
extern int32_t GFX_ZoomClipRight;
extern int32_t GFX_ZoomClipBottom;

void GFX_SetZoomClip(int32_t left, int32_t top, int32_t right, int32_t bottom);
// The bounds of a pixel map's clip rectangle: left = clip x, top = clip y,
// right = clip x + clip width - 1, bottom = clip y + clip height - 1. Nothing
// changes for a map address that is not a record.
void GFX_SetZoomClipFromOPM(uint32_t map);

// Draws the sprite (source: game address of its first pixel, rows source_line
// bytes apart, source_width by source_height pixels) at (x, y) of the target
// (game address of the pixel map's data; its origin offsets are not applied;
// rows target_line bytes apart), target_width by target_height pixels large.
// colour_or_table: mode 1 the colour, modes 2 to 4 the game address of the
// table, ignored by mode 0. Draws nothing for sizes below 1, source sizes of
// 32768 or more, or areas or tables that do not lie inside the game memory.
void GFX_DrawZoomedSprite(int32_t x, int32_t y, uint32_t target, uint32_t source,
                          int32_t source_line, int32_t source_width, int32_t source_height,
                          int32_t target_line, int32_t target_width, int32_t target_height,
                          uint32_t colour_or_table, int32_t mode);
