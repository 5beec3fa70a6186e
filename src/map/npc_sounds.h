// NPC sounds: up to four positional sounds an NPC carries (kind 0 constant
// while present, 1 movement, 2 one-shot alert, 3 chase), each in one of the
// sound module's 64 positional sound slots, moved along with the NPC.
#pragma once

#include <cstdint>

constexpr uint16_t NPC_SOUND_SETS = 13;
constexpr uint16_t NPC_SOUND_KINDS = 4;
constexpr uint16_t NPC_SOUND_CONSTANT = 0;
constexpr uint16_t NPC_SOUND_MOVEMENT = 1;
constexpr uint16_t NPC_SOUND_ALERT = 2;
constexpr uint16_t NPC_SOUND_CHASE = 3;

// Entry (set s, kind k): sample number (0 none) and the four parameters
// passed to Start_ambient_sound; parameter 3 = 0 plays once (never kept).
struct NpcSoundEntry {
    uint16_t sample, p1, p2, p3, p4;
};
static_assert(sizeof(NpcSoundEntry) == 10);
extern const NpcSoundEntry NpcSoundTable[NPC_SOUND_SETS][NPC_SOUND_KINDS];

void Start_NPC_sound(uint16_t slot, uint16_t kind);
void Stop_NPC_sound(uint16_t slot, uint16_t kind);
void Stop_sounds_of_NPC(uint16_t slot);
void Stop_NPC_sounds();
// Once per map update, after the NPCs moved.
void Update_NPC_sounds();
void Get_NPC_sound_position(uint16_t slot, int32_t* x, int32_t* y);
void Set_NPC_sound_positions(uint16_t slot, int32_t x, int32_t y);
