// Audio state shared by the sample, music, XMI and MIDI-host code; the module
// hooks; opening and closing the audio device; the volume scales.
//
// The sound-library calls that the game makes are in ail.h (start-up, timer,
// drivers, preferences) and ail_sample.h (digital samples, sample cache).
#pragma once

#include <cstdint>

extern int Game_Sound;              // 1 while digital sound is available
extern int Game_Music;              // 1 while music is available
extern int Game_SoundMasterVolume;  // 0-127
extern int Game_MusicMasterVolume;  // 0-127
extern int Game_MixerChannels;      // mixer channels handed to sample handles so far
// The next three hold the configured values until the device opens, then
// the values the device really has: everything sized for the mixer uses them.
extern int Game_AudioFormat;        // SDL audio format of the device
extern int Game_AudioChannels;      // 1 or 2
extern int Game_AudioRate;          // Hz
extern int Game_AudioBufferSize;    // sample frames (as configured)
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

// Opens the audio device when Sound or Music is on (start-up, after the
// configuration is read). Sound and Music end up 1 only for what really
// works: no device turns both off, a MIDI host that does not start turns
// Music off. The master volumes become 127 for what is on, 0 otherwise.
void Game_OpenAudio();
// Stops music and samples and closes the device (shutdown). Afterwards Sound,
// Music and the master volumes are 0.
void Game_CloseAudio();
// Halts music and every sample channel, leaving the device open (the orderly
// stop of the game thread).
void Game_HaltAudio();

// Volume scales; v and m are 0-127 (a volume and a master volume).
// SDL_mixer volume 0-128: 127 and 127 give 128.
constexpr int Game_MixerVolume(int v, int m) { return v * m * 521 / 65536; }
// MIDI plug-in volume 0-127: 127 and 127 give 127.
constexpr int Game_PluginVolume(int v, int m) { return v * m * 517 / 65536; }
static_assert(Game_MixerVolume(127, 127) == 128);
static_assert(Game_PluginVolume(127, 127) == 127);

// The sample cache: 32 slots of host blocks (one allocation each: the entry
// followed by its converted data), freed with free(). See ail_sample_record.h.
struct _sample_cache_entry_;
extern _sample_cache_entry_* Game_SampleCache[32];
