// Timer ticks and waits.
#include "platform/timer.h"

#include <SDL.h>
#include <unistd.h>

#include <algorithm>

#include "platform/input.h"
#include "platform/main.h"
#include "platform/ports.h"

std::atomic<uint32_t> Game_TimerTick{0};
std::atomic<uint32_t> Game_TimerRun{0};
std::atomic<uint32_t> Game_VSyncTick{0};
int Game_TimerRunning = 0;
int X86_InterruptFlag = 1;
void (*Game_TimerCallback)() = nullptr;
std::atomic<uint32_t> Game_NextTickDue{16};

namespace {
uint32_t sdl_ticks() { return SDL_GetTicks(); }
void sdl_delay(uint32_t ms) { SDL_Delay(ms); }

// Keeps Game_TimerRunning set for one step of a tick's work, also when the
// game thread is stopped from inside it.
struct TickWork {
    TickWork() { Game_TimerRunning = 1; }
    ~TickWork() { Game_TimerRunning = 0; }
    TickWork(const TickWork&) = delete;
    TickWork& operator=(const TickWork&) = delete;
};

void stop_if_quitting() {
    if (Thread_Exit.load()) Game_StopMain();
}
}  // namespace

Game_Clock Game_TimerClock = {sdl_ticks, sdl_delay};

bool Game_CountTick() {
    if (SMK_Playing.load()) return false;
    Game_TimerTick.fetch_add(1);
    Game_VSyncTick.fetch_add(1);
    if (!Thread_Exit.load()) Handle_Timer_Input_Event();
    return true;
}

int Game_TimerThread(void*) {
    Game_TickSchedule schedule(Game_TimerClock.ticks());
    for (;;) {
        // One sleep to the interval's end (more when woken early): a wake-up
        // every millisecond would cost more than the game itself at rest.
        for (int32_t left; (left = int32_t(schedule.due - Game_TimerClock.ticks())) > 0;)
            Game_TimerClock.delay(uint32_t(left));
        if (Thread_Exit.load() && Thread_Exited.load()) break;
        schedule.advance();
        Game_CountTick();
    }
    return 0;
}

void Game_RunTimer_Asm() {
    Game_InterruptScope scope;
    if (Game_TimerCallback) Game_TimerCallback();
}

void Game_RunTimer() {
    if (Game_TimerRunning || X86_InterruptFlag == 0) {
        stop_if_quitting();
        return;
    }
    while (Game_TimerRun.load(std::memory_order_relaxed) != Game_TimerTick.load()) {
        stop_if_quitting();
        Game_TimerRun.fetch_add(1, std::memory_order_relaxed);
        if (Game_InterruptTable[8]) {
            TickWork work;
            Game_RunTimer_Asm();
        }
        if (Game_InterruptTable[9]) {
            TickWork work;
            if (Game_ProcessMEvents() == 0) Game_ProcessKEvents();
            Game_PushUserEvent(GAME_EVENT_FLIP);
        }
    }
}

void Game_RunTimerDelay() {
    stop_if_quitting();
    auto pending = [] {
        return Game_TimerRun.load(std::memory_order_relaxed) != Game_TimerTick.load(std::memory_order_relaxed);
    };
    if (!pending()) {
        // Until the next tick is due (at least 1 ms, at most one interval).
        const int32_t left = int32_t(Game_NextTickDue.load() - Game_TimerClock.ticks());
        Game_TimerClock.delay(uint32_t(std::clamp(left, 1, 17)));
        stop_if_quitting();
        // The tick that came during the sleep belongs to this wait: left for
        // the next poll it would run inside whatever the game draws next,
        // where the mouse routine may be unable to take the input, which
        // then waits for yet another tick.
        if (!pending()) return;
    }
    Game_RunTimer();
    // Ticks that must wait (interrupts off, or a wait inside a tick's own
    // work) would otherwise make the wait spin without sleeping.
    if (pending() && (Game_TimerRunning || X86_InterruptFlag == 0)) Game_TimerClock.delay(1);
}

void Game_WaitTimerTicks(int n) {
    const uint32_t start = Game_VSyncTick.load();
    // The difference to the start is wrap-safe: a target past 2^32 is reached
    // only after the counter has wrapped.
    if (n >= 1)
        while (uint32_t(Game_VSyncTick.load() - start) < uint32_t(n)) Game_RunTimerDelay();
    stop_if_quitting();
}

void Game_WaitForVerticalRetrace() { Game_WaitTimerTicks(1); }
void Game_WaitAfter2ndVerticalRetrace() { Game_WaitTimerTicks(1); }
void Game_WaitFor2ndVerticalRetrace() { Game_WaitTimerTicks(2); }
void Game_WaitAfterVerticalRetrace() { stop_if_quitting(); }
void Game_Sync() { sync(); }
