// The automap of the current 3D map: one bit per square, set once the party
// has seen the square.
//
// AutomapData (sub-file n of AUTOMAP0.XLD, file type 27, n = the map number;
// a game-state file: CURRENT holds the current game's, INITIAL a new game's):
//   square (x, y), 1 <= x <= width, 1 <= y <= height, is bit
//   b = (y - 1) * width + x - 1, bit (b mod 8) of byte (b div 8), least
//   significant bit first; a set bit means explored. The sub-file holds at
//   least (width * height + 7) / 8 bytes; further bytes are kept, never read.
//
// One instance, loaded at 3D map entry and written back (when it changed) by
// a game save and at map exit. The bit routines never touch memory while no
// block is loaded: setting is ignored, testing answers 0 (1 under the debug
// switch).
#pragma once

#include <cstdint>

constexpr uint16_t AUTOMAP_FILE_TYPE = 27;

// The loaded block (0 none), its size in bytes and whether a bit was set
// since the load or the last successful save.
extern uint32_t Automap_handle;
extern uint32_t Automap_length;
extern uint16_t Automap_changed;

// Bytes an automap of a width x height map needs.
constexpr uint32_t Automap_size(uint32_t width, uint32_t height) {
    return (width * height + 7) / 8;
}

// Loads the current map's automap: 1, or 0 after error 4 (no sub-file; no
// block kept) or error 6 (too short; the short block is kept and only its
// own bytes are used).
uint16_t Load_automap();
// Writes the automap back when it changed; a failed write keeps the changed
// flag so the next save or the map exit tries again.
void Save_automap();
// Save_automap, then frees the block.
void Close_automap_data();
// Sets the bit of (x, y); squares outside the map or the block are ignored.
void Set_automap_square_explored(int16_t x, int16_t y);
// Non-zero when (x, y) counts as explored: its masked bit, or 1 everywhere
// under the debug switch.
uint16_t Is_automap_square_explored(int16_t x, int16_t y);
