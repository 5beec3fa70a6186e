// XLD batches: list order against read order, sharing of repeated and
// in-memory sub-files, private copies, the strict and lenient modes, the
// failures that give back every handle, and the batch loaders' directory
// search.
#include "data_fixture.h"
#include "src/data_loaders.h"

namespace {

using data_test::Bytes;
using data_test::DataDir;
using data_test::bytes_of;
using Lines = std::vector<std::string>;
using data_test::xload;
using data_test::xload_lines;

// Sub-file numbers in the order the lab data's post-load routine saw them,
// that is, the order they were read from the files.
std::vector<uint32_t> g_read_order;
void record_read(uint32_t, uint32_t handle, uint32_t) {
    const uint32_t n = MEM_HandleRecord(handle)->user_value;  // a packed field: copy it
    g_read_order.push_back(n);
}

std::string tag(uint16_t n) {
    return "s" + std::to_string(n);
}

// Lab-data libraries 0 and 1 whose sub-file n holds tag(n); sub-file 4 is empty.
class Batch : public DataDir {
protected:
    void SetUp() override {
        DataDir::SetUp();
        std::map<uint16_t, Bytes> subfiles;
        for (uint16_t n = 1; n <= 9; ++n) subfiles[n] = n == 4 ? Bytes{} : bytes_of(tag(n));
        for (uint16_t n = 100; n <= 105; ++n) subfiles[n] = bytes_of(tag(n));
        make_dir("XLDLIBS");
        std::string error;
        ASSERT_TRUE(xld_writer::WriteNumbered(host("XLDLIBS/LABDATA0.XLD"), subfiles, 0, &error))
            << error;
        mount();
        g_read_order.clear();
        Install_post_load_probe();
        Post_load_probe.hook = record_read;
    }
    uint32_t lab() { return Get_file_type_record(FT_LAB_DATA); }
    int loads(uint32_t h) { return MEM_HandleRecord(h)->loads; }
    bool allocated(uint32_t h) {
        return h && (MEM_HandleRecord(h)->flags & MEM_HANDLE_ALLOCATED) != 0;
    }
};

TEST_F(Batch, HandlesFollowTheListWhileFilesAreReadInOrder) {
    const uint16_t list[] = {105, 5, 4, 1};
    uint32_t handles[4] = {};
    ASSERT_EQ(XLD_LoadSubfiles(lab(), 4, list, handles), 1);
    // (An empty sub-file is not read, so its post-load routine does not run.)
    EXPECT_EQ(g_read_order, (std::vector<uint32_t>{1, 5, 105}));
    EXPECT_EQ(handle_bytes(handles[0]), tag(105));
    EXPECT_EQ(handle_bytes(handles[1]), tag(5));
    // The empty sub-file is an allocated, cleared block of length 0, and the
    // reads after it still come from the right place.
    EXPECT_NE(handles[2], 0u);
    EXPECT_EQ(MEM_GetBlockSize(handles[2]), 0u);
    EXPECT_EQ(handle_bytes(handles[3]), tag(1));
    EXPECT_EQ(ERROR_num_errors, 0);
    EXPECT_EQ(UI_service_counters.push_pointer_calls, 1u);
    EXPECT_EQ(XLD_BatchPass, 0);
    expect_clean();
}

TEST_F(Batch, RepeatedAndInMemorySubfilesAreShared) {
    uint32_t held = XLD_LoadSubfile(lab(), 3);
    ASSERT_NE(held, 0u);
    g_read_order.clear();
    const uint16_t list[] = {7, 3, 7};
    uint32_t handles[3] = {};
    ASSERT_EQ(XLD_LoadSubfiles(lab(), 3, list, handles), 1);
    EXPECT_EQ(g_read_order, (std::vector<uint32_t>{7}));  // 7 read once, 3 not at all
    EXPECT_EQ(handles[1], held);
    EXPECT_EQ(handles[0], handles[2]);
    EXPECT_EQ(loads(handles[0]), 2);
    EXPECT_EQ(loads(held), 2);

    // All in memory: no file is read and no pointer shown.
    const uint32_t pushes = UI_service_counters.push_pointer_calls;
    ASSERT_EQ(XLD_LoadSubfiles(lab(), 3, list, handles), 1);
    EXPECT_EQ(UI_service_counters.push_pointer_calls, pushes);
    EXPECT_EQ(g_read_order.size(), 1u);
    expect_clean();
}

TEST_F(Batch, PrivateCopiesAreBlocksOfTheirOwn) {
    // Not in memory: read twice, once shared and once private.
    const uint16_t list[] = {7, 7 | XLD_PRIVATE_COPY};
    uint32_t handles[2] = {};
    ASSERT_EQ(XLD_LoadSubfiles(lab(), 2, list, handles), 1);
    EXPECT_EQ(g_read_order, (std::vector<uint32_t>{7, 7}));
    EXPECT_NE(handles[0], handles[1]);
    EXPECT_EQ(handle_bytes(handles[1]), tag(7));
    EXPECT_EQ(XLD_LoadSubfile(lab(), 7), handles[0]);

    // In memory and held: the private one is a copy; a private copy of
    // sub-file 0 is no entry at all.
    g_read_order.clear();
    const uint16_t again[] = {7 | XLD_PRIVATE_COPY, 7, XLD_PRIVATE_COPY};
    uint32_t more[3] = {1, 1, 1};
    ASSERT_EQ(XLD_LoadSubfiles(lab(), 3, again, more), 1);
    EXPECT_TRUE(g_read_order.empty());
    EXPECT_EQ(more[1], handles[0]);
    EXPECT_NE(more[0], handles[0]);
    // A copy of a block in use is as large as the original's rounded block.
    EXPECT_EQ(handle_bytes(more[0]).substr(0, 2), tag(7));
    EXPECT_EQ(more[2], 0u);

    // One entry with the bit: a copy of the sub-file its low bits name.
    const uint16_t one = 7 | XLD_PRIVATE_COPY;
    uint32_t single = 0;
    ASSERT_EQ(XLD_LoadSubfiles(lab(), 1, &one, &single), 1);
    EXPECT_NE(single, handles[0]);
    EXPECT_EQ(handle_bytes(single).substr(0, 2), tag(7));
    expect_clean();
}

TEST_F(Batch, StrictFailsWhereLenientSkips) {
    struct Case {
        const char* name;
        std::vector<uint16_t> list;
        size_t skipped;         // the entry lenient mode leaves at 0
        Lines strict_errors;
        uint8_t strict_kind;
        bool strict_reads;      // whether the strict batch got to the files
    } cases[] = {
        {"entry 0", {3, 0}, 1, {xload("Subfile 0 not allowed.", "Lab data")}, XLD_FAIL_UNUSABLE,
         false},
        {"beyond the count", {2, 3, 10, 5}, 2, {xload("Subfile number is too high.", "Lab data", 10)},
         XLD_FAIL_INVALID, true},
        {"beyond library 1's count", {106, 2}, 0,
         {xload("Subfile number is too high.", "Lab data", 106)}, XLD_FAIL_INVALID, true},
        {"above 999", {2, 1000}, 1, {xload("Subfile number is too high.", "Lab data", 1000)},
         XLD_FAIL_INVALID, false},
    };
    for (const Case& c : cases) {
        // Sub-file 3 is in memory before the batch and must be given back.
        uint32_t held = XLD_LoadSubfile(lab(), 3);
        ASSERT_NE(held, 0u);
        const uint32_t pushes = UI_service_counters.push_pointer_calls;
        const uint16_t count = static_cast<uint16_t>(c.list.size());
        std::vector<uint32_t> handles(count, 0);
        EXPECT_EQ(XLD_LoadSubfiles(lab(), count, c.list.data(), handles.data()), 0) << c.name;
        EXPECT_EQ(XLD_FailureKind, c.strict_kind) << c.name;
        EXPECT_EQ(xload_lines(), c.strict_errors) << c.name;
        EXPECT_EQ(UI_service_counters.push_pointer_calls != pushes, c.strict_reads) << c.name;
        EXPECT_EQ(loads(held), 1) << c.name;
        for (uint32_t h : handles) {
            if (h && h != held) {
                EXPECT_FALSE(allocated(h)) << c.name;
            }
        }
        expect_clean();

        ASSERT_EQ(XLD_LoadSubfilesSkipping(lab(), count, c.list.data(), handles.data()), 1) << c.name;
        EXPECT_EQ(ERROR_num_errors, 0) << c.name;
        for (size_t i = 0; i < count; ++i) {
            if (i == c.skipped)
                EXPECT_EQ(handles[i], 0u) << c.name;
            else
                EXPECT_EQ(handle_bytes(handles[i]), tag(c.list[i])) << c.name;
        }
        for (uint32_t h : handles) MEM_FreeMemory(h);
        MEM_FreeMemory(held);
        MEM_ClearPersistentMemory();
        expect_clean();
    }
}

TEST_F(Batch, SizesOfTheList) {
    uint32_t h = 5;
    EXPECT_EQ(XLD_LoadSubfiles(lab(), 0, nullptr, &h), 1);
    EXPECT_EQ(h, 5u);
    const uint16_t zero = 0;
    EXPECT_EQ(XLD_LoadSubfiles(lab(), 1, &zero, &h), 1);
    EXPECT_EQ(h, 0u);
    std::vector<uint16_t> big(501, 1);
    std::vector<uint32_t> handles(501, 0);
    EXPECT_EQ(XLD_LoadSubfiles(lab(), 501, big.data(), handles.data()), 0);
    EXPECT_EQ(XLD_FailureKind, XLD_FAIL_INVALID);
    EXPECT_EQ(xload_lines(), Lines{xload("Too many sub-files in batch.", "Lab data")});
    EXPECT_TRUE(g_read_order.empty());
    std::vector<uint16_t> most(500, 2);
    most[0] = 1;
    EXPECT_EQ(XLD_LoadSubfiles(lab(), 500, most.data(), handles.data()), 1);
    EXPECT_EQ(g_read_order, (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(handle_bytes(handles[499]), tag(2));
    EXPECT_EQ(handles[1], handles[499]);
    expect_clean();
}

TEST_F(Batch, OneFailedEntry) {
    const uint16_t beyond = 50;
    uint32_t h = 9;
    EXPECT_EQ(XLD_LoadSubfiles(lab(), 1, &beyond, &h), 0);
    EXPECT_EQ(XLD_LoadSubfilesSkipping(lab(), 1, &beyond, &h), 1);
    EXPECT_EQ(h, 0u);
    EXPECT_EQ(xload_lines().size(), 2u);  // the load's errors stay in both modes
    // A missing library is a failure in both modes, so the directory search
    // can go on.
    const uint16_t missing = 305;
    EXPECT_EQ(XLD_LoadSubfilesSkipping(lab(), 1, &missing, &h), 0);
    EXPECT_EQ(XLD_FailureKind, XLD_FAIL_MISSING);
    const uint16_t two_missing[] = {305, 306};
    uint32_t handles[2];
    EXPECT_EQ(XLD_LoadSubfilesSkipping(lab(), 2, two_missing, handles), 0);
    EXPECT_EQ(XLD_FailureKind, XLD_FAIL_MISSING);
    EXPECT_EQ(xload_lines(), (Lines{xload("File does not exist.", "Lab data"),
                                    xload("Library could not be opened.", "Lab data", 305),
                                    xload("File does not exist.", "Lab data"),
                                    xload("Library could not be opened.", "Lab data")}));
    expect_clean();
}

TEST_F(Batch, ABadLibraryFailsTheBatchAndGivesBackWhatItRead) {
    put_library("XLDLIBS/LABDATA2.XLD", {bytes_of("x")}, 1);  // packed: yields no data
    mount();
    const uint16_t list[] = {1, 2, 200};
    uint32_t handles[3] = {};
    EXPECT_EQ(XLD_LoadSubfiles(lab(), 3, list, handles), 0);
    ASSERT_NE(handles[0], 0u);
    EXPECT_FALSE(allocated(handles[0]));
    EXPECT_FALSE(allocated(handles[1]));
    expect_clean();
}

TEST_F(Batch, LoadersSearchTheDataDirectories) {
    put_library("SRC/XLDLIBS/MAPDATA0.XLD", {bytes_of("a"), bytes_of("b")});
    mount();
    Add_data_directory("C:\\SRC");
    const uint16_t list[] = {2, 0, 1};
    uint32_t handles[3] = {};
    EXPECT_EQ(Load_subfiles(FT_MAP_DATA, 3, list, handles), 0);
    EXPECT_EQ(xload_lines(), Lines{xload("Subfile 0 not allowed.", "Map data")});
    ASSERT_EQ(Load_subfiles_skipping_zero(FT_MAP_DATA, 3, list, handles), 1);
    EXPECT_EQ(ERROR_num_errors, 0);
    EXPECT_EQ(handle_bytes(handles[0]), "b");
    EXPECT_EQ(handles[1], 0u);
    EXPECT_EQ(handle_bytes(handles[2]), "a");
    const uint16_t one = 2;
    uint32_t h = 0;
    ASSERT_EQ(Load_subfiles_skipping_zero(FT_MAP_DATA, 1, &one, &h), 1);
    EXPECT_EQ(h, handles[0]);
    expect_clean();
}

}  // namespace
