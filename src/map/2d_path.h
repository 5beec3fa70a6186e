// The party on a 2D map: a ring of 256 pixel steps (the trail) that every
// move lays down, the follower list (which member walks where on it), the
// members' figure graphics and the Figure2D records the view draws.
//
// PartyTrailStep (8 bytes):
//   OFFSET SIZE MEANING
//   0      2    x (s16): map pixel column of the figure's left edge
//   2      2    y (s16): map pixel row of the figure's bottom edge
//   4      2    view direction 0-3 when the step was written
//   6      2    party pose when the step was written (0 none, 1-6)
//
// PartyFollower (8 bytes; slot 0 is the leader):
//   OFFSET SIZE MEANING
//   0      2    member 1-6
//   2      2    wanted distance in trail steps to the slot ahead (0 leader)
//   4      2    updates until a new spacing is drawn (0 leader)
//   6      2    ring index of the figure's trail step
//
// PartyMemberFigure (32 bytes, one per member 1-6):
//   OFFSET SIZE MEANING
//   0      4    memory handle of the figure graphics (6-byte header u16
//               width, u16 height, then frames of width x height), 0 none
//   4      2    walk phase 0-11 (index into walk_cycle)
//   6      26   Figure2D drawn by the view
//
// Ring arithmetic is modulo 256; the distance from a to b ahead of it is
// b - a, or b + 256 - a when a > b.
#pragma once

#include <cstddef>
#include <cstdint>

#include "src/map/figure2d.h"

#pragma pack(push, 1)
struct PartyTrailStep {
    int16_t x;
    int16_t y;
    uint16_t direction;
    uint16_t pose;
};
struct PartyFollower {
    uint16_t member;
    uint16_t spacing;
    uint16_t spacing_timer;
    uint16_t position;
};
struct PartyMemberFigure {
    uint32_t graphics;
    uint16_t walk_phase;
    Figure2D figure;
};
#pragma pack(pop)
static_assert(sizeof(PartyTrailStep) == 8);
static_assert(offsetof(PartyTrailStep, direction) == 4);
static_assert(offsetof(PartyTrailStep, pose) == 6);
static_assert(sizeof(PartyFollower) == 8);
static_assert(offsetof(PartyFollower, spacing_timer) == 4);
static_assert(offsetof(PartyFollower, position) == 6);
static_assert(sizeof(PartyMemberFigure) == 32);
static_assert(offsetof(PartyMemberFigure, figure) == 6);

constexpr uint16_t PARTY_TRAIL_LENGTH = 256;
constexpr uint16_t PARTY_FOLLOWER_SLOTS = 6;

extern PartyTrailStep party_trail[PARTY_TRAIL_LENGTH];
extern uint16_t trail_head;
extern PartyFollower party_followers[PARTY_FOLLOWER_SLOTS];
extern uint16_t follower_count;
extern uint16_t pending_trail_steps;
extern uint16_t follower_spacing_unit;
extern uint16_t trail_speed;  // Alt+F9 toggles it with 16 (fast walking)
extern uint16_t party_pose;
extern int32_t party_pixel_x, party_pixel_y;  // the leader's trail step
extern uint16_t party_hidden;
extern PartyMemberFigure party_member_figures[6];
extern const uint16_t walk_cycle[12];

// 1, or 0 after a figure failed to load (error reported, game exit requested).
uint16_t Init_party_figures();
void Exit_party_figures();
uint16_t Load_party_member_figure(uint16_t member);
void Free_party_member_figure(uint16_t member);
void Reset_party_trail();
void Add_party_follower(uint16_t member);
void Remove_party_follower(uint16_t member);
// `member` has just become active: it walks to the head of the trail and
// takes slot 0; the old leader falls back behind it.
void Move_party_follower_entry(uint16_t member);
void Update_party_trail();
// Before the game state's square changes: 16 steps toward (dx, dy).
void Move_party_2D(int16_t dx, int16_t dy);
// After the new view direction was stored: a step on the spot.
void Turn_party_2D();
void Add_party_trail_step(int16_t x, int16_t y);
void Draw_party_2D();
