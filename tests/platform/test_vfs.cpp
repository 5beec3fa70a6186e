// File-name cache: DOS paths in any case resolved below the game directory.
#include <gtest/gtest.h>

#include <string>

#include "files_fixture.h"
#include "platform/vfs.h"

namespace {

using files_test::GameDirTest;
namespace fs = std::filesystem;

class VfsTest : public GameDirTest {
protected:
    void SetUp() override {
        GameDirTest::SetUp();
        dir("xldlibs");
        file("xldlibs/MapData3.xld");
        file("SETUP.INI");
        file("Saves/Save.001");
        file("LONGNAME9");        // 9 characters without a dot
        file("a.b.c");            // two dots
        file("data.text");        // 4-character extension
        file("README");           // no extension
        ASSERT_EQ(vfs_init(1), 0);
    }

    int lookup(const char* path, std::string* host = nullptr, _file_entry_** entry = nullptr) {
        char buf[VFS_PATH_BUFFER];
        std::memset(buf, '#', sizeof buf);
        int r = vfs_get_real_name(path, buf, entry);
        if (host) *host = buf;
        return r;
    }
};

TEST_F(VfsTest, MixedCaseFileInLowerCaseDirectoryFromForwardSlashes) {
    std::string host;
    _file_entry_* e = nullptr;
    EXPECT_EQ(lookup("c:/XLDLIBS/MAPDATA3.XLD", &host, &e), VFS_FOUND);
    EXPECT_EQ(host, "./xldlibs/MapData3.xld");
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->dos_name, "MAPDATA3.XLD");
    EXPECT_STREQ(e->disk_name, "MapData3.xld");
    EXPECT_STREQ(e->dos_path, "C:\\XLDLIBS\\MAPDATA3.XLD");
    EXPECT_EQ(e->is_dir, 0u);
    EXPECT_EQ(lookup("xldlibs\\mapdata3.xld"), VFS_FOUND);
    EXPECT_EQ(lookup("\\XLDLIBS\\MapData3.XLD"), VFS_FOUND);
}

TEST_F(VfsTest, NamesThatAreNot83AreInvisible) {
    for (const char* name : {"LONGNAME9", "A.B.C", "DATA.TEXT"}) EXPECT_EQ(lookup(name), VFS_NOT_FOUND) << name;
    EXPECT_EQ(lookup("README"), VFS_FOUND);
    for (uint32_t c = Game_CDir.first_child; c; c = Game_ToHostAs<_file_entry_>(c)->next) {
        std::string n = Game_ToHostAs<_file_entry_>(c)->disk_name;
        EXPECT_TRUE(n != "LONGNAME9" && n != "a.b.c" && n != "data.text") << n;
    }
}

TEST_F(VfsTest, MissingFileAndMissingDirectory) {
    std::string host;
    _file_entry_* e = nullptr;
    EXPECT_EQ(lookup("C:\\XLDLIBS\\NEWFILE.DAT", &host, &e), VFS_NOT_FOUND);
    EXPECT_EQ(host, "./xldlibs/NEWFILE.DAT");  // a new name as the game spells it
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->dos_name, "XLDLIBS");

    EXPECT_EQ(lookup("C:\\XLDLIBS\\MISSING\\SUB\\File.TXT", &host, &e), VFS_NO_DIR);
    EXPECT_EQ(host, "./xldlibs/MISSING/SUB/File.TXT");
    EXPECT_STREQ(e->dos_name, "XLDLIBS");
    // A file used as a directory ends the walk the same way.
    EXPECT_EQ(lookup("SETUP.INI\\X", &host, &e), VFS_NO_DIR);
    EXPECT_EQ(e, &Game_CDir);
}

TEST_F(VfsTest, DriveForms) {
    _file_entry_* e = nullptr;
    ASSERT_NE(vfs_set_current_dir("C:\\SAVES"), nullptr);
    EXPECT_EQ(lookup("C:", nullptr, &e), VFS_FOUND);
    EXPECT_STREQ(e->dos_name, "SAVES");
    EXPECT_EQ(lookup("C:\\", nullptr, &e), VFS_FOUND);
    EXPECT_EQ(e, &Game_CDir);
    EXPECT_EQ(lookup("C:SAVE.001"), VFS_FOUND);   // relative to the current directory
    EXPECT_EQ(lookup("SAVE.001"), VFS_FOUND);
    EXPECT_EQ(lookup("\\SETUP.INI"), VFS_FOUND);
    EXPECT_EQ(lookup("C:\\XLDLIBS\\", nullptr, &e), VFS_FOUND);  // trailing backslash
    EXPECT_STREQ(e->dos_name, "XLDLIBS");
    EXPECT_EQ(lookup("C:\\XLDLIBS\\..\\SETUP.INI"), VFS_FOUND);  // ".." inside the tree
    EXPECT_EQ(lookup("C:\\.\\SETUP.INI"), VFS_FOUND);
}

TEST_F(VfsTest, SetCurrentDirectory) {
    _file_entry_* saves = vfs_set_current_dir("c:\\saves\\");
    ASSERT_NE(saves, nullptr);
    EXPECT_EQ(vfs_get_current_dir(), saves);
    EXPECT_EQ(vfs_set_current_dir("C:\\SETUP.INI"), nullptr);  // a file
    EXPECT_EQ(vfs_set_current_dir("C:\\NOPE"), nullptr);
    EXPECT_EQ(vfs_set_current_dir("C:\\\\SAVES"), nullptr);    // a rest beginning with a backslash
    EXPECT_EQ(vfs_get_current_dir(), saves);
    EXPECT_EQ(vfs_set_current_dir("C:"), saves);                // unchanged
    EXPECT_EQ(vfs_set_current_dir(".."), &Game_CDir);
    EXPECT_EQ(vfs_set_current_dir("SAVES"), saves);
    EXPECT_EQ(vfs_set_current_dir("C:\\"), &Game_CDir);
}

// Paths from data and from SETUP.INI must never leave the game directory:
// ".." at the root stays at the root (the root is its own parent), and a stretch
// the tree does not hold may not climb or name a drive.
TEST_F(VfsTest, PathsThatWouldLeaveTheGameDirectoryAreRefused) {
    file("../outside.txt");
    for (const char* p : {"..", "MISSING\\..\\..\\outside.txt", "XLDLIBS\\NEW\\..\\..\\..\\x", "XLDLIBS\\..",
                          "D:\\GAME\\INTRO.SMK", "C:\\D:\\GAME\\INTRO.SMK", "MISSING\\C:X"}) {
        std::string host = "unchanged";
        _file_entry_* e = &Game_CDir;
        EXPECT_EQ(lookup(p, &host, &e), VFS_REFUSED) << p;
        EXPECT_EQ(host, "") << p;
        EXPECT_EQ(e, nullptr) << p;
    }
    struct Clamped {
        const char* path;
        int result;
        const char* host;
    } clamped[] = {
        {"..\\X", VFS_NOT_FOUND, "./X"},
        {"..\\..\\SETUP.INI", VFS_FOUND, "./SETUP.INI"},
        {"C:\\..\\SETUP.INI", VFS_FOUND, "./SETUP.INI"},
        {"..\\outside.txt", VFS_NOT_FOUND, "./outside.txt"},
        {"C:..\\outside.txt", VFS_NOT_FOUND, "./outside.txt"},
        {"C:\\..\\OUTSIDE.TXT", VFS_NOT_FOUND, "./OUTSIDE.TXT"},
        {"SAVES\\..\\..\\outside.txt", VFS_NOT_FOUND, "./outside.txt"},
        {"..\\..\\SAVES\\SAVE.001", VFS_FOUND, "./Saves/Save.001"},
    };
    for (const Clamped& c : clamped) {
        std::string host;
        _file_entry_* e = nullptr;
        EXPECT_EQ(lookup(c.path, &host, &e), c.result) << c.path;
        EXPECT_EQ(host, c.host) << c.path;
    }
    // "..\X" at the root names C:\X.
    std::string named, direct;
    _file_entry_* dir = nullptr;
    EXPECT_EQ(lookup("..\\X", &named, &dir), VFS_NOT_FOUND);
    EXPECT_EQ(dir, &Game_CDir);
    EXPECT_EQ(lookup("C:\\X", &direct), VFS_NOT_FOUND);
    EXPECT_EQ(named, direct);
    EXPECT_EQ(vfs_set_current_dir(".."), &Game_CDir);
    _file_entry_* saves = vfs_set_current_dir("..\\..\\SAVES");
    ASSERT_NE(saves, nullptr);
    EXPECT_STREQ(saves->dos_name, "SAVES");
    EXPECT_EQ(vfs_set_current_dir("C:\\"), &Game_CDir);

    // An absolute host path is only a path from the root of drive C:.
    std::string host;
    EXPECT_EQ(lookup("/etc/passwd", &host), VFS_NO_DIR);
    EXPECT_EQ(host, "./etc/passwd");
}

TEST_F(VfsTest, AbsoluteRootWhenStartedInTheGameDirectory) {
    ASSERT_EQ(vfs_init(0), 0);
    std::string host;
    EXPECT_EQ(lookup("C:\\SETUP.INI", &host), VFS_FOUND);
    EXPECT_EQ(host, root_.string() + "/SETUP.INI");
    EXPECT_EQ(lookup("/etc/passwd", &host), VFS_NO_DIR);
    EXPECT_EQ(host, root_.string() + "/etc/passwd");
}

TEST_F(VfsTest, LongPathsFailInsteadOfOverflowing) {
    std::string longpath(VFS_PATH_MAX + 1, 'A');
    std::string host;
    EXPECT_EQ(lookup(longpath.c_str(), &host), VFS_REFUSED);
    EXPECT_EQ(host, "");
    // Fits as a DOS path, but the host path would not fit the buffer.
    std::string p = "XLDLIBS\\" + std::string(VFS_PATH_MAX - 8, 'B');
    ASSERT_EQ(p.size(), VFS_PATH_MAX);
    EXPECT_EQ(lookup(p.c_str(), &host), VFS_REFUSED);
    EXPECT_EQ(vfs_set_current_dir(longpath.c_str()), nullptr);
    // Null output arguments are allowed.
    EXPECT_EQ(vfs_get_real_name("SETUP.INI", nullptr, nullptr), VFS_FOUND);
}

// With several disk names that differ only in case, the same one wins every
// time, whatever order the host lists them in.
TEST_F(VfsTest, CaseTwinsResolveTheSameWayEveryTime) {
    file("twins/Dup.txt", "mixed");
    file("twins/dup.txt", "lower");
    file("twins/dUP.TXT", "other");
    vfs_visit_dir(&Game_CDir);
    std::string host;
    EXPECT_EQ(lookup("TWINS\\DUP.TXT", &host), VFS_FOUND);
    EXPECT_EQ(host, "./twins/dup.txt");
    file("twins/DUP.TXT", "exact");
    _file_entry_* twins = nullptr;
    ASSERT_EQ(lookup("TWINS", nullptr, &twins), VFS_FOUND);
    vfs_visit_dir(twins);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(lookup("twins/dup.txt", &host), VFS_FOUND);
        EXPECT_EQ(host, "./twins/DUP.TXT");
        vfs_visit_dir(twins);
    }
    fs::remove(root_ / "twins/DUP.TXT");
    fs::remove(root_ / "twins/dup.txt");
    vfs_visit_dir(twins);
    EXPECT_EQ(lookup("TWINS\\DUP.TXT", &host), VFS_FOUND);
    EXPECT_EQ(host, "./twins/Dup.txt");  // then the smallest disk name in byte order
}

TEST_F(VfsTest, NewFilesStayInvisibleUntilTheDirectoryIsReadAgain) {
    _file_entry_* saves = nullptr;
    ASSERT_EQ(lookup("SAVES\\SAVE.001", nullptr, nullptr), VFS_FOUND);
    ASSERT_EQ(lookup("SAVES", nullptr, &saves), VFS_FOUND);
    file("Saves/Save.002");
    EXPECT_EQ(lookup("SAVES\\SAVE.002"), VFS_NOT_FOUND);
    vfs_visit_dir(saves);
    EXPECT_EQ(lookup("SAVES\\SAVE.002"), VFS_FOUND);
    // Entries still on disk keep their nodes across a re-read.
    _file_entry_* before = nullptr;
    _file_entry_* after = nullptr;
    lookup("SAVES\\SAVE.001", nullptr, &before);
    vfs_visit_dir(saves);
    lookup("SAVES\\SAVE.001", nullptr, &after);
    EXPECT_EQ(before, after);
}

TEST_F(VfsTest, AddFile) {
    _file_entry_* saves = nullptr;
    ASSERT_EQ(lookup("SAVES\\NEW.DAT", nullptr, &saves), VFS_NOT_FOUND);
    std::string host = std::string(saves->host_path) + "/new.dat";
    _file_entry_* e = vfs_add_file(saves, host.c_str(), 0);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->dos_name, "NEW.DAT");
    EXPECT_STREQ(e->dos_path, "C:\\SAVES\\NEW.DAT");
    EXPECT_EQ(Game_ToGame(saves), e->parent);
    EXPECT_EQ(lookup("SAVES\\NEW.DAT"), VFS_FOUND);
    // Deeper than the directory, outside it, or not an 8.3 name: nothing added.
    EXPECT_EQ(vfs_add_file(saves, (std::string(saves->host_path) + "/sub/x.dat").c_str(), 0), nullptr);
    EXPECT_EQ(vfs_add_file(saves, "./other/x.dat", 0), nullptr);
    EXPECT_EQ(vfs_add_file(saves, (std::string(saves->host_path) + "/toolongname.dat").c_str(), 0), nullptr);
    EXPECT_EQ(vfs_add_file(nullptr, "./x", 0), nullptr);
}

TEST_F(VfsTest, DeleteEntryRemovesTheSubtree) {
    _file_entry_* saves = nullptr;
    ASSERT_EQ(lookup("SAVES\\SAVE.001", nullptr, nullptr), VFS_FOUND);
    ASSERT_EQ(lookup("SAVES", nullptr, &saves), VFS_FOUND);
    vfs_delete_entry(saves);
    EXPECT_EQ(lookup("SAVES\\SAVE.001"), VFS_NO_DIR);
    vfs_delete_entry(&Game_CDir);  // never freed
    EXPECT_EQ(lookup("SETUP.INI"), VFS_FOUND);
}

// The current directory survives a re-read of its parent that no longer
// finds it on disk: it is hidden, not freed.
TEST_F(VfsTest, CurrentDirectoryVanishingOnDiskIsNotFreed) {
    _file_entry_* saves = vfs_set_current_dir("SAVES");
    ASSERT_NE(saves, nullptr);
    fs::remove_all(root_ / "Saves");
    vfs_visit_dir(&Game_CDir);
    EXPECT_EQ(vfs_get_current_dir(), saves);
    EXPECT_STREQ(saves->dos_path, "C:\\SAVES");  // still readable (ASan would object otherwise)
    EXPECT_EQ(lookup("C:\\SAVES"), VFS_NOT_FOUND);
    EXPECT_NE(vfs_set_current_dir("C:\\"), nullptr);  // releases and frees it
    file("Saves/Save.003");
    vfs_visit_dir(&Game_CDir);
    EXPECT_EQ(lookup("C:\\SAVES\\SAVE.003"), VFS_FOUND);
}

}  // namespace
