// upscale-xbrz: the entry and its exports, band limits and factors, bands on
// threads, colour behaviour, agreement with Debian's xbrzscale, and the
// scaler host with factors 5 and 6.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <set>
#include <thread>

#include "platform/display.h"
#include "platform/scaler_host.h"
#include "plugins/upscale-xbrz/xbrz.h"
#include "support/build_paths.h"
#include "xbrz_fixture.h"

using namespace xbrz_test;

namespace {

constexpr uint32_t CANARY = 0x5A5A5A5Au;

bool all_canary(Picture::const_iterator from, Picture::const_iterator to) {
    return std::all_of(from, to, [](uint32_t v) { return v == CANARY; });
}

// Runs of a few colours in both directions, so that edges cross every row.
Picture random_picture(std::mt19937& rng, int w, int h, int colours) {
    std::vector<uint32_t> pal;
    for (int i = 0; i < colours; i++) pal.push_back(0xFF000000u | (rng() & 0xFFFFFF));
    Picture p(size_t(w) * h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const int r = int(rng() % 6);
            p[size_t(y) * w + x] = r < 2 && y > 0 ? p[size_t(y - 1) * w + x]
                                   : r < 4 && x > 0 ? p[size_t(y) * w + x - 1]
                                                    : pal[rng() % pal.size()];
        }
    return p;
}

TEST(UpscaleXbrz, EntryFillsTheTableAndIsTheOnlyExport) {
    void* h = dlopen(kx_build::path("/upscale-xbrz.so").c_str(), RTLD_NOW);
    ASSERT_NE(h, nullptr) << dlerror();
    auto init = reinterpret_cast<initialize_scaler_plugin_type>(dlsym(h, SCALER_PLUGIN_ENTRY));
    ASSERT_NE(init, nullptr);
    EXPECT_EQ(init(nullptr), -2);
    scaler_plugin_functions f{};
    ASSERT_EQ(init(&f), 0);
    ASSERT_TRUE(f.scale && f.get_maximum_scale_factor && f.shutdown_plugin);
    EXPECT_EQ(f.get_maximum_scale_factor(), 6);
    f.shutdown_plugin();
    dlclose(h);

    FILE* nm = popen(("nm -D --defined-only " + kx_build::path("/upscale-xbrz.so") + " 2>/dev/null").c_str(), "r");
    ASSERT_NE(nm, nullptr);
    std::set<std::string> exported;
    char line[512], kind;
    char name[400];
    while (std::fgets(line, sizeof line, nm))
        if (std::sscanf(line, "%*s %c %399s", &kind, name) == 2 && std::string("TDBRVWi").find(kind) != std::string::npos)
            exported.insert(name);
    pclose(nm);
    EXPECT_EQ(exported, std::set<std::string>{"initialize_scaler_plugin"});
}

// Factors outside 1..6, empty bands and empty widths write nothing; a band
// beyond the picture is limited to it; factor 1 copies the band's rows.
TEST(UpscaleXbrz, BandLimitsAndFactors) {
    ASSERT_NE(plugin().scale, nullptr);
    std::mt19937 rng(3);
    const int w = 13, h = 9;
    const Picture src = random_picture(rng, w, h, 4);
    for (int n : {0, 7, -1, -6, 100}) {
        Picture out(size_t(w) * h * 49, CANARY);
        plugin().scale(n, src.data(), out.data(), w, h, 0, h);
        EXPECT_TRUE(all_canary(out.begin(), out.end())) << n;
    }
    const struct { int first, last; } empty[] = {{3, 3}, {5, 2}, {9, 20}, {-5, 0}, {1000, 2000}};
    for (auto b : empty) {
        Picture out(size_t(w) * h * 4, CANARY);
        plugin().scale(2, src.data(), out.data(), w, h, b.first, b.last);
        EXPECT_TRUE(all_canary(out.begin(), out.end())) << b.first << ".." << b.last;
    }
    Picture out(size_t(w) * h * 4, CANARY);
    plugin().scale(2, src.data(), out.data(), 0, h, 0, h);
    plugin().scale(2, src.data(), out.data(), -4, h, 0, h);
    EXPECT_TRUE(all_canary(out.begin(), out.end()));

    Picture copy(size_t(w) * h, CANARY);
    plugin().scale(1, src.data(), copy.data(), w, h, 2, 5);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) EXPECT_EQ(copy[y * w + x], y >= 2 && y < 5 ? src[y * w + x] : CANARY);
}

// Both scaler plug-ins refuse a null source or destination picture alike:
// nothing is read or written, whatever the factor.
TEST(UpscaleXbrz, BothPluginsRefuseNullPictures) {
    for (const std::string& file : {kx_build::path("/upscale-xbrz.so"), kx_build::path("/upscale-hq.so")}) {
        void* h = dlopen(file.c_str(), RTLD_NOW);
        ASSERT_NE(h, nullptr) << dlerror();
        auto init = reinterpret_cast<initialize_scaler_plugin_type>(dlsym(h, SCALER_PLUGIN_ENTRY));
        scaler_plugin_functions f{};
        ASSERT_TRUE(init && init(&f) == 0) << file;
        const int w = 9, h_rows = 7;
        const Picture src(size_t(w) * h_rows, 0xFF336699u);
        for (int n = 1; n <= f.get_maximum_scale_factor(); n++) {
            Picture out(size_t(w) * h_rows * n * n, CANARY);
            f.scale(n, nullptr, out.data(), w, h_rows, 0, h_rows);
            EXPECT_TRUE(all_canary(out.begin(), out.end())) << file << " factor " << n;
            f.scale(n, src.data(), nullptr, w, h_rows, 0, h_rows);
            f.scale(n, nullptr, nullptr, w, h_rows, 2, 5);
        }
        f.shutdown_plugin();
        dlclose(h);
    }
}

// One-row bands, the band (-3, 1000) and random splits run at once on 8
// threads into one destination all give the whole picture's bytes, and a band
// writes only its own destination rows.
TEST(UpscaleXbrz, AnySplitIntoBandsGivesTheWholePicture) {
    std::mt19937 rng(11);
    const struct { int w, h; } sizes[] = {{1, 7}, {6, 1}, {41, 29}};
    for (int n = 2; n <= 6; n++)
        for (auto sz : sizes) {
            const int w = sz.w, h = sz.h;
            const Picture src = random_picture(rng, w, h, 5);
            const Picture whole = scale_whole(n, src, w, h);
            const size_t row = size_t(w) * n * n;  // destination words of one source row

            Picture wide(whole.size(), CANARY);
            plugin().scale(n, src.data(), wide.data(), w, h, -3, 1000);
            EXPECT_EQ(wide, whole) << "factor " << n;

            Picture joined(whole.size(), CANARY);
            for (int y = 0; y < h; y++) {
                Picture alone(whole.size(), CANARY);
                plugin().scale(n, src.data(), alone.data(), w, h, y, y + 1);
                ASSERT_TRUE(all_canary(alone.begin(), alone.begin() + y * row)) << n << " row " << y;
                ASSERT_TRUE(all_canary(alone.begin() + (y + 1) * row, alone.end())) << n << " row " << y;
                plugin().scale(n, src.data(), joined.data(), w, h, y, y + 1);
            }
            EXPECT_EQ(joined, whole) << "one-row bands, factor " << n;

            for (int round = 0; round < 3; round++) {
                std::vector<int> cuts = {0, h};
                for (int i = 0; i < 7; i++) cuts.push_back(int(rng() % (h + 1)));
                std::sort(cuts.begin(), cuts.end());
                Picture shared(whole.size(), CANARY);
                std::vector<std::thread> threads;
                for (size_t i = 0; i + 1 < cuts.size(); i++)
                    threads.emplace_back([&, a = cuts[i], b = cuts[i + 1]] {
                        plugin().scale(n, src.data(), shared.data(), w, h, a, b);
                    });
                for (auto& t : threads) t.join();
                EXPECT_EQ(shared, whole) << "8 threads, factor " << n << ", " << w << "x" << h;
            }
        }
}

// One colour stays one colour; the top byte takes part in no comparison or
// blend (every block keeps its source pixel's); a one-pixel diagonal gains
// blended edge colours between its own colour and the ground's.
TEST(UpscaleXbrz, ColoursOfBlocksAndEdges) {
    std::mt19937 rng(5);
    const Picture flat(7 * 5, 0x80123456u);
    const Picture src = random_picture(rng, 30, 20, 6);
    Picture mixed_top = src;
    for (auto& p : mixed_top) p = (p & 0xFFFFFF) | (rng() % 256) << 24;
    const uint32_t ground = 0xFF102030u, line = 0xFFE0C040u;
    Picture diagonal(16 * 16, ground);
    for (int i = 0; i < 16; i++) diagonal[i * 16 + i] = line;

    for (int n = 2; n <= 6; n++) {
        const Picture one = scale_whole(n, flat, 7, 5);
        EXPECT_TRUE(std::all_of(one.begin(), one.end(), [](uint32_t v) { return v == 0x80123456u; })) << n;

        const Picture opaque = scale_whole(n, src, 30, 20), varied = scale_whole(n, mixed_top, 30, 20);
        for (size_t i = 0; i < opaque.size(); i++) {
            const size_t x = i % (30 * n) / n, y = i / (30 * n) / n;
            ASSERT_EQ(opaque[i] & 0xFFFFFF, varied[i] & 0xFFFFFF) << "factor " << n << " at " << i;
            ASSERT_EQ(varied[i] >> 24, mixed_top[y * 30 + x] >> 24) << "factor " << n << " at " << i;
        }

        const Picture out = scale_whole(n, diagonal, 16, 16);
        int blended = 0;
        for (uint32_t p : out) {
            if (p == ground || p == line) continue;
            blended++;
            for (int s = 0; s < 24; s += 8) {
                const int c = (p >> s) & 255, a = (ground >> s) & 255, b = (line >> s) & 255;
                ASSERT_TRUE(c >= std::min(a, b) && c <= std::max(a, b)) << std::hex << p;
            }
        }
        EXPECT_GT(blended, 14) << "factor " << n;  // at least one per pixel step of the line
    }
}

// A short slanted line on a flat ground gives the same blocks wherever it
// lies along the rows (two pixels from the picture's sides at least), and
// leaves the ground alone around them: rows that differ in a pixel or two,
// at any place along them, are told apart.
TEST(UpscaleXbrz, ALineGivesTheSameBlocksWhereverItLies) {
    constexpr int W = 29, H = 9;  // a width no vector divides
    const uint32_t ground = 0xFF203040u, line = 0xFFE0C040u;
    auto with_line_at = [&](int c) {
        Picture p(size_t(W) * H, ground);
        for (int i = 0; i < 3; i++) p[size_t(3 + i) * W + size_t(c + i)] = line;
        return p;
    };
    for (int n : {2, 5}) {
        const Picture first = scale_whole(n, with_line_at(2), W, H);
        for (int c = 2; c + 4 < W; c++) {
            const Picture out = scale_whole(n, with_line_at(c), W, H);
            int drawn = 0;
            for (int y = 0; y < H * n; y++)
                for (int x = 0; x < W * n; x++) {
                    const int col = x / n, shift = (c - 2) * n;
                    const uint32_t got = out[size_t(y) * W * n + size_t(x)];
                    const bool near = col >= c - 2 && col <= c + 4;
                    const uint32_t want = near ? first[size_t(y) * W * n + size_t(x - shift)] : ground;
                    ASSERT_EQ(got, want) << "factor " << n << ", line at column " << c << ", pixel " << x << "," << y;
                    drawn += got != ground && got != line;
                }
            EXPECT_GT(drawn, 0) << "factor " << n << ", line at column " << c << ": no edge blended";
        }
    }
}

// Debian's xbrzscale as an independent reference. It reads outside the
// picture differently and tunes the steep threshold to 2.2, so the plug-in's
// pictures differ from it at the border and near steep or shallow lines; they
// must still be far closer to it than a nearest-neighbour enlargement, and no
// worse than the first measured agreement. With the reference's tuning the
// scaler must match every block off the picture's border exactly.
TEST(UpscaleXbrz, AgreesWithXbrzscale) {
    if (!have_xbrzscale()) GTEST_SKIP() << "xbrzscale or ImageMagick not installed";
    int sw, sh;
    const Picture synthetic = synthetic_patterns(&sw, &sh), screen = game_screen();
    const struct {
        const char* name;
        const Picture* src;
        int w, h;
        double identical[5], psnr[5];  // floors, factors 2..6
    } pictures[] = {
        {"patterns", &synthetic, sw, sh, {0.9982, 0.9982, 0.9988, 0.9987, 0.9990}, {38.5, 36.7, 36.3, 35.7, 35.6}},
        {"screen", &screen, 360, 240, {0.9998, 0.9999, 0.9999, 0.9999, 0.9999}, {65.6, 63.4, 62.8, 62.1, 61.9}},
    };
    xbrz::ScalerCfg reference_tuning;
    reference_tuning.steep_direction_threshold = 2.2f;
    for (const auto& p : pictures)
        for (int n = 2; n <= 6; n++) {
            const Picture ref = xbrzscale(n, *p.src, p.w, p.h);
            ASSERT_EQ(ref.size(), size_t(p.w) * p.h * n * n) << "xbrzscale failed";
            const Agreement own = agreement(scale_whole(n, *p.src, p.w, p.h), ref);
            const Agreement plain = agreement(nearest(n, *p.src, p.w, p.h), ref);
            std::printf("%s x%d against xbrzscale: %.4f%% identical, PSNR %.2f dB (nearest: %.4f%%, %.2f dB)\n",
                        p.name, n, own.identical * 100, own.psnr, plain.identical * 100, plain.psnr);
            EXPECT_GT(own.identical, plain.identical + 0.5 * (1 - plain.identical)) << p.name << " x" << n;
            EXPECT_GT(own.psnr, plain.psnr + 10) << p.name << " x" << n;
            EXPECT_GE(own.identical, p.identical[n - 2]) << p.name << " x" << n;
            EXPECT_GE(own.psnr, p.psnr[n - 2]) << p.name << " x" << n;

            Picture tuned(ref.size());
            xbrz::scale(n, p.src->data(), tuned.data(), p.w, p.h, xbrz::ColorFormat::RGB, reference_tuning, 0, p.h);
            size_t differing = 0;
            for (size_t i = 0; i < ref.size(); i++) {
                const int x = int(i % (size_t(p.w) * n)) / n, y = int(i / (size_t(p.w) * n)) / n;
                if (x > 0 && y > 0 && x < p.w - 1 && y < p.h - 1) differing += (tuned[i] ^ ref[i]) & 0xFFFFFF ? 1 : 0;
            }
            EXPECT_EQ(differing, 0u) << p.name << " x" << n << " with the reference's tuning";
        }
}

// The tuning is read on every call: each threshold moved far enough changes
// the screen's picture, and the default record is the plug-in's.
TEST(UpscaleXbrz, TuningRecordIsHonoured) {
    const Picture src = game_screen();
    auto run = [&](const xbrz::ScalerCfg& cfg) {
        Picture out(size_t(360) * 240 * 9);
        xbrz::scale(3, src.data(), out.data(), 360, 240, xbrz::ColorFormat::RGB, cfg, 0, 240);
        return out;
    };
    const Picture base = run(xbrz::ScalerCfg{});
    EXPECT_EQ(base, scale_whole(3, src, 360, 240));
    float xbrz::ScalerCfg::*fields[] = {&xbrz::ScalerCfg::equal_colour_tolerance,
                                        &xbrz::ScalerCfg::centre_direction_bias,
                                        &xbrz::ScalerCfg::dominant_direction_threshold,
                                        &xbrz::ScalerCfg::steep_direction_threshold};
    for (auto field : fields) {
        xbrz::ScalerCfg cfg;
        cfg.*field = cfg.*field * 3;
        EXPECT_NE(run(cfg), base);
    }
}

// A thread keeps what it learnt of colours, corners and edges from call to
// call: after other pictures, and after the same picture under each other
// tuning value, it still gives a fresh thread's bytes.
TEST(UpscaleXbrz, EarlierCallsOnAThreadChangeNothing) {
    std::mt19937 rng(23);
    const Picture target = random_picture(rng, 37, 23, 6);
    auto run = [&](const Picture& src, const xbrz::ScalerCfg& cfg, int n) {
        Picture out(src.size() * size_t(n * n));
        xbrz::scale(n, src.data(), out.data(), 37, 23, xbrz::ColorFormat::RGB, cfg, 0, 23);
        return out;
    };
    const struct {
        float xbrz::ScalerCfg::*field;
        float value;
    } tunings[] = {{&xbrz::ScalerCfg::equal_colour_tolerance, 90.0f},
                   {&xbrz::ScalerCfg::centre_direction_bias, 0.5f},
                   {&xbrz::ScalerCfg::dominant_direction_threshold, 1.2f},
                   {&xbrz::ScalerCfg::steep_direction_threshold, 1.1f}};
    for (int n : {2, 5}) {
        Picture fresh;
        std::thread([&] { fresh = run(target, xbrz::ScalerCfg{}, n); }).join();
        for (const auto& t : tunings) {
            xbrz::ScalerCfg other;
            other.*t.field = t.value;
            EXPECT_NE(run(target, other, n), fresh) << "factor " << n << ": the tuning changes nothing";
            EXPECT_EQ(run(target, xbrz::ScalerCfg{}, n), fresh) << "factor " << n << " after another tuning";
        }
        for (int i = 0; i < 3; i++) run(random_picture(rng, 37, 23, 40), xbrz::ScalerCfg{}, n);
        EXPECT_EQ(run(target, xbrz::ScalerCfg{}, n), fresh) << "factor " << n;
    }
}

// Shaded noise as textured walls give (every corner judged, rows worked out
// at once) beside flat stretches with lines (distances looked up one by
// one), 4 hue bands of 32 shades; integers only, so the same everywhere.
Picture noisy_shades(int w, int h) {
    std::mt19937 rng(4096);
    Picture p(size_t(w) * h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const int band = (x / 40 + y / 30) % 4, shade = 10 + (x + 2 * y) % 9 + int(rng() % 5);
            const uint32_t hue[4] = {0xC08040, 0x4080C0, 0x80C040, 0xC0C0C0};
            uint32_t c = 0xFF000000u;
            for (int s = 0; s < 24; s += 8) c |= (((hue[band] >> s) & 255) * uint32_t(shade) / 32) << s;
            const bool flat = y >= h / 3 && y < 2 * h / 3 && x < w / 2;
            p[size_t(y) * w + x] = !flat ? c : (x + y) % 11 == 0 ? 0xFFE0E0E0u : 0xFF203040u;
        }
    return p;
}

uint64_t fnv1a(const Picture& p) {
    uint64_t v = 14695981039346656037ull;
    for (uint32_t px : p) v = (v ^ px) * 1099511628211ull;
    return v;
}

// Rows of noisy texture take other ways through the scaler than flat ones;
// the pictures are still the bytes the scaler gave before it had them (the
// hashes), and bands, which work out their first rows afresh, give the whole
// picture's bytes.
TEST(UpscaleXbrz, NoisyTexturesKeepTheirBytes) {
    const int w = 160, h = 120;
    const Picture src = noisy_shades(w, h);
    const uint64_t before[5] = {0x8dc2b3ef1ccab886ull, 0x52d6f7a5c7286f1dull, 0xadeaea81fbc0df98ull,
                                0xf18f6103f83556e2ull, 0x8742e2ee5dfb42a0ull};  // factors 2..6
    for (int n = 2; n <= 6; n++) {
        const Picture whole = scale_whole(n, src, w, h);
        EXPECT_EQ(fnv1a(whole), before[n - 2]) << "factor " << n;
        for (int rows : {1, 7}) {
            Picture bands(whole.size(), CANARY);
            for (int y = 0; y < h; y += rows)
                xbrz::scale(n, src.data(), bands.data(), w, h, xbrz::ColorFormat::RGB, xbrz::ScalerCfg{}, y, y + rows);
            EXPECT_EQ(bands, whole) << "bands of " << rows << " rows, factor " << n;
        }
    }
}

// The host with upscale-xbrz: largest factor 6, and factors 5 and 6 in bands
// on 0, 3 and 7 workers give the plug-in's direct pictures.
TEST(UpscaleXbrz, HostScalesFactorsFiveAndSixLikeThePlugin) {
    const int saved_scaler = Game_AdvancedScaler, saved_threads = Game_ExtraScalerThreads;
    ScalerPlugin_Directory = kx_build::dir();
    Game_AdvancedScaler = 3;
    const Picture src = game_screen();
    for (int workers : {0, 3, 7}) {
        Game_ExtraScalerThreads = workers;
        testing::internal::CaptureStderr();
        const int started = ScalerPlugin_Startup();
        const std::string msg = testing::internal::GetCapturedStderr();
        ASSERT_EQ(started, 0) << msg;
        EXPECT_NE(msg.find("/upscale-xbrz.so\n"), std::string::npos) << msg;
        EXPECT_EQ(ScalerPlugin_get_maximum_scale_factor(), 6);
        for (int n : {5, 6}) {
            Picture out(size_t(360) * 240 * n * n, CANARY);
            ScalerPlugin_scale(n, src.data(), out.data(), 360, 240, 1);
            EXPECT_EQ(out, scale_whole(n, src, 360, 240)) << workers << " workers, factor " << n;
        }
        ScalerPlugin_Shutdown();
    }
    ScalerPlugin_Directory = nullptr;
    Game_AdvancedScaler = saved_scaler;
    Game_ExtraScalerThreads = saved_threads;
}

}  // namespace

// A short seeded run of the fuzzer.
TEST(UpscaleXbrzFuzz, ShortSeededRunFindsNoViolation) {
    const std::string cmd = std::string(kx_build::test_bin_dir()) + "/prog_xbrz_fuzz 2 20261212 > /dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
}
