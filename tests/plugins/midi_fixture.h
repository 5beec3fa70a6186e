// Small standard MIDI files and GENMIDI lumps built in code for the tests,
// the fuzzer and the benchmark of the OPL3 plug-in.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace midi_fixture {

using Bytes = std::vector<uint8_t>;

inline void PutVlq(Bytes& out, uint32_t v) {
    uint8_t tmp[5];
    int n = 0;
    do {
        tmp[n++] = v & 0x7F;
        v >>= 7;
    } while (v != 0);
    while (n > 1) out.push_back(uint8_t(tmp[--n] | 0x80));
    out.push_back(tmp[0]);
}

// One track's events, each after `delta` ticks.
struct Track {
    Bytes bytes;
    Track& Event(uint32_t delta, std::initializer_list<uint8_t> message) {
        PutVlq(bytes, delta);
        bytes.insert(bytes.end(), message);
        return *this;
    }
    Track& Tempo(uint32_t delta, uint32_t us_per_quarter) {
        return Event(delta, {0xFF, 0x51, 0x03, uint8_t(us_per_quarter >> 16),
                             uint8_t(us_per_quarter >> 8), uint8_t(us_per_quarter)});
    }
    Track& End(uint32_t delta) { return Event(delta, {0xFF, 0x2F, 0x00}); }
};

inline void PutBe(Bytes& out, uint32_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; i--) out.push_back(uint8_t(v >> (8 * i)));
}

inline Bytes File(int format, int division, const std::vector<Track>& tracks) {
    Bytes out = {'M', 'T', 'h', 'd'};
    PutBe(out, 6, 4);
    PutBe(out, uint32_t(format), 2);
    PutBe(out, uint32_t(tracks.size()), 2);
    PutBe(out, uint32_t(division), 2);
    for (const Track& t : tracks) {
        out.insert(out.end(), {'M', 'T', 'r', 'k'});
        PutBe(out, uint32_t(t.bytes.size()), 4);
        out.insert(out.end(), t.bytes.begin(), t.bytes.end());
    }
    return out;
}

// Byte offsets inside a GENMIDI lump.
inline size_t InstrumentAt(int index) { return 8 + 36 * size_t(index); }

// A lump whose 175 instruments all sound a plain sine: the carrier at full
// level with an instant attack that holds, a silent modulator in FM
// connection, no note offset.
inline Bytes SineLump() {
    Bytes lump(11908, 0);
    std::memcpy(lump.data(), "#OPL_II#", 8);
    for (int i = 0; i < 175; i++) {
        for (int v = 0; v < 2; v++) {
            uint8_t* p = lump.data() + InstrumentAt(i) + 4 + 16 * v;
            const uint8_t op[6] = {0x21, 0xF0, 0x0F, 0x00, 0x00, 0x00};  // sustained, multiple 1
            std::memcpy(p, op, 6);
            p[5] = 0x3F;  // modulator silent
            p[6] = 0x00;  // FM connection, no feedback
            std::memcpy(p + 7, op, 6);
        }
        lump[InstrumentAt(i) + 2] = 128;  // no fine tune
    }
    for (int i = 0; i < 175; i++) {
        std::string name = "sine " + std::to_string(i);
        std::memcpy(lump.data() + 8 + 175 * 36 + 32 * i, name.data(), name.size());
    }
    return lump;
}

inline void SetInstrument(Bytes& lump, int index, uint16_t flags, uint8_t fine_tune,
                          uint8_t fixed_note, int16_t offset0, int16_t offset1) {
    uint8_t* p = lump.data() + InstrumentAt(index);
    p[0] = uint8_t(flags);
    p[1] = uint8_t(flags >> 8);
    p[2] = fine_tune;
    p[3] = fixed_note;
    p[4 + 14] = uint8_t(offset0);
    p[4 + 15] = uint8_t(uint16_t(offset0) >> 8);
    p[20 + 14] = uint8_t(offset1);
    p[20 + 15] = uint8_t(uint16_t(offset1) >> 8);
}

}  // namespace midi_fixture
