// BASEMEM: block table, rounding and fill patterns, the table limit, fills,
// copies, alignment, the report and the error texts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "error_capture.h"
#include "platform/gamemem.h"
#include "zk/basemem.h"
#include "zk/error.h"

namespace {

using Lines = std::vector<std::string>;

// Builds one captured error as the error stack gives it. The library name in front and the newline
// at the end are not part of what BASEMEM_FormatError writes, as the BasememFormat cases show.
std::string basemem_line(const std::string& message, int line) {
    return "BASEMEM: " + message + "\n(line " + std::to_string(line) + " of file zkbasmem)\n";
}

class Basemem : public ::testing::Test {
protected:
    void SetUp() override {
        // BASEMEM_Exit empties the table first, so blocks left by an earlier test cannot take up
        // entries that this one counts on.
        BASEMEM_Exit();
        ASSERT_EQ(BASEMEM_Init(), 1);
        error_capture::install();
    }
    void TearDown() override {
        BASEMEM_Exit();
        ERROR_Init(nullptr);
    }
    // Finds the table index of a block, or -1. State 0 marks a free entry, so an address still
    // standing in one does not count as a match.
    static int entry_of(uint32_t address) {
        for (int i = 0; i < BASEMEM_MAX_BLOCKS; i++)
            if (BASEMEM_table[i].state && BASEMEM_table[i].address == address) return i;
        return -1;
    }
};

// One request with the size and the fill byte the block must end up with.
struct AllocCase {
    uint32_t size, flags, rounded;
    uint8_t fill;
};

TEST_F(Basemem, AllocRoundsByKindFillsAndRecordsTheEntry) {
    // Kind 2 rounds up to 16 bytes and kind 1 to 4096: 17 bytes become 32, 4097 become 8192. Flag
    // 0x100 asks for zeroed memory; without it the block is filled with 0xCC.
    const AllocCase cases[] = {
        {1, 0x002, 16, 0xCC},    {16, 0x002, 16, 0xCC},   {17, 0x102, 32, 0x00},
        {4097, 0x101, 8192, 0x00}, {4096, 0x001, 4096, 0xCC}, {1, 0x201, 4096, 0xCC},
    };
    for (const AllocCase& c : cases) {
        uint32_t a = BASEMEM_Alloc(c.size, c.flags);
        ASSERT_NE(a, 0u) << c.size;
        int i = entry_of(a);
        ASSERT_GE(i, 0);
        const BasememEntry& e = BASEMEM_table[i];
        EXPECT_EQ(e.size, c.rounded) << c.size;
        // The entry keeps the caller's flags and adds the in-use bit, plus the locked bit when
        // 0x200 was asked for.
        uint32_t state = c.flags | BASEMEM_STATE_IN_USE | ((c.flags & 0x200) ? BASEMEM_STATE_LOCKED : 0);
        EXPECT_EQ(e.state, state) << c.size;
        const uint8_t* p = Game_ToHostAs<uint8_t>(a);
        std::vector<uint8_t> expected(c.rounded, c.fill);
        EXPECT_EQ(std::memcmp(p, expected.data(), c.rounded), 0) << c.size;
        EXPECT_EQ(a % 8, 0u);
    }
    EXPECT_TRUE(error_capture::take().empty());
}

// A size of zero gives 0 like a failure does, but leaves the error stack empty, so a result of 0
// alone does not mean that an error was pushed.
TEST_F(Basemem, SizeZeroReturnsZeroAndReportsNothing) {
    EXPECT_EQ(BASEMEM_Alloc(0, 1), 0u);
    EXPECT_EQ(ERROR_IsStackEmpty(), 1);
}

TEST_F(Basemem, TheTableHoldsFiftyBlocksAndReusesAFreedEntry) {
    std::vector<uint32_t> blocks;
    for (int i = 0; i < BASEMEM_MAX_BLOCKS; i++) {
        uint32_t a = BASEMEM_Alloc(32, 2);
        ASSERT_NE(a, 0u) << i;
        blocks.push_back(a);
    }
    EXPECT_EQ(BASEMEM_Alloc(32, 2), 0u);
    EXPECT_EQ(error_capture::take(), Lines{basemem_line("No free entry in table.", 617)});

    // An entry from the middle is freed. The other 49 stay in use, so the next block can only go
    // into this one.
    int freed = entry_of(blocks[17]);
    EXPECT_EQ(BASEMEM_Free(blocks[17]), 1);
    EXPECT_EQ(BASEMEM_table[freed].state, 0u);
    uint32_t again = BASEMEM_Alloc(64, 0x102);
    ASSERT_NE(again, 0u);
    EXPECT_EQ(entry_of(again), freed);
}

TEST_F(Basemem, FailuresPushTheirCodesAndLines) {
    EXPECT_EQ(BASEMEM_Alloc(10, 3), 0u);
    // Only the zero-fill flag is set here, which leaves no kind.
    EXPECT_EQ(BASEMEM_Alloc(10, 0x100), 0u);  // kind 0
    EXPECT_EQ(BASEMEM_GetFreeMemSize(0), 0u);
    uint32_t a = BASEMEM_Alloc(10, 2);
    EXPECT_EQ(BASEMEM_Free(a), 1);
    // The first call cleared the entry, so a second free of the same address finds nothing and
    // returns 0.
    EXPECT_EQ(BASEMEM_Free(a), 0);
    EXPECT_EQ(BASEMEM_Free(0), 0);
    // More than the heap can give: the kind decides the message; a size whose
    // rounding would wrap is refused the same way.
    EXPECT_EQ(BASEMEM_Alloc(0x7FFFFFFF, 2), 0u);
    // Rounding 0xFFFFFFFF up to a multiple of 4096 would wrap to 0 in 32 bits, whereas 0x7FFFFFFF
    // above only becomes 0x80000000 and is simply too large.
    EXPECT_EQ(BASEMEM_Alloc(0xFFFFFFFF, 1), 0u);
    // Seven calls failed and seven messages are expected, in call order; the successful allocation
    // and the first free add none.
    EXPECT_EQ(error_capture::take(),
              (Lines{basemem_line("Unsupported memory type.", 802), basemem_line("Unsupported memory type.", 802),
                     basemem_line("Unsupported memory type.", 353), basemem_line("Could not find entry.", 914),
                     basemem_line("Could not find entry.", 914),
                     basemem_line("Out of DOS memory (DPMI error code : 0).", 648),
                     basemem_line("Out of XMS memory (DPMI error code : 0).", 685)}));
    // Failed calls leave the table unchanged.
    for (const BasememEntry& e : BASEMEM_table) EXPECT_EQ(e.state, 0u);
}

TEST_F(Basemem, FreeMemSizesAndTheNoOpLocks) {
    EXPECT_EQ(BASEMEM_GetFreeMemSize(1), 16711680u);
    EXPECT_EQ(BASEMEM_GetFreeMemSize(2), 105120u);
    EXPECT_EQ(BASEMEM_LockRegion(0, 0), 1);
    EXPECT_EQ(BASEMEM_UnlockRegion(0x1234, 10), 1);
    EXPECT_EQ(ERROR_IsStackEmpty(), 1);
}

TEST_F(Basemem, FillsWriteWholeBytesAndWordsOnly) {
    // Zeroed memory makes each byte that a fill leaves alone show up as 0.
    uint32_t a = BASEMEM_Alloc(16, 0x102);
    uint8_t* p = Game_ToHostAs<uint8_t>(a);
    // Seven bytes hold one whole 32-bit word, stored low byte first; the remaining three bytes
    // stay 0.
    BASEMEM_FillMemLong(a, 7, 0x11223344);
    const uint8_t after_long[8] = {0x44, 0x33, 0x22, 0x11, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(p, after_long, 8), 0);
    BASEMEM_FillMemLong(a + 8, 3, 0xFFFFFFFF);  // below 4 bytes: nothing
    EXPECT_EQ(p[8], 0);
    // The start need not be aligned: offsets 2 to 6 become 0xAB, overwriting half of the earlier
    // word, and offset 7 stays 0.
    BASEMEM_FillMemByte(a + 2, 5, 0x1AB);  // the byte of the value
    const uint8_t after_byte[8] = {0x44, 0x33, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0};
    EXPECT_EQ(std::memcmp(p, after_byte, 8), 0);

    BASEMEM_FillMemByte(0, 4, 1);
    BASEMEM_FillMemLong(0, 4, 1);
    BASEMEM_FillMemByte(0x10, 4, 1);  // inside the no-access block
    // Byte and word fills report the same message and line, hence three equal entries.
    EXPECT_EQ(error_capture::take(),
              Lines(3, basemem_line("Illegal parameters.", 1482)));
}

TEST_F(Basemem, CopyHandlesOverlapBothWaysAndRefusesNull) {
    uint32_t a = BASEMEM_Alloc(32, 0x102);
    uint8_t* p = Game_ToHostAs<uint8_t>(a);
    for (int i = 0; i < 10; i++) p[i] = static_cast<uint8_t>(i);
    // The source comes first, then the destination. Copying upwards from the first byte would
    // overwrite p[3] before it was read and repeat 0, 1, 2, so the data must survive as if moved
    // from the end.
    BASEMEM_CopyMem(a, a + 3, 10);  // forward overlap
    const uint8_t up[13] = {0, 1, 2, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(std::memcmp(p, up, 13), 0);
    // Here the destination lies below the source. Offsets 0 to 9 get the digits back, and 10 to 12
    // keep 7, 8, 9 because the copy does not reach them.
    BASEMEM_CopyMem(a + 3, a, 10);  // backward overlap
    const uint8_t down[13] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 7, 8, 9};
    EXPECT_EQ(std::memcmp(p, down, 13), 0);

    BASEMEM_CopyMem(0, a, 4);
    BASEMEM_CopyMem(a, 0, 4);
    EXPECT_EQ(error_capture::take(), Lines(2, basemem_line("Illegal parameters.", 1576)));
}

// Multiples of eight, zero included, stay as they are; 9 goes up to 16.
TEST(BasememAlign, RoundsUpToEight) {
    const uint32_t cases[][2] = {{0x1001, 0x1008}, {0x1008, 0x1008}, {0, 0}, {0x1007, 0x1008}, {9, 16}};
    for (const auto& c : cases) EXPECT_EQ(BASEMEM_AlignMemptr(c[0]), c[1]) << c[0];
}

TEST_F(Basemem, ExitFreesEveryBlockAndInitStartsClean) {
    // These blocks are deliberately not freed, so that BASEMEM_Exit has to do it.
    for (int i = 0; i < 5; i++) ASSERT_NE(BASEMEM_Alloc(100, 1), 0u);
    BASEMEM_Exit();
    for (const BasememEntry& e : BASEMEM_table) EXPECT_EQ(e.state, 0u);
    EXPECT_EQ(x86_heap_check(), 0);
    EXPECT_EQ(BASEMEM_Init(), 1);
    EXPECT_EQ(BASEMEM_Init(), 1);  // repeated calls are harmless
    EXPECT_GT(BASEMEM_page_size, 0u);
}

// The data starts with the error code, the DPMI code and the line; its last member is the game
// address of the file name.
struct FormatCase {
    BasememErrorData data;
    uint32_t space;
    std::string expected;
};

TEST(BasememFormat, MessagesArgumentsAndBounds) {
    static const char kFile[] = "zkbasmem";
    const uint32_t file = Game_ToGame(kFile);
    // A DPMI code is printed only when bit 0x8000 is set, so 0x0012 comes out as 0. The line and
    // file part is dropped when either is 0, and an unknown code gets a text of its own. A space
    // of 8 leaves room for seven characters and the terminator.
    const FormatCase cases[] = {
        {{7, 0, 914, 0, file}, 400, "Could not find entry.\n(line 914 of file zkbasmem)"},
        {{17, 0, 5, 0, file}, 400, "Illegal error code.\n(line 5 of file zkbasmem)"},
        {{2, 0x8012, 648, 0, file}, 400, "Out of DOS memory (DPMI error code : 0x8012).\n(line 648 of file zkbasmem)"},
        {{2, 0x0012, 648, 0, file}, 400, "Out of DOS memory (DPMI error code : 0).\n(line 648 of file zkbasmem)"},
        {{16, 0, 0, 0, file}, 400, "Illegal parameters."},
        {{16, 0, 1482, 0, 0}, 400, "Illegal parameters."},
        {{1, 0, 617, 0, file}, 8, "No free"},
    };
    for (const FormatCase& c : cases) {
        char out[400];
        // With the buffer full of '#', a missing terminator would make the string comparison fail.
        std::memset(out, '#', sizeof out);
        BASEMEM_FormatError(out, reinterpret_cast<const uint8_t*>(&c.data), c.space);
        EXPECT_EQ(std::string(out), c.expected);
    }
    // Never more than 200 bytes, whatever the space.
    static char long_file[300];
    // The last byte stays 0 and ends the 299-character name.
    std::memset(long_file, 'f', sizeof long_file - 1);
    char out[400];
    BasememErrorData d{12, 0x8000, 65535, 0, Game_ToGame(long_file)};
    BASEMEM_FormatError(out, reinterpret_cast<const uint8_t*>(&d), sizeof out);
    // 199 characters and the terminator make 200 bytes, although 400 were offered.
    EXPECT_EQ(std::strlen(out), 199u);
}

TEST_F(Basemem, ReportGoesToTheStandardOutput) {
    ::testing::internal::CaptureStdout();
    BASEMEM_PrintReport(0);
    // Text still held in the stdio buffer has to reach the capture before it is read.
    std::fflush(stdout);
    std::string out = ::testing::internal::GetCapturedStdout();
    // The page size is taken from the library, not fixed. The free block figure is 65536 more than
    // BASEMEM_GetFreeMemSize(1) returns, so the two cannot share one constant.
    EXPECT_EQ(out, "\nBASEMEM report\n\nPage size    : " + std::to_string(BASEMEM_page_size) +
                       "\nLargest available free block in bytes  : 16777216\n\n");
}

}  // namespace
