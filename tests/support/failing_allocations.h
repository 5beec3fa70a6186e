// Allocations of the memory manager that fail on request: the current
// workspace's strategy list is swapped for one whose only strategy takes a
// free block as usual but answers 0 (nothing found) from the n-th
// allocation on, or at that one alone. The memory manager then reports the
// failure as it does when memory runs out.
//   const FailingAllocations no_memory(2);  // the third allocation on fails
#pragma once

#include <cstdint>

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "zk/mem.h"

namespace failing_alloc {

// Allocations fail from the `fail_at`-th on (0 = the next), -1 none; with
// `fail_once` only that one fails.
inline int fail_at = -1;
inline bool fail_once = false;
inline uint32_t take_or_fail(uint32_t size, uint8_t mask) {
    if (fail_at == 0) {
        if (fail_once) fail_at = -1;
        return 0;
    }
    if (fail_at > 0) fail_at--;
    return MEM_TakeFreeBlock(size, mask);
}
inline uint32_t failing_strategies[2];
// Routes the workspace's allocations through take_or_fail until restored.
struct FailingAllocations {
    uint32_t saved;
    explicit FailingAllocations(int at, bool once = false) {
        fail_at = at;
        fail_once = once;
        failing_strategies[0] = Game_RoutineId(&take_or_fail);
        failing_strategies[1] = 0;
        saved = MEM_Workspaces[MEM_CurrentWorkspace].strategies;
        MEM_Workspaces[MEM_CurrentWorkspace].strategies = Game_ToGame(failing_strategies);
    }
    ~FailingAllocations() {
        MEM_Workspaces[MEM_CurrentWorkspace].strategies = saved;
        fail_at = -1;
        fail_once = false;
    }
    FailingAllocations(const FailingAllocations&) = delete;
    FailingAllocations& operator=(const FailingAllocations&) = delete;
};

}  // namespace failing_alloc
