// hq2x, hq3x and hq4x of one 360 by 240 frame through the scaler host: on
// one core (no workers) and in 4 bands (3 workers and the caller), against
// ffmpeg's hqx filter on the same frame with 1 and 4 filter threads.
//
// The ffmpeg figures are per frame over 200 frames of one run, minus a run of
// one frame (the process start and set-up).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <unistd.h>
#include <random>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/scaler_host.h"

namespace {

constexpr int W = 360, H = 240;

std::vector<uint32_t> frame() {
    // Game-like content: runs of a small palette, flat areas and edges.
    std::mt19937 rng(1);
    uint32_t pal[32];
    for (auto& c : pal) c = 0xFF000000u | (rng() & 0xFFFFFF);
    std::vector<uint32_t> f(W * H);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            const int zone = (x / 40 + y / 30) % 4;
            f[y * W + x] = zone == 0 ? pal[0] : zone == 1 ? pal[(x / 3 + y / 5) % 32] : pal[rng() % (zone == 2 ? 4 : 32)];
        }
    return f;
}

void BM_HostHqx(benchmark::State& state) {
    const int n = int(state.range(0)), workers = int(state.range(1));
    Game_AdvancedScaler = 2;
    Game_ExtraScalerThreads = workers;
    ScalerPlugin_Directory = KX_BUILD_DIR;
    if (ScalerPlugin_Startup() != 0) {
        state.SkipWithError("upscale-hq not loaded");
        return;
    }
    const std::vector<uint32_t> src = frame();
    std::vector<uint32_t> dst(size_t(W) * H * n * n);
    for (auto _ : state) {
        ScalerPlugin_scale(n, src.data(), dst.data(), W, H, 1);
        benchmark::DoNotOptimize(dst.data());
    }
    ScalerPlugin_Shutdown();
}
BENCHMARK(BM_HostHqx)->ArgsProduct({{2, 3, 4}, {0, 3}})->Unit(benchmark::kMillisecond);

double ffmpeg_seconds(int n, int frames, int threads, const std::string& input) {
    const std::string cmd = "ffmpeg -v error -nostdin -threads 1 -filter_threads " + std::to_string(threads) +
                            " -stream_loop " + std::to_string(frames - 1) + " -f rawvideo -pix_fmt bgra -s 360x240 -i " +
                            input + " -vf hqx=" + std::to_string(n) + " -f null - ";
    const auto t0 = std::chrono::steady_clock::now();
    if (std::system(cmd.c_str()) != 0) return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_FfmpegHqx(benchmark::State& state) {
    const int n = int(state.range(0)), threads = int(state.range(1));
    char name[] = "/tmp/kxbenchXXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0 || std::system("ffmpeg -version > /dev/null 2>&1") != 0) {
        state.SkipWithError("ffmpeg not available");
        return;
    }
    close(fd);
    const std::vector<uint32_t> src = frame();
    std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(src.data()), src.size() * 4);
    constexpr int FRAMES = 200;
    for (auto _ : state) {
        const double many = ffmpeg_seconds(n, FRAMES, threads, name), one = ffmpeg_seconds(n, 1, threads, name);
        if (many < 0 || one < 0) {
            state.SkipWithError("ffmpeg failed");
            break;
        }
        state.SetIterationTime((many - one) / (FRAMES - 1));
    }
    std::remove(name);
}
BENCHMARK(BM_FfmpegHqx)->ArgsProduct({{2, 3, 4}, {1, 4}})->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
