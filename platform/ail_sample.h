// Digital samples of the sound-library interface: sample handles, each
// owning one SDL_mixer channel, and the cache of converted samples.
//
// A handle is a 644-byte zero-filled record in the game memory; the game
// holds its game address and never reads it (the layout is in
// ail_sample_record.h). Setting a value takes effect at the next start;
// starting converts the data to the device's format, channels and rate, or
// reuses a conversion of the same data from the cache. Game thread only.
#pragma once

#include <cstdint>

#include "platform/gamemem.h"

struct _AIL_sample;

// Sample status codes.
constexpr int32_t AIL_SAMPLE_DONE = 2;
constexpr int32_t AIL_SAMPLE_PLAYING = 4;

// A new handle with the next mixer channel (channel numbers are never
// reused), initialised as by Game_AIL_init_sample; null when the game memory
// is exhausted.
_AIL_sample* Game_AIL_allocate_sample_handle(uint32_t driver);
// Halts the channel, lets go of the cached conversion and frees the handle.
void Game_AIL_release_sample_handle(_AIL_sample* S);
// 8-bit unsigned mono, no data, 22050 Hz, volume = preference 5, pan 64,
// loop count 0 (play once).
void Game_AIL_init_sample(_AIL_sample* S);
void Game_AIL_set_sample_address(_AIL_sample* S, const void* data, uint32_t length);
// format bit 0: 16-bit, bit 1: stereo; flags bit 0: signed.
void Game_AIL_set_sample_type(_AIL_sample* S, int32_t format, uint32_t flags);
void Game_AIL_set_sample_playback_rate(_AIL_sample* S, uint32_t rate);
void Game_AIL_set_sample_volume(_AIL_sample* S, int32_t volume);  // 0-127
void Game_AIL_set_sample_pan(_AIL_sample* S, int32_t pan);        // 0 left, 64 centre, 127 right
// Extra repetitions: n plays the sample n + 1 times.
void Game_AIL_set_sample_loop_count(_AIL_sample* S, int32_t count);
// Plays from the start. A rate of 0 or data too short to convert plays nothing.
void Game_AIL_start_sample(_AIL_sample* S);
void Game_AIL_end_sample(_AIL_sample* S);
int32_t Game_AIL_sample_status(_AIL_sample* S);  // AIL_SAMPLE_PLAYING or AIL_SAMPLE_DONE
// Digital master volume 0-127 (taken as unsigned: a negative value gives 127);
// applies from the next start.
void Game_AIL_set_digital_master_volume(uint32_t driver, int32_t volume);

// ---- The game's calls ---------------------------------------------------------

inline _AIL_sample* AIL_sample_ptr(uint32_t S) { return Game_ToHostAs<_AIL_sample>(S); }

inline uint32_t AIL_allocate_sample_handle(uint32_t driver) {
    return Game_ToGame(Game_AIL_allocate_sample_handle(driver));
}
inline void AIL_release_sample_handle(uint32_t S) { Game_AIL_release_sample_handle(AIL_sample_ptr(S)); }
inline void AIL_init_sample(uint32_t S) { Game_AIL_init_sample(AIL_sample_ptr(S)); }
inline void AIL_set_sample_address(uint32_t S, uint32_t data, uint32_t length) {
    Game_AIL_set_sample_address(AIL_sample_ptr(S), Game_ToHost(data), length);
}
inline void AIL_set_sample_type(uint32_t S, int32_t format, uint32_t flags) {
    Game_AIL_set_sample_type(AIL_sample_ptr(S), format, flags);
}
inline void AIL_set_sample_playback_rate(uint32_t S, uint32_t rate) {
    Game_AIL_set_sample_playback_rate(AIL_sample_ptr(S), rate);
}
inline void AIL_set_sample_volume(uint32_t S, int32_t volume) { Game_AIL_set_sample_volume(AIL_sample_ptr(S), volume); }
inline void AIL_set_sample_pan(uint32_t S, int32_t pan) { Game_AIL_set_sample_pan(AIL_sample_ptr(S), pan); }
inline void AIL_set_sample_loop_count(uint32_t S, int32_t count) {
    Game_AIL_set_sample_loop_count(AIL_sample_ptr(S), count);
}
inline void AIL_start_sample(uint32_t S) { Game_AIL_start_sample(AIL_sample_ptr(S)); }
inline void AIL_end_sample(uint32_t S) { Game_AIL_end_sample(AIL_sample_ptr(S)); }
inline int32_t AIL_sample_status(uint32_t S) { return Game_AIL_sample_status(AIL_sample_ptr(S)); }
inline void AIL_set_digital_master_volume(uint32_t driver, int32_t volume) {
    Game_AIL_set_digital_master_volume(driver, volume);
}
