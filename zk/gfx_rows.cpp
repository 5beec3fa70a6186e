// Row-block copies.
#include "zk/gfx_rows.h"

#include <algorithm>
#include <cstring>

#include "platform/gamemem.h"

namespace {

// Host pointer to an area of height rows of width bytes, rows width + skip
// bytes apart, when all of it lies inside the game memory; else null.
uint8_t* checked_rows(uint32_t addr, int32_t width, int32_t height, int32_t skip) {
    const int64_t last_row = int64_t(height - 1) * (int64_t(width) + skip);
    const int64_t from = int64_t(addr) + std::min<int64_t>(0, last_row);
    const int64_t to = int64_t(addr) + std::max<int64_t>(0, last_row) + width;
    if (from <= 0 || to > int64_t(GAME_MEMORY_SIZE)) return nullptr;
    if (!Game_ToHostChecked(uint32_t(from), uint64_t(to - from))) return nullptr;
    return static_cast<uint8_t*>(Game_ToHost(addr));
}

// One row of the masked copy, eight bytes at a time: bytes equal to the key
// keep the target's value, the others take the source's.
inline void masked_row(const uint8_t* s, uint8_t* t, int32_t width, uint8_t key) {
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
    const uint64_t keys = 0x0101010101010101ull * key;
    int32_t i = 0;
    for (; i + 8 <= width; i += 8) {
        uint64_t sv;
        std::memcpy(&sv, s + i, 8);
        const uint64_t x = sv ^ keys;
        // Bit 7 of each byte set exactly where the source byte is not the key.
        const uint64_t differs = (((x & kLow7) + kLow7) | x) & ~kLow7;
        if (differs == 0) continue;
        if (differs == ~kLow7) {
            std::memcpy(t + i, &sv, 8);
            continue;
        }
        const uint64_t take = (differs >> 7) * 0xFF;
        uint64_t tv;
        std::memcpy(&tv, t + i, 8);
        tv = (sv & take) | (tv & ~take);
        std::memcpy(t + i, &tv, 8);
    }
    for (; i < width; i++)
        if (s[i] != key) t[i] = s[i];
}

}  // namespace

void GFX_CopyRowsRaw(const uint8_t* source, uint8_t* target, int32_t width, int32_t height,
                     int32_t source_skip, int32_t target_skip) {
    if (width < 1 || height < 1) return;
    const ptrdiff_t s_line = ptrdiff_t(width) + source_skip;
    const ptrdiff_t t_line = ptrdiff_t(width) + target_skip;
    // memmove: a caller that copies within one pixel memory gets a defined
    // result per row, not undefined behaviour.
    for (int32_t j = 0; j < height; j++, source += s_line, target += t_line)
        std::memmove(target, source, size_t(width));
}

void GFX_CopyRowsMaskedRaw(const uint8_t* source, uint8_t* target, int32_t width,
                           int32_t height, int32_t source_skip, int32_t target_skip,
                           uint8_t key) {
    if (width < 1 || height < 1) return;
    const ptrdiff_t s_line = ptrdiff_t(width) + source_skip;
    const ptrdiff_t t_line = ptrdiff_t(width) + target_skip;
    for (int32_t j = 0; j < height; j++, source += s_line, target += t_line)
        masked_row(source, target, width, key);
}

void GFX_CopyRows(uint32_t source, uint32_t target, int32_t width, int32_t height,
                  int32_t source_skip, int32_t target_skip) {
    if (width < 1 || height < 1) return;
    const uint8_t* s = checked_rows(source, width, height, source_skip);
    uint8_t* t = checked_rows(target, width, height, target_skip);
    if (!s || !t) return;
    GFX_CopyRowsRaw(s, t, width, height, source_skip, target_skip);
}

void GFX_CopyRowsMasked(uint32_t source, uint32_t target, int32_t width, int32_t height,
                        int32_t source_skip, int32_t target_skip, uint32_t key) {
    if (width < 1 || height < 1) return;
    const uint8_t* s = checked_rows(source, width, height, source_skip);
    uint8_t* t = checked_rows(target, width, height, target_skip);
    if (!s || !t) return;
    GFX_CopyRowsMaskedRaw(s, t, width, height, source_skip, target_skip, uint8_t(key));
}
