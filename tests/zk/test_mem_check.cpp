// Memory manager consistency check: a sound manager passes; each kind of
// damaged chain gives its error (and error 12 when the walk stopped early);
// the first bad area ends the check; empty workspaces are skipped.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "mem_fixture.h"

using namespace memtest;

namespace {

// Set back to zero before each damage case, so a count left by one case cannot show up in the
// next.
int g_hook_calls = 0;
void hook() { g_hook_calls++; }

// Builds one small known layout for the tests to damage: two areas, with both allocations and a
// free rest in area 0.
class MemCheck : public MemFixture {
protected:
    void SetUp() override {
        MemFixture::SetUp();
        start({8192, 5120});
        h1 = MEM_AllocDefault(64);
        h2 = MEM_Allocate(64, 0, persistent_type());
        // A fatal failure in SetUp keeps the test body from running, so no test works on a layout
        // other than the one described here.
        ASSERT_TRUE(h1 && h2);
        // Area 0 is [h1, h2, free]; area 1 one free block.
        ASSERT_EQ(v(chain(0).size()), 3u);
        // These are entry addresses, not handles: each one is read through blk() to reach the next
        // entry of the chain.
        first = area_rec(0)->first_block;
        second = blk(first)->next;
        last = blk(second)->next;
    }

public:
    // Public because the damage functions reach these fields through a plain MemCheck reference,
    // which protected access would not allow from a test body.
    uint32_t h1 = 0, h2 = 0;
    uint32_t first = 0, second = 0, last = 0;
};

TEST_F(MemCheck, SoundManagerPasses) {
    MEM_ErrorHook = Game_RoutineId(&hook);
    EXPECT_EQ(MEM_CheckMemory(), 1);
    EXPECT_EQ(ERROR_num_errors, 0);
    // Empty workspaces are not looked at, whatever their area records hold.
    std::memset(&MEM_Workspaces[1].areas[0], 0xAB, sizeof(MemoryArea));
    EXPECT_EQ(MEM_CheckMemory(), 1);
}

// One way to break a sound manager, with the complete list of errors it must give, in order.
struct Damage {
    const char* name;
    std::function<void(MemCheck&)> apply;
    std::vector<MemError> expected;
};

TEST_F(MemCheck, EachDamageIsReported) {
    const MemError sum{12, 269, "zkmemchk"};
    // The first case expects the sum error alone: the last block has no successor, so shortening
    // it opens no gap between blocks.
    const std::vector<Damage> cases = {
        {"eight bytes short", [](MemCheck& t) { blk(t.last)->size -= 8; }, {sum}},
        {"handle names another block", [](MemCheck& t) { rec(t.h1)->block = t.second; },
         {{3, 208, "zkmemchk"}, sum}},
        {"handle outside the table", [](MemCheck& t) { blk(t.first)->handle = ga(&MEM_Blocks[0]); },
         {{3, 208, "zkmemchk"}, sum}},
        {"file type missing", [](MemCheck& t) { rec(t.h2)->file_type = 0; }, {{6, 218, "zkmemchk"}, sum}},
        {"unused entry in chain", [](MemCheck& t) { blk(t.second)->size = 0; }, {{7, 173, "zkmemchk"}, sum}},
        {"wrong backward link", [](MemCheck& t) { blk(t.last)->previous = t.first; }, {{9, 193, "zkmemchk"}, sum}},
        {"block starts below the area",
         [](MemCheck& t) {
             // Start and size change by the same 8 bytes, so the block still ends where the second
             // one begins and only its start is out of range.
             blk(t.first)->address -= 8;
             blk(t.first)->size += 8;
         },
         {{10, 232, "zkmemchk"}, sum}},
        {"block ends beyond the area", [](MemCheck& t) { blk(t.last)->size += 8; }, {{10, 240, "zkmemchk"}, sum}},
        {"gap between blocks",
         [](MemCheck& t) {
             // The size shrinks by the 8 bytes the start moved, so the end stays put and the only
             // gap is the one before this block.
             blk(t.second)->address += 8;
             blk(t.second)->size -= 8;
         },
         {{11, 250, "zkmemchk"}, sum}},
        {"link beyond the table", [](MemCheck& t) { blk(t.second)->next = ga(&MEM_Blocks[MEM_MAX_BLOCKS - 1]) + 20; },
         {{5, 163, "zkmemchk"}, sum}},
        {"link into an entry", [](MemCheck& t) { blk(t.second)->next = t.last + 4; }, {{5, 163, "zkmemchk"}, sum}},
        {"link below the table", [](MemCheck& t) { blk(t.second)->next = ga(&MEM_Blocks[0]) - 20; },
         {{5, 155, "zkmemchk"}, sum}},
        {"first link below the table", [](MemCheck& t) { area_rec(0)->first_block = 8; },
         {{5, 155, "zkmemchk"}, sum}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so the three tables they write to are saved before the
        // damage is applied.
        std::vector<uint8_t> blocks(sizeof MEM_Blocks), handles(sizeof MEM_Handles), spaces(sizeof MEM_Workspaces);
        std::memcpy(blocks.data(), MEM_Blocks, blocks.size());
        std::memcpy(handles.data(), MEM_Handles, handles.size());
        std::memcpy(spaces.data(), MEM_Workspaces, spaces.size());
        ERROR_ClearStack();
        g_hook_calls = 0;
        MEM_ErrorHook = Game_RoutineId(&hook);
        c.apply(*this);
        EXPECT_EQ(MEM_CheckMemory(), 0);
        EXPECT_EQ(mem_errors(), c.expected);
        EXPECT_EQ(g_hook_calls, 0);  // the check reports without the hook
        // Without this copy back, each case would run on top of the damage done by those before
        // it.
        std::memcpy(MEM_Blocks, blocks.data(), blocks.size());
        std::memcpy(MEM_Handles, handles.data(), handles.size());
        std::memcpy(MEM_Workspaces, spaces.data(), spaces.size());
        // Proves the restore was complete, so the next case starts from a sound manager.
        EXPECT_EQ(MEM_CheckMemory(), 1);
    }
}

TEST_F(MemCheck, FirstBadAreaEndsTheCheck) {
    // Both areas are damaged at once; a single error 12 in the list shows that the check stopped
    // at the first.
    blk(last)->size -= 8;
    blk(area_rec(1)->first_block)->size -= 16;
    EXPECT_EQ(MEM_CheckMemory(), 0);
    EXPECT_EQ(mem_errors(), (std::vector<MemError>{{12, 269, "zkmemchk"}}));
    // With area 0 sound, area 1 is the one reported.
    blk(last)->size += 8;
    // Drops the entry from area 0, so that the one found next can only come from area 1.
    ERROR_ClearStack();
    EXPECT_EQ(MEM_CheckMemory(), 0);
    EXPECT_EQ(mem_errors(), (std::vector<MemError>{{12, 269, "zkmemchk"}}));
    blk(area_rec(1)->first_block)->size += 16;
    EXPECT_EQ(MEM_CheckMemory(), 1);
}

}  // namespace
