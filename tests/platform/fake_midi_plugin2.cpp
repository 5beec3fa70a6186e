// A stand-in output plug-in for the second-kind host's tests: it records every
// call in a log ("halt;set_volume 127;play 54 2;...") and keeps the
// parameters it was started with. Tests reach fake_midi2_* through dlsym on
// the same loaded module.
#include <cstdint>
#include <cstdio>
#include <string>

#include "plugins/midi_plugin2.h"

namespace {

std::string g_log;
int g_init_result = 0;
int g_midi_type = -1;
std::string g_display;

void note(const char* what, int args = 0, long long a = 0, long long b = 0) {
    char line[64];
    if (args == 2) std::snprintf(line, sizeof line, "%s %lld %lld;", what, a, b);
    else if (args == 1) std::snprintf(line, sizeof line, "%s %lld;", what, a);
    else std::snprintf(line, sizeof line, "%s;", what);
    g_log += line;
}

int play(const void* midi, int64_t size, int loop_count) {
    note("play", 2, midi ? size : 0, loop_count);
    return 0;
}
int pause_0() { return note("pause"), 0; }
int resume() { return note("resume"), 0; }
int halt() { return note("halt"), 0; }
int set_volume(unsigned volume) { return note("set_volume", 1, volume), 0; }
int set_loop_count(int count) { return note("set_loop_count", 1, count), 0; }
void shutdown_plugin() { note("shutdown"); }

}  // namespace

extern "C" __attribute__((visibility("default"))) int initialize_midi_plugin2(
    const midi_plugin2_parameters* parameters, midi_plugin2_functions* functions) {
    if (!functions) return -3;
    g_midi_type = parameters ? parameters->midi_type : -1;
    g_display = parameters && parameters->mt32_display_text ? parameters->mt32_display_text : "";
    *functions = {play, pause_0, resume, halt, set_volume, set_loop_count, shutdown_plugin};
    return g_init_result;
}

extern "C" __attribute__((visibility("default"))) void fake_midi2_configure(int init_result) {
    g_init_result = init_result;
}

// The log since the last call (which empties it); the MIDI type and display
// text of the last start.
extern "C" __attribute__((visibility("default"))) void fake_midi2_take(char* log, int size, int* midi_type,
                                                                     char* display, int display_size) {
    std::snprintf(log, size_t(size), "%s", g_log.c_str());
    g_log.clear();
    *midi_type = g_midi_type;
    std::snprintf(display, size_t(display_size), "%s", g_display.c_str());
}
