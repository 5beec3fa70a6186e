// The game's set-up of the memory manager: its two area requests, the
// strategy list and hooks it installs, and the "OPM" file type.
//
// Start-up (after BASEMEM and the SYSTEM library): Start_memory_manager takes
// the areas and, when they hold more than 4,999,999 bytes, installs the
// large-memory strategies and the out-of-memory report; game start then calls
// Install_memory_hooks for the error and busy hooks.
#pragma once

#include <cstdint>

#include "zk/mem.h"

constexpr uint16_t MEMORY_AREA_REQUEST_COUNT = 2;

// {mask 255, extended, minimum 0, maximum 7,000,000, reserve 100,000} and
// {mask 255, DOS, minimum 0, maximum 1,000,000, reserve 100,000}.
extern MemoryAreaRequest Memory_area_requests[MEMORY_AREA_REQUEST_COUNT];
// MEM_TakeFreeBlock, MEM_TidyAndRetry, MEM_ClearAllAndRetry, 0 (routine ids,
// filled by Start_memory_manager).
extern uint32_t Large_memory_strategies[4];
// "OPM": mover 0 (never moved), mask 255, kill at free. The name is stored by
// Start_memory_manager.
extern FileType OPM_file_type;
// "Background buffer": MEM_DefaultMover, handle byte 0xFF, kill at free; the
// screen saved under a window and the text areas live in such blocks.
extern FileType Background_buffer_type;
// Stores the routine ids and names of the game module's file types; safe to
// call more than once (start-up calls it, and so does any user before it).
void Init_game_file_types();
// The game's quit flag: ends the main loop and every modal loop at its next test.
extern uint16_t Quit_flag;

// The "maxmem" argument: the extended request's maximum becomes kilobytes *
// 1024, and its minimum is lowered to that when larger.
void Set_memory_maximum(uint16_t kilobytes);

// Results of Start_memory_manager.
constexpr int MEMORY_START_FAILED = 0;      // MEM_Init failed; "ZKMEM could not be initialised." logged
constexpr int MEMORY_START_TOO_SMALL = 1;   // areas too small; "Not enough memory ..." logged
constexpr int MEMORY_START_LARGE = 2;       // ready, large-memory strategies and report installed

// MEM_Init with the two requests, then the large-memory set-up. A failure or
// too little memory is written to ERROR.LOG with the BASEMEM report.
int Start_memory_manager();
// Sum of the sizes of the current workspace's areas whose mask shares a bit with 255.
uint32_t Memory_area_total();
// MEM_ErrorHook = Quit_on_memory_error, the busy hooks = Push/Pop_busy_pointer.
void Install_memory_hooks();

// Out-of-memory hook of workspace 0 (a MemOutOfMemoryHook): appends the failed
// request and the memory report to ERROR.LOG.
void Report_out_of_memory(uint32_t rounded_size, uint32_t user_value, uint32_t file_type, uint32_t workspace);
// Error hook: sets Quit_flag.
void Quit_on_memory_error();
// Busy hooks: push and pop Busy_mouse_pointer. They touch no memory blocks.
void Push_busy_pointer();
void Pop_busy_pointer();
