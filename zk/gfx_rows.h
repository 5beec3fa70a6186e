// Row-block copies between any two memory areas: opaque, and skipping a key
// colour. The graphics puts, the pixel-map copy and the FLIC player use them.
//
// A skip is the number of bytes added after each row (line length - width).
// Rows run from the top, each row from left to right. Overlapping source and
// target areas are not supported.
#pragma once

#include <cstdint>

// Copies height rows of width bytes. Addresses are game addresses; nothing
// happens for a width or height below 1, or when either area does not lie
// inside the game memory.
void GFX_CopyRows(uint32_t source, uint32_t target, int32_t width, int32_t height,
                  int32_t source_skip, int32_t target_skip);
// The same, leaving each target byte whose source byte equals the key colour
// (its low 8 bits).
void GFX_CopyRowsMasked(uint32_t source, uint32_t target, int32_t width, int32_t height,
                        int32_t source_skip, int32_t target_skip, uint32_t key);

// Host-pointer forms for callers that have already checked both areas.
void GFX_CopyRowsRaw(const uint8_t* source, uint8_t* target, int32_t width, int32_t height,
                     int32_t source_skip, int32_t target_skip);
void GFX_CopyRowsMaskedRaw(const uint8_t* source, uint8_t* target, int32_t width,
                           int32_t height, int32_t source_skip, int32_t target_skip,
                           uint8_t key);
