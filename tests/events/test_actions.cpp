// The action stack, the search programs and their steps, the matching of
// Action chains and the Execute event, on event sets and map data built in
// code.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/actions.h"
#include "src/dialogue_state.h"
#include "src/event_chains.h"
#include "src/game.h"
#include "src/game_state.h"
#include "src/itmlogic.h"
#include "src/map/map.h"
#include "src/map/map_data.h"
#include "src/map/map_data_builder.h"
#include "src/map/map_fixture.h"
#include "src/map/npc_slots.h"
#include "src/party.h"
#include "src/party_logic.h"
#include "src/party_fixture.h"
#include "src/combat/combat.h"
#include "src/magic.h"
#include "support/action_chains.h"
#include "support/dialogue_setup.h"
#include "zk/mem.h"

namespace {

using action_test::Action_event;
using action_test::Execute_block;
using action_test::Watch_block;
using Chains = std::vector<std::vector<EventBlock>>;

// Action type on which the tests' Action events and action records agree. T + 1 stands in the
// table below for a chain of another type, which must not match.
constexpr uint8_t T = 40;            // the action type of the tests
// No ordinary tag may take this value, since watch_block compares byte 1 with it before it records
// anything.
constexpr uint8_t PERFORM_NESTED = 200;  // a watching block that performs g_nested

// One record per watching block run, in the order of running. The defaulted comparison lets a
// whole vector be checked at once, so a wrong square, mode or stack depth fails a test just as a
// wrong tag does.
struct Seen {
    uint8_t tag;
    uint16_t depth;  // action stack depth
    uint16_t x, y, mode;  // the context's square and mode (map chains)
    bool operator==(const Seen&) const = default;
};
std::vector<Seen> g_seen;
// Places the search asked, in order, written by record_place through Action_search_trace. A place
// appears whether or not it held a matching chain, so this shows the search order while g_seen
// shows what ran.
std::vector<std::string> g_places;
// Names by memory handle. A handle used again for another set takes the new name, because named()
// overwrites the entry.
std::map<uint32_t, std::string> g_names;
uint32_t g_defaults = 0;
// Answer of the default routine. Perform_action hands it on as its own result in the tests below,
// and after an Execute of mode 0 it decides between the next block and word 8.
uint16_t g_default_result = 1;
ActionRecord g_template;
ActionRecord g_nested;
// 0xFFFF means that no nested action was tried, which keeps that case apart from a nested action
// that answered 0.
uint16_t g_nested_result = 0xFFFF;

uint16_t counting_default(uint32_t) {
    g_defaults++;
    return g_default_result;
}

// Handler put in place of event type 4. A nested action is performed before this block adds its
// own record, so the records of the nested chains come first and the outer block's record comes
// last. Chains that do not come from the map get 0xFFFF for square and mode, because the map part
// of their context has no meaning.
void watch_block() {
    const EventContext* c = Top_event_context();
    if (c->block.byte1 == PERFORM_NESTED) g_nested_result = Perform_action(Game_ToGame(&g_nested));
    const bool map = c->source == EVENT_SOURCE_MAP;
    g_seen.push_back({c->block.byte1, Action_stack_depth, uint16_t(map ? c->map.x : 0xFFFF),
                      uint16_t(map ? c->map.y : 0xFFFF), uint16_t(map ? c->map.trigger_mode : 0xFFFF)});
}

// The bit is the role the place was asked with. "m2.0/1" is member 2's set 0 asked with bit 1, and
// a name without a slash was asked with ACTION_NO_BIT. A handle nobody named shows as "?".
void record_place(uint32_t handle, uint16_t bit) {
    auto it = g_names.find(handle);
    std::string name = it == g_names.end() ? "?" : it->second;
    if (bit != ACTION_NO_BIT) name += "/" + std::to_string(bit);
    g_places.push_back(name);
}

std::vector<uint8_t> tags() {
    std::vector<uint8_t> out;
    for (const Seen& s : g_seen) out.push_back(s.tag);
    return out;
}

class Actions : public map_test::MapDir {
protected:
    // Stacks, flags, party and global sets are process-wide, so each test starts them from zero
    // here rather than relying on the test before it.
    void SetUp() override {
        MapDir::SetUp();
        Event_context_depth = 0;
        Action_stack_depth = 0;
        In_combat = 0;
        Quit_flag = Game_over_flag = Restart_flag = 0;
        Dialogue = DialogueState{};
        std::memset(PartyMemberHandles, 0, sizeof PartyMemberHandles);
        std::memset(PartyList, 0, sizeof PartyList);
        Default_event_set = Item_event_set_handle = Magic_event_set_handle = 0;
        Set_event_handler_override(4, &watch_block);
        Action_search_trace = &record_place;
        g_seen.clear();
        g_places.clear();
        g_names.clear();
        g_defaults = 0;
        g_default_result = 1;
        g_nested_result = 0xFFFF;
        // The usual action has no actor, type T, value 7 and sub-value 3, with counting_default as
        // its default routine. Tests change single fields of it before they call perform().
        g_template = ActionRecord{0, ACTOR_NONE, 0, T, 7, 3, Game_RoutineId(&counting_default), 0, 0};
    }
    // The handler override and the trace hook are global pointers into this file's code, so they
    // are taken out again before other fixtures run.
    void TearDown() override {
        Set_event_handler_override(4, nullptr);
        Action_search_trace = nullptr;
        Default_event_set = Item_event_set_handle = Magic_event_set_handle = 0;
        End_test_dialogue();
        Dialogue = DialogueState{};
        In_combat = 0;
        Action_stack_depth = 0;
        std::memset(PartyMemberHandles, 0, sizeof PartyMemberHandles);
        MapDir::TearDown();
    }

    // Builds a set in memory and registers its handle, so that the trace can show it by name.
    // Without chains the set is still loaded and still asked; it just never answers.
    uint32_t named(const std::string& name, const Chains& chains = {}) {
        const uint32_t h = action_test::Event_set(chains);
        g_names[h] = name;
        return h;
    }
    // Global sets 1-3 named g1-g3.
    void global_sets(const Chains& g1 = {}, const Chains& g2 = {}, const Chains& g3 = {}) {
        // The numbers follow the variables: set 1 is the default set, set 2 the item set and set 3
        // the magic set. The search asks them in the order 2, 3, 1.
        Default_event_set = named("g1", g1);
        Item_event_set_handle = named("g2", g2);
        Magic_event_set_handle = named("g3", g3);
    }
    // Party member m with sets m<m>.0 and m<m>.1 (character number 10 + m).
    void member(uint16_t m, uint16_t conditions = 0, const Chains& set0 = {}) {
        // Members count from 1 in PartyList but from 0 in PartyMemberHandles, hence m and m - 1.
        // The conditions go into the word at byte 30 of the character record, where the search
        // finds whether the member can act.
        party_test::Record r = party_test::character_record();
        r.u16(30, conditions);
        const uint32_t h = handle_with(std::string(r.bytes.begin(), r.bytes.end()));
        PartyList[m] = uint16_t(10 + m);
        PartyMemberHandles[m - 1].character_data = h;
        const std::string base = "m" + std::to_string(m);
        PartyMemberHandles[m - 1].event_sets[0] = named(base + ".0", set0);
        PartyMemberHandles[m - 1].event_sets[1] = named(base + ".1");
    }
    // A 7 x 8 2D map with these blocks (block i begins chain i) and entries.
    void load_map(const std::vector<EventBlock>& blocks, std::vector<std::vector<MapEventEntry>> entries) {
        // Chain i begins at block i, so a map entry's number means the same block either way.
        // Index 0 of the entries holds the map-wide ones and index y those of row y.
        map_data_test::MapLayout layout;
        layout.width = 7;
        layout.height = 8;
        layout.block_list = blocks;
        layout.entries = std::move(entries);
        for (uint16_t i = 0; i < blocks.size(); i++) layout.chains.push_back(i);
        load_event_map(map_data_test::build(layout));
        GameState.map = 5;
        g_names[MapInfo.data_handle] = "map";
    }
    uint16_t perform() { return Perform_action(Game_ToGame(&g_template)); }
};

// ---- Find_action_chain --------------------------------------------------

TEST_F(Actions, FindActionChainTable) {
    // Makes a chain of a single Action event. With roles 0xFF every role bit is set, so only the
    // cases that pass their own roles test the bit check.
    auto A = [](uint16_t value, uint8_t sub, uint8_t roles = 0xFF) { return std::vector<EventBlock>{Action_event(T, value, sub, roles)}; };
    const std::vector<EventBlock> other_type{Action_event(T + 1, 7, 3)};
    const std::vector<EventBlock> not_action{Watch_block()};
    struct Case {
        const char* what;
        Chains chains;
        uint16_t value, sub_value;
        uint16_t bit;
        uint16_t expected;
    };
    // The rules in short: an exact match ends the search at once, a match with one wildcard
    // replaces any earlier wildcard match, and one with two wildcards replaces only another of its
    // kind. For chains double, single, double, chain 0 is taken first, chain 1 replaces it and
    // chain 2 cannot, so the answer is 1. The action's own 32000 and 255 are compared as plain
    // numbers first, which is why two equal chains of that kind give 0 and not 1.
    const Case cases[] = {
        {"exact after a value wildcard", {A(32000, 3), A(7, 3)}, 7, 3, ACTION_NO_BIT, 1},
        {"the first exact match ends the search", {A(7, 3), A(7, 3)}, 7, 3, ACTION_NO_BIT, 0},
        {"the later single wildcard wins",
         {other_type, other_type, other_type, A(7, 255), other_type, A(32000, 3)}, 7, 3, ACTION_NO_BIT, 5},
        {"a double wildcard gives way to a later single",
         {A(32000, 255), not_action, not_action, not_action, not_action, not_action, not_action, A(7, 255)}, 7, 3,
         ACTION_NO_BIT, 7},
        {"a double wildcard does not replace a single", {A(7, 255), A(32000, 255)}, 7, 3, ACTION_NO_BIT, 0},
        {"the last double wildcard wins", {A(32000, 255), A(32000, 255), other_type}, 7, 3, ACTION_NO_BIT, 1},
        {"a single after a double, then a double", {A(32000, 255), A(32000, 3), A(32000, 255)}, 7, 3, ACTION_NO_BIT, 1},
        {"another action type or event type", {other_type, not_action}, 7, 3, ACTION_NO_BIT, 0xFFFF},
        {"neither field matches", {A(8, 4)}, 7, 3, ACTION_NO_BIT, 0xFFFF},
        {"value 256 is no wildcard", {A(256, 3)}, 7, 3, ACTION_NO_BIT, 0xFFFF},
        {"value 0xFFFF is no wildcard", {A(0xFFFF, 3)}, 7, 3, ACTION_NO_BIT, 0xFFFF},
        {"sub-value 256 of the action is not byte 0", {A(7, 0)}, 7, 256, ACTION_NO_BIT, 0xFFFF},
        {"the action's own 255 and 32000 are ordinary", {A(7, 3)}, 32000, 255, ACTION_NO_BIT, 0xFFFF},
        {"the action's 255 and 32000 match exactly", {A(32000, 255), A(32000, 255)}, 32000, 255, ACTION_NO_BIT, 0},
        {"the asked bit is missing", {A(7, 3, 0x05)}, 7, 3, ACTION_BIT_OWN_SIDE, 0xFFFF},
        {"the asked bit is there", {A(7, 3, 0x02)}, 7, 3, ACTION_BIT_OWN_SIDE, 0},
        {"no bit asked ignores byte 2", {A(7, 3, 0x00)}, 7, 3, ACTION_NO_BIT, 0},
        {"a chain-table entry 0xFFFF is skipped", {{}, A(7, 3)}, 7, 3, ACTION_NO_BIT, 1},
        {"no chains", {}, 7, 3, ACTION_NO_BIT, 0xFFFF},
    };
    // Find_action_chain takes the type, value and sub-value from the action on top of the stack,
    // so one record is pushed here and refilled for each case.
    ActionRecord* a = Push_action();
    ASSERT_NE(a, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        *a = ActionRecord{0, ACTOR_MEMBER, 1, T, c.value, c.sub_value, 0, 0, 0};
        const uint32_t set = action_test::Event_set(c.chains);
        EXPECT_EQ(Find_action_chain(set, c.bit), c.expected);
        MEM_FreeMemory(set);
    }
    *a = ActionRecord{0, ACTOR_NONE, 0, T, 7, 3, 0, 0, 0};
    EXPECT_EQ(Find_action_chain(0, ACTION_NO_BIT), 0xFFFF) << "no set loaded";
    Pop_action();
    // This set would match the action used above. With the stack empty it must give 0xFFFF, which
    // shows that the popped record is not read.
    const uint32_t set = action_test::Event_set({A(7, 3)});
    EXPECT_EQ(Find_action_chain(set, ACTION_NO_BIT), 0xFFFF) << "no current action";
}

// A chain-table entry of 0xFFFF or one pointing past the set's blocks never
// matches and never reaches a context.
TEST_F(Actions, ChainTableEntriesOutsideTheSetAreSkipped) {
    // Three chains make a table of three words behind a 4-byte head. Chain 0 has block 0, chain 1
    // has block 1, and the empty chain 2 gets the entry 0xFFFF.
    std::vector<uint8_t> bytes = action_test::Event_set_bytes({{Action_event(T)}, {Action_event(T)}, {}});
    bytes[4] = 0x00;  // chain 0 -> block 0xFF00
    bytes[5] = 0xFF;
    const uint32_t set = action_test::Memory_with(bytes);
    ActionRecord* a = Push_action();
    *a = ActionRecord{0, ACTOR_NONE, 0, T, 7, 3, 0, 0, 0};
    EXPECT_EQ(Find_action_chain(set, ACTION_NO_BIT), 1);
    EventContext c{};
    // Chain 0 now points past the blocks, chain 2 has no block and chain 3 lies behind the table.
    // Each must be refused before the context is written, so its source stays 0.
    for (uint16_t chain : {0, 2, 3}) {
        EXPECT_EQ(Init_set_context(set, chain, &c, 0), 0) << chain;
        EXPECT_EQ(c.source, 0);
    }
    // The flag may only be set once a chain really has a context. Setting it on a refusal would
    // make the search believe it was answered and leave out global set 1.
    EXPECT_EQ(a->flags & ACTION_FLAG_CHAIN_STARTED, 0);
    ASSERT_EQ(Init_set_context(set, 1, &c, 0), 1);
    EXPECT_EQ(c.source, EVENT_SOURCE_SET);
    EXPECT_EQ(c.first_block, 1);
    EXPECT_EQ(c.current_block, 1);
    EXPECT_EQ(c.block_count, 0xFFFF);
    // The blocks follow the 4-byte head and three table words of 2 bytes, so they begin at byte
    // 10.
    EXPECT_EQ(c.block_offset, 4u + 2 * 3);
    EXPECT_EQ(a->flags, ACTION_FLAG_CHAIN_STARTED);
    Pop_action();
}

// ---- The search programs -------------------------------------------------

TEST_F(Actions, SearchOrderTable) {
    struct Case {
        const char* what;
        uint16_t combat, dialogue;
        uint16_t actor_kind, actor;
        bool m2_answers;  // member 2's set 0 holds an answering chain
        std::vector<std::string> places;
    };
    // Adds the steps that end every program here. Global set 1 is the fallback, asked only when no
    // chain was started, so a case with an answer passes false.
    auto with = [&](std::vector<std::string> v, bool g1 = true) {
        v.insert(v.end(), {"g2", "g3"});
        if (g1) v.push_back("g1");
        return v;
    };
    // Role 0 goes to the actor or the conversation partner, role 1 to others of the same side and
    // role 2 to members when a monster acts. With member 2 as actor, its sets are asked first with
    // bit 0, then those of members 1, 3 and 6 with bit 1. In the conversation, member 1 as actor
    // and member 3 as partner are both left out of the members' step, which leaves 2 and 6.
    const Case cases[] = {
        {"map order, member actor", 0, 0, ACTOR_MEMBER, 2, false,
         with({"map", "m2.0/0", "m2.1/0", "m1.0/1", "m1.1/1", "m3.0/1", "m3.1/1", "m6.0/1", "m6.1/1"})},
        {"map order, no actor", 0, 0, ACTOR_NONE, 2, false,
         with({"map", "m1.0", "m1.1", "m2.0", "m2.1", "m3.0", "m3.1", "m6.0", "m6.1"})},
        {"map order, an answer stops the member and global set 1", 0, 0, ACTOR_NONE, 0, true,
         with({"map", "m1.0", "m1.1", "m2.0", "m3.0", "m3.1", "m6.0", "m6.1"}, false)},
        {"conversation order, a party member as partner", 0, 1, ACTOR_MEMBER, 1, false,
         with({"p.0/0", "p.1/0", "m2.0/1", "m2.1/1", "m6.0/1", "m6.1/1"})},
        {"combat order, a monster actor", 1, 0, ACTOR_MONSTER, 1, false,
         with({"map", "m1.0/2", "m1.1/2", "m2.0/2", "m2.1/2", "m3.0/2", "m3.1/2", "m6.0/2", "m6.1/2"})},
        {"combat order, a member actor", 1, 0, ACTOR_MEMBER, 3, false,
         with({"map", "m3.0/0", "m3.1/0", "m1.0/1", "m1.1/1", "m2.0/1", "m2.1/1", "m6.0/1", "m6.1/1"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Names of the last case are dropped, so a handle that is used again cannot show up under
        // an old name.
        g_names.clear();
        load_map({Watch_block()}, {{}});
        global_sets();
        member(1);
        member(2, 0, c.m2_answers ? Chains{{Action_event(T), Watch_block(2)}} : Chains{});
        member(3);
        member(4, 1u << 9);  // cannot act
        member(6);           // slot 5 is empty
        In_combat = c.combat;
        if (c.dialogue) {
            // Member 3 has number 10 + 3 = 13. Partner type 0 with that number marks the partner
            // as a party member, whose own sets m3.0 and m3.1 are then not asked a second time.
            Start_test_dialogue(Member_character_data(3));
            Dialogue.partner_type = 0;
            Dialogue.partner_number = PartyList[3];
            Dialogue.partner_event_sets[0] = named("p.0");
            Dialogue.partner_event_sets[1] = named("p.1");
        } else {
            End_test_dialogue();
        }
        g_template.actor_kind = c.actor_kind;
        g_template.actor_member = c.actor;
        g_places.clear();
        g_seen.clear();
        g_defaults = 0;
        EXPECT_EQ(perform(), 1);
        EXPECT_EQ(g_places, c.places);
        // The default runs once even when member 2 answers, because its chain holds no Execute
        // event that would run or suppress it.
        EXPECT_EQ(g_defaults, 1u);
        EXPECT_EQ(g_seen.size(), c.m2_answers ? 1u : 0u);
        EXPECT_EQ(Action_stack_depth, 0);
        EXPECT_EQ(Event_context_depth, 0);
    }
    In_combat = 0;
}

TEST_F(Actions, OnlyAnAnswerOfThePartnersSetsCountsForADialogueAction) {
    global_sets({}, {{Action_event(T), Watch_block(2)}});
    member(1);
    Start_test_dialogue(Member_character_data(1));
    Dialogue.partner_type = 1;
    Dialogue.partner_number = 99;
    // Roles 0x01 holds bit 0 alone, the bit the partner's sets are asked with.
    Dialogue.partner_event_sets[1] = named("p.1", {{Action_event(T, 32000, 255, 0x01), Watch_block(1)}});
    EXPECT_EQ(Perform_dialogue_action(Game_ToGame(&g_template)), 1);
    EXPECT_EQ(tags(), (std::vector<uint8_t>{1, 2}));
    Dialogue.partner_event_sets[1] = named("p.1");
    g_seen.clear();
    // Global set 2 still answers and its block still runs, but the result is 0 because nothing in
    // the partner's sets matched.
    EXPECT_EQ(Perform_dialogue_action(Game_ToGame(&g_template)), 0);
    EXPECT_EQ(tags(), (std::vector<uint8_t>{2}));
}

// The map step: NPCs on the square of the running map chain, then the
// square's entries, then the map-wide ones; the chain runs with mode 10 and
// the square, or (0, 0) after an exact match of an NPC or a map-wide entry.
TEST_F(Actions, MapStepTable) {
    // Entries and NPCs hold a mask with one bit for each trigger mode, so the mode number has to
    // be shifted before it is compared with them.
    constexpr uint16_t ACTION_MODE = 1u << TRIGGER_ACTION;
    const EventBlock exact = Action_event(T, 7, 3), wild = Action_event(T, 32000, 255);
    struct Npc {
        uint16_t block;
        uint8_t kind;
        uint16_t x;
    };
    struct Case {
        const char* what;
        std::vector<EventBlock> blocks;  // block i begins chain i, tag 10 + i after it
        std::vector<MapEventEntry> row3, row0;
        std::vector<Npc> npcs;   // NPCs with the Action mode, on row 3
        std::vector<Seen> seen;  // the tag blocks run from the chain found
    };
    // The expected records read tag, stack depth, x, y, mode. In {11, 1, 2, 3, 10} chain 1 ran
    // (tag 10 + 1) under a single action on square (2, 3). A wildcard found at an earlier place
    // beats an exact match at a later one: the square's chain 0 wins over the map-wide chain 1,
    // and an NPC's wildcard wins over the square's exact entry.
    const Case cases[] = {
        {"an exact square entry", {wild, exact}, {{2, ACTION_MODE, 0}, {2, ACTION_MODE, 1}}, {}, {}, {{11, 1, 2, 3, 10}}},
        {"a square's wildcard is carried to the end", {wild}, {{2, ACTION_MODE, 0}}, {}, {}, {{10, 1, 2, 3, 10}}},
        {"another x on the row is not the square", {exact}, {{4, ACTION_MODE, 0}}, {}, {}, {}},
        {"an entry without the Action mode", {exact}, {{2, 0x0001, 0}}, {}, {}, {}},
        {"map-wide after nothing on the square", {exact}, {}, {{0, ACTION_MODE, 0}}, {}, {{10, 1, 0, 0, 10}}},
        {"a map-wide wildcard keeps the square", {wild}, {}, {{0, ACTION_MODE, 0}}, {}, {{10, 1, 2, 3, 10}}},
        {"the square's wildcard before a map-wide exact", {wild, exact}, {{2, ACTION_MODE, 0}}, {{0, ACTION_MODE, 1}}, {},
         {{10, 1, 2, 3, 10}}},
        {"an NPC's exact match", {exact, exact}, {{2, ACTION_MODE, 1}}, {}, {{0, 1, 2}}, {{10, 1, 0, 0, 10}}},
        {"an NPC's wildcard ends before the square", {wild, exact}, {{2, ACTION_MODE, 1}}, {}, {{0, 1, 2}},
         {{10, 1, 2, 3, 10}}},
        {"a monster NPC or one elsewhere is skipped", {exact, exact, exact}, {{2, ACTION_MODE, 2}}, {},
         {{0, NPC_KIND_MONSTER, 2}, {1, 1, 3}}, {{12, 1, 2, 3, 10}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<EventBlock> blocks;
        for (size_t i = 0; i < c.blocks.size(); i++) {
            EventBlock b = c.blocks[i];
            // The watching blocks follow all the Action blocks. With two chains, block 0 leads to
            // block 2 (tag 10) and block 1 to block 3 (tag 11), so the tag tells which chain was
            // chosen.
            b.next = uint16_t(c.blocks.size() + i);
            blocks.push_back(b);
        }
        for (size_t i = 0; i < c.blocks.size(); i++) blocks.push_back(Watch_block(uint8_t(10 + i)));
        // One list for the map-wide entries and one for each of the eight rows.
        std::vector<std::vector<MapEventEntry>> entries(9);
        entries[0] = c.row0;
        entries[3] = c.row3;
        // A map chain on (2, 3) whose block performs the action.
        entries[3].push_back({2, 1u << TRIGGER_SPEAK, uint16_t(blocks.size())});
        // Must be added directly after the entry above, which took the current size as this
        // block's number. The context below finds it as the last block.
        blocks.push_back(Watch_block(PERFORM_NESTED));
        load_map(blocks, entries);
        for (size_t i = 0; i < c.npcs.size(); i++) {
            NpcSlot& n = NpcSlots[i];
            n.present = 1;
            n.kind = c.npcs[i].kind;
            n.x = c.npcs[i].x;
            n.y = 3;
            n.trigger_mask = ACTION_MODE;
            n.first_block = c.npcs[i].block;
        }
        g_nested = ActionRecord{0, ACTOR_NONE, 0, T, 7, 3, 0, 0, 0};
        g_seen.clear();
        // The context is filled by hand as if the Speak trigger had started the chain. The map
        // step of the nested action takes its square (2, 3) from here.
        EventContext* ctx = Push_event_context();
        ASSERT_NE(ctx, nullptr);
        ctx->source = EVENT_SOURCE_MAP;
        ctx->data_handle = MapInfo.data_handle;
        ctx->first_block = ctx->current_block = uint16_t(blocks.size() - 1);
        ctx->block_count = MapInfo.event_block_count;
        ctx->block_offset = MapInfo.event_blocks_offset;
        ctx->map = {GameState.map, TRIGGER_SPEAK, 0, 2, 3};
        Run_event_chain();
        // The last record is that of the performing block itself, added after its nested action
        // returned. It is cut off here and checked separately, so a case without a match compares
        // with an empty list.
        std::vector<Seen> seen(g_seen.begin(), g_seen.end() - 1);
        EXPECT_EQ(seen, c.seen);
        EXPECT_EQ(g_seen.back().tag, PERFORM_NESTED);
        // Cleared for each case, or a case with fewer NPCs would still find those of the case
        // before.
        std::memset(NpcSlots, 0, sizeof NpcSlots);
    }
}

// Outside any chain the map step has no square: NPCs parked at (0, 0), where
// route NPCs off the map stand, are not asked; the map-wide entries are.
TEST_F(Actions, OutsideAnyChainNpcsOffTheMapAreNotAsked) {
    constexpr uint16_t ACTION_MODE = 1u << TRIGGER_ACTION;
    const EventBlock exact = Action_event(T, 7, 3);
    // Block 0 the NPC's exact chain (tag 10), block 1 the map-wide one (tag 11).
    std::vector<EventBlock> blocks = {exact, exact, Watch_block(10), Watch_block(11)};
    // Both chains match exactly and both would report square (0, 0), so only the tags 10 and 11
    // tell whether the NPC was asked.
    blocks[0].next = 2;
    blocks[1].next = 3;
    load_map(blocks, {{{0, ACTION_MODE, 1}}});
    NpcSlot& n = NpcSlots[0];
    n.present = 1;
    n.kind = NPC_KIND_PERSON;
    n.x = n.y = 0;
    n.trigger_mask = ACTION_MODE;
    n.first_block = 0;
    g_template.default_callback = 0;
    perform();
    EXPECT_EQ(g_seen, (std::vector<Seen>{{11, 1, 0, 0, TRIGGER_ACTION}}));
    std::memset(NpcSlots, 0, sizeof NpcSlots);
}

// A step that gets no context (40 in use) runs nothing and starts no chain,
// so global set 1 is still asked; the default routine runs once.
TEST_F(Actions, NoFreeContextRunsNoChain) {
    global_sets({{Action_event(T), Watch_block(1)}}, {{Action_event(T), Watch_block(2)}});
    load_map({Action_event(T), Watch_block(3)}, {{{0, 1u << TRIGGER_ACTION, 0}}});
    // Without its name the map is traced as "?", which is what the expected places begin with.
    g_names.erase(MapInfo.data_handle);
    for (int i = 0; i < EVENT_CONTEXT_DEPTH; i++) ASSERT_NE(Push_event_context(), nullptr);
    EXPECT_EQ(perform(), 1);
    EXPECT_EQ(tags(), std::vector<uint8_t>{});
    // Global set 2 has a matching chain, yet set 1 is asked as well. A chain that was found but
    // got no context does not count as an answer.
    EXPECT_EQ(g_places, (std::vector<std::string>{"?", "g2", "g3", "g1"}));
    EXPECT_EQ(g_defaults, 1u);
    // The failed steps must neither add a context nor take away one they did not push.
    EXPECT_EQ(Event_context_depth, EVENT_CONTEXT_DEPTH);
    Event_context_depth = 0;
}

// ---- Execute ---------------------------------------------------------------

TEST_F(Actions, ExecuteTable) {
    struct Case {
        const char* what;
        Chains m1_set0;       // member 1's set 0 (step 6 of the map order)
        Chains g2;            // global set 2, a later step
        uint16_t default_result;
        std::vector<uint8_t> tags;
        uint32_t defaults;
        uint16_t result;
    };
    // Global set 2 comes after the member's sets, so tag 3 shows when the remaining steps ran
    // relative to the blocks around Execute.
    const Chains g2{{Action_event(T), Watch_block(3)}};
    // Word 8 of each Execute leads to the chain's last block (tag 9).
    const Case cases[] = {
        {"mode 0: the rest runs now, the default once, the outer program stops",
         {{Action_event(T), Watch_block(1), Execute_block(0, 4), Watch_block(2), Watch_block(9)}}, g2, 1, {1, 3, 2, 9}, 1,
         1},
        {"mode 0 and a default that fails: word 8",
         {{Action_event(T), Execute_block(0, 3), Watch_block(2), Watch_block(9)}}, g2, 0, {3, 9}, 1, 0},
        {"mode 1: no default, the steps go on, result 0",
         {{Action_event(T), Watch_block(1), Execute_block(1, 4), Watch_block(2), Watch_block(9)}}, g2, 1, {1, 2, 9, 3}, 0,
         0},
        {"mode 1, then mode 0 in a later chain", {{Action_event(T), Execute_block(1)}},
         {{Action_event(T), Execute_block(0, 3), Watch_block(3), Watch_block(9)}}, 1, {3, 9}, 1, 1},
        {"no chain anywhere: the default once", {}, {}, 1, {}, 1, 1},
        {"no chain and a default that fails", {}, {}, 0, {}, 1, 0},
    };
    // In the first case tag 1 runs, then Execute runs the remaining steps (tag 3) and the default.
    // The default answers 1, so the chain goes on with tags 2 and 9, and the outer search does not
    // repeat the steps. With a default that answers 0 the chain jumps to block 3, which skips tag
    // 2.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        global_sets({}, c.g2);
        member(1, 0, c.m1_set0);
        g_template.actor_kind = ACTOR_NONE;
        g_default_result = c.default_result;
        g_defaults = 0;
        g_seen.clear();
        EXPECT_EQ(perform(), c.result);
        EXPECT_EQ(tags(), c.tags);
        EXPECT_EQ(g_defaults, c.defaults);
        EXPECT_EQ(Action_stack_depth, 0);
    }
}

TEST_F(Actions, ExecuteWithoutAnActionDoesNothing) {
    // A jump to word 8 would lead to block 3 and give the tags 1 and 4. Tag 2 between them shows
    // that Execute took neither branch of its result.
    const uint32_t set = action_test::Event_set({{Watch_block(1), Execute_block(0, 3), Watch_block(2), Watch_block(4)}});
    EventContext* c = Push_event_context();
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(Action_stack_depth, 0);
    c->source = EVENT_SOURCE_SET;
    c->data_handle = set;
    c->first_block = c->current_block = 0;
    // A set's context carries no block count of its own and holds 0xFFFF here, the same value
    // Init_set_context writes.
    c->block_count = 0xFFFF;
    c->block_offset = Event_set_block_offset(set);
    Run_event_chain();
    EXPECT_EQ(tags(), (std::vector<uint8_t>{1, 2, 4})) << "the chain goes on with its next block";
    EXPECT_EQ(Action_stack_depth, 0);
}

// With eight actions on the stack a ninth performs nothing and answers 0;
// the eighth's Execute still runs the rest of its own program.
TEST_F(Actions, ANinthNestedActionIsNotPerformed) {
    global_sets({}, {{Action_event(T), Watch_block(PERFORM_NESTED), Execute_block(0, 4), Watch_block(2)}});
    // Static because the lambda below has to convert to a plain function pointer and so cannot
    // capture a local. It is set to 0 again for repeated runs of the test.
    static uint32_t nested_defaults = 0;
    nested_defaults = 0;
    g_nested = ActionRecord{0, ACTOR_NONE, 0, T, 7, 3,
                            Game_RoutineId(+[](uint32_t) -> uint16_t { return uint16_t(++nested_defaults); }), 0, 0};
    // Seven records are pushed by hand, so perform() takes the eighth and last place and the
    // action of the watching block would need a ninth.
    for (int i = 0; i < ACTION_STACK_DEPTH - 1; i++) ASSERT_NE(Push_action(), nullptr);
    EXPECT_EQ(perform(), 1);
    EXPECT_EQ(g_nested_result, 0);
    EXPECT_EQ(nested_defaults, 0u);
    EXPECT_EQ(g_defaults, 1u);
    // The default answers 1, so Execute goes on with block 3 (tag 2). The refused nested action
    // leaves the outer chain undisturbed.
    EXPECT_EQ(tags(), (std::vector<uint8_t>{PERFORM_NESTED, 2}));
    EXPECT_EQ(g_seen[0].depth, ACTION_STACK_DEPTH);
    EXPECT_EQ(Action_stack_depth, ACTION_STACK_DEPTH - 1);
    ActionRecord* eighth = Push_action();
    EXPECT_EQ(eighth, &Action_stack[ACTION_STACK_DEPTH - 1]);
    // A refused push returns null and leaves the depth as it was, so a caller must not pop after
    // it.
    EXPECT_EQ(Push_action(), nullptr);
    EXPECT_EQ(Action_stack_depth, ACTION_STACK_DEPTH);
}

}  // namespace
