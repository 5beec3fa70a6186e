// Seeded mutation fuzzer of synth-bassmidi's song reading and rendering.
//
//   prog_bassmidi_fuzz PLUGIN [SECONDS [SEED]]   (defaults: 10 seconds, seed from the clock)
//
// Each round mutates a valid song (bit flips, chosen bytes, data bytes,
// inserted, removed and repeated bytes, changed lengths, truncation), opens it from memory (or,
// every eighth round, from a file) and, when it opens, renders it in requests
// of random sizes (at most two seconds), rewinds, renders the start again and
// closes it. Checked: get_data returns whole frames, its full request while
// the song lasts, one shorter count at the end and 0 after it, never more than
// asked; the start after a rewind is the first pass's; close succeeds; and the
// synthesiser never reports an error about a song the plug-in accepted (its
// check must refuse what the synthesiser cannot load, and the plug-in reports
// there a song's end that fell inside a run it rendered at once). The plug-in is
// restarted at a random rate every 100 rounds. A violation prints the seed and
// round, keeps the input as /tmp/bassmidi_fuzz_failure.mid and exits with 1.
#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "song_writer.h"
#include "plugins/midi_plugin.h"
#include "support/fuzz_crash_report.h"

namespace {

using song_fixture::Bytes;

const char* const kFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

std::mt19937_64 g_rng;
uint64_t g_seed = 0, g_round = 0;
Bytes g_input;
midi_plugin_functions g_fn{};
initialize_midi_plugin_type g_entry = nullptr;
int g_rate = 0;
int g_library_errors = 0;
std::string g_dir;

uint32_t Rnd(uint32_t n) {
    return n ? uint32_t(g_rng() % n) : 0;
}

[[noreturn]] void Violation(const char* what, long long a = 0, long long b = 0) {
    std::fprintf(stderr, "violation: %s (%lld, %lld) at rate %d, seed %llu round %llu\n", what, a, b, g_rate,
                 (unsigned long long)g_seed, (unsigned long long)g_round);
    if (FILE* f = std::fopen("/tmp/bassmidi_fuzz_failure.mid", "wb")) {
        std::fwrite(g_input.data(), 1, g_input.size(), f);
        std::fclose(f);
    }
    std::exit(1);
}

void Count_error(int, const char*, void*) {
    g_library_errors++;
}

void Start() {
    static const int rates[] = {11025, 22050, 44100, 96000, 128000, 383999};
    g_rate = rates[Rnd(6)];
    midi_plugin_parameters p{};
    p.soundfont_path = kFont;
    p.resampling_quality = int(Rnd(2));
    if (g_entry(g_rate, &p, &g_fn) != 0) Violation("the plug-in does not start");
    // The plug-in silenced the library's log; listen to its errors here.
    void* lib = dlopen("libfluidsynth.so.3", RTLD_NOW | RTLD_NOLOAD);
    if (lib == nullptr) Violation("the synthesiser library is not loaded");
    using Set_log = void* (*)(int, void (*)(int, const char*, void*), void*);
    auto set_log = reinterpret_cast<Set_log>(dlsym(lib, "fluid_set_log_function"));
    set_log(0, Count_error, nullptr);  // panic
    set_log(1, Count_error, nullptr);  // error
    dlclose(lib);
}

std::vector<Bytes> Seeds() {
    using song_fixture::Track;
    std::vector<Bytes> seeds;
    seeds.push_back(song_fixture::Test_song(480, 600));
    seeds.push_back(song_fixture::Test_song(960, 960, 3));
    Track t;
    t.At(0, {0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7})
        .At(0, {0xC0, 10})
        .At(0, {0x90, 60, 100})
        .At(10, {64, 90})  // running status
        .At(20, {0xFF, 0x51, 0x03, 0x03, 0x00, 0x00})
        .At(100, {0xB0, 64, 127})
        .At(200, {0xE0, 0, 0x60})
        .At(300, {0xD0, 50})
        .At(400, {0x80, 60, 0})
        .At(400, {0x80, 64, 0})
        .End(480);
    seeds.push_back(song_fixture::Song({t}, 96));
    // Tempo changes in two tracks, the fastest last: the plug-in renders in
    // long runs only while the player cannot reach the song's end in them.
    Track slow, fast;
    slow.At(0, {0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40}).At(0, {0xC0, 0}).At(0, {0x90, 60, 100}).End(1900);
    fast.At(120, {0xFF, 0x51, 0x03, 0x01, 0x86, 0xA0})
        .At(240, {0xFF, 0x51, 0x03, 0x00, 0x27, 0x10})
        .At(1200, {0x91, 67, 100})
        .End(2000);
    seeds.push_back(song_fixture::Song({slow, fast}, 96));
    return seeds;
}

Bytes Mutate(Bytes b) {
    static const uint8_t chosen[] = {0x00, 0x01, 0x7F, 0x80, 0x81, 0xFF, 0xF0, 0xF7, 0x2F, 0x51, 0x90, 0xC0};
    const int n = Rnd(2) ? 1 : 1 + int(Rnd(4));
    for (int k = 0; k < n && !b.empty(); k++) {
        const size_t at = Rnd(uint32_t(b.size()));
        switch (Rnd(12)) {
            case 8:
            case 9:
            case 10:  // a byte below 0x80 after the header: mostly a song that still opens
                if (at >= 14) b[at] = uint8_t(g_rng() & 0x7F);
                break;
            case 0: b[at] ^= uint8_t(1u << Rnd(8)); break;
            case 1: b[at] = chosen[Rnd(sizeof chosen)]; break;
            case 2: b.insert(b.begin() + long(at), uint8_t(g_rng())); break;
            case 3: b.erase(b.begin() + long(at)); break;
            case 4: b.resize(at); break;
            case 5: {  // a length field of a chunk
                for (size_t i = 0; i + 8 <= b.size(); i++)
                    if (!std::memcmp(&b[i], "MTrk", 4) && Rnd(2)) {
                        b[i + 4 + Rnd(4)] = uint8_t(g_rng());
                        break;
                    }
                break;
            }
            case 6: {  // repeat a short range
                const size_t len = std::min<size_t>(1 + Rnd(16), b.size() - at);
                Bytes run(b.begin() + long(at), b.begin() + long(at + len));
                b.insert(b.begin() + long(Rnd(uint32_t(b.size()))), run.begin(), run.end());
                break;
            }
            default: b[at] = uint8_t(g_rng()); break;
        }
    }
    return b;
}

midi_song Open(const Bytes& b) {
    if (g_round % 8 == 0) {
        const std::string path = g_dir + "/song.mid";
        FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr) Violation("cannot write the song file");
        std::fwrite(b.data(), 1, b.size(), f);
        std::fclose(f);
        return g_fn.open_file(path.c_str());
    }
    return g_fn.open_buffer(b.data(), int64_t(b.size()));
}

// Renders at most `limit` bytes in random request sizes; returns them.
std::vector<uint8_t> Render(midi_song song, int64_t limit) {
    std::vector<uint8_t> all;
    std::vector<uint8_t> buf(40008);
    while (int64_t(all.size()) < limit) {
        const int64_t ask = Rnd(3) ? 28672 : int64_t(Rnd(40000));
        std::memset(buf.data() + ask, 0xA5, 8);
        const int64_t got = g_fn.get_data(song, buf.data(), ask);
        if (got < 0 || got > ask || got % 4) Violation("get_data count", got, ask);
        for (int i = 0; i < 8; i++)
            if (buf[size_t(ask) + i] != 0xA5) Violation("get_data wrote past the request", ask);
        all.insert(all.end(), buf.begin(), buf.begin() + got);
        if (got < (ask & ~int64_t(3))) {
            const int64_t after = g_fn.get_data(song, buf.data(), 4096);
            if (after != 0) Violation("get_data after the end", after);
            break;
        }
    }
    return all;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: prog_bassmidi_fuzz PLUGIN [SECONDS [SEED]]\n", stderr);
        return 2;
    }
    const double seconds = argc > 2 ? std::atof(argv[2]) : 10;
    g_seed = argc > 3 ? std::strtoull(argv[3], nullptr, 10)
                      : uint64_t(std::chrono::system_clock::now().time_since_epoch().count());
    fuzz_report_crashes("bassmidi", &g_seed, &g_round);
    g_rng.seed(g_seed);
    void* plugin = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (plugin == nullptr) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 2;
    }
    g_entry = reinterpret_cast<initialize_midi_plugin_type>(dlsym(plugin, "initialize_midi_plugin"));
    char tmpl[] = "/tmp/kx_bassmidi_fuzz_XXXXXX";
    if (g_entry == nullptr || mkdtemp(tmpl) == nullptr) return 2;
    g_dir = tmpl;

    const std::vector<Bytes> seeds = Seeds();
    uint64_t opened = 0, refused = 0, rendered_bytes = 0;
    const auto t0 = std::chrono::steady_clock::now();
    auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(); };
    Start();
    for (g_round = 0; elapsed() < seconds; g_round++) {
        if (g_round > 0 && g_round % 100 == 0) {
            g_fn.shutdown_plugin();
            Start();
        }
        g_input = Mutate(seeds[Rnd(uint32_t(seeds.size()))]);
        g_library_errors = 0;
        midi_song song = Open(g_input);
        if (song == nullptr) {
            refused++;
            continue;
        }
        opened++;
        const int64_t limit = int64_t(g_rate) * 4 * 2;
        const std::vector<uint8_t> first = Render(song, limit);
        if (g_fn.rewind_midi(song) != 0) Violation("rewind");
        const int64_t again_limit = std::min<int64_t>(int64_t(first.size()), 65536);
        const std::vector<uint8_t> again = Render(song, again_limit);
        if (int64_t(again.size()) < again_limit)
            Violation("the song is shorter after a rewind", int64_t(again.size()), again_limit);
        const size_t common = std::min(again.size(), first.size());
        if (common > 0 && std::memcmp(again.data(), first.data(), common) != 0)
            Violation("the start after a rewind differs", int64_t(again.size()), int64_t(first.size()));
        if (g_fn.close_midi(song) != 0) Violation("close");
        if (g_library_errors) Violation("the synthesiser failed on an accepted song", g_library_errors);
        rendered_bytes += first.size() + again.size();
    }
    g_fn.shutdown_plugin();
    unlink((g_dir + "/song.mid").c_str());
    rmdir(g_dir.c_str());
    std::printf("seed %llu: %llu rounds in %.1f s, %llu opened, %llu refused, %.1f MB rendered, no violation\n",
                (unsigned long long)g_seed, (unsigned long long)g_round, elapsed(), (unsigned long long)opened,
                (unsigned long long)refused, rendered_bytes / 1e6);
    return 0;
}
