// Digital samples: handles on SDL_mixer channels, conversion to the device's
// format (the platform's 16.16 linear interpolation, or speex), and the cache
// of conversions.
#include <SDL.h>
#include <SDL_mixer.h>
#include <speex/speex_resampler.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/ail.h"
#include "platform/ail_sample_record.h"
#include "platform/audio.h"

// Plays the game's digital samples on mixer channels. Setters only store values in the handle; a
// start turns them into panning, volume and a chunk. For the chunk it tries the conversion the
// handle already holds, then this table, and last converts the source through SDL, speex or linear
// interpolation and places the result here. Handles share a cached entry by reference count, while
// an entry without a slot belongs to one handle. Since the mixer reads an entry's buffer while
// playing, the channel is halted before its handle lets go of the entry.
_sample_cache_entry_* Game_SampleCache[SAMPLE_CACHE_SLOTS] = {};

namespace {

constexpr int SPEEX_QUALITY = 5;  // the configured quality only selects this path

// ---- Source description -------------------------------------------------------------

struct Source {
    // Points into the game memory and is not owned; the converters read from it but do not write.
    const uint8_t* bytes;
    int channels;       // 1 or 2
    int bytes_per_value;  // 1 or 2
    bool is_signed;
    uint64_t frames;
    uint32_t rate;
    SDL_AudioFormat format;
};

// Turns the handle's fields into a checked source. On false, src may be partly filled and must not
// be used.
bool describe(const _AIL_sample* S, Source* src) {
    if (S->rate == 0) return false;
    src->channels = S->stereo ? 2 : 1;
    src->bytes_per_value = S->is16 ? 2 : 1;
    src->is_signed = S->is_signed != 0;
    // Rounds down to whole frames: 10 bytes of 16-bit stereo are 2 frames of 4 bytes, and the last
    // 2 bytes are not played.
    src->frames = S->length / uint32_t(src->channels * src->bytes_per_value);
    if (src->frames == 0) return false;
    src->bytes = static_cast<const uint8_t*>(Game_ToHostChecked(S->data, S->length));
    if (!src->bytes) return false;
    src->rate = S->rate;
    src->format = S->is16 ? (S->is_signed ? AUDIO_S16LSB : AUDIO_U16LSB) : (S->is_signed ? AUDIO_S8 : AUDIO_U8);
    return true;
}

// One value of the source as a number in its own signedness.
int32_t source_value(const Source& src, uint64_t index) {
    // The index counts single values, not frames, so channel c of frame i is at i * channels + c.
    // The bytes are joined by hand, which gives little-endian order on any host and needs no
    // alignment.
    if (src.bytes_per_value == 2) {
        const uint16_t u = uint16_t(src.bytes[2 * index] | (src.bytes[2 * index + 1] << 8));
        return src.is_signed ? int32_t(int16_t(u)) : int32_t(u);
    }
    const uint8_t u = src.bytes[index];
    return src.is_signed ? int32_t(int8_t(u)) : int32_t(u);
}

// ---- Entries ------------------------------------------------------------------------------

_sample_cache_entry_* new_entry(uint64_t data_bytes) {
    auto* e = static_cast<_sample_cache_entry_*>(std::malloc(sizeof(_sample_cache_entry_) + data_bytes));
    // Only the header is cleared, giving a null slot and no references; the data area stays
    // uninitialised until a fill writes it.
    if (e) std::memset(e, 0, sizeof *e);
    return e;
}

// Spreads the check words over the data: length 100 gives offsets 12, 24 up to 84. Subtracting 4
// first keeps a whole word inside the data, and the 64-bit product cannot overflow for long
// samples.
uint32_t check_offset(uint32_t length, int k) { return uint32_t((uint64_t(length - 4) * k / 8) & ~uint64_t(3)); }

void record_source(_sample_cache_entry_* e, const _AIL_sample* S, const Source& src) {
    e->stereo = S->stereo;
    e->is16 = S->is16;
    e->is_signed = S->is_signed;
    e->source = S->data;
    e->source_length = S->length;
    e->rate = S->rate;
    if (S->length >= 4)
        for (int k = 1; k <= SAMPLE_CHECK_WORDS; k++)
            e->check[k - 1] = Game_ReadU32(src.bytes + check_offset(S->length, k));
}

// Builds an entry whose data is in_len bytes of (format, channels, rate),
// produced by fill (which returns the bytes it really produced, at most
// in_len, 0 on failure), then converted to the device. The buffer is sized
// for the conversion from the device values the mixer reported.
template <class Fill>
_sample_cache_entry_* convert_into_entry(SDL_AudioFormat format, int channels, uint32_t rate, uint64_t in_len,
                                         Fill fill) {
    // SDL takes the rate as an int, so a larger one is refused before the cast below could turn it
    // negative.
    if (in_len == 0 || rate > uint32_t(INT_MAX) || Game_AudioRate <= 0) return nullptr;
    SDL_AudioCVT cvt;
    if (SDL_BuildAudioCVT(&cvt, format, Uint8(channels), int(rate), SDL_AudioFormat(Game_AudioFormat),
                          Uint8(Game_AudioChannels), Game_AudioRate) < 0)
        return nullptr;
    // SDL converts in place and may need len_mult times the input size on the way, so the block is
    // sized for that peak and not for the final length. The limit below keeps the length within
    // SDL's int fields.
    const uint64_t bytes = in_len * uint64_t(cvt.len_mult > 0 ? cvt.len_mult : 1);
    if (bytes > uint64_t(INT_MAX)) return nullptr;
    _sample_cache_entry_* e = new_entry(bytes);
    if (!e) return nullptr;
    const uint64_t produced = fill(e->data());
    if (produced == 0 || produced > in_len) {
        std::free(e);
        return nullptr;
    }
    uint64_t converted = produced;
    // When the formats already agree, the filled bytes are the result as they are.
    if (cvt.needed) {
        cvt.buf = e->data();
        cvt.len = int(produced);
        if (SDL_ConvertAudio(&cvt) < 0 || cvt.len_cvt <= 0) {
            std::free(e);
            return nullptr;
        }
        converted = uint64_t(cvt.len_cvt);
    }
    e->converted_length = uint32_t(converted);
    return e;
}

// ---- Linear interpolation in 16.16 fixed point ------------------------------------------

bool device_is_8bit() { return SDL_AUDIO_BITSIZE(SDL_AudioFormat(Game_AudioFormat)) == 8; }

// Resamples to the device's rate by hand, then leaves only sample format and channel count to SDL,
// since the intermediate is passed on with the device's rate.
_sample_cache_entry_* convert_linear(const Source& src) {
    const uint64_t s = src.rate, d = uint64_t(Game_AudioRate);
    const uint64_t n = src.frames * d / s;
    // Output frames per source frame, rounded up: 11025 to 22050 Hz gives 2. That many frames at
    // the end repeat the last source frame. The minimum of 1 also makes a device rate of 0 return
    // below, before the division by d.
    const uint64_t tail_raw = ((d * 65536 / s) + 65535) / 65536;
    const uint64_t tail = tail_raw ? tail_raw : 1;
    // Fewer output frames than the tail: nothing to interpolate from.
    if (n < tail) return nullptr;
    // Source frames advanced per output frame, in 16.16: 11025 to 22050 Hz gives 32768, half a
    // frame.
    const uint64_t step = (s * 65536) / d;
    // When the rate goes down, the first output lies between two source frames: 44100 to 22050 Hz
    // gives 32768, so output 0 is the mean of frames 0 and 1. When it goes up, output starts
    // exactly on frame 0.
    const uint64_t frac0 = s > d ? ((s - d) * 65536) / s : 0;

    const bool to8 = src.bytes_per_value == 1 && device_is_8bit();
    const SDL_AudioFormat inter = to8 ? SDL_AudioFormat(Game_AudioFormat) : AUDIO_S16LSB;
    // Flipping the top bit changes 8-bit signedness: unsigned 200 becomes 72, the same distance
    // above the middle.
    const bool flip8 = to8 && (src.is_signed != SDL_AUDIO_ISSIGNED(inter));
    const int ch = src.channels;
    const uint64_t out_bytes = n * ch * (to8 ? 1 : 2);

    // An interpolated value (or a repeated source value) in the output format.
    auto store = [&](uint8_t* out, uint64_t index, int32_t v) {
        if (to8) {
            out[index] = uint8_t(v) ^ (flip8 ? 0x80 : 0);
            return;
        }
        uint16_t w;
        // The intermediate is signed 16-bit, so unsigned sources have their top bit flipped. An
        // 8-bit value is first moved to the high byte: unsigned 200 becomes 51200, then 18432,
        // which is 72 * 256.
        if (src.bytes_per_value == 2) w = uint16_t(v) ^ (src.is_signed ? 0 : 0x8000);
        else w = uint16_t(v * 256) ^ (src.is_signed ? 0 : 0x8000);
        out[2 * index] = uint8_t(w);
        out[2 * index + 1] = uint8_t(w >> 8);
    };
    auto fill = [&](uint8_t* out) -> uint64_t {
        const uint64_t last = src.frames - 1;
        uint64_t i = 0, f = frac0;
        // Four source frames at 11025 Hz make n = 8 at 22050 Hz: six frames here at positions 0,
        // 0.5 up to 2.5, then two repeats of frame 3.
        for (uint64_t k = 0; k < n - tail; k++) {
            // The right-hand neighbour stops at the last frame, so the source is not read past its
            // end.
            const uint64_t j = i < last ? i + 1 : last;
            for (int c = 0; c < ch; c++) {
                const int64_t a = source_value(src, i * ch + c), b = source_value(src, j * ch + c);
                store(out, k * ch + c, int32_t((a * int64_t(65536 - f) + b * int64_t(f)) / 65536));
            }
            f += step;
            // Whole frames carried out of the fraction move i; the low 16 bits stay as the weight
            // for the next output.
            i += f >> 16;
            f &= 0xFFFF;
            if (i > last) i = last;
        }
        for (uint64_t k = n - tail; k < n; k++)
            for (int c = 0; c < ch; c++) store(out, k * ch + c, source_value(src, last * ch + c));
        return out_bytes;
    };
    return convert_into_entry(inter, ch, uint32_t(d), out_bytes, fill);
}

// ---- speex ------------------------------------------------------------------------------------

_sample_cache_entry_* convert_speex(const Source& src) {
    const uint64_t s = src.rate, d = uint64_t(Game_AudioRate);
    const uint64_t planned = src.frames * d / s;
    const int ch = src.channels;
    // Speex counts frames in 32 bits, so larger sources are refused before the casts. The null
    // result sends SampleCache_Convert to SDL's conversion.
    if (planned == 0 || planned > UINT32_MAX || src.frames > UINT32_MAX) return nullptr;
    auto fill = [&](uint8_t* out) -> uint64_t {
        const uint64_t values = src.frames * ch;
        auto* in = static_cast<int16_t*>(std::malloc(values * sizeof(int16_t)));
        if (!in) return 0;
        for (uint64_t i = 0; i < values; i++) {
            uint16_t u;
            if (src.bytes_per_value == 2) {
                // Speex takes signed 16-bit input, so the unsigned form has its top bit flipped.
                u = uint16_t(source_value(src, i)) ^ (src.is_signed ? 0 : 0x8000);
            } else {
                const uint32_t byte = uint8_t(source_value(src, i)) ^ (src.is_signed ? 0x80 : 0);
                // Multiplying by 257 repeats the byte in both halves, which stretches 0..255 over
                // the full 16-bit range: after the flip, 0 gives -32768 and 255 gives 32767.
                u = uint16_t((byte * 257) ^ 0x8000);
            }
            in[i] = int16_t(u);
        }
        int err = 0;
        SpeexResamplerState* st = speex_resampler_init(spx_uint32_t(ch), spx_uint32_t(s), spx_uint32_t(d),
                                                       SPEEX_QUALITY, &err);
        if (!st || err != RESAMPLER_ERR_SUCCESS) {
            if (st) speex_resampler_destroy(st);
            std::free(in);
            return 0;
        }
        // Must come before the first processing call: it skips the filter's leading zeros, which
        // would otherwise delay the sound.
        speex_resampler_skip_zeros(st);
        // Both counts are frames per channel, not values. Speex overwrites out_len with what it
        // wrote, and the byte count returned below comes from that, so it may be less than
        // planned.
        spx_uint32_t in_len = spx_uint32_t(src.frames), out_len = spx_uint32_t(planned);
        // The output buffer is 16-bit aligned: entries are 8-byte aligned.
        err = speex_resampler_process_interleaved_int(st, in, &in_len, reinterpret_cast<int16_t*>(out), &out_len);
        speex_resampler_destroy(st);
        std::free(in);
        if (err != RESAMPLER_ERR_SUCCESS) return 0;
        return uint64_t(out_len) * ch * 2;
    };
    return convert_into_entry(AUDIO_S16LSB, ch, uint32_t(d), planned * ch * 2, fill);
}

// ---- SDL's own conversion (same rate, or the speex fallback) -----------------------------

_sample_cache_entry_* convert_sdl(const Source& src) {
    const uint64_t in_len = src.frames * src.channels * src.bytes_per_value;
    auto fill = [&](uint8_t* out) -> uint64_t {
        std::memcpy(out, src.bytes, in_len);
        return in_len;
    };
    return convert_into_entry(src.format, src.channels, src.rate, in_len, fill);
}

// ---- Binding and placing ---------------------------------------------------------------

void unbind(_AIL_sample* S) {
    // The chunk is cleared together with the binding because its buffer lies inside the entry. A
    // cached entry stays for later starts even at zero references; one outside the cache has no
    // other owner and is freed.
    _sample_cache_entry_* e = S->entry;
    S->entry = nullptr;
    S->chunk = Mix_Chunk{};
    if (!e) return;
    if (e->slot) e->references--;
    else std::free(e);
}

_sample_cache_entry_* find_cached(const _AIL_sample* S) {
    _sample_cache_entry_* found = nullptr;
    for (_sample_cache_entry_* e : Game_SampleCache)
        if (e && SampleCache_Matches(S, e) == 0) found = e;  // the last match in slot order
    return found;
}

// Puts a new entry into the cache (first empty slot, else in place of the
// least recently used entry without references), or leaves it outside.
void place(_sample_cache_entry_* e) {
    // Counts the handle that is starting, so the caller must bind the entry to it without adding a
    // reference.
    e->references = 1;
    int target = -1;
    for (int i = 0; i < SAMPLE_CACHE_SLOTS && target < 0; i++)
        if (!Game_SampleCache[i]) target = i;
    if (target < 0) {
        // No slot is empty here, so each pointer can be read without a null test.
        for (int i = 0; i < SAMPLE_CACHE_SLOTS; i++) {
            const _sample_cache_entry_* c = Game_SampleCache[i];
            if (c->references == 0 && (target < 0 || c->last_use < Game_SampleCache[target]->last_use)) target = i;
        }
        if (target < 0) {
            e->slot = nullptr;
            return;
        }
        // With no references, no handle's chunk points into this entry, so its block can go.
        std::free(Game_SampleCache[target]);
    }
    Game_SampleCache[target] = e;
    e->slot = &Game_SampleCache[target];
}

int mixer_volume(int32_t volume) {
    const int v = Game_MixerVolume(volume, Game_SoundMasterVolume);
    // The lower bound matters: Mix_Volume treats a negative value as a query and would leave the
    // channel's old volume in force.
    return v < 0 ? 0 : v > MIX_MAX_VOLUME ? MIX_MAX_VOLUME : v;
}

}  // namespace

// ---- Cache ---------------------------------------------------------------------------------

int SampleCache_Matches(const _AIL_sample* S, const _sample_cache_entry_* e) {
    if (!e) return 1;
    if (e->stereo != S->stereo || e->is16 != S->is16 || e->is_signed != S->is_signed) return 1;
    if (e->source != S->data || e->rate != S->rate) return 1;
    if (S->length < 4 || S->length != e->source_length) return 1;
    // The data is read again on each comparison, so new contents at the same address and length
    // are noticed when a check word differs. The cheap field tests come first and keep most
    // entries from getting this far.
    const auto* bytes = static_cast<const uint8_t*>(Game_ToHostChecked(S->data, S->length));
    if (!bytes) return 1;
    for (int k = 1; k <= SAMPLE_CHECK_WORDS; k++)
        if (Game_ReadU32(bytes + check_offset(S->length, k)) != e->check[k - 1]) return 1;
    return 0;
}

_sample_cache_entry_* SampleCache_Convert(const _AIL_sample* S) {
    Source src;
    if (!describe(S, &src)) return nullptr;
    _sample_cache_entry_* e;
    // With equal rates there is nothing to resample. Otherwise the configured quality picks the
    // path; only speex falls back to SDL, while a failed linear conversion yields null.
    if (src.rate == uint32_t(Game_AudioRate)) {
        e = convert_sdl(src);
    } else if (Game_ResamplingQuality > 0) {
        e = convert_speex(src);
        if (!e) e = convert_sdl(src);
    } else {
        e = convert_linear(src);
    }
    if (e) record_source(e, S, src);
    return e;
}

int SampleCache_Check() {
    for (int i = 0; i < SAMPLE_CACHE_SLOTS; i++) {
        const _sample_cache_entry_* e = Game_SampleCache[i];
        if (e && (e->slot != &Game_SampleCache[i] || e->references < 0)) return i + 1;
    }
    return 0;
}

SamplePanGains Game_SamplePanGains(int32_t pan) {
    const int p = pan < 0 ? 0 : pan > 127 ? 127 : pan;
    // 265265 / 65536 is about 4.05, which takes 63 steps to just about 255. Pan 64 gives 255 and
    // 255, pan 31 gives a = 125 and b = 255, and pan 127 gives a = 255 and b = 0.
    return {p > 62 ? 255 : p * 265265 / 65536, p < 65 ? 255 : (127 - p) * 265265 / 65536};
}

// ---- Handles ---------------------------------------------------------------------------------

_AIL_sample* Game_AIL_allocate_sample_handle(uint32_t) {
    auto* S = static_cast<_AIL_sample*>(x86_calloc(1, AIL_SAMPLE_SIZE));
    if (!S) return nullptr;
    // Taken only after the allocation succeeded, so a failure uses up no channel number.
    S->channel = Game_MixerChannels++;
    // Channels count from 0, so channel 16 needs 17 of them.
    if (S->channel >= 16 && Game_Sound) Mix_AllocateChannels(S->channel + 1);
    Game_AIL_init_sample(S);
    return S;
}

void Game_AIL_release_sample_handle(_AIL_sample* S) {
    if (!S) return;
    // Halting comes first: unbind may free the buffer the channel is playing.
    if (Game_Sound) Mix_HaltChannel(S->channel);
    unbind(S);
    x86_free(S);
}

void Game_AIL_init_sample(_AIL_sample* S) {
    // The channel and the bound entry are left alone. On a new handle the entry is null from the
    // zeroed allocation; on a used one the old conversion stays bound until a later start finds
    // that it no longer matches.
    S->stereo = S->is16 = S->is_signed = 0;
    S->data = 0;
    S->length = 0;
    S->rate = 22050;
    S->volume = AIL_preference[AIL_PREF_SAMPLE_VOLUME];
    S->pan = 64;
    S->loop_count = 0;
}

void Game_AIL_set_sample_address(_AIL_sample* S, const void* data, uint32_t length) {
    // Only the address is kept, so the data must still be in place when the handle is started.
    S->data = Game_ToGame(data);
    S->length = length;
}

void Game_AIL_set_sample_type(_AIL_sample* S, int32_t format, uint32_t flags) {
    S->stereo = (format >> 1) & 1;
    S->is16 = format & 1;
    S->is_signed = int32_t(flags & 1);
}

void Game_AIL_set_sample_playback_rate(_AIL_sample* S, uint32_t rate) { S->rate = rate; }
void Game_AIL_set_sample_volume(_AIL_sample* S, int32_t volume) { S->volume = volume; }
void Game_AIL_set_sample_pan(_AIL_sample* S, int32_t pan) { S->pan = pan; }
void Game_AIL_set_sample_loop_count(_AIL_sample* S, int32_t count) { S->loop_count = count; }

void Game_AIL_start_sample(_AIL_sample* S) {
    // Without digital sound there are no mixer channels to play on.
    if (!S || !Game_Sound) return;
    const int ch = S->channel;
    // Ends the handle's previous playback before its chunk is rewritten or its entry released.
    Mix_HaltChannel(ch);

    const SamplePanGains g = Game_SamplePanGains(S->pan);
    // Full gain on both sides makes SDL_mixer remove the channel's panning effect, so the gains
    // set next start from a clean state.
    Mix_SetPanning(ch, 255, 255);
    if (Game_SwapSoundChannels) Mix_SetPanning(ch, Uint8(g.b), Uint8(g.a));
    else Mix_SetPanning(ch, Uint8(g.a), Uint8(g.b));
    Mix_Volume(ch, mixer_volume(S->volume));

    _sample_cache_entry_* e = S->entry;
    // A restart with unchanged data keeps its entry and reference count, without a search or a
    // conversion.
    if (!e || SampleCache_Matches(S, e) != 0) {
        unbind(S);
        e = find_cached(S);
        if (e) {
            e->references++;
        } else {
            e = SampleCache_Convert(S);
            if (!e) return;  // nothing playable: the handle stays done
            place(e);
        }
        S->entry = e;
    }
    e->last_use = SDL_GetTicks();
    // Tells SDL_mixer that the buffer is not the chunk's own to free; it belongs to the entry.
    S->chunk.allocated = 0;
    S->chunk.abuf = e->data();
    S->chunk.alen = e->converted_length;
    S->chunk.volume = MIX_MAX_VOLUME;
    // The final -1 sets no time limit, so the length and loop count alone decide when playback
    // ends.
    Mix_PlayChannelTimed(ch, &S->chunk, S->loop_count, -1);
}

void Game_AIL_end_sample(_AIL_sample* S) {
    // The entry stays bound, so starting the same data again needs no new conversion.
    if (S && Game_Sound) Mix_HaltChannel(S->channel);
}

int32_t Game_AIL_sample_status(_AIL_sample* S) {
    return S && Game_Sound && Mix_Playing(S->channel) ? AIL_SAMPLE_PLAYING : AIL_SAMPLE_DONE;
}

void Game_AIL_set_digital_master_volume(uint32_t, int32_t volume) {
    // As unsigned, -1 becomes 4294967295, so the one upper bound also catches negative values.
    const uint32_t v = uint32_t(volume);
    Game_SoundMasterVolume = v > 127 ? 127 : int(v);
}
