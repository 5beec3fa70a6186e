// The XMI player: ticks, events, patches and the per-channel sample voices.
#include "platform/xmi_player.h"

#include <speex/speex_resampler.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/audio.h"
#include "platform/xmi_convert.h"

namespace {

// Quality on Speex's own scale of 0 to 10; Game_ResamplingQuality only decides here whether a
// resampler is used.
constexpr int SPEEX_QUALITY = 5;
// The twelfth root of two: twelve steps double the rate, an octave.
constexpr double SEMITONE = 1.05946309434;
// The resampler's input rate: at least 1 Hz (a pitch below that has no
// whole hertz), at most 1 MHz, which keeps its filter small for absurd keys.
constexpr uint32_t RESAMPLER_MAX_RATE = 1u << 20;

// Copies the bytes because table entries may lie at any alignment; the value is taken in host byte
// order.
int32_t read_i32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return int32_t(v);
}

// Value of side `side` of frame i of the channel's sample, in 16-bit range.
int32_t sample_value(const _xmi_channel& c, uint64_t i, int side) {
    // Bit 0 means 16-bit samples, bit 1 interleaved stereo, bit 2 signed values.
    // xmi_player_load_patch builds the code.
    const uint32_t code = c.format_code;
    const uint64_t sides = (code & 2) ? 2 : 1;
    const uint64_t index = i * sides + (sides == 2 ? uint64_t(side) : 0);
    if (code & 1) {
        const uint32_t u = uint32_t(c.data[2 * index] | c.data[2 * index + 1] << 8);
        return (code & 4) ? int32_t(int16_t(uint16_t(u))) : int32_t(u) - 32768;
    }
    const uint32_t u = c.data[index];
    // Multiplying by 257 repeats the byte in both halves, and the xor flips the low half's top
    // bit, so signed bytes fill the whole range: 0x7F gives 0x7FFF (32767), 0x80 gives 0x8000
    // (-32768).
    if (code & 4) return int32_t(int16_t(uint16_t((u * 257) ^ 0x80)));
    return int32_t(u * 257) - 32768;
}

// Clears both pointers, so it can run again on the same channel. A channel without a resampler is
// mixed by add_interpolated.
void drop_voice_helpers(_xmi_channel& c) {
    if (c.resampler) speex_resampler_destroy(c.resampler);
    c.resampler = nullptr;
    std::free(c.float_copy);
    c.float_copy = nullptr;
}

// Gains are fixed point with 8192 as unity, the divisor in both mixing functions. Velocity 127,
// volume 127 and pan 64 give 127 * 127 * 521 * 64 / 65536 = 8206, just above unity. Must run again
// whenever velocity, volume or pan changes.
void compute_gains(_xmi_channel& c) {
    const int64_t d = int64_t(c.velocity) * c.volume * 521;
    c.left_gain = int32_t((128 - c.pan) * d / 65536);
    c.right_gain = int32_t(c.pan * d / 65536);
}

void unhandled(uint8_t a, uint8_t b, uint8_t c) {
    std::fprintf(stderr, "unhandled midi event: %.02x %.02x %.02x\n", a, b, c);
}

// Sums the interval bytes at the position once, so that a long run of them
// is not read again on every tick it waits.
void examine(_xmi_player* p) {
    const uint8_t* end = p->sequence + p->sequence_length;
    const uint8_t* q = p->position;
    uint64_t sum = 0;
    while (q < end && *q < 0x80) sum += *q++;
    // Bytes 0x7F 0x05 make an interval of 132 ticks. The event pointer equals the end of the data
    // when nothing follows the interval; begin_tick checks for that before reading it.
    p->interval = sum;
    p->event = q;
}

void note_on(_xmi_player* p, _xmi_channel& c, int key, int velocity) {
    // Zero is the start in either unit: add_interpolated counts in 32.32 fixed point,
    // add_resampled in whole frames.
    c.position = 0;
    double rate = c.sample_rate;
    // At the root key without bend the sample's rate is used as it is. Otherwise the exponent is
    // in semitones: a bend of 4096 with a range of 2 adds one. Bend is read only here, so a change
    // is heard from the next note on.
    if (key != c.root_key || c.bend != 0)
        rate = c.sample_rate *
               std::pow(SEMITONE, double(int64_t(key) - c.root_key) + double(c.bend) * p->bend_range / 8192.0);
    // Source frames per output frame in 32.32 fixed point: a 22050 Hz rate played at 44100 Hz
    // gives 0.5, stored as 2147483648.
    double step = rate * 4294967296.0 / p->rate;
    // A step beyond 2^62 ends every sample after one frame anyway.
    if (!(step >= 0)) step = 0;
    // Converting a double too large for uint64_t is undefined, and a far-off root key can make the
    // power infinite. The negated test above also catches NaN.
    if (step > 4611686018427387904.0) step = 4611686018427387904.0;
    c.step = uint64_t(step);
    if (c.resampler) {
        double in = std::floor(rate);
        if (!(in >= 1)) in = 1;
        if (in > RESAMPLER_MAX_RATE) in = RESAMPLER_MAX_RATE;
        speex_resampler_set_rate(c.resampler, spx_uint32_t(in), p->rate);
        // Drops the previous note's filter history; skipping the zeros then removes the filter's
        // delay, so the new note starts at once.
        speex_resampler_reset_mem(c.resampler);
        speex_resampler_skip_zeros(c.resampler);
    }
    c.velocity = velocity;
    compute_gains(c);
}

// Handles the event at p->event; returns the byte after it, or null when the
// data ends inside it or it is an end-of-track event.
const uint8_t* handle_event(_xmi_player* p) {
    const uint8_t* ev = p->event;
    // Bytes from the status byte to the end of the data; every length check below is relative to
    // the event.
    const uint64_t n = uint64_t(p->sequence + p->sequence_length - ev);
    const uint8_t status = ev[0];
    _xmi_channel& c = p->channels[status & 0x0F];
    auto need = [&](uint64_t k) { return n >= k; };
    switch (status >> 4) {
        case 0x8:
            if (!need(3)) return nullptr;
            // A channel has one voice, so the key is not compared: whatever sounds there stops.
            c.velocity = 0;
            return ev + 3;
        case 0x9: {
            if (!need(3)) return nullptr;
            uint64_t pos = 3;
            uint32_t duration;
            if (!xmi_read_varlen(ev, n, &pos, &duration)) return nullptr;
            c.duration = duration;
            // Without a patch there is no sample to play, but the event is still read through so
            // that the position stays right.
            if (c.patch) {
                if (duration == 0) c.velocity = 0;
                else note_on(p, c, ev[1] & 0x7F, ev[2] & 0x7F);
            }
            return ev + pos;
        }
        case 0xA:
            if (!need(3)) return nullptr;
            unhandled(status, ev[1], ev[2]);
            return ev + 3;
        case 0xB: {
            if (!need(3)) return nullptr;
            const uint8_t controller = ev[1], value = ev[2] & 0x7F;
            switch (controller) {
                case 1:
                case 64:
                    if (value != 0) unhandled(status, controller, ev[2]);
                    break;
                case 7:
                    c.volume = value;
                    compute_gains(c);
                    break;
                case 10:
                    c.pan = value;
                    compute_gains(c);
                    break;
                case 114:
                    // The patch is looked up by bank and program together, so changing either one
                    // repeats the search.
                    c.bank = value;
                    xmi_player_load_patch(p, status & 0x0F);
                    break;
                default: unhandled(status, controller, ev[2]);
            }
            return ev + 3;
        }
        case 0xC:
            if (!need(2)) return nullptr;
            c.program = ev[1] & 0x7F;
            xmi_player_load_patch(p, status & 0x0F);
            return ev + 2;
        case 0xD:
            if (!need(2)) return nullptr;
            unhandled(status, ev[1], 0);
            return ev + 2;
        case 0xE:
            if (!need(3)) return nullptr;
            // Joins two 7-bit halves, low one first, and centres them: bytes 0x00 0x40 give 8192 -
            // 8192 = 0. The range is -8192 to 8191.
            c.bend = ((ev[2] & 0x7F) * 128 + (ev[1] & 0x7F)) - 8192;
            return ev + 3;
        default: {
            // A meta event has a type byte between status and length. Apart from end-of-track,
            // these events are skipped by length, tempo included, so the tick stays fixed.
            uint64_t pos = status == 0xFF ? 2 : 1;
            if (!need(pos)) return nullptr;
            uint32_t len;
            if (!xmi_read_varlen(ev, n, &pos, &len) || n - pos < len) return nullptr;
            if (status == 0xFF && ev[1] == 0x2F) return nullptr;
            return ev + pos + len;
        }
    }
}

// Starts a tick: durations, the end, the events due. False when the player
// has finished (nothing sounds and the sequence has ended).
bool begin_tick(_xmi_player* p) {
    // Running notes are counted down before new events are handled, so a note starting in this
    // tick keeps its full length: duration 1 sounds for this tick and stops at the start of the
    // next.
    bool sounding = false;
    for (_xmi_channel& c : p->channels) {
        if (!c.velocity) continue;
        if (c.duration > 0) c.duration--;
        if (c.duration == 0) c.velocity = 0;
        else sounding = true;
    }
    // Once the sequence has ended, the player keeps running until the last voice falls silent.
    if (!p->position) {
        if (!sounding) {
            p->playing = 0;
            return false;
        }
    } else {
        const uint8_t* end = p->sequence + p->sequence_length;
        while (p->position) {
            // With an interval of 3, the tick that handled the previous event already counts one,
            // so the next event comes three ticks after it. An interval of 0 is handled in the
            // same tick.
            if (p->ticks_waited != p->interval) {
                p->ticks_waited++;
                break;
            }
            p->ticks_waited = 0;
            const uint8_t* next = p->event < end ? handle_event(p) : nullptr;
            p->position = next;
            if (next) examine(p);
        }
        // A negative count loops for ever; a positive one is the number of repeats left. The
        // restarted sequence is first read in the next tick, so data without any interval cannot
        // keep this function looping.
        if (!p->position && p->loop_count != 0) {
            p->position = p->sequence;
            p->ticks_waited = 0;
            examine(p);
            if (p->loop_count > 0) p->loop_count--;
        }
    }
    p->frames_left = p->tick_frames;
    return true;
}

void add_interpolated(_xmi_channel& c, int32_t* mix, int n) {
    // The top 32 bits of the position are the frame and the low 32 the fraction, of which 16 bits
    // are used for interpolation. The last frame is interpolated with itself.
    const uint64_t limit = uint64_t(c.frames) << 32;
    const bool stereo = c.format_code & 2;
    for (int k = 0; k < n; k++) {
        if (c.position >= limit) {
            c.velocity = 0;
            return;
        }
        const uint64_t i = c.position >> 32;
        const uint64_t j = i + 1 < c.frames ? i + 1 : i;
        const int64_t f = int64_t((c.position >> 16) & 0xFFFF);
        const int64_t l = (sample_value(c, i, 0) * (65536 - f) + sample_value(c, j, 0) * f) / 65536;
        const int64_t r = stereo ? (sample_value(c, i, 1) * (65536 - f) + sample_value(c, j, 1) * f) / 65536 : l;
        mix[2 * k] += int32_t(l * c.left_gain / 8192);
        mix[2 * k + 1] += int32_t(r * c.right_gain / 8192);
        // Compares with the distance left instead of adding first, since position plus a huge step
        // could wrap. The position stays below the limit while the voice sounds.
        if (c.step >= limit - c.position) {
            c.velocity = 0;
            return;
        }
        c.position += c.step;
    }
}

void add_resampled(_xmi_channel& c, float* fmix, int32_t* mix, int n) {
    const uint32_t sides = (c.format_code & 2) ? 2 : 1;
    // Both lengths go in as what is available and come back as what was consumed and produced.
    spx_uint32_t in_len = c.position < c.frames ? spx_uint32_t(c.frames - c.position) : 0;
    spx_uint32_t out_len = spx_uint32_t(n);
    const float* in = c.float_copy + (c.position < c.frames ? c.position : c.frames) * sides;
    if (speex_resampler_process_interleaved_float(c.resampler, in, &in_len, fmix, &out_len) != RESAMPLER_ERR_SUCCESS)
        return;
    c.position += in_len;
    // Fewer frames than asked for means that the sample has run out.
    if (out_len < spx_uint32_t(n)) c.velocity = 0;
    for (spx_uint32_t k = 0; k < out_len; k++) {
        const int64_t l = int64_t(fmix[k * sides]);
        const int64_t r = sides == 2 ? int64_t(fmix[k * 2 + 1]) : l;
        mix[2 * k] += int32_t(l * c.left_gain / 8192);
        mix[2 * k + 1] += int32_t(r * c.right_gain / 8192);
    }
}

int16_t saturate(int64_t v) { return int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }

}  // namespace

// The library is kept by pointer, and patches point into it, so it must outlive the player's use
// of it. The zeroed block leaves the volume at 0: nothing is heard until xmi_player_set_volume is
// called.
_xmi_player* xmi_player_create(uint32_t rate, const uint8_t* library, uint64_t library_size) {
    // Below 120 Hz a tick would have no frame and rendering would never advance.
    if (rate / XMI_TICKS_PER_SECOND == 0 || rate / XMI_TICKS_PER_SECOND > (1u << 24)) return nullptr;
    auto* p = static_cast<_xmi_player*>(std::calloc(1, sizeof(_xmi_player)));
    if (!p) return nullptr;
    p->rate = rate;
    // Whole frames only: 44100 Hz gives 367 per tick. No mixing step exceeds this, which is what
    // both buffers are sized for.
    p->tick_frames = int32_t(rate / XMI_TICKS_PER_SECOND);
    p->wave_library = library;
    p->wave_library_size = library ? library_size : 0;
    p->mix = static_cast<int32_t*>(std::calloc(size_t(p->tick_frames) * 2, sizeof(int32_t)));
    if (Game_ResamplingQuality > 0)
        p->fmix = static_cast<float*>(std::calloc(size_t(p->tick_frames) * 2, sizeof(float)));
    if (!p->mix || (Game_ResamplingQuality > 0 && !p->fmix)) {
        std::free(p->mix);
        std::free(p->fmix);
        std::free(p);
        return nullptr;
    }
    for (int c = 0; c < XMI_CHANNELS; c++) xmi_player_load_patch(p, c);
    return p;
}

void xmi_player_close(_xmi_player* p) {
    if (!p) return;
    p->playing = 0;
    p->sequence = nullptr;
    p->sequence_length = 0;
    p->position = nullptr;
    for (_xmi_channel& c : p->channels) {
        c.patch = nullptr;
        c.velocity = 0;
        drop_voice_helpers(c);
    }
}

// The sequence is played in place, so the caller's data must stay valid until the player is closed
// or opens another one. If the sequence is not found, the player stays stopped.
void xmi_player_open(_xmi_player* p, const uint8_t* data, uint64_t size, uint32_t number) {
    if (!p) return;
    xmi_player_close(p);
    uint32_t length = 0;
    const uint8_t* seq = xmi_find_sequence(data, size, number, &length);
    if (!seq) return;
    p->playing = 1;
    // With no frames left, the first xmi_player_get_data call begins a tick and handles events at
    // time 0 before any sound is mixed.
    p->frames_left = 0;
    // Opening resets looping to endless, so xmi_player_set_loop_count has to come after it. The
    // player's volume is kept.
    p->loop_count = -1;
    p->bend_range = 2;
    p->ticks_waited = 0;
    p->sequence = seq;
    p->sequence_length = length;
    p->position = seq;
    examine(p);
    for (_xmi_channel& c : p->channels) {
        c.volume = 100;
        c.pan = 64;
        c.velocity = 0;
        c.bend = 0;
    }
}

void xmi_player_destroy(_xmi_player* p) {
    if (!p) return;
    xmi_player_close(p);
    std::free(p->mix);
    std::free(p->fmix);
    std::free(p);
}

// 128 leaves the mix unchanged and 64 halves it.
void xmi_player_set_volume(_xmi_player* p, int32_t volume) {
    if (p) p->volume = volume;
}

void xmi_player_set_loop_count(_xmi_player* p, int32_t count) {
    if (p) p->loop_count = count;
}

int32_t xmi_player_is_playing(const _xmi_player* p) { return p ? p->playing : 0; }

// Searches the table for the channel's bank and program; the first match counts, and bank -1 ends
// the table early. A match whose data is out of range is treated as no patch, without trying later
// entries.
void xmi_player_load_patch(_xmi_player* p, int ci) {
    if (!p || ci < 0 || ci >= XMI_CHANNELS) return;
    _xmi_channel& c = p->channels[ci];
    const uint8_t* found = nullptr;
    const uint64_t size = p->wave_library_size;
    uint64_t entries = size / XMI_PATCH_ENTRY_SIZE;
    if (entries > XMI_MAX_PATCHES) entries = XMI_MAX_PATCHES;
    for (uint64_t i = 0; i < entries; i++) {
        const uint8_t* e = p->wave_library + i * XMI_PATCH_ENTRY_SIZE;
        const int32_t bank = read_i32(e);
        if (bank == -1) break;
        if (bank == c.bank && read_i32(e + 4) == c.program) {
            found = e;
            break;
        }
    }
    if (found) {
        const uint32_t offset = uint32_t(read_i32(found + 12)), length = uint32_t(read_i32(found + 16));
        if (offset > size || length > size - offset) found = nullptr;  // its data lies outside the block
    }
    // Selecting the same patch again does not cut off a sounding note.
    if (found == c.patch) return;
    // The voice must stop before its data changes: position and step belong to the old sample.
    c.velocity = 0;
    drop_voice_helpers(c);
    c.patch = found;
    if (!found) return;
    const uint32_t format = uint32_t(read_i32(found + 20)), flags = uint32_t(read_i32(found + 24));
    c.data = p->wave_library + uint32_t(read_i32(found + 12));
    c.format_code = (format & 3) | ((flags & 1) << 2);
    // Bytes to frames, halved once for 16-bit and once for stereo: 1000 bytes of 16-bit stereo are
    // 250 frames.
    c.frames = uint32_t(read_i32(found + 16)) >> (format & 1) >> ((format >> 1) & 1);
    c.root_key = read_i32(found + 8);
    c.sample_rate = uint32_t(read_i32(found + 28));
    if (Game_ResamplingQuality <= 0 || c.frames == 0) return;
    const uint32_t sides = (format & 2) ? 2 : 1;
    int err = 0;
    // The equal rates are only a start; note_on sets the real ones before the channel sounds.
    c.resampler = speex_resampler_init(sides, c.sample_rate, c.sample_rate, SPEEX_QUALITY, &err);
    c.float_copy = static_cast<float*>(std::malloc(size_t(c.frames) * sides * sizeof(float)));
    if (!c.resampler || err != RESAMPLER_ERR_SUCCESS || !c.float_copy) {
        // Without either the channel interpolates.
        drop_voice_helpers(c);
        return;
    }
    for (uint64_t i = 0; i < c.frames; i++)
        for (uint32_t s = 0; s < sides; s++) c.float_copy[i * sides + s] = float(sample_value(c, i, int(s)));
}

void xmi_player_get_data(_xmi_player* p, void* buffer, uint32_t bytes) {
    if (!buffer) return;
    // Every early return below then leaves silence in the rest of the buffer, as do trailing bytes
    // short of a full frame.
    std::memset(buffer, 0, bytes);
    if (!p || !p->playing || bytes < 4) return;
    auto* out = static_cast<uint8_t*>(buffer);
    uint32_t needed = bytes / 4;
    while (needed > 0) {
        if (p->frames_left == 0 && !begin_tick(p)) return;
        // A tick may span several calls: at 44100 Hz, a first request for 1000 frames mixes 367,
        // 367 and 266, leaving 101 for the next call.
        const int n = int(needed < uint32_t(p->frames_left) ? needed : uint32_t(p->frames_left));
        std::memset(p->mix, 0, size_t(n) * 2 * sizeof(int32_t));
        for (_xmi_channel& c : p->channels) {
            // Velocity doubles as the voice's active flag; only note_on makes it nonzero.
            if (!c.velocity) continue;
            if (c.resampler) add_resampled(c, p->fmix, p->mix, n);
            else add_interpolated(c, p->mix, n);
        }
        for (int k = 0; k < 2 * n; k++) {
            // Channels are summed in 32 bits and clipped only here, after the volume, so a loud
            // sum can still be turned down without distortion.
            const int16_t v = saturate(int64_t(p->mix[k]) * p->volume / 128);
            out[2 * k] = uint8_t(v);
            out[2 * k + 1] = uint8_t(uint16_t(v) >> 8);
        }
        out += 4 * n;
        p->frames_left -= n;
        needed -= uint32_t(n);
    }
}
