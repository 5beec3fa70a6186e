// Scroll buffers: after hundreds of seeded random scrolls the copied view and
// the view maps equal a direct rendering of the world; the redraw
// cases call the draw-tile callback for exactly the tiles that came in; world
// positions, masked puts and a create whose memory cannot be had.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <tuple>
#include <vector>

#include "data_fixture.h"
#include "platform/routines.h"
#include "src/gfx_put.h"
#include "src/scroll.h"
#include "zk/opm_model.h"

namespace {

// Pixel (i, j) of world tile (c, r): depends on all four, so a stale or
// misplaced tile shows.
uint8_t world_pixel(uint32_t c, uint32_t r, int i, int j) {
    return uint8_t((c * 37 + r * 101 + uint32_t(i) * 7 + uint32_t(j) * 13) % 251 + 1);
}

struct Call {
    uint32_t bx, by, c, r;
    bool operator<(const Call& o) const {
        return std::tie(bx, by, c, r) < std::tie(o.bx, o.by, o.c, o.r);
    }
};
std::vector<Call> g_calls;
uint8_t g_tile[64 * 64];

// The draw-tile callback: puts the world tile with GFX_PutBlock, as the
// automap's does.
void draw_tile(uint32_t scroll, uint32_t bx, uint32_t by, uint32_t c, uint32_t r) {
    const ScrollBuffer* sb = Game_ToHostAs<ScrollBuffer>(scroll);
    g_calls.push_back({bx, by, c, r});
    for (int j = 0; j < sb->tile_height; j++)
        for (int i = 0; i < sb->tile_width; i++) g_tile[j * sb->tile_width + i] = world_pixel(c, r, i, j);
    GFX_PutBlock(scroll + offsetof(ScrollBuffer, buffer_map), int32_t(bx), int32_t(by), sb->tile_width,
                 sb->tile_height, Game_ToGame(g_tile));
}

class Scroll : public data_test::DataDir {
protected:
    void SetUp() override {
        DataDir::SetUp();
        sb_ = ScrollBuffer{};
        g_calls.clear();
    }
    void TearDown() override {
        SCROLL_Destroy(addr());
        DataDir::TearDown();
    }

    void setup(int tw, int th, int vw, int vh, uint32_t ww, uint32_t wh) {
        sb_ = ScrollBuffer{};
        sb_.draw_tile = Game_RoutineId(&draw_tile);
        sb_.tile_width = uint16_t(tw);
        sb_.tile_height = uint16_t(th);
        sb_.view_width = uint16_t(vw);
        sb_.view_height = uint16_t(vh);
        sb_.world_width = ww;
        sb_.world_height = wh;
    }
    uint32_t addr() { return Game_ToGame(&sb_); }

    // The view copied into a map at (3, 2) equals the world under the view.
    void expect_view_matches(const char* when) {
        opm_model::GuardedMap target(sb_.view_width + 5, sb_.view_height + 4);
        SCROLL_CopyView(addr(), target.map, 3, 2);
        EXPECT_TRUE(opm_model::rec(target.map)->flags & OPM_FLAG_CHANGED);
        for (int y = 0; y < sb_.view_height; y++)
            for (int x = 0; x < sb_.view_width; x++)
                *target.model_at(target.map, 3 + x, 2 + y) = world_at(sb_.view_x + x, sb_.view_y + y);
        ASSERT_TRUE(target.matches_model()) << when << ": " << target.first_difference();
    }

    // The view maps cover the view exactly and show the world.
    void expect_view_maps_match(const char* when) {
        SCROLL_SetViewOPMs(addr(), 0, 0);
        int64_t area = 0;
        for (int k = 0; k < SCROLL_view_map_count; k++) {
            const OPM& p = sb_.view_maps[k];
            area += int64_t(p.clip_width) * p.clip_height;
            const uint8_t* data = Game_ToHostAs<uint8_t>(p.data);
            for (int j = 0; j < p.clip_height; j++)
                for (int i = 0; i < p.clip_width; i++)
                    ASSERT_EQ(data[i + j * p.bytes_per_line], world_at(sb_.view_x + p.base_x + i, sb_.view_y + p.base_y + j))
                        << when << ": view map " << k << " (" << i << ", " << j << ")";
        }
        EXPECT_EQ(area, int64_t(sb_.view_width) * sb_.view_height) << when;
    }

    uint8_t world_at(int64_t x, int64_t y) const {
        return world_pixel(uint32_t(x / sb_.tile_width), uint32_t(y / sb_.tile_height), int(x % sb_.tile_width),
                           int(y % sb_.tile_height));
    }

    std::set<Call> calls() const { return {g_calls.begin(), g_calls.end()}; }

    static inline ScrollBuffer sb_;
};

struct RandomCase {
    const char* name;
    int tw, th, vw, vh;
    uint32_t ww, wh;
};

class ScrollRandom : public Scroll, public ::testing::WithParamInterface<RandomCase> {};

TEST_P(ScrollRandom, ViewEqualsTheWorldAfterSeededScrolls) {
    const RandomCase& c = GetParam();
    setup(c.tw, c.th, c.vw, c.vh, c.ww, c.wh);
    std::mt19937 rng(4242);
    SCROLL_Create(addr(), int32_t(rng() % c.ww), int32_t(rng() % c.wh));
    expect_view_matches("after create");
    const int64_t max_x = int64_t(c.ww) - c.vw, max_y = int64_t(c.wh) - c.vh;
    for (int step = 0; step < 400; step++) {
        int32_t x = sb_.view_x, y = sb_.view_y;
        switch (rng() % 6) {
            case 0: x += int32_t(rng() % 9) - 4; break;                 // a few pixels sideways
            case 1: y += int32_t(rng() % 9) - 4; break;
            case 2:                                                     // both, up to two tiles
                x += int32_t(rng() % (4 * c.tw + 1)) - 2 * c.tw;
                y += int32_t(rng() % (4 * c.th + 1)) - 2 * c.th;
                break;
            case 3: x = int32_t(rng() % (max_x + 1)); y = int32_t(rng() % (max_y + 1)); break;  // a jump
            case 4: x -= int32_t(rng() % 40); y += int32_t(rng() % 40); break;
            default: x = int32_t(rng() % 3) ? -5 : int32_t(max_x + 7); break;  // beyond the world
        }
        g_calls.clear();
        SCROLL_ScrollTo(addr(), x, y);
        ASSERT_EQ(+sb_.view_x, std::clamp<int64_t>(x, 0, max_x));
        ASSERT_EQ(+sb_.view_y, std::clamp<int64_t>(y, 0, max_y));
        // Only a jump by a whole buffer redraws everything.
        if (std::abs(sb_.tile_move_x) < sb_.columns && std::abs(sb_.tile_move_y) < sb_.rows) {
            EXPECT_LE(g_calls.size(), size_t(std::abs(sb_.tile_move_x)) * sb_.rows +
                                          size_t(std::abs(sb_.tile_move_y)) * sb_.columns);
        }
        const std::string when = "step " + std::to_string(step);
        expect_view_matches(when.c_str());
        if (step % 7 == 0) expect_view_maps_match(when.c_str());
        if (HasFatalFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, ScrollRandom,
                         ::testing::Values(RandomCase{"MapSquares", 16, 16, 320, 192, 1600, 960},
                                           RandomCase{"Automap", 8, 8, 100, 60, 400, 320},
                                           RandomCase{"OddSizes", 5, 3, 37, 23, 200, 99},
                                           RandomCase{"ViewOfWholeTiles", 10, 10, 40, 30, 300, 200},
                                           // Worlds that end in part tiles; the last as the 2D map
                                           // view gives a map smaller than the view.
                                           RandomCase{"PartTiles", 16, 16, 360, 192, 1000, 500},
                                           RandomCase{"WorldOfTheView", 16, 16, 360, 197, 360, 197}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Scroll, CreateSizesAndLimits) {
    setup(16, 16, 320, 192, 1600, 960);
    SCROLL_Create(addr(), 5000, 17);
    EXPECT_EQ(+sb_.columns, 21);
    EXPECT_EQ(+sb_.rows, 13);
    EXPECT_EQ(+sb_.buffer_map.width, 336);
    EXPECT_EQ(+sb_.buffer_map.height, 208);
    EXPECT_EQ(MEM_GetBlockSize(sb_.handle), 69888u);
    EXPECT_EQ(+sb_.view_x, 1280);
    EXPECT_EQ(+sb_.view_y, 17);
    EXPECT_EQ(g_calls.size(), 20u * 13u);  // the 21st column lies beyond the world
    SCROLL_Destroy(addr());
    EXPECT_EQ(+sb_.handle, 0u);
    SCROLL_Create(addr(), -1, -1);
    EXPECT_EQ(+sb_.view_x, 1280);
    EXPECT_EQ(+sb_.view_y, 768);
    expect_view_matches("at the far corner");
}

// 320 x 192 view, 16-pixel tiles, a 1600 x 960 world: 21 columns, 13 rows.
TEST_F(Scroll, MovesDrawExactlyTheTilesThatCameIn) {
    struct Case {
        const char* name;
        int32_t x0, y0, x1, y1;
        int c0, nc, r0, nr;     // the tiles drawn, relative to the new first tile
        int c1, nc1, r1, nr1;   // and a second rectangle (nc1 = 0: none)
        int offset_x, move_x, move_y;
    };
    const Case cases[] = {
        {"right 1 from offset 15", 15, 0, 16, 0, 20, 1, 0, 13, 0, 0, 0, 0, 0, 1, 0},
        {"left 1 from offset 1", 33, 0, 32, 0, 0, 1, 0, 13, 0, 0, 0, 0, 0, -1, 0},
        {"left 1 from offset 5", 37, 0, 36, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0},
        {"3 right and 20 down", 0, 0, 3, 20, 0, 21, 12, 1, 0, 0, 0, 0, 3, 0, 1},
        {"up and left", 100, 100, 90, 70, 0, 21, 0, 2, 0, 1, 2, 11, 10, -1, -2},
        {"down and right", 100, 100, 140, 130, 0, 21, 11, 2, 19, 2, 0, 11, 12, 2, 2},
        {"nothing changes", 100, 100, 100, 100, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setup(16, 16, 320, 192, 1600, 960);
        SCROLL_Create(addr(), c.x0, c.y0);
        g_calls.clear();
        SCROLL_ScrollTo(addr(), c.x1, c.y1);
        EXPECT_EQ(+sb_.tile_offset_x, c.offset_x);
        EXPECT_EQ(+sb_.tile_move_x, c.move_x);
        EXPECT_EQ(+sb_.tile_move_y, c.move_y);
        std::set<std::pair<uint32_t, uint32_t>> want, got;
        const int fc = c.x1 / 16, fr = c.y1 / 16;
        for (int j = 0; j < c.nr; j++)
            for (int i = 0; i < c.nc; i++) want.insert({uint32_t(fc + c.c0 + i), uint32_t(fr + c.r0 + j)});
        for (int j = 0; j < c.nr1; j++)
            for (int i = 0; i < c.nc1; i++) want.insert({uint32_t(fc + c.c1 + i), uint32_t(fr + c.r1 + j)});
        for (const Call& k : g_calls) got.insert({k.c, k.r});
        EXPECT_EQ(got, want);
        EXPECT_EQ(g_calls.size(), want.size());
        expect_view_matches(c.name);
        SCROLL_Destroy(addr());
    }
}

TEST_F(Scroll, JumpOfAWholeBufferRedrawsEverything) {
    setup(16, 16, 320, 192, 1600, 960);
    SCROLL_Create(addr(), 7, 9);
    SCROLL_ScrollTo(addr(), 20, 40);  // the origin is no longer the tile offset
    g_calls.clear();
    SCROLL_ScrollTo(addr(), 20 + 21 * 16 + 5, 40);
    EXPECT_EQ(g_calls.size(), 21u * 13u);
    EXPECT_EQ(+sb_.origin_x, +sb_.tile_offset_x);
    EXPECT_EQ(+sb_.origin_y, +sb_.tile_offset_y);
    expect_view_matches("after the jump");
}

// A world 100 x 50 pixels with 16-pixel tiles ends in part tiles: 7 tile
// columns and 4 rows reach into it, the part ones drawn as well (the view at
// the far corner shows them), none beyond.
TEST_F(Scroll, PartTilesAtTheWorldsEdgeAreDrawnAndNothingBeyond) {
    setup(16, 16, 64, 32, 100, 50);
    SCROLL_Create(addr(), 40, 20);
    expect_view_matches("after create");
    for (int x : {0, 36, 10, 36}) {
        SCROLL_ScrollTo(addr(), x, x / 2);
        expect_view_matches("after a scroll");
    }
    EXPECT_EQ(+sb_.view_x, 36);
    EXPECT_EQ(+sb_.view_y, 18);
    uint32_t last_column = 0, last_row = 0;
    for (const Call& k : g_calls) {
        last_column = std::max(last_column, k.c);
        last_row = std::max(last_row, k.r);
    }
    EXPECT_EQ(last_column, 6u);
    EXPECT_EQ(last_row, 3u);
}

TEST_F(Scroll, WorldToBuffer) {
    setup(16, 16, 320, 192, 1600, 960);
    SCROLL_Create(addr(), 100, 100);
    SCROLL_ScrollTo(addr(), 200, 130);
    static int32_t x, y;
    x = sb_.view_x - 16;
    y = sb_.view_y;
    SCROLL_WorldToBuffer(addr(), Game_ToGame(&x), Game_ToGame(&y));
    EXPECT_EQ(x, -32768);
    EXPECT_EQ(y, -32768);
    x = sb_.view_x - 15;
    y = sb_.view_y + 5;
    SCROLL_WorldToBuffer(addr(), Game_ToGame(&x), Game_ToGame(&y));
    EXPECT_EQ(x, +sb_.origin_x - 15);
    EXPECT_EQ(y, (sb_.origin_y + 5) % 208);
    // Inside the view, the buffer position holds that world pixel.
    x = sb_.view_x + 301;
    y = sb_.view_y + 190;
    const int32_t wx = x, wy = y;
    SCROLL_WorldToBuffer(addr(), Game_ToGame(&x), Game_ToGame(&y));
    const uint8_t* data = Game_ToHostAs<uint8_t>(sb_.buffer_map.data);
    EXPECT_EQ(data[x + y * 336], world_at(wx, wy));
}

// A block put at a world position shows in the view at that place, for every
// way the view can lie wrapped in the buffer.
TEST_F(Scroll, MaskedPutShowsAtItsWorldPosition) {
    setup(8, 8, 40, 24, 400, 400);
    static uint8_t block[6 * 5];
    for (int i = 0; i < 30; i++) block[i] = uint8_t(i % 4 ? 250 : 0);
    SCROLL_Create(addr(), 0, 0);
    std::mt19937 rng(5);
    std::set<std::pair<bool, bool>> wraps;
    for (int step = 0; step < 150; step++) {
        SCROLL_ScrollTo(addr(), sb_.view_x + int32_t(rng() % 21) - 8, sb_.view_y + int32_t(rng() % 21) - 8);
        wraps.insert({sb_.origin_x >= 8, sb_.origin_y >= 8});
        const int32_t bx = sb_.view_x - 5 + int32_t(rng() % 50), by = sb_.view_y - 4 + int32_t(rng() % 32);
        SCROLL_PutMaskedBlock(addr(), bx, by, 6, 5, Game_ToGame(block));
        EXPECT_EQ(+sb_.buffer_map.clip_x, 0);
        EXPECT_EQ(+sb_.buffer_map.clip_width, 48);
        EXPECT_EQ(+sb_.buffer_map.clip_height, 32);
        opm_model::GuardedMap target(40, 24);
        SCROLL_CopyView(addr(), target.map, 0, 0);
        for (int y = 0; y < 24; y++)
            for (int x = 0; x < 40; x++) {
                const int i = sb_.view_x + x - bx, j = sb_.view_y + y - by;
                const bool on = i >= 0 && i < 6 && j >= 0 && j < 5 && block[j * 6 + i];
                *target.model_at(target.map, x, y) = on ? 250 : world_at(sb_.view_x + x, sb_.view_y + y);
            }
        ASSERT_TRUE(target.matches_model()) << "step " << step << ": " << target.first_difference();
        // Tiles repainted in place: the origin stays where the scrolls put it.
        SCROLL_DrawTileRect(addr(), 0, 0, sb_.columns, sb_.rows);
    }
    EXPECT_EQ(wraps.size(), 4u);

    // A block wholly left of the view draws nothing.
    const std::vector<uint8_t> before(Game_ToHostAs<uint8_t>(sb_.buffer_map.data),
                                      Game_ToHostAs<uint8_t>(sb_.buffer_map.data) + 48 * 32);
    SCROLL_PutMaskedBlock(addr(), sb_.view_x - 6, sb_.view_y, 6, 5, Game_ToGame(block));
    EXPECT_TRUE(std::equal(before.begin(), before.end(), Game_ToHostAs<uint8_t>(sb_.buffer_map.data)));
    EXPECT_EQ(+sb_.buffer_map.clip_width, 48);
}

// A buffer whose pixel memory cannot be had has no map at all: nothing is
// drawn, copied or made, and no memory of another kind is taken instead.
TEST_F(Scroll, FailedCreateLeavesNoBuffer) {
    setup(16, 16, 320, 192, 1600, 960);
    SCROLL_Create(addr(), 0, 0);
    SCROLL_SetViewOPMs(addr(), 0, 0);
    SCROLL_Destroy(addr());
    setup(16, 16, 2000, 1000, 4000, 4000);  // more than the memory manager's area
    g_calls.clear();
    SCROLL_Create(addr(), 0, 0);
    ERROR_ClearStack();
    EXPECT_EQ(+sb_.handle, 0u);
    EXPECT_EQ(+sb_.buffer_map.flags & OPM_FLAG_VALID, 0u);
    EXPECT_TRUE(g_calls.empty());
    SCROLL_ScrollTo(addr(), 500, 500);
    SCROLL_SetViewOPMs(addr(), 0, 0);
    EXPECT_EQ(SCROLL_view_map_count, 0);
    opm_model::GuardedMap target(20, 20);
    SCROLL_CopyView(addr(), target.map, 0, 0);
    EXPECT_TRUE(target.matches_model());
    EXPECT_TRUE(g_calls.empty());
}

}  // namespace
