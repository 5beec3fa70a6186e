// XLD libraries: numbering across library files, loading into handles and
// the loaded-handle cache, the checks that refuse damaged libraries, saving
// in place and whole files, streaming, the post-load routine, the failure
// kinds and error entries, and that every way out pops the busy pointer and
// leaves no file open and no block claimed.
#include <unistd.h>

#include "data_fixture.h"

namespace {

using data_test::Bytes;
using data_test::DataDir;
using data_test::bytes_of;
using Lines = std::vector<std::string>;
using data_test::xload;
using data_test::xload_lines;

std::string tag(int library, int index) {
    return "L" + std::to_string(library) + "I" + std::to_string(index);
}

std::vector<Bytes> tagged(int library, int count) {
    std::vector<Bytes> out;
    for (int i = 0; i < count; ++i) out.push_back(bytes_of(tag(library, i)));
    return out;
}

Bytes raw_header(const char* magic, uint8_t type, uint16_t count) {
    Bytes b(magic, magic + 4);
    b.push_back(0);
    b.push_back(type);
    b.push_back(static_cast<uint8_t>(count));
    b.push_back(static_cast<uint8_t>(count >> 8));
    return b;
}

class Xld : public DataDir {
protected:
    uint32_t map() { return Get_file_type_record(FT_MAP_DATA); }
    // The path as the last call left it (the library digit written in place).
    static const char* map_path() { return File_type_path; }
    void map_library(const std::vector<Bytes>& subfiles, uint8_t type = 0) {
        put_library("XLDLIBS/MAPDATA0.XLD", subfiles, type);
    }
};

TEST_F(Xld, SubfileNumbersMapToLibraryFilesAndIndices) {
    put_library("XLDLIBS/MAPDATA0.XLD", tagged(0, 99));
    put_library("XLDLIBS/MAPDATA1.XLD", tagged(1, 100));
    put_library("XLDLIBS/MAPDATA3.XLD", tagged(3, 6));
    mount();
    struct Case {
        uint16_t n;
        int library;
        int index;
    } cases[] = {{1, 0, 0}, {99, 0, 98}, {100, 1, 0}, {199, 1, 99}, {305, 3, 5}};
    for (const Case& c : cases) {
        uint32_t h = XLD_LoadSubfile(map(), c.n);
        ASSERT_NE(h, 0u) << c.n;
        EXPECT_EQ(handle_bytes(h), tag(c.library, c.index)) << c.n;
        EXPECT_EQ(map_path()[std::strlen(map_path()) - 5], '0' + c.library) << c.n;
        EXPECT_EQ(XLD_GetSubfileLength(map(), c.n), static_cast<int32_t>(tag(c.library, c.index).size()));
        MEM_FreeMemory(h);
    }
    EXPECT_EQ(ERROR_num_errors, 0);
    expect_clean();
}

TEST_F(Xld, NumbersOf1000AndAboveAreRefusedInsteadOfAliasing) {
    put_library("XLDLIBS/MAPDATA1.XLD", tagged(1, 100));
    mount();
    for (uint16_t n : {uint16_t{1000}, uint16_t{1099}, uint16_t{65535}}) {
        EXPECT_EQ(XLD_LoadSubfile(map(), n), 0u) << n;
        EXPECT_EQ(XLD_FailureKind, XLD_FAIL_INVALID);
        EXPECT_EQ(xload_lines(), Lines{xload("Subfile number is too high.", "Map data", n)});
        EXPECT_EQ(XLD_GetSubfileLength(map(), n), -1);
        EXPECT_EQ(XLD_FailureKind, XLD_FAIL_INVALID);
        uint16_t fh = 0;
        uint32_t off = 0;
        EXPECT_EQ(XLD_OpenSubfile(map(), n, &fh, &off), 0);
        EXPECT_EQ(XLD_SaveSubfile(handle_with("x"), map(), n), 0);
        EXPECT_EQ(XLD_FailureKind, XLD_FAIL_INVALID);
        ERROR_ClearStack();
    }
    // No file was touched and no pointer shown.
    EXPECT_EQ(UI_service_counters.push_pointer_calls, 0u);
    EXPECT_EQ(map_path()[std::strlen(map_path()) - 5], '0');
    expect_clean();
}

TEST_F(Xld, SubfileZeroIsRefusedWithoutTouchingAFile) {
    mount();
    EXPECT_EQ(XLD_LoadSubfile(map(), 0), 0u);
    EXPECT_EQ(XLD_FailureKind, XLD_FAIL_INVALID);
    EXPECT_EQ(XLD_GetSubfileLength(map(), 0), -1);
    EXPECT_EQ(XLD_SaveSubfile(0, map(), 0), 0);
    EXPECT_EQ(xload_lines(), Lines(3, xload("Subfile 0 not allowed.", "Map data")));
    EXPECT_EQ(UI_service_counters.push_pointer_calls, 0u);
}

// Libraries whose header cannot be trusted: each refused with its error, the
// kind that stops the directory search, and nothing left behind.
TEST_F(Xld, DamagedLibrariesAreRefused) {
    Bytes good = xld_writer::Build({bytes_of("abc"), bytes_of("defg")});
    Bytes count101 = raw_header("XLD0", 0, 101);
    count101.resize(count101.size() + 101 * 4, 0);
    Bytes short_table = raw_header("XLD0", 0, 5);
    short_table.resize(short_table.size() + 6, 0);
    Bytes lower_magic = good;
    lower_magic[0] = 'x';
    struct Case {
        const char* name;
        Bytes file;
        const char* message;
    } cases[] = {
        {"count of 101", count101, "Library header is corrupt."},
        {"short length table", short_table, "Library header is corrupt."},
        {"shorter than a header", Bytes{'X', 'L', 'D'}, "Library header is corrupt."},
        {"magic in lower case", lower_magic, "This is not a library."},
    };
    for (const Case& c : cases) {
        put_bytes("XLDLIBS/MAPDATA0.XLD", c.file);
        mount();
        EXPECT_EQ(XLD_LoadSubfile(map(), 1), 0u) << c.name;
        EXPECT_EQ(XLD_FailureKind, XLD_FAIL_UNUSABLE) << c.name;
        EXPECT_EQ(xload_lines(), (Lines{xload(c.message, "Map data"),
                                        xload("Library could not be opened.", "Map data", 1)}))
            << c.name;
        EXPECT_EQ(XLD_GetSubfileLength(map(), 1), -1) << c.name;
        EXPECT_EQ(XLD_FailureKind, XLD_FAIL_UNUSABLE) << c.name;
        ERROR_ClearStack();
        expect_clean();
    }
}

// A length table that promises more bytes than the file holds: the library
// opens, its whole sub-files keep working, and only a sub-file whose bytes are
// missing fails, when it is read, with no block left behind.
TEST_F(Xld, OnlyTheTruncatedSubfileFails) {
    struct Case {
        const char* name;
        Bytes file;
        uint16_t bad;
        int32_t bad_length;
        uint32_t bad_offset;
    };
    Bytes cut = xld_writer::Build({bytes_of("abc"), bytes_of("defg"), bytes_of("hij")});
    cut.pop_back();  // sub-file 3 lacks its last byte
    Bytes huge = raw_header("XLD0", 0, 3);
    for (uint32_t len : {3u, 0x7FFFFFFFu, 4u})
        for (int k = 0; k < 4; ++k) huge.push_back(static_cast<uint8_t>(len >> (8 * k)));
    for (const char* text : {"abc", "XX"}) huge.insert(huge.end(), text, text + std::strlen(text));
    Case cases[] = {
        {"last sub-file cut short", cut, 3, 3, 8 + 12 + 7},
        {"a length far beyond the file", huge, 2, 0x7FFFFFFF, 8 + 12 + 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        put_bytes("XLDLIBS/MAPDATA0.XLD", c.file);
        mount();
        MEM_ClearPersistentMemory();
        const int blocks = allocated_handles();
        uint32_t h = XLD_LoadSubfile(map(), 1);
        ASSERT_NE(h, 0u);
        EXPECT_EQ(handle_bytes(h), "abc");
        MEM_KillMemory(h);
        EXPECT_EQ(XLD_GetSubfileLength(map(), c.bad), c.bad_length);
        uint16_t fh = 0;
        uint32_t off = 0;
        ASSERT_EQ(XLD_OpenSubfile(map(), c.bad, &fh, &off), 1);
        EXPECT_EQ(off, c.bad_offset);
        XLD_CloseFile(static_cast<int16_t>(fh));
        EXPECT_EQ(ERROR_num_errors, 0);

        for (int attempt = 0; attempt < 2; ++attempt) {  // nothing cached by the first
            EXPECT_EQ(XLD_LoadSubfile(map(), c.bad), 0u);
            EXPECT_EQ(XLD_FailureKind, XLD_FAIL_UNUSABLE);
            EXPECT_EQ(xload_lines(), Lines{xload("Read failed.", "Map data", c.bad)});
            ERROR_ClearStack();
        }
        uint16_t list[] = {1, c.bad};
        uint32_t handles[2];
        EXPECT_EQ(XLD_LoadSubfiles(map(), 2, list, handles), 0);
        ERROR_ClearStack();
        // Saving into the missing bytes would grow the file at a place the
        // table does not describe.
        const uint32_t block = handle_with("0123456789");
        EXPECT_EQ(XLD_SaveSubfile(block, map(), c.bad), 0);
        MEM_KillMemory(block);
        ERROR_ClearStack();
        MEM_ClearPersistentMemory();
        EXPECT_EQ(allocated_handles(), blocks);
        expect_clean();
    }
}

TEST_F(Xld, CountOf100IsTheLargestAccepted) {
    std::vector<Bytes> subfiles(100, bytes_of("z"));
    subfiles[99] = bytes_of("last");
    map_library(subfiles);
    put_library("XLDLIBS/MAPDATA1.XLD", subfiles);
    mount();
    uint32_t h = XLD_LoadSubfile(map(), 199);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(handle_bytes(h), "last");
    // Index 99 of library 0 has no number: 99 is index 98.
    EXPECT_EQ(XLD_GetSubfileLength(map(), 99), 1);
}

TEST_F(Xld, MissingLibraryIsKindTwoWithErrors14And10) {
    mount();
    EXPECT_EQ(XLD_LoadSubfile(map(), 5), 0u);
    EXPECT_EQ(XLD_FailureKind, XLD_FAIL_MISSING);
    EXPECT_EQ(xload_lines(), (Lines{xload("File does not exist.", "Map data"),
                                    xload("Library could not be opened.", "Map data", 5)}));
    EXPECT_EQ(XLD_LoadFile(map()), 0u);
    EXPECT_EQ(XLD_FailureKind, XLD_FAIL_MISSING);
    ERROR_ClearStack();
    expect_clean();
}

TEST_F(Xld, SubfileRequestsThatTheLibraryCannotAnswer) {
    put_library("XLDLIBS/MAPDATA0.XLD", {bytes_of("a"), Bytes{}, bytes_of("c")});
    put_library("XLDLIBS/MAPDATA1.XLD", {});
    mount();
    // Beyond the count, also in a library of count 0.
    EXPECT_EQ(XLD_LoadSubfile(map(), 4), 0u);
    EXPECT_EQ(XLD_FailureKind, XLD_FAIL_INVALID);
    EXPECT_EQ(XLD_LoadSubfile(map(), 100), 0u);
    EXPECT_EQ(XLD_FailureKind, XLD_FAIL_INVALID);
    EXPECT_EQ(xload_lines(), (Lines{xload("Subfile number is too high.", "Map data", 4),
                                    xload("Subfile number is too high.", "Map data", 100)}));
    // An empty sub-file has length 0 but cannot be loaded, saved or opened.
    EXPECT_EQ(XLD_GetSubfileLength(map(), 2), 0);
    EXPECT_EQ(XLD_FailureKind, XLD_FAIL_NONE);
    uint16_t fh = 0;
    uint32_t off = 0;
    EXPECT_EQ(XLD_LoadSubfile(map(), 2), 0u);
    EXPECT_EQ(XLD_FailureKind, XLD_FAIL_UNUSABLE);
    EXPECT_EQ(XLD_SaveSubfile(handle_with("x"), map(), 2), 0);
    EXPECT_EQ(XLD_FailureKind, XLD_FAIL_UNUSABLE);
    EXPECT_EQ(XLD_OpenSubfile(map(), 2, &fh, &off), 0);
    EXPECT_EQ(XLD_FailureKind, XLD_FAIL_UNUSABLE);
    EXPECT_EQ(xload_lines(), Lines(3, xload("Subfile length is 0.", "Map data", 2)));
    expect_clean();
}

TEST_F(Xld, LibraryTypes) {
    for (uint8_t type = 0; type <= 4; ++type) {
        map_library({bytes_of("abc")}, type);
        mount();
        uint32_t h = XLD_LoadSubfile(map(), 1);
        Lines load_errors = xload_lines();
        uint32_t block = handle_with("XYZ");
        int saved = XLD_SaveSubfile(block, map(), 1);
        Lines save_errors = xload_lines();
        std::string after = read("XLDLIBS/MAPDATA0.XLD").substr(12);
        switch (type) {
        case 0:
            EXPECT_NE(h, 0u);
            EXPECT_EQ(saved, 1);
            EXPECT_EQ(after, "XYZ");
            break;
        case 1:
        case 3:
            EXPECT_EQ(h, 0u) << int(type);
            EXPECT_TRUE(load_errors.empty()) << int(type);
            EXPECT_EQ(saved, 0) << int(type);
            EXPECT_EQ(XLD_FailureKind, XLD_FAIL_INVALID) << int(type);
            EXPECT_EQ(save_errors, Lines{xload("Cannot save packed sub-files.", "Map data", 1)});
            EXPECT_EQ(after, "abc") << int(type);
            break;
        case 2:
            EXPECT_EQ(h, 0u);
            EXPECT_TRUE(load_errors.empty());
            EXPECT_EQ(saved, 1);
            EXPECT_EQ(after, "XYZ");
            break;
        case 4:
            EXPECT_EQ(h, 0u);
            EXPECT_EQ(load_errors, Lines{xload("Library has an illegal type.", "Map data", 1)});
            EXPECT_EQ(saved, 0);
            EXPECT_EQ(XLD_FailureKind, XLD_FAIL_INVALID);
            EXPECT_EQ(after, "abc");
            break;
        }
        // Killed, so that the next library type is not answered from memory.
        MEM_KillMemory(h);
        MEM_KillMemory(block);
        expect_clean();
    }
}

TEST_F(Xld, ASecondLoadSharesTheHandleWithoutOpeningAFile) {
    map_library({bytes_of("one"), bytes_of("two")});
    mount();
    uint32_t h = XLD_LoadSubfile(map(), 2);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(UI_service_counters.push_pointer_calls, 1u);
    // The file is gone: any file access would now fail.
    ASSERT_EQ(unlink(host("XLDLIBS/MAPDATA0.XLD").c_str()), 0);
    EXPECT_EQ(XLD_LoadSubfile(map(), 2), h);
    EXPECT_EQ(UI_service_counters.push_pointer_calls, 1u);
    EXPECT_EQ(MEM_HandleRecord(h)->loads, 2);
    EXPECT_EQ(ERROR_num_errors, 0);
    // Given back twice it stays in memory as a persistent copy that a third
    // load still finds, with the same bytes.
    MEM_FreeMemory(h);
    MEM_FreeMemory(h);
    uint32_t again = XLD_LoadSubfile(map(), 2);
    EXPECT_EQ(again, h);
    EXPECT_EQ(handle_bytes(again), "two");
    EXPECT_EQ(UI_service_counters.push_pointer_calls, 1u);
    // Another file type is another key.
    EXPECT_EQ(XLD_LoadSubfile(Get_file_type_record(FT_ICON_DATA), 2), 0u);
    EXPECT_EQ(XLD_FailureKind, XLD_FAIL_MISSING);
    ERROR_ClearStack();
    expect_clean();
}

TEST_F(Xld, NoMemoryIsKindThree) {
    map_library({Bytes(kAreaSize + 8, 1)});
    mount();
    EXPECT_EQ(XLD_LoadSubfile(map(), 1), 0u);
    EXPECT_EQ(XLD_FailureKind, XLD_FAIL_NO_MEMORY);
    EXPECT_EQ(xload_lines(), Lines{xload("No memory could be allocated.", "Map data", 1)});
    expect_clean();
}

TEST_F(Xld, SaveSubfileWritesTheWholeBlock) {
    map_library({bytes_of("aaaa"), bytes_of("bbbbbb"), bytes_of("cc")});
    mount();
    const auto library = [&] {
        xld_writer::Library lib;
        EXPECT_TRUE(xld_writer::ReadLibrary(host("XLDLIBS/MAPDATA0.XLD"), &lib));
        return lib.subfiles;
    };
    // A block of the stored length is written in place.
    uint32_t h = handle_with("BBBBBB");
    EXPECT_EQ(XLD_SaveSubfile(h, map(), 2), 1);
    EXPECT_EQ(library(), (std::vector<Bytes>{bytes_of("aaaa"), bytes_of("BBBBBB"), bytes_of("cc")}));
    // A larger block (a record grown in memory) is written whole: the
    // library grows, the sub-files after it move on.
    h = handle_with("BBBBBBextra");
    EXPECT_EQ(XLD_SaveSubfile(h, map(), 2), 1);
    EXPECT_EQ(library(), (std::vector<Bytes>{bytes_of("aaaa"), bytes_of("BBBBBBextra"), bytes_of("cc")}));
    EXPECT_EQ(read("XLDLIBS/MAPDATA0.XLD").size(), 8u + 12u + 17u);
    EXPECT_EQ(ERROR_num_errors, 0);
    // A library that cannot be replaced (its temporary name is a folder)
    // fails the save and stays as it was.
    make_dir("XLDLIBS/MAPDATA0.$$$");
    const std::string before = read("XLDLIBS/MAPDATA0.XLD");
    h = handle_with("BBBBBBextra and more");
    EXPECT_EQ(XLD_SaveSubfile(h, map(), 2), 0);
    EXPECT_EQ(XLD_FailureKind, XLD_FAIL_UNUSABLE);
    EXPECT_FALSE(xload_lines().empty());
    ERROR_ClearStack();
    rmdir(host("XLDLIBS/MAPDATA0.$$$").c_str());
    EXPECT_EQ(read("XLDLIBS/MAPDATA0.XLD"), before);
    expect_clean();
}

TEST_F(Xld, SaveOfABlockShorterThanTheSubfileWritesNothing) {
    map_library({bytes_of("aaaa"), bytes_of("bbbbbbbbbbbbbbbb")});
    mount();
    std::string before = read("XLDLIBS/MAPDATA0.XLD");
    uint32_t h = handle_with("BBB");
    EXPECT_EQ(XLD_SaveSubfile(h, map(), 2), 0);
    EXPECT_EQ(XLD_FailureKind, XLD_FAIL_INVALID);
    EXPECT_EQ(xload_lines(), Lines{xload("Write failed.", "Map data", 2)});
    EXPECT_EQ(XLD_SaveSubfile(0, map(), 2), 0);  // no handle at all
    ERROR_ClearStack();
    EXPECT_EQ(read("XLDLIBS/MAPDATA0.XLD"), before);
    expect_clean();
}

TEST_F(Xld, OpenSubfileHandsTheFileToTheCaller) {
    map_library({bytes_of("aaaa"), bytes_of("stream me")});
    mount();
    uint16_t fh = 0xFFFF;
    uint32_t offset = 0;
    ASSERT_EQ(XLD_OpenSubfile(map(), 2, &fh, &offset), 1);
    EXPECT_EQ(offset, 8u + 8u + 4u);
    EXPECT_EQ(XLD_Library.open_flag, 0);
    XLD_Close();  // not the module's file any more
    EXPECT_EQ(open_dos_files(), 1);
    char buf[9];
    ASSERT_EQ(DOS_Seek(static_cast<int16_t>(fh), DOS_SEEK_START, static_cast<int32_t>(offset)), 1);
    ASSERT_EQ(DOS_Read(static_cast<int16_t>(fh), Game_ToGame(buf), 9), 9);
    EXPECT_EQ(std::string(buf, 9), "stream me");
    EXPECT_EQ(XLD_CloseFile(static_cast<int16_t>(fh)), 1);
    EXPECT_EQ(UI_service_counters.push_pointer_calls, 0u);
    expect_clean();
}

TEST_F(Xld, WholeFilesLoadAndLibraryFilesByNumber) {
    put("XLDLIBS/ITEMLIST.DAT", "items");
    put("XLDLIBS/MAPDATA2.XLD", "library two, raw");
    mount();
    uint32_t h = XLD_LoadFile(Get_file_type_record(FT_ITEM_LIST));
    ASSERT_NE(h, 0u);
    EXPECT_EQ(handle_bytes(h), "items");
    EXPECT_EQ(uint32_t{MEM_HandleRecord(h)->user_value}, 0u);
    // Whole files are read again every time.
    uint32_t h2 = XLD_LoadFile(Get_file_type_record(FT_ITEM_LIST));
    EXPECT_NE(h2, h);
    uint32_t lib = XLD_LoadLibraryFile(map(), 2);
    ASSERT_NE(lib, 0u);
    EXPECT_EQ(handle_bytes(lib), "library two, raw");
    EXPECT_EQ(XLD_LoadLibraryFile(map(), 10), 0u);
    EXPECT_EQ(XLD_FailureKind, XLD_FAIL_INVALID);
    EXPECT_EQ(UI_service_counters.push_pointer_calls, 3u);
    ERROR_ClearStack();
    expect_clean();
}

TEST_F(Xld, SaveFileReplacesTheLibraryFileOnlyWhenComplete) {
    put("XLDLIBS/CURRENT/PRTCHAR1.XLD", "old contents");
    mount();
    uint32_t party = Get_file_type_record(FT_PARTY_CHAR_DATA);
    uint32_t h = handle_with("new contents!");
    EXPECT_EQ(XLD_SaveFile(h, party, 1), 1);
    EXPECT_EQ(read("XLDLIBS/CURRENT/PRTCHAR1.XLD"), "new contents!");
    // A library file that did not exist is created.
    EXPECT_EQ(XLD_SaveFile(h, party, 4), 1);
    EXPECT_EQ(read("XLDLIBS/CURRENT/PRTCHAR4.XLD"), "new contents!");
    EXPECT_EQ(ERROR_num_errors, 0);
    EXPECT_EQ(XLD_SaveFile(h, party, 10), 0);
    EXPECT_EQ(XLD_FailureKind, XLD_FAIL_INVALID);
    ERROR_ClearStack();

    // The temporary file cannot take the whole block (a full disk).
    mount();
    party = Get_file_type_record(FT_PARTY_CHAR_DATA);
    uint32_t h2 = handle_with("never written");
    {
        data_test::FileSizeLimit limit(4);
        EXPECT_EQ(XLD_SaveFile(h2, party, 1), 0);
    }
    EXPECT_EQ(XLD_FailureKind, XLD_FAIL_UNUSABLE);
    EXPECT_EQ(xload_lines(), Lines{xload("Write failed.", "Party character data")});
    EXPECT_EQ(read("XLDLIBS/CURRENT/PRTCHAR1.XLD"), "new contents!");
    EXPECT_FALSE(exists("XLDLIBS/CURRENT/prtchar1.$$$"));
    expect_clean();
}

TEST_F(Xld, LabDataRunsItsPostLoadRoutineWhileClaimed) {
    put_library("XLDLIBS/LABDATA0.XLD", {bytes_of("lab1"), bytes_of("lab2")});
    put_library("XLDLIBS/MAPDATA0.XLD", {bytes_of("map")});
    mount();
    Install_post_load_probe();
    uint32_t lab = Get_file_type_record(FT_LAB_DATA);
    uint32_t h = XLD_LoadSubfile(lab, 2);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(Post_load_probe.calls, 1u);
    EXPECT_EQ(Post_load_probe.last_handle, h);
    EXPECT_EQ(Post_load_probe.last_file_type, lab);
    EXPECT_EQ(Post_load_probe.last_data, MEM_GetPointer(h));
    EXPECT_GE(Post_load_probe.last_claims, 1u);
    // Found in memory: not adjusted twice.
    EXPECT_EQ(XLD_LoadSubfile(lab, 2), h);
    EXPECT_EQ(Post_load_probe.calls, 1u);
    // Whole files of the type too; other types have no routine.
    EXPECT_NE(XLD_LoadLibraryFile(lab, 0), 0u);
    EXPECT_EQ(Post_load_probe.calls, 2u);
    EXPECT_NE(XLD_LoadSubfile(map(), 1), 0u);
    EXPECT_EQ(Post_load_probe.calls, 2u);
    expect_clean();
}

// A post-load routine that loads again while its library is open is refused
// (error 10 alone) and must not close the library of the load around it.
uint32_t g_inner_result = 1;
uint8_t g_inner_kind = 0xFF;
int g_inner_save = -1;
void load_again(uint32_t, uint32_t, uint32_t file_type) {
    g_inner_result = XLD_LoadSubfile(file_type, 1);
    g_inner_kind = XLD_FailureKind;
    g_inner_save = XLD_SaveSubfile(0, file_type, 1);
}

TEST_F(Xld, PostLoadRoutineCannotOpenASecondLibrary) {
    put_library("XLDLIBS/LABDATA0.XLD", {bytes_of("lab1"), bytes_of("lab2")});
    mount();
    Install_post_load_probe();
    Post_load_probe.hook = load_again;
    uint32_t lab = Get_file_type_record(FT_LAB_DATA);
    uint32_t h = XLD_LoadSubfile(lab, 2);
    EXPECT_NE(h, 0u);
    EXPECT_EQ(handle_bytes(h), "lab2");
    EXPECT_EQ(g_inner_result, 0u);
    EXPECT_EQ(g_inner_kind, XLD_FAIL_NONE);
    EXPECT_EQ(g_inner_save, 0);  // a refused save never reports success
    EXPECT_EQ(xload_lines(), Lines(2, xload("Library could not be opened.", "Lab data", 1)));
    expect_clean();
}

TEST_F(Xld, ErrorEntriesPrint) {
    uint32_t ft = map();
    XLD_Error(16, ft, 0);
    XLD_Error(XLD_ERR_READ, ft, 305);
    XLD_Error(XLD_ERR_WRITE, Get_file_type_record(FT_BASE_PALETTE), 0);
    EXPECT_EQ(data_test::error_lines(),
              (Lines{xload("Illegal error code.", "Map data"),
                     xload("Read failed.", "Map data", 305), xload("Write failed.", "")}));
}

}  // namespace
