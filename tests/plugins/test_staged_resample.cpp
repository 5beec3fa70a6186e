// Staged resampling of the synthesis plug-ins: lengths, the song's end, a
// library error mid-song and rewinding.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "staged_resample.h"

namespace {

// A fake library: a 1 kHz tone at the library rate, `total` frames long,
// failing with -1 once `fail_at` frames were delivered (when >= 0).
struct FakeLibrary {
    int rate = 49716;
    int64_t total = 0;
    int64_t pos = 0;
    int64_t fail_at = -1;
    int64_t largest_request = 0;
};

int64_t Render(void* ctx, int16_t* dst, int64_t frames) {
    auto* lib = static_cast<FakeLibrary*>(ctx);
    if (frames > lib->largest_request) lib->largest_request = frames;
    if (lib->fail_at >= 0 && lib->pos >= lib->fail_at) return -1;
    int64_t n = std::min(frames, lib->total - lib->pos);
    for (int64_t i = 0; i < n; i++) {
        double v = 8000.0 * std::sin(2 * M_PI * 1000.0 * double(lib->pos + i) / lib->rate);
        dst[2 * i] = dst[2 * i + 1] = int16_t(std::lround(v));
    }
    lib->pos += n;
    return n;
}

struct Stage {
    std::vector<int16_t> staging;
    StagedResampler s{};
    Stage(int library_rate, int output_rate, int capacity) : staging(size_t(capacity) * 2) {
        EXPECT_TRUE(Staged_Init(&s, library_rate, output_rate, staging.data(), capacity));
    }
    ~Stage() { Staged_Destroy(&s); }
};

// Renders the whole song in requests of `request` bytes; returns every frame.
std::vector<int16_t> RenderAll(Stage& st, FakeLibrary& lib, int64_t request, int64_t* calls_after_end) {
    std::vector<int16_t> all;
    std::vector<int16_t> buf(size_t(request / 2));
    for (;;) {
        int64_t got = Staged_Render(&st.s, Render, &lib, buf.data(), request);
        EXPECT_GE(got, 0);
        EXPECT_EQ(got % 4, 0);
        all.insert(all.end(), buf.begin(), buf.begin() + got / 2);
        if (got < request) break;
    }
    *calls_after_end = Staged_Render(&st.s, Render, &lib, buf.data(), request);
    return all;
}

}  // namespace

TEST(StagedResample, LengthFollowsTheRateRatioAndTheEndIsShortThenZero) {
    struct Case { int library_rate, output_rate, capacity; int64_t seconds_frames; } cases[] = {
        {49716, 44100, 1024, 49716},   // the OPL rate down to CD rate
        {65535, 96000, 1000, 65535},   // the high-rate stage of the wave-table synth
        {65535, 192000, 1000, 32768},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output_rate);
        Stage st(c.library_rate, c.output_rate, c.capacity);
        FakeLibrary lib;
        lib.rate = c.library_rate;
        lib.total = c.seconds_frames;
        int64_t after = -1;
        auto pcm = RenderAll(st, lib, 28672, &after);
        double expected = double(c.seconds_frames) * c.output_rate / c.library_rate;
        // The resampler's filter keeps a few frames of history at the end.
        EXPECT_NEAR(double(pcm.size() / 2), expected, 64.0);
        EXPECT_EQ(after, 0);
        EXPECT_LE(lib.largest_request, c.capacity);
    }
}

TEST(StagedResample, ToneKeepsItsPitch) {
    Stage st(49716, 44100, 1024);
    FakeLibrary lib;
    lib.total = 49716;
    int64_t after;
    auto pcm = RenderAll(st, lib, 4096, &after);
    // Count rising zero crossings of the left channel over the middle 0.5 s.
    int crossings = 0;
    for (size_t i = 11025; i + 1 < 33075; i++)
        if (pcm[2 * i] < 0 && pcm[2 * (i + 1)] >= 0) crossings++;
    EXPECT_NEAR(crossings, 500, 2);
}

TEST(StagedResample, SmallRequestsAndLibraryErrors) {
    Stage st(49716, 44100, 1024);
    FakeLibrary lib;
    lib.total = 100000;
    int16_t buf[4096] = {1, 2, 3};
    EXPECT_EQ(Staged_Render(&st.s, Render, &lib, buf, 3), 0);
    EXPECT_EQ(buf[0], 1);  // nothing written for less than a frame
    EXPECT_EQ(lib.pos, 0);

    // A failing library ends the song with what was produced, then 0.
    lib.fail_at = 3000;
    int64_t total = 0, got;
    while ((got = Staged_Render(&st.s, Render, &lib, buf, sizeof buf)) == sizeof(buf)) total += got;
    total += got;
    EXPECT_GT(total, 0);
    // The library may overshoot the failure point by one staging buffer.
    EXPECT_LT(total, int64_t((3000 + 1024) * 44100 / 49716 + 64) * 4);
    EXPECT_EQ(Staged_Render(&st.s, Render, &lib, buf, sizeof buf), 0);
}

TEST(StagedResample, ResetRendersTheSamePcmAgain) {
    Stage st(65535, 96000, 1000);
    FakeLibrary lib;
    lib.rate = 65535;
    lib.total = 20000;
    int64_t after;
    auto first = RenderAll(st, lib, 28672, &after);
    Staged_Reset(&st.s);
    lib.pos = 0;
    auto second = RenderAll(st, lib, 28672, &after);
    EXPECT_EQ(first, second);
}
