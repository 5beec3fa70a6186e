// Standard MIDI files (formats 0 and 1) turned into one list of events, each
// at the output sample where it takes effect, through the file's tempo map.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct MidiEvent {
    uint64_t sample;       // output sample at which the event acts
    uint32_t data_offset;  // system exclusive: bytes in MidiSong::sysex
    uint32_t length;       // system exclusive: byte count (F0 included)
    uint8_t status;        // channel message status, or 0xF0
    uint8_t data1;
    uint8_t data2;
};

struct MidiSong {
    std::vector<MidiEvent> events;  // in playing order
    std::vector<uint8_t> sysex;
    uint64_t end_sample = 0;        // where the last track ends
};

// Largest file the player reads (a song of many hours).
enum { MIDI_MAX_FILE_SIZE = 16 << 20 };

// Parses a whole file for output at `rate` Hz. False (and `song` untouched)
// for anything but a well-formed format 0 or 1 file with a tick division:
// chunks must lie inside the data, numbers of variable length take at most 4
// bytes, and a data byte needs a running status. A tempo of 0 is ignored.
bool Midi_ParseSong(const uint8_t* data, size_t size, uint32_t rate, MidiSong* song);
