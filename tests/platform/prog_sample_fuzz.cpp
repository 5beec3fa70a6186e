// Seeded fuzzer of sample conversion and the sample cache. Not in the default
// test run beyond a short seeded pass: start it by hand, best in a sanitizer
// build.
//
//   prog_sample_fuzz [SECONDS [SEED]]     (defaults: 10 seconds, seed from the clock)
//
// Conversion rounds give random sample data (formats, rates including 0 and
// extremes, lengths including partial frames) to SampleCache_Convert for
// random device values and check the size of the result: exactly the planned
// frames for the interpolation and for SDL's same-rate conversion, at most the
// planned frames for speex. Cache rounds run random handle calls (allocate,
// set, start, end, release, changing the data under a handle) on SDL's dummy
// device and check after each call that the cache is consistent and that every
// entry counts exactly the handles bound to it. A violation prints the seed
// and round and exits with 1.
#include <SDL.h>
#include <SDL_mixer.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "platform/ail.h"
#include "platform/ail_sample.h"
#include "platform/ail_sample_record.h"
#include "platform/audio.h"
#include "platform/gamemem.h"
#include "support/fuzz_crash_report.h"

namespace {

double g_seconds = 10;
uint64_t g_seed = 0;
uint64_t g_round = 0;
std::mt19937_64 g_rng;
uint64_t g_converted = 0, g_refused = 0, g_starts = 0;

uint32_t rnd(uint32_t n) { return n ? uint32_t(g_rng() % n) : 0; }

[[noreturn]] void violation(const char* what) {
    std::fprintf(stderr, "sample fuzz: %s (seed %llu, round %llu)\n", what, (unsigned long long)g_seed,
                 (unsigned long long)g_round);
    std::exit(1);
}

uint32_t random_rate() {
    static const uint32_t rates[] = {0, 1, 7, 8000, 11025, 22050, 44100, 48000, 96000, 192000};
    return rnd(4) ? rates[rnd(10)] : 1 + rnd(200000);
}

// Random length, kept small where a low rate would make the output huge.
uint32_t random_length(uint32_t rate) {
    if (rate != 0 && rate < 1000) return rnd(24);
    return rnd(8) ? rnd(4096) : rnd(8);
}

void random_bytes(uint8_t* p, uint32_t n) {
    const int kind = int(rnd(3));
    for (uint32_t i = 0; i < n; i++) p[i] = kind == 0 ? uint8_t(g_rng()) : kind == 1 ? uint8_t(i) : 0x80;
}

// ---- Conversion rounds -------------------------------------------------------------------

void conversion_round(_AIL_sample* S, uint8_t* buffer) {
    static const int formats[] = {AUDIO_U8, AUDIO_S8, AUDIO_U16LSB, AUDIO_S16LSB, AUDIO_S32LSB, AUDIO_F32LSB};
    static const int dev_rates[] = {8000, 11025, 22050, 44100, 48000, 96000};
    Game_AudioFormat = formats[rnd(rnd(4) ? 4 : 6)];
    Game_AudioChannels = 1 + int(rnd(2));
    Game_AudioRate = dev_rates[rnd(6)];
    Game_ResamplingQuality = rnd(3) == 0 ? 1 + int(rnd(10)) : 0;

    const uint32_t rate = random_rate();
    const uint32_t length = random_length(rate);
    random_bytes(buffer, length);
    Game_AIL_init_sample(S);
    Game_AIL_set_sample_address(S, buffer, length);
    Game_AIL_set_sample_type(S, int32_t(rnd(4)), rnd(2));
    Game_AIL_set_sample_playback_rate(S, rate);

    _sample_cache_entry_* e = SampleCache_Convert(S);
    const uint64_t frames = length / uint32_t((S->stereo ? 2 : 1) * (S->is16 ? 2 : 1));
    if (!e) {
        g_refused++;
        if (rate != 0 && frames != 0 && rate == uint32_t(Game_AudioRate)) violation("same-rate sample refused");
        return;
    }
    g_converted++;
    if (rate == 0 || frames == 0) violation("unplayable sample converted");
    const uint64_t dev_frame = uint64_t(Game_AudioChannels) * (SDL_AUDIO_BITSIZE(Game_AudioFormat) / 8);
    const uint64_t planned = frames * uint64_t(Game_AudioRate) / rate;
    if (e->converted_length % dev_frame) violation("partial device frame");
    const uint64_t got = e->converted_length / dev_frame;
    if (rate == uint32_t(Game_AudioRate)) {
        if (got != frames) violation("same-rate frame count");
    } else if (Game_ResamplingQuality == 0) {
        if (got != planned) violation("interpolated frame count");
    } else if (got > planned + planned / 8 + 8) {
        violation("resampled frame count");
    }
    if (SampleCache_Matches(S, e) != (length >= 4 ? 0 : 1)) violation("fresh conversion does not match its data");
    std::free(e);
}

// ---- Cache rounds ------------------------------------------------------------------------

struct Pool {
    std::vector<_AIL_sample*> handles;
    std::vector<uint8_t*> data;
    std::vector<uint32_t> lengths;
};

void check_cache(const Pool& pool) {
    if (SampleCache_Check() != 0) violation("cache slots inconsistent");
    std::map<const _sample_cache_entry_*, int> bound;
    for (const _AIL_sample* S : pool.handles)
        if (S && S->entry) bound[S->entry]++;
    for (const _sample_cache_entry_* e : Game_SampleCache)
        if (e && e->references != bound[e]) violation("reference count differs from the bound handles");
    for (auto [e, n] : bound)
        if (!e->slot && n != 1) violation("an entry outside the cache is shared");
}

void cache_op(Pool& pool) {
    const size_t h = rnd(uint32_t(pool.handles.size()));
    _AIL_sample*& S = pool.handles[h];
    const size_t d = rnd(uint32_t(pool.data.size()));
    if (!S) {
        S = Game_AIL_allocate_sample_handle(0);
        if (!S) violation("allocation failed");
        return;
    }
    switch (rnd(9)) {
        case 0: Game_AIL_release_sample_handle(S); S = nullptr; break;
        case 1: Game_AIL_init_sample(S); break;
        case 2: Game_AIL_end_sample(S); break;
        case 3:
            // Changes under a handle: a check word, or any byte.
            if (pool.lengths[d]) pool.data[d][rnd(pool.lengths[d])] ^= uint8_t(1 + rnd(255));
            break;
        case 4: Game_AIL_set_sample_type(S, int32_t(rnd(4)), rnd(2)); break;
        case 5: Game_AIL_set_sample_playback_rate(S, rnd(3) ? 22050 : random_rate()); break;
        default: {
            if (rnd(2)) {
                const uint32_t len = rnd(3) ? pool.lengths[d] : rnd(pool.lengths[d] + 1);
                Game_AIL_set_sample_address(S, pool.data[d], len);
                Game_AIL_set_sample_loop_count(S, int32_t(rnd(3)));
                Game_AIL_set_sample_pan(S, int32_t(rnd(140)) - 6);
                Game_AIL_set_sample_volume(S, int32_t(rnd(140)) - 6);
            }
            if (S->rate != 0 && S->rate < 1000 && S->length > 24) Game_AIL_set_sample_playback_rate(S, 22050);
            Game_AIL_start_sample(S);
            g_starts++;
            const int32_t status = Game_AIL_sample_status(S);
            if (status != AIL_SAMPLE_PLAYING && status != AIL_SAMPLE_DONE) violation("status code");
            break;
        }
    }
}

int run(void*) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    Init_Audio();
    Game_MidiSubsystem = 0;
    Game_Sound = Game_Music = 1;
    Game_AudioBufferSize = 512;
    Game_OpenAudio();
    if (!Game_Sound) {
        std::fputs("sample fuzz: no dummy audio device\n", stderr);
        return 2;
    }
    const int dev_rate = Game_AudioRate, dev_format = Game_AudioFormat, dev_channels = Game_AudioChannels;

    g_rng.seed(g_seed);
    _AIL_sample* scratch = Game_AIL_allocate_sample_handle(0);
    auto* buffer = static_cast<uint8_t*>(x86_malloc(4096));
    Pool pool;
    pool.handles.assign(20, nullptr);
    for (int i = 0; i < 40; i++) {
        const uint32_t len = rnd(6) ? 4 + rnd(1024) : rnd(4);
        pool.lengths.push_back(len);
        pool.data.push_back(static_cast<uint8_t*>(x86_malloc(len ? len : 1)));
        random_bytes(pool.data.back(), len);
    }

    const auto start = std::chrono::steady_clock::now();
    const auto limit = std::chrono::duration<double>(g_seconds);
    while (std::chrono::steady_clock::now() - start < limit) {
        for (int i = 0; i < 50; ++i, ++g_round) {
            conversion_round(scratch, buffer);
            // The cache plays on the open device: its own values again.
            Game_AudioRate = dev_rate;
            Game_AudioFormat = dev_format;
            Game_AudioChannels = dev_channels;
            Game_ResamplingQuality = rnd(4) == 0;
            for (int k = 0; k < 4; k++) {
                cache_op(pool);
                check_cache(pool);
            }
        }
    }
    for (_AIL_sample*& S : pool.handles) {
        Game_AIL_release_sample_handle(S);
        S = nullptr;
    }
    check_cache(pool);
    Game_AIL_release_sample_handle(scratch);
    Game_CloseAudio();
    SDL_Quit();
    for (auto*& e : Game_SampleCache) {
        std::free(e);
        e = nullptr;
    }
    for (uint8_t* p : pool.data) x86_free(p);
    x86_free(buffer);
    std::printf("sample fuzz: %llu rounds, seed %llu, no violation; %llu converted, %llu refused, %llu starts\n",
                (unsigned long long)g_round, (unsigned long long)g_seed, (unsigned long long)g_converted,
                (unsigned long long)g_refused, (unsigned long long)g_starts);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) g_seconds = std::atof(argv[1]);
    g_seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10)
                      : uint64_t(std::chrono::system_clock::now().time_since_epoch().count());
    fuzz_report_crashes("sample", &g_seed, &g_round);
    if (initialize_pointer_offset() != 0 || x86_init_malloc() != 0) {
        std::fputs("Error placing the game memory\n", stderr);
        return 2;
    }
    GameStackThread* t = Game_StartStackThread("fuzz", run, nullptr, GAME_THREAD_STACK_SIZE);
    if (!t) return 2;
    return Game_JoinStackThread(t);
}
