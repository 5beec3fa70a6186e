// Seeded mutation fuzzer of synth2-coremidi's reader of standard MIDI files
// and of the playing thread that sends what it read.
//
//   prog_synth2_song_fuzz [SECONDS [SEED]]   (defaults: 10 seconds, seed from the clock)
//
// Each round builds a MIDI file (one or more tracks of notes, controllers,
// SysEx data of every size, tempo and other meta events, running status,
// frame-based or odd divisions), mutates its bytes, copies it into a block of
// exactly its size (so a read past it is caught in a sanitizer build) and
// hands it to `play` of a plug-in on the loopback backend, with or without
// MT-32 pacing. Every accepted list must be in playing order: ticks and
// times non-decreasing, times within the limit, well-formed packet words,
// paced SysEx messages spaced as the pacing demands; for an MT-32 playing
// General MIDI, messages on its channels 1 to 9 only and a consistent timbre slot
// table. Some rounds then let the playing thread run in virtual time with
// pauses, volume changes and loops, and check every list it sent. A violation prints the seed and round
// and exits with 1.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "event_list.h"
#include "midi_fixture.h"
#include "synth2_fixture.h"
#include "support/fuzz_crash_report.h"

using namespace synth2_test;
using midi_fixture::Track;

namespace {

const uint64_t ms = 1000000;

std::mt19937_64 g_rng;
uint64_t g_seed = 0, g_round = 0;
uint64_t g_accepted = 0, g_events = 0, g_thread_runs = 0, g_lists = 0;

uint32_t rnd(uint32_t n) { return n ? uint32_t(g_rng() % n) : 0; }
bool chance(uint32_t one_in) { return rnd(one_in) == 0; }

[[noreturn]] void violation(const char* what) {
    std::fprintf(stderr, "synth2 song fuzz: %s (seed %llu, round %llu)\n", what, (unsigned long long)g_seed,
                 (unsigned long long)g_round);
    std::exit(1);
}

void check(bool ok, const char* what) {
    if (!ok) violation(what);
}

uint32_t delta() {
    switch (rnd(8)) {
    case 0: return rnd(0x10000000);
    case 1: return rnd(2000);
    case 2:
    case 3: return rnd(100);
    default: return 0;
    }
}

void put_sysex(Track& t, uint8_t status) {
    uint32_t n = rnd(4) == 0 ? rnd(60000) : rnd(24);
    if (status == 0xF7 && chance(4)) n = 0;
    t.bytes.push_back(status);
    midi_fixture::PutVlq(t.bytes, n);
    for (uint32_t i = 0; i < n; i++) t.bytes.push_back(uint8_t(rnd(0x80)));
    if (n > 0 && !chance(4)) t.bytes.back() = 0xF7;
}

Track make_track() {
    Track t;
    uint8_t running = 0;
    for (uint32_t n = rnd(rnd(8) == 0 ? 400 : 40); n > 0; n--) {
        midi_fixture::PutVlq(t.bytes, delta());
        switch (rnd(10)) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 4: {
            static const uint8_t kinds[] = {0x80, 0x90, 0x90, 0xA0, 0xB0, 0xB0, 0xC0, 0xD0, 0xE0};
            const uint8_t status = uint8_t(kinds[rnd(sizeof kinds)] | rnd(16));
            if (status != running || chance(3)) t.bytes.push_back(status);
            running = status;
            const uint8_t d1 = (status & 0xF0) == 0xB0 && chance(2) ? 7 : uint8_t(rnd(128));
            t.bytes.push_back(d1);
            if ((status & 0xE0) != 0xC0) t.bytes.push_back(uint8_t(rnd(128)));
            break;
        }
        case 5: put_sysex(t, chance(3) ? 0xF7 : 0xF0); running = 0; break;
        case 6: {
            static const uint32_t tempos[] = {0, 1, 500000, 250000, 0xFFFFFF, 7};
            const uint32_t tempo = chance(2) ? tempos[rnd(6)] : rnd(0x1000000);
            t.bytes.insert(t.bytes.end(), {0xFF, 0x51, uint8_t(chance(6) ? rnd(5) : 3), uint8_t(tempo >> 16),
                                           uint8_t(tempo >> 8), uint8_t(tempo)});
            running = 0;
            break;
        }
        case 7: {
            const uint32_t n = rnd(20);
            t.bytes.insert(t.bytes.end(), {0xFF, uint8_t(rnd(0x80))});
            midi_fixture::PutVlq(t.bytes, n);
            for (uint32_t i = 0; i < n; i++) t.bytes.push_back(uint8_t(rnd(256)));
            running = 0;
            break;
        }
        default: t.bytes.push_back(uint8_t(rnd(256))); break;  // any byte as status or data
        }
    }
    if (!chance(4)) t.End(delta());
    return t;
}

uint16_t division() {
    switch (rnd(6)) {
    case 0: return uint16_t(0x8000 | rnd(0x8000));      // frame-based, valid or not
    case 1: return uint16_t(rnd(4));                     // 0 to 3
    case 2: return uint16_t(rnd(0x8000));
    default: return uint16_t(96 * (1 + rnd(10)));
    }
}

std::vector<uint8_t> make_file() {
    std::vector<Track> tracks;
    const int format = chance(8) ? int(rnd(3)) : int(rnd(2));
    const unsigned n = format == 0 ? (chance(8) ? 2 : 1) : 1 + rnd(4);
    for (unsigned i = 0; i < n; i++) tracks.push_back(make_track());
    std::vector<uint8_t> f = midi_fixture::File(format, division(), tracks);
    for (unsigned m = chance(3) ? 0 : rnd(6); m > 0 && !f.empty(); m--) {
        const size_t at = rnd(uint32_t(f.size()));
        switch (rnd(6)) {
        case 0: f[at] = uint8_t(rnd(256)); break;
        case 1: f[at] ^= uint8_t(1u << rnd(8)); break;
        case 2: f.insert(f.begin() + long(at), uint8_t(rnd(256))); break;
        case 3: f.erase(f.begin() + long(at), f.begin() + long(std::min(f.size(), at + 1 + rnd(8)))); break;
        case 4: f.resize(at + 1); break;
        default:
            if (f.size() > 22) f[18 + rnd(4)] = uint8_t(rnd(256));  // the first chunk's length
            break;
        }
    }
    return f;
}

// Checks the installed list; needs the thread parked.
void check_list(bool paced) {
    const uint32_t count = midi_events[0].words;
    check(count >= 1, "accepted song without events");
    uint64_t busy = 0;
    for (uint32_t i = 1; i <= count; i++) {
        const MidiEvent& e = midi_events[i];
        check(e.time <= SONG_TIME_LIMIT, "time beyond the limit");
        if (i > 1) {
            check(e.time >= midi_events[i - 1].time, "times out of order");
            check(e.tick >= midi_events[i - 1].tick, "ticks out of order");
        }
        if (e.words == 0 || e.words == 1) {
            check(e.packets == nullptr, "packets on a channel event or marker");
            if (e.words == 1) check(e.message >> 28 == 2, "channel word type");
            continue;
        }
        check(e.packets != nullptr && e.words % 2 == 0 && e.words <= 16378, "SysEx words");
        for (uint32_t w = 0; w < e.words; w += 2) check(e.packets[w] >> 28 == 3, "SysEx packet type");
        if (paced && e.time < SONG_TIME_LIMIT && e.tick < UINT32_MAX) {
            check(e.time >= busy, "paced SysEx too early");
            busy = e.time + ((uint64_t(e.words) * 10000 + 31249) / 31250 + 50) * ms;
        }
    }
    if (paced && busy != 0 && busy < SONG_TIME_LIMIT && midi_events[count].tick < UINT32_MAX)
        check(midi_events[count].time >= busy, "song ends before its paced SysEx data went in");
}

// With an MT-32 for General MIDI: every channel message goes to one of its
// channels 1 to 9, and the slot table and its index agree.
void check_mt32() {
    for (uint32_t i = 1; i <= midi_events[0].words; i++) {
        const MidiEvent& e = midi_events[i];
        if (e.words != 1) continue;
        const unsigned channel = (e.message >> 16) & 0x0F;
        check(channel >= 1 && channel <= 9, "MT-32 message off its channels");
        check((e.message & 0x8080) == 0, "MT-32 data byte of 80 or above");
    }
    for (unsigned index = 0; index < 256; index++) {
        const int8_t slot = mt32_timbre_index[index];
        check(slot >= -1 && slot < MT32_SLOTS, "timbre index out of the slots");
        if (slot < 0) continue;
        const Mt32Slot& s = mt32_timb_data[slot];
        check((s.loaded & 0x80) && unsigned(s.owner_kind == 0 ? s.owner_number : 128 + s.owner_number) == index,
              "slot owner differs from the index");
        check(mt32_timbre(index, nullptr) != nullptr, "slot for a program without a timbre");
    }
    for (unsigned index = 0; index < 256; index++)
        if (mt32_song_timbre_index[index] >= 0)
            check(mt32_song_timbre_index[index] == mt32_timbre_index[index], "song timbre not in its slot");
}

void check_sent(const LoopbackBackend& b) {
    for (const auto& list : b.sent) {
        check(list.raw.size() <= size_t(MIDI_BUF_BYTES), "list beyond the buffer");
        uint32_t packets;
        std::memcpy(&packets, list.raw.data() + 4, 4);
        check(packets == list.packets.size() && packets > 0, "packet count");
        size_t bytes = MIDI_EVENT_LIST_HEADER;
        for (const auto& p : list.packets) bytes += MIDI_EVENT_PACKET_HEADER + 4 * p.words.size();
        check(bytes == list.raw.size(), "list size");
        g_lists++;
    }
    for (const auto& row : channel_notes)
        for (int32_t n : row) check(n >= 0, "negative note count");
}

// Lets the thread play the song for a while, with the host's calls between.
void run_thread(Harness& h) {
    g_thread_runs++;
    const uint64_t base = midi_base_time;
    for (unsigned step = rnd(8); step > 0; step--) {
        h.clock.run_for(rnd(400) * ms);
        switch (rnd(6)) {
        case 0: check(h.functions.pause_0() == 0 || !midi_loaded, "pause"); break;
        case 1: check(h.functions.resume() == 0 || !midi_loaded, "resume"); break;
        case 2: h.functions.set_volume(rnd(200)); break;
        case 3: h.functions.set_loop_count(int(rnd(4)) - 1); break;
        default: break;
        }
    }
    check(midi_base_time >= base, "song start moved back");
    check_sent(h.backend);
}

void session() {
    Harness h;
    h.add("GM", "D: GM", "D", 7);
    midi_plugin2_parameters p{};
    p.midi_type = int32_t(rnd(3));
    p.mt32_delay = int32_t(rnd(2));
    if (h.start(&p) != 0) violation("start failed");
    const bool paced = p.midi_type != 0 && p.mt32_delay != 0;
    for (unsigned n = 0; n < 16; n++, g_round++) {
        const std::vector<uint8_t> f = make_file();
        const size_t size = f.empty() ? 1 : f.size();
        std::unique_ptr<uint8_t[]> exact(new uint8_t[size]);
        if (!f.empty()) std::memcpy(exact.get(), f.data(), f.size());
        h.backend.sent.clear();
        const int r = h.functions.play(exact.get(), int64_t(f.empty() ? 1 : f.size()), int(rnd(4)) - 1);
        check(r == 0 || r == -4, "play result");
        check((r == 0) == (midi_loaded != 0), "loaded after play");
        if (r != 0) continue;
        g_accepted++;
        g_events += midi_events[0].words;
        check_list(paced);
        if (p.midi_type == 2) check_mt32();
        if (chance(6)) run_thread(h);
        if (chance(4)) check(h.functions.halt() == 0 && !midi_loaded, "halt");
    }
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10;
    g_seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10)
                      : uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
    fuzz_report_crashes("synth2_song", &g_seed, &g_round);
    g_rng.seed(g_seed);
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < seconds) session();
    std::printf("synth2 song fuzz: seed %llu, %llu rounds in %.0f s, %llu songs accepted with %llu events, "
                "%llu thread runs sending %llu lists, no findings\n",
                (unsigned long long)g_seed, (unsigned long long)g_round, seconds, (unsigned long long)g_accepted,
                (unsigned long long)g_events, (unsigned long long)g_thread_runs, (unsigned long long)g_lists);
    return 0;
}
