// STAND-IN of the saved-game words and loader; see saveload_standin.h.
#include "src/saveload_standin.h"

uint16_t Saved_game_version = GAME_VERSION;
uint16_t restoring_saved_game = 0;
uint16_t Standin_load_result = 0;
uint32_t Standin_load_calls = 0;

uint16_t Load_saved_game(uint16_t, uint16_t) {
    Standin_load_calls++;
    return Standin_load_result;
}
