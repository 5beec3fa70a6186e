// synth-wildmidi: render speed as a real-time factor (seconds of song per
// second of rendering) of a 30-second test song opened and rendered to its
// end in the host's 28672-byte requests, directly at 44100 Hz and through the
// 65535 Hz stage at 96000 Hz (speex resampler and linear interpolation); and
// the plug-in against the WildMidi library itself at 44100 Hz.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <wildmidi_lib.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "plugins/midi_plugin.h"
#include "tests/plugins/song_writer.h"

namespace {

constexpr int64_t kRequest = 28672;
constexpr uint32_t kSongSeconds = 30;

initialize_midi_plugin_type Entry() {
    static initialize_midi_plugin_type entry = [] {
        void* h = dlopen(KX_BUILD_DIR "/synth-wildmidi.so", RTLD_NOW | RTLD_LOCAL);
        return h ? reinterpret_cast<initialize_midi_plugin_type>(dlsym(h, "initialize_midi_plugin")) : nullptr;
    }();
    return entry;
}

// The plug-in started with freepats at `rate` (0: the parameters' rate).
bool Start(benchmark::State& state, int rate, int sampling_rate, int quality, midi_plugin_functions* fn) {
    midi_plugin_parameters p{};
    p.timidity_config = "/etc/timidity/freepats.cfg";
    p.resampling_quality = quality;
    p.sampling_rate = sampling_rate;
    if (Entry() && Entry()(rate, &p, fn) == 0) return true;
    state.SkipWithError("synth-wildmidi does not start");
    return false;
}

const song_fixture::Bytes& Song() {
    static const song_fixture::Bytes song = song_fixture::Test_song(kSongSeconds * song_fixture::kTicksPerSecond,
                                                                     kSongSeconds * song_fixture::kTicksPerSecond);
    return song;
}

// Opens the song and renders it to its end in host requests; its bytes.
int64_t Render_song(const midi_plugin_functions& fn, std::vector<uint8_t>& buffer) {
    midi_song s = fn.open_buffer(Song().data(), int64_t(Song().size()));
    int64_t bytes = 0;
    for (int64_t got = kRequest; got == kRequest;) {
        got = fn.get_data(s, buffer.data(), kRequest);
        if (got > 0) bytes += got;
    }
    fn.close_midi(s);
    return bytes;
}

void BM_WildmidiRealTimeFactor(benchmark::State& state) {
    const int rate = int(state.range(0));
    midi_plugin_functions fn{};
    if (!Start(state, 0, rate, int(state.range(1)), &fn)) return;
    std::vector<uint8_t> buffer(kRequest);
    int64_t bytes = 0;
    for (auto _ : state) bytes += Render_song(fn, buffer);
    fn.shutdown_plugin();
    // Seconds of output per second of rendering.
    state.counters["rtf"] = benchmark::Counter(double(bytes) / 4 / rate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WildmidiRealTimeFactor)
    ->Args({44100, 0})
    ->Args({44100, 1})
    ->Args({96000, 1})
    ->Args({96000, 0})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// The plug-in against WildMidi itself on equal terms, at 44100 Hz where the
// plug-in hands WildMidi's output through: the library the plug-in started
// (the same shared library, the same configuration and options) opens the
// same song and renders as many frames in the host's request size, in the
// same iterations. ratio is plug-in / library (below 1: the plug-in is faster).
void BM_WildmidiAgainstLibrary(benchmark::State& state) {
    midi_plugin_functions fn{};
    if (!Start(state, 44100, 0, int(state.range(0)), &fn)) return;
    std::vector<uint8_t> buffer(kRequest);
    Render_song(fn, buffer);  // WildMidi loads the patches once
    double own = 0, peer = 0;
    auto since = [](std::chrono::steady_clock::time_point t0) {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    };
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        const int64_t bytes = Render_song(fn, buffer);
        const double t = since(t0);
        own += t;
        state.SetIterationTime(t);

        t0 = std::chrono::steady_clock::now();
        midi* m = WildMidi_OpenBuffer(const_cast<uint8_t*>(Song().data()), uint32_t(Song().size()));
        for (int64_t done = 0; m && done < bytes;) {
            const int got = WildMidi_GetOutput(m, reinterpret_cast<int8_t*>(buffer.data()),
                                               uint32_t(std::min<int64_t>(kRequest, bytes - done)));
            if (got <= 0) break;
            done += got;
        }
        if (m) WildMidi_Close(m);
        peer += since(t0);
        if (!m) state.SkipWithError("WildMidi did not open the song");
    }
    fn.shutdown_plugin();
    state.counters["ratio_to_wildmidi"] = own / peer;
}
BENCHMARK(BM_WildmidiAgainstLibrary)->Arg(0)->Arg(1)->UseManualTime()->MinTime(3.0)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
