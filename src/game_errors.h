// Game error reports: the record that the game modules push on the error
// stack, the game module's message table, its reporter and the print routine
// shared by every game-module table. The error stack prints through the error
// log's output routine (src/error_log.h).
//
// GameErrorRecord (16 bytes, the data of one error-stack entry):
//   OFFSET SIZE MEANING
//   0      2    error code
//   2      2    first argument of the message text (0 when not set)
//   4      2    second argument of the message text (0 when not set)
//   6      2    source line of the report (0 = none)
//   8      4    game address of the source-file name (0 = none)
//   12     4    game address of the module's table of GameErrorTableEntry
//
// GameErrorTableEntry (42 bytes): u16 code, 40 characters of text (NUL-terminated,
// at most 39 characters). A table ends with an entry whose code is 0; the first
// entry with a matching code is used.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct GameErrorRecord {
    uint16_t code;
    uint16_t argument1;
    uint16_t argument2;
    uint16_t line;
    uint32_t file_name;
    uint32_t table;
};

struct GameErrorTableEntry {
    uint16_t code;
    char text[40];
};
#pragma pack(pop)
static_assert(sizeof(GameErrorRecord) == 16);
static_assert(offsetof(GameErrorRecord, line) == 6);
static_assert(offsetof(GameErrorRecord, file_name) == 8);
static_assert(offsetof(GameErrorRecord, table) == 12);
static_assert(sizeof(GameErrorTableEntry) == 42);

// Codes of the game module's table that other modules name.
constexpr uint16_t GAME_ERR_OUT_OF_MEMORY = 1;
constexpr uint16_t GAME_ERR_OPM = 2;
constexpr uint16_t GAME_ERR_SCREEN = 3;
constexpr uint16_t GAME_ERR_FILE_ACCESS = 4;
constexpr uint16_t GAME_ERR_SWAP_BACK = 5;
constexpr uint16_t GAME_ERR_TOO_MANY_ITEMS = 28;
constexpr uint16_t GAME_ERR_SETUP_INI = 29;

// The game module's table: 36 entries and the terminating entry.
constexpr int GAME_ERROR_TABLE_ENTRIES = 36;
extern const GameErrorTableEntry GameErrorTable[GAME_ERROR_TABLE_ENTRIES + 1];

// The game module's reporter: pushes a record with the code, the source line,
// the source-file name (a text constant) and GameErrorTable under "Velmor".
void Push_game_error(uint16_t code, uint16_t line, const char* file_name);
// The same, unless the stack holds that very report (code, line and file)
// already: a failure met again and again in one run (every write of a file
// that cannot be written) is reported once and leaves the stack's room to
// the others.
void Push_game_error_once(uint16_t code, uint16_t line, const char* file_name);

// Print routine of every game-module table: the record's message (from the
// table its record names), with "\n(line %u of file %s)" when line and file are
// set; "Illegal error code." for a code not in the table. At most 199
// characters (fewer when the output has less space).
void Format_error_message(uint32_t out, uint32_t record, uint32_t space);

// Shows the error-stack entries from `first` (the count before the failed
// step) to the newest in a text window, in ink 1, one line each with its
// module name; nothing when the step stacked nothing, the newest alone when
// the full stack took nothing more. The entries stay on the stack, so they reach
// ERROR.LOG at the end of the program.
void Show_error_window(uint16_t first);

// Tells the player, in a text window, that SETUP.INI did not take what the
// game wrote there: system text `text`, which says what that means for the
// next start, or, where the data's texts lack it, the game's own report of
// the failure ("Velmor: Could not access SETUP.INI.").
void Show_setup_ini_failure(uint16_t text);
