// Sound-library interface: start-up, timer, drivers, preferences.
#include "platform/ail.h"

#include "platform/audio.h"
#include "platform/ports.h"

// Entry 5 100, entry 13 127, the rest 0.
int32_t AIL_preference[AIL_PREFERENCE_COUNT] = {0, 0, 0, 0, 0, 100, 0, 0, 0, 0, 0, 0, 0, 127};
// The initialiser list above fills the table by position, so this check ties the two index
// constants to the places where 100 and 127 stand; moving one without the other stops the build.
static_assert(AIL_PREF_SAMPLE_VOLUME == 5 && AIL_PREF_SEQUENCE_VOLUME == 13);
char AIL_error[256];

int32_t Game_AIL_mem_use_malloc(uint32_t) { return 0; }
int32_t Game_AIL_mem_use_free(uint32_t) { return 0; }
void Game_AIL_startup() { AIL_error[0] = 0; }
void Game_AIL_shutdown() {}
uint32_t Game_AIL_register_timer(uint32_t) { return AIL_TIMER_HANDLE; }
void Game_AIL_set_timer_frequency(uint32_t, uint32_t) {}
void Game_AIL_start_timer(uint32_t) { Game_InterruptTable[8] = 0xFFFFFFFFu; }
// The handle is ignored: there is one vector, so a stop ends the callback whichever timer was
// started.
void Game_AIL_stop_timer(uint32_t) { Game_InterruptTable[8] = 0; }
void Game_AIL_release_timer_handle(uint32_t) {}
void Game_AIL_set_GTL_filename_prefix(const char*) {}
int32_t Game_AIL_install_MDI_INI(uint32_t*) { return Game_Music ? 0 : 1; }
int32_t Game_AIL_install_DIG_INI(uint32_t*) { return Game_Sound ? 0 : 1; }
void Game_AIL_uninstall_MDI_driver(uint32_t) {}
void Game_AIL_uninstall_DIG_driver(uint32_t) {}

int32_t Game_AIL_set_preference(uint32_t number, int32_t value) {
    // The game passes only numbers of its own table; anything else must not
    // write past it.
    if (number >= uint32_t(AIL_PREFERENCE_COUNT)) return 0;
    // Read before the store, because the caller gets the old value back: a first call with number
    // 5 and value 80 returns 100, and handles initialised later start at volume 80.
    const int32_t old = AIL_preference[number];
    AIL_preference[number] = value;
    return old;
}
