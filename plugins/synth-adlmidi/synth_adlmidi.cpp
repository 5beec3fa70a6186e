// synth-adlmidi: the MIDI synthesis plug-in that renders songs with the OPL3
// player (adlmidi.h). One player serves every song: each open loads into it,
// and the constant handle 1 stands for the song opened last. Unless the
// player resamples itself, it runs at the chip's own rate and a speex
// resampler converts to the output rate.
#include <cstring>

#include "adlmidi.h"
#include "midi_plugin.h"
#include "staged_resample.h"

namespace {

const int kLibraryRate = 49716;
enum { STAGING_FRAMES = 1024 };

ADL_MIDIPlayer* adl_handle = nullptr;
uint8_t adl_volume = 127;
bool resampling = false;
StagedResampler resampler{};
int16_t resample_samples[STAGING_FRAMES * 2];

midi_song const kSong = reinterpret_cast<midi_song>(1);

void SendMasterVolume() {
    const uint8_t message[8] = {0xF0, 0x7F, 0x7F, 0x04, 0x01, 0x00, adl_volume, 0xF7};
    adl_rt_systemExclusive(adl_handle, message, sizeof(message));
}

void ReleaseAll() {
    if (adl_handle != nullptr) adl_close(adl_handle);
    adl_handle = nullptr;
    if (resampling) Staged_Destroy(&resampler);
    resampling = false;
}

int64_t RenderLibrary(void*, int16_t* dst, int64_t frames) {
    int got = adl_play(adl_handle, (int)(frames * 2), dst);
    return got < 0 ? got : got / 2;
}

int set_master_volume(unsigned volume) {
    adl_volume = uint8_t(volume > 127 ? 127 : volume);
    if (adl_handle != nullptr) SendMasterVolume();
    return MIDI_PLUGIN_OK;
}

midi_song Opened(int result) {
    if (result != 0) return nullptr;
    // A newly loaded song starts at the current master volume.
    SendMasterVolume();
    if (resampling) Staged_Reset(&resampler);
    return kSong;
}

midi_song open_file(const char* path) {
    if (path == nullptr || adl_handle == nullptr) return nullptr;
    return Opened(adl_openFile(adl_handle, path));
}

midi_song open_buffer(const void* data, int64_t size) {
    if (data == nullptr || size < 1 || adl_handle == nullptr) return nullptr;
    if ((uint64_t)size > 0xFFFFFFFFu) return nullptr;
    return Opened(adl_openData(adl_handle, data, (unsigned long)size));
}

int64_t get_data(midi_song song, void* buffer, int64_t bytes) {
    if (song == nullptr) return MIDI_PLUGIN_BAD_RATE;
    if (buffer == nullptr) return MIDI_PLUGIN_NULL_TABLE;
    if (bytes < 0) return MIDI_PLUGIN_NOT_FOUND;
    if (bytes < 4) return 0;
    if (adl_handle == nullptr) return MIDI_PLUGIN_NOT_STARTED;
    auto* out = static_cast<int16_t*>(buffer);
    if (resampling) return Staged_Render(&resampler, RenderLibrary, nullptr, out, bytes);
    // The player counts samples in an int: ask in slices of whole frames.
    const int64_t wanted = bytes / 4 * 2;
    int64_t done = 0;
    while (done < wanted) {
        const int64_t ask = wanted - done > (1 << 28) ? (1 << 28) : wanted - done;
        const int got = adl_play(adl_handle, (int)ask, out + done);
        if (got <= 0) break;  // the end, or a failure that ends the song
        done += got;
        if (got < ask) break;
    }
    return done * 2;
}

int rewind_midi(midi_song song) {
    if (song == nullptr) return MIDI_PLUGIN_BAD_RATE;
    if (adl_handle == nullptr) return MIDI_PLUGIN_NULL_TABLE;
    adl_positionRewind(adl_handle);
    if (resampling) Staged_Reset(&resampler);
    return MIDI_PLUGIN_OK;
}

int close_midi(midi_song song) {
    if (song == nullptr) return MIDI_PLUGIN_BAD_RATE;
    if (adl_handle == nullptr) return MIDI_PLUGIN_NULL_TABLE;
    adl_reset(adl_handle);
    return MIDI_PLUGIN_OK;
}

void shutdown_plugin() {
    ReleaseAll();
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int initialize_midi_plugin(
    int rate, const midi_plugin_parameters* parameters, midi_plugin_functions* functions) {
    int bank = 0, emulator = 0, quality = 0;
    if (parameters != nullptr) {
        bank = parameters->opl3_bank;
        emulator = parameters->opl3_emulator;
        quality = parameters->resampling_quality;
        if (rate == 0) rate = parameters->sampling_rate;
    }
    if (rate < 11000 || rate > 2097151) return MIDI_PLUGIN_BAD_RATE;
    if (functions == nullptr) return MIDI_PLUGIN_NULL_TABLE;
    functions->set_master_volume = set_master_volume;
    functions->open_file = open_file;
    functions->open_buffer = open_buffer;
    functions->get_data = get_data;
    functions->rewind_midi = rewind_midi;
    functions->close_midi = close_midi;
    functions->shutdown_plugin = shutdown_plugin;

    // A second start releases the first player rather than leaking it.
    ReleaseAll();
    if (quality >= 1 && std::strstr(adl_linkedLibraryVersion(), "(HQ)") == nullptr &&
        rate != kLibraryRate)
        resampling = Staged_Init(&resampler, kLibraryRate, rate, resample_samples, STAGING_FRAMES);
    adl_handle = adl_init(resampling ? kLibraryRate : rate);
    if (adl_handle == nullptr || adl_setNumChips(adl_handle, 1) != 0) {
        ReleaseAll();
        return MIDI_PLUGIN_LIBRARY_FAILED;
    }
    adl_setVolumeRangeModel(adl_handle, 1);
    adl_switchEmulator(adl_handle, emulator != 0 ? 0 : 2);
    if (adl_setBank(adl_handle, bank) != 0) {
        ReleaseAll();
        return MIDI_PLUGIN_LIBRARY_FAILED;
    }
    adl_reset(adl_handle);
    adl_setLoopEnabled(adl_handle, 0);
    return MIDI_PLUGIN_OK;
}
