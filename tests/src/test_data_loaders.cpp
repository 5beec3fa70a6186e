// The data loaders' search over the data directories: only a missing file
// moves on to the next directory (with the error stack emptied), any other
// failure ends the search where it happened, and the directory of the last
// attempt stays current.
#include "data_fixture.h"
#include "src/data_loaders.h"

namespace {

using data_test::Bytes;
using data_test::DataDir;
using data_test::bytes_of;
using Lines = std::vector<std::string>;
using data_test::xload;
using data_test::xload_lines;

// Game directory C:\ and source directory C:\SRC.
class Loaders : public DataDir {
protected:
    void mount_both() {
        make_dir("SRC/XLDLIBS");
        mount();
        Add_data_directory("C:\\SRC");
        ASSERT_EQ(Data_directory_count, 2);
    }
    static std::string current_dir() { return vfs_get_current_dir()->dos_name; }
};

TEST_F(Loaders, MissingInTheGameDirectoryLoadsFromTheSourceDirectory) {
    put_library("SRC/XLDLIBS/MAPDATA0.XLD", {bytes_of("src1"), bytes_of("src2")});
    put("SRC/XLDLIBS/ITEMLIST.DAT", "items");
    mount_both();

    uint32_t h = Load_subfile(FT_MAP_DATA, 2);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(handle_bytes(h), "src2");
    EXPECT_EQ(ERROR_num_errors, 0);
    EXPECT_EQ(current_dir(), "SRC");

    EXPECT_EQ(Get_subfile_length(FT_MAP_DATA, 1), 4);
    uint32_t file = Load_file(FT_ITEM_LIST);
    ASSERT_NE(file, 0u);
    EXPECT_EQ(handle_bytes(file), "items");

    uint16_t fh = 0;
    uint32_t offset = 0;
    ASSERT_EQ(Open_subfile(FT_MAP_DATA, 1, &fh, &offset), 1);
    EXPECT_EQ(offset, 16u);
    Close_subfile(static_cast<int16_t>(fh));

    uint32_t block = handle_with("SRC1");
    EXPECT_EQ(Save_subfile(block, FT_MAP_DATA, 1), 1);
    xld_writer::Library lib;
    ASSERT_TRUE(xld_writer::ReadLibrary(host("SRC/XLDLIBS/MAPDATA0.XLD"), &lib));
    EXPECT_EQ(lib.subfiles[0], bytes_of("SRC1"));
    EXPECT_EQ(ERROR_num_errors, 0);

    // Already in memory: no file is touched, but directory 0 is made current.
    MEM_FreeMemory(h);
    EXPECT_EQ(Load_subfile(FT_MAP_DATA, 2), h);
    EXPECT_EQ(current_dir(), "C:");
    expect_clean();
}

TEST_F(Loaders, TheGameDirectoryComesFirst) {
    put_library("XLDLIBS/MAPDATA0.XLD", {bytes_of("game")});
    put_library("SRC/XLDLIBS/MAPDATA0.XLD", {bytes_of("source")});
    mount_both();
    uint32_t h = Load_subfile(FT_MAP_DATA, 1);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(handle_bytes(h), "game");
    EXPECT_EQ(current_dir(), "C:");
    // A save goes to the first directory whose library exists.
    EXPECT_EQ(Save_subfile(handle_with("GAME"), FT_MAP_DATA, 1), 1);
    EXPECT_EQ(read("XLDLIBS/MAPDATA0.XLD").substr(12), "GAME");
    EXPECT_EQ(read("SRC/XLDLIBS/MAPDATA0.XLD").substr(12), "source");
    expect_clean();
}

TEST_F(Loaders, MissingEverywhereLeavesOnlyTheLastAttemptsErrors) {
    mount_both();
    EXPECT_EQ(Load_subfile(FT_MAP_DATA, 3), 0u);
    EXPECT_EQ(XLD_FailureKind, XLD_FAIL_MISSING);
    EXPECT_EQ(current_dir(), "SRC");
    EXPECT_EQ(xload_lines(), (Lines{xload("File does not exist.", "Map data"),
                                    xload("Library could not be opened.", "Map data", 3)}));
    EXPECT_EQ(Load_file(FT_ITEM_LIST), 0u);
    EXPECT_EQ(xload_lines(), Lines{xload("File does not exist.", "Item list")});
    EXPECT_EQ(Get_subfile_length(FT_MAP_DATA, 3), -1);
    EXPECT_EQ(xload_lines().size(), 2u);
    expect_clean();
}

// Failures other than a missing file end the search in the directory where
// they happen, although the source directory has a good library.
TEST_F(Loaders, OtherFailuresDoNotTryTheNextDirectory) {
    put_library("SRC/XLDLIBS/MAPDATA0.XLD", {bytes_of("a"), bytes_of("b"), bytes_of("c")});
    struct Case {
        const char* name;
        Bytes game_library;  // empty: none in the game directory
        uint16_t n;
        uint8_t kind;
        Lines errors;
    } cases[] = {
        {"damaged header", Bytes{'X', 'L', 'D', '0', 0}, 1, XLD_FAIL_UNUSABLE,
         {xload("Library header is corrupt.", "Map data"),
          xload("Library could not be opened.", "Map data", 1)}},
        {"beyond the count", xld_writer::Build({bytes_of("g")}), 2, XLD_FAIL_INVALID,
         {xload("Subfile number is too high.", "Map data", 2)}},
        {"sub-file 0", xld_writer::Build({bytes_of("g")}), 0, XLD_FAIL_INVALID,
         {xload("Subfile 0 not allowed.", "Map data")}},
        {"sub-file 0 with no game library", Bytes{}, 0, XLD_FAIL_INVALID,
         {xload("Subfile 0 not allowed.", "Map data")}},
    };
    for (const Case& c : cases) {
        unlink(host("XLDLIBS/MAPDATA0.XLD").c_str());
        if (!c.game_library.empty()) put_bytes("XLDLIBS/MAPDATA0.XLD", c.game_library);
        mount_both();
        EXPECT_EQ(Load_subfile(FT_MAP_DATA, c.n), 0u) << c.name;
        EXPECT_EQ(XLD_FailureKind, c.kind) << c.name;
        EXPECT_EQ(current_dir(), "C:") << c.name;
        EXPECT_EQ(xload_lines(), c.errors) << c.name;
        EXPECT_EQ(Get_subfile_length(FT_MAP_DATA, c.n), -1) << c.name;
        EXPECT_EQ(xload_lines(), c.errors) << c.name;
        EXPECT_EQ(Save_subfile(handle_with("z"), FT_MAP_DATA, c.n), 0) << c.name;
        EXPECT_EQ(current_dir(), "C:") << c.name;
        ERROR_ClearStack();
        expect_clean();
    }
    // The source directory's library was never written.
    xld_writer::Library lib;
    ASSERT_TRUE(xld_writer::ReadLibrary(host("SRC/XLDLIBS/MAPDATA0.XLD"), &lib));
    EXPECT_EQ(lib.subfiles[0], bytes_of("a"));
}

TEST_F(Loaders, NothingToSearchFailsWithoutAnEntry) {
    put_library("XLDLIBS/MAPDATA0.XLD", {bytes_of("a")});
    mount();
    EXPECT_EQ(Load_subfile(FILE_TYPE_COUNT, 1), 0u);
    EXPECT_EQ(XLD_FailureKind, XLD_FAIL_INVALID);
    Data_directory_count = 0;
    EXPECT_EQ(Load_subfile(FT_MAP_DATA, 1), 0u);
    EXPECT_EQ(XLD_FailureKind, XLD_FAIL_INVALID);
    EXPECT_EQ(Get_subfile_length(FT_MAP_DATA, 1), -1);
    EXPECT_EQ(ERROR_num_errors, 0);
    expect_clean();
}

}  // namespace
