// The sample handle's record and the sample cache, for the platform's own
// sound code and its tests (game code sees only ail_sample.h).
//
// _AIL_sample: AIL_SAMPLE_SIZE bytes from x86_calloc; bytes past the fields
// stay zero.
//   OFFSET SIZE MEANING
//   0      4    SDL_mixer channel owned by the handle
//   8      8    cache entry whose conversion the handle plays, or null (host)
//   16     4    1 stereo (two interleaved channels)
//   20     4    1 16-bit little-endian, 0 8-bit
//   24     4    1 signed, 0 unsigned
//   28     4    sample data (game address)
//   32     4    length of the data in bytes
//   36     4    playback rate in Hz
//   40     4    volume 0-127
//   44     4    pan 0 left, 64 centre, 127 right
//   48     4    loop count: extra repetitions
//   56     24   the SDL_mixer chunk played: not allocated, buffer and length of
//               the entry's conversion, volume 128
//
// _sample_cache_entry_: one host block (malloc) holding the fields and, right
// after them, the converted data in the device's format. Source address,
// length, flags, rate and seven check words identify the data it converts:
// the words at byte offsets ((length - 4) * k / 8) rounded down to a multiple
// of 4, k = 1..7 (none for data shorter than 4 bytes, which never matches).
//
// Game_SampleCache: 32 slots. A handle is bound to at most one entry; a
// cached entry counts the handles bound to it and is replaced only when it has
// none (the least recently used one first); when all 32 have references a new
// conversion stays outside the cache, owned by its one handle and freed when
// that handle lets go of it.
#pragma once

#include <SDL_mixer.h>

#include <cstddef>
#include <cstdint>

#include "platform/ail_sample.h"
#include "platform/audio.h"

constexpr uint32_t AIL_SAMPLE_SIZE = 644;
constexpr int SAMPLE_CACHE_SLOTS = 32;
constexpr int SAMPLE_CHECK_WORDS = 7;

struct _AIL_sample {
    int32_t channel;
    uint32_t zero0;
    _sample_cache_entry_* entry;
    int32_t stereo;
    int32_t is16;
    int32_t is_signed;
    uint32_t data;
    uint32_t length;
    uint32_t rate;
    int32_t volume;
    int32_t pan;
    int32_t loop_count;
    uint32_t zero1;
    Mix_Chunk chunk;
};
static_assert(sizeof(_AIL_sample) <= AIL_SAMPLE_SIZE);
static_assert(offsetof(_AIL_sample, entry) == 8);
static_assert(offsetof(_AIL_sample, data) == 28);
static_assert(offsetof(_AIL_sample, loop_count) == 48);
static_assert(offsetof(_AIL_sample, chunk) == 56);

struct _sample_cache_entry_ {
    _sample_cache_entry_** slot;  // its Game_SampleCache slot, null outside the cache
    int32_t references;           // handles bound to it
    int32_t stereo, is16, is_signed;
    uint32_t source;              // game address of the source data
    uint32_t source_length;
    uint32_t converted_length;    // bytes of data()
    uint32_t last_use;            // SDL ticks (ms) of the last start that used it
    uint32_t rate;                // source rate in Hz
    uint32_t check[SAMPLE_CHECK_WORDS];

    uint8_t* data() { return reinterpret_cast<uint8_t*>(this + 1); }
};
static_assert(sizeof(_sample_cache_entry_) % 8 == 0);

// 0 when e holds a conversion of exactly S's current data; non-zero
// otherwise, also for no entry.
int SampleCache_Matches(const _AIL_sample* S, const _sample_cache_entry_* e);

// Converts S's data for the device described by Game_AudioRate,
// Game_AudioFormat, Game_AudioChannels and Game_ResamplingQuality into a new
// entry (no slot, no references). Null when the data cannot be played: rate
// 0, no whole frame, data outside the game memory, fewer output frames than
// the interpolation's tail, a conversion SDL refuses or one too large.
_sample_cache_entry_* SampleCache_Convert(const _AIL_sample* S);

// Consistency of the cache: 0 when every slot's entry points back at its
// slot and has no negative count, else the number (1-based) of the first
// slot at fault.
int SampleCache_Check();

// Gains (0-255) of the two sides for pan 0-127, before the side swap: a is
// full above 62, b full below 65.
struct SamplePanGains {
    int a, b;
};
SamplePanGains Game_SamplePanGains(int32_t pan);
