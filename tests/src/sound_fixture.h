// Test fixture of the sound module: a recording sound library in place of the
// platform's AIL_ calls, and a game directory with DRIVERS, SONGS0.XLD,
// SAMPLES0.XLD and WAVELIB0.XLD.
//
// The fake hands out readable handles (sequences Q1-Q3, samples S0-S11,
// synthesizers W1...) and records every call with its arguments as one text:
// "init_sample S3", "set_sample_volume S3 100". Game addresses of data are
// recorded in decimal.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "data_fixture.h"
#include "platform/clib_rand.h"
#include "src/saveload.h"
#include "src/sound.h"
#include "src/main_program.h"
#include "zk/basemem.h"

namespace sound_test {

// Sound code reaches its library through the Sound_library table, so a test can swap in
// kRecordingLibrary, whose functions append one line of text per call to the shared FakeLibrary
// and return results preset there. Handles are plain numbers in three separate ranges, which lets
// name() turn them back into labels when record() writes the line. SoundTest writes the data
// files, installs the table and clears the shared state before a test. The test then calls
// start_all(), runs the code in question and compares take_calls().
constexpr uint32_t kSequenceBase = 0x70000000;
constexpr uint32_t kSampleBase = 0x71000000;
constexpr uint32_t kSynthBase = 0x72000000;

// The three counters rise on allocation and do not fall on release, so a handle number is not
// given out twice in one test. A failing allocation uses up its number too: with
// fail_sequence_allocation = 1 the results are Q1, 0, Q3.
struct FakeLibrary {
    std::vector<std::string> calls;
    int32_t mdi_result = 0, dig_result = 0;
    int32_t init_sequence_result = 1;
    // Counting starts at 0, so -1 matches no allocation and none fails.
    int fail_sequence_allocation = -1;  // 0-based number of the failing allocation
    int fail_sample_allocation = -1;
    int sequences = 0, samples = 0, synthesizers = 0;
    int32_t sequence_status = 4;
    std::map<uint32_t, int32_t> sample_status;  // default 4 (playing)
};

// The table's functions have no captures, so this one static object is how they reach the test's
// settings and call list.
inline FakeLibrary& fake() {
    static FakeLibrary f;
    return f;
}

// Sequences and synthesizers count from base + 1, samples from the base itself, hence > in two
// tests and >= in the sample one. Any other value prints as signed decimal, so an argument of -1
// that record() cast to 0xFFFFFFFF reads "-1" again.
inline std::string name(uint32_t v) {
    if (v > kSequenceBase && v < kSequenceBase + 100) return "Q" + std::to_string(v - kSequenceBase);
    if (v >= kSampleBase && v < kSampleBase + 100) return "S" + std::to_string(v - kSampleBase);
    if (v > kSynthBase && v < kSynthBase + 100) return "W" + std::to_string(v - kSynthBase);
    return std::to_string(int32_t(v));
}

// The fold appends the arguments from left to right, each after a blank: a volume call with
// kSequenceBase + 1, 64 and 500 becomes "set_sequence_volume Q1 64 500".
template <typename... A>
void record(const char* call, A... args) {
    std::string s = call;
    ((s += " " + name(uint32_t(args))), ...);
    fake().calls.push_back(s);
}

// The entries are matched to SoundLibrary's members by position. Many share a signature, so two
// swapped entries would still compile and record the wrong names.
inline const SoundLibrary kRecordingLibrary = {
    [](uint32_t prefix) { fake().calls.push_back(std::string("set_GTL_filename_prefix ") + Game_ToHostAs<const char>(prefix)); },
    [](uint32_t field) {
        record("install_MDI_INI", field);
        return fake().mdi_result;
    },
    [](uint32_t field) {
        record("install_DIG_INI", field);
        return fake().dig_result;
    },
    [](uint32_t d) { record("uninstall_MDI_driver", d); },
    [](uint32_t d) { record("uninstall_DIG_driver", d); },
    [](uint32_t n, int32_t v) {
        record("set_preference", n, v);
        return int32_t(0);
    },
    [](uint32_t d, int32_t v) { record("set_digital_master_volume", d, v); },
    [](uint32_t d) {
        record("allocate_sequence_handle", d);
        FakeLibrary& f = fake();
        const int n = f.sequences++;
        return n == f.fail_sequence_allocation ? 0u : kSequenceBase + uint32_t(n + 1);
    },
    [](uint32_t s) { record("release_sequence_handle", s); },
    [](uint32_t s, uint32_t data, int32_t n) {
        record("init_sequence", s, data, n);
        return fake().init_sequence_result;
    },
    [](uint32_t s) { record("start_sequence", s); },
    [](uint32_t s) { record("stop_sequence", s); },
    [](uint32_t s) { record("resume_sequence", s); },
    [](uint32_t s) { record("end_sequence", s); },
    [](uint32_t s, int32_t v, int32_t ms) { record("set_sequence_volume", s, v, ms); },
    [](uint32_t s, int32_t c) { record("set_sequence_loop_count", s, c); },
    [](uint32_t s) {
        record("sequence_status", s);
        return fake().sequence_status;
    },
    [](uint32_t dig, uint32_t mdi, uint32_t lib, int32_t p) {
        record("create_wave_synthesizer", dig, mdi, lib, p);
        // The increment comes before the use, so the first synthesizer is W1.
        return kSynthBase + uint32_t(++fake().synthesizers);
    },
    [](uint32_t w) { record("destroy_wave_synthesizer", w); },
    [](uint32_t d) {
        record("allocate_sample_handle", d);
        FakeLibrary& f = fake();
        const int n = f.samples++;
        return n == f.fail_sample_allocation ? 0u : kSampleBase + uint32_t(n);
    },
    [](uint32_t s) { record("release_sample_handle", s); },
    [](uint32_t s) { record("init_sample", s); },
    [](uint32_t s, uint32_t data, uint32_t length) { record("set_sample_address", s, data, length); },
    [](uint32_t s, int32_t v) { record("set_sample_volume", s, v); },
    [](uint32_t s, uint32_t r) { record("set_sample_playback_rate", s, r); },
    [](uint32_t s, int32_t p) { record("set_sample_pan", s, p); },
    [](uint32_t s, int32_t c) { record("set_sample_loop_count", s, c); },
    [](uint32_t s) {
        record("start_sample", s);
        // From here sample_status reports this sample as playing until end_sample sets 2. A sample
        // does not finish by itself; a test sets its status in the map.
        fake().sample_status[s] = 4;
    },
    [](uint32_t s) {
        record("end_sample", s);
        fake().sample_status[s] = 2;
    },
    [](uint32_t s) {
        record("sample_status", s);
        // The lookup uses find, as operator[] would insert a 0 for an unknown sample instead of
        // leaving the default of 4.
        auto it = fake().sample_status.find(s);
        return it == fake().sample_status.end() ? int32_t(4) : it->second;
    },
};

// A copy of a packed field, for the checks (which take references).
template <typename T>
T val(T field) {
    return field;
}

inline uint32_t address(const void* record) { return Game_ToGame(record); }
inline uint32_t channel(int i) { return address(&SoundState.channels[i]); }
inline uint32_t slot(int i) { return address(&SoundState.slots[i]); }
inline uint32_t track(MusicTrack& t) { return address(&t); }

// Sample sub-files: number n holds n * 100 bytes of value n.
inline std::vector<data_test::Bytes> sample_library(int count) {
    // Length and content both tell which sample was loaded: sub-file 3 is 300 bytes of value 3.
    std::vector<data_test::Bytes> out;
    for (int n = 1; n <= count; n++) out.push_back(data_test::Bytes(size_t(n) * 100, uint8_t(n)));
    return out;
}

class SoundTest : public data_test::DataDir {
protected:
    void SetUp() override {
        DataDir::SetUp();
        make_dir("DRIVERS");
        put_library("XLDLIBS/SONGS0.XLD", {data_test::bytes_of("song one"), data_test::bytes_of("song two"),
                                           data_test::bytes_of("song three")});
        put_library("XLDLIBS/WAVELIB0.XLD", {data_test::bytes_of("wave library one")});
        put_library("XLDLIBS/SAMPLES0.XLD", sample_library(20));
        mount();
        fake() = FakeLibrary{};
        Sound_library = &kRecordingLibrary;
        Nosound_flag = 0;
        restoring_saved_game = 0;
        std::memset(&SoundState, 0, sizeof SoundState);
        // Locks are counted from this baseline, so regions locked before the test do not count
        // against it.
        locks_before_ = BASEMEM_LockedRegions;
        // A fixed seed makes random choices in the sound code repeat from run to run.
        Game_srand(1);
    }

    void TearDown() override {
        // The table and the flags are globals that outlive the fixture, so they are put back for
        // whatever test runs next.
        Sound_library = &Sound_library_AIL;
        Nosound_flag = 0;
        restoring_saved_game = 0;
        std::memset(&SoundState, 0, sizeof SoundState);
        DataDir::TearDown();
    }

    // Sound up with both drivers, effects and ambient sounds on; the calls so
    // far are dropped.
    void start_all(bool ambient = true) {
        // A failed ASSERT leaves just this helper, not the calling test.
        ASSERT_EQ(Init_sound(), 1);
        Enable_sound_effects();
        if (ambient) Enable_ambient_sounds();
        fake().calls.clear();
    }

    std::vector<std::string> take_calls() {
        // Taking the calls also empties the list, so the next check sees what happened after this
        // one.
        std::vector<std::string> c = fake().calls;
        fake().calls.clear();
        return c;
    }

    int locks() const { return BASEMEM_LockedRegions - locks_before_; }

    // No sound data claimed or locked, and the memory manager sound.
    void expect_nothing_held() {
        EXPECT_EQ(claimed_handles(), 0);
        EXPECT_EQ(locks(), 0);
        EXPECT_EQ(MEM_CheckMemory(), 1);
    }

    int32_t locks_before_ = 0;
};

}  // namespace sound_test
