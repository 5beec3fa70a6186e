/*
 * Parses a standard MIDI file into events timed in output samples. Midi_ParseSong checks the
 * header and walks the chunks; ParseTrack turns each track into Pending entries with absolute
 * ticks and appends system exclusive bytes to one buffer that the tracks share. The entries are
 * then sorted into one timeline, and a single pass over it follows the tempo changes and converts
 * ticks to samples. The result is built in a local song and moved to the caller at the very end,
 * after the last check that can fail.
 */
#include "midi_song.h"

#include <algorithm>
#include <cstring>

namespace {

// An event while tracks are merged: its tick and where it came from keep the
// file's order for events at one tick.
struct Pending {
    uint64_t tick;
    uint32_t track;
    uint32_t index;
    uint32_t tempo;  // tempo change (µs per quarter note), 0 otherwise
    bool end;        // end of the track
    MidiEvent event;
};

// Bounds-checked cursor over one track. `ok` turns false on the first overrun and stays false, so
// callers may do several reads and test it once.
struct Reader {
    const uint8_t* p;
    const uint8_t* end;
    bool ok = true;

    uint8_t Byte() {
        if (p >= end) {
            ok = false;
            return 0;
        }
        return *p++;
    }
    // Each byte adds 7 bits, high part first, and a clear top bit ends the number: 81 48 gives 1 x
    // 128 + 72 = 200.
    uint32_t Vlq() {
        uint32_t v = 0;
        for (int i = 0; i < 4; i++) {
            uint8_t b = Byte();
            v = (v << 7) | (b & 0x7F);
            if (!(b & 0x80)) return v;
        }
        ok = false;  // a fifth byte would be needed
        return 0;
    }
    bool Skip(uint32_t n) {
        // Compares with the bytes left instead of advancing first, so `p` never passes `end`.
        if ((size_t)(end - p) < n) return ok = false;
        p += n;
        return true;
    }
};

uint32_t Be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

int DataBytes(uint8_t status) {
    switch (status & 0xF0) {
    case 0xC0:
    case 0xD0: return 1;
    default: return 2;
    }
}

bool ParseTrack(const uint8_t* data, size_t size, uint32_t track, std::vector<Pending>* out,
                std::vector<uint8_t>* sysex) {
    Reader r{data, data + size};
    uint64_t tick = 0;
    uint8_t running = 0;
    uint32_t index = 0;
    while (r.p < r.end) {
        tick += r.Vlq();
        uint8_t b = r.Byte();
        if (!r.ok) return false;
        Pending ev{};
        ev.tick = tick;
        ev.track = track;
        ev.index = index++;
        if (b == 0xFF) {
            uint8_t type = r.Byte();
            uint32_t len = r.Vlq();
            const uint8_t* body = r.p;
            if (!r.ok || !r.Skip(len)) return false;
            if (type == 0x51 && len >= 3) {
                ev.tempo = uint32_t(body[0]) << 16 | uint32_t(body[1]) << 8 | body[2];
                if (ev.tempo != 0) out->push_back(ev);
            } else if (type == 0x2F) {
                // Leaves the loop: bytes after the end-of-track event are ignored. A track without
                // that event ends at the tick of its last event.
                break;
            }
            continue;
        }
        if (b == 0xF0 || b == 0xF7) {
            uint32_t len = r.Vlq();
            const uint8_t* body = r.p;
            if (!r.ok || !r.Skip(len)) return false;
            // F7 packets continue or escape a message: only whole F0 messages act.
            if (b == 0xF0) {
                // Offset and length are kept in 32 bits, so the shared buffer must not outgrow
                // them.
                if (sysex->size() + len + 1 > 0xFFFFFFFFu) return false;
                ev.event.status = 0xF0;
                ev.event.data_offset = (uint32_t)sysex->size();
                ev.event.length = len + 1;
                // The file's length does not count the F0, so it is put back to store the message
                // whole.
                sysex->push_back(0xF0);
                sysex->insert(sysex->end(), body, body + len);
                out->push_back(ev);
            }
            // A system exclusive event cancels running status; the meta events above leave it
            // alone.
            running = 0;
            continue;
        }
        uint8_t status;
        if (b & 0x80) {
            if (b >= 0xF0) return false;  // no other system message belongs in a file
            status = running = b;
        } else {
            if (running == 0) return false;
            status = running;
            r.p--;  // the byte is the first data byte
        }
        ev.event.status = status;
        ev.event.data1 = r.Byte() & 0x7F;
        if (DataBytes(status) == 2) ev.event.data2 = r.Byte() & 0x7F;
        if (!r.ok) return false;
        out->push_back(ev);
    }
    // Marker with the final tick, so that silence after the last note counts toward the song's
    // length.
    Pending end{};
    end.tick = tick;
    end.track = track;
    end.index = index;
    end.end = true;
    out->push_back(end);
    return true;
}

}  // namespace

bool Midi_ParseSong(const uint8_t* data, size_t size, uint32_t rate, MidiSong* song) {
    if (data == nullptr || size < 14 || size > MIDI_MAX_FILE_SIZE || rate == 0) return false;
    if (std::memcmp(data, "MThd", 4) != 0) return false;
    const uint32_t header_size = Be32(data + 4);
    if (header_size < 6 || header_size > size - 8) return false;
    const unsigned format = unsigned(data[8]) << 8 | data[9];
    const unsigned division = unsigned(data[12]) << 8 | data[13];
    if (format > 1 || division == 0 || (division & 0x8000)) return false;

    std::vector<Pending> pending;
    std::vector<uint8_t> sysex;
    uint32_t tracks = 0;
    size_t pos = 8 + (size_t)header_size;
    // `pos` cannot pass `size`, since each length is checked before it is added. Chunks other than
    // MTrk are skipped, and fewer than 8 trailing bytes are ignored.
    while (size - pos >= 8) {
        const uint32_t length = Be32(data + pos + 4);
        if (length > size - pos - 8) return false;
        if (std::memcmp(data + pos, "MTrk", 4) == 0) {
            if (!ParseTrack(data + pos + 8, length, tracks++, &pending, &sysex)) return false;
        }
        pos += 8 + (size_t)length;
    }
    if (tracks == 0) return false;

    std::stable_sort(pending.begin(), pending.end(), [](const Pending& a, const Pending& b) {
        if (a.tick != b.tick) return a.tick < b.tick;
        if (a.track != b.track) return a.track < b.track;
        return a.index < b.index;
    });

    // Time runs in units of 1/(division x 1000000) s: a tick at a tempo of t
    // µs per quarter note lasts t units, so the map stays exact.
    MidiSong result;
    unsigned __int128 base_time = 0;
    uint64_t base_tick = 0;
    uint32_t tempo = 500000;
    const unsigned __int128 units_per_second = (unsigned __int128)division * 1000000u;
    auto sample_at = [&](uint64_t tick) {
        // With division 480, rate 48000 and tempo 500000, tick 480 is 240000000 units; at
        // 480000000 units per second that is 0.5 s, or sample 24000.
        unsigned __int128 t = base_time + (unsigned __int128)(tick - base_tick) * tempo;
        unsigned __int128 s = t * rate / units_per_second;
        return s > UINT64_MAX / 2 ? UINT64_MAX / 2 : (uint64_t)s;
    };
    for (const Pending& ev : pending) {
        if (ev.tempo != 0) {
            // Time up to the change is settled at the old tempo before the new one applies to
            // later ticks.
            base_time += (unsigned __int128)(ev.tick - base_tick) * tempo;
            base_tick = ev.tick;
            tempo = ev.tempo;
            continue;
        }
        const uint64_t sample = sample_at(ev.tick);
        if (ev.end) {
            result.end_sample = std::max(result.end_sample, sample);
            continue;
        }
        MidiEvent e = ev.event;
        e.sample = sample;
        result.events.push_back(e);
    }
    result.sysex = std::move(sysex);
    *song = std::move(result);
    return true;
}
