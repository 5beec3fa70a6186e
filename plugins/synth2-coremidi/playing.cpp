// The song and the playing thread. Songs are not parsed yet: play stops the
// current song and refuses the new one, and the thread only waits for its
// stop request.
#include <ctime>

#include "state.h"

std::atomic<int32_t> midi_loaded{0};
int32_t midi_loop_count;
std::atomic<int32_t> midi_new_volume{127};

void free_song() { midi_loaded = 0; }

int play(const void* midi, int64_t size, int loop_count) {
    if (midi == nullptr) return -1;
    if (size < 1) return -2;
    if (midi_client == 0) return -3;
    if (midi_loaded) {
        MidiLock lock;
        reset_playing();
        free_song();
    }
    return -4;
}

int pause_0() {
    if (midi_client == 0) return MIDI_PLUGIN2_NOT_STARTED;
    if (!midi_loaded) return MIDI_PLUGIN2_NO_SONG;
    return 0;
}

int resume() {
    if (midi_client == 0) return MIDI_PLUGIN2_NOT_STARTED;
    if (!midi_loaded) return MIDI_PLUGIN2_NO_SONG;
    return 0;
}

void* midi_thread_proc(void*) {
    while (!midi_quit) {
        timespec ts{0, 10000000};
        nanosleep(&ts, nullptr);
    }
    return nullptr;
}
