// The XMI player: pitch and stepping, note durations in ticks, loops, gains,
// sample formats, patches from the wave library and its bounds, the
// resampler path and the refused rates.
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/audio.h"
#include "platform/xmi_player.h"
#include "support/build_paths.h"
#include "xmi_fixture.h"

namespace {

using namespace xmi_fixture;

// 12000 Hz output: 100 frames per tick.
constexpr uint32_t RATE = 12000;

struct Frame {
    int l, r;
};

class XmiPlayer : public ::testing::Test {
protected:
    void TearDown() override {
        xmi_player_destroy(p_);
        Game_ResamplingQuality = 0;
    }
    // A player over the library, playing `evnt` at unity volume.
    void play(const Bytes& library, const Events& evnt) {
        library_ = library;
        file_ = xmidi({evnt.bytes});
        p_ = xmi_player_create(RATE, library_.data(), library_.size());
        ASSERT_NE(p_, nullptr);
        xmi_player_open(p_, file_.data(), file_.size(), 0);
        xmi_player_set_volume(p_, 128);
    }
    std::vector<Frame> render(size_t frames) {
        std::vector<int16_t> buf(frames * 2);
        xmi_player_get_data(p_, buf.data(), uint32_t(buf.size() * 2));
        std::vector<Frame> out;
        for (size_t i = 0; i < frames; i++) out.push_back({buf[2 * i], buf[2 * i + 1]});
        return out;
    }
    static size_t sounding(const std::vector<Frame>& f) {
        size_t n = 0;
        for (const Frame& x : f) n += x.l != 0 || x.r != 0;
        return n;
    }
    Bytes library_, file_;
    _xmi_player* p_ = nullptr;
};

// One patch (bank 0, program 0, root key 60, 12000 Hz) of n frames at 16384.
Bytes constant_library(size_t n, int16_t v = 16384) {
    Patch p;
    p.data = s16_constant(n, v);
    return wave_library({p});
}

// Channel 0: program 0, volume 127, a note of the given key and duration.
Events one_note(int key, uint32_t duration) {
    return Events().program(0, 0).controller(0, 7, 127).note(0, key, 127, duration);
}

TEST_F(XmiPlayer, AnOctaveUpStepsTwiceAsFastAndEndsAfterHalfTheFrames) {
    play(constant_library(400), one_note(60, 1000).wait(300).end());
    const auto root = render(1000);
    EXPECT_EQ(sounding(root), 400u);
    // 127 x 127 x 521 x 64 / 65536 = 8206 on each side: 16384 x 8206 / 8192 = 16412.
    EXPECT_EQ(root[0].l, 16412);
    EXPECT_EQ(root[399].r, 16412);
    EXPECT_EQ(p_->channels[0].step, uint64_t(1) << 32);

    xmi_player_destroy(p_);
    play(constant_library(400), one_note(72, 1000).wait(300).end());
    // The semitone factor 1.05946309434 lies a hair under the twelfth root
    // of 2, so the 200th step stops just short of the end: one frame more.
    const size_t up = sounding(render(1000));
    EXPECT_GE(up, 200u);
    EXPECT_LE(up, 201u);
    EXPECT_NEAR(double(p_->channels[0].step) / 4294967296.0, 2.0, 1e-8);
}

TEST_F(XmiPlayer, BendAppliesFromTheNextNoteOn) {
    // Bend +8191 with range 2: almost two semitones up.
    play(constant_library(4000),
         Events().program(0, 0).bend(0, 8191).note(0, 60, 127, 10).wait(1).bend(0, -8192).wait(300).end());
    render(1);
    const double up = std::pow(1.05946309434, 2.0 * 8191 / 8192);
    EXPECT_NEAR(double(p_->channels[0].step) / 4294967296.0, up, 1e-7);
    render(200);  // the bend down came after the note on
    EXPECT_NEAR(double(p_->channels[0].step) / 4294967296.0, up, 1e-7);
    EXPECT_EQ(p_->channels[0].bend, -8192);
}

TEST_F(XmiPlayer, DurationsCountTicksAndLoopsRenderTheEndingTick) {
    // Duration 3 at 120 ticks per second: 3 x 100 frames.
    play(constant_library(10000), one_note(60, 3).end());
    xmi_player_set_loop_count(p_, 0);
    EXPECT_EQ(sounding(render(1000)), 300u);
    EXPECT_EQ(xmi_player_is_playing(p_), 0);

    // A note of 2 ticks, the end 5 ticks later, one further repetition: the
    // tick that finds the end (5) is rendered silent before the restart.
    xmi_player_destroy(p_);
    play(constant_library(10000), one_note(60, 2).wait(5).end());
    xmi_player_set_loop_count(p_, 1);
    const auto f = render(1400);
    for (size_t i = 0; i < f.size(); i++) {
        const bool expect = i < 200 || (i >= 600 && i < 800);
        ASSERT_EQ(f[i].l != 0, expect) << "frame " << i;
    }
    EXPECT_EQ(xmi_player_is_playing(p_), 0);

    // Endless by default: still playing long after.
    xmi_player_destroy(p_);
    play(constant_library(10000), one_note(60, 2).wait(5).end());
    render(12000);
    EXPECT_EQ(xmi_player_is_playing(p_), 1);
}

TEST_F(XmiPlayer, GainsFollowVelocityVolumeAndPan) {
    const struct {
        int velocity, volume, pan, left, right;
    } cases[] = {
        {127, 127, 64, 8206, 8206},
        {127, 127, 0, 16412, 0},   // 128 x 8403209 / 65536
        {100, 127, 127, 100, 12822},
        {127, 0, 64, 0, 0},
    };
    for (const auto& c : cases) {
        play(constant_library(400, 8192), Events()
                                              .program(0, 0)
                                              .controller(0, 7, c.volume)
                                              .controller(0, 10, c.pan)
                                              .note(0, 60, c.velocity, 100)
                                              .wait(100)
                                              .end());
        const auto f = render(10);
        EXPECT_EQ(p_->channels[0].left_gain, c.left) << c.velocity << " " << c.volume << " " << c.pan;
        EXPECT_EQ(p_->channels[0].right_gain, c.right);
        EXPECT_EQ(f[5].l, c.left);
        EXPECT_EQ(f[5].r, c.right);
        xmi_player_destroy(p_);
        p_ = nullptr;
    }
}

TEST_F(XmiPlayer, SampleFormatsDecodeToSixteenBitValues) {
    // Velocity 64, volume 127, pan 64: gain 4135 per side.
    const struct {
        uint32_t format, flags;
        Bytes frame;
        int l, r;  // decoded values
    } cases[] = {
        {0, 0, {0xC0}, 16576, 16576},                // u8: u x 257 - 32768
        {1, 0, {0x00, 0xC0}, 16384, 16384},          // u16
        {2, 0, {0xC0, 0x40}, 16576, -16320},         // u8 stereo
        {3, 0, {0x00, 0x40, 0x00, 0xC0}, -16384, 16384},
        {4, 1, {0x40}, 16576, 16576},                // s8: u x 257 with bit 7 flipped
        {4, 1, {0xC0}, -16320, -16320},
        {5, 1, {0x00, 0xC0}, -16384, -16384},        // s16
        {6, 1, {0x40, 0xC0}, 16576, -16320},
        {7, 1, {0x00, 0x40, 0x00, 0xC0}, 16384, -16384},
    };
    for (const auto& c : cases) {
        Patch patch;
        patch.format = c.format & 3;
        patch.flags = c.flags;
        for (int i = 0; i < 50; i++) append(patch.data, c.frame);
        play(wave_library({patch}), Events().program(0, 0).controller(0, 7, 127).note(0, 60, 64, 10).wait(10).end());
        const auto f = render(10);
        ASSERT_EQ(p_->channels[0].left_gain, 4135);
        EXPECT_EQ(f[3].l, c.l * 4135 / 8192) << c.format << "/" << c.flags;
        EXPECT_EQ(f[3].r, c.r * 4135 / 8192) << c.format << "/" << c.flags;
        EXPECT_EQ(p_->channels[0].frames, 50u);
        xmi_player_destroy(p_);
        p_ = nullptr;
    }
}

TEST_F(XmiPlayer, PatchesComeFromTheLibraryOrLeaveTheChannelSilent) {
    Patch a, b;
    a.data = s16_constant(1000, 8192);
    b.bank = 1;
    b.program = 5;
    b.data = s16_constant(1000, -8192);
    // Channel 1 asks for (1, 5) by bank select and program; channel 2 for
    // (0, 9), which is not in the library: its note is read and ignored.
    play(wave_library({a, b}), Events()
                                   .controller(1, 114, 1)
                                   .program(1, 5)
                                   .program(2, 9)
                                   .note(1, 60, 127, 50)
                                   .note(2, 60, 127, 50)
                                   .wait(1)
                                   .controller(2, 7, 127)
                                   .wait(100)
                                   .end());
    const auto f = render(200);
    EXPECT_LT(f[0].l, 0);
    EXPECT_EQ(p_->channels[2].patch, nullptr);
    EXPECT_EQ(p_->channels[2].velocity, 0);
    EXPECT_EQ(p_->channels[2].volume, 127);  // the events after it were handled
    EXPECT_EQ(p_->channels[1].patch, library_.data() + 32);
}

TEST_F(XmiPlayer, PatchDataOutsideTheLibraryBlockIsNoPatch) {
    Bytes lib = constant_library(100);
    // Length 201 bytes where 200 are there.
    lib[16] = 201;
    play(lib, one_note(60, 10).end());
    EXPECT_EQ(sounding(render(300)), 0u);
    EXPECT_EQ(p_->channels[0].patch, nullptr);
    // A table without its end marker is read only as far as the block goes.
    xmi_player_destroy(p_);
    Bytes table_only(lib.begin(), lib.begin() + 40);
    play(table_only, one_note(60, 10).end());
    EXPECT_EQ(sounding(render(300)), 0u);
}

TEST_F(XmiPlayer, UnhandledEventsPrintOneLineAndChangeNothing) {
    play(constant_library(400), Events().raw({0xA0, 60, 99}).end());
    testing::internal::CaptureStderr();
    render(100);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "unhandled midi event: a0 3c 63\n");
    for (const _xmi_channel& c : p_->channels) EXPECT_EQ(c.velocity, 0);
}

TEST_F(XmiPlayer, ShortBuffersAndRefusedRatesRenderNothing) {
    play(constant_library(400), one_note(60, 10).end());
    uint8_t three[3] = {0xAA, 0xAA, 0xAA};
    xmi_player_get_data(p_, three, 3);
    EXPECT_EQ(three[0] | three[1] | three[2], 0);
    EXPECT_EQ(p_->frames_left, 0);  // no tick began
    EXPECT_EQ(p_->channels[0].patch, nullptr);

    // Below 120 Hz a tick has no frame: refused rather than never advancing.
    EXPECT_EQ(xmi_player_create(119, library_.data(), library_.size()), nullptr);
    EXPECT_EQ(xmi_player_create(0, library_.data(), library_.size()), nullptr);
    _xmi_player* slow = xmi_player_create(120, library_.data(), library_.size());
    ASSERT_NE(slow, nullptr);
    EXPECT_EQ(slow->tick_frames, 1);
    xmi_player_destroy(slow);

    // Every call takes no player; a sequence that is not there leaves it closed.
    xmi_player_get_data(nullptr, three, 3);
    xmi_player_open(nullptr, file_.data(), file_.size(), 0);
    EXPECT_EQ(xmi_player_is_playing(nullptr), 0);
    xmi_player_open(p_, file_.data(), file_.size(), 1);
    EXPECT_EQ(xmi_player_is_playing(p_), 0);
}

TEST_F(XmiPlayer, TheResamplerPathPitchesAndEndsNotes) {
    Game_ResamplingQuality = 3;
    play(constant_library(1200), one_note(60, 1000).wait(300).end());
    auto root = render(1);
    ASSERT_NE(p_->channels[0].resampler, nullptr);
    const auto rest = render(1999);
    root.insert(root.end(), rest.begin(), rest.end());
    Game_ResamplingQuality = 3;
    xmi_player_destroy(p_);
    play(constant_library(1200), one_note(72, 1000).wait(300).end());
    const auto up = render(2000);
    const double ratio = double(sounding(root)) / double(sounding(up));
    EXPECT_NEAR(ratio, 2.0, 0.1);
    EXPECT_NEAR(root[600].l, 16412, 40);
}

}  // namespace

// A short seeded run of the XMIDI fuzzer (its messages of unhandled events
// are sent away): conversions are well formed, the player stays inside its
// data and the sequence calls report only their status codes.
TEST(XmiFuzz, ShortSeededRunFindsNoViolation) {
    const std::string cmd = std::string(kx_build::test_bin_dir()) + "/prog_xmi_fuzz 2 171717 > /dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
}
