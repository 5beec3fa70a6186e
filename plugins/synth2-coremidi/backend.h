// The MIDI service synth2-coremidi sends through: a client with one output
// port, destinations with names and a 32-bit unique id, time-stamped event
// lists and notifications about destinations coming and going. The plug-in
// talks only to this interface; backend_alsa.cpp serves it with the ALSA
// sequencer, backend_loopback.cpp with scripted destinations for tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A reference to a client, port or destination; 0 = none.
typedef uint32_t MidiObjectRef;

// Object types as lookups report them.
enum { MIDI_OBJECT_OTHER = 0, MIDI_OBJECT_SOURCE = 2, MIDI_OBJECT_DESTINATION = 3 };

// String properties of a destination.
enum { MIDI_PROPERTY_NAME = 1, MIDI_PROPERTY_DISPLAY_NAME = 2 };
// The property a change notification names.
enum { MIDI_PROPERTY_UNIQUE_ID = 3 };

enum { MIDI_NOTIFY_ADDED = 1, MIDI_NOTIFY_REMOVED = 2, MIDI_NOTIFY_PROPERTY_CHANGED = 3 };

struct MidiNotification {
    int kind;
    MidiObjectRef object;  // added/removed: the parent (0 none); property changed: the object
    int object_type;
    MidiObjectRef child;   // added/removed: the object that came or went
    int child_type;
    int property;          // property changed: which one
};
// Called on the backend's own thread (or the caller's, for the loopback).
typedef void (*MidiNotifyProc)(const MidiNotification* notification);

// Event list (the layout of midi_buf):
// OFFSET SIZE MEANING
//   0     4   protocol: 1 = MIDI 1.0
//   4     4   packet count
//   8     .   packets: u64 time stamp (host ticks, 0 = now), u32 word count,
//             that many 32-bit Universal MIDI Packet words; packets follow
//             each other without padding (fields are read with memcpy)
enum { MIDI_EVENT_LIST_HEADER = 8, MIDI_EVENT_PACKET_HEADER = 12 };

class MidiBackend {
public:
    virtual ~MidiBackend() = default;
    // 0 on failure. `notify` may be called until client_dispose returns.
    virtual MidiObjectRef client_create(const char* name, MidiNotifyProc notify) = 0;
    virtual void client_dispose(MidiObjectRef client) = 0;
    // 0 on failure. Disposing the port drops what it still has queued.
    virtual MidiObjectRef output_port_create(MidiObjectRef client, const char* name) = 0;
    virtual void port_dispose(MidiObjectRef port) = 0;

    virtual int number_of_destinations() = 0;
    virtual MidiObjectRef destination(int index) = 0;  // 0 for an empty index
    virtual bool string_property(MidiObjectRef object, int property, std::string* out) = 0;
    // The name of the device that owns the endpoint; false when a step fails.
    virtual bool device_name(MidiObjectRef endpoint, std::string* out) = 0;
    virtual bool unique_id(MidiObjectRef object, int32_t* out) = 0;
    virtual bool find_by_unique_id(int32_t id, MidiObjectRef* object, int* type) = 0;

    // Sends one event list of `bytes` bytes (the layout above).
    virtual void send_event_list(MidiObjectRef port, MidiObjectRef destination, const uint8_t* list,
                                 size_t bytes) = 0;
};

// The backend the plug-in uses: the ALSA sequencer unless a test chose another.
MidiBackend* synth2_backend();
void synth2_use_backend(MidiBackend* backend);  // nullptr = the ALSA sequencer
MidiBackend* synth2_alsa_backend();
