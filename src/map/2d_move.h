// The movement rule of 2D figures (the party and the NPCs): from a
// MovementRecord (square, facing, direction asked) it decides a turn, a
// straight or diagonal one-square step, a slide sideways around an obstacle
// or a refusal, and on maps with big figures (two squares wide) the poses on
// pieces. It never moves pixels: the chosen step is left in the record's
// dx, dy for the party trail or the NPC runtime.
//
// Directions 0-7: N, NE, E, SE, S, SW, W, NW (y grows southward); sides
// 0-3: N, E, S, W.
#pragma once

#include <cstdint>

#include "src/map/movement.h"

extern const int16_t Direction_step_table[8][2];
extern const int16_t Side_step_table[4][2];
extern const uint16_t Direction_facing_table[8];

// The party's record; flags and the two slide fields carry over from one
// request to the next, the rest is refreshed by every Step_party_2D.
extern MovementRecord Party_movement;
// Set by Set_straight_step_2D, cleared at the start of every Move_figure_2D
// (the nested call of a sideways step off a piece clears it for the outer
// call as well).
extern uint16_t Slid_this_call;

// A step of the party toward direction 0-7: dropped while the trail still
// walks the previous one or the party is overloaded.
void Step_party_2D(uint16_t direction);
// 0 blocked; non-zero turned, stepped or placed.
uint16_t Move_figure_2D(MovementRecord* record);
uint16_t Slide_figure_2D(MovementRecord* record, uint16_t side);
uint16_t Try_straight_step_2D(MovementRecord* record, uint16_t side);
uint16_t Check_straight_step_2D(MovementRecord* record, uint16_t x, uint16_t y, int16_t dx, int16_t dy);
void Set_straight_step_2D(MovementRecord* record, uint16_t side);
uint16_t Apply_square_pose(MovementRecord* record);
