// synth-adlmidi.so as KX-Main loads it: dlopen from the build directory, the
// freedoom bank, both emulators, with and without resampling.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "midi_fixture.h"
#include "midi_plugin.h"
#include "support/build_paths.h"

namespace {

using midi_fixture::Bytes;
using midi_fixture::Track;

// Drives the built plug-in through its C interface: load the module, call the entry to fill a
// function table, open a song, pull PCM to the end, then rewind, reopen or shut down. Entry keeps
// the module handle in a static, so the tests of one process share a single loaded module and
// whatever state it holds, and each test that starts it calls shutdown_plugin before the next
// start. Song and Params build the inputs, and RenderAll collects both the samples and the return
// values the tests judge.
initialize_midi_plugin_type Entry() {
    static void* module = dlopen(kx_build::adlmidi_plugin(), RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(module, nullptr) << dlerror();
    if (module == nullptr) return nullptr;
    return reinterpret_cast<initialize_midi_plugin_type>(dlsym(module, "initialize_midi_plugin"));
}

// Clearing the whole struct first means parameters not set here reach the plug-in as zero.
midi_plugin_parameters Params(int rate, int quality, int emulator, int bank = 0) {
    midi_plugin_parameters p;
    std::memset(&p, 0, sizeof(p));
    p.sampling_rate = rate;
    p.resampling_quality = quality;
    p.opl3_emulator = emulator;
    p.opl3_bank = bank;
    return p;
}

// 0.625 s of a chord with a drum hit, bend and controller changes.
Bytes Song() {
    Track t;
    // Each first argument is a delta from the previous event, so the song is 48 + 48 + 96 + 48 =
    // 240 ticks long, the last 48 after the notes are released.
    t.Event(0, {0xC0, 0}).Event(0, {0x90, 60, 100}).Event(0, {0x90, 64, 100});
    t.Event(0, {0x99, 36, 120}).Event(48, {0xE0, 0, 0x50}).Event(48, {0xB0, 7, 80});
    t.Event(96, {0x80, 60, 0}).Event(0, {0x80, 64, 0}).End(48);
    return midi_fixture::File(0, 192, {t});
}

// The request is in bytes, two per sample. Return values are appended to results without clearing
// it, so a caller that inspects them again must clear it first.
std::vector<int16_t> RenderAll(const midi_plugin_functions& fn, midi_song song, int64_t request,
                               std::vector<int64_t>* results) {
    std::vector<int16_t> pcm, buf(size_t(request / 2));
    for (;;) {
        int64_t got = fn.get_data(song, buf.data(), request);
        results->push_back(got);
        if (got <= 0) break;
        pcm.insert(pcm.end(), buf.begin(), buf.begin() + got / 2);
        // A short count marks the end, and one more call records what the plug-in returns after
        // it. A song that ends exactly on a request boundary leaves through the check above
        // instead, with that value already recorded.
        if (got < request) {
            results->push_back(fn.get_data(song, buf.data(), request));
            break;
        }
    }
    return pcm;
}

TEST(AdlPlugin, OnlyTheEntryIsExported) {
    ASSERT_NE(Entry(), nullptr);
    // RTLD_NOLOAD finds the module only because Entry has loaded it. The dlclose below gives back
    // just this extra reference.
    void* module = dlopen(kx_build::adlmidi_plugin(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(dlsym(module, "adl_play"), nullptr);
    EXPECT_EQ(dlsym(module, "Midi_ParseSong"), nullptr);
    dlclose(module);
}

TEST(AdlPlugin, BankOneFailsWithTheTableFilledAndNoPlayer) {
    auto entry = Entry();
    ASSERT_NE(entry, nullptr);
    midi_plugin_functions fn{};
    midi_plugin_parameters p = Params(44100, 1, 0, 1);
    EXPECT_EQ(entry(0, &p, &fn), MIDI_PLUGIN_LIBRARY_FAILED);
    ASSERT_NE(fn.get_data, nullptr);
    int16_t buf[8];
    // 1 is the handle a successful open returns, so the missing player is what this call meets.
    EXPECT_EQ(fn.get_data(reinterpret_cast<midi_song>(1), buf, 16), MIDI_PLUGIN_NOT_STARTED);
    EXPECT_EQ(fn.open_buffer("MThd", 4), nullptr);
    fn.shutdown_plugin();
    EXPECT_EQ(entry(0, nullptr, &fn), MIDI_PLUGIN_BAD_RATE);
}

TEST(AdlPlugin, RendersSongsWithEitherEmulatorResampledOrNot) {
    auto entry = Entry();
    ASSERT_NE(entry, nullptr);
    const Bytes song = Song();
    const struct {
        int rate, quality, emulator;
    } cases[] = {{44100, 1, 0}, {44100, 1, 1}, {22050, 0, 0}, {48000, 0, 1}, {11000, 1, 1}};
    for (auto c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, quality " << c.quality << ", emulator "
                                        << c.emulator);
        midi_plugin_functions fn{};
        midi_plugin_parameters p = Params(c.rate, c.quality, c.emulator);
        ASSERT_EQ(entry(0, &p, &fn), 0);
        midi_song s = fn.open_buffer(song.data(), int64_t(song.size()));
        ASSERT_EQ(s, reinterpret_cast<midi_song>(1));
        std::vector<int64_t> results;
        std::vector<int16_t> pcm = RenderAll(fn, s, 4096, &results);
        // The song lasts 240 ticks of 1/384 s (192 a quarter note at 120 beats a minute).
        EXPECT_NEAR(double(pcm.size() / 2), c.rate * 0.625, c.rate * 0.002);
        // The last two results are the final read and the call after it, so they are left out.
        // Adding to i avoids the wrap that size() - 2 would give on a shorter list.
        for (size_t i = 0; i + 2 < results.size(); i++) EXPECT_EQ(results[i], 4096);
        EXPECT_EQ(results.back(), 0);
        int peak = 0;
        for (int16_t v : pcm) peak = std::max(peak, std::abs(int(v)));
        EXPECT_GT(peak, 500) << "the freedoom instruments sound";

        ASSERT_EQ(fn.rewind_midi(s), 0);
        results.clear();
        // A different request size also shows that the samples do not depend on how the song is
        // sliced.
        EXPECT_EQ(RenderAll(fn, s, 28672, &results), pcm) << "rewind renders the same again";

        // Master volume 0 takes a song opened after it down to the chip's
        // lowest level.
        fn.set_master_volume(0);
        char path[] = "/tmp/kx_adlmidi_song_XXXXXX";
        int fd = mkstemp(path);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, song.data(), song.size()), ssize_t(song.size()));
        close(fd);
        ASSERT_NE(fn.open_file(path), nullptr);
        // Rendering comes after the removal, so it must not need the path again.
        std::remove(path);
        std::vector<int16_t> quiet = RenderAll(fn, s, 4096, &results);
        int quiet_peak = 0;
        for (int16_t v : quiet) quiet_peak = std::max(quiet_peak, std::abs(int(v)));
        EXPECT_LT(quiet_peak, peak / 20);
        fn.set_master_volume(127);  // the volume outlives a restart of the plug-in
        EXPECT_EQ(fn.close_midi(s), 0);
        fn.shutdown_plugin();
    }
}

TEST(AdlPlugin, HighestRateStartsAndRenders) {
    auto entry = Entry();
    ASSERT_NE(entry, nullptr);
    const Bytes song = Song();
    const struct {
        int quality, emulator;
    } cases[] = {{0, 0}, {0, 1}, {1, 1}};
    for (auto c : cases) {
        midi_plugin_functions fn{};
        midi_plugin_parameters p = Params(2097151, c.quality, c.emulator);
        ASSERT_EQ(entry(0, &p, &fn), 0);
        midi_song s = fn.open_buffer(song.data(), int64_t(song.size()));
        ASSERT_NE(s, nullptr);
        std::vector<int16_t> buf(2 * 65536);
        // 65536 stereo frames of 4 bytes are far less than the song's roughly 1.3 million at this
        // rate, so a full count is due.
        EXPECT_EQ(fn.get_data(s, buf.data(), 4 * 65536), 4 * 65536);
        fn.shutdown_plugin();
    }
}

}  // namespace
