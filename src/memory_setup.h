// The game's memory types and the memory manager's hooks of the game run.
//
// The area requests, the large-memory strategy list and the out-of-memory
// report belong to the main program's start-up (src/main_program.h,
// src/error_log.h).
#pragma once

#include <cstdint>

#include "zk/mem.h"
#include "zk/text.h"

// "OPM": mover 0 (never moved), mask 255, kill at free. The name is stored by
// Init_game_file_types.
extern FileType OPM_file_type;
// "Background buffer" (Background_buffer_type, zk/text.h): MEM_DefaultMover,
// handle byte 0xFF, kill at free; the screen saved under a window and the
// text areas live in such blocks.
// "Relocatable OPM": Move_relocatable_OPM, mask 255, kill at free; the
// block's user value is the game address of an OPM over it, whose data
// address follows the block when it moves (the interface's picture).
extern FileType Relocatable_OPM_type;
void Move_relocatable_OPM(uint32_t handle, uint32_t old_address, uint32_t new_address, uint32_t size);
// Stores the routine ids and names of the game module's file types; safe to
// call more than once (start-up calls it, and so does any user before it).
void Init_game_file_types();
// The game's quit flag: ends the main loop and every modal loop at its next test.
extern uint16_t Quit_flag;

// The game run's hooks: the fatal hook is Fatal_memory_error, the busy hooks
// Show/Hide_busy_pointer.
void Install_memory_hooks();
// Busy hooks: push pointer 24 of the pointer table (shown only while the
// memory manager tidies) and pop it. They touch no memory blocks.
void Show_busy_pointer();
void Hide_busy_pointer();
