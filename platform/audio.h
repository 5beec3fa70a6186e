// Sound-library interface: the audio state shared by the sample, music, XMI
// and MIDI-host code, the module hooks, and the sample cache.
#pragma once

#include <cstdint>

extern int Game_Sound;              // 1 while digital sound is available
extern int Game_Music;              // 1 while music is available
extern int Game_SoundMasterVolume;  // 0-127
extern int Game_MusicMasterVolume;  // 0-127
extern int Game_MixerChannels;      // mixer channels handed to sample handles so far
extern int Game_AudioFormat;        // SDL audio format of the device
extern int Game_AudioChannels;      // 1 or 2
extern int Game_AudioRate;          // Hz
extern int Game_AudioBufferSize;    // sample frames
extern int Game_ResamplingQuality;  // 0 linear interpolation, above 0 speex
extern int Game_SwapSoundChannels;
extern int Game_MidiSubsystem;      // 0 sdl_mixer, 1-3 first-kind host, above 10 second-kind host
extern char* Game_SoundFontPath;    // host heap, or null
extern char* Game_MidiDevice;       // host heap, or null
extern int Game_OPL3Emulator;       // 1 precise, 0 fast
extern int Game_MT32DelaySysex;

void Init_Audio();   // defaults (before SDL starts)
void Init_Audio2();  // does nothing
void Cleanup_Audio();
// Configuration keys of this module: it takes none (always 0).
int Config_Audio(const char* key, const char* value);

// The sample cache: 32 slots of host blocks (one allocation each: the entry
// followed by its converted data), freed with free().
struct _sample_cache_entry_;
extern _sample_cache_entry_* Game_SampleCache[32];
