// upscale-xbrz against Debian's xbrzscale, per factor 2 to 6, in one run.
//
// All figures are nanoseconds per source pixel on one 360 by 240 game-like
// frame. The machine may be shared, so the single-thread figures are CPU
// time of the thread or process that did the work (time spent waiting for a
// core is not counted), and the load average is printed with them:
// - own_1t: the plug-in's scale on one thread (CPU time of the thread);
// - own_all: the frame through the scaler host in as many bands as threads
//   (KX_BENCH_THREADS, default: every core; on a shared machine give the
//   cores that are really free), the caller and its workers (wall time);
// - xbrzscale_run: the program's CPU time on the frame tiled to 3600 by 2400
//   minus its CPU time on a 1 by 1 picture, over the tiled picture's pixels.
//   It includes the program's PNG decoding and encoding, which take most of it;
// - xbrzscale: the scaling alone: the share of the program's own code (not
//   its libraries or the kernel) among perf's samples of a second run on the
//   tiled frame, times that run's CPU time (the whole run's, start included),
//   over the tiled picture's pixels. Needs perf; its own code also converts
//   the pixels, so the figure is slightly high for the scaling;
// - hq2x: upscale-hq's hq2x on the same frame in the same iterations, a
//   yardstick of this run's machine speed.
// ratio_1t and ratio_all are own / xbrzscale (below 1: the plug-in is faster);
// without perf they fall back to own / xbrzscale_run.
//
// BM_XbrzAgainstBefore measures the scaler against its copy as it was before
// corners and edges were remembered by their pixels (xbrz_before.cpp), in
// this process, per picture and factor: the game-like frame above (flat, 32
// colours), the same frame with every pixel a 2 by 2 block (flat blocks, 720
// by 480) and a textured picture (720 by 480, 8 hue bands of 32 shades,
// about 190 colours: xbrz_test::textured_picture). Each iteration runs both
// on this thread, the order alternating, each writing its own picture, and
// times each by the thread's CPU time; the best of the iterations counts (a
// shared machine only ever adds time): before_ms, now_ms and ratio = now_ms /
// before_ms; same is 1 when both wrote the same bytes.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <sys/resource.h>
#include <time.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>

#include "platform/display.h"
#include "platform/scaler_host.h"
#include "bench/xbrz_before.h"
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

double thread_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The CPU time (user and system) of the command's processes, or -1.
double cpu_seconds_of(const std::string& command) {
    auto children = [] {
        rusage r{};
        getrusage(RUSAGE_CHILDREN, &r);
        return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) + double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) * 1e-6;
    };
    const double t0 = children();
    if (std::system(command.c_str()) != 0) return -1;
    return children() - t0;
}

double load_average() {
    double load = -1;
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1) load = -1;
        std::fclose(f);
    }
    return load;
}

// The share (0..1) of the samples in the program's own code among all of
// perf's samples of the command, or -1 without perf.
double own_code_share(const std::string& dir, const std::string& program, const std::string& args) {
    const std::string data = dir + "/perf.data", report = dir + "/perf.txt";
    const std::string cmd = "cd " + dir + " && perf record -q -F 997 -o " + data + " -- " + program + " " + args +
                            " > /dev/null 2>&1 && perf report -i " + data + " --sort dso --stdio > " + report +
                            " 2> /dev/null";
    double share = -1;
    if (std::system(cmd.c_str()) == 0) {
        std::ifstream f(report);
        std::string line;
        while (std::getline(f, line)) {
            double pct;
            char dso[256];
            if (line[0] != '#' && std::sscanf(line.c_str(), " %lf%% %255s", &pct, dso) == 2 && program == dso)
                share = pct / 100;
        }
    }
    std::filesystem::remove(data);
    std::filesystem::remove(report);
    return share;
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

// xbrzscale at factor n, nanoseconds of CPU time per source pixel: its run
// on the tiled frame minus the best of three runs on one pixel, and the
// CPU time of its own code in a run on the tiled frame; -1 where not measured.
struct Peer {
    double run = -1, scaling = -1;
};

Peer xbrzscale_ns_per_pixel(int n) {
    static std::map<int, Peer> measured;
    if (measured.count(n)) return measured[n];
    Peer result;
    char dir[] = "/tmp/kxbenchxbrz.XXXXXX";
    if (xbrz_test::have_xbrzscale() && mkdtemp(dir)) {
        const std::string d = dir;
        xbrz_test::Picture tiled(size_t(W) * TILES * H * TILES);
        for (int y = 0; y < H * TILES; y++)
            for (int x = 0; x < W * TILES; x++) tiled[size_t(y) * W * TILES + x] = frame()[size_t(y % H) * W + x % W];
        if (write_png(d, "tiled", tiled, W * TILES, H * TILES) && write_png(d, "one", {0xFF336699u}, 1, 1)) {
            auto run = [&](const char* in) {
                const double s = cpu_seconds_of("cd " + d + " && xbrzscale " + std::to_string(n) + " " + in +
                                                ".png out.png > /dev/null 2>&1");
                std::filesystem::remove(d + "/out.png");
                return s;
            };
            double start = -1;
            for (int i = 0; i < 3; i++) {
                const double s = run("one");
                if (s >= 0 && (start < 0 || s < start)) start = s;
            }
            const double whole = run("tiled");
            const double pixels = double(W) * TILES * H * TILES;
            if (start >= 0 && whole > start) result.run = (whole - start) * 1e9 / pixels;
            const double share = own_code_share(d, "xbrzscale", std::to_string(n) + " tiled.png out.png");
            std::filesystem::remove(d + "/out.png");
            if (share > 0 && whole > 0) result.scaling = share * whole * 1e9 / pixels;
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
    const double load_before = load_average();
    const Peer peer = xbrzscale_ns_per_pixel(n);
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
        const double c0 = thread_cpu_seconds();
        xbrz_test::plugin().scale(n, frame().data(), dst.data(), W, H, 0, H);
        const double t = thread_cpu_seconds() - c0;
        one += t;
        state.SetIterationTime(t);
        benchmark::DoNotOptimize(dst.data());
        auto t0 = std::chrono::steady_clock::now();
        ScalerPlugin_scale(n, frame().data(), dst.data(), W, H, 1);
        all += since(t0);
        benchmark::DoNotOptimize(dst.data());
        const double c1 = thread_cpu_seconds();
        hq_plugin().scale(2, frame().data(), hq.data(), W, H, 0, H);
        yardstick += thread_cpu_seconds() - c1;
        benchmark::DoNotOptimize(hq.data());
    }
    ScalerPlugin_Shutdown();
    const double per_pixel = 1e9 / (double(state.iterations()) * W * H);
    state.counters["threads"] = bands;
    state.counters["own_1t"] = one * per_pixel;
    state.counters["own_all"] = all * per_pixel;
    state.counters["hq2x"] = yardstick * per_pixel;
    state.counters["load"] = (load_before + load_average()) / 2;
    if (peer.run > 0) {
        state.counters["xbrzscale_run"] = peer.run;
        double scaling = peer.run;
        if (peer.scaling > 0) state.counters["xbrzscale"] = scaling = peer.scaling;
        state.counters["ratio_1t"] = one * per_pixel / scaling;
        state.counters["ratio_all"] = all * per_pixel / scaling;
    }
}
BENCHMARK(BM_XbrzAgainstXbrzscale)->DenseRange(2, 6)->UseManualTime()->MinTime(1.0)->Unit(benchmark::kMillisecond);

struct BenchPicture {
    xbrz_test::Picture pixels;
    int w, h;
};

const BenchPicture& bench_picture(int kind) {
    static const BenchPicture flat{frame(), W, H};
    static const BenchPicture textured = [] {
        BenchPicture p{};
        p.pixels = xbrz_test::textured_picture(&p.w, &p.h);
        return p;
    }();
    static const BenchPicture blocks{xbrz_test::nearest(2, frame(), W, H), 2 * W, 2 * H};
    return kind == 0 ? flat : kind == 1 ? textured : blocks;
}

void BM_XbrzAgainstBefore(benchmark::State& state) {
    const int kind = int(state.range(0)), n = int(state.range(1));
    const BenchPicture& p = bench_picture(kind);
    const xbrz::ScalerCfg cfg;
    const double load_before = load_average();
    std::vector<uint32_t> before(p.pixels.size() * size_t(n * n)), now(before.size());
    double best_before = 1e9, best_now = 1e9;
    int64_t round = 0;
    for (auto _ : state) {
        for (int k = 0; k < 2; k++) {
            const bool run_now = (k == 0) == (round % 2 == 0);
            const double c0 = thread_cpu_seconds();
            if (run_now) {
                xbrz::scale(size_t(n), p.pixels.data(), now.data(), p.w, p.h, xbrz::ColorFormat::RGB, cfg, 0, p.h);
            } else {
                xbrz_before::scale(size_t(n), p.pixels.data(), before.data(), p.w, p.h, xbrz::ColorFormat::RGB, cfg, 0,
                                   p.h);
            }
            const double t = thread_cpu_seconds() - c0;
            if (run_now) {
                best_now = std::min(best_now, t);
                state.SetIterationTime(t);
            } else {
                best_before = std::min(best_before, t);
            }
        }
        benchmark::DoNotOptimize(now.data());
        benchmark::DoNotOptimize(before.data());
        round++;
    }
    state.SetLabel(kind == 0 ? "flat 360x240" : kind == 1 ? "textured 720x480" : "flat blocks 720x480");
    state.counters["colours"] = double(std::set<uint32_t>(p.pixels.begin(), p.pixels.end()).size());
    state.counters["before_ms"] = best_before * 1e3;
    state.counters["now_ms"] = best_now * 1e3;
    state.counters["ratio"] = best_now / best_before;
    state.counters["same"] = now == before ? 1 : 0;
    state.counters["load"] = (load_before + load_average()) / 2;
}
BENCHMARK(BM_XbrzAgainstBefore)
    ->ArgsProduct({{0, 2, 1}, {2, 3, 4, 5, 6}})
    ->ArgNames({"picture", "factor"})
    ->UseManualTime()
    ->Iterations(25)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    std::printf("ns per source pixel; xbrzscale_run: its CPU time on the frame tiled to %dx%d minus its run on "
                "a 1x1 picture (PNG coding included); xbrzscale: the share of its own code in perf's samples "
                "times its CPU time; load: the 1-minute load average over the factor's run (now %.2f)\n",
                W * TILES, H * TILES, load_average());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
