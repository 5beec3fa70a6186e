// Digital samples: conversion to the device (16.16 interpolation with its
// tail, speex, SDL), the sample cache, channels, status, and what the mixer
// really plays (SDL's disk driver).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio_fixture.h"
#include "support/build_paths.h"

namespace {

using namespace audio_fixture;
using Bytes = std::vector<uint8_t>;

// ---- Conversion (no device: the device values are set directly) --------------------

class SampleConversion : public ::testing::Test {
protected:
    void SetUp() override {
        Game_Sound = 0;
        S_ = Game_AIL_allocate_sample_handle(0);
        ASSERT_NE(S_, nullptr);
    }
    void TearDown() override {
        Game_AIL_release_sample_handle(S_);
        Init_Audio();
    }
    void device(int rate, int format, int channels, int quality = 0) {
        Game_AudioRate = rate;
        Game_AudioFormat = format;
        Game_AudioChannels = channels;
        Game_ResamplingQuality = quality;
    }
    // The converted bytes, or nothing when the sample is not playable.
    std::optional<Bytes> convert(const GameBytes& data, uint32_t rate, int32_t format, uint32_t flags) {
        set_up_sample(S_, {&data, rate, format, flags});
        _sample_cache_entry_* e = SampleCache_Convert(S_);
        if (!e) return std::nullopt;
        Bytes out(e->data(), e->data() + e->converted_length);
        std::free(e);
        return out;
    }
    _AIL_sample* S_ = nullptr;
};

struct ConversionCase {
    const char* name;
    uint32_t rate;
    int32_t format;  // bit 0 16-bit, bit 1 stereo
    uint32_t flags;  // bit 0 signed
    Bytes data;
    int dev_rate, dev_format, dev_channels;
    std::optional<Bytes> expected;  // none: not playable
    int tolerance = 0;              // SDL's own conversions round through float
};

// Equal within tolerance, value by value in the device's format.
bool near(const std::optional<Bytes>& got, const std::optional<Bytes>& want, int format, int tolerance) {
    if (got.has_value() != want.has_value()) return false;
    if (!got) return true;
    if (got->size() != want->size()) return false;
    const bool wide = SDL_AUDIO_BITSIZE(format) == 16;
    for (size_t i = 0; i < got->size(); i += wide ? 2 : 1) {
        const int g = wide ? int16_t((*got)[i] | ((*got)[i + 1] << 8)) : (*got)[i];
        const int w = wide ? int16_t((*want)[i] | ((*want)[i + 1] << 8)) : (*want)[i];
        if (std::abs(g - w) > tolerance) return false;
    }
    return true;
}

Bytes s16(std::initializer_list<int> values) {
    Bytes out;
    for (int v : values) {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(uint16_t(v) >> 8));
    }
    return out;
}

TEST_F(SampleConversion, InterpolationTailSdlPathAndDeviceFormats) {
    const ConversionCase cases[] = {
        // Twice the frames, the last two repeating the last source frame.
        {"22050 to 44100, stereo", 22050, 3, 1, s16({0, 1000, 100, -1000, 200, 3000, 300, 5000}), 44100,
         AUDIO_S16LSB, 2,
         s16({0, 1000, 50, 0, 100, -1000, 150, 1000, 200, 3000, 250, 4000, 300, 5000, 300, 5000})},
        // Unsigned bytes become (u * 256) with the sign bit flipped; a tail of 4.
        {"11025 to 44100, unsigned 8-bit into 16", 11025, 0, 0, {0x80, 0xFF, 0x00}, 44100, AUDIO_S16LSB, 1,
         s16({0, 7936, 16128, 24320, 32512, 16128, -256, -16640, -32768, -32768, -32768, -32768})},
        // Downsampling starts at the fraction (s - d) / s; a tail of 1.
        {"44100 to 22050", 44100, 1, 1, s16({0, 10, 20, 30, 40, 50, 60, 70}), 22050, AUDIO_S16LSB, 1,
         s16({5, 25, 45, 70})},
        // 8-bit into an 8-bit device, bit 7 flipped for the other signedness.
        {"signed 8-bit into unsigned 8-bit", 22050, 0, 1, {0x80, 0x7F}, 44100, AUDIO_U8, 1,
         Bytes{0x00, 0x80, 0xFF, 0xFF}},
        {"same rate, unsigned 16-bit by SDL", 44100, 3, 0, s16({0x8005, 0x7FFB}), 44100, AUDIO_S16LSB, 2,
         s16({5, -5}), 1},
        {"same rate, mono onto stereo", 44100, 1, 1, s16({7, -7}), 44100, AUDIO_S16LSB, 2, s16({7, 7, -7, -7}), 1},
        // The device's own values size the result: 4 frames of one byte.
        {"stereo 16-bit onto an unsigned 8-bit mono device", 22050, 3, 1, s16({0, 0, 0, 0}), 44100, AUDIO_U8, 1,
         Bytes{0x80, 0x80, 0x80, 0x80}, 1},
        {"rate 0", 0, 1, 1, s16({1, 2, 3}), 44100, AUDIO_S16LSB, 2, std::nullopt},
        {"one frame, shorter than its tail of 3", 22050, 1, 1, s16({1}), 48000, AUDIO_S16LSB, 2, std::nullopt},
        {"no output frame", 44100, 1, 1, s16({1}), 22050, AUDIO_S16LSB, 2, std::nullopt},
        {"no whole 16-bit frame", 44100, 1, 1, Bytes{1}, 44100, AUDIO_S16LSB, 2, std::nullopt},
        {"no whole stereo frame", 22050, 3, 1, Bytes{1, 2, 3}, 44100, AUDIO_S16LSB, 2, std::nullopt},
        {"no data", 22050, 0, 0, Bytes{}, 44100, AUDIO_S16LSB, 2, std::nullopt},
    };
    for (const ConversionCase& c : cases) {
        SCOPED_TRACE(c.name);
        device(c.dev_rate, c.dev_format, c.dev_channels);
        GameBytes data(c.data);
        const auto got = convert(data, c.rate, c.format, c.flags);
        EXPECT_TRUE(near(got, c.expected, c.dev_format, c.tolerance))
            << (got ? ::testing::PrintToString(*got) : "not playable");
    }
}

TEST_F(SampleConversion, SpeexResamplesWhenAQualityIsSet) {
    // A 1 kHz tone of 2205 frames at 22050 Hz.
    std::vector<int> tone;
    for (int i = 0; i < 2205; i++) tone.push_back(i % 22 < 11 ? 8000 : -8000);
    Bytes bytes;
    for (int v : tone) {
        const Bytes b = s16({v});
        bytes.insert(bytes.end(), b.begin(), b.end());
    }
    GameBytes data(bytes);
    device(44100, AUDIO_S16LSB, 1, 3);
    const auto out = convert(data, 22050, 1, 1);
    ASSERT_TRUE(out.has_value());
    // At most the planned 4410 frames; the filter's delay at the end is lost.
    EXPECT_LE(out->size(), 4410u * 2);
    EXPECT_GT(out->size(), 4000u * 2);
    int peak = 0;
    for (size_t i = 0; i + 1 < out->size(); i += 2) peak = std::max(peak, std::abs(int(int16_t((*out)[i] | ((*out)[i + 1] << 8)))));
    EXPECT_GT(peak, 6000);

    // 8-bit data goes through the same path, onto the device's own format.
    GameBytes bytes8(Bytes(1000, 0xC0));
    device(48000, AUDIO_U8, 2, 1);
    const auto out8 = convert(bytes8, 11025, 0, 0);
    ASSERT_TRUE(out8.has_value());
    EXPECT_EQ(out8->size() % 2, 0u);
    EXPECT_LE(out8->size(), 1000u * 48000 / 11025 * 2);
    EXPECT_GT(out8->size(), 3000u * 2);
}

TEST(SamplePan, GainsOfThePanScale) {
    struct {
        int32_t pan;
        int a, b;
    } cases[] = {{0, 0, 255}, {32, 129, 255}, {62, 250, 255}, {63, 255, 255}, {64, 255, 255},
                 {65, 255, 250}, {96, 255, 125}, {127, 255, 0}, {-5, 0, 255}, {300, 255, 0}};
    for (const auto& c : cases) {
        const SamplePanGains g = Game_SamplePanGains(c.pan);
        EXPECT_EQ(g.a, c.a) << c.pan;
        EXPECT_EQ(g.b, c.b) << c.pan;
    }
}

// ---- The cache and the channels (dummy device) -----------------------------------------------

class SampleCache : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(open_device("dummy", {})); }
    void TearDown() override {
        for (_AIL_sample* S : handles_) Game_AIL_release_sample_handle(S);
        close_device();
    }
    _AIL_sample* handle() {
        _AIL_sample* S = Game_AIL_allocate_sample_handle(0);
        EXPECT_NE(S, nullptr);
        handles_.push_back(S);
        return S;
    }
    static int cached() {
        int n = 0;
        for (auto* e : Game_SampleCache) n += e != nullptr;
        return n;
    }
    std::vector<_AIL_sample*> handles_;
};

TEST_F(SampleCache, RestartsAndSharedDataReuseOneConversion) {
    GameBytes data(Bytes(4004, 0x40));
    _AIL_sample* A = handle();
    _AIL_sample* B = handle();
    EXPECT_EQ(Game_AIL_sample_status(A), AIL_SAMPLE_DONE);  // never started
    set_up_sample(A, {&data, 22050, 0, 0});
    Game_AIL_start_sample(A);
    _sample_cache_entry_* e = A->entry;
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(Game_AIL_sample_status(A), AIL_SAMPLE_PLAYING);
    Game_AIL_start_sample(A);
    EXPECT_EQ(A->entry, e);
    EXPECT_EQ(cached(), 1);

    // A handle reset and set up again finds the same conversion.
    set_up_sample(B, {&data, 22050, 0, 0});
    Game_AIL_start_sample(B);
    EXPECT_EQ(B->entry, e);
    EXPECT_EQ(e->references, 2);
    EXPECT_EQ(SampleCache_Check(), 0);

    // A byte between the check words goes unnoticed; a check word does not.
    data.data()[700] ^= 0xFF;
    Game_AIL_start_sample(A);
    EXPECT_EQ(A->entry, e);
    data.data()[(4000 * 3 / 8) & ~3] ^= 0xFF;
    Game_AIL_start_sample(A);
    EXPECT_NE(A->entry, e);
    EXPECT_EQ(e->references, 1);
    EXPECT_EQ(cached(), 2);

    // Other flags, rate or length are other data.
    _sample_cache_entry_* f = A->entry;
    const SampleSetup others[] = {{&data, 22050, 0, 1}, {&data, 11025, 0, 0}, {&data, 22050, 1, 0}};
    for (const SampleSetup& o : others) {
        set_up_sample(B, o);
        Game_AIL_start_sample(B);
        EXPECT_NE(B->entry, e);
        EXPECT_NE(B->entry, f);
    }
    Game_AIL_end_sample(A);
    EXPECT_EQ(Game_AIL_sample_status(A), AIL_SAMPLE_DONE);
    EXPECT_EQ(SampleCache_Check(), 0);
}

TEST_F(SampleCache, FullCacheEvictsTheOldestFreeEntryOrKeepsTheNewOneOutside) {
    constexpr int N = SAMPLE_CACHE_SLOTS;
    std::vector<std::unique_ptr<GameBytes>> data;
    for (int i = 0; i <= N + 1; i++) data.push_back(std::make_unique<GameBytes>(Bytes(64, uint8_t(i))));
    std::vector<_AIL_sample*> hs;
    for (int i = 0; i <= N; i++) hs.push_back(handle());
    for (int i = 0; i < N; i++) {
        set_up_sample(hs[i], {data[i].get(), 22050, 0, 0});
        Game_AIL_start_sample(hs[i]);
    }
    EXPECT_EQ(cached(), N);

    // Every entry has a reference: the 33rd conversion lives outside.
    set_up_sample(hs[N], {data[N].get(), 22050, 0, 0});
    Game_AIL_start_sample(hs[N]);
    ASSERT_NE(hs[N]->entry, nullptr);
    EXPECT_EQ(hs[N]->entry->slot, nullptr);
    EXPECT_EQ(Game_AIL_sample_status(hs[N]), AIL_SAMPLE_PLAYING);

    // Two entries lose their handles; the one used longer ago is replaced
    // (the outside entry is freed as its handle moves on: a leak check sees it).
    _sample_cache_entry_** old_slot = hs[7]->entry->slot;
    SDL_Delay(3);
    Game_AIL_start_sample(hs[3]);  // the same data: its entry is used again, later
    Game_AIL_release_sample_handle(hs[7]);
    set_up_sample(hs[3], {data[N + 1].get(), 11025, 0, 0});
    Game_AIL_start_sample(hs[3]);
    EXPECT_EQ(hs[3]->entry->slot, old_slot);
    handles_.erase(std::find(handles_.begin(), handles_.end(), hs[7]));
    set_up_sample(hs[N], {data[0].get(), 22050, 0, 0});
    Game_AIL_start_sample(hs[N]);
    EXPECT_EQ(hs[N]->entry, hs[0]->entry);
    EXPECT_EQ(hs[0]->entry->references, 2);
    EXPECT_EQ(SampleCache_Check(), 0);
}

TEST_F(SampleCache, ChannelsAreNumberedOnAndTheMixerGrows) {
    std::vector<_AIL_sample*> hs;
    for (int i = 0; i < 17; i++) hs.push_back(handle());
    for (int i = 0; i < 17; i++) EXPECT_EQ(hs[i]->channel, i);
    EXPECT_EQ(Mix_AllocateChannels(-1), 17);
    Game_AIL_release_sample_handle(hs[16]);
    handles_.pop_back();
    EXPECT_EQ(handle()->channel, 17);  // never reused
    EXPECT_EQ(Mix_AllocateChannels(-1), 18);
}

TEST_F(SampleCache, UnplayableSampleLeavesTheHandleDoneAndUnbound) {
    GameBytes data(Bytes(100, 1));
    _AIL_sample* S = handle();
    set_up_sample(S, {&data, 22050, 0, 0});
    Game_AIL_start_sample(S);
    ASSERT_NE(S->entry, nullptr);
    Game_AIL_set_sample_playback_rate(S, 0);
    Game_AIL_start_sample(S);
    EXPECT_EQ(S->entry, nullptr);
    EXPECT_EQ(Game_AIL_sample_status(S), AIL_SAMPLE_DONE);
    EXPECT_EQ(Game_SampleCache[0]->references, 0);
}

TEST(SampleMaster, VolumeIsTakenUnsignedAndLimited) {
    const struct {
        int32_t in, out;
    } cases[] = {{0, 0}, {100, 100}, {127, 127}, {128, 127}, {-1, 127}};
    for (const auto& c : cases) {
        Game_AIL_set_digital_master_volume(0, c.in);
        EXPECT_EQ(Game_SoundMasterVolume, c.out) << c.in;
    }
    EXPECT_EQ(Game_MixerVolume(64, 127), 64);
    EXPECT_EQ(Game_MixerVolume(127, 127), 128);
}

// ---- What the mixer plays (disk driver) ------------------------------------------------------

class SampleCapture : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/kx_capture_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        ASSERT_TRUE(open_device("disk", {}, dir_ + "/out.raw"));
        ASSERT_EQ(Game_AudioFormat, AUDIO_S16LSB);
        ASSERT_EQ(Game_AudioChannels, 2);
        ASSERT_EQ(Game_AudioRate, 44100);
        S_ = Game_AIL_allocate_sample_handle(0);
    }
    void TearDown() override {
        if (S_) Game_AIL_release_sample_handle(S_);
        close_device();
        std::string cmd = "rm -rf '" + dir_ + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    void play(const SampleSetup& s) {
        set_up_sample(S_, s);
        Game_AIL_start_sample(S_);
        for (int i = 0; i < 600 && Game_AIL_sample_status(S_) == AIL_SAMPLE_PLAYING; i++) SDL_Delay(5);
        EXPECT_EQ(Game_AIL_sample_status(S_), AIL_SAMPLE_DONE);
    }
    // Closes the device and gives the frames written.
    std::vector<std::pair<int, int>> captured() {
        SDL_Delay(30);
        Game_AIL_release_sample_handle(S_);
        S_ = nullptr;
        close_device();
        std::ifstream in(dir_ + "/out.raw", std::ios::binary);
        const Bytes raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<std::pair<int, int>> frames;
        for (size_t i = 0; i + 3 < raw.size(); i += 4)
            frames.push_back({int16_t(raw[i] | (raw[i + 1] << 8)), int16_t(raw[i + 2] | (raw[i + 3] << 8))});
        return frames;
    }
    static size_t count(const std::vector<std::pair<int, int>>& frames, int l, int r) {
        size_t n = 0;
        for (auto [fl, fr] : frames) n += std::abs(fl - l) <= 1 && std::abs(fr - r) <= 1;
        return n;
    }
    std::string dir_;
    _AIL_sample* S_ = nullptr;
};

TEST_F(SampleCapture, VolumePanAndLoopsReachTheOutput) {
    GameBytes tone(s16_frames(441, {10000}));
    GameBytes tone2(s16_frames(441, {7000}));
    GameBytes tone3(s16_frames(441, {6000}));
    play({&tone, 44100, 1, 1, 64, 64, 0});  // 64 x 127 x 521 / 65536 = 64 of 128
    play({&tone, 44100, 1, 1, 127, 32, 0});  // left 255, right 129 of 255
    play({&tone2, 44100, 1, 1, 127, 64, 2});  // three times
    Game_SwapSoundChannels = 0;
    play({&tone3, 44100, 1, 1, 127, 0, 0});  // unswapped: pan 0 is the right side
    const auto frames = captured();
    EXPECT_EQ(count(frames, 5000, 5000), 441u);
    EXPECT_EQ(count(frames, 10000, 10000 * 129 / 255), 441u);
    EXPECT_EQ(count(frames, 7000, 7000), 3 * 441u);
    EXPECT_EQ(count(frames, 0, 6000), 441u);
    size_t sounding = 0;
    for (auto [l, r] : frames) sounding += l != 0 || r != 0;
    EXPECT_EQ(sounding, 6 * 441u);
}

}  // namespace

// A short seeded run of the sample fuzzer (a program of its own, since it
// opens its own device): conversions have the planned sizes and the cache's
// counts match the handles bound to its entries after every call.
TEST(SampleFuzz, ShortSeededRunFindsNoViolation) {
    const std::string cmd = std::string(kx_build::test_bin_dir()) + "/prog_sample_fuzz 2 161616 > /dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
}
