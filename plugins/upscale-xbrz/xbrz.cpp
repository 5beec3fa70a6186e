// The project's own xBRZ scaler (see xbrz.h for the outline).
#include "plugins/upscale-xbrz/xbrz.h"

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

namespace xbrz {

namespace {

// YCbCr is linear in RGB, so the channel differences are converted directly;
// the distance stays on the 0-255 scale of the channels. BT.2020 weights.
constexpr double kb = 0.0593, kr = 0.2627, kg = 1 - kb - kr;
constexpr double sb = 0.5 / (1 - kb), sr = 0.5 / (1 - kr);

}  // namespace

double colour_distance(uint32_t a, uint32_t b) {
    const int dr = int((a >> 16) & 0xFF) - int((b >> 16) & 0xFF);
    const int dg = int((a >> 8) & 0xFF) - int((b >> 8) & 0xFF);
    const int db = int(a & 0xFF) - int(b & 0xFF);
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

// Per turn (see kTurn), the pixel's bits in the judged corner drawn: it is F
// of the corner right below it, J of the one right above, K left above and G
// left below.
constexpr int kCornerShift[4] = {SHIFT_F, SHIFT_J, SHIFT_K, SHIFT_G};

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
[[gnu::always_inline]] inline uint32_t mix(uint32_t back, uint32_t front, unsigned m, unsigned n, uint64_t inverse_n) {
    const uint32_t rb = (front & 0xFF00FFu) * m + (back & 0xFF00FFu) * (n - m);
    const uint32_t g = ((front >> 8) & 0xFFu) * m + ((back >> 8) & 0xFFu) * (n - m);
    auto div = [&](uint32_t v) { return uint32_t((uint64_t(v) * inverse_n) >> 32); };
    return (back & TOP_MASK) | div(rb >> 16) << 16 | div(g) << 8 | div(rb & 0xFFFFu);
}

// Colour distances remembered by channel differences: the distance depends
// on the three differences alone (it is computed from them), and textured
// surfaces, whose shades step evenly along a ramp, repeat the same
// differences between many colour pairs, as pixel art repeats its
// pairs band after band and frame after frame. One table per thread serves
// every call on it (an entry does not depend on the tuning).
class DistanceCache {
public:
    DistanceCache() {
        for (Entry& e : entries_) e.key = ~uint64_t(0);  // no differences
    }
    [[gnu::always_inline]] double operator()(uint32_t a, uint32_t b) {
        // Each difference + 255 in its own bits: red and blue in two 16-bit
        // halves of one word, green in another (adding 255 first, no half
        // borrows from the next). Equal colours need no test of their own:
        // their entry holds 0, which is what the distance gives.
        const uint32_t rb = (a & 0xFF00FFu) + 0xFF00FFu - (b & 0xFF00FFu);
        const uint32_t g = (a & 0xFF00u) + 0xFF00u - (b & 0xFF00u);
        const uint64_t key = uint64_t(g) << 32 | rb;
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

// Results remembered by the pixels they were worked out from, for the parts
// of pixel art that it repeats, in the same frame or an earlier one: the
// outlines, glyphs and tile joints. A key is WORDS 64-bit words of colours
// (top bytes cleared) and small numbers; comparing it costs a fraction of
// the colour distances it stands for. The entries hold for the two tuning
// values their results depend on and are dropped when these change. One
// table of each kind per thread, as for the distances.
template <int WORDS, class Value, int BITS>
class Remembered {
public:
    struct Key {
        uint64_t words[WORDS];
    };
    Remembered() { clear(); }

    void tune(float first, float second) {
        if (first != tuning_[0] || second != tuning_[1]) {
            clear();
            tuning_[0] = first;
            tuning_[1] = second;
        }
    }

    // Asks the memory for the key's entry, well before it is looked up.
    void prefetch(const Key& key) const { __builtin_prefetch(&entries_[index(key)]); }

    // The value of the key: remembered, or work_out() and remembered.
    template <class WorkOut>
    [[gnu::always_inline]] const Value& operator()(const Key& key, WorkOut work_out) {
        Entry& e = entries_[index(key)];
        uint64_t differ = 0;
#pragma GCC unroll 8
        for (int i = 0; i < WORDS; i++) differ |= e.key.words[i] ^ key.words[i];
        if (differ) {
            e.key = key;
            e.value = work_out();
        }
        return e.value;
    }

private:
    [[gnu::always_inline]] static size_t index(const Key& key) {
        uint64_t hash = 0;
#pragma GCC unroll 8
        for (const uint64_t word : key.words) hash = (hash ^ word) * 0x9E3779B97F4A7C15u;
        return size_t(hash >> (64 - BITS));
    }
    // All ones match no key: colours and the small numbers leave top bits 0.
    void clear() {
        for (Entry& e : entries_) std::fill_n(e.key.words, WORDS, ~uint64_t(0));
    }
    struct alignas(64) Entry {
        Key key;
        Value value;
    };
    Entry entries_[1 << BITS];
    float tuning_[2] = {0, 0};
};

// Two colours (top bytes cleared) in one key word.
constexpr uint64_t word(uint32_t low, uint32_t high) { return uint64_t(high & RGB_MASK) << 32 | (low & RGB_MASK); }

// A judged corner by the twelve pixels it is judged from: the four around
// it and the two beyond each of them along its row and its column (for the
// centre-direction bias and the dominant-direction threshold).
using CornerCache = Remembered<6, uint8_t, 11>;

// The edges of a pixel with a blended corner, per corner (TOP_LEFT ..
// BOTTOM_LEFT): the shape, SHAPES where the corner does not blend, and the
// colour.
struct Edges {
    uint8_t shape[4];
    uint32_t colour[4];
};

// A pixel's edges by its 3x3 neighbourhood and the blends of its corners
// (for the equal-colour tolerance and the steep-direction threshold).
using EdgeCache = Remembered<5, Edges, 11>;

// colour_distance(a[k], b[k]) into out[k] for k below n: the same operations
// in the same order, two pairs at a time.
void colour_distances(const uint32_t* a, const uint32_t* b, double* out, int n) {
    int k = 0;
#if defined(__SSE2__)
    const __m128i low = _mm_set1_epi32(0xFF);
    auto channel = [&](__m128i p, __m128i q, int shift) {
        return _mm_sub_epi32(_mm_and_si128(_mm_srli_epi32(p, shift), low),
                             _mm_and_si128(_mm_srli_epi32(q, shift), low));
    };
    const __m128d wr = _mm_set1_pd(kr), wg = _mm_set1_pd(kg), wb = _mm_set1_pd(kb);
    const __m128d cb_scale = _mm_set1_pd(sb), cr_scale = _mm_set1_pd(sr);
    for (; k + 4 <= n; k += 4) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + k));
        const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + k));
        const __m128i dr = channel(p, q, 16), dg = channel(p, q, 8), db = channel(p, q, 0);
        for (int half = 0; half < 2; half++) {
            // Lanes 0 and 1, then 2 and 3.
            auto lanes = [&](__m128i v) { return _mm_cvtepi32_pd(half ? _mm_unpackhi_epi64(v, v) : v); };
            const __m128d r = lanes(dr), g = lanes(dg), bl = lanes(db);
            const __m128d y = _mm_add_pd(_mm_add_pd(_mm_mul_pd(wr, r), _mm_mul_pd(wg, g)), _mm_mul_pd(wb, bl));
            const __m128d cb = _mm_mul_pd(cb_scale, _mm_sub_pd(bl, y)), cr = _mm_mul_pd(cr_scale, _mm_sub_pd(r, y));
            const __m128d sum = _mm_add_pd(_mm_add_pd(_mm_mul_pd(y, y), _mm_mul_pd(cb, cb)), _mm_mul_pd(cr, cr));
            _mm_storeu_pd(out + k + 2 * half, _mm_sqrt_pd(sum));
        }
    }
#endif
    for (; k < n; k++) out[k] = colour_distance(a[k], b[k]);
}

// Whether rows a and b hold the same colours in their n pixels.
bool same_colours(const uint32_t* a, const uint32_t* b, int n) {
    int x = 0;
#if defined(__SSE2__)
    const __m128i mask = _mm_set1_epi32(int(RGB_MASK));
    for (; x + 8 <= n; x += 8) {
        auto differ = [&](int at) {
            return _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + at)),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + at)));
        };
        const __m128i any = _mm_and_si128(_mm_or_si128(differ(x), differ(x + 4)), mask);
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(any, _mm_setzero_si128())) != 0xFFFF) return false;
    }
#endif
    for (; x < n; x++)
        if ((a[x] ^ b[x]) & RGB_MASK) return false;
    return true;
}

// State of one band: the source, the judged corners of the row above and of
// the current row, and the distances between neighbouring pixels of three
// pixel rows. A corner between four pixels of two colours or fewer in a plain
// arrangement needs no distance at all, so the diagonal distances are looked
// up in the thread's table only where a corner needs them: flat areas cost no
// colour distance. Where most corners of a row need them (noisy textures),
// every distance between neighbours is worked out for the row at once
// instead: each is asked for by several corner tests and edges, of the pixel
// and of its neighbours.
struct Band {
    const uint32_t* src;
    int w, h;
    const ScalerCfg* cfg;
    DistanceCache* distance;
    CornerCache* judged_corners;
    EdgeCache* pixel_edges;
    double* dist;        // 3 slots of PAIRS arrays, w + 2 entries apiece
    uint8_t* corners[3]; // w entries each
    int* pending;        // w entries: the corners of a row to judge

    int row_at(int y) const { return y < 0 ? 0 : y >= h ? h - 1 : y; }
    int col_at(int x) const { return x < 0 ? 0 : x >= w ? w - 1 : x; }

    // The pairs of pixel row y and y + 1 (both limited to the picture) whose
    // distances a slot keeps, at index i from 0 to w + 1, each pixel limited
    // to the picture separately as the neighbourhoods read them:
    // DOWN_RIGHT from (i-1, y) to (i, y+1), DOWN_LEFT from (i, y) to
    // (i-1, y+1), DOWN from (i-1, y) to (i-1, y+1) and RIGHT from (i-1, y) to
    // (i, y). A slot holds its entries only once filled (see fill); until
    // then they are looked up one by one.
    enum Pair { DOWN_RIGHT, DOWN_LEFT, DOWN, RIGHT, PAIRS };
    struct Slot {
        double* d;
        const uint32_t *upper, *lower;
    };
    Slot slot(int y) const {
        const size_t k = size_t((y + 3) % 3) * PAIRS * size_t(w + 2);
        return {dist + k, src + size_t(row_at(y)) * size_t(w), src + size_t(row_at(y + 1)) * size_t(w)};
    }
    template <Pair kind>
    [[gnu::always_inline]] double work_out(const Slot& s, int i) {
        const uint32_t* second = kind == RIGHT ? s.upper : s.lower;
        const int first_col = kind == DOWN_LEFT ? i : i - 1;
        const int second_col = kind == DOWN_RIGHT || kind == RIGHT ? i : i - 1;
        return (*distance)(s.upper[col_at(first_col)] & RGB_MASK, second[col_at(second_col)] & RGB_MASK);
    }
    // An entry; filled: the slot holds all of them (see fill), else it is
    // looked up. (A look-up costs little more than a test whether an entry
    // is there yet, which the sparse corners of pixel art mispredict.)
    template <bool filled, Pair kind>
    [[gnu::always_inline]] double at(const Slot& s, int i) {
        return filled ? s.d[size_t(kind) * size_t(w + 2) + size_t(i)] : work_out<kind>(s, i);
    }

    // Works out every entry of the slot of rows y and y + 1 at once, for the
    // rows where most corners need them: a whole row in vectors costs less
    // than the look-ups one by one.
    int complete[3];  // the row whose entries each slot holds in full
    void fill(int y) {
        int& done = complete[(y + 3) % 3];
        if (done == y) return;
        done = y;
        const Slot s = slot(y);
        const size_t n = size_t(w + 2);
        // Entries 1 to w - 1 (and DOWN's w) read no pixel beyond the row.
        colour_distances(s.upper, s.lower + 1, s.d + DOWN_RIGHT * n + 1, w - 1);
        colour_distances(s.upper + 1, s.lower, s.d + DOWN_LEFT * n + 1, w - 1);
        colour_distances(s.upper, s.lower, s.d + DOWN * n + 1, w);
        colour_distances(s.upper, s.upper + 1, s.d + RIGHT * n + 1, w - 1);
        for (const int i : {0, w, w + 1}) {
            s.d[DOWN_RIGHT * n + size_t(i)] = work_out<DOWN_RIGHT>(s, i);
            s.d[DOWN_LEFT * n + size_t(i)] = work_out<DOWN_LEFT>(s, i);
            s.d[DOWN * n + size_t(i)] = work_out<DOWN>(s, i);
            s.d[RIGHT * n + size_t(i)] = work_out<RIGHT>(s, i);
        }
    }

    // The slots of the pixel rows above, at and below the row being drawn.
    Slot around[3];

    // The distance between positions P and Q (0 to 8, row by row) of the 3x3
    // neighbourhood k of pixel x of the row being drawn. filled: the slots
    // around the row hold every entry, and neighbours are read from them;
    // otherwise, and for pixels two apart, through the table of the thread.
    template <bool filled, int P, int Q>
    double distance_of(int x, const uint32_t* k) {
        constexpr int rp = P / 3, cp = P % 3, rq = Q / 3, cq = Q % 3;
        constexpr int top = std::min(rp, rq), left = std::min(cp, cq);
        constexpr int dr = rp > rq ? rp - rq : rq - rp, dc = cp > cq ? cp - cq : cq - cp;
        // The column of the upper pixel of a diagonal pair.
        constexpr int upper_col = rp < rq ? cp : cq;
        if constexpr (!filled) return (*distance)(k[P], k[Q]);
        else if constexpr (dr == 0 && dc == 0) return 0;
        else if constexpr (dr == 0 && dc == 1) return at<filled, RIGHT>(around[rp], x + left);
        else if constexpr (dr == 1 && dc == 0) return at<filled, DOWN>(around[top], x + cp);
        else if constexpr (dr == 1 && dc == 1 && upper_col == left)
            return at<filled, DOWN_RIGHT>(around[top], x + left);
        else if constexpr (dr == 1 && dc == 1) return at<filled, DOWN_LEFT>(around[top], x + left);
        else return (*distance)(k[P], k[Q]);
    }

    template <bool filled, int P, int Q>
    bool alike(int x, const uint32_t* k) {
        return distance_of<filled, P, Q>(x, k) < cfg->equal_colour_tolerance;
    }

    // The row being drawn: its pixel rows above, at and below it, and the
    // judged corners above and below it.
    const uint32_t* rows[3];
    const uint8_t *corners_above, *corners_below;
    void start_row(int y, const uint8_t* above, const uint8_t* below) {
        for (int r = 0; r < 3; r++) {
            around[r] = slot(y - 1 + r);
            rows[r] = src + size_t(row_at(y - 1 + r)) * size_t(w);
        }
        corners_above = above;
        corners_below = below;
    }

    // Pixel x of the row being drawn: its 3x3 neighbourhood (colours only)
    // and the blends of its four corners, by Corner.
    struct Pixel {
        uint32_t k[9];
        uint8_t corners[4];
    };
    Pixel pixel(int x) const {
        const int l = x > 0 ? x - 1 : 0, r = x + 1 < w ? x + 1 : x;
        const uint32_t *up = rows[0], *row = rows[1], *down = rows[2];
        return {{up[l] & RGB_MASK, up[x] & RGB_MASK, up[r] & RGB_MASK, row[l] & RGB_MASK, row[x] & RGB_MASK,
                 row[r] & RGB_MASK, down[l] & RGB_MASK, down[x] & RGB_MASK, down[r] & RGB_MASK},
                {uint8_t(x > 0 ? (corners_above[x - 1] >> SHIFT_K) & 3 : 0),
                 uint8_t((corners_above[x] >> SHIFT_J) & 3), uint8_t((corners_below[x] >> SHIFT_F) & 3),
                 uint8_t(x > 0 ? (corners_below[x - 1] >> SHIFT_G) & 3 : 0)}};
    }

    struct Edge {
        int shape;
        uint32_t colour;
    };
    template <bool filled, int turn>
    Edge edge_of(int x, const Pixel& p);

    static EdgeCache::Key edge_key(const Pixel& p) {
        const uint32_t blends = p.corners[0] | p.corners[1] << 8 | p.corners[2] << 16 | p.corners[3] << 24;
        return {{word(p.k[0], p.k[1]), word(p.k[2], p.k[3]), word(p.k[4], p.k[5]), word(p.k[6], p.k[7]),
                 uint64_t(blends) << 32 | p.k[8]}};
    }

    // The edges of pixel x of the row being drawn, remembered when it has the
    // same neighbourhood as a pixel before.
    Edges edges(int x, const Pixel& p) {
        return (*pixel_edges)(edge_key(p), [&] {
            Edges out{};
            auto corner = [&]<int turn>() {
                const bool blends = p.corners[(BOTTOM_RIGHT - turn) & 3] != BLEND_NONE;
                const Edge edge = blends ? edge_of<false, turn>(x, p) : Edge{SHAPES, 0};
                out.shape[turn] = uint8_t(edge.shape);
                out.colour[turn] = edge.colour;
            };
            corner.template operator()<0>();
            corner.template operator()<1>();
            corner.template operator()<2>();
            corner.template operator()<3>();
            return out;
        });
    }
    template <int N, int turn>
    void blend_row(uint32_t* block_rows, size_t pitch, uint32_t* work);

    // The corners between pixel rows r and r + 1 are judged into out[0 ..
    // w-1] (corner x lies right of column x) in two steps: start_corners
    // settles the plain ones (and, ask_ahead, asks the memory for the table
    // entries of the others), finish_corners looks the others up. From 3x on
    // the block rows that a row writes between the two push the tables out of
    // the caches, and the entries asked for before are found in the cache
    // after; at 2x the tables stay, and asking costs more than it saves.
    // judge_corners does both steps at once.
    void start_corners(int r, uint8_t* out) {
        step = busy ? FILLED : SPARSE;
        if (step == FILLED) return;
        // Two rows of the same colours (flat areas, pictures of blocks) meet
        // in plain corners only.
        const Slot s = slot(r);
        if (same_colours(s.upper, s.lower, w)) {
            std::memset(out, 0, size_t(w));
            step = SAME;
            return;
        }
        list_corners(r, out);
    }

    // Returns whether the slots of rows r - 1 to r + 1 now hold all their
    // entries: they are filled when the row before had most of its corners
    // judged (textured surfaces span many rows), so that each row is gone
    // through once.
    bool finish_corners(int r, uint8_t* out) {
        int judged = 0;
        switch (step) {
        case SAME:
            busy = false;
            blank = true;
            return false;
        case FILLED:
            fill(r - 1);
            fill(r);
            fill(r + 1);
            judged = judge_row(r, out);
            break;
        default: judged = look_up_corners(r, out); break;
        }
        busy = 4 * judged >= 3 * w;
        blank = judged == 0;
        return step == FILLED;
    }

    bool judge_corners(int r, uint8_t* out) {
        start_corners(r, out);
        return finish_corners(r, out);
    }
    bool busy = false;
    bool blank = true;  // no corner of the row last judged blends
    enum Step { SAME, SPARSE, FILLED } step = SAME;  // the row being judged
    int listed = 0;     // SPARSE: the corners in pending
    int unlisted = 0;   // SPARSE: the first corner of those judged directly at the end
    bool ask_ahead = false;

    // The tuning values a corner is judged by, read once per row.
    struct Bias {
        double centre, dominant;
    };
    Bias bias() const { return {cfg->centre_direction_bias, cfg->dominant_direction_threshold}; }

    // The blends of corner x between the pixel rows of slot s0 (sm and sp:
    // the slots above and below it); a plain corner has none. filled: the
    // slots hold all their entries (see fill); a plain corner is judged as
    // well and its result dropped, without a branch. judged counts the
    // corners that are not plain.
    template <bool filled>
    [[gnu::always_inline]] uint8_t judge(const Slot& sm, const Slot& s0, const Slot& sp, Bias by, int x,
                                         int& judged) {
        const uint32_t* top = s0.upper;
        const uint32_t* bottom = s0.lower;
        const int x1 = x + 1 < w ? x + 1 : x;
        const uint32_t F = top[x] & RGB_MASK, G = top[x1] & RGB_MASK;
        const uint32_t J = bottom[x] & RGB_MASK, K = bottom[x1] & RGB_MASK;
        const bool plain = ((F == G) & (J == K)) | ((F == J) & (G == K));
        if (!filled && plain) return 0;
        judged += !plain;
        const double bias = by.centre, dominant = by.dominant;
        const int i = x + 1;
        // Along J-G and along F-K, each with its four parallel neighbours.
        const double jg = at<filled, DOWN_LEFT>(s0, i - 1) + at<filled, DOWN_LEFT>(sm, i) +
                          at<filled, DOWN_LEFT>(sp, i) + at<filled, DOWN_LEFT>(s0, i + 1) +
                          bias * at<filled, DOWN_LEFT>(s0, i);
        const double fk = at<filled, DOWN_RIGHT>(s0, i - 1) + at<filled, DOWN_RIGHT>(sp, i) +
                          at<filled, DOWN_RIGHT>(sm, i) + at<filled, DOWN_RIGHT>(s0, i + 1) +
                          bias * at<filled, DOWN_RIGHT>(s0, i);
        // The smoother diagonal's off pixels blend, dominantly past the
        // threshold; worked out without branches, which noisy textures
        // would mispredict half of the time.
        const unsigned along_jg = jg < fk, along_fk = fk < jg;
        const unsigned kind_jg = BLEND_NORMAL + unsigned(dominant * jg < fk);
        const unsigned kind_fk = BLEND_NORMAL + unsigned(dominant * fk < jg);
        const unsigned blends = ((along_jg & (F != G) & (F != J)) * kind_jg) << SHIFT_F |
                                ((along_jg & (K != J) & (K != G)) * kind_jg) << SHIFT_K |
                                ((along_fk & (J != F) & (J != K)) * kind_fk) << SHIFT_J |
                                ((along_fk & (G != F) & (G != K)) * kind_fk) << SHIFT_G;
        return uint8_t(plain ? 0 : blends);
    }

    // Every corner of the row with the slots filled; returns the number of
    // corners judged (those not plain).
    int judge_row(int r, uint8_t* out) {
        const Slot sm = slot(r - 1), s0 = slot(r), sp = slot(r + 1);
        const Bias by = bias();
        int judged = 0;
        for (int x = 0; x < w; x++) out[x] = judge<true>(sm, s0, sp, by, x, judged);
        return judged;
    }

    // Away from the sides of the picture a corner's twelve pixels are its
    // key: the four around it and the two beyond each along its row and its
    // column.
    bool keyed(int c) const { return c >= 1 && c + 3 <= w; }
    static CornerCache::Key corner_key(const Slot& sm, const Slot& s0, const Slot& sp, int c) {
        const uint32_t *a = sm.upper, *b = s0.upper, *d = s0.lower, *e = sp.lower;
        return {{word(a[c], a[c + 1]), word(b[c - 1], b[c]), word(b[c + 1], b[c + 2]), word(d[c - 1], d[c]),
                 word(d[c + 1], d[c + 2]), word(e[c], e[c + 1])}};
    }

    // The first step of a row whose slots are not filled: the plain corners
    // (most of pixel art) get no blend, eight or four settled by one vector
    // comparison; the others are listed in pending and, ask_ahead, their
    // entries asked for.
    void list_corners(int r, uint8_t* out) {
        listed = 0;
        int x = 0;
#if defined(__SSE2__)
        const Slot sm = slot(r - 1), s0 = slot(r), sp = slot(r + 1);
        const uint32_t* top = s0.upper;
        const uint32_t* bottom = s0.lower;
        const __m128i mask = _mm_set1_epi32(int(RGB_MASK));
        auto load = [&](const uint32_t* p) {
            return _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), mask);
        };
        auto differ = [&](int at) {
            return _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(top + at)),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + at)));
        };
        std::memset(out, 0, size_t(w));
        for (; x + 4 < w; x += 4) {
            // Where the two rows hold the same colours over nine pixels, the
            // eight corners between them are plain: most of a row of flat
            // pixel art, passed by one test.
            if (x + 9 <= w) {
                const __m128i any =
                    _mm_and_si128(_mm_or_si128(_mm_or_si128(differ(x), differ(x + 4)), differ(x + 5)), mask);
                if (_mm_movemask_epi8(_mm_cmpeq_epi32(any, _mm_setzero_si128())) == 0xFFFF) {
                    x += 4;
                    continue;
                }
            }
            const __m128i f = load(top + x), g = load(top + x + 1), j = load(bottom + x), k = load(bottom + x + 1);
            const __m128i plain = _mm_or_si128(_mm_and_si128(_mm_cmpeq_epi32(f, g), _mm_cmpeq_epi32(j, k)),
                                               _mm_and_si128(_mm_cmpeq_epi32(f, j), _mm_cmpeq_epi32(g, k)));
            const int lanes = _mm_movemask_ps(_mm_castsi128_ps(plain));
            if (lanes == 15) continue;
            for (int l = 0; l < 4; l++) {
                pending[listed] = x + l;
                listed += !((lanes >> l) & 1);
            }
        }
        if (ask_ahead)
            for (int i = 0; i < listed; i++)
                if (keyed(pending[i])) judged_corners->prefetch(corner_key(sm, s0, sp, pending[i]));
#endif
        unlisted = x;
    }

    // The second step: the listed corners are judged or looked up one after
    // another (their look-ups are not held up by the tests of the plain ones
    // in between), then those past the last four. Returns the number of
    // corners judged (those not plain).
    int look_up_corners(int r, uint8_t* out) {
        const Slot sm = slot(r - 1), s0 = slot(r), sp = slot(r + 1);
        const Bias by = bias();
        int judged = 0;
        for (int i = 0; i < listed; i++) {
            const int c = pending[i];
            out[c] = keyed(c) ? (*judged_corners)(corner_key(sm, s0, sp, c),
                                                  [&] { return judge<false>(sm, s0, sp, by, c, judged); })
                              : judge<false>(sm, s0, sp, by, c, judged);
        }
        judged = listed;
        for (int x = unlisted; x < w; x++) out[x] = judge<false>(sm, s0, sp, by, x, judged);
        return judged;
    }
};

// The edge of one blended corner of pixel x of the row being drawn: its
// shape and colour. filled: the slots around the row hold every entry, so
// that all the tests are worked out without branches (noisy textures would
// mispredict them).
template <bool filled, int turn>
Band::Edge Band::edge_of(int x, const Pixel& p) {
    // The positions of the turned neighbourhood a b c / d e f / g h i.
    constexpr int B = kTurn[turn][1], C = kTurn[turn][2], D = kTurn[turn][3], E = kTurn[turn][4],
                  F = kTurn[turn][5], G = kTurn[turn][6], H = kTurn[turn][7], I = kTurn[turn][8];
    const uint32_t* k = p.k;
    const uint32_t b = k[B], c = k[C], d = k[D], e = k[E], f = k[F], g = k[G], h = k[H];
    const bool dominant = p.corners[(BOTTOM_RIGHT - turn) & 3] == BLEND_DOMINANT;
    const bool right_blends = p.corners[(TOP_RIGHT - turn) & 3] != BLEND_NONE;
    const bool below_blends = p.corners[(BOTTOM_LEFT - turn) & 3] != BLEND_NONE;

    // A normal blend draws only a rounded corner where a neighbouring corner
    // of this pixel blends towards a different colour (single pixels, eyes)
    // or where an L-shaped edge runs around the corner pixel.
    bool line;
    if constexpr (filled) {
        const bool eg = alike<true, E, G>(x, k), ec = alike<true, E, C>(x, k), ei = alike<true, E, I>(x, k);
        const bool l_shape = !ei & alike<true, G, H>(x, k) & alike<true, H, I>(x, k) & alike<true, I, F>(x, k) &
                             alike<true, F, C>(x, k);
        line = dominant | !((right_blends & !eg) | (below_blends & !ec) | l_shape);
    } else {
        line = dominant || !((right_blends && !alike<false, E, G>(x, k)) ||
                             (below_blends && !alike<false, E, C>(x, k)) ||
                             (!alike<false, E, I>(x, k) && alike<false, G, H>(x, k) && alike<false, H, I>(x, k) &&
                              alike<false, I, F>(x, k) && alike<false, F, C>(x, k)));
    }
    const uint32_t colour = distance_of<filled, E, F>(x, k) <= distance_of<filled, E, H>(x, k) ? f : h;
    if (!filled && !line) return {CORNER, colour};

    const double fg = distance_of<filled, F, G>(x, k), hc = distance_of<filled, H, C>(x, k);
    const double steep = cfg->steep_direction_threshold;
    const bool shallow = (steep * fg <= hc) & (e != g) & (d != g);
    const bool steep_line = (steep * hc <= fg) & (e != c) & (b != c);
    constexpr int kLine[2][2] = {{DIAGONAL, STEEP}, {SHALLOW, STEEP_AND_SHALLOW}};  // [shallow][steep]
    return {line ? kLine[shallow][steep_line] : CORNER, colour};
}

// Draws one edge shape into a block (turn: the corner drawn, as above),
// every cell's place and weight known when compiled.
template <int N, int turn, int shape>
void draw(uint32_t* block, size_t pitch, uint32_t colour) {
    constexpr Shape s = kShapes[N - 2][shape];
    [&]<int... n>(std::integer_sequence<int, n...>) {
        auto cell = [&]<int i>() {
            constexpr Step st = s.steps[i];
            // The cell of the turned block in the real one.
            constexpr int row = turn == 0 ? st.row : turn == 1 ? N - 1 - st.col : turn == 2 ? N - 1 - st.row : st.col;
            constexpr int col = turn == 0 ? st.col : turn == 1 ? st.row : turn == 2 ? N - 1 - st.col : N - 1 - st.row;
            uint32_t& px = block[size_t(row) * pitch + size_t(col)];
            if constexpr (st.m == st.n) px = (px & TOP_MASK) | colour;
            else px = mix(px, colour, st.m, st.n, kInverse[st.n]);
        };
        (cell.template operator()<n>(), ...);
    }(std::make_integer_sequence<int, s.count>{});
}

template <int N, int turn>
void draw(int shape, uint32_t* block, size_t pitch, uint32_t colour) {
    switch (shape) {
    case SHALLOW: draw<N, turn, SHALLOW>(block, pitch, colour); break;
    case STEEP: draw<N, turn, STEEP>(block, pitch, colour); break;
    case STEEP_AND_SHALLOW: draw<N, turn, STEEP_AND_SHALLOW>(block, pitch, colour); break;
    case DIAGONAL: draw<N, turn, DIAGONAL>(block, pitch, colour); break;
    default: draw<N, turn, CORNER>(block, pitch, colour); break;
    }
}

// Draws a pixel's edges into its block.
template <int N>
void draw_edges(const Edges& e, uint32_t* block, size_t pitch) {
    if (e.shape[0] != SHAPES) draw<N, 0>(e.shape[0], block, pitch, e.colour[0]);
    if (e.shape[1] != SHAPES) draw<N, 1>(e.shape[1], block, pitch, e.colour[1]);
    if (e.shape[2] != SHAPES) draw<N, 2>(e.shape[2], block, pitch, e.colour[2]);
    if (e.shape[3] != SHAPES) draw<N, 3>(e.shape[3], block, pitch, e.colour[3]);
}

// Draws the edges of one corner of every pixel of the row being drawn, where
// the slots around the row hold all their entries: first the pixels whose
// corner blends are listed, then each one's edge is worked out and listed by
// shape, then each shape is drawn for its list, so that hardly a branch
// depends on the picture. work: room for (2 * SHAPES + 1) * w numbers.
template <int N, int turn>
void Band::blend_row(uint32_t* block_rows, size_t pitch, uint32_t* work) {
    // The corner of pixel x is corner x (right) or x - 1 (left) of the row
    // of corners below or above it.
    const uint8_t* corner = turn == 0 || turn == 3 ? corners_below : corners_above;
    constexpr int left = turn == 2 || turn == 3, shift = kCornerShift[turn];
    uint32_t* blended = work;
    int count = 0;
    for (int x = 0; x < w; x++) {
        blended[count] = uint32_t(x);
        count += x >= left && (corner[x - left] >> shift & 3) != BLEND_NONE;
    }
    int listed[SHAPES] = {};
    uint32_t* lists = work + w;  // per shape: the pixels, then their colours
    for (int n = 0; n < count; n++) {
        const int x = int(blended[n]);
        const Edge edge = edge_of<true, turn>(x, pixel(x));
        uint32_t* list = lists + 2 * size_t(edge.shape) * size_t(w);
        list[listed[edge.shape]] = uint32_t(x);
        list[w + listed[edge.shape]++] = edge.colour;
    }
    auto draw_list = [&]<int shape>() {
        const uint32_t* list = lists + 2 * size_t(shape) * size_t(w);
        for (int n = 0; n < listed[shape]; n++) draw<N, turn, shape>(block_rows + list[n] * N, pitch, list[w + n]);
    };
    draw_list.template operator()<SHALLOW>();
    draw_list.template operator()<STEEP>();
    draw_list.template operator()<STEEP_AND_SHALLOW>();
    draw_list.template operator()<DIAGONAL>();
    draw_list.template operator()<CORNER>();
}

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

// The calling thread's tables, shared by every factor (no entry depends on
// it).
struct ThreadTables {
    DistanceCache distance;
    CornerCache corners;
    EdgeCache edges;
};

ThreadTables& thread_tables() {
    static thread_local ThreadTables tables;
    return tables;
}

template <int N>
void scale_band(const uint32_t* src, uint32_t* dst, int w, int h, const ScalerCfg& cfg, int first, int last) {
    const size_t slots = 3 * Band::PAIRS * size_t(w + 2);
    std::unique_ptr<double[]> dist(new (std::nothrow) double[slots]);
    std::unique_ptr<uint8_t[]> corner_rows(new (std::nothrow) uint8_t[3 * size_t(w)]);
    std::unique_ptr<uint32_t[]> work(new (std::nothrow) uint32_t[(2 * SHAPES + 1) * size_t(w)]);
    std::unique_ptr<int[]> pending(new (std::nothrow) int[size_t(w)]);
    std::unique_ptr<int[]> blended(new (std::nothrow) int[size_t(w)]);
    std::unique_ptr<Edges[]> edges(new (std::nothrow) Edges[size_t(w)]);
    if (!dist || !corner_rows || !work || !pending || !blended || !edges) return;
    ThreadTables& tables = thread_tables();
    tables.corners.tune(cfg.centre_direction_bias, cfg.dominant_direction_threshold);
    tables.edges.tune(cfg.equal_colour_tolerance, cfg.steep_direction_threshold);
    Band band{src,
              w,
              h,
              &cfg,
              &tables.distance,
              &tables.corners,
              &tables.edges,
              dist.get(),
              {corner_rows.get(), corner_rows.get() + w, corner_rows.get() + 2 * w},
              pending.get(),
              {INT32_MIN, INT32_MIN, INT32_MIN},
              {},
              {},
              nullptr,
              nullptr};

    // The corners above the band's first row come from the rows above it;
    // above the picture there are none.
    uint8_t* above = band.corners[0];
    uint8_t* below = band.corners[1];
    uint8_t* next = band.corners[2];
    band.ask_ahead = N >= 3;
    if (first > 0) band.judge_corners(first - 1, above);
    else std::memset(above, 0, size_t(w));
    bool blank_above = first > 0 ? band.blank : true;

    const size_t pitch = size_t(w) * N;  // pixels of a destination row
    band.start_corners(first, below);
    for (int y = first; y < last; y++) {
        const bool filled = band.finish_corners(y, below);
        const bool blank_below = band.blank;
        band.start_row(y, above, below);
        // The block rows of a source row are written one whole destination
        // row after another, each straight from the source row, then the
        // blends go over them while they are still in the cache.
        const uint32_t* row = src + size_t(y) * size_t(w);
        uint32_t* const block_rows = dst + size_t(y) * N * pitch;
        if (filled) {
            for (int r = 0; r < N; r++) fill_row<N>(block_rows + size_t(r) * pitch, row, w);
            band.blend_row<N, 0>(block_rows, pitch, work.get());
            band.blend_row<N, 1>(block_rows, pitch, work.get());
            band.blend_row<N, 2>(block_rows, pitch, work.get());
            band.blend_row<N, 3>(block_rows, pitch, work.get());
            if (y + 1 < last) band.start_corners(y + 1, next);
        } else {
            // A pixel draws only when one of its four corners is blended
            // towards it: bits K of the corner left above, J right above, F
            // right below and G left below. Sixteen pixels are sorted out at
            // a time, and those that draw listed; their table entries and
            // those of the next row's corners are asked for before the block
            // rows are written, then their edges are found, one after
            // another, and drawn (the shapes' branches would otherwise hold
            // up the look-ups).
            auto wanted = [&](int x) {
                const int left = x > 0 ? (above[x - 1] & (3 << SHIFT_K)) | (below[x - 1] & (3 << SHIFT_G)) : 0;
                return (left | (above[x] & (3 << SHIFT_J)) | (below[x] & (3 << SHIFT_F))) != 0;
            };
            // Between two rows of corners that do not blend there is nothing to draw.
            int listed = 0;
            for (int x0 = blank_above && blank_below ? w : 0; x0 < w; x0 += 16) {
                unsigned todo = 0;
#if defined(__SSE2__)
                if (x0 > 0 && x0 + 16 <= w) {
                    auto bytes = [](const uint8_t* p, int bits) {
                        return _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                                             _mm_set1_epi8(char(bits)));
                    };
                    const __m128i any = _mm_or_si128(
                        _mm_or_si128(bytes(above + x0 - 1, 3 << SHIFT_K), bytes(below + x0 - 1, 3 << SHIFT_G)),
                        _mm_or_si128(bytes(above + x0, 3 << SHIFT_J), bytes(below + x0, 3 << SHIFT_F)));
                    todo = ~unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(any, _mm_setzero_si128()))) & 0xFFFFu;
                } else
#endif
                    for (int l = 0; l < 16 && x0 + l < w; l++) todo |= unsigned(wanted(x0 + l)) << l;
                for (; todo; todo &= todo - 1) blended[listed++] = x0 + __builtin_ctz(todo);
            }
            if (band.ask_ahead)
                for (int i = 0; i < listed; i++) band.pixel_edges->prefetch(Band::edge_key(band.pixel(blended[i])));
            if (y + 1 < last) band.start_corners(y + 1, next);
            for (int r = 0; r < N; r++) fill_row<N>(block_rows + size_t(r) * pitch, row, w);
            for (int i = 0; i < listed; i++) edges[i] = band.edges(blended[i], band.pixel(blended[i]));
            for (int i = 0; i < listed; i++) draw_edges<N>(edges[i], block_rows + size_t(blended[i]) * N, pitch);
        }
        uint8_t* const done = above;
        above = below;
        below = next;
        next = done;
        blank_above = blank_below;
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

}  // namespace xbrz
