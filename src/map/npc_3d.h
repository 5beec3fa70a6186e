// NPCs in 3D maps: route NPCs glide between their route squares by the
// clock's sub-steps, random walkers and chasers carry a movement vector (a
// velocity in 3D units) and walk against the walls; every placed NPC is
// listed for the 3D view as an Object3D.
//
// Object3D: the engine's NPC object record (render3d/engine3d.h).
// MoveRequest3D (20 bytes): s32 X, s32 Z, s32 dX, s32 dZ, u16 movement
// class, u16 mover (the slot; the party 0xFFFF).
#pragma once

#include <cstddef>
#include <cstdint>

#include "render3d/engine3d.h"  // Object3D

#pragma pack(push, 1)
struct MoveRequest3D {
    int32_t x;
    int32_t z;
    int32_t dx;
    int32_t dz;
    uint16_t movement_class;
    uint16_t mover;
};
#pragma pack(pop)
static_assert(sizeof(MoveRequest3D) == 20);
static_assert(offsetof(MoveRequest3D, movement_class) == 16);

constexpr uint16_t MOVER_PARTY_3D = 0xFFFF;

// The view's NPC object list (one record per placed NPC) and its count.
extern Object3D NPC_objects_3D[96];
extern uint16_t NPC_object_count_3D;

// Once per 3D map update: the clock words, each present NPC by its movement
// type, the contact checks (stopped when an event changes the map or ends
// the game) and the NPC sounds.
void Move_NPCs_3D();
// Previous and target square of a route NPC (types 0 and 4) from its route;
// a type-4 route starts over at the first next entry with a 0 coordinate.
void Place_NPC_on_route(uint16_t n);
// Lists every present NPC with a position for the 3D view.
void Add_NPCs_to_3D_objects();
// Internal steps, open for tests.
void Interpolate_route_NPC_3D(uint16_t n);
void Step_NPC_3D(uint16_t n);
void Wander_NPC_3D(uint16_t n);
void Chase_party_3D(uint16_t n);
