// Timer ticks and waits.
//
// The thread "timer" counts ticks at 60 Hz (intervals of 16, 17 and 17 ms, so
// three ticks every 50 ms without drift) and touches no game data. The game
// thread handles the pending ticks itself: at the timer polls in the game
// code (KX_CheckTimer) and inside every wait. A tick runs the game's timer
// callback when vector 8 is set, and delivers the queued input and asks for a
// flip when vector 9 is set; ticks wait while the game has interrupts off.
//
// Every wait stops the game thread (Game_StopMain, exit code 1) once a quit
// has been requested (Thread_Exit).
#pragma once

#include <atomic>
#include <cstdint>

// Unsigned 32-bit counters that wrap.
extern std::atomic<uint32_t> Game_TimerTick;  // ticks produced (timer thread; Game_StopMain adds 2)
extern std::atomic<uint32_t> Game_TimerRun;   // ticks handled (game thread)
extern std::atomic<uint32_t> Game_VSyncTick;  // ticks for the retrace and tick waits
extern int Game_TimerRunning;                 // 1 while a tick's work runs (blocks re-entry)
extern int X86_InterruptFlag;                 // the game's interrupt-enable flag; 0 = ticks wait

// The game's timer callback (update_timer), run for vector 8; installed by
// the library that owns it. Null: the tick runs no callback.
extern void (*Game_TimerCallback)();

// The clock of the timer thread and of the waits' sleeps. Tests may replace
// it before the timer thread starts (a virtual clock whose delay produces the
// ticks that fall due, through Game_TickSchedule and Game_CountTick); the
// game uses SDL's. Only the source of time is replaced: the waits and the
// handling of ticks are the same code for every clock.
struct Game_Clock {
    uint32_t (*ticks)();          // milliseconds
    void (*delay)(uint32_t ms);
};
extern Game_Clock Game_TimerClock;

// When the next tick falls due on Game_TimerClock, as its producer planned
// it. The waits sleep until then rather than in 1 ms steps; a stale value
// only makes a sleep shorter, and no sleep is longer than one interval.
extern std::atomic<uint32_t> Game_NextTickDue;

// The 60 Hz tick schedule: intervals of 16, 17, 17 ms, each measured from
// the planned end of the one before, so late wake-ups never add up to drift.
struct Game_TickSchedule {
    uint32_t due;   // end of the current interval
    int phase = 2;  // 0: the next interval is 16 ms, else 17 ms
    explicit Game_TickSchedule(uint32_t start = 0) : due(start + 16) { Game_NextTickDue.store(due); }
    // The current interval has ended: plan the next one.
    void advance() {
        due += phase == 0 ? 16 : 17;
        phase = phase == 0 ? 2 : phase - 1;
        Game_NextTickDue.store(due);
    }
};

// Counts one tick as the timer thread does: no tick while a video plays (the
// result is then false); else both counters go up and the controller input
// is handled unless the game is quitting.
bool Game_CountTick();

int Game_TimerThread(void* data);

void Game_RunTimer();
// The timer poll: its fast path is one compare of two words.
inline void KX_CheckTimer() {
    if (Game_TimerRun.load(std::memory_order_relaxed) != Game_TimerTick.load(std::memory_order_relaxed))
        Game_RunTimer();
}
// One round of every wait: sleeps until the next tick is due when none is
// pending, then handles the pending ticks, so a tick that arrives during the
// sleep is handled inside the wait, never at some later poll.
void Game_RunTimerDelay();
void Game_RunTimer_Asm();

// Runs game code as an interrupt handler would (the game's timer callback,
// its mouse routine): interrupts are enabled for the call and the
// interrupted code finds its flag as it left it.
struct Game_InterruptScope {
    int saved;
    Game_InterruptScope() : saved(X86_InterruptFlag) { X86_InterruptFlag = 1; }
    ~Game_InterruptScope() { X86_InterruptFlag = saved; }
    Game_InterruptScope(const Game_InterruptScope&) = delete;
    Game_InterruptScope& operator=(const Game_InterruptScope&) = delete;
};

void Game_WaitTimerTicks(int n);
void Game_WaitForVerticalRetrace();
void Game_WaitAfterVerticalRetrace();
void Game_WaitFor2ndVerticalRetrace();
void Game_WaitAfter2ndVerticalRetrace();
void Game_Sync();
