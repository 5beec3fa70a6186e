// synth2-coremidi's songs: standard MIDI files parsed into timed event lists,
// and the playing thread, pause and resume on the loopback backend in
// virtual time.
#include <gtest/gtest.h>

#include <cstring>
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

// An event of a parsed list as the tests compare it: time, kind and content
// (the channel word, or the SysEx bytes for 2+ words).
struct Ev {
    uint64_t time;
    uint32_t words;
    uint32_t message;
    bool operator==(const Ev& o) const { return time == o.time && words == o.words && message == o.message; }
};
std::ostream& operator<<(std::ostream& os, const Ev& e) {
    return os << "{" << e.time << " ns, " << e.words << " words, " << std::hex << e.message << std::dec << "}";
}

Ev note(uint64_t time, unsigned status, unsigned key, unsigned velocity) {
    return {time, 1, ump_channel_word(status, key, velocity)};
}
Ev marker(uint64_t time) { return {time, 0, 0}; }
Ev sysex(uint64_t time, uint32_t words) { return {time, words, 0}; }

std::vector<Ev> song_events() {
    std::vector<Ev> out;
    if (!midi_loaded) return out;
    for (uint32_t i = 1; i <= midi_events[0].words; i++)
        out.push_back({midi_events[i].time, midi_events[i].words, midi_events[i].message});
    return out;
}

// A plug-in on one General MIDI destination (unique id 7), started with
// the given type and pacing.
struct Player {
    Harness h;
    MidiObjectRef dest;
    explicit Player(int type = 0, int delay = 0, const char* display = nullptr) {
        dest = h.add("GM", "D: GM", "D", 7);
        midi_plugin2_parameters p{};
        p.midi_type = type;
        p.mt32_delay = delay;
        p.mt32_display_text = display;
        EXPECT_EQ(h.start(&p), 0);
        h.backend.sent.clear();
    }
    int play(const midi_fixture::Bytes& file, int loops = 0) {
        return h.functions.play(file.data(), int64_t(file.size()), loops);
    }
};

Bytes raw(std::initializer_list<uint8_t> bytes) { return Bytes(bytes); }
Track raw_track(const Bytes& bytes) {
    Track t;
    t.bytes = bytes;
    return t;
}

// ---------------------------------------------------------------- the parser

struct ParseCase {
    const char* what;
    Bytes file;
    int result;
    std::vector<Ev> events;
    int type = 0, delay = 0;
};

std::vector<ParseCase> parse_cases() {
    std::vector<ParseCase> c;
    // Division 480 at the default tempo: a tick is 1041666.67 ns.
    c.push_back({"two format-1 tracks at tick 0: the first track's events, then the second's",
                 File(1, 480, {Track().Event(0, {0x90, 60, 1}).Event(0, {0x90, 61, 2}).End(0),
                               Track().Event(0, {0x91, 62, 3}).Event(0, {0x91, 63, 4}).End(0)}),
                 0,
                 {note(0, 0x90, 60, 1), note(0, 0x90, 61, 2), note(0, 0x91, 62, 3), note(0, 0x91, 63, 4)}});
    c.push_back({"smallest delta first, the lowest track on ties",
                 File(1, 480, {Track().Event(10, {0x90, 1, 1}).End(0),
                               Track().Event(5, {0x91, 2, 2}).Event(5, {0x91, 3, 3}).End(0)}),
                 0,
                 {note(5208333, 0x91, 2, 2), note(10416666, 0x90, 1, 1), note(10416666, 0x91, 3, 3)}});
    c.push_back({"format 0 declaring 2 tracks", File(0, 480, {Track().Event(0, {0x90, 1, 1}), Track()}), -4, {}});
    c.push_back({"format 2", File(2, 480, {Track().Event(0, {0x90, 1, 1})}), -4, {}});
    c.push_back({"division 0", File(0, 0, {Track().Event(0, {0x90, 1, 1})}), -4, {}});
    c.push_back({"frame division without frames", File(0, 0x8028, {Track().Event(0, {0x90, 1, 1})}), -4, {}});
    c.push_back({"frame division without ticks", File(0, 0xE700, {Track().Event(0, {0x90, 1, 1})}), -4, {}});
    {
        Bytes f = File(0, 480, {Track().Event(0, {0x90, 1, 1})});
        f[21]++;  // the chunk's length reaches one byte past the end
        c.push_back({"a chunk one byte too long", f, -4, {}});
    }
    {
        Bytes f = File(1, 480, {Track().Event(0, {0x90, 1, 1}), Track().Event(0, {0x91, 1, 1})});
        std::memcpy(f.data() + 14 + 8 + 4, "XTrk", 4);  // chunks are never skipped
        c.push_back({"an unknown chunk", f, -4, {}});
    }
    {
        Bytes f = File(0, 480, {Track().Event(0, {0x90, 1, 1})});
        f[7] = 7;
        c.push_back({"header length 7", f, -4, {}});
        c.push_back({"13 bytes", Bytes(f.begin(), f.begin() + 13), -4, {}});
    }
    c.push_back({"no event", File(0, 480, {Track().Event(0, {0xFF, 0x01, 0x01, 'a'}).End(0)}), -4, {}});
    c.push_back({"a tempo-only song has its marker",
                 File(0, 480, {Track().Tempo(0, 400000).End(0)}), 0, {marker(0)}});
    c.push_back({"FF 51 of length 2 is an ordinary meta event",
                 File(0, 480, {Track().Event(0, {0xFF, 0x51, 0x02, 0x01, 0x00}).Event(480, {0x90, 1, 1})}), 0,
                 {note(500 * ms, 0x90, 1, 1)}});
    c.push_back({"tempo 0 is ignored",
                 File(0, 480, {Track().Tempo(0, 0).Event(480, {0x90, 1, 1})}), 0,
                 {marker(0), note(500 * ms, 0x90, 1, 1)}});
    // Each time from the last change: 96 ticks at 0.5 s, 48 at 0.3 s; then
    // division 7 at 333333 us: tick 10 = 333333000 + 3 x 333333000 / 7.
    c.push_back({"times across tempo changes",
                 File(0, 96, {Track().Event(96, {0x90, 1, 1}).Tempo(0, 300000).Event(48, {0x80, 1, 0})
                                  .Tempo(48, 250000).Event(1, {0x90, 2, 1})}),
                 0,
                 {note(500 * ms, 0x90, 1, 1), marker(500 * ms), note(650 * ms, 0x80, 1, 0), marker(800 * ms),
                  note(800 * ms + 2604166, 0x90, 2, 1)}});
    c.push_back({"uneven division", File(0, 7, {Track().Tempo(0, 333333).Event(10, {0x90, 1, 1})}), 0,
                 {marker(0), note(476190000, 0x90, 1, 1)}});
    c.push_back({"25 frames of 40 ticks: 1000 ticks a second, tempo ignored",
                 File(0, 0xE728, {Track().Tempo(0, 100000).Event(1500, {0x90, 1, 1})}), 0,
                 {marker(0), note(1500 * ms, 0x90, 1, 1)}});
    c.push_back({"29 frames stand for 29.97", File(0, 0xE301, {Track().Event(2997, {0x90, 1, 1})}), 0,
                 {note(100000 * ms, 0x90, 1, 1)}});
    // Running status holds for every status, F0 and FF too: 3C 00 after a
    // meta event is another meta event, not a note.
    c.push_back({"running status of channel, SysEx and meta events",
                 File(0, 480, {raw_track(raw({0x00, 0x90, 0x3C, 0x40, 0x00, 0x3D, 0x40,     // note, running note
                                              0x00, 0xF0, 0x02, 0x01, 0xF7, 0x00, 0x02, 0x02, 0xF7,  // SysEx twice
                                              0x00, 0xFF, 0x01, 0x00, 0x00, 0x3C, 0x00,     // meta twice
                                              0x00, 0xFF, 0x2F, 0x00}))}),
                 0, {note(0, 0x90, 0x3C, 0x40), note(0, 0x90, 0x3D, 0x40), sysex(0, 2), sysex(0, 2)}});
    c.push_back({"F7 of length 0 is dropped, a payload of 49134 kept, one of 49135 dropped", [] {
                     Track t;
                     t.Event(0, {0xF7, 0x00});
                     for (uint32_t n : {49134u, 49135u}) {
                         t.bytes.push_back(0);
                         t.bytes.push_back(0xF0);
                         midi_fixture::PutVlq(t.bytes, n + 1);
                         t.bytes.insert(t.bytes.end(), n, 0x11);
                         t.bytes.push_back(0xF7);
                     }
                     return File(0, 480, {t.Event(0, {0x90, 1, 1})});
                 }(),
                 0, {sysex(0, 16378), note(0, 0x90, 1, 1)}});
    // A delta of five bytes, or one that takes the track's last byte, ends the track.
    c.push_back({"VLQs of at most 4 bytes",
                 File(0, 1, {raw_track(raw({0xFF, 0xFF, 0xFF, 0x7F, 0x90, 1, 1,  // 2^28 - 1 ticks
                                            0x80, 0x80, 0x80, 0x80, 0x00, 0x90, 2, 2}))}),
                 0, {note(268435455 * (500 * ms), 0x90, 1, 1)}});
    c.push_back({"status without running status ends the track",
                 File(0, 480, {raw_track(raw({0x00, 0x3C, 0x40}))}), -4, {}});
    c.push_back({"a note cut off at the track's end",
                 File(0, 480, {raw_track(raw({0x00, 0x90, 0x3C, 0x40, 0x00, 0x91, 0x3C}))}), 0,
                 {note(0, 0x90, 0x3C, 0x40)}});
    // Two SysEx messages of 4 words at tick 0 (ceil(40000 / 31250) + 50 =
    // 52 ms each): the second moves to tick 50 (52.08 ms), the note after it
    // with it (tick 60), and the tail marker to 52.08 + 52 ms (tick 100).
    const Bytes paced = File(0, 480, {Track().Event(0, {0xF0, 0x0A, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0xF7})
                                          .Event(0, {0xF0, 0x0A, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0xF7})
                                          .Event(10, {0x90, 1, 1})});
    c.push_back({"MT-32 pacing shifts the second SysEx and all after it", paced, 0,
                 {sysex(0, 4), sysex(52083333, 4), note(62500000, 0x90, 1, 1), marker(104166666)}, 1, 1});
    c.push_back({"no pacing without the delay", paced, 0,
                 {sysex(0, 4), sysex(0, 4), note(10416666, 0x90, 1, 1)}, 1, 0});
    return c;
}

TEST(Synth2Song, ParserTable) {
    for (const ParseCase& c : parse_cases()) {
        SCOPED_TRACE(c.what);
        Player p(c.type, c.delay);
        ASSERT_EQ(p.play(c.file), c.result);
        EXPECT_EQ(song_events(), c.events);
        EXPECT_EQ(midi_loaded.load(), c.result == 0 ? 1 : 0);
    }
}

TEST(Synth2Song, TicksAndTimesNeverWrap) {
    // 2^28 - 1 ticks a delta at division 1 and the slowest tempo: the tick
    // counter and the clock would both overflow. Times stop at the limit,
    // ticks end the song before they wrap.
    Track t;
    t.Tempo(0, 0xFFFFFF);
    for (int i = 0; i < 40; i++) t.Event(0x0FFFFFFF, {0x90, uint8_t(i), 1});
    Player p;
    ASSERT_EQ(p.play(File(0, 1, {t})), 0);
    const auto events = song_events();
    ASSERT_GT(events.size(), 2u);
    EXPECT_LT(events.size(), 41u);
    for (size_t i = 1; i < events.size(); i++) {
        EXPECT_LE(events[i - 1].time, events[i].time);
        EXPECT_LE(midi_events[i].tick, midi_events[i + 1].tick);
    }
    EXPECT_EQ(events.back().time, SONG_TIME_LIMIT);
}

TEST(Synth2Song, ArgumentsAndTheSongBefore) {
    Player p;
    const Bytes song = File(0, 480, {Track().Event(0, {0x90, 1, 1})});
    EXPECT_EQ(p.h.functions.play(nullptr, 10, 0), -1);
    EXPECT_EQ(p.h.functions.play(song.data(), 0, 0), -2);
    ASSERT_EQ(p.play(song, -5), 0);
    EXPECT_EQ(midi_loop_count, -1);
    // A refused song leaves none: the one before was stopped first.
    EXPECT_EQ(p.play(Bytes(song.begin(), song.end() - 1)), -4);
    EXPECT_FALSE(midi_loaded);
    EXPECT_EQ(p.h.functions.pause_0(), -2);
    EXPECT_EQ(p.h.functions.resume(), -2);
}

// ---------------------------------------------------------------- the thread

// Every packet the thread sent after `from` (index into sent), with its stamp.
struct SentPacket {
    uint64_t stamp;
    std::vector<uint32_t> words;
};
std::vector<SentPacket> packets_since(const LoopbackBackend& b, size_t from = 0) {
    std::vector<SentPacket> out;
    for (size_t i = from; i < b.sent.size(); i++)
        for (const auto& p : b.sent[i].packets) out.push_back({p.stamp, p.words});
    return out;
}

bool is_volume_packet(const SentPacket& p) {
    return p.words.size() == 16 && ((p.words[0] >> 16) & 0xF0) == 0xB0 && ((p.words[0] >> 8) & 0xFF) == 7;
}

// The song's channel words and SysEx packets as sent: (stamp - base, words).
std::vector<std::pair<uint64_t, std::vector<uint32_t>>> relative(const std::vector<SentPacket>& packets,
                                                                 uint64_t base) {
    std::vector<std::pair<uint64_t, std::vector<uint32_t>>> out;
    for (const auto& p : packets)
        if (!is_volume_packet(p)) out.push_back({p.stamp - base, p.words});
    return out;
}

uint32_t on(unsigned ch, unsigned key, unsigned v = 100) { return ump_channel_word(0x90 | ch, key, v); }
uint32_t off(unsigned ch, unsigned key) { return ump_channel_word(0x80 | ch, key, 0); }

// Division 1000 at tempo 1000000: one tick is 1 ms.
Bytes ms_song1(Track t) {
    Track head;
    head.Tempo(0, 1000000);
    head.bytes.insert(head.bytes.end(), t.bytes.begin(), t.bytes.end());
    return File(0, 1000, {head});
}

TEST(Synth2Thread, PacketsAreStampedWithTheirEventsAndSentAhead) {
    Player p;
    Track t;
    t.Event(0, {0x90, 60, 100}).Event(0, {0x90, 64, 100}).Event(0, {0xF0, 0x02, 0x7D, 0xF7}).Event(0, {0x90, 67, 100})
        .Event(250, {0x80, 60, 0}).Event(750, {0x80, 64, 0}).Event(1000, {0x80, 67, 0});
    ASSERT_EQ(p.play(ms_song1(t)), 0);
    const uint64_t base = midi_base_time;

    p.h.clock.run_until(base + 140 * ms);
    {
        const auto sent = packets_since(p.h.backend);
        ASSERT_FALSE(sent.empty());
        // The volume first, at full volume: the channels' 100, stamped with
        // the last event scheduled before (none: now).
        ASSERT_TRUE(is_volume_packet(sent[0]));
        EXPECT_EQ(sent[0].words[2], ump_channel_word(0xB2, 7, 100));
        // Same-time events share a packet, SysEx data has one of its own,
        // and 250 ms is not yet less than 100 ms ahead.
        const auto got = relative(sent, base);
        ASSERT_EQ(got.size(), 3u);
        for (const auto& g : got) EXPECT_EQ(g.first, 0u);
        EXPECT_EQ(got[0].second, (std::vector<uint32_t>{on(0, 60), on(0, 64)}));
        EXPECT_EQ(got[1].second.size(), 2u);
        EXPECT_EQ(got[1].second[0] >> 28, 3u);
        EXPECT_EQ(got[2].second, (std::vector<uint32_t>{on(0, 67)}));
    }
    p.h.backend.sent.clear();
    p.h.clock.run_until(base + 160 * ms);  // 250 ms is now less than 100 ms ahead
    EXPECT_EQ(relative(packets_since(p.h.backend), base),
              (std::vector<std::pair<uint64_t, std::vector<uint32_t>>>{{250 * ms, {off(0, 60)}}}));
    p.h.clock.run_until(base + 3 * 1000 * ms);
    EXPECT_EQ(relative(packets_since(p.h.backend), base),
              (std::vector<std::pair<uint64_t, std::vector<uint32_t>>>{
                  {250 * ms, {off(0, 60)}}, {1000 * ms, {off(0, 64)}}, {2000 * ms, {off(0, 67)}}}));
    EXPECT_EQ(midi_eof, 1);
    EXPECT_EQ(midi_last_time, base + 2000 * ms);
}

TEST(Synth2Thread, PauseSilencesEveryStrikeAndShiftsTheSong) {
    Player p;
    Track t;
    t.Event(0, {0x90, 60, 100}).Event(10, {0x90, 60, 90}).Event(0, {0x91, 61, 100}).Event(0, {0x81, 61, 0})
        .Event(490, {0x80, 60, 0}).Event(500, {0x80, 60, 0});
    ASSERT_EQ(p.play(ms_song1(t)), 0);
    const uint64_t base = midi_base_time;
    p.h.clock.run_until(base + 50 * ms);
    p.h.backend.sent.clear();

    ASSERT_EQ(p.h.functions.pause_0(), 0);
    EXPECT_EQ(p.h.functions.pause_0(), 0);  // already paused
    ASSERT_EQ(p.h.backend.sent.size(), 1u);
    const auto pause = packets_since(p.h.backend);
    ASSERT_EQ(pause.size(), 1u);
    EXPECT_EQ(pause[0].words, (std::vector<uint32_t>{off(0, 60), off(0, 60)}));  // key 60 twice, 61 not
    EXPECT_EQ(pause[0].stamp, base + 10 * ms);                                  // after what was scheduled
    EXPECT_EQ(channel_notes[0][60], 2);                                         // counters stay

    p.h.backend.sent.clear();
    p.h.clock.run_for(3000 * ms);
    EXPECT_TRUE(p.h.backend.sent.empty());
    ASSERT_EQ(p.h.functions.resume(), 0);
    EXPECT_EQ(p.h.functions.resume(), 0);
    EXPECT_EQ(midi_base_time, base + 3000 * ms);
    p.h.clock.run_for(2000 * ms);
    EXPECT_EQ(relative(packets_since(p.h.backend), base),
              (std::vector<std::pair<uint64_t, std::vector<uint32_t>>>{{3500 * ms, {off(0, 60)}},
                                                                       {4000 * ms, {off(0, 60)}}}));
}

TEST(Synth2Thread, VolumeScalesChannelVolumes) {
    Player p;
    Track t;
    t.Event(0, {0xB2, 7, 100}).Event(0, {0xB3, 7, 127}).Event(1000, {0xB2, 7, 80});
    ASSERT_EQ(p.play(ms_song1(t)), 0);
    const uint64_t base = midi_base_time;
    p.h.clock.run_until(base + 50 * ms);
    p.h.backend.sent.clear();
    ASSERT_EQ(p.h.functions.set_volume(64), 0);
    p.h.clock.run_for(20 * ms);
    auto sent = packets_since(p.h.backend);
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_TRUE(is_volume_packet(sent[0]));
    EXPECT_EQ(sent[0].stamp, base);  // behind the events already scheduled
    EXPECT_EQ(sent[0].words[2], ump_channel_word(0xB2, 7, 50));  // 100 x 64 / 127
    EXPECT_EQ(sent[0].words[3], ump_channel_word(0xB3, 7, 64));
    EXPECT_EQ(sent[0].words[0], ump_channel_word(0xB0, 7, 50));  // untouched channels: 100
    p.h.backend.sent.clear();
    p.h.clock.run_for(1000 * ms);
    sent = packets_since(p.h.backend);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].words, (std::vector<uint32_t>{ump_channel_word(0xB2, 7, 40)}));  // 80 x 64 / 127
    EXPECT_EQ(channel_volume[2], 80);
}

TEST(Synth2Thread, LoopsContinueFromTheLastEvent) {
    Track t;
    t.Event(0, {0x90, 1, 1}).Event(500, {0x80, 1, 0});
    {
        Player p;
        ASSERT_EQ(p.play(ms_song1(t), 1), 0);
        const uint64_t base = midi_base_time;
        p.h.clock.run_for(3000 * ms);
        EXPECT_EQ(relative(packets_since(p.h.backend), base),
                  (std::vector<std::pair<uint64_t, std::vector<uint32_t>>>{
                      {0, {on(0, 1, 1)}}, {500 * ms, {off(0, 1)}}, {500 * ms, {on(0, 1, 1)}}, {1000 * ms, {off(0, 1)}}}));
        EXPECT_EQ(midi_eof, 1);
    }
    {
        Player p;
        ASSERT_EQ(p.play(ms_song1(t), -1), 0);
        const uint64_t base = midi_base_time;
        p.h.clock.run_for(10000 * ms);
        const auto got = relative(packets_since(p.h.backend), base);
        ASSERT_GE(got.size(), 38u);
        for (size_t i = 0; i < got.size(); i++) EXPECT_EQ(got[i].first, (i + 1) / 2 * 500 * ms) << i;
        EXPECT_EQ(midi_eof, 0);
    }
    {
        // A pass of 1 ns (33 ticks at 32767 a microsecond): passes follow
        // each other at least 1 ms apart, so the thread still sleeps.
        Player p;
        ASSERT_EQ(p.play(File(0, 32767, {Track().Tempo(0, 1).Event(0, {0x90, 1, 1}).Event(33, {0x80, 1, 0})}), -1),
                  0);
        const uint64_t base = midi_base_time;
        p.h.clock.run_for(1000 * ms);
        const auto got = relative(packets_since(p.h.backend), base);
        ASSERT_GE(got.size(), 2000u);
        EXPECT_LE(got.size(), 2300u);
        EXPECT_EQ(got[2].first, 1 * ms);
        EXPECT_EQ(got[3].first, 1 * ms + 1);
    }
    {
        // Everything at time 0: it plays once instead of looping on the spot.
        Player p;
        ASSERT_EQ(p.play(File(0, 480, {Track().Event(0, {0x90, 1, 1})}), -1), 0);
        p.h.clock.run_for(1000 * ms);
        EXPECT_EQ(midi_eof, 1);
        EXPECT_EQ(relative(packets_since(p.h.backend), midi_base_time).size(), 1u);
    }
}

TEST(Synth2Thread, UnpluggedDestination) {
    Track t;
    for (int i = 0; i < 20; i++) t.Event(i ? 400 : 0, {0x90, uint8_t(i), 1});
    const Bytes song = ms_song1(t);
    {
        // Loop count 0: the song ends.
        Player p;
        ASSERT_EQ(p.play(song), 0);
        p.h.clock.run_for(300 * ms);
        p.h.backend.object(p.dest).listed = false;
        p.h.backend.notify_removed(p.dest);
        p.h.clock.run_for(100 * ms);
        EXPECT_EQ(midi_eof, 1);
        EXPECT_EQ(midi_endpoint.load(), 0u);
    }
    // Another loop count: the song goes on unsent, and the destination's
    // return brings the initial list, a reset, the volume and the song from
    // its start, which lies where the song had got to.
    static const uint8_t initial[] = {0xF0, 0x7D, 0x01, 0xF7, 0xFF};
    Harness h;
    const MidiObjectRef dest = h.add("GM", "D: GM", "D", 7);
    midi_plugin2_parameters params{};
    params.initial_sysex_events = initial;
    ASSERT_EQ(h.start(&params), 0);
    ASSERT_EQ(h.functions.play(song.data(), int64_t(song.size()), 1), 0);
    const uint64_t base = midi_base_time;
    h.clock.run_for(300 * ms);
    h.backend.object(dest).listed = false;
    h.backend.notify_removed(dest);
    h.clock.run_for(100 * ms);
    h.backend.sent.clear();
    h.clock.run_for(1000 * ms);
    EXPECT_TRUE(h.backend.sent.empty());
    EXPECT_EQ(midi_eof, 0);
    // It advanced while away: at 1.4 s the note at 1.6 s (record 6, after
    // the tempo marker) is the next.
    const uint32_t reached = midi_current_event;
    EXPECT_EQ(reached, 6u);

    h.backend.object(dest).listed = true;
    const uint64_t returned = h.clock.now;
    h.backend.notify_added(dest);
    h.clock.run_for(200 * ms);
    EXPECT_EQ(midi_endpoint.load(), dest);
    const auto sent = packets_since(h.backend);
    EXPECT_EQ(sysex_messages(h.backend.sent), std::vector<Bytes>{Bytes(initial, initial + 4)});
    size_t at = 0;
    while (at < sent.size() && !is_volume_packet(sent[at])) at++;
    ASSERT_LT(at, sent.size());
    EXPECT_EQ(sent[at].words[0], ump_channel_word(0xB0, 7, 100));
    // The song starts again where it had got to: its start lies ahead of the
    // clock, and only what falls due within 100 ms goes out, not the whole song.
    const uint64_t new_base = base + midi_events[reached].time;
    EXPECT_EQ(midi_base_time, new_base);
    EXPECT_GT(new_base, returned);
    const auto got = relative(std::vector<SentPacket>(sent.begin() + long(at) + 1, sent.end()), new_base);
    EXPECT_EQ(got, (std::vector<std::pair<uint64_t, std::vector<uint32_t>>>{{0, {on(0, 0, 1)}}}));
}

TEST(Synth2Thread, NewUniqueIdIsTakenOver) {
    Player p;
    p.h.backend.object(p.dest).unique_id = 99;
    p.h.backend.notify_unique_id_changed(p.dest);
    p.h.clock.run_for(20 * ms);
    EXPECT_EQ(midi_unique_id, 99);
    EXPECT_EQ(midi_endpoint.load(), p.dest);
}

TEST(Synth2Thread, DisplayResetAfterFiveSeconds) {
    Player p(1, 0, "HELLO");
    ASSERT_EQ(state_mt32_display, 5);
    Track t;
    for (int i = 0; i < 80; i++) t.Event(i ? 100 : 0, {0x90, 1, 1});
    ASSERT_EQ(p.play(ms_song1(t)), 0);
    p.h.clock.run_for(3900 * ms);  // 4.9 s after the thread started
    EXPECT_TRUE(sysex_messages(p.h.backend.sent).empty());
    p.h.clock.run_for(1200 * ms);
    EXPECT_EQ(state_mt32_display, 2);
    const auto messages = sysex_messages(p.h.backend.sent);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], Bytes(sysex_mt32_reset_display, sysex_mt32_reset_display + 11));
}

TEST(Synth2Thread, ListsSplitAtTheBufferAndPauseNoteOffsToo) {
    // 17000 strikes of one key and a SysEx message of the largest payload:
    // more than one 64 KB list, every list within the buffer, the SysEx
    // message whole in one packet.
    Track t;
    for (int i = 0; i < 17000; i++) t.Event(0, {0x90, 60, 100});
    t.bytes.push_back(0);
    t.bytes.push_back(0xF0);
    midi_fixture::PutVlq(t.bytes, 49135);
    t.bytes.insert(t.bytes.end(), 49134, 0x22);
    t.bytes.push_back(0xF7);
    t.Event(5000, {0x80, 60, 0});
    Player p;
    ASSERT_EQ(p.play(File(0, 480, {t})), 0);
    p.h.clock.run_for(50 * ms);
    size_t words = 0, sysex_packets = 0;
    for (const auto& list : p.h.backend.sent) {
        EXPECT_LE(list.raw.size(), size_t(MIDI_BUF_BYTES));
        for (const auto& packet : list.packets) {
            if (!packet.words.empty() && packet.words[0] >> 28 == 3) {
                EXPECT_EQ(packet.words.size(), 16378u);
                sysex_packets++;
            } else if (!is_volume_packet({packet.stamp, packet.words})) {
                words += packet.words.size();
            }
        }
    }
    EXPECT_GT(p.h.backend.sent.size(), 2u);
    EXPECT_EQ(words, 17000u);
    EXPECT_EQ(sysex_packets, 1u);
    EXPECT_EQ(channel_notes[0][60], 17000);

    p.h.backend.sent.clear();
    ASSERT_EQ(p.h.functions.pause_0(), 0);
    EXPECT_EQ(p.h.backend.sent.size(), 2u);
    EXPECT_EQ(channel_words(p.h.backend.sent), std::vector<uint32_t>(17000, off(0, 60)));
}

}  // namespace
