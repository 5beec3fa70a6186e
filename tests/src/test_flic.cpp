// FLIC player: animations of every codec from the test encoder decode to the
// encoded images in memory and stream mode (through the ring frame and round
// again, clipped, over guarded memory); the frame and sub-chunk errors; colour
// chunks; the key colour; and a short seeded run of the fuzzer.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "data_fixture.h"
#include "flic_encoder.h"
#include "src/flic.h"
#include "zk/opm_model.h"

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
    const std::string cmd = std::string(KX_TEST_BIN_DIR) + "/prog_flic_fuzz 2 777 > /dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
}

}  // namespace
