// STAND-IN; see game_standin_i52b.h.
#include "src/game_standin_i52b.h"

#include "src/game_state.h"
#include "src/memory_setup.h"

// Counts requests to leave the game while raising the quit flag, and reports light strength only
// while its duration lasts.
uint32_t Standin_game_exit_requests = 0;
uint16_t Sound_square_size = 16;

void Request_game_exit() {
    Standin_game_exit_requests++;
    Quit_flag = 1;
}

uint16_t Get_light_spell_strength() { return GameState.light_duration ? GameState.light_strength : 0; }
