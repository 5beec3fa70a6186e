// The MIDI plug-in hosts over stand-in plug-ins (fake_midi_plugin*.cpp, built
// under the fixed file names into a folder of their own), and the first kind
// over the real synth-wildmidi through SDL's disk audio driver.
//
// The music hook is driven by the test itself (the device's own hook is taken
// off after start-up), and only once the feeder has both buffers of a slot
// filled or the song has ended, so the captures do not depend on timing.
#include <SDL.h>
#include <SDL_mixer.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "audio_fixture.h"
#include "platform/ail_sequence.h"
#include "platform/ail_sequence_record.h"
#include "platform/audio.h"
#include "platform/midi_host.h"
#include "platform/midi_slot.h"
#include "support/build_paths.h"
#include "xmi_fixture.h"

namespace {

using audio_fixture::GameBytes;
using xmi_fixture::Bytes;

const std::string kFakes = kx_build::test_plugin_dir();

// An XMIDI file of one sequence: a few notes over about a second.
Bytes song() {
    xmi_fixture::Events e;
    e.program(0, 0).controller(0, 7, 127);
    for (int i = 0; i < 8; i++) e.note(0, 60 + 2 * i, 110, 14).wait(15);
    e.end();
    return xmi_fixture::xmidi({e.bytes});
}

template <class F>
F fake_symbol(const std::string& file, const char* name) {
    void* h = dlopen((kFakes + "/" + file).c_str(), RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(h, nullptr) << dlerror();
    F f = h ? reinterpret_cast<F>(dlsym(h, name)) : nullptr;
    // The host's own dlopen later finds the same instance; this reference
    // keeps it loaded between the tests.
    return f;
}

void configure(int init_result, int64_t frames, int16_t tag) {
    static auto f = fake_symbol<void (*)(int, int64_t, int16_t)>("synth-adlmidi.so", "fake_midi_configure");
    f(init_result, frames, tag);
}

std::vector<int> counters() {
    static auto f = fake_symbol<void (*)(int*)>("synth-adlmidi.so", "fake_midi_counters");
    std::vector<int> c(6);
    f(c.data());
    return c;
}

// Opens the dummy device with a host started as the start-up does, then
// takes SDL_mixer's hook away so that only the test mixes.
bool open_host(int subsystem, const char* folder, int format = AUDIO_S16LSB, int channels = 2) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    Init_Audio();
    Game_AudioFormat = format;
    Game_AudioChannels = channels;
    Game_AudioBufferSize = 512;
    Game_MidiSubsystem = subsystem;
    MidiPlugin_Directory = folder;
    Game_Sound = Game_Music = 1;
    Game_OpenAudio();
    Mix_HookMusic(nullptr, nullptr);
    return Game_Music != 0;
}

void close_host() {
    audio_fixture::close_device();
    MidiPlugin_Directory = nullptr;
}

int filled(const _midi_slot_* s) { return (s->write_index - s->read_index) & 3; }

using Hook = void (*)(void*, uint8_t*, int);

// Waits until the feeder has done what it can for the slot: both buffers
// filled, or the song ended, or the slot stopped. While the slot waits for
// the hook to drop the data of before its last stop, the hook is called as
// the device would call it.
void settle(const _midi_slot_* s, Hook hook) {
    for (int i = 0; i < 5000; i++) {
        const int st = s->state;
        if (st == AIL_SEQ_STOPPED || st == AIL_SEQ_PAUSED) return;
        if (st == AIL_SEQ_PLAYING && (filled(s) == 2 || s->ended)) return;
        if (s->flush) {
            int16_t frame[2];
            hook(nullptr, reinterpret_cast<uint8_t*>(frame), 4);
        }
        SDL_Delay(1);
    }
    ADD_FAILURE() << "the feeder did not fill the slot";
}

// Mixes `frames` 16-bit stereo frames through the first host's hook in
// slices of 1000, letting the feeder catch up before each.
std::vector<int16_t> mix(const _midi_slot_* s, int frames, Hook hook = MidiPlugin_MixMusic) {
    std::vector<int16_t> out;
    while (int(out.size()) / 2 < frames) {
        settle(s, hook);
        const int n = std::min(1000, frames - int(out.size()) / 2);
        std::vector<int16_t> slice(size_t(n) * 2, 0x5555);
        hook(nullptr, reinterpret_cast<uint8_t*>(slice.data()), n * 4);
        out.insert(out.end(), slice.begin(), slice.end());
    }
    return out;
}

struct Handle {
    _AIL_sequence* S = Game_AIL_allocate_sequence_handle(0);
    ~Handle() { Game_AIL_release_sequence_handle(S); }
};

class FirstHost : public ::testing::Test {
protected:
    void SetUp() override {
        configure(0, 5000, 100);
        ASSERT_TRUE(open_host(3, kFakes.c_str()));
    }
    void TearDown() override { close_host(); }
    // Starts S on `file` with volume 127 and the loop count.
    void play(_AIL_sequence* S, int loops) {
        Game_AIL_init_sequence(S, Game_ToGame(file_.data()), 0);
        Game_AIL_set_sequence_volume(S, 127, 0);
        Game_AIL_set_sequence_loop_count(S, loops);
        Game_AIL_start_sequence(S);
    }
    GameBytes file_{song()};
};

TEST_F(FirstHost, LoopCountTwoPlaysTwiceThenTheSlotStops) {
    Handle a;
    play(a.S, 2);
    EXPECT_EQ(Game_AIL_sequence_status(a.S), AIL_SEQUENCE_PLAYING);
    const std::vector<int16_t> out = mix(a.S->slot, 14000);
    for (int k = 0; k < 14000; k++) {
        const int16_t want = k < 10000 ? int16_t(k % 5000 + 1) : 0;
        ASSERT_EQ(out[2 * k], want) << "frame " << k;
        ASSERT_EQ(out[2 * k + 1], k < 10000 ? 100 : 0) << "frame " << k;
    }
    settle(a.S->slot, MidiPlugin_MixMusic);
    for (int i = 0; i < 1000 && Game_AIL_sequence_status(a.S) != AIL_SEQUENCE_DONE; i++) SDL_Delay(5);
    EXPECT_EQ(Game_AIL_sequence_status(a.S), AIL_SEQUENCE_DONE);
    EXPECT_EQ(counters()[4], 127);  // volume 127 and master 127
}

TEST_F(FirstHost, EndlessLoopRefillsWithoutAGap) {
    // Songs shorter and longer than one buffer (7168 frames).
    for (int64_t frames : {3000, 9000}) {
        configure(0, frames, 7);
        Handle a;
        play(a.S, 0);
        const std::vector<int16_t> out = mix(a.S->slot, 40000);
        for (int k = 0; k < 40000; k++) ASSERT_EQ(out[2 * k], int16_t(k % frames + 1)) << frames << " at " << k;
        EXPECT_EQ(Game_AIL_sequence_status(a.S), AIL_SEQUENCE_PLAYING);
    }
}

TEST_F(FirstHost, PauseKeepsTheBuffersAndEndDropsThem) {
    Handle a;
    configure(0, 20000, 9);
    play(a.S, 0);
    std::vector<int16_t> out = mix(a.S->slot, 1000);
    EXPECT_EQ(out[2 * 999], 1000);
    Game_AIL_stop_sequence(a.S);
    EXPECT_EQ(Game_AIL_sequence_status(a.S), AIL_SEQUENCE_STOPPED);
    out = mix(a.S->slot, 500);
    EXPECT_EQ(out[0], 0);
    Game_AIL_resume_sequence(a.S);
    out = mix(a.S->slot, 10);
    EXPECT_EQ(out[0], 1001);  // on from where the pause left it
    // End and start again with no hook call between: the old buffers must
    // not be heard before the song's start.
    Game_AIL_end_sequence(a.S);
    EXPECT_EQ(Game_AIL_sequence_status(a.S), AIL_SEQUENCE_DONE);
    Game_AIL_start_sequence(a.S);
    out = mix(a.S->slot, 10);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[18], 10);
    // End alone: the next hook call plays nothing of the slot.
    Game_AIL_end_sequence(a.S);
    out = mix(a.S->slot, 100);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[199], 0);
}

TEST_F(FirstHost, TwoSongsAreSummedWithSaturationAndAFourthHandleHasNoSlot) {
    Handle a, b, c, d;
    ASSERT_NE(a.S->slot, nullptr);
    ASSERT_NE(c.S->slot, nullptr);
    EXPECT_EQ(b.S->slot->xmi, 1);
    EXPECT_EQ(d.S->slot, nullptr);
    configure(0, 30000, 20000);
    play(a.S, 0);
    configure(0, 30000, -30000);
    play(c.S, 0);
    settle(c.S->slot, MidiPlugin_MixMusic);
    const std::vector<int16_t> out = mix(a.S->slot, 100);
    EXPECT_EQ(out[0], 2);      // 1 + 1
    EXPECT_EQ(out[1], -10000); // 20000 - 30000
    // The fourth handle only keeps its status.
    Game_AIL_start_sequence(d.S);
    EXPECT_EQ(Game_AIL_sequence_status(d.S), AIL_SEQUENCE_PLAYING);
    Game_AIL_end_sequence(c.S);
    configure(0, 30000, 20000);
    play(c.S, 0);
    settle(c.S->slot, MidiPlugin_MixMusic);
    settle(a.S->slot, MidiPlugin_MixMusic);
    const std::vector<int16_t> loud = mix(c.S->slot, 10);
    EXPECT_EQ(loud[1], 32767);
}

// One synthesizer may serve every song: the feeder rendering one slot while
// the game opens, rewinds and closes the other must never call in at once.
TEST_F(FirstHost, CallsForTwoSongsNeverOverlapInThePlugin) {
    static auto overlaps = fake_symbol<int (*)()>("synth-adlmidi.so", "fake_midi_overlaps");
    const int before = overlaps();
    Handle a, b, c;
    play(a.S, 0);
    std::atomic<bool> stop{false};
    std::thread device([&] {
        std::vector<uint8_t> buffer(4096);
        while (!stop) {
            MidiPlugin_MixMusic(nullptr, buffer.data(), int(buffer.size()));
            SDL_Delay(1);
        }
    });
    for (int i = 0; i < 150; i++) {
        play(c.S, 1);
        SDL_Delay(i % 7);
        Game_AIL_end_sequence(c.S);
        SDL_Delay(i % 5);
    }
    stop = true;
    device.join();
    EXPECT_EQ(overlaps() - before, 0);
}

TEST_F(FirstHost, ASongThatCannotBeOpenedStaysRequested) {
    Handle a;
    GameBytes junk(Bytes(64, 0x42));
    Game_AIL_init_sequence(a.S, Game_ToGame(junk.data()), 0);
    Game_AIL_start_sequence(a.S);
    SDL_Delay(50);
    EXPECT_EQ(a.S->slot->state, AIL_SEQ_START_REQUESTED);
    EXPECT_EQ(Game_AIL_sequence_status(a.S), AIL_SEQUENCE_PLAYING);
}

// Counts that break the plug-in contract (more than asked, fraction of a frame,
// an error) never make the hook read past a buffer or off a frame boundary;
// an error counts as the song's end.
TEST_F(FirstHost, CountsOutsideTheContractAreBounded) {
    static auto force = fake_symbol<void (*)(int64_t)>("synth-adlmidi.so", "fake_midi_force_count");
    struct Case {
        int64_t count;
        int fill;  // what the host takes of each buffer
    } cases[] = {{0x10001, 0x7000}, {4002, 4000}, {-7, 0}};
    for (const Case& c : cases) {
        configure(0, 100000, 5);
        force(c.count);
        Handle a;
        play(a.S, 1);
        settle(a.S->slot, MidiPlugin_MixMusic);
        const _midi_slot_* s = a.S->slot;
        for (int b = 0; b < filled(s); b++) EXPECT_EQ(s->fill[(s->read_index + b) & 1], c.fill) << c.count;
        const std::vector<int16_t> out = mix(s, 2000);
        EXPECT_EQ(out[0], c.fill ? 1 : 0) << c.count;
        EXPECT_EQ(out[1], c.fill ? 5 : 0) << c.count;
        force(0);
    }
}

// Every device format from one staged frame of (1000, 3000), and a stream
// longer than the staging buffer (mixed in chunks).
TEST(MidiHostOutput, DeviceFormats) {
    struct Case {
        int format, channels;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {AUDIO_S16LSB, 2, {0xE8, 0x03, 0xB8, 0x0B}},
        {AUDIO_U16LSB, 2, {0xE8, 0x83, 0xB8, 0x8B}},
        {AUDIO_S8, 2, {0x03, 0x0B}},
        {AUDIO_U8, 2, {0x83, 0x8B}},
        {AUDIO_S16LSB, 1, {0xD0, 0x07}},
        {AUDIO_U16LSB, 1, {0xD0, 0x87}},
        {AUDIO_S8, 1, {7}},
        {AUDIO_U8, 1, {135}},  // (4000 + 65536) / 512
    };
    for (const Case& c : cases) {
        int16_t staged[2] = {1000, 3000};
        std::vector<uint8_t> stream(4);
        std::memcpy(stream.data(), staged, 4);
        MidiHost_Convert(staged, stream.data(), 1, c.format, c.channels);
        stream.resize(c.bytes.size());
        EXPECT_EQ(stream, c.bytes) << c.format << " " << c.channels;
    }
}

TEST(MidiHostOutput, LongStreamsOnAnEightBitDeviceAreMixedInChunks) {
    configure(0, 60000, 0x4000);
    ASSERT_TRUE(open_host(3, kFakes.c_str(), AUDIO_U8, 1));
    {
        Handle a;
        GameBytes file(song());
        Game_AIL_init_sequence(a.S, Game_ToGame(file.data()), 0);
        Game_AIL_set_sequence_volume(a.S, 127, 0);
        Game_AIL_start_sequence(a.S);
        settle(a.S->slot, MidiPlugin_MixMusic);
        // 5000 frames against a staging buffer of 512: ten chunks, and
        // more than one slot buffer holds.
        std::vector<uint8_t> stream(5000, 0);
        MidiPlugin_MixMusic(nullptr, stream.data(), int(stream.size()));
        for (int k = 0; k < 5000; k++)
            ASSERT_EQ(stream[k], uint8_t(((k + 1 + 0x4000 + 65536) >> 9))) << k;
    }
    close_host();
}

// ---- Start-up failures -----------------------------------------------------------------------

TEST(MidiHostStartup, FailuresPrintTheirMessagesAndTurnMusicOff) {
    char tmpl[] = "/tmp/kx_midi_host_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    // A file without the entry under the name of a first-kind plug-in.
    ASSERT_EQ(symlink((kFakes + "/synth2-coremidi.so").c_str(), (dir + "/synth-bassmidi.so").c_str()), 0);
    ASSERT_EQ(symlink((kFakes + "/synth-adlmidi.so").c_str(), (dir + "/synth-adlmidi.so").c_str()), 0);
    struct Case {
        int subsystem;
        int init_result;
        std::vector<std::string> lines;
    } cases[] = {
        {1, 0, {"midi: loading shared object: " + dir + "/synth-wildmidi.so\n", "midi: load error: "}},
        {2, 0, {"midi: error: initialization function not available in plugin\n"}},
        {3, -1, {"midi: error: failed to initialize plugin\n"}},
        {7, 0, {"midi: error: unknown plugin\n"}},
        {13, 0, {"midi2: loading shared object: " + dir + "/synth2-coremidi.so\n", "midi2: load error: "}},
    };
    for (const Case& c : cases) {
        configure(c.init_result, 1000, 1);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(open_host(c.subsystem, dir.c_str())) << c.subsystem;
        const std::string err = testing::internal::GetCapturedStderr();
        for (const std::string& line : c.lines) EXPECT_NE(err.find(line), std::string::npos) << err;
        // The host's success line; the temporary folder's name may hold "OK" by chance.
        EXPECT_EQ(err.find(": OK\n"), std::string::npos) << err;
        EXPECT_EQ(Game_MusicMasterVolume, 0);
        EXPECT_EQ(Game_Sound, 1);
        close_host();
    }
    configure(0, 1000, 1);
    unlink((dir + "/synth-bassmidi.so").c_str());
    unlink((dir + "/synth-adlmidi.so").c_str());
    rmdir(dir.c_str());
}

TEST(MidiHostStartup, StartAndShutdownReachThePlugin) {
    const std::vector<int> before = counters();
    testing::internal::CaptureStderr();
    ASSERT_TRUE(open_host(3, kFakes.c_str()));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("midi: OK\n"), std::string::npos);
    EXPECT_EQ(counters()[5], 44100);  // the rate from the parameters
    {
        Handle a;
        GameBytes file(song());
        Game_AIL_init_sequence(a.S, Game_ToGame(file.data()), 0);
        Game_AIL_init_sequence(a.S, Game_ToGame(file.data()), 0);
        EXPECT_EQ(counters()[0] - before[0], 2);  // two songs opened
        EXPECT_EQ(counters()[1] - before[1], 1);  // the first closed by the second init
    }
    EXPECT_EQ(counters()[1] - before[1], 2);      // and the second by the release
    close_host();
    EXPECT_EQ(counters()[3] - before[3], 1);
}

// ---- The second kind ----------------------------------------------------------------------------

struct Log {
    std::string calls;
    int midi_type;
    std::string display;
};

Log take_log() {
    static auto f = fake_symbol<void (*)(char*, int, int*, char*, int)>("synth2-coremidi.so", "fake_midi2_take");
    char log[4096], display[64];
    Log l;
    f(log, sizeof log, &l.midi_type, display, sizeof display);
    l.calls = log;
    l.display = display;
    return l;
}

class SecondHost : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(open_host(23, kFakes.c_str()));
        take_log();
    }
    void TearDown() override { close_host(); }
    void init(_AIL_sequence* S, int loops) {
        Game_AIL_init_sequence(S, Game_ToGame(file_.data()), 0);
        Game_AIL_set_sequence_volume(S, 127, 0);
        Game_AIL_set_sequence_loop_count(S, loops);
    }
    std::string play_call(const _AIL_sequence* S, int loops) {
        return "play " + std::to_string(S->midi_length) + " " + std::to_string(loops) + ";";
    }
    GameBytes file_{song()};
};

TEST(SecondHostStartup, ParametersByTheSubsystem) {
    for (int subsystem : {13, 23}) {
        ASSERT_TRUE(open_host(subsystem, kFakes.c_str()));
        const Log l = take_log();
        EXPECT_EQ(l.midi_type, subsystem == 23 ? 2 : 0);
        EXPECT_EQ(l.display, "  V  E  L  M  O  R");
        close_host();
        EXPECT_EQ(take_log().calls, "halt;shutdown;");
    }
}

TEST_F(SecondHost, OneDeviceSequenceAtATimeAndTheFirstHandleTakesOver) {
    Handle a, b, c;
    init(a.S, 3);
    init(c.S, 0);
    take_log();
    Game_AIL_start_sequence(a.S);
    EXPECT_EQ(take_log().calls, "halt;set_volume 127;" + play_call(a.S, 2));
    // The third handle waits while the first plays.
    Game_AIL_start_sequence(c.S);
    EXPECT_EQ(Game_AIL_sequence_status(c.S), AIL_SEQUENCE_PLAYING);
    Game_AIL_set_sequence_volume(c.S, 50, 0);
    EXPECT_EQ(take_log().calls, "");
    // Loop count and volume of the playing one reach the plug-in.
    Game_AIL_set_sequence_loop_count(a.S, 3);
    Game_AIL_set_sequence_volume(a.S, 64, 0);
    EXPECT_EQ(take_log().calls, "set_loop_count 2;set_volume 64;");
    // Stop and resume pause and resume the device.
    Game_AIL_stop_sequence(a.S);
    Game_AIL_resume_sequence(a.S);
    EXPECT_EQ(take_log().calls, "pause;resume;");
    // Ending the first and resuming the third starts the third.
    Game_AIL_end_sequence(a.S);
    Game_AIL_resume_sequence(c.S);
    EXPECT_EQ(take_log().calls, "halt;halt;set_volume 50;" + play_call(c.S, -1));
    // The first handle takes over from the third.
    Game_AIL_start_sequence(a.S);
    EXPECT_EQ(take_log().calls, "halt;set_volume 64;" + play_call(a.S, 2));
    EXPECT_EQ(Game_AIL_sequence_status(c.S), AIL_SEQUENCE_PLAYING);
    // Releasing the current one halts it.
    Game_AIL_release_sequence_handle(a.S);
    a.S = nullptr;
    EXPECT_EQ(take_log().calls, "halt;");
}

TEST_F(SecondHost, ASequenceWithoutAMidiFileIsStoppedWhenStarted) {
    Handle a;
    GameBytes junk(Bytes(64, 0x42));
    Game_AIL_init_sequence(a.S, Game_ToGame(junk.data()), 0);
    take_log();
    Game_AIL_start_sequence(a.S);
    EXPECT_EQ(take_log().calls, "halt;");
    EXPECT_EQ(Game_AIL_sequence_status(a.S), AIL_SEQUENCE_DONE);
}

// ---- The XMI slot ---------------------------------------------------------------------------------

// The wave-synthesizer sequence (slot 1) renders through the XMI player and is
// mixed by the second host's hook, loop count 1 playing once.
TEST_F(SecondHost, TheXmiSlotPlaysOnceThroughTheHook) {
    Handle a, b;
    xmi_fixture::Patch patch;
    patch.rate = 44100;
    patch.data = xmi_fixture::s16_constant(44100, 8000);
    GameBytes library(xmi_fixture::wave_library({patch}));
    xmi_fixture::Events e;
    e.program(0, 0).note(0, 60, 127, 12).wait(12).end();
    GameBytes file(xmi_fixture::xmidi({e.bytes}));
    _AIL_wave_synthesizer* W = Game_AIL_create_wave_synthesizer(0, 0, Game_ToGame(library.data()), 16);
    ASSERT_NE(W->player, nullptr);
    Game_AIL_init_sequence(b.S, Game_ToGame(file.data()), 0);
    Game_AIL_set_sequence_volume(b.S, 127, 0);
    Game_AIL_set_sequence_loop_count(b.S, 1);
    Game_AIL_start_sequence(b.S);
    const std::vector<int16_t> out = mix(b.S->slot, 20000, MidiPlugin2_MixMusic);
    int sounding = 0;
    for (int k = 0; k < 20000; k++) sounding += out[2 * k] != 0;
    // A tenth of a second of the note: 4410 frames.
    EXPECT_GT(sounding, 4000);
    EXPECT_LT(sounding, 4800);
    for (int i = 0; i < 1000 && Game_AIL_sequence_status(b.S) != AIL_SEQUENCE_DONE; i++) {
        mix(b.S->slot, 100, MidiPlugin2_MixMusic);
        SDL_Delay(5);
    }
    EXPECT_EQ(Game_AIL_sequence_status(b.S), AIL_SEQUENCE_DONE);
    Game_AIL_destroy_wave_synthesizer(W);
}

// ---- synth-wildmidi through KX-Main ---------------------------------------------------------------

TEST(MidiHostWildmidi, PlaysThroughTheDiskDriver) {
    char tmpl[] = "/tmp/kx_wildmidi_play_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl, capture = dir + "/out.raw";
    setenv("TIMIDITY_CFG", "/etc/timidity/freepats.cfg", 1);
    Init_Audio();
    Game_AudioBufferSize = 1024;
    Game_MidiSubsystem = 1;
    MidiPlugin_Directory = kx_build::dir();
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", capture.c_str(), 1);
    Game_Sound = Game_Music = 1;
    Game_OpenAudio();
    ASSERT_EQ(Game_Music, 1);
    {
        Handle a;
        GameBytes file(song());
        Game_AIL_init_sequence(a.S, Game_ToGame(file.data()), 0);
        Game_AIL_set_sequence_volume(a.S, 127, 0);
        Game_AIL_set_sequence_loop_count(a.S, 1);
        Game_AIL_start_sequence(a.S);
        for (int i = 0; i < 1500 && Game_AIL_sequence_status(a.S) != AIL_SEQUENCE_DONE; i++) SDL_Delay(10);
        EXPECT_EQ(Game_AIL_sequence_status(a.S), AIL_SEQUENCE_DONE);
    }
    close_host();
    std::ifstream in(capture, std::ios::binary);
    const std::vector<char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    unlink(capture.c_str());
    rmdir(dir.c_str());
    int loud = 0;
    for (size_t i = 0; i + 1 < raw.size(); i += 2) {
        const int16_t v = int16_t(uint8_t(raw[i]) | uint8_t(raw[i + 1]) << 8);
        loud += v > 500 || v < -500;
    }
    EXPECT_GT(loud, 10000) << raw.size() << " bytes captured";
}

}  // namespace
