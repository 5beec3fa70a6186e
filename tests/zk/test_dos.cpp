// DOS file library over a temporary game directory: handles and their limit,
// open modes, whole-block reads and writes, seeks, lengths, existence tests,
// directory changes, and the exact error entries of the failures.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "error_capture.h"
#include "platform/clib_file.h"
#include "platform/gamemem.h"
#include "platform/vfs.h"
#include "zk/dos.h"
#include "zk/error.h"

namespace {

using Lines = std::vector<std::string>;

// Builds the whole text of one error entry, newline included, so a test compares complete lines,
// not fragments. With " " as file and 7 as value, the middle reads "FILENAME:   - DATA: 7". The
// last number is the host's errno, or 0 where no system call failed.
std::string dos_line(const std::string& message, const std::string& file, long value, int os_error) {
    return "ZKDOS Library:  " + message + " - FILENAME: " + file + " - DATA: " + std::to_string(value) +
           " - OSERROR: " + std::to_string(os_error) + "\n";
}

// A game text: a copy of s in game memory that lives until the fixture ends.
class DosFiles : public ::testing::Test {
protected:
    // The order matters: the files exist before vfs_init runs, and vfs_init runs while the
    // temporary directory is the current one. The old directory is restored afterwards, so the
    // process does not stand in a tree that TearDown deletes.
    void SetUp() override {
        ASSERT_TRUE(getcwd(old_cwd_, sizeof old_cwd_));
        // mkdtemp writes the chosen name over the X's, so this must be a writable array, not a
        // pointer to a literal.
        char tmpl[] = "/tmp/kx_dos_XXXXXX";
        ASSERT_TRUE(mkdtemp(tmpl));
        dir_ = tmpl;
        ASSERT_EQ(mkdir((dir_ + "/sub").c_str(), 0755), 0);
        write_file("DATA.BIN", std::string(100, 'd'));
        write_file("EMPTY.DAT", "");
        // Mixed case on disk lets later lookups of MIXED.TXT show that the case of a name does not
        // matter.
        write_file("sub/Mixed.Txt", "inside");
        ASSERT_EQ(chdir(dir_.c_str()), 0);
        ASSERT_EQ(vfs_init(0), 0);
        ASSERT_EQ(chdir(old_cwd_), 0);
        Game_InitErrnoTable();
        // Closes whatever is still open in the process-wide table, so a test can count on its
        // first open returning handle 0.
        DOS_Exit();
        ASSERT_EQ(DOS_Init(), 1);
        error_capture::install();
    }
    void TearDown() override {
        DOS_Exit();
        ERROR_Init(nullptr);
        // The cache's entries lie in the game memory, where the leak checker
        // does not look for the paths they hold: drop them here.
        vfs_set_current_dir("C:\\");
        while (Game_CDir.first_child) vfs_delete_entry(Game_ToHostAs<_file_entry_>(Game_CDir.first_child));
        // These are game addresses and must be turned back into host pointers before they are
        // freed. The vector needs no clearing, since googletest builds a new fixture for each
        // test.
        for (uint32_t a : texts_) x86_free(Game_ToHost(a));
        // The -f option makes rm succeed even when the directory is already gone, as after the
        // test that removes it itself.
        std::string cmd = "rm -rf '" + dir_ + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }

    // Writes through the host, past the DOS library and its cache. The name is relative to dir_
    // and uses host separators and exact case.
    void write_file(const std::string& name, const std::string& bytes) {
        std::ofstream f(dir_ + "/" + name, std::ios::binary);
        f << bytes;
    }
    // Asks the host file system directly, so the answer does not depend on what the cache holds.
    bool host_exists(const std::string& name) {
        struct stat st;
        return stat((dir_ + "/" + name).c_str(), &st) == 0;
    }
    // Copies s.size() + 1 bytes, taking the closing zero along. Because the length comes from s
    // and not from a scan for zero, a string of 100 zero bytes also serves as a read buffer.
    uint32_t text(const std::string& s) {
        char* p = static_cast<char*>(x86_malloc(s.size() + 1));
        std::memcpy(p, s.c_str(), s.size() + 1);
        texts_.push_back(Game_ToGame(p));
        return texts_.back();
    }
    int open(const std::string& path, uint32_t mode) { return DOS_Open(text(path), mode); }
    // A nonzero mode marks a table entry as in use, so this finds handles that a failed or
    // finished call did not give back.
    static int open_count() {
        int n = 0;
        for (const DosFileEntry& e : DOS_file_table) n += e.mode != 0;
        return n;
    }

    char old_cwd_[PATH_MAX];
    std::string dir_;
    std::vector<uint32_t> texts_;
};

// Opens fill the table from 0 upwards, and one more gets -1 with OSERROR 0, since the table
// refuses it and not the system. Closing 23 leaves exactly one free entry, which the next open
// must take.
TEST_F(DosFiles, FiftyHandlesThenNoFreeEntryAndAClosedHandleIsReused) {
    for (int i = 0; i < DOS_MAX_FILES; i++) ASSERT_EQ(open("C:\\DATA.BIN", DOS_MODE_READ), i);
    EXPECT_EQ(open("C:\\DATA.BIN", DOS_MODE_READ), -1);
    EXPECT_EQ(error_capture::take(), Lines{dos_line("DOS_Open: No free entry", "C:\\DATA.BIN", 0, 0)});
    EXPECT_EQ(DOS_Close(23), 1);
    // Another spelling of the same path, with a forward slash and lower case: it must find the
    // file, and the name slot must then hold this spelling.
    EXPECT_EQ(open("c:/data.bin", DOS_MODE_READ), 23);
    EXPECT_STREQ(DOS_file_names[23], "c:/data.bin");
    EXPECT_EQ(DOS_file_table[23].mode, DOS_MODE_READ | 1u);
}

// A new file is named as the game spells it, with mode 0644 (data, never
// executable) whatever the process's mask lets through.
TEST_F(DosFiles, WriteModeCreatesAFileNamedAsSpelledThatThenExists) {
    // With a common mask of 022, a file requested as 0666 would also end up as 0644. A mask of 0
    // shows the mode actually requested. It is put back before the first ASSERT, which could leave
    // the test early.
    const mode_t mask = umask(0);
    int h = open("C:\\SUB\\NEW.DAT", DOS_MODE_WRITE);
    umask(mask);
    ASSERT_GE(h, 0);
    EXPECT_TRUE(host_exists("sub/NEW.DAT"));
    struct stat st {};
    ASSERT_EQ(stat((dir_ + "/sub/NEW.DAT").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    const char bytes[] = "0123456789";
    EXPECT_EQ(DOS_Write(static_cast<int16_t>(h), Game_ToGame(bytes), 10), 10);
    EXPECT_EQ(DOS_Close(static_cast<int16_t>(h)), 1);
    // The cache knows the new file at once.
    _file_entry_* e = nullptr;
    EXPECT_EQ(vfs_get_real_name("C:\\SUB\\NEW.DAT", nullptr, &e), VFS_FOUND);
    EXPECT_EQ(DOS_exists(text("C:\\SUB\\NEW.DAT")), 1);
    EXPECT_EQ(DOS_GetFileLength(text("c:\\sub\\new.dat")), 10);
    EXPECT_TRUE(error_capture::take().empty());
}

TEST_F(DosFiles, ReadWriteAndAppendModesNeedAnExistingFile) {
    EXPECT_EQ(open("C:\\MISSING.DAT", DOS_MODE_READWRITE), -1);
    EXPECT_EQ(open("C:\\MISSING.DAT", DOS_MODE_APPEND), -1);
    EXPECT_EQ(open("C:\\MISSING.DAT", DOS_MODE_READ), -1);
    EXPECT_FALSE(host_exists("missing.dat"));
    // One equal entry for each of the three modes, since the mode is not part of the text.
    EXPECT_EQ(error_capture::take(), Lines(3, dos_line("DOS_Open: open() oserror", "C:\\MISSING.DAT", 0, ENOENT)));
    EXPECT_EQ(open_count(), 0);

    // Append adds at the end; read-write reads and writes in place.
    int h = open("C:\\DATA.BIN", DOS_MODE_APPEND);
    const char tail[] = "TAIL";
    // The length 4 leaves out the array's closing zero, so the file grows from 100 to 104 bytes,
    // and seeking to -4 from the end lands on the T.
    EXPECT_EQ(DOS_Write(static_cast<int16_t>(h), Game_ToGame(tail), 4), 4);
    DOS_Close(static_cast<int16_t>(h));
    EXPECT_EQ(DOS_GetFileLength(text("C:\\DATA.BIN")), 104);
    h = open("C:\\DATA.BIN", DOS_MODE_READWRITE);
    char buf[4];
    EXPECT_EQ(DOS_Seek(static_cast<int16_t>(h), DOS_SEEK_END, -4), 1);
    EXPECT_EQ(DOS_Read(static_cast<int16_t>(h), Game_ToGame(buf), 4), 4);
    EXPECT_EQ(std::string(buf, 4), "TAIL");
}

// From position 40 only 60 bytes remain, so a request for 100 returns -1. Those 60 are still
// consumed, leaving the position at 100, and OSERROR is 0 because the system's read did not fail.
// A caller that wants to retry must seek back first.
TEST_F(DosFiles, AShortReadFailsButTheFileHasMoved) {
    int16_t h = static_cast<int16_t>(open("C:\\DATA.BIN", DOS_MODE_READ));
    ASSERT_EQ(DOS_Seek(h, DOS_SEEK_START, 40), 1);
    uint32_t game_buf = text(std::string(100, 0));
    EXPECT_EQ(DOS_Read(h, game_buf, 100), -1);
    EXPECT_EQ(DOS_GetSeekPosition(h), 100);
    EXPECT_EQ(error_capture::take(), Lines{dos_line("DOS_Read: read() oserror", "C:\\DATA.BIN", h, 0)});
    EXPECT_EQ(DOS_Seek(h, DOS_SEEK_START, 0), 1);
    EXPECT_EQ(DOS_Read(h, game_buf, 100), 100);
    // The file now stands at its end, yet a request for zero bytes counts as fully met and is no
    // short read.
    EXPECT_EQ(DOS_Read(h, game_buf, 0), 0);
}

TEST_F(DosFiles, SeeksFromEachOrigin) {
    struct Case {
        int origin;
        int32_t offset;
        int result;
        int32_t position;
        int os_error;
    };
    // Each case starts at 50 in a 100-byte file. Current plus 10 gives 60, and end plus 20 gives
    // 120, as seeking past the end is allowed. Current minus 51 would be -1 and is refused. End
    // plus 0x7FFFFFFF is 2147483747, more than a signed 32-bit position can hold. A refused seek
    // leaves the position at 50.
    const Case cases[] = {
        {DOS_SEEK_START, 0, 1, 0, 0},   {DOS_SEEK_CURRENT, 10, 1, 60, 0}, {DOS_SEEK_END, -4, 1, 96, 0},
        {DOS_SEEK_END, 20, 1, 120, 0},  {DOS_SEEK_START, -1, 0, 50, EINVAL},
        {DOS_SEEK_CURRENT, -51, 0, 50, EINVAL}, {3, 0, 0, 50, EINVAL},
        {DOS_SEEK_END, 0x7FFFFFFF, 0, 50, EOVERFLOW},
    };
    int16_t h = static_cast<int16_t>(open("C:\\DATA.BIN", DOS_MODE_READ));
    for (const Case& c : cases) {
        ASSERT_EQ(DOS_Seek(h, DOS_SEEK_START, 50), 1);
        EXPECT_EQ(DOS_Seek(h, c.origin, c.offset), c.result) << c.origin << " " << c.offset;
        EXPECT_EQ(DOS_GetSeekPosition(h), c.position) << c.origin << " " << c.offset;
        Lines expected;
        // A successful seek must leave no entry at all, so expected stays empty for it.
        if (!c.result) expected.push_back(dos_line("DOS_Seek: SetFPos() oserror", "C:\\DATA.BIN", h, c.os_error));
        EXPECT_EQ(error_capture::take(), expected) << c.origin << " " << c.offset;
    }
}

TEST_F(DosFiles, FileLengthOfMissingEmptyAndPlainFiles) {
    EXPECT_EQ(DOS_GetFileLength(text("C:\\NOPE.BIN")), -1);
    // A missing file yields two entries, because the length is found by opening the file: first
    // the one from DOS_Open with the system's error, then the caller's own with -1 as data.
    EXPECT_EQ(error_capture::take(),
              (Lines{dos_line("DOS_Open: open() oserror", "C:\\NOPE.BIN", 0, ENOENT),
                     dos_line("DOS_GetFileLength: Open error", "C:\\NOPE.BIN", -1, 0)}));
    EXPECT_EQ(DOS_GetFileLength(text("C:\\EMPTY.DAT")), 0);
    EXPECT_EQ(DOS_GetFileLength(text("C:\\SUB\\MIXED.TXT")), 6);
    // The handle used for measuring must be given back on success and on failure alike.
    EXPECT_EQ(open_count(), 0);
    EXPECT_TRUE(error_capture::take().empty());
}

TEST_F(DosFiles, ExistsIsQuietForMissingFilesAndCountsDirectories) {
    EXPECT_EQ(DOS_exists(text("C:\\NOPE.BIN")), 0);
    EXPECT_EQ(DOS_exists(text("C:\\NODIR\\NOPE.BIN")), 0);
    // A missing file or a missing parent directory is an ordinary answer here, not an error.
    EXPECT_EQ(ERROR_IsStackEmpty(), 1);
    EXPECT_EQ(DOS_exists(text("C:\\DATA.BIN")), 1);
    EXPECT_EQ(DOS_exists(text("C:\\SUB")), 1);
    EXPECT_EQ(DOS_exists(text("C:\\..\\..\\ETC\\PASSWD")), 0);  // outside the game directory

    // A file made by another program after the directory was read is found
    // by the host open and entered into the cache.
    write_file("late.dat", "x");
    EXPECT_EQ(DOS_exists(text("C:\\LATE.DAT")), 1);
    EXPECT_EQ(vfs_get_real_name("C:\\LATE.DAT", nullptr, nullptr), VFS_FOUND);

    // Any other failure is reported (here: a file used as a directory).
    write_file("lower.txt", "x");
    // The host gives ENOTDIR here, not ENOENT, and that difference is what turns a quiet 0 into a
    // reported one.
    EXPECT_EQ(DOS_exists(text("C:\\LOWER.TXT\\X")), 0);
    EXPECT_EQ(error_capture::take(), Lines{dos_line("DOS_exists: unknown error", "C:\\LOWER.TXT\\X", 0, ENOTDIR)});
}

// Only regular files are opened as files: a FIFO (made after the directory
// was read, so reached through the lower-case fallback) neither blocks nor
// opens, and a directory or the empty path gives no handle.
TEST_F(DosFiles, OnlyRegularFilesOpen) {
    ASSERT_EQ(mkfifo((dir_ + "/pipe").c_str(), 0644), 0);
    // If an open did block, SIGALRM would end the process after 20 seconds instead of stalling the
    // whole run.
    alarm(20);  // a blocking open would hang here
    EXPECT_EQ(DOS_exists(text("C:\\PIPE")), 0);
    EXPECT_EQ(Game_fopen(text("PIPE"), text("rb")), 0u);
    EXPECT_EQ(Game_fopen(text("PIPE"), text("wb")), 0u);
    struct Case {
        const char* path;
        uint32_t mode;
    } cases[] = {{"PIPE", DOS_MODE_READ},       {"PIPE", DOS_MODE_WRITE}, {"PIPE", DOS_MODE_READWRITE},
                 {"C:\\SUB", DOS_MODE_READ},    {"", DOS_MODE_READ},      {"C:\\", DOS_MODE_READ},
                 {"C:\\SUB\\", DOS_MODE_WRITE}, {".", DOS_MODE_APPEND}};
    for (const Case& c : cases) {
        EXPECT_EQ(open(c.path, c.mode), -1) << c.path << " " << c.mode;
        const Lines lines = error_capture::take();
        ASSERT_EQ(lines.size(), 1u) << c.path;
        // The causes differ from case to case, so the errno is left out of the comparison and only
        // the message is matched.
        EXPECT_NE(lines[0].find("DOS_Open: open() oserror"), std::string::npos) << lines[0];
    }
    alarm(0);
    EXPECT_EQ(Game_fopen(text("C:\\SUB"), text("rb")), 0u);
    EXPECT_EQ(Game_fopen(text(""), text("rb")), 0u);
    EXPECT_EQ(open_count(), 0);
    struct stat st;
    ASSERT_EQ(stat((dir_ + "/sub").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

// A game directory removed from outside while the game runs: its own path is
// never taken for a file to create.
TEST_F(DosFiles, ARemovedGameDirectoryIsNotRecreatedAsAFile) {
    ASSERT_EQ(std::system(("rm -rf '" + dir_ + "'").c_str()), 0);
    // With the root as current directory, all three spellings mean the game directory itself.
    for (const char* path : {"C:\\", "", "."}) {
        EXPECT_EQ(open(path, DOS_MODE_WRITE), -1) << path;
        EXPECT_EQ(Game_fopen(text(path), text("wb")), 0u) << path;
        EXPECT_EQ(Game_fopen(text(path), text("a")), 0u) << path;
    }
    error_capture::take();
    struct stat st;
    EXPECT_NE(stat(dir_.c_str(), &st), 0) << "something was made at " << dir_;
}

// Close, seek and position query answer 0, while read and write answer -1. As 0 is also a valid
// position, only the error entry tells a refused query from a file at its start. The entries name
// no file, just a blank, and carry the bad handle as data.
TEST_F(DosFiles, HandlesThatAreNotOpenAreRefusedWithTheirEntries) {
    char buf[4] = {};
    const uint32_t b = Game_ToGame(buf);
    EXPECT_EQ(DOS_Close(7), 0);
    EXPECT_EQ(DOS_Read(7, b, 4), -1);
    EXPECT_EQ(DOS_Write(7, b, 4), -1);
    EXPECT_EQ(DOS_Seek(7, 0, 0), 0);
    EXPECT_EQ(DOS_GetSeekPosition(7), 0);
    // Handles outside the table are refused the same way.
    EXPECT_EQ(DOS_Close(-1), 0);
    // The table covers handles 0 to 49, so 50 is the first one past its end.
    EXPECT_EQ(DOS_Read(50, b, 4), -1);
    EXPECT_EQ(DOS_Seek(1000, 0, 0), 0);
    EXPECT_EQ(error_capture::take(),
              (Lines{dos_line("DOS_Close: File is not open", " ", 7, 0),
                     dos_line("DOS_Read: File not open", " ", 7, 0),
                     dos_line("DOS_Write: File not open", " ", 7, 0),
                     dos_line("DOS_Seek: File not open", " ", 7, 0),
                     dos_line("DOS_GetSeekPosition: File not open", " ", 7, 0),
                     dos_line("DOS_Close: File is not open", " ", -1, 0),
                     dos_line("DOS_Read: File not open", " ", 50, 0),
                     dos_line("DOS_Seek: File not open", " ", 1000, 0)}));
}

TEST_F(DosFiles, WriteFailuresSetTheGameErrnoAndReport) {
    int16_t h = static_cast<int16_t>(open("C:\\DATA.BIN", DOS_MODE_READ));
    const char bytes[] = "abcd";
    // Cleared first, so the value checked below can only come from this write. The game's errno
    // gets the game's own number, while the entry carries the host's EBADF.
    errno_val = 0;
    EXPECT_EQ(DOS_Write(h, Game_ToGame(bytes), 4), -1);
    EXPECT_EQ(errno_val, GAME_EBADF);
    EXPECT_EQ(error_capture::take(), Lines{dos_line("DOS_Write: write() oserror", "C:\\DATA.BIN", h, EBADF)});
}

TEST_F(DosFiles, BlocksOutsideTheGameMemoryAreRefused) {
    int16_t h = static_cast<int16_t>(open("C:\\DATA.BIN", DOS_MODE_READ));
    EXPECT_EQ(DOS_Read(h, 0x10, 4), -1);       // the no-access block
    EXPECT_EQ(DOS_Read(h, 0, 4), -1);
    // Unlike a short read, a refused block leaves the file where it was.
    EXPECT_EQ(DOS_GetSeekPosition(h), 0);      // nothing was read
    EXPECT_EQ(error_capture::take(), Lines(2, dos_line("DOS_Read: read() oserror", "C:\\DATA.BIN", h, EFAULT)));
}

TEST_F(DosFiles, PathsLongerThanTheNameSlotsAreRefused) {
    // The three characters of the drive prefix plus 124 make 127, which leaves room for the
    // closing zero in a 128-byte slot. This path gets as far as ENOENT, while one character more
    // stops with ENAMETOOLONG, even in write mode, which would otherwise create the file.
    const std::string fits = "C:\\" + std::string(124, 'A');             // 127 characters
    const std::string too_long = "C:\\" + std::string(125, 'A');         // 128 characters
    EXPECT_EQ(open(fits, DOS_MODE_READ), -1);
    EXPECT_EQ(open(too_long, DOS_MODE_WRITE), -1);
    EXPECT_EQ(open_count(), 0);
    Lines lines = error_capture::take();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], dos_line("DOS_Open: open() oserror", fits, 0, ENOENT));
    // The entry names the path cut to the slot.
    EXPECT_EQ(lines[1], dos_line("DOS_Open: open() oserror", too_long.substr(0, 127), 0, ENAMETOOLONG));
    EXPECT_EQ(DOS_GetFileLength(text(too_long)), -1);
    // Again one entry from the open and one from the length call.
    EXPECT_EQ(error_capture::take().size(), 2u);
}

TEST_F(DosFiles, ChangingDirectoryMakesRelativePathsWork) {
    EXPECT_EQ(DOS_setcurrentdir(text("C:\\SUB\\")), 1);
    EXPECT_EQ(DOS_GetFileLength(text("MIXED.TXT")), 6);
    EXPECT_EQ(DOS_setcurrentdir(text("C:\\NOPE")), 0);
    // A plain file is refused as a directory with the same error 2 as a missing path, and the
    // failed changes leave the current directory alone.
    EXPECT_EQ(DOS_setcurrentdir(text("C:\\DATA.BIN")), 0);
    EXPECT_EQ(DOS_GetFileLength(text("MIXED.TXT")), 6);  // still in SUB
    EXPECT_EQ(error_capture::take(),
              (Lines{dos_line("DOS_setcurrentdir: unknown error", "C:\\NOPE", 0, 2),
                     dos_line("DOS_setcurrentdir: unknown error", "C:\\DATA.BIN", 0, 2)}));
    EXPECT_EQ(DOS_setcurrentdir(text("C:\\")), 1);
}

TEST_F(DosFiles, EachEntryKeepsItsOwnFileName) {
    // All twenty failures are gathered before any is read. If the entries shared one name buffer,
    // they would all show MISS19.DAT.
    for (int i = 0; i < 20; i++) open("C:\\MISS" + std::to_string(i) + ".DAT", DOS_MODE_READ);
    Lines lines = error_capture::take();
    ASSERT_EQ(lines.size(), 20u);
    for (int i = 0; i < 20; i++)
        EXPECT_EQ(lines[i], dos_line("DOS_Open: open() oserror", "C:\\MISS" + std::to_string(i) + ".DAT", 0, ENOENT));
}

TEST_F(DosFiles, ExitClosesEveryFile) {
    for (int i = 0; i < 5; i++) ASSERT_GE(open("C:\\DATA.BIN", DOS_MODE_READ), 0);
    // Taken before DOS_Exit, which empties the table, so that the descriptor itself can be tested
    // and not just the entry.
    int fd = DOS_file_table[2].fd;
    DOS_Exit();
    EXPECT_EQ(open_count(), 0);
    EXPECT_EQ(fcntl(fd, F_GETFD), -1);  // the descriptor is closed
    EXPECT_EQ(DOS_Init(), 1);
    // Getting handle 0 again shows that the library restarts with an empty table.
    EXPECT_EQ(open("C:\\DATA.BIN", DOS_MODE_READ), 0);
}

}  // namespace
