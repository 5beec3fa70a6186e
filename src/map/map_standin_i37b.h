// STAND-IN of the map state that saved games store, until the maps land:
// the NPC slot array, the 3D camera words and the NPC runtime's time-step word.
// The real work replaces the bodies and keeps the names.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int NPC_SLOT_COUNT = 96;
constexpr uint32_t NPC_SLOT_SIZE = 128;

struct NpcSlot {
    uint8_t bytes[NPC_SLOT_SIZE];
};
static_assert(sizeof(NpcSlot) == 128);
// The current map's 96 run-time NPC records, saved and restored whole.
extern NpcSlot NpcSlots[NPC_SLOT_COUNT];

// The 3D view's camera words in GameState order (offsets 172-191): three
// position words, three further words, the view angle, two further words.
#pragma pack(push, 1)
struct Camera3DWords {
    uint16_t position[3];
    uint16_t second[3];
    uint32_t angle;
    uint16_t words[2];
};
#pragma pack(pop)
static_assert(sizeof(Camera3DWords) == 20);
extern Camera3DWords Camera_3D;

// The NPC runtime's time-step word.
extern uint16_t NPC_time_step;
