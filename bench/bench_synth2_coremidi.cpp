// synth2-coremidi, in this process over its loopback backend and a parked
// virtual clock (the playing thread sends nothing while the clock stands):
//
// - the parse of a 60-second song by `play` (chunks, tracks merged into the
//   timed event list), against libfluidsynth's player loading the same file
//   from memory in the same iterations (add, play, and the first 64-frame
//   block that makes the player read the file; no SoundFont, so the block
//   renders silence);
// - the event-list build: every channel message of that song put into event
//   lists as Universal MIDI Packets, one stamped packet per message, against
//   ALSA's MIDI byte encoder turning the same messages into sequencer events.
//   The outputs differ in form; both are the step from MIDI bytes to what the
//   system's MIDI interface takes.
//
// Ratios are project / peer: below 1 the plug-in is faster.
#include <alsa/asoundlib.h>
#include <benchmark/benchmark.h>
#include <fluidsynth.h>

#include <chrono>
#include <vector>

#include "event_list.h"
#include "plugins/synth2_fixture.h"
#include "tests/plugins/song_writer.h"

namespace {

constexpr uint32_t kSongSeconds = 60;

const song_fixture::Bytes& Song() {
    static const song_fixture::Bytes song = song_fixture::Test_song(kSongSeconds * song_fixture::kTicksPerSecond,
                                                                     kSongSeconds * song_fixture::kTicksPerSecond);
    return song;
}

double Seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_ParseSixtySecondSong(benchmark::State& state) {
    fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
    synth2_test::Harness h;
    h.add("GM", "D: GM", "D", 7);
    midi_plugin2_parameters p{};
    fluid_settings_t* settings = new_fluid_settings();
    fluid_settings_setstr(settings, "player.timing-source", "sample");
    fluid_synth_t* synth = new_fluid_synth(settings);
    if (h.start(&p) != 0 || !synth) {
        state.SkipWithError("plug-in or libfluidsynth not started");
        return;
    }
    float left[64], right[64];
    double own = 0, peer = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        if (h.functions.play(Song().data(), int64_t(Song().size()), 0) != 0) state.SkipWithError("play failed");
        const double t = Seconds_since(t0);
        own += t;
        state.SetIterationTime(t);

        t0 = std::chrono::steady_clock::now();
        fluid_player_t* player = new_fluid_player(synth);
        fluid_player_add_mem(player, Song().data(), Song().size());
        fluid_player_play(player);
        fluid_synth_write_float(synth, 64, left, 0, 1, right, 0, 1);
        const bool loaded = fluid_player_get_total_ticks(player) > 0;
        delete_fluid_player(player);
        peer += Seconds_since(t0);
        if (!loaded) state.SkipWithError("libfluidsynth did not load the song");
    }
    state.counters["events"] = double(midi_loaded && midi_events ? midi_events[0].words : 0);
    h.functions.halt();
    delete_fluid_synth(synth);
    delete_fluid_settings(settings);
    state.counters["ratio_to_fluidsynth"] = own / peer;
}
BENCHMARK(BM_ParseSixtySecondSong)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The channel messages of the song, in file order (track after track).
std::vector<uint32_t> Channel_messages() {
    std::vector<uint32_t> out;
    const song_fixture::Bytes& b = Song();
    size_t at = 14;
    while (at + 8 <= b.size()) {
        const size_t end = at + 8 + (size_t(b[at + 4]) << 24 | size_t(b[at + 5]) << 16 | size_t(b[at + 6]) << 8 | b[at + 7]);
        size_t i = at + 8;
        while (i < end) {
            while (b[i] & 0x80) i++;  // delta time
            i++;
            const uint8_t s = b[i];
            if (s == 0xFF) {
                i += 3 + b[i + 2];
            } else {
                const bool two = (s & 0xE0) == 0xC0;
                out.push_back(uint32_t(s) << 16 | uint32_t(b[i + 1]) << 8 | (two ? 0u : b[i + 2]));
                i += two ? 2 : 3;
            }
        }
        at = end;
    }
    return out;
}

void BM_EventListBuild(benchmark::State& state) {
    const std::vector<uint32_t> messages = Channel_messages();
    static std::vector<uint8_t> list(65536);
    static size_t flushed;
    EventListWriter writer(list.data(), list.size(), [](const uint8_t*, size_t bytes) { flushed += bytes; });
    snd_midi_event_t* encoder = nullptr;
    if (snd_midi_event_new(16, &encoder) != 0) {
        state.SkipWithError("no ALSA encoder");
        return;
    }
    snd_midi_event_no_status(encoder, 1);
    std::vector<snd_seq_event_t> events(messages.size());
    double own = 0, peer = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        uint64_t stamp = 1000;
        for (uint32_t m : messages) {
            writer.open_packet(stamp++);
            writer.add_word(ump_channel_word(m >> 16, (m >> 8) & 0xFF, m & 0xFF));
        }
        writer.finish();
        const double t = Seconds_since(t0);
        own += t;
        state.SetIterationTime(t);

        t0 = std::chrono::steady_clock::now();
        snd_midi_event_reset_encode(encoder);
        for (size_t i = 0; i < messages.size(); i++) {
            const uint8_t bytes[3] = {uint8_t(messages[i] >> 16), uint8_t(messages[i] >> 8), uint8_t(messages[i])};
            const long size = (bytes[0] & 0xE0) == 0xC0 ? 2 : 3;
            snd_seq_ev_clear(&events[i]);
            snd_midi_event_encode(encoder, bytes, size, &events[i]);
        }
        benchmark::DoNotOptimize(events.data());
        peer += Seconds_since(t0);
    }
    snd_midi_event_free(encoder);
    state.counters["messages"] = double(messages.size());
    state.counters["ratio_to_alsa_encoder"] = own / peer;
}
BENCHMARK(BM_EventListBuild)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
