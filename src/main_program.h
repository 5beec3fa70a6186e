// The game's main program: start-up, the game run behind the recovery point,
// shut-down, the start-up messages and the command-line options.
//
// main_ takes the start time, builds the version text, starts the error
// stack, reads [SYSTEM] LANGUAGE and DEMO from SETUP.INI, parses its options
// (nosound, novideo, maxmem <KB>, language <1-3>), enters the game and
// source directories, starts the sound library, the DOS, screen, event and
// SYSTEM libraries and the memory manager, runs the game and then shuts all
// of it down in reverse order, dumps the error stack into ERROR.LOG when
// there is anything to report (onto the standard output when ERROR.LOG
// cannot be written, and says so), and ends the program with exit code 1.
//
// The recovery point: a handle error of the memory manager during the game
// run (the fatal hook, Fatal_memory_error) leaves the game run by unwinding to
// main_, which goes on with the shut-down. The library status word tells the
// shut-down what was started.
#pragma once

#include <cstdint>

#include "platform/clib_file.h"
#include "zk/mem.h"

// ---- Globals ---------------------------------------------------------------

extern _Game_TIMEB_ Start_time;     // taken first; ERROR.LOG's "Executed on"
extern char Version_text[100];      // "v1.38 (created on Jul 25 1996 12:39:09)"
extern const uint16_t Version_major, Version_minor;  // 1 and 38
extern uint16_t Demo_flag;          // bit 0: DEMO=Y in SETUP.INI
extern uint16_t Nosound_flag;       // option nosound
extern uint16_t Novideo_flag;       // option novideo
extern uint16_t Exit_code;          // 1 on every path
extern uint32_t Sound_timer_handle;

constexpr uint16_t MEMORY_AREA_REQUEST_COUNT = 2;
// {mask 255, extended, minimum 0, maximum 7,000,000, reserve 100,000} and
// {mask 255, DOS, minimum 0, maximum 1,000,000, reserve 100,000}.
extern MemoryAreaRequest Memory_area_requests[MEMORY_AREA_REQUEST_COUNT];
// MEM_TakeFreeBlock, MEM_TidyAndRetry, MEM_ClearAllAndRetry, 0 (routine ids).
extern uint32_t Large_memory_strategies[4];

// LibraryStatus bits (Init_libraries, Exit_libraries).
constexpr uint32_t LIB_DOS = 0x0004;
constexpr uint32_t LIB_DSA = 0x0008;
constexpr uint32_t LIB_BLEV = 0x0020;
constexpr uint32_t LIB_MEMORY = 0x0040;   // memory manager started with enough memory
constexpr uint32_t LIB_SYSTEM = 0x0080;
constexpr uint32_t LIB_COMPLETE = 0x8000; // the game may run

// ---- Start-up messages ----------------------------------------------------------

// Texts in code page 850, one per language (0 German, 1 English, 2 French).
enum StartupMessage : int {
    STARTUP_MSG_WRONG_DIRECTORY = 0,
    STARTUP_MSG_ERROR_OCCURRED = 1,
    STARTUP_MSG_SUPPORT = 2,  // written into ERROR.LOG's trailer
    STARTUP_MSG_NO_MOUSE = 3,
    STARTUP_MSG_NO_MEMORY = 4,
    // In place of the error-occurred message when ERROR.LOG could not be
    // written and its report went to the standard output.
    STARTUP_MSG_ERROR_NOT_LOGGED = 5,
    STARTUP_MSG_NO_GAME_IN = 6,  // after the wrong-directory message: "%s" the host folder looked in
    STARTUP_MSG_COUNT = 7,
};
// The message in the current language (English for a language word out of range).
const char* Startup_message(int message);

// ---- Operations -------------------------------------------------------------------

// snprintf(buffer, 100, "v%u.%02u (created on %s %s)", ...).
void format_short_text(char* buffer);

// Index of the first keyword that is a case-blind prefix of text; 0xFFFF when none.
uint16_t Find_keyword_by_prefix(const char* text, uint16_t count, const char* const* keywords);

// argv: game address of argc game addresses of strings. A maxmem or
// language option without a following argument does nothing.
void Parse_arguments(uint16_t argc, uint32_t argv);

// 1 with sound (no nosound option), 0 without. The SYSTEM library starts its
// own 60 Hz timer only without sound.
int Sound_is_on();

uint16_t Init_sound_library();
void Exit_sound_library();

// Returns the LibraryStatus word reached.
uint32_t Init_libraries();
void Exit_libraries(uint32_t status);

// The memory manager's fatal hook (installed by the game run): exit code 1,
// then back to the recovery point while the game runs; outside the game run
// it only sets the exit code and the caller goes on with its failure path.
void Fatal_memory_error();

// Handed to the sound library.
uint32_t Allocate_sound_memory(uint32_t size);
void Free_sound_memory(uint32_t address);
void Sound_timer_callback();

// The main program; never returns (it ends with the game's exit()).
[[noreturn]] void main_(uint16_t argc, uint32_t argv);

// The game run (src/game.h). Its definition is weak, so that test programs
// can bring their own.
void Run_game();
