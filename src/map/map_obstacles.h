// Passability tests of 2D maps for the movement rule: a step between
// neighbouring squares, NPCs on a square, the seam under a two-square
// figure, and the two corner tests of a diagonal step of a wide figure.
// All return 1 (passable) or 0 (blocked), change nothing and hold no claim
// afterwards.
//
// Square flag bits read here (Get_square_flags):
//   5-6   depth class (read from the icon records themselves)
//   7-10  north, east, south, west side closed
//   11+c  refuses figures of movement class c (c 0-20)
//   23-26 pose kind: 1-7 and 12 refuse the party and chasers
#pragma once

#include <cstdint>

#include "src/map/movement.h"

constexpr uint32_t SQUARE_WALL_NORTH = 1u << 7;
constexpr uint32_t SQUARE_WALL_EAST = 1u << 8;
constexpr uint32_t SQUARE_WALL_SOUTH = 1u << 9;
constexpr uint32_t SQUARE_WALL_WEST = 1u << 10;
constexpr uint32_t SQUARE_CLASS_BLOCK_FIRST_BIT = 11;
constexpr uint16_t NPC_MOVEMENT_CHASER = 3;

// Direction 0-7 of an offset by the signs of its parts; 8 for (0, 0).
uint16_t Offset_direction(int16_t ox, int16_t oy);

// May the figure of `record` step from (x, y) to (x + ox, y + oy)?
uint16_t Check_step_2D(const MovementRecord* record, uint16_t x, uint16_t y, int16_t ox, int16_t oy);
// 1 when no present NPC other than `own_slot` stands on (x, y).
uint16_t Check_square_free_of_NPCs(uint16_t x, uint16_t y, uint16_t own_slot);
// May a two-square figure stand with its left half on (x, y)?
uint16_t Check_big_figure_seam(uint16_t x, uint16_t y);
// 1 when the underlay or the overlay of (x, y) has a depth class.
uint16_t Check_square_depth_class(uint16_t x, uint16_t y);
// 1 when the overlay of (x, y) is transparent in the bottom corner that a
// diagonal move (dx, dy) passes.
uint16_t Check_overlay_corner_open(uint16_t x, uint16_t y, int16_t dx, int16_t dy);
