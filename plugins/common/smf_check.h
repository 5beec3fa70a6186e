// Structural check of a standard MIDI file before it goes to the synthesiser.
// The synthesiser's own reader accepts almost anything when a song is queued
// and only fails (quietly) once playback starts, so a stream would open on
// garbage and render silence. This check accepts only what that reader loads
// whole: a six-byte MThd header of format 0 to 2 with 1 to 255 tracks (the
// reader misreads larger counts) and a tick division; then one MTrk chunk per
// track, with no other chunk between them (the reader stops at one), whose
// events all lie inside the chunk, with valid variable-length numbers, status bytes, data bytes below
// 0x80, running status only after a channel message, system exclusive
// messages only as 0xF0 (not as 0xF7 escapes), and the fixed lengths of
// the tempo, SMPTE offset, time and key signature and end-of-track meta events.
#pragma once

#include <cstddef>
#include <cstdint>

// What bounds how fast a player's tick can advance through the song.
struct Smf_Tempo {
    uint32_t fastest;   // least microseconds per quarter note of the song's tempo events, and
                        // the 500000 that hold before the first unless one lies at tick 0
    uint32_t changes;   // number of tempo events
    uint32_t division;  // ticks per quarter note
};

// True when the file is acceptable; then *total_ticks is the length of the
// longest track in ticks (its end-of-track event included) and, when asked
// for, *tempo is filled. With require_end_of_track, a track must also hold
// its end-of-track event.
bool Smf_Check(const uint8_t* data, size_t size, uint32_t* total_ticks, bool require_end_of_track = false,
               Smf_Tempo* tempo = nullptr);
