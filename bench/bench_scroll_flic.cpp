// Per-frame cost of the scroll buffer (a diagonal walk over a 16-pixel tiled
// world with the view copied to the screen each frame) and of the FLIC player
// (a 320 by 200 animation of word deltas decoded from memory).
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/flic.h"
#include "src/gfx_put.h"
#include "src/scroll.h"
#include "tests/src/flic_encoder.h"
#include "zk/basemem.h"
#include "zk/mem.h"
#include "zk/opm.h"

namespace {

MemoryAreaRequest g_request = {0xFF, BASEMEM_KIND_EXTENDED, 0, 4u << 20, 0};
ScrollBuffer g_scroll;
OPM g_screen;
uint8_t g_tile[16 * 16];
FlicPlayer g_player;

// Callback of the scroll buffer: fills tile column c, row r with one colour and puts it at bx, by
// in the map embedded in the ScrollBuffer, hence the offsetof. Column 3, row 2 gives 21 + 26 = 47;
// larger sums wrap at 256.
void draw_tile(uint32_t scroll, uint32_t bx, uint32_t by, uint32_t c, uint32_t r) {
    std::memset(g_tile, int((c * 7 + r * 13) & 0xFF), sizeof g_tile);
    GFX_PutBlock(scroll + offsetof(ScrollBuffer, buffer_map), int32_t(bx), int32_t(by), 16, 16,
                 Game_ToGame(g_tile));
}

void BM_ScrollAndCopyView(benchmark::State& state) {
    const int step = int(state.range(0));
    OPM_New(360, 240, 1, Game_ToGame(&g_screen), 0);
    g_scroll = ScrollBuffer{};
    // The callback and all sizes are filled in before SCROLL_Create, which receives only the
    // struct and the start position.
    g_scroll.draw_tile = Game_RoutineId(&draw_tile);
    g_scroll.tile_width = g_scroll.tile_height = 16;
    g_scroll.view_width = 320;
    g_scroll.view_height = 192;
    g_scroll.world_width = g_scroll.world_height = 16 * 1000;
    SCROLL_Create(Game_ToGame(&g_scroll), 0, 0);
    int32_t x = 0;
    for (auto _ : state) {
        // The view stays inside the 16000-pixel world: its right edge reaches at most 14999 + 320
        // = 15319. Passing 15000 causes one long jump back to the start.
        x = (x + step) % 15000;
        SCROLL_ScrollTo(Game_ToGame(&g_scroll), x, x / 2);
        // 20 and 24 centre the 320 x 192 view on the 360 x 240 screen.
        SCROLL_CopyView(Game_ToGame(&g_scroll), Game_ToGame(&g_screen), 20, 24);
    }
    SCROLL_Destroy(Game_ToGame(&g_scroll));
    OPM_Del(Game_ToGame(&g_screen));
}
// On the 16-pixel tiles a new column comes up every 16th, every 4th and every frame respectively.
BENCHMARK(BM_ScrollAndCopyView)->Arg(1)->Arg(4)->Arg(16);

void BM_FlicWordDeltaFrames(benchmark::State& state) {
    constexpr int kW = 320, kH = 200;
    std::mt19937 rng(3);
    std::vector<flic_enc::Image> images(8, flic_enc::Image(kW * kH));
    for (auto& p : images[0]) p = uint8_t(rng());
    for (int k = 1; k < 8; k++) {
        images[k] = images[k - 1];
        // 8000 random writes per image; positions may repeat, so somewhat fewer pixels can differ.
        for (int i = 0; i < kW * kH / 8; i++) images[k][rng() % (kW * kH)] = uint8_t(rng());
    }
    std::vector<flic_enc::Bytes> frames{flic_enc::frame({flic_enc::byte_run(images[0], kW, kH)})};
    for (int k = 1; k < 8; k++) frames.push_back(flic_enc::frame({flic_enc::delta_flc(images[k - 1], images[k], kW, kH)}));
    // The extra delta leads from image 7 back to image 0, which closes the loop for continued
    // playing.
    const flic_enc::Bytes anim = flic_enc::animation(FLC_MAGIC_FLC, kW, kH, frames,
                                                     flic_enc::frame({flic_enc::delta_flc(images[7], images[0], kW, kH)}));
    void* data = x86_malloc(anim.size());
    std::memcpy(data, anim.data(), anim.size());
    OPM_New(360, 240, 1, Game_ToGame(&g_screen), 0);
    g_player = FlicPlayer{};
    g_player.target = Game_ToGame(&g_screen);
    g_player.buffer = Game_ToGame(data);
    g_player.buffer_size = uint32_t(anim.size());
    // 0x100 is one above the largest 8-bit pixel value.
    g_player.key_colour = 0x100;
    // FLC_PlayFrame and FLC_Stop take no player, so they depend on this call having come first.
    FLC_Open(Game_ToGame(&g_player));
    for (auto _ : state) benchmark::DoNotOptimize(FLC_PlayFrame());
    state.SetItemsProcessed(state.iterations());
    FLC_Stop();
    OPM_Del(Game_ToGame(&g_screen));
    // Freed only after FLC_Stop, since the player was given this buffer's address.
    x86_free(data);
}
BENCHMARK(BM_FlicWordDeltaFrames);

}  // namespace

int main(int argc, char** argv) {
    if (initialize_pointer_offset() != 0 || x86_init_malloc() != 0) return 1;
    // Set-up goes from the allocator to BASEMEM to MEM, and the exits run in reverse.
    BASEMEM_Init();
    if (!MEM_Init(1, Game_ToGame(&g_request))) return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    MEM_Exit();
    BASEMEM_Exit();
    return 0;
}
