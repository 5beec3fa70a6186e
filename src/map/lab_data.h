// What the map code reads of the 3D map and its lab data (the 3D map owns
// all of it and fills it at its start; the definitions stand in until it
// lands, see src/standins/map3d_lab.cpp).
//
// LabData (sub-file of LABDATA0.XLD by map header byte 6), positions read
// here:
//   OFFSET          SIZE        MEANING
//   12, 14, 16      2 each      values handed to Update_3D_shade_after_light
//   38              2           object-group count g
//   40              66 g        object groups
//   40 + 66g        2           floor count f
//   42 + 66g        10 f        floors, flags = first u32
//   then            2           object count o, then 16-byte objects
//   then            2           wall count, then the walls: 16 bytes plus
//                               12 for each unit of the u16 at +14;
//                               flags = first u32
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t LAB_SHADE_VALUES_OFFSET = 12;
constexpr uint32_t LAB_OBJECT_GROUPS_OFFSET = 38;
constexpr uint32_t LAB_OBJECT_GROUP_SIZE = 66;
constexpr uint32_t LAB_FLOOR_SIZE = 10;
constexpr uint32_t LAB_OBJECT_SIZE = 16;
constexpr uint32_t LAB_WALL_SIZE = 16;
constexpr uint32_t LAB_WALL_OVERLAY_SIZE = 12;

// The lab data handle and its four counts; the wall table (game address of
// one u32 offset per wall, 0 none).
extern uint32_t Lab_data_handle;
extern uint16_t Lab_object_group_count;
extern uint16_t Lab_floor_count;
extern uint16_t Lab_object_count;
extern uint16_t Lab_wall_count;
extern uint32_t Lab_wall_offsets;
extern uint16_t square_size_3d;

// The party's 3D camera: X and Z in 3D units, each in three words (the low
// two hold the s32 the maps read), and the angle word (angle in bits 16-29).
#pragma pack(push, 1)
struct Camera3D {
    uint16_t x[3];
    uint16_t z[3];
    uint32_t angle;
};
#pragma pack(pop)
static_assert(sizeof(Camera3D) == 16);
static_assert(offsetof(Camera3D, z) == 6);
static_assert(offsetof(Camera3D, angle) == 12);
extern Camera3D camera_3d;

// 1 while the 3D view's shading tables match the palette and light.
extern uint16_t shading_valid;

// Cycles a colour range in the 3D view's shading tables; in a 2D map it
// reports error 15 instead.
void Update_3D_shade_tables(uint16_t first, uint16_t count);
void Update_3D_shade_after_light(uint16_t value12, uint16_t value14, uint16_t value16);
// Puts the camera on the centre of the party's square, facing its way.
void Set_3D_camera_position();
// The 3D map screen's per-frame drawing (begins with Animate_map_colours).
void Update_3D_map_display();
