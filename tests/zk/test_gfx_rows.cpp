// Row-block copies: exact row widths at odd addresses, skips, the key colour,
// and refusal of areas outside the game memory.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "platform/gamemem.h"
#include "zk/gfx_rows.h"

namespace {

// Owns one block of game memory for the length of a test. at() gives the game address of a byte in
// it, which is the form the copy routines take.
struct Buffer {
    explicit Buffer(size_t n) : size(n), p(static_cast<uint8_t*>(x86_malloc(n))) {}
    ~Buffer() { x86_free(p); }
    uint32_t at(size_t offset) const { return Game_ToGame(p + offset); }
    size_t size;
    uint8_t* p;
};

TEST(GfxRows, CopyRowsCopiesExactlyTheRowWidth) {
    Buffer src(64), dst(64);
    for (int i = 0; i < 64; i++) src.p[i] = uint8_t(100 + i);
    std::memset(dst.p, 0xEE, 64);
    // Width 3 from offset 1 (rows 5 apart) to offset 3 (rows 7 apart).
    GFX_CopyRows(src.at(1), dst.at(3), 3, 4, 2, 4);
    // Target byte 10 is row 1, column 0, so it must hold 100 + 1 + 5 = 106, the value at source
    // offset 6. The i >= 3 test is needed because the division rounds toward zero and would put
    // bytes 0 to 2 in row 0.
    for (int i = 0; i < 64; i++) {
        const int row = (i - 3) / 7, col = (i - 3) % 7;
        const bool inside = i >= 3 && row < 4 && col < 3;
        EXPECT_EQ(dst.p[i], inside ? 100 + 1 + row * 5 + col : 0xEE) << i;
    }
}

TEST(GfxRows, MaskedCopyLeavesTheTargetUnderTheKey) {
    const uint8_t s[6] = {0, 255, 7, 0, 1, 0};
    // Only the low byte of the key counts, so 0x300 must behave like 0.
    for (uint32_t key : {0u, 0x300u, 255u}) {
        Buffer src(6), dst(6);
        std::memcpy(src.p, s, 6);
        // 9 does not occur in the source, so a kept target byte cannot be mistaken for a copied
        // one.
        std::memset(dst.p, 9, 6);
        GFX_CopyRowsMasked(src.at(0), dst.at(0), 6, 1, 0, 0, key);
        for (int i = 0; i < 6; i++)
            EXPECT_EQ(dst.p[i], s[i] == uint8_t(key) ? 9 : s[i]) << "key " << key << " byte " << i;
    }
}

// The masked copy works eight bytes at a time; every width and alignment
// must still equal the byte-by-byte rule.
TEST(GfxRows, MaskedCopyMatchesTheByteRule) {
    // A fixed seed makes a failing iteration repeatable.
    std::mt19937 rng(5);
    Buffer src(512), dst(512);
    std::vector<uint8_t> want(512);
    for (int iter = 0; iter < 2000; iter++) {
        for (int i = 0; i < 512; i++) {
            // About three bytes in four are 0 to 2, the range of the key, so key pixels are
            // frequent and fall at varied places within a group of eight.
            src.p[i] = uint8_t(rng() % 4 ? rng() % 3 : rng());
            dst.p[i] = uint8_t(rng());
        }
        std::memcpy(want.data(), dst.p, 512);
        // The largest area ends at 15 + 5 * 48 + 40 = 295, well inside the 512 bytes.
        const int w = 1 + int(rng() % 40), h = 1 + int(rng() % 6);
        const int ss = int(rng() % 9), ts = int(rng() % 9);
        const int so = int(rng() % 16), to = int(rng() % 16);
        const uint8_t key = uint8_t(rng() % 3);
        for (int j = 0; j < h; j++)
            for (int i = 0; i < w; i++) {
                const uint8_t v = src.p[so + j * (w + ss) + i];
                if (v != key) want[size_t(to + j * (w + ts) + i)] = v;
            }
        GFX_CopyRowsMasked(src.at(size_t(so)), dst.at(size_t(to)), w, h, ss, ts, key);
        // The whole buffer is compared, so a write into a skip or beyond the last row also fails.
        ASSERT_EQ(std::memcmp(want.data(), dst.p, 512), 0) << "iteration " << iter;
    }
}

// Each call must return without copying. Where the target is valid, a copy would show as a 1 among
// the 2s; where it is not, returning at all is the check.
TEST(GfxRows, NothingHappensForEmptyOrInvalidAreas) {
    Buffer src(16), dst(16);
    std::memset(src.p, 1, 16);
    std::memset(dst.p, 2, 16);
    GFX_CopyRows(src.at(0), dst.at(0), 0, 4, 0, 0);
    GFX_CopyRows(src.at(0), dst.at(0), 4, 0, 0, 0);
    GFX_CopyRowsMasked(src.at(0), dst.at(0), -1, 4, 0, 0, 0);
    GFX_CopyRows(0, dst.at(0), 4, 4, 0, 0);
    GFX_CopyRows(src.at(0), 0, 4, 4, 0, 0);
    GFX_CopyRowsMasked(src.at(0), 0x100, 4, 4, 0, 0, 0);  // inside the no-access block
    GFX_CopyRows(src.at(0), 0x7FFFFFF0u, 8, 4, 0, 0);      // runs past the window
    for (int i = 0; i < 16; i++) EXPECT_EQ(dst.p[i], 2) << i;
}

}  // namespace
