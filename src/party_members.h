// Party membership while a game runs: counting the members, a character
// joining the party (from a map or through an event) and a member leaving it.
//
// A member's record lives in the game-state folder: joining loads it from
// CURRENT with its small portrait and its two event sets and texts, leaving
// writes it back. A character who joins from a map gets an NPC-off bit
// (bit array 3, (map - 1) x 96 + NPC slot) that hides him or her there until
// he or she leaves again.
#pragma once

#include <cstdint>

// NPC index of a character who does not join from the current map.
constexpr uint16_t NO_NPC_INDEX = 0xFFFF;
constexpr uint16_t NPC_SLOTS_PER_MAP = 96;
// The NPC-off flag (bit of bit array 3) of NPC slot npc_index (0-95) of map
// number map (1-512): what a join from that map stores in the character's
// record and sets.
constexpr uint16_t Npc_off_flag_number(uint16_t map, uint16_t npc_index) {
    return uint16_t((map - 1) * NPC_SLOTS_PER_MAP + npc_index);
}
constexpr uint16_t FORMATION_POSITIONS = 12;
// Below this palette blend percentage the player picks a new leader.
constexpr uint16_t LEADER_CHOICE_BLEND_LIMIT = 51;

// Present members 1-6.
uint16_t Count_party_members();
// Present members without condition bit 0.
uint16_t Count_living_members();

// Puts the character into the first empty slot with its data loaded; the
// slot is written last, so a failure leaves it empty with nothing loaded and
// nothing claimed. 1, or 0: no empty slot or the character is in the party
// already (no report), or game error 4 of src\prtlogic at line 4517 (record),
// 4533 (small portrait), 4552 (event sets) or 4567 (event texts).
// npc_index: the character's NPC slot on the current map, else NO_NPC_INDEX.
uint16_t Add_party_member(uint16_t character_number, uint16_t npc_index);
// Takes member 1-6 out of the party: shown on its map again, record written
// back to CURRENT, handles given back, a dialogue with it ended and, when it
// led, a new leader. An empty slot or another number does nothing.
void Remove_party_member(uint16_t member);
