// The KX-Main process: start-up, the SDL event loop on the process's main
// thread, the threads "timer", "flip" and "main" (the game thread, whose
// stack lies in the game memory), the return point of the game's main
// program, the cleaning of the game-facing state and the shutdown.
//
// Threads reach the main thread only through SDL user events (codes below)
// and the two semaphores. The shared flags are atomics with one writer each.
#pragma once

#include <SDL.h>

#include <atomic>
#include <cstdint>

#include "platform/config.h"

// ---- The game's main program (the game shell provides it) -----------------

// argv is the game address of an array of game addresses of strings, ended by
// 0. Returns the game's exit code (1 for a normal quit).
int c_main_(int argc, uint32_t argv);

// ---- Shared state -----------------------------------------------------------

extern std::atomic<int> Thread_Exit;    // the threads are asked to end (main thread writes)
extern std::atomic<int> Thread_Exited;  // the game thread has finished
extern std::atomic<int> Game_ExitCode;  // the process's exit code
extern std::atomic<int> SMK_Playing;    // a video plays
extern std::atomic<int> VK_Visible;     // the on-screen keyboard is shown

extern SDL_sem* Game_DisplaySem;  // posted when a window request is done
extern SDL_sem* Game_FlipSem;     // posted to start one conversion (and to let the flip thread end)

// Blocks handed out for DOS and DPMI memory requests, freed by Game_CleanState
// when the game forgot them.
extern void* Game_AllocatedMemory[256];
extern int Game_NextMemory;

// 173160 bytes (360 by 481 lines) from x86_malloc; pages begin at lines 0 and 240.
extern uint8_t* Game_FrameBuffer;
constexpr uint32_t GAME_FRAMEBUFFER_SIZE = 360 * 481;

// SOURCE_PATH of SETUP.INI with a backslash appended; empty when absent.
extern char Velmor_CDPath[256];

extern int Game_SDLVersionNum;  // major*1000 + minor*100 + patch
extern SDL_Cursor* Game_NoCursor;
extern SDL_Cursor* Game_MinCursor;
extern SDL_Cursor* Game_OldCursor;

// ---- SDL user events (the event's code) ---------------------------------------

enum : int {
    GAME_EVENT_CREATE_WINDOW = 0,
    GAME_EVENT_DESTROY_WINDOW = 1,
    GAME_EVENT_FLIP = 2,
    GAME_EVENT_PRESENT = 3,  // data1 non-null: the flip found the picture unchanged
    GAME_EVENT_STOP_THREADS = 4,
    GAME_EVENT_MOVE_MOUSE = 5,
    GAME_EVENT_WARP_MOUSE = 6,
    GAME_EVENT_CALL = 8,  // data1: void (*)() run on the main thread
};
// Sends a user event to the main thread; false when SDL could not queue it.
bool Game_PushUserEvent(int code, void* data1 = nullptr, void* data2 = nullptr);

// Asks the main thread for a window request (GAME_EVENT_CREATE_WINDOW or
// GAME_EVENT_DESTROY_WINDOW), waits until it is done and tells whether a
// window exists then. Game thread only. Once a quit has been requested no
// request is sent (the process is ending).
bool Game_RequestWindow(int code);

// ---- Entries ----------------------------------------------------------------------

// The process: start-up, event loop, shutdown; returns the exit code.
int Game_ProcessMain(int argc, char** argv);

int Game_MainThread(void* data);
int Game_FlipThread(void* data);

// Runs c_main_ behind the return point and returns its result or the code
// stored by Game_ExitMain_Asm / Game_StopMain_Asm.
int Game_Main_Asm(int argc, uint32_t argv);
// Runs fn(arg) behind the same kind of return point (for code that must be
// stoppable like the game's main program, such as tests of the waits).
int Game_CallWithReturnPoint(int (*fn)(void*), void* arg);
// The game's exit(): leaves the game's main program at once with code. Only
// valid below Game_Main_Asm / Game_CallWithReturnPoint.
[[noreturn]] void Game_ExitMain_Asm(int code);
[[noreturn]] void Game_StopMain_Asm();
// Orderly stop of the game thread with code 1: halts music and samples, adds
// 2 to Game_TimerTick and leaves through the return point.
[[noreturn]] void Game_StopMain();

// Resets the game-facing state; flag non-zero when the caller is the main thread.
void Game_CleanState(int flag);
void Game_Shutdown();

// x86_malloc / x86_free that also record the block in Game_AllocatedMemory.
void* Game_AllocateMemory(uint32_t len);
void Game_FreeMemory(void* p);

// ---- Test seam ----------------------------------------------------------------------

// Null in the game. Test programs set it to make a named start-up step fail
// (return non-zero): "pointer_offset", "malloc_init", "sdl_init", "cursor1",
// "cursor2", "framebuffer", "stdstreams", "enhanced3d", "sem1", "sem2",
// "thread_timer", "thread_flip", "thread_main", "argblock"; and each window
// creation: "window" (Display_CreateWindow, main thread).
extern int (*Game_StartupFault)(const char* step);
