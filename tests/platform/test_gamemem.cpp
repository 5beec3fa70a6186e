// Game memory: base, address conversions, heap and key lists.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <sys/mman.h>
#include <unistd.h>
#include <thread>
#include <vector>

#include "platform/gamemem.h"
#include "platform/routines.h"

namespace {

int g_static_data = 42;

TEST(GameMemory, BaseLiesBelowTheImageAndReservesTheLowBlock) {
    ASSERT_NE(pointer_offset, nullptr);
    EXPECT_GE(pointer_reserved_length, GAME_RESERVED_LOW);
    // The program's static data has a game address above the reserved block.
    uint32_t a = Game_ToGame(&g_static_data);
    EXPECT_GE(a, GAME_RESERVED_LOW);
    EXPECT_EQ(Game_ToHostAs<int>(a), &g_static_data);
    // The reserved block is not accessible.
    EXPECT_EQ(Game_ToHostChecked(0x1000, 4), nullptr);
    EXPECT_EQ(mprotect(pointer_offset, 4096, PROT_NONE), 0);  // still mapped
}

TEST(GameMemory, ConversionsKeepNullAndRefuseOutsidePointers) {
    EXPECT_EQ(Game_ToGame(nullptr), 0u);
    EXPECT_EQ(Game_ToHost(0), nullptr);
    int local = 0;  // the test thread's stack lies in the game memory
    uint32_t a;
    EXPECT_TRUE(Game_TryToGame(&local, &a));
    EXPECT_EQ(Game_ToHostAs<int>(a), &local);

    // A mapping far outside the window is refused, not truncated.
    void* far = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(far, MAP_FAILED);
    uint64_t d = reinterpret_cast<uint64_t>(far) - reinterpret_cast<uint64_t>(pointer_offset);
    if (d >= GAME_MEMORY_SIZE) {
        EXPECT_FALSE(Game_TryToGame(far, &a));
        EXPECT_DEATH(Game_ToGame(far), "lies outside the game memory");
    }
    munmap(far, 4096);
    EXPECT_FALSE(Game_TryToGame(pointer_offset + GAME_MEMORY_SIZE, &a));
    EXPECT_FALSE(Game_TryToGame(pointer_offset, &a));  // the base itself is address 0's host

    EXPECT_EQ(Game_ToHostChecked(0x7FFFFFF0, 0x20), nullptr);
    EXPECT_NE(Game_ToHostChecked(0x7FFFFFF0, 0x10), nullptr);
}

TEST(GameMemory, GamePtrRoundTrips) {
    GamePtr<int> p = GamePtr<int>::from(&g_static_data);
    EXPECT_TRUE(p);
    EXPECT_EQ(*p, 42);
    EXPECT_FALSE(GamePtr<int>{0});
}

TEST(GameMemory, RegionsLieInsideTheWindow) {
    void* m = map_memory_32bit(1u << 20, 0);
    ASSERT_NE(m, nullptr);
    uint32_t a;
    EXPECT_TRUE(Game_TryToGame(m, &a));
    // 1 MB multiples go 1 MB aligned only where the gap leaves room for it
    // (the host's own mappings decide); page aligned always.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(m) % uintptr_t(sysconf(_SC_PAGESIZE)), 0u);
    std::memset(m, 0xAB, 1u << 20);
    munmap(m, 1u << 20);
    EXPECT_EQ(map_memory_32bit(0, 0), nullptr);
}

int add_one(int x) { return x + 1; }
int add_two(int x) { return x + 2; }
void no_args() {}

TEST(Routines, IdsAreStableCheckedAndInsideTheReservedBlock) {
    uint32_t a = Game_RoutineId(&add_one);
    uint32_t b = Game_RoutineId(&add_two);
    EXPECT_NE(a, 0u);
    EXPECT_NE(a, b);
    EXPECT_EQ(Game_RoutineId(&add_one), a);
    EXPECT_LT(a, GAME_ROUTINE_LIMIT);
    EXPECT_GE(a, GAME_ROUTINE_FIRST);
    EXPECT_EQ(Game_RoutinePtr<int(int)>(a)(1), 2);
    EXPECT_EQ(Game_RoutinePtr<int(int)>(b)(1), 3);
    // Wrong signature, unknown or misaligned ids give null.
    EXPECT_EQ(Game_RoutinePtr<void()>(a), nullptr);
    EXPECT_EQ(Game_RoutinePtr<int(int)>(0), nullptr);
    EXPECT_EQ(Game_RoutinePtr<int(int)>(a + 1), nullptr);
    EXPECT_EQ(Game_RoutinePtr<int(int)>(0x100FF0), nullptr);
    EXPECT_TRUE(Game_RoutineIdValid(Game_RoutineId(&no_args)));
    EXPECT_FALSE(Game_RoutineIdValid(0x200000));
    int (*null_fn)(int) = nullptr;
    EXPECT_EQ(Game_RoutineId(null_fn), 0u);
}

// The heap tests start from an empty heap; other tests of this program free
// everything they allocate.
class Heap : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(x86_heap_region_count(), 0); }
    void TearDown() override { EXPECT_EQ(x86_heap_check(), 0); }
};

TEST_F(Heap, ZeroSizeAndLimits) {
    void* p = x86_malloc(0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
    EXPECT_EQ(errno, 0);
    x86_free(p);

    errno = 0;
    EXPECT_EQ(x86_malloc(0x7FEFFFF1), nullptr);
    EXPECT_EQ(errno, ENOMEM);
    EXPECT_EQ(x86_heap_region_count(), 0);

    // The largest request is attempted (it may or may not fit the window).
    void* big = x86_malloc(0x7FEFFFF0);
    if (big) {
        EXPECT_EQ(errno, 0);
        x86_free(big);
    } else {
        EXPECT_EQ(errno, ENOMEM);
    }
    EXPECT_EQ(x86_heap_region_count(), 0);
}

TEST_F(Heap, TwoBlocksShareARegionAndFreeingBothUnmapsIt) {
    for (int order = 0; order < 2; order++) {
        uint8_t* a = static_cast<uint8_t*>(x86_malloc(100));
        uint8_t* b = static_cast<uint8_t*>(x86_malloc(200));
        ASSERT_TRUE(a && b);
        EXPECT_EQ(b, a + 112) << "header 8 + 100 rounded to 104";
        EXPECT_EQ(x86_heap_region_count(), 1);
        EXPECT_EQ(x86_heap_check(), 0);
        x86_free(order ? a : b);
        EXPECT_EQ(x86_heap_check(), 0);
        x86_free(order ? b : a);
        EXPECT_EQ(x86_heap_region_count(), 0);
        EXPECT_FALSE(x86_heap_has_spare());
    }
}

TEST_F(Heap, FreedNeighboursMergeAndTheirSpaceIsReused) {
    uint8_t* a = static_cast<uint8_t*>(x86_malloc(64));
    uint8_t* b = static_cast<uint8_t*>(x86_malloc(64));
    uint8_t* c = static_cast<uint8_t*>(x86_malloc(64));
    uint8_t* keep = static_cast<uint8_t*>(x86_malloc(64));
    ASSERT_TRUE(a && b && c && keep);
    x86_free(b);
    x86_free(a);
    EXPECT_EQ(x86_heap_check(), 0);
    // a and b merged: a block of their combined size (2 * 72 bytes) fits at a.
    // The largest free block is the region's tail, so it is taken from there
    // unless the merged one is the largest; either way no new region appears.
    void* ab = x86_malloc(2 * 72 - 8);
    EXPECT_EQ(x86_heap_region_count(), 1);
    x86_free(ab);
    x86_free(c);
    x86_free(keep);
    EXPECT_EQ(x86_heap_region_count(), 0);
}

TEST_F(Heap, MergedBlockBecomesLargestAndIsUsed) {
    // Fill one region exactly so that no tail remains, then free three
    // adjacent blocks: the merged block is the only free space.
    const size_t n = (1u << 20) / 4 - 8;
    void* p[4];
    for (auto& q : p) q = x86_malloc(n);
    EXPECT_EQ(x86_heap_region_count(), 1);
    x86_free(p[1]);
    x86_free(p[2]);
    EXPECT_EQ(x86_heap_check(), 0);
    void* m = x86_malloc(2 * (n + 8) - 8);
    EXPECT_EQ(m, p[1]);
    EXPECT_EQ(x86_heap_region_count(), 1);
    x86_free(m);
    x86_free(p[0]);
    x86_free(p[3]);
    EXPECT_EQ(x86_heap_region_count(), 0);
}

TEST_F(Heap, ReallocShrinksInPlaceAndFreesTheTail) {
    const size_t n = (1u << 20) / 2 - 8;
    uint8_t* a = static_cast<uint8_t*>(x86_malloc(n));
    uint8_t* b = static_cast<uint8_t*>(x86_malloc(n));
    ASSERT_TRUE(a && b);
    std::memset(a, 7, 1000);
    EXPECT_EQ(x86_realloc(a, 1000 - 8), a);
    EXPECT_EQ(x86_heap_check(), 0);
    // The tail now fits without a new region, right after the shrunk block.
    uint8_t* t = static_cast<uint8_t*>(x86_malloc(n - 1000));
    EXPECT_EQ(t, a + 1000);
    EXPECT_EQ(x86_heap_region_count(), 1);
    EXPECT_EQ(a[991], 7);
    x86_free(t);
    x86_free(a);
    x86_free(b);
}

TEST_F(Heap, ReallocGrowsInPlaceOrMovesWithItsData) {
    uint8_t* a = static_cast<uint8_t*>(x86_malloc(100));
    uint8_t* b = static_cast<uint8_t*>(x86_malloc(100));
    for (int i = 0; i < 100; i++) b[i] = static_cast<uint8_t>(i);
    // b is followed by the free tail: grows in place.
    EXPECT_EQ(x86_realloc(b, 5000), b);
    EXPECT_EQ(x86_heap_check(), 0);
    // a is followed by allocated b: moves, data copied.
    for (int i = 0; i < 100; i++) a[i] = static_cast<uint8_t>(255 - i);
    uint8_t* a2 = static_cast<uint8_t*>(x86_realloc(a, 300));
    ASSERT_NE(a2, nullptr);
    EXPECT_NE(a2, a);
    for (int i = 0; i < 100; i++) ASSERT_EQ(a2[i], 255 - i);
    for (int i = 0; i < 100; i++) ASSERT_EQ(b[i], i);
    // The last block of a full region moves to a new one.
    uint8_t* c = static_cast<uint8_t*>(x86_realloc(b, (1u << 20) - 8));
    ASSERT_NE(c, nullptr);
    EXPECT_NE(c, b);
    for (int i = 0; i < 100; i++) ASSERT_EQ(c[i], i);
    EXPECT_EQ(x86_heap_check(), 0);

    errno = 0;
    EXPECT_EQ(x86_realloc(c, 0x7FEFFFF1), nullptr);
    EXPECT_EQ(errno, ENOMEM);
    EXPECT_EQ(x86_realloc(c, 0), nullptr);
    x86_free(a2);
    EXPECT_EQ(x86_heap_region_count(), 0);
    void* fresh = x86_realloc(nullptr, 10);
    EXPECT_NE(fresh, nullptr);
    x86_free(fresh);
}

TEST_F(Heap, CallocZeroesAndRefusesOverflow) {
    errno = 0;
    EXPECT_EQ(x86_calloc(3, 0x3FFFFFFF), nullptr);
    EXPECT_EQ(errno, ENOMEM);
    EXPECT_EQ(x86_heap_region_count(), 0);
    uint8_t* dirty = static_cast<uint8_t*>(x86_malloc(4096));
    std::memset(dirty, 0xFF, 4096);
    x86_free(dirty);
    uint8_t* keep = static_cast<uint8_t*>(x86_malloc(8));
    uint32_t* z = static_cast<uint32_t*>(x86_calloc(100, 4));
    ASSERT_NE(z, nullptr);
    for (int i = 0; i < 100; i++) ASSERT_EQ(z[i], 0u);
    x86_free(z);
    x86_free(keep);
}

TEST_F(Heap, EmptiedFirstRegionBecomesTheSpareAndIsReused) {
    void* low = x86_malloc(100);                   // region A
    void* big = x86_malloc(2u << 20);              // region B, now first
    EXPECT_EQ(x86_heap_region_count(), 2);
    x86_free(big);                                 // B wholly free: kept as spare
    EXPECT_EQ(x86_heap_region_count(), 1);
    EXPECT_TRUE(x86_heap_has_spare());
    void* again = x86_malloc(2u << 20);            // the spare is reused
    EXPECT_EQ(again, big);
    EXPECT_FALSE(x86_heap_has_spare());
    x86_free(again);
    x86_free(low);
    EXPECT_EQ(x86_heap_region_count(), 0);
    EXPECT_FALSE(x86_heap_has_spare());
}

TEST_F(Heap, DamagedHeaderEndsTheProcess) {
    EXPECT_EXIT(
        {
            uint32_t* p = static_cast<uint32_t*>(x86_malloc(16));
            p[-1] = 12345;  // the size word
            x86_free(p);
        },
        ::testing::ExitedWithCode(1), "Corrupted memory header\n");
    EXPECT_EXIT(
        {
            int outside[4] = {};
            x86_free(&outside[2]);
        },
        ::testing::ExitedWithCode(1), "Corrupted heap\n");
}

TEST_F(Heap, RandomTraceKeepsContentsAndConsistency) {
    std::mt19937 rng(1234);
    struct Live {
        uint8_t* p;
        size_t n;
        uint8_t fill;
    };
    std::vector<Live> live;
    for (int step = 0; step < 20000; step++) {
        int op = rng() % 10;
        if (op < 5 || live.empty()) {
            size_t n = rng() % 4 == 0 ? rng() % 300000 : rng() % 2000;
            auto* p = static_cast<uint8_t*>(x86_malloc(n));
            ASSERT_NE(p, nullptr);
            uint8_t fill = static_cast<uint8_t>(rng());
            std::memset(p, fill, n);
            live.push_back({p, n, fill});
        } else if (op < 8) {
            size_t i = rng() % live.size();
            for (size_t k = 0; k < live[i].n; k += 97) ASSERT_EQ(live[i].p[k], live[i].fill);
            x86_free(live[i].p);
            live[i] = live.back();
            live.pop_back();
        } else {
            size_t i = rng() % live.size();
            size_t n = rng() % 3 == 0 ? rng() % 200000 : rng() % 3000;
            auto* p = static_cast<uint8_t*>(x86_realloc(live[i].p, n == 0 ? 1 : n));
            ASSERT_NE(p, nullptr);
            n = n == 0 ? 1 : n;
            size_t keep = std::min(n, live[i].n);
            for (size_t k = 0; k < keep; k += 31) ASSERT_EQ(p[k], live[i].fill);
            std::memset(p, live[i].fill, n);
            live[i].p = p;
            live[i].n = n;
        }
        if (step % 64 == 0) {
            ASSERT_EQ(x86_heap_check(), 0) << "step " << step;
        }
    }
    for (auto& l : live) x86_free(l.p);
    EXPECT_EQ(x86_heap_region_count(), 0);
}

TEST_F(Heap, ThreadsAllocateConcurrently) {
    auto worker = [](unsigned seed) {
        std::mt19937 rng(seed);
        std::vector<std::pair<uint8_t*, size_t>> mine;
        for (int i = 0; i < 20000; i++) {
            if (mine.empty() || rng() % 3) {
                size_t n = rng() % 5000;
                auto* p = static_cast<uint8_t*>(x86_malloc(n));
                if (!p) std::abort();
                std::memset(p, static_cast<int>(seed), n);
                mine.push_back({p, n});
            } else {
                auto [p, n] = mine.back();
                mine.pop_back();
                for (size_t k = 0; k < n; k += 17)
                    if (p[k] != static_cast<uint8_t>(seed)) std::abort();
                x86_free(p);
            }
        }
        for (auto [p, n] : mine) x86_free(p);
    };
    std::vector<std::thread> threads;
    for (unsigned t = 1; t <= 4; t++) threads.emplace_back(worker, t);
    for (auto& t : threads) t.join();
    EXPECT_EQ(x86_heap_region_count(), 0);
}

void collect(uint64_t key);
std::vector<uint64_t> g_collected;
void collect(uint64_t key) { g_collected.push_back(key); }

TEST(KeyLists, InsertRemoveClear) {
    Game_list_node* list = nullptr;
    EXPECT_EQ(Game_list_insert(nullptr, 1), 0);
    EXPECT_EQ(Game_list_remove(nullptr, 1), 0);
    EXPECT_EQ(Game_list_remove(&list, 1), 0);
    for (uint64_t k : {5u, 1u, 9u, 5u, 3u}) EXPECT_EQ(Game_list_insert(&list, k), 1);
    EXPECT_EQ(Game_list_remove(&list, 4), 0);
    EXPECT_EQ(Game_list_remove(&list, 9), 1);
    EXPECT_EQ(Game_list_remove(&list, 9), 0);
    g_collected.clear();
    Game_list_clear(&list, collect);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(g_collected, (std::vector<uint64_t>{1, 3, 5}));
    Game_list_clear(nullptr, collect);
    Game_list_clear(&list, nullptr);
}

}  // namespace
