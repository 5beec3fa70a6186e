// synth2-coremidi driving an MT-32 with General MIDI songs (midi_type 2), on
// the loopback backend in virtual time: the set-up lists, the generated
// timbres, their upload into the 64 slots from song to song and after the
// destination's return, the channel rewriter, and pacing that never holds
// up the caller.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "event_list.h"
#include "midi_fixture.h"
#include "synth2_fixture.h"

using namespace synth2_test;
using midi_fixture::File;
using midi_fixture::Track;

namespace {

const uint64_t ms = 1000000;

std::string hex(const uint8_t* bytes, size_t n) {
    std::string out;
    char b[4];
    for (size_t i = 0; i < n; i++) {
        std::snprintf(b, sizeof b, i ? " %02X" : "%02X", bytes[i]);
        out += b;
    }
    return out;
}
std::string hex(const Bytes& bytes) { return hex(bytes.data(), bytes.size()); }

// Roland's rule: address, data and checksum add up to 0 in 7 bits.
bool checksum_ok(const Bytes& m) {
    unsigned sum = 0;
    for (size_t i = 5; i + 1 < m.size(); i++) sum += m[i];
    return (sum & 0x7F) == 0;
}

// The events of the loaded song as hex text: channel messages (two bytes for
// program changes), SysEx data from F0 to F7; markers left out.
std::vector<std::string> song_messages() {
    std::vector<std::string> out;
    for (uint32_t i = 1; midi_loaded && i <= midi_events[0].words; i++) {
        const MidiEvent& e = midi_events[i];
        if (e.words == 1) {
            const uint8_t b[3] = {uint8_t(e.message >> 16), uint8_t(e.message >> 8), uint8_t(e.message)};
            out.push_back(hex(b, (b[0] & 0xE0) == 0xC0 ? 2 : 3));
        } else if (e.words >= 2) {
            LoopbackBackend::SentList list;
            list.packets.push_back({0, std::vector<uint32_t>(e.packets, e.packets + e.words)});
            for (const Bytes& m : sysex_messages({list})) out.push_back(hex(m));
        }
    }
    return out;
}

// A plug-in of the MT-32 variant on one destination (unique id 7).
struct Mt32 {
    Harness h;
    MidiObjectRef dest;
    explicit Mt32(int delay = 0, const char* display = nullptr) {
        dest = h.add("MT-32", "D: MT-32", "D", 7);
        midi_plugin2_parameters p{};
        p.midi_type = 2;
        p.mt32_delay = delay;
        p.mt32_display_text = display;
        EXPECT_EQ(h.start(&p), 0);
    }
    int play(const Track& t, int loops = 0) {
        const Bytes f = File(0, 480, {t});
        h.backend.sent.clear();
        return h.functions.play(f.data(), int64_t(f.size()), loops);
    }
    std::vector<Bytes> sent_messages() const { return sysex_messages(h.backend.sent); }
};

// The upload of the timbre of program or rhythm key (128 + key) `index` into `slot`.
struct Upload {
    unsigned index, slot;
};
// The timbre uploads among messages, in order: timbre memory 08 (2 x slot)
// 00, then the patch or rhythm key that points at it.
std::vector<Upload> uploads(const std::vector<Bytes>& messages) {
    std::vector<Upload> out;
    for (size_t i = 0; i + 1 < messages.size(); i++) {
        const Bytes& t = messages[i];
        if (t.size() < 10 || t[5] != 0x08) continue;
        const Bytes& p = messages[i + 1];
        const unsigned slot = t[6] / 2;
        if (p[5] == 0x05) {
            out.push_back({unsigned(p[6]) << 4 | p[7] >> 3, slot});
        } else {
            const unsigned x = unsigned(p[6]) << 7 | p[7];
            out.push_back({128 + (x - 48) / 4, slot});
        }
        EXPECT_EQ(p[p[5] == 0x05 ? 9 : 8], slot);  // points at the slot
    }
    return out;
}
bool operator==(const Upload& a, const Upload& b) { return a.index == b.index && a.slot == b.slot; }
std::ostream& operator<<(std::ostream& os, const Upload& u) { return os << "{" << u.index << " in " << u.slot << "}"; }

Track program_notes(std::initializer_list<unsigned> programs) {
    Track t;
    for (unsigned p : programs) t.Event(0, {0xC0, uint8_t(p)}).Event(10, {0x90, 60, 100}).Event(10, {0x80, 60, 0});
    return t;
}

// ---------------------------------------------------------------- set-up

TEST(Synth2Mt32Setup, ListsAndChecksumsByteForByte) {
    Mt32 m(1, "KX");
    const uint64_t t0 = m.h.clock.now;
    const auto messages = m.sent_messages();
    ASSERT_EQ(messages.size(), 9u);
    EXPECT_EQ(hex(messages[0]), "F0 41 10 16 12 20 01 00 00 5F F7");
    EXPECT_EQ(messages[1], Bytes(sysex_mt32_display, sysex_mt32_display + 30));
    EXPECT_EQ(state_mt32_display, 4);  // paced: shown until the first song
    EXPECT_EQ(hex(messages[2]), "F0 41 10 16 12 7F 00 00 01 00 F7");
    EXPECT_EQ(hex(messages[3]), "F0 41 10 16 12 10 00 0D 01 02 03 04 05 06 07 08 09 36 F7");
    EXPECT_EQ(hex(messages[4]), "F0 41 10 16 12 10 00 04 03 04 03 04 03 04 03 04 04 4C F7");
    EXPECT_EQ(hex(messages[5]), "F0 41 10 16 12 10 00 01 01 04 04 66 F7");

    // The rhythm set-up: keys 24-55, 56-87 and 88-108, 4 bytes a key.
    const char* addresses[3] = {"F0 41 10 16 12 03 01 10", "F0 41 10 16 12 03 02 10", "F0 41 10 16 12 03 03 10"};
    const size_t sizes[3] = {128, 128, 84};
    for (int i = 0; i < 3; i++) {
        const Bytes& r = messages[6 + i];
        EXPECT_EQ(hex(r.data(), 8), addresses[i]);
        EXPECT_EQ(r.size(), sizes[i] + 10);
        EXPECT_TRUE(checksum_ok(r)) << i;
    }
    struct Key {
        unsigned key, timbre, level, pan, reverb;
    };
    const Key keys[] = {{24, 127, 0, 7, 0},   {26, 127, 0, 7, 0},   {27, 127, 100, 7, 1}, {28, 75, 100, 11, 1},
                        {44, 93, 80, 6, 1},   {55, 93, 100, 9, 1},  {56, 76, 100, 5, 1},  {60, 82, 100, 2, 1},
                        {78, 118, 70, 9, 1},  {87, 68, 100, 10, 1}, {88, 127, 100, 7, 1}, {108, 127, 100, 7, 1}};
    for (const Key& k : keys) {
        const Bytes& r = messages[6 + (k.key - 24) / 32];
        const size_t at = 8 + 4 * ((k.key - 24) % 32);
        EXPECT_EQ(Bytes(r.begin() + long(at), r.begin() + long(at) + 4),
                  (Bytes{uint8_t(k.timbre), uint8_t(k.level), uint8_t(k.pan), uint8_t(k.reverb)}))
            << "key " << k.key;
    }

    // The pauses behind the all-parameters reset (290 ms), the partial
    // reserve (145 ms) and the reverb (30 ms, counted as 40), each followed
    // by the time of its message at 31250 baud and 10 ms.
    const auto stamp = [&](size_t i) { return m.h.backend.sent[i].packets[0].stamp; };
    EXPECT_EQ(stamp(0), t0 + 60 * ms);
    EXPECT_EQ(stamp(3) - stamp(2), (290 + 4 + 10) * ms);
    EXPECT_EQ(stamp(5) - stamp(4), (145 + 7 + 10) * ms);
    EXPECT_EQ(stamp(6) - stamp(5), (40 + 5 + 10) * ms);
    EXPECT_EQ(m.h.clock.now.load(), t0);  // the entry did not wait for them

    // Shutdown restores the MT-32.
    m.h.backend.sent.clear();
    m.h.functions.shutdown_plugin();
    std::vector<std::string> restored;
    for (const Bytes& b : m.sent_messages()) restored.push_back(hex(b));
    EXPECT_EQ(restored, (std::vector<std::string>{"F0 41 10 16 12 20 01 00 00 5F F7",
                                                  "F0 41 10 16 12 7F 00 00 01 00 F7",
                                                  "F0 41 10 16 12 10 00 0D 01 02 03 04 05 06 07 08 09 36 F7"}));
}

// ---------------------------------------------------------------- timbres

TEST(Synth2Mt32Timbres, GeneratedTimbresLieInsideTheParameterRanges) {
    // The MT-32's published ranges of the 58 partial parameters.
    static const uint8_t partial_max[58] = {
        96, 100, 16, 1, 3, 127, 100, 14,                                                    // wave
        10, 3, 4, 100, 100, 100, 100, 100, 100, 100, 100, 100,                               // pitch envelope
        100, 100, 100,                                                                       // pitch LFO
        100, 30, 16, 127, 14, 100, 100, 4, 4, 100, 100, 100, 100, 100, 100, 100, 100, 100,  // filter
        100, 100, 127, 12, 127, 12, 4, 4, 100, 100, 100, 100, 100, 100, 100, 100, 100,      // amplifier
    };
    int timbres = 0;
    std::set<std::string> lengths;
    for (unsigned index = 0; index < 256; index++) {
        SCOPED_TRACE(index);
        size_t length = 0;
        const uint8_t* t = mt32_timbre(index, &length);
        const bool expected = index < 128 || (index >= 128 + 27 && index <= 128 + 87);
        ASSERT_EQ(t != nullptr, expected);
        if (!t) continue;
        timbres++;
        for (int i = 0; i < 10; i++) EXPECT_TRUE(t[i] >= 32 && t[i] < 127) << "name byte " << i;
        EXPECT_LE(t[10], 12);  // partial structures 1 and 2
        EXPECT_LE(t[11], 12);  // 3 and 4
        EXPECT_LE(t[12], 15);  // partial-mute bits
        EXPECT_LE(t[13], 1);   // envelope mode
        int highest = 0;
        for (int k = 0; k < 4; k++)
            if (t[12] & (1 << k)) highest = k + 1;
        EXPECT_EQ(length, 14u + 58u * unsigned(highest));
        lengths.insert(std::to_string(length));
        for (size_t at = 14; at < length; at++) EXPECT_LE(t[at], partial_max[(at - 14) % 58]) << "byte " << at;
    }
    EXPECT_EQ(timbres, 189);
    EXPECT_GE(lengths.size(), 4u);  // the set uses partials 1 to 4 in several ways
}

TEST(Synth2Mt32Timbres, SlotsFromSongToSong) {
    Mt32 m;
    // Program 0 on channel 1 without a program change: no timbre goes up.
    ASSERT_EQ(m.play(Track().Event(0, {0x91, 60, 100})), 0);
    EXPECT_TRUE(m.sent_messages().empty());
    for (int8_t s : mt32_song_timbre_index) ASSERT_EQ(s, -1);

    // 70 timbres, programs and drum keys in turn: the first 64 found go up,
    // in the order of the tables, into the free slots from 0.
    Track t;
    std::set<unsigned> first64;
    for (unsigned i = 0; i < 35; i++) {
        t.Event(0, {0xC0, uint8_t(i)}).Event(1, {0x90, 60, 100}).Event(1, {0x99, uint8_t(27 + i), 100});
        if (i < 32) first64.insert({i, 128 + 27 + i});
    }
    ASSERT_EQ(m.play(t), 0);
    auto messages = m.sent_messages();
    for (const Bytes& b : messages) EXPECT_TRUE(checksum_ok(b)) << hex(b);
    auto up = uploads(messages);
    ASSERT_EQ(up.size(), 64u);
    std::set<unsigned> indexes, slots;
    for (const Upload& u : up) {
        indexes.insert(u.index);
        slots.insert(u.slot);
        EXPECT_EQ(mt32_song_timbre_index[u.index], int8_t(u.slot));
    }
    EXPECT_EQ(indexes, first64);
    EXPECT_EQ(slots.size(), 64u);
    EXPECT_EQ(up[0], (Upload{0, 0}));
    EXPECT_EQ(up[27], (Upload{27, 27}));
    EXPECT_EQ(up[28], (Upload{128 + 27, 28}));  // program i, then rhythm key i
    // The messages themselves: the timbre's bytes, then the patch (timbre
    // group memory, the slot, no key shift, no fine tune, bender range 2) or
    // the rhythm key (the slot, level 100).
    size_t length = 0;
    const uint8_t* timbre0 = mt32_timbre(0, &length);
    EXPECT_EQ(hex(messages[0].data(), 8), "F0 41 10 16 12 08 00 00");
    EXPECT_EQ(Bytes(messages[0].begin() + 8, messages[0].end() - 2), Bytes(timbre0, timbre0 + length));
    EXPECT_EQ(hex(messages[1]), "F0 41 10 16 12 05 00 00 02 00 18 32 02 2D F7");
    EXPECT_EQ(hex(messages[2 * 28 + 1]), "F0 41 10 16 12 03 01 1C 1C 64 60 F7");

    // A second song: programs 0 and 1 are loaded (not sent again), 40 to 42
    // evict the least recently used slots, the lowest first.
    ASSERT_EQ(m.play(program_notes({40, 0, 41, 1, 42})), 0);
    EXPECT_EQ(uploads(m.sent_messages()), (std::vector<Upload>{{40, 2}, {41, 3}, {42, 4}}));
    EXPECT_EQ(mt32_timbre_index[2], -1);  // the evicted owners
    EXPECT_EQ(mt32_timbre_index[4], -1);
    EXPECT_EQ(mt32_song_timbre_index[0], 0);  // loaded ones belong to the song too
    EXPECT_EQ(mt32_song_timbre_index[42], 4);
    // Program 2 again: slots 0 to 4 were used last, so slot 5 makes room.
    ASSERT_EQ(m.play(program_notes({2})), 0);
    EXPECT_EQ(uploads(m.sent_messages()), (std::vector<Upload>{{2, 5}}));
    EXPECT_EQ(mt32_timbre_index[5], -1);
}

TEST(Synth2Mt32Timbres, ReturningDestinationGetsTheSongsTimbresInTheirSlots) {
    Mt32 m(1);
    ASSERT_EQ(m.play(program_notes({5})), 0);
    // This song's program 5 is loaded already, so only its drum goes up;
    // both are the song's.
    Track t = program_notes({5});
    for (int i = 0; i < 40; i++) t.Event(240, {0x99, 36, 100});
    ASSERT_EQ(m.play(t, -1), 0);
    EXPECT_EQ(uploads(m.sent_messages()), (std::vector<Upload>{{128 + 36, 1}}));
    m.h.clock.run_until(midi_base_time + 500 * ms);

    m.h.backend.object(m.dest).listed = false;
    m.h.backend.notify_removed(m.dest);
    m.h.clock.run_for(100 * ms);
    m.h.backend.sent.clear();
    m.h.backend.object(m.dest).listed = true;
    m.h.backend.notify_added(m.dest);
    m.h.clock.run_for(300 * ms);
    const auto messages = m.sent_messages();
    ASSERT_GE(messages.size(), 8u);
    EXPECT_EQ(hex(messages[1]), "F0 41 10 16 12 7F 00 00 01 00 F7");  // the set-up first
    EXPECT_EQ(uploads(messages), (std::vector<Upload>{{5, 0}, {128 + 36, 1}}));
    EXPECT_EQ(mt32_timbre_index[5], 0);
    EXPECT_EQ(mt32_timbre_index[128 + 36], 1);
    // The song starts again once all of it has gone in.
    EXPECT_GE(midi_base_time, midi_paced_until);
}

TEST(Synth2Mt32Timbres, DisplayResetRidesWithTheFirstTimbres) {
    Mt32 m(1, "KX");
    ASSERT_EQ(state_mt32_display, 4);
    ASSERT_EQ(m.play(Track().Event(0, {0x91, 60, 100})), 0);  // no timbre: nothing sent
    EXPECT_TRUE(m.sent_messages().empty());
    EXPECT_EQ(state_mt32_display, 4);
    ASSERT_EQ(m.play(program_notes({3})), 0);
    const auto messages = m.sent_messages();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(hex(messages[2]), "F0 41 10 16 12 20 01 00 00 5F F7");
    EXPECT_EQ(state_mt32_display, 2);
}

// ---------------------------------------------------------------- rewriter

// What a song channel sends when it takes over MT-32 channel m with its
// state unchanged from the start of the song.
std::vector<std::string> takeover(char m, const char* volume = "64", const char* pan = "40") {
    const std::string c(1, m);
    return {"C" + c + " 00",        "B" + c + " 64 00", "B" + c + " 65 00",   "B" + c + " 06 02",
            "E" + c + " 00 40",     "B" + c + " 01 00", "B" + c + " 07 " + volume, "B" + c + " 0A " + pan,
            "B" + c + " 0B 7F",     "B" + c + " 40 00"};
}

std::vector<std::string> join(std::initializer_list<std::vector<std::string>> lists) {
    std::vector<std::string> out;
    for (const auto& p : lists) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(Synth2Mt32Rewriter, MessagesOfEachChannel) {
    struct Case {
        const char* what;
        Track track;
        std::vector<std::string> expected;
    };
    Track parts_busy;  // a note sounding on each of channels 1 to 8
    std::vector<std::string> parts_busy_out;
    for (uint8_t c = 1; c <= 8; c++) {
        parts_busy.Event(0, {uint8_t(0x90 | c), 60, 100});
        parts_busy_out.push_back("9" + std::to_string(c) + " 3C 64");
    }
    Track oldest = parts_busy, silent = parts_busy;
    oldest.Event(0, {0x90, 64, 100}).Event(0, {0x81, 60, 0}).Event(0, {0x91, 62, 100});
    silent.Event(0, {0x85, 60, 0}).Event(0, {0x90, 64, 100});
    const Case cases[] = {
        {"channel 0's first note takes MT-32 channel 1", Track().Event(0, {0x90, 64, 100}),
         join({takeover('1'), {"91 40 64"}})},
        {"the next silent MT-32 channel, the lower song channel first",
         Track().Event(0, {0x91, 60, 100}).Event(0, {0x9A, 64, 100}),
         join({{"91 3C 64"}, takeover('2'), {"92 40 64"}})},
        {"all busy: the oldest note's MT-32 channel; the loser's note-off is dropped, its next note steals",
         oldest, join({parts_busy_out, takeover('1'), {"91 40 64"}, takeover('2'), {"92 3E 64"}})},
        {"a silent MT-32 channel goes before an older sounding one", silent,
         join({parts_busy_out, {"85 3C 00"}, takeover('5'), {"95 40 64"}})},
        {"controllers of a song channel without an MT-32 channel go out when it takes one",
         Track().Event(0, {0xBC, 7, 32}).Event(0, {0xBC, 10, 0}).Event(0, {0x9C, 60, 100}),
         join({takeover('1', "20", "7F"), {"91 3C 64"}})},
        {"pan inverted, values not sent twice",
         Track().Event(0, {0xB1, 10, 0}).Event(0, {0xB1, 7, 80}).Event(0, {0xB1, 7, 80}).Event(0, {0xB1, 10, 0}),
         {"B1 0A 7F", "B1 07 50"}},
        {"RPN 0 sets the bend range; data entry without it is dropped",
         Track()
             .Event(0, {0xB1, 101, 0})
             .Event(0, {0xB1, 100, 0})
             .Event(0, {0xB1, 6, 12})
             .Event(0, {0xB1, 100, 1})
             .Event(0, {0xB1, 6, 5})
             .Event(0, {0xC1, 7}),
         {"B1 64 00", "B1 65 00", "B1 06 0C", "C1 07", "B1 64 00", "B1 65 00", "B1 06 0C"}},
        {"all sound off as omni off; reset all controllers; dropped kinds",
         Track()
             .Event(0, {0xB1, 120, 0})
             .Event(0, {0xB1, 1, 16})
             .Event(0, {0xB1, 121, 0})
             .Event(0, {0xB1, 1, 0})
             .Event(0, {0xE1, 0, 64})
             .Event(0, {0xB1, 91, 40})
             .Event(0, {0xA1, 60, 10})
             .Event(0, {0xD1, 10})
             .Event(0, {0x91, 0x80, 1}),
         {"B1 7C 00", "B1 01 10", "B1 79 00"}},
        {"drum key 60 after pan 0 writes pan 9, once",
         Track().Event(0, {0xB9, 10, 0}).Event(0, {0x99, 60, 100}).Event(0, {0x99, 60, 100}).Event(0, {0x89, 60, 0}),
         {"F0 41 10 16 12 03 02 22 09 50 F7", "99 3C 64", "99 3C 64", "89 3C 00"}},
        {"drum pan limited, reset by controller 121; keys outside the set-up and programs dropped",
         Track()
             .Event(0, {0xC9, 5})
             .Event(0, {0x99, 20, 100})
             .Event(0, {0xB9, 10, 127})
             .Event(0, {0x99, 60, 100})
             .Event(0, {0xB9, 121, 0})
             .Event(0, {0xB9, 7, 100})
             .Event(0, {0x99, 60, 100}),
         {"F0 41 10 16 12 03 02 22 00 59 F7", "99 3C 64", "B9 79 00", "B9 07 64",
          "F0 41 10 16 12 03 02 22 02 57 F7", "99 3C 64"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Mt32 m;
        ASSERT_EQ(m.play(c.track), 0);
        EXPECT_EQ(song_messages(), c.expected);
    }
}

// ---------------------------------------------------------------- pacing

TEST(Synth2Mt32Pacing, PlayReturnsAtOnceAndTheSongFollowsItsTimbres) {
    Mt32 m(1);
    m.h.clock.run_for(2000 * ms);  // the set-up has gone out
    const uint64_t t0 = m.h.clock.now;
    ASSERT_EQ(m.play(program_notes({0, 1, 2, 3, 4, 5, 6, 7, 8, 9})), 0);
    EXPECT_EQ(m.h.clock.now.load(), t0);
    const auto messages = m.sent_messages();
    ASSERT_EQ(messages.size(), 20u);
    // The deadline behind the last message: its stamp, then at least 40 ms
    // plus its time at 31250 baud plus 10 ms.
    const uint64_t last_stamp = m.h.backend.sent.back().packets[0].stamp;
    const uint64_t deadline = last_stamp + (40 + (messages.back().size() * 10000 + 31249) / 31250 + 10) * ms;
    EXPECT_GT(deadline, t0 + 1500 * ms);
    EXPECT_EQ(midi_paced_until, deadline);
    EXPECT_EQ(midi_base_time, deadline);

    m.h.backend.sent.clear();
    m.h.clock.run_until(deadline + 200 * ms);
    uint64_t first = 0;
    for (const auto& list : m.h.backend.sent)
        for (const auto& p : list.packets)
            for (uint32_t w : p.words)
                if (w == ump_channel_word(0xC1, 0, 0) && first == 0) first = p.stamp;
    // The takeover before the first note (event 1, 10 ticks into the song).
    ASSERT_EQ(midi_events[1].message, ump_channel_word(0xC1, 0, 0));
    EXPECT_EQ(first, deadline + midi_events[1].time);
}

}  // namespace
