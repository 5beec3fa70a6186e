// Animation phases: one shared table of frame counters for every animated
// graphic of the maps, indexed by the frame count n (2 to 8) and one of eight
// entries per n, advanced once per drawn frame of the map or automap.
//
// AnimationPhaseEntry (6 bytes):
//   OFFSET SIZE MEANING
//   0      2    phase: the frame shown, 0 to n - 1
//   2      1    direction (s8, back-and-forth rows): +1 up, -1 down
//   3      1    random byte, redrawn with every completed cycle
//   4      2    random mask (up to ten bits), redrawn with every completed cycle
//
// AnimationPhaseTable (624 bytes, static data; the enhanced 3D renderer reads
// it at these places):
//   OFFSET SIZE MEANING
//   0      288  back-and-forth rows n = 3 to 8, row n at 48 (n - 3)
//   288    336  cyclic rows n = 2 to 8, row n at 288 + 48 (n - 2)
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct AnimationPhaseEntry {
    uint16_t phase;
    int8_t direction;
    uint8_t random_byte;
    uint16_t random_mask;
};
struct AnimationPhaseTables {
    AnimationPhaseEntry back_and_forth[6][8];
    AnimationPhaseEntry cyclic[7][8];
};
#pragma pack(pop)
static_assert(sizeof(AnimationPhaseEntry) == 6);
static_assert(offsetof(AnimationPhaseEntry, direction) == 2);
static_assert(offsetof(AnimationPhaseEntry, random_byte) == 3);
static_assert(offsetof(AnimationPhaseEntry, random_mask) == 4);
static_assert(sizeof(AnimationPhaseTables) == 624);
static_assert(offsetof(AnimationPhaseTables, cyclic) == 288);

extern AnimationPhaseTables AnimationPhaseTable;

// Style bits of Get_animation_frame.
constexpr uint32_t ANIMATION_BACK_AND_FORTH = 0x01;
constexpr uint32_t ANIMATION_PER_OBJECT = 0x08;
constexpr uint32_t ANIMATION_RANDOM = 0x10;

// Ten draws of rand() & 15 set the mask's bits, one more draw's low byte
// becomes the random byte.
void Randomize_animation_entry(AnimationPhaseEntry* entry);
// Fills both tables with staggered start phases (entry k of a row starts k
// steps into its sequence); the cyclic rows draw their random values first.
void Init_animation_phases();
// Advances every entry by one step; random values are redrawn only when an
// entry completes its cycle.
void Update_animation_phases();
// The frame to show for a graphic of n frames; 0 for n outside 2 to 8. Draws
// no random number.
uint32_t Get_animation_frame(uint32_t style, uint16_t n, uint16_t object);
