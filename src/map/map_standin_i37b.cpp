// STAND-IN of the saved map state; see map_standin_i37b.h.
#include "map_standin_i37b.h"

#include <cstring>

#include "platform/gamemem.h"
#include "zk/mem.h"

NpcSlot NpcSlots[NPC_SLOT_COUNT];
Camera3DWords Camera_3D{};
uint16_t NPC_time_step = 0;

