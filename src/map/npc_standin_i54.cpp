// STAND-IN; see npc_standin_i54.h.
#include "src/map/npc_standin_i54.h"

#include "src/map/map.h"
#include "src/map/map_obstacles.h"

// Checks single steps of 2D figures and hands the accepted step back in the movement record, while
// turn and combat calls only leave their counts and last arguments in Standin_i54.
StandinI54 Standin_i54{};
uint16_t party_pose = 0;
// Each value holds for three phases, in the order 1, 2, 1, 0: phase 4 gives 2.
const uint16_t walk_cycle[12] = {1, 1, 1, 2, 2, 2, 1, 1, 1, 0, 0, 0};

uint16_t Move_figure_2D(MovementRecord* record) {
    static const int16_t kDx[8] = {0, 1, 1, 1, 0, -1, -1, -1};
    static const int16_t kDy[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
    static const uint16_t kFacing[8] = {0, 1, 1, 1, 2, 3, 3, 3};
    const uint16_t d = record->direction & 7;
    // Cleared before the checks, so a refused step leaves dx and dy at 0 and the facing unchanged.
    record->dx = record->dy = 0;
    const int16_t dx = kDx[d], dy = kDy[d];
    const uint16_t tx = uint16_t(record->x + dx), ty = uint16_t(record->y + dy);
    // Squares count from 1: a step west from x = 1 gives 0 and is refused.
    if (tx < 1 || tx > MapInfo.width || ty < 1 || ty > MapInfo.height) return 0;
    if (!Check_step_2D(record, record->x, record->y, dx, dy)) return 0;
    if (!Check_square_free_of_NPCs(tx, ty, record->npc_slot)) return 0;
    record->dx = dx;
    record->dy = dy;
    record->facing = kFacing[d];
    return 1;
}

void Turn_party_2D() { Standin_i54.party_turns++; }

uint16_t Check_3D_line_of_sight(uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t) {
    return Standin_i54.line_of_sight_result;
}

void Start_combat(uint16_t monster_group, uint16_t background, uint16_t slot) {
    Standin_i54.combats++;
    Standin_i54.combat_group = monster_group;
    Standin_i54.combat_background = background;
    Standin_i54.combat_slot = slot;
}
