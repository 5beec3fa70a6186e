// STAND-IN of the game shell, magic and party services that the 2D map
// calls, until their owners land: animation frames, the debug level, the
// exit request, the positional-sound square size, the screen root object,
// the light spell and the party light. The real work keeps the names.
#pragma once

#include <cstdint>

// Frame 0 .. n - 1 of an animated icon: n < 2 gives 0; otherwise the shared
// phase Standin_animation_phase, shifted by position & 7 when flag bit 3 is set.
uint16_t Get_animation_frame(uint32_t flags, uint16_t frame_count, uint16_t position);
extern uint16_t Standin_animation_phase;

// Debug level of the game shell: 1 icon-flag marks, 2 event markers.
extern int16_t DebugLevel;

// Sets the quit flag; counts calls.
void Request_game_exit();
extern uint32_t Standin_game_exit_requests;

// Size of a square in positional-sound coordinates.
extern uint16_t Sound_square_size;

// Handle of the screen root object (parent of the map objects).
extern uint16_t Screen_root_object;

// Strength of the party's light spell while it lasts (GameState), else 0.
uint16_t Get_light_spell_strength();
// Light of the party's light items: Standin_party_light.
uint16_t Get_party_light();
extern uint16_t Standin_party_light;
