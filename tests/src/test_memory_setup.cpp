// The game's memory types and the game run's memory hooks: the fatal hook
// and the busy pointer shown while an allocation tidies memory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/main_program.h"
#include "src/memory_setup.h"
#include "src/ui/pointers.h"
#include "src/ui/ui_services.h"
#include "zk/basemem.h"
#include "zk/error.h"
#include "zk/mem.h"

namespace {

template <class T>
T v(T x) {
    return x;
}

class MemoryHooks : public ::testing::Test {
protected:
    void SetUp() override {
        // The tidying checked here depends on exact layouts: no stress mode.
        const char* stress = std::getenv("MEM_STRESS");
        had_stress_ = stress != nullptr;
        if (had_stress_) stress_ = stress;
        unsetenv("MEM_STRESS");
        MEM_StressMode = 0;
        MEM_Exit();
        BASEMEM_Exit();
        ASSERT_EQ(BASEMEM_Init(), 1);
        ERROR_Init(nullptr);
        UI_ResetServiceCounters();
        ASSERT_EQ(MEM_Init(MEMORY_AREA_REQUEST_COUNT, Game_ToGame(Memory_area_requests)), 1);
    }
    void TearDown() override {
        MEM_Exit();
        BASEMEM_Exit();
        ERROR_Init(nullptr);
        if (had_stress_) setenv("MEM_STRESS", stress_.c_str(), 1);
    }
    bool had_stress_ = false;
    std::string stress_;
};

TEST_F(MemoryHooks, OpmTypeIsNamedAndNeverMoves) {
    Init_game_file_types();
    EXPECT_STREQ(Game_ToHostAs<const char>(OPM_file_type.name), "OPM");
    EXPECT_EQ(v(OPM_file_type.mover), 0u);
    EXPECT_EQ(v(OPM_file_type.area_mask), 255);
    EXPECT_EQ(v(OPM_file_type.flags), MEM_FILETYPE_KILL_AT_FREE);
}

TEST_F(MemoryHooks, BusyHooksShowThePointerOnlyWhileTidying) {
    Install_memory_hooks();
    EXPECT_EQ(MEM_ErrorHook, Game_RoutineId(&Fatal_memory_error));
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
    // The memory manager's own pointer, entry 24 of the table.
    Show_busy_pointer();
    EXPECT_EQ(Pointer_stack[Pointer_depth], Mouse_pointer_address(POINTER_MEMORY));
    Hide_busy_pointer();
    // Outside the game run the fatal hook only sets the exit code: the
    // caller goes on with its own failure path.
    Exit_code = 0;
    EXPECT_EQ(MEM_ClaimPointer(Game_ToGame(&MEM_Handles[0]) + 1), 0u);
    EXPECT_EQ(Exit_code, 1);
}

}  // namespace
