// The sequence and wave-synthesizer records, for the platform's own sound
// code (the sdl_mixer music path and the MIDI plug-in hosts) and its tests;
// game code sees only ail_sequence.h.
//
// _AIL_sequence: AIL_SEQUENCE_SIZE bytes from x86_calloc; bytes past the
// fields stay zero.
//   OFFSET SIZE MEANING
//   0      4    status: 0 stopped or done, 1 playing (or waiting to play), 2 paused
//   4      4    XMIDI file (game address), as given to AIL_init_sequence
//   8      4    sequence number within it
//   12     4    volume 0-127
//   16     4    loop count as the game set it
//   24     8    standard MIDI file converted from the sequence (host block), or null
//   32     4    its length in bytes
//   36     4    bytes of the XMIDI file's block from the file on (its read bound)
//   40     8    SDL read stream over the MIDI file (sdl_mixer path)
//   48     8    SDL_mixer music loaded from the stream (sdl_mixer path)
//   56     8    the host's slot, or null
//
// _AIL_wave_synthesizer: AIL_WAVE_SYNTHESIZER_SIZE bytes from x86_calloc.
//   0      8    the host's XMI player; null on the sdl_mixer path, which keeps
//               its one player itself
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t AIL_SEQUENCE_SIZE = 2092;
constexpr uint32_t AIL_WAVE_SYNTHESIZER_SIZE = 1692;

// Values of the status field.
constexpr int32_t AIL_SEQ_STOPPED = 0;
constexpr int32_t AIL_SEQ_PLAYING = 1;
constexpr int32_t AIL_SEQ_PAUSED = 2;
constexpr int32_t AIL_SEQ_START_REQUESTED = 3;  // the hosts' slots only

// Status codes that AIL_sequence_status reports.
constexpr int32_t AIL_SEQUENCE_NO_HANDLE = 1;
constexpr int32_t AIL_SEQUENCE_DONE = 2;
constexpr int32_t AIL_SEQUENCE_PLAYING = 4;
constexpr int32_t AIL_SEQUENCE_STOPPED = 8;

struct _midi_slot_;
struct _xmi_player;
struct SDL_RWops;
struct _Mix_Music;

struct _AIL_sequence {
    int32_t status;
    uint32_t data;
    uint32_t sequence_number;
    uint32_t volume;
    int32_t loop_count;
    uint32_t zero0;
    uint8_t* midi;
    uint32_t midi_length;
    uint32_t data_extent;
    SDL_RWops* stream;
    _Mix_Music* music;
    _midi_slot_* slot;
};
static_assert(sizeof(_AIL_sequence) <= AIL_SEQUENCE_SIZE);
static_assert(offsetof(_AIL_sequence, data) == 4);
static_assert(offsetof(_AIL_sequence, loop_count) == 16);
static_assert(offsetof(_AIL_sequence, midi) == 24);
static_assert(offsetof(_AIL_sequence, data_extent) == 36);
static_assert(offsetof(_AIL_sequence, slot) == 56);

struct _AIL_wave_synthesizer {
    _xmi_player* player;
};
static_assert(sizeof(_AIL_wave_synthesizer) <= AIL_WAVE_SYNTHESIZER_SIZE);

// The status code of a status field value: 0 done, 1 and 3 playing, 2 stopped.
constexpr int32_t AIL_SequenceStatusCode(int32_t status) {
    return status == AIL_SEQ_PLAYING || status == AIL_SEQ_START_REQUESTED ? AIL_SEQUENCE_PLAYING
           : status == AIL_SEQ_PAUSED                                     ? AIL_SEQUENCE_STOPPED
                                                                          : AIL_SEQUENCE_DONE;
}

// Host pointer and read bound of the XMIDI file at game address `data`: the
// bytes from it to the end of the game-memory block that holds it. Null (and
// 0) when the address lies in no block.
const uint8_t* AIL_GameBlock(uint32_t data, uint64_t* extent);

// sdl_mixer path: the wave-synthesizer mix, SDL_mixer's post-mix callback.
void Game_AIL_WaveSynthesizerMix(void* udata, uint8_t* stream, int len);
// sdl_mixer path, for tests: the XMI player (null until a wave synthesizer
// exists) and the current music sequence.
_xmi_player* AIL_SdlMixerPlayer();
_AIL_sequence* AIL_SdlMixerCurrent();
// Forgets the three handles and the current sequence (a test's clean slate;
// the records themselves are the caller's).
void AIL_SdlMixerReset();
