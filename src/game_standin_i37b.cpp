// STAND-IN of the game run's restart words; see game_standin_i37b.h.
#include "src/game_standin_i37b.h"

uint16_t Restart_flag = 0;
uint16_t Saved_game_to_load = 0;
