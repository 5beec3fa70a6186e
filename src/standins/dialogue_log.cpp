// STAND-IN of the dialogue log's packing; see dialogue_log.h.
#include "src/standins/dialogue_log.h"

#include <cstring>

#include "platform/gamemem.h"
#include "src/standins/dialogue.h"
#include "zk/mem.h"

std::vector<uint8_t> Standin_dialogue_log;
uint16_t Standin_log_store_fails = 0;

uint32_t Store_dialogue_log() {
    if (Standin_log_store_fails) return 0;
    const uint16_t n = uint16_t(Standin_dialogue_log.size() / 6);
    const uint32_t handle = MEM_AllocDefault(2 + 6u * n);
    if (!handle) return 0;
    auto* out = Game_ToHostAs<uint8_t>(MEM_ClaimPointer(handle));
    std::memcpy(out, &n, 2);
    if (n) std::memcpy(out + 2, Standin_dialogue_log.data(), 6u * n);
    MEM_ReleasePointer(handle);
    return handle;
}
