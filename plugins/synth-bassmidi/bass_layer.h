// The decoding-stream library that synth-bassmidi is written against, built
// here over FluidSynth: no output device, every song a decoding stream whose
// PCM the caller pulls. Only the calls and values the plug-in uses exist.
//
// - One library instance per process: BASS_Init once, BASS_Free at the end
//   (which also frees every stream and font still open).
// - FluidSynth accepts 8000 to 96000 Hz only, so each stream's synthesiser runs
//   at min(rate, 96000) and a speex resampler converts to the exact rate.
// - Each stream owns its own synthesiser and player, so open songs are
//   independent; the player's clock is the count of rendered samples.
// - A stream ends at the song's last event (the tick of its longest track's
//   end): the last call returns the frames before it, every later call the
//   all-ones error count KXB_ERROR_COUNT.
// - Positions count bytes of 16-bit stereo output.
// - Handles are non-zero 32-bit numbers; calls on an unknown handle fail.
// - Thread use: the calls for one stream must not overlap; calls for
//   different streams and the font calls may come from any thread.
// - FluidSynth's log is silenced by BASS_Init: nothing is printed.
#pragma once

#include <cstdint>

typedef uint32_t BassHandle;  // stream or font; 0 = none or failure
typedef int BassBool;         // non-zero = success

// A font entry of a stream's font list: `preset` -1 maps all of the font's
// presets (the only form supported), `bank` 0.
struct BassMidiFont {
    BassHandle font;
    int32_t preset;
    int32_t bank;
};

enum : uint32_t {
    KXB_DECODE = 0x200000,                // stream flag: a decoding stream (required)
    KXB_POS_BYTES = 0,                    // position mode: bytes of output
    KXB_POS_RESET = 0x400000,             // position flag: silence voices, reset controllers and effects
    KXB_ATTRIB_INTERPOLATION = 0x12006,   // attribute: 1 or more = 7th-order interpolation
    KXB_ERROR_COUNT = 0xFFFFFFFFu,        // BASS_ChannelGetData: error or end of stream
};
static const uint64_t KXB_ERROR_POSITION = ~uint64_t(0);

// Starts the library: `device` must be 0 (no output device), `freq` 8000 to
// 384000 Hz; `flags`, `window` and `class_id` are unused.
BassBool BASS_Init(int device, uint32_t freq, uint32_t flags, void* window, const void* class_id);
BassBool BASS_Free();
// Global output volume 0 to 1, applied to every stream with its font volume.
BassBool BASS_SetVolume(float volume);

// Loads a SoundFont; 0 when the file does not load as one.
BassHandle BASS_MIDI_FontInit(const char* file, uint32_t flags);
BassBool BASS_MIDI_FontFree(BassHandle font);
// Volume 0 to 1 of a font; reaches the open streams that use it and later ones.
BassBool BASS_MIDI_FontSetVolume(BassHandle font, float volume);
// `stream` 0 sets the default font list that streams created later use.
BassBool BASS_MIDI_StreamSetFonts(BassHandle stream, const BassMidiFont* fonts, uint32_t count);

// Opens a MIDI file (`memory` 0: `file` is a path; `length` 0 = to its end)
// or a block in memory (copied; `length` > 0). `flags` must hold KXB_DECODE;
// `freq` 0 renders at the rate given to BASS_Init. 0 when the data is not a
// MIDI file the synthesiser can play.
BassHandle BASS_MIDI_StreamCreateFile(BassBool memory, const void* file, uint64_t offset,
                                      uint64_t length, uint32_t flags, uint32_t freq);
BassBool BASS_StreamFree(BassHandle stream);
BassBool BASS_ChannelSetAttribute(BassHandle channel, uint32_t attribute, float value);
// Decodes up to `length` bytes (whole frames; `length` below 0x40000000);
// returns the bytes written or KXB_ERROR_COUNT (error, or the stream ended).
uint32_t BASS_ChannelGetData(BassHandle channel, void* buffer, uint32_t length);
// KXB_POS_BYTES only; KXB_ERROR_POSITION on error.
uint64_t BASS_ChannelGetPosition(BassHandle channel, uint32_t mode);
// Only position 0 in bytes (with or without KXB_POS_RESET): every voice is
// silenced, controllers and effects are reset and the song starts at tick 0.
BassBool BASS_ChannelSetPosition(BassHandle channel, uint64_t position, uint32_t mode);
