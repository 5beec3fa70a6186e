// STAND-IN; see game_standin_i52b.h.
#include "src/game_standin_i52b.h"

#include "src/game_state.h"
#include "src/memory_setup.h"

uint16_t Standin_animation_phase = 0;
int16_t DebugLevel = 0;
uint32_t Standin_game_exit_requests = 0;
uint16_t Sound_square_size = 16;
uint16_t Screen_root_object = 0;
uint16_t Standin_party_light = 0;

uint16_t Get_animation_frame(uint32_t flags, uint16_t frame_count, uint16_t position) {
    if (frame_count < 2) return 0;
    const uint32_t phase = Standin_animation_phase + ((flags & (1u << 3)) ? (position & 7u) : 0u);
    return uint16_t(phase % frame_count);
}

void Request_game_exit() {
    Standin_game_exit_requests++;
    Quit_flag = 1;
}

uint16_t Get_light_spell_strength() { return GameState.light_duration ? GameState.light_strength : 0; }

uint16_t Get_party_light() { return Standin_party_light; }
