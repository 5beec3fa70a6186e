// MovementRecord: what a 2D figure asks of the movement rule and what the
// rule answers. One global record serves the party; every NPC slot embeds one
// (saved with the slots), so the layout is fixed.
//   OFFSET SIZE MEANING
//   0      2    flags: bit 0 placed by a pose, bit 1 inner move (no poses)
//   2      2    x, square column (1-based)
//   4      2    y, square row (1-based)
//   6      2    direction asked, 0-7 (N, NE, E, SE, S, SW, W, NW)
//   8      2    dx of the chosen step (signed, 0 none)
//   10     2    dy of the chosen step (signed)
//   12     2    facing, side 0-3 (N, E, S, W)
//   14     2    last slide side 0-3, 0xFFFF none
//   16     2    reverse of the previous slide, 0xFFFF none
//   18     2    movement class (bit 11 + class of a square blocks it)
//   20     2    NPC slot, 0xFFFF the party
//   22     2    pose kind of the piece the figure stands on (0 none)
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct MovementRecord {
    uint16_t flags;
    uint16_t x, y;
    uint16_t direction;
    int16_t dx, dy;
    uint16_t facing;
    uint16_t last_slide;
    uint16_t reverse_slide;
    uint16_t movement_class;
    uint16_t npc_slot;
    uint16_t pose;
};
#pragma pack(pop)
static_assert(sizeof(MovementRecord) == 24);
static_assert(offsetof(MovementRecord, x) == 2);
static_assert(offsetof(MovementRecord, direction) == 6);
static_assert(offsetof(MovementRecord, dx) == 8);
static_assert(offsetof(MovementRecord, facing) == 12);
static_assert(offsetof(MovementRecord, last_slide) == 14);
static_assert(offsetof(MovementRecord, reverse_slide) == 16);
static_assert(offsetof(MovementRecord, movement_class) == 18);
static_assert(offsetof(MovementRecord, npc_slot) == 20);
static_assert(offsetof(MovementRecord, pose) == 22);

constexpr uint16_t MOVEMENT_FLAG_PLACED = 1u << 0;
constexpr uint16_t MOVEMENT_FLAG_INNER = 1u << 1;
constexpr uint16_t MOVER_PARTY = 0xFFFF;
