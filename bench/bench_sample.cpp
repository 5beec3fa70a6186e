// Sample conversion for the device (one second of 22050 Hz 8-bit mono onto a
// 44100 Hz 16-bit stereo device): the platform's own interpolation against
// speex; and the cache's match check, which must not grow with the sample.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <cstdlib>

#include "platform/ail_sample.h"
#include "platform/ail_sample_record.h"
#include "platform/audio.h"
#include "platform/gamemem.h"

namespace {

// Sets the device format, then owns one sample handle and its source bytes for the length of a
// benchmark. The bytes come from x86_malloc, so the allocator must be up first.
struct Sample {
    _AIL_sample* S;
    uint8_t* data;
    explicit Sample(uint32_t length) {
        Game_Sound = 0;
        Game_AudioRate = 44100;
        Game_AudioFormat = AUDIO_S16LSB;
        Game_AudioChannels = 2;
        S = Game_AIL_allocate_sample_handle(0);
        data = static_cast<uint8_t*>(x86_malloc(length));
        // A ramp from 128, the middle of unsigned 8-bit sound, to 226 at i = 49, then back to 128
        // at i = 50; it stays below 255, so the cast loses nothing.
        for (uint32_t i = 0; i < length; i++) data[i] = uint8_t(128 + (i % 50) * 2);
        Game_AIL_set_sample_address(S, data, length);
        Game_AIL_set_sample_playback_rate(S, 22050);
    }
    // The handle goes first because it was given the address of data.
    ~Sample() {
        Game_AIL_release_sample_handle(S);
        x86_free(data);
    }
};

void convert(benchmark::State& state, int quality) {
    Sample s(22050);
    Game_ResamplingQuality = quality;
    for (auto _ : state) {
        _sample_cache_entry_* e = SampleCache_Convert(s.S);
        benchmark::DoNotOptimize(e);
        // The caller owns the entry. Freeing it in the loop counts towards the timing, but keeps
        // memory from growing with the number of passes.
        std::free(e);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 22050);  // source frames
}

void BM_ConvertLinear(benchmark::State& state) { convert(state, 0); }
void BM_ConvertSpeex(benchmark::State& state) { convert(state, 1); }
BENCHMARK(BM_ConvertLinear);
BENCHMARK(BM_ConvertSpeex);

void BM_CacheMatch(benchmark::State& state) {
    Sample s(uint32_t(state.range(0)));
    Game_ResamplingQuality = 0;
    // Converted once, outside the timed loop, so only the match is measured.
    _sample_cache_entry_* e = SampleCache_Convert(s.S);
    for (auto _ : state) benchmark::DoNotOptimize(SampleCache_Matches(s.S, e));
    std::free(e);
}
// The second length is 1024 times the first, so a check that read the whole sample would show up
// plainly.
BENCHMARK(BM_CacheMatch)->Arg(1024)->Arg(1 << 20);

}  // namespace

int main(int argc, char** argv) {
    if (initialize_pointer_offset() != 0 || x86_init_malloc() != 0) return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
