// upscale-xbrz against Debian's xbrzscale, per factor 2 to 6, in one run.
//
// All figures are nanoseconds per source pixel on one 360 by 240 game-like
// frame:
// - own_1t: the plug-in's scale on one thread;
// - own_all: the frame through the scaler host in as many bands as threads
//   (KX_BENCH_THREADS, default: every core; on a shared machine give the
//   cores that are really free), the caller and its workers;
// - xbrzscale: the program on the frame tiled to 3600 by 2400 minus its run
//   on a 1 by 1 picture, divided by the tiled picture's pixels. The program
//   reads and writes PNG files, so its figure INCLUDES PNG DECODING AND
//   ENCODING; the scaling itself is only a part of it;
// - hq2x: upscale-hq's hq2x on the same frame in the same iterations, a
//   yardstick of this run's machine speed.
// ratio_1t and ratio_all are own / xbrzscale (below 1: the plug-in is faster).
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include "platform/display.h"
#include "platform/scaler_host.h"
#include "plugins/xbrz_fixture.h"

namespace {

constexpr int W = 360, H = 240, TILES = 10;

const xbrz_test::Picture& frame() {
    static const xbrz_test::Picture f = xbrz_test::game_screen();
    return f;
}

int threads() {
    const char* v = std::getenv("KX_BENCH_THREADS");
    const int n = v ? std::atoi(v) : int(std::thread::hardware_concurrency());
    return n < 1 ? 1 : n;
}

double seconds_of(const std::string& command) {
    const auto t0 = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Writes the picture as an 8-bit RGBA PNG file through ImageMagick.
bool write_png(const std::string& dir, const std::string& name, const xbrz_test::Picture& p, int w, int h) {
    std::vector<uint8_t> rgba;
    rgba.reserve(p.size() * 4);
    for (uint32_t px : p) rgba.insert(rgba.end(), {uint8_t(px >> 16), uint8_t(px >> 8), uint8_t(px), uint8_t(px >> 24)});
    std::ofstream(dir + "/" + name + ".rgba", std::ios::binary)
        .write(reinterpret_cast<const char*>(rgba.data()), std::streamsize(rgba.size()));
    const std::string cmd = "cd " + dir + " && convert -size " + std::to_string(w) + "x" + std::to_string(h) +
                            " -depth 8 rgba:" + name + ".rgba PNG32:" + name + ".png && rm " + name + ".rgba";
    return std::system(cmd.c_str()) == 0;
}

// xbrzscale's nanoseconds per source pixel at factor n (its run on the tiled
// frame minus the best of three runs on one pixel), or -1.
double xbrzscale_ns_per_pixel(int n) {
    static std::map<int, double> measured;
    if (measured.count(n)) return measured[n];
    double result = -1;
    char dir[] = "/tmp/kxbenchxbrz.XXXXXX";
    if (xbrz_test::have_xbrzscale() && mkdtemp(dir)) {
        const std::string d = dir;
        xbrz_test::Picture tiled(size_t(W) * TILES * H * TILES);
        for (int y = 0; y < H * TILES; y++)
            for (int x = 0; x < W * TILES; x++) tiled[size_t(y) * W * TILES + x] = frame()[size_t(y % H) * W + x % W];
        if (write_png(d, "tiled", tiled, W * TILES, H * TILES) && write_png(d, "one", {0xFF336699u}, 1, 1)) {
            auto run = [&](const char* in) {
                return seconds_of("cd " + d + " && xbrzscale " + std::to_string(n) + " " + in +
                                  ".png out.png > /dev/null 2>&1 && rm out.png");
            };
            double start = -1;
            for (int i = 0; i < 3; i++) {
                const double s = run("one");
                if (s >= 0 && (start < 0 || s < start)) start = s;
            }
            const double whole = run("tiled");
            if (start >= 0 && whole > start) result = (whole - start) * 1e9 / (double(W) * TILES * H * TILES);
        }
        std::filesystem::remove_all(d);
    }
    return measured[n] = result;
}

const scaler_plugin_functions& hq_plugin() {
    static scaler_plugin_functions fns = [] {
        scaler_plugin_functions f{};
        void* h = dlopen(KX_BUILD_DIR "/upscale-hq.so", RTLD_NOW);
        auto init = h ? reinterpret_cast<initialize_scaler_plugin_type>(dlsym(h, SCALER_PLUGIN_ENTRY)) : nullptr;
        if (init) init(&f);
        return f;
    }();
    return fns;
}

void BM_XbrzAgainstXbrzscale(benchmark::State& state) {
    const int n = int(state.range(0)), bands = threads();
    if (!xbrz_test::plugin().scale || !hq_plugin().scale) {
        state.SkipWithError("a scaler plug-in is not loaded");
        return;
    }
    const double peer = xbrzscale_ns_per_pixel(n);
    Game_AdvancedScaler = 3;
    Game_ExtraScalerThreads = bands - 1;
    ScalerPlugin_Directory = KX_BUILD_DIR;
    if (ScalerPlugin_Startup() != 0) {
        state.SkipWithError("the scaler host did not start upscale-xbrz");
        return;
    }
    std::vector<uint32_t> dst(size_t(W) * H * n * n), hq(size_t(W) * H * 4);
    double one = 0, all = 0, yardstick = 0;
    auto since = [](std::chrono::steady_clock::time_point t0) {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    };
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        xbrz_test::plugin().scale(n, frame().data(), dst.data(), W, H, 0, H);
        const double t = since(t0);
        one += t;
        state.SetIterationTime(t);
        benchmark::DoNotOptimize(dst.data());
        t0 = std::chrono::steady_clock::now();
        ScalerPlugin_scale(n, frame().data(), dst.data(), W, H, 1);
        all += since(t0);
        benchmark::DoNotOptimize(dst.data());
        t0 = std::chrono::steady_clock::now();
        hq_plugin().scale(2, frame().data(), hq.data(), W, H, 0, H);
        yardstick += since(t0);
        benchmark::DoNotOptimize(hq.data());
    }
    ScalerPlugin_Shutdown();
    const double per_pixel = 1e9 / (double(state.iterations()) * W * H);
    state.counters["threads"] = bands;
    state.counters["own_1t"] = one * per_pixel;
    state.counters["own_all"] = all * per_pixel;
    state.counters["hq2x"] = yardstick * per_pixel;
    if (peer > 0) {
        state.counters["xbrzscale"] = peer;
        state.counters["ratio_1t"] = one * per_pixel / peer;
        state.counters["ratio_all"] = all * per_pixel / peer;
    }
}
BENCHMARK(BM_XbrzAgainstXbrzscale)->DenseRange(2, 6)->UseManualTime()->MinTime(1.0)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    std::printf("ns per source pixel; xbrzscale's figure includes PNG decoding and encoding "
                "(its run on the frame tiled to %dx%d minus its run on a 1x1 picture)\n",
                W * TILES, H * TILES);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
