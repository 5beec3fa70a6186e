// Timer ticks and waits, with an injected clock; the game's memory requests
// and the cleaning of the game-facing state.
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/gamemem.h"
#include "platform/input.h"
#include "platform/main.h"
#include "platform/ports.h"
#include "platform/timer.h"

namespace {

// Resets the shared words the tests below touch, and puts SDL's clock back.
class TimerTest : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override {
        reset();
        Game_TimerClock = saved_clock_;
    }
    static void reset() {
        Thread_Exit = 0;
        Thread_Exited = 0;
        SMK_Playing = 0;
        Game_TimerTick = 0;
        Game_TimerRun = 0;
        Game_VSyncTick = 0;
        Game_TimerRunning = 0;
        X86_InterruptFlag = 1;
        Game_TimerCallback = nullptr;
        Game_InterruptTable[8] = Game_InterruptTable[9] = 0;
    }
    Game_Clock saved_clock_ = Game_TimerClock;
};

// ---- The timer thread on a simulated clock -----------------------------------------------

// The simulated time advances only in the thread's sleeps. The clock
// starts just below the 32-bit wrap, so the thread's arithmetic crosses it.
struct FakeClock {
    static inline uint32_t now;
    static inline uint32_t last_returned;
    static inline uint32_t seen_ticks;
    static inline std::vector<uint32_t> tick_times;
    static inline uint32_t stop_after_ticks;
    static inline uint32_t stop_after_ms;
    static inline uint32_t start;

    static void begin(uint32_t t0) {
        now = last_returned = start = t0;
        seen_ticks = 0;
        tick_times.clear();
        stop_after_ticks = ~0u;
        stop_after_ms = ~0u;
    }
    static uint32_t ticks() {
        // A tick is counted right after the reading that completed its
        // interval: that reading is the tick's time.
        if (Game_TimerTick.load() != seen_ticks) {
            seen_ticks = Game_TimerTick.load();
            tick_times.push_back(last_returned);
        }
        if (tick_times.size() >= stop_after_ticks || uint32_t(now - start) >= stop_after_ms) {
            Thread_Exit = 1;
            Thread_Exited = 1;
        }
        last_returned = now;
        return now;
    }
    static void delay(uint32_t ms) { now += ms; }
};

TEST_F(TimerTest, IntervalsAre16_17_17AndSixtyTicksASecond) {
    FakeClock::begin(0xFFFFFF00u);
    FakeClock::stop_after_ticks = 181;
    Game_TimerClock = {FakeClock::ticks, FakeClock::delay};
    std::thread t([] { Game_TimerThread(nullptr); });
    t.join();
    const auto& times = FakeClock::tick_times;
    ASSERT_GE(times.size(), 180u);
    EXPECT_EQ(uint32_t(times[0] - FakeClock::start), 16u);
    for (size_t i = 1; i < 180; i++) {
        const uint32_t expected = i % 3 == 0 ? 16 : 17;
        ASSERT_EQ(uint32_t(times[i] - times[i - 1]), expected) << "tick " << i;
    }
    // 180 ticks take exactly 3 seconds: no drift.
    EXPECT_EQ(uint32_t(times[179] - FakeClock::start), 3000u);
    EXPECT_EQ(Game_VSyncTick.load(), Game_TimerTick.load());
}

TEST_F(TimerTest, NoTicksWhileAVideoPlays) {
    FakeClock::begin(1000);
    FakeClock::stop_after_ms = 500;
    SMK_Playing = 1;
    Game_TimerClock = {FakeClock::ticks, FakeClock::delay};
    std::thread t([] { Game_TimerThread(nullptr); });
    t.join();
    EXPECT_EQ(Game_TimerTick.load(), 0u);
    EXPECT_EQ(Game_VSyncTick.load(), 0u);
}

// ---- Waits -----------------------------------------------------------------------------------

// Each 1 ms sleep of a wait lets one retrace tick pass.
int sleeps = 0;
void tick_per_sleep(uint32_t) {
    sleeps++;
    Game_VSyncTick.fetch_add(1);
}
uint32_t no_ticks() { return 0; }

TEST_F(TimerTest, WaitsCountTicksAcrossTheWrap) {
    Game_TimerClock = {no_ticks, tick_per_sleep};
    struct Row {
        uint32_t start;
        void (*wait)();
        int sleeps;
    };
    const Row rows[] = {
        {0xFFFFFFFEu, [] { Game_WaitTimerTicks(5); }, 5},
        {0xFFFFFFFFu, [] { Game_WaitTimerTicks(1); }, 1},
        {100, [] { Game_WaitTimerTicks(0); }, 0},
        {100, [] { Game_WaitTimerTicks(-3); }, 0},
        {0xFFFFFFFFu, [] { Game_WaitForVerticalRetrace(); }, 1},
        {7, [] { Game_WaitAfter2ndVerticalRetrace(); }, 1},
        {0xFFFFFFFFu, [] { Game_WaitFor2ndVerticalRetrace(); }, 2},
        {7, [] { Game_WaitAfterVerticalRetrace(); }, 0},
    };
    for (const Row& r : rows) {
        Game_VSyncTick = r.start;
        sleeps = 0;
        r.wait();
        EXPECT_EQ(sleeps, r.sleeps) << r.start;
        EXPECT_EQ(Game_VSyncTick.load(), r.start + uint32_t(r.sleeps)) << r.start;
    }
}

// ---- Handling ticks on the game thread ---------------------------------------------------------

int callbacks = 0;
int flag_seen = -1;
int depth = 0, max_depth = 0;

void count_callback() {
    callbacks++;
    flag_seen = X86_InterruptFlag;
    max_depth = std::max(max_depth, ++depth);
    X86_InterruptFlag = 0;          // the callback may turn interrupts off ...
    if (callbacks <= 3) Game_TimerTick.fetch_add(1);  // ... and new ticks may arrive meanwhile
    KX_CheckTimer();                // a poll inside the callback starts nothing
    depth--;
}

TEST_F(TimerTest, TicksWaitWhileInterruptsAreOffThenRunOneByOne) {
    Game_TimerCallback = count_callback;
    Game_InterruptTable[8] = 1;
    callbacks = 0;
    depth = max_depth = 0;
    Game_TimerTick = 3;

    X86_InterruptFlag = 0;
    KX_CheckTimer();
    EXPECT_EQ(callbacks, 0);
    EXPECT_EQ(Game_TimerRun.load(), 0u);
    // A wait meanwhile sleeps rather than spinning on the held ticks.
    Game_TimerClock = {no_ticks, tick_per_sleep};
    sleeps = 0;
    Game_RunTimerDelay();
    EXPECT_EQ(sleeps, 1);
    EXPECT_EQ(callbacks, 0);

    X86_InterruptFlag = 1;
    KX_CheckTimer();
    // Three pending ticks, and each callback added one more: all handled in turn.
    EXPECT_EQ(callbacks, 6);
    EXPECT_EQ(Game_TimerRun.load(), Game_TimerTick.load());
    EXPECT_EQ(flag_seen, 1);
    EXPECT_EQ(max_depth, 1);
    EXPECT_EQ(X86_InterruptFlag, 1);  // restored after each callback
    EXPECT_EQ(Game_TimerRunning, 0);
}

TEST_F(TimerTest, TicksWithoutVectorsAreConsumedWithoutWork) {
    Game_TimerCallback = count_callback;
    callbacks = 0;
    Game_TimerTick = 5;
    KX_CheckTimer();
    EXPECT_EQ(callbacks, 0);
    EXPECT_EQ(Game_TimerRun.load(), 5u);
}

TEST_F(TimerTest, KeyboardVectorDeliversQueuedInput) {
    Game_InterruptTable[9] = 1;
    Game_MQueueRead = Game_MQueueWrite = 0;
    Game_KQueueRead = Game_KQueueWrite = 0;
    Game_MQueueWrite = 3;
    Game_KQueueWrite = 2;
    Game_TimerTick = 1;
    KX_CheckTimer();
    EXPECT_EQ(Game_MQueueRead.load(), 3u);
    EXPECT_EQ(Game_KQueueRead.load(), 2u);
    Game_MQueueRead = Game_MQueueWrite = 0;
    Game_KQueueRead = Game_KQueueWrite = 0;
}

// ---- A quit request stops the game thread in every wait --------------------------------------------

bool ran_after = false;

TEST_F(TimerTest, QuitStopsWaitsAndPollsWithCodeOne) {
    Game_TimerClock = {no_ticks, tick_per_sleep};
    void (*const waits[])() = {
        [] { Game_WaitTimerTicks(1000); },
        [] { Game_WaitTimerTicks(0); },
        [] { Game_WaitAfterVerticalRetrace(); },
        [] { Game_RunTimerDelay(); },
        [] {  // a poll with ticks pending while interrupts are off
            X86_InterruptFlag = 0;
            Game_TimerTick.fetch_add(1);
            KX_CheckTimer();
        },
    };
    for (auto wait : waits) {
        Thread_Exit = 1;
        ran_after = false;
        const uint32_t ticks_before = Game_TimerTick.load();
        auto* w = wait;
        const int code = Game_CallWithReturnPoint(
            [](void* fn) {
                reinterpret_cast<void (*)()>(fn)();
                ran_after = true;
                return 0;
            },
            reinterpret_cast<void*>(w));
        EXPECT_EQ(code, 1);
        EXPECT_FALSE(ran_after);
        // The stop adds 2 to the produced ticks.
        EXPECT_GE(uint32_t(Game_TimerTick.load() - ticks_before), 2u);
        reset();
    }
}

TEST_F(TimerTest, GameExitReturnsItsCodeFromAnyDepth) {
    struct Deep {
        static int run(void* n) {
            const int left = *static_cast<int*>(n);
            if (left > 0) {
                int next = left - 1;
                run(&next);
            } else if (ran_after == false) {
                Game_ExitMain_Asm(42);
            }
            ran_after = true;
            return 0;
        }
    };
    ran_after = false;
    int n = 30;
    EXPECT_EQ(Game_CallWithReturnPoint(Deep::run, &n), 42);
    EXPECT_FALSE(ran_after);
    // Return points nest: an inner one catches only its own exit.
    EXPECT_EQ(Game_CallWithReturnPoint(
                  [](void*) { return Game_CallWithReturnPoint([](void*) -> int { Game_StopMain_Asm(); }, nullptr) + 10; },
                  nullptr),
              11);
}

// ---- Memory for DOS and DPMI requests, and the state cleaning ------------------------------------------

TEST(GameMemoryRequests, RecordedBlocksAndTheirSlots) {
    Game_CleanState(1);
    void* a = Game_AllocateMemory(16);
    void* b = Game_AllocateMemory(32);
    void* c = Game_AllocateMemory(48);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(Game_NextMemory, 3);
    Game_FreeMemory(b);  // not the last slot: the next index stays
    EXPECT_EQ(Game_NextMemory, 3);
    EXPECT_EQ(Game_AllocatedMemory[1], nullptr);
    Game_FreeMemory(c);  // the last slot: the next index comes down to it
    EXPECT_EQ(Game_NextMemory, 2);

    // Fill all 256 slots; then a freed slot is reused; with none free a block
    // is handed out but not recorded.
    std::vector<void*> blocks;
    while (Game_NextMemory < 256) blocks.push_back(Game_AllocateMemory(8));
    Game_FreeMemory(blocks[10]);  // slot 12
    void* first = Game_AllocateMemory(8);
    void* second = Game_AllocateMemory(8);
    EXPECT_EQ(Game_AllocatedMemory[1], first);  // the first empty slot
    EXPECT_EQ(Game_AllocatedMemory[12], second);
    void* unrecorded = Game_AllocateMemory(8);
    ASSERT_NE(unrecorded, nullptr);
    for (void* p : Game_AllocatedMemory) EXPECT_NE(p, unrecorded);
    x86_free(unrecorded);

    // Cleaning frees what the game forgot and resets the game-facing state.
    Game_InterruptTable[8] = 5;
    Game_MouseTable[2] = 7;
    Game_KQueueWrite = 9;
    Game_DisplayStart = 240;
    Game_CleanState(1);
    for (void* p : Game_AllocatedMemory) EXPECT_EQ(p, nullptr);
    EXPECT_EQ(Game_NextMemory, 0);
    EXPECT_EQ(Game_InterruptTable[8], 0u);
    EXPECT_EQ(Game_MouseTable[2], 0u);
    EXPECT_EQ(Game_KQueueWrite.load(), 0u);
    EXPECT_EQ(Game_DisplayStart.load(), 0u);
    EXPECT_EQ(x86_heap_check(), 0);
}

}  // namespace
