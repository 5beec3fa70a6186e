// The automap bits of the current 3D map: the bit layout, loading with its
// two errors, the routines' range and block limits, the debug switch and
// when the automap is written back.
#include <gtest/gtest.h>

#include <cstdio>

#include "automap_fixture.h"

namespace {

using map_test::AutomapMap;
using map_test::Bytes;

// The line number is part of the compared text, so an expected error matches only when it is
// raised from that exact place in the source.
std::string automap_error(const std::string& text, int line) {
    return "Velmor: " + text + "\n(line " + std::to_string(line) + " of file src\\automap)\n";
}

using Automap = AutomapMap;

// A 10 x 10 map needs 100 bits, rounded up to 13 bytes, so the last byte is only half used.
TEST_F(Automap, BitsLieRowByRowLeastSignificantFirst) {
    EXPECT_EQ(Automap_size(10, 10), 13u);
    ASSERT_EQ(install_3d(open_map(10, 10), 13), 1);
    EXPECT_EQ(Automap_length, 13u);
    EXPECT_EQ(Automap_changed, 0);
    struct Case {
        int16_t x, y;
        size_t byte;
        uint8_t mask;
    };
    // The bit is (y - 1) * width + x - 1: (1, 2) gives bit 10, which is byte 1 with mask 4, and
    // (10, 10) gives bit 99, byte 12 with mask 8.
    const Case cases[] = {{1, 1, 0, 1}, {8, 1, 0, 0x80}, {9, 1, 1, 1}, {1, 2, 1, 4}, {10, 10, 12, 8}};
    for (const Case& c : cases) {
        // The bits of earlier cases stay set, so each case is compared with the bytes just before
        // it; (1, 1) and (8, 1) share byte 0.
        const std::string was = automap_bytes();
        EXPECT_EQ(Is_automap_square_explored(c.x, c.y), 0) << c.x << "," << c.y;
        Set_automap_square_explored(c.x, c.y);
        const std::string now = automap_bytes();
        for (size_t i = 0; i < 13; i++)
            EXPECT_EQ(uint8_t(now[i]), uint8_t(was[i]) | (i == c.byte ? c.mask : 0)) << c.x << "," << c.y;
        // A set square returns its mask within the byte, not 1, so callers may only test for
        // non-zero.
        EXPECT_EQ(Is_automap_square_explored(c.x, c.y), c.mask);
    }
    EXPECT_EQ(Automap_changed, 1);
    expect_clean();
}

TEST_F(Automap, SquaresOutsideTheMapAreIgnoredAndASetBitStillCountsAsAChange) {
    ASSERT_EQ(install_3d(open_map(10, 10), 13), 1);
    // Coordinates start at 1. Without the range check (11, 3) would give bit 30, the bit of square
    // (1, 4).
    const int16_t outside[][2] = {{3, 0}, {0, 3}, {11, 3}, {3, 11}, {-1, 1}, {1, -1}, {-32768, -32768}, {32767, 1}};
    for (const auto& s : outside) {
        Set_automap_square_explored(s[0], s[1]);
        EXPECT_EQ(Is_automap_square_explored(s[0], s[1]), 0);
    }
    EXPECT_EQ(automap_bytes(), std::string(13, '\0'));
    EXPECT_EQ(Automap_changed, 0);

    Set_automap_square_explored(2, 1);
    ASSERT_EQ(Automap_changed, 1);
    Save_automap();
    ASSERT_EQ(Automap_changed, 0);
    // The bit is already set here, yet the change flag is raised again after the save cleared it.
    Set_automap_square_explored(2, 1);
    EXPECT_EQ(Automap_changed, 1);
}

TEST_F(Automap, AShortAutomapIsKeptAndOnlyItsOwnBytesAreUsed) {
    // With 12 bytes instead of 13 the load reports failure but keeps the block, so Automap_length
    // rather than the map size must limit each access.
    EXPECT_EQ(install_3d(open_map(10, 10), 12), 0);
    EXPECT_EQ(data_test::error_lines(),
              std::vector<std::string>{automap_error("Automap file has the wrong length.", 1415)});
    EXPECT_EQ(Automap_length, 12u);
    ASSERT_NE(Automap_handle, 0u);
    Set_automap_square_explored(6, 10);  // bit 95, the last of the block
    Set_automap_square_explored(7, 10);  // bit 96: byte 12 lies beyond it
    Set_automap_square_explored(10, 10);
    EXPECT_NE(Is_automap_square_explored(6, 10), 0);
    EXPECT_EQ(Is_automap_square_explored(7, 10), 0);
    EXPECT_EQ(Is_automap_square_explored(10, 10), 0);
    EXPECT_EQ(uint8_t(automap_bytes()[11]), 0x80);
    expect_clean();
}

TEST_F(Automap, AMissingAutomapLeavesNoBlockToTouchOrSave) {
    // A previous map's automap leaves its length behind.
    ASSERT_EQ(install_3d(open_map(10, 10), 13), 1);
    // The handle is cleared by hand while the length stays 13; the failed load has to reset that
    // length itself.
    MEM_FreeMemory(Automap_handle);
    Automap_handle = 0;
    GameState.map = 2;
    EXPECT_EQ(Load_automap(), 0);
    EXPECT_EQ(data_test::error_lines().back(), automap_error("File access error.", 1407));
    EXPECT_EQ(Automap_handle, 0u);
    EXPECT_EQ(Automap_length, 0u);
    Set_automap_square_explored(1, 1);
    EXPECT_EQ(Automap_changed, 0);
    EXPECT_EQ(Is_automap_square_explored(1, 1), 0);
    // The debug switch is answered before the block is looked at, so it gives 1 even with no
    // automap loaded.
    DebugSwitch = 1;
    EXPECT_EQ(Is_automap_square_explored(1, 1), 1);
    DebugSwitch = 0;
    const std::string file = automap_file();
    Close_automap_data();
    EXPECT_EQ(automap_file(), file);
    expect_clean();
}

TEST_F(Automap, TheDebugSwitchShowsEverySquareButSetsOnlyRealBits) {
    ASSERT_EQ(install_3d(open_map(10, 10), 13), 1);
    DebugSwitch = 1;
    // The last two squares lie off the map and still read as explored, as the switch also comes
    // before the range check.
    for (const auto& s : {std::pair<int16_t, int16_t>{1, 1}, {10, 10}, {0, 0}, {-5, 300}})
        EXPECT_EQ(Is_automap_square_explored(s.first, s.second), 1);
    Set_automap_square_explored(3, 1);
    DebugSwitch = 0;
    EXPECT_EQ(automap_bytes(), std::string(1, '\x04') + std::string(12, '\0'));
    EXPECT_EQ(Is_automap_square_explored(1, 1), 0);
}

TEST_F(Automap, OnlyAChangedAutomapIsWrittenBackAndAFailedWriteIsRetried) {
    ASSERT_EQ(install_3d(open_map(10, 10), 13), 1);
    // Unchanged: leaving writes nothing (the file on disk stays as it was
    // made meanwhile).
    const std::string marker = "XLDLIBS/CURRENT/AUTOMAP0.XLD";
    // The block in memory is all zero, so an unwanted write on closing would replace these 0x55
    // bytes.
    put_library(marker, {Bytes(13, 0x55)});
    Close_automap_data();
    EXPECT_EQ(Automap_handle, 0u);
    EXPECT_EQ(automap_file().substr(automap_file().size() - 13), std::string(13, '\x55'));

    ASSERT_EQ(Load_automap(), 1);
    // In the reloaded 0x55 bytes bit 1 is clear, so the 0x02 found at the end can only come from
    // this call.
    Set_automap_square_explored(2, 1);
    // The library is gone while the game saves: the change stays pending.
    const std::string file = automap_file();
    ASSERT_EQ(std::remove(host(marker).c_str()), 0);
    Save_automap();
    EXPECT_EQ(Automap_changed, 1);
    // With the library back, closing retries the write because the change flag is still set.
    put(marker, file);
    Close_automap_data();
    EXPECT_EQ(uint8_t(automap_file()[automap_file().size() - 13]) & 0x02, 0x02);
    EXPECT_EQ(Automap_changed, 0);
    expect_clean();
}

}  // namespace
