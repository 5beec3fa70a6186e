// Helpers of the fuzz programs that feed the memory manager: the input read
// as little-endian numbers and byte runs (zeros past its end), blocks holding
// given bytes, and poisoned spacers between blocks under AddressSanitizer.
// Include after support/fuzz_driver.h.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/gamemem.h"
#include "zk/mem.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define KX_POISON(a, n) ASAN_POISON_MEMORY_REGION(a, n)
#define KX_UNPOISON(a, n) ASAN_UNPOISON_MEMORY_REGION(a, n)
#else
#define KX_POISON(a, n) ((void)(a), (void)(n))
#define KX_UNPOISON(a, n) ((void)(a), (void)(n))
#endif

namespace fuzz {

using Bytes = std::vector<uint8_t>;

struct Input {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    // A little-endian number of `bytes` bytes.
    uint32_t take(int bytes) {
        uint32_t v = 0;
        for (int i = 0; i < bytes; i++) v |= uint32_t(at < size ? data[at++] : 0) << (8 * i);
        return v;
    }
    // Exactly n bytes, zeros past the input's end.
    Bytes bytes(size_t n) {
        Bytes b(n, 0);
        for (uint8_t& v : b) v = uint8_t(take(1));
        return b;
    }
    // Up to n bytes: what is left of the input when that is less.
    Bytes block(size_t n) {
        n = std::min(n, size - std::min(at, size));
        Bytes b(data + at, data + at + n);
        at += n;
        return b;
    }
};

// Handles that hold a claim, and handles allocated: what a round must leave
// as it found them.
inline int claimed_handles() {
    int n = 0;
    for (const MemoryHandle& h : MEM_Handles) n += h.block != 0 && h.claims != 0;
    return n;
}
inline int allocated_handles() {
    int n = 0;
    for (const MemoryHandle& h : MEM_Handles) n += (h.flags & MEM_HANDLE_ALLOCATED) != 0;
    return n;
}

// A default-type block holding the bytes (at least one byte); its absence is
// a fault of the round.
inline uint32_t allocate_bytes(const Bytes& bytes) {
    const uint32_t h = MEM_Allocate(uint32_t(std::max<size_t>(bytes.size(), 1)), 0, Game_ToGame(&MEM_DefaultFileType));
    check(h != 0, "no memory for a block");
    if (h && !bytes.empty()) {
        std::memcpy(Game_ToHost(MEM_ClaimPointer(h)), bytes.data(), bytes.size());
        MEM_ReleasePointer(h);
    }
    return h;
}

}  // namespace fuzz
