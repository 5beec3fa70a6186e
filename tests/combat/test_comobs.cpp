// The COMOB world: the pool and the list with its compaction, updates,
// lifetimes and animation, behaviours and their cascades, the frame walk
// within the graphics block, owned handles shared by copies, and the
// battle's loads and releases.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "combat_fixture.h"
#include "platform/routines.h"
#include "zk/error.h"

namespace {

using namespace combat_test;
using comob_test::In_use;
using data_test::Bytes;
using Errors = std::vector<std::pair<uint16_t, uint16_t>>;  // code, line

// The game errors on the stack, oldest first (and the stack emptied).
Errors take_errors() {
    // The pair keeps only code and line, so a test can compare a whole sequence of reports with
    // one literal, such as {{13, 4}, {13, 5}}, in the order they were raised.
    Errors out;
    for (uint16_t i = 0; i < ERROR_num_errors; i++) {
        const auto* r = reinterpret_cast<const GameErrorRecord*>(ERROR_stack[i].data);
        out.emplace_back(r->code, r->line);
    }
    // Emptying the stack here lets a later check in the same test see only what was reported since
    // this call.
    ERROR_ClearStack();
    return out;
}

// A graphics block of frames (width, height, pixels all `fill`), the first
// header's frame count as given (-1: the number of frames).
Bytes graphics(const std::vector<std::pair<uint16_t, uint16_t>>& frames, int count = -1, uint8_t fill = 1) {
    // Each frame is a 6-byte header followed by width x height pixel bytes, the sizes low byte
    // first. For {{2, 3}, {4, 5}} that is 6 + 6 + 6 + 20 = 38 bytes, with the second header at
    // offset 12.
    Bytes b;
    for (size_t k = 0; k < frames.size(); k++) {
        const auto [w, h] = frames[k];
        // Only the first header carries the frame count; later ones have 0 there. Passing a count
        // that differs from the frames present builds a block that promises more than it holds.
        b.insert(b.end(), {uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8), 0,
                           uint8_t(k ? 0 : count < 0 ? frames.size() : size_t(count))});
        b.insert(b.end(), size_t(w) * h, fill);
    }
    return b;
}

// Behaviour handlers that note their runs.
std::vector<std::string> Runs;
// Handlers get nothing but their entry's address, so the spawner hands the entry it made back to
// the test through this global.
uint32_t Spawned_entry = 0;
// The note includes State[0], so "a1" shows that the handler was given the entry whose state the
// test had set to 1.
void note_a(uint32_t entry) { Runs.push_back("a" + std::to_string(Game_ToHostAs<Behaviour>(entry)->State[0])); }
void note_b(uint32_t) { Runs.push_back("b"); }
// Adds note_b to a fresh COMOB and to its own (the second at a higher index).
void spawner(uint32_t entry) {
    // The run is noted before anything is added, so "spawn" comes ahead of the notes from the
    // entries created here, even if one of them runs in the same pass.
    Runs.push_back("spawn");
    const uint32_t own = Game_ToHostAs<Behaviour>(entry)->COMOB;
    Add_behaviour(Add_COMOB(), 0, Game_RoutineId(&note_b));
    Spawned_entry = Add_behaviour(own, 0, Game_RoutineId(&note_b));
}
// Deletes the COMOB whose behaviour is running, so the entry is freed while the update pass is
// still standing on it. The pass has to carry on with the entries after it.
void self_deleter(uint32_t entry) {
    Runs.push_back("self");
    Delete_COMOB(Game_ToHostAs<Behaviour>(entry)->COMOB);
}

// Fixture for the tests below. Runs is a global that the handlers append to, so it is emptied
// before each test, as is the error stack once the base set-up is done.
class Comobs : public CombatTest {
protected:
    void SetUp() override {
        CombatTest::SetUp();
        Runs.clear();
        ERROR_ClearStack();
    }
    void TearDown() override {
        // Several tests leave the stress mode at 1 after their last round. It is global, so it is
        // put back before the base class tears down and before another test starts.
        MEM_StressMode = 0;
        CombatTest::TearDown();
    }

    static uint32_t pool_address(int i) { return Game_ToGame(&COMOB_pool[i]); }

    // A COMOB added and activated by a compaction.
    static uint32_t active_comob() {
        // The compaction covers the whole list, so it also activates COMOBs added earlier that
        // were still waiting. A test that needs an inactive one must add it after its last call of
        // this.
        const uint32_t c = Add_COMOB();
        Compact_COMOB_list();
        return c;
    }

    uint32_t loaded_graphics(const Bytes& b) { return handle_with(std::string(b.begin(), b.end())); }
};

// Each case runs on a freshly reset world, once with the stress mode off and once with it on.
// Afterwards the two counts and the exact sequence of reports are compared. A lambda's own checks
// cover what happens in between.
TEST_F(Comobs, PoolAndListEdges) {
    struct Case {
        const char* name;
        std::function<void()> run;
        // The expected COMOB_list_count and COMOB_drawn_count. They differ when something was
        // added after the last compaction: one COMOB activated and one added later give 2 and 1.
        uint16_t list, drawn;
        Errors errors;
    };
    const Case cases[] = {
        {"a new COMOB is listed, in use and inactive until the compaction",
         [] {
             // The first update runs before any compaction and must not activate the COMOB. The
             // second has dX 5 to apply and still leaves X at 0; only after the compaction does
             // the same speed show.
             const uint32_t c = Add_COMOB();
             EXPECT_EQ(c, pool_address(0));
             EXPECT_EQ(COMOB_at(c)->Flags, COMOB_IN_USE);
             Update_COMOBs();
             COMOB_at(c)->dX = 5;
             Update_COMOBs();
             EXPECT_EQ(+COMOB_at(c)->X, 0);
             Compact_COMOB_list();
             EXPECT_EQ(COMOB_at(c)->Flags, COMOB_IN_USE | COMOB_ACTIVE);
             Update_COMOBs();
             EXPECT_EQ(+COMOB_at(c)->X, 5);
             EXPECT_TRUE(COMOB_at(c)->Flags & COMOB_MOVED);
         },
         1, 1, {}},
        {"Add_COMOB clears the record it takes and takes the first free one",
         [] {
             // No compaction runs here, so the list still holds the deleted record when it is
             // taken again. The count stays 2 because the record is not listed a second time, and
             // the drawn count stays 0.
             const uint32_t a = Add_COMOB(), b = Add_COMOB();
             COMOB_at(a)->X = 7;
             COMOB_at(b)->Flags |= COMOB_HIDDEN;
             Delete_COMOB(a);
             EXPECT_EQ(+COMOB_at(a)->X, 7);  // the record stays as it was
             EXPECT_EQ(Add_COMOB(), a);
             EXPECT_EQ(+COMOB_at(a)->X, 0);
         },
         2, 0, {}},
        {"1000 listed: a record deleted before the compaction is taken again, listed once",
         [] {
             // The ten deleted records, 0, 7, 14 up to 63, come back lowest first, and the next
             // request fails with error 12. Record 3 is then deleted and compacted away, leaving
             // 999 listed and drawn; taking it again makes 1000 listed with 999 drawn.
             for (int i = 0; i < COMOB_COUNT; i++) ASSERT_NE(Add_COMOB(), 0u);
             for (int i = 0; i < 10; i++) Delete_COMOB(pool_address(i * 7));
             for (int i = 0; i < 10; i++) EXPECT_EQ(Add_COMOB(), pool_address(i * 7));
             EXPECT_EQ(Add_COMOB(), 0u);
             Compact_COMOB_list();
             EXPECT_EQ(COMOB_list_count, 1000);
             Delete_COMOB(pool_address(3));
             Compact_COMOB_list();
             EXPECT_EQ(Add_COMOB(), pool_address(3));
         },
         1000, 999, {{12, 230}}},
        {"a record deleted and taken again is listed once: moved once, animated once",
         [] {
             // Were the record listed twice, one update would take Y to 6 rather than 3, and one
             // animation step would take Frame to 2 rather than 1.
             const uint32_t c = active_comob();
             Delete_COMOB(c);
             EXPECT_EQ(Add_COMOB(), c);
             COMOB& r = *COMOB_at(c);
             r.dY = 3;
             r.Nr_frames = 5;
             Compact_COMOB_list();
             Update_COMOBs();
             EXPECT_EQ(+r.Y, 3);
             Animate_COMOBs();
             EXPECT_EQ(r.Frame, 1);
         },
         1, 1, {}},
        {"updates walk the drawn count only",
         [] {
             const uint32_t a = active_comob(), b = Add_COMOB();
             COMOB_at(a)->dZ = COMOB_at(b)->dZ = -4;
             COMOB_at(b)->Flags |= COMOB_ACTIVE;  // as if it were active: still not walked
             Update_COMOBs();
             EXPECT_EQ(+COMOB_at(a)->Z, -4);
             EXPECT_EQ(+COMOB_at(b)->Z, 0);
         },
         2, 1, {}},
        {"lifetime 3 moves twice and is deleted in its third step; lifetime 0 lives",
         [] {
             // Steps one and two take X to 10 and 20. The third brings Lifetime to 0 and deletes
             // the COMOB before it moves, so X stays 20. The other moves in all 3 + 5 steps and
             // ends at 8. The closing compaction leaves it alone in the list.
             const uint32_t c = Add_COMOB(), forever = Add_COMOB();
             COMOB_at(c)->Lifetime = 3;
             COMOB_at(c)->dX = 10;
             COMOB_at(forever)->dX = 1;
             Compact_COMOB_list();
             for (int step = 1; step <= 3; step++) {
                 Update_COMOBs();
                 EXPECT_EQ(In_use(c), step < 3) << step;
             }
             EXPECT_EQ(+COMOB_at(c)->X, 20);
             EXPECT_EQ(COMOB_at(c)->Lifetime, 0);
             for (int step = 0; step < 5; step++) Update_COMOBs();
             EXPECT_EQ(+COMOB_at(forever)->X, 8);
             Compact_COMOB_list();
         },
         1, 1, {}},
        {"Check_COMOB: the pool's range only, with the caller's line",
         [] {
             // The check is on the address range, not on record boundaries: any byte from the
             // first of record 0 to the last of the final record passes, and the byte on either
             // side of that range fails.
             EXPECT_EQ(Check_COMOB(pool_address(0), 1, "x"), 1);
             EXPECT_EQ(Check_COMOB(pool_address(0) + 3, 2, "x"), 1);  // inside a record
             EXPECT_EQ(Check_COMOB(pool_address(COMOB_COUNT - 1) + sizeof(COMOB) - 1, 3, "x"), 1);
             EXPECT_EQ(Check_COMOB(pool_address(COMOB_COUNT - 1) + sizeof(COMOB), 4, "x"), 0);
             EXPECT_EQ(Check_COMOB(pool_address(0) - 1, 5, "x"), 0);
             EXPECT_EQ(Check_COMOB(0, 6, "x"), 0);
         },
         0, 0, {{13, 4}, {13, 5}, {13, 6}}},
        {"the compaction drops an illegal entry with error 13",
         [] {
             // The bogus address is written straight into the list between two real entries.
             // Dropping it closes the gap, so the second COMOB moves from index 2 to index 1.
             Add_COMOB();
             COMOB_list[COMOB_list_count++] = 0x12345;
             Add_COMOB();
             Compact_COMOB_list();
             EXPECT_EQ(COMOB_list[1], pool_address(1));
         },
         2, 2, {{13, 306}}},
        {"illegal COMOBs: nothing done, 0 returned, each call reports",
         [] {
             Delete_COMOB(0);  // no report
             Delete_COMOB(4);
             EXPECT_EQ(Duplicate_COMOB(4), 0u);
             Hide_COMOB(4);
             EXPECT_EQ(Add_behaviour(4, 0, Game_RoutineId(&note_b)), 0u);
             // For an illegal COMOB both sizes come back as 1, not 0. A legal COMOB without usable
             // graphics gives 0 x 0 instead, as FramesAreWalkedWithinTheBlock shows.
             uint16_t w = 0, h = 0;
             Get_COMOB_frame_size(4, &w, &h);
             EXPECT_EQ(w, 1);
             EXPECT_EQ(h, 1);
             EXPECT_EQ(Get_COMOB_frame_pixels(4), 0u);
         },
         0, 0, {{13, 236}, {13, 256}, {13, 270}, {13, 278}, {13, 388}, {13, 401}}},
        {"Duplicate_COMOB copies every field, inactive, at error 12 when full",
         [] {
             // The copy keeps the hidden flag but loses the active one, so it too waits for a
             // compaction. Source and copy take two records and the loop takes the rest, which
             // makes the last duplication fail with the same report as a failed Add_COMOB.
             const uint32_t c = active_comob();
             COMOB_at(c)->Flags |= COMOB_HIDDEN;
             COMOB_at(c)->Colour_table_offset = 0x01020304;
             COMOB_at(c)->Frame = 3;
             const uint32_t d = Duplicate_COMOB(c);
             EXPECT_EQ(COMOB_at(d)->Flags, COMOB_IN_USE | COMOB_HIDDEN);
             EXPECT_EQ(+COMOB_at(d)->Colour_table_offset, 0x01020304u);
             EXPECT_EQ(COMOB_at(d)->Frame, 3);
             for (int i = 2; i < COMOB_COUNT; i++) Add_COMOB();
             EXPECT_EQ(Duplicate_COMOB(c), 0u);
         },
         1000, 1, {{12, 230}}},
    };
    for (const uint16_t stress : {0, 1}) {
        MEM_StressMode = stress;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (stress ? " (stress)" : ""));
            comob_test::Reset_COMOB_world();
            ERROR_ClearStack();
            // Cleared after the reset, so that only reports raised by the case itself are
            // compared.
            c.run();
            EXPECT_EQ(COMOB_list_count, c.list);
            EXPECT_EQ(COMOB_drawn_count, c.drawn);
            EXPECT_EQ(take_errors(), c.errors);
        }
    }
}

// Frame starts at 0 and the first step already shows 1. Back and forth does not repeat its end
// frames: over 4 frames the cycle is 1, 2, 3, 2, 1, 0, six steps long, and over 3 frames it is 1,
// 2, 1, 0.
TEST_F(Comobs, AnimationRules) {
    struct Case {
        const char* name;
        uint16_t owned, frames;
        std::vector<uint16_t> shown;
    };
    const Case cases[] = {
        {"loop of 3", 0, 3, {1, 2, 0, 1, 2, 0, 1}},
        {"back and forth over 4", OWNED_BACK_AND_FORTH, 4, {1, 2, 3, 2, 1, 0, 1, 2, 3, 2}},
        {"back and forth over 3", OWNED_BACK_AND_FORTH, 3, {1, 2, 1, 0, 1, 2, 1}},
        {"back and forth below 3 frames loops", OWNED_BACK_AND_FORTH, 2, {1, 0, 1, 0}},
        {"one frame stays", 0, 1, {0, 0}},
        {"not animated", 0, 0, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        comob_test::Reset_COMOB_world();
        COMOB& r = *COMOB_at(active_comob());
        r.Owned = c.owned;
        r.Nr_frames = c.frames;
        std::vector<uint16_t> shown;
        for (size_t i = 0; i < c.shown.size(); i++) {
            Animate_COMOBs();
            shown.push_back(r.Frame);
        }
        EXPECT_EQ(shown, c.shown);
    }
    // An inactive COMOB is not animated.
    COMOB& fresh = *COMOB_at(Add_COMOB());
    fresh.Nr_frames = 4;
    Animate_COMOBs();
    EXPECT_EQ(fresh.Frame, 0);
}

TEST_F(Comobs, BehavioursRunInIndexOrder) {
    comob_test::Reset_COMOB_world();
    // Entry 0 is note_a and entry 1 the spawner, which fills entry 2 for its fresh COMOB and entry
    // 3 for its own. The single "b" of the first pass therefore comes from entry 3.
    const uint32_t a = active_comob(), master = active_comob();
    const uint32_t first = Add_behaviour(a, 0, Game_RoutineId(&note_a));
    Game_ToHostAs<Behaviour>(first)->State[0] = 1;
    Add_behaviour(a, master, Game_RoutineId(&spawner));
    EXPECT_EQ(Behaviour_count, 2);
    EXPECT_EQ(Game_ToHostAs<Behaviour>(first)->Handler, Game_RoutineId(&note_a));

    // The entry added on a's (active) COMOB at a higher index runs in the
    // same pass; the one on the new COMOB waits for its compaction.
    Update_COMOBs();
    EXPECT_EQ(Runs, (std::vector<std::string>{"a1", "spawn", "b"}));
    EXPECT_EQ(Behaviour_count, 4);
    Remove_behaviour(Spawned_entry);
    // Removing a free entry must not lower the count again: it goes from 4 to 3 and stays there.
    Remove_behaviour(Spawned_entry);  // only once
    EXPECT_EQ(Behaviour_count, 3);
    Remove_behaviour(Game_ToGame(&Behaviour_pool[1]));  // the spawner

    // A hidden master still lets its follower run; an inactive one does not.
    Runs.clear();
    // This activates the spawner's fresh COMOB, so its waiting note_b runs from now on. Of the two
    // "b" notes below, one is its own and the other belongs to the follower added next.
    Compact_COMOB_list();
    Add_behaviour(a, master, Game_RoutineId(&note_b));
    Hide_COMOB(master);
    Update_COMOBs();
    EXPECT_EQ(Runs, (std::vector<std::string>{"a1", "b", "b"}));
    Runs.clear();
    // Clearing the flag by hand leaves the master in use but inactive. The follower is skipped and
    // the one "b" left is from the spawner's COMOB.
    COMOB_at(master)->Flags &= uint16_t(~COMOB_ACTIVE);
    Update_COMOBs();
    EXPECT_EQ(Runs, (std::vector<std::string>{"a1", "b"}));
}

TEST_F(Comobs, DeletingCascadesThroughSecondCOMOBs) {
    comob_test::Reset_COMOB_world();
    const uint32_t m = active_comob(), f1 = active_comob(), f2 = active_comob(), other = active_comob();
    // Despite its name this handler does record a "b" on each run, which the last part of the test
    // relies on.
    const uint32_t noop = Game_RoutineId(&note_b);
    Add_behaviour(f1, m, noop);
    Add_behaviour(f2, f1, noop);
    Add_behaviour(m, f2, noop);  // the chain loops back to the master
    Add_behaviour(other, 0, noop);
    Add_behaviour(m, 0, noop);
    // Deleting m takes f1, which names it as second COMOB, then f2, which names f1, and so comes
    // back to m. The cascade has to end there. Entries 0, 1, 2 and 4 are freed, leaving entry 3 of
    // the unrelated COMOB.
    Delete_COMOB(m);
    EXPECT_FALSE(In_use(m));
    EXPECT_FALSE(In_use(f1));
    EXPECT_FALSE(In_use(f2));
    EXPECT_TRUE(In_use(other));
    EXPECT_EQ(Behaviour_count, 1);
    EXPECT_EQ(Behaviour_pool[3].COMOB, other);
    // Deleted again: nothing found, nothing freed.
    Delete_COMOB(m);
    EXPECT_EQ(Behaviour_count, 1);

    // A handler deleting its own COMOB frees its entry; a full pool reports 14.
    const uint32_t s = active_comob();
    Add_behaviour(s, 0, Game_RoutineId(&self_deleter));
    // The self-deleting entry took a slot freed below entry 3, so "self" comes before the first
    // "b". In the second pass it is gone and only the other COMOB's entry runs.
    Update_COMOBs();
    Update_COMOBs();
    EXPECT_EQ(Runs, (std::vector<std::string>{"self", "b", "b"}));  // other's entry runs on
    for (int i = Behaviour_count; i < BEHAVIOUR_COUNT; i++) ASSERT_NE(Add_behaviour(other, 0, noop), 0u);
    EXPECT_EQ(Add_behaviour(other, 0, noop), 0u);
    EXPECT_EQ(take_errors(), (Errors{{14, 280}}));
}

// A frame that cannot be reached inside the block falls back to frame 0 with error 25. If frame 0
// does not fit either, the size is 0 x 0.
TEST_F(Comobs, FramesAreWalkedWithinTheBlock) {
    struct Case {
        const char* name;
        Bytes block;
        uint16_t frame;
        uint16_t width, height, frame_after;
        bool error;
    };
    // The full two-frame block has 38 bytes. With a count of 3, frame 2 passes the count but would
    // start at offset 38, just past the end. Cut to 37 bytes, frame 1 lacks its last pixel. An 8 x
    // 8 frame needs 70 bytes and gets 20.
    const Case cases[] = {
        {"frame 1 of two", graphics({{2, 3}, {4, 5}}), 1, 4, 5, 1, false},
        {"frame at the count", graphics({{2, 3}, {4, 5}}), 2, 2, 3, 0, true},
        {"a count past the block's frames", graphics({{2, 3}, {4, 5}}, 3), 2, 2, 3, 0, true},
        {"a last frame cut short", [] { Bytes b = graphics({{2, 3}, {4, 5}}); b.resize(b.size() - 1); return b; }(),
         1, 2, 3, 0, true},
        {"a frame 0 that does not fit", [] { Bytes b = graphics({{8, 8}}); b.resize(20); return b; }(), 0, 0, 0, 0,
         true},
        {"a block shorter than a header", Bytes{1, 0, 1}, 0, 0, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        comob_test::Reset_COMOB_world();
        ERROR_ClearStack();
        const uint32_t comob = Add_COMOB();
        COMOB& r = *COMOB_at(comob);
        r.Graphics = loaded_graphics(c.block);
        r.Frame = c.frame;
        // Starting at 9 makes an expected 0 prove that the call wrote the sizes.
        uint16_t w = 9, h = 9;
        Get_COMOB_frame_size(comob, &w, &h);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        EXPECT_EQ(r.Frame, c.frame_after);
        EXPECT_EQ(take_errors(), (c.error ? Errors{{25, 394}} : Errors{}));
        // The size query may have reset Frame to 0, so the requested frame is set again and the
        // pixel query has to deal with it from the start.
        r.Frame = c.frame;
        const uint32_t pixels = Get_COMOB_frame_pixels(comob);
        // A non-zero result leaves the graphics handle claimed, and the caller must release it. A
        // zero result leaves no claim behind.
        EXPECT_EQ(claimed_handles(), pixels ? 1 : 0);
        if (pixels) {
            // The result points past the header: offset 6 for frame 0, and for frame 1 offset 18,
            // which is header 6, pixels 2 x 3 and header 6.
            EXPECT_EQ(pixels, MEM_GetPointer(r.Graphics) + (c.frame_after ? 6 + 6 + 6 : 6));
            MEM_ReleasePointer(r.Graphics);
        }
        // Owned is 0 on this COMOB, so the test itself has to free the block.
        MEM_FreeMemory(r.Graphics);
    }
    // Without graphics: frame 0, error 25, nothing to measure.
    ERROR_ClearStack();
    const uint32_t bare = Add_COMOB();
    COMOB_at(bare)->Frame = 4;
    uint16_t w = 9, h = 9;
    Get_COMOB_frame_size(bare, &w, &h);
    EXPECT_EQ(w + h, 0);
    EXPECT_EQ(COMOB_at(bare)->Frame, 0);
    EXPECT_EQ(take_errors(), (Errors{{25, 394}}));
}

// Each owner holds one load of a shared handle: duplicating adds a load and deleting either COMOB
// drops one. The order of the two deletions must not matter, so both are tried.
TEST_F(Comobs, OwnedHandlesOfACopyAreFreedOncePerOwner) {
    for (const bool source_first : {true, false}) {
        for (const uint16_t stress : {0, 1}) {
            SCOPED_TRACE(std::string(source_first ? "source first" : "copy first") + (stress ? " (stress)" : ""));
            MEM_StressMode = stress;
            comob_test::Reset_COMOB_world();
            ERROR_ClearStack();
            const int baseline = allocated_handles();
            const uint32_t kept = loaded_graphics(graphics({{2, 2}}));  // the test's own load
            const uint32_t table = loaded_graphics(Bytes(256, 1));
            // The test keeps its own load besides the source's. That keeps the handle alive after
            // both COMOBs are gone, so its load count can still be read.
            ASSERT_EQ(MEM_AddLoad(kept), 1);  // the one the source owns
            const uint8_t before = MEM_HandleRecord(kept)->loads;
            const uint32_t source = active_comob();
            COMOB_at(source)->Owned = OWNED_GRAPHICS | OWNED_COLOUR_TABLE;
            COMOB_at(source)->Graphics = kept;
            COMOB_at(source)->Colour_table = table;  // its only load
            const uint32_t copy = Duplicate_COMOB(source);
            EXPECT_EQ(+COMOB_at(copy)->Graphics, kept);
            EXPECT_EQ(MEM_HandleRecord(kept)->loads, before + 1);
            Delete_COMOB(source_first ? source : copy);
            EXPECT_EQ(MEM_HandleRecord(kept)->loads, before);
            // The table has no load from the test. It must outlive the first deletion, whichever
            // COMOB goes first, and be freed by the second.
            EXPECT_TRUE(MEM_HandleRecord(table)->flags & MEM_HANDLE_ALLOCATED);
            Delete_COMOB(source_first ? copy : source);
            EXPECT_EQ(MEM_HandleRecord(kept)->loads, before - 1);
            EXPECT_FALSE(MEM_HandleRecord(table) && (MEM_HandleRecord(table)->flags & MEM_HANDLE_ALLOCATED));
            EXPECT_EQ(take_errors(), Errors{});
            EXPECT_EQ(MEM_CheckMemory(), 1);
            MEM_FreeMemory(kept);
            EXPECT_EQ(allocated_handles(), baseline);
        }
    }
    // Delete_all_COMOBs frees each owner's load, in any state of the list.
    comob_test::Reset_COMOB_world();
    // The baseline is taken before the block is loaded. The source owns that load and the two
    // copies add one each, so all three must be dropped to get back to it. Nothing has been
    // compacted, so the COMOBs are listed but inactive.
    const int baseline = allocated_handles();
    const uint32_t g = loaded_graphics(graphics({{1, 1}}));
    const uint32_t source = Add_COMOB();
    COMOB_at(source)->Owned = OWNED_GRAPHICS;
    COMOB_at(source)->Graphics = g;
    Duplicate_COMOB(source);
    Duplicate_COMOB(source);
    Delete_all_COMOBs();
    EXPECT_EQ(allocated_handles(), baseline);
    EXPECT_EQ(take_errors(), Errors{});
}

TEST_F(Comobs, BattleLoadsAndReleasesTheSharedGraphics) {
    struct Case {
        const char* name;
        int subfiles;  // of COMGFX0
        uint16_t transparency;
        uint16_t result;
        Errors errors;
    };
    const Case cases[] = {
        {"all there", 11, 2, 1, {}},
        {"effect graphics 8 missing", 7, 2, 0, {{4, 189}}},
        {"particle graphics 11 missing", 10, 2, 0, {{4, 196}}},
        {"the transparency sub-file missing", 11, 3, 0, {{4, 203}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Bytes> gfx;
        // Each sub-file is a single pixel whose value is the sub-file's own number, so the last
        // byte of a loaded handle tells which one it came from.
        for (int n = 1; n <= c.subfiles; n++) gfx.push_back(graphics({{1, 1}}, -1, uint8_t(n)));
        put_library("XLDLIBS/COMGFX0.XLD", gfx);
        // The two sub-files differ in size, so the block size checked further down shows that
        // number 2 was loaded. Number 3 does not exist, which makes the last case fail.
        put_library("XLDLIBS/TRANSTB0.XLD", {Bytes(16, 1), Bytes(3 * 65536, 2)});
        mount();
        const int baseline = allocated_handles();
        // Leftovers are planted in both counts and in a pool record. Init_COMOBs has to clear them
        // in the failing cases as well, since the check after it runs for each case.
        COMOB_list_count = 5;
        Behaviour_count = 3;
        COMOB_pool[9].Flags = COMOB_IN_USE;
        EXPECT_EQ(Init_COMOBs(c.transparency), c.result);
        EXPECT_EQ(COMOB_list_count + Behaviour_count + COMOB_pool[9].Flags, 0);
        std::vector<Errors::value_type> game_errors;
        // Only reports with code 4 are compared; other entries on the stack are ignored here.
        for (const auto& e : take_errors())
            if (e.first == 4) game_errors.push_back(e);
        EXPECT_EQ(game_errors, c.errors);
        if (c.result) {
            for (int i = 0; i < EFFECT_GRAPHICS_COUNT; i++)
                EXPECT_EQ(handle_bytes(Effect_graphics[i]).back(), char(Effect_graphics_numbers[i]));
            for (int i = 0; i < PARTICLE_GRAPHICS_COUNT; i++)
                EXPECT_EQ(handle_bytes(Particle_graphics[i]).back(), char(Particle_graphics_numbers[i]));
            EXPECT_EQ(MEM_GetBlockSize(Transparency_tables), 3u * 65536);
        }
        if (c.result) {
            EXPECT_EQ(allocated_handles(), baseline + 12);
        }
        // This also runs after a failed load, so whatever was loaded before the missing sub-file
        // must be released too for the handle count to return to the baseline.
        Delete_all_COMOBs();
        Delete_all_COMOBs();  // a second call frees nothing again
        EXPECT_EQ(allocated_handles(), baseline);
        EXPECT_EQ(MEM_CheckMemory(), 1);
        // The next case's libraries differ: no cached sub-file may be found again.
        MEM_ClearPersistentMemory();
        ERROR_ClearStack();
    }
}

}  // namespace
