// Music sequences: status codes, which handle takes over SDL_mixer's music,
// the wave-synthesizer sequence in the post-mix (every device format), the
// dispatch to the MIDI hosts, and what the device really plays.
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio_fixture.h"
#include "platform/ail_sequence.h"
#include "platform/ail_sequence_record.h"
#include "platform/xmi_player.h"
#include "xmi_fixture.h"

namespace {

using namespace xmi_fixture;
using audio_fixture::GameBytes;

// A song of a few notes that lasts about a second, then repeats.
Bytes song() {
    Events e;
    e.program(0, 0).controller(0, 7, 100);
    // Four notes at 60, 62, 64 and 66, each 30 ticks long and followed by a wait of 30, make 120
    // ticks.
    for (int i = 0; i < 4; i++) e.note(0, 60 + 2 * i, 100, 30).wait(30);
    return xmidi({e.end().bytes});
}

// One patch at the device rate: constant value v, n frames.
Bytes library_at(uint32_t rate, size_t n, int16_t v) {
    // With a constant value, every sounding output frame can be compared with one number, wherever
    // in the sample it lies. Callers pass the device rate and play key 60, so one output frame
    // uses one source frame.
    Patch p;
    p.rate = rate;
    p.data = s16_constant(n, v);
    return wave_library({p});
}

// ---- Handles on SDL_mixer's music ------------------------------------------------------

class SequenceMusic : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(audio_fixture::open_device("dummy", {}));
        ASSERT_TRUE(Game_Music);
        // What a handle may do follows from the order of allocation, so the numbering has to start
        // afresh before the loop below; h_[1] must become the wave synthesizer's handle.
        AIL_SdlMixerReset();
        for (auto& h : h_) h = Game_AIL_allocate_sequence_handle(0);
    }
    void TearDown() override {
        // A test that released a handle itself leaves null in its place, so this loop may pass
        // null.
        for (auto& h : h_) Game_AIL_release_sequence_handle(h);
        // Checked before the reset, so that it is the releases that must have cleared the current
        // sequence.
        EXPECT_EQ(AIL_SdlMixerCurrent(), nullptr);
        AIL_SdlMixerReset();
        audio_fixture::close_device();
    }
    // The result is 1 even for a file that cannot be converted, so it does not tell whether the
    // sequence can play; for a handle on SDL_mixer's music, a null midi does.
    void init(_AIL_sequence* S, const GameBytes& file) {
        EXPECT_EQ(Game_AIL_init_sequence(S, Game_ToGame(file.data()), 0), 1);
    }
    int32_t status(_AIL_sequence* S) { return Game_AIL_sequence_status(S); }
    // first, second (wave synthesizer), third, and a fourth
    _AIL_sequence* h_[4] = {};
};

// Follows one handle through its states and compares each status with what SDL_mixer itself
// reports, so that the two cannot drift apart.
TEST_F(SequenceMusic, StatusCodesFollowStartStopResumeAndEnd) {
    GameBytes file(song());
    _AIL_sequence* A = h_[0];
    EXPECT_EQ(Game_AIL_sequence_status(nullptr), AIL_SEQUENCE_NO_HANDLE);
    init(A, file);
    EXPECT_EQ(status(A), AIL_SEQUENCE_DONE);
    EXPECT_EQ(A->volume, 127u);  // preference 13
    ASSERT_NE(A->midi, nullptr);
    Game_AIL_start_sequence(A);
    EXPECT_EQ(status(A), AIL_SEQUENCE_PLAYING);
    EXPECT_EQ(AIL_SdlMixerCurrent(), A);
    EXPECT_TRUE(Mix_PlayingMusic());

    // The new volume is in force as soon as the call returns, although the last argument is 500.
    Game_AIL_set_sequence_volume(A, 64, 500);
    // 4234688 / 65536 is 64.6, cut to 64 on the mixer's scale of 0 to 128.
    EXPECT_EQ(Mix_VolumeMusic(-1), 64);  // 64 x 127 x 521 / 65536

    Game_AIL_stop_sequence(A);
    EXPECT_EQ(status(A), AIL_SEQUENCE_STOPPED);
    EXPECT_TRUE(Mix_PausedMusic());
    Game_AIL_start_sequence(A);  // a paused current sequence resumes
    EXPECT_EQ(status(A), AIL_SEQUENCE_PLAYING);
    EXPECT_FALSE(Mix_PausedMusic());

    // Music that ended under it (SDL gave up): done.
    Mix_HaltMusic();
    // The halt went straight to SDL_mixer, past the AIL functions, and the status must follow it
    // all the same.
    EXPECT_EQ(status(A), AIL_SEQUENCE_DONE);
    Game_AIL_resume_sequence(A);  // status 1 and current: nothing
    EXPECT_EQ(status(A), AIL_SEQUENCE_DONE);
    // Resume left the finished sequence alone; start is the call that plays it again.
    Game_AIL_start_sequence(A);
    EXPECT_EQ(status(A), AIL_SEQUENCE_PLAYING);
    Game_AIL_end_sequence(A);
    EXPECT_EQ(status(A), AIL_SEQUENCE_DONE);
    EXPECT_FALSE(Mix_PlayingMusic());
}

// Reporting "playing" and holding the mixer's music are two separate things. The first handle
// takes the music even from a playing sequence, while the third and fourth get it only when no
// playing or paused sequence holds it; until then they just wait with the playing status.
TEST_F(SequenceMusic, OnlyTheFirstHandleTakesOverAPlayingSequence) {
    GameBytes file(song());
    _AIL_sequence *A = h_[0], *C = h_[2], *D = h_[3];
    init(A, file);
    init(C, file);
    init(D, file);
    Game_AIL_start_sequence(A);
    Game_AIL_start_sequence(C);  // waits: reports playing, the first keeps the music
    EXPECT_EQ(status(C), AIL_SEQUENCE_PLAYING);
    EXPECT_EQ(AIL_SdlMixerCurrent(), A);
    EXPECT_EQ(C->music, nullptr);
    Game_AIL_resume_sequence(D);  // a fourth handle behaves like the third
    EXPECT_EQ(status(D), AIL_SEQUENCE_PLAYING);
    EXPECT_EQ(AIL_SdlMixerCurrent(), A);

    Game_AIL_end_sequence(A);
    Game_AIL_resume_sequence(C);  // waiting, and nothing plays: it takes over
    EXPECT_EQ(AIL_SdlMixerCurrent(), C);
    EXPECT_TRUE(Mix_PlayingMusic());
    Game_AIL_stop_sequence(C);
    Game_AIL_resume_sequence(D);  // a paused current sequence still holds the music
    EXPECT_EQ(AIL_SdlMixerCurrent(), C);

    Game_AIL_start_sequence(A);  // the first takes over from a playing third
    EXPECT_EQ(AIL_SdlMixerCurrent(), A);
    EXPECT_EQ(status(A), AIL_SEQUENCE_PLAYING);

    Game_AIL_release_sequence_handle(A);
    // Cleared so that TearDown does not release the same handle a second time.
    h_[0] = nullptr;
    EXPECT_EQ(AIL_SdlMixerCurrent(), nullptr);
    EXPECT_FALSE(Mix_PlayingMusic());
}

TEST_F(SequenceMusic, AFileThatDoesNotConvertNeverPlays) {
    // A FORM chunk of length 4 has room for its type, XDIR, and nothing more, so there is no
    // sequence in it to convert.
    GameBytes bad(Bytes{'F', 'O', 'R', 'M', 0, 0, 0, 4, 'X', 'D', 'I', 'R'});
    GameBytes file(song());
    init(h_[0], bad);
    EXPECT_EQ(h_[0]->midi, nullptr);
    // Starting without converted data must not leave the handle in the playing status, or a caller
    // waiting for the end would wait forever.
    Game_AIL_start_sequence(h_[0]);
    EXPECT_EQ(status(h_[0]), AIL_SEQUENCE_DONE);
    // A sequence number beyond the file's count, and data in no block.
    EXPECT_EQ(Game_AIL_init_sequence(h_[2], Game_ToGame(file.data()), 1), 1);
    EXPECT_EQ(h_[2]->midi, nullptr);
    // Static storage rather than GameBytes, so the address is not that of an allocated block; init
    // still answers 1 and leaves midi null.
    static uint8_t image_copy[64];
    EXPECT_EQ(Game_AIL_init_sequence(h_[2], Game_ToGame(image_copy), 0), 1);
    EXPECT_EQ(h_[2]->midi, nullptr);
}

TEST_F(SequenceMusic, TheWaveSynthesizerSequenceLeavesTheMusicAlone) {
    GameBytes file(song());
    GameBytes lib(library_at(44100, 1000, 8192));
    _AIL_wave_synthesizer* W = Game_AIL_create_wave_synthesizer(0, 0, Game_ToGame(lib.data()), 16);
    ASSERT_NE(W, nullptr);
    // On this path the player is not attached to the synthesizer handle; it is reached through
    // AIL_SdlMixerPlayer.
    EXPECT_EQ(W->player, nullptr);
    _xmi_player* p = AIL_SdlMixerPlayer();
    ASSERT_NE(p, nullptr);
    _AIL_sequence* B = h_[1];
    init(B, file);
    // Init alone hands the song to the player and sets its flag; the sequence's own status becomes
    // playing only with the start below.
    EXPECT_EQ(p->playing, 1);
    EXPECT_EQ(B->midi, nullptr);  // it plays through the player only
    Game_AIL_set_sequence_loop_count(B, 3);
    // The sequence counts passes, where 1 means played once, and the player counts the repeats
    // after the first pass, so 3 becomes 2.
    EXPECT_EQ(p->loop_count, 2);
    Game_AIL_start_sequence(B);
    EXPECT_EQ(status(B), AIL_SEQUENCE_PLAYING);
    // The second handle never becomes the current sequence, so the mixer's music stays free for
    // the others while it plays.
    EXPECT_EQ(AIL_SdlMixerCurrent(), nullptr);
    EXPECT_FALSE(Mix_PlayingMusic());
    Game_AIL_destroy_wave_synthesizer(W);
    EXPECT_EQ(AIL_SdlMixerPlayer(), nullptr);
}

// ---- The post-mix, driven by hand (no device) ------------------------------------------

class SequencePostMix : public ::testing::Test {
protected:
    void SetUp() override {
        Game_Sound = Game_Music = 0;
        Game_MidiSubsystem = 0;
        // At 120 ticks a second, 12000 / 120 gives exactly 100 frames, which keeps the frame
        // counts in the tests whole.
        Game_AudioRate = 12000;  // 100 frames per tick
        // The player volume of 128 expected below needs the full master volume; no driver is
        // installed here that would set it.
        Game_SoundMasterVolume = 127;
        AIL_SdlMixerReset();
        // Allocated only so that B_ becomes the second handle, the one that plays through the wave
        // synthesizer.
        A_ = Game_AIL_allocate_sequence_handle(0);
        B_ = Game_AIL_allocate_sequence_handle(0);
    }
    void TearDown() override {
        // W_ is null here if the test has already destroyed its synthesizer.
        Game_AIL_destroy_wave_synthesizer(W_);
        Game_AIL_release_sequence_handle(B_);
        Game_AIL_release_sequence_handle(A_);
        AIL_SdlMixerReset();
        // The tests change the rate, format and channel globals, which other tests read without
        // setting them.
        Init_Audio();
        Game_SoundMasterVolume = 0;
    }
    // The second handle plays one long note of the library's patch.
    void start(int16_t value, uint32_t duration = 1000, int32_t loops = 0) {
        // 12000 frames at 12000 Hz last a second, so the short buffers whose every value is
        // checked lie wholly inside the sample.
        lib_ = std::make_unique<GameBytes>(library_at(12000, 12000, value));
        file_ = std::make_unique<GameBytes>(
            xmidi({Events().program(0, 0).controller(0, 7, 127).note(0, 60, 127, duration).wait(1000).end().bytes}));
        W_ = Game_AIL_create_wave_synthesizer(0, 0, Game_ToGame(lib_->data()), 16);
        Game_AIL_init_sequence(B_, Game_ToGame(file_->data()), 0);
        Game_AIL_set_sequence_loop_count(B_, loops);
        Game_AIL_start_sequence(B_);
    }
    _AIL_sequence *A_ = nullptr, *B_ = nullptr;
    _AIL_wave_synthesizer* W_ = nullptr;
    // Members rather than locals of start(), so that the library and song bytes stay valid while
    // the test calls the mix.
    std::unique_ptr<GameBytes> lib_, file_;
};

TEST_F(SequencePostMix, RendersWholeBlocksAndMixesWhatTheBufferHolds) {
    start(8192);
    // 300 frames are fewer than the 512 rendered at a time, so the render goes 212 frames past the
    // end of this buffer, and none of those may be written to it.
    std::vector<int16_t> stream(300 * 2, 1000);
    Game_AIL_WaveSynthesizerMix(nullptr, reinterpret_cast<uint8_t*>(stream.data()), int(stream.size() * 2));
    _xmi_player* p = AIL_SdlMixerPlayer();
    EXPECT_EQ(p->volume, 128);  // 127 x 127 x 521 / 65536
    // 512 frames rendered: five whole ticks and 12 frames of the sixth.
    EXPECT_EQ(p->frames_left, 88);
    for (int16_t v : stream) ASSERT_EQ(v, 1000 + 8206);
    EXPECT_EQ(Game_AIL_sequence_status(B_), AIL_SEQUENCE_PLAYING);
}

TEST_F(SequencePostMix, AddsWithSaturationInEveryDeviceFormat) {
    // Each case adds the player's signed amount to what the stream holds and clamps to the
    // format's range. For 16-bit, 30000 + 8206 = 38206 becomes 32767, and 5000 - 8206 in the
    // unsigned format becomes 0. For 8-bit, 200 + 32 = 232 fits, while 250 + 32 = 282 becomes 255.
    const struct {
        int format, channels;
        int16_t value;  // the sample: the player gives value x 8206 / 8192 per side
        int before, after;
    } cases[] = {
        {AUDIO_S16LSB, 2, 8192, 1000, 9206},
        {AUDIO_S16LSB, 2, 8192, 30000, 32767},
        {AUDIO_S16LSB, 2, -8192, -30000, -32768},
        {AUDIO_S16LSB, 1, 8192, 1000, 9206},   // (l + r) / 2
        {AUDIO_U16LSB, 2, 8192, 40000, 48206},
        {AUDIO_U16LSB, 2, 8192, 60000, 65535},
        {AUDIO_U16LSB, 1, -8192, 5000, 0},
        {AUDIO_S8, 2, 8192, 10, 42},           // the upper byte: 8206 >> 8 = 32
        {AUDIO_S8, 2, 8192, 120, 127},
        {AUDIO_S8, 1, -8192, -100, -128},      // (l + r) / 512 = -32
        {AUDIO_U8, 2, 8192, 200, 232},
        {AUDIO_U8, 1, 8192, 250, 255},
        {AUDIO_U8, 2, -8192, 10, 0},
    };
    for (const auto& c : cases) {
        start(c.value);
        // The mix uses the format and channel count in force when it is called, so they can be set
        // after the player has been made.
        Game_AudioFormat = c.format;
        Game_AudioChannels = c.channels;
        const int bytes = SDL_AUDIO_BITSIZE(c.format) / 8;
        std::vector<uint8_t> stream(size_t(64 * c.channels * bytes));
        for (size_t i = 0; i < stream.size(); i += size_t(bytes)) {
            // Stores the value low byte first, whatever its sign: -30000 is 0x8AD0, written as D0
            // and then 8A.
            if (bytes == 2) {
                stream[i] = uint8_t(c.before);
                stream[i + 1] = uint8_t(uint16_t(c.before) >> 8);
            } else {
                stream[i] = uint8_t(c.before);
            }
        }
        Game_AIL_WaveSynthesizerMix(nullptr, stream.data(), int(stream.size()));
        for (size_t i = 0; i < stream.size(); i += size_t(bytes)) {
            int got;
            if (bytes == 2) {
                const uint16_t u = uint16_t(stream[i] | stream[i + 1] << 8);
                // The same bits mean different numbers in the two formats: the clamped 65535 of
                // the unsigned case would read as -1 if taken as signed.
                got = c.format == AUDIO_S16LSB ? int(int16_t(u)) : int(u);
            } else {
                got = c.format == AUDIO_S8 ? int(int8_t(stream[i])) : int(stream[i]);
            }
            ASSERT_EQ(got, c.after) << "format " << c.format << " channels " << c.channels << " before "
                                    << c.before;
        }
        // Destroyed before the next start() replaces lib_ and file_, so that no synthesizer
        // outlives its library; the null keeps TearDown from destroying it again.
        Game_AIL_destroy_wave_synthesizer(W_);
        W_ = nullptr;
    }
}

TEST_F(SequencePostMix, APlayerThatStopsMarksTheSequenceDone) {
    start(8192, 2, 1);  // played once: a note of 2 ticks, the end at tick 1000
    std::vector<int16_t> stream(1024 * 2);
    int calls = 0;
    // The limit of 300, about three times the calls needed, turns a player that never stops into a
    // failed test instead of an endless loop.
    while (Game_AIL_sequence_status(B_) == AIL_SEQUENCE_PLAYING && calls < 300) {
        Game_AIL_WaveSynthesizerMix(nullptr, reinterpret_cast<uint8_t*>(stream.data()), int(stream.size() * 2));
        calls++;
    }
    EXPECT_EQ(Game_AIL_sequence_status(B_), AIL_SEQUENCE_DONE);
    // 1001 ticks of 100 frames are 100100 frames; in calls of 1024 that is 97 full calls and a
    // part, so the 98th call reaches the end.
    EXPECT_EQ(calls, 1001 * 100 / 1024 + 1);  // ticks 0 to 1000 rendered, then the player stops
    // A stopped or paused second handle is not rendered.
    Game_AIL_stop_sequence(B_);
    stream.assign(stream.size(), 7);
    Game_AIL_WaveSynthesizerMix(nullptr, reinterpret_cast<uint8_t*>(stream.data()), int(stream.size() * 2));
    EXPECT_EQ(stream[0], 7);
}

TEST_F(SequencePostMix, ARateWithoutWholeTicksMakesNoPlayer) {
    // 100 / 120 leaves no whole frame per tick. It has to be set before start(), which creates the
    // synthesizer.
    Game_AudioRate = 100;
    start(8192);
    // The caller still gets a handle it can destroy; only the player is absent, and the mix must
    // then leave the stream as it was.
    EXPECT_NE(W_, nullptr);
    EXPECT_EQ(AIL_SdlMixerPlayer(), nullptr);
    std::vector<int16_t> stream(64, 5);
    Game_AIL_WaveSynthesizerMix(nullptr, reinterpret_cast<uint8_t*>(stream.data()), int(stream.size() * 2));
    EXPECT_EQ(stream[0], 5);
}

// ---- The MIDI hosts' handles -----------------------------------------------------------------

TEST(SequenceHosts, HandlesWithoutASlotKeepOnlyTheirStatus) {
    for (int subsystem : {1, 3, 13, 23}) {
        Game_MidiSubsystem = subsystem;
        // With music off the handles get no slot at a host, so the statuses below come from the
        // calls alone: start and resume report playing although nothing sounds.
        Game_Music = 0;
        _AIL_sequence* S = Game_AIL_allocate_sequence_handle(0);
        ASSERT_NE(S, nullptr);
        GameBytes file(song());
        EXPECT_EQ(Game_AIL_init_sequence(S, Game_ToGame(file.data()), 0), 1);
        EXPECT_EQ(Game_AIL_sequence_status(S), AIL_SEQUENCE_DONE);
        Game_AIL_start_sequence(S);
        EXPECT_EQ(Game_AIL_sequence_status(S), AIL_SEQUENCE_PLAYING) << subsystem;
        Game_AIL_stop_sequence(S);
        EXPECT_EQ(Game_AIL_sequence_status(S), AIL_SEQUENCE_STOPPED);
        Game_AIL_resume_sequence(S);
        EXPECT_EQ(Game_AIL_sequence_status(S), AIL_SEQUENCE_PLAYING);
        Game_AIL_set_sequence_volume(S, 90, 0);
        Game_AIL_set_sequence_loop_count(S, 2);
        EXPECT_EQ(S->volume, 90u);
        EXPECT_EQ(S->loop_count, 2);
        Game_AIL_end_sequence(S);
        EXPECT_EQ(Game_AIL_sequence_status(S), AIL_SEQUENCE_DONE);
        // The song serves as the library argument here; no player is made for these subsystems, so
        // it is not played as one.
        _AIL_wave_synthesizer* W = Game_AIL_create_wave_synthesizer(0, 0, Game_ToGame(file.data()), 16);
        ASSERT_NE(W, nullptr);
        EXPECT_EQ(W->player, nullptr);
        EXPECT_EQ(AIL_SdlMixerPlayer(), nullptr);
        Game_AIL_destroy_wave_synthesizer(W);
        Game_AIL_release_sequence_handle(S);
    }
    // There is no fixture to tidy up after this test, so the globals set in the loop are reset
    // here.
    Init_Audio();
}

// ---- What the device plays (disk driver) ------------------------------------------------------

TEST(SequenceCapture, TheWaveSynthesizerSequenceReachesTheOutput) {
    char tmpl[] = "/tmp/kx_xmi_capture_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    ASSERT_TRUE(audio_fixture::open_device("disk", {}, dir + "/out.raw"));
    AIL_SdlMixerReset();
    // Never started; it takes the first place so that B is the second handle, which uses the wave
    // synthesizer.
    _AIL_sequence* A = Game_AIL_allocate_sequence_handle(0);
    _AIL_sequence* B = Game_AIL_allocate_sequence_handle(0);
    // 4410 frames of 8192 at the device rate, a note of 30 ticks (11025 frames), once.
    GameBytes lib(library_at(44100, 4410, 8192));
    GameBytes file(xmidi({Events().program(0, 0).controller(0, 7, 127).note(0, 60, 127, 30).wait(40).end().bytes}));
    _AIL_wave_synthesizer* W = Game_AIL_create_wave_synthesizer(0, 0, Game_ToGame(lib.data()), 16);
    Game_AIL_init_sequence(B, Game_ToGame(file.data()), 0);
    Game_AIL_set_sequence_loop_count(B, 1);
    Game_AIL_start_sequence(B);
    // Waits at least 5 seconds before giving up, while the song's 40 ticks last a third of a
    // second.
    for (int i = 0; i < 1000 && Game_AIL_sequence_status(B) == AIL_SEQUENCE_PLAYING; i++) SDL_Delay(5);
    EXPECT_EQ(Game_AIL_sequence_status(B), AIL_SEQUENCE_DONE);
    Game_AIL_destroy_wave_synthesizer(W);
    Game_AIL_release_sequence_handle(B);
    Game_AIL_release_sequence_handle(A);
    AIL_SdlMixerReset();
    // The device is closed before the file is opened, so that the driver has finished writing it.
    audio_fixture::close_device();

    std::ifstream in(dir + "/out.raw", std::ios::binary);
    const Bytes raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t note = 0, other = 0;
    // A frame is four bytes, left then right, each 16 bits with the low byte first; the bound
    // skips an incomplete frame at the end.
    for (size_t i = 0; i + 3 < raw.size(); i += 4) {
        const int l = int16_t(raw[i] | raw[i + 1] << 8), r = int16_t(raw[i + 2] | raw[i + 3] << 8);
        if (l == 8206 && r == 8206) note++;
        else if (l != 0 || r != 0) other++;
    }
    // A tick is 44100 / 120 = 367.5 frames, so the sample fills 12 of the 30 ticks. A repeated
    // pass or a looping sample would raise the count.
    EXPECT_EQ(note, 4410u);  // the sample ends before the note's 30 ticks
    // Any frame that is neither silent nor exactly 8206 on both sides counts here, so a ramp, a
    // click or a block mixed twice would show.
    EXPECT_EQ(other, 0u);
    const std::string cmd = "rm -rf '" + dir + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
}

}  // namespace
