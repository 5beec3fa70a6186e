// STAND-IN of the map services; see map_standin.h.
#include "map_standin.h"

#include <cstring>

#include "platform/gamemem.h"
#include "src/game_state.h"
#include "src/saveload.h"
#include "zk/mem.h"




uint16_t Current_map_3D = 0;
uint16_t Movement_module_flag = 0;
uint16_t Party_follower_count = 0;
uint16_t Party_followers[6] = {};
StandinFollowerCalls Standin_follower_calls{};

void Add_party_follower(uint16_t member) {
    Standin_follower_calls.adds++;
    Standin_follower_calls.last_member = member;
    if (Party_follower_count < 6) Party_followers[Party_follower_count++] = member;
}

void Remove_party_follower(uint16_t member) {
    Standin_follower_calls.removes++;
    Standin_follower_calls.last_member = member;
    for (uint16_t i = 0; i < Party_follower_count; i++) {
        if (Party_followers[i] != member) continue;
        for (uint16_t j = i; j + 1 < Party_follower_count; j++) Party_followers[j] = Party_followers[j + 1];
        Party_follower_count--;
        return;
    }
}

void Move_party_follower_entry(uint16_t entry) {
    Standin_follower_calls.moves++;
    Standin_follower_calls.last_entry = entry;
    if (entry == 0 || entry >= Party_follower_count) return;
    const uint16_t member = Party_followers[entry];
    for (uint16_t j = entry; j > 0; j--) Party_followers[j] = Party_followers[j - 1];
    Party_followers[0] = member;
}
