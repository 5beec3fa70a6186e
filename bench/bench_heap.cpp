// The game heap against the host's malloc on one allocation trace.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "platform/gamemem.h"

namespace {

// Replays one prebuilt list of allocations and frees through two allocators, so both face the same
// sizes in the same order. The list is built once from a fixed seed, and a slot number ties each
// free to its allocation. Every block is freed by the end of a pass, so passes can repeat without
// piling up memory.
struct Op {
    bool alloc;
    uint32_t size;
    uint32_t slot;
};

// A game-like trace: mostly small blocks, some large ones, frees in random order.
const std::vector<Op>& trace() {
    static std::vector<Op> ops = [] {
        std::vector<Op> v;
        std::mt19937 rng(7);
        std::vector<uint32_t> live;
        uint32_t next = 0;
        for (int i = 0; i < 20000; i++) {
            // An empty live list forces an allocation; otherwise 55 in 100 steps allocate, so the
            // live set tends to grow.
            if (live.empty() || rng() % 100 < 55) {
                // One in ten sizes is 4096 to 64095 bytes, the rest 16 to 515.
                uint32_t size = rng() % 10 == 0 ? 4096 + rng() % 60000 : 16 + rng() % 500;
                v.push_back({true, size, next});
                live.push_back(next++);
            } else {
                size_t k = rng() % live.size();
                v.push_back({false, 0, live[k]});
                // The last live slot fills the gap, making removal constant-time; order doesn't
                // matter here.
                live[k] = live.back();
                live.pop_back();
            }
        }
        for (uint32_t s : live) v.push_back({false, 0, s});
        return v;
    }();
    return ops;
}

template <void* (*Alloc)(size_t), void (*Free)(void*)>
void run_trace(benchmark::State& state) {
    const auto& ops = trace();
    // Slot numbers are never reused but stay below the operation count, so this size suffices.
    std::vector<void*> slots(ops.size());
    for (auto _ : state) {
        for (const Op& op : ops) {
            if (op.alloc)
                slots[op.slot] = Alloc(op.size);
            else
                Free(slots[op.slot]);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(ops.size()));
}

void* host_malloc(size_t n) { return std::malloc(n); }
void host_free(void* p) { std::free(p); }

void BM_GameHeapTrace(benchmark::State& s) { run_trace<x86_malloc, x86_free>(s); }
void BM_HostMallocTrace(benchmark::State& s) { run_trace<host_malloc, host_free>(s); }

BENCHMARK(BM_GameHeapTrace);
BENCHMARK(BM_HostMallocTrace);

}  // namespace

int main(int argc, char** argv) {
    if (initialize_pointer_offset() != 0 || x86_init_malloc() != 0) return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
