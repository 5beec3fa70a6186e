// STAND-IN of the dialogue log's packing; see dialogue_log.h.
#include "src/standins/dialogue_log.h"

#include <cstring>

#include "platform/gamemem.h"
#include "zk/mem.h"

std::vector<uint8_t> Standin_dialogue_log;
uint16_t Standin_log_store_fails = 0;
uint16_t Dialogue_log_entries = 0;
uint32_t Standin_dialogue_log_installs = 0;

// Replaces the kept entries rather than adding to them. A count of 3 copies the 18 bytes after the
// count word; address 0 gives a count of 0.
void Install_dialogue_log(uint32_t packed_log) {
    Standin_dialogue_log_installs++;
    const void* count = packed_log ? Game_ToHostChecked(packed_log, 2) : nullptr;
    Dialogue_log_entries = count ? Game_ReadU16(count) : 0;
    const auto* entries = static_cast<const uint8_t*>(Game_ToHost(packed_log + 2));
    Standin_dialogue_log.assign(entries, entries + (count ? 6u * Dialogue_log_entries : 0));
}

// The caller receives the handle, with the pointer claim already released. Three entries make a
// block of 2 + 18 = 20 bytes, and an empty log still yields one, holding just the count 0.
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
