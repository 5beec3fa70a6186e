// synth-bassmidi against FluidSynth itself, both in this process on equal
// terms: the same SoundFont already loaded, the same 30-second test song,
// the same number of frames rendered at 44100 Hz as 16-bit stereo. The
// plug-in renders the song to its end in the host's 28672-byte requests; the
// peer is a libfluidsynth synthesiser (the font loaded once, before the
// clock runs) whose player plays the song from memory, rendered with
// fluid_synth_write_s16 to the same frame count. Both are timed in the same
// iterations, alternately. Reported: real-time factors, the ratio of the
// rendering alone (plug-in / peer; below 1 the plug-in is faster) and of the
// whole song including the plug-in's stream set-up (it builds a synthesiser
// per stream) and the peer's player set-up, each in wall-clock time and in
// the thread's CPU time (steadier on a machine shared with builds), and the
// machine's load average over the last minute when the run began and ended
// (/proc/loadavg). Also the time of one 28672-byte get_data at common output
// rates.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <fluidsynth.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "plugins/midi_plugin.h"
#include "tests/plugins/song_writer.h"

namespace {

const char* const kFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
constexpr int64_t kRequest = 28672;
constexpr int kRate = 44100;
constexpr double kSongSeconds = 30;

initialize_midi_plugin_type Entry() {
    static initialize_midi_plugin_type entry = [] {
        void* h = dlopen(KX_BUILD_DIR "/synth-bassmidi.so", RTLD_NOW | RTLD_LOCAL);
        return h ? reinterpret_cast<initialize_midi_plugin_type>(dlsym(h, "initialize_midi_plugin")) : nullptr;
    }();
    return entry;
}

const song_fixture::Bytes& Song() {
    static const song_fixture::Bytes song = song_fixture::Test_song(
        uint32_t(kSongSeconds * song_fixture::kTicksPerSecond), uint32_t(kSongSeconds * song_fixture::kTicksPerSecond));
    return song;
}

double Seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double Cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The first field of /proc/loadavg; -1 where it cannot be read.
double Load_1min() {
    double load = -1;
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1) load = -1;
        std::fclose(f);
    }
    return load;
}

// A libfluidsynth synthesiser with the font loaded, rendering by samples.
struct Peer {
    fluid_settings_t* settings = new_fluid_settings();
    fluid_synth_t* synth = nullptr;
    bool ok = false;
    Peer() {
        if (!settings) return;
        fluid_settings_setstr(settings, "player.timing-source", "sample");
        fluid_settings_setnum(settings, "synth.sample-rate", kRate);
        synth = new_fluid_synth(settings);
        ok = synth && fluid_synth_sfload(synth, kFont, 1) != FLUID_FAILED;
    }
    ~Peer() {
        if (synth) delete_fluid_synth(synth);
        if (settings) delete_fluid_settings(settings);
    }
};

void BM_SongAgainstFluidsynth(benchmark::State& state) {
    const double load_start = Load_1min();
    fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
    midi_plugin_parameters p{};
    p.soundfont_path = kFont;
    midi_plugin_functions fn{};
    if (!Entry() || Entry()(kRate, &p, &fn) != 0) {
        state.SkipWithError("plug-in not loaded");
        return;
    }
    Peer peer;
    if (!peer.ok) {
        state.SkipWithError("libfluidsynth could not load the font");
        fn.shutdown_plugin();
        return;
    }
    std::vector<int16_t> buf(kRequest / 2);
    // Wall-clock and CPU seconds of each side: rendering alone, and the song.
    struct Times {
        double render = 0, total = 0, render_cpu = 0, total_cpu = 0;
    } plugin, fs;
    int64_t frames = 0;
    for (auto _ : state) {
        // The plug-in: open, render to the end, close.
        auto t0 = std::chrono::steady_clock::now();
        double c0 = Cpu_seconds();
        midi_song h = fn.open_buffer(Song().data(), int64_t(Song().size()));
        auto t1 = std::chrono::steady_clock::now();
        double c1 = Cpu_seconds();
        int64_t got, bytes = 0;
        while ((got = fn.get_data(h, buf.data(), kRequest)) > 0) bytes += got;
        plugin.render += Seconds_since(t1);
        plugin.render_cpu += Cpu_seconds() - c1;
        fn.close_midi(h);
        const double total = Seconds_since(t0);
        plugin.total += total;
        plugin.total_cpu += Cpu_seconds() - c0;
        frames = bytes / 4;

        // The peer: a player on the loaded synthesiser, the same frames.
        t0 = std::chrono::steady_clock::now();
        c0 = Cpu_seconds();
        fluid_synth_system_reset(peer.synth);
        fluid_player_t* player = new_fluid_player(peer.synth);
        fluid_player_add_mem(player, Song().data(), Song().size());
        fluid_player_play(player);
        t1 = std::chrono::steady_clock::now();
        c1 = Cpu_seconds();
        for (int64_t done = 0; done < frames;) {
            const int n = int(std::min<int64_t>(kRequest / 4, frames - done));
            fluid_synth_write_s16(peer.synth, n, buf.data(), 0, 2, buf.data(), 1, 2);
            done += n;
        }
        fs.render += Seconds_since(t1);
        fs.render_cpu += Cpu_seconds() - c1;
        delete_fluid_player(player);
        fs.total += Seconds_since(t0);
        fs.total_cpu += Cpu_seconds() - c0;
        state.SetIterationTime(total);
    }
    fn.shutdown_plugin();
    const double n = double(state.iterations()), audio = double(frames) / kRate;
    state.counters["frames"] = double(frames);
    state.counters["rtf_plugin"] = audio * n / plugin.total;
    state.counters["rtf_fluidsynth"] = audio * n / fs.total;
    state.counters["render_ratio"] = plugin.render / fs.render;  // project / peer
    state.counters["song_ratio"] = plugin.total / fs.total;      // with set-up
    state.counters["render_cpu_ratio"] = plugin.render_cpu / fs.render_cpu;
    state.counters["song_cpu_ratio"] = plugin.total_cpu / fs.total_cpu;
    state.counters["load1_start"] = load_start;
    state.counters["load1_end"] = Load_1min();
}
BENCHMARK(BM_SongAgainstFluidsynth)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_GetData28672(benchmark::State& state) {
    midi_plugin_parameters p{};
    p.soundfont_path = kFont;
    midi_plugin_functions fn{};
    if (!Entry() || Entry()(int(state.range(0)), &p, &fn) != 0) {
        state.SkipWithError("plug-in not loaded");
        return;
    }
    midi_song h = fn.open_buffer(Song().data(), int64_t(Song().size()));
    std::vector<char> buf(kRequest);
    for (auto _ : state) {
        if (fn.get_data(h, buf.data(), kRequest) != kRequest) {
            state.PauseTiming();
            fn.rewind_midi(h);
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(buf.data());
    }
    fn.close_midi(h);
    fn.shutdown_plugin();
    state.SetBytesProcessed(int64_t(state.iterations()) * kRequest);
}
BENCHMARK(BM_GetData28672)->Arg(44100)->Arg(48000)->Arg(96000)->Arg(192000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
