// The memory manager against the game heap on one allocation trace.
//
// The trace is game-like: mostly small blocks (UI records, texts), a quarter
// of file-sized ones and a few large ones, freed in random order, with at
// most 300 blocks alive (the manager has 400 handles). The manager runs with
// the game's two areas (7,000,000 and 5,120 bytes).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "zk/basemem.h"
#include "zk/error.h"
#include "zk/mem.h"

namespace {

struct Op {
    bool alloc;
    uint32_t size;
    uint32_t slot;
};

const std::vector<Op>& trace() {
    static std::vector<Op> ops = [] {
        std::vector<Op> v;
        std::mt19937 rng(7);
        std::vector<uint32_t> live;
        uint32_t next = 0;
        for (int i = 0; i < 20000; i++) {
            const bool alloc = live.empty() || (live.size() < 300 && rng() % 100 < 50);
            if (alloc) {
                const uint32_t r = rng() % 100;
                const uint32_t size = r < 70 ? 16 + rng() % 500 : r < 95 ? 1024 + rng() % 15360 : 16384 + rng() % 84000;
                v.push_back({true, size, next});
                live.push_back(next++);
            } else {
                const size_t k = rng() % live.size();
                v.push_back({false, 0, live[k]});
                live[k] = live.back();
                live.pop_back();
            }
        }
        for (uint32_t s : live) v.push_back({false, 0, s});
        return v;
    }();
    return ops;
}

MemoryAreaRequest g_requests[2] = {{0xFF, 1, 0, 7000000, 100000}, {0xFF, 2, 0, 1000000, 100000}};
FileType g_persistent_type;

template <class Alloc, class Free>
void run_trace(benchmark::State& state, Alloc alloc, Free free_block) {
    const auto& ops = trace();
    std::vector<uint32_t> slots(ops.size());
    for (auto _ : state) {
        for (const Op& op : ops) {
            if (op.alloc)
                slots[op.slot] = alloc(op.size, op.slot);
            else
                free_block(slots[op.slot]);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(ops.size()));
    if (ERROR_num_errors != 0) state.SkipWithError("the manager reported errors");
}

// Blocks of the default type: moved when tidying, killed when freed.
void BM_MemManagerTrace(benchmark::State& s) {
    run_trace(
        s, [](uint32_t size, uint32_t) { return MEM_AllocDefault(size); },
        [](uint32_t h) { MEM_FreeMemory(h); });
}

// The same with a claim and release around a first touch of every block, as
// loaders use it.
void BM_MemManagerTraceClaimed(benchmark::State& s) {
    run_trace(
        s,
        [](uint32_t size, uint32_t) {
            const uint32_t h = MEM_AllocDefault(size);
            *Game_ToHostAs<uint8_t>(MEM_ClaimPointer(h)) = 1;
            MEM_ReleasePointer(h);
            return h;
        },
        [](uint32_t h) { MEM_FreeMemory(h); });
}

// Data blocks that stay persistent after their free and are discarded when
// room runs short (each trace run ends with MEM_ClearPersistentMemory).
void BM_MemManagerTracePersistent(benchmark::State& s) {
    run_trace(
        s, [](uint32_t size, uint32_t slot) { return MEM_Allocate(size, slot, Game_ToGame(&g_persistent_type)); },
        [](uint32_t h) { MEM_FreeMemory(h); });
    MEM_ClearPersistentMemory();
}

void BM_GameHeapTrace(benchmark::State& s) {
    static std::vector<void*> blocks(trace().size());
    run_trace(
        s,
        [](uint32_t size, uint32_t slot) {
            blocks[slot] = x86_malloc(size);
            return slot;
        },
        [](uint32_t slot) { x86_free(blocks[slot]); });
}

BENCHMARK(BM_MemManagerTrace);
BENCHMARK(BM_MemManagerTraceClaimed);
BENCHMARK(BM_MemManagerTracePersistent);
BENCHMARK(BM_GameHeapTrace);

}  // namespace

int main(int argc, char** argv) {
    if (initialize_pointer_offset() != 0 || x86_init_malloc() != 0) return 1;
    BASEMEM_Init();
    if (!MEM_Init(2, Game_ToGame(g_requests))) return 1;
    g_persistent_type = FileType{Game_RoutineId(&MEM_DefaultMover), 0xFF, 0, 0, 0};
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    MEM_Exit();
    BASEMEM_Exit();
    return 0;
}
