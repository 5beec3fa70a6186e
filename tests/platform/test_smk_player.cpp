// Video playback: frame timing, the frame converters with clipping, the
// sound ring, and whole-process headless playback (prog_smk_play): the
// file search, pacing, every frame shown, no ticks, Escape ends it.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sys/wait.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/smk_decoder.h"
#include "platform/smk_fixture.h"
#include "platform/smk_player.h"
#include "support/build_paths.h"

namespace {

TEST(SmkPlayer, FrameTimeFromTheRateField) {
    const struct {
        int32_t field;
        int ms;
    } cases[] = {{40, 40}, {1, 1}, {-6667, 66}, {-10000, 100}, {-99, 0}, {0, 100}};
    for (const auto& c : cases) EXPECT_EQ(SMK_FrameTime(c.field), c.ms) << c.field;
}

// Pixel value = palette[index]; index = row number so lines can be told apart.
std::vector<uint8_t> rows(int w, int h) {
    std::vector<uint8_t> p(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) p[y * w + x] = static_cast<uint8_t>(y + 1);
    return p;
}

std::vector<uint32_t> identity_palette() {
    std::vector<uint32_t> pal(256);
    for (int i = 0; i < 256; i++) pal[i] = 0x010101u * i;
    return pal;
}

TEST(SmkPlayer, ConvertersCentreDoubleAndClip) {
    const auto pal = identity_palette();
    {  // 1x: a 100 x 50 picture centred in 320 x 200
        std::vector<uint32_t> out(320 * 200, 0xDEAD);
        const auto src = rows(100, 50);
        SMK_ConvertFrame1x(src.data(), 100, 50, pal.data(), out.data());
        EXPECT_EQ(out[75 * 320 + 110], pal[1]);
        EXPECT_EQ(out[124 * 320 + 209], pal[50]);
        EXPECT_EQ(out[74 * 320 + 110], 0xDEADu);
        EXPECT_EQ(out[75 * 320 + 109], 0xDEADu);
        EXPECT_EQ(out[125 * 320 + 110], 0xDEADu);
    }
    {  // line-doubled 320 x 100 fills 320 x 200 with every line twice
        std::vector<uint32_t> out(320 * 200, 0xDEAD);
        const auto src = rows(320, 100);
        SMK_ConvertFrame1xDoubledY(src.data(), 320, 100, pal.data(), out.data());
        for (int y = 0; y < 200; y++) ASSERT_EQ(out[y * 320 + 7], pal[y / 2 + 1]) << y;
    }
    {  // 2x: each pixel 2 x 2 from (320 - w, 200 - h) of 640 x 400
        std::vector<uint32_t> out(640 * 400, 0xDEAD);
        const auto src = rows(320, 200);
        SMK_ConvertFrame2x(src.data(), 320, 200, pal.data(), out.data());
        EXPECT_EQ(out[0], pal[1]);
        EXPECT_EQ(out[641], pal[1]);
        EXPECT_EQ(out[2 * 640], pal[2]);
        EXPECT_EQ(out[399 * 640 + 639], pal[200]);
    }
    {  // 2x line-doubled: 2 wide, 4 high
        std::vector<uint32_t> out(640 * 400, 0xDEAD);
        const auto src = rows(320, 100);
        SMK_ConvertFrame2xDoubledY(src.data(), 320, 100, pal.data(), out.data());
        for (int y = 0; y < 400; y++) ASSERT_EQ(out[y * 640 + 5], pal[y / 4 + 1]) << y;
    }
    // Taller than the page (the size check admits 240 and 120 lines): the
    // middle shows, the rows outside are clipped, nothing is written beyond.
    for (int doubled = 0; doubled < 2; doubled++) {
        for (int x2 = 0; x2 < 2; x2++) {
            SCOPED_TRACE(doubled * 2 + x2);
            const int h = doubled ? 120 : 240, w = 320, f = x2 ? 2 : 1;
            std::vector<uint32_t> out(640 * 400 + 64, 0xDEAD);
            const auto src = rows(w, h);
            auto conv = doubled ? (x2 ? SMK_ConvertFrame2xDoubledY : SMK_ConvertFrame1xDoubledY)
                                : (x2 ? SMK_ConvertFrame2x : SMK_ConvertFrame1x);
            conv(src.data(), w, h, pal.data(), out.data());
            const size_t used = static_cast<size_t>(320 * f) * 200 * f;
            for (size_t i = used; i < out.size(); i++) ASSERT_EQ(out[i], 0xDEADu) << i;
            // Centred: 20 lines (10 of a line-doubled video) are clipped above.
            EXPECT_EQ(out[0], pal[doubled ? 11 : 21]);
            EXPECT_EQ(out[used - 1], pal[220 / (doubled ? 2 : 1)]);
        }
    }
}

TEST(SmkPlayer, SoundRingWrapsConvertsAndCutsOversizedFrames) {
    const int format = Game_AudioFormat, channels = Game_AudioChannels, rate = Game_AudioRate;
    {  // same format: in place, three frames of room, wraps in two stretches
        Game_AudioFormat = AUDIO_U8, Game_AudioChannels = 1, Game_AudioRate = 8000;
        SmkSoundRing r;
        ASSERT_TRUE(SMK_RingOpen(&r, 8000 | SMK_AUDIO_PRESENT, 10));
        EXPECT_EQ(r.in_place, 1);
        EXPECT_EQ(r.size, 32u);  // (30 + 3) rounded down to a multiple of 4
        std::vector<uint8_t> a(10, 1), b(10, 2), c(12, 3);
        SMK_RingPut(&r, a.data(), 10);
        SMK_RingPut(&r, b.data(), 10);
        SMK_RingPut(&r, c.data(), 12);  // 12 bytes: the track's size rounded up to 4
        SMK_RingPut(&r, a.data(), 10);  // wraps: 0..9 overwritten
        EXPECT_EQ(r.write, (10u + 10 + 12 + 10) % 32);
        std::vector<uint8_t> out(40);
        SMK_RingMix(&r, out.data(), 40);
        EXPECT_EQ(out[0], 1);
        EXPECT_EQ(out[15], 2);
        EXPECT_EQ(out[25], 3);
        EXPECT_EQ(out[32], 1);  // read wrapped too
        EXPECT_EQ(r.read.load(), 8u);
        // A frame longer than the track declares is cut to it.
        std::vector<uint8_t> big(100, 9);
        r.write = 0;
        SMK_RingPut(&r, big.data(), 100);
        EXPECT_EQ(r.write, 12u);
        SMK_RingClose(&r);
    }
    {  // 8-bit mono to 16-bit stereo: converted through the staging buffer
        Game_AudioFormat = AUDIO_S16LSB, Game_AudioChannels = 2, Game_AudioRate = 8000;
        SmkSoundRing r;
        ASSERT_TRUE(SMK_RingOpen(&r, 8000 | SMK_AUDIO_PRESENT, 8));
        EXPECT_EQ(r.in_place, 0);
        std::vector<uint8_t> pcm = {128, 129, 127, 128, 255, 0, 128, 128};
        SMK_RingPut(&r, pcm.data(), 8);
        EXPECT_EQ(r.write, 32u);
        std::vector<uint8_t> out(32);
        SMK_RingMix(&r, out.data(), 32);
        const int16_t* s = reinterpret_cast<const int16_t*>(out.data());
        EXPECT_EQ(s[0], 0);
        EXPECT_EQ(s[1], 0);
        EXPECT_GT(s[2], 0);
        EXPECT_EQ(s[2], s[3]);
        EXPECT_LT(s[4], 0);
        SMK_RingClose(&r);
    }
    Game_AudioFormat = format, Game_AudioChannels = channels, Game_AudioRate = rate;
}

// ---- Whole-process playback ----------------------------------------------------

struct ProgRun {
    std::string out;
    int status = -1;
};

class GameDir {
public:
    GameDir() {
        char tmpl[] = "/tmp/kx_smkplay_XXXXXX";
        root_ = mkdtemp(tmpl);
        std::filesystem::create_directories(game());
    }
    ~GameDir() { std::filesystem::remove_all(root_); }
    std::string game() const { return root_ + "/game"; }
    std::string root() const { return root_; }
    void put(const std::string& rel, const std::vector<uint8_t>& data) const {
        const std::filesystem::path p = game() + "/" + rel;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), data.size());
    }
    void text(const std::string& rel, const std::string& s) const { std::ofstream(game() + "/" + rel) << s; }

    ProgRun run(const std::string& mode, const std::string& env = "") const {
        const std::string cmd = "cd '" + game() + "' && KX_PROG_MODE=" + mode +
                                " SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy " + env + " timeout 60 " +
                                std::string(kx_build::test_bin_dir()) + "/prog_smk_play 2>/dev/null";
        ProgRun r;
        FILE* p = popen(cmd.c_str(), "r");
        if (!p) return r;
        char buf[512];
        while (std::fgets(buf, sizeof buf, p)) r.out += buf;
        r.status = pclose(p);
        return r;
    }

private:
    std::string root_;
};

struct Played {
    unsigned ms = 0, frames = 0, ticks = 0, keys = 0;
    int sound = -1;
    bool ok = false;
};

Played parse(const ProgRun& r) {
    Played p;
    const size_t at = r.out.find("played ");
    if (at != std::string::npos)
        p.ok = std::sscanf(r.out.c_str() + at, "played ms=%u frames=%u ticks=%u keys=%u sound=%d", &p.ms,
                           &p.frames, &p.ticks, &p.keys, &p.sound) == 5;
    return p;
}

std::vector<uint8_t> test_video(int frames, int frame_ms) {
    smk_test::Video v = smk_test::scene(64, 48, frames, 2);
    v.frame_rate = frame_ms;
    smk_test::add_tone(v, 0, 11025, false, false, true);
    return smk_test::encode(v);
}

TEST(SmkPlayer, HeadlessPlaybackTakesItsTimeShowsEveryFrameAndFreezesTheTimer) {
    GameDir dir;
    dir.put("INTRO.SMK", test_video(100, 20));
    // On the virtual clock the playback's time is what it waited for, so it
    // is bounded by the frames it showed, whatever the machine's load: the
    // first frame's time of waiting, then one frame time (20 ms) for each
    // of the other 99 frames. More is a playback that waits per frame more
    // than the video's rate asks, less one that does not wait.
    const Played p = parse(dir.run("intro", "KX_VIRTUAL_MS=1"));
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.frames, 100u);
    EXPECT_GE(p.ms, 20u * p.frames);
    EXPECT_LE(p.ms, 20u * (p.frames + 1));
    EXPECT_LE(p.ticks, 1u);
    EXPECT_EQ(p.sound, 1);  // the track went through the mixer's music hook
}

// The video's sound as the device plays it: SDL's disk driver writes what
// the mixer took from the ring into a file. The configuration sets the
// device (22,050 Hz, 16-bit stereo, buffers of 512 frames); the expected
// sound is the tone the test put into the file, each frame's share
// converted by SDL for that device. The first two frames are in the ring
// before the mixer reaches their place (the second a frame time before),
// so the capture holds them unbroken from the hook's first read; the rest
// of the tone follows.
TEST(SmkPlayer, TheVideosSoundReachesTheDeviceAsTheFileHoldsIt) {
    smk_test::Video v = smk_test::scene(64, 48, 20, 3);
    v.frame_rate = 100;
    smk_test::add_tone(v, 0, 11025, false, false, true);
    std::vector<std::vector<uint8_t>> expected;  // per frame
    size_t samples = 0;
    for (const auto& f : v.frames) {
        const std::vector<uint8_t>& in = f.sound[0];
        ASSERT_FALSE(in.empty());
        SDL_AudioCVT cvt;
        ASSERT_GT(SDL_BuildAudioCVT(&cvt, AUDIO_U8, 1, 11025, AUDIO_S16LSB, 2, 22050), 0);
        std::vector<uint8_t> buf(in.size() * size_t(cvt.len_mult));
        std::copy(in.begin(), in.end(), buf.begin());
        cvt.buf = buf.data();
        cvt.len = int(in.size());
        ASSERT_EQ(SDL_ConvertAudio(&cvt), 0);
        buf.resize(size_t(cvt.len_cvt));
        samples += buf.size() / 2;
        expected.push_back(std::move(buf));
    }
    GameDir dir;
    dir.put("INTRO.SMK", smk_test::encode(v));
    dir.text("Velmor.cfg", "Audio_Sample_Rate = 22050\nAudio_Channels = stereo\nAudio_Resolution = 16\n"
                           "Audio_Buffer_Size = 512\n");
    const std::string capture = dir.root() + "/played.raw";
    const Played p = parse(dir.run("intro", "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE='" + capture + "'"));
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.frames, 20u);
    ASSERT_EQ(p.sound, 1);
    std::ifstream in(capture, std::ios::binary);
    const std::vector<uint8_t> played((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<uint8_t> first_two = expected[0];
    first_two.insert(first_two.end(), expected[1].begin(), expected[1].end());
    const auto at = std::search(played.begin(), played.end(), first_two.begin(), first_two.end());
    EXPECT_NE(at, played.end()) << played.size() << " bytes played";
    // The rest: sound (not the silence of zeros) over most of the video's length.
    size_t sounding = 0;
    for (size_t i = 0; i + 1 < played.size(); i += 2) sounding += (played[i] | played[i + 1]) != 0;
    EXPECT_GT(sounding, samples * 3 / 4) << played.size() << " bytes played";
}

TEST(SmkPlayer, ReleasingEscapeEndsThePlaybackAndOtherKeysAreDropped) {
    GameDir dir;
    dir.put("INTRO.SMK", test_video(100, 20));
    const Played p = parse(dir.run("intro", "KX_ESCAPE_FRAMES=30"));
    ASSERT_TRUE(p.ok);
    // Fewer frames than the video holds show the early end: the keys came
    // after the 30th, and Escape taken at once ends the playback within a
    // few frames; a loaded machine may wake the helper late, so only the
    // video's end bounds it.
    EXPECT_GE(p.frames, 30u);
    EXPECT_LT(p.frames, 100u);
    EXPECT_EQ(p.keys, 1u);  // the release stays queued; A and the Escape press are gone
}

TEST(SmkPlayer, VideosThatCannotPlayEndSilentlyAndBadFramesEndEarly) {
    auto with = [](uint32_t w, uint32_t h, uint32_t flags) {
        smk_test::Video v = smk_test::scene(w, h, 3, 4);
        v.frame_rate = 10;
        v.flags = flags;
        return smk_test::encode(v);
    };
    std::vector<uint8_t> broken = test_video(10, 10);
    const uint32_t eight = 8;  // frame 5 cut to 8 bytes: its picture runs out of bits
    std::memcpy(broken.data() + 104 + 5 * 4, &eight, 4);
    std::vector<uint8_t> refused = test_video(3, 10);
    refused[20] = 1;  // ring frame
    const struct {
        const char* name;
        std::vector<uint8_t> file;
        unsigned frames;
    } cases[] = {
        {"320 x 240", with(320, 240, 0), 3},
        {"324 wide", with(324, 16, 0), 0},
        {"244 high", with(16, 244, 0), 0},
        {"line-doubled 120 high", with(16, 120, SMK_FLAG_DOUBLED), 3},
        {"line-doubled 124 high", with(16, 124, SMK_FLAG_DOUBLED), 0},
        {"refused by the decoder", refused, 0},
        {"decoding error at frame 5", broken, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GameDir dir;
        dir.put("INTRO.SMK", c.file);
        const Played p = parse(dir.run("intro"));
        ASSERT_TRUE(p.ok);
        EXPECT_EQ(p.frames, c.frames);
    }
}

// A quit during a video ends it and stops the game thread (exit code 1).
TEST(SmkPlayer, QuitDuringAVideoStopsTheGame) {
    GameDir dir;
    dir.put("INTRO.SMK", test_video(300, 20));
    const ProgRun r = dir.run("quit", "KX_QUIT_MS=1500");  // well inside the 6 s video, even on a loaded machine
    EXPECT_NE(r.out.find("start"), std::string::npos);
    EXPECT_EQ(r.out.find("played"), std::string::npos);
    ASSERT_TRUE(WIFEXITED(r.status));
    EXPECT_EQ(WEXITSTATUS(r.status), 1);
}

TEST(SmkPlayer, FileSearchStaysInTheGameDirectory) {
    const struct {
        const char* name;
        const char* place;      // relative to the game directory ("../" leaves it)
        const char* setup_ini;  // SOURCE_PATH line, or empty
        bool found;
    } cases[] = {
        {"video folder", "video/intro.smk", "", true},
        {"source path's video folder (fourth candidate)", "cd/Video/Intro.Smk", "SOURCE_PATH=CD\r\n", true},
        {"source path itself", "cd/INTRO.SMK", "SOURCE_PATH=CD\\\r\n", true},
        {"source path leaving the game directory", "../INTRO.SMK", "SOURCE_PATH=..\\\r\n", false},
        {"other name", "CREDITS.SMK", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GameDir dir;
        dir.put(c.place, test_video(3, 10));
        if (*c.setup_ini) dir.text("SETUP.INI", std::string("[SYSTEM]\r\n") + c.setup_ini);
        const Played p = parse(dir.run("intro"));
        ASSERT_TRUE(p.ok);
        EXPECT_EQ(p.frames, c.found ? 3u : 0u);
    }
}

TEST(SmkPlayer, ShowMenuPlaysTheIntroOnceAndOnlyWhenItIsOn) {
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on);
        GameDir dir;
        dir.put("INTRO.SMK", test_video(4, 10));
        dir.text("Velmor.cfg", on ? "Intro = on\n" : "Intro = off\n");
        const ProgRun r = dir.run("menu");
        unsigned first = 99, second = 99;
        ASSERT_EQ(std::sscanf(r.out.c_str(), "menu first=%u second=%u", &first, &second), 2) << r.out;
        EXPECT_EQ(first, on ? 4u : 0u);
        EXPECT_EQ(second, 0u);
    }
}

}  // namespace
