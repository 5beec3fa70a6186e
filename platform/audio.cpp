// Audio state, its defaults, and the audio device.
#include "platform/audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include "platform/midi_host.h"

// Holds the audio settings shared by the sound code and opens, halts and closes the SDL_mixer
// device. The flags for sound and music start as wishes of the configuration; Game_OpenAudio
// replaces them with what could be started, and overwrites rate, format and channels with the
// device's real values. It also starts the chosen MIDI host, which Game_CloseAudio shuts down
// before the device goes. Init_Audio must therefore run before the configuration is applied, and
// the configuration before Game_OpenAudio.
int Game_Sound = 0;
int Game_Music = 0;
int Game_SoundMasterVolume = 0;
int Game_MusicMasterVolume = 0;
int Game_MixerChannels = 0;
int Game_AudioFormat = AUDIO_S16LSB;
int Game_AudioChannels = 2;
int Game_AudioRate = 44100;
int Game_AudioBufferSize = 4096;
int Game_ResamplingQuality = 0;
int Game_SwapSoundChannels = 1;
int Game_MidiSubsystem = 3;
char* Game_SoundFontPath = nullptr;
char* Game_MidiDevice = nullptr;
int Game_OPL3Emulator = 1;
int Game_MT32DelaySysex = 0;

void Init_Audio() {
    Game_AudioFormat = AUDIO_S16LSB;
    Game_AudioChannels = 2;
    Game_AudioRate = 44100;
    Game_AudioBufferSize = 4096;
    Game_ResamplingQuality = 0;
    Game_SwapSoundChannels = 1;
    Game_MidiSubsystem = 3;
    Game_OPL3Emulator = 1;
    Game_MT32DelaySysex = 0;
}

void Init_Audio2() {}
void Cleanup_Audio() {}
int Config_Audio(const char*, const char*) { return 0; }

namespace {

// These are the four formats that mix_into in ail_sequence.cpp can write, in mono or stereo.
bool acceptable_spec(int channels, Uint16 format) {
    return channels <= 2 && (format == AUDIO_U8 || format == AUDIO_S8 || format == AUDIO_U16LSB ||
                             format == AUDIO_S16LSB);
}

// Opens the mixer as the configuration asks; true when a device was taken.
bool open_mixer() {
    const SDL_version* mv = Mix_Linked_Version();
    // Version 2.0.2 becomes 2002, the first release with Mix_OpenAudioDevice; the version linked
    // at run time counts, not that of the headers.
    const int mixer_version = mv->major * 1000 + mv->minor * 100 + mv->patch;
    const Uint16 format = Uint16(Game_AudioFormat);
    int rate = 0, channels = 0;
    Uint16 got = 0;
    if (mixer_version >= 2002) {
        if (Mix_OpenAudioDevice(Game_AudioRate, format, Game_AudioChannels, Game_AudioBufferSize, nullptr,
                                SDL_AUDIO_ALLOW_ANY_CHANGE) != 0)
            return false;
        Mix_QuerySpec(&rate, &got, &channels);
        if (!acceptable_spec(channels, got)) {
            // The device has to be closed before it can be opened with other terms. With format
            // and channels fixed, SDL converts to the requested ones itself.
            Mix_CloseAudio();
            // Second try: only the rate and the buffer may change.
            if (Mix_OpenAudioDevice(Game_AudioRate, format, Game_AudioChannels, Game_AudioBufferSize, nullptr,
                                    SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE) != 0)
                return false;
            Mix_QuerySpec(&rate, &got, &channels);
        }
    } else {
        if (Mix_OpenAudio(Game_AudioRate, format, Game_AudioChannels, Game_AudioBufferSize) != 0) return false;
        Mix_QuerySpec(&rate, &got, &channels);
        if (!acceptable_spec(channels, got)) {
            Mix_CloseAudio();
            return false;
        }
    }
    Game_AudioRate = rate;
    Game_AudioFormat = got;
    Game_AudioChannels = channels;
    return true;
}

}  // namespace

void Game_OpenAudio() {
    const int want_sound = Game_Sound, want_music = Game_Music;
    if (!want_sound && !want_music) return;
    // Cleared first so that each failure below leaves both off; the wishes are restored once the
    // mixer is open.
    Game_Sound = 0;
    Game_Music = 0;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
    if (!open_mixer()) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    Game_MixerChannels = 0;
    Mix_AllocateChannels(16);
    Game_Sound = want_sound;
    Game_Music = want_music;
    if (Game_Music && Game_MidiSubsystem != 0) {
        const int r = Game_MidiSubsystem > 10 ? MidiPlugin2_Startup() : MidiPlugin_Startup();
        // A failed MIDI host costs the music only; the device stays open for sound.
        if (r != 0) Game_Music = 0;
    }
    Game_SoundMasterVolume = Game_Sound ? 127 : 0;
    Game_MusicMasterVolume = Game_Music ? 127 : 0;
}

void Game_HaltAudio() {
    if (Game_Music) Mix_HaltMusic();
    if (Game_Sound) Mix_HaltChannel(-1);
}

void Game_CloseAudio() {
    if (!Game_Sound && !Game_Music) return;
    if (Game_Music) {
        // Playback ends and the host is shut down while the mixer is still open, since the device
        // is closed below.
        if (Game_MidiSubsystem == 0) Mix_HaltMusic();
        else if (Game_MidiSubsystem > 10) MidiPlugin2_Shutdown();
        else MidiPlugin_Shutdown();
    }
    if (Game_Sound) Mix_HaltChannel(-1);
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    Game_Sound = Game_Music = 0;
    Game_SoundMasterVolume = Game_MusicMasterVolume = 0;
}
