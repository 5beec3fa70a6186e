// Sound-library interface: the audio state and its defaults.
#include "platform/audio.h"

#include <SDL.h>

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

_sample_cache_entry_* Game_SampleCache[32] = {};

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
