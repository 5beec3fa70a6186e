// The start-up of the libraries as the main program does it (status word,
// large-memory set-up, shut-down) and ERROR.LOG's out-of-memory report with
// the memory manager's full report, on a fixed clock.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

#include "../zk/system_fixture.h"
#include "platform/gamemem.h"
#include "platform/routines.h"
#include "platform/vfs.h"
#include "src/error_log.h"
#include "src/main_program.h"
#include "src/memory_setup.h"
#include "src/xftypes.h"
#include "zk/basemem.h"
#include "zk/blev.h"
#include "zk/dsa.h"
#include "zk/error.h"
#include "zk/mem.h"
#include "zk/system.h"

namespace {

// Hands the comparison macros a copy instead of a reference into the workspace record, since gtest
// binds its arguments by reference and a packed field could not supply one.
template <class T>
T v(T x) {
    return x;
}

// Lives at namespace scope because allocations are given its address and the report reads the type
// name through it later. SetUp fills it, as its fields are game addresses and routine ids that
// have to be made at run time.
FileType g_named_type;
const char kNamedType[] = "Test type";

class LibraryStart : public ::testing::Test {
protected:
    // The order matters: environment first, then the file system over an empty directory, then the
    // libraries shut down so that Init_libraries starts from nothing. The clock and language come
    // last, as the expected log text depends on both.
    void SetUp() override {
        // The report checked here depends on exact layouts: no stress mode.
        const char* stress = std::getenv("MEM_STRESS");
        // The values are copied into strings because the pointer getenv returns need not survive
        // the unsetenv and setenv calls that follow.
        had_stress_ = stress != nullptr;
        if (had_stress_) stress_ = stress;
        unsetenv("MEM_STRESS");
        MEM_StressMode = 0;
        const char* tz = std::getenv("TZ");
        had_tz_ = tz != nullptr;
        if (had_tz_) tz_ = tz;
        // The log prints the start time as local time, so the zone is pinned and tzset makes the C
        // library take it up.
        setenv("TZ", "UTC", 1);
        tzset();

        // mkdtemp overwrites the X's in place, so the template has to be a writable array and not
        // a string literal.
        char tmpl[] = "/tmp/kx_errlog_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        char old_cwd[4096];
        ASSERT_NE(getcwd(old_cwd, sizeof old_cwd), nullptr);
        // The file system is initialised while the temporary directory is current, which is where
        // ERROR.LOG is expected later. The old directory is restored straight after, so other
        // tests keep their relative paths.
        ASSERT_EQ(chdir(tmpl), 0);
        ASSERT_EQ(vfs_init(0), 0);
        ASSERT_EQ(chdir(old_cwd), 0);
        Reset_file_types();
        Add_game_directory();

        system_fixture::reset();
        MEM_Exit();
        BASEMEM_Exit();
        ERROR_Init(Print_error_text);
        // 1000000000 seconds after the epoch is Sunday 9 September 2001, 01:46:40 UTC, the time
        // the expected log header shows.
        Start_time = _Game_TIMEB_{1000000000u, 0, 0, 0};
        format_short_text(Version_text);
        Current_language = 1;
        g_named_type = FileType{Game_RoutineId(&MEM_DefaultMover), 0xFF, 0, 0, Game_ToGame(kNamedType)};
    }
    void TearDown() override {
        // The log is closed before its directory is removed below, and before the memory manager
        // it reports on is shut down.
        Close_error_log();
        MEM_Exit();
        BASEMEM_Exit();
        ERROR_Init(nullptr);
        system_fixture::reset();
        Reset_file_types();
        if (had_stress_) setenv("MEM_STRESS", stress_.c_str(), 1);
        if (had_tz_) setenv("TZ", tz_.c_str(), 1);
        else unsetenv("TZ");
        tzset();
        [[maybe_unused]] int r = std::system(("rm -rf " + dir_).c_str());
    }
    // Reads in binary so that line ends are compared byte for byte. A log that was never created
    // gives an empty string.
    std::string log_text() const {
        std::ifstream f(dir_ + "/ERROR.LOG", std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }
    std::string dir_;
    bool had_stress_ = false, had_tz_ = false;
    std::string stress_, tz_;
};

TEST_F(LibraryStart, LargeMemoryStartsEverythingAndTheShutDownEndsIt) {
    const uint32_t status = Init_libraries();
    EXPECT_EQ(status, 0x80ECu);
    const MemoryWorkspace& ws = MEM_Workspaces[0];
    EXPECT_EQ(v(ws.areas[0].size), 7000000u);
    EXPECT_EQ(v(ws.areas[1].size), 5120u);
    EXPECT_EQ(v(ws.out_of_memory_hook), Game_RoutineId(&Report_out_of_memory));
    EXPECT_EQ(v(ws.strategies), Game_ToGame(Large_memory_strategies));
    EXPECT_EQ(Large_memory_strategies[2], Game_RoutineId(&MEM_ClearAllAndRetry));
    // Persistent data gives way to a request that needs its room.
    MEM_FreeMemory(MEM_Allocate(6000000, 1, Game_ToGame(&g_named_type)));
    // Area 0 holds 7000000 bytes, and the 6000000 freed above still lie there as persistent data.
    // Only 1000000 are free, so 6500000 can be had only once that block is cleared.
    EXPECT_NE(MEM_Allocate(6500000, 2, Game_ToGame(&g_named_type)), 0u);
    EXPECT_EQ(ERROR_num_errors, 0);
    EXPECT_EQ(Error_log_open, 0);  // nothing to report

    Exit_libraries(status);
    EXPECT_EQ(MEM_Initialised, 0);
    EXPECT_EQ(SYSTEM_Initialised, 0);
    EXPECT_EQ(SYSTEM_Flags, 0u);
    EXPECT_EQ(BLEV_Initialised, 0);
    EXPECT_EQ(DSA_Initialised, 0);
}

TEST_F(LibraryStart, OutOfMemoryReportStaysOpenUntilTheLogIsClosed) {
    ASSERT_EQ(Init_libraries(), 0x80ECu);
    const uint32_t a = MEM_Allocate(1000, 3, Game_ToGame(&g_named_type));
    // The 20 bytes asked for appear as 24 in the report, while 1000, 16 and 40 stay as they are.
    // That fits sizes rounded up to a multiple of 8.
    const uint32_t b = MEM_Allocate(20, 0, Game_ToGame(&OPM_file_type));
    const uint32_t c = MEM_Allocate(16, 4, Game_ToGame(&g_named_type));
    ASSERT_TRUE(a && b && c);
    // This claim is the C:1 of handle 2 in the report, and the lookup on the next line raises
    // handle 1 to L:2.
    MEM_ClaimPointer(b);
    MEM_FindLoadedHandle(3, Game_ToGame(&g_named_type));
    MEM_KillMemory(a);  // loaded twice: marked invalid
    MEM_FreeMemory(MEM_Allocate(40, 6, Game_ToGame(&g_named_type)));  // persistent
    // The large-memory list would clear the persistent block before giving up;
    // the default list keeps it for the report.
    MEM_Workspaces[0].strategies = Game_ToGame(MEM_DefaultStrategies);
    // 8000000 is more than the whole of area 0, so no clearing or moving of blocks could satisfy
    // it and the out-of-memory hook has to report.
    EXPECT_EQ(MEM_Allocate(8000000, 5, Game_ToGame(&g_named_type)), 0u);
    EXPECT_EQ(MEM_Allocate(8000000, 5, Game_ToGame(&MEM_DefaultFileType)), 0u);  // no name: no type line
    EXPECT_EQ(Error_log_open, 1);
    // In use is 1000 + 24 + 16 = 1040. Free is 7000000 - 1040 - 40 = 6998920, and potential adds
    // the 40 persistent bytes back to give 6998960.
    const std::string area1 =
        "\nMemory manager report\n"
        "\n--- AREA 0 (7000000 bytes) ---\n"
        "In use : 1040, free : 6998920, potential : 6998960, LFB : 6998920.\n"
        "Allocated : 1000 bytes. Handle 1, C:0, L:2 (invalid) Test type 3\n"
        "Allocated : 24 bytes. Handle 2, C:1, L:1 OPM 0\n"
        "Allocated : 16 bytes. Handle 3, C:0, L:1 Test type 4\n"
        "Persistent : 40 bytes. Handle 4, C:0, L:0 Test type 6\n"
        "Free : 6998920 bytes.\n"
        "\n--- AREA 1 (5120 bytes) ---\n"
        "In use : 0, free : 5120, potential : 5120, LFB : 5120.\n"
        "Free : 5120 bytes.\n"
        "\n"
        "\n";
    // Closing writes the support lines at the end, so the log is read only afterwards. The header
    // appears once although two reports were made, because the first one left the log open.
    Close_error_log();
    EXPECT_EQ(Error_log_open, 0);
    EXPECT_EQ(log_text(),
              "\n\n**** Error log ****\n\nVelmor v1.38 (created on Jul 25 1996 12:39:09)\n"
              "Executed on Sun Sep 09 01:46:40 2001\n\n"
              "\nZKMEM could not allocate memory.\nType : Test type 5\nDesired size: 8000000\n" +
                  area1 + "\nZKMEM could not allocate memory.\nDesired size: 8000000\n" + area1 +
                  "\n\nPlease look in the file README.TXT to find out how to reach\nour support hotline.\n\n");
    Exit_libraries(0x80EC);
}

}  // namespace
