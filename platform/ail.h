// The sound-library interface as the game calls it: start-up, shutdown, the
// timer, the drivers and the preference table. Samples are in ail_sample.h.
//
// The game calls AIL_xxx with the library's argument order and game
// addresses; each call is answered by Game_AIL_xxx, which takes the same
// arguments with game addresses turned into pointers. The interface is a
// replacement, not a driver: no call here fails, no driver or timer handle
// is ever made, and what the game can observe is only whether a driver
// installs (Sound and Music after start-up), whether its timer callback runs
// (vector 8 of Game_InterruptTable) and the preference values. Game thread only.
#pragma once

#include <cstdint>

#include "platform/gamemem.h"

// The library's preference table, in the game's data, indexed by preference
// number. The platform reads entry 5 (default sample volume, initially 100)
// and entry 13 (default sequence volume, initially 127).
constexpr int AIL_PREFERENCE_COUNT = 32;
constexpr int AIL_PREF_SAMPLE_VOLUME = 5;
constexpr int AIL_PREF_SEQUENCE_VOLUME = 13;
extern int32_t AIL_preference[AIL_PREFERENCE_COUNT];

// The library's error text in the game's data, which the game prints when a
// driver does not install; empty after AIL_startup.
extern char AIL_error[256];

// The only timer handle there is.
constexpr uint32_t AIL_TIMER_HANDLE = 1;

int32_t Game_AIL_mem_use_malloc(uint32_t allocator);  // 0
int32_t Game_AIL_mem_use_free(uint32_t release);      // 0
void Game_AIL_startup();                              // AIL_error becomes empty
void Game_AIL_shutdown();
uint32_t Game_AIL_register_timer(uint32_t callback);  // 1; the callback is not kept
void Game_AIL_set_timer_frequency(uint32_t timer, uint32_t hz);
// Vector 8 set (-1) / cleared (0): the game's timer callback runs on every
// handled tick while it is set, at the platform's 60 Hz whatever was asked.
void Game_AIL_start_timer(uint32_t timer);
void Game_AIL_stop_timer(uint32_t timer);
void Game_AIL_release_timer_handle(uint32_t timer);
void Game_AIL_set_GTL_filename_prefix(const char* prefix);
// 0 when music (digital sound) is available after start-up, else 1; the
// game's driver variable is never written.
int32_t Game_AIL_install_MDI_INI(uint32_t* driver_var);
int32_t Game_AIL_install_DIG_INI(uint32_t* driver_var);
void Game_AIL_uninstall_MDI_driver(uint32_t driver);
void Game_AIL_uninstall_DIG_driver(uint32_t driver);
// Stores value into entry number and returns the entry's previous value.
// Numbers outside the table are ignored (result 0).
int32_t Game_AIL_set_preference(uint32_t number, int32_t value);

// ---- The game's calls ---------------------------------------------------------

inline int32_t AIL_mem_use_malloc(uint32_t allocator) { return Game_AIL_mem_use_malloc(allocator); }
inline int32_t AIL_mem_use_free(uint32_t release) { return Game_AIL_mem_use_free(release); }
inline void AIL_startup() { Game_AIL_startup(); }
inline void AIL_shutdown() { Game_AIL_shutdown(); }
inline uint32_t AIL_register_timer(uint32_t callback) { return Game_AIL_register_timer(callback); }
inline void AIL_set_timer_frequency(uint32_t timer, uint32_t hz) { Game_AIL_set_timer_frequency(timer, hz); }
inline void AIL_start_timer(uint32_t timer) { Game_AIL_start_timer(timer); }
inline void AIL_stop_timer(uint32_t timer) { Game_AIL_stop_timer(timer); }
inline void AIL_release_timer_handle(uint32_t timer) { Game_AIL_release_timer_handle(timer); }
inline void AIL_set_GTL_filename_prefix(uint32_t prefix) {
    Game_AIL_set_GTL_filename_prefix(Game_ToHostAs<const char>(prefix));
}
inline int32_t AIL_install_MDI_INI(uint32_t driver_var) {
    return Game_AIL_install_MDI_INI(Game_ToHostAs<uint32_t>(driver_var));
}
inline int32_t AIL_install_DIG_INI(uint32_t driver_var) {
    return Game_AIL_install_DIG_INI(Game_ToHostAs<uint32_t>(driver_var));
}
inline void AIL_uninstall_MDI_driver(uint32_t driver) { Game_AIL_uninstall_MDI_driver(driver); }
inline void AIL_uninstall_DIG_driver(uint32_t driver) { Game_AIL_uninstall_DIG_driver(driver); }
inline int32_t AIL_set_preference(uint32_t number, int32_t value) { return Game_AIL_set_preference(number, value); }
