// The basic page conversion (360 by 240 palette page into 720 by 480 32-bit
// pixels) against a plain copy of the same number of output bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "platform/display_flip.h"

namespace {

// Times a palette-to-pixel conversion and a memcpy that each write OUT_PIXELS 32-bit values per
// iteration, so the two byte rates compare directly. Inputs and buffers are built before the
// timing loop starts.
constexpr size_t OUT_PIXELS = size_t(DISPLAY_BASIC_WIDTH) * DISPLAY_BASIC_HEIGHT;

struct Frame {
    std::vector<uint8_t> page = std::vector<uint8_t>(DISPLAY_PAGE_WIDTH * DISPLAY_PAGE_HEIGHT);
    std::vector<uint32_t> out = std::vector<uint32_t>(OUT_PIXELS);
    uint32_t pal[256];
    _overlay_info_ off{-1, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, 0};
    Frame() {
        // The odd factor 37 makes any 256 neighbours within a row use every palette index once; i
        // / 360 shifts the pattern by one per row.
        for (size_t i = 0; i < page.size(); i++) page[i] = uint8_t(i * 37 + i / 360);
        // The product is masked to 24 bits: entry 255 gives 0x010203F9, stored as 0x000203F9.
        for (int i = 0; i < 256; i++) pal[i] = uint32_t(i) * 0x00010307u & 0x00FFFFFFu;
    }
};

void BM_BasicFlip(benchmark::State& state) {
    Frame f;
    for (auto _ : state) {
        Display_ConvertBasic(f.page.data(), f.out.data(), f.pal, f.off);
        benchmark::DoNotOptimize(f.out.data());
        benchmark::ClobberMemory();
    }
    // Counts the bytes written, four per output pixel, not the palette bytes read.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(OUT_PIXELS * 4));
}
BENCHMARK(BM_BasicFlip);

void BM_MemcpyOutputBytes(benchmark::State& state) {
    std::vector<uint32_t> src(OUT_PIXELS, 0x00123456u), dst(OUT_PIXELS);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), OUT_PIXELS * 4);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(OUT_PIXELS * 4));
}
BENCHMARK(BM_MemcpyOutputBytes);

}  // namespace

BENCHMARK_MAIN();
