// Audio fixtures: a device opened through the platform's own start-up (SDL's
// dummy driver, or its disk driver writing what was played into a file of a
// temporary directory), sample data in the game memory, and clean-up of the
// sample cache.
#pragma once

#include <SDL.h>
#include <SDL_mixer.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/ail.h"
#include "platform/ail_sample.h"
#include "platform/ail_sample_record.h"
#include "platform/audio.h"
#include "platform/gamemem.h"

namespace audio_fixture {

// Bytes in the game memory, freed with the object.
class GameBytes {
public:
    explicit GameBytes(const std::vector<uint8_t>& bytes) : size_(bytes.size()) {
        p_ = static_cast<uint8_t*>(x86_malloc(bytes.empty() ? 1 : bytes.size()));
        if (!bytes.empty()) std::memcpy(p_, bytes.data(), bytes.size());
    }
    ~GameBytes() { x86_free(p_); }
    GameBytes(const GameBytes&) = delete;
    GameBytes& operator=(const GameBytes&) = delete;
    uint8_t* data() const { return p_; }
    uint32_t size() const { return uint32_t(size_); }

private:
    uint8_t* p_;
    size_t size_;
};

// n frames of 16-bit signed values, each frame the given channel values.
inline std::vector<uint8_t> s16_frames(size_t n, std::vector<int16_t> frame) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < n; i++)
        for (int16_t v : frame) {
            out.push_back(uint8_t(v));
            out.push_back(uint8_t(uint16_t(v) >> 8));
        }
    return out;
}

inline void free_sample_cache() {
    for (auto*& e : Game_SampleCache) {
        std::free(e);
        e = nullptr;
    }
}

struct DeviceSettings {
    int rate = 44100;
    int format = AUDIO_S16LSB;
    int channels = 2;
    int buffer = 512;
};

// Opens the device as the start-up does, with Sound and Music asked for and
// the sdl_mixer music path (no MIDI host). Returns Game_Sound.
inline bool open_device(const char* driver, const DeviceSettings& settings, const std::string& disk_file = "") {
    setenv("SDL_AUDIODRIVER", driver, 1);
    if (!disk_file.empty()) setenv("SDL_DISKAUDIOFILE", disk_file.c_str(), 1);
    Init_Audio();
    Game_AudioRate = settings.rate;
    Game_AudioFormat = settings.format;
    Game_AudioChannels = settings.channels;
    Game_AudioBufferSize = settings.buffer;
    Game_MidiSubsystem = 0;
    Game_Sound = Game_Music = 1;
    Game_OpenAudio();
    return Game_Sound != 0;
}

// Closes the device; SDL_Quit lets SDL free what its audio start-up kept.
inline void close_device() {
    Game_CloseAudio();
    SDL_Quit();
    free_sample_cache();
    Init_Audio();
    setenv("SDL_AUDIODRIVER", "dummy", 1);
}

// A sample handle set up in one call.
struct SampleSetup {
    const GameBytes* data;
    uint32_t rate;
    int32_t format = 1;  // bit 0 16-bit, bit 1 stereo
    uint32_t flags = 1;  // bit 0 signed
    int32_t volume = 127;
    int32_t pan = 64;
    int32_t loops = 0;
};

inline void set_up_sample(_AIL_sample* S, const SampleSetup& s) {
    Game_AIL_init_sample(S);
    Game_AIL_set_sample_address(S, s.data->data(), s.data->size());
    Game_AIL_set_sample_type(S, s.format, s.flags);
    Game_AIL_set_sample_playback_rate(S, s.rate);
    Game_AIL_set_sample_volume(S, s.volume);
    Game_AIL_set_sample_pan(S, s.pan);
    Game_AIL_set_sample_loop_count(S, s.loops);
}

}  // namespace audio_fixture
