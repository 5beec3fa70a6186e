// upscale-xbrz on one 360 by 240 game-like frame: per factor on one thread as
// a ratio to Debian's xbrzscale on the same picture in the same run (its
// figure is a whole run of the program: start, PNG load, scaling, PNG save),
// and frames per second in 2 and 4 bands through the scaler host (1 and 3
// workers and the caller).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "platform/display.h"
#include "platform/scaler_host.h"
#include "plugins/xbrz_fixture.h"

namespace {

constexpr int W = 360, H = 240;

const xbrz_test::Picture& frame() {
    static const xbrz_test::Picture f = xbrz_test::game_screen();
    return f;
}

// Seconds of one xbrzscale run by factor n (the best of three), or -1.
double xbrzscale_seconds(int n) {
    static std::map<int, double> measured;
    if (measured.count(n)) return measured[n];
    double best = -1;
    char dir[] = "/tmp/kxbenchxbrz.XXXXXX";
    if (xbrz_test::have_xbrzscale() && mkdtemp(dir)) {
        const std::string d = dir;
        std::vector<uint8_t> rgba;
        for (uint32_t p : frame())
            rgba.insert(rgba.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), uint8_t(p >> 24)});
        std::ofstream(d + "/in.rgba", std::ios::binary).write(reinterpret_cast<const char*>(rgba.data()), rgba.size());
        const std::string make = "cd " + d + " && convert -size 360x240 -depth 8 rgba:in.rgba PNG32:in.png";
        const std::string run = "cd " + d + " && xbrzscale " + std::to_string(n) + " in.png out.png > /dev/null 2>&1";
        if (std::system(make.c_str()) == 0)
            for (int i = 0; i < 3; i++) {
                const auto t0 = std::chrono::steady_clock::now();
                if (std::system(run.c_str()) != 0) break;
                const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
                if (best < 0 || s < best) best = s;
            }
        std::filesystem::remove_all(d);
    }
    return measured[n] = best;
}

void BM_XbrzOneThread(benchmark::State& state) {
    const int n = int(state.range(0));
    if (!xbrz_test::plugin().scale) {
        state.SkipWithError("upscale-xbrz not loaded");
        return;
    }
    std::vector<uint32_t> dst(size_t(W) * H * n * n);
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        xbrz_test::plugin().scale(n, frame().data(), dst.data(), W, H, 0, H);
        benchmark::DoNotOptimize(dst.data());
    }
    const double per_frame =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / double(state.iterations());
    const double reference = xbrzscale_seconds(n);
    if (reference > 0) {
        state.counters["xbrzscale_ms"] = reference * 1000;
        state.counters["ratio_to_xbrzscale"] = per_frame / reference;
    }
}
BENCHMARK(BM_XbrzOneThread)->DenseRange(2, 6)->Unit(benchmark::kMillisecond);

void BM_XbrzHostBands(benchmark::State& state) {
    const int n = int(state.range(0)), bands = int(state.range(1));
    Game_AdvancedScaler = 3;
    Game_ExtraScalerThreads = bands - 1;
    ScalerPlugin_Directory = KX_BUILD_DIR;
    if (ScalerPlugin_Startup() != 0) {
        state.SkipWithError("upscale-xbrz not loaded");
        return;
    }
    std::vector<uint32_t> dst(size_t(W) * H * n * n);
    for (auto _ : state) {
        ScalerPlugin_scale(n, frame().data(), dst.data(), W, H, 1);
        benchmark::DoNotOptimize(dst.data());
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    ScalerPlugin_Shutdown();
}
BENCHMARK(BM_XbrzHostBands)->ArgsProduct({{2, 3, 4, 5, 6}, {2, 4}})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
