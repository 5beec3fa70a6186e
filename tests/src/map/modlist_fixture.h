// Helpers for the modification-list tests: a model of the list checked
// against the blocks (chain, invariant, user values, file type), the
// failing allocations of tests/support, and a small 2D or 3D map in memory.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/map/modlist.h"
#include "tests/support/failing_allocations.h"
#include "zk/mem.h"

inline bool operator==(const ModificationEntry& a, const ModificationEntry& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

namespace modlist_test {

// Allocations that fail on request (tests/support/failing_allocations.h).
using failing_alloc::FailingAllocations;

inline int list_blocks_allocated() {
    int n = 0;
    for (const MemoryHandle& h : MEM_Handles)
        n += h.block != 0 && (h.flags & MEM_HANDLE_ALLOCATED) &&
             h.file_type == Game_ToGame(&Modification_list_file_type);
    return n;
}

// Every entry of the list by walking its blocks, and a check of the block
// invariant: count / 1000 + 1 blocks, user value = chain position, own
// file type, the last block's next 0.
inline std::vector<ModificationEntry> walk(uint32_t first, uint16_t count) {
    std::vector<ModificationEntry> out;
    const uint32_t blocks = count / 1000u + 1;
    uint32_t h = first;
    for (uint32_t k = 0; k < blocks; k++) {
        EXPECT_NE(h, 0u) << "block " << k << " of " << blocks;
        if (!h) return out;
        const MemoryHandle* r = MEM_HandleRecord(h);
        EXPECT_TRUE(r);
        if (!r) return out;
        const uint32_t user_value = r->user_value, file_type = r->file_type;  // packed fields
        EXPECT_EQ(user_value, k);
        EXPECT_EQ(file_type, Game_ToGame(&Modification_list_file_type));
        EXPECT_EQ(MEM_GetBlockSize(h), 8004u);
        const auto* b = Game_ToHostAs<ModificationBlock>(MEM_ClaimPointer(h));
        const uint32_t n = k + 1 < blocks ? 1000u : count % 1000u;
        out.insert(out.end(), b->entries, b->entries + n);
        const uint32_t next = b->next;
        MEM_ReleasePointer(h);
        if (k + 1 == blocks) {
            EXPECT_EQ(next, 0u) << "the last block ends the chain";
        }
        h = next;
    }
    EXPECT_EQ(list_blocks_allocated(), int(blocks) + 0) << "no stray blocks";
    return out;
}

inline std::vector<uint8_t> packed(const std::vector<ModificationEntry>& entries, size_t extra = 0) {
    std::vector<uint8_t> b(2 + entries.size() * 8 + extra, 0);
    const uint16_t n = uint16_t(entries.size());
    std::memcpy(b.data(), &n, 2);
    if (!entries.empty()) std::memcpy(b.data() + 2, entries.data(), entries.size() * 8);
    return b;
}

inline ModificationEntry entry(uint32_t i, uint16_t map = 1) {
    return ModificationEntry{uint8_t(i), uint8_t(i >> 8), uint8_t(i % 11), uint8_t(i % 3), uint16_t(i * 7), map};
}

}  // namespace modlist_test

namespace modlist_test {

// Bytes copied into a memory block, claimed while it lives.
struct GameBytes {
    uint32_t handle = 0, address = 0, size = 0;
    explicit GameBytes(const std::vector<uint8_t>& bytes) : size(uint32_t(bytes.size())) {
        handle = MEM_AllocDefault(size ? size : 1);
        address = MEM_ClaimPointer(handle);
        if (size) std::memcpy(Game_ToHost(address), bytes.data(), size);
    }
    ~GameBytes() {
        MEM_ReleasePointer(handle);
        MEM_FreeMemory(handle);
    }
};

inline std::vector<uint8_t> block_bytes(uint32_t h) {
    const uint32_t size = MEM_GetBlockSize(h);
    const auto* p = Game_ToHostAs<uint8_t>(MEM_ClaimPointer(h));
    std::vector<uint8_t> out(p, p + size);
    MEM_ReleasePointer(h);
    return out;
}

}  // namespace modlist_test
