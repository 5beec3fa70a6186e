// XMIDI files and wave libraries written by tests: IFF chunks, event data
// helpers and the instrument bank that the XMI player reads.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace xmi_fixture {

using Bytes = std::vector<uint8_t>;

inline void append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

inline void put_be32(Bytes& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}

inline void put_le32(Bytes& out, uint32_t v) {
    for (int s = 0; s < 32; s += 8) out.push_back(uint8_t(v >> s));
}

// An IFF chunk: id, big-endian size, body, pad byte when odd.
inline Bytes chunk(const char* id, const Bytes& body) {
    Bytes out(id, id + 4);
    put_be32(out, uint32_t(body.size()));
    append(out, body);
    if (body.size() & 1) out.push_back(0);
    return out;
}

// A group chunk ("FORM", "CAT "): its type, then the sub-chunks.
inline Bytes group(const char* id, const char* type, const std::vector<Bytes>& chunks) {
    Bytes body(type, type + 4);
    for (const Bytes& p : chunks) append(body, p);
    return chunk(id, body);
}

// A variable-length number.
inline Bytes varlen(uint32_t v) {
    Bytes tmp;
    do {
        tmp.insert(tmp.begin(), uint8_t((v & 0x7F) | (tmp.empty() ? 0 : 0x80)));
        v >>= 7;
    } while (v);
    return tmp;
}

// Event data built step by step: interval bytes, events.
struct Events {
    Bytes bytes;
    Events& wait(uint32_t ticks) {
        while (ticks > 0) {
            const uint32_t b = ticks > 127 ? 127 : ticks;
            bytes.push_back(uint8_t(b));
            ticks -= b;
        }
        return *this;
    }
    Events& raw(std::initializer_list<uint8_t> b) {
        bytes.insert(bytes.end(), b);
        return *this;
    }
    Events& note(int ch, int key, int velocity, uint32_t duration) {
        raw({uint8_t(0x90 | ch), uint8_t(key), uint8_t(velocity)});
        append(bytes, varlen(duration));
        return *this;
    }
    Events& controller(int ch, int c, int v) { return raw({uint8_t(0xB0 | ch), uint8_t(c), uint8_t(v)}); }
    Events& program(int ch, int p) { return raw({uint8_t(0xC0 | ch), uint8_t(p)}); }
    Events& bend(int ch, int value) {  // -8192 to 8191
        const int u = value + 8192;
        return raw({uint8_t(0xE0 | ch), uint8_t(u & 0x7F), uint8_t(u >> 7)});
    }
    Events& end() { return raw({0xFF, 0x2F, 0x00}); }
};

// An XMIDI file of the given event data, one "FORM XMID" per sequence. With
// xdir, a leading "FORM XDIR" whose "INFO" chunk gives info_count (the real
// count when negative).
inline Bytes xmidi(const std::vector<Bytes>& sequences, bool xdir = true, int info_count = -1) {
    Bytes out;
    if (xdir) {
        const uint32_t n = info_count < 0 ? uint32_t(sequences.size()) : uint32_t(info_count);
        out = group("FORM", "XDIR", {chunk("INFO", {uint8_t(n), uint8_t(n >> 8)})});
    }
    std::vector<Bytes> forms;
    for (const Bytes& evnt : sequences)
        forms.push_back(group("FORM", "XMID", {chunk("TIMB", {0, 0}), chunk("EVNT", evnt)}));
    append(out, group("CAT ", "XMID", forms));
    return out;
}

// One instrument of a wave library.
struct Patch {
    int32_t bank = 0, program = 0, root_key = 60;
    uint32_t format = 1;  // bit 0 16-bit, bit 1 stereo
    uint32_t flags = 1;   // bit 0 signed
    uint32_t rate = 12000;
    Bytes data;
};

// The table (32-byte entries, then bank -1), then the sample data.
inline Bytes wave_library(const std::vector<Patch>& patches) {
    Bytes out;
    uint32_t offset = uint32_t(32 * (patches.size() + 1));
    for (const Patch& p : patches) {
        for (uint32_t v : {uint32_t(p.bank), uint32_t(p.program), uint32_t(p.root_key), offset,
                           uint32_t(p.data.size()), p.format, p.flags, p.rate})
            put_le32(out, v);
        offset += uint32_t(p.data.size());
    }
    put_le32(out, 0xFFFFFFFFu);
    out.resize(out.size() + 28, 0);
    for (const Patch& p : patches) append(out, p.data);
    return out;
}

// n frames of 16-bit signed mono at value v.
inline Bytes s16_constant(size_t n, int16_t v) {
    Bytes out;
    for (size_t i = 0; i < n; i++) {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(uint16_t(v) >> 8));
    }
    return out;
}

}  // namespace xmi_fixture
