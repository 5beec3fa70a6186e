// The interface between KX-Main and a MIDI synthesis plug-in (the first kind):
// a shared object that renders a standard MIDI file to 16-bit stereo PCM.
// The host binds the single export `initialize_midi_plugin`, which fills the
// function table; everything else goes through that table.
//
// Records cross between separately loaded modules: fixed layouts, native byte
// order, zero-filled by the host before it sets fields.
#pragma once

#include <cstddef>
#include <cstdint>

// midi_plugin_parameters (56 bytes)
// OFFSET SIZE MEANING
//   0     8   timidity_config: configuration path, NULL = search (synth-wildmidi)
//   8     8   soundfont_path: SoundFont path, NULL = search (synth-bassmidi)
//  16    16   reserved, zero
//  32     4   opl3_bank: embedded OPL3 bank number (synth-adlmidi)
//  36     4   opl3_emulator: non-zero precise emulator, 0 fast (synth-adlmidi)
//  40     4   resampling_quality: <= 0 cheapest, >= 1 better
//  44     4   sampling_rate: output rate used when the entry's rate is 0
//  48     8   reserved, zero
struct midi_plugin_parameters {
    const char* timidity_config;
    const char* soundfont_path;
    uint8_t reserved1[16];
    int32_t opl3_bank;
    int32_t opl3_emulator;
    int32_t resampling_quality;
    int32_t sampling_rate;
    uint8_t reserved2[8];
};
static_assert(sizeof(void*) == 8, "the plug-in records are laid out for 64-bit pointers");
static_assert(sizeof(midi_plugin_parameters) == 56);
static_assert(offsetof(midi_plugin_parameters, soundfont_path) == 8);
static_assert(offsetof(midi_plugin_parameters, opl3_bank) == 32);
static_assert(offsetof(midi_plugin_parameters, opl3_emulator) == 36);
static_assert(offsetof(midi_plugin_parameters, resampling_quality) == 40);
static_assert(offsetof(midi_plugin_parameters, sampling_rate) == 44);

// A song handle is opaque to the host; NULL means no song.
typedef void* midi_song;

// midi_plugin_functions: seven slots the plug-in fills, in this order.
struct midi_plugin_functions {
    int (*set_master_volume)(unsigned volume);                           // 0
    midi_song (*open_file)(const char* path);                            // 1
    midi_song (*open_buffer)(const void* data, int64_t size);            // 2
    int64_t (*get_data)(midi_song song, void* buffer, int64_t bytes);    // 3
    int (*rewind_midi)(midi_song song);                                  // 4
    int (*close_midi)(midi_song song);                                   // 5
    void (*shutdown_plugin)(void);                                       // 6
};
static_assert(sizeof(midi_plugin_functions) == 7 * sizeof(void*));
static_assert(offsetof(midi_plugin_functions, get_data) == 3 * sizeof(void*));
static_assert(offsetof(midi_plugin_functions, shutdown_plugin) == 6 * sizeof(void*));

// Result codes shared by the plug-ins.
enum {
    MIDI_PLUGIN_OK = 0,
    MIDI_PLUGIN_LIBRARY_FAILED = -1,   // start-up or a library call failed
    MIDI_PLUGIN_BAD_RATE = -2,         // entry: rate out of range; song calls: NULL song
    MIDI_PLUGIN_NULL_TABLE = -3,       // entry: NULL table; get_data: NULL buffer
    MIDI_PLUGIN_NOT_FOUND = -4,        // entry: data file not found; get_data: negative count
    MIDI_PLUGIN_NOT_STARTED = -5,
};

// The one export of a kind-1 plug-in.
typedef int (*initialize_midi_plugin_type)(int rate, const midi_plugin_parameters* parameters,
                                           midi_plugin_functions* functions);
extern "C" int initialize_midi_plugin(int rate, const midi_plugin_parameters* parameters,
                                      midi_plugin_functions* functions);

// The PCM frame that get_data delivers: left, right, signed 16-bit.
enum { MIDI_PLUGIN_FRAME_BYTES = 4 };
