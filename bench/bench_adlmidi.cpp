// The OPL3 player of synth-adlmidi on a busy song at the chip's own rate
// (49716 Hz), per emulator: its real-time factor, and the ratio of its time
// to that of its bare emulator core rendering as many samples in the same
// run (the cost of the sequencer and the voices on top of the chip).
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "adlmidi.h"
#include "opl_chip.h"
#include "tests/plugins/midi_fixture.h"

namespace {

using midi_fixture::Track;

// 8 s at 120 beats a minute: four channels of chords and runs that keep all
// 18 voices busy, drums on every eighth note, bends and volume swells.
midi_fixture::Bytes BusySong() {
    Track t;
    t.Event(0, {0xC0, 0}).Event(0, {0xC1, 48}).Event(0, {0xC2, 33}).Event(0, {0xC3, 80});
    for (int step = 0; step < 128; step++) {  // sixteenth notes, 48 ticks each
        const uint8_t root = uint8_t(48 + (step / 16) % 5 * 2);
        for (int ch = 0; ch < 4; ch++) {
            const uint8_t key = uint8_t(root + ch * 7 + step % 4);
            t.Event(0, {uint8_t(0x90 | ch), key, uint8_t(80 + ch * 10)});
            t.Event(0, {uint8_t(0x90 | ch), uint8_t(key + 4), 90});
        }
        if (step % 2 == 0) t.Event(0, {0x99, uint8_t(step % 4 ? 42 : 36), 110});
        t.Event(12, {0xE1, 0, uint8_t(64 + step % 8)});
        t.Event(12, {0xB2, 11, uint8_t(60 + step % 60)});
        for (int ch = 0; ch < 4; ch++) {
            const uint8_t key = uint8_t(root + ch * 7 + step % 4);
            t.Event(ch == 0 ? 24 : 0, {uint8_t(0x80 | ch), key, 0});
        }
    }
    t.End(0);
    return midi_fixture::File(0, 192, {t});
}

// A chip with every voice keyed on a held tone, as loaded as the player's.
void KeyAllVoices(OplChip* chip) {
    chip->Write(0x105, 1);
    for (int v = 0; v < 18; v++) {
        static const uint8_t off[9] = {0, 1, 2, 8, 9, 10, 16, 17, 18};
        const uint16_t set = v >= 9 ? 0x100 : 0, op = uint16_t(set + off[v % 9]);
        for (int k = 0; k < 2; k++) {
            chip->Write(uint16_t(op + 0x20 + 3 * k), 0x21);
            chip->Write(uint16_t(op + 0x40 + 3 * k), 0x10);
            chip->Write(uint16_t(op + 0x60 + 3 * k), 0xF2);
            chip->Write(uint16_t(op + 0x80 + 3 * k), 0x24);
        }
        chip->Write(uint16_t(set + 0xC0 + v % 9), 0x36);
        chip->Write(uint16_t(set + 0xA0 + v % 9), uint8_t(100 + 20 * v));
        chip->Write(uint16_t(set + 0xB0 + v % 9), 0x31);
    }
}

void BM_PlayerAgainstBareCore(benchmark::State& state) {
    const int emulator = int(state.range(0));
    const int rate = OPL_NATIVE_RATE;
    ADL_MIDIPlayer* player = adl_init(rate);
    if (player == nullptr || adl_switchEmulator(player, emulator) != 0 || adl_setBank(player, 0) != 0) {
        state.SkipWithError("no player or no bank (package freedoom)");
        adl_close(player);
        return;
    }
    const midi_fixture::Bytes song = BusySong();
    adl_openData(player, song.data(), (unsigned long)song.size());
    std::unique_ptr<OplChip> core = Opl_CreateChip(emulator, rate);
    KeyAllVoices(core.get());

    const int frames = rate;  // one second a round
    std::vector<int16_t> buf(size_t(2 * frames));
    double player_s = 0, core_s = 0, audio_s = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        int got = adl_play(player, 2 * frames, buf.data());
        if (got < 2 * frames) {  // the song ended: start again
            adl_positionRewind(player);
            got += adl_play(player, 2 * frames - got, buf.data() + got);
        }
        auto t1 = std::chrono::steady_clock::now();
        core->Generate(buf.data(), frames);
        auto t2 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(buf.data());
        player_s += std::chrono::duration<double>(t1 - t0).count();
        core_s += std::chrono::duration<double>(t2 - t1).count();
        audio_s += double(frames) / rate;
    }
    state.counters["player_rtf"] = audio_s / player_s;
    state.counters["core_rtf"] = audio_s / core_s;
    state.counters["player_to_core"] = player_s / core_s;
    state.SetLabel(emulator == OPL_EMULATOR_NUKED ? "precise (Nuked)" : "fast (Woody)");
    adl_close(player);
}
BENCHMARK(BM_PlayerAgainstBareCore)->Arg(OPL_EMULATOR_NUKED)->Arg(OPL_EMULATOR_WOODY)
    ->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
