// What the engine reads of the loaded lab beside Engine3DMap: the records of
// the lab tables that Engine3DMap points at (where they lie in the lab data:
// src/map/lab_data.h), their flags, the counts that bound the engine's reads
// of them and the lookups of the prepared textures. The 3D map module loads
// the lab, defines the counts and the lookups and keeps them; the engine
// only reads them.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct LabGroupEntry {
    int16_t dx, dz, dy;
    uint16_t object;  // 1-based, 0 empty
};

struct LabObjectGroup {
    uint16_t unused;
    LabGroupEntry entries[8];
};

struct LabFloor {
    uint32_t flags;
    uint8_t frame_count;
    uint8_t unused5;
    uint16_t graphic;  // 3DFLOOR0
    uint16_t height;
};

struct LabObject {
    uint32_t flags;
    uint16_t graphic;  // 3DOBJEC0
    uint8_t frame_count;
    uint8_t unused7;
    uint16_t graphic_width, graphic_height;
    uint16_t width, height;  // 3D units
};

struct LabWall {
    uint32_t flags;
    uint16_t graphic;  // 3DWALLS0
    uint8_t frame_count;
    uint8_t unused7;
    uint16_t colour;  // translucent walls: palette colour (low byte used)
    uint16_t graphic_width, graphic_height;
    uint16_t overlay_count;
};
#pragma pack(pop)
static_assert(sizeof(LabGroupEntry) == 8);
static_assert(sizeof(LabObjectGroup) == 66);
static_assert(offsetof(LabObjectGroup, entries) == 2);
static_assert(sizeof(LabFloor) == 10);
static_assert(offsetof(LabFloor, frame_count) == 4);
static_assert(offsetof(LabFloor, graphic) == 6);
static_assert(offsetof(LabFloor, height) == 8);
static_assert(sizeof(LabObject) == 16);
static_assert(offsetof(LabObject, graphic) == 4);
static_assert(offsetof(LabObject, frame_count) == 6);
static_assert(offsetof(LabObject, graphic_width) == 8);
static_assert(offsetof(LabObject, width) == 12);
static_assert(sizeof(LabWall) == 16);
static_assert(offsetof(LabWall, graphic) == 4);
static_assert(offsetof(LabWall, frame_count) == 6);
static_assert(offsetof(LabWall, colour) == 8);
static_assert(offsetof(LabWall, graphic_width) == 10);
static_assert(offsetof(LabWall, graphic_height) == 12);
static_assert(offsetof(LabWall, overlay_count) == 14);

// Flags of floors, objects and walls (their first u32).
constexpr uint32_t LAB_FLAG_NOT_SHADED = 0x02;
constexpr uint32_t LAB_FLAG_FLAT_OBJECT = 0x04;
constexpr uint32_t LAB_FLAG_TRANSPARENT = 0x20;
constexpr uint32_t LAB_FLAG_TRANSLUCENT = 0x40;
constexpr uint32_t LAB_FLAG_BEYOND_DARKEST = 0x80;

// The counts of the loaded lab's floor, object and wall tables (0 while no
// lab is loaded).
extern uint16_t Lab_floor_count;
extern uint16_t Lab_object_count;
extern uint16_t Lab_wall_count;

// Texture addresses for the renderer (0: nothing to draw: a number of 0 or
// beyond its count, an empty slot, an entry left without a buffer). npc is
// the 1-based NPC slot of an NPC object (its frame is stored in the slot's
// +0x1D), 0xFFFF for a map object; an npc beyond the 96 slots counts as a
// map object.
uint32_t Get_3D_object_graphic(uint16_t npc, uint16_t object, uint16_t phase);
uint32_t Get_3D_wall_graphic(uint16_t wall, uint16_t phase);
uint32_t Get_3D_floor_graphic(uint16_t floor, uint16_t phase);
uint32_t Get_3D_wall_colour_table(uint16_t wall);
