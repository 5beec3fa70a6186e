// Screen copies into the banked frame buffer, in bytes per second: a whole
// 360 by 240 page as page 0 takes it (whole 64 KB windows) and as page 1
// takes it (row by row, bank changes inside a line), against a plain copy.
#include <benchmark/benchmark.h>

#include <cstring>

#include "platform/gamemem.h"
#include "platform/main.h"
#include "platform/ports.h"
#include "zk/dsa.h"
#include "zk/gfx_screen.h"

namespace {

constexpr uint32_t PAGE = 360 * 240;

uint32_t source() {
    static uint32_t s = [] {
        auto* p = static_cast<uint8_t*>(x86_malloc(PAGE));
        for (uint32_t i = 0; i < PAGE; i++) p[i] = uint8_t(i * 7 + i / 360);
        Game_FrameBuffer = static_cast<uint8_t*>(x86_calloc(1, GAME_FRAMEBUFFER_SIZE));
        Game_ScreenWindow = Game_ToGame(Game_FrameBuffer);
        Game_ScreenWindowNum = 0;
        DSA_WindowSize = 65536;
        DSA_BankStep = 1;
        DSA_VideoLineLength = 360;
        DSA_CurrentBank = 0xFFFF;
        return Game_ToGame(p);
    }();
    return s;
}

void BM_PageZeroWholeWindows(benchmark::State& state) {
    const uint32_t src = source();
    for (auto _ : state) {
        GFX_VesaSelectBank(0);
        GFX_VesaCopyScreen(src, PAGE);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * PAGE);
}
BENCHMARK(BM_PageZeroWholeWindows);

void BM_PageOneRows(benchmark::State& state) {
    const uint32_t src = source();
    for (auto _ : state) {
        GFX_VesaPutRect(src, 0, 360, 0, 240, 360, 240);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * PAGE);
}
BENCHMARK(BM_PageOneRows);

void BM_PlainCopy(benchmark::State& state) {
    const uint8_t* src = Game_ToHostAs<uint8_t>(source());
    for (auto _ : state) {
        std::memcpy(Game_FrameBuffer + PAGE, src, PAGE);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * PAGE);
}
BENCHMARK(BM_PlainCopy);

}  // namespace

int main(int argc, char** argv) {
    if (initialize_pointer_offset() != 0 || x86_init_malloc() != 0) return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
