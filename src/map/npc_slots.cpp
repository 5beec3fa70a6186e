// NPC slots and map NPC records; see npc_slots.h.
#include "src/map/npc_slots.h"

NpcSlot NpcSlots[NPC_SLOT_COUNT];
uint8_t (&NPC_slots)[NPC_SLOT_COUNT][NPC_SLOT_SIZE] = reinterpret_cast<uint8_t (&)[NPC_SLOT_COUNT][NPC_SLOT_SIZE]>(NpcSlots);
