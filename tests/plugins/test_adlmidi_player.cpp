// The OPL3 player of synth-adlmidi in-process: voices on a recording chip
// (pitch, stealing, levels, pan, controllers), the MIDI file sequencer, the
// GENMIDI bank, and both emulators sounding a test-built sine instrument.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "adlmidi.h"
#include "genmidi.h"
#include "midi_fixture.h"
#include "plugins/synth-adlmidi/midi_song.h"
#include "opl_player_internal.h"
#include "opl_synth.h"
#include "support/build_paths.h"

namespace {

using midi_fixture::Bytes;
using midi_fixture::Track;

// Keeps every register as last written; renders silence.
class RecordingChip : public OplChip {
public:
    // Two sets of 256 registers; the upper one, from 0x100, serves voices 9 to 17.
    uint8_t reg[0x200]{};
    int resets = 0;
    int last_key_on = -1;  // voice of the latest write that set a key-on bit
    void Reset() override {
        std::fill(std::begin(reg), std::end(reg), 0);
        resets++;
    }
    // Registers 0xB0 to 0xB8 hold the key-on bit 0x20 of nine voices per set, so 0x20 written to
    // 0x1B2 reports voice 11. Rewriting the register of a voice that already sounds, as a pitch
    // change may, counts as well; callers clear last_key_on just before the note they watch.
    void Write(uint16_t r, uint8_t v) override {
        reg[r & 0x1FF] = v;
        if ((r & 0xFF) >= 0xB0 && (r & 0xFF) <= 0xB8 && (v & 0x20))
            last_key_on = (r & 0xFF) - 0xB0 + (r & 0x100 ? 9 : 0);
    }
    void Generate(int16_t* out, int64_t frames) override {
        std::fill(out, out + 2 * frames, int16_t(0));
    }

    // Register offset of a voice: voice 11 is 0x102, to be added to 0xA0, 0xB0 or 0xC0.
    static uint16_t Base(int voice) { return uint16_t((voice >= 9 ? 0x100 : 0) + voice % 9); }
    bool KeyOn(int voice) const { return reg[0xB0 + Base(voice)] & 0x20; }
    // The F-number has ten bits, eight in 0xA0 and the top two in 0xB0. At block 4 one step is
    // 49716 / 65536, about 0.759 Hz, so 580 gives about 440 Hz.
    double Frequency(int voice) const {
        const int fnum = reg[0xA0 + Base(voice)] | (reg[0xB0 + Base(voice)] & 3) << 8;
        return fnum * Step(voice);
    }
    // Hz of one F-number step at the voice's block.
    double Step(int voice) const {
        // The block sits in bits 2 to 4; each block up doubles the step, which makes the tolerance
        // of the pitch tests coarser for high notes.
        const int block = (reg[0xB0 + Base(voice)] >> 2) & 7;
        return 49716.0 / double(1 << (20 - block));
    }
    // Attenuation in steps of 0.75 dB: 0 is loudest, 63 quietest. The carrier registers are not
    // evenly spaced, hence the table; voice 10 reads 0x144. The mask drops the two key-scaling
    // bits above the level.
    uint8_t CarrierLevel(int voice) const {
        static const uint8_t off[9] = {0, 1, 2, 8, 9, 10, 16, 17, 18};
        return reg[(voice >= 9 ? 0x100 : 0) + 0x43 + off[voice % 9]] & 0x3F;
    }
    // In rising voice order, which the two-voice test relies on to tell first from second.
    std::vector<int> Sounding() const {
        std::vector<int> v;
        for (int i = 0; i < 18; i++)
            if (KeyOn(i)) v.push_back(i);
        return v;
    }
};

// A synth wired to the recording chip and a parsed bank. Messages go in through Msg or Play, and
// tests read the outcome from the chip's registers.
struct SynthRig {
    RecordingChip chip;
    OplInstrument bank[GENMIDI_INSTRUMENTS];
    OplSynth synth;
    // The bank is parsed before it is attached. EXPECT is used because gtest's ASSERT returns from
    // the function, which a constructor does not allow.
    explicit SynthRig(const Bytes& lump = midi_fixture::SineLump()) {
        EXPECT_TRUE(Genmidi_Parse(lump.data(), lump.size(), bank));
        synth.Attach(&chip, bank);
        synth.Reset();
    }
    void Msg(uint8_t s, uint8_t a, uint8_t b = 0) { synth.ShortMessage(s, a, b); }
    // The voice that a note-on took, -1 for none.
    int Play(uint8_t status, uint8_t key, uint8_t velocity = 127) {
        // Cleared first, so that a note which sets no key-on bit gives -1. For an instrument of
        // two voices only the last one written is returned.
        chip.last_key_on = -1;
        Msg(status, key, velocity);
        return chip.last_key_on;
    }
};

// Equal temperament with key 69 at 440 Hz. Fractions are allowed: 76.5 lies halfway between keys
// 76 and 77.
double KeyHz(double key) {
    return 440.0 * std::pow(2.0, (key - 69.0) / 12.0);
}

TEST(OplVoices, PitchFollowsKeyBendNoteOffsetAndFixedDrumNotes) {
    Bytes lump = midi_fixture::SineLump();
    midi_fixture::SetInstrument(lump, 5, 0, 128, 0, 12, 0);                  // an octave up
    // Percussion entries follow the 128 melodic ones, starting at key 35, so key 36 is entry 129.
    midi_fixture::SetInstrument(lump, 128 + 36 - 35, GENMIDI_FLAG_FIXED, 128, 60, 0, 0);
    struct Case {
        const char* what;
        uint8_t channel, program, key;
        // 14 bits with 8192 as the centre. The top value 16383 reaches only 8191/8192 of the
        // range, which the expected pitches allow for.
        uint16_t bend;
        int bend_range;  // semitones set through RPN 0, or -1 for the default
        double hz;
    } cases[] = {
        {"key 69", 0, 0, 69, 8192, -1, 440.0},
        {"+2 semitones of bend", 0, 0, 69, 16383, -1, KeyHz(69 + 2.0 * 8191 / 8192)},
        {"bend down", 0, 0, 69, 0, -1, KeyHz(67)},
        {"bend range 12 by RPN 0", 0, 0, 69, 16383, 12, KeyHz(69 + 12.0 * 8191 / 8192)},
        {"note offset +12", 0, 5, 57, 8192, -1, 440.0},
        {"low key", 0, 0, 21, 8192, -1, KeyHz(21)},
        {"high key", 0, 0, 108, 8192, -1, KeyHz(108)},
        {"drum key 36 at its fixed note", 9, 0, 36, 8192, -1, KeyHz(60)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SynthRig rig(lump);
        rig.Msg(0xC0 | c.channel, c.program);
        // Controllers 101 and 100 select RPN 0, the bend range; only then does controller 6 set it
        // in semitones.
        if (c.bend_range >= 0) {
            rig.Msg(0xB0 | c.channel, 101, 0);
            rig.Msg(0xB0 | c.channel, 100, 0);
            rig.Msg(0xB0 | c.channel, 6, uint8_t(c.bend_range));
        }
        // Low seven bits first: the centre 8192 is sent as 0 and 64.
        rig.Msg(0xE0 | c.channel, c.bend & 0x7F, c.bend >> 7);
        int v = rig.Play(0x90 | c.channel, c.key);
        ASSERT_GE(v, 0);
        // The chip can't tune finer than one F-number step, so that is the allowed error.
        EXPECT_NEAR(rig.chip.Frequency(v), c.hz, rig.chip.Step(v));
        EXPECT_EQ(rig.chip.reg[0x105], 1) << "OPL3 mode";
    }
}

TEST(OplVoices, BendMovesSoundingNotesAndResetControllersBringsThemBack) {
    SynthRig rig;
    int v = rig.Play(0x93, 69);
    rig.Msg(0xE3, 0x7F, 0x7F);
    EXPECT_NEAR(rig.chip.Frequency(v), KeyHz(69 + 2.0 * 8191 / 8192), rig.chip.Step(v));
    EXPECT_TRUE(rig.chip.KeyOn(v));
    // Controller 121 puts the bend back to its centre without a new note.
    rig.Msg(0xB3, 121, 0);
    EXPECT_NEAR(rig.chip.Frequency(v), 440.0, rig.chip.Step(v));
}

TEST(OplVoices, StealingTakesFreeThenOldestReleasedThenOldestSounding) {
    SynthRig rig;
    std::vector<int> voice_of_key(128, -1);
    // Keys 40 to 57 are 18 notes, one for each voice of the chip.
    for (int k = 40; k < 58; k++) voice_of_key[k] = rig.Play(0x90, uint8_t(k));
    std::vector<int> taken(voice_of_key.begin() + 40, voice_of_key.begin() + 58);
    std::sort(taken.begin(), taken.end());
    // After sorting, entry i equals i only if each voice was taken exactly once.
    for (int i = 0; i < 18; i++) ASSERT_EQ(taken[i], i) << "18 free voices first";

    // The 19th note: the oldest sounding voice.
    int v = rig.Play(0x90, 70);
    EXPECT_EQ(v, voice_of_key[40]);
    EXPECT_NEAR(rig.chip.Frequency(v), KeyHz(70), rig.chip.Step(v));
    EXPECT_EQ(rig.chip.Sounding().size(), 18u);

    // Released voices go before sounding ones, the earliest released first.
    rig.Msg(0x80, 50, 0);
    rig.Msg(0x80, 45, 0);
    // Key 50 was released before key 45, so its voice goes first although its note started later.
    // With both used up, key 73 takes the voice of key 41, the oldest still sounding now that key
    // 40 is gone.
    EXPECT_EQ(rig.Play(0x90, 71), voice_of_key[50]);
    EXPECT_EQ(rig.Play(0x90, 72), voice_of_key[45]);
    EXPECT_EQ(rig.Play(0x90, 73), voice_of_key[41]);
}

TEST(OplVoices, DoubleVoiceInstrumentSoundsOnTwoVoicesWithFineTune) {
    Bytes lump = midi_fixture::SineLump();
    // Second voice a fifth up by its note offset plus half a semitone of fine tune.
    midi_fixture::SetInstrument(lump, 7, GENMIDI_FLAG_DOUBLE, 128 + 64, 0, 0, 7);
    SynthRig rig(lump);
    rig.Msg(0xC2, 7);
    // Msg rather than Play, which would report just one of the two voices.
    rig.Msg(0x92, 69, 100);
    std::vector<int> on = rig.chip.Sounding();
    ASSERT_EQ(on.size(), 2u);
    EXPECT_NEAR(rig.chip.Frequency(on[0]), 440.0, rig.chip.Step(on[0]));
    EXPECT_NEAR(rig.chip.Frequency(on[1]), KeyHz(76.5), rig.chip.Step(on[1]));
    rig.Msg(0x82, 69, 0);
    EXPECT_TRUE(rig.chip.Sounding().empty()) << "note-off releases both";
}

TEST(OplVoices, LevelFollowsVelocityVolumeExpressionAndMasterVolume) {
    // Each factor of 1/2 is 6 dB: 8 steps of 0.75 dB.
    struct Case {
        const char* what;
        uint8_t velocity, cc7, cc11, master;
        // Expected carrier attenuation in 0.75 dB steps. 64 of 127 is about one half, hence 8; the
        // four halves add up to 32.
        int level;
    } cases[] = {
        {"all full", 127, 127, 127, 127, 0},
        {"velocity half", 64, 127, 127, 127, 8},
        {"CC7 half", 127, 64, 127, 127, 8},
        {"CC11 half", 127, 127, 64, 127, 8},
        {"master half", 127, 127, 127, 64, 8},
        {"all half", 64, 64, 64, 64, 32},
        {"master 0", 127, 127, 127, 0, 63},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SynthRig rig;
        // Byte 6 of the master-volume message carries the value.
        const uint8_t sysex[8] = {0xF0, 0x7F, 0x7F, 0x04, 0x01, 0x00, c.master, 0xF7};
        rig.synth.SystemExclusive(sysex, 8);
        rig.Msg(0xB1, 7, c.cc7);
        rig.Msg(0xB1, 11, c.cc11);
        int v = rig.Play(0x91, 60, c.velocity);
        ASSERT_GE(v, 0);
        EXPECT_NEAR(rig.chip.CarrierLevel(v), c.level, 1);
    }
    // Changes reach a sounding note.
    SynthRig rig;
    rig.Msg(0xB1, 7, 127);
    int v = rig.Play(0x91, 60);
    // Only the volume was set, so level 0 also shows that expression and master volume start out
    // full.
    EXPECT_EQ(rig.chip.CarrierLevel(v), 0);
    rig.Msg(0xB1, 11, 32);
    // 32 of 127 is about a quarter, 12 dB or 16 steps.
    EXPECT_NEAR(rig.chip.CarrierLevel(v), 16, 1);
    EXPECT_EQ(rig.synth.master_volume(), 127);
}

TEST(OplVoices, PanSustainAndChannelModeMessages) {
    SynthRig rig;
    const struct {
        // Output bits of register 0xC0: 0x10 is the left side, 0x20 the right, 0x30 both.
        uint8_t pan, bits;
    } pans[] = {{0, 0x10}, {64, 0x30}, {127, 0x20}};
    // The note starts before the pan messages, so each of them has to reach a sounding voice.
    int v = rig.Play(0x90, 60);
    for (auto p : pans) {
        rig.Msg(0xB0, 10, p.pan);
        EXPECT_EQ(rig.chip.reg[0xC0 + RecordingChip::Base(v)] & 0x30, p.bits) << int(p.pan);
    }

    // Sustain holds a released key until the pedal lifts.
    rig.Msg(0xB0, 64, 127);
    rig.Msg(0x80, 60, 0);
    EXPECT_TRUE(rig.chip.KeyOn(v));
    rig.Msg(0xB0, 64, 0);
    EXPECT_FALSE(rig.chip.KeyOn(v));

    // All notes off keeps other channels; all sound off also mutes.
    int a = rig.Play(0x90, 62), b = rig.Play(0x91, 64);
    rig.Msg(0xB0, 123, 0);
    EXPECT_FALSE(rig.chip.KeyOn(a));
    EXPECT_TRUE(rig.chip.KeyOn(b));
    rig.Msg(0xB1, 120, 0);
    EXPECT_FALSE(rig.chip.KeyOn(b));
    // Full attenuation silences the release as well, which the key-off alone would leave to fade.
    EXPECT_EQ(rig.chip.CarrierLevel(b), 63);

    // Reset all controllers lifts the pedal too.
    rig.Msg(0xB2, 64, 127);
    int c = rig.Play(0x92, 65);
    rig.Msg(0x82, 65, 0);
    // The key is already up and held only by the pedal, so lifting the pedal must end the note.
    rig.Msg(0xB2, 121, 0);
    EXPECT_FALSE(rig.chip.KeyOn(c));
    // Drum keys outside 35 to 81 play nothing.
    EXPECT_EQ(rig.Play(0x99, 34), -1);
    EXPECT_EQ(rig.Play(0x99, 82), -1);
}

// --- sequencer ---------------------------------------------------------------

TEST(MidiSong, TempoMapPlacesEventsAtTheirExactSample) {
    // Format 1: the tempo track doubles the speed after one quarter note; the
    // notes lie in the second track.
    Track tempo;
    // The first argument is the distance in ticks from the previous event, the second the
    // microseconds per quarter note. The tempo of 0 at tick 480 must have no effect: the times
    // below still follow 250000.
    tempo.Tempo(0, 500000).Tempo(480, 250000).Tempo(0, 0).End(0);
    Track notes;
    // The distances put the events at ticks 240, 720 and 1200, with the end at 1201.
    notes.Event(240, {0x90, 60, 100}).Event(480, {0x80, 60, 0}).Event(480, {0x90, 62, 1}).End(1);
    Bytes file = midi_fixture::File(1, 480, {tempo, notes});
    MidiSong song;
    ASSERT_TRUE(Midi_ParseSong(file.data(), file.size(), 44100, &song));
    ASSERT_EQ(song.events.size(), 3u);
    EXPECT_EQ(song.events[0].sample, 11025u);  // 0.25 s
    // 0.625 s * 44100 is 27562.5: positions are cut down to whole samples, not rounded. The next
    // event, at 38587.5, is cut the same way.
    EXPECT_EQ(song.events[1].sample, 27562u);  // 0.5 s, then 240 ticks at double speed: 0.625 s
    EXPECT_EQ(song.events[2].sample, 38587u);  // 0.875 s
    EXPECT_EQ(song.end_sample, 38610u);        // one tick (1/1920 s) later
    EXPECT_EQ(song.events[2].status, 0x90);
    EXPECT_EQ(song.events[2].data2, 1);
}

TEST(MidiSong, RunningStatusSysexAndTrackOrderAtOneTick) {
    Track a, b;
    // The 0x07 is the file's length byte and is not kept: the stored message is F0 plus the seven
    // bytes after it, 8 in all, which puts 0x40 at index 6.
    a.Event(0, {0xF0, 0x07, 0x7F, 0x7F, 0x04, 0x01, 0x00, 0x40, 0xF7}).Event(10, {0x91, 60, 100});
    // No status byte here: 0x91 of the event before applies, at the same tick 10.
    a.Event(0, {61, 100}).End(0);
    b.Event(10, {0xC1, 5}).End(0);
    Bytes file = midi_fixture::File(1, 96, {a, b});
    MidiSong song;
    ASSERT_TRUE(Midi_ParseSong(file.data(), file.size(), 48000, &song));
    ASSERT_EQ(song.events.size(), 4u);
    EXPECT_EQ(song.events[0].status, 0xF0);
    EXPECT_EQ(song.events[0].length, 8u);
    EXPECT_EQ(song.sysex[song.events[0].data_offset + 6], 0x40);
    EXPECT_EQ(song.events[1].data1, 60);
    EXPECT_EQ(song.events[2].data1, 61) << "running status";
    EXPECT_EQ(song.events[3].status, 0xC1) << "a later track's event at the same tick comes after";
}

TEST(MidiSong, MalformedFilesAreRejected) {
    Track t;
    t.Event(0, {0x90, 60, 100}).End(10);
    // The cases below patch fixed places of this file: header length at 4, format at 8, division
    // at 12, track length at 18.
    const Bytes good = midi_fixture::File(0, 96, {t});
    MidiSong song;
    ASSERT_TRUE(Midi_ParseSong(good.data(), good.size(), 44100, &song));

    // Overwrites bytes in a copy and never changes its size, so `at` plus the count must stay
    // inside the file.
    auto with = [&](size_t at, std::initializer_list<uint8_t> bytes) {
        Bytes b = good;
        std::copy(bytes.begin(), bytes.end(), b.begin() + long(at));
        return b;
    };
    Track five_byte_vlq, bare_data, system_message, cut;
    // Assigning `bytes` replaces the whole track, because the number has to be written by hand:
    // five bytes, where MIDI files allow at most four.
    five_byte_vlq.Event(0, {}).bytes = {0x81, 0x80, 0x80, 0x80, 0x00, 0x90, 60, 1};
    bare_data.Event(0, {60, 100});
    system_message.Event(0, {0xF2, 0, 0});
    // A note-on without its velocity byte.
    cut.Event(0, {0x90, 60});
    struct Case {
        const char* what;
        Bytes file;
    } cases[] = {
        {"no header", with(0, {'M', 'T', 'r', 'k'})},
        {"format 2", with(8, {0, 2})},
        {"time-code division", with(12, {0xE7, 40})},
        {"division 0", with(12, {0, 0})},
        {"track past the end", with(18, {0, 0, 1, 0})},
        {"header past the end", with(4, {0, 0, 0, 200})},
        {"truncated file", Bytes(good.begin(), good.end() - 5)},
        {"event cut by its track's end", midi_fixture::File(0, 96, {cut})},
        {"five-byte number", midi_fixture::File(0, 96, {five_byte_vlq})},
        {"data byte without status", midi_fixture::File(0, 96, {bare_data})},
        {"system common message", midi_fixture::File(0, 96, {system_message})},
        {"no track", midi_fixture::File(0, 96, {})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MidiSong out;
        // A marker value: a parser that stores results before it has accepted the file would
        // overwrite it.
        out.end_sample = 12345;
        EXPECT_FALSE(Midi_ParseSong(c.file.data(), c.file.size(), 44100, &out));
        EXPECT_EQ(out.end_sample, 12345u) << "left untouched";
    }
}

// --- bank ----------------------------------------------------------------------

struct TempDir {
    std::string path;
    TempDir() {
        char tmpl[] = "/tmp/kx_adlmidi_XXXXXX";
        // mkdtemp writes the final name over the X's, so the template must be a writable array and
        // not a string literal.
        path = mkdtemp(tmpl);
    }
    ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
    // Writing the same name again replaces the file, which the loop over bad WADs uses.
    std::string Write(const char* name, const Bytes& bytes) const {
        std::string p = path + "/" + name;
        FILE* f = std::fopen(p.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        return p;
    }
};

// A WAD with one filler lump and then GENMIDI; `lump_size` and `lump_pos`
// override the directory entry.
Bytes Wad(const Bytes& lump, int64_t lump_pos = -1, int64_t lump_size = -1, uint32_t count = 2) {
    Bytes wad = {'P', 'W', 'A', 'D'};
    // WAD numbers are little-endian, unlike those of MIDI files.
    auto le = [&](uint32_t v) {
        for (int i = 0; i < 4; i++) wad.push_back(uint8_t(v >> (8 * i)));
    };
    le(count);
    // The directory follows the 12-byte header, the 4 filler bytes and the lump, which therefore
    // starts at 16. Each directory entry is a position, a size and a name padded to eight bytes.
    le(12 + 4 + uint32_t(lump.size()));
    wad.insert(wad.end(), {1, 2, 3, 4});
    wad.insert(wad.end(), lump.begin(), lump.end());
    le(12);
    le(4);
    wad.insert(wad.end(), {'F', 'I', 'L', 'L', 'E', 'R', 0, 0});
    le(uint32_t(lump_pos < 0 ? 16 : lump_pos));
    le(uint32_t(lump_size < 0 ? int64_t(lump.size()) : lump_size));
    wad.insert(wad.end(), {'G', 'E', 'N', 'M', 'I', 'D', 'I', 0});
    return wad;
}

TEST(GenmidiBank, ReadFromAWadOnlyWhenWholeAndInside) {
    TempDir dir;
    const Bytes lump = midi_fixture::SineLump();
    std::vector<uint8_t> got;
    ASSERT_TRUE(Genmidi_ReadWad(dir.Write("good.wad", Wad(lump)).c_str(), &got));
    EXPECT_EQ(got, lump);
    OplInstrument bank[GENMIDI_INSTRUMENTS];
    EXPECT_TRUE(Genmidi_Parse(got.data(), got.size(), bank));

    Bytes bad_sig = lump;
    bad_sig[1] = 'X';
    struct Case {
        const char* what;
        // Moved to 100 with its size kept, the lump would end 52 bytes past the file, which is 48
        // bytes longer than the lump. The count 0x10000000 times 16 bytes per entry is 2^32, which
        // becomes 0 in 32-bit arithmetic, so the directory check needs a wider type.
        Bytes wad;
    } cases[] = {
        {"lump past the end", Wad(lump, 100)},
        {"short lump", Wad(lump, 16, 11907)},
        {"directory past the end", Wad(lump, -1, -1, 0x10000000)},
        {"not a WAD", Bytes(20, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(Genmidi_ReadWad(dir.Write("bad.wad", c.wad).c_str(), &got));
    }
    EXPECT_FALSE(Genmidi_ReadWad((dir.path + "/missing.wad").c_str(), &got));
    EXPECT_FALSE(Genmidi_Parse(bad_sig.data(), bad_sig.size(), bank));
    // A lump one byte short is refused as a whole; no partial bank is accepted.
    EXPECT_FALSE(Genmidi_Parse(lump.data(), lump.size() - 1, bank));
}

TEST(GenmidiBank, BankZeroComesFromTheInstalledWadsAndNoOtherBankExists) {
    ADL_MIDIPlayer* p = adl_init(44100);
    ASSERT_NE(p, nullptr);
    // No lump is handed over here, so the player has to find bank 0 on the machine that runs the
    // test.
    EXPECT_EQ(adl_setBank(p, 0), 0);
    EXPECT_EQ(adl_setBank(p, 1), -1);
    EXPECT_EQ(adl_setBank(p, -1), -1);
    adl_close(p);
}

// --- rendering -------------------------------------------------------------------

// Pitch of a steady tone by autocorrelation, refined between lags.
double PitchHz(const std::vector<int16_t>& pcm, size_t from, size_t frames, int rate) {
    // Compares the left channel with itself shifted by `lag` frames. The recording must reach past
    // from + frames by the longest lag: 883 frames at 44100 Hz.
    auto corr = [&](int lag) {
        double s = 0;
        for (size_t i = from; i < from + frames; i++) s += double(pcm[2 * i]) * pcm[2 * (i + lag)];
        return s;
    };
    // Searches from 2000 Hz down to 50 Hz. The arrays hold one lag more, since each candidate is
    // compared with both neighbours.
    const int lo = rate / 2000, hi = rate / 50;
    std::vector<double> r(size_t(hi) + 2);
    double top = 0;
    for (int lag = lo; lag <= hi + 1; lag++) top = std::max(top, r[size_t(lag)] = corr(lag));
    // The period is the first peak near the highest: later ones are its multiples.
    int best = lo + 1;
    // At 440 Hz the period is about 100.2 samples, and lags near 200 and 300 match almost as well.
    // Taking the first local peak within 90% of the highest avoids reporting an octave too low.
    while (best < hi && !(r[size_t(best)] >= 0.9 * top && r[size_t(best)] >= r[size_t(best) - 1] &&
                          r[size_t(best)] >= r[size_t(best) + 1]))
        best++;
    // Fits a parabola through the peak and its neighbours. Whole lags alone would allow only 441.0
    // or 436.6 Hz around 440, too coarse for a tolerance of 0.5%.
    const double a = r[size_t(best) - 1], b = r[size_t(best)], c = r[size_t(best) + 1];
    const double shift = 0.5 * (a - c) / (a - 2 * b + c);
    return rate / (best + shift);
}

// The samples of a whole song and the return value of each call, including the last one of 0 or
// below that ended it.
struct Rendered {
    std::vector<int16_t> pcm;
    std::vector<int> results;
};

// `request` counts samples over both channels, as adl_play does. An error ends the loop like the
// end of the song, so callers look at the last result to tell them apart.
Rendered RenderAll(ADL_MIDIPlayer* p, int request) {
    Rendered r;
    std::vector<int16_t> buf(size_t(request) + 2, 0x5555);
    for (;;) {
        int got = adl_play(p, request, buf.data());
        r.results.push_back(got);
        if (got <= 0) break;
        r.pcm.insert(r.pcm.end(), buf.begin(), buf.begin() + got);
    }
    return r;
}

// The parameter is the emulator number given to adl_switchEmulator.
class Emulators : public testing::TestWithParam<int> {};

TEST_P(Emulators, SineInstrumentSoundsKey69At440HzFromItsEventAndRewindRepeats) {
    const int rate = 44100;
    ADL_MIDIPlayer* p = adl_init(rate);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(adl_switchEmulator(p, GetParam()), 0);
    Bytes lump = midi_fixture::SineLump();
    // The test's own instrument makes pitch and onset independent of the banks installed on the
    // machine.
    ASSERT_EQ(Opl_SetBankLump(p, lump.data(), lump.size()), 0);
    // Note on after 0.1 s (96 ticks of 1/960 s: sample 4410), off at 0.5 s.
    Track t;
    // With 480 ticks a quarter and the default tempo of 120, the note lasts from tick 96 to 480,
    // and the song ends there: 0.5 s or 22050 frames.
    t.Event(96, {0x90, 69, 127}).Event(384, {0x80, 69, 0}).End(0);
    Bytes file = midi_fixture::File(0, 480, {t});
    ASSERT_EQ(adl_openData(p, file.data(), (unsigned long)file.size()), 0);

    // The song's 44100 samples come as 44 calls of 1000, one of 100 and a final 0.
    Rendered first = RenderAll(p, 1001);  // odd: whole frames only
    ASSERT_EQ(first.pcm.size(), 2u * 22050);
    for (size_t i = 0; i + 1 < first.results.size() - 1; i++) EXPECT_EQ(first.results[i], 1000);
    EXPECT_EQ(first.results[first.results.size() - 2], 22050 * 2 % 1000) << "fewer at the end";
    EXPECT_EQ(first.results.back(), 0) << "then nothing";
    EXPECT_EQ(adl_play(p, 1000, nullptr), -1);

    // Finds the first frame with a nonzero left sample. A sine starts near zero, so a few silent
    // frames after 4410 are allowed.
    size_t onset = 0;
    while (onset < first.pcm.size() / 2 && first.pcm[2 * onset] == 0) onset++;
    EXPECT_GE(onset, 4410u) << "nothing before the event's sample";
    EXPECT_LE(onset, 4410u + 8) << "sound from the event's sample";
    // The window from 0.2 to 0.3 s lies inside the note, away from its attack and release.
    EXPECT_NEAR(PitchHz(first.pcm, 8820, 4410, rate), 440.0, 440.0 * 0.005);
    double left = 0, right = 0;
    for (size_t i = 8820; i < 13230; i++) {
        left += std::abs(first.pcm[2 * i]);
        right += std::abs(first.pcm[2 * i + 1]);
    }
    EXPECT_NEAR(left / right, 1.0, 0.05) << "centre pan on both sides";

    adl_positionRewind(p);
    // Another request size on purpose: the output must not depend on how it is divided into calls.
    Rendered again = RenderAll(p, 4096);
    EXPECT_EQ(again.pcm, first.pcm);

    // A file that does not parse leaves the song in place.
    Bytes broken = file;
    // Cutting the end leaves a track length that points past the data.
    broken.resize(broken.size() - 6);
    EXPECT_EQ(adl_openData(p, broken.data(), (unsigned long)broken.size()), -1);
    adl_positionRewind(p);
    // Equal samples show that the failed open replaced neither the song nor the instruments.
    EXPECT_EQ(RenderAll(p, 4096).pcm, first.pcm);
    adl_close(p);
}

INSTANTIATE_TEST_SUITE_P(Opl, Emulators, testing::Values(OPL_EMULATOR_NUKED, OPL_EMULATOR_WOODY),
                         [](const testing::TestParamInfo<int>& i) {
                             return i.param == OPL_EMULATOR_NUKED ? std::string("Nuked")
                                                                  : std::string("Woody");
                         });

TEST(OplPlayer, RejectsWhatItCannotDo) {
    EXPECT_EQ(adl_init(0), nullptr);
    ADL_MIDIPlayer* p = adl_init(49716);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(adl_switchEmulator(p, 1), -1);
    EXPECT_EQ(adl_setNumChips(p, 2), -1);
    EXPECT_EQ(adl_setLoopEnabled(p, 1), -1);
    int16_t buf[8];
    // Playing without a song is an end, not an error; the negative count below is one.
    EXPECT_EQ(adl_play(p, 8, buf), 0) << "no song";
    EXPECT_EQ(adl_play(p, -2, buf), -1);
    EXPECT_EQ(adl_openFile(p, "/nonexistent/song.mid"), -1);
    adl_close(p);
}

}  // namespace

namespace {

// Mutated MIDI files, lumps and WADs: no sanitizer finding, no broken invariant.
TEST(AdlmidiFuzz, ShortSeededRunFindsNoViolation) {
    // The fuzzer runs as a separate program, so a crash shows up as a nonzero status instead of
    // ending this test run. Only its standard output is dropped; what it prints to stderr stays
    // visible.
    const std::string cmd = std::string(kx_build::test_bin_dir()) + "/prog_adlmidi_fuzz 2 434343 > /dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
}

}  // namespace
