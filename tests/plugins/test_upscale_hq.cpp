// upscale-hq: the plug-in entry and table, band limits, and hq2x/3x/4x
// against ffmpeg's hqx filter on crafted and random pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "hq_fixture.h"
#include "hqx_probe_colours.h"
#include "support/build_paths.h"

using namespace hq_test;

namespace {

TEST(UpscaleHq, EntryFillsTheTableAndRefusesNull) {
    // RTLD_NOW resolves the function symbols at load, so a plug-in that lacks one fails here with
    // dlerror's text and not at a later call.
    void* h = dlopen(kx_build::path("/upscale-hq.so").c_str(), RTLD_NOW);
    ASSERT_NE(h, nullptr) << dlerror();
    auto init = reinterpret_cast<initialize_scaler_plugin_type>(dlsym(h, SCALER_PLUGIN_ENTRY));
    ASSERT_NE(init, nullptr);
    // PatternRowOfConvertedRows finds this routine by the same name, so it has to stay exported
    // beside the entry.
    EXPECT_NE(dlsym(h, "calculate_pattern"), nullptr);
    EXPECT_EQ(init(nullptr), -2);
    scaler_plugin_functions f{};
    ASSERT_EQ(init(&f), 0);
    ASSERT_TRUE(f.scale && f.get_maximum_scale_factor && f.shutdown_plugin);
    EXPECT_EQ(f.get_maximum_scale_factor(), 4);
    // The table's pointers lead into the library, so shutdown must be called before dlclose and
    // none of them used after it.
    f.shutdown_plugin();
    dlclose(h);
}

// Factors outside 1..4, empty bands and empty widths write nothing; a band
// beyond the picture is limited to it; factor 1 copies the band's rows.
TEST(UpscaleHq, BandLimitsAndFactors) {
    ASSERT_NE(plugin().scale, nullptr);
    std::mt19937 rng(7);
    const int w = 13, h = 9;
    const Picture src = random_picture(rng, {0x102030, 0xF0E0D0, 0x808080}, w, h, true);
    for (int n : {0, 5, -1}) {
        // 36 words per source pixel leave room for what factor 5 would write (25 per pixel), so a
        // wrong write shows as a changed fill word and not as an overrun.
        Picture out(size_t(w) * h * 36, 0x5A5A5A5A);
        plugin().scale(n, src.data(), out.data(), w, h, 0, h);
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint32_t v) { return v == 0x5A5A5A5A; })) << n;
    }
    // With h = 9 these are a band of no rows, a reversed one, one that starts just past the last
    // row and one that ends before the first.
    struct Band { int first, last; } empty[] = {{3, 3}, {5, 2}, {9, 20}, {-5, 0}};
    for (auto b : empty) {
        Picture out(size_t(w) * h * 4, 0x5A5A5A5A);
        plugin().scale(2, src.data(), out.data(), w, h, b.first, b.last);
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint32_t v) { return v == 0x5A5A5A5A; }));
    }
    Picture out(size_t(w) * h * 4, 0x5A5A5A5A);
    plugin().scale(2, src.data(), out.data(), 0, h, 0, h);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint32_t v) { return v == 0x5A5A5A5A; }));
    for (int n = 2; n <= 4; n++) {
        Picture all(size_t(w) * h * n * n, 0);
        plugin().scale(n, src.data(), all.data(), w, h, -3, 1000);
        EXPECT_EQ(all, scale_whole(n, src, w, h)) << n;
    }
    Picture copy(size_t(w) * h, 0);
    // The band's end is exclusive: 2 to 5 copies rows 2, 3 and 4, and the other rows keep their 0.
    plugin().scale(1, src.data(), copy.data(), w, h, 2, 5);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            EXPECT_EQ(copy[y * w + x], y >= 2 && y < 5 ? src[y * w + x] : 0u);
}

// Any split into bands gives the whole picture's bytes, and each band writes
// only its own destination rows.
TEST(UpscaleHq, BandsJoinToTheWholePicture) {
    std::mt19937 rng(11);
    const auto pal = agreeing_palette(rng, 12);
    for (int n = 2; n <= 4; n++) {
        const int w = 23, h = 17;
        const Picture src = random_picture(rng, pal, w, h, true);
        const Picture whole = scale_whole(n, src, w, h);
        for (int round = 0; round < 5; round++) {
            Picture joined(whole.size(), 0x5A5A5A5A);
            int y = 0;
            while (y < h) {
                // Bands are 1 to 6 rows high, the last one cut at h.
                const int next = std::min(h, y + 1 + int(rng() % 6));
                plugin().scale(n, src.data(), joined.data(), w, h, y, next);
                // First destination word after the band: for n = 2 and next = 3 that is 3 * 2 rows
                // of 46 words, 276. Bands run downwards, so everything from there on must still
                // hold the fill; damage to earlier rows shows in the comparison with the whole
                // picture.
                const size_t end = size_t(next) * n * w * n;
                EXPECT_TRUE(std::all_of(joined.begin() + end, joined.end(), [](uint32_t v) { return v == 0x5A5A5A5A; }));
                y = next;
            }
            EXPECT_EQ(joined, whole) << "factor " << n;
        }
    }
}

// The exported pattern routine over converted rows: every pixel of a width
// that is no multiple of 4 (vector and pixel paths) and both edge entries.
TEST(UpscaleHq, PatternRowOfConvertedRows) {
    void* h = dlopen(kx_build::path("/upscale-hq.so").c_str(), RTLD_NOW);
    ASSERT_NE(h, nullptr);
    using Fn = void (*)(const uint32_t*, const uint32_t*, const uint32_t*, uint8_t*, int);
    auto calc = reinterpret_cast<Fn>(dlsym(h, "calculate_pattern"));
    ASSERT_NE(calc, nullptr);
    std::mt19937 rng(9);
    const int w = 362;
    // Packs a brightness and two colour differences into one byte each. The 128 keeps the
    // differences between 64 and 191, so no field borrows from its neighbour. 0x3070f0 gives 400
    // >> 2 = 100, 128 - 48 = 80 and 128 - 8 = 120, that is 0x645078.
    auto key = [](uint32_t c) {
        const int r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
        return uint32_t((r + g + b) >> 2) << 16 | uint32_t(128 + ((r - b) >> 2)) << 8 | uint32_t(128 + ((2 * g - r - b) >> 3));
    };
    // The second to fourth colours have keys only a few steps apart (96,128,128; 98,130,126;
    // 100,128,132), so small differences are judged as well as large ones.
    const std::vector<uint32_t> pal = {0x000000, 0x808080, 0x8a8080, 0x809080, 0x3070f0, 0xffffff};
    std::vector<uint32_t> px[3], keys[3];
    for (int r = 0; r < 3; r++) {
        for (int x = 0; x < w; x++) px[r].push_back(pal[rng() % pal.size()]);
        // Each key row repeats its first and last pixel, giving w + 2 entries. The call below
        // passes pointers one entry in, so columns -1 and w can be read.
        keys[r].push_back(key(px[r][0]));
        for (uint32_t c : px[r]) keys[r].push_back(key(c));
        keys[r].push_back(key(px[r][w - 1]));
    }
    std::vector<uint8_t> pattern(w + 2, 0xEE);
    calc(keys[0].data() + 1, keys[1].data() + 1, keys[2].data() + 1, pattern.data() + 1, w);
    auto at = [&](int r, int x) { return px[r][std::clamp(x, 0, w - 1)]; };
    for (int x = 0; x < w; x++) {
        // Bit k of the pattern stands for n[k]: 0 to 2 are the row above, 3 left, 4 right, 5 to 7
        // the row below. If only the pixels above and to the left differ, the value is 0x0A.
        const uint32_t c = px[1][x], n[8] = {at(0, x - 1), at(0, x), at(0, x + 1), at(1, x - 1),
                                             at(1, x + 1), at(2, x - 1), at(2, x), at(2, x + 1)};
        unsigned want = 0;
        for (int k = 0; k < 8; k++) want |= unsigned(differ_key(n[k], c)) << k;
        ASSERT_EQ(pattern[x + 1], want) << x;
    }
    // The entries beyond both ends act as if the edge pixel went on outwards: the three upper bits
    // of the neighbourhood agree with each other, so do the three lower ones, and left and right
    // stay clear.
    for (int e : {0, w - 1}) {
        const unsigned want = (differ_key(px[0][e], px[1][e]) ? 0x07 : 0) | (differ_key(px[2][e], px[1][e]) ? 0xE0 : 0);
        EXPECT_EQ(pattern[e == 0 ? 0 : w + 1], want);
    }
    dlclose(h);
}

TEST(UpscaleHq, SingleColourStaysOneColour) {
    // The top byte is neither 0 nor 0xFF, so a scaler that cleared it or forced it opaque would
    // fail.
    const Picture src(7 * 5, 0x80123456);
    for (int n = 2; n <= 4; n++) {
        const Picture out = scale_whole(n, src, 7, 5);
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint32_t v) { return v == 0x80123456; })) << n;
    }
}

// Every neighbour pattern with every answer of the four pair tests, one 3x3
// tile each: the centre's block must be ffmpeg's.
TEST(UpscaleHq, CraftedPatternsAgreeWithFfmpeg) {
    if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg not installed";
    // 64 x 64 tiles hold the 256 * 16 = 4096 cases, one each.
    constexpr int TX = 64, TY = 64, W = TX * 3, H = TY * 3;
    const uint32_t centre = 0xFF808080u, far = 0xFF000000u;
    Picture src(W * H, centre);
    int shared = 0;
    for (int pattern = 0; pattern < 256; pattern++)
        for (int pairs = 0; pairs < 16; pairs++) {
            const int t = pattern * 16 + pairs, tx = t % TX, ty = t / TX;
            auto bit = [&](int b) { return (pattern >> b) & 1; };
            // The index takes the neighbours above, left, right and below as bits 0 to 3 and the
            // pair answers above them: pattern 0x4A with pairs 2 gives 11 + 32 = 43. Corners are
            // not part of it; the tile sets them directly.
            const HqxProbeEdges& e = kHqxProbeEdges[bit(1) | bit(3) << 1 | bit(4) << 2 | bit(6) << 3 | pairs << 4];
            // A skipped tile keeps the plain centre colour and is still compared below.
            if (!e.shared) continue;
            shared++;
            const uint32_t tile[9] = {bit(0) ? far : centre, 0xFF000000u | e.w2, bit(2) ? far : centre,
                                      0xFF000000u | e.w4, centre, 0xFF000000u | e.w6,
                                      bit(5) ? far : centre, 0xFF000000u | e.w8, bit(7) ? far : centre};
            for (int i = 0; i < 9; i++) src[(ty * 3 + i / 3) * W + tx * 3 + i % 3] = tile[i];
        }
    // Guards against a table that skips so many cases that the comparison proves little.
    EXPECT_GT(shared, 3900);
    for (int n = 2; n <= 4; n++) {
        const Picture ours = scale_whole(n, src, W, H), ref = ffmpeg_hqx(n, src, W, H);
        ASSERT_EQ(ref.size(), ours.size());
        int bad = 0;
        for (int t = 0; t < TX * TY && bad < 5; t++) {
            // Only the centre's block is compared, since a tile's outer pixels also have
            // neighbours in the next tiles. Tile 83 (pattern 5, pairs 3) has its centre at 58,4.
            const int cx = (t % TX) * 3 + 1, cy = (t / TX) * 3 + 1;
            for (int sy = 0; sy < n; sy++)
                for (int sx = 0; sx < n; sx++) {
                    const size_t i = size_t(cy * n + sy) * W * n + cx * n + sx;
                    // bad grows only on a mismatch; five are reported per factor, and the tile
                    // loop then stops.
                    if (ours[i] != ref[i] && bad++ < 5)
                        ADD_FAILURE() << "hq" << n << "x pattern " << (t / 16) << " pairs " << (t % 16) << " pixel "
                                      << sx << "," << sy << std::hex << ": " << ours[i] << " vs " << ref[i];
                }
        }
    }
}

// Random pictures (edges from runs, alpha varying) of several sizes,
// including a width of 1 and widths that are not multiples of 4.
TEST(UpscaleHq, RandomPicturesAgreeWithFfmpeg) {
    if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg not installed";
    std::mt19937 rng(2024);
    const struct { int w, h; } sizes[] = {{1, 7}, {5, 1}, {37, 23}, {64, 40}, {362, 3}};
    for (auto sz : sizes) {
        const auto pal = agreeing_palette(rng, 6 + rng() % 10);
        const Picture src = random_picture(rng, pal, sz.w, sz.h, true);
        for (int n = 2; n <= 4; n++) {
            const Picture ours = scale_whole(n, src, sz.w, sz.h), ref = ffmpeg_hqx(n, src, sz.w, sz.h);
            // Must come before the loop, which indexes both pictures by the size of ours.
            ASSERT_EQ(ref.size(), ours.size());
            size_t diff = 0;
            for (size_t i = 0; i < ours.size(); i++) diff += ours[i] != ref[i];
            EXPECT_EQ(diff, 0u) << "hq" << n << "x " << sz.w << "x" << sz.h;
        }
    }
}

}  // namespace

// A short seeded run of the fuzzer (pictures in random bands, screenshots of
// damaged overlay records, automatic names over random directories).
TEST(UpscaleFuzz, ShortSeededRunFindsNoViolation) {
    const std::string cmd = std::string(kx_build::test_bin_dir()) + "/prog_upscale_fuzz 2 20261212 > /dev/null";
    // A crash of the fuzzer also gives a non-zero status; only its standard output is discarded,
    // so error messages still appear.
    EXPECT_EQ(std::system(cmd.c_str()), 0);
}
