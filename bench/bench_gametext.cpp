// The merge of the word lists at game-state start-up in its worst case:
// 1500 distinct words of one length, so every word is compared with all
// earlier ones; and the lookup of the last word, as WORD does it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

#include "platform/gamemem.h"
#include "src/gametext.h"
#include "zk/basemem.h"
#include "zk/mem.h"

namespace {

MemoryAreaRequest g_request = {0xFF, BASEMEM_KIND_EXTENDED, 0, 1u << 20, 0};
uint32_t g_lists[3];

void make_lists() {
    for (int i = 0; i < 3; i++) {
        g_lists[i] = MEM_AllocDefault(uint32_t(500 * (i + 1) * DICTIONARY_ENTRY_SIZE));
        char* list = Game_ToHostAs<char>(MEM_ClaimPointer(g_lists[i]));
        std::memset(list, 0, size_t(500 * (i + 1) * DICTIONARY_ENTRY_SIZE));
        for (int k = 500 * i; k < 500 * (i + 1); k++)
            std::snprintf(list + k * DICTIONARY_ENTRY_SIZE, DICTIONARY_ENTRY_SIZE, "word%05d", k);
        MEM_ReleasePointer(g_lists[i]);
    }
}

void merge() {
    Dictionary_handle = MEM_AllocDefault(DICTIONARY_WORDS * DICTIONARY_ENTRY_SIZE);
    Dictionary_word_count = 0;
    for (uint16_t& n : WordNumberTable) n = NO_DICTIONARY_WORD;
    for (uint16_t i = 0; i < 3; i++) Merge_word_list(g_lists[i], uint16_t(500 * i), 500);
}

void BM_MergeDistinctWords(benchmark::State& state) {
    for (auto _ : state) {
        merge();
        benchmark::DoNotOptimize(Dictionary_word_count);
        Exit_game_texts();
    }
    state.SetItemsProcessed(state.iterations() * DICTIONARY_WORDS);
}
BENCHMARK(BM_MergeDistinctWords);

void BM_FindLastWord(benchmark::State& state) {
    static char word[] = "WORD01499";
    merge();
    for (auto _ : state) benchmark::DoNotOptimize(Find_dictionary_word(Game_ToGame(word)));
    Exit_game_texts();
}
BENCHMARK(BM_FindLastWord);

}  // namespace

int main(int argc, char** argv) {
    if (initialize_pointer_offset() != 0 || x86_init_malloc() != 0) return 1;
    BASEMEM_Init();
    if (!MEM_Init(1, Game_ToGame(&g_request))) return 1;
    make_lists();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    MEM_Exit();
    BASEMEM_Exit();
    return 0;
}
