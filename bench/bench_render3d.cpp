// The 3D view at game resolution (360 x 192): frames of the seeded fixture
// scene (64 angles at 6 places) and of a worst scene (a 100 x 100 map dense
// with see-through walls and objects, view depth 40, a full draw list),
// each frame timed on its own. Counters: median and worst milliseconds per
// frame, and their ratio to a memset of the view timed in the same run.
// The enhanced renderer (draw_3dscene) runs the same camera paths at the
// advanced factor 4 (a 1440 x 768 window); its yardstick is a memcpy of
// that output window.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/clib_file.h"
#include "platform/display.h"
#include "platform/display_flip.h"
#include "render3d/scene_fixture.h"
#include "zk/basemem.h"
#include "zk/dos.h"
#include "zk/error.h"

namespace {

namespace sf = scene_fixture;
using Clock = std::chrono::steady_clock;

MemoryAreaRequest g_request = {0xFF, BASEMEM_KIND_EXTENDED, 0, 8u << 20, 0};
sf::World g_world;

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The output of the enhanced frames: factor 4, drawing buffer and viewpart
// buffer; the window copy of the yardstick.
constexpr int kFactor = 4, kOutW = 360 * kFactor, kOutRows = 192 * kFactor;
uint8_t* g_overlay = nullptr;
std::vector<uint8_t> g_viewpart(DISPLAY_ORIGINAL_HALF), g_window_copy(size_t(kOutW) * kOutRows);

void use_enhanced(bool on) {
    Game_UseEnhanced3DEngine = on ? 1 : 0;
    Game_AdvancedScaling = 1;
    Scaler_ScaleFactor = kFactor;
    Render_Width = 360;
    Render_Height = 240;
    Game_OverlayDraw = _overlay_info_{0, g_overlay, g_viewpart.data(), 0, 0, 0, 0, 0, 0, 0, 0};
}

// Frames at each place and angle; the counters of the run.
void run(benchmark::State& state, const sf::Scene& scene, const std::vector<std::pair<int, int>>& places,
         bool enhanced = false) {
    if (sf::Set_up(g_world, scene) != 0 || (enhanced && !g_overlay)) {
        state.SkipWithError("engine set-up refused");
        return;
    }
    use_enhanced(enhanced);
    if (scene.map_w == 100) {
        // Dense: see-through and translucent walls, groups of two objects.
        std::vector<uint8_t>& m = g_world.squares;
        uint32_t r = 12345;
        for (size_t i = 0; i < m.size(); i += 3) {
            r = r * 1103515245u + 12345u;
            const uint32_t roll = (r >> 16) % 100;
            m[i] = roll < 30 ? uint8_t(sf::kWall + 2 + (roll & 1)) : roll < 60 ? 4 : 0;
            m[i + 2] = 3;
        }
        std::memcpy(Game_ToHost(MEM_GetPointer(g_world.square_block)), m.data(), m.size());
    }
    std::vector<double> frames, fills;
    int32_t elements = 0;
    for (auto _ : state) {
        for (const auto& [column, row] : places)
            for (int a = 0; a < 64; a++) {
                Camera3D& c = Engine_3D_map.camera;
                c.x = column * sf::kSquare + sf::kSquare / 2;
                c.z = (scene.map_h - 1 - row) * sf::kSquare + sf::kSquare / 2;
                c.angle = uint32_t(a * 256) << 16;
                const Clock::time_point t0 = Clock::now();
                sf::Draw(g_world);
                frames.push_back(ms_since(t0));
                elements = std::max(elements, R3D_key_count);
                const Clock::time_point t1 = Clock::now();
                if (enhanced)
                    std::memcpy(g_window_copy.data(), g_overlay, g_window_copy.size());
                else
                    std::memset(g_world.pixels, a, sizeof g_world.pixels);
                benchmark::ClobberMemory();
                fills.push_back(ms_since(t1));
            }
    }
    if (enhanced && Game_OverlayDraw.out_width != kOutW) state.SkipWithError("no enhanced frame drawn");
    use_enhanced(false);
    const double fill = median(fills);
    state.counters["median_ms"] = median(frames);
    state.counters["worst_ms"] = frames.empty() ? 0 : *std::max_element(frames.begin(), frames.end());
    state.counters[enhanced ? "memcpy_ms" : "memset_ms"] = fill;
    state.counters[enhanced ? "median_per_memcpy" : "median_per_memset"] = fill > 0 ? median(frames) / fill : 0;
    state.counters["elements"] = elements;
}

// Open squares of the scene's map, spread over it.
std::vector<std::pair<int, int>> open_places(const sf::Scene& scene, int count) {
    std::vector<uint8_t> m = sf::Generate(scene);
    std::vector<std::pair<int, int>> out;
    for (int k = 0; k < scene.map_w * scene.map_h && int(out.size()) < count; k += 211) {
        const int x = k % scene.map_w, y = k / scene.map_w;
        if (!m[(size_t(y) * scene.map_w + x) * 3] && x > 0 && y > 0) out.push_back({x, y});
    }
    return out;
}

void BM_SeededScene(benchmark::State& state) {
    const sf::Scene scene{"seeded", 13, 40, 40, 4, 6, 1, 1, 0, 12, 5, 0, 1, 0, 0, 0, 0, 0};
    run(state, scene, open_places(scene, 6));
}
BENCHMARK(BM_SeededScene)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_WorstScene(benchmark::State& state) {
    const sf::Scene scene{"worst", 13, 100, 100, 4, 6, 1, 1, 0, 40, 8, 0, 1, 0, 0, 0, 0, 0};
    run(state, scene, {{50, 50}});
}
BENCHMARK(BM_WorstScene)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SeededSceneEnhancedFactor4(benchmark::State& state) {
    const sf::Scene scene{"seeded", 13, 40, 40, 4, 6, 1, 1, 0, 12, 5, 0, 1, 0, 0, 0, 0, 0};
    run(state, scene, open_places(scene, 6), true);
}
BENCHMARK(BM_SeededSceneEnhancedFactor4)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_WorstSceneEnhancedFactor4(benchmark::State& state) {
    const sf::Scene scene{"worst", 13, 100, 100, 4, 6, 1, 1, 0, 40, 8, 0, 1, 0, 0, 0, 0, 0};
    run(state, scene, {{50, 50}}, true);
}
BENCHMARK(BM_WorstSceneEnhancedFactor4)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    if (initialize_pointer_offset() != 0 || x86_init_malloc() != 0) return 1;
    BASEMEM_Init();
    Game_InitErrnoTable();
    if (DOS_Init() != 1 || !MEM_Init(1, Game_ToGame(&g_request))) return 1;
    ERROR_Init(nullptr);
    g_overlay = static_cast<uint8_t*>(x86_malloc(size_t(kFactor * kFactor) * DISPLAY_ORIGINAL_HALF));
    char tmpl[] = "/tmp/kx_scenebench_XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    const std::string dir = tmpl;
    const bool ready = sf::Install(dir, lab_writer::Build(sf::Lab()), sf::Walls(), sf::Objects(), sf::Floors()) &&
                       (Init_animation_phases(), sf::Load_lab(100, 100));
    if (ready) {
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    Free_lab_data();
    const std::string cmd = "rm -rf '" + dir + "'";
    const int removed = std::system(cmd.c_str());
    MEM_Exit();
    BASEMEM_Exit();
    return ready && removed == 0 ? 0 : 1;
}
