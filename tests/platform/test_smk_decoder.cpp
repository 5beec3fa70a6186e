// The video decoder against files of the test encoder: decoded pictures
// equal the encoded ones, pictures and sound equal an independent decoder's
// (ffmpeg), the error codes hold for refused headers and malformed frames.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/smk_decoder.h"
#include "platform/smk_fixture.h"
#include "support/build_paths.h"

namespace {

using smk_test::Bytes;
using smk_test::Video;

class TempDir {
public:
    TempDir() {
        char tmpl[] = "/tmp/kx_smk_XXXXXX";
        path_ = mkdtemp(tmpl);
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    std::string file(const std::string& name, const Bytes& data) const {
        const std::string p = path_ + "/" + name;
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), data.size());
        return p;
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

Bytes read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

struct Decoded {
    int open_error = 0, decode_error = 0, frames = 0;
    std::vector<Bytes> pictures;  // indices, rounded size
    Bytes rgb;                    // stored size, all frames
    Bytes sound;                  // all frames of the chosen track
    uint32_t width = 0, height = 0;
};

// Opens and decodes every frame the way the player does (one record as
// source and target).
Decoded decode(const std::string& path, int track = -1) {
    Decoded d;
    FILE* f = std::fopen(path.c_str(), "rb");
    _SmackStruct_* v = SmackOpen(f);
    d.open_error = SmackError();
    if (!v) {
        std::fclose(f);
        return d;
    }
    d.width = v->width;
    d.height = v->height;
    _SmackFrame_* fr = SmackAllocateFrame(v, nullptr, 0, 0, track >= 0, 0, 0, 0);
    EXPECT_NE(fr, nullptr);
    do {
        SmackDecodeFrame(v, fr, fr, track);
        d.decode_error = SmackError();
        if (d.decode_error) break;
        d.frames++;
        d.pictures.emplace_back(fr->picture, fr->picture + fr->picture_size);
        for (uint32_t y = 0; y < v->header.height; y++)
            for (uint32_t x = 0; x < v->header.width; x++) {
                const uint8_t* c = fr->palette + 4 * fr->picture[y * v->width + x];
                d.rgb.insert(d.rgb.end(), c, c + 3);
            }
        d.sound.insert(d.sound.end(), fr->sound, fr->sound + fr->sound_length);
    } while (SmackNextFrame(v));
    EXPECT_EQ(v->current_frame, 0u);
    SmackDeallocateFrame(fr);
    SmackClose(v);
    std::fclose(f);
    return d;
}

// ffmpeg's decode: rgb24 pictures, or the raw samples of its audio stream n.
Bytes ffmpeg_video(const TempDir& dir, const std::string& in) {
    const std::string out = dir.path() + "/ff.rgb";
    const std::string cmd = "ffmpeg -nostdin -v error -y -i '" + in +
                            "' -map 0:v:0 -fps_mode passthrough -f rawvideo -pix_fmt rgb24 '" + out + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return read_file(out);
}

Bytes ffmpeg_audio(const TempDir& dir, const std::string& in, int stream, bool wide) {
    const std::string out = dir.path() + "/ff.pcm";
    const std::string fmt = wide ? "s16le" : "u8";
    const std::string cmd = "ffmpeg -nostdin -v error -y -i '" + in + "' -map 0:a:" + std::to_string(stream) +
                            " -c:a pcm_" + fmt + " -f " + fmt + " '" + out + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return read_file(out);
}

Bytes concat_sound(const Video& v, int track) {
    Bytes all;
    for (const auto& f : v.frames) all.insert(all.end(), f.sound[track].begin(), f.sound[track].end());
    return all;
}

struct Case {
    const char* name;
    uint32_t width, height;
    int frames;
    // Sound tracks: track, rate, stereo, 16-bit, compressed, gap.
    struct Tone {
        int track;
        uint32_t rate;
        bool stereo, wide, compressed;
        int gap;
        bool flat;
    };
    std::vector<Tone> tones;
    bool solid = false;
};

// Pictures and every track's sound equal ffmpeg's and the encoder's input.
TEST(SmackDecoder, FramesAndSoundEqualTheEncodedAndAnIndependentDecode) {
    const Case cases[] = {
        {"small_8bit_mono", 64, 48, 12, {{0, 11025, false, false, true, 0, false}}, false},
        {"all_sound_formats", 320, 200, 8,
         {{0, 22050, true, false, true, 3, false},
          {2, 22050, false, true, true, 0, false},
          {3, 11025, true, true, true, 4, false},
          {5, 8000, false, false, false, 0, false},
          {6, 8000, true, true, false, 0, false}},
         false},
        {"silent", 40, 20, 6, {}, false},
        {"odd_size", 318, 198, 4, {{1, 22050, false, true, true, 0, false}}, false},
        {"empty_trees", 16, 8, 5,
         {{4, 8000, false, false, true, 0, true}, {1, 8000, true, true, true, 0, true}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        Video v = c.solid ? smk_test::solid_scene(c.width, c.height, c.frames)
                          : smk_test::scene(c.width, c.height, c.frames, 7);
        for (const auto& t : c.tones)
            smk_test::add_tone(v, t.track, t.rate, t.stereo, t.wide, t.compressed, t.gap, t.flat);
        const std::string path = dir.file("v.smk", smk_test::encode(v));

        const Decoded d = decode(path);
        ASSERT_EQ(d.open_error, 0);
        ASSERT_EQ(d.decode_error, 0);
        ASSERT_EQ(d.frames, c.frames);
        for (int f = 0; f < c.frames; f++) ASSERT_EQ(d.pictures[f], v.frames[f].pixels) << "frame " << f;
        // ffmpeg covers only whole blocks of the stored size, while the
        // rounded size holds here (the last column and row of blocks are
        // in the stream), so odd sizes are checked against the input only.
        if (c.width % 4 == 0 && c.height % 4 == 0) {
            const Bytes ff = ffmpeg_video(dir, path);
            ASSERT_EQ(ff.size(), d.rgb.size());
            EXPECT_TRUE(ff == d.rgb);
        }

        for (const auto& t : c.tones) {
            int stream = 0;  // ffmpeg numbers the present tracks in order
            for (const auto& o : c.tones) stream += o.track < t.track;
            SCOPED_TRACE(t.track);
            const Decoded ds = decode(path, t.track);
            ASSERT_EQ(ds.decode_error, 0);
            EXPECT_TRUE(ds.sound == concat_sound(v, t.track));
            // ffmpeg refuses or misreads sound chunks whose byte trees are all
            // empty (flat tones), so those are checked against the input only.
            if (t.flat) continue;
            const Bytes fa = ffmpeg_audio(dir, path, stream, t.wide);
            EXPECT_EQ(fa.size(), ds.sound.size());
            EXPECT_TRUE(fa == ds.sound);
        }
    }
}

TEST(SmackDecoder, OpenRefusesHeadersWithTheirCodes) {
    TempDir dir;
    const Bytes good = smk_test::encode(smk_test::scene(16, 16, 3));
    auto patched = [&](size_t at, uint32_t value) {
        Bytes b = good;
        std::memcpy(b.data() + at, &value, 4);
        return b;
    };
    Bytes sig_other = good, sig_bad = good;
    sig_other[3] = '4';
    sig_bad[0] = 'X';
    Bytes truncated(good.begin(), good.end() - 4);
    Bytes header_only(good.begin(), good.begin() + 50);
    const struct {
        const char* name;
        Bytes file;
        int code;
    } cases[] = {
        {"another version", sig_other, -4},
        {"other signature", sig_bad, -5},
        {"ring frame", patched(20, 1), -6},
        {"interlaced", patched(20, 2), -6},
        {"interlaced and doubled", patched(20, 6), -5},
        {"flags above 7", patched(20, 8), -5},
        {"zero width", patched(4, 0), -5},
        {"zero height", patched(8, 0), -5},
        {"zero frames", patched(12, 0), -5},
        {"frame count beyond the file", patched(12, 0x40000000), -5},
        {"tree data beyond the file", patched(52, 0x7FFFFFFF), -5},
        {"truncated last frame", truncated, -5},
        {"short header", header_only, -3},
        {"tree size without room for nodes", patched(68, 8), -5},
        {"doubled", patched(20, 4), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FILE* f = std::fopen(dir.file("h.smk", c.file).c_str(), "rb");
        _SmackStruct_* v = SmackOpen(f);
        EXPECT_EQ(SmackError(), c.code);
        EXPECT_EQ(v != nullptr, c.code == 0);
        SmackClose(v);
        std::fclose(f);
    }
    EXPECT_EQ(SmackOpen(nullptr), nullptr);
    EXPECT_EQ(SmackError(), -2);
}

TEST(SmackDecoder, RoundedSizesTracksAndWrapAround) {
    TempDir dir;
    Video v = smk_test::scene(318, 198, 3);
    smk_test::add_tone(v, 0, 11025, false, false, true);
    const std::string path = dir.file("t.smk", smk_test::encode(v));
    FILE* f = std::fopen(path.c_str(), "rb");
    _SmackStruct_* s = SmackOpen(f);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->width, 320u);
    EXPECT_EQ(s->height, 200u);
    _SmackFrame_* fr = SmackAllocateFrame(s, nullptr, 0, 0, 1, 0, 0, 0);
    ASSERT_NE(fr, nullptr);
    EXPECT_EQ(fr->picture_size, 320u * 200u);
    EXPECT_EQ(fr->sound_size % 4, 0u);
    SmackDecodeFrame(s, fr, fr, 3);
    EXPECT_EQ(SmackError(), -8);
    SmackDecodeFrame(s, fr, fr, 7);
    EXPECT_EQ(SmackError(), -8);
    SmackDecodeFrame(s, fr, fr, -1);  // the sound chunk is skipped
    EXPECT_EQ(SmackError(), 0);
    EXPECT_EQ(fr->sound_length, 0u);
    EXPECT_EQ(SmackNextFrame(s), 1);
    EXPECT_EQ(SmackNextFrame(s), 1);
    EXPECT_EQ(SmackNextFrame(s), 0);
    EXPECT_EQ(s->current_frame, 0u);
    SmackDecodeFrame(s, fr, fr, 0);  // back at the first frame after the wrap
    EXPECT_EQ(SmackError(), 0);
    EXPECT_TRUE(Bytes(fr->picture, fr->picture + fr->picture_size) == v.frames[0].pixels);
    EXPECT_GT(fr->sound_length, 0u);
    SmackDeallocateFrame(fr);
    SmackClose(s);
    std::fclose(f);
}

// Separate source and target records: unchanged blocks come from the source.
TEST(SmackDecoder, UnchangedBlocksComeFromTheSourceRecord) {
    TempDir dir;
    Video v = smk_test::scene(32, 32, 2);
    const std::string path = dir.file("s.smk", smk_test::encode(v));
    FILE* f = std::fopen(path.c_str(), "rb");
    _SmackStruct_* s = SmackOpen(f);
    ASSERT_NE(s, nullptr);
    _SmackFrame_* a = SmackAllocateFrame(s, nullptr, 0, 0, 0, 0, 0, 0);
    _SmackFrame_* b = SmackAllocateFrame(s, nullptr, 0, 0, 0, 0, 0, 0);
    SmackDecodeFrame(s, a, a, -1);
    SmackNextFrame(s);
    SmackDecodeFrame(s, a, b, -1);
    EXPECT_EQ(SmackError(), 0);
    EXPECT_TRUE(Bytes(b->picture, b->picture + b->picture_size) == v.frames[1].pixels);
    EXPECT_EQ(std::memcmp(a->palette, b->palette, 1024), 0);
    SmackDeallocateFrame(a);
    SmackDeallocateFrame(b);
    SmackClose(s);
    std::fclose(f);
}

// Hand-made frames: a tiny file whose single frame the test writes itself.
Bytes tiny_file(const Bytes& frame, uint8_t type, const Bytes& trees = {0, 0, 0, 0},
                uint32_t track0_rate = 0, uint32_t tree_size = 1024) {
    Bytes b = {'S', 'M', 'K', '2'};
    auto put = [&](uint32_t v) { smk_test::put32(b, v); };
    put(4), put(4), put(1), put(100), put(0);
    put(track0_rate ? 64 : 0);
    for (int k = 1; k < 7; k++) put(0);
    put(static_cast<uint32_t>(trees.size()));
    for (int k = 0; k < 4; k++) put(tree_size);
    put(track0_rate);
    for (int k = 1; k < 7; k++) put(0);
    put(0);
    put(static_cast<uint32_t>(frame.size()));
    b.push_back(type);
    b.insert(b.end(), trees.begin(), trees.end());
    b.insert(b.end(), frame.begin(), frame.end());
    return b;
}

int decode_first(const TempDir& dir, const Bytes& file, int track = -1) {
    FILE* f = std::fopen(dir.file("m.smk", file).c_str(), "rb");
    _SmackStruct_* s = SmackOpen(f);
    int code = SmackError();
    if (s) {
        _SmackFrame_* fr = SmackAllocateFrame(s, nullptr, 0, 0, track >= 0, 0, 0, 0);
        SmackDecodeFrame(s, fr, fr, track);
        code = SmackError();
        SmackDeallocateFrame(fr);
        SmackClose(s);
    }
    std::fclose(f);
    return code;
}

// Trees deeper than the longest code, or with more nodes than their header
// size holds, are refused at open.
TEST(SmackDecoder, TreeDepthAndNodeCountAreBounded) {
    TempDir dir;
    auto type_tree = [](int inner_chain) {
        smk_test::BitWriter w;
        w.bits(0, 3);  // MMap, MClr, Full empty
        w.bit(1);      // Type present
        w.bit(0);      // low byte tree empty
        w.bit(0);      // high byte tree empty
        w.bits(0xAAAA, 16), w.bits(0xBBBB, 16), w.bits(0xCCCC, 16);
        for (int i = 0; i < inner_chain; i++) w.bits(0b01, 2);  // inner node whose 0 branch is a leaf
        w.bit(0);                                               // last leaf
        w.bit(0);
        Bytes t = w.take();
        while (t.size() % 4) t.push_back(0);
        return t;
    };
    const Bytes frame = {0, 0, 0, 0};
    EXPECT_EQ(decode_first(dir, tiny_file(frame, 0, type_tree(SMK_MAX_CODE_LENGTH))), 0);
    EXPECT_EQ(decode_first(dir, tiny_file(frame, 0, type_tree(SMK_MAX_CODE_LENGTH + 1))), -5);
    // 64-byte tree sizes hold 13 nodes: a chain of 6 inner nodes needs 13, of 7 needs 15.
    Bytes t6 = type_tree(6), t7 = type_tree(7);
    EXPECT_EQ(decode_first(dir, tiny_file(frame, 0, t6, 0, 64)), 0);
    EXPECT_EQ(decode_first(dir, tiny_file(frame, 0, t7, 0, 64)), -5);
}

TEST(SmackDecoder, MalformedFramesGiveMinusFive) {
    TempDir dir;
    const struct {
        const char* name;
        Bytes frame;
        uint8_t type;
        int code;
    } cases[] = {
        // Empty trees decode every value as 0: a run of one two-colour block.
        {"empty trees, one block", {0, 0, 0, 0}, 0, 0},
        {"palette keeps 256 entries", {1, 0xFF, 0xFF, 0, 0, 0, 0, 0}, 1, 0},
        {"palette keep run past 256", {1, 0xFF, 0x81, 0, 0, 0, 0, 0}, 1, -5},
        {"palette copy from past 256", {1, 0x7F, 0x7F, 0x40 | 63, 250, 0, 0, 0}, 1, -5},
        {"palette of length 0", {0, 0, 0, 0}, 1, -5},
        {"palette longer than the frame", {2, 0xFF, 0xFF, 0}, 1, -5},
        {"sound chunk shorter than its length word", {3, 0, 0, 0, 0, 0, 0, 0}, 2, -5},
        {"sound chunk beyond the frame", {64, 0, 0, 0, 0, 0, 0, 0}, 2, -5},
        {"no picture bytes after the palette", {1, 0xFF, 0xFF, 0}, 1, -5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decode_first(dir, tiny_file(c.frame, c.type)), c.code);
    }
    // A frame whose picture needs more bits than its size leaves: frame 1
    // of a scene (no palette) cut to 8 bytes.
    Video v = smk_test::scene(64, 48, 3);
    Bytes file = smk_test::encode(v);
    const uint32_t eight = 8;
    std::memcpy(file.data() + 104 + 4, &eight, 4);
    FILE* f = std::fopen(dir.file("cut.smk", file).c_str(), "rb");
    _SmackStruct_* s = SmackOpen(f);
    ASSERT_NE(s, nullptr);
    _SmackFrame_* fr = SmackAllocateFrame(s, nullptr, 0, 0, 0, 0, 0, 0);
    SmackDecodeFrame(s, fr, fr, -1);
    EXPECT_EQ(SmackError(), 0);
    SmackNextFrame(s);
    SmackDecodeFrame(s, fr, fr, -1);
    EXPECT_EQ(SmackError(), -5);
    SmackDeallocateFrame(fr);
    SmackClose(s);
    std::fclose(f);
}

TEST(SmackDecoder, SoundChunksAreCheckedAgainstTheTrack) {
    TempDir dir;
    const uint32_t mono8 = 11025 | SMK_AUDIO_PRESENT | SMK_AUDIO_COMPRESSED;
    auto chunk = [](uint32_t unpacked, std::initializer_list<uint8_t> bits) {
        Bytes f;
        smk_test::put32(f, static_cast<uint32_t>(8 + bits.size()));
        smk_test::put32(f, unpacked);
        f.insert(f.end(), bits);
        while (f.size() % 4) f.push_back(0);
        f.insert(f.end(), {0, 0, 0, 0});  // picture: one block, empty trees
        return f;
    };
    // Bits: present, mono, 8-bit, empty tree + closing bit, base 0x55 ...
    // 1,0,0 | 0,0 | 8 bits of base -> byte0 = 0b10101'001 ... built below.
    smk_test::BitWriter w;
    w.bit(1), w.bit(0), w.bit(0), w.bit(0), w.bit(0), w.bits(0x55, 8);
    const Bytes ok_bits = w.take();
    smk_test::BitWriter w2;
    w2.bit(1), w2.bit(1), w2.bit(0);  // says stereo
    const Bytes stereo_bits = w2.take();
    const struct {
        const char* name;
        Bytes frame;
        int code;
        uint32_t rate;
    } cases[] = {
        {"mono 8-bit, constant", chunk(4, {ok_bits[0], ok_bits[1]}), 0, mono8},
        {"unpacked larger than the buffer", chunk(68, {ok_bits[0], ok_bits[1]}), -5, mono8},
        {"format bits differ", chunk(4, {stereo_bits[0], 0}), -5, mono8},
        {"other compression is skipped", chunk(4, {stereo_bits[0], 0}), 0, mono8 | SMK_AUDIO_OTHER1},
        {"bits run out", chunk(4, {0x01}), -5, mono8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decode_first(dir, tiny_file(c.frame, 2, {0, 0, 0, 0}, c.rate), 0), c.code);
    }
}

}  // namespace

namespace {

// A short seeded run of the decoder's fuzzer (long runs are started by hand).
TEST(SmackDecoder, ShortFuzzRunIsClean) {
    const std::string cmd = std::string(kx_build::test_bin_dir()) + "/prog_smk_fuzz 2 31337 > /dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
}

}  // namespace
