// The XMI player: renders one XMIDI sequence straight from its event data
// with the game's wave library (its own instrument bank of digital samples)
// into 16-bit stereo at the output rate. 16 channels, one sounding note per
// channel, 120 ticks per second whatever the tempo events say.
//
// Wave library (read in place, little-endian): 32-byte entries ended by bank
// -1, at most 512 of them; the sample data lies in the same block.
//   OFFSET SIZE MEANING
//   0      4    bank (-1 ends the table)
//   4      4    patch (program)
//   8      4    root key: the key at which the sample plays at its own rate
//   12     4    offset of the sample data from the start of the library
//   16     4    length of the sample data in bytes
//   20     4    format: bit 0 16-bit, bit 1 stereo
//   24     4    flags: bit 0 signed
//   28     4    sample rate in Hz
// An entry whose data does not lie inside the library's block is no patch.
//
// The player has no lock: its owner serialises every call on one player (the
// game thread's open, close, loop count, create and destroy against the
// thread that renders). Every function accepts no player and then does nothing.
#pragma once

#include <cstdint>

struct SpeexResamplerState_;

constexpr int XMI_CHANNELS = 16;
constexpr int XMI_TICKS_PER_SECOND = 120;
constexpr int XMI_MAX_PATCHES = 512;
constexpr uint32_t XMI_PATCH_ENTRY_SIZE = 32;

struct _xmi_channel {
    const uint8_t* patch;   // wave-library entry in use, or null
    int32_t bank;           // controller 114
    int32_t program;        // program change
    int32_t volume;         // controller 7; 100 after open
    int32_t pan;            // controller 10; 64 after open
    int32_t velocity;       // of the sounding note; 0 = silent
    int32_t bend;           // -8192 to 8191, applies from the next note on
    int32_t left_gain, right_gain;  // 8192 = unity
    uint32_t duration;      // ticks left for the sounding note
    const uint8_t* data;    // the patch's sample data
    uint32_t frames;        // the patch's frame count
    uint32_t format_code;   // (format & 3) | (signed << 2)
    int32_t root_key;
    uint32_t sample_rate;
    uint64_t position;      // 32.32 frames; whole frames with a resampler
    uint64_t step;          // 32.32 frames per output frame
    SpeexResamplerState_* resampler;  // or null
    float* float_copy;      // the patch's values as floats (16-bit range), or null
};

struct _xmi_player {
    int32_t playing;        // 1 while the sequence or a note still sounds
    uint32_t rate;          // output rate in Hz
    int32_t tick_frames;    // rate / 120, never 0
    int32_t frames_left;    // still to render in the current tick
    int32_t volume;         // 128 = unity
    int32_t loop_count;     // -1 endless, 0 none further, n further repetitions
    int32_t bend_range;     // semitones
    const uint8_t* wave_library;
    uint64_t wave_library_size;  // bytes of the block that holds it
    const uint8_t* sequence;     // EVNT data
    uint32_t sequence_length;
    uint64_t ticks_waited;       // ticks since the last event
    const uint8_t* position;     // next event (its interval bytes), or null after the end
    // The interval bytes at position, summed once per event.
    const uint8_t* event;        // the status byte after them
    uint64_t interval;
    int32_t* mix;                // tick_frames stereo pairs
    float* fmix;                 // tick_frames stereo pairs; only with the resampler
    _xmi_channel channels[XMI_CHANNELS];
};

// A player for the output rate, or null when memory is exhausted or the rate
// gives no whole frame per tick (below 120 Hz). library[0, library_size) is
// the wave library; every channel looks up patch (bank 0, program 0).
_xmi_player* xmi_player_create(uint32_t rate, const uint8_t* library, uint64_t library_size);
// Closes, then plays sequence `number` of the XMIDI file in data[0, size):
// endless repetition, bend range 2, every channel volume 100, pan 64, silent
// and without a patch until the sequence picks one. Not found: stays closed.
void xmi_player_open(_xmi_player* p, const uint8_t* data, uint64_t size, uint32_t number);
void xmi_player_close(_xmi_player* p);
void xmi_player_destroy(_xmi_player* p);
void xmi_player_set_volume(_xmi_player* p, int32_t volume);
// -1 endless, 0 play once more to the end, n repeat n more times.
void xmi_player_set_loop_count(_xmi_player* p, int32_t count);
int32_t xmi_player_is_playing(const _xmi_player* p);
// Fills buffer with bytes / 4 frames of 16-bit stereo (zeroed first; silent
// without a player, when it does not play, or for fewer than 4 bytes).
void xmi_player_get_data(_xmi_player* p, void* buffer, uint32_t bytes);
// Takes the patch of channel c's (bank, program) from the wave library.
void xmi_player_load_patch(_xmi_player* p, int c);
