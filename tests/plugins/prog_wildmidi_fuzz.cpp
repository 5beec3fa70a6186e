// Seeded mutation fuzzer of synth-wildmidi's song reading and rendering.
//
//   prog_wildmidi_fuzz PLUGIN [SECONDS [SEED [SESSION]]]   (defaults: 10 seconds, seed from the clock)
//
// Each round mutates a small valid song (flipped, replaced, inserted and
// removed bytes, cut ends, spliced runs of another song), opens it from
// memory and, when it opens, renders at most three seconds in requests of
// random sizes, rewinds, renders a little again and closes it. Checked:
// get_data never returns more than asked nor writes past the request, gives
// whole frames for requests of whole frames, a negative count only in
// direct mode (WildMidi's own error, passed on), and 0 after a short count.
// Every 40 rounds the plug-in starts afresh, in a new child process, at a
// random rate (direct and high-rate modes) and quality. A violation prints
// the seed and round, keeps the input as /tmp/wildmidi_fuzz_failure.mid and
// exits with 1.
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "song_writer.h"
#include "plugins/midi_plugin.h"
#include "support/fuzz_crash_report.h"

namespace {

using song_fixture::Bytes;

std::mt19937_64 rng;
uint64_t seed = 0, round_no = 0;
Bytes input;
midi_plugin_functions fn{};
initialize_midi_plugin_type entry = nullptr;
int rate = 0;

uint32_t below(uint32_t n) { return n ? uint32_t(rng() % n) : 0; }

[[noreturn]] void violation(const char* what, long long a = 0, long long b = 0) {
    std::fprintf(stderr, "violation: %s (%lld, %lld) at rate %d, seed %llu round %llu\n", what, a, b, rate,
                 (unsigned long long)seed, (unsigned long long)round_no);
    if (FILE* f = std::fopen("/tmp/wildmidi_fuzz_failure.mid", "wb")) {
        std::fwrite(input.data(), 1, input.size(), f);
        std::fclose(f);
    }
    std::exit(1);
}

void start() {
    static const int rates[] = {11025, 22050, 44100, 65535, 65536, 96000, 192000};
    rate = rates[below(7)];
    midi_plugin_parameters p{};
    p.timidity_config = "/etc/timidity/freepats.cfg";
    p.resampling_quality = int(below(2));
    p.sampling_rate = rate;
    if (entry(0, &p, &fn) != 0) violation("the plug-in does not start");
}

Bytes mutate(Bytes b, const Bytes& other) {
    const int edits = 1 + int(below(4));
    for (int k = 0; k < edits && !b.empty(); k++) {
        const size_t at = below(uint32_t(b.size()));
        switch (below(7)) {
            case 0: b[at] ^= uint8_t(1u << below(8)); break;
            case 1: b[at] = uint8_t(rng()); break;
            case 2: b.insert(b.begin() + long(at), uint8_t(rng())); break;
            case 3: b.erase(b.begin() + long(at)); break;
            case 4: b.resize(at + 1); break;
            case 5: {  // a run of bytes of the other song
                const size_t from = below(uint32_t(other.size())), len = 1 + below(32);
                const size_t end = std::min(other.size(), from + len);
                b.insert(b.begin() + long(at), other.begin() + long(from), other.begin() + long(end));
                break;
            }
            default:  // a data byte after the header: songs that still open
                if (at >= 14) b[at] = uint8_t(rng() & 0x7F);
                break;
        }
    }
    return b;
}

// Renders at most `limit` bytes in random request sizes.
void render(midi_song song, int64_t limit) {
    std::vector<uint8_t> buf(40008);
    for (int64_t total = 0; total < limit;) {
        const int64_t ask = below(3) ? 28672 : int64_t(below(40000));
        std::memset(buf.data() + ask, 0xA5, 8);
        const int64_t got = fn.get_data(song, buf.data(), ask);
        if (got > ask) violation("get_data gave more than asked", got, ask);
        for (int i = 0; i < 8; i++)
            if (buf[size_t(ask) + i] != 0xA5) violation("get_data wrote past the request", ask);
        if (got < 0) {
            if (rate > 65535 || got != -1) violation("get_data error", got, ask);
            return;
        }
        if (ask % 4 == 0 && got % 4 != 0) violation("get_data gave a fraction of a frame", got, ask);
        total += got;
        if (got < (ask & ~int64_t(3))) {
            const int64_t after = fn.get_data(song, buf.data(), 4096);
            if (after != 0 && !(after == -1 && rate <= 65535)) violation("get_data after the end", after);
            return;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: prog_wildmidi_fuzz PLUGIN [SECONDS [SEED]]\n", stderr);
        return 2;
    }
    const double seconds = argc > 2 ? std::atof(argv[2]) : 10;
    seed = argc > 3 ? std::strtoull(argv[3], nullptr, 10)
                    : uint64_t(std::chrono::system_clock::now().time_since_epoch().count());
    fuzz_report_crashes("wildmidi", &seed, &round_no);
    rng.seed(seed);
    void* plugin = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!plugin) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 2;
    }
    entry = reinterpret_cast<initialize_midi_plugin_type>(dlsym(plugin, "initialize_midi_plugin"));
    if (!entry) return 2;
    const Bytes seeds[2] = {song_fixture::Test_song(480, 600), song_fixture::Test_song(960, 1100, 5)};
    // A fifth argument starts at that session (to repeat a failing one).
    uint64_t rounds = 0, sessions = argc > 4 ? std::strtoull(argv[4], nullptr, 10) : 0;
    const auto t0 = std::chrono::steady_clock::now();
    auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(); };
    // Each session of 40 rounds runs in a child process of its own: WildMidi
    // frees a pointer of an earlier session again when it is started a second
    // time in one process, which the host never does.
    while (elapsed() < seconds) {
        const pid_t child = fork();
        if (child < 0) return 2;
        if (child == 0) {
            rng.seed(seed * 1000003 + sessions);
            start();
            for (int r = 0; r < 40 && elapsed() < seconds; r++) {
                round_no = sessions * 40 + uint64_t(r);
                const int which = int(below(2));
                input = mutate(seeds[which], seeds[1 - which]);
                midi_song song = fn.open_buffer(input.data(), int64_t(input.size()));
                if (!song) continue;
                render(song, int64_t(rate) * 4 * 3);
                if (fn.rewind_midi(song) != 0) violation("rewind failed");
                render(song, 28672 * 2);
                if (fn.close_midi(song) != 0) violation("close failed");
            }
            fn.shutdown_plugin();
            std::fflush(nullptr);
            _exit(0);
        }
        int status = 0;
        if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "prog_wildmidi_fuzz: session %llu (seed %llu) failed with status %d\n",
                         (unsigned long long)sessions, (unsigned long long)seed, status);
            return 1;
        }
        sessions++;
        rounds += 40;
    }
    std::printf("prog_wildmidi_fuzz: seed %llu, %llu sessions, about %llu rounds, %.0f s, no violation\n",
                (unsigned long long)seed, (unsigned long long)sessions, (unsigned long long)rounds, elapsed());
    return 0;
}
