// The depth-sorted draw list, its builders (wall faces, object groups, NPC
// objects), the span pass that hides what nearer solid walls cover, and the
// horizon terms.
//
// DrawListElement (80 bytes), fields in order:
//   OFFSET SIZE MEANING
//   0      1    kind: bits 0-2 1 map object, 2 NPC object, 3 wall face,
//               4 ceiling; 0x08 not shaded by distance, 0x10 wall flag 0x40,
//               0x20 object taller than the ceiling + 200, 0x40 flag 0x80
//   1      1    clip: 1 an end clipped to the left edge, 2 to the right
//   2      1    visible
//   3      1    solid (walls without flag 0x20 or 0x40)
//   4      2    column, row of the square (0-based)
//   6      2    index: group entry, or NPC number
//   8      2    phase: animation phase key
//   10     2    npc: NPC slot, -1 for map objects
//   12     2    number: wall (0-based), ceiling or object (1-based)
//   14     2    shade: side shade of a wall face
//   16     8    left_bound, right_bound: columns to draw (span pass)
//   24     4    depth key
//   28     16   x1, z1, x2, z2: ends in camera space
//   44     4    square
//   48     8    bottom, top heights
//   56     24   sx1, top1, bottom1, sx2, top2, bottom2: screen ends
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct DrawListElement {
    uint8_t kind;
    uint8_t clip;
    uint8_t visible;
    uint8_t solid;
    uint8_t column;
    uint8_t row;
    uint16_t index;
    uint16_t phase;
    int16_t npc;
    uint16_t number;
    uint16_t shade;
    int32_t left_bound, right_bound;
    int32_t depth;
    int32_t x1, z1, x2, z2;
    uint32_t square;
    int32_t bottom, top;
    int32_t sx1, top1, bottom1;
    int32_t sx2, top2, bottom2;
};
struct DepthKey {
    int32_t depth;
    uint32_t element;  // game address of the element's storage
};
// Span (8 bytes): covered columns (inclusive) and the rows covered in all of
// them; the list ends with an entry whose first column is the marker.
struct Span {
    int16_t first, last;
    int16_t top, bottom;
};
#pragma pack(pop)
static_assert(sizeof(DrawListElement) == 80);
static_assert(offsetof(DrawListElement, left_bound) == 16);
static_assert(offsetof(DrawListElement, sx1) == 56);
static_assert(sizeof(DepthKey) == 8);
static_assert(sizeof(Span) == 8);

constexpr int32_t R3D_MAX_ELEMENTS = 500;
constexpr int32_t R3D_SPAN_STORAGE = 902;
constexpr int16_t R3D_SPAN_MARKER = int16_t(0x8044);
constexpr uint8_t R3D_KIND_MASK = 0x07;

// The draw list: keys nearest first, their count, and the element pool handed
// out from its start during a frame.
struct ElementPool {
    DrawListElement elements[R3D_MAX_ELEMENTS];
    int32_t next;
};
extern DepthKey R3D_keys[R3D_MAX_ELEMENTS];
extern int32_t R3D_key_count;
extern ElementPool R3D_pool;
// The element being built: builders set fields one by one, so what one does
// not set keeps the previous element's value.
extern DrawListElement R3D_work;

extern Span R3D_spans[R3D_SPAN_STORAGE];
extern int32_t R3D_span_count;

// Empties the draw list and the span list (each frame).
void R3D_ResetDrawList();
DrawListElement* R3D_KeyElement(int32_t position);
// Stores the element being built, or drops it when the list is full and it
// is not nearer than the farthest element.
void R3D_InsertElement();
// Clips and projects the wall face being built: 1 when it can be seen.
int R3D_TestWall();
void R3D_AddObjectGroup(int16_t npc, uint16_t group, int32_t origin_x, int32_t origin_z, uint8_t kind);
void R3D_AddNPCObjects();
void R3D_RunSpanPass();
void R3D_SetHorizonTerms();
