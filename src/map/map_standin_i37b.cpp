// STAND-IN of the saved map state; see map_standin_i37b.h.
#include "map_standin_i37b.h"

#include <cstring>

#include "platform/gamemem.h"
#include "zk/mem.h"

NpcSlot NpcSlots[NPC_SLOT_COUNT];
uint32_t Visit_modification_list = 0;
uint16_t Visit_modification_count = 0;
uint16_t Standin_pack_fails = 0;
uint32_t Standin_automap_saves = 0;
Camera3DWords Camera_3D{};
uint16_t NPC_time_step = 0;

uint32_t Pack_modification_list(uint32_t list, uint16_t count) {
    if (Standin_pack_fails) return 0;
    const uint32_t size = 2 + 8u * count;
    const uint32_t handle = MEM_AllocDefault(size);
    if (!handle) return 0;
    auto* out = Game_ToHostAs<uint8_t>(MEM_ClaimPointer(handle));
    std::memset(out, 0, size);
    std::memcpy(out, &count, 2);
    if (list && count) {
        const uint32_t have = MEM_GetBlockSize(list);
        const auto* in = Game_ToHostAs<const uint8_t>(MEM_ClaimPointer(list));
        std::memcpy(out + 2, in, have < size - 2 ? have : size - 2);
        MEM_ReleasePointer(list);
    }
    MEM_ReleasePointer(handle);
    return handle;
}

void Save_automap() {
    Standin_automap_saves++;
}
