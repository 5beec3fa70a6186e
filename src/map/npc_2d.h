// NPCs on 2D maps: at each time step every present NPC picks the square it
// comes from and the square it goes to (by its route, a random walk, a chase
// or a script); between steps its figure glides from one to the other with
// the clock's sub-step accumulator.
#pragma once

#include <cstdint>

// View direction (0-3, -1 keep) / step direction (0-7, -1 none), row by the
// sign of dy (-1, 0, +1), column by the sign of dx.
extern const int16_t NpcFacingTable[3][3];
extern const int16_t NpcStepDirectionTable[3][3];
// Turn added to the walk direction of a random walker, by rand() mod 19.
extern const int16_t NpcTurnTable[19];

// Once per 2D map update; `steps` time steps passed since the last call.
void Move_NPCs_2D(uint16_t steps);
// Steps elapsed since the NPCs last moved, counted across midnight.
uint16_t Elapsed_NPC_steps();
// Brings every NPC figure record up to date and adds it to the view.
void Draw_NPCs_2D();

void Move_NPC_on_route_2D(uint16_t slot);
void Move_NPC_randomly(uint16_t slot);
void Choose_random_NPC_direction(uint16_t slot);
void Move_NPC_chaser(uint16_t slot);
// The result of the movement rule (0 refused) or 0 for no step.
uint16_t Step_NPC_toward(uint16_t slot, int16_t dx, int16_t dy);
void Move_locked_NPC_2D(uint16_t slot);
