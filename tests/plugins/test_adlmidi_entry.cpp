// The entry and song functions of synth-adlmidi over a recording stand-in of
// its OPL3 player: argument checks, the resampling decision, the emulator
// choice, the master-volume message and how a player failure ends a song.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "adlmidi.h"
#include "midi_plugin.h"

// --- the stand-in player: records calls, renders a counter ramp -------------

struct ADL_MIDIPlayer {
    long rate;
};

namespace {

struct Record {
    std::string version = "1.0.0";
    std::vector<std::string> calls;
    std::vector<std::vector<uint8_t>> sysex;
    long init_rate = 0;
    int emulator = -1;
    int fail_open = 0;
    // The whole length, not a remainder: adl_play subtracts `played` from it.
    int64_t frames_left = 1 << 30;  // song length in frames
    // Compared once at the start of a call, so a call that crosses the mark still succeeds. With
    // 5000 and calls of 1000 frames, five succeed and the sixth fails.
    int64_t fail_after = -1;        // adl_play fails once this many frames were played
    int64_t played = 0;
    // Counts as the player gets them: 16-bit samples over both channels, so twice the frames.
    std::vector<int> play_counts;
    ADL_MIDIPlayer player{0};
    bool open = false;
};
Record rec;

}  // namespace

// The pointer goes into rec.version and lasts until that string changes; tests set the version
// before Start.
const char* adl_linkedLibraryVersion() { return rec.version.c_str(); }
// Each call returns the same address, so a restart can't be told by the pointer; tests count the
// "close" entries instead.
ADL_MIDIPlayer* adl_init(long rate) {
    rec.calls.push_back("init");
    rec.init_rate = rate;
    rec.player.rate = rate;
    rec.open = true;
    return &rec.player;
}
void adl_close(ADL_MIDIPlayer*) {
    rec.calls.push_back("close");
    rec.open = false;
}
int adl_setNumChips(ADL_MIDIPlayer*, int n) { return n == 1 ? 0 : -1; }
int adl_setVolumeRangeModel(ADL_MIDIPlayer*, int) { return 0; }
int adl_switchEmulator(ADL_MIDIPlayer*, int e) {
    rec.emulator = e;
    return 0;
}
// Refusing other banks lets a test make the start fail after the player already exists.
int adl_setBank(ADL_MIDIPlayer*, int bank) { return bank == 0 ? 0 : -1; }
void adl_reset(ADL_MIDIPlayer*) { rec.calls.push_back("reset"); }
int adl_setLoopEnabled(ADL_MIDIPlayer*, int) { return 0; }
// Copies the bytes, since the sender's buffer need not outlive the call.
int adl_rt_systemExclusive(ADL_MIDIPlayer*, const uint8_t* m, size_t n) {
    rec.sysex.emplace_back(m, m + n);
    return 0;
}
// Neither open function looks at its input, so "x" with length 1 counts as a song.
int adl_openFile(ADL_MIDIPlayer*, const char*) { return rec.fail_open ? -1 : 0; }
int adl_openData(ADL_MIDIPlayer*, const void*, unsigned long) { return rec.fail_open ? -1 : 0; }
void adl_positionRewind(ADL_MIDIPlayer*) {
    rec.calls.push_back("rewind");
    rec.played = 0;
}
// Fills interleaved stereo with a ramp that continues from call to call, the same value on both
// sides. A count of 2000 gives 1000 frames; with frames_left 3000 the fourth such call returns 0.
int adl_play(ADL_MIDIPlayer*, int count, short* out) {
    rec.play_counts.push_back(count);
    if (rec.fail_after >= 0 && rec.played >= rec.fail_after) return -1;
    int64_t frames = std::min<int64_t>(count / 2, rec.frames_left - rec.played);
    for (int64_t i = 0; i < frames; i++) out[2 * i] = out[2 * i + 1] = short((rec.played + i) % 1000);
    rec.played += frames;
    return int(frames * 2);
}

namespace {

// Zeroing first leaves the fields not set here at 0 or null, so a test depends only on the four
// values it passes.
midi_plugin_parameters Params(int rate, int quality, int emulator = 0, int bank = 0) {
    midi_plugin_parameters p;
    std::memset(&p, 0, sizeof(p));
    p.sampling_rate = rate;
    p.resampling_quality = quality;
    p.opl3_emulator = emulator;
    p.opl3_bank = bank;
    return p;
}

// Gives each test a fresh record and an empty function table. TearDown reaches the plug-in only
// through `fn`, so a test that empties `fn` must have shut the plug-in down itself; otherwise the
// check on `open` fails.
class AdlEntry : public testing::Test {
protected:
    midi_plugin_functions fn{};
    void SetUp() override { rec = Record(); }
    void TearDown() override {
        if (fn.shutdown_plugin) fn.shutdown_plugin();
        EXPECT_FALSE(rec.open) << "the player is released";
    }
    // Passes the rate through the parameters, with 0 as the rate argument, and returns the result
    // unchecked so that tests can expect failures too.
    int Start(int rate, int quality, int emulator = 0, int bank = 0) {
        midi_plugin_parameters p = Params(rate, quality, emulator, bank);
        return initialize_midi_plugin(0, &p, &fn);
    }
};

TEST_F(AdlEntry, SongCallsWithoutAPlayer) {
    // The value a successful open returns here, so the calls below fail for want of a player and
    // not because of a null song.
    const midi_song song = reinterpret_cast<midi_song>(1);
    int16_t buf[4];
    midi_plugin_functions f{};
    ASSERT_EQ(Start(44100, 0), 0);
    // Copied before `fn` is emptied: the calls below need the pointers, while TearDown must not
    // shut down again.
    f = fn;
    fn.shutdown_plugin();
    fn = {};
    EXPECT_EQ(f.get_data(song, buf, 16), MIDI_PLUGIN_NOT_STARTED);
    EXPECT_EQ(f.rewind_midi(song), MIDI_PLUGIN_NULL_TABLE);
    EXPECT_EQ(f.close_midi(song), MIDI_PLUGIN_NULL_TABLE);
    EXPECT_EQ(f.open_buffer("x", 1), nullptr);
    EXPECT_EQ(f.set_master_volume(10), 0);
}

// Rates from 11000 up to 2097151 (2^21 - 1) are accepted, both ends included.
TEST_F(AdlEntry, RateRangeAndArgumentOrder) {
    const struct {
        int rate;
        int result;
    } cases[] = {{10999, -2}, {11000, 0}, {2097151, 0}, {2097152, -2}, {-5, -2}, {0, -2}};
    for (auto c : cases) {
        SCOPED_TRACE(c.rate);
        // Emptied so that the later check on get_data can't see pointers of the previous case.
        fn = {};
        midi_plugin_parameters p = Params(c.rate, 0);
        EXPECT_EQ(initialize_midi_plugin(0, &p, &fn), c.result) << "rate from the parameters";
        // Without parameters the rate argument counts. This second start comes with no shutdown
        // before it, so the first player has to be closed exactly once.
        EXPECT_EQ(initialize_midi_plugin(c.rate, nullptr, &fn), c.result) << "rate argument";
        EXPECT_EQ(fn.get_data != nullptr, c.result == 0);
        if (c.result == 0) {
            EXPECT_EQ(rec.init_rate, c.rate);
            EXPECT_EQ(std::count(rec.calls.begin(), rec.calls.end(), "close"), 1)
                << "a second start released the first player";
            fn.shutdown_plugin();
            // The shutdown closes a player too; dropping that entry lets the next case count from
            // zero.
            rec.calls.clear();
        }
    }
    // With both the rate and the table wrong, the rate is reported: it is checked first.
    EXPECT_EQ(initialize_midi_plugin(10999, nullptr, nullptr), MIDI_PLUGIN_BAD_RATE);
    EXPECT_EQ(initialize_midi_plugin(44100, nullptr, nullptr), MIDI_PLUGIN_NULL_TABLE);
    fn = {};
}

// Unlike a bad rate, which leaves the table empty, this failure comes after the table was filled.
// The player must be closed again, and get_data must answer as not started.
TEST_F(AdlEntry, BankOtherThanZeroFailsWithTheTableFilled) {
    EXPECT_EQ(Start(44100, 1, 0, 1), MIDI_PLUGIN_LIBRARY_FAILED);
    EXPECT_NE(fn.set_master_volume, nullptr);
    EXPECT_NE(fn.shutdown_plugin, nullptr);
    EXPECT_FALSE(rec.open);
    int16_t buf[4];
    EXPECT_EQ(fn.get_data(reinterpret_cast<midi_song>(1), buf, 16), MIDI_PLUGIN_NOT_STARTED);
}

TEST_F(AdlEntry, ResamplingDecisionAndEmulatorChoice) {
    const struct {
        const char* what;
        int rate, quality;
        const char* version;
        // The rate adl_init should receive. It is 49716 only when quality is above 0, the output
        // rate differs, and the version text does not name a library that resamples itself.
        long library_rate;
    } cases[] = {
        {"quality 1", 44100, 1, "1.0.0", 49716},
        {"quality 0", 44100, 0, "1.0.0", 44100},
        {"negative quality", 96000, -3, "1.0.0", 96000},
        {"the chip's rate", 49716, 1, "1.0.0", 49716},
        {"a library that resamples itself", 44100, 1, "1.5.1 (HQ)", 44100},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.what);
        rec = Record();
        rec.version = c.version;
        ASSERT_EQ(Start(c.rate, c.quality), 0);
        EXPECT_EQ(rec.init_rate, c.library_rate);
        // Without resampling a request goes to the player as it is.
        std::vector<int16_t> buf(2000);
        ASSERT_EQ(fn.open_buffer("song", 4), reinterpret_cast<midi_song>(1));
        // 4000 bytes are 1000 stereo frames of 16 bits, which the player sees as a count of 2000
        // samples.
        EXPECT_EQ(fn.get_data(reinterpret_cast<midi_song>(1), buf.data(), 4000), 4000);
        if (c.library_rate == c.rate)
            EXPECT_EQ(rec.play_counts.front(), 2000);
        else
            EXPECT_LE(rec.play_counts.front(), 2048) << "through the 1024-frame staging buffer";
        fn.shutdown_plugin();
    }
    // Parameter 0 selects emulator 2; both nonzero values tried, even the negative one, select 0.
    const struct {
        int param, emulator;
    } emulators[] = {{0, 2}, {1, 0}, {-1, 0}};
    for (auto e : emulators) {
        rec = Record();
        ASSERT_EQ(Start(44100, 0, e.param), 0);
        EXPECT_EQ(rec.emulator, e.emulator) << e.param;
        fn.shutdown_plugin();
    }
}

TEST_F(AdlEntry, MasterVolumeMessageAndItsRepeatOnOpen) {
    ASSERT_EQ(Start(44100, 0), 0);
    // Drops whatever the start sent, so that the next message is the one under test.
    rec.sysex.clear();
    EXPECT_EQ(fn.set_master_volume(200), 0);
    // The MIDI universal master-volume message: the low seven bits stay 0 and the volume, limited
    // to 127, is byte 6.
    const std::vector<uint8_t> full = {0xF0, 0x7F, 0x7F, 0x04, 0x01, 0x00, 0x7F, 0xF7};
    ASSERT_EQ(rec.sysex.size(), 1u);
    EXPECT_EQ(rec.sysex[0], full);
    EXPECT_EQ(fn.set_master_volume(0xFFFFFFFFu), 0);
    EXPECT_EQ(rec.sysex.back(), full) << "a negative int counts as above 127";

    fn.set_master_volume(40);
    rec.sysex.clear();
    ASSERT_NE(fn.open_file("/some/song.mid"), nullptr);
    ASSERT_EQ(rec.sysex.size(), 1u);
    EXPECT_EQ(rec.sysex[0][6], 40) << "an open re-sends the last master volume";

    rec.fail_open = 1;
    rec.sysex.clear();
    EXPECT_EQ(fn.open_file("/some/song.mid"), nullptr);
    EXPECT_EQ(fn.open_buffer("x", 1), nullptr);
    // A failed open must not send the volume again.
    EXPECT_TRUE(rec.sysex.empty());
    EXPECT_EQ(fn.open_file(nullptr), nullptr);
    EXPECT_EQ(fn.open_buffer(nullptr, 10), nullptr);
    EXPECT_EQ(fn.open_buffer("x", 0), nullptr);
}

TEST_F(AdlEntry, GetDataChecksAndSongEnd) {
    for (int quality : {0, 1}) {
        SCOPED_TRACE(quality);
        rec = Record();
        // Set before the start, so the whole song is 3000 frames at the player's rate.
        rec.frames_left = 3000;
        ASSERT_EQ(Start(44100, quality), 0);
        midi_song song = fn.open_buffer("x", 1);
        ASSERT_NE(song, nullptr);
        std::vector<int16_t> buf(4096, 0x1234);
        EXPECT_EQ(fn.get_data(nullptr, buf.data(), 16), MIDI_PLUGIN_BAD_RATE);
        EXPECT_EQ(fn.get_data(song, nullptr, 16), MIDI_PLUGIN_NULL_TABLE);
        EXPECT_EQ(fn.get_data(song, buf.data(), -1), MIDI_PLUGIN_NOT_FOUND);
        // Less than one 4-byte frame gives 0 without asking the player, as the empty play_counts
        // shows below.
        for (int small = 0; small < 4; small++) EXPECT_EQ(fn.get_data(song, buf.data(), small), 0);
        EXPECT_EQ(buf[0], 0x1234) << "nothing written";
        EXPECT_EQ(rec.play_counts.size(), 0u);

        int64_t total = 0, got;
        while ((got = fn.get_data(song, buf.data(), 4000)) == 4000) total += got;
        EXPECT_GE(got, 0);
        EXPECT_LT(got, 4000);
        EXPECT_EQ(got % 4, 0);
        total += got;
        EXPECT_EQ(fn.get_data(song, buf.data(), 4000), 0) << "after the end";
        // 3000 frames at the player's rate, in output frames.
        const double expect = quality ? 3000.0 * 44100 / 49716 : 3000.0;
        // With resampling, 3000 * 44100 / 49716 is about 2661 output frames; the 40 frames of
        // tolerance leave room for the resampler's edges.
        EXPECT_NEAR(total / 4.0, expect, 40);

        EXPECT_EQ(fn.rewind_midi(song), 0);
        EXPECT_EQ(fn.get_data(song, buf.data(), 4000), 4000) << "from the start again";
        EXPECT_EQ(fn.rewind_midi(nullptr), MIDI_PLUGIN_BAD_RATE);
        EXPECT_EQ(fn.close_midi(nullptr), MIDI_PLUGIN_BAD_RATE);
        EXPECT_EQ(fn.close_midi(song), 0);
        // Closing a song resets the player but keeps it; only the shutdown releases it.
        EXPECT_EQ(rec.calls.back(), "reset");
        fn.shutdown_plugin();
    }
}

TEST_F(AdlEntry, APlayerFailureEndsTheSongWithWhatWasProduced) {
    for (int quality : {0, 1}) {
        SCOPED_TRACE(quality);
        rec = Record();
        // At quality 0, five requests of 1000 frames succeed and the sixth meets the failure, so
        // the loop ends with 0 after 20000 bytes. With resampling the failure can fall inside a
        // request, which then comes back short but in whole frames.
        rec.fail_after = 5000;
        ASSERT_EQ(Start(44100, quality), 0);
        midi_song song = fn.open_buffer("x", 1);
        std::vector<int16_t> buf(2 * 8000);
        int64_t total = 0, got;
        while ((got = fn.get_data(song, buf.data(), 4000)) == 4000) total += got;
        EXPECT_GE(got, 0) << "never a negative count";
        EXPECT_EQ(got % 4, 0);
        EXPECT_GT(total + got, 0);
        EXPECT_EQ(fn.get_data(song, buf.data(), 4000), 0);
        fn.shutdown_plugin();
    }
}

}  // namespace
