// Object pool costs: deleting the oldest of 200 live objects (the whole pool
// tail moves and the handle table is patched) and creating it again; the hit
// search under the pointer and Update sent into a tree of 200 objects.
#include <benchmark/benchmark.h>

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/ui/control.h"
#include "src/ui/layers.h"
#include "src/ui/userface.h"

namespace {

uint32_t g_updates = 0;
uint32_t update(uint32_t, uint32_t, uint32_t) { return ++g_updates; }

UiMethodEntry g_methods[2];
UiClass g_class;

uint32_t make_class() {
    g_methods[0] = UiMethodEntry{UI_UPDATE, Game_RoutineId(&update)};
    g_methods[1] = UiMethodEntry{0, 0};
    g_class = UiClass{0, 60, Game_ToGame(g_methods)};
    return Game_ToGame(&g_class);
}

// 20 top-level rows of 9 children each, 200 objects in all, 12000 bytes.
void build(uint32_t cls) {
    Reset_object_system();
    for (int row = 0; row < 20; row++) {
        const uint16_t r = Add_object(0, cls, 0, 0, int16_t(row * 12), 360, 12);
        for (int col = 0; col < 9; col++) Add_object(r, cls, 0, int16_t(col * 40), 0, 40, 12);
    }
}

void BM_DeleteOldestAndAddAgain(benchmark::State& state) {
    const uint32_t cls = make_class();
    Reset_object_system();
    for (int i = 0; i < 200; i++) Add_object(0, cls, 0, 0, 0, 1, 1);
    for (auto _ : state) {
        const uint16_t oldest = Object_layers[0].root;
        Delete_object(oldest);
        benchmark::DoNotOptimize(Add_object(0, cls, 0, 0, 0, 1, 1));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DeleteOldestAndAddAgain);

void BM_FindObjectAt(benchmark::State& state) {
    build(make_class());
    int16_t y = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Find_object_at(355, y));
        y = int16_t((y + 7) % 240);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FindObjectAt);

void BM_UpdateIntoTree(benchmark::State& state) {
    build(make_class());
    for (auto _ : state) Execute_method_in_tree(0, UI_UPDATE, 0);
    state.SetItemsProcessed(state.iterations() * 20);  // the rows take it; their children are not visited
}
BENCHMARK(BM_UpdateIntoTree);

}  // namespace

int main(int argc, char** argv) {
    if (initialize_pointer_offset() != 0 || x86_init_malloc() != 0) return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
