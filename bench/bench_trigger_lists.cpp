// The Every step walk on a 255 x 255 map: from the trigger list against the
// scan of the map's rows. Every square has an event entry (answering Normal
// only), 16 squares spread over the map answer Every step as well; their
// chains are one Action block, which the interpreter steps over, so both
// runs do the same chains and differ only in how they find the squares.
// The last benchmark reports the ratio of the two (row scan / list) from one
// run of each.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/event_data.h"
#include "src/game_state.h"
#include "src/map/map.h"
#include "src/map/map_data_builder.h"
#include "src/trigger_lists.h"
#include "zk/basemem.h"
#include "zk/error.h"
#include "zk/mem.h"

namespace {

constexpr uint8_t kSide = 255;
constexpr int kStepSquares = 16;

MemoryAreaRequest g_requests[2] = {{0xFF, 1, 0, 7000000, 100000}, {0xFF, 2, 0, 1000000, 100000}};

bool load_map() {
    map_data_test::MapLayout s;
    s.width = s.height = kSide;
    s.entries.resize(kSide + 1);
    for (uint16_t y = 1; y <= kSide; y++)
        for (uint16_t x = 1; x <= kSide; x++) {
            const bool step = (y * kSide + x) % (kSide * kSide / kStepSquares) == 0;
            const uint16_t modes = uint16_t(1u << TRIGGER_NORMAL | (step ? 1u << TRIGGER_EVERY_STEP : 0));
            s.entries[y].push_back(MapEventEntry{x, modes, 0});
        }
    s.block_list = {EventBlock{EVENT_ACTION, 0, 0, 0, 0, 0, 0, 0, 0xFFFF}};
    s.chains = {0};
    GameState.map = 1;
    return map_data_test::load_into_map_info(s) != 0;
}

// Seconds per walk of `rounds` walks, with or without the list.
double walk(bool with_list, int rounds) {
    Free_trigger_lists();
    if (with_list) Build_trigger_list(TRIGGER_EVERY_STEP);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; i++) Trigger_all_map_events(TRIGGER_EVERY_STEP);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / rounds;
}

void BM_EveryStepFromTheList(benchmark::State& state) {
    Free_trigger_lists();
    Build_trigger_list(TRIGGER_EVERY_STEP);
    if (Trigger_lists[TRIGGER_EVERY_STEP].count != kStepSquares) state.SkipWithError("the list is not as built");
    for (auto _ : state) Trigger_all_map_events(TRIGGER_EVERY_STEP);
}

void BM_EveryStepFromTheRows(benchmark::State& state) {
    Free_trigger_lists();
    for (auto _ : state) Trigger_all_map_events(TRIGGER_EVERY_STEP);
}

// One run of each, the same number of walks: the row scan's time over the
// list's.
void BM_RowScanOverListRatio(benchmark::State& state) {
    for (auto _ : state) {
        const double list = walk(true, 200);
        const double rows = walk(false, 200);
        state.counters["list_us"] = list * 1e6;
        state.counters["rows_us"] = rows * 1e6;
        state.counters["ratio"] = rows / list;
    }
}

BENCHMARK(BM_EveryStepFromTheList);
BENCHMARK(BM_EveryStepFromTheRows);
BENCHMARK(BM_RowScanOverListRatio)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    if (initialize_pointer_offset() != 0 || x86_init_malloc() != 0) return 1;
    BASEMEM_Init();
    if (!MEM_Init(2, Game_ToGame(g_requests))) return 1;
    if (!load_map()) return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Free_trigger_lists();
    MEM_FreeMemory(MapInfo.data_handle);
    MEM_Exit();
    BASEMEM_Exit();
    return ERROR_num_errors != 0;
}
