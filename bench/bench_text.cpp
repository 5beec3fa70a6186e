// Text printing speed: characters printed per second in font 0 NORS (with
// its shadow, as the default style prints), next to masked puts of the same
// 8 by 8 images on the same pixel map in the same run. The ratio of the two
// items-per-second figures is the cost of the text path over the bare blit.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "platform/gamemem.h"
#include "src/gfx_put.h"
#include "support/font_images.h"
#include "zk/basemem.h"
#include "zk/mem.h"
#include "zk/opm.h"
#include "zk/text.h"

namespace {

constexpr int kW = 360, kH = 240;
MemoryAreaRequest g_request[1] = {{0xFF, BASEMEM_KIND_EXTENDED, 0, 1u << 20, 0}};

struct Scene {
    uint32_t map = 0;
    uint32_t glyphs = 0;   // the font's 111 images, 64 bytes each
    uint32_t text = 0;     // 60 printable characters
};

const Scene& scene() {
    static Scene s = [] {
        Scene sc;
        sc.map = Game_ToGame(x86_calloc(1, sizeof(OPM)));
        OPM_New(kW, kH, 1, sc.map, 0);
        const std::vector<uint8_t> images = font_fixture::images(0);
        const uint32_t handle = MEM_AllocDefault(uint32_t(images.size()));
        std::memcpy(Game_ToHost(MEM_GetPointer(handle)), images.data(), images.size());
        TEXT_InitFonts();
        for (int st = 0; st < 5; st++) TEXT_FontStyles[0][st].glyph_handle = handle;
        TEXT_PrepareFont(Game_ToGame(&TEXT_Font0));
        TEXT_ResetStyleStack();
        sc.glyphs = MEM_GetPointer(handle);
        static const char kText[] = "TheQuickBrownFoxJumpsOverTheLazyDogAndRunsIntoTheForest12345";
        char* t = static_cast<char*>(x86_malloc(sizeof kText));
        std::memcpy(t, kText, sizeof kText);
        sc.text = Game_ToGame(t);
        return sc;
    }();
    return s;
}

void BM_PrintText(benchmark::State& state) {
    const Scene& s = scene();
    const int n = int(std::strlen(Game_ToHostAs<const char>(s.text)));
    int y = 0;
    for (auto _ : state) {
        TEXT_Print(s.map, 2, int16_t(y), s.text);
        y = (y + 9) % (kH - 10);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_PrintText);

// The same images put masked, twice per character (shadow and glyph), at
// the same places.
void BM_MaskedPutOfGlyphs(benchmark::State& state) {
    const Scene& s = scene();
    const char* text = Game_ToHostAs<const char>(s.text);
    const int n = int(std::strlen(text));
    int y = 0;
    for (auto _ : state) {
        int x = 2;
        for (int i = 0; i < n; i++) {
            const uint32_t image = s.glyphs + uint32_t(TEXT_CharacterMap[uint8_t(text[i]) - 32] - 1) * 64;
            GFX_PutMaskedBlock(s.map, x + 1, y + 1, 8, 8, image);
            GFX_PutMaskedBlock(s.map, x, y, 8, 8, image);
            x += 5;
        }
        y = (y + 9) % (kH - 10);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_MaskedPutOfGlyphs);

}  // namespace

int main(int argc, char** argv) {
    if (initialize_pointer_offset() != 0 || x86_init_malloc() != 0) return 1;
    BASEMEM_Init();
    if (!MEM_Init(1, Game_ToGame(g_request))) return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    MEM_Exit();
    BASEMEM_Exit();
    return 0;
}
