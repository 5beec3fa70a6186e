// Error stack: the one channel through which every library and game module
// reports a failure.
//
// A failing function pushes an entry (a printer, the reporting module's name
// and up to 16 bytes of data); nothing is formatted then. At the end of a run
// the game's main program prints the stack: each entry becomes one line made
// of the module name, ": " and the text that the entry's printer makes of its
// data, and each line goes to the output routine installed with ERROR_Init.
//
// Everything is static storage inside the program image, so the table, the
// entries' data and the line buffer all have game addresses. Nothing is
// allocated.
//
// ErrorStackEntry (28 bytes):
//   OFFSET SIZE MEANING
//   0      4    platform printer: routine id of an ErrorPlatformPrinter, 0 when none
//   4      4    game printer: routine id of an ErrorGamePrinter, 0 when none
//   8      4    module name: game address of a NUL-terminated text (not copied;
//               it must stay valid until the stack is printed or emptied)
//   12     16   data: the first data-size bytes are the caller's; the rest keep
//               whatever an earlier entry left there
//
// Printers write one NUL-terminated text at the output position and are given
// the space left in the 400-byte line buffer; they never write more than that
// (terminator included). A printer of the platform side takes host pointers,
// one of the game side game addresses.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/gamemem.h"

// Printer of the platform side: output position, the entry's 16 data bytes,
// bytes left at the output position (at least 1).
using ErrorPlatformPrinter = void (*)(char* out, const uint8_t* data, uint32_t space);
// Printer of the game side: the same with game addresses for the output
// position and the data.
using ErrorGamePrinter = void (*)(uint32_t out, uint32_t data, uint32_t space);
// Output routine: writes one NUL-terminated text (a game address).
using ErrorOutputRoutine = void (*)(uint32_t text);

constexpr int ERROR_MAX_ENTRIES = 20;
constexpr int ERROR_MAX_DATA = 16;
constexpr uint32_t ERROR_LINE_SIZE = 400;

// Results of a push.
constexpr int ERROR_PUSH_OK = 0;
constexpr int ERROR_PUSH_STACK_FULL = 1;
constexpr int ERROR_PUSH_TOO_MUCH_DATA = 2;

// Flags of ERROR_PrintAllErrors.
constexpr uint32_t ERROR_PRINT_MESSAGE = 0x01;   // run the entry's printer
constexpr uint32_t ERROR_PRINT_MODULE = 0x02;    // begin with the module name and ": "
constexpr uint32_t ERROR_PRINT_NEWLINE = 0x04;   // end the line with "\n"
constexpr uint32_t ERROR_PRINT_START = 0x08;     // start line before the entries
constexpr uint32_t ERROR_PRINT_END = 0x10;       // end line after the entries
constexpr uint32_t ERROR_PRINT_OUTPUT = 0x20;    // send the lines to the output routine
constexpr uint32_t ERROR_PRINT_ALL = 0x3F;

#pragma pack(push, 1)
struct ErrorStackEntry {
    uint32_t platform_printer;
    uint32_t game_printer;
    uint32_t module_name;
    uint8_t data[ERROR_MAX_DATA];
};
#pragma pack(pop)
static_assert(sizeof(ErrorStackEntry) == 28);
static_assert(offsetof(ErrorStackEntry, game_printer) == 4);
static_assert(offsetof(ErrorStackEntry, module_name) == 8);
static_assert(offsetof(ErrorStackEntry, data) == 12);

// Number of stacked entries, 0 to 20; game code may read it directly.
extern uint16_t ERROR_num_errors;
// The entries, index 0 the oldest; only the first ERROR_num_errors mean anything.
extern ErrorStackEntry ERROR_stack[ERROR_MAX_ENTRIES];

// Empties the stack and installs the output routine (null: none).
void ERROR_Init(ErrorOutputRoutine output);
// Empties the stack.
void ERROR_ClearStack();
// Push for platform code: host pointers for the name and the data. The name
// must lie in the game memory (a text constant of the program) and stay valid
// until the stack is printed or emptied; the data is copied.
// Returns ERROR_PUSH_OK, ERROR_PUSH_STACK_FULL or ERROR_PUSH_TOO_MUCH_DATA.
int ERROR_PushError(ErrorPlatformPrinter printer, const char* module_name, int32_t data_size,
                    const void* data);
// The same push for game code: the name and the data are game addresses.
int ERROR_PushErrorDOS(ErrorGamePrinter printer, uint32_t module_name, int32_t data_size,
                       uint32_t data);
// Drops the newest entry; nothing on an empty stack.
void ERROR_PopError();
// 1 when the stack is empty, else 0.
int ERROR_IsStackEmpty();
// Prints the entries as the flags say and empties the stack.
void ERROR_PrintAllErrors(uint32_t flags);
// Entry `index` (0 the oldest) as ERROR_PrintAllErrors makes its line with
// the module, message and newline flags; the stack stays as it is. The text
// lies in the shared 400-byte line buffer (static, so it has a game address)
// until the next call; empty for an index beyond the stack.
const char* ERROR_FormatEntry(uint32_t index, uint32_t flags);
// Printer of the library's own entries: "INTERNAL ERROR: %s" with the data as text.
void ERROR_FormatInternal(char* out, const uint8_t* data, uint32_t space);
