// The party and the NPCs in a 3D map: conversions between squares and 3D
// positions, the square entry test that movement and sight share, the line
// of sight, the collision test of a move and the two movement modules (mouse
// held in the 3D window, cursor keys) that steer the party's camera.
//
// 3D units: X grows to the east, Z to the north; square (x, y) covers X from
// (x - 1) x size and Z from (height - y) x size. The camera carries a 16-bit
// fraction; a turn is 2^30 in its angle word (the 14-bit angle in bits
// 16-29, growing to the left, 0 facing north). Bit (travel mode + 11) of a
// wall, floor or object flags word blocks movers of that travel mode.
//
// Every lab read is bounded by the lab's counts: a wall, floor, object
// group or object number beyond them does not block and is never read.
#pragma once

#include <cstdint>

#include "src/map/npc_3d.h"
#include "src/ui/userface.h"

constexpr uint16_t MOVER_NONE_3D = 0xFFFF;
// Mouse zones 0-11 of the 3D window (3 columns, 4 rows), 12 outside it;
// edge codes replace the zone in the corners and the top and bottom middle.
constexpr uint16_t MOUSE_ZONE_OUTSIDE_3D = 12;
constexpr uint16_t EDGE_TURN_LEFT = 256, EDGE_LOOK_UP = 257, EDGE_TURN_RIGHT = 258;
constexpr uint16_t EDGE_HALF_LEFT = 259, EDGE_LOOK_DOWN = 260, EDGE_HALF_RIGHT = 261;
extern const uint16_t Mouse_zone_pointers_3D[13];

// The neighbour table of the collision test: neighbour (x + dx, y - dy) and
// the square zones (bit z for zone z) it forbids when it cannot be entered.
struct NeighbourZones3D {
    int16_t dx, dy;
    uint16_t zones;
};
static_assert(sizeof(NeighbourZones3D) == 6);
extern const NeighbourZones3D Neighbour_zones_3D[8];

extern ModuleRecord Mouse_movement_module_3D;
extern ModuleRecord Key_movement_module_3D;
// Set when the last Make_3D_move moved the party.
extern uint16_t Party_moved_flag;

// ---- Coordinates ---------------------------------------------------------------------------

void Convert_square_to_3D(int16_t x, int16_t y, int32_t* out_x, int32_t* out_z);
// Unsigned divisions: a negative position gives a square far outside.
void Convert_3D_to_square(int32_t x, int32_t z, uint16_t* out_x, uint16_t* out_y);
// The camera on the centre of square (x, y), both fractions 0, facing the
// party's view direction: angle ((-direction) & 3) << 28.
void Set_3D_camera_position(uint16_t x, uint16_t y);
// The camera's whole parts (what the NPC runtime compares with).
int32_t Camera_3D_x();
int32_t Camera_3D_z();
void Set_camera_3D_position(int32_t x, int32_t z);

// 1 when a mover of the travel mode may enter (x, y): inside the map and
// neither its wall, nor else its floor, nor else its ceiling blocks.
uint16_t Can_enter_3D_square(uint16_t x, uint16_t y, uint16_t mover, uint16_t travel);
// 1 when a square strictly between the two cannot be entered; 0 when all
// can or the squares are equal. The end squares are never tested.
uint16_t Check_3D_line_of_sight(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint16_t mover,
                                uint16_t travel);

// ---- Collision -----------------------------------------------------------------------------

// Square zone 0-8 of a position within its square (margin size / 4 above
// size 203, else 50).
uint16_t Get_square_zone(int32_t px, int32_t pz);
uint16_t Check_3D_object_collision(int32_t px, int32_t pz, int32_t ox, int32_t oz, uint16_t travel,
                                   uint16_t group);
uint16_t Test_3D_move(int32_t x, int32_t z, int32_t dx, int32_t dz, uint16_t mover, uint16_t travel);
// 1 when the mover may go by the record's (dx, dz) or by one axis of it
// (dz first when dz >= dx); the record then holds the move made and its new
// position. 0 with dx, dz cleared.
uint16_t Check_3D_movement(MoveRequest3D* request);

// ---- Party movement ------------------------------------------------------------------------

void Rotate_3D_camera(int32_t turn);
// Moves the party by (dx, dz) in 1/65536 3D units: the move preparation,
// the collision test on whole units, the camera, a new square's automap
// and arrival.
void Make_3D_move(int32_t dx, int32_t dz);
uint16_t Get_3D_mouse_zone(int16_t x, int16_t y);
uint16_t Get_3D_mouse_edge(int16_t x, int16_t y);
// 2^(10 - lab scale exponent), at least 1.
int32_t Movement_scale_3D();
// The frame ticks t of the movement speeds: the timer ticks passed since the
// previous frame (Ticks_since_last_frame).
int32_t Movement_ticks_3D();
void Do_3D_mouse_movement();
uint16_t Do_3D_key_movement();

void Init_3D_mouse_movement(uint32_t module);
void Step_3D_mouse_movement(uint32_t module);
void Exit_3D_mouse_movement(uint32_t module);
void Init_3D_key_movement(uint32_t module);
void Step_3D_key_movement(uint32_t module);
void Exit_3D_key_movement(uint32_t module);
