// The NPC checks the 2D and 3D NPC runtimes share: whether a chaser sees the
// party, the contact check after each update (encounters, square events, the
// NPC's own chain), turning the party to an NPC, and the NPC figure covering
// a square of a 2D map.
#pragma once

#include <cstdint>

#include "src/map/game_clock.h"

// Tables of view directions (0 north, 1 east, 2 south, 3 west), row by the
// sign of dy (-1, 0, +1), column by the sign of dx. The first applies when
// |dx| <= |dy|, the second otherwise.
extern const int16_t NpcTurnTargetTable[2][3][3];

// 1 when NPC slot `slot` sees the party, else 0.
uint16_t Check_NPC_sees_party(uint16_t slot);
// Once per update for every present slot, after the movement.
void Check_NPC_contact(uint16_t slot);
// Time steps during which no monster NPC starts an encounter (and chasers
// stay put): counted down by the NPC updates as time steps pass and saved
// with the game; a fled battle sets it to 4.
inline uint16_t& NPC_encounter_pause = GameClock.npc_grace_steps;
// Distance at or below which a monster group touches the party, set by the
// map module's Init (2D: 16 pixels, 32 with big figures; 3D: square size x 3 / 2).
extern uint16_t NPC_contact_distance;
// Turns the party (and in 2D the NPC) to face each other; runs its own frames.
void Face_NPC(uint16_t slot);
// Direction 0-3 from (x1, y1) towards (x2, y2), at most a quarter turn from
// `current`.
uint16_t Get_turn_direction_2D(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint16_t current);
// The NPC figure covering square (x, y) of a 2D map, not `skip`; 0xFFFF none.
uint16_t Find_NPC_at_2D_position(uint16_t x, uint16_t y, uint16_t skip);

// The 3D camera's position and view angle (0-16383) as the NPC checks read
// and turn it.
int32_t Camera_3D_X();
int32_t Camera_3D_Z();
uint16_t Camera_3D_angle();
void Set_camera_3D_angle(uint16_t angle);
