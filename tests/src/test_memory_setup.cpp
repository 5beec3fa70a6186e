// The game's set-up of the memory manager: the two area requests and the
// maxmem limit, the large-memory strategy list, the texts written to
// ERROR.LOG on a failed start and on an out-of-memory request, and the error
// and busy hooks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "platform/vfs.h"
#include "src/memory_setup.h"
#include "src/ui/ui_services.h"
#include "zk/basemem.h"
#include "zk/error.h"
#include "zk/mem.h"

namespace {

std::string g_dir;

// A field of a packed record by value (the assertion macros bind references).
template <class T>
T v(T x) {
    return x;
}

FileType g_named_type;
const char kNamedType[] = "Test type";

class MemorySetup : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        char tmpl[] = "/tmp/kx_memsetup_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        g_dir = tmpl;
        char old_cwd[4096];
        ASSERT_NE(getcwd(old_cwd, sizeof old_cwd), nullptr);
        ASSERT_EQ(chdir(tmpl), 0);
        ASSERT_EQ(vfs_init(0), 0);
        ASSERT_EQ(chdir(old_cwd), 0);
    }
    static void TearDownTestSuite() {
        std::remove((g_dir + "/error.log").c_str());
        rmdir(g_dir.c_str());
    }
    void SetUp() override {
        // The texts checked here depend on exact layouts: no stress mode.
        const char* stress = std::getenv("MEM_STRESS");
        had_stress_ = stress != nullptr;
        if (had_stress_) stress_ = stress;
        unsetenv("MEM_STRESS");
        MEM_StressMode = 0;
        MEM_Exit();
        BASEMEM_Exit();
        ASSERT_EQ(BASEMEM_Init(), 1);
        ERROR_Init(nullptr);
        std::memcpy(saved_, Memory_area_requests, sizeof saved_);
        std::remove(log_path().c_str());
        Quit_flag = 0;
        UI_ResetServiceCounters();
        g_named_type = FileType{Game_RoutineId(&MEM_DefaultMover), 0xFF, 0, 0, Game_ToGame(kNamedType)};
    }
    void TearDown() override {
        MEM_Exit();
        BASEMEM_Exit();
        std::memcpy(Memory_area_requests, saved_, sizeof saved_);
        ERROR_Init(nullptr);
        if (had_stress_) setenv("MEM_STRESS", stress_.c_str(), 1);
    }
    static std::string log_path() { return g_dir + "/error.log"; }
    static std::string log_text() {
        std::ifstream f(log_path());
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }
    MemoryAreaRequest saved_[MEMORY_AREA_REQUEST_COUNT];
    bool had_stress_ = false;
    std::string stress_;
};

const char kBasememReport[] =
    "\nBASEMEM report\n\nPage size    : 4096\nLargest available free block in bytes  : 16777216\n\n";

TEST_F(MemorySetup, RequestsAndTheMaxmemLimit) {
    const MemoryAreaRequest& x = Memory_area_requests[0];
    const MemoryAreaRequest& d = Memory_area_requests[1];
    EXPECT_EQ(v(x.area_mask), 255);
    EXPECT_EQ(v(x.kind_flags), BASEMEM_KIND_EXTENDED);
    EXPECT_EQ(v(x.minimum), 0u);
    EXPECT_EQ(v(x.maximum), 7000000u);
    EXPECT_EQ(v(x.reserve), 100000u);
    EXPECT_EQ(v(d.area_mask), 255);
    EXPECT_EQ(v(d.kind_flags), BASEMEM_KIND_DOS);
    EXPECT_EQ(v(d.maximum), 1000000u);
    EXPECT_EQ(v(d.reserve), 100000u);

    Set_memory_maximum(4000);
    EXPECT_EQ(v(Memory_area_requests[0].maximum), 4096000u);
    EXPECT_EQ(v(Memory_area_requests[0].minimum), 0u);
    Memory_area_requests[0].minimum = 6000000;
    Set_memory_maximum(65535);  // the largest 16-bit value
    EXPECT_EQ(v(Memory_area_requests[0].maximum), 67107840u);
    EXPECT_EQ(v(Memory_area_requests[0].minimum), 6000000u);
    Set_memory_maximum(100);
    EXPECT_EQ(v(Memory_area_requests[0].minimum), 102400u);
}

TEST_F(MemorySetup, LargeMemoryGetsItsStrategiesAndReport) {
    ASSERT_EQ(Start_memory_manager(), MEMORY_START_LARGE);
    EXPECT_EQ(Memory_area_total(), 7005120u);
    const MemoryWorkspace& ws = MEM_Workspaces[0];
    EXPECT_EQ(v(ws.strategies), Game_ToGame(Large_memory_strategies));
    EXPECT_EQ(Large_memory_strategies[0], Game_RoutineId(&MEM_TakeFreeBlock));
    EXPECT_EQ(Large_memory_strategies[1], Game_RoutineId(&MEM_TidyAndRetry));
    EXPECT_EQ(Large_memory_strategies[2], Game_RoutineId(&MEM_ClearAllAndRetry));
    EXPECT_EQ(Large_memory_strategies[3], 0u);
    EXPECT_EQ(v(ws.out_of_memory_hook), Game_RoutineId(&Report_out_of_memory));
    EXPECT_STREQ(Game_ToHostAs<const char>(OPM_file_type.name), "OPM");
    EXPECT_EQ(v(OPM_file_type.mover), 0u);
    EXPECT_EQ(v(OPM_file_type.area_mask), 255);
    EXPECT_EQ(v(OPM_file_type.flags), MEM_FILETYPE_KILL_AT_FREE);
    EXPECT_EQ(access(log_path().c_str(), F_OK), -1);  // nothing logged

    // ClearAllAndRetry: persistent data gives way to a request that needs its room.
    const uint32_t p = MEM_Allocate(6000000, 1, Game_ToGame(&g_named_type));
    MEM_FreeMemory(p);
    const uint32_t big = MEM_Allocate(6500000, 2, Game_ToGame(&g_named_type));
    EXPECT_NE(big, 0u);
    EXPECT_EQ(MEM_FindLoadedHandle(1, Game_ToGame(&g_named_type)), 0u);
    EXPECT_EQ(ERROR_num_errors, 0);
}

TEST_F(MemorySetup, TooLittleMemoryIsLogged) {
    Set_memory_maximum(4000);
    EXPECT_EQ(Start_memory_manager(), MEMORY_START_TOO_SMALL);
    EXPECT_EQ(log_text(), "Not enough memory (898880 bytes missing).\n" + std::string(kBasememReport) + "\n");
    EXPECT_EQ(v(MEM_Workspaces[0].strategies), Game_ToGame(MEM_DefaultStrategies));
    EXPECT_EQ(v(MEM_Workspaces[0].out_of_memory_hook), 0u);
}

TEST_F(MemorySetup, FailedStartIsLogged) {
    Memory_area_requests[1].reserve = 200000;  // leaves no DOS memory
    EXPECT_EQ(Start_memory_manager(), MEMORY_START_FAILED);
    EXPECT_EQ(log_text(), "ZKMEM could not be initialised.\n" + std::string(kBasememReport) + "\n");
    EXPECT_EQ(MEM_Initialised, 0);
}

TEST_F(MemorySetup, OutOfMemoryReportGoesToTheLog) {
    ASSERT_EQ(Start_memory_manager(), MEMORY_START_LARGE);
    const uint32_t a = MEM_Allocate(1000, 3, Game_ToGame(&g_named_type));
    const uint32_t b = MEM_Allocate(20, 0, Game_ToGame(&OPM_file_type));
    const uint32_t c = MEM_Allocate(16, 4, Game_ToGame(&g_named_type));
    ASSERT_TRUE(a && b && c);
    MEM_ClaimPointer(b);
    MEM_FindLoadedHandle(3, Game_ToGame(&g_named_type));
    MEM_KillMemory(a);  // loaded twice: marked invalid
    MEM_FreeMemory(MEM_Allocate(40, 6, Game_ToGame(&g_named_type)));  // persistent
    // The large-memory list would clear the persistent block before giving up;
    // the default list keeps it for the report.
    MEM_Workspaces[0].strategies = Game_ToGame(MEM_DefaultStrategies);
    EXPECT_EQ(MEM_Allocate(8000000, 5, Game_ToGame(&g_named_type)), 0u);
    const std::string expected =
        "\nZKMEM could not allocate memory.\n"
        "Type : Test type 5\n"
        "Desired size: 8000000\n"
        "\nMemory manager report\n"
        "\n--- AREA 0 (7000000 bytes) ---\n"
        "In use : 1040, free : 6998920, potential : 6998960, LFB : 6998920.\n"
        "Allocated : 1000 bytes. Handle 1, C:0, L:2 Test type\n"
        "Allocated : 24 bytes. Handle 2, C:1, L:1 OPM\n"
        "Allocated : 16 bytes. Handle 3, C:0, L:1 Test type\n"
        "Persistent : 40 bytes. Handle 4, C:0, L:0 Test type\n"
        "Free : 6998920 bytes.\n"
        "\n--- AREA 1 (5120 bytes) ---\n"
        "In use : 0, free : 5120, potential : 5120, LFB : 5120.\n"
        "Free : 5120 bytes.\n"
        "\n"
        "\n";
    EXPECT_EQ(log_text(), expected);
}

TEST_F(MemorySetup, ErrorHookQuitsAndBusyHooksShowThePointer) {
    ASSERT_EQ(Start_memory_manager(), MEMORY_START_LARGE);
    Install_memory_hooks();
    EXPECT_EQ(MEM_ErrorHook, Game_RoutineId(&Quit_on_memory_error));
    // A request served from a free block is not slow: no pointer change.
    const uint32_t x = MEM_AllocDefault(3000000);
    MEM_AllocDefault(1000000);
    MEM_AllocDefault(2900000);
    EXPECT_EQ(UI_service_counters.push_pointer_calls, 0u);
    // One that needs tidying (3,000,000 free below, 100,000 above) shows the
    // busy pointer once and takes it off.
    MEM_KillMemory(x);
    ASSERT_NE(MEM_AllocDefault(3050000), 0u);
    EXPECT_EQ(UI_service_counters.push_pointer_calls, 1u);
    EXPECT_EQ(UI_service_counters.pop_pointer_calls, 1u);
    EXPECT_EQ(UI_service_counters.pointer_depth, 0u);
    EXPECT_EQ(Quit_flag, 0);
    // An illegal handle asks the game to quit.
    MEM_ClaimPointer(Game_ToGame(&MEM_Handles[0]) + 1);
    EXPECT_EQ(Quit_flag, 1);
}

}  // namespace
