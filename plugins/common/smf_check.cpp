#include "smf_check.h"

#include <cstring>

namespace {

uint32_t Read_be32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// A bounded cursor over one chunk.
struct Cursor {
    const uint8_t* p;
    size_t left;

    bool Byte(uint8_t* out) {
        if (left == 0) return false;
        *out = *p++;
        left--;
        return true;
    }
    bool Skip(size_t n) {
        if (n > left) return false;
        p += n;
        left -= n;
        return true;
    }
    // Variable-length number of at most four bytes (28 bits).
    bool Number(uint32_t* out) {
        uint32_t v = 0;
        for (int i = 0; i < 4; i++) {
            uint8_t b;
            if (!Byte(&b)) return false;
            v = (v << 7) | (b & 0x7F);
            if ((b & 0x80) == 0) {
                *out = v;
                return true;
            }
        }
        return false;
    }
};

bool Check_meta(uint8_t type, uint32_t length) {
    switch (type) {
        case 0x2F: return length == 0;  // end of track
        case 0x51: return length == 3;  // tempo
        case 0x54: return length == 5;  // SMPTE offset
        case 0x58: return length == 4;  // time signature
        case 0x59: return length == 2;  // key signature
        default: return true;
    }
}

constexpr uint32_t kDefaultTempo = 500000;  // 120 quarter notes a minute

// One track's events; *ticks gets the track's length in ticks, and its tempo
// events go into *tempo (`fastest` starts at the largest value there).
bool Check_track(Cursor c, uint64_t* ticks, bool require_end, Smf_Tempo* tempo, bool* tempo_at_0) {
    uint8_t running = 0;
    uint64_t t = 0;
    while (c.left > 0) {
        uint32_t delta;
        if (!c.Number(&delta)) return false;
        t += delta;
        if (t > 0x7FFFFFFF) return false;  // the player counts ticks in an int
        uint8_t b;
        if (!c.Byte(&b)) return false;
        if (b == 0xFF) {
            uint8_t type;
            uint32_t length;
            if (!c.Byte(&type) || !c.Number(&length) || !Check_meta(type, length)) return false;
            if (type == 0x51 && c.left >= 3) {
                const uint32_t us = (uint32_t(c.p[0]) << 16) | (uint32_t(c.p[1]) << 8) | c.p[2];
                if (us < tempo->fastest) tempo->fastest = us;
                tempo->changes++;
                if (t == 0) *tempo_at_0 = true;
            }
            if (!c.Skip(length)) return false;
            running = 0;
            if (type == 0x2F) {
                require_end = false;
                break;  // anything after the end of the track is ignored
            }
            continue;
        }
        if (b == 0xF0) {  // the reader knows no 0xF7 escapes
            uint32_t length;
            if (!c.Number(&length) || !c.Skip(length)) return false;
            running = 0;
            continue;
        }
        uint8_t first;
        if (b & 0x80) {
            if (b >= 0xF0) return false;  // system common and real-time bytes have no place in a file
            running = b;
            if (!c.Byte(&first)) return false;
        } else {
            if (running == 0) return false;
            first = b;
        }
        if (first & 0x80) return false;
        const uint8_t kind = running & 0xF0;
        if (kind != 0xC0 && kind != 0xD0) {
            uint8_t second;
            if (!c.Byte(&second) || (second & 0x80)) return false;
        }
    }
    *ticks = t;
    return !require_end;
}

}  // namespace

bool Smf_Check(const uint8_t* data, size_t size, uint32_t* total_ticks, bool require_end_of_track,
               Smf_Tempo* tempo) {
    if (data == nullptr || size < 14 || std::memcmp(data, "MThd", 4) != 0) return false;
    if (Read_be32(data + 4) != 6) return false;
    const unsigned format = (unsigned(data[8]) << 8) | data[9];
    const unsigned tracks = (unsigned(data[10]) << 8) | data[11];
    const unsigned division = (unsigned(data[12]) << 8) | data[13];
    if (format > 2 || tracks == 0 || tracks > 255) return false;
    if (division == 0 || (division & 0x8000)) return false;  // no SMPTE time
    size_t pos = 14;
    uint64_t longest = 0;
    Smf_Tempo found{UINT32_MAX, 0, division};
    bool tempo_at_0 = false;
    for (unsigned i = 0; i < tracks; i++) {
        // The reader takes the tracks one after the other: no other chunk between.
        if (size - pos < 8 || std::memcmp(data + pos, "MTrk", 4) != 0) return false;
        const uint32_t length = Read_be32(data + pos + 4);
        pos += 8;
        if (length > size - pos) return false;
        uint64_t ticks = 0;
        if (!Check_track(Cursor{data + pos, length}, &ticks, require_end_of_track, &found, &tempo_at_0))
            return false;
        if (ticks > longest) longest = ticks;
        pos += length;
    }
    *total_ticks = uint32_t(longest);
    if (!tempo_at_0 && kDefaultTempo < found.fastest) found.fastest = kDefaultTempo;
    if (tempo) *tempo = found;
    return true;
}
