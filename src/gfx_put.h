// Graphics puts, recolouring, colour search and the two callback sorts.
//
// The put family draws a graphic block (width * height bytes of palette
// indices, rows top to bottom, each row width bytes) into a pixel map (OPM):
// opaque, with colour 0 transparent, as a one-colour silhouette, or as a
// shadow that recolours what lies beneath; GFX_RecolourBox recolours a
// rectangle through a colour table and GFX_GetBlock copies a rectangle out of
// a map. All of them take x, y, width and height as signed 16-bit values and
// share one clipping rule: the rectangle is moved by the map's origin offsets
// and cut to its clip rectangle; the source skips the cut-off parts (its rows
// stay width bytes apart). A call draws nothing, and leaves the changed bit
// alone, for a map address of 0, a width or height below 1, a rectangle
// outside the clip, or a source block or colour table that does not lie in the
// game memory. Otherwise the map's changed bit is set (GFX_GetBlock sets it
// on the map it reads from).
//
// Colour search: GFX_BuildColourTable copies the palette colours that the
// exclusion table allows into the search table and sorts it by green with
// GFX_ShellSort; GFX_FindClosestColour answers the nearest colour from it.
// Ties between equally near colours keep the entry met first (the centre of
// the binary search on green, then alternately one step down and one up), so
// the order of equal greens, and so the exact sort, matters.
//
// ColourSearchEntry (4 bytes):
//   OFFSET SIZE MEANING
//   0      1    red
//   1      1    green (the sort key)
//   2      1    blue
//   3      1    palette index
//
// Palette record (as the screen library keeps palettes): a 4-byte header not
// read here, then 256 entries of 4 bytes: red, green, blue, one byte not read.
//
// Graphic header (start of a graphic in a memory block):
//   0      2    width
//   2      2    height
//   4      1    not read here
//   5      1    number of frames
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct ColourSearchEntry {
    uint8_t red;
    uint8_t green;
    uint8_t blue;
    uint8_t index;
};
#pragma pack(pop)
static_assert(sizeof(ColourSearchEntry) == 4);
static_assert(offsetof(ColourSearchEntry, green) == 1);
static_assert(offsetof(ColourSearchEntry, index) == 3);

constexpr uint32_t GFX_PALETTE_HEADER = 4;
constexpr uint32_t GFX_PALETTE_RECORD_SIZE = GFX_PALETTE_HEADER + 256 * 4;

// Colour search state: the sorted table, its entry count, and the exclusion
// table (0: the colour may be chosen; anything else keeps it out of the next
// table build). The UI's colours module clears the exclusion table itself.
extern ColourSearchEntry GFX_ColourSearchTable[256];
extern uint16_t GFX_ColourSearchCount;
extern uint8_t GFX_ColourExclusion[256];

// ---- The put family (map: game address of an OPM) ------------------------

void GFX_PutBlock(uint32_t map, int32_t x, int32_t y, int32_t width, int32_t height,
                  uint32_t source);
// Source pixels of colour 0 leave the target as it is.
void GFX_PutMaskedBlock(uint32_t map, int32_t x, int32_t y, int32_t width, int32_t height,
                        uint32_t source);
// Every non-zero source pixel becomes the colour (low byte).
void GFX_PutSilhouette(uint32_t map, int32_t x, int32_t y, int32_t width, int32_t height,
                       uint32_t source, uint32_t colour);
// Under every non-zero source pixel the target t becomes table[t] (a 256-byte table).
void GFX_PutShadowBlock(uint32_t map, int32_t x, int32_t y, int32_t width, int32_t height,
                        uint32_t source, uint32_t table);
// Every pixel t of the rectangle becomes table[t].
void GFX_RecolourBox(uint32_t map, int32_t x, int32_t y, int32_t width, int32_t height,
                     uint32_t table);
// Copies the visible part of the rectangle into the buffer, laid out like a
// block of width * height bytes (the parts outside the clip are not written).
void GFX_GetBlock(uint32_t map, int32_t x, int32_t y, int32_t width, int32_t height,
                  uint32_t buffer);

// Draws the block four times enlarged: each non-zero pixel k becomes a 4 by 4
// pattern of k and its 125 %, 75 % and 50 % shades (the nearest colours of
// the search table), pixel by pixel through OPM_SetPixel. The search table
// must be up to date.
void GFX_PutScaledColourBlock(uint32_t map, int32_t x, int32_t y, int32_t width, int32_t height,
                              uint32_t source, uint32_t palette);

// ---- Graphic header (claims the handle while it reads) -------------------

// The header's number of frames; 0 when the handle cannot be claimed or its
// block is shorter than the header.
uint32_t GFX_GetFrameCount(uint32_t handle);
// Stores the header's width and height at the two u16 addresses.
void GFX_GetGraphicSize(uint32_t handle, uint32_t width_address, uint32_t height_address);

// ---- Colour search --------------------------------------------------------

// Fills the search table from palette indices first .. first + count - 1
// (16-bit arithmetic; indices past 255 are left out) whose exclusion byte is
// 0, and sorts it by green.
void GFX_BuildColourTable(uint32_t palette, uint32_t first, uint32_t count);
// Marks palette indices first .. first + count - 1 (16-bit; up to 255) excluded.
void GFX_ExcludeColours(uint32_t first, uint32_t count);
// Palette index of the search-table entry nearest to (red, green, blue), the
// values used as u16 with 16-bit differences; 0 for an empty table.
uint32_t GFX_FindClosestColour(uint32_t red, uint32_t green, uint32_t blue);

// ---- Sorts ----------------------------------------------------------------

// Compare callback: not 0 when element i must come after element j.
using GFX_SortCompare = int16_t (*)(int32_t i, int32_t j, uint32_t context);
// Swap callback: exchanges elements i and j.
using GFX_SortSwap = void (*)(int32_t i, int32_t j, uint32_t context);

// Both sort elements 0 .. n - 1 through the callbacks only; n below 2 calls
// neither callback.
void GFX_ShellSort(GFX_SortSwap swap, GFX_SortCompare compare, int32_t n, uint32_t context);
void GFX_InsertionSort(GFX_SortSwap swap, GFX_SortCompare compare, int32_t n, uint32_t context);

// Callbacks over a table of ColourSearchEntry (context: its game address).
int16_t GFX_CompareColourEntries(int32_t i, int32_t j, uint32_t table);
void GFX_SwapColourEntries(int32_t i, int32_t j, uint32_t table);
