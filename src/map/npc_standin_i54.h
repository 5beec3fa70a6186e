// STAND-IN of services the 2D NPC runtime needs from work that has not
// landed yet: the 2D movement rule, the party trail's pose, turn and walk
// cycle, the 3D line of sight and the start of a combat. Calls are counted
// in Standin_i54; the real work keeps the names and replaces the bodies.
#pragma once

#include <cstdint>

#include "src/map/movement.h"

// Tries one square from the record's square in its asked direction (& 7):
// refused (0, no step) outside the map, by a blocked step or by another NPC
// on the target square; else the step goes to dx, dy, the facing follows it
// and the result is 1. The record's square is left as it is.
uint16_t Move_figure_2D(MovementRecord* record);

// Party trail: the party's pose, its turn on the spot and the walking cycle.
extern uint16_t party_pose;
void Turn_party_2D();
extern const uint16_t walk_cycle[12];

// 3D map: 0 when nothing on the line between the squares blocks (the
// stand-in answers Standin_i54.line_of_sight_result).
uint16_t Check_3D_line_of_sight(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint16_t movement_class,
                                uint16_t slot);

// Combat with a monster group on a background, caused by NPC slot `slot`.
void Start_combat(uint16_t monster_group, uint16_t background, uint16_t slot);

struct StandinI54 {
    uint32_t combats;
    uint16_t combat_group, combat_background, combat_slot;
    uint32_t party_turns;
    uint16_t line_of_sight_result;
};
extern StandinI54 Standin_i54;
