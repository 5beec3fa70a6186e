// Seeded mutation fuzzer of the OPL3 player's readers: MIDI files (parsed,
// then played on either emulator), GENMIDI lumps (loaded as the bank, then
// played) and WAD files (searched for the lump). Best run in a sanitizer build.
//
//   prog_adlmidi_fuzz [SECONDS [SEED]]     (defaults: 10 seconds, seed from the clock)
//
// Checks beyond the sanitizers: a parsed song's events are in order with
// their system exclusive bytes inside the song; adl_play returns whole
// frames, never more than asked, and 0 once it returned less; a lump read
// from a WAD has the lump's size. A violation prints the seed and round,
// keeps the input as /tmp/adlmidi_fuzz_failure.bin and exits with 1.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "adlmidi.h"
#include "genmidi.h"
#include "midi_fixture.h"
#include "plugins/synth-adlmidi/midi_song.h"
#include "opl_player_internal.h"
#include "support/fuzz_crash_report.h"

namespace {

using midi_fixture::Bytes;
using midi_fixture::Track;

// Every random choice comes from g_rng, so a run with the same seed repeats the same rounds as
// long as the tested code gives the same answers. The time limit only decides how many rounds
// there are.
uint64_t g_seed = 0, g_round = 0;
std::mt19937_64 g_rng;
// The bytes under test in the current round. Each round must fill it before calling the tested
// code, because violation() saves what it finds here.
Bytes g_input;
std::string g_dir;

// Gives 0 to n - 1, and 0 for n = 0, where the modulo would divide by zero. That 0 is no valid
// index into an empty buffer, so callers check the size first.
uint32_t rnd(uint32_t n) {
    return n ? uint32_t(g_rng() % n) : 0;
}

[[noreturn]] void violation(const char* what) {
    std::fprintf(stderr, "adlmidi fuzz: %s (seed %llu, round %llu)\n", what,
                 (unsigned long long)g_seed, (unsigned long long)g_round);
    FILE* f = std::fopen("/tmp/adlmidi_fuzz_failure.bin", "wb");
    if (f) {
        std::fwrite(g_input.data(), 1, g_input.size(), f);
        std::fclose(f);
    }
    std::exit(1);
}

std::vector<Bytes> SeedSongs() {
    std::vector<Bytes> songs;
    Track a;
    // The last message has no status byte: running status makes {64, 90} another note-on of
    // channel 0.
    a.Tempo(0, 400000).Event(0, {0xC0, 3}).Event(0, {0x90, 60, 100}).Event(10, {64, 90});
    a.Event(0, {0xF0, 0x07, 0x7F, 0x7F, 0x04, 0x01, 0x00, 0x50, 0xF7});
    // Controllers 101 and 100 select the pitch bend range, and 6 and 38 then set it to 12
    // semitones and 50 cents. The bend that follows depends on this order.
    a.Event(5, {0xB0, 101, 0}).Event(0, {100, 0}).Event(0, {6, 12}).Event(0, {38, 50});
    // The pedal goes down before the note-off of key 60, so the release has to wait for the
    // pedal-up 4 ticks later.
    a.Event(7, {0xE0, 0x00, 0x7F}).Event(3, {0xB0, 64, 127}).Event(2, {0x80, 60, 0});
    a.Event(4, {0xB0, 64, 0}).Event(0, {0xB0, 10, 0}).Event(1, {0xB0, 120, 0}).Event(0, {121, 0});
    a.Event(2, {0x99, 36, 127}).Event(3, {42, 100}).Event(20, {0x89, 36, 0}).End(10);
    songs.push_back(midi_fixture::File(0, 96, {a}));
    Track tempo, notes, drums;
    // The last tempo is 0 microseconds per quarter, an edge case for the conversion of ticks to
    // samples.
    tempo.Tempo(0, 500000).Tempo(48, 300000).Tempo(48, 0).End(0);
    for (int k = 0; k < 24; k++) notes.Event(2, {uint8_t(0x90 | (k % 3)), uint8_t(40 + k), 100});
    notes.Event(10, {0xB0, 123, 0}).Event(0, {0xB1, 7, 30}).Event(0, {0xB2, 11, 10}).End(5);
    // The F7 event is the escape form of a standard MIDI file: a length of 2, then two raw bytes.
    drums.Event(0, {0x99, 35, 100}).Event(4, {81, 100}).Event(0, {0xF7, 0x02, 0x01, 0x02}).End(0);
    songs.push_back(midi_fixture::File(1, 48, {tempo, notes, drums}));
    return songs;
}

Bytes DoubleVoiceLump() {
    Bytes lump = midi_fixture::SineLump();
    // Every third instrument varies, with odd and even numbers getting different flags. Instrument
    // 3 gets flags 5, fine tune 3, fixed note 3 and the offsets 3 - 12 = -9 and 7 - 3 = 4. The
    // modulo 128 keeps the fixed note a valid MIDI key.
    for (int i = 0; i < 175; i += 3)
        midi_fixture::SetInstrument(lump, i, uint16_t(i % 2 ? 5 : 4), uint8_t(i), uint8_t(i % 128),
                                    int16_t(i % 25 - 12), int16_t(7 - i % 15));
    return lump;
}

// Layout: a 12-byte header, the lump, then a directory of two 16-byte entries. A lump of 11908
// bytes puts the directory at 11920. The empty MAP01 entry comes first, so a search has to get
// past an entry that does not match.
Bytes WadOf(const Bytes& lump) {
    Bytes wad = {'I', 'W', 'A', 'D'};
    auto le = [&](uint32_t v) {
        for (int i = 0; i < 4; i++) wad.push_back(uint8_t(v >> (8 * i)));
    };
    le(2);
    le(uint32_t(12 + lump.size()));
    wad.insert(wad.end(), lump.begin(), lump.end());
    le(12);
    le(0);
    wad.insert(wad.end(), {'M', 'A', 'P', '0', '1', 0, 0, 0});
    le(12);
    le(uint32_t(lump.size()));
    wad.insert(wad.end(), {'G', 'E', 'N', 'M', 'I', 'D', 'I', 0});
    return wad;
}

void Mutate(Bytes& b) {
    // Values at the borders of the MIDI format: 7F and 80 divide data from status bytes and last
    // from continued length bytes, F0, F7 and FF start system exclusive and meta events, and 2F
    // and 51 are the end-of-track and tempo types.
    static const uint8_t interesting[] = {0x00, 0x01, 0x7F, 0x80, 0x81, 0xF0, 0xF7, 0xFF, 0x2F, 0x51};
    int n = rnd(2) ? 1 : 1 + int(rnd(8));
    for (int i = 0; i < n; i++) {
        // Read again for each mutation, since the one before may have changed the size, even to 0.
        const size_t size = b.size();
        switch (rnd(8)) {
        case 0:
            if (size) b[rnd(uint32_t(size))] ^= uint8_t(1u << rnd(8));
            break;
        case 1:
            if (size) b[rnd(uint32_t(size))] = interesting[rnd(sizeof(interesting))];
            break;
        case 2:
            if (size) b[rnd(uint32_t(size))] = uint8_t(rnd(256));
            break;
        case 3:
            if (size) b.resize(rnd(uint32_t(size)));
            break;
        case 4: {  // insert bytes
            // The position may equal the size, which appends. This is the one mutation that also
            // works on an empty buffer.
            size_t at = rnd(uint32_t(size + 1)), len = 1 + rnd(16);
            Bytes ins(len);
            for (auto& x : ins) x = uint8_t(rnd(256));
            b.insert(b.begin() + long(at), ins.begin(), ins.end());
            break;
        }
        case 5:
            if (size > 1) {
                // The length is capped by what follows the position: with 10 bytes and position 7,
                // at most 3 are erased.
                size_t at = rnd(uint32_t(size)), len = 1 + rnd(uint32_t(std::min<size_t>(16, size - at)));
                b.erase(b.begin() + long(at), b.begin() + long(at + len));
            }
            break;
        case 6:  // a big 32-bit number (a length, a count, an offset)
            if (size >= 4) {
                size_t at = rnd(uint32_t(size - 3));
                // Half of the values lie within 63 of the 32-bit maximum, where adding an offset
                // to a length can wrap. The others are below 1 MiB.
                uint32_t v = rnd(2) ? 0xFFFFFFFFu - rnd(64) : rnd(1u << 20);
                for (int k = 0; k < 4; k++) b[at + k] = uint8_t(v >> (8 * (rnd(2) ? k : 3 - k)));
            }
            break;
        default:  // copy a range elsewhere
            if (size > 8) {
                size_t from = rnd(uint32_t(size)), len = 1 + rnd(uint32_t(std::min<size_t>(32, size - from)));
                // The range is copied out first, because a vector must not be given iterators into
                // itself to insert.
                Bytes piece(b.begin() + long(from), b.begin() + long(from + len));
                size_t at = rnd(uint32_t(size));
                b.insert(b.begin() + long(at), piece.begin(), piece.end());
            }
            break;
        }
    }
}

uint64_t g_played_frames = 0;

// Plays at most `limit` frames in requests of random sizes.
void Play(ADL_MIDIPlayer* p, int64_t limit) {
    // Requests go up to 4096 values, so the spare 8 leave room for the markers behind the largest
    // one.
    std::vector<int16_t> buf(4096 + 8);
    bool ended = false;
    while (limit > 0) {
        int ask = int(rnd(4097));
        buf[size_t(ask)] = 0x3C3C;
        buf[size_t(ask) + 1] = 0x3C3C;
        int got = adl_play(p, ask, buf.data());
        // Counts are 16-bit values, two to a stereo frame, so a whole number of frames is even.
        if (got < 0 || got > ask || got % 2) violation("adl_play count");
        if (buf[size_t(ask) + 1] != 0x3C3C) violation("adl_play wrote past the request");
        if (ended && got != 0) violation("adl_play after the end");
        // An odd request cannot be filled completely: for 101 values, 100 is a full answer and 98
        // means the song has ended.
        if (got < ask - 1) ended = true;
        // The extra 1 makes the loop finish even when each call returns 0 after the song's end.
        limit -= got / 2 + 1;
        g_played_frames += uint64_t(got / 2);
        if (rnd(64) == 0) {
            adl_positionRewind(p);
            // After a rewind the song sounds again, so data is allowed once more.
            ended = false;
        }
    }
}

void CheckSong(const MidiSong& s) {
    for (size_t i = 0; i < s.events.size(); i++) {
        const MidiEvent& e = s.events[i];
        // Events at the same sample are allowed; only a step back is a violation.
        if (i && e.sample < s.events[i - 1].sample) violation("events out of order");
        if (e.sample > s.end_sample) violation("event after the song's end");
        // The sum is made in 64 bits, so a huge offset cannot wrap round to a small number and
        // pass.
        if (e.status == 0xF0 && (uint64_t(e.data_offset) + e.length > s.sysex.size() || e.length == 0))
            violation("system exclusive outside the song");
        // Apart from system exclusive, only channel messages (80 to EF) may remain in a parsed
        // song; meta events may not appear as events.
        if (e.status != 0xF0 && (e.status < 0x80 || e.status >= 0xF0)) violation("bad status");
    }
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10;
    g_seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10)
                      : uint64_t(std::chrono::system_clock::now().time_since_epoch().count());
    fuzz_report_crashes("adlmidi", &g_seed, &g_round);
    g_rng.seed(g_seed);
    // A writable array, because mkdtemp replaces the X characters in place.
    char tmpl[] = "/tmp/kx_adlmidi_fuzz_XXXXXX";
    if (!mkdtemp(tmpl)) return 2;
    g_dir = tmpl;
    const std::string wad_path = g_dir + "/fuzz.wad";

    const std::vector<Bytes> songs = SeedSongs();
    const Bytes lumps[2] = {midi_fixture::SineLump(), DoubleVoiceLump()};
    const int rates[] = {11025, 44100, 49716};
    ADL_MIDIPlayer* players[3];
    // The players live through all rounds and keep state from earlier ones, so a failure may need
    // the whole run from its seed and not just the saved input.
    for (int i = 0; i < 3; i++) {
        players[i] = adl_init(rates[i]);
        if (!players[i] || Opl_SetBankLump(players[i], lumps[1].data(), lumps[1].size()) != 0)
            return 2;
    }
    uint64_t accepted[3] = {0, 0, 0};
    const auto start = std::chrono::steady_clock::now();
    // The clock is read only between rounds, and g_round is raised after each one, so at the end
    // it is the number of completed rounds.
    for (;; g_round++) {
        if (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >= seconds)
            break;
        ADL_MIDIPlayer* p = players[rnd(3)];
        if (rnd(8) == 0 && adl_switchEmulator(p, rnd(2) ? 0 : 2) != 0) violation("emulator switch");
        // Of ten rounds, on average six mutate a song, three a bank lump and one a WAD.
        const uint32_t kind = rnd(10);
        if (kind < 6) {  // a MIDI file
            g_input = songs[rnd(uint32_t(songs.size()))];
            Mutate(g_input);
            MidiSong song;
            // Parsed directly first, since CheckSong needs the event list, then opened by the
            // player below. A refusal is a valid result for a mutated song.
            if (Midi_ParseSong(g_input.data(), g_input.size(), uint32_t(rates[rnd(3)]), &song)) {
                CheckSong(song);
                accepted[0]++;
            }
            if (adl_openData(p, g_input.data(), (unsigned long)g_input.size()) == 0) Play(p, 3000);
        } else if (kind < 9) {  // a bank lump
            g_input = lumps[rnd(2)];
            Mutate(g_input);
            if (rnd(2)) {  // keep the size so that the instruments themselves vary
                // Resizing cuts or pads with zeros, which also guarantees room for the 8 signature
                // bytes written next.
                g_input.resize(GENMIDI_LUMP_SIZE);
                std::memcpy(g_input.data(), "#OPL_II#", 8);
            }
            if (Opl_SetBankLump(p, g_input.data(), g_input.size()) == 0) {
                accepted[1]++;
                const Bytes& s = songs[rnd(uint32_t(songs.size()))];
                // This song is not mutated, so it must open whatever the accepted bank contains.
                if (adl_openData(p, s.data(), (unsigned long)s.size()) != 0) violation("seed song");
                Play(p, 3000);
            }
        } else {  // a WAD
            g_input = WadOf(lumps[rnd(2)]);
            Mutate(g_input);
            FILE* f = std::fopen(wad_path.c_str(), "wb");
            if (!f) return 2;
            std::fwrite(g_input.data(), 1, g_input.size(), f);
            std::fclose(f);
            std::vector<uint8_t> lump;
            if (Genmidi_ReadWad(wad_path.c_str(), &lump)) {
                // The directory's size field may have been mutated, yet an accepted lump must
                // still have exactly this size.
                if (lump.size() != GENMIDI_LUMP_SIZE) violation("lump size");
                accepted[2]++;
            }
        }
    }
    for (ADL_MIDIPlayer* p : players) adl_close(p);
    // The file goes first, because rmdir removes only an empty directory. Without any WAD round
    // there is no file, and the failed removal does not matter.
    std::remove(wad_path.c_str());
    rmdir(g_dir.c_str());
    // Reached only when no check failed, since violation() ends the process.
    std::printf("adlmidi fuzz: seed %llu, %llu rounds in %.0f s, accepted %llu songs, %llu lumps, "
                "%llu WADs, %llu frames played, no findings\n",
                (unsigned long long)g_seed, (unsigned long long)g_round, seconds,
                (unsigned long long)accepted[0], (unsigned long long)accepted[1],
                (unsigned long long)accepted[2], (unsigned long long)g_played_frames);
    return 0;
}
