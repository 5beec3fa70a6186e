// synth2-coremidi on the loopback backend with a virtual clock: the entry and
// its failures, the destination choice, notifications, the SysEx lists and
// their packets, pacing, the MT-32 display and the controller reset; and the
// shared object itself.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "event_list.h"
#include "support/build_paths.h"
#include "synth2_fixture.h"

using namespace synth2_test;

namespace {

const uint64_t ms = 1000000;

// The display reset: one message of 11 bytes.
const uint8_t reset_display[] = {0xF0, 0x41, 0x10, 0x16, 0x12, 0x20, 0x01, 0x00, 0x00, 0x5F, 0xF7, 0xFF};

Bytes message(const uint8_t* list, size_t n) { return Bytes(list, list + n); }

// ---------------------------------------------------------------- destinations

struct ChoiceCase {
    const char* device;
    int result;
    int index;  // expected destination (order of Scene), -1 none
    int32_t unique_id;
};

// Destinations in index order: 0 "Synth A", 1 "Port" (id 12345), 2 one whose
// display name equals destination 3's name; a source with id 777.
struct Scene {
    Harness h;
    MidiObjectRef dest[4];
    Scene() {
        dest[0] = h.add("Synth A", "Dev1: Synth A", "Dev1", 111);
        dest[1] = h.add("Port", "Dev2: Port", "Dev2", 12345);
        dest[2] = h.add("Other", "Shared", "Dev3", 333);
        dest[3] = h.add("Shared", "Dev4: Shared", "Dev4", 444);
        h.add("Source", "Dev5: Source", "Dev5", 777, MIDI_OBJECT_SOURCE);
    }
};

TEST(Synth2Destination, ChoiceByEveryKindOfName) {
    const ChoiceCase cases[] = {
        {nullptr, 0, 0, 111},
        {"", 0, 0, 111},
        {"Synth A", 0, 0, 111},      // name
        {"Dev2: Port", 0, 1, 12345}, // display name
        {"Dev2", 0, 1, 12345},       // device name
        {"Shared", 0, 2, 333},       // first match in index order, whatever kind
        {"12345", 0, 1, 12345},      // no name matches: a unique id
        {"12345x", -5, -1, 0},
        {"2147483648", -5, -1, 0},   // beyond int32
        {"777", -5, -1, 0},          // not a destination
        {"99", -5, -1, 0},           // no such id
        {"synth a", -5, -1, 0},      // comparison is case-sensitive
        {"\xC3(", -5, -1, 0},        // not UTF-8
    };
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(c.device ? c.device : "(null)");
        Scene s;
        midi_plugin2_parameters p{};
        p.midi_device = c.device;
        ASSERT_EQ(s.h.start(&p), c.result);
        if (c.result != 0) {
            EXPECT_EQ(s.h.backend.clients_open, 0);
            EXPECT_TRUE(s.h.backend.sent.empty());
            continue;
        }
        EXPECT_EQ(midi_unique_id, c.unique_id);
        ASSERT_FALSE(s.h.backend.sent.empty());
        EXPECT_EQ(s.h.backend.sent.back().destination, s.dest[c.index]);
    }
}

TEST(Synth2Destination, DeviceNameIsSkippedWhenItCannotBeRead) {
    Harness h;
    LoopbackBackend::Object o;
    o.name = "A";
    o.display_name = "B";
    o.device_name = "Dev";
    o.has_device = false;
    h.backend.add(o);
    midi_plugin2_parameters p{};
    p.midi_device = "Dev";
    EXPECT_EQ(h.start(&p), -5);
}

TEST(Synth2Destination, NoneAtAllOrAnEmptyFirstIndex) {
    {
        Harness h;
        EXPECT_EQ(h.start(nullptr), -5);
    }
    {
        Harness h;
        h.backend.add_empty_index();
        const MidiObjectRef second = h.add("Later", "Dev: Later", "Dev", 5);
        EXPECT_EQ(h.start(nullptr), -5);  // destination 0 only
        midi_plugin2_parameters p{};
        p.midi_device = "Later";
        ASSERT_EQ(h.start(&p), 0);  // the walk skips the empty index
        EXPECT_EQ(h.backend.sent.back().destination, second);
    }
}

// ---------------------------------------------------------------- entry

TEST(Synth2Entry, EveryFailureLeavesNothingOpen) {
    struct Case {
        const char* what;
        int type;
        int result;
    };
    const Case cases[] = {{"client", 0, -4}, {"destination", 0, -5}, {"port", 0, -6},
                          {"mutex 1", 0, -7}, {"mutex 2", 0, -7},    {"thread", 0, -7},
                          {"thread", 2, -7}};
    static const uint8_t sysex[] = {0xF0, 0x7D, 0x01, 0xF7, 0xFF};
    static const uint8_t resets[] = {0xB0, 0x07, 0x64, 0xFF};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " type " + std::to_string(c.type));
        Harness h;
        if (std::strcmp(c.what, "destination") != 0) h.add("A", "D: A", "D", 1);
        h.backend.fail_client = std::strcmp(c.what, "client") == 0;
        h.backend.fail_port = std::strcmp(c.what, "port") == 0;
        synth2_faults.fail_mutex = std::strcmp(c.what, "mutex 1") == 0 ? 1 : std::strcmp(c.what, "mutex 2") == 0 ? 2 : 0;
        synth2_faults.fail_thread = std::strcmp(c.what, "thread") == 0;
        midi_plugin2_parameters p{};
        p.initial_sysex_events = sysex;
        p.reset_controller_events = resets;
        p.midi_type = c.type;
        p.mt32_delay = 1;
        ASSERT_EQ(h.start(&p), c.result);
        EXPECT_EQ(h.backend.clients_open, 0);
        EXPECT_EQ(h.backend.ports_open, 0);
        EXPECT_EQ(midi_client, 0u);
        EXPECT_EQ(initial_sysex_events, nullptr);
        EXPECT_EQ(reset_controller_events, nullptr);
        EXPECT_EQ(h.functions.halt(), -1);
        if (c.type == 2) {
            // After its set-up the MT-32 is restored (the restore list's
            // three messages come last), and the port stays open until the
            // paced lists have gone out.
            const auto messages = sysex_messages(h.backend.sent);
            ASSERT_EQ(messages.size(), 8u + 3u);
            EXPECT_EQ(messages[8], message(reset_display, 11));
            // The restore list alone: 60, then 40 + 4 + 10, 290 + 4 + 10 and 40 + 7 + 10 ms.
            EXPECT_GE(h.backend.port_closed_at, 1000000000u + 475 * ms);
        }
        // Nothing is left that would stop a clean start.
        synth2_faults = {};
        h.backend.fail_client = h.backend.fail_port = false;
        if (std::strcmp(c.what, "destination") == 0) h.add("A", "D: A", "D", 1);
        ASSERT_EQ(h.start(nullptr), 0);
        h.functions.shutdown_plugin();
        EXPECT_EQ(h.backend.clients_open, 0);
        EXPECT_EQ(h.backend.ports_open, 0);
    }
}

TEST(Synth2Entry, NullTableAndSlotsOfAStoppedPlugin) {
    Harness h;
    h.add("A", "D: A", "D", 1);
    EXPECT_EQ(initialize_midi_plugin2(nullptr, nullptr), -3);
    EXPECT_EQ(h.backend.clients_open, 0);

    ASSERT_EQ(h.start(nullptr), 0);
    EXPECT_EQ(h.functions.halt(), 0);  // no song
    EXPECT_EQ(h.functions.set_loop_count(-5), -2);
    EXPECT_EQ(h.functions.pause_0(), -2);
    EXPECT_EQ(h.functions.resume(), -2);
    EXPECT_EQ(h.functions.play(nullptr, 10, 0), -1);
    EXPECT_EQ(h.functions.play("x", 0, 0), -2);
    for (unsigned v : {64u, 127u, 128u, 500u, unsigned(-1)}) {
        EXPECT_EQ(h.functions.set_volume(v), 0);
        EXPECT_EQ(midi_new_volume, v > 127 ? 127 : int32_t(v));
    }
    h.functions.shutdown_plugin();
    EXPECT_EQ(h.backend.clients_open, 0);
    EXPECT_EQ(h.functions.halt(), -1);
    EXPECT_EQ(h.functions.set_volume(1), -1);
    EXPECT_EQ(h.functions.set_loop_count(1), -1);
    EXPECT_EQ(h.functions.pause_0(), -1);
    EXPECT_EQ(h.functions.resume(), -1);
    EXPECT_EQ(h.functions.play("x", 1, 0), -3);
}

// ---------------------------------------------------------------- notifications

TEST(Synth2Notifications, BitsPerKindOfChange) {
    Harness h;
    const MidiObjectRef mine = h.add("Mine", "D: Mine", "D", 111);
    const MidiObjectRef other = h.add("Other", "D: Other", "D", 222);
    const MidiObjectRef twin = h.add("Twin", "D: Twin", "D", 111);
    const MidiObjectRef source = h.add("Src", "D: Src", "D", 111, MIDI_OBJECT_SOURCE);
    ASSERT_EQ(h.start(nullptr), 0);
    ASSERT_EQ(midi_unique_id, 111);

    struct Case {
        const char* what;
        std::function<void()> act;
        int32_t bits;
    };
    LoopbackBackend& b = h.backend;
    const Case cases[] = {
        {"another removed", [&] { b.notify_removed(other); }, 0},
        {"ours removed", [&] { b.notify_removed(mine); }, 1},
        {"same id added", [&] { b.notify_added(twin); }, 2},
        {"other id added", [&] { b.notify_added(other); }, 0},
        {"a source with our id added", [&] { b.notify_added(source); }, 0},
        {"our id changed", [&] { b.notify_unique_id_changed(mine); }, 2 | 4},
        {"another took our id", [&] { b.notify_unique_id_changed(twin); }, 2},
        {"another's id changed", [&] { b.notify_unique_id_changed(other); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        notification_events = 0;
        c.act();
        EXPECT_EQ(notification_events, c.bits);
    }
    h.functions.shutdown_plugin();
    EXPECT_EQ(notification_events, 0);
}

// ---------------------------------------------------------------- packets

TEST(Synth2Packets, SysexPayloadsBecomeSevenBitPackets) {
    struct Case {
        const char* what;
        unsigned status;
        unsigned payload;
        bool final_f7;
        std::vector<uint32_t> words;
    };
    // Payload bytes are 1, 2, 3, ...
    const Case cases[] = {
        {"empty, F7", 0xF0, 0, true, {0x30000000, 0}},
        {"empty, no F7", 0xF0, 0, false, {0x30100000, 0}},
        {"6, F7", 0xF0, 6, true, {0x30060102, 0x03040506}},
        {"6, no F7", 0xF0, 6, false, {0x30160102, 0x03040506}},
        {"7, F7", 0xF0, 7, true, {0x30160102, 0x03040506, 0x30310700, 0}},
        {"7, no F7", 0xF0, 7, false, {0x30160102, 0x03040506, 0x30210700, 0}},
        {"12, F7", 0xF0, 12, true, {0x30160102, 0x03040506, 0x30360708, 0x090A0B0C}},
        {"13, F7", 0xF0, 13, true,
         {0x30160102, 0x03040506, 0x30260708, 0x090A0B0C, 0x30310D00, 0}},
        {"F7 6, F7", 0xF7, 6, true, {0x30360102, 0x03040506}},
        {"F7 6, no F7", 0xF7, 6, false, {0x30260102, 0x03040506}},
        {"F7 13, F7", 0xF7, 13, true,
         {0x30260102, 0x03040506, 0x30260708, 0x090A0B0C, 0x30310D00, 0}},
        {"F7 13, no F7", 0xF7, 13, false,
         {0x30260102, 0x03040506, 0x30260708, 0x090A0B0C, 0x30210D00, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes data;
        for (unsigned i = 1; i <= c.payload; i++) data.push_back(uint8_t(i));
        if (c.final_f7) data.push_back(0xF7);
        std::vector<uint32_t> words(2 * ((c.payload + 5) / 6) + 2, 0xDEADBEEF);
        const unsigned n = convert_sysex_to_ump(words.data(), c.status, data.data(), unsigned(data.size()));
        words.resize(n);
        EXPECT_EQ(words, c.words);
    }
}

// ---------------------------------------------------------------- SysEx lists

// An MT-32 playing its own songs, paced, with an initial list.
int start_paced(Harness& h, const uint8_t* list) {
    h.add("MT", "D: MT", "D", 1);
    midi_plugin2_parameters p{};
    p.midi_type = 1;
    p.mt32_delay = 1;
    p.initial_sysex_events = list;
    return h.start(&p);
}

TEST(Synth2Sysex, PacedMessageIsStampedAheadWithoutWaiting) {
    Harness h;
    const uint64_t t0 = h.clock.now;
    ASSERT_EQ(start_paced(h, reset_display), 0);
    EXPECT_EQ(h.clock.now.load(), t0);  // returned at once, midi_mutex free
    ASSERT_GE(h.backend.sent.size(), 2u);
    ASSERT_EQ(h.backend.sent[0].packets.size(), 1u);
    EXPECT_EQ(h.backend.sent[0].packets[0].stamp, t0 + 60 * ms);
    EXPECT_EQ(sysex_messages({h.backend.sent[0]}), std::vector<Bytes>{message(reset_display, 11)});
    // 60 + max(0, 40) + ceil(11 x 10000 / 31250) + 10
    EXPECT_EQ(midi_paced_until, t0 + 114 * ms);
    // The controller reset that follows is held behind it.
    EXPECT_EQ(h.backend.sent[1].packets[0].stamp, t0 + 114 * ms);
    ASSERT_NE(initial_sysex_events, nullptr);
    EXPECT_EQ(0, std::memcmp(initial_sysex_events, reset_display, sizeof reset_display));

    // A second paced list follows the first as if the sender had waited.
    h.backend.sent.clear();
    EXPECT_EQ(send_initial_sysex_events(reset_display), sizeof reset_display);
    EXPECT_EQ(h.backend.sent[0].packets[0].stamp, t0 + (114 + 60) * ms);
    EXPECT_EQ(midi_paced_until, t0 + (114 + 114) * ms);

    // Shutdown closes the port only once the deadline has passed, and waits
    // for it with midi_mutex free.
    int sleeps = 0, locked = 0;
    h.clock.on_sleep = [&] {
        sleeps++;
        std::thread other([&] {
            if (pthread_mutex_trylock(&midi_mutex) == 0) {
                locked++;
                pthread_mutex_unlock(&midi_mutex);
            }
        });
        other.join();
    };
    h.functions.shutdown_plugin();
    EXPECT_GE(h.backend.port_closed_at, t0 + 228 * ms);
    EXPECT_GT(sleeps, 0);
    EXPECT_EQ(locked, sleeps);
}

TEST(Synth2Sysex, PausesCountAndListsEndAfterTheirMessages) {
    // Two-byte pause 22 0A: 0x22 | (0x0A & 7) << 7 = 290 ms; a pause under
    // 40 ms counts as 40; a byte of 80 or above after F7 is no pause.
    static const uint8_t list[] = {
        0xF0, 0x41, 0x10, 0x16, 0x12, 0x7F, 0x00, 0x00, 0x01, 0x00, 0xF7, 0x22, 0x0A,
        0xF0, 0x41, 0x10, 0x16, 0x12, 0x7F, 0x00, 0x00, 0x01, 0x00, 0xF7, 0x05,
        0xF0, 0x7D, 0xF7,
        0x90,  // the end byte
        0xF0, 0x7E, 0xF7, 0xFF};
    Harness h;
    const uint64_t t0 = h.clock.now;
    ASSERT_EQ(start_paced(h, list), 0);
    const auto messages = sysex_messages(h.backend.sent);
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[2], (Bytes{0xF0, 0x7D, 0xF7}));
    EXPECT_EQ(h.backend.sent[0].packets[0].stamp, t0 + 60 * ms);
    EXPECT_EQ(h.backend.sent[1].packets[0].stamp, t0 + (60 + 290 + 4 + 10) * ms);
    EXPECT_EQ(h.backend.sent[2].packets[0].stamp, t0 + (364 + 40 + 4 + 10) * ms);
    EXPECT_EQ(midi_paced_until, t0 + (418 + 40 + 1 + 10) * ms);
    EXPECT_EQ(0, std::memcmp(initial_sysex_events, list, 29));  // up to and with the end byte
}

TEST(Synth2Sysex, UnpacedListsAreStampedNow) {
    static const uint8_t list[] = {0xF0, 0x01, 0xF7, 0xF0, 0x02, 0xF7, 0x01, 0xFF};
    Harness h;
    h.add("GM", "D: GM", "D", 1);
    midi_plugin2_parameters p{};
    p.initial_sysex_events = list;
    p.mt32_delay = 1;  // ignored for a General MIDI device
    ASSERT_EQ(h.start(&p), 0);
    ASSERT_EQ(h.backend.sent.size(), 3u);  // two messages, then the reset
    for (const auto& s : h.backend.sent) EXPECT_EQ(s.packets[0].stamp, 0u);
    EXPECT_EQ(midi_paced_until, 0u);
}

TEST(Synth2Sysex, ListsWithoutAnEndInsideTheLimitAreRefused) {
    struct Case {
        const char* what;
        Bytes list;
        size_t size;  // 0 = refused
    };
    const size_t limit = MIDI_PLUGIN2_LIST_LIMIT;
    Bytes no_f7(limit, 0x01);
    no_f7[0] = 0xF0;
    Bytes end_outside(limit, 0x01);  // F7 at the last byte: the end byte would lie beyond
    end_outside[0] = 0xF0;
    end_outside[limit - 1] = 0xF7;
    Bytes pause_to_limit = end_outside;  // F7 and a pause byte that fill the limit
    pause_to_limit[limit - 2] = 0xF7;
    pause_to_limit[limit - 1] = 0x05;
    Bytes largest = end_outside;  // the end byte is the last one inside
    largest[limit - 2] = 0xF7;
    largest[limit - 1] = 0xFF;
    const Case cases[] = {
        {"no F7", no_f7, 0},
        {"end byte beyond", end_outside, 0},
        {"pause reaches the limit", pause_to_limit, 0},
        {"largest list", largest, limit},
        {"not F0", Bytes{0x90, 0xF0, 0xF7, 0xFF}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Harness h;
        // Exactly sized: a scan past the limit is caught by the address sanitizer.
        ASSERT_EQ(start_paced(h, c.list.data()), 0);
        const auto messages = sysex_messages(h.backend.sent);
        if (c.size < 2) {
            EXPECT_TRUE(messages.empty());
            EXPECT_EQ(initial_sysex_events, nullptr);
            EXPECT_EQ(midi_paced_until, 0u);
            continue;
        }
        // The largest message goes out whole, over several lists of one stamp.
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], Bytes(c.list.begin(), c.list.end() - 1));
        EXPECT_GT(h.backend.sent.size(), 2u);
        EXPECT_EQ(h.backend.sent[1].packets[0].stamp, h.backend.sent[0].packets[0].stamp);
        ASSERT_NE(initial_sysex_events, nullptr);
        EXPECT_EQ(0, std::memcmp(initial_sysex_events, c.list.data(), c.size));
    }
}

// ---------------------------------------------------------------- display

TEST(Synth2Display, TextIsCutPaddedAndCleaned) {
    struct Case {
        const char* text;
        int delay;
        const char* shown;
        int state;
    };
    const Case cases[] = {
        {"ABCDEFGHIJKLMNOPQRSTUVWXY", 0, "ABCDEFGHIJKLMNOPQRST", 5},
        {"abc", 1, "abc                 ", 4},
        {"a\tb\x7F\xE9z~", 0, "a b\x7F z~             ", 5},
        {"", 1, "                    ", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Harness h;
        h.add("MT", "D: MT", "D", 1);
        midi_plugin2_parameters p{};
        p.midi_type = 3;
        p.mt32_delay = c.delay;
        p.mt32_display_text = c.text;
        ASSERT_EQ(h.start(&p), 0);
        EXPECT_EQ(state_mt32_display, c.state);
        auto messages = sysex_messages(h.backend.sent);
        ASSERT_EQ(messages.size(), 1u);
        const Bytes& m = messages[0];
        ASSERT_EQ(m.size(), 30u);
        EXPECT_EQ(Bytes(m.begin(), m.begin() + 8), (Bytes{0xF0, 0x41, 0x10, 0x16, 0x12, 0x20, 0x00, 0x00}));
        EXPECT_EQ(std::string(m.begin() + 8, m.begin() + 28), c.shown);
        unsigned sum = 0;
        for (size_t i = 5; i < 29; i++) sum += m[i];
        EXPECT_EQ(sum & 0x7F, 0u);  // address, text and checksum add up to 0
        EXPECT_EQ(m[29], 0xF7);

        // Shown text is reset when the plug-in shuts down.
        h.backend.sent.clear();
        h.functions.shutdown_plugin();
        messages = sysex_messages(h.backend.sent);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], message(reset_display, 11));
        EXPECT_EQ(state_mt32_display, 2);
    }
}

TEST(Synth2Display, NoTextForAGeneralMidiDevice) {
    Harness h;
    h.add("GM", "D: GM", "D", 1);
    midi_plugin2_parameters p{};
    p.mt32_display_text = "HELLO";
    ASSERT_EQ(h.start(&p), 0);
    EXPECT_EQ(state_mt32_display, 0);
    EXPECT_TRUE(sysex_messages(h.backend.sent).empty());
}

// ---------------------------------------------------------------- reset

std::vector<uint32_t> expected_reset(unsigned first_controller, const Bytes& pairs) {
    std::vector<uint32_t> w;
    for (unsigned c = 0; c < 16; c++) {
        for (unsigned cc : {first_controller, 121u, 123u}) w.push_back(ump_channel_word(0xB0 | c, cc, 0));
        w.push_back(ump_channel_word(0xB0 | c, 10, 64));
        for (size_t i = 0; i + 1 < pairs.size(); i += 2) w.push_back(ump_channel_word(0xB0 | c, pairs[i], pairs[i + 1]));
    }
    w.push_back(0x20C90000);
    for (unsigned c = 0; c < 16; c++) w.push_back(ump_channel_word(0xE0 | c, 0, 64));
    return w;
}

TEST(Synth2Reset, ControllerResetPerTypeAndList) {
    static const uint8_t resets[] = {0xB0, 0x07, 0x64, 0x0B, 0x7F, 0xFF};
    static const uint8_t empty[] = {0xB0, 0xFF};
    struct Case {
        int type;
        const uint8_t* list;
        unsigned first;
        Bytes pairs;
    };
    const Case cases[] = {
        {0, resets, 120, {0x07, 0x64, 0x0B, 0x7F}},
        {2, resets, 124, {}},  // the lists are ignored for General MIDI on an MT-32
        {1, resets, 124, {0x07, 0x64, 0x0B, 0x7F}},
        {0, empty, 120, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Harness h;
        h.add("X", "D: X", "D", 1);
        midi_plugin2_parameters p{};
        p.midi_type = c.type;
        p.reset_controller_events = c.list;
        ASSERT_EQ(h.start(&p), 0);
        // After the MT-32's set-up (8 messages, each in a list of its own) when it has one.
        ASSERT_EQ(h.backend.sent.size(), c.type == 2 ? 9u : 1u);
        const auto& reset = h.backend.sent.back();
        ASSERT_EQ(reset.packets.size(), 1u);
        EXPECT_EQ(reset.packets[0].stamp, 0u);
        EXPECT_EQ(reset.packets[0].words, expected_reset(c.first, c.pairs));
        EXPECT_EQ(reset_controller_events != nullptr, !c.pairs.empty());
    }
}

TEST(Synth2Reset, LongAndUnendedResetLists) {
    // 3000 pairs: more words than one list holds; they go out in order, all
    // with the same stamp.
    Bytes big{0xB0};
    Bytes pairs;
    for (int i = 0; i < 3000; i++) pairs.insert(pairs.end(), {uint8_t(i % 100), uint8_t(i % 128)});
    big.insert(big.end(), pairs.begin(), pairs.end());
    big.push_back(0xFF);
    // No FF at a controller position inside the limit (an FF value does not end it).
    Bytes unended(1 + MIDI_PLUGIN2_LIST_LIMIT, 0x01);
    unended[0] = 0xB0;
    for (size_t i = 2; i < unended.size(); i += 2) unended[i] = 0xFF;

    Harness h;
    h.add("X", "D: X", "D", 1);
    midi_plugin2_parameters p{};
    p.reset_controller_events = big.data();
    ASSERT_EQ(h.start(&p), 0);
    EXPECT_GT(h.backend.sent.size(), 1u);
    for (const auto& s : h.backend.sent)
        for (const auto& packet : s.packets) EXPECT_EQ(packet.stamp, 0u);
    EXPECT_EQ(channel_words(h.backend.sent), expected_reset(120, pairs));
    h.functions.shutdown_plugin();

    h.backend.sent.clear();
    p.reset_controller_events = unended.data();
    ASSERT_EQ(h.start(&p), 0);
    EXPECT_EQ(reset_controller_events, nullptr);
    EXPECT_EQ(channel_words(h.backend.sent), expected_reset(120, {}));
}

// ---------------------------------------------------------------- the shared object

TEST(Synth2SharedObject, ExportsOnlyItsEntryAndPrintsNothing) {
    void* so = dlopen(SYNTH2_COREMIDI_SO, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(so, nullptr) << dlerror();
    auto entry = reinterpret_cast<initialize_midi_plugin2_type>(dlsym(so, "initialize_midi_plugin2"));
    ASSERT_NE(entry, nullptr);

    FILE* nm = popen((std::string("nm -D --defined-only ") + SYNTH2_COREMIDI_SO).c_str(), "r");
    ASSERT_NE(nm, nullptr);
    char line[512];
    std::vector<std::string> functions;
    while (std::fgets(line, sizeof line, nm)) {
        char type = 0;
        char name[400];
        if (std::sscanf(line, "%*s %c %399s", &type, name) == 2 && (type == 'T' || type == 'W'))
            functions.push_back(name);
    }
    pclose(nm);
    EXPECT_EQ(functions, std::vector<std::string>{"initialize_midi_plugin2"});

    EXPECT_EQ(entry(nullptr, nullptr), -3);
    if (access("/dev/snd/seq", F_OK) != 0) {
        // Without a sequencer the client cannot be made, silently.
        char path[] = "/tmp/synth2_stderr_XXXXXX";
        const int fd = mkstemp(path);
        ASSERT_GE(fd, 0);
        const int saved = dup(2);
        dup2(fd, 2);
        midi_plugin2_functions table{};
        const int result = entry(nullptr, &table);
        dup2(saved, 2);
        close(saved);
        EXPECT_EQ(result, -4);
        EXPECT_EQ(lseek(fd, 0, SEEK_END), 0);
        close(fd);
        unlink(path);
        EXPECT_EQ(table.halt(), -1);
    }
    dlclose(so);
}

}  // namespace

namespace {

// A short seeded run of the fuzzer of the host's data (a program of its own;
// long runs are started by hand).
TEST(Synth2Fuzz, ShortSeededRun) {
    const std::string cmd = std::string(kx_build::test_bin_dir()) + "/prog_synth2_coremidi_fuzz 2 4545 > /dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
}

}  // namespace
