// The event chain interpreter, the trigger entry points, the chain queries
// and the context checks, on map data and event sets built in code.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/bit_arrays.h"
#include "src/debug.h"
#include "src/dialogue_state.h"
#include "src/event_chains.h"
#include "src/event_triggers.h"
#include "src/game.h"
#include "src/game_state.h"
#include "src/map/map.h"
#include "src/map/map_data.h"
#include "src/map/map_data_builder.h"
#include "src/map/map_fixture.h"
#include "src/map/npc_slots.h"
#include "src/party.h"
#include "src/party_logic.h"
#include "src/prtlogic.h"
#include "zk/mem.h"

namespace {

using map_data_test::Bytes;

// Commands of the test handler (byte 1 of a Text block).
enum Command : uint8_t {
    NOTHING,
    // Rewrites next as well as stopping, so a walk that ignored the stop bit would show up as an
    // extra visit.
    STOP_AND_REWRITE,  // stop bit, next := word 6
    SET_RESULT,
    CHANGE_MAP,        // the party is on another map now
    NESTED_SQUARE,     // Trigger_map_event on (byte 2, byte 3), mode 0
    REENTER_MAP,       // the map of the same number loaded again elsewhere
    FREE_SET,          // the set's owner frees it
    END_IF_RESULT,     // next := 0xFFFF when the result bit is set, else set it
    SET_QUIT,
    SET_GAME_OVER,
    SET_LEAVE_GAME,
};

// Builds a block of type 4 with the command in byte 1. b2 and b3 carry the square for
// NESTED_SQUARE, and word6 the new next for STOP_AND_REWRITE; the other commands ignore them.
EventBlock text(Command c, uint16_t next, uint8_t b2 = 0, uint8_t b3 = 0, uint16_t word6 = 0) {
    return EventBlock{4, c, b2, b3, 0, 0, word6, 0, next};
}
EventBlock typed(uint8_t type, uint16_t next) { return EventBlock{type, 0, 0, 0, 0, 0, 0, 0, next}; }
// With relative set, x and y are steps stored as bytes, so -1 is passed as uint8_t(-1). The next
// of 0xFFFF ends the chain here.
EventBlock offset(uint8_t x, uint8_t y, bool relative) {
    return EventBlock{EVENT_OFFSET, x, y, uint8_t(relative), 0, 0, 0, 0, 0xFFFF};
}

// What a handler saw on entry: where the chain came from, the number of its block, and the result
// bit as 0 or 1.
struct Visit {
    uint16_t source, block, result;
    bool operator==(const Visit&) const = default;
};
// The handler is a plain function without arguments, so it shares its record and its inputs with
// the tests through these globals.
std::vector<Visit> g_visits;
uint32_t g_set = 0;
bool g_kill = false;
std::function<void()> g_reenter;

// Stands in for the handler of each event type. It notes the visit before it acts, so the recorded
// result bit is the one left by earlier blocks and not the one this block sets.
void test_handler() {
    EventContext* c = Top_event_context();
    g_visits.push_back({c->source, c->current_block, uint16_t(c->flags & EVENT_FLAG_RESULT ? 1 : 0)});
    switch (c->block.byte1) {
    case STOP_AND_REWRITE: c->flags |= EVENT_FLAG_STOP; c->block.next = c->block.word6; break;
    case SET_RESULT: c->flags |= EVENT_FLAG_RESULT; break;
    case CHANGE_MAP: GameState.map = 99; break;
    // Runs a second chain inside this handler, so another context lies above c until the call
    // returns. The command belongs to the outer block, and c is not touched afterwards.
    case NESTED_SQUARE: Trigger_map_event(c->block.byte2, c->block.byte3, 0xFFFF, 0, 0); break;
    case REENTER_MAP: g_reenter(); break;
    // g_kill picks how the owner lets go: a kill drops the data, while a free merely gives back
    // one load.
    case FREE_SET: g_kill ? MEM_KillMemory(g_set) : MEM_FreeMemory(g_set); break;
    // Lets a chain pass the same block twice and then stop: the first visit sets the bit, the
    // second finds it set and ends the chain.
    case END_IF_RESULT:
        if (c->flags & EVENT_FLAG_RESULT) c->block.next = 0xFFFF;
        c->flags |= EVENT_FLAG_RESULT;
        break;
    case SET_QUIT: Quit_flag = 1; break;
    case SET_GAME_OVER: Game_over_flag = 1; break;
    case SET_LEAVE_GAME: Restart_flag = 1; break;
    default: break;
    }
}

class Events : public map_test::MapDir {
protected:
    void SetUp() override {
        MapDir::SetUp();
        // Called for its side effect: reading the lines also uses them up, so errors left from
        // earlier do not count against this test.
        error_lines();
        // Covers types 1 to EVENT_TYPE_MAX, so each legal type that reaches a handler reaches the
        // recording one. Type 0 and the types above the maximum stay without an override for the
        // illegal-type cases.
        for (uint16_t t = 1; t <= EVENT_TYPE_MAX; t++) Set_event_handler_override(t, &test_handler);
        Event_context_depth = 0;
        Quit_flag = Game_over_flag = Restart_flag = 0;
        DebugLevel = 0;
        g_visits.clear();
        // The tests compute switch-off bits for this map number: chain n of map 5 is bit (5 - 1) *
        // 250 + n, that is 1000 + n.
        GameState.map = 5;
    }
    void TearDown() override {
        // The overrides are global, so they have to go or later tests would run the recording
        // handler instead of the real ones.
        for (uint16_t t = 1; t <= EVENT_TYPE_MAX; t++) Set_event_handler_override(t, nullptr);
        Quit_flag = Game_over_flag = Restart_flag = 0;
        Event_context_depth = 0;
        // The function may have captured the fixture by reference to this, so it must not outlive
        // the test.
        g_reenter = nullptr;
        MapDir::TearDown();
    }
    static std::vector<std::string> error_lines() { return data_test::error_lines(); }

    // Loads the map into a handle and sets MapInfo as map entry does.
    void load_map(const map_data_test::MapLayout& layout) {
        bytes_ = map_data_test::build(layout);
        load_event_map(bytes_);
    }
    // A 4 x 3 2D map with these blocks, every block the first of the chain
    // of its own number, and the entries given.
    void map_with(const std::vector<EventBlock>& blocks, std::vector<std::vector<MapEventEntry>> entries = {{}}) {
        load_map(map_data_test::chain_map(4, 3, blocks, std::move(entries)));
    }
    // Pushes and runs a map chain from `first` as the trigger entry points do.
    void run_map_chain(uint16_t first) {
        EventContext* c = Push_event_context();
        ASSERT_NE(c, nullptr);
        c->source = EVENT_SOURCE_MAP;
        c->data_handle = MapInfo.data_handle;
        c->chain = Find_chain_of_block(first);
        c->first_block = c->current_block = first;
        c->block_count = MapInfo.event_block_count;
        c->block_offset = MapInfo.event_blocks_offset;
        // The check routine is asked whether the chain may go on; it compares the map number
        // stored below with the party's present map.
        c->check = Game_RoutineId(&Check_map_context);
        c->map.map = GameState.map;
        Run_event_chain();
    }
    // An event set {N chains, unread word, chain starts, blocks} written as
    // EVNTSET0.XLD sub-file 1 and loaded as the owner of a set does.
    uint32_t load_set(const std::vector<uint16_t>& chains, const std::vector<EventBlock>& blocks) {
        Bytes b;
        map_data_test::put16(b, uint16_t(chains.size()));
        map_data_test::put16(b, 0x5555);
        for (uint16_t c : chains) map_data_test::put16(b, c);
        const auto* raw = reinterpret_cast<const uint8_t*>(blocks.data());
        b.insert(b.end(), raw, raw + sizeof(EventBlock) * blocks.size());
        put_library("XLDLIBS/EVNTSET0.XLD", {b});
        mount();
        return Load_subfile(20, 1);
    }
    // Leaves the check routine at the zero that the push put there, so a change of map does not
    // end a set's chain.
    void run_set_chain(uint32_t set, uint16_t first) {
        EventContext* c = Push_event_context();
        ASSERT_NE(c, nullptr);
        c->source = EVENT_SOURCE_SET;
        c->data_handle = set;
        c->first_block = c->current_block = first;
        // A set stores no block count, so the largest value is given here. What limits the walk is
        // the size of the sub-file.
        c->block_count = 0xFFFF;
        c->block_offset = Event_set_block_offset(set);
        // 0xFFFF ties the chain to no character.
        c->set.character_type = 0xFFFF;
        Run_event_chain();
    }
    Bytes bytes_;
};

const char kIllegalBlock[] = "Illegal event block.";
const char kEndlessLoop[] = "Endless loop in event chain.";
const char kIllegalType[] = "Illegal event type.";

// Looks for the text anywhere in a line, since the error lines carry more than the message, such
// as the name of the reporting part.
bool has_line(const std::vector<std::string>& lines, const char* text) {
    for (const std::string& l : lines)
        if (l.find(text) != std::string::npos) return true;
    return false;
}

// Runs one small map chain per row and compares the blocks handled, the error reported and the
// quit flag. Each row loads a new map, so no row depends on the one before it.
TEST_F(Events, MapChainWalkTable) {
    struct Case {
        const char* what;
        std::vector<EventBlock> blocks;
        uint16_t first;
        std::vector<uint16_t> visited;  // blocks whose handler ran
        const char* error;              // nullptr: none
        uint16_t quit;
    };
    // In the row with the earlier block, block 0 sets the result bit and goes to 1, block 1 goes
    // back to 0, and the second visit to 0 ends the chain: 0, 1, 0. Going back is therefore legal,
    // while a block naming itself as next is an endless loop at once.
    const Case cases[] = {
        {"first block none", {text(NOTHING, 0xFFFF)}, 0xFFFF, {}, nullptr, 0},
        {"one block", {text(NOTHING, 0xFFFF)}, 0, {0}, nullptr, 0},
        {"types 14 and 28 stepped over", {typed(14, 1), typed(28, 2), text(NOTHING, 0xFFFF)}, 0, {2}, nullptr, 0},
        {"next is the current block", {text(NOTHING, 1), text(NOTHING, 1)}, 0, {0, 1}, kEndlessLoop, 1},
        {"an earlier block is accepted", {text(END_IF_RESULT, 1), text(NOTHING, 0)}, 0, {0, 1, 0}, nullptr, 0},
        {"next at the block count", {text(NOTHING, 1)}, 0, {0}, kIllegalBlock, 0},
        {"first block at the block count", {text(NOTHING, 0xFFFF)}, 1, {}, kIllegalBlock, 0},
        {"stop bit with a rewritten next", {text(STOP_AND_REWRITE, 1, 0, 0, 1), text(NOTHING, 0xFFFF)}, 0, {0}, nullptr, 0},
        {"type 0", {typed(0, 0xFFFF)}, 0, {}, kIllegalType, 0},
        {"type 30 after a good block", {text(NOTHING, 1), typed(30, 0xFFFF)}, 0, {0}, kIllegalType, 0},
        {"quit after a handler", {text(SET_QUIT, 1), text(NOTHING, 0xFFFF)}, 0, {0}, nullptr, 1},
        {"game over after a handler", {text(SET_GAME_OVER, 1), text(NOTHING, 0xFFFF)}, 0, {0}, nullptr, 0},
        {"leave game after a handler", {text(SET_LEAVE_GAME, 1), text(NOTHING, 0xFFFF)}, 0, {0}, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        map_with(c.blocks);
        g_visits.clear();
        // The endless-loop, quit, game-over and leave-game rows leave a flag set, and any of them
        // would cut the next row's chain short.
        Quit_flag = Game_over_flag = Restart_flag = 0;
        run_map_chain(c.first);
        std::vector<uint16_t> visited;
        for (const Visit& v : g_visits) visited.push_back(v.block);
        EXPECT_EQ(visited, c.visited);
        const std::vector<std::string> lines = error_lines();
        if (c.error) {
            // Exactly one line is wanted, so an error reported twice fails as well as one not
            // reported.
            ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
            EXPECT_TRUE(has_line(lines, c.error)) << lines[0];
            EXPECT_TRUE(has_line(lines, "Events")) << lines[0];
        } else {
            EXPECT_EQ(lines, std::vector<std::string>{});
        }
        // An endless loop raises the quit flag itself, whereas an illegal block or type only ends
        // the chain.
        EXPECT_EQ(Quit_flag, c.quit);
        EXPECT_EQ(Event_context_depth, 0) << "popped on every path";
    }
}

TEST_F(Events, TheResultBitReachesTheNextBlock) {
    map_with({text(SET_RESULT, 1), text(NOTHING, 0xFFFF)});
    run_map_chain(0);
    // The first visit records 0 although that very block sets the bit, because the handler takes
    // its note before acting.
    EXPECT_EQ(g_visits, (std::vector<Visit>{{0, 0, 0}, {0, 1, 1}}));
}

// Neither block names itself, so the check for an equal next never fires. Only the limit on the
// number of blocks run can stop the two from alternating for ever.
TEST_F(Events, AChainCyclingThroughEarlierBlocksEndsAsAnEndlessLoop) {
    map_with({text(NOTHING, 1), text(NOTHING, 0)});
    run_map_chain(0);
    // The limit is noticed after the block that exceeds it has run, hence one visit more than the
    // budget.
    EXPECT_EQ(g_visits.size(), size_t(EVENT_BLOCK_BUDGET) + 1);
    EXPECT_TRUE(has_line(error_lines(), kEndlessLoop));
    EXPECT_EQ(Quit_flag, 1);
}

TEST_F(Events, EventSetChainsStayInsideTheirSubFile) {
    // The set holds blocks 0 and 1, and block 1 points on to 2. The count of 0xFFFF in the context
    // lets 2 through, so the refusal has to come from the sub-file's size.
    const uint32_t set = load_set({0}, {text(NOTHING, 1), text(NOTHING, 2)});
    ASSERT_NE(set, 0u);
    run_set_chain(set, 0);
    EXPECT_EQ(g_visits.size(), 2u);
    EXPECT_EQ(g_visits[0].source, EVENT_SOURCE_SET);
    EXPECT_TRUE(has_line(error_lines(), kIllegalBlock)) << "block 2 lies past the sub-file";
    MEM_FreeMemory(set);
}

// Block 0 gives the set away while its chain is running, and block 1 still has to be read from it.
// The chain therefore needs a hold of its own on the data, which it returns when its context is
// popped.
TEST_F(Events, AHandlerFreeingItsSetEndsOnTheSetsOwnBlocks) {
    // The owner frees the set, or kills it (written back, no copy to survive).
    for (bool kill : {false, true}) {
        SCOPED_TRACE(kill ? "killed" : "freed");
        g_visits.clear();
        g_kill = kill;
        // Taken before the set is loaded, so an equal count at the end means that neither the
        // owner's load nor the chain's is left over.
        const int before = allocated_handles();
        g_set = load_set({0}, {text(FREE_SET, 1), text(NOTHING, 0xFFFF)});
        ASSERT_NE(g_set, 0u);
        run_set_chain(g_set, 0);
        EXPECT_EQ(g_visits.size(), 2u);
        EXPECT_EQ(error_lines(), std::vector<std::string>{});
        EXPECT_EQ(allocated_handles(), before) << "the set is given back at the pop";
        // A chain must not leave the data claimed, as a claim that is never released would keep
        // the block pinned in memory.
        EXPECT_EQ(claimed_handles(), 0);
        EXPECT_EQ(MEM_CheckMemory(), 1);
    }
    g_kill = false;
}

// The owner kills its set while another user holds a load of it besides
// the chain: the chain ends on its own blocks, and giving its load back at
// the pop frees nothing under that user.
TEST_F(Events, AKilledSetStaysForAThirdUserAfterTheChain) {
    g_kill = true;
    const std::vector<EventBlock> blocks = {text(FREE_SET, 1), text(NOTHING, 0xFFFF)};
    g_set = load_set({0}, blocks);
    ASSERT_NE(g_set, 0u);
    // A copy taken before the chain runs, to prove later that the surviving data is unchanged and
    // not merely still allocated.
    const std::string bytes = handle_bytes(g_set);
    // Loading the same sub-file again returns the same handle with one more load on it. That load
    // is what has to keep the data alive after the kill.
    const uint32_t third = Load_subfile(20, 1);
    ASSERT_EQ(third, g_set) << "the loaded set is shared";
    run_set_chain(g_set, 0);
    g_kill = false;
    EXPECT_EQ(g_visits.size(), 2u);
    EXPECT_EQ(error_lines(), std::vector<std::string>{});
    const MemoryHandle* h = MEM_HandleRecord(third);
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(h->flags & MEM_HANDLE_ALLOCATED) << "still there for the third user";
    EXPECT_EQ(handle_bytes(third), bytes);
    EXPECT_EQ(claimed_handles(), 0);
    EXPECT_EQ(MEM_CheckMemory(), 1);
    MEM_FreeMemory(third);
    MEM_KillMemory(third);
}

TEST_F(Events, AHandlerReenteringTheSameMapLetsTheChainGoOn) {
    map_with({text(REENTER_MAP, 1), text(NOTHING, 0xFFFF)});
    const int before = allocated_handles();
    // Frees the old map data in the middle of the chain and puts an identical copy under MapInfo,
    // while the map number stays 5. The check routine compares numbers only, so the chain may go
    // on.
    g_reenter = [this] {
        // Leave_map frees the data, Enter_map loads the same map anew.
        MEM_FreeMemory(MapInfo.data_handle);
        // Keeps the fixture's list naming the live handle instead of the one just freed.
        loaded_.pop_back();
        MapInfo.data_handle = handle_with(std::string(bytes_.begin(), bytes_.end()));
        loaded_.push_back(MapInfo.data_handle);
    };
    run_map_chain(0);
    EXPECT_EQ(g_visits.size(), 2u);
    EXPECT_EQ(error_lines(), std::vector<std::string>{});
    // One handle was given up and one was made, so an equal count shows that the chain's own hold
    // on the old data has gone too.
    EXPECT_EQ(allocated_handles(), before);
    EXPECT_EQ(claimed_handles(), 0);
}

// The inner chain sets the map to 99 while the outer context still says 5. When control returns to
// the outer chain its check fails and block 1 is passed up. A chain from a set has no such check
// and carries on.
TEST_F(Events, ANestedMapChangeEndsTheOuterMapChainOnly) {
    // Square (2, 1) answers mode 0 with block 2, which moves the party away.
    map_with({text(NESTED_SQUARE, 1, 2, 1), text(NOTHING, 0xFFFF), text(CHANGE_MAP, 0xFFFF)},
             {{}, {{2, 1, 2}}});
    run_map_chain(0);
    EXPECT_EQ(g_visits, (std::vector<Visit>{{0, 0, 0}, {0, 2, 0}})) << "block 1 never runs";

    // An event-set chain has no check routine: it goes on.
    GameState.map = 5;
    g_visits.clear();
    const uint32_t set = load_set({0}, {text(NESTED_SQUARE, 1, 2, 1), text(NOTHING, 0xFFFF)});
    run_set_chain(set, 0);
    // Three visits: block 0 of the set, block 2 of the map from the nested trigger, then block 1
    // of the set.
    EXPECT_EQ(g_visits.size(), 3u);
    EXPECT_EQ(g_visits[2].block, 1);
    MEM_FreeMemory(set);
    EXPECT_EQ(error_lines(), std::vector<std::string>{});
}

TEST_F(Events, TheContextStackHoldsForty) {
    // The entry on (1, 1) answers mode 0 with block 0, so when the trigger runs nothing below, the
    // full stack is the reason and not a missing chain.
    map_with({text(NOTHING, 0xFFFF)}, {{}, {{1, 1, 0}}});
    for (int i = 0; i < EVENT_CONTEXT_DEPTH; i++) {
        EventContext* c = Push_event_context();
        ASSERT_NE(c, nullptr);
        c->source = 7;  // dirty it: the next push clears its own
    }
    // A full stack gives a null pointer and leaves the depth as it was, so callers have to test
    // the result before filling in a context.
    EXPECT_EQ(Push_event_context(), nullptr);
    EXPECT_EQ(Event_context_depth, EVENT_CONTEXT_DEPTH);
    EXPECT_EQ(Trigger_map_event(1, 1, 0xFFFF, 0, 0), 0) << "the 41st nested chain runs nothing";
    EXPECT_TRUE(g_visits.empty());
    // Frees just the topmost slot, which still holds the 7 written in the loop. A push that did
    // not clear its context would hand that value on.
    Event_context_depth = 39;
    const EventContext* c = Push_event_context();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->source, 0) << "a pushed context is cleared";
}

// Each row prepares NPCs or switch-off bits, triggers one square and names the one block expected
// to run. An NPC on the square is tried before the map's entries, and the first entry that fits
// and is not switched off wins.
TEST_F(Events, TriggerMapEventTable) {
    // Blocks 0-7, each the first of its own chain.
    std::vector<EventBlock> blocks(8, text(NOTHING, 0xFFFF));
    const uint16_t speak = 1u << TRIGGER_SPEAK, normal = 1u << TRIGGER_NORMAL;
    struct Case {
        const char* what;
        uint16_t x, y, excluded, mode;
        std::function<void()> setup;
        uint16_t ran;  // block, 0xFFFF none
    };
    // Puts an NPC on (3, 1), where the map also has a speak entry for block 3. Visits to block 2
    // therefore mean that the NPC answered, and visits to block 3 that it was passed over.
    auto npc = [](uint16_t slot, uint16_t block, uint8_t kind = NPC_KIND_PERSON, uint8_t flags = 0) {
        NpcSlot& s = NpcSlots[slot];
        s.present = 1;
        s.x = 3;
        s.y = 1;
        s.trigger_mask = 1u << TRIGGER_SPEAK;
        s.first_block = block;
        s.kind = kind;
        s.flags = flags;
    };
    // The second row sets bit (5 - 1) * 250 + 0 = 1000, switching off chain 0, so the other entry
    // on (2, 1) runs block 1. On (4, 2) the entry names block 9 of a map with 8 blocks, which
    // begins no chain. The map is 4 wide, so x = 5 lies outside.
    const Case cases[] = {
        {"first of two entries", 2, 1, 0xFFFF, TRIGGER_SPEAK, [] {}, 0},
        {"a switched-off first lets the second run", 2, 1, 0xFFFF, TRIGGER_SPEAK,
         [] { Modify_bit(4, (5 - 1) * 250 + 0, 1); }, 1},
        {"mode not in any mask", 2, 1, 0xFFFF, TRIGGER_TOUCH, [] {}, 0xFFFF},
        {"NPC before the square", 3, 1, 0xFFFF, TRIGGER_SPEAK, [=] { npc(5, 2); }, 2},
        {"excluded slot", 3, 1, 5, TRIGGER_SPEAK, [=] { npc(5, 2); }, 3},
        {"bit 6 set", 3, 1, 0xFFFF, TRIGGER_SPEAK, [=] { npc(5, 2, NPC_KIND_PERSON, NPC_FLAG_NEW_SQUARE); }, 3},
        {"kind 2", 3, 1, 0xFFFF, TRIGGER_SPEAK, [=] { npc(5, 2, NPC_KIND_MONSTER); }, 3},
        {"(0, 0) takes every entry of row 0", 0, 0, 0xFFFF, TRIGGER_NORMAL, [] {}, 4},
        {"x 0 alone: the entries with x 0", 0, 1, 0xFFFF, TRIGGER_NORMAL, [] {}, 5},
        {"an entry beginning no chain", 4, 2, 0xFFFF, TRIGGER_SPEAK, [] {}, 0xFFFF},
        {"outside the map", 5, 1, 0xFFFF, TRIGGER_SPEAK, [] {}, 0xFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        map_with(blocks, {{{3, normal, 4}},
                          {{2, speak, 0}, {2, speak, 1}, {3, speak, 3}, {0, normal, 5}},
                          {{4, speak, 9}}});
        // Earlier rows leave their NPC in slot 5 and their switch-off bit set, and either would
        // change which block the next row finds.
        std::memset(NPC_slots, 0, sizeof NPC_slots);
        std::memset(GameState.chain_off_flags, 0, sizeof GameState.chain_off_flags);
        c.setup();
        g_visits.clear();
        const uint16_t ran = Trigger_map_event(c.x, c.y, c.excluded, c.mode, 7);
        // The return value tells whether a chain ran, not which one, so the block is checked
        // separately from the recorded visit.
        EXPECT_EQ(ran, c.ran != 0xFFFF ? 1 : 0);
        if (c.ran == 0xFFFF) {
            EXPECT_TRUE(g_visits.empty());
            continue;
        }
        ASSERT_EQ(g_visits.size(), 1u);
        EXPECT_EQ(g_visits[0].block, c.ran);
    }
    EXPECT_EQ(error_lines(), std::vector<std::string>{});
}

// Triggering an NPC by its slot skips the tests for kind and for bit 6 that the square trigger
// makes. The mode mask and the switch-off bit still count.
TEST_F(Events, TriggerNpcEventIgnoresKindAndContact) {
    map_with({text(NOTHING, 0xFFFF), text(NOTHING, 0xFFFF)});
    NpcSlot& s = NpcSlots[9];
    s.present = 1;
    s.x = 2;
    s.y = 2;
    s.trigger_mask = 1u << TRIGGER_EXAMINE;
    s.first_block = 1;
    s.kind = NPC_KIND_MONSTER;
    s.flags = NPC_FLAG_NEW_SQUARE;
    EXPECT_EQ(Trigger_NPC_event(9, TRIGGER_EXAMINE, 0), 1);
    EXPECT_EQ(Trigger_NPC_event(9, TRIGGER_TOUCH, 0), 0);
    // Bit 1001 belongs to chain 1 of map 5, the chain that begins with the NPC's first block.
    Modify_bit(4, (5 - 1) * 250 + 1, 1);
    EXPECT_EQ(Trigger_NPC_event(9, TRIGGER_EXAMINE, 0), 0) << "switched off";
    // One visit for three calls: the wrong mode and the switched-off chain both ran nothing.
    ASSERT_EQ(g_visits.size(), 1u);
    EXPECT_EQ(Top_event_context(), nullptr);
}

// These queries report the modes a square or an NPC would answer to, without running a chain. If
// the entry's first block is an Offset, the answer is that of the square it leads to, so a bad
// target or a cycle has to give 0.
TEST_F(Events, TriggerModeQueries) {
    const uint16_t examine = 1u << TRIGGER_EXAMINE, take = 1u << TRIGGER_TAKE;
    // Blocks: 0 plain, 1 Offset to (2, 1), 2 Offset outside, 3 Offset to
    // itself (a cycle), 4 relative Offset (-1, +1).
    map_with({text(NOTHING, 0xFFFF), offset(2, 1, false), offset(9, 9, false), offset(4, 3, false),
              offset(uint8_t(-1), 1, true)},
             {{},
              {{2, 0, 0xFFFF}, {2, examine, 0}, {2, take, 0}, {3, examine | take, 4}},
              {{1, take, 1}, {2, take, 2}},
              {{4, take, 3}}});
    struct Case {
        uint16_t x, y, modes;
    };
    // (2, 1) has entries for examine and for take, yet only examine comes back: the masks are not
    // joined. (1, 2) itself asks for take, but its Offset leads to (2, 1) and so yields examine.
    const Case cases[] = {
        {2, 1, examine},  // first entry with a first block decides
        {1, 2, examine},  // Offset followed to (2, 1)
        {2, 2, 0},        // Offset outside the map
        {4, 3, 0},        // Offset in a cycle
        {3, 1, 0},        // relative Offset to (2, 2): outside again
        {0, 1, 0},
        {4, 1, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(Get_map_trigger_modes(c.x, c.y), c.modes) << c.x << "," << c.y;

    // Both usable entries on (2, 1) begin with block 0, so switching off chain 0 leaves that
    // square with no answer.
    Modify_bit(4, (5 - 1) * 250 + 0, 1);
    EXPECT_EQ(Get_map_trigger_modes(2, 1), 0) << "the entries of a switched-off chain are passed over";

    NpcSlot& s = NpcSlots[4];
    s.present = 1;
    s.x = 4;
    s.y = 1;
    s.trigger_mask = take;
    s.first_block = 0;
    s.flags = NPC_FLAG_NEW_SQUARE;  // the queries do not look at it
    // The NPC's first block is 0 as well, so chain 0 has to be on again or the NPC would be passed
    // over too.
    Modify_bit(4, (5 - 1) * 250 + 0, 0);
    EXPECT_EQ(Get_NPC_trigger_modes(4, 1, 0xFFFF), take);
    EXPECT_EQ(Get_square_trigger_modes(4, 1, 0xFFFF), take);
    // Slot 4 is the excluded one here, so its own NPC does not count.
    EXPECT_EQ(Get_NPC_trigger_modes(4, 1, 4), 0);
    EXPECT_EQ(Get_square_trigger_modes(2, 1, 4), examine) << "no NPC: the square's entries";
    s.kind = NPC_KIND_MONSTER;
    // The query wants a person, so a monster on the square answers nothing even with a matching
    // mask and chain.
    EXPECT_EQ(Get_NPC_trigger_modes(4, 1, 0xFFFF), 0);
    EXPECT_EQ(error_lines(), std::vector<std::string>{});
}

// Chain numbers and block numbers are kept apart here, unlike in the other maps: chain 0 is empty,
// chains 1 and 3 both begin with block 1, and chain 2 with block 0.
TEST_F(Events, ChainLookups) {
    map_data_test::MapLayout layout;
    layout.kind = 1;  // 3D: 64 chains
    layout.width = layout.height = 2;
    layout.block_list = {text(NOTHING, 0xFFFF), text(NOTHING, 0xFFFF)};
    layout.chains = {0xFFFF, 1, 0, 1};
    load_map(layout);
    EXPECT_EQ(Find_chain_of_block(1), 1) << "the first match in chain order";
    EXPECT_EQ(Find_chain_of_block(0), 2);
    EXPECT_EQ(Find_chain_of_block(0xFFFF), 0xFFFF) << "an empty chain never matches";
    EXPECT_EQ(Get_chain_first_block(3), 1);
    EXPECT_EQ(Get_chain_first_block(64), 0xFFFF);
    EXPECT_EQ(Is_chain_switched_off(5, 63), 0u);
    // A chain number past the limit counts as switched off, so callers need no range check of
    // their own. The limit is 64 for a 3D map and 250 for a 2D one.
    EXPECT_EQ(Is_chain_switched_off(5, 64), 1u);
    EXPECT_EQ(Is_chain_switched_off(5, 0xFFFF), 1u);
    EXPECT_EQ(Is_chain_switched_off(0, 0), 1u) << "map 0 has no bits";
    // Chain 63 of map 7 is bit 6 * 250 + 63 = 1563. The step between maps stays 250 even where a
    // map can use only 64 chains.
    Modify_bit(4, (7 - 1) * 250 + 63, 1);
    EXPECT_NE(Is_chain_switched_off(7, 63), 0u) << "250 bits a map whatever the limit";
    // A 2D map: 250 chains.
    MapInfo.is_3d = 0;
    EXPECT_EQ(Is_chain_switched_off(5, 64), 0u);
    EXPECT_EQ(Is_chain_switched_off(5, 249), 0u);
    EXPECT_EQ(Is_chain_switched_off(5, 250), 1u);
    EXPECT_EQ(Is_chain_switched_off(0, 249), 1u);
    MapInfo.is_3d = 1;

    // Switch_off_current_chain: map chains only.
    EventContext* c = Push_event_context();
    c->source = EVENT_SOURCE_MAP;
    c->map.map = 5;
    c->chain = 2;
    Switch_off_current_chain();
    // Map 5 starts at bit 4 * 250 = 1000, so chain 2 is bit 1002. The map number comes from the
    // context.
    EXPECT_NE(Read_bit(4, 4 * 250 + 2), 0u);
    c->source = EVENT_SOURCE_SET;
    c->chain = 3;
    Switch_off_current_chain();
    // Chain 3 would be bit 1003. It stays clear because a chain from an event set has no place in
    // the map's bits.
    EXPECT_EQ(Read_bit(4, 4 * 250 + 3), 0u);
    Event_context_depth = 0;
}

TEST_F(Events, ContextChecks) {
    EventContext c{};
    c.map.map = 5;
    EXPECT_EQ(Check_map_context(Game_ToGame(&c)), 1);
    GameState.map = 6;
    EXPECT_EQ(Check_map_context(Game_ToGame(&c)), 0);

    // These types stand for no party member, so there is nobody to look up and the chain may go
    // on.
    for (uint16_t type : {1, 2, 0xFFFF}) {
        c.set.character_type = type;
        EXPECT_EQ(Check_character_context(Game_ToGame(&c)), 1) << "NPCs and monsters never end " << type;
    }
    // Type 0 is a party member, who is looked up by number. Nobody holds 77, so the chain has to
    // end.
    c.set.character_type = 0;
    c.set.character_index = 77;  // not in the party
    EXPECT_EQ(Check_character_context(Game_ToGame(&c)), 0);

    Dialogue.active = 0;
    EXPECT_EQ(Check_partner_context(Game_ToGame(&c)), 0) << "no conversation";
}

// A member's chain lasts while character 17 is in the party, still holds
// event set 42 in the context's set index 1 and can act; a partner's chain
// while the conversation runs and the partner keeps its set, and can act
// unless the conversation is of kind 2.
TEST_F(Events, MemberAndPartnerChecksAskSetAndConditions) {
    // One block of character data serves as both the party member and the conversation partner, so
    // each row can ask all three questions of the same state.
    const uint32_t h = MEM_Allocate(CHARACTER_DATA_SIZE, 0, 0);
    ASSERT_NE(h, 0u);
    // Index 0 gets 41 and the context asks for 42 at index 1, so a check that looked at the wrong
    // index would fail the rows that expect 1.
    auto set = [h](uint16_t event_set, uint16_t conditions) {
        auto* d = Game_ToHostAs<CharacterData>(MEM_GetPointer(h));
        std::memset(d, 0, CHARACTER_DATA_SIZE);
        d->event_sets[0] = 41;
        d->event_sets[1] = event_set;
        d->conditions = conditions;
    };
    struct Case {
        const char* what;
        uint16_t event_set, conditions;
        uint16_t member, partner_kind_1, partner_kind_2;  // the three answers
    };
    // The conditions are bit masks. Bits 0, 4, 5 and 9 keep a character from acting, bit 1 does
    // not. The kind 2 column stays 1 through all of them and drops to 0 only when the set has been
    // replaced.
    const Case cases[] = {
        {"set kept, able", 42, 0, 1, 1, 1},
        {"another set in its place", 43, 0, 0, 0, 0},
        {"dead", 42, 1u << 0, 0, 0, 1},
        {"condition 4", 42, 1u << 4, 0, 0, 1},
        {"fled", 42, 1u << 5, 0, 0, 1},
        {"condition 9", 42, 1u << 9, 0, 0, 1},
        {"a condition that lets act", 42, 1u << 1, 1, 1, 1},
    };
    EventContext c{};
    // Type 0, character 17, set index 1, event set 42: the values that the member check compares
    // with the party and the character data.
    c.set = {0, 17, 1, 42, 0};
    // The list position is one higher than the index into the handles: character 17 at position 2
    // has its data in handle 1.
    PartyList[2] = 17;
    PartyMemberHandles[1].character_data = h;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        set(k.event_set, k.conditions);
        // The end of each row switches the conversation off, so it has to be switched on again
        // before the partner checks.
        Dialogue.active = 1;
        Dialogue.partner_character = h;
        EXPECT_EQ(Check_character_context(Game_ToGame(&c)), k.member);
        Dialogue.kind = 1;
        EXPECT_EQ(Check_partner_context(Game_ToGame(&c)), k.partner_kind_1);
        Dialogue.kind = 2;
        EXPECT_EQ(Check_partner_context(Game_ToGame(&c)), k.partner_kind_2);
        Dialogue.active = 0;
        EXPECT_EQ(Check_partner_context(Game_ToGame(&c)), 0) << "the conversation has ended";
    }
    set(42, 0);
    // The data is restored to a passing state first, so the missing list entry is the only thing
    // that can turn the answer to 0.
    PartyList[2] = 0;
    EXPECT_EQ(Check_character_context(Game_ToGame(&c)), 0) << "the member has left";
    // The globals let go of the handle before it is freed, so that no later test reaches released
    // data through them.
    PartyMemberHandles[1].character_data = 0;
    Dialogue = DialogueState{};
    MEM_FreeMemory(h);
}

}  // namespace
