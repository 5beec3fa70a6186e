// upscale-hq: hq2x, hq3x and hq4x scaling of 32-bit pictures.
//
// Every source pixel w5 is compared with its eight neighbours w1..w9
//     w1 w2 w3
//     w4 w5 w6
//     w7 w8 w9
// through a colour key (Y << 16 | U << 8 | V); the eight answers form the
// neighbour pattern (bit 0 for w1 ... bit 7 for w9, w5 skipped). The pattern
// and four pair tests (w2/w4, w2/w6, w8/w4, w8/w6) select the N by N block of
// blends that replaces w5 (hqx_tables.h). The pair tests come from the
// patterns of the pixels to the left and right, whose bits compare exactly
// those pairs, so each row keeps one pattern entry beyond each edge.
//
// Blends are weighted averages in sixteenths, per byte of the pixel with
// integer division, all four bytes alike (the top byte blends like a colour).
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "plugins/scaler_plugin.h"
#include "plugins/upscale-hq/hqx_tables.h"

#define HQ_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr int kMaxFactor = 4;

inline uint32_t colour_key(uint32_t c) {
    const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
    const int y = (r + g + b) >> 2;
    const int u = 128 + ((r - b) >> 2);       // arithmetic shifts: floor
    const int v = 128 + ((2 * g - r - b) >> 3);
    return uint32_t(y) << 16 | uint32_t(u) << 8 | uint32_t(v);
}

inline bool keys_differ(uint32_t a, uint32_t b) {
    const int dy = int(a >> 16) - int(b >> 16);
    const int du = int((a >> 8) & 0xFF) - int((b >> 8) & 0xFF);
    const int dv = int(a & 0xFF) - int(b & 0xFF);
    return std::abs(dy) > 48 || std::abs(du) > 7 || std::abs(dv) > 6;
}

// One source row into out[0..width-1], with out[-1] and out[width] repeating
// the edge pixels.
void convert_yuv_32(const uint32_t* row, uint32_t* out, int width) {
    for (int x = 0; x < width; x++) out[x] = colour_key(row[x]);
    out[-1] = out[0];
    out[width] = out[width - 1];
}

}  // namespace

// Pattern row of three key rows (each with its repeated edge entries):
// writes pattern[-1] .. pattern[width].
HQ_EXPORT void calculate_pattern(const uint32_t* prev, const uint32_t* cur, const uint32_t* next, uint8_t* pattern,
                                 int width) {
    int x = 0;
#if defined(__SSE2__)
    // Four pixels at a time: per byte of the key |a - b| (saturating both
    // ways), less the thresholds (V 6, U 7, Y 48, top byte never); a key
    // differs when anything is left.
    const __m128i limit = _mm_set1_epi32(0xFF300706);
    const __m128i zero = _mm_setzero_si128();
    auto differ4 = [&](const uint32_t* a, __m128i c) {
        const __m128i n = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
        const __m128i d = _mm_or_si128(_mm_subs_epu8(n, c), _mm_subs_epu8(c, n));
        const __m128i over = _mm_cmpeq_epi32(_mm_subs_epu8(d, limit), zero);
        return unsigned(~_mm_movemask_ps(_mm_castsi128_ps(over))) & 15u;
    };
    for (; x + 4 <= width; x += 4) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cur + x));
        const unsigned m[8] = {differ4(prev + x - 1, c), differ4(prev + x, c), differ4(prev + x + 1, c),
                               differ4(cur + x - 1, c),  differ4(cur + x + 1, c), differ4(next + x - 1, c),
                               differ4(next + x, c),     differ4(next + x + 1, c)};
        for (int i = 0; i < 4; i++) {
            unsigned p = 0;
            for (int k = 0; k < 8; k++) p |= ((m[k] >> i) & 1u) << k;
            pattern[x + i] = uint8_t(p);
        }
    }
#endif
    // The last width mod 4 pixels (all of them without vectors).
    for (; x < width; x++) {
        const uint32_t c = cur[x];
        pattern[x] = uint8_t(keys_differ(prev[x - 1], c) | keys_differ(prev[x], c) << 1 |
                             keys_differ(prev[x + 1], c) << 2 | keys_differ(cur[x - 1], c) << 3 |
                             keys_differ(cur[x + 1], c) << 4 | keys_differ(next[x - 1], c) << 5 |
                             keys_differ(next[x], c) << 6 | keys_differ(next[x + 1], c) << 7);
    }
    // The repeated edge columns: only their vertical neighbours can differ.
    const auto edge = [&](int x) {
        return uint8_t((keys_differ(prev[x], cur[x]) ? 0x07 : 0) | (keys_differ(next[x], cur[x]) ? 0xE0 : 0));
    };
    pattern[-1] = edge(0);
    pattern[width] = edge(width - 1);
}

namespace {

inline uint32_t blend(const uint32_t* w, const hqx::Blend& b) {
    uint32_t rb = 0, ag = 0;
    for (int t = 0; t < 3; t++) {
        const uint32_t c = w[b.pos[t]], k = b.weight[t];
        rb += (c & 0x00FF00FFu) * k;
        ag += ((c >> 8) & 0x00FF00FFu) * k;
    }
    return ((rb >> 4) & 0x00FF00FFu) | (((ag >> 4) & 0x00FF00FFu) << 8);
}

struct Variant {
    int n;
    const uint16_t* index;
    const uint8_t* blocks;  // n*n blend numbers per block
};

template <int N>
Variant variant(const uint16_t (&index)[4096], const uint8_t (&blocks)[][N * N]) {
    return Variant{N, index, &blocks[0][0]};
}

// Writes the N destination rows of one source row.
void fill_dst(const Variant& v, const uint32_t* above, const uint32_t* row, const uint32_t* below, int width,
              uint8_t* dst, int dst_pitch, const uint8_t* pattern) {
    const int n = v.n;
    for (int x = 0; x < width; x++) {
        const int l = x > 0 ? x - 1 : 0, r = x < width - 1 ? x + 1 : x;
        const uint32_t w[9] = {above[l], above[x], above[r], row[l], row[x], row[r], below[l], below[x], below[r]};
        const unsigned left = pattern[x - 1], right = pattern[x + 1];
        const unsigned pairs = ((left >> 2) & 1) | ((right & 1) << 1) | (((left >> 7) & 1) << 2) |
                               (((right >> 5) & 1) << 3);
        const uint8_t* block = v.blocks + size_t(v.index[pattern[x] | pairs << 8]) * size_t(n * n);
        for (int sy = 0; sy < n; sy++) {
            uint32_t* out = reinterpret_cast<uint32_t*>(dst + size_t(sy) * size_t(dst_pitch)) + size_t(x) * n;
            for (int sx = 0; sx < n; sx++) out[sx] = blend(w, hqx::kBlends[block[sy * n + sx]]);
        }
    }
}

// The band procedure shared by hq2x_32, hq3x_32 and hq4x_32.
void hqnx_32(const Variant& v, const uint32_t* src, uint32_t* dst, int width, int src_pitch, int dst_pitch,
             int height, int first, int last) {
    if (first < 0) first = 0;
    if (last > height) last = height;
    if (first >= last || width <= 0) return;
    // The key rows and the pattern row are sized by the width, so they come
    // from the heap, not from the stack of whichever thread scales the band.
    const size_t keys = size_t(width) + 2;
    void* mem = std::malloc(keys * 3 * sizeof(uint32_t) + keys);
    if (!mem) return;
    uint32_t* buf[3] = {static_cast<uint32_t*>(mem) + 1, static_cast<uint32_t*>(mem) + keys + 1,
                        static_cast<uint32_t*>(mem) + 2 * keys + 1};
    uint8_t* pattern = reinterpret_cast<uint8_t*>(static_cast<uint32_t*>(mem) + 3 * keys) + 1;

    auto src_row = [&](int y) {
        return reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(src) + size_t(y) * size_t(src_pitch));
    };
    // buf[0] row above, buf[1] current row, buf[2] row below.
    int above_y = first > 0 ? first - 1 : first;
    convert_yuv_32(src_row(above_y), buf[0], width);
    if (above_y == first) std::memcpy(buf[1] - 1, buf[0] - 1, keys * sizeof(uint32_t));
    else convert_yuv_32(src_row(first), buf[1], width);
    for (int y = first; y < last; y++) {
        const int below_y = y < height - 1 ? y + 1 : y;
        if (below_y == y) std::memcpy(buf[2] - 1, buf[1] - 1, keys * sizeof(uint32_t));
        else convert_yuv_32(src_row(below_y), buf[2], width);
        calculate_pattern(buf[0], buf[1], buf[2], pattern, width);
        fill_dst(v, src_row(above_y), src_row(y), src_row(below_y), width,
                 reinterpret_cast<uint8_t*>(dst) + size_t(y) * size_t(v.n) * size_t(dst_pitch), dst_pitch, pattern);
        uint32_t* t = buf[0];
        buf[0] = buf[1];
        buf[1] = buf[2];
        buf[2] = t;
        above_y = y;
    }
    std::free(mem);
}



void hq2x_32(const uint32_t* src, uint32_t* dst, int width, int src_pitch, int dst_pitch, int height, int first,
             int last) {
    hqnx_32(variant<2>(hqx::kIndex2x, hqx::kBlocks2x), src, dst, width, src_pitch, dst_pitch, height, first, last);
}

void hq3x_32(const uint32_t* src, uint32_t* dst, int width, int src_pitch, int dst_pitch, int height, int first,
             int last) {
    hqnx_32(variant<3>(hqx::kIndex3x, hqx::kBlocks3x), src, dst, width, src_pitch, dst_pitch, height, first, last);
}

void hq4x_32(const uint32_t* src, uint32_t* dst, int width, int src_pitch, int dst_pitch, int height, int first,
             int last) {
    hqnx_32(variant<4>(hqx::kIndex4x, hqx::kBlocks4x), src, dst, width, src_pitch, dst_pitch, height, first, last);
}

void scale(int factor, const uint32_t* src, uint32_t* dst, int width, int height, int first_line, int last_line) {
    if (first_line < 0) first_line = 0;
    if (last_line > height) last_line = height;
    // The destination pitch (width * factor * 4 bytes) must fit an int.
    if (first_line >= last_line || width <= 0 || width > INT_MAX / 16 || !src || !dst) return;
    switch (factor) {
    case 1:
        std::memcpy(dst + size_t(first_line) * size_t(width), src + size_t(first_line) * size_t(width),
                    size_t(last_line - first_line) * size_t(width) * sizeof(uint32_t));
        break;
    case 2: hq2x_32(src, dst, width, width * 4, width * 8, height, first_line, last_line); break;
    case 3: hq3x_32(src, dst, width, width * 4, width * 12, height, first_line, last_line); break;
    case 4: hq4x_32(src, dst, width, width * 4, width * 16, height, first_line, last_line); break;
    default: break;
    }
}

int get_maximum_scale_factor() { return kMaxFactor; }

void shutdown_plugin() {}

}  // namespace

HQ_EXPORT int initialize_scaler_plugin(scaler_plugin_functions* functions) {
    if (!functions) return -2;
    functions->scale = scale;
    functions->get_maximum_scale_factor = get_maximum_scale_factor;
    functions->shutdown_plugin = shutdown_plugin;
    return 0;
}
