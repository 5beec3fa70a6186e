// Zoomed sprite blitter: the sampling of the documented step values, clipping
// and its start fractions, the draw modes, and guarded target memory.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "platform/gamemem.h"
#include "zk/opm.h"
#include "zk/zoom.h"

namespace {

// Draws small sprites through the zoomed blitter into a target filled with a known background,
// then reads the target back to learn which source column or row reached each pixel. The usual
// order is make_target, make_sprite, an optional narrower clip, draw, then row_samples or
// column_samples. The clip bounds belong to the blitter and persist between calls, so make_target
// resets them to the whole target. Sprite pixels hold their column or row plus one, which keeps 0
// free for transparency and lets a sample be decoded by subtracting one. TearDown checks the guard
// bands on both sides of the target before freeing it.
constexpr int kGuard = 32;
constexpr uint8_t kGuardByte = 0xAB;
// Must differ from any value a sprite holds, since a pixel equal to it counts as not drawn. Pixels
// are 1 + column or row, so a sprite made by make_sprite has to stay below 192 columns or rows.
constexpr uint8_t kBackground = 0xC0;

// A target of w by h pixels with guard bands, and a sprite whose pixel (c, r)
// holds a value that names its column or row.
class Zoom : public ::testing::Test {
protected:
    // Overwrites the target pointer without freeing an earlier buffer, so a test that needs a
    // second target calls TearDown first. The clip bounds are inclusive, hence w - 1 and h - 1; a
    // test that wants a narrower clip must set it after this call.
    void make_target(int w, int h) {
        tw = w;
        th = h;
        const size_t n = size_t(w * h + 2 * kGuard);
        target = static_cast<uint8_t*>(x86_malloc(n));
        std::memset(target, kGuardByte, n);
        std::memset(target + kGuard, kBackground, size_t(w * h));
        GFX_SetZoomClip(0, 0, w - 1, h - 1);
    }
    void make_sprite(int w, int h, bool by_row = false) {
        sw = w;
        sh = h;
        sprite = static_cast<uint8_t*>(x86_malloc(size_t(w * h)));
        for (int r = 0; r < h; r++)
            for (int c = 0; c < w; c++) sprite[r * w + c] = uint8_t(1 + (by_row ? r : c));
    }
    // Also called by hand inside loops, to check the guards and release the buffers for one size.
    // The null check lets it run when no target was made or the pointers were cleared.
    void TearDown() override {
        if (target) {
            for (int i = 0; i < kGuard; i++) {
                EXPECT_EQ(target[i], kGuardByte);
                EXPECT_EQ(target[kGuard + tw * th + i], kGuardByte);
            }
        }
        x86_free(target);
        x86_free(sprite);
    }
    void draw(int x, int y, int dw, int dh, uint32_t colour = 0xFFFFFFFFu, int mode = 0) {
        // The sprite's rows are packed without padding, so sw is passed both as its row stride and
        // as its width.
        GFX_DrawZoomedSprite(x, y, Game_ToGame(target + kGuard), Game_ToGame(sprite), sw, sw, sh,
                             tw, dw, dh, colour, mode);
    }
    uint8_t at(int x, int y) const { return target[kGuard + x + y * tw]; }
    // Source columns (or rows) sampled along a target row (or column); -1
    // where nothing was drawn.
    std::vector<int> row_samples(int y, int from, int n) const {
        std::vector<int> v;
        for (int x = from; x < from + n; x++) v.push_back(at(x, y) == kBackground ? -1 : at(x, y) - 1);
        return v;
    }
    std::vector<int> column_samples(int x, int from, int n) const {
        std::vector<int> v;
        for (int y = from; y < from + n; y++) v.push_back(at(x, y) == kBackground ? -1 : at(x, y) - 1);
        return v;
    }

    uint8_t* target = nullptr;
    uint8_t* sprite = nullptr;
    int tw = 0, th = 0, sw = 0, sh = 0;
};

std::vector<int> iota(int n, int from = 0) {
    std::vector<int> v;
    for (int i = 0; i < n; i++) v.push_back(from + i);
    return v;
}

TEST_F(Zoom, SameSizeSamplesEveryColumnOnce) {
    make_target(40, 2);
    make_sprite(32, 1);
    draw(0, 0, 32, 1);
    EXPECT_EQ(row_samples(0, 0, 32), iota(32));
    // The first pixel past the 32 drawn ones must be untouched.
    EXPECT_EQ(at(32, 0), kBackground);
}

TEST_F(Zoom, DoubleWidthSamplesEachColumnTwice) {
    make_target(40, 1);
    make_sprite(16, 1);
    draw(0, 0, 32, 1);
    std::vector<int> want;
    for (int c = 0; c < 16; c++) want.insert(want.end(), {c, c});
    EXPECT_EQ(row_samples(0, 0, 32), want);
}

TEST_F(Zoom, HalfWidthNeverShowsColumnZero) {
    make_target(20, 1);
    make_sprite(32, 1);
    draw(0, 0, 16, 1);
    // Consecutive samples differ by 2 except from 15 to 16, so a step of exactly 2 would fail
    // here.
    EXPECT_EQ(row_samples(0, 0, 16),
              (std::vector<int>{1, 3, 5, 7, 9, 11, 13, 15, 16, 18, 20, 22, 24, 26, 28, 30}));
}

TEST_F(Zoom, RowsFollowTheSameRule) {
    make_target(1, 40);
    make_sprite(1, 32, true);
    draw(0, 0, 1, 16);
    // The vertical start is 0, not the fraction the columns start with; with
    // these sizes the rows still come out as the columns do.
    EXPECT_EQ(column_samples(0, 0, 16),
              (std::vector<int>{1, 3, 5, 7, 9, 11, 13, 15, 16, 18, 20, 22, 24, 26, 28, 30}));
}

// A sprite cut on the left (top) shows the same source columns (rows) as the
// unclipped drawing, within one pixel.
TEST_F(Zoom, ClippedHalfMatchesTheUnclippedDrawing) {
    // The sprite is 24 pixels long, so 17 shrinks it and the other sizes enlarge it. Odd 17 also
    // tests the rounding: 17 / 2 puts the clip at 8, leaving pixels 0 to 7 empty and 8 to 16
    // drawn.
    for (int size : {17, 32, 50, 64}) {
        SCOPED_TRACE(size);
        make_target(80, 1);
        make_sprite(24, 1);
        draw(0, 0, size, 1);
        const std::vector<int> full = row_samples(0, 0, size);
        // Erases the full drawing, or its pixels left of the clip would be read as drawn by the
        // second call. The count is the target's w * h.
        std::memset(target + kGuard, kBackground, 80);
        GFX_SetZoomClip(size / 2, 0, 79, 0);
        draw(0, 0, size, 1);
        const std::vector<int> half = row_samples(0, 0, size);
        for (int x = 0; x < size; x++) {
            if (x < size / 2) {
                EXPECT_EQ(half[size_t(x)], -1) << x;
            } else {
                EXPECT_NEAR(half[size_t(x)], full[size_t(x)], 1) << x;
            }
        }
        TearDown();
        target = sprite = nullptr;

        make_target(1, 80);
        make_sprite(1, 24, true);
        draw(0, 0, 1, size);
        const std::vector<int> full_rows = column_samples(0, 0, size);
        std::memset(target + kGuard, kBackground, 80);
        GFX_SetZoomClip(0, size / 2, 0, 79);
        draw(0, 0, 1, size);
        const std::vector<int> half_rows = column_samples(0, 0, size);
        for (int y = size / 2; y < size; y++) EXPECT_NEAR(half_rows[size_t(y)], full_rows[size_t(y)], 1) << y;
        TearDown();
        // After the last size the framework calls TearDown once more; with null pointers it
        // neither reads nor frees the released buffers again.
        target = sprite = nullptr;
    }
}

TEST_F(Zoom, RightAndBottomCutsKeepTheSamplesOfTheVisiblePart) {
    make_target(30, 30);
    make_sprite(20, 1);
    draw(2, 3, 25, 1);
    // The row comes first here, unlike in draw: row 3, 25 pixels from x = 2.
    const std::vector<int> full = row_samples(3, 2, 25);
    std::memset(target + kGuard, kBackground, 900);
    GFX_SetZoomClip(0, 0, 14, 29);
    draw(2, 3, 25, 1);
    const std::vector<int> cut = row_samples(3, 2, 25);
    for (int i = 0; i < 25; i++) {
        // Sample i lies at x = 2 + i, so i = 12 is the last visible one, at the inclusive bound
        // 14.
        if (2 + i > 14) {
            EXPECT_EQ(cut[size_t(i)], -1) << i;
        } else {
            EXPECT_NEAR(cut[size_t(i)], full[size_t(i)], 1) << i;
        }
    }
}

TEST_F(Zoom, SpritesOutsideTheBoundsDrawNothing) {
    make_target(20, 20);
    make_sprite(8, 8);
    GFX_SetZoomClip(5, 5, 14, 14);
    draw(-20, 6, 10, 10);
    // Starts at x = 15, one past the inclusive right bound 14; the draw at y = 15 does the same at
    // the bottom.
    draw(15, 6, 10, 10);
    draw(6, -20, 10, 10);
    draw(6, 15, 10, 10);
    // Covers -3 to 4 on both axes, one short of the bound 5.
    draw(-3, -3, 8, 8);  // ends exactly at the left and top bounds
    for (int i = 0; i < 400; i++) EXPECT_EQ(target[kGuard + i], kBackground) << i;
}

TEST_F(Zoom, DrawModes) {
    make_target(8, 1);
    make_sprite(8, 1);
    sprite[2] = 0;  // transparent in every mode
    std::vector<uint8_t> before(8);
    for (int i = 0; i < 8; i++) before[size_t(i)] = uint8_t(40 + i);
    uint8_t* table = static_cast<uint8_t*>(x86_malloc(65536));
    for (int i = 0; i < 65536; i++) table[i] = uint8_t(i * 7 + 3);
    const uint32_t tab = Game_ToGame(table);

    struct Case {
        int mode;
        uint32_t colour;
    };
    // Colour 0x1FF in mode 1 must be cut to its low byte, 0xFF. Mode 7 is expected to copy the
    // sprite as mode 0 does.
    for (Case c : {Case{0, 0xFFFFFFFFu}, Case{1, 0x1FF}, Case{2, tab}, Case{3, tab}, Case{4, tab},
                   Case{7, tab}}) {
        SCOPED_TRACE(c.mode);
        std::memcpy(target + kGuard, before.data(), 8);
        draw(0, 0, 8, 1, c.colour, c.mode);
        for (int i = 0; i < 8; i++) {
            const uint8_t s = sprite[i], t = before[size_t(i)];
            uint8_t want = t;
            if (s) {
                switch (c.mode) {
                    case 1: want = 0xFF; break;
                    // Mode 2 looks up the target's old pixel and ignores the sprite's value: 40
                    // gives 40 * 7 + 3 = 283, stored as 27. Mode 3 looks up the sprite's pixel
                    // instead, so 1 gives 10.
                    case 2: want = table[t]; break;
                    case 3: want = table[s]; break;
                    case 4: want = table[t * 256 + s]; break;
                    default: want = s; break;
                }
            }
            EXPECT_EQ(at(i, 0), want) << i;
        }
    }
    // A table that does not lie in the game memory draws nothing.
    std::memcpy(target + kGuard, before.data(), 8);
    draw(0, 0, 8, 1, 0, 2);
    draw(0, 0, 8, 1, 0x7FFFFF00u, 4);
    EXPECT_EQ(std::memcmp(target + kGuard, before.data(), 8), 0);
    x86_free(table);
}

TEST_F(Zoom, ClipFromAPixelMap) {
    uint8_t rec[sizeof(OPM)] = {};
    OPM* m = reinterpret_cast<OPM*>(rec);
    m->clip_x = 3;
    m->clip_y = 4;
    m->clip_width = 10;
    m->clip_height = 20;
    GFX_SetZoomClipFromOPM(Game_ToGame(rec));
    EXPECT_EQ(GFX_ZoomClipLeft, 3);
    EXPECT_EQ(GFX_ZoomClipTop, 4);
    // Left plus width minus one, as the bounds are inclusive: 3 + 10 - 1 = 12, and 4 + 20 - 1 = 23
    // for the bottom.
    EXPECT_EQ(GFX_ZoomClipRight, 12);
    EXPECT_EQ(GFX_ZoomClipBottom, 23);
}

// Random sizes, positions and bounds: nothing is written outside the bounds
// or the target, every sample lies inside the sprite, and the samples never
// run backwards.
TEST_F(Zoom, RandomDrawsStayInsideBoundsAndSprite) {
    // The fixed seed repeats the same draws on each run, so a reported iteration number can be
    // reproduced.
    std::mt19937 rng(99);
    make_target(64, 48);
    // Allocated once at the largest size; each iteration sets sw and sh directly and repacks the
    // pixels at the new width.
    sprite = static_cast<uint8_t*>(x86_malloc(40 * 40));
    for (int iter = 0; iter < 3000; iter++) {
        sw = 1 + int(rng() % 40);
        sh = 1 + int(rng() % 40);
        for (int r = 0; r < sh; r++)
            for (int c = 0; c < sw; c++) sprite[r * sw + c] = uint8_t(1 + c);
        std::memset(target + kGuard, kBackground, 64 * 48);
        const int l = int(rng() % 64), t = int(rng() % 48);
        // As l is at most 63 and t at most 47, neither modulus can be zero, and the bounds stay
        // within the target with at least one pixel visible.
        const int r = l + int(rng() % uint32_t(64 - l)), b = t + int(rng() % uint32_t(48 - t));
        GFX_SetZoomClip(l, t, r, b);
        // x runs from -40 to 79 and y from -30 to 69, so draws also fall partly or wholly off the
        // target.
        const int x = int(rng() % 120) - 40, y = int(rng() % 100) - 30;
        const int dw = 1 + int(rng() % 90), dh = 1 + int(rng() % 70);
        draw(x, y, dw, dh);
        for (int py = 0; py < 48; py++) {
            int last = -1;
            for (int px = 0; px < 64; px++) {
                const uint8_t v = at(px, py);
                if (v == kBackground) continue;
                ASSERT_TRUE(px >= l && px <= r && py >= t && py <= b && px >= x && px < x + dw &&
                            py >= y && py < y + dh)
                    << "iteration " << iter << " pixel " << px << "," << py;
                // Equal neighbours are allowed, because an enlarged sprite repeats columns.
                ASSERT_GE(v - 1, last) << "iteration " << iter;
                ASSERT_LT(v - 1, sw);
                last = v - 1;
            }
        }
    }
}

}  // namespace
