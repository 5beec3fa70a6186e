// A memory-manager block claimed for the length of a scope: its bytes (null
// when the handle holds none) and size, and reads that give 0 outside it.
#pragma once

#include <cstdint>

#include "platform/gamemem.h"
#include "zk/mem.h"

struct ClaimedBlock {
    uint32_t handle;
    const uint8_t* bytes = nullptr;
    uint32_t size = 0;

    explicit ClaimedBlock(uint32_t h) : handle(h) {
        if (!h) return;
        const uint32_t address = MEM_ClaimPointer(h);
        if (!address) return;
        size = MEM_GetBlockSize(h);
        bytes = static_cast<const uint8_t*>(Game_ToHostChecked(address, size));
        if (!bytes) {
            MEM_ReleasePointer(h);
            size = 0;
        }
    }
    ~ClaimedBlock() {
        if (bytes) MEM_ReleasePointer(handle);
    }
    ClaimedBlock(const ClaimedBlock&) = delete;
    ClaimedBlock& operator=(const ClaimedBlock&) = delete;

    bool has(uint32_t offset, uint32_t length) const {
        return bytes && offset <= size && length <= size - offset;
    }
    uint8_t u8(uint32_t at) const { return has(at, 1) ? bytes[at] : 0; }
    uint16_t u16(uint32_t at) const { return has(at, 2) ? Game_ReadU16(bytes + at) : 0; }
    uint32_t u32(uint32_t at) const { return has(at, 4) ? Game_ReadU32(bytes + at) : 0; }
};
