// STAND-IN of the game shell, magic and party services that the 2D map
// calls, until their owners land: the exit request, the positional-sound
// square size and the light spell. The real work keeps the names.
#pragma once

#include <cstdint>

// Sets the quit flag; counts calls.
void Request_game_exit();
extern uint32_t Standin_game_exit_requests;

// Size of a square in positional-sound coordinates.
extern uint16_t Sound_square_size;

// Strength of the party's light spell while it lasts (GameState), else 0.
uint16_t Get_light_spell_strength();
