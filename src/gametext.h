// The game-text module ("Gametext" in error entries): the system texts of the
// language folder, texts of text blocks and their sub-blocks, the merged
// dictionary of the word lists, and the game text commands that the text
// layout expands ({NAME}, {HE  }, {PRIC}, ...).
//
// SYSTEXTS (file type 19, a plain file): entries '[' + a four-character
// number (read like strtol, base 10) + one separator + the text + ']';
// everything between entries is ignored. The parse turns each ']' into the
// text's terminating zero, so SystemTextTable points into the loaded block,
// whose file type never moves it, for the whole game run.
//
// TextBlock (one sub-file of EVNTTXT0.XLD, MAPTEXT0.XLD and the like):
//   OFFSET     SIZE  MEANING
//   0          2     count n
//   2          2n    length of each text, in order
//   2+2n       ...   the texts one after another, each zero-terminated
// A text may be cut into sub-blocks by marks "{BLOKnnn}".
//
// WordList (sub-files 1 to 3 of WORDLIS0.XLD): 21-byte entries, entry k for
// word number k; list i supplies numbers 500i to 500i + 499. The merged
// dictionary holds each distinct word once (21 bytes, compared with case);
// WordNumberTable maps a word number to its dictionary word.
#pragma once

#include <cstdint>

#include "src/game_errors.h"
#include "zk/text.h"

// ---- Errors --------------------------------------------------------------------

enum : uint16_t {
    GAMETEXT_ERR_NO_SYSTEM_TEXTS = 1,
    GAMETEXT_ERR_TEXT_NUMBER = 2,
    GAMETEXT_ERR_SYSTEM_TEXT_CONFLICT = 3,
    GAMETEXT_ERR_SYSTEM_TEXT_NUMBER = 4,
    GAMETEXT_ERR_SUBBLOCK_CONFLICT = 5,
    GAMETEXT_ERR_SUBBLOCK_NUMBER = 6,
    GAMETEXT_ERR_TOO_MANY_WORDS = 7,
};
constexpr int GAMETEXT_ERROR_TABLE_ENTRIES = 7;
extern const GameErrorTableEntry GametextErrorTable[GAMETEXT_ERROR_TABLE_ENTRIES + 1];

// Pushes a "Gametext" entry with the code (no line, no file); the caller goes on.
void Report_gametext_error(uint16_t code);

// ---- System texts ----------------------------------------------------------------

constexpr int SYSTEM_TEXT_COUNT = 800;
// Game addresses of the system texts by number; "NOT DEFINED" for a number
// the file does not define, 0 while none are loaded.
extern uint32_t SystemTextTable[SYSTEM_TEXT_COUNT];
// Memory handle of the loaded SYSTEXTS block, 0 when none.
extern uint32_t System_texts_handle;
extern const char Not_defined_text[];  // "NOT DEFINED"

// Loads and parses SYSTEXTS; 1, or 0 after error 1.
int Init_system_texts();
// Parses size bytes at text into table[0..count-1]. Writes only inside the
// size bytes (the last of which becomes the zero that ends the file) and the
// table; a size of 0 defines nothing.
void Parse_system_texts(uint32_t text, uint32_t size, uint32_t table, uint16_t count);
// Clears the table and frees the block.
void Exit_system_texts();
// True when the loaded texts give number n a wording: not "NOT DEFINED" and
// not empty. Code that shows a text a data set may lack asks this first and
// falls back on one the game has always used.
bool System_text_defined(uint16_t n);

// ---- Text blocks -----------------------------------------------------------------

extern const char Wrong_text_number_text[];  // "Wrong text number."

// Address of text k of the text block at block, which lies in a claimed
// memory-manager block. A number not below the count, and a text whose
// offset, length or terminating zero would lie outside that memory block
// (or a block address the manager does not hold), give error 2 and
// "Wrong text number.".
uint32_t Get_text_from_block(uint32_t block, uint16_t k);
// Fills table[0..count-1] (u32 each) with the offsets from text of the
// characters after the marks "{BLOK000}" to "{BLOKnnn}"; 0 where there is
// no mark. Errors 5 (a number marked again) and 6 (a number not below count)
// drop that mark only. Reads nothing beyond the text's terminating zero.
void Find_text_subblock(uint32_t text, uint32_t table, uint16_t count);

// ---- Merged dictionary -----------------------------------------------------------

constexpr int DICTIONARY_WORDS = 1500;         // word numbers 0 to 1499, and the dictionary's size
constexpr int DICTIONARY_ENTRY_SIZE = 21;      // 20 characters and a zero
constexpr int WORD_LIST_ENTRIES = 500;
constexpr uint16_t NO_DICTIONARY_WORD = 0xFFFF;
constexpr int MAX_WORD_NUMBERS = 8;

extern uint32_t Dictionary_handle;
extern uint16_t Dictionary_word_count;
extern uint16_t WordNumberTable[DICTIONARY_WORDS];

// Loads WORDLIS0 sub-files 1 to 3 and merges them (game error 4 at line 716
// of src\gametext when they cannot be loaded).
void Init_game_texts();
// Kills the dictionary; count 0.
void Exit_game_texts();
// Merges entries first to first + n - 1 of the word list in handle; entries
// beyond the list's size count as empty.
void Merge_word_list(uint32_t handle, uint16_t first, uint16_t n);
// Adds the zero-terminated word (at most 20 characters count) as word number
// k; error 7 when the dictionary is full.
void Add_dictionary_word(uint32_t word, uint16_t k);
// Index of the first dictionary word equal to the word with a to z folded,
// else 0xFFFF.
uint16_t Find_dictionary_word(uint32_t word);
// Up to 8 word numbers of dictionary word `word`, ascending, into numbers
// (a game address of u16[8]); the count.
uint16_t Find_word_numbers(uint16_t word, uint32_t numbers);

// ---- Game text commands ----------------------------------------------------------

// Handler of a game text command: (address after the four-character command
// word, address of its table entry) -> address of a zero-terminated text to
// insert, or 0 for nothing.
using GameTextCommandHandler = TextInsertHandler;

constexpr int GAME_TEXT_COMMANDS = 24;
// UNKN, PRIC, DAMG, WEAP, LEAD, SELF, INVE, DIAL, COMB, VICT, "PUM ", SUBJ,
// NAME, "HE  ", "HIM ", HIM2, "HIS ", "MAN ", RACE, CLAS, RACI, CLSI, SEXC,
// WORD, then an entry with handler 0. Handlers are GameTextCommandHandler ids.
// Installed as the text layout's TEXT_InsertCommands when the program starts.
extern TextCommand Game_command_table[GAME_TEXT_COMMANDS + 1];

// The character the describing commands speak of (memory handle, 0 none);
// set only by the selector commands and never reset.
extern uint32_t Text_character;
extern uint32_t Text_subject;
extern uint32_t Text_popup_character;
extern uint32_t Text_price;  // in tenths
extern char Text_command_buffer[100];
extern char Unknown_word_buffer[DICTIONARY_ENTRY_SIZE];
