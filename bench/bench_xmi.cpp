// The XMI player: one second of 16 sounding voices at 44100 Hz (the real-time
// factor is 1 s over the time per iteration), by the player's own
// interpolation and by the resampler; and converting a sequence to MIDI.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/audio.h"
#include "platform/gamemem.h"
#include "platform/xmi_convert.h"
#include "platform/xmi_player.h"
#include "tests/platform/xmi_fixture.h"

namespace {

using namespace xmi_fixture;

constexpr uint32_t RATE = 44100;

// One patch: 4 s of a 16-bit mono tone at 22050 Hz, long enough for every key used.
Bytes tone_library() {
    Patch p;
    p.rate = 22050;
    p.root_key = 60;
    for (int i = 0; i < 4 * 22050; i++) {
        const int16_t v = int16_t(8000 * std::sin(i * 0.0627));
        p.data.push_back(uint8_t(v));
        p.data.push_back(uint8_t(uint16_t(v) >> 8));
    }
    return wave_library({p});
}

// 16 channels, each a note 2 s long on its own key.
Bytes sixteen_voices() {
    Events e;
    for (int ch = 0; ch < 16; ch++) e.program(ch, 0).controller(ch, 7, 100).controller(ch, 10, ch * 8);
    for (int ch = 0; ch < 16; ch++) e.note(ch, 60 + ch, 100, 240);
    return xmidi({e.wait(240).end().bytes});
}

void render_second(benchmark::State& state, int quality) {
    Game_ResamplingQuality = quality;
    const Bytes lib = tone_library(), file = sixteen_voices();
    _xmi_player* p = xmi_player_create(RATE, lib.data(), lib.size());
    xmi_player_set_volume(p, 128);
    std::vector<int16_t> out(RATE * 2);
    for (auto _ : state) {
        state.PauseTiming();
        xmi_player_open(p, file.data(), file.size(), 0);
        xmi_player_get_data(p, out.data(), 4);  // the first tick: patches and note ons
        state.ResumeTiming();
        xmi_player_get_data(p, out.data(), uint32_t(out.size() * 2));
        benchmark::DoNotOptimize(out.data());
    }
    int voices = 0;
    for (const _xmi_channel& c : p->channels) voices += c.velocity != 0;
    state.counters["voices_at_end"] = voices;
    state.SetItemsProcessed(int64_t(state.iterations()) * RATE);  // output frames
    xmi_player_destroy(p);
    Game_ResamplingQuality = 0;
}

void BM_XmiSecondOf16Voices(benchmark::State& state) { render_second(state, 0); }
void BM_XmiSecondOf16VoicesResampled(benchmark::State& state) { render_second(state, 1); }
BENCHMARK(BM_XmiSecondOf16Voices)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XmiSecondOf16VoicesResampled)->Unit(benchmark::kMillisecond);

void BM_XmiToMidi(benchmark::State& state) {
    Events e;
    for (int i = 0; i < 2000; i++) e.note(i % 16, 40 + i % 50, 100, 1 + i % 97).wait(i % 3);
    const Bytes file = xmidi({e.end().bytes});
    for (auto _ : state) {
        uint32_t length = 0;
        uint8_t* mid = xmi2mid(file.data(), file.size(), 0, &length);
        benchmark::DoNotOptimize(mid);
        std::free(mid);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 2000);  // notes
}
BENCHMARK(BM_XmiToMidi);

}  // namespace

int main(int argc, char** argv) {
    if (initialize_pointer_offset() != 0 || x86_init_malloc() != 0) return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
