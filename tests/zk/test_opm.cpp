// OPM pixel maps: creation and deletion, the allocation failure entry,
// virtual maps, the documented clipping cases, refusals of unsafe records,
// and a seeded reference-model run of every drawing function.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "error_capture.h"
#include "opm_model.h"
#include "platform/gamemem.h"
#include "zk/basemem.h"
#include "zk/error.h"
#include "zk/opm.h"

namespace {

using opm_model::GuardedMap;
using opm_model::new_record;
using opm_model::rec;

class Opm : public ::testing::Test {
protected:
    void SetUp() override {
        BASEMEM_Exit();
        ASSERT_EQ(BASEMEM_Init(), 1);
        error_capture::install();
        map = new_record();
        other = new_record();
    }
    void TearDown() override {
        x86_free(Game_ToHost(map));
        x86_free(Game_ToHost(other));
        BASEMEM_Exit();
        ERROR_Init(nullptr);
    }
    static int used_blocks() {
        int n = 0;
        for (const BasememEntry& e : BASEMEM_table) n += e.state != 0;
        return n;
    }
    uint32_t map = 0, other = 0;
};

TEST_F(Opm, NewAllocatesZeroedPixelsAndDelFreesThem) {
    ASSERT_EQ(OPM_New(20, 10, 1, map, 0), 1);
    const OPM* m = rec(map);
    EXPECT_EQ(m->flags, OPM_FLAG_OWNS_DATA | OPM_FLAG_CHANGED | OPM_FLAG_VALID);
    EXPECT_EQ(m->width, 20);
    EXPECT_EQ(m->height, 10);
    EXPECT_EQ(m->depth, 1);
    EXPECT_EQ(m->depth2, 1);
    EXPECT_EQ(uint32_t(m->size), 200u);
    EXPECT_EQ(m->bytes_per_line, 20);
    EXPECT_EQ(m->clip_x, 0);
    EXPECT_EQ(m->clip_y, 0);
    EXPECT_EQ(m->clip_width, 20);
    EXPECT_EQ(m->clip_height, 10);
    EXPECT_EQ(m->x_offset, 0);
    EXPECT_EQ(m->y_offset, 0);
    EXPECT_EQ(m->base_x, 0);
    EXPECT_EQ(m->base_y, 0);
    const uint8_t* px = Game_ToHostAs<uint8_t>(m->data);
    for (int i = 0; i < 200; i++) ASSERT_EQ(px[i], 0) << i;
    EXPECT_EQ(used_blocks(), 1);

    OPM_Del(map);
    EXPECT_EQ(m->flags, 0u);
    EXPECT_EQ(used_blocks(), 0);
    EXPECT_TRUE(error_capture::take().empty());
}

TEST_F(Opm, NewOnCallerMemoryKeepsItsBytesAndDelFreesNothing) {
    std::vector<uint8_t> keep(3 * 4 * 2, 0x5A);
    uint8_t* data = static_cast<uint8_t*>(x86_malloc(keep.size()));
    std::memcpy(data, keep.data(), keep.size());
    ASSERT_EQ(OPM_New(3, 4, 2, map, Game_ToGame(data)), 1);
    const OPM* m = rec(map);
    EXPECT_EQ(m->flags, OPM_FLAG_CHANGED | OPM_FLAG_VALID);
    EXPECT_EQ(uint32_t(m->size), 24u);
    EXPECT_EQ(m->bytes_per_line, 6);
    EXPECT_EQ(m->depth2, 2);
    EXPECT_EQ(std::memcmp(data, keep.data(), keep.size()), 0);
    EXPECT_EQ(used_blocks(), 0);
    OPM_Del(map);
    EXPECT_EQ(m->flags, 0u);
    EXPECT_TRUE(error_capture::take().empty());  // nothing freed, nothing reported
    x86_free(data);
}

const std::string kNoMemLine =
    "ZKOPM Library: ERROR!: OPM_New: Cannot Allocate Mem for PixelMap width,height   ";

TEST_F(Opm, NewFailsWithItsEntryWhenBasememIsFull) {
    std::vector<uint32_t> blocks;
    for (int i = 0; i < BASEMEM_MAX_BLOCKS; i++) blocks.push_back(BASEMEM_Alloc(16, 2));
    error_capture::take();
    EXPECT_EQ(OPM_New(64, 48, 1, map, 0), 0);
    EXPECT_EQ(rec(map)->flags, 0u);
    const auto lines = error_capture::take();
    ASSERT_EQ(lines.size(), 2u);  // BASEMEM's own entry, then the pixel map's
    EXPECT_EQ(lines[1], kNoMemLine + "64, 48\n");
    for (uint32_t b : blocks) BASEMEM_Free(b);
}

TEST_F(Opm, NewRefusesSizesTheRecordCannotHold) {
    EXPECT_EQ(OPM_New(40000, 2, 1, map, 0), 0);
    EXPECT_EQ(OPM_New(-5, 10, 1, map, 0), 0);
    EXPECT_EQ(OPM_New(10, 10, 1, 0, 0), 0);  // no record: nothing to report into
    EXPECT_EQ(used_blocks(), 0);
    EXPECT_EQ(error_capture::take(),
              (std::vector<std::string>{kNoMemLine + "40000, 2\n", kNoMemLine + "-5, 10\n"}));
}

// ---- Documented clipping cases -------------------------------------------

TEST_F(Opm, SetPixelOnTheClipEdgeDrawsAndMarksNothing) {
    GuardedMap g(10, 6);
    rec(g.map)->flags &= ~OPM_FLAG_CHANGED;
    OPM_SetPixel(g.map, 10, 2, 9);
    OPM_SetPixel(g.map, 3, -1, 9);
    EXPECT_EQ(rec(g.map)->flags & OPM_FLAG_CHANGED, 0u);
    EXPECT_TRUE(g.matches_model());
    OPM_SetPixel(g.map, 9, 5, 9);
    EXPECT_EQ(g.pixel(9, 5), 9);
    EXPECT_NE(rec(g.map)->flags & OPM_FLAG_CHANGED, 0u);
}

TEST_F(Opm, HorLineCutOnTheLeft) {
    GuardedMap g(12, 3);
    rec(g.map)->flags &= ~OPM_FLAG_CHANGED;
    OPM_HorLine(g.map, -5, 1, 5, 7);  // ends just before column 0
    EXPECT_EQ(rec(g.map)->flags & OPM_FLAG_CHANGED, 0u);
    EXPECT_TRUE(g.matches_model());
    OPM_HorLine(g.map, -5, 1, 10, 7);
    for (int x = 0; x < 12; x++) EXPECT_EQ(g.pixel(x, 1), x < 5 ? 7 : 0) << x;
    EXPECT_NE(rec(g.map)->flags & OPM_FLAG_CHANGED, 0u);
}

TEST_F(Opm, BoxWithItsLeftPartOutsideTheClip) {
    GuardedMap g(10, 8);
    OPM_Box(g.map, -3, 2, 8, 4, 5);  // columns -3..4, rows 2..5
    std::vector<std::string> rows;
    for (int y = 0; y < 8; y++) {
        std::string r;
        for (int x = 0; x < 10; x++) r += g.pixel(x, y) ? '#' : '.';
        rows.push_back(r);
    }
    EXPECT_EQ(rows, (std::vector<std::string>{"..........", "..........", "#####.....",
                                              "....#.....", "....#.....", "#####.....",
                                              "..........", ".........."}));
}

TEST_F(Opm, CopyFromLeftOfTheSourceClip) {
    GuardedMap src(8, 2), dst(12, 2);
    for (int x = 0; x < 8; x++) src.set_pixel(x, 0, uint8_t(10 + x));
    OPM_CopyOPMOPM(src.map, dst.map, -3, 0, 6, 1, 2, 0);
    // Source columns 0..2 arrive at target columns 5..7.
    for (int x = 0; x < 12; x++) EXPECT_EQ(dst.pixel(x, 0), x >= 5 && x <= 7 ? 10 + x - 5 : 0) << x;
}

TEST_F(Opm, TransparentCopySkipsTheKeyColour) {
    GuardedMap src(4, 1), dst(4, 1);
    const uint8_t s[4] = {0, 3, 0, 255};
    for (int x = 0; x < 4; x++) {
        src.set_pixel(x, 0, s[x]);
        dst.set_pixel(x, 0, 9);
    }
    rec(src.map)->flags |= OPM_FLAG_TRANSPARENT;
    rec(src.map)->key_colour = 0x0100;  // only the low byte counts
    OPM_CopyOPMOPM(src.map, dst.map, 0, 0, 4, 1, 0, 0);
    const uint8_t want[4] = {9, 3, 9, 255};
    for (int x = 0; x < 4; x++) EXPECT_EQ(dst.pixel(x, 0), want[x]) << x;
}

// ---- Virtual maps ------------------------------------------------------------

struct VirtualCase {
    int clip_x, clip_y, clip_w, clip_h;  // of the base (a 40 by 30 map)
    int x, y, w, h;
    int x_off, y_off, vis_w, vis_h, col, row;  // expected
};

TEST_F(Opm, CreateVirtualPlacesTheWindow) {
    const VirtualCase cases[] = {
        {0, 0, 40, 30, 5, 6, 10, 8, 0, 0, 10, 8, 5, 6},          // inside
        {0, 0, 40, 30, -10, 0, 20, 5, -10, 0, 10, 5, 0, 0},      // left of the clip
        {0, 0, 40, 30, 35, 25, 10, 10, 0, 0, 5, 5, 35, 25},      // right and bottom cut
        {0, 0, 40, 30, 45, 3, 10, 10, 0, 0, 0, 10, 40, 3},       // wholly right: empty
        {0, 0, 40, 30, -30, -3, 10, 10, -30, -3, 0, 7, 0, 0},    // wholly left: empty
        {4, 2, 20, 10, 0, 0, 30, 30, -4, -2, 20, 10, 4, 2},      // larger than a small clip
        {4, 2, 20, 10, 10, 5, 5, 5, 0, 0, 5, 5, 10, 5},          // inside a small clip
    };
    for (const VirtualCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "at " << c.x << "," << c.y << " size " << c.w << "x" << c.h);
        GuardedMap base(40, 30);
        OPM* b = rec(base.map);
        b->clip_x = int16_t(c.clip_x);
        b->clip_y = int16_t(c.clip_y);
        b->clip_width = int16_t(c.clip_w);
        b->clip_height = int16_t(c.clip_h);
        OPM_CreateVirtualOPM(base.map, map, c.x, c.y, c.w, c.h);
        const OPM* v = rec(map);
        EXPECT_EQ(v->flags, OPM_FLAG_CHANGED | OPM_FLAG_VALID | OPM_FLAG_VIRTUAL);
        EXPECT_EQ(v->base, base.map);
        EXPECT_EQ(v->base_x, c.x);
        EXPECT_EQ(v->base_y, c.y);
        EXPECT_EQ(v->width, c.w);
        EXPECT_EQ(v->height, c.h);
        EXPECT_EQ(v->x_offset, c.x_off);
        EXPECT_EQ(v->y_offset, c.y_off);
        EXPECT_EQ(v->clip_x, 0);
        EXPECT_EQ(v->clip_y, 0);
        EXPECT_EQ(v->clip_width, c.vis_w);
        EXPECT_EQ(v->clip_height, c.vis_h);
        EXPECT_EQ(v->bytes_per_line, 40);
        EXPECT_EQ(uint32_t(v->data), base.pixels_addr() + uint32_t(c.col + c.row * 40));
    }
}

TEST_F(Opm, VirtualLeftOfTheBaseDrawsOntoTheBase) {
    GuardedMap base(30, 10);
    OPM_CreateVirtualOPM(base.map, map, -10, 0, 20, 5);
    EXPECT_EQ(rec(map)->x_offset, -10);
    EXPECT_EQ(uint32_t(rec(map)->data), base.pixels_addr());
    OPM_SetPixel(map, 10, 0, 4);
    EXPECT_EQ(base.pixel(0, 0), 4);
    OPM_SetPixel(map, 9, 0, 4);  // left of the base: not drawn
    base.model[opm_model::kGuard] = 4;
    EXPECT_TRUE(base.matches_model()) << base.first_difference();
}

TEST_F(Opm, VirtualRightOfTheBaseDrawsNothing) {
    GuardedMap base(30, 10);
    OPM_CreateVirtualOPM(base.map, map, 31, 2, 10, 5);
    EXPECT_EQ(rec(map)->clip_width, 0);
    OPM_FillBox(map, -50, -50, 200, 200, 1);
    OPM_SetPixel(map, 0, 0, 1);
    EXPECT_TRUE(base.matches_model()) << base.first_difference();
}

TEST_F(Opm, DelOfAVirtualMapFreesNothing) {
    ASSERT_EQ(OPM_New(16, 16, 1, other, 0), 1);
    OPM_CreateVirtualOPM(other, map, 2, 2, 4, 4);
    OPM_Del(map);
    EXPECT_EQ(rec(map)->flags, 0u);
    EXPECT_EQ(used_blocks(), 1);
    OPM_Del(other);
    EXPECT_EQ(used_blocks(), 0);
}

TEST_F(Opm, SetVirtualClipStart) {
    GuardedMap base(40, 30);
    struct Case {
        int x, y;
        int col, row;  // first visible base pixel: where the data address points
        int clip_w, clip_h;
    };
    // The window is 10 by 8 (created at 0, 0).
    const Case cases[] = {
        {5, 6, 5, 6, 10, 8},     // inside the base
        {-3, -2, 0, 0, 7, 6},    // negative start shrinks the window
        {35, 25, 35, 25, 5, 5},  // reaches the base's edge: the rest of the base
        {100000, 0, 100000, 0, 0, 8},  // far right of the base: empty, not a wrapped size
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
        OPM_CreateVirtualOPM(base.map, map, 0, 0, 10, 8);
        rec(map)->x_offset = 3;
        OPM_SetVirtualClipStart(map, c.x, c.y);
        const OPM* v = rec(map);
        // The clip rectangle is counted from the data address, as after
        // OPM_CreateVirtualOPM.
        EXPECT_EQ(v->clip_x, 0);
        EXPECT_EQ(v->clip_y, 0);
        EXPECT_EQ(v->clip_width, c.clip_w);
        EXPECT_EQ(v->clip_height, c.clip_h);
        EXPECT_EQ(v->x_offset, 3);
        EXPECT_EQ(uint32_t(v->data), base.pixels_addr() + uint32_t(c.col + c.row * 40));
    }
    // A plain map is left alone.
    const OPM before = *rec(base.map);
    OPM_SetVirtualClipStart(base.map, 5, 5);
    EXPECT_EQ(std::memcmp(&before, rec(base.map), sizeof(OPM)), 0);
}

// A window as the scroll buffer makes one for a wrapping view: created at a
// view position that lies outside the buffer, then placed on the buffer area
// it shows. Drawing into the window reaches exactly that area, and its point
// (0, 0) is the pixel at its data address.
TEST_F(Opm, PlacedVirtualMapDrawsOntoTheAreaItShows) {
    GuardedMap base(40, 30);
    OPM_CreateVirtualOPM(base.map, map, 60, 40, 10, 8);
    OPM_SetVirtualClipStart(map, 25, 12);
    EXPECT_EQ(uint32_t(rec(map)->data), base.pixels_addr() + 25 + 12 * 40);

    OPM_FillBox(map, -5, -5, 100, 100, 7);
    for (int y = 0; y < 30; y++)
        for (int x = 0; x < 40; x++) {
            const bool shown = x >= 25 && x < 35 && y >= 12 && y < 20;
            ASSERT_EQ(base.pixel(x, y), shown ? 7 : 0) << x << "," << y;
        }
    OPM_SetPixel(map, 0, 0, 9);
    EXPECT_EQ(base.pixel(25, 12), 9);
    OPM_SetPixel(map, 9, 7, 8);
    EXPECT_EQ(base.pixel(34, 19), 8);

    // As a copy source it gives the same pixels.
    GuardedMap out(10, 8);
    OPM_CopyOPMOPM(map, out.map, 0, 0, 10, 8, 0, 0);
    EXPECT_EQ(out.pixel(0, 0), 9);
    EXPECT_EQ(out.pixel(9, 7), 8);
    EXPECT_EQ(out.pixel(5, 5), 7);
}

TEST_F(Opm, PlacedVirtualMapNeverWritesOutsideItsBase) {
    GuardedMap base(40, 30);
    OPM_CreateVirtualOPM(base.map, map, 0, 0, 10, 8);
    OPM_SetVirtualClipStart(map, 35, 25);
    for (int y = -5; y < 40; y++) OPM_HorLine(map, -5, y, 60, 3);
    OPM_FillBox(map, -5, -5, 80, 80, 3);
    for (uint32_t i = 0; i < opm_model::kGuard; i++) {
        ASSERT_EQ(base.bytes()[i], opm_model::kGuardByte);
        ASSERT_EQ(base.bytes()[base.total - 1 - i], opm_model::kGuardByte);
    }
}

// ---- Records that must not be drawn through ------------------------------

TEST_F(Opm, UnsafeRecordsAreNotDrawnThrough) {
    GuardedMap g(16, 8);
    // No record at all.
    OPM_SetPixel(0, 1, 1, 1);
    OPM_FillBox(0, 0, 0, 4, 4, 1);
    OPM_CopyOPMOPM(g.map, 0, 0, 0, 4, 4, 0, 0);
    OPM_Del(0);
    // A virtual map whose base was deleted.
    OPM_CreateVirtualOPM(g.map, map, 0, 0, 8, 8);
    const OPM saved = *rec(g.map);
    OPM* b = rec(g.map);
    b->flags = 0;
    OPM_FillBox(map, 0, 0, 8, 8, 2);
    OPM_CopyOPMOPM(map, g.map, 0, 0, 8, 8, 0, 0);
    *b = saved;
    // Clip fields wider than the pixels.
    b->clip_width = 100;
    b->clip_height = 100;
    OPM_FillBox(g.map, 0, 0, 100, 100, 3);
    OPM_HorLine(g.map, 0, 7, 100, 3);
    OPM_VerLine(g.map, 15, 0, 100, 3);
    OPM_Box(g.map, 0, 0, 100, 100, 3);
    EXPECT_TRUE(g.matches_model()) << g.first_difference();
    *b = saved;
    // A deleted map.
    OPM_Del(g.map);
    OPM_SetPixel(g.map, 1, 1, 4);
    EXPECT_TRUE(g.matches_model()) << g.first_difference();
}

// ---- Reference model --------------------------------------------------------

// Thousands of seeded calls of every drawing function, on plain maps with
// random clip rectangles and origin offsets and on virtual maps, partly or
// wholly outside the clip (virtual maps also re-placed with
// OPM_SetVirtualClipStart); after each call both pixel memories (guards
// included) equal the model's and the changed bit is set exactly when
// something was drawn.
TEST_F(Opm, RandomCallsMatchTheModel) {
    std::mt19937 rng(1234);
    auto pick = [&](int lo, int hi) { return lo + int(rng() % uint32_t(hi - lo + 1)); };
    GuardedMap a(53, 37, &rng), b(41, 29, &rng);
    const uint32_t va = map, vb = other;

    auto randomise_plain = [&](GuardedMap& g) {
        OPM* m = rec(g.map);
        m->clip_x = int16_t(pick(0, g.width - 1));
        m->clip_width = int16_t(pick(0, g.width - m->clip_x));
        m->clip_y = int16_t(pick(0, g.height - 1));
        m->clip_height = int16_t(pick(0, g.height - m->clip_y));
        m->x_offset = int16_t(pick(-15, 15));
        m->y_offset = int16_t(pick(-15, 15));
    };

    for (int iter = 0; iter < 6000; iter++) {
        randomise_plain(a);
        randomise_plain(b);
        OPM_CreateVirtualOPM(a.map, va, pick(-20, 60), pick(-20, 45), pick(1, 40), pick(1, 30));
        OPM_CreateVirtualOPM(b.map, vb, pick(-20, 50), pick(-20, 35), pick(1, 40), pick(1, 30));
        // Some windows are re-placed as the scroll buffer places its views.
        if (rng() % 4 == 0) OPM_SetVirtualClipStart(va, pick(-20, 60), pick(-20, 45));
        if (rng() % 4 == 0) OPM_SetVirtualClipStart(vb, pick(-20, 50), pick(-20, 35));
        const bool use_virtual = rng() % 3 == 0;
        const uint32_t target = use_virtual ? va : a.map;
        rec(target)->flags &= ~OPM_FLAG_CHANGED;

        const int op = pick(0, 5);
        const int x = pick(-45, 75), y = pick(-45, 60);
        const int w = pick(1, 45), h = pick(1, 40);
        const uint8_t colour = uint8_t(pick(0, 255));
        bool drew = false;
        auto put = [&](int64_t px, int64_t py, uint8_t v) {
            if (uint8_t* p = a.model_at(target, px, py)) {
                *p = v;
                drew = true;
            }
        };
        SCOPED_TRACE(::testing::Message() << "iteration " << iter << " op " << op << " at " << x
                                          << "," << y << " size " << w << "x" << h);
        switch (op) {
            case 0:
                put(x, y, colour);
                OPM_SetPixel(target, x, y, colour);
                break;
            case 1:
                for (int i = 0; i < w; i++) put(x + i, y, colour);
                OPM_HorLine(target, x, y, w, colour);
                break;
            case 2:
                for (int j = 0; j < h; j++) put(x, y + j, colour);
                OPM_VerLine(target, x, y, h, colour);
                break;
            case 3:
                for (int j = 0; j < h; j++)
                    for (int i = 0; i < w; i++) put(x + i, y + j, colour);
                OPM_FillBox(target, x, y, w, h, colour);
                break;
            case 4:
                // The outline; the changed bit follows the whole rectangle.
                for (int j = 0; j < h; j++)
                    for (int i = 0; i < w; i++) {
                        const bool edge = i == 0 || j == 0 || i == w - 1 || j == h - 1;
                        if (edge)
                            put(x + i, y + j, colour);
                        else if (a.model_at(target, x + i, y + j))
                            drew = true;
                    }
                OPM_Box(target, x, y, w, h, colour);
                break;
            case 5: {
                const uint32_t source = rng() % 2 ? vb : b.map;
                OPM* s = rec(source);
                const bool transparent = rng() % 2;
                s->flags = transparent ? (s->flags | OPM_FLAG_TRANSPARENT)
                                       : (s->flags & ~OPM_FLAG_TRANSPARENT);
                s->key_colour = uint16_t(pick(0, 6));
                const int sx = pick(-45, 60), sy = pick(-45, 45);
                for (int j = 0; j < h; j++)
                    for (int i = 0; i < w; i++) {
                        const uint8_t* from = b.model_at(source, sx + i, sy + j);
                        uint8_t* to = a.model_at(target, x + i, y + j);
                        if (!from || !to) continue;
                        drew = true;
                        if (!transparent || *from != uint8_t(s->key_colour)) *to = *from;
                    }
                OPM_CopyOPMOPM(source, target, sx, sy, w, h, x, y);
                break;
            }
        }
        ASSERT_TRUE(a.matches_model()) << a.first_difference();
        ASSERT_TRUE(b.matches_model()) << b.first_difference();
        ASSERT_EQ((rec(target)->flags & OPM_FLAG_CHANGED) != 0, drew);
    }
}

}  // namespace
