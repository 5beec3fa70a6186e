// The ALSA sequencer backend of synth2-coremidi: event lists become
// sequencer events (without a device), and, where /dev/snd/seq exists, a
// real send and the announcements of a destination that goes and comes back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "backend_alsa.h"
#include "event_list.h"
#include "state.h"

namespace {

// Builds event lists the way the plug-in does.
struct ListBuilder {
    std::vector<std::vector<uint8_t>> lists;
    std::vector<uint8_t> buf = std::vector<uint8_t>(MIDI_BUF_BYTES);
    static ListBuilder* current;
    EventListWriter writer{buf.data(), buf.size(), [](const uint8_t* l, size_t n) {
                               current->lists.emplace_back(l, l + n);
                           }};
    ListBuilder() { current = this; }
};
ListBuilder* ListBuilder::current;

const uint64_t now = 5000000000u;
const int queue = 3;

std::vector<AlsaEvent> convert(const std::vector<uint8_t>& list, AlsaSysexJoin* join) {
    std::vector<AlsaEvent> out;
    // An exactly sized copy, so that a read past the list is caught.
    std::vector<uint8_t> exact(list);
    alsa_convert_event_list(exact.data(), exact.size(), now, queue, join, &out);
    return out;
}

TEST(Synth2Alsa, ChannelMessagesBecomeSequencerEvents) {
    struct Case {
        uint32_t word;
        int type;  // -1: nothing comes out
        int channel, a, b;  // note/param and velocity/value, as the type uses them
    };
    const Case cases[] = {
        {0x20903C64, SND_SEQ_EVENT_NOTEON, 0, 60, 100},
        {0x20953C00, SND_SEQ_EVENT_NOTEON, 5, 60, 0},
        {0x20853C40, SND_SEQ_EVENT_NOTEOFF, 5, 60, 64},
        {0x20A23C10, SND_SEQ_EVENT_KEYPRESS, 2, 60, 16},
        {0x20B30764, SND_SEQ_EVENT_CONTROLLER, 3, 7, 100},
        {0x20C90500, SND_SEQ_EVENT_PGMCHANGE, 9, 0, 5},
        {0x20D14000, SND_SEQ_EVENT_CHANPRESS, 1, 0, 64},
        {0x20E00040, SND_SEQ_EVENT_PITCHBEND, 0, 0, 0},
        {0x20EF7F7F, SND_SEQ_EVENT_PITCHBEND, 15, 0, 8191},
        {0x20E00000, SND_SEQ_EVENT_PITCHBEND, 0, 0, -8192},
        {0x20703C64, -1, 0, 0, 0},  // no status
        {0x20F80000, -1, 0, 0, 0},  // system message
        {0x10F80000, -1, 0, 0, 0},  // another message type
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        ListBuilder b;
        b.writer.open_packet(0);
        b.writer.add_word(c.word);
        b.writer.finish();
        AlsaSysexJoin join;
        const auto events = convert(b.lists.at(0), &join);
        if (c.type < 0) {
            EXPECT_TRUE(events.empty());
            continue;
        }
        ASSERT_EQ(events.size(), 1u);
        const snd_seq_event_t& ev = events[0].ev;
        EXPECT_EQ(ev.type, c.type);
        EXPECT_EQ(ev.queue, SND_SEQ_QUEUE_DIRECT);
        if (c.type == SND_SEQ_EVENT_NOTEON || c.type == SND_SEQ_EVENT_NOTEOFF || c.type == SND_SEQ_EVENT_KEYPRESS) {
            EXPECT_EQ(ev.data.note.channel, c.channel);
            EXPECT_EQ(ev.data.note.note, c.a);
            EXPECT_EQ(ev.data.note.velocity, c.b);
        } else {
            EXPECT_EQ(ev.data.control.channel, c.channel);
            if (c.type == SND_SEQ_EVENT_CONTROLLER) {
                EXPECT_EQ(int(ev.data.control.param), c.a);
            }
            EXPECT_EQ(ev.data.control.value, c.b);
        }
    }
}

TEST(Synth2Alsa, StampsBecomeQueueTimes) {
    struct Case {
        uint64_t stamp;
        bool direct;
        unsigned sec, nsec;
    };
    const Case cases[] = {
        {0, true, 0, 0},
        {now + 5000000, false, 0, 5000000},
        {now + 2500000000u, false, 2, 500000000},
        {now - 1000, false, 0, 0},  // already due: at once, behind what is queued
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stamp);
        ListBuilder b;
        b.writer.open_packet(c.stamp);
        b.writer.add_word(0x20903C64);
        b.writer.finish();
        AlsaSysexJoin join;
        const auto events = convert(b.lists.at(0), &join);
        ASSERT_EQ(events.size(), 1u);
        const snd_seq_event_t& ev = events[0].ev;
        if (c.direct) {
            EXPECT_EQ(ev.queue, SND_SEQ_QUEUE_DIRECT);
            continue;
        }
        EXPECT_EQ(ev.queue, queue);
        EXPECT_EQ(ev.flags & SND_SEQ_TIME_STAMP_MASK, SND_SEQ_TIME_STAMP_REAL);
        EXPECT_EQ(ev.flags & SND_SEQ_TIME_MODE_MASK, SND_SEQ_TIME_MODE_REL);
        EXPECT_EQ(ev.time.time.tv_sec, c.sec);
        EXPECT_EQ(ev.time.time.tv_nsec, c.nsec);
    }
}

std::vector<uint8_t> sysex(unsigned payload) {
    std::vector<uint8_t> m{0xF0};
    for (unsigned i = 0; i < payload; i++) m.push_back(uint8_t(i & 0x7F));
    m.push_back(0xF7);
    return m;
}

// Adds a whole message's packets, `split` words per list (0 = one list).
void add_sysex(ListBuilder& b, const std::vector<uint8_t>& m, uint64_t stamp, size_t split = 0) {
    std::vector<uint32_t> words(2 * (m.size() / 6 + 2));
    words.resize(convert_sysex_to_ump(words.data(), 0xF0, m.data() + 1, unsigned(m.size() - 1)));
    b.writer.open_packet(stamp);
    for (size_t i = 0; i < words.size(); i += 2) {
        if (split && i && i % split == 0) {
            b.writer.finish();
            b.writer.open_packet(stamp + 1);  // a later packet's own stamp does not count
        }
        b.writer.add(&words[i], 2);
    }
    b.writer.finish();
}

TEST(Synth2Alsa, SysexPacketsAreJoinedIntoOneEvent) {
    for (unsigned payload : {0u, 5u, 6u, 7u, 13u, 600u}) {
        SCOPED_TRACE(payload);
        const auto m = sysex(payload);
        ListBuilder b;
        b.writer.open_packet(0);
        b.writer.add_word(0x20903C64);  // a channel message before it keeps its place
        add_sysex(b, m, now + 1000, payload > 12 ? 4 : 0);
        AlsaSysexJoin join;
        std::vector<AlsaEvent> events;
        for (const auto& list : b.lists)
            for (auto& e : convert(list, &join)) events.push_back(std::move(e));
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[0].ev.type, SND_SEQ_EVENT_NOTEON);
        const AlsaEvent& e = events[1];
        EXPECT_EQ(e.ev.type, SND_SEQ_EVENT_SYSEX);
        EXPECT_EQ(e.ev.flags & SND_SEQ_EVENT_LENGTH_MASK, SND_SEQ_EVENT_LENGTH_VARIABLE);
        EXPECT_EQ(e.ev.data.ext.len, m.size());
        EXPECT_EQ(e.sysex, m);
        EXPECT_EQ(e.ev.time.time.tv_nsec, 1000u);  // the stamp of its first packet
        EXPECT_FALSE(join.active);
    }
}

TEST(Synth2Alsa, BrokenInputIsSkipped) {
    // Packets that continue or end a message that never started; a start
    // overtaken by another start; a message type 4 of two words that must
    // not be read as two messages.
    ListBuilder b;
    b.writer.open_packet(0);
    const uint32_t orphan_continue[2] = {0x30260102, 0x03040506};
    const uint32_t orphan_end[2] = {0x30310700, 0};
    const uint32_t start[2] = {0x30160102, 0x03040506};
    const uint32_t restart_and_end[4] = {0x30160A0B, 0x0C0D0E0F, 0x30310700, 0};
    const uint32_t type4[2] = {0x40903C00, 0x20903C64};
    b.writer.add(orphan_continue, 2);
    b.writer.add(orphan_end, 2);
    b.writer.add(start, 2);
    b.writer.add(restart_and_end, 2);
    b.writer.add(restart_and_end + 2, 2);
    b.writer.add(type4, 2);
    b.writer.finish();
    AlsaSysexJoin join;
    auto events = convert(b.lists.at(0), &join);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].sysex, (std::vector<uint8_t>{0xF0, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x07, 0xF7}));

    // A list cut short in a packet's words, and one that claims more packets
    // than it holds: read up to their ends only.
    std::vector<uint8_t> cut = b.lists.at(0);
    cut.resize(cut.size() - 6);
    EXPECT_TRUE(convert(cut, &join).empty());
    std::vector<uint8_t> claims = b.lists.at(0);
    const uint32_t many = 1000;
    std::memcpy(claims.data() + 4, &many, 4);
    EXPECT_EQ(convert(claims, &join).size(), 1u);
    EXPECT_TRUE(convert(std::vector<uint8_t>(5, 0), &join).empty());
}

TEST(Synth2Alsa, UniqueIdsAreStablePositiveAndKeepNamesApart) {
    EXPECT_EQ(alsa_unique_id("Client", "Port"), alsa_unique_id("Client", "Port"));
    EXPECT_NE(alsa_unique_id("ab", "c"), alsa_unique_id("a", "bc"));
    EXPECT_NE(alsa_unique_id("Client", "Port 1"), alsa_unique_id("Client", "Port 2"));
    for (const char* name : {"", "x", "Midi Through", "FLUID Synth (1234)"}) EXPECT_GT(alsa_unique_id(name, name), 0);
}

// ---------------------------------------------------------------- with a sequencer

// A destination of the test's own: a client with a writable port.
struct Sink {
    snd_seq_t* seq = nullptr;
    int port = -1;
    std::string name = "kx-test-sink-" + std::to_string(getpid());
    bool open() {
        if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) < 0) return false;
        snd_seq_set_client_name(seq, "kx-test");
        return make_port();
    }
    bool make_port() {
        port = snd_seq_create_simple_port(seq, name.c_str(), SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
                                          SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
        return port >= 0;
    }
    // The next event within two seconds, or type -1.
    snd_seq_event_t next(std::vector<uint8_t>* data) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (std::chrono::steady_clock::now() < until) {
            snd_seq_event_t* ev = nullptr;
            if (snd_seq_event_input(seq, &ev) >= 0 && ev) {
                if (ev->type == SND_SEQ_EVENT_SYSEX && data) {
                    const uint8_t* p = static_cast<const uint8_t*>(ev->data.ext.ptr);
                    data->assign(p, p + ev->data.ext.len);
                }
                return *ev;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        snd_seq_event_t none{};
        none.type = 255;
        return none;
    }
    ~Sink() {
        if (seq) snd_seq_close(seq);
    }
};

bool wait_for_bits(int32_t bits) {
    for (int i = 0; i < 400; i++) {
        pthread_mutex_lock(&notification_mutex);
        const int32_t now_bits = notification_events;
        pthread_mutex_unlock(&notification_mutex);
        if ((now_bits & bits) == bits) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

TEST(Synth2Alsa, SendsAndHearsAnnouncementsOnASequencer) {
    if (access("/dev/snd/seq", R_OK | W_OK) != 0) GTEST_SKIP() << "no /dev/snd/seq";
    Sink sink;
    ASSERT_TRUE(sink.open());
    synth2_use_backend(nullptr);
    static const uint8_t list[] = {0xF0, 0x7D, 0x01, 0x02, 0xF7, 0xFF};
    midi_plugin2_parameters p{};
    p.midi_device = sink.name.c_str();
    p.initial_sysex_events = list;
    midi_plugin2_functions f{};
    ASSERT_EQ(initialize_midi_plugin2(&p, &f), 0);

    std::vector<uint8_t> data;
    snd_seq_event_t ev = sink.next(&data);
    EXPECT_EQ(ev.type, SND_SEQ_EVENT_SYSEX);
    EXPECT_EQ(data, std::vector<uint8_t>(list, list + 5));
    ev = sink.next(nullptr);  // the controller reset: all sound off on channel 0
    EXPECT_EQ(ev.type, SND_SEQ_EVENT_CONTROLLER);
    EXPECT_EQ(ev.data.control.param, 120u);

    // The destination goes and comes back under the same names.
    snd_seq_delete_simple_port(sink.seq, sink.port);
    EXPECT_TRUE(wait_for_bits(1));
    ASSERT_TRUE(sink.make_port());
    EXPECT_TRUE(wait_for_bits(2));
    f.shutdown_plugin();
}

}  // namespace
