// XMIDI files: finding a sequence and converting it to a standard MIDI file.
//
// An XMIDI file is an IFF file: an optional "FORM" of type "XDIR" (whose
// "INFO" chunk, when it directly follows the type, gives the sequence count as
// 16-bit little-endian), then a "CAT " of type "XMID" holding one "FORM" of
// type "XMID" per sequence; the sequence's events are its "EVNT" chunk.
// Chunk sizes are big-endian and chunks are padded to even length.
//
// Every read stays inside the size given by the caller (the block that holds
// the file) and inside the size of each chunk's container: a chunk that runs
// past its container makes the file unusable.
//
// EVNT data: events, each preceded by interval bytes (below 0x80) that add to
// the running time in ticks of 1/120 s. A note on (0x9n) carries its duration
// as a variable-length number after key and velocity; there are no note-offs
// of its own in the data.
#pragma once

#include <cstdint>

// Event data of sequence `number` of the XMIDI file in data[0, size) and its
// length in *length; null when the file fails a check or has no such
// sequence.
const uint8_t* xmi_find_sequence(const uint8_t* data, uint64_t size, uint32_t number, uint32_t* length);

// A standard MIDI file (format 0, one track, 60 ticks per quarter note, every
// tempo 500000 us, so one tick stays 1/120 s) holding sequence `number`, in
// one host block (malloc) that the caller frees, and its total length in
// *length. Null when the sequence is not found or memory is exhausted.
//
// Note-offs (0x8n, key, velocity 0) are written at note-on time + duration,
// after every event already due at that time, and two note-offs due at the
// same time in the order of their note-ons. A tempo event with no interval
// bytes of its own at a time other than 0 is dropped. An end-of-track event
// ends the conversion, and so does the end of the data; note-offs still due
// follow the last event. The track always ends with one end-of-track event
// (FF 2F 00), after the last note-off and not before the sequence's own end.
// System exclusive sent in parts (0xF0 without its closing F7, then 0xF7
// continuations up to one that closes it) becomes one 0xF0 message at the
// time of its first part; an unfinished one and 0xF7 packets that continue
// nothing are left out, since the synthesisers' file readers refuse them.
uint8_t* xmi2mid(const uint8_t* data, uint64_t size, uint32_t number, uint32_t* length);

// The same on the event data itself (what xmi_find_sequence gives).
uint8_t* xmi_events_to_mid(const uint8_t* events, uint32_t events_length, uint32_t* length);

// Reads a variable-length number (seven bits per byte, most significant
// first) at data[*pos, end), advancing *pos. False when the data ends inside
// it. Values saturate at 0x0FFFFFFF, the largest a MIDI file can carry.
bool xmi_read_varlen(const uint8_t* data, uint64_t end, uint64_t* pos, uint32_t* value);
