// synth-wildmidi: render speed as a real-time factor (seconds of song per
// second of rendering) of a 30-second test song opened and rendered to its
// end in the host's 28672-byte requests, directly at 44100 Hz and through the
// 65535 Hz stage at 96000 Hz (speex resampler and linear interpolation).
#include <benchmark/benchmark.h>
#include <dlfcn.h>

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

void BM_WildmidiRealTimeFactor(benchmark::State& state) {
    const int rate = int(state.range(0));
    midi_plugin_parameters p{};
    p.timidity_config = "/etc/timidity/freepats.cfg";
    p.resampling_quality = int(state.range(1));
    p.sampling_rate = rate;
    midi_plugin_functions fn{};
    if (!Entry() || Entry()(0, &p, &fn) != 0) {
        state.SkipWithError("synth-wildmidi does not start");
        return;
    }
    const song_fixture::Bytes song = song_fixture::Test_song(kSongSeconds * song_fixture::kTicksPerSecond,
                                                             kSongSeconds * song_fixture::kTicksPerSecond);
    std::vector<uint8_t> buffer(kRequest);
    int64_t bytes = 0;
    for (auto _ : state) {
        midi_song s = fn.open_buffer(song.data(), int64_t(song.size()));
        for (int64_t got = kRequest; got == kRequest;) {
            got = fn.get_data(s, buffer.data(), kRequest);
            if (got > 0) bytes += got;
        }
        fn.close_midi(s);
    }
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

}  // namespace

BENCHMARK_MAIN();
