// FLIC player: animations of every codec from the test encoder decode to the
// encoded images in memory and stream mode (through the ring frame and round
// again, clipped, over guarded memory); the frame and sub-chunk errors; colour
// chunks; the key colour; and a short seeded run of the fuzzer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "data_fixture.h"
#include "flic_encoder.h"
#include "src/flic.h"
#include "zk/opm_model.h"
#include "platform/timer.h"
#include "src/animation.h"
#include "src/data_loaders.h"
#include "src/game.h"
#include "src/game_screens.h"
#include "src/map/map.h"
#include "src/overlay.h"
#include "src/map/map3d.h"
#include "src/map/map3d_move.h"
#include "src/transitions.h"
#include "src/ui/colours.h"
#include "src/ui/pictures.h"
#include "src/ui/ui_services.h"
#include "support/build_paths.h"
#include "support/ui_game.h"
#include "zk/blev.h"
#include "zk/dsa.h"
#include "zk/mem.h"

namespace {

using data_test::error_lines;
using flic_enc::Bytes;
using flic_enc::Image;
using opm_model::GuardedMap;

constexpr int kW = 41, kH = 23;  // odd width: DELTA_FLC's last-column word

std::string flc_line(const char* message) { return std::string("FLC: ") + message + "\n"; }

class Flic : public data_test::DataDir {
protected:
    void SetUp() override {
        DataDir::SetUp();
        FLC_Stop();
        Current_language = 1;
    }
    void TearDown() override {
        FLC_Stop();
        if (stream_handle_ >= 0) XLD_CloseFile(int16_t(stream_handle_));
        if (data_) x86_free(data_);
        DataDir::TearDown();
    }

    // The record in memory mode over a copy of the animation.
    void memory_player(const Bytes& anim, uint32_t target, int x = 0, int y = 0) {
        data_ = x86_malloc(anim.size());
        std::memcpy(data_, anim.data(), anim.size());
        rec_ = FlicPlayer{};
        rec_.target = target;
        rec_.x = int16_t(x);
        rec_.y = int16_t(y);
        rec_.buffer = Game_ToGame(data_);
        rec_.key_colour = 0x100;  // no buffer size: the header gives the length
    }

    // The record in stream mode over sub-file 2 of FLICS0.XLD.
    void stream_player(const Bytes& anim, uint32_t target, uint32_t buffer_size, int x = 0, int y = 0) {
        put_library("XLDLIBS/ENGLISH/FLICS0.XLD", {Bytes(77, 0x5A), anim});
        mount();
        uint16_t fh = 0;
        uint32_t offset = 0;
        ASSERT_EQ(XLD_OpenSubfile(Get_file_type_record(44), 2, &fh, &offset), 1);
        stream_handle_ = fh;
        data_ = x86_malloc(buffer_size ? buffer_size : 1);
        rec_ = FlicPlayer{};
        rec_.target = target;
        rec_.flags = FLC_FLAG_STREAM;
        rec_.x = int16_t(x);
        rec_.y = int16_t(y);
        rec_.buffer = Game_ToGame(data_);
        rec_.buffer_size = buffer_size;
        rec_.file_handle = int16_t(fh);
        rec_.start_offset = offset;
        rec_.key_colour = 0x100;
    }

    uint32_t player() { return Game_ToGame(&rec_); }

    static inline FlicPlayer rec_;  // static data: it has a game address
    void* data_ = nullptr;
    int stream_handle_ = -1;
};

// Images that change a little from one to the next, as animations do.
std::vector<Image> make_images(int n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<Image> images;
    Image img(kW * kH);
    for (auto& p : img) p = uint8_t(rng());
    images.push_back(img);
    for (int k = 1; k < n; k++) {
        for (int r = 0; r < 3; r++) {  // rectangles of one colour and of noise
            int x0 = int(rng() % kW), y0 = int(rng() % kH);
            int w = 1 + int(rng() % 12), h = 1 + int(rng() % 6);
            uint8_t c = uint8_t(rng());
            bool noise = rng() & 1;
            for (int y = y0; y < std::min(kH, y0 + h); y++)
                for (int x = x0; x < std::min(kW, x0 + w); x++) img[y * kW + x] = noise ? uint8_t(rng()) : c;
        }
        img[size_t(rng() % kH) * kW + kW - 1] ^= 0x55;  // the last column changes too
        images.push_back(img);
    }
    return images;
}

// Encodes image k from image k - 1 with the codec chosen for it.
Bytes encode(int codec, const Image& prev, const Image& img) {
    switch (codec) {
        case 0: return flic_enc::byte_run(img, kW, kH);
        case 1: return flic_enc::delta_flc(prev, img, kW, kH);
        case 2: return flic_enc::delta_fli(prev, img, kW, kH);
        default: return flic_enc::fli_copy(img);
    }
}

struct RoundTripCase {
    const char* name;
    bool stream;
    uint16_t magic;
    int x, y;                        // position of the animation in the 50 x 40 map
    int clip_x, clip_y, clip_w, clip_h;
};

class FlicRoundTrip : public Flic, public ::testing::WithParamInterface<RoundTripCase> {};

// Frames 0 to 3 (byte run, word delta, byte delta, copy), the ring frame back
// to frame 0, then frames 1, 2, 3 and the ring again: after every frame the
// map shows exactly the encoded image, cut to the clip rectangle.
TEST_P(FlicRoundTrip, DecodesEveryFrameThroughTheRing) {
    const RoundTripCase& c = GetParam();
    const std::vector<Image> images = make_images(4, 1234);
    std::vector<Bytes> frames;
    for (int k = 0; k < 4; k++)
        frames.push_back(flic_enc::frame({encode(k, k ? images[k - 1] : Image(kW * kH), images[k])}));
    const Bytes ring = flic_enc::frame({flic_enc::delta_flc(images[3], images[0], kW, kH)});
    const Bytes anim = flic_enc::animation(c.magic, kW, kH, frames, ring);

    std::mt19937 rng(9);
    GuardedMap map(50, 40, &rng);
    OPM* m = opm_model::rec(map.map);
    m->clip_x = int16_t(c.clip_x);
    m->clip_y = int16_t(c.clip_y);
    m->clip_width = int16_t(c.clip_w);
    m->clip_height = int16_t(c.clip_h);
    if (c.stream)
        stream_player(anim, map.map, 4000, c.x, c.y);
    else
        memory_player(anim, map.map, c.x, c.y);
    ASSERT_EQ(FLC_Open(player()), 1);
    EXPECT_EQ(+rec_.width, kW);
    EXPECT_EQ(+rec_.height, kH);
    EXPECT_EQ(+rec_.frame_count, 4);

    // Where each frame ends in the file: frames 0 to 3, then the ring frame.
    std::vector<uint32_t> frame_end;
    uint32_t end = FLC_HEADER_SIZE;
    for (const Bytes& f : frames) frame_end.push_back(end += uint32_t(f.size()));
    frame_end.push_back(end += uint32_t(ring.size()));

    const int order[] = {0, 1, 2, 3, 0, 1, 2, 3, 0, 1};
    const int played[] = {0, 1, 2, 3, 4, 1, 2, 3, 4, 1};
    for (int step = 0; step < 10; step++) {
        ASSERT_EQ(FLC_PlayFrame(), 1) << "step " << step;
        const Image& want = images[order[step]];
        for (int y = 0; y < kH; y++)
            for (int x = 0; x < kW; x++)
                if (int64_t X = c.x + x, Y = c.y + y;
                    X >= c.clip_x && X < c.clip_x + c.clip_w && Y >= c.clip_y && Y < c.clip_y + c.clip_h)
                    if (uint8_t* p = map.model_at(map.map, X, Y)) *p = want[y * kW + x];
        ASSERT_TRUE(map.matches_model()) << "step " << step << ": " << map.first_difference();
        EXPECT_EQ(+rec_.frame_counter, (step + 1) % 4);
        EXPECT_EQ(+rec_.next_frame_offset, frame_end[played[step]]) << "step " << step;
    }
    EXPECT_EQ(ERROR_num_errors, 0);
    EXPECT_EQ(FLC_playing, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, FlicRoundTrip,
    ::testing::Values(RoundTripCase{"MemoryInside", false, FLC_MAGIC_FLC, 5, 7, 0, 0, 50, 40},
                      RoundTripCase{"StreamInside", true, FLC_MAGIC_FLC, 5, 7, 0, 0, 50, 40},
                      RoundTripCase{"MemoryFliMagic", false, FLC_MAGIC_FLI, 0, 0, 0, 0, 50, 40},
                      RoundTripCase{"MemoryClipped", false, FLC_MAGIC_FLC, -6, 25, 3, 2, 40, 33},
                      RoundTripCase{"StreamClipped", true, FLC_MAGIC_FLI, 20, -4, 0, 5, 45, 30}),
    [](const auto& info) { return std::string(info.param.name); });

// A one-frame animation of the given sub-chunks, 8 x 4 pixels.
Bytes small_anim(const std::vector<Bytes>& chunks, uint16_t frame_type = FLC_FRAME_TYPE) {
    return flic_enc::animation(FLC_MAGIC_FLC, 8, 4, {flic_enc::frame(chunks, frame_type)},
                               flic_enc::frame({}));
}

TEST_F(Flic, OpenRefusesASecondAnimationAndForeignData) {
    GuardedMap map(16, 8);
    memory_player(small_anim({flic_enc::chunk(FLC_CHUNK_BLACK, {})}), map.map);
    rec_.fill_colour = 9;
    ASSERT_EQ(FLC_Open(player()), 1);
    static FlicPlayer second;
    second = rec_;
    EXPECT_EQ(FLC_Open(Game_ToGame(&second)), 0);
    EXPECT_EQ(error_lines(), std::vector<std::string>{flc_line("Already playing a flic.")});
    EXPECT_EQ(FLC_current, player());
    EXPECT_EQ(FLC_PlayFrame(), 1);
    EXPECT_EQ(map.pixel(7, 3), 9);

    FLC_Stop();
    Bytes bad = small_anim({});
    bad[FLC_HDR_MAGIC] = 0x13;
    x86_free(data_);
    memory_player(bad, map.map);
    EXPECT_EQ(FLC_Open(player()), 0);
    EXPECT_EQ(FLC_playing, 0);
    EXPECT_EQ(error_lines(), std::vector<std::string>{flc_line("This is not a flic.")});
    // Nothing playing: a frame call does nothing and succeeds.
    EXPECT_EQ(FLC_PlayFrame(), 1);
    EXPECT_EQ(ERROR_num_errors, 0);
}

TEST_F(Flic, FrameErrors) {
    GuardedMap map(16, 8);
    // A frame of another chunk type: error 4, the animation keeps playing.
    memory_player(small_anim({}, 0x1234), map.map);
    ASSERT_EQ(FLC_Open(player()), 1);
    EXPECT_EQ(FLC_PlayFrame(), 0);
    EXPECT_EQ(FLC_playing, 1);
    EXPECT_EQ(error_lines(), std::vector<std::string>{flc_line("Illegal frame chunk in flic.")});
    FLC_Stop();
    x86_free(data_);

    // Memory mode: a frame that runs past the animation stops it.
    Bytes cut = small_anim({flic_enc::chunk(FLC_CHUNK_FLI_COPY, Bytes(32, 1))});
    cut.resize(cut.size() - 40);
    memory_player(cut, map.map);
    ASSERT_EQ(FLC_Open(player()), 1);
    EXPECT_EQ(FLC_PlayFrame(), 0);
    EXPECT_EQ(FLC_playing, 0);
    EXPECT_EQ(error_lines(), std::vector<std::string>{flc_line("File error.")});
    EXPECT_TRUE(map.matches_model()) << map.first_difference();
    x86_free(data_);

    // The header's file size bounds the animation inside a larger block: a
    // frame past it stops playback, and a size below the header's own is
    // refused at the start.
    Bytes whole = small_anim({flic_enc::chunk(FLC_CHUNK_FLI_COPY, Bytes(32, 1))});
    flic_enc::put_u32(whole, 0, uint32_t(whole.size() - 40));
    whole.resize(whole.size() + 64, 0);
    memory_player(whole, map.map);
    ASSERT_EQ(FLC_Open(player()), 1);
    EXPECT_EQ(FLC_PlayFrame(), 0);
    EXPECT_EQ(error_lines(), std::vector<std::string>{flc_line("File error.")});
    x86_free(data_);
    flic_enc::put_u32(whole, 0, FLC_HEADER_SIZE - 1);
    memory_player(whole, map.map);
    EXPECT_EQ(FLC_Open(player()), 0);
    EXPECT_EQ(FLC_playing, 0);
    EXPECT_EQ(error_lines(), std::vector<std::string>{flc_line("File error.")});
}

TEST_F(Flic, StreamFrameLargerThanTheBufferStopsPlayback) {
    GuardedMap map(16, 8);
    const Bytes anim = small_anim({flic_enc::chunk(FLC_CHUNK_FLI_COPY, Bytes(32, 3))});
    const uint32_t frame_size = 16 + 6 + 32;
    stream_player(anim, map.map, frame_size - 1);
    ASSERT_EQ(FLC_Open(player()), 1);
    EXPECT_EQ(FLC_PlayFrame(), 0);
    EXPECT_EQ(FLC_playing, 0);
    EXPECT_EQ(error_lines(), std::vector<std::string>{flc_line("Frame too big for input buffer.")});

    // Exactly large enough: plays, and sequential frames never seek back.
    x86_free(data_);
    XLD_CloseFile(int16_t(stream_handle_));
    stream_player(anim, map.map, frame_size);
    ASSERT_EQ(FLC_Open(player()), 1);
    EXPECT_EQ(FLC_PlayFrame(), 1);
    EXPECT_EQ(map.pixel(0, 0), 3);
}

TEST_F(Flic, UnknownSubChunkIsSkippedAndALyingSizeEndsTheFrame) {
    GuardedMap map(16, 8);
    memory_player(small_anim({flic_enc::chunk(14, Bytes(5, 0xEE)), flic_enc::chunk(FLC_CHUNK_PSTAMP, Bytes(9, 1)),
                              flic_enc::chunk(FLC_CHUNK_BLACK, {})}),
                  map.map);
    rec_.fill_colour = 4;
    ASSERT_EQ(FLC_Open(player()), 1);
    EXPECT_EQ(FLC_PlayFrame(), 1);
    EXPECT_EQ(error_lines(), std::vector<std::string>{flc_line("Illegal sub-chunk in flic.")});
    EXPECT_EQ(map.pixel(7, 3), 4);
    EXPECT_EQ(map.pixel(8, 3), 0);
    FLC_Stop();
    x86_free(data_);

    // A sub-chunk whose size reaches past its frame is not decoded.
    Bytes anim = small_anim({flic_enc::chunk(FLC_CHUNK_FLI_COPY, Bytes(32, 7))});
    flic_enc::put_u32(anim, 128 + 16, 0x7FFFFFF0);
    memory_player(anim, map.map);
    ASSERT_EQ(FLC_Open(player()), 1);
    EXPECT_EQ(FLC_PlayFrame(), 1);
    EXPECT_EQ(error_lines(), std::vector<std::string>{flc_line("Illegal sub-chunk in flic.")});
    EXPECT_EQ(map.pixel(0, 0), 4);
}

TEST_F(Flic, ColourChunksStoreOnlyTheWritableRange) {
    GuardedMap map(16, 8);
    static uint8_t palette[4 + 256 * 4];
    std::memset(palette, 0xCC, sizeof palette);
    std::vector<uint8_t> run1, run2;
    for (int i = 0; i < 6; i++) run1.insert(run1.end(), {uint8_t(i), uint8_t(i + 1), uint8_t(i + 2)});
    for (int i = 0; i < 2; i++) run2.insert(run2.end(), {uint8_t(10 + i), 20, 30});
    // Colours 2 to 7, then (skip 1) 9 and 10; the writable range is 5 to 9.
    const Bytes c256 = flic_enc::colours(FLC_CHUNK_COLOR_256, {{2, run1}, {1, run2}});
    const Bytes c64 = flic_enc::colours(FLC_CHUNK_COLOR_64, {{7, {1, 2, 3}}});
    memory_player(small_anim({c256, c64}), map.map);
    rec_.first_colour = 5;
    rec_.colour_count = 5;

    // Palette 0: the chunks are passed over.
    ASSERT_EQ(FLC_Open(player()), 1);
    EXPECT_EQ(FLC_PlayFrame(), 1);
    EXPECT_EQ(+rec_.palette_changed, 0);
    FLC_Stop();

    rec_.frame_counter = 0;
    rec_.next_frame_offset = 0;
    rec_.palette = Game_ToGame(palette);
    ASSERT_EQ(FLC_Open(player()), 1);
    EXPECT_EQ(FLC_PlayFrame(), 1);
    EXPECT_EQ(+rec_.palette_changed, 1);
    auto entry = [&](int i) {
        return std::vector<int>{palette[4 + 4 * i], palette[5 + 4 * i], palette[6 + 4 * i], palette[7 + 4 * i]};
    };
    EXPECT_EQ(entry(4), (std::vector<int>{0xCC, 0xCC, 0xCC, 0xCC}));
    EXPECT_EQ(entry(5), (std::vector<int>{3, 4, 5, 0}));
    EXPECT_EQ(entry(6), (std::vector<int>{4, 5, 6, 0}));
    EXPECT_EQ(entry(7), (std::vector<int>{4, 8, 12, 0}));  // the COLOR_64 chunk, times 4
    EXPECT_EQ(entry(8), (std::vector<int>{0xCC, 0xCC, 0xCC, 0xCC}));
    EXPECT_EQ(entry(9), (std::vector<int>{10, 20, 30, 0}));
    EXPECT_EQ(entry(10), (std::vector<int>{0xCC, 0xCC, 0xCC, 0xCC}));
    EXPECT_EQ(ERROR_num_errors, 0);
}

// With key colour 0 the pixel codecs leave the target under colour-0 pixels;
// the uncompressed frame draws them; BLACK in the key colour draws nothing.
TEST_F(Flic, KeyColourZero) {
    Image img(8 * 4);
    for (int i = 0; i < 32; i++) img[i] = uint8_t(i % 3 == 0 ? 0 : 50 + i);
    const Image zeros(32, 0);
    struct Case {
        const char* name;
        Bytes chunk;
        bool zero_pixels_drawn;
    };
    const Case cases[] = {
        {"byte run", flic_enc::byte_run(img, 8, 4), false},
        {"byte delta", flic_enc::delta_fli(Image(32, 1), img, 8, 4), false},
        {"word delta", flic_enc::delta_flc(Image(32, 1), img, 8, 4), false},
        {"copy", flic_enc::fli_copy(img), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GuardedMap map(8, 4);
        for (int i = 0; i < 32; i++) map.set_pixel(i % 8, i / 8, 200);
        memory_player(small_anim({c.chunk}), map.map);
        rec_.key_colour = 0;
        ASSERT_EQ(FLC_Open(player()), 1);
        ASSERT_EQ(FLC_PlayFrame(), 1);
        for (int i = 0; i < 32; i++)
            EXPECT_EQ(map.pixel(i % 8, i / 8), img[i] == 0 && !c.zero_pixels_drawn ? 200 : img[i]) << i;
        FLC_Stop();
        x86_free(data_);
        data_ = nullptr;
    }

    GuardedMap map(8, 4);
    memory_player(small_anim({flic_enc::chunk(FLC_CHUNK_BLACK, {})}), map.map);
    rec_.key_colour = 6;
    rec_.fill_colour = 6;
    ASSERT_EQ(FLC_Open(player()), 1);
    ASSERT_EQ(FLC_PlayFrame(), 1);
    EXPECT_TRUE(map.matches_model());
}

// A keyed uncompressed frame that reaches past the map is cut to the clip
// rectangle and skips the key colour.
TEST_F(Flic, KeyedCopyIsClipped) {
    Image img(8 * 4);
    for (int i = 0; i < 32; i++) img[i] = uint8_t(i % 4 == 0 ? 9 : 100 + i);
    GuardedMap map(10, 6);
    memory_player(small_anim({flic_enc::fli_copy(img)}), map.map, 5, -2);
    rec_.key_colour = 9;
    ASSERT_EQ(FLC_Open(player()), 1);
    ASSERT_EQ(FLC_PlayFrame(), 1);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 8; x++)
            if (uint8_t* p = (5 + x < 10 && y - 2 >= 0) ? map.model_at(map.map, 5 + x, y - 2) : nullptr)
                if (img[y * 8 + x] != 9) *p = img[y * 8 + x];
    EXPECT_TRUE(map.matches_model()) << map.first_difference();
}

TEST(FlicErrors, PrinterMessages) {
    static char out[300];
    static uint16_t code;
    const std::pair<uint16_t, const char*> cases[] = {
        {1, "File error."}, {6, "Frame too big for input buffer."}, {7, "Illegal error code."},
        {0xFFFF, "Illegal error code."}};
    for (auto [c, text] : cases) {
        code = c;
        FLC_PrintError(Game_ToGame(out), Game_ToGame(&code), sizeof out);
        EXPECT_STREQ(out, text) << c;
    }
}

// A short seeded run of the FLIC fuzzer (its own program).
TEST(FlicFuzz, ShortSeededRunFindsNoViolation) {
    const std::string cmd = std::string(kx_build::test_bin_dir()) + "/prog_flic_fuzz 2 777 > /dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
}

}  // namespace

// ---- Animation playback: FLICS0 sub-files played on the headless game's screen ----------

namespace anim {

constexpr int kAnimW = 120, kAnimH = 50;

// Image k of an animation of n: bands that move with k, a border and a dot,
// colours 1-191 (no 0, which the player keys out, and nothing above 191).
std::vector<Image> images(int n, int w, int h) {
    std::vector<Image> out;
    for (int k = 0; k < n; k++) {
        Image img(size_t(w) * h);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                const bool border = x == 0 || y == 0 || x == w - 1 || y == h - 1;
                img[size_t(y) * w + x] = uint8_t(border ? 190 : 1 + ((x + y + 7 * k) / 6) % 150);
            }
        img[size_t(h / 2) * w + size_t(k * 3 % w)] = 191;
        out.push_back(img);
    }
    return out;
}

// 256 colours: (c, 255 - c, c / 2) for colour c.
std::vector<flic_enc::ColourRun> palette() {
    flic_enc::ColourRun run{0, {}};
    for (int c = 0; c < 256; c++) run.rgb.insert(run.rgb.end(), {uint8_t(c), uint8_t(255 - c), uint8_t(c / 2)});
    return {run};
}

// A big one above the streaming limit: uncompressible noise in every frame.
std::vector<Image> noise_images(int n, int w, int h) {
    std::vector<Image> out;
    uint32_t s = 12345;
    for (int k = 0; k < n; k++) {
        Image img(size_t(w) * h);
        for (uint8_t& p : img) {
            s = s * 1103515245u + 12345u;
            p = uint8_t(1 + (s >> 16) % 191);
        }
        out.push_back(img);
    }
    return out;
}

std::vector<Image> g_expected;           // the frames of the playing animation
std::vector<int> g_frames_ok;            // per refresh: 1 when the clip showed the right frame
std::vector<uint32_t> g_refresh_ticks;   // timer_value at each refresh
int g_frame = 0;                         // frames seen
int16_t g_x = 0, g_y = 0;
int g_clip[4];                           // the rectangle the frame must show

void check_frame() {
    g_refresh_ticks.push_back(timer_value);
    if (g_expected.empty()) return;
    const Image& want = g_expected[size_t(g_frame) % g_expected.size()];
    const OPM* s = OPM_Record(DSA_Screen.map);
    const uint8_t* px = Game_ToHostAs<const uint8_t>(s->data);
    bool ok = true;
    for (int y = g_clip[1]; y < g_clip[1] + g_clip[3] && ok; y++)
        for (int x = g_clip[0]; x < g_clip[0] + g_clip[2]; x++)
            if (px[size_t(y) * s->bytes_per_line + x] != want[size_t(y - g_y) * kAnimW + (x - g_x)]) {
                ok = false;
                break;
            }
    g_frames_ok.push_back(ok);
    g_frame++;
}

class Animations : public data_test::DataDir {
protected:
    static void TearDownTestSuite() { ui_game::close_window(); }
    void SetUp() override {
        ASSERT_TRUE(game.start(6000));
        DataDir::SetUp();
        Current_language = 1;
        Screen_width = 360;
        Screen_height = 240;
        MapInfo.is_3d = 0;
        Animation = AnimationState{};
        GFX_overlay_hide_count = 0;
        std::memset(&Current_palette, 0, sizeof Current_palette);
        small_ = images(6, kAnimW, kAnimH);
        big_ = noise_images(18, kAnimW, kAnimH);
        put_library("XLDLIBS/ENGLISH/FLICS0.XLD",
                    {flic_enc::looping_animation(small_, kAnimW, kAnimH, 70, palette()),
                     flic_enc::looping_animation(big_, kAnimW, kAnimH, 10, palette()), Bytes(3, 0), Bytes(), Bytes(),
                     Bytes(), Bytes(), Bytes(), Bytes(), Bytes(),
                     flic_enc::looping_animation(small_, kAnimW, kAnimH, 10, palette())});
        mount();
        ASSERT_GT(Get_subfile_length(ANIMATION_FILE_TYPE, 2), ANIMATION_STREAM_LIMIT);
        ASSERT_LE(Get_subfile_length(ANIMATION_FILE_TYPE, 1), ANIMATION_STREAM_LIMIT);
        UI_refresh_hook = &check_frame;
        reset_watch({}, 0, 0);
        Quit_flag = 0;
        Exit_reason = 0;
    }
    void TearDown() override {
        Stop_animation();
        UI_refresh_hook = nullptr;
        Quit_flag = 0;
        Exit_reason = 0;
        EXPECT_FALSE(game.watchdog_fired());
        EXPECT_EQ(GFX_overlay_hide_count, 0);
        expect_clean();
        game.stop();
        DataDir::TearDown();
    }
    static void reset_watch(const std::vector<Image>& frames, int16_t x, int16_t y) {
        g_expected = frames;
        g_frames_ok.clear();
        g_refresh_ticks.clear();
        g_frame = 0;
        g_x = x, g_y = y;
        // By default the frame's own rectangle on the screen.
        g_clip[0] = std::max<int>(x, 0), g_clip[1] = std::max<int>(y, 0);
        g_clip[2] = std::min(x + kAnimW, 360) - g_clip[0], g_clip[3] = std::min(y + kAnimH, 240) - g_clip[1];
    }
    // The clip rectangle the module chose is where the frame must show.
    static void watch_clip() {
        g_clip[0] = Animation.clip_x, g_clip[1] = Animation.clip_y;
        g_clip[2] = Animation.clip_width, g_clip[3] = Animation.clip_height;
    }
    static int allocated() {
        int n = 0;
        for (const MemoryHandle& h : MEM_Handles) n += h.block != 0 && (h.flags & MEM_HANDLE_ALLOCATED);
        return n;
    }

    ui_game::Game game;
    std::vector<Image> small_, big_;
};

TEST(AnimationDelay, SpeedToTicks) {
    struct Case {
        uint32_t speed, ticks;
    };
    // Below a product of 100 one tick; 0x80000000 x 6 wraps in 32 bits to 0.
    for (const Case& c : {Case{0, 1}, Case{10, 1}, Case{16, 1}, Case{17, 1}, Case{34, 2}, Case{70, 4},
                          Case{1000, 60}, Case{0x80000000u, 1}})
        EXPECT_EQ(Animation_frame_delay(c.speed), c.ticks) << c.speed;
}

// Loaded (speed 70) and streamed (speed 10) alike: every frame, through the
// ring frame and round again, shows the encoder's image inside the clip, and
// each frame starts `delay` ticks after the one before.
TEST_F(Animations, FramesReadBackEqualAndOnTime) {
    struct Case {
        uint16_t number;
        const std::vector<Image>* frames;
        uint32_t delay;
        bool streamed;
    };
    for (const Case& c : {Case{1, &small_, 4, false}, Case{2, &big_, 1, true}}) {
        SCOPED_TRACE(c.number);
        const int before = allocated();
        reset_watch(*c.frames, 30, 40);
        const uint16_t n = Start_animation(c.number, 30, 40, ANIMATION_MODE_SCREEN);
        ASSERT_EQ(n, c.frames->size());
        EXPECT_EQ(bool(Animation.player.flags & FLC_FLAG_STREAM), c.streamed);
        EXPECT_EQ(+Animation.frame_delay, c.delay);
        EXPECT_EQ(GFX_overlay_hide_count, 1);
        watch_clip();
        EXPECT_EQ(g_clip[0], 30);
        EXPECT_EQ(g_clip[2], kAnimW);
        Play_animation_frames(uint16_t(n * 2 + 1));
        EXPECT_EQ(GFX_overlay_hide_count, 1);
        ASSERT_EQ(g_frames_ok.size(), size_t(n * 2 + 1));
        for (size_t i = 0; i < g_frames_ok.size(); i++) EXPECT_TRUE(g_frames_ok[i]) << i;
        for (size_t i = 1; i < g_refresh_ticks.size(); i++)
            EXPECT_EQ(g_refresh_ticks[i] - g_refresh_ticks[i - 1], c.delay) << i;
        // The screen's own clip is back.
        const OPM* s = OPM_Record(DSA_Screen.map);
        EXPECT_EQ(s->clip_x, 0);
        EXPECT_EQ(s->clip_width, 360);
        Stop_animation();
        EXPECT_EQ(+Animation.running, 0);
        EXPECT_EQ(allocated(), before);
        EXPECT_EQ(open_dos_files(), 0);
    }
}

// Colours 0-191 of the FLIC go into the game palette; 192-255 stay, and
// with bit 7 nothing is taken.
TEST_F(Animations, PaletteTakesColoursBelow192Only) {
    for (uint16_t mode : {uint16_t(3), uint16_t(0x83)}) {
        SCOPED_TRACE(mode);
        std::memset(&Current_palette, 0, sizeof Current_palette);
        Current_palette.colours[200][0] = 77;
        Palette_number = 5;
        Play_animation(1, 0, 0, 1, mode);
        const bool taken = mode == 3;
        EXPECT_EQ(Current_palette.colours[10][0], taken ? 10 : 0);
        EXPECT_EQ(Current_palette.colours[191][1], taken ? 255 - 191 : 0);
        EXPECT_EQ(Current_palette.colours[192][0], 0);
        EXPECT_EQ(Current_palette.colours[200][0], 77);
        EXPECT_EQ(Palette_number, taken ? 0 : 5);
    }
}

// Mode 3 at x = -20: the clip starts at screen x 0 and is min(W, 380) wide;
// the frames show shifted left inside it.
TEST_F(Animations, ScreenModeLeftOfTheScreen) {
    reset_watch(small_, -20, 100);
    ASSERT_EQ(Start_animation(1, -20, 100, ANIMATION_MODE_SCREEN), small_.size());
    EXPECT_EQ(+Animation.clip_x, 0);
    EXPECT_EQ(+Animation.clip_y, 100);
    EXPECT_EQ(+Animation.clip_width, kAnimW);
    EXPECT_EQ(+Animation.clip_height, kAnimH);
    g_clip[0] = 0, g_clip[1] = 100, g_clip[2] = kAnimW - 20, g_clip[3] = kAnimH;
    Play_animation_frames(3);
    EXPECT_EQ(g_frames_ok, (std::vector<int>{1, 1, 1}));
    Stop_animation();

    // The map view: a 2D map's view (360 x 192) and a 3D window.
    ASSERT_NE(Start_animation(1, 300, 150, 1), ANIMATION_FAILED);
    EXPECT_EQ(+Animation.clip_width, 60);
    EXPECT_EQ(+Animation.clip_height, 42);
    MapInfo.is_3d = 1;
    View_3D_window = {20, 10, 200, 100};
    ASSERT_NE(Start_animation(1, -30, 70, 0x81), ANIMATION_FAILED);
    EXPECT_EQ(+Animation.mode, 1);
    EXPECT_EQ(+Animation.clip_x, 20);
    EXPECT_EQ(+Animation.clip_y, 80);
    EXPECT_EQ(+Animation.clip_width, kAnimW);
    EXPECT_EQ(+Animation.clip_height, 30);
    View_3D_window = {0, 0, 360, 192};
}

// Animation 11 ends after the frame during which a key came; another
// animation plays on through a key.
TEST_F(Animations, GameOverAnimationCutByAKey) {
    const uint32_t t = game.ticks();
    game.key(t + 3, SDLK_SPACE);
    reset_watch(small_, 0, 0);
    Play_animation(ANIMATION_GAME_OVER, 0, 0, 5, ANIMATION_MODE_SCREEN);
    EXPECT_EQ(g_frame, 3);  // the key came at the third frame's tick, which ends the loop
    EXPECT_EQ(+Animation.running, 0);

    const uint32_t u = game.ticks();
    game.key(u + 3, SDLK_SPACE);
    reset_watch(small_, 0, 0);
    Play_animation(1, 0, 0, 2, ANIMATION_MODE_SCREEN);
    EXPECT_EQ(g_frame, 12);
}

// 0 repeats touches nothing; a second start frees the first; without a
// started animation playing and stopping do nothing.
TEST_F(Animations, RepeatsZeroAndRestart) {
    const int before = allocated();
    Play_animation(1, 0, 0, 0, ANIMATION_MODE_SCREEN);
    EXPECT_EQ(+Animation.number, 0);
    EXPECT_EQ(GFX_overlay_hide_count, 0);
    EXPECT_TRUE(g_refresh_ticks.empty());
    Play_animation_frames(4);
    Stop_animation();
    EXPECT_TRUE(g_refresh_ticks.empty());

    ASSERT_NE(Start_animation(2, 0, 0, 3), ANIMATION_FAILED);
    const int one = allocated();
    EXPECT_EQ(open_dos_files(), 1);
    ASSERT_NE(Start_animation(1, 0, 0, 3), ANIMATION_FAILED);
    EXPECT_EQ(open_dos_files(), 0);
    EXPECT_EQ(GFX_overlay_hide_count, 1);
    EXPECT_EQ(allocated(), one);
    ASSERT_NE(Start_animation(1, 0, 0, 3), ANIMATION_FAILED);
    EXPECT_EQ(allocated(), one);
    Stop_animation();
    EXPECT_EQ(allocated(), before);
}

// A missing sub-file, an empty one and a stream buffer that cannot be had:
// game error 4 with its line, the game asked to exit, nothing held.
TEST_F(Animations, FailuresReportAndHoldNothing) {
    EXPECT_EQ(Start_animation(40, 0, 0, 3), ANIMATION_FAILED);
    std::vector<std::string> lines = error_lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Velmor: File access error.\n(line 3020 of file src\\script)\n");
    EXPECT_EQ(Quit_flag, 1);
    EXPECT_EQ(Exit_reason, 1);
    EXPECT_EQ(+Animation.running, 0);
    Quit_flag = 0;

    // Not a FLIC: the player's own error; the frames are still timed.
    EXPECT_EQ(Start_animation(3, 0, 0, 3), 0);
    EXPECT_EQ(error_lines(), std::vector<std::string>{flc_line("This is not a flic.")});
    Stop_animation();

    // The stream buffer: a memory manager whose room is taken.
    {
        std::vector<uint32_t> fill;
        while (uint32_t h = MEM_Allocate(50000, 0, Game_ToGame(&MEM_DefaultFileType))) fill.push_back(h);
        error_lines();
        EXPECT_EQ(Start_animation(2, 0, 0, 3), ANIMATION_FAILED);
        lines = error_lines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "Velmor: File access error.\n(line 3039 of file src\\script)\n");
        EXPECT_EQ(Quit_flag, 1);
        EXPECT_EQ(+Animation.running, 0);
        EXPECT_EQ(open_dos_files(), 0);
        EXPECT_EQ(claimed_handles(), 0);
        for (uint32_t h : fill) MEM_FreeMemory(h);
    }
    Quit_flag = 0;
}

}  // namespace anim

// ---- Screen transitions ------------------------------------------------------------------

namespace transitions {

std::vector<std::vector<uint16_t>> g_blends;  // {colour, percentage} of the palette blend at each refresh
std::vector<std::vector<uint8_t>> g_screens;   // the screen's first column at each refresh

void note_refresh() {
    g_blends.push_back({Palette_blend.red, Palette_blend.percentage});
    const OPM* s = OPM_Record(DSA_Screen.map);
    std::vector<uint8_t> column(240);
    for (int y = 0; y < 240; y++) column[size_t(y)] = Game_ToHostAs<const uint8_t>(s->data)[size_t(y) * s->bytes_per_line];
    g_screens.push_back(column);
}

class Transitions : public ::testing::Test {
protected:
    static void TearDownTestSuite() { ui_game::close_window(); }
    void SetUp() override {
        ASSERT_TRUE(game.start(6000));
        Screen_width = 360;
        Screen_height = 240;
        back_pixels_ = x86_malloc(360 * 240);
        ASSERT_TRUE(OPM_New(360, 240, 1, Game_ToGame(&Back_buffer_OPM), Game_ToGame(back_pixels_)));
        UI_refresh_hook = &note_refresh;
    }
    void TearDown() override {
        UI_refresh_hook = nullptr;
        OPM_Del(Game_ToGame(&Back_buffer_OPM));
        x86_free(back_pixels_);
        Palette_blend = PaletteBlend{};
        EXPECT_FALSE(game.watchdog_fired());
        game.stop();
    }
    ui_game::Game game;
    void* back_pixels_ = nullptr;
};

// The blend steps of a fade, one entry per step (each step is shown by
// three refreshes).
std::vector<std::vector<uint16_t>> steps(uint16_t colour, int from, int to) {
    std::vector<std::vector<uint16_t>> out;
    for (int p = from;; p += from < to ? 10 : -10) {
        for (int i = 0; i < 3; i++) out.push_back({colour, uint16_t(p)});
        if (p == to) break;
    }
    return out;
}

// Every kind 0-255: 0 one frame, 1 the wipe's bands, 2-5 the fade steps,
// 6 and above nothing at all.
TEST_F(Transitions, TableOfKinds) {
    const OPM* screen = OPM_Record(DSA_Screen.map);
    for (int y = 0; y < 240; y++) OPM_FillBox(Game_ToGame(&Back_buffer_OPM), 0, int16_t(y), 360, 1, uint8_t(y));
    const std::vector<std::vector<uint16_t>> fades[4] = {steps(0, 10, 100), steps(255, 10, 100), steps(0, 100, 0),
                                                         steps(255, 100, 0)};
    for (uint32_t kind = 0; kind < 256; kind++) {
        SCOPED_TRACE(kind);
        g_blends.clear();
        g_screens.clear();
        OPM_FillBox(DSA_Screen.map, 0, 0, 360, 240, 0);
        const uint32_t before = game.ticks();
        Show_screen_transition(uint16_t(kind));
        if (kind >= 6) {
            EXPECT_TRUE(g_blends.empty());
            EXPECT_EQ(game.ticks(), before);
        } else if (kind == 0) {
            EXPECT_EQ(g_blends.size(), 1u);
        } else if (kind == 1) {
            // 8 rows first, then bands of 16, a refresh after each band.
            ASSERT_EQ(g_screens.size(), 13u);
            for (size_t i = 0; i < g_screens.size(); i++) {
                const int copied = 8 + 16 * int(i + 1);
                for (int y = 0; y < 240; y++) ASSERT_EQ(g_screens[i][size_t(y)], y < copied ? y : 0) << i << " " << y;
            }
            const uint8_t* px = Game_ToHostAs<const uint8_t>(screen->data);
            for (int y = 0; y < 240; y++) EXPECT_EQ(px[size_t(y) * screen->bytes_per_line + 359], y);
        } else {
            EXPECT_EQ(g_blends, fades[kind - 2]);
        }
    }
}

}  // namespace transitions
