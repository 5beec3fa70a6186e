// STAND-IN of the map state that saved games store, until the maps land:
// the 3D camera words.
// The real work replaces the bodies and keeps the names.
#pragma once

#include <cstddef>
#include <cstdint>

#include "src/map/game_clock.h"
#include "src/map/npc_slots.h"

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
