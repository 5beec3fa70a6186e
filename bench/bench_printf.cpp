// The game's printf engine against the host's snprintf on typical game texts.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "platform/clib_printf.h"
#include "platform/gamemem.h"

namespace {

// BENCHMARK_MAIN supplies main here, so the set-up runs as a static initializer instead. The &&
// makes the order strict: the allocator is started only once the pointer offset has been set up
// with result 0.
bool g_ready = [] {
    return initialize_pointer_offset() == 0 && x86_init_malloc() == 0;
}();

void BM_EngineIntegers(benchmark::State& state) {
    char buf[128];
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Host_snprintf(buf, sizeof buf, "--- AREA %u (%lu bytes) --- %08x %-6d|", 3u, 7000000u,
                                               0xBEEFu, i++));
    }
}
BENCHMARK(BM_EngineIntegers);

void BM_HostIntegers(benchmark::State& state) {
    char buf[128];
    int i = 0;
    for (auto _ : state) {
        // The byte count is %u here because the host's %lu reads a long, wider than 7000000u on
        // 64-bit Linux. The other items match the engine's format.
        benchmark::DoNotOptimize(
            std::snprintf(buf, sizeof buf, "--- AREA %u (%u bytes) --- %08x %-6d|", 3u, 7000000u, 0xBEEFu, i++));
    }
}
BENCHMARK(BM_HostIntegers);

void BM_EngineFloats(benchmark::State& state) {
    char buf[128];
    double v = 1.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Host_snprintf(buf, sizeof buf, "%f %.2e %g", v, v * 1000, v / 7));
        // The step changes the digits to convert on each pass: 1.0, 1.37, 1.74 and so on.
        v += 0.37;
    }
}
BENCHMARK(BM_EngineFloats);

void BM_HostFloats(benchmark::State& state) {
    char buf[128];
    double v = 1.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::snprintf(buf, sizeof buf, "%f %.2e %g", v, v * 1000, v / 7));
        v += 0.37;
    }
}
BENCHMARK(BM_HostFloats);

}  // namespace

BENCHMARK_MAIN();
