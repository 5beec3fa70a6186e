// The demo game directory: the generator writes the same tree on every run,
// the check accepts it and finds each kind of fault, and the game's own data
// services read every file it holds.
#include "demo_gen/fixture.h"

namespace demo_gen_test {

// Runs demo_gen with the arguments; its exit code (-1 when it did not end).
int RunDemoGen(const std::vector<std::string>& args) {
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv{const_cast<char*>(kx_build::demo_gen())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(126);
        execv(kx_build::demo_gen(), argv.data());
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

Tree Read(const std::string& dir) {
    Tree t;
    std::string error;
    EXPECT_TRUE(demo_data::Read_tree(dir, &t, &error)) << error;
    return t;
}

// Offset of square (x, y) of the first map inside its sub-file.
size_t SquareAt(int x, int y) { return 10 + 320 + (size_t(y - 1) * 48 + size_t(x - 1)) * 3; }

// The first sub-file of a library file in the tree (rebuilt after a change).
Bytes& OnlySubfile(Tree& t, const std::string& path, std::vector<Bytes>* all) {
    xld_writer::Library lib;
    EXPECT_TRUE(xld_writer::Parse(t.files[path].data(), t.files[path].size(), &lib));
    *all = lib.subfiles;
    return (*all)[0];
}

void Rebuild(Tree& t, const std::string& path, const std::vector<Bytes>& all) {
    t.files[path] = xld_writer::Build(all);
}

// Sub-file n (from 1) of a library file of the tree, changed in place.
Bytes& SubfileOf(Tree& t, const std::string& path, size_t n, std::vector<Bytes>* all) {
    OnlySubfile(t, path, all);
    if (all->size() < n) all->resize(n);
    return (*all)[n - 1];
}

std::string Lines(const std::vector<std::string>& findings) {
    std::string all;
    for (const std::string& f : findings) all += f + "\n";
    return all;
}

// Expects the check of `t` to find `finding` in class `cls`: an error fails
// the check; a warning leaves it passing; a convention is no finding at all
// without strict and an error that says so with it. (Under strict the demo's
// own findings stay, so that check is held to the finding's line alone.)
void ExpectFinding(const Tree& t, Expect cls, const std::string& finding, const std::string& what) {
    SCOPED_TRACE(what);
    std::vector<std::string> plain, strict;
    const bool ok = demo_data::Check_tree(t, &plain);
    demo_data::Check_tree(t, &strict, true);
    const auto line = [&](const std::vector<std::string>& in, const std::string& prefix, const char* suffix) {
        return std::any_of(in.begin(), in.end(), [&](const std::string& f) {
            return f.rfind(prefix, 0) == 0 && f.find(finding) != std::string::npos &&
                   (!*suffix || f.find(suffix) != std::string::npos);
        });
    };
    switch (cls) {
    case kError:
        EXPECT_FALSE(ok);
        EXPECT_TRUE(line(plain, "ERROR: ", "")) << Lines(plain);
        break;
    case kWarning:
        EXPECT_TRUE(ok) << Lines(plain);
        EXPECT_TRUE(line(plain, "WARNING: ", "")) << Lines(plain);
        break;
    case kStrict:
        EXPECT_TRUE(ok) << Lines(plain);
        EXPECT_FALSE(line(plain, "", "")) << Lines(plain);
        EXPECT_TRUE(line(strict, "ERROR: ", "(the demo's convention)")) << Lines(strict);
        break;
    }
}

// Expects `count` findings of the strict check of `t` to hold `part`.
void ExpectFindingsWith(const Tree& t, const std::string& part, size_t count, const std::string& what) {
    std::vector<std::string> problems;
    demo_data::Check_tree(t, &problems, true);
    const size_t found = size_t(std::count_if(problems.begin(), problems.end(),
                                              [&](const std::string& f) { return f.find(part) != std::string::npos; }));
    EXPECT_EQ(found, count) << what << ":\n" << Lines(problems);
}

void Set16(Bytes& b, size_t at, uint16_t v) { b[at] = uint8_t(v), b[at + 1] = uint8_t(v >> 8); }
uint16_t At16(const Bytes& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }
std::string MapText(const Bytes& block, size_t n) {
    const size_t count = block[0] | size_t(block[1]) << 8;
    if (n >= count) return "";
    size_t at = 2 + 2 * count;
    for (size_t i = 0; i < n; i++) at += block[2 + 2 * i] | size_t(block[3 + 2 * i]) << 8;
    const size_t len = block[2 + 2 * n] | size_t(block[3 + 2 * n]) << 8;
    return len ? std::string(block.begin() + long(at), block.begin() + long(at + len - 1)) : "";
}

namespace {

uint64_t Hash(const Tree& t) {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&](const void* p, size_t n) {
        for (size_t i = 0; i < n; i++) h = (h ^ static_cast<const uint8_t*>(p)[i]) * 1099511628211ull;
    };
    for (const std::string& d : t.dirs) mix(d.data(), d.size() + 1);
    for (const auto& [path, bytes] : t.files) {
        mix(path.data(), path.size() + 1);
        const uint64_t n = bytes.size();
        mix(&n, sizeof n);
        mix(bytes.data(), bytes.size());
    }
    return h;
}

TEST(DemoGen, TwoRunsWriteTheSameTreeAndRefuseAnExistingTarget) {
    TempDir tmp;
    ASSERT_FALSE(tmp.path.empty());
    ASSERT_EQ(RunDemoGen({tmp.path + "/a"}), 0);
    ASSERT_EQ(RunDemoGen({tmp.path + "/b"}), 0);
    Tree built;
    demo_data::Build_demo_tree(&built);
    EXPECT_EQ(Hash(Read(tmp.path + "/a")), Hash(Read(tmp.path + "/b")));
    EXPECT_EQ(Hash(Read(tmp.path + "/a")), Hash(built));
    EXPECT_EQ(RunDemoGen({"--check", "--strict", tmp.path + "/a"}), 0);

    // A second run onto the same name fails and leaves nothing beside it.
    EXPECT_EQ(RunDemoGen({tmp.path + "/a"}), 1);
    const Tree parent = Read(tmp.path);
    std::set<std::string> top;
    for (const std::string& d : parent.dirs)
        if (d.find('/') == std::string::npos) top.insert(d);
    EXPECT_EQ(top, (std::set<std::string>{"a", "b"}));
    EXPECT_EQ(Hash(Read(tmp.path + "/a")), Hash(built));
}

TEST(DemoGen, CheckFailsOnACopyMissingAnInitialLibraryOrWithTruncatedSystemTexts) {
    TempDir tmp;
    ASSERT_EQ(RunDemoGen({tmp.path + "/a"}), 0);
    ASSERT_EQ(RunDemoGen({tmp.path + "/b"}), 0);
    ASSERT_EQ(unlink((tmp.path + "/a/XLDLIBS/INITIAL/MERCHDT2.XLD").c_str()), 0);
    ASSERT_EQ(truncate((tmp.path + "/b/XLDLIBS/ENGLISH/SYSTEXTS").c_str(), 9000), 0);
    EXPECT_EQ(RunDemoGen({"--check", tmp.path + "/a"}), 1);
    EXPECT_EQ(RunDemoGen({"--check", tmp.path + "/b"}), 1);
    EXPECT_EQ(RunDemoGen({"--check", tmp.path + "/missing"}), 1);
}

// The glyph images of the demo's two fonts: FONTS0.XLD's sub-files (none
// when the library does not parse).
std::vector<Bytes> DemoFontImages() {
    Tree t;
    demo_data::Build_demo_tree(&t);
    xld_writer::Library fonts;
    const Bytes& f = t.files["XLDLIBS/FONTS0.XLD"];
    if (!xld_writer::Parse(f.data(), f.size(), &fonts)) return {};
    return fonts.subfiles;
}

// The digits of the demo's fonts as FONTS0.XLD holds them (glyphs 53-61
// are '1'-'9', 62 is '0'), read as the ink pixels of their 8 x 8 images.
// At the window's size a digit that differs from another by a few pixels
// reads as it (the F10 line's 8, 9 and 0), the more so a pixel off, as a
// reader cutting digits from the screen may take it: every two differ by 7
// pixels or more, also with one of them shifted by a pixel in any
// direction. The zero is an outline with nothing inside: a stroke through
// it reads as a 9.
TEST(DemoFont, DigitsDifferEnoughToRead) {
    const std::vector<Bytes> fonts = DemoFontImages();
    ASSERT_EQ(fonts.size(), 2u);
    const char kDigits[] = "1234567890";
    for (int font = 0; font < 2; font++) {
        const Bytes& images = fonts[size_t(font)];
        ASSERT_GE(images.size(), 111u * 64);
        const auto ink = [&](int d, int x, int y) {
            return x >= 0 && y >= 0 && x < 8 && y < 8 && images[size_t(52 + d) * 64 + y * 8 + x] != 0;
        };
        for (int a = 0; a < 10; a++)
            for (int b = a + 1; b < 10; b++) {
                // b shifted by (dx, dy) against a in place (a shifted the
                // other way is the same comparison).
                int least = 64, at_x = 0, at_y = 0;
                for (int dy = -1; dy <= 1; dy++)
                    for (int dx = -1; dx <= 1; dx++) {
                        int differ = 0;
                        for (int y = -1; y <= 8; y++)
                            for (int x = -1; x <= 8; x++) differ += ink(a, x, y) != ink(b, x - dx, y - dy);
                        if (differ < least) least = differ, at_x = dx, at_y = dy;
                    }
                EXPECT_GE(least, 7) << "font " << font << ": " << kDigits[a] << " and " << kDigits[b] << " shifted by ("
                                    << at_x << ", " << at_y << ")";
            }
        for (int y = 1; y <= 4; y++) {
            EXPECT_TRUE(ink(9, 0, y) && ink(9, 3, y)) << "font " << font << " zero row " << y;
            EXPECT_FALSE(ink(9, 1, y) || ink(9, 2, y)) << "font " << font << " zero row " << y;
        }
    }
}

// The capital I and the small l in both of the demo's fonts: the small l
// reaches a row below the capital's last one and the two differ by two
// pixels or more in font 0, whose width table gives the I a single column,
// and by six or more in font 1, whose I has serifs. The inventory's header
// read "Ilsa" as "llsa" while they differed by one pixel.
TEST(DemoFont, CapitalITellsFromSmallL) {
    const std::vector<Bytes> fonts = DemoFontImages();
    ASSERT_EQ(fonts.size(), 2u);
    constexpr int kCapitalI = 27 + ('I' - 'A'), kSmallL = 1 + ('l' - 'a');
    for (int font = 0; font < 2; font++) {
        const Bytes& images = fonts[size_t(font)];
        ASSERT_GE(images.size(), 111u * 64);
        const auto ink = [&](int glyph, int x, int y) { return images[size_t(glyph - 1) * 64 + y * 8 + x] != 0; };
        int differ = 0, last_i = -1, last_l = -1;
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 8; x++) {
                differ += ink(kCapitalI, x, y) != ink(kSmallL, x, y);
                if (ink(kCapitalI, x, y)) last_i = y;
                if (ink(kSmallL, x, y)) last_l = y;
            }
        EXPECT_GE(differ, font == 0 ? 2 : 6) << "font " << font;
        EXPECT_GT(last_l, last_i) << "font " << font;
    }
}

TEST(DemoCheck, ShortSeededFuzzRun) {
    const std::string cmd = std::string(kx_build::test_bin_dir()) + "/prog_demo_check_fuzz 2 35035 > /dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
}

}  // namespace
}  // namespace demo_gen_test
