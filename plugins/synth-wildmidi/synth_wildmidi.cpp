// synth-wildmidi: MIDI synthesis with the WildMidi library and a timidity
// patch configuration.
//
// WildMidi renders at most 65535 Hz. At that rate or below (direct mode) a
// song handle is WildMidi's own handle. Above it (high-rate mode) WildMidi
// renders at 65535 Hz into a 1000-frame staging buffer inside the song's
// record, and the plug-in converts to the output rate with the shared staged
// speex resampler, or by linear interpolation at resampling quality 0 (or
// when no resampler can be made).
#include <unistd.h>
#include <wildmidi_lib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "midi_plugin.h"
#include "smf_check.h"
#include "staged_resample.h"

namespace {

constexpr int LIBRARY_RATE = 65535;
constexpr int STAGE_FRAMES = 1000;
constexpr int64_t DIRECT_CHUNK_BYTES = 16384;

int32_t sampling_rate = 0;
int32_t resampling_quality = 0;

bool high_rate() { return sampling_rate > LIBRARY_RATE; }

// resampled_song: a song of the high-rate mode.
struct resampled_song {
    ::midi* midi;
    StagedResampler staged;  // staged.resampler null: linear interpolation
    uint64_t position;       // 32.32 read position in frames (linear only)
    uint32_t step;           // floor(65535 * 2^32 / sampling_rate), below 2^32
    int32_t buffered;        // frames in the staging buffer (linear only)
    int16_t frames[STAGE_FRAMES * 2];
};

bool exists(const char* path) { return path && path[0] && access(path, F_OK) == 0; }

// The given configuration (which must exist), else the first of the usual
// places that exists; null when there is none.
const char* find_configuration(const char* given) {
    if (given) return exists(given) ? given : nullptr;
    static const char* const places[] = {"timidity.cfg", "/etc/timidity/timidity.cfg", "/etc/timidity.cfg",
                                         "/usr/share/timidity/timidity.cfg",
                                         "/usr/local/lib/timidity/timidity.cfg"};
    const char* env = std::getenv("TIMIDITY_CFG");
    if (exists(env)) return env;
    for (const char* p : places)
        if (exists(p)) return p;
    return nullptr;
}

// WildMidi output of up to `frames` frames (whole frames; negative on error).
int64_t render(midi* m, int16_t* dst, int64_t frames) {
    if (frames <= 0) return 0;
    const int r = WildMidi_GetOutput(m, reinterpret_cast<int8_t*>(dst), uint32_t(frames * 4));
    return r < 0 ? r : r / 4;
}

int64_t staged_render(void* context, int16_t* dst, int64_t frames) {
    return render(static_cast<midi*>(context), dst, frames);
}

int64_t interpolate(resampled_song* s, int16_t* out, int64_t n) {
    const int64_t wanted = n;
    while (n > 0) {
        uint64_t last = (s->position + uint64_t(n - 1) * s->step) >> 32;
        if (last > STAGE_FRAMES - 2) last = STAGE_FRAMES - 2;
        const int32_t need = int32_t(last) + 2;
        const int32_t ask = need - s->buffered;
        int64_t got = render(s->midi, s->frames + 2 * s->buffered, ask);
        // A library error ends the song like its end would.
        if (got < 0) got = 0;
        if (got >= 1 && got < ask) {
            // The final frame gets a right-hand neighbour to interpolate towards.
            int16_t* f = s->frames + 2 * (s->buffered + got);
            f[0] = f[-2];
            f[1] = f[-1];
            got++;
        }
        s->buffered += int32_t(got);
        if (s->buffered < 2) break;
        while ((s->position >> 32) + 1 < uint64_t(s->buffered) && n > 0) {
            const uint64_t i = s->position >> 32;
            const int32_t f = int32_t((s->position >> 16) & 0xFFFF);
            for (int c = 0; c < 2; c++) {
                const int32_t a = s->frames[2 * i + c], b = s->frames[2 * i + 2 + c];
                out[c] = int16_t(((65536 - f) * a + f * b) >> 16);
            }
            out += 2;
            s->position += s->step;
            n--;
        }
        const int32_t consumed = int32_t(s->position >> 32);
        std::memmove(s->frames, s->frames + 2 * consumed, size_t(s->buffered - consumed) * 4);
        s->buffered -= consumed;
        s->position &= 0xFFFFFFFFu;
    }
    return (wanted - n) * 4;
}

// ---- The function table -------------------------------------------------------------

int set_master_volume(unsigned volume) { return WildMidi_MasterVolume(uint8_t(volume > 127 ? 127 : volume)); }

midi_song wrap(midi* m) {
    if (!m || !high_rate()) return m;
    auto* s = new (std::nothrow) resampled_song;
    if (!s) {
        WildMidi_Close(m);
        return nullptr;
    }
    s->midi = m;
    s->staged = StagedResampler{};
    if (resampling_quality < 1 ||
        !Staged_Init(&s->staged, LIBRARY_RATE, sampling_rate, s->frames, STAGE_FRAMES))
        s->staged.resampler = nullptr;
    s->position = 0;
    s->step = uint32_t((uint64_t(LIBRARY_RATE) << 32) / uint64_t(sampling_rate));
    s->buffered = 0;
    return s;
}

midi_song open_buffer(const void* data, int64_t size) {
    if (!data || size < 1 || size > int64_t(UINT32_MAX)) return nullptr;
    // WildMidi frees memory twice on its error paths (a track longer than the
    // file, a track without its end), and it guesses among other formats:
    // only a standard MIDI file that passes the structural check reaches it.
    uint32_t ticks = 0;
    if (!Smf_Check(static_cast<const uint8_t*>(data), size_t(size), &ticks, true)) return nullptr;
    // WildMidi reads the buffer only; its prototype is not const.
    return wrap(WildMidi_OpenBuffer(static_cast<uint8_t*>(const_cast<void*>(data)), uint32_t(size)));
}

// The file is read here and checked like a buffer (WildMidi's own reading
// would skip the check). Larger than WildMidi takes: not opened.
midi_song open_file(const char* path) {
    if (!path) return nullptr;
    FILE* f = std::fopen(path, "rb");
    if (!f) return nullptr;
    midi_song song = nullptr;
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    if (size > 0 && size <= 0x1FFFFFFF && std::fseek(f, 0, SEEK_SET) == 0) {
        if (auto* data = static_cast<uint8_t*>(std::malloc(size_t(size)))) {
            if (std::fread(data, 1, size_t(size), f) == size_t(size)) song = open_buffer(data, size);
            std::free(data);
        }
    }
    std::fclose(f);
    return song;
}

int64_t get_data(midi_song song, void* buffer, int64_t bytes) {
    if (!song) return MIDI_PLUGIN_BAD_RATE;
    if (!buffer) return MIDI_PLUGIN_NULL_TABLE;
    if (bytes < 0) return MIDI_PLUGIN_NOT_FOUND;
    if (bytes < 4) return 0;
    auto* out = static_cast<int16_t*>(buffer);
    if (!high_rate()) {
        // In chunks of at most DIRECT_CHUNK_BYTES: WildMidi grows its mixing
        // buffer by a fixed step when a request is less than twice the
        // largest before, and then writes past it for a request more than
        // that step larger. Chunks this small always fit after one step.
        const int64_t wanted = bytes & ~int64_t(3);
        int64_t done = 0;
        while (done < wanted) {
            const int64_t chunk = wanted - done < DIRECT_CHUNK_BYTES ? wanted - done : DIRECT_CHUNK_BYTES;
            const int r = WildMidi_GetOutput(static_cast<midi*>(song), reinterpret_cast<int8_t*>(out) + done,
                                             uint32_t(chunk));
            if (r < 0) return done > 0 ? done : r;
            done += r;
            if (r < chunk) break;
        }
        return done;
    }
    auto* s = static_cast<resampled_song*>(song);
    if (s->staged.resampler) return Staged_Render(&s->staged, staged_render, s->midi, out, bytes);
    return interpolate(s, out, bytes / 4);
}

int rewind_midi(midi_song song) {
    if (!song) return MIDI_PLUGIN_BAD_RATE;
    midi* m = static_cast<midi*>(song);
    if (high_rate()) {
        auto* s = static_cast<resampled_song*>(song);
        s->position = 0;
        s->buffered = 0;
        if (s->staged.resampler) Staged_Reset(&s->staged);
        m = s->midi;
    }
    unsigned long start = 0;
    return WildMidi_FastSeek(m, &start);
}

int close_midi(midi_song song) {
    if (!song) return MIDI_PLUGIN_BAD_RATE;
    midi* m = static_cast<midi*>(song);
    if (high_rate()) {
        auto* s = static_cast<resampled_song*>(song);
        if (s->staged.resampler) Staged_Destroy(&s->staged);
        m = s->midi;
        delete s;
    }
    return WildMidi_Close(m);
}

void shutdown_plugin() { WildMidi_Shutdown(); }

}  // namespace

extern "C" __attribute__((visibility("default"))) int initialize_midi_plugin(
    int rate, const midi_plugin_parameters* parameters, midi_plugin_functions* functions) {
    resampling_quality = 0;
    const char* given = nullptr;
    if (parameters) {
        resampling_quality = parameters->resampling_quality;
        given = parameters->timidity_config;
        if (rate == 0) rate = parameters->sampling_rate;
    }
    sampling_rate = rate;
    if (rate < 11000) return MIDI_PLUGIN_BAD_RATE;
    if (!functions) return MIDI_PLUGIN_NULL_TABLE;
    if (rate < 11025) sampling_rate = 11025;
    const char* config = find_configuration(given);
    if (!config) return MIDI_PLUGIN_NOT_FOUND;
    *functions = {set_master_volume, open_file, open_buffer, get_data, rewind_midi, close_midi, shutdown_plugin};
    const int library_rate = sampling_rate < LIBRARY_RATE ? sampling_rate : LIBRARY_RATE;
    return WildMidi_Init(config, uint16_t(library_rate), resampling_quality > 0 ? WM_MO_ENHANCED_RESAMPLING : 0);
}
