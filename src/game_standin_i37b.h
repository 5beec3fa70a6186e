// STAND-IN of the game run's words that the main menu writes, until the game
// run lands. The real work keeps the names.
#pragma once

#include <cstdint>

// Set by the main menu: the game part restarts at the restart point with
// Saved_game_to_load (0 = a new game, 1-100 = that saved game).
extern uint16_t Restart_flag;
extern uint16_t Saved_game_to_load;
