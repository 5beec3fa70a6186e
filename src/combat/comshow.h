// The combat view's shows: what the view plays when something happens to a
// participant (show events), the monsters' display objects and how they live
// and die, and the missiles of long-range attacks.
//
// Every show runs display frames itself (Update_display) until it has played
// out; the combat frame keeps moving the COMOBs and animating the
// participants meanwhile, and the caller goes on when the show returns.
#pragma once

#include <cstdint>

// ---- Show events and the monster display --------------------------------------
// (the show-event table, its handlers and the monster combat data)

// ---- Missiles -------------------------------------------------------------------

// Combat graphics pictures by the missile's travel (right/left of its start
// on the screen, away/towards in depth), sizes in percent and speed in
// hundreds of scene units per update step; one record per projectile type.
constexpr int PROJECTILE_TYPES = 10;
constexpr uint16_t GAME_ERR_ILLEGAL_PROJECTILE = 11;
constexpr uint16_t COMSHOW_LINE_PROJECTILE = 1608;
#pragma pack(push, 1)
struct ProjectileRecord {
    uint16_t Pictures[4];  // right away, left away, right towards, left towards
    uint16_t Size_X, Size_Y;
    uint16_t Speed;
};
#pragma pack(pop)
static_assert(sizeof(ProjectileRecord) == 14);
extern const ProjectileRecord ProjectileTable[PROJECTILE_TYPES];
extern const char Comshow_source_name[];

// Flies a missile from the attacker to the target square (column, row) and
// returns when it has arrived. weapon_slot: the attacker's body slot 1-9
// with the weapon, 0 none.
void Show_missile(uint32_t participant, uint16_t column, uint16_t row, uint16_t weapon_slot);
// Puts the COMOB at the participant's centre, aims it at the square's target
// point and answers the flight time in update steps.
uint32_t Aim_missile(uint32_t participant, uint32_t comob, uint16_t column, uint16_t row, uint16_t speed);
// Velocity towards the point at speed x 100 units per update step; the flight
// time in update steps (0 for the COMOB's own position, else at least 1).
uint32_t Set_COMOB_course(uint32_t comob, int32_t x, int32_t y, int32_t z, uint16_t speed);
// 1 when the point projects left of the COMOB's position, else 0.
uint16_t Is_left_on_screen(uint32_t comob, int32_t x, int32_t y, int32_t z);
