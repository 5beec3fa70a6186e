// Drawing throughput in pixels per second: the masked put (colour 0
// transparent) and the zoomed sprite blitter, on a 360 by 240 pixel map.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>

#include "platform/gamemem.h"
#include "src/gfx_put.h"
#include "zk/opm.h"
#include "zk/zoom.h"

namespace {

constexpr int kScreenW = 360, kScreenH = 240;

struct Scene {
    uint32_t map = 0;
    uint32_t pixels = 0;
    uint32_t sprite = 0;
    uint32_t table = 0;
};

// A screen-sized map and a 64 by 64 sprite of which about a third is colour 0.
const Scene& scene() {
    static Scene s = [] {
        Scene sc;
        sc.map = Game_ToGame(x86_calloc(1, sizeof(OPM)));
        sc.pixels = Game_ToGame(x86_calloc(1, kScreenW * kScreenH));
        OPM_New(kScreenW, kScreenH, 1, sc.map, sc.pixels);
        uint8_t* sprite = static_cast<uint8_t*>(x86_malloc(64 * 64));
        std::mt19937 rng(1);
        for (int i = 0; i < 64 * 64; i++) sprite[i] = rng() % 3 ? uint8_t(1 + rng() % 255) : 0;
        sc.sprite = Game_ToGame(sprite);
        uint8_t* table = static_cast<uint8_t*>(x86_malloc(256));
        for (int i = 0; i < 256; i++) table[i] = uint8_t(255 - i);
        sc.table = Game_ToGame(table);
        return sc;
    }();
    return s;
}

void BM_MaskedPut(benchmark::State& state) {
    const Scene& s = scene();
    const int size = int(state.range(0));
    int x = 0, y = 0;
    for (auto _ : state) {
        GFX_PutMaskedBlock(s.map, x, y, size, size, s.sprite);
        x = (x + 37) % (kScreenW - size);
        y = (y + 23) % (kScreenH - size);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * size * size);
}
BENCHMARK(BM_MaskedPut)->Arg(16)->Arg(32)->Arg(64);

void BM_ZoomedSprite(benchmark::State& state) {
    const Scene& s = scene();
    const int size = int(state.range(0));
    const int mode = int(state.range(1));
    GFX_SetZoomClipFromOPM(s.map);
    int x = 0, y = 0;
    for (auto _ : state) {
        GFX_DrawZoomedSprite(x, y, s.pixels, s.sprite, 64, 64, 64, kScreenW, size, size,
                             mode == 0 ? 0xFFFFFFFFu : s.table, mode);
        x = (x + 37) % (kScreenW - size);
        y = (y + 23) % (kScreenH - size);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * size * size);
}
// Sprite 64 by 64 drawn at 32, 64 and 128 pixels; mode 0 (own colours) and
// mode 2 (through a table indexed by the target colour).
BENCHMARK(BM_ZoomedSprite)->Args({32, 0})->Args({64, 0})->Args({128, 0})->Args({64, 2});

}  // namespace

int main(int argc, char** argv) {
    if (initialize_pointer_offset() != 0 || x86_init_malloc() != 0) return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
