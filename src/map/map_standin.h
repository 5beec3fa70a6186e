// STAND-IN of the map services that the party logic calls, until the maps
// land: the NPC presence update and the game clock's time steps. The real
// work replaces the bodies and keeps the names.
#pragma once

#include <cstdint>

#include "src/map/game_clock.h"

#include "src/map/npc_slots.h"


// Non-zero while the current map is a 3D map (the MapInfo 3D flag).
extern uint16_t Current_map_3D;
// Non-zero while the 2D or 3D movement module is on top of the module stack.
extern uint16_t Movement_module_flag;
// The follower list of the 2D party trail: entries hold a member number;
// entry 0 is the leader's. The stand-in keeps the members only and notes
// the calls.
extern uint16_t Party_follower_count;
extern uint16_t Party_followers[6];
void Add_party_follower(uint16_t member);
void Remove_party_follower(uint16_t member);
// Re-inserts follower entry `entry` behind the leader.
void Move_party_follower_entry(uint16_t entry);
struct StandinFollowerCalls {
    uint32_t adds, removes, moves;
    uint16_t last_member, last_entry;
};
extern StandinFollowerCalls Standin_follower_calls;
