// Graphics puts, recolouring, colour search and the callback sorts: the
// documented clipping cases, a seeded reference-model run of the put family
// over guarded memory, the colour search against a brute-force search with
// the tie rule and exclusions, the exact sort order, the scaled colour block
// and the graphic header readers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/gamemem.h"
#include "src/gfx_put.h"
#include "zk/basemem.h"
#include "zk/mem.h"
#include "zk/opm.h"
#include "zk/opm_model.h"

namespace {

using opm_model::GuardedMap;
using opm_model::rec;

// A block of game memory with guard bands, and a mirror for the model.
struct GuardedBlock {
    static constexpr uint32_t kGuard = 32;
    explicit GuardedBlock(size_t n) : size(n) {
        // The payload sits between two 32-byte bands filled with 0xAB. The mirror copies the whole
        // allocation, bands included, so a write just before or after the payload shows up in
        // matches() just as a wrong payload byte does.
        p = static_cast<uint8_t*>(x86_malloc(n + 2 * kGuard));
        std::memset(p, 0xAB, n + 2 * kGuard);
        mirror.assign(p, p + n + 2 * kGuard);
    }
    ~GuardedBlock() { x86_free(p); }
    uint32_t addr() const { return Game_ToGame(p + kGuard); }
    uint8_t* data() const { return p + kGuard; }
    uint8_t& model(size_t i) { return mirror[kGuard + i]; }
    // Takes the current memory as the new expectation. Call it after filling data() and before the
    // routine under test. Without it the mirror still holds the 0xAB fill, and matches() fails on
    // the test's own input.
    void sync() { mirror.assign(p, p + size + 2 * kGuard); }
    bool matches() const { return std::memcmp(p, mirror.data(), mirror.size()) == 0; }
    size_t size;
    uint8_t* p;
    std::vector<uint8_t> mirror;
};

bool changed(uint32_t map) { return (rec(map)->flags & OPM_FLAG_CHANGED) != 0; }
// The bit is cleared by hand before a put, so that a later changed() reports that put alone and
// not earlier drawing.
void clear_changed(uint32_t map) { rec(map)->flags &= ~OPM_FLAG_CHANGED; }

// ---- Documented cases --------------------------------------------------------

TEST(GfxPut, BlockLeftOfTheMapShowsItsRightColumns) {
    GuardedMap g(20, 20);
    GuardedBlock block(256);
    for (int i = 0; i < 256; i++) block.data()[i] = uint8_t(1 + i % 16);  // value = column + 1
    GFX_PutBlock(g.map, -4, 2, 16, 16, block.addr());
    for (int y = 0; y < 20; y++)
        for (int x = 0; x < 20; x++) {
            // The block starts at column -4, so map column x shows source column x + 4, whose
            // value is x + 5. Column 0 holds 5 and column 11 holds 16. Column 12 is the first past
            // the block's right edge, since -4 + 16 = 12.
            const bool inside = y >= 2 && y < 18 && x < 12;
            ASSERT_EQ(g.pixel(x, y), inside ? x + 4 + 1 : 0) << x << "," << y;
        }
}

TEST(GfxPut, InvisiblePutsLeaveMapAndChangedBitAlone) {
    GuardedMap g(20, 10);
    GuardedBlock block(64);
    std::memset(block.data(), 7, 64);
    // The 64-byte block doubles as the recolour table. The calls below need a non-zero table
    // address, but with nothing visible no entry should be looked up.
    const uint32_t table = block.addr();
    clear_changed(g.map);
    GFX_PutBlock(g.map, 20, 0, 8, 8, block.addr());   // right of the clip
    GFX_PutBlock(g.map, 0, -8, 8, 8, block.addr());   // above it
    GFX_PutBlock(g.map, 2, 2, 0, 8, block.addr());    // width 0
    GFX_PutMaskedBlock(g.map, 2, 2, 8, -1, block.addr());
    GFX_PutSilhouette(g.map, -8, 0, 8, 8, block.addr(), 3);
    GFX_PutShadowBlock(g.map, 0, 10, 8, 8, block.addr(), table);
    GFX_RecolourBox(g.map, 21, 0, 8, 8, table);
    GFX_GetBlock(g.map, 0, 11, 8, 8, block.addr());
    EXPECT_FALSE(changed(g.map));
    EXPECT_TRUE(g.matches_model());
}

TEST(GfxPut, CoordinatesAreSigned16Bit) {
    GuardedMap g(10, 10);
    GuardedBlock block(4);
    std::memset(block.data(), 6, 4);
    // Each argument keeps its low 16 bits: 65539 becomes 3, 196612 becomes 4 and the width 65538
    // becomes 2. The block therefore needs just 4 bytes.
    GFX_PutBlock(g.map, 65536 + 3, 65536 * 3 + 4, 65536 + 2, 2, block.addr());  // (3, 4), 2 by 2
    for (int y = 0; y < 10; y++)
        for (int x = 0; x < 10; x++)
            EXPECT_EQ(g.pixel(x, y), (x == 3 || x == 4) && (y == 4 || y == 5) ? 6 : 0) << x << "," << y;
}

TEST(GfxPut, MaskedSilhouetteAndShadowFollowTheSourceZeros) {
    // The zeros at columns 0, 3 and 5 must leave the map alone. The 255 checks that a high source
    // value counts as solid like any other.
    const uint8_t src[6] = {0, 4, 255, 0, 1, 0};
    const uint8_t map_before[6] = {10, 11, 12, 13, 14, 15};
    GuardedBlock block(6), table(256);
    std::memcpy(block.data(), src, 6);
    for (int i = 0; i < 256; i++) table.data()[i] = 0;  // blackens everything
    struct Case {
        const char* name;
        uint8_t want[6];
    };
    // Column 1 has source 4 over map value 11. The masked put writes the source, 4. The silhouette
    // writes the low byte of 0x105, which is 5. The shadow writes table[11], which is 0. Column 0
    // has source 0 and keeps 10 in all three.
    const Case cases[] = {
        {"masked", {10, 4, 255, 13, 1, 15}},
        {"silhouette", {10, 5, 5, 13, 5, 15}},
        {"shadow", {10, 0, 0, 13, 0, 15}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh map, because the expected values of the shadow and of the skipped
        // columns depend on what was there before.
        GuardedMap g(6, 1);
        for (int x = 0; x < 6; x++) g.set_pixel(x, 0, map_before[x]);
        const std::string name = c.name;
        if (name == "masked") GFX_PutMaskedBlock(g.map, 0, 0, 6, 1, block.addr());
        if (name == "silhouette") GFX_PutSilhouette(g.map, 0, 0, 6, 1, block.addr(), 0x105);
        if (name == "shadow") GFX_PutShadowBlock(g.map, 0, 0, 6, 1, block.addr(), table.addr());
        for (int x = 0; x < 6; x++) EXPECT_EQ(g.pixel(x, 0), c.want[x]) << x;
    }
}

TEST(GfxPut, GetThenPutLeavesTheMapUnchanged) {
    std::mt19937 rng(3);
    GuardedMap g(30, 20, &rng);
    // The clip and offset are written straight into the record, so that the round trip runs with a
    // clip smaller than the map and a shifted origin.
    OPM* m = rec(g.map);
    m->clip_x = 4;
    m->clip_y = 3;
    m->clip_width = 20;
    m->clip_height = 12;
    m->x_offset = 2;
    const std::vector<uint8_t> before(g.bytes(), g.bytes() + g.total);
    GuardedBlock buffer(40 * 30);
    // Pixels outside the clip are not filled by the get, so the buffer holds stale bytes there:
    // 0xAB at first, later leftovers of the previous position. The map stays the same only if the
    // put skips exactly the pixels the get skipped.
    for (int x : {-10, 0, 10, 20}) {
        GFX_GetBlock(g.map, x, -5, 25, 22, buffer.addr());
        GFX_PutBlock(g.map, x, -5, 25, 22, buffer.addr());
        EXPECT_EQ(std::memcmp(before.data(), g.bytes(), g.total), 0) << x;
    }
}

TEST(GfxPut, NoMapOrNoTableDrawsNothing) {
    GuardedMap g(8, 8);
    GuardedBlock block(64);
    std::memset(block.data(), 3, 64);
    GFX_PutBlock(0, 0, 0, 8, 8, block.addr());
    GFX_PutShadowBlock(g.map, 0, 0, 8, 8, block.addr(), 0);
    GFX_RecolourBox(g.map, 0, 0, 8, 8, 0);
    GFX_PutBlock(g.map, 0, 0, 8, 8, 0);
    GFX_PutMaskedBlock(g.map, 0, 0, 8, 8, 0x7FFFFFF0u);  // block runs past the game memory
    GFX_GetBlock(g.map, 0, 0, 8, 8, 0);
    EXPECT_TRUE(g.matches_model());
    // A deleted map is not drawn through.
    OPM_Del(g.map);
    GFX_PutBlock(g.map, 0, 0, 8, 8, block.addr());
    EXPECT_TRUE(g.matches_model());
}

// ---- Reference model --------------------------------------------------------

TEST(GfxPut, RandomPutsMatchTheModel) {
    std::mt19937 rng(2024);
    // Both ends are inclusive, and hi must not be below lo: hi equal to lo - 1 would make the
    // divisor 0. The seed is fixed, so the sequence of draws repeats from run to run.
    auto pick = [&](int lo, int hi) { return lo + int(rng() % uint32_t(hi - lo + 1)); };
    GuardedMap a(53, 37, &rng);
    const uint32_t virt = opm_model::new_record();
    // 50 by 45 is the largest size drawn for w and h below, so a full block or buffer fits even
    // when nothing is clipped.
    GuardedBlock block(50 * 45), buffer(50 * 45), table(256);

    for (int iter = 0; iter < 6000; iter++) {
        OPM* m = rec(a.map);
        m->clip_x = int16_t(pick(0, a.width - 1));
        // The clip position is drawn first because the width is limited by it. With clip_x at 50
        // in the 53 wide map, the width is 0 to 3, so the clip never leaves the map but can be
        // empty.
        m->clip_width = int16_t(pick(0, a.width - m->clip_x));
        m->clip_y = int16_t(pick(0, a.height - 1));
        m->clip_height = int16_t(pick(0, a.height - m->clip_y));
        m->x_offset = int16_t(pick(-15, 15));
        m->y_offset = int16_t(pick(-15, 15));
        // The same virtual record is set up anew in each round. Its start can lie left of, above
        // or beyond the 53 by 37 parent, so some virtual maps show little or nothing of it.
        OPM_CreateVirtualOPM(a.map, virt, pick(-20, 60), pick(-20, 45), pick(1, 40), pick(1, 30));
        if (rng() % 4 == 0) OPM_SetVirtualClipStart(virt, pick(-20, 60), pick(-20, 45));
        const uint32_t target = rng() % 3 == 0 ? virt : a.map;
        clear_changed(target);

        const int x = pick(-60, 70), y = pick(-50, 50), w = pick(1, 50), h = pick(1, 45);
        // Two thirds of the bytes are drawn from 0 to 3, which makes about one pixel in six zero.
        // Uniform bytes would give one zero in 256 and hardly exercise the transparent paths.
        for (size_t i = 0; i < block.size; i++) block.data()[i] = uint8_t(rng() % 3 ? rng() % 4 : rng());
        for (int i = 0; i < 256; i++) table.data()[i] = uint8_t(rng());
        for (size_t i = 0; i < buffer.size; i++) buffer.data()[i] = uint8_t(rng());
        // The mirrors must be taken before the model loop, because the model of the get writes its
        // expected bytes into the buffer's mirror. A later sync would wipe them out.
        block.sync();
        buffer.sync();
        const uint8_t colour = uint8_t(rng());
        const int op = pick(0, 5);
        SCOPED_TRACE(::testing::Message() << "iteration " << iter << " op " << op << " at " << x
                                          << "," << y << " size " << w << "x" << h);

        bool drew = false;
        for (int j = 0; j < h; j++)
            for (int i = 0; i < w; i++) {
                // model_at gives the expected copy of the target's pixel, or null where nothing
                // may be drawn. Clipping, offsets and the virtual map's position are all settled
                // there, so the switch below handles visible pixels only.
                uint8_t* t = a.model_at(target, x + i, y + j);
                if (!t) continue;
                // Set for a visible pixel before the source is looked at. A masked put whose
                // visible part is all zeros still counts as drawing.
                drew = true;
                // Source rows are packed with a stride of w, the full unclipped width. Clipping
                // skips pixels but does not shift the ones that remain.
                const uint8_t s = block.data()[j * w + i];
                switch (op) {
                    case 0: *t = s; break;
                    case 1: if (s) *t = s; break;
                    case 2: if (s) *t = colour; break;
                    // The table is indexed by the pixel already on the map, not by the source. The
                    // source only decides whether the pixel is recoloured.
                    case 3: if (s) *t = table.data()[*t]; break;
                    case 4: *t = table.data()[*t]; break;
                    case 5: buffer.model(size_t(j * w + i)) = *t; break;
                }
            }
        switch (op) {
            case 0: GFX_PutBlock(target, x, y, w, h, block.addr()); break;
            case 1: GFX_PutMaskedBlock(target, x, y, w, h, block.addr()); break;
            case 2: GFX_PutSilhouette(target, x, y, w, h, block.addr(), colour); break;
            case 3: GFX_PutShadowBlock(target, x, y, w, h, block.addr(), table.addr()); break;
            case 4: GFX_RecolourBox(target, x, y, w, h, table.addr()); break;
            case 5: GFX_GetBlock(target, x, y, w, h, buffer.addr()); break;
        }
        ASSERT_TRUE(a.matches_model()) << a.first_difference();
        ASSERT_TRUE(buffer.matches());
        // The source block must come through untouched, guard bands included.
        ASSERT_TRUE(block.matches());
        // The changed bit must be set exactly when some of the rectangle was visible. This holds
        // for the get as well, although it leaves the pixels as they were.
        ASSERT_EQ(changed(target), drew);
    }
    x86_free(Game_ToHost(virt));
}

// ---- Colour search ---------------------------------------------------------------

// Palette record: 4-byte header, then 256 entries of red, green, blue, unused.
struct Palette {
    Palette() : p(static_cast<uint8_t*>(x86_calloc(1, GFX_PALETTE_RECORD_SIZE))) {}
    ~Palette() { x86_free(p); }
    void set(int i, uint8_t r, uint8_t g, uint8_t b) {
        // Entry 3, for example, starts at byte 4 + 12 = 16. Entries that are never set stay zero
        // from the calloc, which makes them black.
        uint8_t* e = p + 4 + 4 * i;
        e[0] = r;
        e[1] = g;
        e[2] = b;
        e[3] = 0xEE;
    }
    uint32_t addr() const { return Game_ToGame(p); }
    uint8_t* p;
};

class ColourSearch : public ::testing::Test {
protected:
    // The exclusion map is global and outlives a test, so it is cleared on both sides. Otherwise
    // colours excluded by one test would be missing from the tables of the next.
    void SetUp() override { std::memset(GFX_ColourExclusion, 0, 256); }
    void TearDown() override { std::memset(GFX_ColourExclusion, 0, 256); }
};

uint32_t distance(const ColourSearchEntry& e, int r, int g, int b) {
    const int dr = e.red - r, dg = e.green - g, db = e.blue - b;
    return uint32_t(dr * dr + dg * dg + db * db);
}

// The reference: the nearest colour by brute force, ties going to the entry
// the walk meets first (the centre of the binary search on green, then one
// step down, one step up, two down ...).
int reference_closest(int r, int g, int b) {
    // The table must hold at least one entry, as the first probe reads e[mid] without checking n.
    // The caller skips empty tables.
    const int n = GFX_ColourSearchCount;
    const ColourSearchEntry* e = GFX_ColourSearchTable;
    int low = 0, high = n - 1, centre = -1;
    for (;;) {
        const int mid = (low + high) / 2;
        if (g >= e[mid].green) {
            // The bounds check comes before the test for equality. If it ends the search on an
            // exact match, low and high are the same entry, so the fallback below still picks it.
            if (mid + 1 > high) break;
            low = mid + 1;
            if (g == e[mid].green) {
                centre = mid;
                break;
            }
        } else {
            if (mid - 1 < low) break;
            high = mid - 1;
        }
    }
    // No exact green was met, so the nearer of the two bounds becomes the centre. The strict
    // comparison gives high the tie, which matters when both bounds have the same green.
    if (centre < 0) centre = std::abs(e[low].green - g) < std::abs(e[high].green - g) ? low : high;
    // Ranks entries by the order of the walk: the centre is 0, one down 1, one up 2, two down 3,
    // two up 4. Ranks are unique, so equal distances always have one winner.
    auto rank = [&](int k) { return k == centre ? 0 : k < centre ? 2 * (centre - k) - 1 : 2 * (k - centre); };
    int best = -1;
    for (int k = 0; k < n; k++) {
        if (best < 0) {
            best = k;
            continue;
        }
        const uint32_t dk = distance(e[k], r, g, b), db = distance(e[best], r, g, b);
        if (dk < db || (dk == db && rank(k) < rank(best))) best = k;
    }
    return e[best].index;
}

TEST_F(ColourSearch, MatchesBruteForceOnRandomPalettes) {
    std::mt19937 rng(77);
    Palette pal;
    for (int round = 0; round < 300; round++) {
        // Narrow ranges give many equal greens and equal distances.
        const int range = round % 3 == 0 ? 256 : round % 3 == 1 ? 16 : 4;
        for (int i = 0; i < 256; i++)
            pal.set(i, uint8_t(rng() % range), uint8_t(rng() % range), uint8_t(rng() % range));
        std::memset(GFX_ColourExclusion, 0, 256);
        // The condition draws a new number on every pass, so there are at most three exclusions
        // and fewer are more likely. Excluding has to come before the build, which is where
        // excluded colours are left out.
        for (int k = 0; k < int(rng() % 4); k++) GFX_ExcludeColours(rng() % 256, rng() % 40);
        // Most rounds use the whole palette. The others start at 0 to 199 or stop early, and first
        // + count never exceeds 256, so the loop below stays inside the exclusion map.
        const uint32_t first = rng() % 8 ? 0 : rng() % 200;
        const uint32_t count = rng() % 8 ? 256 - first : 1 + rng() % (256 - first);
        GFX_BuildColourTable(pal.addr(), first, count);

        // The table holds exactly the allowed colours, sorted by green.
        std::vector<int> want_indices, got_indices;
        for (uint32_t i = first; i < first + count; i++)
            if (!GFX_ColourExclusion[i]) want_indices.push_back(int(i));
        for (int k = 0; k < GFX_ColourSearchCount; k++) {
            const ColourSearchEntry& e = GFX_ColourSearchTable[k];
            got_indices.push_back(e.index);
            ASSERT_EQ(e.red, pal.p[4 + 4 * e.index]);
            ASSERT_EQ(e.green, pal.p[5 + 4 * e.index]);
            ASSERT_EQ(e.blue, pal.p[6 + 4 * e.index]);
            if (k) {
                ASSERT_LE(GFX_ColourSearchTable[k - 1].green, e.green);
            }
        }
        // The table is in green order while the wanted indices ascend, so they are sorted before
        // comparing. Comparing whole vectors also catches a missing or repeated index.
        std::sort(got_indices.begin(), got_indices.end());
        ASSERT_EQ(got_indices, want_indices);
        if (GFX_ColourSearchCount == 0) continue;

        for (int q = 0; q < 200; q++) {
            // Queries go up to 319, past what a palette byte can hold. The reference uses them
            // unclamped, so the search has to do the same to agree.
            const int r = int(rng() % 320), g = int(rng() % 320), b = int(rng() % 320);
            ASSERT_EQ(int(GFX_FindClosestColour(uint32_t(r), uint32_t(g), uint32_t(b))),
                      reference_closest(r, g, b))
                << "round " << round << " query " << r << "," << g << "," << b;
        }
    }
}

TEST_F(ColourSearch, ExactColoursAndExclusions) {
    Palette pal;
    for (int i = 0; i < 256; i++) pal.set(i, uint8_t(i), uint8_t(255 - i), uint8_t(i / 2));
    GFX_BuildColourTable(pal.addr(), 0, 256);
    EXPECT_EQ(GFX_ColourSearchCount, 256);
    for (int i = 0; i < 256; i++) EXPECT_EQ(GFX_FindClosestColour(uint32_t(i), uint32_t(255 - i), uint32_t(i / 2)), uint32_t(i));

    GFX_ExcludeColours(193, 1);
    GFX_BuildColourTable(pal.addr(), 0, 256);
    EXPECT_EQ(GFX_ColourSearchCount, 255);
    // Index 192 is (192, 63, 96), at squared distance 1 + 1 + 0 = 2. Index 194 is (194, 61, 97),
    // at 1 + 1 + 1 = 3.
    EXPECT_EQ(GFX_FindClosestColour(193, 62, 96), 192u);  // 194 is one step further

    // Ranges past the palette's end stop at index 255.
    GFX_ExcludeColours(250, 100);
    for (int i = 250; i < 256; i++) EXPECT_EQ(GFX_ColourExclusion[i], 0xFF) << i;
    GFX_BuildColourTable(pal.addr(), 200, 100);
    // Indices 200 to 255 are 56 colours, less the 6 excluded from 250 on. The excluded 193 lies
    // outside the range and does not count.
    EXPECT_EQ(GFX_ColourSearchCount, 50);
}

TEST_F(ColourSearch, DuplicateColoursFollowTheTieRule) {
    // Indices 0 and 1 have the same colour. The shell sort's gap-2 pass moves
    // index 0 behind index 1, and the binary search for green 50 stops on the
    // second of the two: index 0. A stable sort would have given index 1.
    Palette pal;
    const uint8_t greens[5] = {50, 50, 10, 90, 95};
    for (int i = 0; i < 5; i++) pal.set(i, 0, greens[i], 0);
    GFX_BuildColourTable(pal.addr(), 0, 5);
    std::vector<int> order;
    for (int k = 0; k < 5; k++) order.push_back(GFX_ColourSearchTable[k].index);
    EXPECT_EQ(order, (std::vector<int>{2, 1, 0, 3, 4}));
    EXPECT_EQ(GFX_FindClosestColour(0, 50, 0), 0u);
}

TEST_F(ColourSearch, OneEntryAndEmptyTables) {
    Palette pal;
    pal.set(42, 10, 20, 30);
    GFX_BuildColourTable(pal.addr(), 42, 1);
    EXPECT_EQ(GFX_ColourSearchCount, 1);
    // With one entry the answer is 42 however far away the query is, even for 70000, whose square
    // no longer fits in 32 bits.
    for (uint32_t v : {0u, 20u, 255u, 70000u}) EXPECT_EQ(GFX_FindClosestColour(v, v, v), 42u);
    GFX_BuildColourTable(pal.addr(), 0, 0);
    EXPECT_EQ(GFX_ColourSearchCount, 0);
    // An empty table answers 0, which is also a valid index. GFX_ColourSearchCount is what tells
    // the two apart.
    EXPECT_EQ(GFX_FindClosestColour(1, 2, 3), 0u);
}

// ---- Sorts ------------------------------------------------------------------------

struct Item {
    // Only the key is compared. The tag travels with it and shows where items with equal keys
    // ended up.
    int key;
    char tag;
};
// The callbacks receive positions and a context value, not items, so the array they work on is
// kept here.
std::vector<Item> g_items;
int g_compares = 0, g_swaps = 0;

int16_t compare_items(int32_t i, int32_t j, uint32_t) {
    g_compares++;
    // Only a strictly greater key reports 1. Equal items count as being in order, which the
    // expected tag orders below rely on.
    return g_items[size_t(i)].key > g_items[size_t(j)].key ? 1 : 0;
}
void swap_items(int32_t i, int32_t j, uint32_t) {
    g_swaps++;
    std::swap(g_items[size_t(i)], g_items[size_t(j)]);
}
std::string tags() {
    std::string s;
    for (const Item& it : g_items) s += it.tag;
    return s;
}

TEST(GfxSort, ShellSortOrderOfEqualKeys) {
    // The gap-2 pass moves 'b' behind 'a': the shell sort is not stable, and
    // the colour search's ties depend on exactly this order.
    g_items = {{1, 'b'}, {1, 'a'}, {0, 'c'}, {5, 'd'}, {6, 'e'}};
    // At gap 2, positions 0 and 2 hold keys 1 and 0 and are swapped, giving c a b d e. That is
    // already sorted, so the gap-1 pass changes nothing and 'a' stays ahead of 'b'.
    GFX_ShellSort(swap_items, compare_items, 5, 0);
    EXPECT_EQ(tags(), "cab" "de");
    g_items = {{2, 'a'}, {1, 'b'}, {2, 'c'}, {1, 'd'}};
    GFX_ShellSort(swap_items, compare_items, 4, 0);
    EXPECT_EQ(tags(), "bdac");
    g_items = {{1, 'b'}, {1, 'a'}, {0, 'c'}, {5, 'd'}, {6, 'e'}};
    // The same input through the insertion sort: 'c' moves down past 'a' and then 'b', one
    // neighbour at a time, so the equal keys keep their order.
    GFX_InsertionSort(swap_items, compare_items, 5, 0);
    EXPECT_EQ(tags(), "cba" "de");
}

TEST(GfxSort, BothSortRandomArrays) {
    std::mt19937 rng(11);
    for (auto sort : {GFX_ShellSort, GFX_InsertionSort}) {
        for (int n = 0; n < 70; n++) {
            g_items.clear();
            for (int i = 0; i < n; i++) g_items.push_back({int(rng() % 10), char('a' + i % 26)});
            std::vector<int> keys;
            for (const Item& it : g_items) keys.push_back(it.key);
            std::sort(keys.begin(), keys.end());
            // The counters run on across sorts, so they are reset just before the call whose
            // callbacks are to be counted.
            g_compares = g_swaps = 0;
            sort(swap_items, compare_items, n, 0);
            std::vector<int> got;
            for (const Item& it : g_items) got.push_back(it.key);
            EXPECT_EQ(got, keys) << n;
            // With no item or just one, a callback would be handed a position that does not exist
            // or nothing to compare it with, so none may be called.
            if (n < 2) {
                EXPECT_EQ(g_compares + g_swaps, 0) << n;
            }
        }
    }
}

TEST(GfxSort, ColourEntryCallbacks) {
    // The fields are red, green, blue and index in that order. Entries 0 and 2 share green 9 but
    // differ in red and blue, so a comparison that looked beyond green would be noticed.
    ColourSearchEntry t[3] = {{1, 9, 2, 3}, {4, 5, 6, 7}, {0, 9, 0, 1}};
    const uint32_t addr = Game_ToGame(t);
    EXPECT_EQ(GFX_CompareColourEntries(0, 1, addr), 1);
    EXPECT_EQ(GFX_CompareColourEntries(1, 0, addr), 0);
    EXPECT_EQ(GFX_CompareColourEntries(0, 2, addr), 0);  // equal greens
    GFX_SwapColourEntries(0, 1, addr);
    EXPECT_EQ(t[0].index, 7);
    EXPECT_EQ(t[1].index, 3);
    EXPECT_EQ(t[1].red, 1);
}

// ---- Scaled colour block --------------------------------------------------------

TEST_F(ColourSearch, ScaledBlockDrawsTheShadePattern) {
    Palette pal;
    // The filler is far from every shade of entry 9, so the nearest colours can only be the
    // entries set below.
    for (int i = 0; i < 256; i++) pal.set(i, 255, 0, 255);
    pal.set(9, 100, 60, 20);
    pal.set(50, 125, 75, 25);  // 125 %
    pal.set(60, 75, 45, 15);   // 75 %
    pal.set(70, 50, 30, 10);   // 50 %
    GFX_BuildColourTable(pal.addr(), 0, 256);
    GuardedMap g(12, 12);
    GuardedBlock block(2);
    block.data()[0] = 9;
    block.data()[1] = 0;  // draws nothing
    GFX_PutScaledColourBlock(g.map, 2, 3, 2, 1, block.addr(), pal.addr());
    // Each source pixel covers 4 by 4 map pixels. A stands for the 125 % shade, 9 for the colour
    // itself, B for 75 % and C for 50 %. Map pixel (4, 3) is row 0, column 2 of the pattern, a B,
    // so index 60 is expected.
    const char* want[4] = {"A9BC", "99BC", "BBBC", "CCCC"};
    for (int y = 0; y < 12; y++)
        for (int x = 0; x < 12; x++) {
            uint8_t expect = 0;
            // Only the first source pixel's square is expected, columns 2 to 5. The second one
            // would cover columns 6 to 9, but its value is 0, so they stay 0.
            if (x >= 2 && x < 6 && y >= 3 && y < 7) {
                const char c = want[y - 3][x - 2];
                expect = c == '9' ? 9 : c == 'A' ? 50 : c == 'B' ? 60 : 70;
            }
            EXPECT_EQ(g.pixel(x, y), expect) << x << "," << y;
        }
    // Clipped pixel by pixel at the map's edge.
    GFX_PutScaledColourBlock(g.map, 10, 10, 1, 1, block.addr(), pal.addr());
    EXPECT_EQ(g.pixel(10, 10), 50);
    EXPECT_EQ(g.pixel(11, 11), 9);
    // Rows or columns drawn past the bottom right corner would run into the guard band behind the
    // pixels.
    for (uint32_t i = 0; i < opm_model::kGuard; i++) EXPECT_EQ(g.bytes()[g.total - 1 - i], opm_model::kGuardByte);
}

// ---- Graphic header ---------------------------------------------------------------

TEST(GfxHeader, FrameCountAndSizeComeFromTheHeader) {
    ASSERT_EQ(BASEMEM_Init(), 1);
    MemoryAreaRequest req{255, BASEMEM_KIND_EXTENDED, 0, 200000, 0};
    ASSERT_EQ(MEM_Init(1, Game_ToGame(&req)), 1);
    const uint32_t handle = MEM_AllocDefault(16);
    ASSERT_NE(handle, 0u);
    uint8_t* p = Game_ToHostAs<uint8_t>(MEM_ClaimPointer(handle));
    // Width and height are 16-bit values with the low byte first: 0x34, 0x01 is 0x0134, or 308.
    // The frame count is the last byte. The 0x99 before it would give 153 if the wrong byte were
    // read.
    const uint8_t header[6] = {0x34, 0x01, 0x20, 0x00, 0x99, 7};  // 308 by 32, 7 frames
    std::memcpy(p, header, 6);
    // The test's own claim is released first, so the zero claim count checked below speaks for the
    // header readers alone.
    MEM_ReleasePointer(handle);

    EXPECT_EQ(GFX_GetFrameCount(handle), 7u);
    uint16_t size[2] = {0, 0};
    GFX_GetGraphicSize(handle, Game_ToGame(&size[0]), Game_ToGame(&size[1]));
    EXPECT_EQ(size[0], 308);
    EXPECT_EQ(size[1], 32);
    EXPECT_EQ(Game_ToHostAs<MemoryHandle>(handle)->claims, 0) << "every claim released";
    EXPECT_EQ(GFX_GetFrameCount(0), 0u);

    // Torn down in the reverse order of the setup: the block, then the memory manager, then the
    // base memory it was started on.
    MEM_FreeMemory(handle);
    MEM_Exit();
    BASEMEM_Exit();
}

}  // namespace
