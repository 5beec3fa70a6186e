// The benchmark's copy of the plug-in's scaler as it was before colour
// distances were remembered by channel differences (the yardstick of
// bench_xbrz's textured picture); only the namespace differs. It shares the
// tuning record and colour form of xbrz.h.
#include "bench/xbrz_before.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace xbrz_before {

using xbrz::ColorFormat;
using xbrz::ScalerCfg;

double colour_distance(uint32_t a, uint32_t b) {
    // YCbCr is linear in RGB, so the channel differences are converted
    // directly; the result stays on the 0-255 scale of the channels.
    const int dr = int((a >> 16) & 0xFF) - int((b >> 16) & 0xFF);
    const int dg = int((a >> 8) & 0xFF) - int((b >> 8) & 0xFF);
    const int db = int(a & 0xFF) - int(b & 0xFF);
    constexpr double kb = 0.0593, kr = 0.2627, kg = 1 - kb - kr;  // BT.2020
    constexpr double sb = 0.5 / (1 - kb), sr = 0.5 / (1 - kr);
    const double y = kr * dr + kg * dg + kb * db;
    const double cb = sb * (db - y), cr = sr * (dr - y);
    return std::sqrt(y * y + cb * cb + cr * cr);
}

namespace {

constexpr uint32_t RGB_MASK = 0x00FFFFFFu, TOP_MASK = 0xFF000000u;

enum : uint8_t { BLEND_NONE = 0, BLEND_NORMAL = 1, BLEND_DOMINANT = 2 };

// A judged corner holds two bits for each of the four pixels around it:
// F above left, G above right, J below left, K below right of the corner.
constexpr int SHIFT_F = 0, SHIFT_G = 2, SHIFT_J = 4, SHIFT_K = 6;

// Corners of one pixel, in turning order: the rotations below step through it.
enum { TOP_LEFT, TOP_RIGHT, BOTTOM_RIGHT, BOTTOM_LEFT };

// One cell of an edge shape for the bottom-right corner: block cell (row,
// col) takes m/n of the edge colour over what it holds (m == n: all of it).
struct Step {
    uint8_t row, col, m, n;
};
struct Shape {
    uint8_t count;
    Step steps[16];
};
enum { SHALLOW, STEEP, STEEP_AND_SHALLOW, DIAGONAL, CORNER, SHAPES };

// Per factor 2..6. Lines run from the blended corner along its two sides; a
// rounded corner covers the area of the block outside a quarter circle.
constexpr Shape kShapes[5][SHAPES] = {
    {   // 2
        {2, {{1, 0, 1, 4}, {1, 1, 3, 4}}},
        {2, {{0, 1, 1, 4}, {1, 1, 3, 4}}},
        {3, {{1, 0, 1, 4}, {0, 1, 1, 4}, {1, 1, 5, 6}}},
        {1, {{1, 1, 1, 2}}},
        {1, {{1, 1, 21, 100}}},
    },
    {   // 3
        {4, {{2, 0, 1, 4}, {1, 2, 1, 4}, {2, 1, 3, 4}, {2, 2, 1, 1}}},
        {4, {{0, 2, 1, 4}, {2, 1, 1, 4}, {1, 2, 3, 4}, {2, 2, 1, 1}}},
        {5, {{2, 0, 1, 4}, {0, 2, 1, 4}, {2, 1, 3, 4}, {1, 2, 3, 4}, {2, 2, 1, 1}}},
        {3, {{1, 2, 1, 8}, {2, 1, 1, 8}, {2, 2, 7, 8}}},
        {1, {{2, 2, 45, 100}}},
    },
    {   // 4
        {6, {{3, 0, 1, 4}, {2, 2, 1, 4}, {3, 1, 3, 4}, {2, 3, 3, 4}, {3, 2, 1, 1}, {3, 3, 1, 1}}},
        {6, {{0, 3, 1, 4}, {2, 2, 1, 4}, {1, 3, 3, 4}, {3, 2, 3, 4}, {2, 3, 1, 1}, {3, 3, 1, 1}}},
        {8, {{3, 1, 3, 4}, {1, 3, 3, 4}, {3, 0, 1, 4}, {0, 3, 1, 4}, {2, 2, 1, 3},
             {3, 3, 1, 1}, {3, 2, 1, 1}, {2, 3, 1, 1}}},
        {3, {{3, 2, 1, 2}, {2, 3, 1, 2}, {3, 3, 1, 1}}},
        {3, {{3, 3, 68, 100}, {3, 2, 9, 100}, {2, 3, 9, 100}}},
    },
    {   // 5
        {9, {{4, 0, 1, 4}, {3, 2, 1, 4}, {2, 4, 1, 4}, {4, 1, 3, 4}, {3, 3, 3, 4},
             {4, 2, 1, 1}, {4, 3, 1, 1}, {4, 4, 1, 1}, {3, 4, 1, 1}}},
        {9, {{0, 4, 1, 4}, {2, 3, 1, 4}, {4, 2, 1, 4}, {1, 4, 3, 4}, {3, 3, 3, 4},
             {2, 4, 1, 1}, {3, 4, 1, 1}, {4, 4, 1, 1}, {4, 3, 1, 1}}},
        {12, {{0, 4, 1, 4}, {2, 3, 1, 4}, {1, 4, 3, 4}, {4, 0, 1, 4}, {3, 2, 1, 4}, {4, 1, 3, 4},
              {3, 3, 2, 3}, {2, 4, 1, 1}, {3, 4, 1, 1}, {4, 4, 1, 1}, {4, 2, 1, 1}, {4, 3, 1, 1}}},
        {6, {{4, 2, 1, 8}, {3, 3, 1, 8}, {2, 4, 1, 8}, {4, 3, 7, 8}, {3, 4, 7, 8}, {4, 4, 1, 1}}},
        {3, {{4, 4, 86, 100}, {4, 3, 23, 100}, {3, 4, 23, 100}}},
    },
    {   // 6
        {12, {{5, 0, 1, 4}, {4, 2, 1, 4}, {3, 4, 1, 4}, {5, 1, 3, 4}, {4, 3, 3, 4}, {3, 5, 3, 4},
              {5, 2, 1, 1}, {5, 3, 1, 1}, {5, 4, 1, 1}, {5, 5, 1, 1}, {4, 4, 1, 1}, {4, 5, 1, 1}}},
        {12, {{0, 5, 1, 4}, {2, 4, 1, 4}, {4, 3, 1, 4}, {1, 5, 3, 4}, {3, 4, 3, 4}, {5, 3, 3, 4},
              {2, 5, 1, 1}, {3, 5, 1, 1}, {4, 5, 1, 1}, {5, 5, 1, 1}, {4, 4, 1, 1}, {5, 4, 1, 1}}},
        {16, {{0, 5, 1, 4}, {2, 4, 1, 4}, {1, 5, 3, 4}, {3, 4, 3, 4}, {5, 0, 1, 4}, {4, 2, 1, 4},
              {5, 1, 3, 4}, {4, 3, 3, 4}, {2, 5, 1, 1}, {3, 5, 1, 1}, {4, 5, 1, 1}, {5, 5, 1, 1},
              {4, 4, 1, 1}, {5, 4, 1, 1}, {5, 2, 1, 1}, {5, 3, 1, 1}}},
        {6, {{5, 3, 1, 2}, {4, 4, 1, 2}, {3, 5, 1, 2}, {4, 5, 1, 1}, {5, 5, 1, 1}, {5, 4, 1, 1}}},
        {5, {{5, 5, 97, 100}, {4, 5, 42, 100}, {5, 4, 42, 100}, {5, 3, 6, 100}, {3, 5, 6, 100}}},
    },
};

constexpr bool shapes_fit() {
    for (int f = 0; f < 5; f++)
        for (const Shape& s : kShapes[f])
            for (int i = 0; i < s.count; i++)
                if (s.steps[i].row > f + 1 || s.steps[i].col > f + 1 || s.steps[i].m == 0 ||
                    s.steps[i].m > s.steps[i].n)
                    return false;
    return true;
}
static_assert(shapes_fit(), "a shape leaves its block");

// The 3x3 neighbourhood a b c / d e f / g h i turned by 90 degrees per step,
// so that the corner being drawn always lies at the bottom right.
constexpr uint8_t kTurn[4][9] = {
    {0, 1, 2, 3, 4, 5, 6, 7, 8},
    {6, 3, 0, 7, 4, 1, 8, 5, 2},
    {8, 7, 6, 5, 4, 3, 2, 1, 0},
    {2, 5, 8, 1, 4, 7, 0, 3, 6},
};

// 2^32 / n rounded up: (v * it) >> 32 is v / n rounded down, exactly, for
// every v below 2^16 and n up to 100 (the error v * (it * n - 2^32) / 2^32
// stays below 1 / n), without a division per channel.
constexpr uint64_t reciprocal(unsigned n) { return ((uint64_t(1) << 32) + n - 1) / n; }

// reciprocal(n) for every divisor of the shapes (index n, 1 to 100).
constexpr auto kInverse = [] {
    std::array<uint64_t, 101> r{};
    for (unsigned n = 1; n <= 100; n++) r[n] = reciprocal(n);
    return r;
}();

// m/n of front over back, per colour channel rounding down; back's top byte
// (the block's own) stays. Red and blue are weighed together in one word
// (each sum stays below 2^16), green alone.
inline uint32_t mix(uint32_t back, uint32_t front, unsigned m, unsigned n, uint64_t inverse_n) {
    const uint32_t rb = (front & 0xFF00FFu) * m + (back & 0xFF00FFu) * (n - m);
    const uint32_t g = ((front >> 8) & 0xFFu) * m + ((back >> 8) & 0xFFu) * (n - m);
    auto div = [&](uint32_t v) { return uint32_t((uint64_t(v) * inverse_n) >> 32); };
    return (back & TOP_MASK) | div(rb >> 16) << 16 | div(g) << 8 | div(rb & 0xFFFFu);
}

// Colour distances remembered by colour pair: pixel art has few colours, so
// its edges repeat the same pairs over and over, band after band and frame
// after frame. An entry depends on its pair alone (not on the tuning), so one
// table per thread serves every call on it. The distance is
// symmetric (the channel differences only change sign), so a pair is kept
// under one order.
class DistanceCache {
public:
    DistanceCache() {
        for (Entry& e : entries_) e.key = ~uint64_t(0);  // no pair of 24-bit colours
    }
    double operator()(uint32_t a, uint32_t b) {
        if (a == b) return 0.0;
        const uint64_t key = uint64_t(std::min(a, b)) << 24 | std::max(a, b);
        Entry& e = entries_[(key * 0x9E3779B97F4A7C15u) >> (64 - BITS)];
        if (e.key != key) {
            e.key = key;
            e.value = colour_distance(a, b);
        }
        return e.value;
    }

private:
    static constexpr int BITS = 10;
    struct Entry {
        uint64_t key;
        double value;
    };
    Entry entries_[1 << BITS];
};

// Draws the edge of one blended corner of a pixel into its block. k holds the
// pixel's neighbourhood (colours only), corners its four corner results.
template <int N>
void blend_corner(int turn, const uint32_t* k, const uint8_t* corners, uint32_t* block, size_t pitch,
                  const ScalerCfg& cfg, DistanceCache& distance) {
    const uint8_t blend = corners[(BOTTOM_RIGHT - turn) & 3];
    if (blend == BLEND_NONE) return;
    const uint8_t* t = kTurn[turn];
    const uint32_t b = k[t[1]], c = k[t[2]], d = k[t[3]], e = k[t[4]], f = k[t[5]], g = k[t[6]], h = k[t[7]],
                   i = k[t[8]];
    const double tolerance = cfg.equal_colour_tolerance;
    auto eq = [&](uint32_t p, uint32_t q) { return distance(p, q) < tolerance; };

    bool line = true;
    if (blend < BLEND_DOMINANT) {
        // A neighbouring corner of this pixel that blends towards a different
        // colour makes this one only a rounded corner (single pixels, eyes).
        if (corners[(TOP_RIGHT - turn) & 3] != BLEND_NONE && !eq(e, g)) line = false;
        else if (corners[(BOTTOM_LEFT - turn) & 3] != BLEND_NONE && !eq(e, c)) line = false;
        // An L-shaped edge around the corner pixel: round the corner only.
        else if (!eq(e, i) && eq(g, h) && eq(h, i) && eq(i, f) && eq(f, c)) line = false;
    }
    const uint32_t edge = distance(e, f) <= distance(e, h) ? f : h;

    int shape = CORNER;
    if (line) {
        const double fg = distance(f, g), hc = distance(h, c), steep = cfg.steep_direction_threshold;
        const bool shallow = steep * fg <= hc && e != g && d != g;
        const bool steep_line = steep * hc <= fg && e != c && b != c;
        shape = shallow ? (steep_line ? STEEP_AND_SHALLOW : SHALLOW) : (steep_line ? STEEP : DIAGONAL);
    }
    const Shape& s = kShapes[N - 2][shape];
    for (int n = 0; n < s.count; n++) {
        const Step& st = s.steps[n];
        int row = st.row, col = st.col;
        switch (turn) {  // cell of the turned block in the real one
        case 1: row = N - 1 - st.col; col = st.row; break;
        case 2: row = N - 1 - st.row; col = N - 1 - st.col; break;
        case 3: row = st.col; col = N - 1 - st.row; break;
        default: break;
        }
        uint32_t& px = block[size_t(row) * pitch + size_t(col)];
        px = st.m == st.n ? (px & TOP_MASK) | edge : mix(px, edge, st.m, st.n, kInverse[st.n]);
    }
}

// State of one band: the source, the judged corners of the row above and of
// the current row, and the diagonal distances of three pixel rows. A corner
// between four pixels of two colours or fewer in a plain arrangement needs no
// distance at all, so the distances are computed on first use only: flat
// areas cost no colour distance.
struct Band {
    const uint32_t* src;
    int w, h;
    const ScalerCfg* cfg;
    DistanceCache* distance;
    double* dist;        // 3 slots, each diagonals D then anti-diagonals A, w + 2 entries apiece
    int* tag;            // the row of each entry of dist
    uint8_t* corners[2]; // w entries each

    int row_at(int y) const { return y < 0 ? 0 : y >= h ? h - 1 : y; }
    int col_at(int x) const { return x < 0 ? 0 : x >= w ? w - 1 : x; }

    // The distances between pixel row y and y + 1 (both limited to the
    // picture) for columns -1 .. w at index column + 1: D from (x, y) to
    // (x+1, y+1), then A from (x+1, y) to (x, y+1), each pixel limited
    // separately as the corner tests read them. An entry counts only when its
    // tag holds its row: the slots need no clearing when they move on.
    struct Slot {
        double* d;
        int* t;
        const uint32_t *upper, *lower;
        int y;
    };
    Slot slot(int y) const {
        const size_t k = size_t((y + 3) % 3) * 2 * size_t(w + 2);
        return {dist + k, tag + k, src + size_t(row_at(y)) * size_t(w), src + size_t(row_at(y + 1)) * size_t(w), y};
    }
    double diagonal(const Slot& s, int i) {
        if (s.t[i] != s.y) {
            s.d[i] = (*distance)(s.upper[col_at(i - 1)] & RGB_MASK, s.lower[col_at(i)] & RGB_MASK);
            s.t[i] = s.y;
        }
        return s.d[i];
    }
    double anti_diagonal(const Slot& s, int i) {
        const size_t j = size_t(w) + 2 + size_t(i);
        if (s.t[j] != s.y) {
            s.d[j] = (*distance)(s.upper[col_at(i)] & RGB_MASK, s.lower[col_at(i - 1)] & RGB_MASK);
            s.t[j] = s.y;
        }
        return s.d[j];
    }

    // Judges the corners between pixel rows r and r + 1 into out[0 .. w-1]
    // (corner x lies right of column x).
    void judge_corners(int r, uint8_t* out) {
        const Slot sm = slot(r - 1), s0 = slot(r), sp = slot(r + 1);
        const double bias = cfg->centre_direction_bias, dominant = cfg->dominant_direction_threshold;
        const uint32_t* top = s0.upper;
        const uint32_t* bottom = s0.lower;
        auto judge = [&](int x) -> uint8_t {
            const int x1 = x + 1 < w ? x + 1 : x;
            const uint32_t F = top[x] & RGB_MASK, G = top[x1] & RGB_MASK;
            const uint32_t J = bottom[x] & RGB_MASK, K = bottom[x1] & RGB_MASK;
            if ((F == G && J == K) || (F == J && G == K)) return 0;
            const int i = x + 1;
            // Along J-G and along F-K, each with its four parallel neighbours.
            const double jg = anti_diagonal(s0, i - 1) + anti_diagonal(sm, i) + anti_diagonal(sp, i) +
                              anti_diagonal(s0, i + 1) + bias * anti_diagonal(s0, i);
            const double fk = diagonal(s0, i - 1) + diagonal(sp, i) + diagonal(sm, i) + diagonal(s0, i + 1) +
                              bias * diagonal(s0, i);
            uint8_t v = 0;
            if (jg < fk) {
                const uint8_t kind = dominant * jg < fk ? BLEND_DOMINANT : BLEND_NORMAL;
                if (F != G && F != J) v |= kind << SHIFT_F;
                if (K != J && K != G) v |= kind << SHIFT_K;
            } else if (fk < jg) {
                const uint8_t kind = dominant * fk < jg ? BLEND_DOMINANT : BLEND_NORMAL;
                if (J != F && J != K) v |= kind << SHIFT_J;
                if (G != F && G != K) v |= kind << SHIFT_G;
            }
            return v;
        };
        int x = 0;
#if defined(__SSE2__)
        // Four corners at a time: the plain ones (most of pixel art) are
        // settled by one vector comparison, only the others are judged.
        const __m128i mask = _mm_set1_epi32(int(RGB_MASK));
        auto load = [&](const uint32_t* p) {
            return _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), mask);
        };
        for (; x + 4 < w; x += 4) {
            const __m128i f = load(top + x), g = load(top + x + 1), j = load(bottom + x), k = load(bottom + x + 1);
            const __m128i plain = _mm_or_si128(_mm_and_si128(_mm_cmpeq_epi32(f, g), _mm_cmpeq_epi32(j, k)),
                                               _mm_and_si128(_mm_cmpeq_epi32(f, j), _mm_cmpeq_epi32(g, k)));
            const int lanes = _mm_movemask_ps(_mm_castsi128_ps(plain));
            if (lanes == 15) {
                std::memset(out + x, 0, 4);
                continue;
            }
            for (int l = 0; l < 4; l++) out[x + l] = (lanes >> l) & 1 ? 0 : judge(x + l);
        }
#endif
        for (; x < w; x++) out[x] = judge(x);
    }
};

// One destination row of a source row: each pixel N times. Four source
// pixels give exactly N vectors of four, each a fixed shuffle of them.
template <int N, int J>
constexpr int repeat_lanes() {
    int imm = 0;
    for (int l = 0; l < 4; l++) imm |= ((4 * J + l) / N) << (2 * l);
    return imm;
}

#if defined(__SSE2__)
// The shuffle's lane order must be a constant; without optimisation the
// intrinsic is a macro, which a template argument list would split.
template <int Imm>
inline __m128i shuffle_lanes(__m128i p) {
    return _mm_shuffle_epi32(p, Imm);
}
#endif

template <int N>
inline void fill_row(uint32_t* out, const uint32_t* row, int w) {
    int x = 0;
#if defined(__SSE2__)
    for (; x + 4 <= w; x += 4, out += 4 * N) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
        [&]<int... J>(std::integer_sequence<int, J...>) {
            (_mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * J), shuffle_lanes<repeat_lanes<N, J>()>(p)), ...);
        }(std::make_integer_sequence<int, N>{});
    }
#endif
    for (; x < w; x++)
        for (int c = 0; c < N; c++) *out++ = row[x];
}

template <int N>
void scale_band(const uint32_t* src, uint32_t* dst, int w, int h, const ScalerCfg& cfg, int first, int last) {
    const size_t slots = 6 * size_t(w + 2);
    std::unique_ptr<double[]> dist(new (std::nothrow) double[slots]);
    std::unique_ptr<int[]> tags(new (std::nothrow) int[slots]);
    std::unique_ptr<uint8_t[]> corner_rows(new (std::nothrow) uint8_t[2 * size_t(w)]);
    if (!dist || !tags || !corner_rows) return;
    std::fill_n(tags.get(), slots, INT32_MIN);  // no row
    static thread_local DistanceCache cache;
    Band band{src, w, h, &cfg, &cache, dist.get(), tags.get(), {corner_rows.get(), corner_rows.get() + w}};

    // The corners above the band's first row come from the rows above it;
    // above the picture there are none.
    uint8_t* above = band.corners[0];
    uint8_t* below = band.corners[1];
    if (first > 0) band.judge_corners(first - 1, above);
    else std::memset(above, 0, size_t(w));

    const size_t pitch = size_t(w) * N;  // pixels of a destination row
    for (int y = first; y < last; y++) {
        band.judge_corners(y, below);
        // The block rows of a source row are written one whole destination
        // row after another, each straight from the source row, then the
        // blends go over them while they are still in the cache.
        const uint32_t* row = src + size_t(y) * size_t(w);
        uint32_t* const block_rows = dst + size_t(y) * N * pitch;
        for (int r = 0; r < N; r++) fill_row<N>(block_rows + size_t(r) * pitch, row, w);
        const uint32_t* up = src + size_t(band.row_at(y - 1)) * size_t(w);
        const uint32_t* down = src + size_t(band.row_at(y + 1)) * size_t(w);
        // A pixel draws only when one of its four corners is blended towards
        // it: bits K of the corner left above, J right above, F right below
        // and G left below. Sixteen pixels are sorted out at a time.
        auto wanted = [&](int x) {
            const int left = x > 0 ? (above[x - 1] & (3 << SHIFT_K)) | (below[x - 1] & (3 << SHIFT_G)) : 0;
            return (left | (above[x] & (3 << SHIFT_J)) | (below[x] & (3 << SHIFT_F))) != 0;
        };
        for (int x0 = 0; x0 < w; x0 += 16) {
            unsigned todo = 0;
#if defined(__SSE2__)
            if (x0 > 0 && x0 + 16 <= w) {
                auto bytes = [](const uint8_t* p, int bits) {
                    return _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), _mm_set1_epi8(char(bits)));
                };
                const __m128i any = _mm_or_si128(
                    _mm_or_si128(bytes(above + x0 - 1, 3 << SHIFT_K), bytes(below + x0 - 1, 3 << SHIFT_G)),
                    _mm_or_si128(bytes(above + x0, 3 << SHIFT_J), bytes(below + x0, 3 << SHIFT_F)));
                todo = ~unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(any, _mm_setzero_si128()))) & 0xFFFFu;
            } else
#endif
                for (int l = 0; l < 16 && x0 + l < w; l++) todo |= unsigned(wanted(x0 + l)) << l;
            for (; todo; todo &= todo - 1) {
                const int x = x0 + __builtin_ctz(todo);
                const uint8_t corners[4] = {
                    uint8_t(x > 0 ? (above[x - 1] >> SHIFT_K) & 3 : 0), uint8_t((above[x] >> SHIFT_J) & 3),
                    uint8_t((below[x] >> SHIFT_F) & 3), uint8_t(x > 0 ? (below[x - 1] >> SHIFT_G) & 3 : 0)};
                const int l = x > 0 ? x - 1 : 0, r = x + 1 < w ? x + 1 : x;
                const uint32_t k[9] = {up[l] & RGB_MASK,   up[x] & RGB_MASK,   up[r] & RGB_MASK,
                                       row[l] & RGB_MASK,  row[x] & RGB_MASK,  row[r] & RGB_MASK,
                                       down[l] & RGB_MASK, down[x] & RGB_MASK, down[r] & RGB_MASK};
                uint32_t* const out = block_rows + size_t(x) * N;
                for (int turn = 0; turn < 4; turn++) blend_corner<N>(turn, k, corners, out, pitch, cfg, cache);
            }
        }
        std::swap(above, below);
    }
}

}  // namespace

void scale(size_t factor, const uint32_t* src, uint32_t* dst, int width, int height, ColorFormat format,
           const ScalerCfg& cfg, int first_line, int last_line) {
    if (format != ColorFormat::RGB || !src || !dst) return;
    first_line = std::max(first_line, 0);
    last_line = std::min(last_line, height);
    if (first_line >= last_line || width <= 0) return;
    switch (factor) {
    case 1:
        std::memcpy(dst + size_t(first_line) * size_t(width), src + size_t(first_line) * size_t(width),
                    size_t(last_line - first_line) * size_t(width) * sizeof(uint32_t));
        break;
    case 2: scale_band<2>(src, dst, width, height, cfg, first_line, last_line); break;
    case 3: scale_band<3>(src, dst, width, height, cfg, first_line, last_line); break;
    case 4: scale_band<4>(src, dst, width, height, cfg, first_line, last_line); break;
    case 5: scale_band<5>(src, dst, width, height, cfg, first_line, last_line); break;
    case 6: scale_band<6>(src, dst, width, height, cfg, first_line, last_line); break;
    default: break;
    }
}

}  // namespace xbrz_before
