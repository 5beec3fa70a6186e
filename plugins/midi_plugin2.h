// The interface between KX-Main and a MIDI output plug-in (the second kind):
// a shared object that plays standard MIDI files on a MIDI destination with
// its own playing thread. The host binds the single export
// `initialize_midi_plugin2`, which fills the function table; everything else
// goes through that table.
//
// Records cross between separately loaded modules: fixed layouts, native byte
// order, zero-filled by the host before it sets fields.
//
// SysEx list (byte string, no length field): one or more messages, each from
// F0 to the first F7 after it; after each F7 an optional pause of one or two
// bytes below 0x80 (first byte: pause bits 0 to 6 in milliseconds; a second
// byte below 0x80 adds its low 3 bits as bits 7 to 9). The list ends at the
// first position after a message and its pause that does not hold F0 (FF by
// convention); its size counts that end byte.
//
// Controller-reset list: B0, then (controller, value) pairs, ended by a
// controller byte FF.
//
// The plug-in reads neither list beyond MIDI_PLUGIN2_LIST_LIMIT bytes: a list
// whose end does not lie inside that limit is neither sent nor kept.
#pragma once

#include <cstddef>
#include <cstdint>

enum { MIDI_PLUGIN2_LIST_LIMIT = 65536 };

// midi_plugin2_parameters (40 bytes)
// OFFSET SIZE MEANING
//   0     8   midi_device: destination name, display name, device name or
//             decimal unique id; NULL or "" = the first destination
//   8     8   initial_sysex_events: SysEx list sent at start-up and when the
//             destination comes back; NULL = none
//  16     8   reset_controller_events: controller-reset list; NULL = none
//  24     4   midi_type: 0 General MIDI device, 2 General MIDI songs on an
//             MT-32, other values an MT-32 playing its own songs
//  28     4   mt32_delay: non-zero paces system-exclusive data (midi_type != 0)
//  32     8   mt32_display_text: up to 20 characters for the MT-32 display;
//             NULL = none (midi_type != 0)
struct midi_plugin2_parameters {
    const char* midi_device;
    const uint8_t* initial_sysex_events;
    const uint8_t* reset_controller_events;
    int32_t midi_type;
    int32_t mt32_delay;
    const char* mt32_display_text;
};
static_assert(sizeof(void*) == 8, "the plug-in records are laid out for 64-bit pointers");
static_assert(sizeof(midi_plugin2_parameters) == 40);
static_assert(offsetof(midi_plugin2_parameters, initial_sysex_events) == 8);
static_assert(offsetof(midi_plugin2_parameters, reset_controller_events) == 16);
static_assert(offsetof(midi_plugin2_parameters, midi_type) == 24);
static_assert(offsetof(midi_plugin2_parameters, mt32_delay) == 28);
static_assert(offsetof(midi_plugin2_parameters, mt32_display_text) == 32);

// midi_plugin2_functions: seven slots the plug-in fills, in this order.
struct midi_plugin2_functions {
    int (*play)(const void* midi, int64_t size, int loop_count);  // 0
    int (*pause_0)(void);                                         // 1
    int (*resume)(void);                                          // 2
    int (*halt)(void);                                            // 3
    int (*set_volume)(unsigned volume);                           // 4
    int (*set_loop_count)(int loop_count);                        // 5
    void (*shutdown_plugin)(void);                                // 6
};
static_assert(sizeof(midi_plugin2_functions) == 7 * sizeof(void*));
static_assert(offsetof(midi_plugin2_functions, halt) == 3 * sizeof(void*));
static_assert(offsetof(midi_plugin2_functions, shutdown_plugin) == 6 * sizeof(void*));

// Results of initialize_midi_plugin2 (0 = success).
enum {
    MIDI_PLUGIN2_NULL_TABLE = -3,
    MIDI_PLUGIN2_CLIENT_FAILED = -4,
    MIDI_PLUGIN2_NO_DESTINATION = -5,
    MIDI_PLUGIN2_PORT_FAILED = -6,
    MIDI_PLUGIN2_START_FAILED = -7,  // a mutex or the playing thread
};
// Results of the slot functions.
enum {
    MIDI_PLUGIN2_NOT_STARTED = -1,
    MIDI_PLUGIN2_NO_SONG = -2,
};

// The one export of a kind-2 plug-in.
typedef int (*initialize_midi_plugin2_type)(const midi_plugin2_parameters* parameters,
                                            midi_plugin2_functions* functions);
extern "C" int initialize_midi_plugin2(const midi_plugin2_parameters* parameters,
                                       midi_plugin2_functions* functions);
