// The project's XLD writer: what it writes the game reads back under the
// same numbers, and its checker refuses what the game refuses.
#include "data_fixture.h"

namespace {

using data_test::Bytes;
using data_test::DataDir;
using data_test::bytes_of;

class XldWriter : public DataDir {};

TEST_F(XldWriter, NumberedSubfilesLoadUnderTheirNumbers) {
    std::map<uint16_t, Bytes> subfiles;
    // The numbers lie on both sides of library borders: 1, 7 and 99 go to file 0, 100 and 199 to
    // file 1, 305 to file 3, 999 to file 9.
    for (uint16_t n : {1, 7, 99, 100, 199, 305, 999}) subfiles[n] = bytes_of("sub" + std::to_string(n));
    make_dir("XLDLIBS");
    std::string error;
    ASSERT_TRUE(xld_writer::WriteNumbered(host("XLDLIBS/MAPDATA0.XLD"), subfiles, 0, &error)) << error;
    // Only the library files that hold a number are written; gaps are empty.
    EXPECT_FALSE(exists("XLDLIBS/MAPDATA2.XLD"));
    xld_writer::Library lib3;
    ASSERT_TRUE(xld_writer::ReadLibrary(host("XLDLIBS/MAPDATA3.XLD"), &lib3, &error)) << error;
    // 305 is index 5 of library 3 (305 - 300), so the library ends after 6 entries and 300 to 304
    // are empty.
    ASSERT_EQ(lib3.subfiles.size(), 6u);
    EXPECT_TRUE(lib3.subfiles[0].empty());

    mount();
    for (const auto& [n, bytes] : subfiles) {
        uint32_t h = XLD_LoadSubfile(Get_file_type_record(FT_MAP_DATA), n);
        ASSERT_NE(h, 0u) << n;
        EXPECT_EQ(handle_bytes(h), std::string(bytes.begin(), bytes.end())) << n;
    }
    // 300 exists only as an empty entry before 305: its length is 0 and no error is counted.
    EXPECT_EQ(XLD_GetSubfileLength(Get_file_type_record(FT_MAP_DATA), 300), 0);
    EXPECT_EQ(ERROR_num_errors, 0);
}

TEST_F(XldWriter, RefusesWhatTheGameCannotAddressOrRead) {
    std::string error;
    // Number 0 belongs to no library, and 1000 would need a library 10, which one digit cannot
    // name.
    EXPECT_FALSE(xld_writer::WriteNumbered(host("MAPDATA0.XLD"), {{0, Bytes{}}}, 0, &error));
    EXPECT_FALSE(xld_writer::WriteNumbered(host("MAPDATA0.XLD"), {{1000, Bytes{}}}, 0, &error));
    EXPECT_FALSE(xld_writer::WriteNumbered(host("MAPDATA.XLD"), {{5, Bytes{}}}, 0, &error));
    EXPECT_TRUE(xld_writer::Build(std::vector<Bytes>(101), 0, &error).empty());
    // 100 sub-files still fit: 8 header bytes plus 100 lengths of 4 bytes make 408.
    EXPECT_EQ(xld_writer::Build(std::vector<Bytes>(100)).size(), 408u);

    Bytes good = xld_writer::Build({bytes_of("ab"), bytes_of("cde")}, 2);
    xld_writer::Library lib;
    ASSERT_TRUE(xld_writer::Parse(good.data(), good.size(), &lib));
    EXPECT_EQ(lib.type, 2);
    EXPECT_EQ(lib.subfiles[1], bytes_of("cde"));
    // One byte short, the last sub-file no longer has its 3 bytes.
    Bytes cut(good.begin(), good.end() - 1);
    EXPECT_FALSE(xld_writer::Parse(cut.data(), cut.size(), &lib, &error));
    Bytes many = good;
    // Byte 6 is the low byte of the sub-file count.
    many[6] = 101;
    EXPECT_FALSE(xld_writer::Parse(many.data(), many.size(), &lib, &error));
    Bytes magic = good;
    magic[3] = 'o';
    EXPECT_FALSE(xld_writer::Parse(magic.data(), magic.size(), &lib, &error));
    EXPECT_FALSE(xld_writer::Parse(good.data(), 7, &lib, &error));
}

TEST_F(XldWriter, ATrailingDigitNamesTheLibraryFile) {
    EXPECT_EQ(xld_writer::LibraryPath("X/MAPDATA0.XLD", 7), "X/MAPDATA7.XLD");
    EXPECT_EQ(xld_writer::LibraryPath("X/MAPDATA0.XLD", 10), "");
    EXPECT_EQ(xld_writer::LibraryPath("X/SLAB", 1), "");
    EXPECT_EQ(xld_writer::SubfileLibrary(999), 9);
    // Library 0 starts at number 1, so 99 is index 98, whereas 100 is index 0 of library 1.
    EXPECT_EQ(xld_writer::SubfileIndex(99), 98);
    EXPECT_EQ(xld_writer::SubfileIndex(1000), -1);
}

}  // namespace
