// synth-bassmidi: the MIDI synthesis plug-in that renders songs from a
// SoundFont through decoding streams (bass_layer.h). Every song is a stream
// whose PCM goes straight to the host; the plug-in adds no buffering.
#include <dirent.h>
#include <strings.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "bass_layer.h"
#include "midi_plugin.h"

namespace {

int32_t resampling_quality = 0;
BassHandle soundfont_handle = 0;

// The most asked of the library at once: whole frames, clear of the
// bits the library keeps for flags.
constexpr uint32_t kMaxChunk = 1u << 28;

BassHandle To_stream(midi_song song) {
    const uintptr_t v = reinterpret_cast<uintptr_t>(song);
    return v > UINT32_MAX ? 0 : BassHandle(v);
}

midi_song To_song(BassHandle stream) {
    return reinterpret_cast<midi_song>(uintptr_t(stream));
}

// The first entry of the current directory, in listing order, whose name is
// "?.sf2" or longer (any case) and exists; a private copy, or NULL.
char* Find_soundfont() {
    DIR* dir = opendir(".");
    if (dir == nullptr) return nullptr;
    char* found = nullptr;
    while (found == nullptr) {
        const dirent* e = readdir(dir);
        if (e == nullptr) break;
        const size_t len = std::strlen(e->d_name);
        if (len < 5 || strcasecmp(e->d_name + len - 4, ".sf2") != 0) continue;
        if (access(e->d_name, F_OK) != 0) continue;
        found = strdup(e->d_name);  // a copy that cannot be made skips the entry
    }
    closedir(dir);
    return found;
}

int Set_master_volume(unsigned volume) {
    if (soundfont_handle == 0) return MIDI_PLUGIN_BAD_RATE;
    const float v = float(volume > 127 ? 127 : volume) / 127.0f;
    return BASS_MIDI_FontSetVolume(soundfont_handle, v) ? MIDI_PLUGIN_OK : MIDI_PLUGIN_LIBRARY_FAILED;
}

midi_song Open(BassBool memory, const void* file, uint64_t length) {
    BassHandle stream = BASS_MIDI_StreamCreateFile(memory, file, 0, length, KXB_DECODE, 0);
    if (stream != 0 && resampling_quality >= 1)
        BASS_ChannelSetAttribute(stream, KXB_ATTRIB_INTERPOLATION, 1.0f);
    return To_song(stream);
}

midi_song Open_file(const char* path) {
    if (path == nullptr) return nullptr;
    return Open(0, path, 0);
}

midi_song Open_buffer(const void* data, int64_t size) {
    if (data == nullptr || size < 1) return nullptr;
    return Open(1, data, uint64_t(size));
}

// The library's count is unsigned and its error value all ones: an error or
// the stream's end becomes the end of the song here, so the host gets its
// full request, a shorter count at the end and 0 after it, never more than
// it asked for.
int64_t Get_data(midi_song song, void* buffer, int64_t bytes) {
    if (song == nullptr) return MIDI_PLUGIN_BAD_RATE;
    if (buffer == nullptr) return MIDI_PLUGIN_NULL_TABLE;
    if (bytes < 0) return MIDI_PLUGIN_NOT_FOUND;
    if (bytes < 4) return 0;
    const BassHandle stream = To_stream(song);
    if (stream == 0) return 0;
    const int64_t wanted = bytes & ~int64_t(3);
    int64_t done = 0;
    while (done < wanted) {
        const uint32_t ask = uint32_t(wanted - done < kMaxChunk ? wanted - done : kMaxChunk);
        const uint32_t got = BASS_ChannelGetData(stream, static_cast<uint8_t*>(buffer) + done, ask);
        if (got == KXB_ERROR_COUNT || got == 0) break;
        done += got < ask ? got : ask;
        if (got < ask) break;
    }
    return done;
}

int Rewind_midi(midi_song song) {
    if (song == nullptr) return MIDI_PLUGIN_BAD_RATE;
    const BassHandle stream = To_stream(song);
    if (BASS_ChannelGetPosition(stream, KXB_POS_BYTES) == 0) return MIDI_PLUGIN_OK;  // already at its start
    return BASS_ChannelSetPosition(stream, 0, KXB_POS_RESET) ? MIDI_PLUGIN_OK : MIDI_PLUGIN_LIBRARY_FAILED;
}

int Close_midi(midi_song song) {
    if (song == nullptr) return MIDI_PLUGIN_BAD_RATE;
    return BASS_StreamFree(To_stream(song)) ? MIDI_PLUGIN_OK : MIDI_PLUGIN_LIBRARY_FAILED;
}

void Shutdown_plugin() {
    if (soundfont_handle != 0) {
        BASS_MIDI_FontFree(soundfont_handle);
        soundfont_handle = 0;
    }
    BASS_Free();
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int initialize_midi_plugin(
    int rate, const midi_plugin_parameters* parameters, midi_plugin_functions* functions) {
    resampling_quality = 0;
    const char* path = nullptr;
    if (parameters != nullptr) {
        resampling_quality = parameters->resampling_quality;
        path = parameters->soundfont_path;
        if (rate == 0) rate = parameters->sampling_rate;
    }
    if (rate < 11000 || rate > 384000) return MIDI_PLUGIN_BAD_RATE;
    if (rate == 384000) rate = 383999;  // the library's highest rate
    if (functions == nullptr) return MIDI_PLUGIN_NULL_TABLE;

    char* name = nullptr;
    if (path != nullptr) {
        if (path[0] == '\0' || access(path, F_OK) != 0) return MIDI_PLUGIN_NOT_FOUND;
    } else {
        name = Find_soundfont();
        if (name == nullptr) return MIDI_PLUGIN_NOT_FOUND;
        path = name;
    }

    functions->set_master_volume = Set_master_volume;
    functions->open_file = Open_file;
    functions->open_buffer = Open_buffer;
    functions->get_data = Get_data;
    functions->rewind_midi = Rewind_midi;
    functions->close_midi = Close_midi;
    functions->shutdown_plugin = Shutdown_plugin;

    if (!BASS_Init(0, uint32_t(rate), 0, nullptr, nullptr)) {
        std::free(name);
        return MIDI_PLUGIN_LIBRARY_FAILED;
    }
    BASS_SetVolume(1.0f);
    soundfont_handle = BASS_MIDI_FontInit(path, 0);
    std::free(name);
    if (soundfont_handle == 0) {
        BASS_Free();
        return MIDI_PLUGIN_LIBRARY_FAILED;
    }
    const BassMidiFont font = {soundfont_handle, -1, 0};  // all presets of the font
    if (!BASS_MIDI_StreamSetFonts(0, &font, 1)) {
        BASS_MIDI_FontFree(soundfont_handle);
        soundfont_handle = 0;
        BASS_Free();
        return MIDI_PLUGIN_LIBRARY_FAILED;
    }
    return MIDI_PLUGIN_OK;
}
