// Seeded mutation fuzzer of synth2-coremidi's readers of host data: the
// destination name, the SysEx list, the controller-reset list and the display
// text, and of the ALSA conversion of the event lists the plug-in makes.
//
//   prog_synth2_coremidi_fuzz [SECONDS [SEED]]   (defaults: 10 seconds, seed from the clock)
//
// Each round starts the plug-in on the loopback backend with a virtual clock,
// as any of the device types (an MT-32 for General MIDI gets its set-up),
// with mutated parameters and a random set of destinations, and checks what
// it chose, kept and sent against an independent reading of the same data:
// the destination, the copies of both lists, every SysEx message (also as
// the ALSA backend joins it), the pacing stamps and the controller reset.
// Lists are allocated exactly up to their end byte (or to the 64 KB limit),
// so a read past them is caught in a sanitizer build. A violation prints the
// seed and round and exits with 1.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "backend_alsa.h"
#include "event_list.h"
#include "synth2_fixture.h"
#include "support/fuzz_crash_report.h"

using namespace synth2_test;

namespace {

std::mt19937_64 g_rng;
uint64_t g_seed = 0, g_round = 0;
uint64_t g_started = 0, g_sent_messages = 0, g_refused_lists = 0;

uint32_t rnd(uint32_t n) { return n ? uint32_t(g_rng() % n) : 0; }

[[noreturn]] void violation(const char* what) {
    std::fprintf(stderr, "synth2 fuzz: %s (seed %llu, round %llu)\n", what, (unsigned long long)g_seed,
                 (unsigned long long)g_round);
    std::exit(1);
}

void check(bool ok, const char* what) {
    if (!ok) violation(what);
}

// ---- independent readings of the host's data ----

struct RefMessage {
    size_t start, length;
    unsigned pause;
};

// Size of the list (0 = no end inside `limit`, 1 = no message) and its messages.
size_t ref_list(const uint8_t* b, size_t limit, std::vector<RefMessage>* out) {
    out->clear();
    if (b[0] != 0xF0) return 1;
    size_t i = 0;
    while (true) {
        if (i >= limit) return 0;
        if (b[i] != 0xF0) return i + 1;
        size_t j = i + 1;
        while (j < limit && b[j] != 0xF7) j++;
        if (j >= limit) return 0;
        RefMessage m{i, j - i + 1, 0};
        i = j + 1;
        if (i < limit && b[i] <= 0x7F) {
            m.pause = b[i++];
            if (i < limit && b[i] <= 0x7F) m.pause += 128u * (b[i++] % 8);
        }
        out->push_back(m);
    }
}

// Offset of the FF among the controller bytes (after B0), or -1.
long ref_reset_end(const uint8_t* pairs, size_t limit) {
    for (size_t i = 0; i < limit; i += 2)
        if (pairs[i] == 0xFF) return long(i);
    return -1;
}

// The three rhythm set-up messages of midi_type 2, taken once from a plain
// start (test_synth2_mt32 checks them byte for byte).
std::vector<Bytes> g_rhythm_setup;

void capture_rhythm_setup() {
    Harness h;
    h.add("MT", "D: MT", "D", 1);
    midi_plugin2_parameters p{};
    p.midi_type = 2;
    if (h.start(&p) != 0) violation("reference start failed");
    const auto messages = sysex_messages(h.backend.sent);
    if (messages.size() != 8) violation("reference set-up");
    g_rhythm_setup.assign(messages.begin() + 5, messages.end());
}

// The set-up list of midi_type 2: the display reset, the display text when
// one is shown, the fixed messages with their pauses, the rhythm set-up.
Bytes mt32_setup(const uint8_t* display) {
    Bytes b = {0xF0, 0x41, 0x10, 0x16, 0x12, 0x20, 0x01, 0x00, 0x00, 0x5F, 0xF7};
    if (display) b.insert(b.end(), display, display + 30);
    b.insert(b.end(), {0xF0, 0x41, 0x10, 0x16, 0x12, 0x7F, 0x00, 0x00, 0x01, 0x00, 0xF7, 0x22, 0x02,
                       0xF0, 0x41, 0x10, 0x16, 0x12, 0x10, 0x00, 0x0D, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0x36, 0xF7,
                       0xF0, 0x41, 0x10, 0x16, 0x12, 0x10, 0x00, 0x04, 3, 4, 3, 4, 3, 4, 3, 4, 4, 0x4C, 0xF7, 0x11, 0x01,
                       0xF0, 0x41, 0x10, 0x16, 0x12, 0x10, 0x00, 0x01, 0x01, 0x04, 0x04, 0x66, 0xF7, 0x1E});
    for (const Bytes& r : g_rhythm_setup) b.insert(b.end(), r.begin(), r.end());
    b.push_back(0xFF);
    return b;
}

// ---- inputs ----

Bytes random_list() {
    Bytes b;
    const unsigned messages = 1 + rnd(4);
    for (unsigned k = 0; k < messages; k++) {
        b.push_back(0xF0);
        const unsigned n = rnd(8) == 0 ? rnd(3000) : rnd(40);
        for (unsigned i = 0; i < n; i++) b.push_back(uint8_t(rnd(0x80)));
        b.push_back(0xF7);
        const unsigned pause = rnd(3);
        for (unsigned i = 0; i < pause; i++) b.push_back(uint8_t(rnd(0x80)));
    }
    b.push_back(rnd(4) ? 0xFF : uint8_t(rnd(256)));
    return b;
}

void mutate(Bytes& b) {
    for (unsigned s = rnd(4); s > 0; s--) {
        switch (rnd(7)) {
        case 0:
            if (!b.empty()) b[rnd(uint32_t(b.size()))] ^= uint8_t(1u << rnd(8));
            break;
        case 1:
            if (!b.empty()) b[rnd(uint32_t(b.size()))] = rnd(2) ? 0xF7 : 0xF0;
            break;
        case 2:
            if (!b.empty()) b.resize(rnd(uint32_t(b.size())) + 1);
            break;
        case 3:
            for (unsigned k = rnd(16); k > 0; k--) b.insert(b.begin() + rnd(uint32_t(b.size()) + 1), uint8_t(g_rng()));
            break;
        case 4:  // a message near the limit
            if (rnd(8) == 0) {
                Bytes big(MIDI_PLUGIN2_LIST_LIMIT - 8 + rnd(16), 0x11);
                big[0] = 0xF0;
                big[big.size() - 1 - rnd(4)] = 0xF7;
                b = big;
            }
            break;
        default:
            if (!b.empty()) b[rnd(uint32_t(b.size()))] = uint8_t(rnd(0x80));
            break;
        }
    }
    if (b.empty()) b.push_back(0xF0);
}

// The list as the host would hand it over: ending at its end byte, or at the
// limit when it has none inside (padded with bytes that cannot end it).
Bytes as_handed_over(Bytes b, bool sysex) {
    if (b.size() < MIDI_PLUGIN2_LIST_LIMIT) b.resize(MIDI_PLUGIN2_LIST_LIMIT, sysex ? 0x11 : 0x01);
    b.resize(MIDI_PLUGIN2_LIST_LIMIT);
    std::vector<RefMessage> m;
    if (sysex) {
        const size_t size = ref_list(b.data(), b.size(), &m);
        if (size) b.resize(size);
    } else if (b[0] == 0xB0) {
        const long end = ref_reset_end(b.data() + 1, b.size() - 1);
        if (end >= 0) b.resize(size_t(end) + 2);
    } else {
        b.resize(1);
    }
    return b;
}

std::string random_text(unsigned max) {
    std::string s;
    for (unsigned n = rnd(max + 1); n > 0; n--) {
        char c = char(rnd(4) ? 'A' + rnd(26) : rnd(256));
        if (c) s.push_back(c);
    }
    return s;
}

// ---- one round ----

void fuzz_alsa(const Bytes& raw) {
    Bytes b = raw;
    mutate(b);
    AlsaSysexJoin join;
    std::vector<AlsaEvent> events;
    alsa_convert_event_list(b.data(), b.size(), 1000, 1, &join, &events);
    for (const AlsaEvent& e : events)
        if (e.ev.type == SND_SEQ_EVENT_SYSEX)
            check(e.sysex.size() >= 2 && e.sysex.front() == 0xF0 && e.sysex.back() == 0xF7 &&
                      e.ev.data.ext.len == e.sysex.size(),
                  "joined SysEx malformed");
}

void round() {
    Harness h;
    // Destinations with names from a small pool, so that names meet.
    static const char* pool[] = {"A", "B", "Dev", "Dev: A", "12345", "Synth", "\xC3\xA9t\xC3\xA9"};
    struct Obj {
        MidiObjectRef ref;
        LoopbackBackend::Object o;
    };
    std::vector<Obj> objects;
    std::vector<MidiObjectRef> order;  // destinations in index order, 0 = empty index
    for (unsigned n = rnd(5); n > 0; n--) {
        if (rnd(8) == 0) {
            h.backend.add_empty_index();
            order.push_back(0);
        }
        LoopbackBackend::Object o;
        o.name = pool[rnd(7)];
        o.display_name = pool[rnd(7)];
        o.device_name = pool[rnd(7)];
        o.has_device = rnd(4) != 0;
        o.unique_id = rnd(3) ? int32_t(rnd(3) ? 12345 + rnd(3) : g_rng()) : -int32_t(rnd(100));
        o.type = rnd(5) ? MIDI_OBJECT_DESTINATION : MIDI_OBJECT_SOURCE;
        const MidiObjectRef ref = h.backend.add(o);
        objects.push_back({ref, o});
        if (o.type == MIDI_OBJECT_DESTINATION) order.push_back(ref);
    }

    std::string device;
    const char* device_ptr = nullptr;
    switch (rnd(5)) {
    case 0: break;
    case 1: device = pool[rnd(7)]; device_ptr = device.c_str(); break;
    case 2: device = std::to_string(int64_t(12345 + rnd(3)) - (rnd(4) ? 0 : int64_t(1) << 31)); device_ptr = device.c_str(); break;
    case 3: device = random_text(12); device_ptr = device.c_str(); break;
    default: device = std::to_string(12345 + rnd(3)) + (rnd(2) ? "x" : ""); device_ptr = device.c_str(); break;
    }

    const bool pass = rnd(20) != 0;  // the host may pass no parameters
    if (!pass) device_ptr = nullptr;

    // Expected destination.
    MidiObjectRef expect = 0;
    if (!order.empty()) {
        if (!device_ptr || !*device_ptr) {
            expect = order[0];
        } else {
            bool utf8_ok = true;
            {
                // The loopback names are valid; only the text can be invalid.
                const unsigned char* s = reinterpret_cast<const unsigned char*>(device_ptr);
                for (size_t i = 0; s[i]; i++) {
                    unsigned c = s[i], extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 9;
                    if (extra == 9) { utf8_ok = false; break; }
                    unsigned cp = extra == 0 ? c : extra == 1 ? c & 0x1F : extra == 2 ? c & 0x0F : c & 0x07;
                    for (unsigned k = 0; k < extra; k++) {
                        if ((s[i + 1] & 0xC0) != 0x80) { utf8_ok = false; break; }
                        cp = cp << 6 | (s[++i] & 0x3F);
                    }
                    if (!utf8_ok) break;
                    const unsigned mins[] = {0, 0x80, 0x800, 0x10000};
                    if (cp < mins[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) { utf8_ok = false; break; }
                }
            }
            if (utf8_ok) {
                for (MidiObjectRef ref : order) {
                    if (!ref) continue;
                    const auto& o = h.backend.object(ref);
                    if (o.name == device || o.display_name == device || (o.has_device && o.device_name == device)) {
                        expect = ref;
                        break;
                    }
                }
                if (!expect) {
                    char* end = nullptr;
                    const long long v = std::strtoll(device_ptr, &end, 10);
                    const bool digits = device_ptr[device_ptr[0] == '-'] >= '0' && device_ptr[device_ptr[0] == '-'] <= '9';
                    if (digits && *end == 0 && v >= INT32_MIN && v <= INT32_MAX)
                        for (const Obj& o : objects)
                            if (o.o.unique_id == v) {
                                if (o.o.type == MIDI_OBJECT_DESTINATION) expect = o.ref;
                                break;
                            }
                }
            }
        }
    }

    Bytes sysex = random_list();
    mutate(sysex);
    sysex = as_handed_over(sysex, true);
    Bytes resets{0xB0};
    for (unsigned n = rnd(6); n > 0; n--) resets.insert(resets.end(), {uint8_t(rnd(128)), uint8_t(rnd(128))});
    resets.push_back(0xFF);
    mutate(resets);
    resets = as_handed_over(resets, false);
    const std::string text = random_text(30);

    midi_plugin2_parameters p{};
    p.midi_device = device_ptr;
    p.midi_type = int32_t(rnd(4));
    p.mt32_delay = int32_t(rnd(2));
    p.mt32_display_text = rnd(3) ? text.c_str() : nullptr;
    p.initial_sysex_events = rnd(6) ? sysex.data() : nullptr;
    p.reset_controller_events = rnd(4) ? resets.data() : nullptr;
    const int type = pass ? p.midi_type : 0;
    const bool delay = type != 0 && p.mt32_delay != 0;
    const uint64_t t0 = h.clock.now;

    const int result = h.start(pass ? &p : nullptr);
    if (expect == 0) {
        check(result == -5, "entry without a destination did not give -5");
        check(h.backend.clients_open == 0 && h.backend.ports_open == 0, "failed entry left something open");
        return;
    }
    check(result == 0, "entry failed where a destination exists");
    check(!h.backend.sent.empty() && h.backend.sent.back().destination == expect, "wrong destination");
    g_started++;

    // Expected messages, in order, with the stamps of paced ones.
    std::vector<Bytes> expected;
    std::vector<uint64_t> deadlines;
    uint64_t deadline = t0 + 60000000u;
    auto add_expected = [&](const uint8_t* list) {
        std::vector<RefMessage> m;
        ref_list(list, MIDI_PLUGIN2_LIST_LIMIT, &m);
        for (const RefMessage& r : m) {
            expected.emplace_back(list + r.start, list + r.start + r.length);
            deadlines.push_back(deadline);
            deadline += uint64_t(std::max(r.pause, 40u) + (r.length * 10000 + 31249) / 31250 + 10) * 1000000u;
        }
        deadline += 60000000u;
    };
    Bytes display;
    if (type == 2) {
        display = mt32_setup(p.mt32_display_text ? sysex_mt32_display : nullptr);
        add_expected(display.data());
    }
    if (type != 0 && type != 2 && p.mt32_display_text) {
        display.assign(sysex_mt32_display, sysex_mt32_display + 31);
        add_expected(display.data());
    }
    std::vector<RefMessage> list_messages;
    const size_t list_size = ref_list(sysex.data(), sysex.size(), &list_messages);
    const bool list_used = pass && type != 2 && p.initial_sysex_events && sysex[0] == 0xF0;
    if (list_used && list_size >= 2) add_expected(sysex.data());
    if (list_used && list_size == 0) g_refused_lists++;

    // The kept copies.
    if (list_used && list_size >= 2)
        check(initial_sysex_events && std::memcmp(initial_sysex_events, sysex.data(), list_size) == 0,
              "kept SysEx list differs");
    else
        check(initial_sysex_events == nullptr, "SysEx list kept that should not be");
    const long reset_end = resets[0] == 0xB0 ? ref_reset_end(resets.data() + 1, resets.size() - 1) : -1;
    const bool reset_used = pass && type != 2 && p.reset_controller_events && reset_end > 0;
    if (reset_used)
        check(reset_controller_events && std::memcmp(reset_controller_events, resets.data() + 1, size_t(reset_end) + 1) == 0,
              "kept reset list differs");
    else
        check(reset_controller_events == nullptr, "reset list kept that should not be");

    // Every SysEx message, as sent and as the ALSA backend joins it.
    const auto messages = sysex_messages(h.backend.sent);
    check(messages == expected, "SysEx messages differ");
    AlsaSysexJoin join;
    std::vector<AlsaEvent> events;
    for (const auto& s : h.backend.sent) alsa_convert_event_list(s.raw.data(), s.raw.size(), t0, 1, &join, &events);
    std::vector<Bytes> joined;
    for (const AlsaEvent& e : events)
        if (e.ev.type == SND_SEQ_EVENT_SYSEX) joined.push_back(e.sysex);
    check(joined == expected, "joined SysEx messages differ");
    g_sent_messages += messages.size();

    // Stamps: paced messages at their deadlines, the reset behind the last one.
    const bool paced = delay && !deadlines.empty();
    if (paced) check(midi_paced_until + 60000000u == deadline, "paced deadline");
    size_t k = 0;
    for (const auto& s : h.backend.sent)
        for (const auto& packet : s.packets) {
            const bool is_sysex = !packet.words.empty() && packet.words[0] >> 28 == 3;
            if (is_sysex && (packet.words[0] >> 20 & 0xF) <= 1) {
                check(k < deadlines.size(), "more SysEx packets than messages");
                check(packet.stamp == (delay ? deadlines[k] : 0), "SysEx stamp");
                k++;
            } else if (!is_sysex) {
                check(packet.stamp == (paced ? midi_paced_until : 0), "reset stamp");
            }
        }

    // The controller reset.
    std::vector<uint32_t> reset;
    for (unsigned c = 0; c < 16; c++) {
        reset.push_back(ump_channel_word(0xB0 | c, midi_type == 0 ? 120 : 124, 0));
        reset.push_back(ump_channel_word(0xB0 | c, 121, 0));
        reset.push_back(ump_channel_word(0xB0 | c, 123, 0));
        reset.push_back(ump_channel_word(0xB0 | c, 10, 64));
        if (reset_used)
            for (long i = 0; i < reset_end; i += 2)
                reset.push_back(ump_channel_word(0xB0 | c, resets[1 + i], resets[2 + i]));
    }
    reset.push_back(ump_channel_word(0xC9, 0, 0));
    for (unsigned c = 0; c < 16; c++) reset.push_back(ump_channel_word(0xE0 | c, 0, 64));
    check(channel_words(h.backend.sent) == reset, "controller reset differs");

    for (const auto& s : h.backend.sent) fuzz_alsa(s.raw);

    // Notifications, slots and shutdown.
    for (unsigned n = rnd(4); n > 0 && !objects.empty(); n--) {
        const MidiObjectRef ref = objects[rnd(uint32_t(objects.size()))].ref;
        switch (rnd(3)) {
        case 0: h.backend.notify_added(ref); break;
        case 1: h.backend.notify_removed(ref); break;
        default: h.backend.notify_unique_id_changed(ref); break;
        }
    }
    check(h.functions.set_volume(unsigned(g_rng())) == 0 && midi_new_volume <= 127, "set_volume");
    check(h.functions.halt() == 0, "halt");
    const uint64_t paced_until = midi_paced_until;
    h.functions.shutdown_plugin();
    check(h.backend.clients_open == 0 && h.backend.ports_open == 0, "shutdown left something open");
    check(h.backend.port_closed_at >= paced_until, "port closed before paced data went out");
    check(initial_sysex_events == nullptr && reset_controller_events == nullptr, "copies not freed");
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10;
    g_seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10)
                      : uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
    fuzz_report_crashes("synth2_coremidi", &g_seed, &g_round);
    g_rng.seed(g_seed);
    capture_rhythm_setup();
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < seconds) {
        g_round++;
        round();
    }
    std::printf("synth2 fuzz: seed %llu, %llu rounds in %.0f s, %llu started, %llu SysEx messages, "
                "%llu lists refused, no findings\n",
                (unsigned long long)g_seed, (unsigned long long)g_round, seconds, (unsigned long long)g_started,
                (unsigned long long)g_sent_messages, (unsigned long long)g_refused_lists);
    return 0;
}
