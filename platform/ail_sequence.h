// Music sequences of the sound-library interface: sequence handles, the wave
// synthesizer, and their status codes.
//
// Every call dispatches on Game_MidiSubsystem: 1 to 10 go to the first-kind
// MIDI host, above 10 to the second-kind host (midi_host.h), and 0 is the
// sdl_mixer path answered here: sequences are converted to standard MIDI
// files (xmi_convert.h) that SDL_mixer's music plays with endless repetition,
// and the second handle allocated is the wave-synthesizer sequence, which the
// XMI player (xmi_player.h) renders into SDL_mixer's post-mix.
//
// On the sdl_mixer path one sequence is current (the one SDL_mixer plays).
// Starting another while the current one is not stopped only marks it playing
// (it waits) unless it is the first handle allocated, which always takes
// over. Loop counts: AIL_set_sequence_loop_count(n) makes the wave-synthesizer
// sequence play n times (0 endlessly, 1 once); MIDI music always repeats.
// Game thread only (records in ail_sequence_record.h).
#pragma once

#include <cstdint>

#include "platform/gamemem.h"

struct _AIL_sequence;
struct _AIL_wave_synthesizer;

// A new handle (null when the game memory is exhausted).
_AIL_sequence* Game_AIL_allocate_sequence_handle(uint32_t driver);
void Game_AIL_release_sequence_handle(_AIL_sequence* S);
// Binds sequence `number` of the XMIDI file at game address `data`; the file is
// read only inside the game-memory block that holds it. Returns 1.
int32_t Game_AIL_init_sequence(_AIL_sequence* S, uint32_t data, int32_t number);
void Game_AIL_start_sequence(_AIL_sequence* S);
void Game_AIL_stop_sequence(_AIL_sequence* S);    // pause
void Game_AIL_resume_sequence(_AIL_sequence* S);
void Game_AIL_end_sequence(_AIL_sequence* S);
// Volume 0-127; the fade time is ignored.
void Game_AIL_set_sequence_volume(_AIL_sequence* S, int32_t volume, int32_t ms);
void Game_AIL_set_sequence_loop_count(_AIL_sequence* S, int32_t count);
// 1 no handle, 2 done, 4 playing, 8 stopped (paused).
int32_t Game_AIL_sequence_status(_AIL_sequence* S);
// The wave library lies at game address `wave_library` and is read only inside
// its game-memory block. Null when the game memory is exhausted.
_AIL_wave_synthesizer* Game_AIL_create_wave_synthesizer(uint32_t dig, uint32_t mdi, uint32_t wave_library,
                                                        int32_t polyphony);
void Game_AIL_destroy_wave_synthesizer(_AIL_wave_synthesizer* W);

// ---- The game's calls ---------------------------------------------------------

inline _AIL_sequence* AIL_sequence_ptr(uint32_t S) { return Game_ToHostAs<_AIL_sequence>(S); }

inline uint32_t AIL_allocate_sequence_handle(uint32_t driver) {
    return Game_ToGame(Game_AIL_allocate_sequence_handle(driver));
}
inline void AIL_release_sequence_handle(uint32_t S) { Game_AIL_release_sequence_handle(AIL_sequence_ptr(S)); }
inline int32_t AIL_init_sequence(uint32_t S, uint32_t data, int32_t number) {
    return Game_AIL_init_sequence(AIL_sequence_ptr(S), data, number);
}
inline void AIL_start_sequence(uint32_t S) { Game_AIL_start_sequence(AIL_sequence_ptr(S)); }
inline void AIL_stop_sequence(uint32_t S) { Game_AIL_stop_sequence(AIL_sequence_ptr(S)); }
inline void AIL_resume_sequence(uint32_t S) { Game_AIL_resume_sequence(AIL_sequence_ptr(S)); }
inline void AIL_end_sequence(uint32_t S) { Game_AIL_end_sequence(AIL_sequence_ptr(S)); }
inline void AIL_set_sequence_volume(uint32_t S, int32_t volume, int32_t ms) {
    Game_AIL_set_sequence_volume(AIL_sequence_ptr(S), volume, ms);
}
inline void AIL_set_sequence_loop_count(uint32_t S, int32_t count) {
    Game_AIL_set_sequence_loop_count(AIL_sequence_ptr(S), count);
}
inline int32_t AIL_sequence_status(uint32_t S) { return Game_AIL_sequence_status(AIL_sequence_ptr(S)); }
inline uint32_t AIL_create_wave_synthesizer(uint32_t dig, uint32_t mdi, uint32_t wave_library, int32_t polyphony) {
    return Game_ToGame(Game_AIL_create_wave_synthesizer(dig, mdi, wave_library, polyphony));
}
inline void AIL_destroy_wave_synthesizer(uint32_t W) {
    Game_AIL_destroy_wave_synthesizer(Game_ToHostAs<_AIL_wave_synthesizer>(W));
}
