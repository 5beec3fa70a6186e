// Standard-library file and directory services: streams, listings, find
// records, rename and delete, getcwd, ctime, _splitpath and the errno table.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "files_fixture.h"
#include "platform/clib_file.h"
#include "platform/vfs.h"

namespace {

using files_test::GameDirTest;
using files_test::GBuf;
using files_test::GStr;
namespace fs = std::filesystem;

// The table is indexed by the host's errno and gives the game's number, so the expectations on the
// right are the game's own numbering and need not equal the host's.
TEST(ErrnoTable, MapsHostNamesToTheGameNumbers) {
    Game_InitErrnoTable();
    EXPECT_EQ(errno_rtable[0], 0);
    EXPECT_EQ(errno_rtable[ENOENT], 1);
    EXPECT_EQ(errno_rtable[EBADF], 4);
    EXPECT_EQ(errno_rtable[EACCES], 6);
    EXPECT_EQ(errno_rtable[ERANGE], 14);
    EXPECT_EQ(errno_rtable[EPERM], 28);
    EXPECT_EQ(errno_rtable[ENAMETOOLONG], 35);
    EXPECT_EQ(errno_rtable[EILSEQ], 40);
    // Host values the list does not name pass unchanged; so do values >= 256.
    EXPECT_EQ(errno_rtable[ECONNREFUSED], ECONNREFUSED);
    // 300 lies past the table's last index, so Game_MapErrno has to return it as it came instead
    // of indexing with it.
    EXPECT_EQ(Game_MapErrno(300), 300);
    // Game_Set_errno_val takes its input from the host's errno, so no call that could change errno
    // may come between these two lines. Game_Set_errno_error below gets the host number as an
    // argument instead.
    errno = EEXIST;
    Game_Set_errno_val();
    EXPECT_EQ(errno_val, 7);
    Game_Set_errno_error(ENOTEMPTY);
    EXPECT_EQ(errno_val, 39);
}

// Builds a small game directory with mixed-case names on disk, so that each test can spell a path
// differently from the disk. Saves holds four files and one subdirectory, and several tests count
// on exactly these five entries.
class ClibFileTest : public GameDirTest {
protected:
    void SetUp() override {
        GameDirTest::SetUp();
        file("SETUP.INI", "[SYSTEM]\nLANGUAGE=E\n");
        file("Saves/Save.001", "one");
        file("Saves/save.002", "two");
        file("Saves/SAVE.DAT", "dat");
        file("Saves/Game");
        dir("Saves/SubDir");
        dir("Empty");
        // The tree is complete before the file system layer starts, so the tests can look these
        // names up at once. A test that adds files behind its back has to trigger a new read
        // itself.
        ASSERT_EQ(vfs_init(1), 0);
        // The three standard-stream cells, as the start-up makes them.
        std_block_ = static_cast<FILE**>(x86_malloc(24));
        // Each cell holds one host FILE pointer, and 24 bytes make room for three of 8 bytes. The
        // game sees the address of a cell, not the FILE pointer in it.
        std_block_[0] = stdin;
        std_block_[1] = stdout;
        std_block_[2] = stderr;
        Game_stdin = Game_ToGame(&std_block_[0]);
        Game_stdout = Game_ToGame(&std_block_[1]);
        Game_stderr = Game_ToGame(&std_block_[2]);
    }
    void TearDown() override {
        // The game-side addresses are cleared before the block goes, so none of them is left
        // pointing into freed memory.
        Game_stdin = Game_stdout = Game_stderr = 0;
        x86_free(std_block_);
        GameDirTest::TearDown();
    }

    // Hides the C library's fopen inside the fixture. The two GStr temporaries live until
    // Game_fopen has returned, and the result is a cell address, or 0 on failure.
    uint32_t fopen(const char* path, const char* mode) { return Game_fopen(GStr(path), GStr(mode)); }

    // All DOS names of a find run.
    std::vector<std::string> find_all(const char* pattern, uint32_t mask) {
        std::vector<std::string> names;
        // The record starts zeroed, so it carries no markers and findfirst cannot take leftover
        // bytes for an open listing.
        auto* fd = static_cast<_Game_FINDDATA_*>(x86_calloc(1, sizeof(_Game_FINDDATA_)));
        uint32_t a = Game_ToGame(fd);
        // Both calls write into the same record, so each name is copied into the vector before the
        // next call overwrites it. Any result other than 0 ends the run, which makes a pattern
        // without a match give an empty vector.
        for (int r = Game_dos_findfirst(GStr(pattern), mask, a); r == 0; r = Game_dos_findnext(a))
            names.push_back(fd->name);
        Game_dos_findclose(a);
        x86_free(fd);
        return names;
    }

    FILE** std_block_ = nullptr;
};

// A file the game creates is named as the game spells it (the name the
// player is told: ERROR.LOG, SAVES\SAVE.002) and is data: mode 0644, never
// executable, whatever the process's mask lets through.
TEST_F(ClibFileTest, NewFilesAreNamedAsSpelledWithMode0644AndListedAtOnce) {
    // With a mask of 0 the host removes no permission bits, so a file created with a wider mode
    // would show it. The mask belongs to the whole process and is put back before the first ASSERT
    // can leave the test.
    const mode_t mask = umask(0);
    uint32_t f = fopen("C:\\SAVES\\NEW.DAT", "wb");
    const uint32_t log = fopen("ERROR.LOG", "at");
    const uint32_t mixed = fopen("saves/Mixed.Txt", "w");
    umask(mask);
    ASSERT_NE(f, 0u);
    ASSERT_NE(log, 0u);
    ASSERT_NE(mixed, 0u);
    EXPECT_EQ(errno_val, 0);
    // The existing directory keeps its disk spelling, Saves, although the game wrote SAVES or
    // saves. Only the new last component takes the game's spelling.
    for (const char* name : {"Saves/NEW.DAT", "ERROR.LOG", "Saves/Mixed.Txt"}) {
        SCOPED_TRACE(name);
        struct stat st {};
        ASSERT_EQ(stat((root_ / name).c_str(), &st), 0);
        // The mask 07777 drops the file type but keeps the set-id and sticky bits, so those must
        // be clear too.
        EXPECT_EQ(st.st_mode & 07777, 0644u);
    }
    EXPECT_FALSE(fs::exists(root_ / "Saves/new.dat"));
    EXPECT_FALSE(fs::exists(root_ / "error.log"));
    // The three streams are still open here, so the new name has to enter the listing when the
    // file is opened, not when it is closed.
    auto names = find_all("C:\\SAVES\\*.DAT", 0);
    // Compared as sets, because the order of a listing is not what this test checks.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), (std::set<std::string>{"NEW.DAT", "SAVE.DAT"}));
    for (uint32_t stream : {f, log, mixed}) EXPECT_EQ(Game_fclose(stream), 0);
    // Found by the next lookup without a re-read, in any case.
    char host[VFS_PATH_BUFFER];
    EXPECT_EQ(vfs_get_real_name("saves\\new.dat", host, nullptr), VFS_FOUND);
    EXPECT_STREQ(host, "./Saves/NEW.DAT");
}

TEST_F(ClibFileTest, OpenInAMissingDirectoryFailsWithTheMappedError) {
    EXPECT_EQ(fopen("C:\\NODIR\\NEW.DAT", "wb"), 0u);
    EXPECT_EQ(errno_val, 1);  // ENOENT in the game's numbering
    // A missing directory is told apart from a missing file in an existing directory, although
    // fopen reports game error 1 for both.
    EXPECT_EQ(vfs_get_real_name("C:\\NODIR\\NEW.DAT", nullptr, nullptr), VFS_NO_DIR);
    EXPECT_EQ(fopen("C:\\MISSING.TXT", "rb"), 0u);
    EXPECT_EQ(errno_val, 1);
}

TEST_F(ClibFileTest, TwoOpensGiveTwoCellsAndCloseAllKeepsTheStandardStreams) {
    uint32_t a = fopen("setup.ini", "rt");
    uint32_t b = fopen("SETUP.INI", "rb");
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    EXPECT_NE(a, b);
    EXPECT_EQ(Game_fcloseall(), 0);
    // The old cell address must stay refused after Game_fcloseall, so a late close by the game
    // gets an error and not a second fclose on the same stream.
    EXPECT_EQ(Game_fclose(a), -1);  // already closed
    EXPECT_EQ(errno_val, GAME_EBADF);
    EXPECT_NE(Game_FileStream(Game_stdout), nullptr);
    // Writing an empty string still returns 1, which shows that standard output survived as a
    // usable stream and not just as a non-null pointer.
    EXPECT_EQ(Game_fputs(GStr(""), Game_stdout), 1);
}

// Only cells that the services handed out are accepted.
TEST_F(ClibFileTest, CallsOnCellsNotHandedOutFailCleanly) {
    // The buffer is real game memory and as large as a cell, so only the check of its address can
    // tell it from a handed-out one.
    GBuf fake(8);
    EXPECT_EQ(Game_fclose(fake), -1);
    EXPECT_EQ(errno_val, GAME_EBADF);
    EXPECT_EQ(Game_fclose(0), -1);
    EXPECT_EQ(Game_fclose(Game_stdout), -1);  // the standard streams are not closed
    EXPECT_NE(Game_FileStream(Game_stdout), nullptr);
    EXPECT_EQ(Game_fputs(GStr("x"), fake), -1);
    GBuf line(16);
    EXPECT_EQ(Game_fgets(line, 16, fake), 0u);
    EXPECT_EQ(Game_fgets(line, 16, 0x12345678), 0u);
}

TEST_F(ClibFileTest, PutsAndGets) {
    uint32_t f = fopen("C:\\NOTES.TXT", "wt");
    ASSERT_NE(f, 0u);
    // Success is reported as 1, not as the number of characters written.
    EXPECT_EQ(Game_fputs(GStr("first line\nsecond\n"), f), 1);
    EXPECT_EQ(Game_fclose(f), 0);
    // Read back only after the close, since buffered text may not have reached the disk before it.
    // The text mode adds no carriage returns.
    EXPECT_EQ(slurp(root_ / "NOTES.TXT"), "first line\nsecond\n");

    f = fopen("notes.txt", "rt");
    ASSERT_NE(f, 0u);
    GBuf line(64);
    EXPECT_EQ(Game_fgets(line, 64, f), uint32_t(line));
    EXPECT_STREQ(line.get(), "first line\n");
    // A size of 4 leaves room for three characters and the terminator, so "sec" is returned and
    // "ond\n" stays for the next call. That call uses up the file, and the one after it returns 0.
    EXPECT_EQ(Game_fgets(line, 4, f), uint32_t(line));  // size limits the read
    EXPECT_STREQ(line.get(), "sec");
    EXPECT_EQ(Game_fgets(line, 64, f), uint32_t(line));
    EXPECT_EQ(Game_fgets(line, 64, f), 0u);  // end of file
    // A size of 0 has no room even for a terminator, so the call returns 0.
    EXPECT_EQ(Game_fgets(line, 0, f), 0u);
    EXPECT_EQ(Game_fclose(f), 0);
}

TEST_F(ClibFileTest, PathsLeavingTheGameDirectoryOrTooLongAreRefused) {
    // The path is relative to the game directory, so this file lands beside it, in outer_. It
    // gives the calls below something real that they must not reach.
    file("../outside.txt", "secret");
    // The leading ".." is dropped at the root, so this looks for OUTSIDE.TXT inside the game
    // directory, where there is none.
    EXPECT_EQ(fopen("..\\outside.txt", "rb"), 0u);
    // ".." at the root stays there: the file is made inside the game directory.
    const uint32_t inside = fopen("..\\..\\x", "wb");
    EXPECT_NE(inside, 0u);
    if (inside) Game_fclose(inside);
    EXPECT_TRUE(fs::exists(root_ / "x"));
    EXPECT_EQ(fopen("C:..\\OUTSIDE.TXT", "rb"), 0u);
    EXPECT_EQ(fopen("NEWDIR\\..\\..\\OUTSIDE.TXT", "rb"), 0u);
    EXPECT_EQ(errno_val, GAME_ENOENT);
    EXPECT_EQ(fopen("/etc/passwd", "rb"), 0u);  // only C:\ETC\PASSWD of the game directory
    EXPECT_FALSE(fs::exists(outer_ / "x"));
    std::string longpath(2000, 'A');
    EXPECT_EQ(fopen(longpath.c_str(), "wb"), 0u);
    EXPECT_EQ(errno_val, GAME_ENAMETOOLONG);
    EXPECT_EQ(Game_opendir(GStr(longpath + "\\*.*")), 0u);
    EXPECT_EQ(Game_unlink(GStr(longpath)), -1);
    // The refused rename must leave its source in place, because the rename two lines below needs
    // SETUP.INI again.
    EXPECT_EQ(Game_rename(GStr("SETUP.INI"), GStr(longpath)), -1);
    EXPECT_EQ(Game_unlink(GStr("..\\outside.txt")), -1);
    // This one succeeds, because the target is clamped to the root and becomes stolen.ini inside
    // the game directory. The checks after it look on both sides of the border.
    EXPECT_EQ(Game_rename(GStr("SETUP.INI"), GStr("..\\stolen.ini")), 0);
    EXPECT_TRUE(fs::exists(outer_ / "outside.txt"));
    EXPECT_TRUE(fs::exists(root_ / "stolen.ini"));
    EXPECT_FALSE(fs::exists(outer_ / "stolen.ini"));
}

TEST_F(ClibFileTest, GetCwd) {
    GBuf buf(64);
    EXPECT_EQ(Game_getcwd(buf, 64), uint32_t(buf));
    EXPECT_STREQ(buf.get(), "C:\\");
    ASSERT_NE(vfs_set_current_dir("C:\\SAVES\\SUBDIR"), nullptr);
    EXPECT_EQ(Game_getcwd(buf, 64), uint32_t(buf));
    // The path comes back in upper case with a drive letter, although the directory is
    // Saves/SubDir on disk.
    EXPECT_STREQ(buf.get(), "C:\\SAVES\\SUBDIR");
    EXPECT_EQ(Game_getcwd(buf, 15), 0u);  // one byte too small
    EXPECT_EQ(errno_val, GAME_ERANGE);
    // The path has 15 characters, so 16 bytes with the terminator are the smallest size that
    // works.
    EXPECT_EQ(Game_getcwd(buf, 16), uint32_t(buf));
    // A negative size is an invalid argument, a different error from a buffer that is merely too
    // small.
    EXPECT_EQ(Game_getcwd(buf, -1), 0u);
    EXPECT_EQ(errno_val, GAME_EINVAL);
    // Without a buffer the service allocates one in game memory. It belongs to the caller, who
    // releases it with x86_free.
    uint32_t fresh = Game_getcwd(0, 0);
    ASSERT_NE(fresh, 0u);
    EXPECT_STREQ(Game_ToHostAs<char>(fresh), "C:\\SAVES\\SUBDIR");
    x86_free(Game_ToHost(fresh));
}

TEST_F(ClibFileTest, FindFirstMasks) {
    auto files = find_all("C:\\SAVES\\*.*", 0);
    EXPECT_EQ(std::set<std::string>(files.begin(), files.end()),
              (std::set<std::string>{"SAVE.001", "SAVE.002", "SAVE.DAT", "GAME"}));
    auto all = find_all("C:\\SAVES\\*.*", GAME_A_SUBDIR);
    // The directory bit adds directories to the files instead of selecting them alone: four files
    // and SUBDIR make five, with no "." or ".." among them.
    EXPECT_EQ(all.size(), 5u);

    auto* fd = static_cast<_Game_FINDDATA_*>(x86_calloc(1, sizeof(_Game_FINDDATA_)));
    uint32_t a = Game_ToGame(fd);
    ASSERT_EQ(Game_dos_findfirst(GStr("SAVES\\SUB*"), GAME_A_SUBDIR, a), 0);
    EXPECT_EQ(fd->attr, GAME_A_SUBDIR);
    EXPECT_STREQ(fd->name, "SUBDIR");
    EXPECT_EQ(fd->mask, GAME_A_SUBDIR);
    // The two markers show that the listing field of this record is in use. Later calls on the
    // record depend on them, so they are set together with the listing.
    EXPECT_EQ(fd->marker, GAME_FIND_MARKER);
    EXPECT_EQ(fd->marker2, GAME_FIND_MARKER2);
    EXPECT_NE(fd->listing, 0u);
    // The end, then the end again.
    EXPECT_EQ(Game_dos_findnext(a), -1);
    EXPECT_EQ(errno_val, GAME_ENOENT);
    EXPECT_EQ(fd->listing, 0u);
    EXPECT_EQ(fd->marker, 0u);
    EXPECT_EQ(Game_dos_findnext(a), -1);

    EXPECT_EQ(Game_dos_findfirst(GStr("SAVES\\SUB*"), 0, a), -1);  // directories need 0x10
    // With the volume label bit set the search finds nothing, even though the same pattern matches
    // files and the directory bit is set too.
    EXPECT_EQ(Game_dos_findfirst(GStr("SAVES\\*.*"), GAME_A_VOLID | GAME_A_SUBDIR, a), -1);
    EXPECT_EQ(errno_val, GAME_ENOENT);
    EXPECT_EQ(Game_dos_findfirst(GStr("NODIR\\*.*"), 0, a), -1);
    EXPECT_EQ(Game_dos_findfirst(GStr("SAVES\\*.XYZ"), 0, a), -1);
    x86_free(fd);
}

// "C:\*.*" and "\*.*" list the root, not the current directory.
TEST_F(ClibFileTest, RootPatternsFromASubdirectory) {
    // SAVES holds no SETUP file, so the first two patterns can only succeed by starting at the
    // root.
    ASSERT_NE(vfs_set_current_dir("SAVES"), nullptr);
    EXPECT_EQ(find_all("C:\\SETUP.*", 0), std::vector<std::string>{"SETUP.INI"});
    EXPECT_EQ(find_all("\\SETUP.*", 0), std::vector<std::string>{"SETUP.INI"});
    EXPECT_EQ(find_all("SAVE.0?1", 0), std::vector<std::string>{"SAVE.001"});
    // A drive letter without a backslash after it stays relative to the current directory, unlike
    // "C:\".
    EXPECT_EQ(find_all("C:SAVE.0?1", 0), std::vector<std::string>{"SAVE.001"});
}

TEST_F(ClibFileTest, FoundRecordCarriesTimeDateAndSize) {
    struct tm tmv = {};
    tmv.tm_year = 2021 - 1900;
    // Months count from 0 here, so 6 is July, while the DOS date counts from 1 and must show 7.
    tmv.tm_mon = 6;
    tmv.tm_mday = 9;
    tmv.tm_hour = 13;
    tmv.tm_min = 45;
    // An odd second is used on purpose of the format: DOS keeps seconds in steps of two, so 31 is
    // stored as 15 and reads back as 30.
    tmv.tm_sec = 31;
    // With -1 mktime works out daylight saving itself, so 13:45 local time holds in whatever zone
    // the test runs.
    tmv.tm_isdst = -1;
    time_t t = mktime(&tmv);
    struct timeval tv[2] = {{t, 0}, {t, 0}};
    ASSERT_EQ(utimes((root_ / "Saves/Save.001").c_str(), tv), 0);
    auto* fd = static_cast<_Game_FINDDATA_*>(x86_calloc(1, sizeof(_Game_FINDDATA_)));
    uint32_t a = Game_ToGame(fd);
    ASSERT_EQ(Game_dos_findfirst(GStr("saves\\save.0?1"), 0, a), 0);
    // The record is read as bytes to pin the layout the game relies on: attribute at 21, time at
    // 22, date at 24, size at 26 and name at 30.
    const uint8_t* raw = reinterpret_cast<const uint8_t*>(fd);
    EXPECT_EQ(raw[21], 0);
    EXPECT_EQ(Game_ReadU32(raw + 26), 3u);
    EXPECT_STREQ(reinterpret_cast<const char*>(raw + 30), "SAVE.001");
    // The time packs hour, minute and half seconds as 13 * 2048 + 45 * 32 + 15 = 28079. The date
    // packs years since 1980, month and day as 41 * 512 + 7 * 32 + 9 = 21225.
    uint16_t time = Game_ReadU16(raw + 22), date = Game_ReadU16(raw + 24);
    EXPECT_EQ(time >> 11, 13);
    EXPECT_EQ((time >> 5) & 63, 45);
    EXPECT_EQ((time & 31) * 2, 30);
    EXPECT_EQ(date & 31, 9);
    EXPECT_EQ((date >> 5) & 15, 7);
    EXPECT_EQ((date >> 9) + 1980, 2021);
    Game_dos_findclose(a);
    x86_free(fd);
}

TEST_F(ClibFileTest, PatternMatching) {
    // A "?" takes exactly one character and never a dot, while "*" takes any run, even an empty
    // one, as "**.DAT" shows. The whole name must be used up: "*A*B" fails on XAYABC because of
    // the last C.
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"SAVE.???", "SAVE.001", true},  {"SAVE.???", "SAVE.01", false}, {"SAVE.???", "SAVE.0001", false},
        {"?", "A", true},                {"?", ".", false},             {"A?B", "A.B", false},
        {"*", "ANY.TXT", true},          {"*.*", "README", false},      {"**.DAT", "X.DAT", true},
        {"*A*B", "XAYAB", true},         {"*A*B", "XAYABC", false},     {"S*.0?1", "SAVE.001", true},
        {"SAVE", "SAVE.001", false},     {"", "", true},                {"*X", "", false},
    };
    for (const auto& c : cases) EXPECT_EQ(Game_MatchPattern(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
    // Through a listing, "*.*" also lists names without a dot.
    auto names = find_all("SAVES\\*.*", 0);
    EXPECT_NE(std::find(names.begin(), names.end(), "GAME"), names.end());
    auto three = find_all("SAVES\\SAVE.???", 0);
    EXPECT_EQ(std::set<std::string>(three.begin(), three.end()),
              (std::set<std::string>{"SAVE.001", "SAVE.002", "SAVE.DAT"}));
}

TEST_F(ClibFileTest, PlainListingAndDirentLayout) {
    EXPECT_EQ(Game_opendir(GStr("C:\\EMPTY")), 0u);  // an empty directory cannot be listed
    EXPECT_EQ(errno_val, GAME_ENOENT);
    EXPECT_EQ(Game_opendir(GStr("SETUP.INI")), 0u);
    EXPECT_EQ(Game_opendir(0), 0u);

    uint32_t d = Game_opendir(GStr("c:\\saves"));
    ASSERT_NE(d, 0u);
    // The pointer looks straight into the listing's game memory, so the checks in the loop see
    // each change that Game_readdir makes.
    const uint8_t* raw = Game_ToHostAs<uint8_t>(d);
    EXPECT_EQ(raw[8], 1);   // first read pending
    EXPECT_EQ(raw[9], 0);   // no pattern
    EXPECT_EQ(raw[45], 1);
    // The path is kept as the caller spelled it. The pattern of the second listing below is stored
    // in upper case instead.
    EXPECT_STREQ(Game_ToHostAs<char>(Game_ReadU32(raw + 46)), "c:\\saves");
    std::set<std::string> names;
    // Each read refills the listing itself and returns its address, so the name has to be copied
    // out before the next read. A return of 0 is the end.
    while (uint32_t r = Game_readdir(d)) {
        EXPECT_EQ(r, d);
        EXPECT_EQ(raw[45], 0);
        std::string n(reinterpret_cast<const char*>(raw + 30));
        names.insert(n);
        EXPECT_EQ(raw[21], n == "SUBDIR" ? 0x10 : 0) << n;
        // Offset 50 holds the entry just returned, and offset 0 the one to be returned next, which
        // is why it is 0 after the loop.
        auto* last = Game_ToHostAs<_file_entry_>(Game_ReadU32(raw + 50));
        EXPECT_EQ(n, last->dos_name);
    }
    EXPECT_EQ(names, (std::set<std::string>{"SAVE.001", "SAVE.002", "SAVE.DAT", "GAME", "SUBDIR"}));
    EXPECT_EQ(Game_ReadU32(raw + 0), 0u);
    EXPECT_EQ(Game_readdir(d), 0u);
    EXPECT_EQ(Game_closedir(d), 0);

    uint32_t p = Game_opendir(GStr("saves/s*.0?1"));
    ASSERT_NE(p, 0u);
    raw = Game_ToHostAs<uint8_t>(p);
    EXPECT_EQ(raw[9], 1);
    EXPECT_STREQ(Game_ToHostAs<char>(Game_ReadU32(raw + 4)), "S*.0?1");
    ASSERT_EQ(Game_readdir(p), p);
    EXPECT_STREQ(reinterpret_cast<const char*>(raw + 30), "SAVE.001");
    EXPECT_EQ(Game_readdir(p), 0u);
    EXPECT_EQ(Game_closedir(p), 0);
    // Closing address 0 counts as success, unlike closing an unknown address, which returns -1.
    EXPECT_EQ(Game_closedir(0), 0);
}

// Listings and find records that the services did not hand out are refused.
TEST_F(ClibFileTest, ListingsNotHandedOutAreNeverFreed) {
    // 54 bytes cover a whole listing, whose last field is the 4-byte address at offset 50. The
    // buffer therefore has the right size and fails only because it was never handed out.
    GBuf fake(54);
    EXPECT_EQ(Game_readdir(fake), 0u);
    EXPECT_EQ(Game_closedir(fake), -1);
    EXPECT_EQ(errno_val, GAME_EBADF);

    // A live listing's address in a find record without the markers: stale
    // bytes, never freed by findfirst.
    uint32_t live = Game_opendir(GStr("SAVES\\*.*"));
    ASSERT_NE(live, 0u);
    auto* fd = static_cast<_Game_FINDDATA_*>(x86_calloc(1, sizeof(_Game_FINDDATA_)));
    uint32_t a = Game_ToGame(fd);
    fd->listing = live;
    ASSERT_EQ(Game_dos_findfirst(GStr("SETUP.*"), 0, a), 0);
    // Game_dos_findfirst has put a listing of its own into the field, and the read below shows
    // that the old one was left alone.
    EXPECT_NE(fd->listing, live);
    EXPECT_EQ(Game_readdir(live), live);  // still open
    Game_dos_findclose(a);

    // With the markers but an address nobody handed out: not freed either.
    fd->listing = fake;
    fd->marker = GAME_FIND_MARKER;
    fd->marker2 = GAME_FIND_MARKER2;
    // The markers alone are not enough: the listing address is checked as well, so the call fails.
    // Game_dos_findclose still returns 0 and clears the field, leaving the record ready for reuse.
    EXPECT_EQ(Game_dos_findnext(a), -1);
    EXPECT_EQ(Game_dos_findclose(a), 0);
    EXPECT_EQ(fd->listing, 0u);
    fd->listing = fake;
    fd->marker = GAME_FIND_MARKER;
    fd->marker2 = GAME_FIND_MARKER2;
    ASSERT_EQ(Game_dos_findfirst(GStr("SETUP.*"), 0, a), 0);
    Game_dos_findclose(a);
    EXPECT_EQ(Game_dos_findfirst(GStr("SETUP.*"), 0, 0), -1);
    EXPECT_EQ(Game_closedir(live), 0);
    x86_free(fd);
}

// Re-reading a directory (a second listing, a delete) while a listing is
// open must leave the open listing's entries alive: no use after free (the
// ASan build checks it), no entry twice, vanished entries skipped.
TEST_F(ClibFileTest, RelistingWhileAListingIsOpen) {
    for (int i = 0; i < 6; ++i) file("List/F" + std::to_string(i) + ".DAT");
    // The six files were made after vfs_init, so the tree is read again before LIST can be opened.
    vfs_visit_dir(&Game_CDir);
    uint32_t a = Game_opendir(GStr("LIST\\*.DAT"));
    ASSERT_NE(a, 0u);
    const uint8_t* raw = Game_ToHostAs<uint8_t>(a);
    ASSERT_EQ(Game_readdir(a), a);
    std::vector<std::string> seen{reinterpret_cast<const char*>(raw + 30)};

    // The listing's next entry vanishes from disk; another file appears.
    auto* next = Game_ToHostAs<_file_entry_>(Game_ReadU32(raw + 0));
    ASSERT_NE(next, nullptr);
    std::string vanished = next->dos_name;
    // Removed through the host, so the game's cache still holds the entry until the directory is
    // read again. The path needs the disk spelling, not the DOS one.
    fs::remove(root_ / "List" / next->disk_name);
    file("List/NEW.DAT");

    uint32_t b = Game_opendir(GStr("LIST\\*.*"));  // re-reads the directory
    ASSERT_NE(b, 0u);
    int in_b = 0;
    while (Game_readdir(b)) ++in_b;
    EXPECT_EQ(in_b, 6);  // five old files and the new one
    EXPECT_EQ(Game_closedir(b), 0);

    // The vanished entry is skipped; then the game deletes a's next entry.
    ASSERT_EQ(Game_readdir(a), a);
    seen.push_back(reinterpret_cast<const char*>(raw + 30));
    auto* next2 = Game_ToHostAs<_file_entry_>(Game_ReadU32(raw + 0));
    ASSERT_NE(next2, nullptr);
    std::string deleted = next2->dos_name;
    // This time the file is deleted through the game's service, so the cache must drop it at once,
    // although listing a still points at its entry.
    EXPECT_EQ(Game_unlink(GStr("LIST\\" + deleted)), 0);
    EXPECT_EQ(vfs_get_real_name(("LIST\\" + deleted).c_str(), nullptr, nullptr), VFS_NOT_FOUND);

    while (Game_readdir(a)) seen.push_back(reinterpret_cast<const char*>(raw + 30));
    std::set<std::string> unique(seen.begin(), seen.end());
    // A set drops repeated names, so equal sizes mean that no entry was returned twice.
    EXPECT_EQ(unique.size(), seen.size());
    EXPECT_EQ(unique.count(vanished), 0u);
    EXPECT_EQ(unique.count(deleted), 0u);
    EXPECT_EQ(seen.size(), 5u);  // six files, one vanished, one deleted, one new
    EXPECT_EQ(unique.count("NEW.DAT"), 1u);
    EXPECT_EQ(Game_closedir(a), 0);

    // Once released, the hidden entries are gone for good.
    char host[VFS_PATH_BUFFER];
    EXPECT_EQ(vfs_get_real_name(("LIST\\" + vanished).c_str(), host, nullptr), VFS_NOT_FOUND);
}

TEST_F(ClibFileTest, RenameAndUnlink) {
    // Onto an existing file: replaced; the cache then holds the target only.
    EXPECT_EQ(Game_rename(GStr("SAVES\\SAVE.001"), GStr("saves\\save.002")), 0);
    // The target holds the source's text under the target's own name.
    EXPECT_EQ(slurp(root_ / "Saves/save.002"), "one");
    EXPECT_FALSE(fs::exists(root_ / "Saves/Save.001"));
    auto names = find_all("SAVES\\SAVE.00?", 0);
    EXPECT_EQ(names, std::vector<std::string>{"SAVE.002"});

    // To a new name: named as spelled (a save's SAVE.TMP becoming SAVE.003).
    EXPECT_EQ(Game_rename(GStr("SETUP.INI"), GStr("C:\\SAVES\\SETUP.BAK")), 0);
    EXPECT_TRUE(fs::exists(root_ / "Saves/SETUP.BAK"));
    EXPECT_EQ(vfs_get_real_name("SAVES\\SETUP.BAK", nullptr, nullptr), VFS_FOUND);
    EXPECT_EQ(vfs_get_real_name("SETUP.INI", nullptr, nullptr), VFS_NOT_FOUND);

    // A directory keeps its flag.
    EXPECT_EQ(Game_rename(GStr("SAVES\\SUBDIR"), GStr("SAVES\\OTHER")), 0);
    // The lookup hands back the cached entry through its last argument, which shows whether the
    // new entry is still marked as a directory.
    _file_entry_* e = nullptr;
    EXPECT_EQ(vfs_get_real_name("SAVES\\OTHER", nullptr, &e), VFS_FOUND);
    EXPECT_EQ(e->is_dir, 1u);

    // A change of case only keeps the one entry.
    EXPECT_EQ(Game_rename(GStr("SAVES\\GAME"), GStr("saves\\game")), 0);
    EXPECT_EQ(vfs_get_real_name("SAVES\\GAME", nullptr, nullptr), VFS_FOUND);

    EXPECT_EQ(Game_rename(GStr("NOFILE.TXT"), GStr("X.TXT")), -1);
    // A missing source gives the access error here, while Game_unlink on a missing file, at the
    // end of this test, gives ENOENT.
    EXPECT_EQ(errno_val, GAME_EACCES);
    EXPECT_EQ(Game_rename(GStr("C:\\"), GStr("X")), -1);

    EXPECT_EQ(Game_unlink(GStr("saves\\save.dat")), 0);
    EXPECT_FALSE(fs::exists(root_ / "Saves/SAVE.DAT"));
    EXPECT_EQ(vfs_get_real_name("SAVES\\SAVE.DAT", nullptr, nullptr), VFS_NOT_FOUND);
    EXPECT_EQ(Game_unlink(GStr("saves\\save.dat")), -1);
    EXPECT_EQ(errno_val, GAME_ENOENT);
}

TEST(ClibTime, CtimeAndFtime) {
    const char* old_tz = getenv("TZ");
    // The value is copied, because the pointer from getenv may not outlive the setenv below.
    std::string saved = old_tz ? old_tz : "";
    setenv("TZ", "UTC", 1);
    tzset();
    int32_t t = 1583411696;  // Thu Mar  5 12:34:56 2020 UTC
    GBuf buf(64);
    EXPECT_EQ(Game_ctime2(Game_ToGame(&t), buf, 64), uint32_t(buf));
    // The day is padded with a zero, "05", where the host's ctime would write a space and a 5. The
    // text takes 26 bytes with its newline and terminator, so the size of 10 below cannot hold it.
    EXPECT_STREQ(buf.get(), "Thu Mar 05 12:34:56 2020\n");
    EXPECT_EQ(Game_ctime2(Game_ToGame(&t), buf, 10), uint32_t(buf));  // does not fit: empty
    EXPECT_STREQ(buf.get(), "");
    uint32_t s = Game_ctime(Game_ToGame(&t));
    ASSERT_NE(s, 0u);
    EXPECT_STREQ(Game_ToHostAs<char>(s), "Thu Mar 05 12:34:56 2020\n");
    // An unset TZ is restored by removing it, since an empty value is not the same as none. The
    // tzset afterwards makes the C library take up the change.
    if (old_tz) setenv("TZ", saved.c_str(), 1);
    else unsetenv("TZ");
    tzset();

    _Game_TIMEB_ tb;
    // Filled with ones first, so the zeros expected in timezone and dstflag can only have been
    // written by the call. Both stay 0 although TZ is back to the host's setting.
    std::memset(&tb, 0xFF, sizeof tb);
    EXPECT_EQ(Game_ftime(Game_ToGame(&tb)), 0);
    EXPECT_NEAR(double(tb.time), double(time(nullptr)), 2.0);
    EXPECT_LT(tb.millitm, 1000);
    EXPECT_EQ(tb.timezone, 0);
    EXPECT_EQ(tb.dstflag, 0);
}

TEST(ClibPaths, SplitPath) {
    // Only backslashes separate directories, so in the second case "/game/saves/save" counts as
    // the name and is cut to 8 characters, "/game/sa". A dot inside a directory, as in A.B, starts
    // no extension, and a drive keeps at most two characters.
    struct Case {
        const char* path;
        const char *drive, *dir, *name, *ext;
    } cases[] = {
        {"C:\\GAME\\SAVES\\SAVE.001", "C:", "\\GAME\\SAVES\\", "SAVE", ".001"},
        {"C:/game/saves/save.001", "C:", "", "/game/sa", ".001"},
        {"NAME", "", "", "NAME", ""},
        {"DIR\\LONGERNAME.TEXT", "", "DIR\\", "LONGERNA", ".TEX"},
        {"A.B\\FILE", "", "A.B\\", "FILE", ""},
        {"", "", "", "", ""},
        {"XY:\\F.E", "XY", "\\", "F", ".E"},
    };
    // The sizes are the longest parts plus a terminator: two characters of drive, eight of name,
    // and a dot with three of extension.
    GBuf drive(3), dir(130), name(9), ext(5);
    for (const auto& c : cases) {
        std::memset(drive.get(), '#', 3);
        Game_splitpath(GStr(c.path), drive, dir, name, ext);
        EXPECT_STREQ(drive.get(), c.drive) << c.path;
        EXPECT_STREQ(dir.get(), c.dir) << c.path;
        EXPECT_STREQ(name.get(), c.name) << c.path;
        EXPECT_STREQ(ext.get(), c.ext) << c.path;
    }
    // A null path gives empty strings, and the parts whose address is 0 are skipped.
    Game_splitpath(0, drive, 0, name, 0);
    EXPECT_STREQ(drive.get(), "");
    EXPECT_STREQ(name.get(), "");
}

TEST(ClibStrings, AnsweredByTheHost) {
    GStr s("Hello, world");
    GBuf buf(32);
    EXPECT_EQ(Game_strlen(s), 12u);
    EXPECT_EQ(Game_strchr(s, ','), uint32_t(s) + 5);
    EXPECT_EQ(Game_strchr(s, 'Z'), 0u);
    EXPECT_EQ(Game_strcpy(buf, s), uint32_t(buf));
    EXPECT_STREQ(buf.get(), "Hello, world");
    EXPECT_EQ(Game_strcspn(s, GStr(" ,")), 5u);
    // "Hell" consists of the letters H, e and l, so the span is 4 and ends at the "o".
    EXPECT_EQ(Game_strspn(s, GStr("Hel")), 4u);
    EXPECT_EQ(Game_strncmp(s, GStr("Help"), 3), 0);
    EXPECT_EQ(Game_strncasecmp(s, GStr("hELLO"), 5), 0);
    Game_memset(buf, 'x', 4);
    EXPECT_EQ(std::string(buf.get(), 4), "xxxx");
    // Source and target overlap by four bytes. The buffer starts with "xxxxo", and moving these
    // five bytes up by one must give "xxxxxo" without reading bytes already overwritten.
    Game_memmove(uint32_t(buf) + 1, buf, 5);
    EXPECT_EQ(std::string(buf.get(), 6), "xxxxxo");
    // A source shorter than the count is padded with zero bytes, so the comparison takes an
    // explicit length of 4 to see them.
    Game_strncpy(buf, GStr("ab"), 4);
    EXPECT_EQ(std::string(buf.get(), 4), std::string("ab\0\0", 4));
    Game_memcpy(buf, s, 5);
    EXPECT_EQ(std::string(buf.get(), 5), "Hello");
}

}  // namespace
