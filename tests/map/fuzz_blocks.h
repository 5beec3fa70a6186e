// Helpers of the map fuzz programs: a reader that gives zeros past the end
// of the input, and memory blocks filled with given bytes.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/gamemem.h"
#include "zk/mem.h"

namespace map_fuzz {

struct Reader {
    const uint8_t* data;
    size_t size, at = 0;
    uint8_t u8() { return at < size ? data[at++] : 0; }
    uint16_t u16() { return uint16_t(u8() | u8() << 8); }
    std::string bytes(size_t n) {
        std::string out;
        for (size_t i = 0; i < n; i++) out.push_back(char(u8()));
        return out;
    }
    bool done() const { return at >= size; }
};

// A default-type block holding the bytes (at least one byte); 0 when full.
inline uint32_t block_with(const std::string& bytes) {
    const uint32_t h = MEM_Allocate(uint32_t(bytes.size() ? bytes.size() : 1), 0, Game_ToGame(&MEM_DefaultFileType));
    if (!h) return 0;
    std::memcpy(Game_ToHost(MEM_ClaimPointer(h)), bytes.data(), bytes.size());
    MEM_ReleasePointer(h);
    return h;
}

}  // namespace map_fuzz
