#include "bass_layer.h"

#include <fluidsynth.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "smf_check.h"
#include "staged_resample.h"

namespace {

// FluidSynth's own default gain: the level its command-line player renders at.
constexpr float kBaseGain = 0.2f;
constexpr int kMaxSynthRate = 96000;  // FluidSynth refuses higher rates
constexpr int kBlockFrames = 64;      // FluidSynth's rendering block
// The most frames asked of FluidSynth at once. Between MIDI events it renders
// its blocks voice after voice in one pass; asked for one block at a time it
// returns after each, and the plug-in took a tenth longer than FluidSynth's
// own player for the same song. Longer chunks gain nothing more, and a volume
// change still reaches the output within a chunk.
constexpr int kChunkFrames = 1024;
constexpr int kStagingFrames = 4096;  // synthesiser-rate frames staged for the resampler

struct Font {
    std::string path;
    float volume = 1.0f;
    // A synthesiser that holds the font loaded for as long as the handle
    // lives: FluidSynth shares the sample data of one file between its
    // synthesisers, so the streams' own loads reuse it.
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
};

// What renders one pass of a song.
struct Synth_set {
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    fluid_player_t* player = nullptr;
};

struct Stream {
    uint8_t* midi = nullptr;  // the song's own copy
    size_t midi_size = 0;
    uint32_t total_ticks = 0;  // the tick of the song's last event
    // Frames per tick at the song's fastest tempo, and the ticks the player's
    // rounding may add: how far the player can get in a given time.
    double fastest_tick_frames = 0;
    uint32_t tick_slack = 0;
    int synth_rate = 0;
    int output_rate = 0;
    bool seventh_order = false;
    std::vector<std::string> fonts;    // paths, top of the list first
    BassHandle volume_font = 0;        // the first font: its volume is the stream's

    Synth_set play;  // replaced on a rewind

    bool ended = false;
    float left[kChunkFrames];  // rendered, not yet delivered
    float right[kChunkFrames];
    int chunk_frames = 0;
    int chunk_used = 0;
    uint64_t position = 0;  // bytes delivered

    bool resampling = false;
    StagedResampler stage{};
    int16_t staging[kStagingFrames * 2];
};

struct Library {
    std::mutex lock;  // guards everything below
    bool started = false;
    int rate = 0;
    float volume = 1.0f;
    uint32_t next_handle = 1;
    std::vector<BassHandle> default_fonts;
    std::map<BassHandle, Font*> fonts;
    std::map<BassHandle, Stream*> streams;
};

Library g_lib;

void Discard_log(int, const char*, void*) {}

BassHandle New_handle() {
    BassHandle h = g_lib.next_handle++;
    while (h == 0 || g_lib.fonts.count(h) || g_lib.streams.count(h)) h = g_lib.next_handle++;
    return h;
}

// FluidSynth loads SoundFonts with OpenMP worker threads that spin while they
// wait: on a busy machine a load takes ten times as long, and the workers keep
// spinning after it. Loads run on the calling thread alone (the setting holds
// for that thread's own parallel regions only).
void Load_on_this_thread() {
    using Set_threads = void (*)(int);
    static const Set_threads set = [] {
        void* omp = dlopen("libgomp.so.1", RTLD_NOW | RTLD_NOLOAD);
        return omp ? reinterpret_cast<Set_threads>(dlsym(omp, "omp_set_num_threads")) : nullptr;
    }();
    if (set) set(1);
}

fluid_settings_t* New_settings(int rate) {
    fluid_settings_t* s = new_fluid_settings();
    if (s == nullptr) return nullptr;
    fluid_settings_setstr(s, "player.timing-source", "sample");
    fluid_settings_setint(s, "synth.lock-memory", 0);
    if (fluid_settings_setnum(s, "synth.sample-rate", double(rate)) != FLUID_OK) {
        delete_fluid_settings(s);
        return nullptr;
    }
    return s;
}

float Stream_gain(const Stream* s) {
    auto f = g_lib.fonts.find(s->volume_font);
    const float font_volume = f != g_lib.fonts.end() ? f->second->volume : 1.0f;
    return kBaseGain * font_volume * g_lib.volume;
}

void Close_synth(Synth_set* p) {
    if (p->player) delete_fluid_player(p->player);
    if (p->synth) delete_fluid_synth(p->synth);
    if (p->settings) delete_fluid_settings(p->settings);
    *p = Synth_set{};
}

// A fresh synthesiser and player at tick 0 for the song of `s`. Rewinding
// builds them anew as well: a reset synthesiser keeps traces in its effect
// units, a new one renders the first pass again exactly.
bool Open_synth(const Stream* s, float gain, Synth_set* p) {
    p->settings = New_settings(s->synth_rate);
    p->synth = p->settings ? new_fluid_synth(p->settings) : nullptr;
    if (p->synth == nullptr) return false;
    Load_on_this_thread();
    for (auto it = s->fonts.rbegin(); it != s->fonts.rend(); ++it)  // the last loaded is on top
        if (fluid_synth_sfload(p->synth, it->c_str(), 1) == FLUID_FAILED) return false;
    fluid_synth_set_gain(p->synth, gain);
    if (s->seventh_order) fluid_synth_set_interp_method(p->synth, -1, FLUID_INTERP_7THORDER);
    p->player = new_fluid_player(p->synth);
    if (p->player == nullptr) return false;
    if (fluid_player_add_mem(p->player, s->midi, s->midi_size) != FLUID_OK) return false;
    return fluid_player_play(p->player) == FLUID_OK;
}

void Restart_output(Stream* s) {
    s->ended = false;
    s->chunk_frames = 0;
    s->chunk_used = 0;
    s->position = 0;
    if (s->resampling) Staged_Reset(&s->stage);
}

void Free_stream(Stream* s) {
    Close_synth(&s->play);
    if (s->resampling) Staged_Destroy(&s->stage);
    std::free(s->midi);
    delete s;
}

void Free_font(Font* f) {
    if (f->synth) delete_fluid_synth(f->synth);
    if (f->settings) delete_fluid_settings(f->settings);
    delete f;
}

// Clamped and rounded to nearest, ties to even (as lrint), NaN as silence;
// inline, with no call into the maths library per sample.
inline int16_t To_s16(float v) {
    float x = v * 32766.0f;
    x = x == x ? x : 0.0f;
    x = std::min(std::max(x, -32768.0f), 32767.0f);
    return int16_t(int32_t((x + 12582912.0f) - 12582912.0f));  // 1.5 x 2^23 leaves no fraction bits
}

void Convert(const float* left, const float* right, int16_t* out, int64_t frames) {
    for (int64_t i = 0; i < frames; i++) {
        out[2 * i] = To_s16(left[i]);
        out[2 * i + 1] = To_s16(right[i]);
    }
}

// Whole blocks to render next: as many as the player cannot reach the song's
// last event in, at the fastest tempo from its current tick (the tick of the
// last block's start) and with a millisecond of its clock's rounding; one
// block when the end may be that near. The chunks follow from the song alone,
// never from the sizes asked for: FluidSynth's output depends a little on
// where its calls begin, and a song must sound the same however it is pulled
// (after a rewind above all).
int Chunk_to_render(const Stream* s) {
    const double tick = std::max(fluid_player_get_current_tick(s->play.player), 0);
    const double ticks_left = double(s->total_ticks) - tick - s->tick_slack;
    const double frames = 0.99 * (ticks_left * s->fastest_tick_frames - s->synth_rate / 1000.0 - 1);
    if (!(frames >= 2 * kBlockFrames)) return kBlockFrames;
    return int(std::min<double>(frames, kChunkFrames)) / kBlockFrames * kBlockFrames;
}

// Renders the next chunk. The block in which the player reaches the song's
// last event lies after the song and ends the stream; Chunk_to_render makes it
// the only block of its chunk.
void Render_chunk(Stream* s) {
    s->chunk_frames = 0;
    s->chunk_used = 0;
    const int n = Chunk_to_render(s);
    if (fluid_synth_write_float(s->play.synth, n, s->left, 0, 1, s->right, 0, 1) != FLUID_OK) {
        s->ended = true;
        return;
    }
    if (fluid_player_get_status(s->play.player) != FLUID_PLAYER_PLAYING ||
        uint32_t(std::max(fluid_player_get_current_tick(s->play.player), 0)) >= s->total_ticks) {
        // Never for a song that Smf_Check read as the player does: the end
        // would be up to a chunk early, and the fuzzer hears of it.
        if (n > kBlockFrames) fluid_log(FLUID_ERR, "the song ended inside a chunk of %d frames", n);
        s->ended = true;
        return;
    }
    s->chunk_frames = n;
}

// Frames at the synthesiser's rate; fewer than asked only at the song's end.
int64_t Produce(Stream* s, int16_t* out, int64_t frames) {
    int64_t done = 0;
    while (done < frames) {
        if (s->chunk_used == s->chunk_frames) {
            if (s->ended) break;
            Render_chunk(s);
            continue;
        }
        const int64_t n = std::min<int64_t>(frames - done, s->chunk_frames - s->chunk_used);
        Convert(s->left + s->chunk_used, s->right + s->chunk_used, out + 2 * done, n);
        s->chunk_used += int(n);
        done += n;
    }
    return done;
}

// The resampler's source. Its filter delays the song by a few frames and the
// song's last few frames stay in it: the output keeps the song's exact length.
int64_t Produce_for_stage(void* context, int16_t* out, int64_t frames) {
    return Produce(static_cast<Stream*>(context), out, frames);
}

Stream* Find_stream(BassHandle h) {
    auto it = g_lib.streams.find(h);
    return it == g_lib.streams.end() ? nullptr : it->second;
}

// Reads a MIDI file (from `offset`, `length` bytes or up to
// its end) into a block of its own; false when it cannot be read whole.
bool Read_file(const char* path, uint64_t offset, uint64_t length, uint8_t** data, size_t* size) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    bool ok = false;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && offset <= uint64_t(st.st_size)) {
        const uint64_t n = length ? length : uint64_t(st.st_size) - offset;
        uint8_t* block = nullptr;
        if (n > 0 && n <= uint64_t(st.st_size) - offset && n <= SIZE_MAX)
            block = static_cast<uint8_t*>(std::malloc(size_t(n)));
        size_t got = 0;
        while (block && got < n) {
            const ssize_t r = ::pread(fd, block + got, size_t(n) - got, off_t(offset + got));
            if (r <= 0) break;
            got += size_t(r);
        }
        if (block && got == n) {
            *data = block;
            *size = size_t(n);
            ok = true;
        } else {
            std::free(block);
        }
    }
    ::close(fd);
    return ok;
}

// A RIFF file of form "sfbk". FluidSynth hands any other file on to a further
// loader that reports on stderr, past the library's log.
bool Is_soundfont(const char* path) {
    uint8_t head[12];
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::pread(fd, head, sizeof head, 0) == ssize_t(sizeof head) &&
                    std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "sfbk", 4) == 0;
    ::close(fd);
    return ok;
}

void Apply_gain(Stream* s) {
    if (s->play.synth) fluid_synth_set_gain(s->play.synth, Stream_gain(s));
}

}  // namespace

BassBool BASS_Init(int device, uint32_t freq, uint32_t flags, void* window, const void* class_id) {
    if (device != 0 || freq < 8000 || freq > 384000) return 0;
    std::lock_guard<std::mutex> hold(g_lib.lock);
    if (g_lib.started) return 0;
    // The library reports through its log; a plug-in prints nothing.
    for (int level = 0; level < LAST_LOG_LEVEL; level++) fluid_set_log_function(level, Discard_log, nullptr);
    g_lib.started = true;
    g_lib.rate = int(freq);
    g_lib.volume = 1.0f;
    return 1;
}

BassBool BASS_Free() {
    std::map<BassHandle, Font*> fonts;
    std::map<BassHandle, Stream*> streams;
    {
        std::lock_guard<std::mutex> hold(g_lib.lock);
        if (!g_lib.started) return 0;
        g_lib.started = false;
        fonts.swap(g_lib.fonts);
        streams.swap(g_lib.streams);
        g_lib.default_fonts.clear();
    }
    for (auto& [h, s] : streams) Free_stream(s);
    for (auto& [h, f] : fonts) Free_font(f);
    return 1;
}

BassBool BASS_SetVolume(float volume) {
    if (!(volume >= 0.0f && volume <= 1.0f)) return 0;
    std::lock_guard<std::mutex> hold(g_lib.lock);
    if (!g_lib.started) return 0;
    g_lib.volume = volume;
    for (auto& [h, s] : g_lib.streams) Apply_gain(s);
    return 1;
}

BassHandle BASS_MIDI_FontInit(const char* file, uint32_t flags) {
    if (file == nullptr || !Is_soundfont(file)) return 0;
    int rate;
    {
        std::lock_guard<std::mutex> hold(g_lib.lock);
        if (!g_lib.started) return 0;
        rate = std::min(g_lib.rate, kMaxSynthRate);
    }
    Font* f = new (std::nothrow) Font;
    if (f == nullptr) return 0;
    try {
        f->path = file;
    } catch (const std::bad_alloc&) {
        delete f;
        return 0;
    }
    f->settings = New_settings(rate);
    f->synth = f->settings ? new_fluid_synth(f->settings) : nullptr;
    Load_on_this_thread();
    if (f->synth == nullptr || fluid_synth_sfload(f->synth, file, 0) == FLUID_FAILED) {
        Free_font(f);
        return 0;
    }
    std::lock_guard<std::mutex> hold(g_lib.lock);
    try {
        BassHandle h = New_handle();
        g_lib.fonts[h] = f;
        return h;
    } catch (const std::bad_alloc&) {
        Free_font(f);
        return 0;
    }
}

BassBool BASS_MIDI_FontFree(BassHandle font) {
    Font* f;
    {
        std::lock_guard<std::mutex> hold(g_lib.lock);
        auto it = g_lib.fonts.find(font);
        if (it == g_lib.fonts.end()) return 0;
        f = it->second;
        g_lib.fonts.erase(it);
        auto& list = g_lib.default_fonts;
        list.erase(std::remove(list.begin(), list.end(), font), list.end());
    }
    Free_font(f);
    return 1;
}

BassBool BASS_MIDI_FontSetVolume(BassHandle font, float volume) {
    if (!(volume >= 0.0f && volume <= 1.0f)) return 0;
    std::lock_guard<std::mutex> hold(g_lib.lock);
    auto it = g_lib.fonts.find(font);
    if (it == g_lib.fonts.end()) return 0;
    it->second->volume = volume;
    for (auto& [h, s] : g_lib.streams)
        if (s->volume_font == font) Apply_gain(s);
    return 1;
}

BassBool BASS_MIDI_StreamSetFonts(BassHandle stream, const BassMidiFont* fonts, uint32_t count) {
    if (stream != 0 || (fonts == nullptr && count > 0)) return 0;
    std::lock_guard<std::mutex> hold(g_lib.lock);
    if (!g_lib.started) return 0;
    std::vector<BassHandle> list;
    try {
        for (uint32_t i = 0; i < count; i++) {
            if (!g_lib.fonts.count(fonts[i].font) || fonts[i].preset != -1 || fonts[i].bank != 0) return 0;
            list.push_back(fonts[i].font);
        }
    } catch (const std::bad_alloc&) {
        return 0;
    }
    g_lib.default_fonts.swap(list);
    return 1;
}

BassHandle BASS_MIDI_StreamCreateFile(BassBool memory, const void* file, uint64_t offset,
                                      uint64_t length, uint32_t flags, uint32_t freq) {
    if (file == nullptr || !(flags & KXB_DECODE)) return 0;
    if (freq != 0 && (freq < 8000 || freq > 384000)) return 0;
    Stream* s = new (std::nothrow) Stream;
    if (s == nullptr) return 0;
    if (memory) {
        if (length == 0 || length > SIZE_MAX) {
            Free_stream(s);
            return 0;
        }
        s->midi = static_cast<uint8_t*>(std::malloc(size_t(length)));
        if (s->midi) std::memcpy(s->midi, static_cast<const uint8_t*>(file) + offset, size_t(length));
        s->midi_size = size_t(length);
    } else if (!Read_file(static_cast<const char*>(file), offset, length, &s->midi, &s->midi_size)) {
        s->midi = nullptr;
    }
    Smf_Tempo tempo;
    if (s->midi == nullptr || !Smf_Check(s->midi, s->midi_size, &s->total_ticks, false, &tempo)) {
        Free_stream(s);
        return 0;
    }
    float gain;
    try {
        std::lock_guard<std::mutex> hold(g_lib.lock);
        if (!g_lib.started) {
            Free_stream(s);
            return 0;
        }
        s->output_rate = freq ? int(freq) : g_lib.rate;
        for (BassHandle h : g_lib.default_fonts) s->fonts.push_back(g_lib.fonts[h]->path);
        s->volume_font = g_lib.default_fonts.empty() ? 0 : g_lib.default_fonts.front();
        gain = Stream_gain(s);
    } catch (const std::bad_alloc&) {
        Free_stream(s);
        return 0;
    }
    s->synth_rate = std::min(s->output_rate, kMaxSynthRate);
    // Each tempo change restarts the player's count from a rounded tick.
    s->fastest_tick_frames = double(tempo.fastest) / tempo.division * s->synth_rate / 1e6;
    s->tick_slack = 4 + tempo.changes;
    if (s->output_rate > s->synth_rate) {
        if (!Staged_Init(&s->stage, s->synth_rate, s->output_rate, s->staging, kStagingFrames)) {
            Free_stream(s);
            return 0;
        }
        s->resampling = true;
    }
    if (!Open_synth(s, gain, &s->play)) {
        Free_stream(s);
        return 0;
    }
    Restart_output(s);
    std::lock_guard<std::mutex> hold(g_lib.lock);
    try {
        BassHandle h = New_handle();
        g_lib.streams[h] = s;
        // A font volume set while this stream was being built reaches it too.
        Apply_gain(s);
        return h;
    } catch (const std::bad_alloc&) {
        Free_stream(s);
        return 0;
    }
}

BassBool BASS_StreamFree(BassHandle stream) {
    Stream* s;
    {
        std::lock_guard<std::mutex> hold(g_lib.lock);
        auto it = g_lib.streams.find(stream);
        if (it == g_lib.streams.end()) return 0;
        s = it->second;
        g_lib.streams.erase(it);
    }
    Free_stream(s);
    return 1;
}

BassBool BASS_ChannelSetAttribute(BassHandle channel, uint32_t attribute, float value) {
    if (attribute != KXB_ATTRIB_INTERPOLATION) return 0;
    std::lock_guard<std::mutex> hold(g_lib.lock);
    Stream* s = Find_stream(channel);
    if (s == nullptr) return 0;
    s->seventh_order = value >= 1.0f;
    if (s->play.synth)
        fluid_synth_set_interp_method(s->play.synth, -1, s->seventh_order ? FLUID_INTERP_7THORDER : FLUID_INTERP_DEFAULT);
    return 1;
}

uint32_t BASS_ChannelGetData(BassHandle channel, void* buffer, uint32_t length) {
    if (buffer == nullptr || length >= 0x40000000u) return KXB_ERROR_COUNT;
    Stream* s;
    {
        std::lock_guard<std::mutex> hold(g_lib.lock);
        s = Find_stream(channel);
    }
    if (s == nullptr) return KXB_ERROR_COUNT;
    auto* out = static_cast<int16_t*>(buffer);
    const int64_t frames = length / 4;
    int64_t done;
    if (s->resampling)
        done = Staged_Render(&s->stage, Produce_for_stage, s, out, frames * 4) / 4;
    else
        done = Produce(s, out, frames);
    if (done == 0 && frames > 0) return KXB_ERROR_COUNT;  // the stream has ended
    s->position += uint64_t(done) * 4;
    return uint32_t(done * 4);
}

uint64_t BASS_ChannelGetPosition(BassHandle channel, uint32_t mode) {
    if (mode != KXB_POS_BYTES) return KXB_ERROR_POSITION;
    std::lock_guard<std::mutex> hold(g_lib.lock);
    Stream* s = Find_stream(channel);
    return s ? s->position : KXB_ERROR_POSITION;
}

BassBool BASS_ChannelSetPosition(BassHandle channel, uint64_t position, uint32_t mode) {
    if (position != 0 || (mode & ~KXB_POS_RESET) != KXB_POS_BYTES) return 0;
    Stream* s;
    float gain;
    {
        std::lock_guard<std::mutex> hold(g_lib.lock);
        s = Find_stream(channel);
        if (s == nullptr) return 0;
        gain = Stream_gain(s);
    }
    // Back to tick 0 on a new synthesiser: every voice is silenced and every
    // controller and effect starts from its initial state. It is built
    // outside the lock, which other streams' calls take too.
    Synth_set fresh;
    const bool ok = Open_synth(s, gain, &fresh);
    if (!ok) Close_synth(&fresh);
    Synth_set old;
    {
        std::lock_guard<std::mutex> hold(g_lib.lock);
        old = s->play;
        s->play = fresh;
        Apply_gain(s);  // a volume set meanwhile
    }
    Close_synth(&old);
    Restart_output(s);
    if (!ok) s->ended = true;  // a stream that cannot restart renders nothing more
    return ok;
}
