// A stand-in synthesis plug-in for the host's tests. Each song renders a
// counting signal: frame k (from 0) is (k + 1, tag) until the configured
// length, so a capture shows where each pass started and ended. Besides the
// entry it exports fake_midi_* controls that tests reach through dlsym on
// the same loaded module.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>
#include <thread>

#include "plugins/midi_plugin.h"

namespace {

struct Song {
    int64_t position;
    int64_t frames;
    int16_t tag;
};

int g_init_result = 0;
int64_t g_frames = 1000;
int16_t g_tag = 100;
int g_opens = 0, g_closes = 0, g_rewinds = 0, g_shutdowns = 0;
int g_last_volume = -1;
int g_last_rate = -1;
int64_t g_forced = 0;  // non-zero: get_data reports this count instead

// Calls that began while another was still running: a plug-in serving every
// song from one synthesizer would be corrupted by them.
std::atomic<int> g_inside{0}, g_overlaps{0};
struct Inside {
    Inside() {
        if (g_inside.fetch_add(1) != 0) g_overlaps++;
    }
    ~Inside() { g_inside.fetch_sub(1); }
};

int set_master_volume(unsigned volume) {
    g_last_volume = int(volume);
    return 0;
}
midi_song open_file(const char*) { return nullptr; }
midi_song open_buffer(const void* data, int64_t size) {
    Inside in;
    if (!data || size < 1) return nullptr;
    g_opens++;
    return new (std::nothrow) Song{0, g_frames, g_tag};
}
int64_t get_data(midi_song song, void* buffer, int64_t bytes) {
    Inside in;
    // Rendering takes time; the window shows calls made meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!song) return -2;
    if (!buffer) return -3;
    if (bytes < 0) return -4;
    Song* s = static_cast<Song*>(song);
    int64_t n = bytes / 4;
    if (n > s->frames - s->position) n = s->frames - s->position;
    int16_t* out = static_cast<int16_t*>(buffer);
    for (int64_t k = 0; k < n; k++) {
        out[2 * k] = int16_t(s->position + k + 1);
        out[2 * k + 1] = s->tag;
    }
    s->position += n;
    return g_forced ? g_forced : n * 4;
}
int rewind_midi(midi_song song) {
    Inside in;
    if (!song) return -2;
    g_rewinds++;
    static_cast<Song*>(song)->position = 0;
    return 0;
}
int close_midi(midi_song song) {
    Inside in;
    if (!song) return -2;
    g_closes++;
    delete static_cast<Song*>(song);
    return 0;
}
void shutdown_plugin() { g_shutdowns++; }

}  // namespace

extern "C" __attribute__((visibility("default"))) int initialize_midi_plugin(
    int rate, const midi_plugin_parameters* parameters, midi_plugin_functions* functions) {
    g_last_rate = rate == 0 && parameters ? parameters->sampling_rate : rate;
    if (!functions) return -3;
    *functions = {set_master_volume, open_file, open_buffer, get_data, rewind_midi, close_midi, shutdown_plugin};
    return g_init_result;
}

// Songs opened from now on last `frames` frames and carry `tag` on the right.
extern "C" __attribute__((visibility("default"))) void fake_midi_configure(int init_result, int64_t frames,
                                                                         int16_t tag) {
    g_init_result = init_result;
    g_frames = frames;
    g_tag = tag;
}

// opens, closes, rewinds, shutdowns, last volume, rate from the parameters.
extern "C" __attribute__((visibility("default"))) void fake_midi_counters(int out[6]) {
    const int v[6] = {g_opens, g_closes, g_rewinds, g_shutdowns, g_last_volume, g_last_rate};
    std::memcpy(out, v, sizeof v);
}

// A count that get_data reports whatever it wrote (0: the true count).
extern "C" __attribute__((visibility("default"))) void fake_midi_force_count(int64_t count) { g_forced = count; }

// Calls into the plug-in that overlapped another call so far.
extern "C" __attribute__((visibility("default"))) int fake_midi_overlaps() { return g_overlaps.load(); }
