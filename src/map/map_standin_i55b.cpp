// STAND-IN of map services; see map_standin_i55b.h.
#include "src/map/map_standin_i55b.h"

#include "platform/gamemem.h"
#include "src/map/map_standin_i51b.h"

StandinI55bMap Standin_i55b_map{};

uint16_t Find_NPC_at_2D_position(uint16_t x, uint16_t y, uint16_t excluded) {
    for (uint16_t s = 0; s < NPC_SLOT_COUNT; s++) {
        const uint8_t* p = NPC_slots[s];
        if (s == excluded || !Game_ReadU16(p) || !Game_ReadU16(p + 0x17)) continue;
        if (Game_ReadU16(p + 0x2A) == x && Game_ReadU16(p + 0x2C) == y) return s;
    }
    return 0xFFFF;
}

void Face_NPC(uint16_t slot) {
    Standin_i55b_map.faces++;
    Standin_i55b_map.last_face = slot;
}

void Show_automap(uint16_t mode) {
    Standin_i55b_map.automaps++;
    Standin_i55b_map.last_automap = mode;
}
