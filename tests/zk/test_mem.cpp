// Memory manager: start-up, handles, claims, the loaded-handle cache, growing
// and shrinking, the strategies, tidying, discarding, the table limits, the
// hooks, the error texts and the stress mode.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "mem_fixture.h"

using namespace memtest;

namespace {

// The counters and the log are globals because the hooks are plain functions called through a
// routine id and have no way to reach the fixture object.
int g_error_hook_calls = 0;
void error_hook() { g_error_hook_calls++; }

int g_busy_begin = 0;
int g_busy_end = 0;
void busy_begin() { g_busy_begin++; }
void busy_end() { g_busy_end++; }

std::vector<std::string> g_hook_log;
void pre_hook(uint32_t ws) { g_hook_log.push_back("pre " + std::to_string(ws)); }
void post_hook(uint32_t ws) { g_hook_log.push_back("post " + std::to_string(ws)); }
void oom_hook(uint32_t size, uint32_t user, uint32_t type, uint32_t ws) {
    // The error is already on the stack when the hook runs.
    const auto errs = mem_errors();
    // Taking the newest error code into the log entry fixes the order of events: "after 13" means
    // the error was pushed before the hook ran. An empty stack is logged as -1, so the wrong order
    // shows up as a text mismatch and not as a read from an empty vector.
    g_hook_log.push_back("oom " + std::to_string(size) + " " + std::to_string(user) + " " + std::to_string(type) + " " +
                         std::to_string(ws) + " after " + std::to_string(errs.empty() ? -1 : errs.back().code));
}

// The fields are error code, source line and module name, so a comparison with this constant
// checks where the error was raised as well as which error it was.
const MemError kOutOfMemory{13, 288, "zkmemalo"};

class Mem : public MemFixture {
protected:
    // The hook counters and the log outlive a single test, so they are reset here. Without this a
    // test that expects exact counts would depend on which tests ran before it.
    void SetUp() override {
        MemFixture::SetUp();
        g_error_hook_calls = g_busy_begin = g_busy_end = 0;
        g_hook_log.clear();
    }
};

// ---- Start-up -----------------------------------------------------------------

TEST_F(Mem, GameRequestsGiveTheAreasOfBothKinds) {
    // The fields read as area mask, kind, minimum, maximum and reserve. The second request asks
    // for up to 1000000 bytes but must leave 100000 of its kind free, which cuts the area down to
    // 5120 bytes.
    MemoryAreaRequest req[2] = {{255, 1, 0, 7000000, 100000}, {255, 2, 0, 1000000, 100000}};
    ASSERT_EQ(MEM_Init(2, ga(req)), 1);
    EXPECT_EQ(v(ws()->area_count), 2);
    EXPECT_EQ(v(area_rec(0)->size), 7000000u);
    EXPECT_EQ(v(area_rec(1)->size), 5120u);
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(v(area_rec(i)->start % 8), 0u);
        // A fresh area is one free block: the chain has a single entry, which starts at the area's
        // start and has handle 0, the mark of a free block.
        const auto c = chain(i);
        ASSERT_EQ(v(c.size()), 1u);
        EXPECT_EQ(c[0].address, v(area_rec(i)->start));
        EXPECT_EQ(c[0].handle, 0u);
    }
    EXPECT_EQ(MEM_CheckMemory(), 1);
    EXPECT_EQ(v(ws()->strategies), ga(MEM_DefaultStrategies));
    EXPECT_EQ(MEM_WorkspaceSlots[0], ga(ws()));

    // A second start changes nothing.
    const uint32_t h = MEM_AllocDefault(100);
    // A live allocation and the start address are noted first, so a second start that rebuilt the
    // areas would show up as a lost block, a moved area or more than two BASEMEM blocks.
    const uint32_t start = area_rec(0)->start;
    EXPECT_EQ(MEM_Init(2, ga(req)), 1);
    EXPECT_EQ(v(area_rec(0)->start), start);
    EXPECT_EQ(MEM_GetBlockSize(h), 100u);
    EXPECT_EQ(basemem_blocks(), 2);

    // Leaving gives both areas back to BASEMEM and clears the initialised flag, even though the
    // block behind h is still allocated.
    MEM_Exit();
    EXPECT_EQ(basemem_blocks(), 0);
    EXPECT_EQ(MEM_Initialised, 0);
}

TEST_F(Mem, AreaEndsAreAlignedInward) {
    start({8192 + 5});  // odd maximum: the end is rounded down to a multiple of 8
    EXPECT_EQ(v(area_rec(0)->size), 8192u);
}

struct InitFailCase {
    const char* name;
    // Only the second request varies. The first one is a good one in each case, so there is an
    // area to give back when the second fails.
    MemoryAreaRequest second;
    uint16_t line;
};

TEST_F(Mem, FailedRequestGivesEarlierAreasBack) {
    const InitFailCase cases[] = {
        {"reserve leaves too little", {255, 2, 0, 1000000, 100001}, 156},
        {"minimum above what is free", {255, 1, 20000, 10000, 0}, 156},
        {"unknown kind has nothing free", {255, 3, 0, 10000, 0}, 156},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one error stack, so it is emptied for each of them; otherwise an entry
        // from the previous case could satisfy the check below.
        ERROR_ClearStack();
        MemoryAreaRequest req[2] = {{255, 1, 0, 65536, 0}, c.second};
        // A failed start must leave nothing behind: it returns 0, the flag stays 0, and the
        // BASEMEM count is back at 0 although the first request could be met.
        EXPECT_EQ(MEM_Init(2, ga(req)), 0);
        EXPECT_EQ(MEM_Initialised, 0);
        EXPECT_EQ(basemem_blocks(), 0);
        const auto errs = mem_errors();
        ASSERT_FALSE(errs.empty());
        EXPECT_EQ(errs.back(), (MemError{4, c.line, "zkmem"}));
    }
}

TEST_F(Mem, BasememRefusalReportsLine179) {
    // Fill BASEMEM's table so that its allocation fails.
    std::vector<uint32_t> taken;
    while (basemem_blocks() < BASEMEM_MAX_BLOCKS) taken.push_back(BASEMEM_Alloc(16, 2));
    // Filling the table may leave errors of its own, so the stack is cleared here. The request
    // itself is the one that works as first request in the test above, which leaves the full table
    // as the cause of the failure.
    ERROR_ClearStack();
    MemoryAreaRequest req[1] = {{255, 1, 0, 65536, 0}};
    g_error_hook_calls = 0;
    // The hook is installed before MEM_Init so that the zero count checked below means the hook
    // was not called, and not that there was none to call.
    MEM_ErrorHook = Game_RoutineId(&error_hook);
    EXPECT_EQ(MEM_Init(1, ga(req)), 0);
    EXPECT_EQ(mem_errors().back(), (MemError{4, 179, "zkmem"}));
    EXPECT_EQ(g_error_hook_calls, 0);  // start-up errors do not call the hook
}

// ---- Sizes -------------------------------------------------------------------------

TEST_F(Mem, RequestsRoundToMultiplesOfEight) {
    start({65536});
    const struct {
        uint32_t request, block;
    } cases[] = {{0, 8}, {1, 8}, {8, 8}, {13, 16}, {255, 256}, {256, 256}, {1000, 1000}, {1001, 1008}};
    // Block sizes are the request rounded up to 8, with 8 as the least: 13 becomes 16, 1001
    // becomes 1008, and 0 still gets a block of 8, so a request for nothing yields a usable
    // handle.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        const uint32_t h = MEM_AllocDefault(c.request);
        ASSERT_NE(h, 0u);
        EXPECT_EQ(v(block_of(h)->size), v(c.block));
        // The caller gets back the size asked for, not the size of the block: a request of 13
        // reports 13 although its block has 16 bytes.
        EXPECT_EQ(MEM_GetBlockSize(h), c.request);
        EXPECT_EQ(address_of(h) % 8, 0u);
        // The handle keeps just the low byte of the request: 1000 is 3 * 256 + 232, so the byte is
        // 232, and for 256 it is 0.
        EXPECT_EQ(v(rec(h)->size_byte), static_cast<uint8_t>(c.request));
        EXPECT_EQ(v(rec(h)->loads), 1);
        EXPECT_EQ(v(rec(h)->priority), 128);
    }
    EXPECT_EQ(MEM_CheckMemory(), 1);
}

TEST_F(Mem, HugeRequestIsOutOfMemoryNotATinyBlock) {
    start({65536});
    // Adding 7 to 0xFFFFFFFF in 32 bits wraps to 6, which rounds down to 0. If the rounding let
    // that through, the caller would get a tiny block for a request of nearly 4 GB.
    EXPECT_EQ(MEM_AllocDefault(0xFFFFFFFFu), 0u);
    EXPECT_EQ(mem_errors().back(), kOutOfMemory);
}

// ---- Handle checks -------------------------------------------------------------------

struct HandleOp {
    const char* name;
    // The source line the operation passes on with error 15. Each operation has its own, so a
    // report tells which call was given the bad handle.
    uint16_t line;
    // Wraps the call so that operations with different parameter lists can all be run with nothing
    // but a handle.
    std::function<void(uint32_t)> call;
};

// The table drives both handle tests below: with handle 0 the operations must stay silent, with a
// bad handle they must report their own line. A new public function that takes a handle belongs in
// here to get both checks. The extra arguments are fillers, since the handle is expected to be
// rejected before they matter.
std::vector<HandleOp> handle_ops() {
    return {
        {"GetPointer", 1014, [](uint32_t h) { MEM_GetPointer(h); }},
        {"ClaimPointer", 1068, [](uint32_t h) { MEM_ClaimPointer(h); }},
        {"ReleasePointer", 1137, [](uint32_t h) { MEM_ReleasePointer(h); }},
        {"GetBlockSize", 1326, [](uint32_t h) { MEM_GetBlockSize(h); }},
        {"ReallocMemory", 1416, [](uint32_t h) { MEM_ReallocMemory(h, 64); }},
        {"FreeMemory", 1522, [](uint32_t h) { MEM_FreeMemory(h); }},
        {"KillMemory", 1599, [](uint32_t h) { MEM_KillMemory(h); }},
        {"ClearMemory", 1694, [](uint32_t h) { MEM_ClearMemory(h); }},
        {"DefaultMover", 1741, [](uint32_t h) { MEM_DefaultMover(h, 0, 0, 0); }},
    };
}

TEST_F(Mem, HandleZeroIsIgnoredSilently) {
    start({65536});
    // The hook is installed to show that handle 0 stays out of both reporting paths, the error
    // stack and the hook.
    MEM_ErrorHook = Game_RoutineId(&error_hook);
    for (const auto& op : handle_ops()) op.call(0);
    EXPECT_EQ(ERROR_num_errors, 0);
    EXPECT_EQ(g_error_hook_calls, 0);
    EXPECT_EQ(MEM_ClaimPointer(0), 0u);
}

TEST_F(Mem, IllegalHandlesReportTheCallersLine) {
    start({65536});
    MEM_ErrorHook = Game_RoutineId(&error_hook);
    const uint32_t good = MEM_AllocDefault(32);
    // The four values cover both ends of the table, the alignment within it and a foreign table.
    // The third lies inside the handle table, so a range check alone would accept it; the offset
    // must also be a multiple of the entry size.
    const uint32_t bad[] = {
        ga(&MEM_Handles[0]) - 1,                                   // just below the table
        ga(&MEM_Handles[MEM_MAX_HANDLES - 1]) + uint32_t{sizeof(MemoryHandle)},  // just past it
        good + 5,                                                  // inside an entry
        ga(&MEM_Blocks[0]),                                        // another table
    };
    for (uint32_t h : bad) {
        for (const auto& op : handle_ops()) {
            SCOPED_TRACE(op.name);
            // Clearing the stack and the counter for each pair of handle and operation makes
            // "exactly one error and one hook call" checkable per call.
            ERROR_ClearStack();
            g_error_hook_calls = 0;
            op.call(h);
            const auto errs = mem_errors();
            ASSERT_EQ(errs.size(), 1u);
            EXPECT_EQ(errs[0], (MemError{15, op.line, "zkmem"}));
            EXPECT_EQ(g_error_hook_calls, 1);
        }
    }
    // The good handle is untouched by all of it.
    EXPECT_EQ(MEM_GetBlockSize(good), 32u);
    EXPECT_EQ(MEM_CheckMemory(), 1);
    // The last entry of the table is a handle.
    EXPECT_EQ(MEM_CheckHandle(ga(&MEM_Handles[MEM_MAX_HANDLES - 1]), 1, 0), 1);
}

// ---- Claims --------------------------------------------------------------------------

TEST_F(Mem, ClaimCountSaturatesAndReleaseStopsAtZero) {
    start({65536});
    const uint32_t h = MEM_AllocDefault(16);
    const uint32_t a = MEM_GetPointer(h);
    // The count stops at 255 on the 256th claim. If it wrapped to 0 the block would look
    // unclaimed, and tidying could move it under a pointer still in use.
    for (int i = 0; i < 256; i++) EXPECT_EQ(MEM_ClaimPointer(h), a);
    EXPECT_EQ(v(rec(h)->claims), 255);
    // 300 releases are more than the 255 counted claims, so the last 45 find the count at 0 and
    // must leave it there without an error. Wrapping below zero would pin the block with claims
    // nobody holds.
    for (int i = 0; i < 300; i++) MEM_ReleasePointer(h);
    EXPECT_EQ(v(rec(h)->claims), 0);
    EXPECT_EQ(ERROR_num_errors, 0);
}

TEST_F(Mem, ClaimingAFreeHandleReportsError14WithTheHook) {
    start({65536});
    MEM_ErrorHook = Game_RoutineId(&error_hook);
    const uint32_t h = MEM_AllocDefault(16);
    // Killing empties the entry, but its address is still a proper place in the handle table. The
    // calls therefore report error 14 for a free handle and not error 15 for an illegal one, and
    // they return 0.
    MEM_KillMemory(h);
    EXPECT_EQ(MEM_ClaimPointer(h), 0u);
    EXPECT_EQ(MEM_GetPointer(h), 0u);
    EXPECT_EQ(mem_errors(), (std::vector<MemError>{{14, 1100, "zkmem"}, {14, 1028, "zkmem"}}));
    EXPECT_EQ(g_error_hook_calls, 2);
}

// ---- Free, kill and the loaded-handle cache --------------------------------------------

TEST_F(Mem, FreeIgnoresClaimedAndPersistentHandles) {
    start({65536});
    const uint32_t h = MEM_Allocate(40, 7, persistent_type());
    MEM_ClaimPointer(h);
    // A claimed block is not freed, and the load count is not lowered either, so the same free can
    // be repeated with effect once the claim is released.
    MEM_FreeMemory(h);
    EXPECT_EQ(v(rec(h)->flags), MEM_HANDLE_ALLOCATED);
    EXPECT_EQ(v(rec(h)->loads), 1);
    MEM_ReleasePointer(h);
    MEM_FreeMemory(h);
    // An entry has three states: in use with MEM_HANDLE_ALLOCATED set, persistent with flags 0 but
    // a block still attached, and empty with no block. Tests in this file tell them apart by these
    // two fields.
    EXPECT_EQ(v(rec(h)->flags), 0);  // persistent
    EXPECT_NE(v(rec(h)->block), 0u);
    // The whole entry is compared byte by byte afterwards, so a free or kill that changes any
    // field of a persistent handle is noticed. Even a kill leaves persistent data in place.
    const MemoryHandle before = *rec(h);
    MEM_FreeMemory(h);
    MEM_KillMemory(h);
    EXPECT_EQ(std::memcmp(&before, rec(h), sizeof before), 0);
    EXPECT_EQ(MEM_GetBlockSize(h), 0u);
    EXPECT_EQ(ERROR_num_errors, 0);  // freeing or killing a free handle is not reported
}

TEST_F(Mem, SecondLoadSurvivesOneFree) {
    start({65536});
    for (uint32_t type : {persistent_type(), kill_type()}) {
        const uint32_t h = MEM_Allocate(40, 3, type);
        // Finding a block that is in use hands out the same handle and raises its load count to 2,
        // so each finder owes one free.
        ASSERT_EQ(MEM_FindLoadedHandle(3, type), h);
        EXPECT_EQ(v(rec(h)->loads), 2);
        // The first free only takes the count from 2 to 1. The second one ends the use, and then
        // the type decides whether the block is kept as persistent or killed.
        MEM_FreeMemory(h);
        EXPECT_EQ(v(rec(h)->flags), MEM_HANDLE_ALLOCATED);
        MEM_FreeMemory(h);
        if (type == kill_type()) {
            EXPECT_EQ(v(rec(h)->block), 0u);  // killed
        } else {
            EXPECT_EQ(v(rec(h)->flags), 0);  // persistent
            EXPECT_NE(v(rec(h)->block), 0u);
            MEM_ClearPersistentMemory();
        }
    }
    EXPECT_EQ(MEM_CheckMemory(), 1);
}

TEST_F(Mem, KillWhileLoadedTwiceWaitsForTheLastFree) {
    start({65536});
    const uint32_t h = MEM_Allocate(40, 9, persistent_type());
    MEM_FindLoadedHandle(9, persistent_type());
    // A kill while two users hold the block only marks it invalid. It does not lower the load
    // count, so two frees are still needed after it.
    MEM_KillMemory(h);
    EXPECT_EQ(v(rec(h)->flags), MEM_HANDLE_ALLOCATED | MEM_HANDLE_INVALID);
    // An invalid block is hidden from the search, so no new user can join while the old ones
    // finish.
    EXPECT_EQ(MEM_FindLoadedHandle(9, persistent_type()), 0u);
    MEM_FreeMemory(h);
    EXPECT_NE(v(rec(h)->block), 0u);
    MEM_FreeMemory(h);
    EXPECT_EQ(v(rec(h)->block), 0u);  // killed, not kept persistent
    // A single chain entry means the killed block has merged with the free space around it.
    EXPECT_EQ(v(chain(0).size()), 1u);
}

// Reviving allocates a fresh block, moves the data into it and gives the old place up, while the
// handle stays the same. Code that kept the address from before the free would therefore read the
// wrong place and has to ask for it again.
TEST_F(Mem, FindingAPersistentBlockRevivesItAtANewAddress) {
    start({65536});
    const uint32_t h = MEM_Allocate(100, 42, persistent_type());
    fill(h, 5);
    const uint32_t old = address_of(h);
    MEM_FreeMemory(h);
    // The priority is set to an odd value so that the 128 seen after the revival proves it was
    // reset and not merely left alone.
    rec(h)->priority = 3;
    ASSERT_EQ(MEM_FindLoadedHandle(42, persistent_type()), h);
    EXPECT_EQ(v(rec(h)->flags), MEM_HANDLE_ALLOCATED);
    // Loading starts again at 1, because the free before the revival had already ended the earlier
    // use.
    EXPECT_EQ(v(rec(h)->loads), 1);
    EXPECT_EQ(v(rec(h)->priority), 128);
    EXPECT_NE(address_of(h), old);
    EXPECT_TRUE(holds(h, 5, 100));
    EXPECT_EQ(MEM_GetBlockSize(h), 100u);
    // One used handle shows that whatever the move needed in between has been given back.
    EXPECT_EQ(used_handles(), 1);
    EXPECT_EQ(MEM_CheckMemory(), 1);
    // Another user value or type is not this data.
    EXPECT_EQ(MEM_FindLoadedHandle(43, persistent_type()), 0u);
    EXPECT_EQ(MEM_FindLoadedHandle(42, kill_type()), 0u);
}

TEST_F(Mem, CopyOfDataInUseIsANewHandle) {
    start({65536});
    const uint32_t h = MEM_Allocate(60, 11, persistent_type());
    fill(h, 9);
    // Unlike a find, a copy does not share: the original keeps its load count of 1, and the new
    // handle has its own block under the same user value and type.
    const uint32_t n = MEM_CopyLoadedHandle(11, persistent_type());
    ASSERT_NE(n, 0u);
    EXPECT_NE(n, h);
    EXPECT_EQ(v(rec(h)->loads), 1);
    EXPECT_EQ(v(rec(n)->user_value), 11u);
    EXPECT_EQ(v(rec(n)->file_type), persistent_type());
    EXPECT_TRUE(holds(n, 9, 60));
    EXPECT_NE(address_of(n), address_of(h));
    // A persistent original is revived instead.
    MEM_KillMemory(n);
    // With n killed, h is the only block stored under 11, and this free makes it persistent. The
    // next call therefore has no user to protect and can hand out h itself.
    MEM_FreeMemory(h);
    EXPECT_EQ(MEM_CopyLoadedHandle(11, persistent_type()), h);
    EXPECT_TRUE(holds(h, 9, 60));
}

TEST_F(Mem, MoverlessTypesAreCopiedNotCalled) {
    start({65536});
    // Growing, copying and reviving move blocks of a type without a mover with
    // the plain copy.
    const uint32_t h = MEM_Allocate(24, 1, fixed_type());
    fill(h, 77);
    MEM_ReallocMemory(h, 200);
    EXPECT_EQ(MEM_GetBlockSize(h), 200u);
    EXPECT_TRUE(holds(h, 77, 24));
    const uint32_t n = MEM_CopyLoadedHandle(1, fixed_type());
    ASSERT_NE(n, 0u);
    EXPECT_TRUE(holds(n, 77, 24));
    // The copy has the same user value and type as h, so it has to go before the search below can
    // be sure to meet h.
    MEM_KillMemory(n);
    MEM_FreeMemory(h);
    EXPECT_EQ(MEM_FindLoadedHandle(1, fixed_type()), h);
    EXPECT_TRUE(holds(h, 77, 24));
    EXPECT_EQ(ERROR_num_errors, 0);
}

// ---- Resizing -----------------------------------------------------------------------------

TEST_F(Mem, ShrinkKeepsTheAddressAndFreesTheTail) {
    start({65536});
    const uint32_t h = MEM_AllocDefault(1000);
    const uint32_t after = MEM_AllocDefault(8);
    MEM_KillMemory(after);  // a free block follows the tail
    fill(h, 1);
    const uint32_t a = address_of(h);
    // Measured after the kill, so the difference checked below comes from the shrink alone: the
    // block goes from 1000 to 104 bytes and frees 896.
    const uint32_t free_before = MEM_GetFreeBytes(area(0));
    MEM_ReallocMemory(h, 100);
    // Shrinking cuts the block where it lies, so pointers into the part that is kept stay good.
    // Growing gives no such promise, as the next test shows.
    EXPECT_EQ(address_of(h), a);
    EXPECT_EQ(v(block_of(h)->size), 104u);
    EXPECT_EQ(MEM_GetBlockSize(h), 100u);
    EXPECT_EQ(MEM_GetFreeBytes(area(0)), free_before + 896);
    EXPECT_EQ(v(chain(0).size()), 2u);  // the tail merged with the free rest
    EXPECT_TRUE(holds(h, 1, 100));
    EXPECT_EQ(MEM_CheckMemory(), 1);
}

TEST_F(Mem, GrowMovesTheBytesAndKeepsTheHandle) {
    start({65536});
    const uint32_t h = MEM_Allocate(100, 0, counting_type());
    MEM_AllocDefault(8);  // pins the space right after
    fill(h, 4);
    const uint32_t a = address_of(h);
    // The log is emptied right before the call so that the single entry checked below belongs to
    // the growing.
    mover_calls().clear();
    MEM_ReallocMemory(h, 3000);
    EXPECT_NE(address_of(h), a);
    EXPECT_EQ(MEM_GetBlockSize(h), 3000u);
    EXPECT_TRUE(holds(h, 4, 100));
    ASSERT_EQ(mover_calls().size(), 1u);
    EXPECT_EQ(mover_calls()[0].handle, h);
    EXPECT_EQ(mover_calls()[0].old_address, a);
    // The mover is given the size of the old block, 100 rounded up to 104, and not the new size of
    // 3000; copying more would read past the end of the old block.
    EXPECT_EQ(mover_calls()[0].size, 104u);
    EXPECT_EQ(used_handles(), 2);  // the temporary handle is gone
    EXPECT_EQ(MEM_CheckMemory(), 1);
}

TEST_F(Mem, FailedGrowKeepsBlockAndSize) {
    start({5120});
    const uint32_t h = MEM_AllocDefault(100);
    fill(h, 8);
    // 6000 bytes exceed the whole area of 5120, so no strategy can help. The size byte must still
    // be 100 afterwards: recording the new size before the allocation succeeds would leave the
    // handle claiming bytes it does not have.
    MEM_ReallocMemory(h, 6000);
    EXPECT_EQ(MEM_GetBlockSize(h), 100u);
    EXPECT_EQ(v(rec(h)->size_byte), 100);
    EXPECT_TRUE(holds(h, 8, 100));
    EXPECT_EQ(mem_errors().back(), kOutOfMemory);
    // A fixed workspace does not grow blocks at all.
    ERROR_ClearStack();
    // With the flag set, the grow is refused without an error, so a caller can only notice it by
    // reading the size back.
    ws()->flags = MEM_WORKSPACE_FIXED;
    MEM_ReallocMemory(h, 200);
    EXPECT_EQ(MEM_GetBlockSize(h), 100u);
    EXPECT_EQ(ERROR_num_errors, 0);
}

// Growing, reviving and copying allocate first; in stress mode that
// allocation moves the very block being grown or copied, so the bytes must be
// read from where the block lies after it.
TEST_F(Mem, GrowReviveAndCopyReadTheBlockAfterTheirAllocation) {
    start({65536});
    // From here on each allocation moves the unclaimed movable blocks, which makes a source
    // address read too early wrong each time and not just now and then.
    MEM_StressMode = 1;
    const uint32_t g = MEM_Allocate(64, 1, persistent_type());
    const uint32_t p = MEM_Allocate(64, 2, persistent_type());
    const uint32_t c = MEM_Allocate(64, 3, persistent_type());
    fill(g, 10);
    fill(p, 20);
    fill(c, 30);
    // p has to be persistent so that the find further down takes the reviving path and not the one
    // that only raises the load count.
    MEM_FreeMemory(p);

    MEM_ReallocMemory(g, 500);
    EXPECT_TRUE(holds(g, 10, 64));
    EXPECT_EQ(MEM_FindLoadedHandle(2, persistent_type()), p);
    EXPECT_TRUE(holds(p, 20, 64));
    // The allocation for the copy moves c as well, so both the copy and the original are checked
    // for the bytes of c.
    const uint32_t n = MEM_CopyLoadedHandle(3, persistent_type());
    ASSERT_NE(n, 0u);
    EXPECT_TRUE(holds(n, 30, 64));
    EXPECT_TRUE(holds(c, 30, 64));
    EXPECT_EQ(MEM_CheckMemory(), 1);
}

// The same without the stress mode: the room for the larger block is made by
// tidying, which first moves the block being grown down into the hole below it.
TEST_F(Mem, GrowReadsTheBlockWhereTidyingPutIt) {
    // The blocks take 1000 + 1000 + 2000 + 3192 = 7192 of the 8192 bytes. Once the hole is killed
    // there are 1000 bytes free at each end, enough for 2000 in total but not in one piece.
    // Sliding the three blocks down joins them into exactly 2000 bytes at the top.
    start({8192});
    const uint32_t hole = MEM_AllocDefault(1000);
    const uint32_t g = MEM_Allocate(1000, 0, counting_type());
    const uint32_t y = MEM_AllocDefault(2000);
    const uint32_t w = MEM_AllocDefault(3192);  // 1000 bytes stay free at the end
    ASSERT_TRUE(hole && g && y && w);
    fill(g, 90);
    fill(y, 91);
    fill(w, 92);
    MEM_KillMemory(hole);
    mover_calls().clear();
    MEM_ReallocMemory(g, 2000);
    EXPECT_EQ(MEM_GetBlockSize(g), 2000u);
    EXPECT_TRUE(holds(g, 90, 1000));
    EXPECT_TRUE(holds(y, 91, 2000));
    EXPECT_TRUE(holds(w, 92, 3192));
    // Only g has the counting type, so the moves of y and w are not logged. The two entries are
    // the slide down to the start of the area and the move into the larger block.
    ASSERT_EQ(mover_calls().size(), 2u);
    EXPECT_EQ(mover_calls()[0].new_address, v(area_rec(0)->start));  // tidying
    EXPECT_EQ(mover_calls()[1].old_address, v(area_rec(0)->start));  // growing
    EXPECT_EQ(MEM_CheckMemory(), 1);
}

// ---- Strategies ------------------------------------------------------------------------------

TEST_F(Mem, TakeFreeBlockPrefersTheFirstOfEqualBlocks) {
    start({8192, 8192});
    // Across areas: the earlier area.
    const uint32_t first = MEM_AllocDefault(64);
    EXPECT_EQ(v(MEM_GetAreaOfBlock(rec(first)->block)), area(0));
    MEM_KillMemory(first);

    // Within an area: two free 64-byte blocks, nothing larger anywhere.
    const uint32_t other = MEM_AllocDefault(8192);  // fills area 0, the first of the largest
    const uint32_t a = MEM_AllocDefault(64);
    // The small block keeps a and b apart. Without it the two would merge into one free block when
    // they are killed, and there would be no tie to decide.
    const uint32_t s1 = MEM_AllocDefault(16);
    const uint32_t b = MEM_AllocDefault(64);
    // 64 + 16 + 64 = 144, so this takes the rest of area 1 and leaves the two killed blocks as the
    // only free space in both areas.
    const uint32_t rest = MEM_AllocDefault(8192 - 144);
    ASSERT_TRUE(a && s1 && b && rest && other);
    EXPECT_EQ(v(MEM_GetAreaOfBlock(rec(a)->block)), area(1));
    const uint32_t addr_a = address_of(a);
    MEM_KillMemory(a);
    MEM_KillMemory(b);
    const int entries = used_block_entries();
    const uint32_t h = MEM_AllocDefault(64);
    EXPECT_EQ(address_of(h), addr_a);
    EXPECT_EQ(used_block_entries(), entries);  // the block was taken whole, not cut
}

TEST_F(Mem, DefaultStrategiesRunInOrder) {
    start({8192});
    MEM_BeginBusyHook = Game_RoutineId(&busy_begin);
    MEM_EndBusyHook = Game_RoutineId(&busy_end);
    // Strategy 1: room at hand, no busy hooks.
    const uint32_t x = MEM_Allocate(2048, 0, persistent_type());
    const uint32_t y = MEM_Allocate(2048, 0, persistent_type());
    const uint32_t z = MEM_Allocate(2048, 0, persistent_type());
    // The fourth block fills the area: 4 * 2048 = 8192. The holes made below are then the only
    // free space.
    MEM_Allocate(2048, 0, persistent_type());
    EXPECT_EQ(g_busy_begin + g_busy_end, 0);
    // Strategy 2: two holes of 2048 need tidying for 4096.
    MEM_KillMemory(x);
    MEM_KillMemory(z);
    // The block y still lies between the two holes, so 4096 bytes are free but not in one piece.
    // Tidying moves y out of the way, and the busy hooks bracket that work once.
    const uint32_t big = MEM_Allocate(4096, 5, persistent_type());
    ASSERT_NE(big, 0u);
    EXPECT_EQ(g_busy_begin, 1);
    EXPECT_EQ(g_busy_end, 1);
    // Strategy 3: the only room is held by persistent blocks.
    MEM_FreeMemory(big);
    MEM_FreeMemory(y);
    // The persistent blocks hold 4096 + 2048 = 6144 bytes and the rest is in use, so 6000 only
    // fits if both are discarded. Keeping either one would make the request fail.
    const uint32_t again = MEM_Allocate(6000, 6, persistent_type());
    ASSERT_NE(again, 0u);
    EXPECT_EQ(MEM_FindLoadedHandle(5, persistent_type()), 0u);  // discarded
    // The counts rise by one pair for the whole allocation, and begin and end stay balanced.
    EXPECT_EQ(g_busy_begin, 2);
    EXPECT_EQ(g_busy_end, 2);
    EXPECT_EQ(ERROR_num_errors, 0);
    EXPECT_EQ(MEM_CheckMemory(), 1);
}

TEST_F(Mem, AreaMasksChooseTheAreas) {
    start({8192, 8192});
    // A block may only lie in an area whose mask shares a bit with the mask of its type. Giving
    // the areas separate bits makes the choice visible.
    area_rec(0)->area_mask = 0x01;
    area_rec(1)->area_mask = 0x02;
    // A handle keeps the address of its type, and h is still allocated when the test body ends.
    // The types are static so that they outlive it.
    static FileType second_only;
    static FileType nowhere;
    second_only = FileType{Game_RoutineId(&MEM_DefaultMover), 0x02, 0, 0, 0};
    nowhere = FileType{Game_RoutineId(&MEM_DefaultMover), 0x04, 0, 0, 0};
    const uint32_t h = MEM_Allocate(64, 5, ga(&second_only));
    ASSERT_NE(h, 0u);
    EXPECT_EQ(v(MEM_GetAreaOfBlock(rec(h)->block)), area(1));
    const uint32_t d = MEM_AllocDefault(64);
    EXPECT_EQ(v(MEM_GetAreaOfBlock(rec(d)->block)), area(0));
    // 0x04 shares no bit with 0x01 or 0x02, so the request fails although both areas have plenty
    // of room, and it reports one plain out-of-memory error.
    EXPECT_EQ(MEM_Allocate(8, 0, ga(&nowhere)), 0u);
    EXPECT_EQ(mem_errors(), (std::vector<MemError>{kOutOfMemory}));
    // A persistent block whose area no longer fits its type is revived where it lies.
    fill(h, 61);
    const uint32_t at = address_of(h);
    MEM_FreeMemory(h);
    // The type now points to area 0 while its block lies in area 1. Area 0 has room, yet the
    // revival keeps the address, unlike the usual one that moves the block.
    second_only.area_mask = 0x01;
    ASSERT_EQ(MEM_FindLoadedHandle(5, ga(&second_only)), h);
    EXPECT_EQ(v(rec(h)->flags), MEM_HANDLE_ALLOCATED);
    EXPECT_EQ(v(rec(h)->loads), 1);
    EXPECT_EQ(address_of(h), at);
    EXPECT_TRUE(holds(h, 61, 64));
}

TEST_F(Mem, DiscardingTakesTheAreaThatCanHoldTheRequest) {
    start({8192, 8192});
    // Area 1: persistent 4000, in use 3192, free 1000.
    const uint32_t whole0 = MEM_AllocDefault(8192);
    // Area 0 is full at this point, which forces this block and the next one into area 1.
    const uint32_t pb = MEM_Allocate(4000, 1, persistent_type());
    const uint32_t used1 = MEM_AllocDefault(3192);
    // Area 0: persistent 200, in use 4992, free 3000: more free bytes, but
    // with its persistent block still too small.
    MEM_KillMemory(whole0);
    // Area 0 is empty again and by far the largest free space, so this block and the next land
    // there.
    const uint32_t pa = MEM_Allocate(200, 2, persistent_type());
    MEM_AllocDefault(4992);
    ASSERT_EQ(v(MEM_GetAreaOfBlock(rec(pb)->block)), area(1));
    ASSERT_EQ(v(MEM_GetAreaOfBlock(rec(pa)->block)), area(0));
    // After the discard, area 1 has 4000 bytes free below this block and 1000 above it. The block
    // has to move to make one piece of them, so its bytes are checked at the end.
    fill(used1, 17);
    MEM_FreeMemory(pa);
    MEM_FreeMemory(pb);
    // The request rounds up to 4504. Area 0 could offer at most 3000 + 200 = 3200 bytes, area 1
    // offers 1000 + 4000 = 5000. Choosing by free bytes alone would pick area 0, throw its
    // persistent block away and still fail.
    const uint32_t h = MEM_AllocDefault(4500);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(v(MEM_GetAreaOfBlock(rec(h)->block)), area(1));
    // Only area 1's persistent block was discarded.
    EXPECT_EQ(MEM_SearchLoadedHandle(1, persistent_type()), 0u);
    // The search only looks and leaves the block as it is. MEM_FindLoadedHandle would revive it,
    // and the check for flags 0 below would fail.
    EXPECT_EQ(MEM_SearchLoadedHandle(2, persistent_type()), pa);
    EXPECT_EQ(v(rec(pa)->flags), 0);
    EXPECT_TRUE(holds(used1, 17, 3192));
    EXPECT_EQ(ERROR_num_errors, 0);
    EXPECT_EQ(MEM_CheckMemory(), 1);
}

std::vector<std::string> g_strategy_log;
// Returning 0 means the strategy found nothing, and the allocation goes on to the next one in the
// list.
uint32_t logging_strategy_a(uint32_t size, uint8_t mask) {
    g_strategy_log.push_back("a " + std::to_string(size) + " " + std::to_string(mask));
    return 0;
}
uint32_t logging_strategy_b(uint32_t size, uint8_t mask) {
    g_strategy_log.push_back("b " + std::to_string(size));
    return MEM_TakeFreeBlock(size, mask);
}
// Comes last in the list, so a "c" in the log proves that the strategies before it both came back
// empty.
uint32_t logging_strategy_c(uint32_t size, uint8_t) {
    g_strategy_log.push_back("c");
    return 0;
}

TEST_F(Mem, StrategyListEndsAtTheFirstHandle) {
    start({8192});
    // The workspace keeps the address of this list and not its contents, so the list is static to
    // stay valid after the test body.
    static uint32_t list[4];
    list[0] = Game_RoutineId(&logging_strategy_a);
    list[1] = Game_RoutineId(&logging_strategy_b);
    list[2] = Game_RoutineId(&logging_strategy_c);
    // A zero entry ends the list; without it the walk would run on into whatever lies behind the
    // array.
    list[3] = 0;
    ws()->strategies = ga(list);
    g_strategy_log.clear();
    static FileType masked{0, 0x21, 0, 0, 0};
    // Strategies see the rounded size, 16 for a request of 13, together with the type's mask 0x21,
    // which is 33 in decimal. The second one succeeds, so the third is not called.
    EXPECT_NE(MEM_Allocate(13, 0, ga(&masked)), 0u);
    EXPECT_EQ(g_strategy_log, (std::vector<std::string>{"a 16 33", "b 16"}));
    g_strategy_log.clear();
    // 100000 is already a multiple of 8, so it reaches the strategies unchanged. It is larger than
    // the area, and all three get their turn.
    EXPECT_EQ(MEM_Allocate(100000, 0, ga(&masked)), 0u);
    EXPECT_EQ(g_strategy_log, (std::vector<std::string>{"a 100000 33", "b 100000", "c"}));
}

TEST_F(Mem, HooksOfAFailedAllocation) {
    start({5120});
    ws()->pre_hook = Game_RoutineId(&pre_hook);
    ws()->post_hook = Game_RoutineId(&post_hook);
    ws()->out_of_memory_hook = Game_RoutineId(&oom_hook);
    const std::string w = std::to_string(ga(ws()));
    const std::string t = std::to_string(persistent_type());
    // 5121 is one byte more than the area and rounds up to 5128. The hook is told that rounded
    // size along with the user value, the type and the workspace.
    EXPECT_EQ(MEM_Allocate(5121, 77, persistent_type()), 0u);
    // The post hook runs after a failure too, so work begun in the pre hook can be relied on to be
    // ended there.
    EXPECT_EQ(g_hook_log, (std::vector<std::string>{"pre " + w, "oom 5128 77 " + t + " " + w + " after 13", "post " + w}));
    EXPECT_EQ(mem_errors(), (std::vector<MemError>{kOutOfMemory}));
    g_hook_log.clear();
    EXPECT_NE(MEM_Allocate(10, 0, persistent_type()), 0u);
    EXPECT_EQ(g_hook_log, (std::vector<std::string>{"pre " + w, "post " + w}));
}

TEST_F(Mem, FixedWorkspaceOnlyTakesFreeBlocks) {
    start({8192});
    // Tidying would call this hook, so a count of 0 shows that the request failed without any
    // attempt to move blocks.
    MEM_BeginBusyHook = Game_RoutineId(&busy_begin);
    const uint32_t x = MEM_AllocDefault(4000);
    MEM_AllocDefault(100);
    MEM_KillMemory(x);  // 4000 free below, 4088 above: 6000 needs tidying
    ws()->flags = MEM_WORKSPACE_FIXED;
    EXPECT_EQ(MEM_AllocDefault(6000), 0u);
    EXPECT_EQ(mem_errors(), (std::vector<MemError>{kOutOfMemory}));
    EXPECT_EQ(g_busy_begin, 0);
    // The limit is on moving, not on allocating: 4000 bytes fit into a free block as it stands.
    EXPECT_NE(MEM_AllocDefault(4000), 0u);
    // A persistent block found again in a fixed workspace is killed, not moved.
    const uint32_t p = MEM_Allocate(16, 4, persistent_type());
    MEM_FreeMemory(p);
    // Reviving would move the block, which a fixed workspace does not allow. The search therefore
    // reports nothing found and the data is dropped, so the caller has to load it again.
    EXPECT_EQ(MEM_FindLoadedHandle(4, persistent_type()), 0u);
    EXPECT_EQ(v(rec(p)->block), 0u);
}

TEST_F(Mem, NoPersistenceWorkspaceKillsAtFree) {
    start({8192});
    ws()->flags = MEM_WORKSPACE_NO_PERSISTENCE;
    // The type is one whose blocks normally stay as persistent after the last free. The flag of
    // the workspace overrides that.
    const uint32_t h = MEM_Allocate(16, 4, persistent_type());
    MEM_FreeMemory(h);
    EXPECT_EQ(v(rec(h)->block), 0u);
}

// ---- Tidying ----------------------------------------------------------------------------------

TEST_F(Mem, TidyingMovesOnlyUnclaimedMovableBlocks) {
    start({8192});
    const uint32_t hole1 = MEM_AllocDefault(256);
    const uint32_t claimed = MEM_Allocate(64, 0, persistent_type());
    const uint32_t hole2 = MEM_AllocDefault(128);
    const uint32_t fixed = MEM_Allocate(64, 0, fixed_type());
    const uint32_t movable = MEM_Allocate(64, 0, counting_type());
    // The blocks so far take 256 + 64 + 128 + 64 + 64 = 576 bytes, so this one fills the area and
    // leaves the two holes as the only free space once they are killed.
    MEM_AllocDefault(8192 - 576);
    fill(movable, 3);
    // The claim is what holds this block in place. Its type would allow the move, and there is a
    // hole right below it.
    const uint32_t claimed_at = MEM_ClaimPointer(claimed);
    const uint32_t fixed_at = address_of(fixed);
    const uint32_t hole1_at = address_of(hole1);
    MEM_KillMemory(hole1);
    MEM_KillMemory(hole2);
    mover_calls().clear();
    MEM_TidyArea(area(0));
    EXPECT_EQ(address_of(claimed), claimed_at);
    EXPECT_EQ(address_of(fixed), fixed_at);
    // The movable block went into the largest free block below it (the 256 one).
    EXPECT_EQ(address_of(movable), hole1_at);
    EXPECT_TRUE(holds(movable, 3, 64));
    ASSERT_EQ(mover_calls().size(), 1u);
    EXPECT_EQ(mover_calls()[0].new_address, hole1_at);
    EXPECT_EQ(MEM_CheckMemory(), 1);
}

TEST_F(Mem, TidyingSlidesOverASmallFreeBlockBelow) {
    start({8192});
    const uint32_t below = MEM_AllocDefault(16);
    const uint32_t data = MEM_Allocate(64, 0, counting_type());
    // 16 + 64 = 80, so this block takes all the rest. Its type has no mover, so tidying leaves it
    // where it is.
    const uint32_t top = MEM_Allocate(8192 - 80, 0, fixed_type());
    ASSERT_TRUE(below && data && top);
    fill(data, 50);
    const uint32_t start_at = address_of(below);
    MEM_KillMemory(below);
    MEM_TidyArea(area(0));
    // The free 16 bytes are too small to hold the 64, but they touch the block, so it slides down
    // by 16. Its old and new places share 48 bytes, and the copy has to cope with that overlap.
    EXPECT_EQ(address_of(data), start_at);
    EXPECT_TRUE(holds(data, 50, 64));
    const auto c = chain(0);
    ASSERT_EQ(v(c.size()), 3u);
    EXPECT_EQ(c[1].address, start_at + 64);  // the free 16 bytes now lie after the data
    EXPECT_EQ(c[1].size, 16u);
    EXPECT_EQ(c[1].handle, 0u);
    EXPECT_EQ(MEM_CheckMemory(), 1);
}

TEST_F(Mem, TidyingWithAFullBlockTableLeavesBlocksInsteadOfDiscarding) {
    start({65536});
    const uint32_t hole = MEM_AllocDefault(64);
    const uint32_t p = MEM_Allocate(16, 1, persistent_type());
    fill(p, 33);
    // Cut 8-byte fillers use up the block table (see the table-limit tests).
    std::vector<uint32_t> fillers;
    for (int i = 0; i < 374; i++) fillers.push_back(MEM_AllocDefault(16));
    // The last filler is not cut, since its tail would just merge with the free rest. The entries
    // are the hole, p, 374 fillers, 373 free pieces and the rest: 1 + 1 + 374 + 373 + 1 = 750.
    for (int i = 0; i < 373; i++) MEM_ReallocMemory(fillers[i], 8);
    MEM_KillMemory(hole);
    MEM_FreeMemory(p);  // persistent, right above a larger free block
    ASSERT_EQ(used_block_entries(), MEM_MAX_BLOCKS);
    const uint32_t p_at = address_of(p);
    ERROR_ClearStack();
    // Moving p into the hole needs an entry for the rest of the hole. Getting
    // one by discarding would discard p itself in the middle of its move.
    MEM_TidyArea(area(0));
    EXPECT_EQ(ERROR_num_errors, 0);
    // Flags of 0 with the address and the bytes unchanged mean that p was neither moved nor
    // discarded. Leaving the hole in place is the accepted price.
    EXPECT_EQ(v(rec(p)->flags), 0);
    EXPECT_EQ(address_of(p), p_at);
    EXPECT_TRUE(holds(p, 33, 16));
    EXPECT_EQ(MEM_CheckMemory(), 1);
    // With an entry to spare the same walk moves it.
    MEM_KillMemory(fillers.back());
    // The last filler lay between a free 8-byte piece and the free rest, so killing it merged
    // three entries into one. That gives the move the entry it needs for the 48 bytes p leaves
    // over in the 64-byte hole.
    MEM_TidyArea(area(0));
    EXPECT_EQ(address_of(p), v(area_rec(0)->start));
    EXPECT_TRUE(holds(p, 33, 16));
    EXPECT_EQ(MEM_CheckMemory(), 1);
}

TEST_F(Mem, ClearPersistentMemoryGathersTheFreeSpace) {
    start({8192, 5120});
    std::vector<uint32_t> keep;
    for (int i = 0; i < 20; i++) {
        const uint32_t h = MEM_Allocate(100 + i * 8, i, persistent_type());
        // Every third block stays in use, so the persistent ones lie scattered between blocks that
        // have to be moved before the free space can join up.
        if (i % 3 == 0) keep.push_back(h);
        else MEM_FreeMemory(h);
    }
    // Each block is filled from the low byte of its own handle, which allows the check at the end
    // without keeping a separate list of seeds.
    for (uint32_t h : keep) fill(h, static_cast<uint8_t>(h));
    MEM_ClearPersistentMemory();
    // A block without the allocated flag is a persistent one, and after the clearing no entry may
    // be left in that state.
    for (const MemoryHandle& h : MEM_Handles) EXPECT_FALSE(h.block && !(h.flags & MEM_HANDLE_ALLOCATED));
    for (int i = 0; i < 2; i++) {
        const uint32_t lfb = MEM_GetLargestFreeBlock(area(i));
        ASSERT_NE(lfb, 0u);
        // If the largest free block is as big as all free bytes together, the free space of the
        // area is a single piece.
        EXPECT_EQ(v(blk(lfb)->size), MEM_GetFreeBytes(area(i)));
        EXPECT_EQ(MEM_GetPotentialFreeBytes(area(i), 255), 0u);
    }
    for (uint32_t h : keep) EXPECT_TRUE(holds(h, static_cast<uint8_t>(h), MEM_GetBlockSize(h)));
    EXPECT_EQ(MEM_CheckMemory(), 1);
}

TEST_F(Mem, StatisticsCountFreeAndPersistentBytes) {
    start({8192});
    const uint32_t a = MEM_Allocate(1000, 1, persistent_type());
    MEM_Allocate(500, 2, persistent_type());
    MEM_FreeMemory(a);
    // Persistent bytes do not count as free. The 500 is counted by its block size of 504, so 8192
    // - 1000 - 504 = 6688 bytes remain.
    EXPECT_EQ(MEM_GetFreeBytes(area(0)), 8192u - 1000 - 504);
    EXPECT_EQ(MEM_GetPotentialFreeBytes(area(0), 255), 1000u);
    EXPECT_EQ(MEM_GetPotentialFreeBytes(area(0), 127), 0u);  // everything has priority 128
    // The second argument is an inclusive limit on priority: 128 counts a block of priority 128,
    // while 127 leaves it out.
    EXPECT_EQ(MEM_GetPotentialFreeBytes(area(0), 128), 1000u);
}

// ---- Table limits --------------------------------------------------------------------------------

TEST_F(Mem, FullBlockTableTakesTheWholeBlockAndKeepsTheRequestedSize) {
    start({65536});
    MEM_ErrorHook = Game_RoutineId(&error_hook);
    // 375 blocks of 16 bytes, 374 of them cut to 8: each cut leaves a free
    // entry between allocated ones, until all 750 entries are in use.
    std::vector<uint32_t> hs;
    for (int i = 0; i < 375; i++) hs.push_back(MEM_AllocDefault(16));
    for (int i = 0; i < 374; i++) MEM_ReallocMemory(hs[i], 8);
    // 375 blocks, 374 free pieces and the free rest make 375 + 374 + 1 = 750 entries.
    ASSERT_EQ(used_block_entries(), MEM_MAX_BLOCKS);
    ASSERT_EQ(ERROR_num_errors, 0);
    const uint32_t rest = MEM_GetLargestFreeBlock(area(0));
    const uint32_t rest_size = blk(rest)->size;
    const uint32_t h = MEM_AllocDefault(24);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(mem_errors(), (std::vector<MemError>{{1, 726, "zkmem"}}));
    EXPECT_EQ(g_error_hook_calls, 1);
    // Cutting 24 bytes off the rest would need one more entry. There is none to be had, so the
    // allocation succeeds with the whole block, 65536 - 375 * 16 = 59536 bytes, and reports error
    // 1 through the hook.
    EXPECT_EQ(v(block_of(h)->size), rest_size);
    EXPECT_EQ(MEM_GetBlockSize(h), 24u);
    EXPECT_EQ(MEM_CheckMemory(), 1);
}

TEST_F(Mem, FullBlockTableDiscardsPersistentBlocksFirst) {
    start({65536});
    std::vector<uint32_t> hs;
    for (int i = 0; i < 375; i++) hs.push_back(MEM_Allocate(16, i, persistent_type()));
    for (int i = 0; i < 374; i++) MEM_ReallocMemory(hs[i], 8);
    // Two neighbouring persistent blocks: discarding them frees entries.
    MEM_FreeMemory(hs[100]);
    MEM_FreeMemory(hs[101]);
    // Persistent blocks keep their entries, so the two frees have not made any room yet.
    ASSERT_EQ(used_block_entries(), MEM_MAX_BLOCKS);
    const uint32_t h = MEM_AllocDefault(24);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(ERROR_num_errors, 0);
    // The block was cut to 24 bytes as usual, so an entry was found in time. The two discarded
    // blocks and the free 8-byte pieces around them are five neighbours that merge into one.
    EXPECT_EQ(v(block_of(h)->size), 24u);
    EXPECT_EQ(MEM_FindLoadedHandle(100, persistent_type()), 0u);
    EXPECT_EQ(MEM_CheckMemory(), 1);
}

TEST_F(Mem, RunningOutOfHandles) {
    start({65536});
    std::vector<uint32_t> hs;
    // Blocks of 8 bytes keep memory plentiful, so that handles are what runs out.
    for (int i = 0; i < MEM_MAX_HANDLES; i++) hs.push_back(MEM_AllocDefault(8));
    ASSERT_EQ(used_handles(), MEM_MAX_HANDLES);
    ASSERT_EQ(ERROR_num_errors, 0);
    // With strategy 1 alone: error 2, then "Out of memory.".
    static uint32_t only_take[2];
    only_take[0] = Game_RoutineId(&MEM_TakeFreeBlock);
    only_take[1] = 0;
    ws()->strategies = ga(only_take);
    MEM_ErrorHook = Game_RoutineId(&error_hook);
    // Memory is still free here, yet the caller sees the ordinary out-of-memory failure; error 2
    // below it on the stack names the real cause.
    EXPECT_EQ(MEM_AllocDefault(8), 0u);
    EXPECT_EQ(mem_errors(), (std::vector<MemError>{{2, 1236, "zkmem"}, kOutOfMemory}));
    EXPECT_EQ(g_error_hook_calls, 0);  // error 2 goes without the hook
    // With the default list every run of strategy 1 reports error 2.
    ERROR_ClearStack();
    ws()->strategies = ga(MEM_DefaultStrategies);
    EXPECT_EQ(MEM_AllocDefault(8), 0u);
    // The repeated reports fill the error stack up to its limit, so only the oldest entries are
    // compared.
    EXPECT_EQ(ERROR_num_errors, ERROR_MAX_ENTRIES);
    EXPECT_EQ(mem_errors().front(), (MemError{2, 1236, "zkmem"}));
    EXPECT_EQ(mem_errors()[1], (MemError{2, 1236, "zkmem"}));
    // A persistent handle gives its entry up for a new one.
    ERROR_ClearStack();
    ws()->strategies = ga(only_take);
    const uint32_t p = MEM_Allocate(8, 1, persistent_type());
    EXPECT_EQ(p, 0u);
    // This frees exactly one handle entry. q takes it and becomes persistent, so the table is full
    // again when the last allocation asks for a handle.
    MEM_KillMemory(hs[0]);
    const uint32_t q = MEM_Allocate(8, 1, persistent_type());
    ASSERT_NE(q, 0u);
    MEM_FreeMemory(q);
    // The failed attempt for p left errors behind, and the check below wants to see that the last
    // allocation adds none.
    ERROR_ClearStack();
    EXPECT_NE(MEM_AllocDefault(8), 0u);
    EXPECT_EQ(ERROR_num_errors, 0);
    // The data of q had to go to make room for the new handle, so its user value is no longer
    // found.
    EXPECT_EQ(MEM_FindLoadedHandle(1, persistent_type()), 0u);
    EXPECT_EQ(MEM_CheckMemory(), 1);
}

// ---- Error texts --------------------------------------------------------------------------------

TEST_F(Mem, PrintErrorFormatsMessageLineAndFile) {
    static char out[300];
    static MemErrorData d;
    static const char file[] = "zkmemalo";
    const struct {
        uint16_t code, line;
        const char* file;
        uint32_t space;
        std::string expected;
    } cases[] = {
        {13, 288, file, 300, "Out of memory.\n(line 288 of file zkmemalo)"},
        {15, 0, file, 300, "Illegal handle."},
        {12, 7, nullptr, 300, "Sum of blocks doesn't match area size."},
        {18, 5, file, 300, "Illegal error code.\n(line 5 of file zkmemalo)"},
        {0xFFFF, 0, nullptr, 300, "Illegal error code."},
        {13, 288, file, 10, "Out of me"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        // The buffer starts out full of 'x', so a missing end of string would show up as extra
        // characters in the comparison.
        std::memset(out, 'x', sizeof out);
        d = MemErrorData{c.code, c.line, c.file ? ga(c.file) : 0};
        // The space includes the terminating zero: with 10 the text is cut to the nine characters
        // "Out of me".
        MEM_PrintError(ga(out), ga(&d), c.space);
        EXPECT_EQ(std::string(out), c.expected);
    }
}

TEST_F(Mem, ErrorEntriesPrintUnderTheModuleName) {
    start({5120});
    // The output routine is a lambda without captures, so it can only reach storage that is
    // static. The vector is cleared by hand because it keeps its lines if the test runs again in
    // the same process.
    static std::vector<std::string> lines;
    lines.clear();
    ERROR_Init([](uint32_t text) { lines.push_back(Game_ToHostAs<const char>(text)); });
    MEM_AllocDefault(10000);
    ERROR_PrintAllErrors(ERROR_PRINT_MESSAGE | ERROR_PRINT_MODULE | ERROR_PRINT_NEWLINE | ERROR_PRINT_OUTPUT);
    // Module name, message and newline reach the output routine as one string, so one error gives
    // one entry.
    EXPECT_EQ(lines, (std::vector<std::string>{"Memory manager: Out of memory.\n(line 288 of file zkmemalo)\n"}));
}

// ---- Stress mode ----------------------------------------------------------------------------------

TEST_F(Mem, StressModeMovesEveryUnclaimedBlockAndPoisonsItsPlace) {
    start({65536});
    const uint32_t free_one = MEM_Allocate(64, 0, persistent_type());
    const uint32_t claimed = MEM_Allocate(64, 0, persistent_type());
    const uint32_t fixed = MEM_Allocate(64, 0, fixed_type());
    const uint32_t persistent = MEM_Allocate(64, 9, persistent_type());
    fill(free_one, 1);
    fill(claimed, 2);
    fill(persistent, 3);
    // The block is persistent from here on, and the stress mode has to move it like one in use.
    MEM_FreeMemory(persistent);
    MEM_StressMode = 1;
    const uint32_t claimed_at = MEM_ClaimPointer(claimed);
    const uint32_t fixed_at = address_of(fixed);
    // Several rounds show that the blocks move on each allocation and not just on the first one
    // after the mode is switched on.
    for (int round = 0; round < 5; round++) {
        const uint32_t a = address_of(free_one);
        const uint32_t p = address_of(persistent);
        ASSERT_NE(MEM_AllocDefault(8), 0u);
        EXPECT_NE(address_of(free_one), a);
        EXPECT_NE(address_of(persistent), p);
        // The old address plays the part of a pointer kept without a claim. It must now read the
        // poison byte, so that such a mistake shows at once and does not go on working by luck.
        EXPECT_EQ(Game_ToHostAs<uint8_t>(a)[0], MEM_POISON_BYTE);
        EXPECT_TRUE(holds(free_one, 1, 64));
        EXPECT_TRUE(holds(persistent, 3, 64));
        EXPECT_EQ(address_of(claimed), claimed_at);
        EXPECT_EQ(address_of(fixed), fixed_at);
        EXPECT_EQ(MEM_CheckMemory(), 1);
    }
    // The claimed block stayed in place through all rounds, and neither the moves nor the poison
    // touched its bytes.
    EXPECT_TRUE(holds(claimed, 2, 64));
}

TEST_F(Mem, StressModeFollowsTheEnvironment) {
    ASSERT_EQ(setenv("MEM_STRESS", "1", 1), 0);
    start({8192});
    EXPECT_EQ(MEM_StressMode, 1);
    // A second start does nothing while the manager is running, so it has to be shut down before
    // the other value of the variable can be tried.
    MEM_Exit();
    // Reset by hand, so that the check after the next start shows that "0" does not switch the
    // mode on.
    MEM_StressMode = 0;
    ASSERT_EQ(setenv("MEM_STRESS", "0", 1), 0);
    start({8192});
    EXPECT_EQ(MEM_StressMode, 0);
    // The environment belongs to the whole process, so the variable is removed to keep it away
    // from the tests that follow.
    unsetenv("MEM_STRESS");
}

}  // namespace
