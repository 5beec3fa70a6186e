// Map-wide triggers and their per-mode lists of event squares, on map data
// built in code: what a list holds, the walk's order and what it skips, a
// chain leaving the map, the rebuild after a modification, a failed
// allocation, and walks nested inside a walk that rebuild or free the list
// being read (also with every allocation moving the unclaimed blocks).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/gamemem.h"
#include "src/bit_arrays.h"
#include "src/event_chains.h"
#include "src/game.h"
#include "src/game_state.h"
#include "src/map/map.h"
#include "src/map/map_data.h"
#include "src/map/map_data_builder.h"
#include "src/map/map_fixture.h"
#include "src/map/modlist.h"
#include "src/map/modlist_fixture.h"
#include "src/map/npc_slots.h"
#include "src/party_logic.h"
#include "src/trigger_lists.h"
#include "src/events/modify_event.h"
#include "zk/mem.h"

inline bool operator==(const TriggerListEntry& a, const TriggerListEntry& b) {
    return a.x == b.x && a.y == b.y && a.first_block == b.first_block;
}
inline std::ostream& operator<<(std::ostream& o, const TriggerListEntry& e) {
    return o << "{" << e.x << "," << e.y << " block " << e.first_block << "}";
}

namespace {

// What the test handler does (byte 1 of a Text block).
enum Command : uint8_t {
    NOTE,
    LEAVE_MAP,      // the map is left as map exit leaves it, the party elsewhere
    OTHER_MAP,      // the party's map number changes, the map stays loaded
    NESTED_STEP,    // square (byte 2, byte 3) gets Every step, then a nested walk of mode 6
};

struct ChainRun {
    uint16_t block, chain, map, mode, value, x, y;
    bool operator==(const ChainRun&) const = default;
};
std::ostream& operator<<(std::ostream& o, const ChainRun& r) {
    return o << "{block " << r.block << " chain " << r.chain << " map " << r.map << " mode " << r.mode << " value "
             << r.value << " at " << r.x << "," << r.y << "}";
}

std::vector<ChainRun> g_runs;
std::function<void()> g_leave;

void test_handler() {
    EventContext* c = Top_event_context();
    g_runs.push_back({c->current_block, c->chain, c->map.map, c->map.trigger_mode, c->map.value, c->map.x, c->map.y});
    switch (c->block.byte1) {
    case LEAVE_MAP: g_leave(); break;
    case OTHER_MAP: GameState.map = 9; break;
    case NESTED_STEP:
        Apply_map_modification(c->block.byte2, c->block.byte3, MOD_TRIGGER_MODES, 0, 1u << TRIGGER_EVERY_STEP);
        Trigger_all_map_events(TRIGGER_EVERY_STEP);
        break;
    default: break;
    }
}

// The test handler, with nesting cut after one level: a nested walk's
// NESTED_STEP block only notes.
void nesting_once_handler() {
    static int depth = 0;
    EventContext* c = Top_event_context();
    if (c->block.byte1 == NESTED_STEP && depth) c->block.byte1 = NOTE;
    depth++;
    test_handler();
    depth--;
}

EventBlock text(Command c, uint8_t b2 = 0, uint8_t b3 = 0) {
    return EventBlock{4, c, b2, b3, 0, 0, 0, 0, 0xFFFF};
}

constexpr uint16_t STEP = 1u << TRIGGER_EVERY_STEP;
constexpr uint16_t INIT = 1u << TRIGGER_MAP_INIT;
constexpr uint16_t HOUR = 1u << TRIGGER_EVERY_HOUR;

class MapWide : public map_test::MapDir {
protected:
    void SetUp() override {
        MapDir::SetUp();
        Set_event_handler_override(4, &test_handler);
        Event_context_depth = 0;
        Quit_flag = Game_over_flag = Restart_flag = 0;
        Event_squares_rebuild_flag = 0;
        std::memset(Trigger_lists, 0, sizeof Trigger_lists);
        g_runs.clear();
        GameState.map = 5;
        baseline_ = allocated_handles();
        g_leave = [this] {
            Free_trigger_lists();
            MEM_FreeMemory(MapInfo.data_handle);
            loaded_.clear();
            MapInfo.loaded = 0;
            MapInfo.data_handle = 0;
            GameState.map = 6;
        };
    }
    void TearDown() override {
        Free_trigger_lists();
        Set_event_handler_override(4, nullptr);
        MEM_StressMode = 0;
        Event_squares_rebuild_flag = 0;
        Event_context_depth = 0;
        g_leave = nullptr;
        MapDir::TearDown();
    }

    // A 2D map of width x height with these blocks (block i the first of
    // chain i) and these rows of entries; MapInfo as map entry sets it.
    void load(const std::vector<EventBlock>& blocks, std::vector<std::vector<MapEventEntry>> rows, uint8_t width = 6,
              uint8_t height = 4) {
        map_data_test::MapLayout layout;
        layout.width = width;
        layout.height = height;
        layout.block_list = blocks;
        layout.entries = std::move(rows);
        for (uint16_t i = 0; i < blocks.size(); i++) layout.chains.push_back(i);
        ASSERT_NE(map_data_test::load_into_map_info(layout), 0u);
        loaded_.push_back(MapInfo.data_handle);
    }
    static void npc(uint16_t slot, uint16_t block, uint16_t mask, uint8_t kind = NPC_KIND_PERSON) {
        NpcSlot& s = NpcSlots[slot];
        s.present = 1;
        s.x = 2;
        s.y = 2;
        s.trigger_mask = mask;
        s.first_block = block;
        s.kind = kind;
        s.movement_type = NPC_MOVE_ROUTE;
    }
    static std::vector<TriggerListEntry> list(uint16_t mode) {
        const TriggerList& l = Trigger_lists[mode];
        std::vector<TriggerListEntry> out(l.count);
        if (!l.count) return out;
        EXPECT_EQ(MEM_GetBlockSize(l.handle), l.count * sizeof(TriggerListEntry)) << "exactly n entries";
        std::memcpy(out.data(), Game_ToHostAs<uint8_t>(MEM_GetPointer(l.handle)), l.count * sizeof(TriggerListEntry));
        return out;
    }
    std::vector<uint16_t> blocks_run() const {
        std::vector<uint16_t> b;
        for (const ChainRun& r : g_runs) b.push_back(r.block);
        return b;
    }
    // Nothing left: no claim, no list when the map is gone, the manager sound.
    void expect_clean(int lists) {
        EXPECT_EQ(claimed_handles(), 0);
        EXPECT_EQ(allocated_handles(), baseline_ + int(loaded_.size()) + lists);
        EXPECT_EQ(MEM_CheckMemory(), 1);
        EXPECT_EQ(Event_context_depth, 0);
    }
    int baseline_ = 0;
};

using Blocks = std::vector<uint16_t>;

// The list holds rows 0 to height inclusive in stored order, with first
// blocks of none as well; the count alone and the entries agree.
TEST_F(MapWide, ListsHoldEveryMatchingEntryOfRowsZeroToHeight) {
    load(std::vector<EventBlock>(6, text(NOTE)),
         {{{0, STEP, 0}}, {{3, STEP | INIT, 1}, {1, INIT, 2}}, {}, {{2, STEP, 0xFFFF}}, {{6, STEP, 3}}});
    EXPECT_EQ(Collect_trigger_squares(TRIGGER_EVERY_STEP, nullptr), 4u);
    EXPECT_EQ(Collect_trigger_squares(TRIGGER_EVERY_STEP + 32, nullptr), 4u) << "mask bit mode mod 32";
    Build_trigger_list(TRIGGER_EVERY_STEP);
    EXPECT_EQ(list(TRIGGER_EVERY_STEP),
              (std::vector<TriggerListEntry>{{0, 0, 0}, {3, 1, 1}, {2, 3, 0xFFFF}, {6, 4, 3}}));
    Build_trigger_list(TRIGGER_MAP_INIT);
    EXPECT_EQ(list(TRIGGER_MAP_INIT), (std::vector<TriggerListEntry>{{3, 1, 1}, {1, 1, 2}}));
    const int with_two = allocated_handles();
    Build_trigger_list(TRIGGER_MAP_INIT);
    EXPECT_EQ(allocated_handles(), with_two) << "building again frees the old list";
    Build_trigger_list(TRIGGER_SCRIPT + 1);
    EXPECT_EQ(allocated_handles(), with_two) << "no mode above 13";

    // A mode nobody answers: no block, and the walk scans the rows.
    Build_trigger_list(TRIGGER_EVERY_DAY);
    EXPECT_EQ(Trigger_lists[TRIGGER_EVERY_DAY].count, 0u);
    EXPECT_EQ(allocated_handles(), with_two);
    Trigger_all_map_events(TRIGGER_EVERY_DAY);
    EXPECT_TRUE(g_runs.empty());

    Free_trigger_lists();
    for (const TriggerList& l : Trigger_lists) EXPECT_EQ(l.count, 0u);
    expect_clean(0);

    MapInfo.loaded = 0;
    EXPECT_EQ(Collect_trigger_squares(TRIGGER_EVERY_STEP, nullptr), 0u);
}

// The walk: NPCs first (x = y = 0), then the squares, every match, the
// same from the list and from the rows; what it skips.
TEST_F(MapWide, WalkOrderAndSkips) {
    const uint16_t mode = TRIGGER_EVERY_HOUR;
    struct Case {
        const char* what;
        std::function<void()> setup;
        Blocks ran;
    };
    auto off = [](uint16_t chain) { Modify_bit(4, (5 - 1) * MAP_CHAINS_2D + chain, 1); };
    const Case cases[] = {
        {"all", [] {}, {6, 7, 0, 1, 3, 4}},
        {"an NPC not present", [] { NpcSlots[40].present = 0; }, {6, 0, 1, 3, 4}},
        {"an NPC without the mode", [] { NpcSlots[40].trigger_mask = STEP; }, {6, 0, 1, 3, 4}},
        {"an NPC without a chain", [] { NpcSlots[40].first_block = 0xFFFF; }, {6, 0, 1, 3, 4}},
        {"a monster group's NPC", [] { NpcSlots[40].kind = NPC_KIND_MONSTER; }, {6, 0, 1, 3, 4}},
        {"an NPC standing still runs", [] { NpcSlots[40].movement_type = NPC_MOVE_STATIONARY; }, {6, 7, 0, 1, 3, 4}},
        {"a switched-off NPC chain", [=] { off(6); }, {7, 0, 1, 3, 4}},
        {"a switched-off square chain", [=] { off(1); }, {6, 7, 0, 3, 4}},
        {"a full context stack", [] { Event_context_depth = EVENT_CONTEXT_DEPTH; }, {}},
    };
    for (bool with_list : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (with_list ? " (list)" : " (rows)"));
            // Blocks 0-7; block 2 lies on a square without the mode and on
            // a monster group's NPC; a first block of none on (1, 2).
            std::vector<EventBlock> blocks(8, text(NOTE));
            load(blocks, {{{0, HOUR, 0}}, {{3, HOUR, 1}, {4, STEP, 2}}, {{1, HOUR, 0xFFFF}, {5, HOUR, 3}}, {},
                          {{6, HOUR | STEP, 4}}});
            std::memset(NPC_slots, 0, sizeof NPC_slots);
            std::memset(GameState.chain_off_flags, 0, sizeof GameState.chain_off_flags);
            npc(40, 7, HOUR);
            npc(3, 6, HOUR | INIT);
            npc(80, 2, HOUR, NPC_KIND_MONSTER);
            Free_trigger_lists();
            if (with_list) Build_trigger_list(mode);
            c.setup();
            const uint16_t depth = Event_context_depth;
            g_runs.clear();
            Trigger_all_map_events(mode);
            EXPECT_EQ(blocks_run(), c.ran);
            EXPECT_EQ(Event_context_depth, depth);
            Event_context_depth = 0;
        }
    }
    // What each chain's context holds.
    load(std::vector<EventBlock>(8, text(NOTE)), {{}, {{3, HOUR, 1}}});
    std::memset(NPC_slots, 0, sizeof NPC_slots);
    std::memset(GameState.chain_off_flags, 0, sizeof GameState.chain_off_flags);
    npc(1, 7, HOUR);
    g_runs.clear();
    Trigger_all_map_events(mode);
    EXPECT_EQ(g_runs, (std::vector<ChainRun>{{7, 7, 5, mode, 0, 0, 0}, {1, 1, 5, mode, 0, 3, 1}}));
    EXPECT_EQ(data_test::error_lines(), std::vector<std::string>{});
}

// A chain taking the party to another map ends the walk; one that keeps
// the map number lets it go on.
TEST_F(MapWide, AChainLeavingTheMapEndsTheWalk) {
    struct Case {
        const char* what;
        Command first;
        bool npc;
        bool with_list;
        Blocks ran;
        int lists_left;
    };
    const Case cases[] = {
        {"square, list, map left", LEAVE_MAP, false, true, {0}, 0},
        {"square, rows, map left", LEAVE_MAP, false, false, {0}, 0},
        {"square, list, another map number", OTHER_MAP, false, true, {0}, 1},
        {"square, rows, another map number", OTHER_MAP, false, false, {0}, 0},
        {"NPC, list, map left", LEAVE_MAP, true, true, {0}, 0},
        {"NPC, rows, another map number", OTHER_MAP, true, false, {0}, 0},
        {"square, list, same map", NOTE, false, true, {0, 1, 2}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameState.map = 5;
        for (uint32_t h : loaded_) MEM_FreeMemory(h);
        loaded_.clear();
        Free_trigger_lists();
        std::memset(NPC_slots, 0, sizeof NPC_slots);
        load({text(c.first), text(NOTE), text(NOTE)},
             {{}, {{1, STEP, c.npc ? uint16_t(1) : uint16_t(0)}, {2, STEP, 1}}, {{4, STEP, 2}}});
        if (c.npc) npc(0, 0, STEP);
        if (c.with_list) Build_trigger_list(TRIGGER_EVERY_STEP);
        g_runs.clear();
        Trigger_all_map_events(TRIGGER_EVERY_STEP);
        EXPECT_EQ(blocks_run(), c.ran);
        expect_clean(c.lists_left);
    }
}

// The stale flag: without a map nothing happens and the flag stays; on a
// map the lists that exist are built again first, a mode without a list
// scans the rows and so finds a square that was given the mode.
TEST_F(MapWide, AModificationRebuildsTheListsThatExist) {
    load(std::vector<EventBlock>(4, text(NOTE)), {{}, {{1, STEP, 0}, {2, HOUR, 1}}, {{3, 0, 2}}});
    Build_trigger_list(TRIGGER_EVERY_STEP);
    ASSERT_EQ(Trigger_lists[TRIGGER_EVERY_STEP].count, 1u);

    Apply_map_modification(3, 2, MOD_TRIGGER_MODES, 0, STEP | INIT);
    EXPECT_EQ(Event_squares_rebuild_flag, 1);
    MapInfo.loaded = 0;
    Trigger_all_map_events(TRIGGER_EVERY_STEP);
    EXPECT_EQ(Event_squares_rebuild_flag, 1) << "no map: the flag is kept";
    EXPECT_EQ(list(TRIGGER_EVERY_STEP).size(), 1u);
    MapInfo.loaded = 1;

    Trigger_all_map_events(TRIGGER_MAP_INIT);
    EXPECT_EQ(Event_squares_rebuild_flag, 0);
    EXPECT_EQ(list(TRIGGER_EVERY_STEP), (std::vector<TriggerListEntry>{{1, 1, 0}, {3, 2, 2}})) << "rebuilt";
    EXPECT_EQ(Trigger_lists[TRIGGER_MAP_INIT].count, 0u) << "a mode without a list gets none";
    EXPECT_EQ(blocks_run(), Blocks{2}) << "Map init from the rows";

    // The first Every hour square of the map besides (2, 1): the rows find it.
    Apply_map_modification(3, 2, MOD_TRIGGER_MODES, 0, HOUR);
    Apply_map_modification(1, 1, MOD_EVENT_BLOCK, 0, 3);
    g_runs.clear();
    Trigger_all_map_events(TRIGGER_EVERY_HOUR);
    EXPECT_EQ(blocks_run(), (Blocks{1, 2}));
    EXPECT_EQ(list(TRIGGER_EVERY_STEP), (std::vector<TriggerListEntry>{{1, 1, 3}})) << "the new first block";
    expect_clean(1);
}

TEST_F(MapWide, ANewListThatFindsNoRoomLeavesCountZero) {
    load({text(NOTE)}, {{}, {{1, STEP, 0}}});
    {
        modlist_test::FailingAllocations fail(0);
        Build_trigger_list(TRIGGER_EVERY_STEP);
    }
    EXPECT_EQ(Trigger_lists[TRIGGER_EVERY_STEP].count, 0u);
    Trigger_all_map_events(TRIGGER_EVERY_STEP);
    EXPECT_EQ(blocks_run(), Blocks{0}) << "the rows instead";
    data_test::error_lines();
    expect_clean(0);
}

// A chain of the walk gives a square the mode and starts a nested walk,
// which rebuilds the list the outer walk reads; the outer walk reads the
// live list on, and nothing stays claimed or allocated. With the stress
// mode every allocation moves the unclaimed blocks, so a kept address reads
// poison.
TEST_F(MapWide, NestedWalksRebuildingTheListReadOnlyLiveEntries) {
    for (uint16_t stress : {0, 1}) {
        for (bool with_list : {true, false}) {
            SCOPED_TRACE(std::string(stress ? "stress " : "") + (with_list ? "list" : "rows"));
            for (uint32_t h : loaded_) MEM_FreeMemory(h);
            loaded_.clear();
            Free_trigger_lists();
            MEM_StressMode = stress;
            // Block 0 on (1, 1) gives (5, 3) the mode (block 3) and walks
            // again; the nested walk runs blocks 0, 1 and 3.
            load({text(NESTED_STEP, 5, 3), text(NOTE), text(NOTE), text(NOTE)},
                 {{}, {{1, STEP, 0}, {2, STEP, 1}}, {}, {{5, 0, 3}}});
            if (with_list) Build_trigger_list(TRIGGER_EVERY_STEP);
            Set_event_handler_override(4, &nesting_once_handler);
            g_runs.clear();
            Trigger_all_map_events(TRIGGER_EVERY_STEP);
            Set_event_handler_override(4, &test_handler);
            // Outer: 0 (nested: 0, 1, 3), then the live list's 1 and 3.
            EXPECT_EQ(blocks_run(), (Blocks{0, 0, 1, 3, 1, 3}));
            if (with_list) {
                EXPECT_EQ(list(TRIGGER_EVERY_STEP), (std::vector<TriggerListEntry>{{1, 1, 0}, {2, 1, 1}, {5, 3, 3}}));
            }
            EXPECT_EQ(Event_squares_rebuild_flag, 0);
            expect_clean(with_list ? 1 : 0);
            EXPECT_EQ(data_test::error_lines(), std::vector<std::string>{});
        }
    }
}

// A nested walk whose chain leaves the map: both walks end, the lists and
// the map data are gone, and neither walk touches them again.
TEST_F(MapWide, ANestedWalkLeavingTheMapEndsTheOuterWalk) {
    MEM_StressMode = 1;
    load({text(NESTED_STEP, 2, 1), text(LEAVE_MAP), text(NOTE)}, {{}, {{1, STEP, 0}, {2, 0, 1}, {3, STEP, 2}}});
    Build_trigger_list(TRIGGER_EVERY_STEP);
    Set_event_handler_override(4, &nesting_once_handler);
    Trigger_all_map_events(TRIGGER_EVERY_STEP);
    EXPECT_EQ(blocks_run(), (Blocks{0, 0, 1})) << "outer 0, nested 0 and 1, which leaves";
    EXPECT_EQ(MapInfo.loaded, 0);
    expect_clean(0);
}

// ---- Time passed by the Modify event --------------------------------------------------------

// Modify's clock kinds let time pass with its every-step and every-hour
// chains: a map chain whose map was left meanwhile stops after the Modify,
// an event-set chain goes on; the repetitions of days and steps end once
// the game is being left.
TEST_F(MapWide, ModifyPassingTimeStopsAMapChainWhoseMapWasLeft) {
    constexpr uint8_t MODIFY = 13, STEPS = 30, DAYS = 27, PASS = 4;
    const EventBlock pass_step{MODIFY, STEPS, PASS, 0, 0, 0, 1, 0, 1};
    // Block 0: Modify, then block 1 (a note); block 2 on the every-step square.
    load({pass_step, text(NOTE), text(OTHER_MAP)}, {{}, {{1, 1u << TRIGGER_NORMAL, 0}, {3, STEP, 2}}});
    GameState.x = GameState.y = 3;
    EXPECT_EQ(Trigger_map_event(1, 1, 0xFFFF, TRIGGER_NORMAL, 0), 1);
    EXPECT_EQ(blocks_run(), Blocks{2}) << "the map chain stopped after its Modify";
    EXPECT_EQ(GameState.map, 9);
    // The Modify itself sets the stop bit of a map chain, not of a set's.
    for (uint16_t source : {EVENT_SOURCE_MAP, EVENT_SOURCE_SET}) {
        GameState.map = 5;
        Event_context_depth = 0;
        EventContext* top = Push_event_context();
        top->source = source;
        top->block = pass_step;
        Modify_event();
        EXPECT_EQ(top->flags, source == EVENT_SOURCE_MAP ? EVENT_FLAG_STOP | EVENT_FLAG_RESULT : EVENT_FLAG_RESULT);
        Event_context_depth = 0;
    }

    // The same from an event set: the chain goes on.
    GameState.map = 5;
    g_runs.clear();
    map_data_test::Bytes set;
    map_data_test::put16(set, 1);
    map_data_test::put16(set, 0);
    map_data_test::put16(set, 0);
    const EventBlock set_blocks[] = {pass_step, text(NOTE)};
    const auto* raw = reinterpret_cast<const uint8_t*>(set_blocks);
    set.insert(set.end(), raw, raw + sizeof set_blocks);
    const uint32_t h = handle_with(std::string(set.begin(), set.end()));
    loaded_.push_back(h);
    EventContext* c = Push_event_context();
    c->source = EVENT_SOURCE_SET;
    c->data_handle = h;
    c->first_block = c->current_block = 0;
    c->block_count = 0xFFFF;
    c->block_offset = Event_set_block_offset(h);
    Run_event_chain();
    EXPECT_EQ(blocks_run(), (Blocks{2, 1}));

    // Days end once the quit flag is set (here by the first every-hour chain).
    Free_trigger_lists();
    g_runs.clear();
    GameState.map = 5;
    GameState.day = 0;
    GameState.hour = 0;
    Time_step_of_day = 0;
    g_leave = [] { Quit_flag = 1; };
    load({EventBlock{MODIFY, DAYS, PASS, 0, 0, 0, 3, 0, 1}, text(NOTE), text(LEAVE_MAP)},
         {{}, {{1, 1u << TRIGGER_NORMAL, 0}, {3, HOUR, 2}}});
    Event_context_depth = 0;
    Quit_flag = 0;
    c = Push_event_context();
    c->source = EVENT_SOURCE_SET;
    c->data_handle = h;
    c->first_block = c->current_block = 0;
    c->block_count = 0xFFFF;
    c->block_offset = Event_set_block_offset(h);
    c->block = EventBlock{MODIFY, DAYS, PASS, 0, 0, 0, 3, 0, 0xFFFF};
    Modify_event();
    Event_context_depth = 0;
    EXPECT_EQ(GameState.day, 1) << "one day of three";
    EXPECT_EQ(GameState.hours_without_rest, 0);
    Quit_flag = 0;
}

}  // namespace
