// Saved games: the saved-game file, saving and loading.
//
// SavedGameFile (SAVES\SAVE.nnn, little-endian, no padding; L = name length):
//   OFFSET     SIZE        MEANING
//   0          4           L, the number of name bytes (0 allowed)
//   4          L           the name as typed (cp850), no terminator
//   4+L        4           magic 0x25051971
//   8+L        4           version, 100 x major + minor (138); below 75 refused
//   12+L       23480       GameState, byte for byte
//   23492+L    12288       the 96 NPC slots of 128 bytes
//   35780+L    2240        the 64 sound slots of 35 bytes
//   38020+L    4 + P       u32 P > 0, packed permanent modification list
//                          {u16 n, n entries of 8 bytes}
//   ...        4 + V       u32 V > 0, packed list of the current map visit
//   ...        4 + D       u32 D > 0, packed dialogue log {u16 n, n entries of 6 bytes}
//   ...                    library records: u32 S > 0, u16 file type, u16
//                          library 0-9, S bytes of the XLD library file;
//                          game-state types ascending, libraries ascending
//   last       4           end marker 0
// A block may hold bytes beyond its own count; they are carried, not read.
//
// Saving writes SAVES\SAVE.TMP and renames it over the saved game only once
// it is complete and flushed, so a failed save leaves the older game of that
// number as it was. Loading reads and checks the whole file (every size
// against the bytes left, each list's and the log's count against its
// block, each library record's header against its size, the INITIAL
// automap that stands in for a short saved one) before anything is applied:
// a refused file changes neither memory nor CURRENT. A well-framed file that
// points outside its world is refused as illegal (error 26): a map that is
// not there (line 1101) or whose sections do not fit (1102), the party's
// square off that map (1103), restored NPC slots whose route lies outside
// the map data or whose squares lie off the map (1104), a transport on a map
// that is not there (1105), a member whose character INITIAL does not hold
// (1106), a clock step or formation position out of its range (1107). The
// memory handles a file holds (NPC figures, sound samples) are never taken
// over: the restore drops them.
#pragma once

#include <cstdint>

#include "zk/dos.h"

// The game's own version, 100 x major + minor.
constexpr uint16_t GAME_VERSION = 138;
constexpr uint16_t OLDEST_SAVED_GAME_VERSION = 75;
constexpr uint32_t SAVED_GAME_MAGIC = 0x25051971;
constexpr uint16_t TEMPORARY_SAVED_GAME = 100;
// A saved automap library 1 of at most this size is replaced by INITIAL's.
constexpr uint32_t SHORT_AUTOMAP_SIZE = 13328;
constexpr uint16_t SYSTEM_TEXT_DISK_FULL = 775;
// Shown when SETUP.INI did not take the number of a game just saved or
// loaded: Continue at the next start will start the older game it names.
constexpr uint16_t SYSTEM_TEXT_NUMBER_NOT_RECORDED = 779;
// The game's errno after a write that found the disk full.
constexpr int32_t GAME_ERRNO_DISK_FULL = 12;

// Error codes of src\saveload.
constexpr uint16_t SAVELOAD_ERR_OUT_OF_MEMORY = 1;
constexpr uint16_t SAVELOAD_ERR_ILLEGAL_FILE = 26;
constexpr uint16_t SAVELOAD_ERR_ILLEGAL_VERSION = 27;
constexpr uint16_t SAVELOAD_ERR_ACCESS = 30;

// Version of the game in play: a loaded file's (low 16 bits), or
// GAME_VERSION for a new game.
extern uint16_t Saved_game_version;
// 1 from a successful load until the game run has entered the loaded game's
// map: the map entry, the NPC runtime, the party loader, the clock and the
// sound module keep the restored state while it is set.
extern uint16_t restoring_saved_game;
// "SAVES\SAVE.%03u" of the last number formatted; read right after the call.
extern char Saved_game_path[20];
// The temporary file a save writes before it replaces the saved game.
extern const char Saved_game_temporary_path[];

void Make_saved_game_name(uint16_t number);
// Writes saved game `number` (1-100) named by the text at game address
// `name`; 1 when the file is complete, else 0 (the old file of that number
// stays; a full disk shows system text 775). A complete save whose number
// SETUP.INI did not take shows system text 779 (a load does the same).
uint16_t Save_game(uint16_t number, uint32_t name);
// Restores saved game `number`; 1, or 0 with entries on the error stack.
// With a stop flag the game-state libraries are neither read nor written.
uint16_t Load_saved_game(uint16_t number, uint16_t stop_flag);
// Reads and checks saved game `number` as Load_saved_game does, without
// applying anything: 1, or 0 with entries on the error stack. The main menu
// asks it before it gives up a running game for a saved one.
uint16_t Check_saved_game(uint16_t number);

// The write that saving goes through (DOS_Write; tests put a failing one in
// its place to stand for a full disk at a chosen byte).
extern int32_t (*Saved_game_writer)(int16_t handle, uint32_t data, uint32_t count);
// The flush of the host file systems (Game_Sync; tests count the calls).
extern void (*Saved_game_sync)();
