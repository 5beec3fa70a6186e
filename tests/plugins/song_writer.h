// Writes small standard MIDI files for the synthesis plug-in tests, the
// fuzzer and the benchmark.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace song_fixture {

using Bytes = std::vector<uint8_t>;

inline void Put_number(Bytes& b, uint32_t v) {
    uint8_t tmp[5];
    int n = 0;
    do {
        tmp[n++] = uint8_t(v & 0x7F);
        v >>= 7;
    } while (v);
    while (n > 1) b.push_back(uint8_t(tmp[--n] | 0x80));
    b.push_back(tmp[0]);
}

inline void Put_be(Bytes& b, uint32_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; i--) b.push_back(uint8_t(v >> (8 * i)));
}

// One track: events at absolute ticks (in order), then the end of the track.
struct Track {
    Bytes bytes;
    uint32_t tick = 0;

    Track& At(uint32_t t, std::initializer_list<uint8_t> event) {
        Put_number(bytes, t - tick);
        tick = t;
        bytes.insert(bytes.end(), event);
        return *this;
    }
    Track& End(uint32_t t) { return At(t, {0xFF, 0x2F, 0x00}); }
};

inline Bytes Chunk(const char* id, const Bytes& body) {
    Bytes b(id, id + 4);
    Put_be(b, uint32_t(body.size()), 4);
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

inline Bytes Header(uint16_t format, uint16_t tracks, uint16_t division) {
    Bytes body;
    Put_be(body, format, 2);
    Put_be(body, tracks, 2);
    Put_be(body, division, 2);
    return Chunk("MThd", body);
}

inline Bytes Song(const std::vector<Track>& tracks, uint16_t division = 480) {
    Bytes b = Header(1, uint16_t(tracks.size()), division);
    for (const Track& t : tracks) {
        Bytes c = Chunk("MTrk", t.bytes);
        b.insert(b.end(), c.begin(), c.end());
    }
    return b;
}

// 120 beats a minute at 480 ticks a beat: 960 ticks are one second.
constexpr uint32_t kTicksPerSecond = 960;

// The test song: `music` ticks of piano with pitch bends, strings with volume
// and pan, and drums (channel 10), then silence up to its end at `end` ticks.
// `transpose` shifts the melody so that two songs differ.
inline Bytes Test_song(uint32_t music, uint32_t end, int transpose = 0) {
    Track tempo;
    tempo.At(0, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}).At(0, {0xFF, 0x58, 0x04, 4, 2, 24, 8}).End(end);
    Track piano, strings, drums;
    piano.At(0, {0xC0, 0});
    strings.At(0, {0xC1, 48}).At(0, {0xB1, 7, 90}).At(0, {0xB1, 10, 30});
    static const uint8_t melody[8] = {60, 64, 67, 72, 71, 67, 64, 62};
    for (uint32_t t = 0, i = 0; t + 240 <= music; t += 240, i++) {
        const uint8_t key = uint8_t(melody[i % 8] + transpose);
        piano.At(t, {0x90, key, uint8_t(70 + (i % 4) * 10)});
        piano.At(t + 120, {0xE0, 0, uint8_t(64 + (i % 3) * 8)});
        piano.At(t + 220, {0x80, key, 64});
        drums.At(t, {0x99, uint8_t(i % 2 ? 42 : 36), 100}).At(t + 100, {0x89, uint8_t(i % 2 ? 42 : 36), 0});
        if (i % 4 == 0) {
            const uint32_t off = t + 900 <= music ? t + 900 : music;
            strings.At(t, {0x91, 48, 80}).At(t, {0x91, 55, 80});
            strings.At(off, {0x81, 48, 0}).At(off, {0x81, 55, 0});
        }
    }
    piano.End(end);
    strings.End(end);
    drums.End(end);
    return Song({tempo, piano, strings, drums});
}

}  // namespace song_fixture
