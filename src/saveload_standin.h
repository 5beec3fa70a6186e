// STAND-IN of the saved-game words and loader, until saved games land. The
// real work replaces the bodies and keeps the names.
#pragma once

#include <cstdint>

// The game's own version, 100 x major + minor.
constexpr uint16_t GAME_VERSION = 138;
// Version of the game in play: a loaded file's, or GAME_VERSION for a new game.
extern uint16_t Saved_game_version;
// 1 from a successful load until the game run has entered the loaded game's
// map: the map entry, the NPC runtime, the party loader, the clock and the
// sound module keep the restored state while it is set.
extern uint16_t restoring_saved_game;

// Reads saved game `number` (GameState included); 1 or 0. The stand-in loads
// nothing and returns Standin_load_result.
uint16_t Load_saved_game(uint16_t number, uint16_t stop_flag);
extern uint16_t Standin_load_result;
extern uint32_t Standin_load_calls;
