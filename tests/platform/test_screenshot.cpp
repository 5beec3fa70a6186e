// Screenshots: a known page decoded by independent readers (ImageMagick,
// ffmpeg for LBM, Python's zlib for the PNG chunks), the enlarged and
// scaled pictures, automatic and game names, and PNG without zlib.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <random>

#include "../plugins/hq_fixture.h"
#include "files_fixture.h"
#include "platform/config.h"
#include "platform/display_flip.h"
#include "platform/main.h"
#include "platform/scaler_host.h"
#include "platform/screenshot.h"
#include "src/ui/colours.h"
#include "support/build_paths.h"

namespace {

namespace fs = std::filesystem;

// Captures a synthetic page of this size and checks the encoded screenshots against it. The usual
// path is Page to ScreenshotSource, through Screenshot_Capture to a picture, then through
// Screenshot_Encode to file bytes, which are examined directly or written out for another program
// to decode. Other tests cover file naming and the case where zlib can't be loaded. The naming
// counter and several game settings are process-wide, so tests reset or restore them for the next
// one.
constexpr int PW = 360, PH = 240;

// The same picture on each run, since the generator has a fixed seed. The opaque table holds the
// palette colours with the top byte set to 0xFF, the form the plug-in comparison feeds to the
// scaler.
struct Page {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(PW * PH);
    uint32_t palette[256], opaque[256];
    Page() {
        std::mt19937 rng(3);
        for (int i = 0; i < 256; i++) {
            palette[i] = (rng() & 0xFFFFFF);
            opaque[i] = 0xFF000000u | palette[i];
        }
        // Stripes, a gradient and noise: rows that repeat and rows that do not.
        for (int y = 0; y < PH; y++)
            for (int x = 0; x < PW; x++)
                bytes[y * PW + x] = uint8_t(y < 60 ? (x / 7) : y < 120 ? (x + y) : y < 180 ? rng() : 200);
    }
    // The source only points into this Page, so the Page must outlive every capture made from it.
    ScreenshotSource source() const {
        ScreenshotSource s;
        s.page = bytes.data();
        s.palette = palette;
        s.opaque = opaque;
        s.overlay.state = -1;
        return s;
    }
};

// The shell's exit status decides: a missing program gives a non-zero status, and the calling test
// is skipped rather than failed.
bool have(const char* tool) { return std::system((std::string(tool) + " -version > /dev/null 2>&1").c_str()) == 0; }

// Returns the command's standard output as raw bytes. If the command fails, the partial output is
// dropped, so a decoder that stops halfway yields an empty vector and the comparison fails.
std::vector<uint8_t> run(const std::string& cmd) {
    std::vector<uint8_t> out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[65536];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.insert(out.end(), buf, buf + n);
        if (pclose(p) != 0) out.clear();
    }
    return out;
}

// Gives each test an empty directory and a cleared screenshot state. The reset in TearDown also
// matters to tests outside this fixture: the game-name test expects number 0000 and must not
// inherit a counter.
class ScreenshotFiles : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/kxshot.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        Screenshot_Reset();
    }
    void TearDown() override {
        Screenshot_Reset();
        fs::remove_all(dir_);
    }
    std::string write(const std::vector<uint8_t>& file, const std::string& name) {
        const std::string path = (dir_ / name).string();
        // The stream is a temporary, so it is closed and flushed at the end of this statement,
        // before a decoder opens the path.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), file.size());
        return path;
    }
    // The RGB bytes an independent reader sees.
    std::vector<uint8_t> decode(const std::string& path, int format) {
        // Relies on the order of the format constants: those up to SCREENSHOT_LBM_PAD16 are the
        // LBM family and go to ffmpeg, the rest to ImageMagick.
        if (format <= SCREENSHOT_LBM_PAD16)
            return run("ffmpeg -v error -i " + path + " -f rawvideo -pix_fmt rgb24 -");
        return run("convert " + path + " -depth 8 rgb:-");
    }
    // Flattens a picture to red, green, blue triples in row order, the layout both decoders are
    // told to produce. The top byte of a colour is ignored, so 0x00804103 and 0xFF804103 both give
    // 80 41 03.
    static std::vector<uint8_t> expected_rgb(const ScreenshotPicture& p, const uint32_t* palette) {
        std::vector<uint8_t> rgb;
        for (size_t i = 0; i < size_t(p.width) * p.height; i++) {
            const uint32_t c = p.truecolour ? p.rgb[i] : palette[p.index[i]];
            rgb.push_back(uint8_t(c >> 16));
            rgb.push_back(uint8_t(c >> 8));
            rgb.push_back(uint8_t(c));
        }
        return rgb;
    }
    fs::path dir_;
};

TEST_F(ScreenshotFiles, KnownPageDecodesInEveryFormat) {
    if (!have("ffmpeg") || !have("convert")) GTEST_SKIP() << "ffmpeg or ImageMagick missing";
    const Page page;
    for (bool enhanced : {false, true}) {
        ScreenshotSource s = page.source();
        s.enhanced_resolution = enhanced;  // basic output: 720 by 480 in 2 by 2 blocks
        for (int format : {SCREENSHOT_ORIGINAL, SCREENSHOT_LBM, SCREENSHOT_LBM_PAD16, SCREENSHOT_TGA, SCREENSHOT_BMP,
                           SCREENSHOT_PNG}) {
            ScreenshotPicture pic;
            ASSERT_TRUE(Screenshot_Capture(s, format, &pic));
            ASSERT_EQ(pic.width, enhanced ? 720 : 360);
            ASSERT_EQ(pic.height, enhanced ? 480 : 240);
            if (enhanced) {
                // Both steps are odd, so the samples fall on even and odd rows and columns and hit
                // every corner of the 2 by 2 blocks.
                for (int y = 0; y < 480; y += 37)
                    for (int x = 0; x < 720; x += 13)
                        ASSERT_EQ(pic.index[y * 720 + x], page.bytes[(y / 2) * PW + x / 2]);
            }
            std::vector<uint8_t> file;
            ASSERT_TRUE(Screenshot_Encode(format, pic, page.palette, &file)) << format;
            const std::string path = write(file, "shot" + std::to_string(format) + Screenshot_Extension(format));
            if (format == SCREENSHOT_LBM_PAD16) {
                // Rows padded to 16 bytes are this variant's own: readers of
                // the common layout would take the padding for pixels.
                const size_t row = (size_t(pic.width) + 15) / 16 * 16, body = file.size() - row * pic.height;
                // The chunk header just before the pixels is a 4-byte tag and a 4-byte length,
                // which puts the tag 8 bytes back.
                ASSERT_EQ(std::string(file.begin() + body - 8, file.begin() + body - 4), "BODY");
                for (int y = 0; y < pic.height; y++) {
                    ASSERT_TRUE(std::equal(pic.index.begin() + y * pic.width, pic.index.begin() + (y + 1) * pic.width,
                                           file.begin() + body + y * row));
                    ASSERT_TRUE(std::all_of(file.begin() + body + y * row + pic.width, file.begin() + body + (y + 1) * row,
                                            [](uint8_t b) { return b == 0; }));
                }
                continue;
            }
            EXPECT_EQ(decode(path, format), expected_rgb(pic, page.palette)) << "format " << format << " enhanced "
                                                                              << enhanced;
        }
    }
}

TEST_F(ScreenshotFiles, HeaderFieldsAndSizes) {
    const Page page;
    ScreenshotPicture pic;
    ASSERT_TRUE(Screenshot_Capture(page.source(), SCREENSHOT_TGA, &pic));
    std::vector<uint8_t> f;
    ASSERT_TRUE(Screenshot_Encode(SCREENSHOT_TGA, pic, page.palette, &f));
    // An 18-byte header, 256 palette entries of 3 bytes, and 360 * 240 index bytes with no row
    // padding.
    EXPECT_EQ(f.size(), 18u + 768 + 86400);
    EXPECT_EQ(f[17], 0x20);  // top-left origin

    ASSERT_TRUE(Screenshot_Encode(SCREENSHOT_BMP, pic, page.palette, &f));
    // The 1078 bytes are the 14-byte file header, the 40-byte info header and 256 palette entries
    // of 4 bytes.
    EXPECT_EQ(f.size(), 1078u + 86400);
    int32_t height;
    // The height field of a BMP starts at byte 22; a negative value means the rows are stored from
    // the top down.
    std::memcpy(&height, &f[22], 4);
    EXPECT_EQ(height, -240);

    // BMHD of the basic output at 360 by 240: page 320 by 240 (LBM) or
    // 320 by 200 with the aspect bytes 10 and 11 (Original).
    ASSERT_TRUE(Screenshot_Encode(SCREENSHOT_LBM, pic, page.palette, &f));
    EXPECT_EQ(std::string(f.begin() + 8, f.begin() + 12), "PBM ");
    // Bytes 34 and 35 are the aspect pair, followed by the page size with the high byte first: 1,
    // 64 is 1 * 256 + 64 = 320.
    EXPECT_EQ(std::vector<uint8_t>(f.begin() + 34, f.begin() + 40), (std::vector<uint8_t>{8, 9, 1, 64, 0, 240}));
    ASSERT_TRUE(Screenshot_Encode(SCREENSHOT_ORIGINAL, pic, page.palette, &f));
    // In this format the aspect pair sits two bytes later, at 36, so the compared range opens with
    // two zero bytes and is 8 long.
    EXPECT_EQ(std::vector<uint8_t>(f.begin() + 34, f.begin() + 42), (std::vector<uint8_t>{0, 0, 10, 11, 1, 64, 0, 200}));
    ASSERT_TRUE(Screenshot_Encode(SCREENSHOT_LBM_PAD16, pic, page.palette, &f));
    // The 12-byte form header, then BMHD (8 + 20), CMAP (8 + 768), the 8-byte BODY header and the
    // padded rows.
    EXPECT_EQ(f.size(), 12u + 28 + 776 + 8 + 368 * 240);  // rows of 368 bytes
}

// Every chunk's CRC, the stream and the Up-filtered repeated rows, checked by
// Python's zlib.
TEST_F(ScreenshotFiles, PngChunksAndFilters) {
    if (std::system("python3 -c 'import zlib' 2>/dev/null") != 0) GTEST_SKIP() << "python3 missing";
    const Page page;
    ScreenshotSource s = page.source();
    // Doubling makes each odd row a copy of the one above, which gives the filter check rows whose
    // filter is known beforehand.
    s.enhanced_resolution = true;
    ScreenshotPicture pic;
    ASSERT_TRUE(Screenshot_Capture(s, SCREENSHOT_PNG, &pic));
    EXPECT_TRUE(pic.plain_enlarged);
    std::vector<uint8_t> f;
    ASSERT_TRUE(Screenshot_Encode(SCREENSHOT_PNG, pic, page.palette, &f));
    const std::string path = write(f, "a.png");
    // A raw string, so the backslash escapes reach Python unchanged. The script walks the chunks,
    // checks each CRC and inflates the joined IDAT data into rows of 721 bytes, one filter byte
    // plus 720 indices. It then rebuilds the pixels: a row with filter 2 must hold only zeros, and
    // a row with filter 0 must differ from the row above it, so no repeat goes unfiltered.
    const std::string script = R"(
import struct, sys, zlib
d = open(sys.argv[1], 'rb').read()
assert d[:8] == b'\x89PNG\r\n\x1a\n'
i, types, idat = 8, [], b''
while i < len(d):
    n, = struct.unpack('>I', d[i:i+4]); t = d[i+4:i+8]; body = d[i+8:i+8+n]
    crc, = struct.unpack('>I', d[i+8+n:i+12+n])
    assert zlib.crc32(t + body) == crc, t
    types.append(t.decode())
    if t == b'IDAT': idat += body
    if t == b'pHYs': assert body == struct.pack('>IIB', 640, 480, 0)
    if t == b'sBIT': assert body == b'\x06\x06\x06'
    i += 12 + n
raw = zlib.decompress(idat)
w, h = 720, 480
rows = [raw[y*(w+1):(y+1)*(w+1)] for y in range(h)]
# Up (2) only on rows that repeat the one above, as zeros; odd rows always repeat.
assert rows[0][0] == 0 and all(r[0] in (0, 2) for r in rows)
assert all(r[0] == 2 for y, r in enumerate(rows) if y % 2)
assert all(r[1:] == bytes(w) for r in rows if r[0] == 2)
pix = []
for r in rows:
    pix.append(pix[-1] if r[0] == 2 else r[1:])
assert all(pix[y] != pix[y - 1] for y in range(1, h) if rows[y][0] == 0)
print(','.join(types))
)";
    std::ofstream(dir_ / "check.py") << script;
    const auto out = run("python3 " + (dir_ / "check.py").string() + " " + path);
    // A failed assert makes Python exit non-zero, run() then returns nothing, and this comparison
    // fails. The list also fixes the chunk order and requires a single IDAT.
    EXPECT_EQ(std::string(out.begin(), out.end()), "IHDR,pHYs,sBIT,PLTE,IDAT,IEND\n");
}

// Advanced output with a plug-in: the true-colour picture is the plug-in's
// scaling of the page through the palette; GPU scaling gives f by f blocks.
TEST_F(ScreenshotFiles, AdvancedOutputScaledByThePlugin) {
    if (!have("convert")) GTEST_SKIP() << "ImageMagick missing";
    const Page page;
    const int saved = Game_AdvancedScaler;
    Game_AdvancedScaler = 2;
    ScalerPlugin_Directory = kx_build::dir();
    // The start-up messages are captured only to keep them out of the test output.
    testing::internal::CaptureStderr();
    ASSERT_EQ(ScalerPlugin_Startup(), 0);
    testing::internal::GetCapturedStderr();
    ScreenshotSource s = page.source();
    s.advanced = true;
    s.factor = 3;
    s.cpu_scaling = true;
    s.enhanced_resolution = true;
    ScreenshotPicture pic;
    ASSERT_TRUE(Screenshot_Capture(s, SCREENSHOT_BMP, &pic));
    ASSERT_TRUE(pic.truecolour);
    std::vector<uint32_t> small(PW * PH);
    // The expected picture is built independently: each index is looked up in the opaque table
    // first, and the resulting colours are scaled. Whole 32-bit values are compared, so the top
    // byte counts too.
    for (int i = 0; i < PW * PH; i++) small[i] = page.opaque[page.bytes[i]];
    EXPECT_EQ(pic.rgb, hq_test::scale_whole(3, small, PW, PH));
    std::vector<uint8_t> f;
    ASSERT_TRUE(Screenshot_Encode(SCREENSHOT_BMP, pic, page.palette, &f));
    EXPECT_EQ(decode(write(f, "t.bmp"), SCREENSHOT_BMP), expected_rgb(pic, page.palette));
    ScalerPlugin_Shutdown();
    ScalerPlugin_Directory = nullptr;
    Game_AdvancedScaler = saved;

    // The same settings in LBM stay indexed: 3 by 3 blocks of the page.
    ASSERT_TRUE(Screenshot_Capture(s, SCREENSHOT_LBM, &pic));
    ASSERT_FALSE(pic.truecolour);
    ASSERT_EQ(pic.width, 1080);
    for (int y = 0; y < 720; y += 11)
        for (int x = 0; x < 1080; x += 7) ASSERT_EQ(pic.index[y * 1080 + x], page.bytes[(y / 3) * PW + x / 3]);
}

// With the enhanced 3D view on the page, the enlarged indexed picture takes
// the window's unchanged pixels from the overlay (indices, not colours) and
// is no longer plainly enlarged.
TEST_F(ScreenshotFiles, OverlayComposedWithIndices) {
    const Page page;
    // The copy covers the top 192 rows of the page, which is enough for the window's rows 10 to
    // 39. Where copy and page agree, the pixel counts as unchanged and the overlay's index is
    // used.
    std::vector<uint8_t> copy(360 * 192);
    std::memcpy(copy.data(), page.bytes.data(), copy.size());
    copy[20 * 360 + 30] ^= 1;  // one pixel the renderer changed: stays the page's
    for (int f : {2, 3}) {
        // The sum of both sizes leaves room for either layout used below, whichever factor is
        // being tested.
        std::vector<uint8_t> draw(size_t(360 * f) * 240 * f + 800 * 480);
        // Values 250 to 252 can't be mistaken for page pixels, because the window lies in the
        // striped rows, where the indices stay below 52.
        for (size_t i = 0; i < draw.size(); i++) draw[i] = uint8_t(250 + i % 3);
        ScreenshotSource s = page.source();
        s.enhanced_resolution = true;
        s.advanced = f == 3;
        s.factor = f;
        s.overlay = _overlay_info_{1, draw.data(), copy.data(), 20, 10, 40, 30, 0, 0, 0, 0};
        ScreenshotPicture pic;
        ASSERT_TRUE(Screenshot_Capture(s, SCREENSHOT_PNG, &pic));
        EXPECT_FALSE(pic.plain_enlarged);
        // The basic output at factor 2 reads the overlay with rows of 800 bytes although the
        // picture is 720 wide; the advanced output uses the picture's own width, 1080 at factor 3.
        // As 800 is not a multiple of 3, reading with a pitch of 720 would shift the repeating
        // pattern and fail.
        const int pitch = f == 2 ? 800 : 360 * f;
        for (int y = 0; y < 240 * f; y++)
            for (int x = 0; x < 360 * f; x++) {
                const int gx = x / f, gy = y / f;
                // The window spans columns 20 to 59 and rows 10 to 39 in page pixels. The altered
                // pixel at column 30, row 20 is excluded, so its whole f by f block must show the
                // page.
                const bool in = gx >= 20 && gx < 60 && gy >= 10 && gy < 40 && !(gx == 30 && gy == 20);
                const uint8_t want = in ? draw[size_t(y) * pitch + x] : page.bytes[gy * 360 + gx];
                ASSERT_EQ(pic.index[size_t(y) * 360 * f + x], want) << f << ": " << x << "," << y;
            }
    }
}

TEST_F(ScreenshotFiles, AutomaticNamesContinueAfterTheHighestNumber) {
    const fs::path old = fs::current_path();
    // Automatic names carry no directory, so the scan happens in the current one; it is put back
    // before TearDown deletes this directory.
    fs::current_path(dir_);
    std::ofstream("Screenshot0007.png") << "x";
    // The upper-case file must count as well: 12 is the highest PNG number, which makes 13 the
    // next.
    std::ofstream("SCREENSHOT0012.PNG") << "x";
    std::ofstream("Screenshot0099.bmp") << "x";  // another extension
    std::ofstream("Screenshotx.png") << "x";
    EXPECT_EQ(Screenshot_AutomaticName(".png"), "Screenshot0013.png");
    // No file 0013 was created, yet the number moves on, so the counter is kept between calls
    // rather than read from the directory each time.
    EXPECT_EQ(Screenshot_AutomaticName(".png"), "Screenshot0014.png");
    std::ofstream("Screenshot0015.png") << "x";  // taken meanwhile: scan again
    // The counter would give 15, which exists, so the new scan finds 40 as the highest and
    // continues with 41 instead of trying 16.
    std::ofstream("Screenshot0040.png") << "x";
    EXPECT_EQ(Screenshot_AutomaticName(".png"), "Screenshot0041.png");
    Screenshot_Reset();
    EXPECT_EQ(Screenshot_AutomaticName(".tga"), "Screenshot0000.tga");
    // Four digits at most: after 9999 no name (and no file) is made.
    std::ofstream("Screenshot9998.png") << "x";
    Screenshot_Reset();
    EXPECT_EQ(Screenshot_AutomaticName(".png"), "Screenshot9999.png");
    std::ofstream("Screenshot9999.png") << "x";
    EXPECT_EQ(Screenshot_AutomaticName(".png"), "");
    EXPECT_EQ(Screenshot_AutomaticName(".png"), "");
    fs::remove("Screenshot9998.png");
    fs::remove("Screenshot9999.png");
    // This number doesn't fit a signed 32-bit integer. It must lead to no name, not wrap round to
    // a small or negative number.
    std::ofstream("Screenshot3000000000.png") << "x";  // past any counter
    Screenshot_Reset();
    EXPECT_EQ(Screenshot_AutomaticName(".png"), "");
    fs::current_path(old);
}

TEST_F(ScreenshotFiles, PngWithoutZlibWritesNothingAndSaysSoOnce) {
    const Page page;
    const char* saved[2] = {Screenshot_ZlibFiles[0], Screenshot_ZlibFiles[1]};
    Screenshot_ZlibFiles[0] = "libz-missing.so.1";
    Screenshot_ZlibFiles[1] = "libz-missing.so";
    ScreenshotPicture pic;
    // Capturing needs no zlib; only encoding to PNG does, so the failure belongs to the encode
    // step.
    ASSERT_TRUE(Screenshot_Capture(page.source(), SCREENSHOT_PNG, &pic));
    std::vector<uint8_t> f;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Screenshot_Encode(SCREENSHOT_PNG, pic, page.palette, &f));
    const std::string first = testing::internal::GetCapturedStderr();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Screenshot_Encode(SCREENSHOT_PNG, pic, page.palette, &f));
    // The second attempt still returns false but prints nothing, so repeated screenshots don't
    // repeat the message.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_NE(first.find("zlib: loading shared object: libz-missing.so.1\nzlib: load error: "), std::string::npos);
    EXPECT_NE(first.find("libz-missing.so\nzlib: load error: "), std::string::npos);
    // The names are process-wide, so later PNG tests could not find the library if these stayed in
    // place.
    Screenshot_ZlibFiles[0] = saved[0];
    Screenshot_ZlibFiles[1] = saved[1];
}

// The game's names through its file services: a name without a dot gets its
// first 8 characters and the extension; a name with a dot is kept.
class ScreenshotGameNames : public files_test::GameDirTest {};

TEST_F(ScreenshotGameNames, GameNamesInTheGameDirectory) {
    ASSERT_EQ(vfs_init(1), 0);
    uint8_t* saved_fb = Game_FrameBuffer;
    // Every pixel has index 5, so palette entry 5 is the one that determines the visible colour.
    std::vector<uint8_t> fb(GAME_FRAMEBUFFER_SIZE, 5);
    Game_FrameBuffer = fb.data();
    const int saved[3] = {Game_ScreenshotFormat, Game_ScreenshotAutomaticFilename, Game_AdvancedScaling};
    Game_ScreenshotFormat = SCREENSHOT_BMP;
    Game_ScreenshotAutomaticFilename = 0;
    Game_AdvancedScaling = 0;
    // The game's output palette is written as it is, 8 bits a component.
    const PaletteRecord saved_palette = Screen_palette;
    // The three components are distinct, so a swapped order would show, and the low bits set in
    // 0x41 and 0x03 would be lost if the values were cut to 6 bits.
    Screen_palette.colours[5][0] = 0x80;
    Screen_palette.colours[5][1] = 0x41;
    Screen_palette.colours[5][2] = 0x03;
    Game_save_screenshot("SCREENSHOT");
    Game_ScreenshotFormat = SCREENSHOT_TGA;
    // The dot keeps the name whole, even with more than 8 characters before it, and no .tga is
    // added although the content is TGA.
    Game_save_screenshot("PICTURE12.X");
    Game_ScreenshotAutomaticFilename = 1;
    // With automatic names on, the given name is dropped and the first free number is used.
    Game_save_screenshot("IGNORED");
    // The buffer belongs to this test's local vector, so the global pointer must be put back
    // before the vector goes away.
    Game_FrameBuffer = saved_fb;
    Game_ScreenshotFormat = saved[0];
    Game_ScreenshotAutomaticFilename = saved[1];
    Game_AdvancedScaling = saved[2];
    Screen_palette = saved_palette;
    EXPECT_EQ(fs::file_size(root_ / "SCREENSH.bmp"), 1078u + 86400);
    EXPECT_EQ(fs::file_size(root_ / "PICTURE12.X"), 18u + 768 + 86400);
    std::ifstream tga(root_ / "PICTURE12.X", std::ios::binary);
    char colour[3] = {};
    // Entry 5 starts at byte 33, after the 18-byte header and five entries of 3 bytes. TGA stores
    // blue first, so 80 41 03 is read back as 03 41 80.
    tga.seekg(18 + 5 * 3).read(colour, 3);  // blue, green, red
    EXPECT_EQ(std::string(colour, 3), std::string("\x03\x41\x80", 3));
    EXPECT_TRUE(fs::exists(root_ / "Screenshot0000.tga"));
    EXPECT_FALSE(fs::exists(root_ / "IGNORED.tga"));
}

}  // namespace
