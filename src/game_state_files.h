// The game-state libraries: XLD libraries of the game-state file types
// (17, 27, 33, 34, 35; libraries 0-9 each) in XLDLIBS\INITIAL (a new game's
// state, never written) and XLDLIBS\CURRENT (the game in play). The start-up
// pass records INITIAL's headers, a new game copies INITIAL into CURRENT,
// and a saved game's libraries are checked against the record before they go
// into CURRENT. Every operation works in data directory 0 and leaves the
// game-state folder selector on CURRENT.
//
// InitialLibraryHeader (406 bytes, one of 16 table entries):
//   OFFSET SIZE   MEANING
//   0      2      file type
//   2      2      library number 0-9
//   4      2      sub-file count (u16 at header offset 6)
//   6      100x4  the first count sub-file lengths (u32 each from header offset 8)
//
// A library whose header counts more than 100 sub-files, or whose length
// table does not fit inside its file, is refused ("Xload" error 7 with the
// type): the start-up pass fails, a saved copy is dropped.
#pragma once

#include <cstddef>
#include <cstdint>

#include "src/xld.h"

constexpr int INITIAL_LIBRARY_COUNT = 16;

#pragma pack(push, 1)
struct InitialLibraryHeader {
    uint16_t file_type;
    uint16_t library;
    uint16_t subfile_count;
    uint32_t lengths[XLD_MAX_SUBFILES];
};
#pragma pack(pop)
static_assert(sizeof(InitialLibraryHeader) == 406);
static_assert(offsetof(InitialLibraryHeader, subfile_count) == 4);
static_assert(offsetof(InitialLibraryHeader, lengths) == 6);

extern InitialLibraryHeader Initial_library_headers[INITIAL_LIBRARY_COUNT];
extern uint16_t Initial_library_count;

// 1 when no load failed and exactly 16 entries were filled (libraries after
// the sixteenth are not recorded), else 0.
uint16_t Scan_initial_game_files();
// Empties the permanent modification list and the dialogue log, copies every
// INITIAL library into CURRENT and sets the version word to the game's own.
// 1, or 0 when a load (other than a missing library) or a write failed: the
// copy stops there, with the error entries on the stack.
uint16_t Copy_initial_game_files();
// 0 when the table holds the library (its header's lengths set to INITIAL's
// for the sub-files both count; the caller writes it into CURRENT), 1 when it
// does not or when the block's header is damaged (the caller drops it).
uint16_t Check_saved_library(uint16_t file_type, uint16_t library, uint32_t handle);
