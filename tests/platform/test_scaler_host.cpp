// Scaler plug-in host: worker counts, bands, the start-up failures with
// their messages, and identical pictures whatever the number of bands.
#include <gtest/gtest.h>
#include <link.h>

#include <filesystem>
#include <random>

#include "platform/display.h"
#include "platform/scaler_host.h"
#include "support/build_paths.h"
#include "../plugins/hq_fixture.h"

namespace {

// Checks the scaler host from its arithmetic up to whole pictures. The first two tests call the
// pure functions that choose a worker count and cut a picture into bands. The fixture tests change
// process-wide settings (scaler choice, thread count, plug-in directory), start the host, and read
// its return code and stderr text. They then scale pictures and shut the host down. A changed
// setting takes effect through a new start, so each thread count needs its own start and shutdown.
TEST(ScalerHost, WorkerCountByCpusAndConfiguration) {
    // In these cases -1 derives the count from the CPUs, while other negative values give 0. A
    // positive setting ignores the CPU count and is capped at 7, so 1000 on 64 CPUs gives 7.
    const struct { int configured, cpus, workers; } cases[] = {
        {-1, 1, 0}, {-1, 2, 0}, {-1, 3, 1}, {-1, 5, 1}, {-1, 6, 2}, {-1, 8, 2}, {-1, 9, 2}, {-1, 10, 3},
        {-1, 13, 3}, {-1, 14, 4}, {-1, 19, 4}, {-1, 20, 5}, {-1, 24, 6}, {-1, 27, 6}, {-1, 28, 7}, {-1, 128, 7},
        {0, 16, 0}, {-5, 16, 0}, {1, 1, 1}, {7, 2, 7}, {8, 2, 7}, {1000, 64, 7},
    };
    for (auto c : cases)
        EXPECT_EQ(ScalerPlugin_WorkerCount(c.configured, c.cpus), c.workers) << c.configured << " " << c.cpus;
}

TEST(ScalerHost, BandsCoverThePictureInOrder) {
    int first, last;
    // With n workers there are n + 1 bands of height / (n + 1) lines, rounded up, and the ends are
    // clamped to the height. For 10 lines and 3 workers that is 3, 3, 3 and 1.
    const struct { int height, n, i, first, last; } cases[] = {
        {240, 2, 0, 0, 80}, {240, 2, 1, 80, 160}, {240, 2, 2, 160, 240},  // 2 workers and the caller
        {240, 0, 0, 0, 240},
        {10, 3, 0, 0, 3}, {10, 3, 2, 6, 9}, {10, 3, 3, 9, 10},          // the caller's band is shorter
        {2, 7, 1, 1, 2}, {2, 7, 2, 2, 2}, {2, 7, 7, 2, 2},             // more bands than lines: empty ones
    };
    for (auto c : cases) {
        ScalerPlugin_Band(c.height, c.n, c.i, &first, &last);
        EXPECT_EQ(first, c.first) << c.height << "/" << c.n << "/" << c.i;
        EXPECT_EQ(last, c.last) << c.height << "/" << c.n << "/" << c.i;
    }
}

class ScalerHostStart : public ::testing::Test {
protected:
    void SetUp() override {
        saved_scaler_ = Game_AdvancedScaler;
        saved_threads_ = Game_ExtraScalerThreads;
        ScalerPlugin_Directory = kx_build::dir();
    }
    // Runs even when an ASSERT leaves the test early, so the host is stopped before the settings
    // it was started with are put back.
    void TearDown() override {
        ScalerPlugin_Shutdown();
        ScalerPlugin_Directory = nullptr;
        Game_AdvancedScaler = saved_scaler_;
        Game_ExtraScalerThreads = saved_threads_;
    }
    int start(std::string* messages) {
        testing::internal::CaptureStderr();
        const int r = ScalerPlugin_Startup();
        *messages = testing::internal::GetCapturedStderr();
        return r;
    }
    int saved_scaler_ = 0, saved_threads_ = 0;
};

TEST_F(ScalerHostStart, FailuresAreReportedAndLeaveItStopped) {
    std::string msg;
    EXPECT_EQ(ScalerPlugin_get_maximum_scale_factor(), 0);

    Game_AdvancedScaler = 1;  // normal: GPU scaling, no plug-in
    EXPECT_EQ(start(&msg), 1);
    EXPECT_EQ(msg, "scaler: error: unknown plugin\n");

    // An array, not a pointer to a literal, because mkdtemp writes the final name into it.
    char dir[] = "/tmp/kxscaler.XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    ScalerPlugin_Directory = dir;
    Game_AdvancedScaler = 2;
    EXPECT_EQ(start(&msg), 2);
    EXPECT_NE(msg.find(std::string("scaler: loading shared object: ") + dir + "/upscale-hq.so\n"), std::string::npos);
    EXPECT_NE(msg.find("scaler: load error: "), std::string::npos);

    // A shared object without the entry: the system's zlib under the plug-in's name.
    void* z = dlopen("libz.so.1", RTLD_LAZY);
    ASSERT_NE(z, nullptr);
    // The link map tells where the loader found zlib on this system. Its l_name is used before
    // dlclose, which may free the map.
    link_map* map = nullptr;
    ASSERT_EQ(dlinfo(z, RTLD_DI_LINKMAP, &map), 0);
    std::filesystem::copy_file(map->l_name, std::string(dir) + "/upscale-hq.so");
    dlclose(z);
    EXPECT_EQ(start(&msg), 3);
    EXPECT_NE(msg.find("scaler: error: initialization function not available in plugin\n"), std::string::npos);
    EXPECT_EQ(ScalerPlugin_get_maximum_scale_factor(), 0);
    std::filesystem::remove_all(dir);

    Game_AdvancedScaler = 3;  // no upscale-xbrz here
    ScalerPlugin_Directory = kx_build::dir();
    // Code 2, load failure, is expected only if the build made no such plug-in.
    if (!std::filesystem::exists(kx_build::path("/upscale-xbrz.so").c_str())) {
        EXPECT_EQ(start(&msg), 2);
    }
}

// 1, 3 and 8 bands (0, 2 and 7 workers) give the same bytes; without the
// workers flag one call scales everything.
TEST_F(ScalerHostStart, BandsOnWorkersGiveIdenticalPictures) {
    std::mt19937 rng(5);
    const auto pal = hq_test::agreeing_palette(rng, 10);
    const int w = 360, h = 240;
    const hq_test::Picture src = hq_test::random_picture(rng, pal, w, h, true);
    Game_AdvancedScaler = 2;
    for (int n = 2; n <= 4; n++) {
        std::vector<hq_test::Picture> results;
        // Zero workers comes first, making results[0] the single-band picture that the others are
        // compared with.
        for (int workers : {0, 2, 7}) {
            Game_ExtraScalerThreads = workers;
            std::string msg;
            ASSERT_EQ(start(&msg), 0) << msg;
            EXPECT_EQ(ScalerPlugin_Workers(), workers);
            EXPECT_NE(msg.find("scaler: using " + std::to_string(workers) + " extra threads\nscaler: OK\n"),
                      std::string::npos);
            // A second start must succeed silently and leave the running workers alone.
            EXPECT_EQ(start(&msg), 0);  // already started
            EXPECT_EQ(msg, "");
            EXPECT_EQ(ScalerPlugin_get_maximum_scale_factor(), 4);
            hq_test::Picture out(size_t(w) * h * n * n, 0);
            // Repeated frames make the same workers take up new work after finishing; the buffer
            // compared is the one left by the last frame.
            for (int frame = 0; frame < 3; frame++) ScalerPlugin_scale(n, src.data(), out.data(), w, h, 1);
            results.push_back(out);
            hq_test::Picture one(out.size(), 0);
            // The last argument 0 turns band splitting off while the workers still exist, so both
            // paths are compared within one start.
            ScalerPlugin_scale(n, src.data(), one.data(), w, h, 0);
            EXPECT_EQ(one, out);
            ScalerPlugin_Shutdown();
            EXPECT_EQ(ScalerPlugin_get_maximum_scale_factor(), 0);
        }
        EXPECT_EQ(results[0], results[1]) << n;
        EXPECT_EQ(results[0], results[2]) << n;
    }
}

}  // namespace
