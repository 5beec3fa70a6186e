// synth-bassmidi: the real-time factor of a 30-second test song (opening and
// rendering it to its end) as a ratio to `fluidsynth -ni -F ... -T raw` on the
// same song in the same run, and the time of one 28672-byte get_data, the
// host's request, at common output rates.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "plugins/midi_plugin.h"
#include "tests/plugins/song_writer.h"

namespace {

const char* const kFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
constexpr int64_t kRequest = 28672;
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

void BM_SongAgainstFluidsynthCommand(benchmark::State& state) {
    midi_plugin_parameters p{};
    p.soundfont_path = kFont;
    midi_plugin_functions fn{};
    if (!Entry() || Entry()(44100, &p, &fn) != 0) {
        state.SkipWithError("plug-in not loaded");
        return;
    }
    char dir[] = "/tmp/kx_bassmidi_bench_XXXXXX";
    if (!mkdtemp(dir)) return;
    const std::string mid = std::string(dir) + "/song.mid", raw = std::string(dir) + "/out.raw";
    FILE* f = std::fopen(mid.c_str(), "wb");
    std::fwrite(Song().data(), 1, Song().size(), f);
    std::fclose(f);
    const std::string cmd = std::string("fluidsynth -ni -g 0.2 -F ") + raw + " -T raw -r 44100 " + kFont + " " +
                            mid + " > /dev/null 2>&1";
    std::vector<char> buf(kRequest);
    double plugin_time = 0, command_time = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        midi_song h = fn.open_buffer(Song().data(), int64_t(Song().size()));
        while (fn.get_data(h, buf.data(), kRequest) == kRequest) {
        }
        fn.close_midi(h);
        const double t = Seconds_since(t0);
        plugin_time += t;
        state.SetIterationTime(t);
        t0 = std::chrono::steady_clock::now();
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("fluidsynth failed");
        command_time += Seconds_since(t0);
    }
    fn.shutdown_plugin();
    unlink(raw.c_str());
    unlink(mid.c_str());
    rmdir(dir);
    const double n = double(state.iterations());
    state.counters["rtf_plugin"] = kSongSeconds * n / plugin_time;
    state.counters["rtf_command"] = kSongSeconds * n / command_time;
    state.counters["ratio"] = command_time / plugin_time;  // above 1: the plug-in is faster
}
BENCHMARK(BM_SongAgainstFluidsynthCommand)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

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
