// Figure2D: one figure of the 2D map view (a party member or an NPC). The
// view draws the figures of one update in depth order over the squares they
// stand on; each NpcSlot keeps one at +0x4E, so the layout is saved.
//
// Figure2D (26 bytes, packed):
//   OFFSET SIZE MEANING
//   0      1    flags: bit 0 the figure takes a pose; front parts of the
//               icons it covers are drawn over it
//   1      1    not used by the view
//   2      2    sort key, written by the view at each update
//   4      4    x (s32): map pixel column of the left edge
//   8      4    y (s32): map pixel row of the bottom edge (the ground)
//   12     2    width in pixels
//   14     2    height in pixels
//   16     2    lift: drawn 16 x lift pixels higher than y; sorting uses y
//   18     4    memory handle of the figure graphics
//   22     4    byte offset of the frame (width x height bytes, colour 0
//               transparent) inside the graphics
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct Figure2D {
    uint8_t flags;
    uint8_t unused;
    uint16_t sort_key;
    int32_t x;
    int32_t y;
    uint16_t width;
    uint16_t height;
    uint16_t lift;
    uint32_t graphics;
    uint32_t frame_offset;
};
#pragma pack(pop)
static_assert(sizeof(Figure2D) == 26);
static_assert(offsetof(Figure2D, sort_key) == 2);
static_assert(offsetof(Figure2D, x) == 4);
static_assert(offsetof(Figure2D, y) == 8);
static_assert(offsetof(Figure2D, width) == 12);
static_assert(offsetof(Figure2D, height) == 14);
static_assert(offsetof(Figure2D, lift) == 16);
static_assert(offsetof(Figure2D, graphics) == 18);
static_assert(offsetof(Figure2D, frame_offset) == 22);

constexpr uint8_t FIGURE2D_POSE = 1;
