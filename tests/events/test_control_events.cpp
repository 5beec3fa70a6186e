// The control events (Encounter, Place action, Signal, Start and End
// dialogue, Offset, Pause) through their rows of the handler table, on map
// data and event sets built in code, with the battle, the place, the action
// search and the conversation start answered by recording stand-ins; the
// branching Query event and the Modify event over all their types and kinds,
// with the question and number requesters answered by scripted input.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/debug.h"
#include "src/dialogue_state.h"
#include "src/event_chains.h"
#include "src/event_triggers.h"
#include "src/events/control_events.h"
#include "src/bit_arrays.h"
#include "src/events/modify_event.h"
#include "src/events/query_event.h"
#include "src/events/value_changes.h"
#include "src/dialogue/dialogue_log.h"
#include "src/gametext.h"
#include "src/map/game_clock.h"
#include "src/map/npc_slots.h"
#include "platform/clib_rand.h"
#include "src/statarea.h"
#include "tests/support/status_area_doubles.h"
#include "ui/widget_fixture.h"
#include "src/game.h"
#include "src/game_state.h"
#include "src/map/map.h"
#include "src/map/map_data.h"
#include "src/map/map_data_builder.h"
#include "src/map/map_fixture.h"
#include "src/party_logic.h"
#include "src/combat/combat.h"
#include "src/party.h"
#include "src/prtlogic.h"
#include "tests/support/battle_driver.h"
#include "src/actions.h"
#include "support/action_chains.h"
#include "support/dialogue_setup.h"
#include "src/places.h"
#include "support/merchant_doubles.h"
#include "src/ui/refresh.h"
#include "src/ui/userface.h"
#include "support/event_trace.h"
#include "support/ui_game.h"
#include "support/comob_world_doubles.h"
#include "zk/blev.h"

namespace {

using map_data_test::Bytes;

constexpr uint8_t ENCOUNTER = 10, PLACE_ACTION = 11, SIGNAL = 15, START_DIALOGUE = 18, END_DIALOGUE = 22,
                  OFFSET = 25, PAUSE = 26;
// Blocks of type 4 run the probe below in place of the Text event.
constexpr uint8_t PROBE = 4;
constexpr uint8_t PROBE_SET_RESULT = 1;  // byte 1 of a probe: set the result first

EventBlock block(uint8_t type, uint16_t next, uint8_t b1 = 0, uint8_t b2 = 0, uint8_t b3 = 0, uint16_t w6 = 0,
                 uint16_t w8 = 0) {
    return EventBlock{type, b1, b2, b3, 0, 0, w6, w8, next};
}
EventBlock probe(uint16_t next, uint8_t command = 0) { return block(PROBE, next, command); }

// What a probe block saw of its context (after its own command).
struct Seen {
    uint16_t source, block, result, x, y, mode, value;
    bool operator==(const Seen&) const = default;
};
std::vector<Seen> g_seen;

void probe_handler() {
    EventContext* c = Top_event_context();
    if (c->block.byte1 == PROBE_SET_RESULT) c->flags |= EVENT_FLAG_RESULT;
    g_seen.push_back({c->source, c->current_block, uint16_t(c->flags & EVENT_FLAG_RESULT ? 1 : 0), c->map.x,
                      c->map.y, c->map.trigger_mode, c->map.value});
}

// The actions performed, as the search found them: global event set 1
// answers the Signal action with a chain whose second block (of a type no
// other test here uses) notes the current action.
constexpr uint8_t NOTE_ACTION = 2;
std::vector<ActionRecord> g_actions;
void note_action() {
    if (const ActionRecord* a = Current_action()) g_actions.push_back(*a);
}

// The battles run for real on the fixture's battle files; between rounds
// the test's turn sets one of the game-leaving flags (0 none) and ends the
// battle with the outcome. Noted: the battles and the group and background
// of the last.
uint16_t* g_battle_flag = nullptr;
uint16_t g_outcome = 1;
struct Battles {
    uint32_t count;
    uint32_t group, background;
};
Battles g_battles{};
void battle() {
    g_battles.count++;
    g_battles.group = Combat_monster_group;
    g_battles.background = Combat_background;
    if (g_battle_flag) *g_battle_flag = 1;
    battle_test::end_battle(g_outcome);
}

const char kCombatRecursion[] = "Velmor: Illegal combat recursion.\n(line 1322 of file src\\events)\n";
const char kDialogueRecursion[] = "Velmor: Illegal dialogue recursion.\n(line 1848 of file src\\events)\n";

// Combat backgrounds of the test map: (1, 1) has icon 2 with background 7,
// (2, 1) icon 3 with 9; every other square the map's default, 5.
constexpr uint16_t kPartySquareBackground = 7, kChainSquareBackground = 9, kDefaultBackground = 5;

class ControlEvents : public map_test::MapDir {
protected:
    void SetUp() override {
        MapDir::SetUp();
        data_test::error_lines();
        Set_event_handler_override(PROBE, &probe_handler);
        Event_context_depth = 0;
        Quit_flag = Game_over_flag = Restart_flag = 0;
        DebugLevel = 0;
        In_combat = 0;
        std::memset(&Dialogue, 0, sizeof Dialogue);
        std::memset(PartyList, 0, sizeof PartyList);
        g_battles = {};
        g_outcome = 1;
        g_battle_flag = nullptr;
        battle_test::put_battle_files([this](const std::string& rel, const std::vector<Bytes>& b) { put_library(rel, b); },
                                      {8}, {battle_test::monster_bytes({})});
        mount();
        GameState.hour = 12;
        battle_ = std::make_unique<battle_test::Battle>(&battle);
        Merchant_screen_calls = {};
        saved_default_set = Default_event_set;
        signal_answer = action_test::Event_set({{action_test::Action_event(57), EventBlock{NOTE_ACTION, 0, 0, 0, 0, 0, 0, 0xFFFF, 0xFFFF}}});
        Default_event_set = signal_answer;
        Set_event_handler_override(NOTE_ACTION, &note_action);
        g_seen.clear();
        g_actions.clear();
        GameState.map = 5;
    }
    void TearDown() override {
        // A lost battle leaves the main menu (not modal) on the stack.
        while (Module_depth > 0) Pop_module();
        battle_.reset();
        if (member_) {
            std::memset(PartyList, 0, sizeof PartyList);
            PartyMemberHandles[0].character_data = 0;
            MEM_FreeMemory(member_);
        }
        Set_event_handler_override(PROBE, nullptr);
        Set_event_handler_override(NOTE_ACTION, nullptr);
        Default_event_set = saved_default_set;
        MEM_FreeMemory(signal_answer);
        Quit_flag = Game_over_flag = Restart_flag = 0;
        In_combat = 0;
        std::memset(&Dialogue, 0, sizeof Dialogue);
        Event_context_depth = 0;
        MapDir::TearDown();
    }

    uint32_t saved_default_set = 0;
    uint32_t signal_answer = 0;
    std::unique_ptr<battle_test::Battle> battle_;
    uint32_t member_ = 0;

    // One living member (character 1) to fight the battles.
    void fighter() {
        member_ = MEM_Allocate(CHARACTER_DATA_SIZE, 0, 0);
        std::memset(Game_ToHostAs<uint8_t>(MEM_GetPointer(member_)), 0, CHARACTER_DATA_SIZE);
        PartyList[0] = PartyList[1] = 1;
        PartyMemberHandles[0].character_data = member_;
    }

    // A 4 x 3 2D map with these blocks (block i the first of chain i), these
    // entries and the squares' backgrounds above.
    void map_with(const std::vector<EventBlock>& blocks, std::vector<std::vector<MapEventEntry>> entries) {
        Bytes map = map_data_test::build(map_data_test::chain_map(4, 3, blocks, std::move(entries)));
        map[7] = kDefaultBackground;
        const auto s11 = map_test::square_2d(0, 2), s21 = map_test::square_2d(0, 3);
        std::memcpy(&map[330], s11.data(), 3);
        std::memcpy(&map[333], s21.data(), 3);
        install(map, map_test::icon_data({{uint32_t(kPartySquareBackground) << 27}, {uint32_t(kChainSquareBackground) << 27}}));
        MapSections s{};
        ASSERT_TRUE(Walk_map_sections(map.data(), uint32_t(map.size()), &s));
        MapInfo.event_rows_offset = s.event_rows_offset;
        MapInfo.event_block_count = s.event_block_count;
        MapInfo.event_blocks_offset = s.event_blocks_offset;
        MapInfo.chain_table_offset = s.chain_table_offset;
    }

    // An event set of one chain from block 0.
    uint32_t set_with(const std::vector<EventBlock>& blocks) {
        Bytes b;
        map_data_test::put16(b, 1);
        map_data_test::put16(b, 0);
        map_data_test::put16(b, 0);
        const auto* raw = reinterpret_cast<const uint8_t*>(blocks.data());
        b.insert(b.end(), raw, raw + sizeof(EventBlock) * blocks.size());
        const uint32_t h = handle_with(std::string(b.begin(), b.end()));
        loaded_.push_back(h);
        return h;
    }
    // Runs the set's chain as the event set of a character of this type.
    void run_set(uint32_t set, uint16_t character_type, uint16_t character_index, uint16_t set_index = 0) {
        EventContext* c = Push_event_context();
        ASSERT_NE(c, nullptr);
        c->source = EVENT_SOURCE_SET;
        c->data_handle = set;
        c->first_block = c->current_block = 0;
        c->block_count = 0xFFFF;
        c->block_offset = Event_set_block_offset(set);
        c->set = {character_type, character_index, set_index, 1, 0};
        Run_event_chain();
    }
    // Pushes a context holding only this block copy, as a handler finds it.
    EventContext* context_with(uint16_t source, const EventBlock& b) {
        EventContext* c = Push_event_context();
        c->source = source;
        c->block = b;
        return c;
    }
};

TEST_F(ControlEvents, TableRowsNameTheHandlers) {
    EXPECT_EQ(Event_handlers[ENCOUNTER], &Encounter_event);
    EXPECT_EQ(Event_handlers[PLACE_ACTION], &Place_action_event);
    EXPECT_EQ(Event_handlers[SIGNAL], &Signal_event);
    EXPECT_EQ(Event_handlers[START_DIALOGUE], &Start_dialogue_event);
    EXPECT_EQ(Event_handlers[END_DIALOGUE], &End_dialogue_event);
    EXPECT_EQ(Event_handlers[OFFSET], &Offset_event);
    EXPECT_EQ(Event_handlers[PAUSE], &Pause_event);
}

// Outcomes 1, 2 and 4 of real battles, each with none of the game-leaving
// flags and with each one set during the battle: the result flag for
// outcomes 1 and 4, the stop flag (and no result) whenever the battle left
// the game (a defeat always does: the next test).
TEST_F(ControlEvents, EncounterOutcomesAndGameLeavingFlags) {
    uint16_t* const flags[] = {nullptr, &Quit_flag, &Game_over_flag, &Restart_flag};
    const char* names[] = {"none", "quit", "game over", "leave game"};
    fighter();
    for (uint16_t outcome : {1, 2, 4}) {
        for (int f = 0; f < 4; f++) {
            SCOPED_TRACE(std::to_string(outcome) + " " + names[f]);
            Quit_flag = Game_over_flag = Restart_flag = 0;
            Event_context_depth = 0;
            g_outcome = outcome;
            g_battle_flag = flags[f];
            EventContext* c = context_with(EVENT_SOURCE_SET, block(ENCOUNTER, 0xFFFF, 0, 0, 0, 33, 12));
            c->flags = EVENT_FLAG_RESULT;
            Event_handlers[ENCOUNTER]();
            const uint16_t want = f ? EVENT_FLAG_STOP : (outcome == 1 || outcome == 4) ? EVENT_FLAG_RESULT : 0;
            EXPECT_EQ(c->flags, want);
            EXPECT_EQ(c->block.next, 0xFFFF);
            // A quit ends the battle's loop with its module still on the
            // stack (the game's own loop ends as well); the next case
            // starts from an empty stack.
            while (Module_depth > 0) Pop_module();
        }
    }
    EXPECT_EQ(g_battles.count, 12u);
    EXPECT_EQ(g_battles.group, 33u);
    EXPECT_EQ(g_battles.background, 12u);
    EXPECT_TRUE(data_test::error_lines().empty());
}

// Word 8 = 0: the party's square in a map chain (not the chain's own), the
// map's default where the square has none, 1 in any other chain.
TEST_F(ControlEvents, EncounterBackgrounds) {
    fighter();
    map_with({block(ENCOUNTER, 1, 0, 0, 0, 41, 0), probe(0xFFFF), block(ENCOUNTER, 1, 0, 0, 0, 42, 14)},
             {{}, {{2, 1, 0}, {4, 1, 2}}});
    struct Case {
        const char* what;
        uint16_t chain_x, party_x, party_y, background;
    };
    const Case cases[] = {
        {"party square, not the chain's", 2, 1, 1, kPartySquareBackground},
        {"the map's default", 2, 3, 2, kDefaultBackground},
        {"word 8 given", 4, 1, 1, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameState.x = c.party_x;
        GameState.y = c.party_y;
        g_seen.clear();
        EXPECT_EQ(Trigger_map_event(c.chain_x, 1, 0xFFFF, 0, 0), 1);
        EXPECT_EQ(g_battles.background, c.background);
        // Won: the chain goes on with the result set.
        ASSERT_EQ(g_seen.size(), 1u);
        EXPECT_EQ(g_seen[0].result, 1);
    }
    EXPECT_EQ(g_battles.group, 42u);
    const uint32_t set = set_with({block(ENCOUNTER, 1, 0, 0, 0, 43, 0), probe(0xFFFF)});
    g_outcome = 2;
    g_seen.clear();
    run_set(set, 1, 12);
    EXPECT_EQ(g_battles.group, 43u);
    EXPECT_EQ(g_battles.background, 1u);
    // Fled: the chain goes on with the result clear.
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].result, 0);
}

// A lost battle leaves the game: the chain stops after the Encounter.
TEST_F(ControlEvents, EncounterThatEndsTheGameStopsTheChain) {
    fighter();
    const uint32_t set = set_with({block(ENCOUNTER, 1, 0, 0, 0, 5, 3), probe(0xFFFF)});
    g_outcome = 3;
    g_battle_flag = &Game_over_flag;
    run_set(set, 1, 12);
    EXPECT_EQ(g_battles.count, 1u);
    EXPECT_TRUE(g_seen.empty());
}

TEST_F(ControlEvents, EncounterDuringABattleIsError20AndTheChainGoesOn) {
    const uint32_t set = set_with({probe(1, PROBE_SET_RESULT), block(ENCOUNTER, 2, 0, 0, 0, 5, 3), probe(0xFFFF)});
    In_combat = 1;
    run_set(set, 1, 12);
    EXPECT_EQ(g_battles.count, 0u);
    EXPECT_EQ(data_test::error_lines(), std::vector<std::string>{kCombatRecursion});
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[1].result, 0);
}

TEST_F(ControlEvents, PlaceActionClearsTheResultAndRunsThePlace) {
    // Kind 7, the merchant, opens its screen and pays nothing itself.
    const EventBlock place{PLACE_ACTION, 7, 21, 22, 23, 24, 0x1234, 0x5678, 2};
    const uint32_t set = set_with({probe(1, PROBE_SET_RESULT), place, probe(0xFFFF)});
    run_set(set, 1, 12);
    EXPECT_EQ(Merchant_screen_calls.count, 1u);
    EXPECT_EQ(Merchant_screen_calls.merchant, 0x5678);
    const PlaceParameterRecord& p = PlaceParameters;
    EXPECT_EQ(std::vector<uint16_t>({p.kind, p.prompt_text, p.question_text, p.done_text, p.parameter, p.price}),
              std::vector<uint16_t>({7, 21, 22, 23, 24, 0x1234}));
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[1].block, 2);
}

// The actor of a Signal by the chain's place: kind 3 for an NPC's set or the
// conversation partner's party-character set, kind 1 with the member for
// another party character, else 0. Always action 57 with value byte 1.
TEST_F(ControlEvents, SignalActorKinds) {
    struct Case {
        const char* what;
        bool map_chain;
        uint16_t character_type, character_index;
        uint16_t dialogue_partner_type;  // 0xFFFF: no conversation
        uint16_t dialogue_partner;
        uint16_t kind, member;
    };
    // Character 7 is member 3.
    const Case cases[] = {
        {"map chain", true, 0, 0, 0xFFFF, 0, 0, 0},
        {"NPC's set", false, 1, 7, 0xFFFF, 0, 3, 0},
        {"party character's set", false, 0, 7, 0xFFFF, 0, 1, 3},
        {"the partner's set", false, 0, 7, 0, 7, 3, 0},
        {"partner an NPC of that number", false, 0, 7, 1, 7, 1, 3},
        {"partner another character", false, 0, 7, 0, 8, 1, 3},
        {"character not in the party", false, 0, 9, 0xFFFF, 0, 0, 0},
        {"monster's set", false, 2, 7, 0xFFFF, 0, 0, 0},
        {"no character", false, 0xFFFF, 7, 0xFFFF, 0, 0, 0},
    };
    PartyList[3] = 7;
    map_with({block(SIGNAL, 1, 201), probe(0xFFFF)}, {{}, {{1, 1, 0}}});
    const uint32_t set = set_with({block(SIGNAL, 1, 201), probe(0xFFFF)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_actions.clear();
        g_seen.clear();
        // The template's member from an earlier Signal is only overwritten
        // where a member is found.
        Signal_action_template.actor_member = 0;
        Dialogue.active = c.dialogue_partner_type != 0xFFFF;
        Dialogue.partner_type = c.dialogue_partner_type;
        Dialogue.partner_number = c.dialogue_partner;
        if (c.map_chain) EXPECT_EQ(Trigger_map_event(1, 1, 0xFFFF, 0, 0), 1);
        else run_set(set, c.character_type, c.character_index);
        ASSERT_EQ(g_actions.size(), 1u);
        const ActionRecord& a = g_actions[0];
        EXPECT_EQ(a.actor_kind, c.kind);
        EXPECT_EQ(a.actor_member, c.member);
        EXPECT_EQ(a.action_type, 57);
        EXPECT_EQ(a.value, 201);
        EXPECT_EQ(a.sub_value, 0);
        EXPECT_EQ(a.default_callback, 0u);
        EXPECT_EQ(a.flags, ACTION_FLAG_CHAIN_STARTED);  // seen from inside the answering chain
        EXPECT_EQ(g_seen.size(), 1u);
    }
}

TEST_F(ControlEvents, StartDialogueAndError19) {
    const uint32_t set = set_with({block(START_DIALOGUE, 1, 1, 2, 0, 0x0102), probe(0xFFFF)});
    // A full module stack refuses the conversation's push: the partner is
    // stored and nothing more happens.
    Fill_module_stack();
    Dialogue.partner_npc_slot = 7;
    run_set(set, 1, 12);
    EXPECT_EQ(Dialogue.kind, 2);                // byte 2
    EXPECT_EQ(Dialogue.partner_type, 1);        // byte 1
    EXPECT_EQ(Dialogue.partner_number, 0x0102); // word 6
    EXPECT_EQ(Dialogue.partner_npc_slot, 0xFFFF);
    EXPECT_EQ(Dialogue.active, 0);
    EXPECT_EQ(g_seen.size(), 1u);
    EXPECT_TRUE(data_test::error_lines().empty());

    Dialogue.active = 1;
    Dialogue.kind = 0;
    g_seen.clear();
    run_set(set, 1, 12);
    EXPECT_EQ(Dialogue.kind, 0) << "no second start";
    Reset_module_stack();
    EXPECT_EQ(data_test::error_lines(), std::vector<std::string>{kDialogueRecursion});
    EXPECT_EQ(g_seen.size(), 1u);
}

TEST_F(ControlEvents, EndDialogueAsksTheConversationToEnd) {
    const uint32_t set = set_with({block(END_DIALOGUE, 1), probe(0xFFFF)});
    Dialogue.active = 1;
    run_set(set, 0, 7);
    EXPECT_EQ(Dialogue.end_requested, 1);
    EXPECT_EQ(Dialogue.active, 1);
    EXPECT_EQ(g_seen.size(), 1u);
}

// Offsets from a map chain on (2, 2) and from an event-set chain (party on
// (3, 2)): the target square's chain runs nested with the trigger mode and
// value of the Offset's chain, and the Offset's chain goes on.
TEST_F(ControlEvents, OffsetTargetsAndPassedTrigger) {
    // Block 0 the target chains' probe, 1 the probe after the Offset, 2 + i
    // the Offset of case i.
    struct Case {
        const char* what;
        bool map_chain;
        uint8_t b1, b2, b3;
        uint16_t set_index0, set_index1;  // event-set chains: character index and set index
        uint16_t tx, ty;                  // the square asked for
        bool target_runs;
    };
    const Case cases[] = {
        {"x - 1 from the chain's square", true, 255, 0, 1, 0, 0, 1, 2, true},
        {"x + 1, y - 1", true, 1, 255, 1, 0, 0, 3, 1, true},
        {"absolute", true, 4, 3, 0, 0, 0, 4, 3, true},
        {"bits of byte 3 above 0 ignored", true, 4, 3, 0xFE, 0, 0, 4, 3, true},
        // An event-set chain has no trigger: no mode is passed, so its
        // character and set index never pose as one and nothing answers.
        {"set chain, relative to the party", false, 255, 1, 1, 3, 0, 2, 3, false},
        {"set chain with character index 3 is no Speak", false, 4, 3, 0, 3, 9, 4, 3, false},
        {"set chain with character index 0x8003", false, 4, 3, 0, 0x8003, 9, 4, 3, false},
        {"left of x 1: outside the map", true, 253, 0, 1, 0, 0, 0xFFFF, 2, false},
    };
    std::vector<EventBlock> blocks = {probe(0xFFFF), probe(0xFFFF)};
    for (const Case& c : cases) blocks.push_back(block(OFFSET, 1, c.b1, c.b2, c.b3));
    // Targets answer Speak (3) only, with a mask that a shift of mode 0x8003
    // taken modulo 32 would match.
    map_with(blocks, {{}, {{3, 0x0008, 0}}, {{1, 0x0008, 0}}, {{2, 0x0008, 0}, {4, 0x0008, 0}}});
    GameState.x = 3;
    GameState.y = 2;
    for (size_t i = 0; i < std::size(cases); i++) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        Install_trigger_trace();
        g_seen.clear();
        if (c.map_chain) {
            // As Trigger_map_event (2, 2, none, Speak, 77) starts it.
            EventContext* ctx = Push_event_context();
            ctx->source = EVENT_SOURCE_MAP;
            ctx->first_block = ctx->current_block = uint16_t(2 + i);
            ctx->block_count = MapInfo.event_block_count;
            ctx->map = {GameState.map, 3, 77, 2, 2};
            Run_event_chain();
        } else {
            run_set(set_with({blocks[2 + i], probe(0xFFFF)}), 0, c.set_index0, c.set_index1);
        }
        const uint16_t mode = c.map_chain ? 3 : 0xFFFF, value = c.map_chain ? 77 : 0;
        const TriggerTraceCall asked = Trigger_call(0, 0);
        EXPECT_EQ(asked.a, c.tx);
        EXPECT_EQ(asked.b, c.ty);
        EXPECT_EQ(asked.c, 0xFFFF);
        EXPECT_EQ(asked.d, mode);
        EXPECT_EQ(asked.e, value);
        // Target's probe first (nested), then the Offset chain's own probe.
        std::vector<Seen> want;
        if (c.target_runs) want.push_back({EVENT_SOURCE_MAP, 0, 0, c.tx, c.ty, mode, value});
        want.push_back({c.map_chain ? EVENT_SOURCE_MAP : EVENT_SOURCE_SET, 1, 0, uint16_t(c.map_chain ? 2 : 1),
                        uint16_t(c.map_chain ? 2 : 0), uint16_t(c.map_chain ? 3 : c.set_index0),
                        uint16_t(c.map_chain ? 77 : c.set_index1)});
        EXPECT_EQ(g_seen, want);
    }
}

// ---- Pause, in the headless game with its injected 60 Hz clock ----------------------

std::vector<uint32_t> g_frame_ticks, g_refresh_ticks;
void count_frame(uint32_t) { g_frame_ticks.push_back(timer_value); }
void count_refresh() { g_refresh_ticks.push_back(timer_value); }

class Pause : public ::testing::Test {
protected:
    static void TearDownTestSuite() { ui_game::close_window(); }
    void SetUp() override {
        ASSERT_TRUE(game.start(600));
        Error_count_seen = ERROR_num_errors;
        Event_context_depth = 0;
        g_frame_ticks.clear();
        g_refresh_ticks.clear();
        Module_stack[Module_depth].frame = Game_RoutineId(&count_frame);
        UI_refresh_hook = &count_refresh;
    }
    void TearDown() override {
        UI_refresh_hook = nullptr;
        Module_stack[Module_depth].frame = 0;
        Event_context_depth = 0;
        EXPECT_FALSE(game.watchdog_fired());
        game.stop();
    }
    // Runs the Pause handler on a context holding a Pause of `ticks`.
    static void pause(uint8_t ticks) {
        EventContext* c = Push_event_context();
        c->source = EVENT_SOURCE_SET;
        c->block = block(PAUSE, 0xFFFF, ticks);
        Event_handlers[PAUSE]();
        Event_context_depth = 0;
    }
    ui_game::Game game;
};

// 60 ticks with a frame step and a display refresh in each, on a two-page
// screen (whose flip waits for the tick) and on a one-page screen (where
// the timer's wait does).
TEST_F(Pause, SixtyTicksOfFrames) {
    for (int pages : {2, 1}) {
        SCOPED_TRACE(pages);
        ASSERT_TRUE(system_fixture::open_screen(pages));
        g_frame_ticks.clear();
        g_refresh_ticks.clear();
        const uint32_t start = timer_value, ticks = game.ticks();
        pause(60);
        EXPECT_EQ(timer_value - start, 60u);
        EXPECT_EQ(game.ticks() - ticks, 60u);
        ASSERT_EQ(g_frame_ticks.size(), 60u);
        ASSERT_EQ(g_refresh_ticks.size(), 60u);
        for (uint32_t i = 0; i < 60; i++) EXPECT_EQ(g_frame_ticks[i], start + i) << i;
    }
}

TEST_F(Pause, ZeroWaitsForAKeyOrAClick) {
    const uint32_t start = game.ticks();
    game.press(start + 30);
    game.release(start + 32);
    pause(0);
    EXPECT_GE(game.ticks(), start + 32);
    EXPECT_LE(game.ticks(), start + 35);
    EXPECT_GE(g_refresh_ticks.size(), 29u);

    // A key does it too.
    const uint32_t again = game.ticks();
    game.key(again + 20, SDLK_SPACE);
    pause(0);
    EXPECT_GE(game.ticks(), again + 20);
    EXPECT_LE(game.ticks(), again + 23);
}

// ---- Query and Modify -------------------------------------------------------------------

constexpr uint8_t QUERY = 12, MODIFY = 13;
constexpr uint16_t kHolds = 44, kFails = 77;

class QueryModify : public ControlEvents {
protected:
    void SetUp() override {
        ControlEvents::SetUp();
        Recorded_system_messages = {};
        Resting_flag = 0;
        DebugSwitch = 0;
        Action_stack_depth = 0;
    }
    void TearDown() override {
        End_test_dialogue();
        Action_stack_depth = 0;
        DebugSwitch = 0;
        data_test::error_lines();
        ControlEvents::TearDown();
    }
    // Runs the handler on a context holding the block; what it left.
    EventContext run(uint16_t source, const EventBlock& b, uint16_t flags = 0) {
        Event_context_depth = 0;
        EventContext* c = context_with(source, b);
        c->flags = flags;
        Event_handlers[b.type]();
        const EventContext out = *c;
        Event_context_depth = 0;
        return out;
    }
    bool query(uint16_t source, uint8_t type, uint8_t mode, uint8_t b3, uint16_t w6, uint16_t w8 = kFails) {
        const EventContext c = run(source, block(QUERY, kHolds, type, mode, b3, w6, w8));
        EXPECT_TRUE(c.block.next == kHolds || c.block.next == w8);
        return c.block.next == kHolds;
    }
    static void set_bit(uint8_t* bits, uint32_t n) { bits[n / 8] = uint8_t(bits[n / 8] | 1u << (n % 8)); }
};

TEST_F(QueryModify, TableRowsNameTheHandlers) {
    EXPECT_EQ(Event_handlers[QUERY], &Query_event);
    EXPECT_EQ(Event_handlers[MODIFY], &Modify_event);
}

TEST_F(QueryModify, CompareModes) {
    // value, reference: 1 <, 2 <=, 3 =, 4 >=, 5 >, others never.
    const struct { uint32_t value; uint16_t reference; const char* holds; } cases[] = {
        {5, 7, "11000000"}, {7, 7, "01110000"}, {9, 7, "00011000"}, {0x10007, 7, "01110000"}, {0, 0xFFFF, "11000000"},
    };
    for (const auto& c : cases)
        for (uint16_t m = 0; m < 8; m++)
            EXPECT_EQ(Compare_query_value(c.value, uint16_t(m == 0 ? 0 : m), c.reference), c.holds[(m + 7) % 8] == '1')
                << c.value << " " << c.reference << " mode " << m;
    EXPECT_EQ(Compare_query_value(7, 255, 7), 0);
}

// Every type in every mode 0-7, in one world: the types that compare see a
// value equal to their reference (modes 2, 3 and 4 hold), the tests answer
// as the world says whatever the mode.
TEST_F(QueryModify, EveryTypeInEveryMode) {
    GameState.map = 5;
    GameState.hour = 10;
    GameState.day = 4;
    GameState.x = 12;
    GameState.y = 13;
    GameState.view_direction = 3;
    GameState.event_variables[5] = 77;
    MapInfo.light_mode = 2;
    Time_step_of_day = 100;
    DebugSwitch = 1;
    set_bit(GameState.quest_flags, 3);
    set_bit(GameState.chain_off_flags, 4 * 250 + 7);
    set_bit(GameState.door_flags, 3);
    set_bit(GameState.chest_flags, 3);
    set_bit(GameState.npc_off_flags, 4 * 96 + 2);
    struct Row {
        uint8_t b3;
        uint16_t w6;
        int holds;  // 1 always, 0 never, 2 modes 2-4
    };
    std::vector<Row> rows(256, Row{0, 0, 1});
    rows[0] = {0, 3, 1};
    rows[1] = {7, 0, 1};
    rows[2] = {0, 3, 1};
    rows[3] = {0, 3, 1};
    rows[4] = {2, 0, 1};
    rows[5] = {0, 1, 0};     // nobody in the party
    rows[6] = {0, 0, 2};     // no items, reference byte 3 = 0
    rows[7] = {0, 1, 0};     // map chains only
    rows[8] = {0, 1, 0};     // no conversation
    rows[9] = {0, 0, 0};     // result bit clear
    rows[10] = {0, 0, 0};    // not resting
    rows[11] = {0, 2, 2};
    rows[12] = {255, 3, 2};
    rows[13] = {0, 1, 0};
    rows[14] = {0, 0, 0};
    rows[15] = {0, 0, 2};    // no gold
    rows[16] = {0, 0, 2};
    rows[17] = {0, 0, -1};   // random: below
    rows[18] = {0, 10, 2};
    rows[19] = {0, 0, -1};
    rows[20] = {0, 0, 0};
    for (int t = 21; t <= 26; t++) rows[t] = {0, 1, 0};
    rows[27] = {0, 4, 2};
    rows[28] = {77, 5, 2};
    rows[29] = {0, 5, 2};
    rows[30] = {0, 100, 2};
    rows[31] = {0, 0, -1};   // the question: its own test
    rows[34] = {0, 0, 0};    // no action
    rows[35] = {0, 0, 0};
    rows[36] = {0, 7, 0};
    rows[38] = rows[39] = {0, 0, -1};
    rows[40] = {0, 0, 1};
    rows[41] = {255, 12, 2};
    rows[42] = {255, 13, 2};
    rows[43] = {0, 0, 1};    // debug switch: no requester
    for (int t = 0; t < 256; t++) {
        const Row& r = rows[size_t(t)];
        if (r.holds < 0) continue;
        for (uint8_t m = 0; m < 8; m++) {
            const bool want = r.holds == 2 ? (m >= 2 && m <= 4) : r.holds == 1;
            EXPECT_EQ(query(EVENT_SOURCE_SET, uint8_t(t), m, r.b3, r.w6), want) << "type " << t << " mode " << int(m);
        }
    }
    EXPECT_EQ(Recorded_system_messages.count, 0u) << "every failing type had an alternative";
    data_test::error_lines();

    // A false condition without an alternative ends the chain.
    EXPECT_EQ(run(EVENT_SOURCE_SET, block(QUERY, kHolds, 35, 0, 0, 0, 0xFFFF)).block.next, 0xFFFF);
    EXPECT_EQ(Recorded_system_messages.count, 0u);
    // The result bit of the previous event.
    EXPECT_EQ(run(EVENT_SOURCE_SET, block(QUERY, kHolds, 9), EVENT_FLAG_RESULT).block.next, kHolds);
    // Word 6 of type 28 above 299 holds; type 18 with byte 3 = 2 in even hours.
    EXPECT_TRUE(query(EVENT_SOURCE_SET, 28, 0, 0, 300));
    EXPECT_TRUE(query(EVENT_SOURCE_SET, 18, 3, 2, 0));
    GameState.hour = 11;
    EXPECT_FALSE(query(EVENT_SOURCE_SET, 18, 3, 2, 0));
    // Light mode 1: the party sees only with light 25 or more.
    MapInfo.light_mode = 1;
    EXPECT_FALSE(query(EVENT_SOURCE_SET, 33, 0, 0, 0));
    GameState.light_duration = 5;
    GameState.light_strength = 25;
    EXPECT_TRUE(query(EVENT_SOURCE_SET, 33, 0, 0, 0));
    // Type 25 with word 6 = 33 tests language bit 1: no active member speaks it.
    DebugSwitch = 0;
    EXPECT_FALSE(query(EVENT_SOURCE_SET, 25, 0, 0, 33));
}

// The types that ask the party, with two members whose sexes, classes and
// races never share a value, member 2 (character 12) active and unable to
// act, and a third record in slot 3 that is not present.
TEST_F(QueryModify, PartyTypesAskThePresentAndTheActiveMember) {
    struct Member {
        uint16_t character;
        uint8_t sex, cls, race, level, languages;
        uint16_t skill1, attribute2, conditions;
    };
    const Member members[3] = {
        {11, 0, 2, 4, 7, 0x01, 30, 40, 0},
        {12, 1, 3, 5, 9, 0x04, 50, 60, 1u << 9},
        {0, 6, 7, 8, 1, 0x02, 70, 80, 0},  // slot 3, not present
    };
    uint32_t handles[3] = {};
    for (uint16_t m = 0; m < 3; m++) {
        const Member& k = members[m];
        handles[m] = MEM_Allocate(CHARACTER_DATA_SIZE, 0, 0);
        ASSERT_NE(handles[m], 0u);
        auto* d = Game_ToHostAs<CharacterData>(MEM_GetPointer(handles[m]));
        std::memset(d, 0, CHARACTER_DATA_SIZE);
        d->sex = k.sex;
        d->character_class = k.cls;
        d->race = k.race;
        d->level = k.level;
        d->languages = k.languages;
        d->skills[1] = {k.skill1, 99, 0, k.skill1};
        d->attributes[2] = {k.attribute2, 99, 0, k.attribute2};
        d->conditions = k.conditions;
        PartyMemberHandles[m].character_data = handles[m];
        PartyList[m + 1] = k.character;
    }
    PartyList[0] = 2;
    ActiveMemberHandle = handles[1];
    struct Case {
        uint8_t type, mode, b3;
        uint16_t w6;
        bool holds;
    };
    const Case cases[] = {
        {5, 0, 0, 12, true},   {5, 0, 0, 13, false},                            // in the party
        {19, 3, 0, 9, true},   {19, 3, 0, 7, false},                            // the active member's level
        {21, 0, 0, 11, true},  {21, 0, 0, 12, false}, {21, 0, 0, 13, false},     // in the party and able
        {22, 0, 0, 1, true},   {22, 0, 0, 3, false},  {22, 0, 0, 6, false},      // sex
        {23, 0, 0, 3, true},   {23, 0, 0, 1, false},  {23, 0, 0, 7, false},      // class
        {24, 0, 0, 5, true},   {24, 0, 0, 3, false},  {24, 0, 0, 8, false},      // race
        {25, 0, 0, 2, true},   {25, 0, 0, 34, true},  {25, 0, 0, 0, false}, {25, 0, 0, 1, false},  // language
        {26, 0, 0, 12, true},  {26, 0, 0, 11, false}, {26, 0, 0, 13, false},     // the active member
        {38, 3, 1, 50, true},  {38, 3, 1, 30, false},                           // skill 1
        {39, 3, 2, 60, true},  {39, 3, 2, 40, false},                           // attribute 2
    };
    for (const Case& c : cases)
        EXPECT_EQ(query(EVENT_SOURCE_SET, c.type, c.mode, c.b3, c.w6), c.holds) << "type " << int(c.type) << " word 6 "
                                                                                << c.w6;
    std::memset(PartyList, 0, sizeof PartyList);
    ActiveMemberHandle = 0;
    for (uint16_t m = 0; m < 3; m++) {
        PartyMemberHandles[m].character_data = 0;
        MEM_FreeMemory(handles[m]);
    }
}

TEST_F(QueryModify, NpcsTriggersAndTheSeededRandomNumber) {
    NpcSlot& n = NpcSlots[7];
    n.present = 1;
    n.x = 20;
    n.y = 21;
    n.movement.facing = 2;
    EXPECT_TRUE(query(EVENT_SOURCE_SET, 12, 3, 7, 2));
    EXPECT_TRUE(query(EVENT_SOURCE_SET, 41, 3, 7, 20));
    EXPECT_TRUE(query(EVENT_SOURCE_SET, 42, 3, 7, 21));
    EXPECT_FALSE(query(EVENT_SOURCE_SET, 41, 3, 8, 0)) << "an empty slot";
    EXPECT_FALSE(query(EVENT_SOURCE_SET, 41, 2, 96, 0xFFFF)) << "no slot 96";
    EXPECT_FALSE(query(EVENT_SOURCE_SET, 12, 2, 200, 0xFFFF));
    MapInfo.is_3d = 1;
    EXPECT_FALSE(query(EVENT_SOURCE_SET, 12, 3, 7, 2)) << "an NPC's direction on a 3D map";
    EXPECT_TRUE(query(EVENT_SOURCE_SET, 41, 3, 7, 20));
    EXPECT_FALSE(query(EVENT_SOURCE_SET, 40, 0, 0, 0));

    // The map chain's trigger: mode and value.
    auto map_query = [&](uint8_t type, uint16_t w6, uint16_t mode, uint16_t value, uint16_t w8 = kFails) {
        Event_context_depth = 0;
        EventContext* c = context_with(EVENT_SOURCE_MAP, block(QUERY, kHolds, type, 0, 0, w6, w8));
        c->map.trigger_mode = mode;
        c->map.value = value;
        Query_event();
        const uint16_t next = c->block.next;
        Event_context_depth = 0;
        return next;
    };
    EXPECT_EQ(map_query(14, 9, TRIGGER_SPEAK, 9), kHolds);
    EXPECT_EQ(map_query(14, 9, TRIGGER_SPEAK, 8), kFails);
    EXPECT_EQ(map_query(20, TRIGGER_SPEAK, TRIGGER_SPEAK, 8), kHolds);
    EXPECT_EQ(map_query(7, 9, TRIGGER_SPEAK, 9), kFails);
    EXPECT_EQ(Recorded_system_messages.count, 0u);
    EXPECT_EQ(map_query(7, 9, TRIGGER_SPEAK, 9, 0xFFFF), 0xFFFF);
    EXPECT_EQ(Recorded_system_messages.last, 431);

    // The spoken word: dictionary entry 5 stands for word numbers 12 and 40.
    const uint16_t saved12 = WordNumberTable[12], saved40 = WordNumberTable[40];
    for (uint16_t k = 0; k < DICTIONARY_WORDS; k++)
        if (WordNumberTable[k] == 5) WordNumberTable[k] = 0xFFFF;
    WordNumberTable[12] = WordNumberTable[40] = 5;
    const uint16_t saved_count = Dictionary_word_count;
    Dictionary_word_count = 6;
    Start_test_dialogue(0);
    EXPECT_EQ(map_query(13, 40, TRIGGER_SPEAK, 5), kHolds);
    EXPECT_NE(Read_bit(5, 12), 0u);
    EXPECT_NE(Read_bit(5, 40), 0u);
    EXPECT_EQ(Read_bit(5, 13), 0u);
    EXPECT_EQ(map_query(13, 41, TRIGGER_SPEAK, 5, 0xFFFF), 0xFFFF);
    EXPECT_EQ(Recorded_system_messages.last, 432);
    EXPECT_EQ(map_query(13, 40, TRIGGER_SPEAK, 0xFFFE), kFails) << "no word";
    End_test_dialogue();
    Dictionary_word_count = saved_count;
    WordNumberTable[12] = saved12;
    WordNumberTable[40] = saved40;

    // rand() mod 100 from the seeded generator.
    Game_srand(4711);
    const uint16_t r = uint16_t(Game_rand() % 100);
    Game_srand(4711);
    EXPECT_TRUE(query(EVENT_SOURCE_SET, 17, 3, 0, r));
    Game_srand(4711);
    EXPECT_FALSE(query(EVENT_SOURCE_SET, 17, 3, 0, uint16_t(r + 1)));
}

// Type 34: the current conversation action's key in the dialogue log, in
// event-set chains only.
TEST_F(QueryModify, TheDialogueLogKeys) {
    static uint16_t empty_log = 0;
    Install_dialogue_log(Game_ToGame(&empty_log));
    Dialogue.partner_type = 1;
    Dialogue.partner_number = 7;
    const uint16_t saved = WordNumberTable[12];
    WordNumberTable[12] = 5;
    Add_dialogue_log_entry(0, 5);             // the word's dictionary entry
    Add_dialogue_log_entry(1, 33);            // an item
    Add_dialogue_log_entry(8, 3 * 256 + 2);   // topic text 3, sub-block 2
    Add_dialogue_log_entry(6, 0);             // a greeting
    const struct { uint16_t type, value, sub; bool holds; } cases[] = {
        {0, 12, 0, true}, {0, 13, 0, false}, {0, 1500, 0, false}, {1, 33, 0, true}, {1, 34, 0, false},
        {8, 3, 2, true}, {8, 3, 1, false}, {6, 99, 0, true}, {7, 0, 0, false},
    };
    for (const auto& c : cases) {
        ActionRecord* a = Push_action();
        ASSERT_NE(a, nullptr);
        a->action_type = c.type;
        a->value = c.value;
        a->sub_value = c.sub;
        EXPECT_EQ(query(EVENT_SOURCE_SET, 34, 0, 0, 0), c.holds) << c.type << " " << c.value << " " << c.sub;
        EXPECT_FALSE(query(EVENT_SOURCE_MAP, 34, 0, 0, 0)) << "map chains never";
        Pop_action();
    }
    Dialogue.partner_number = 8;
    Push_action()->action_type = 6;
    EXPECT_FALSE(query(EVENT_SOURCE_SET, 34, 0, 0, 0)) << "another partner";
    Pop_action();
    WordNumberTable[12] = saved;
    Install_dialogue_log(Game_ToGame(&empty_log));
}

// Kinds that change nothing leave the whole game state as it was and the
// result bit set; the flag kinds change the named bits.
TEST_F(QueryModify, ModifyKindsZeroTo255) {
    GameState.map = 5;
    const std::vector<uint8_t> changing = {0, 1, 2, 3, 4, 5, 6, 8, 11, 15, 16, 18, 26, 27, 28, 30};
    for (int k = 0; k < 256; k++) {
        if (std::find(changing.begin(), changing.end(), k) != changing.end()) continue;
        const GameStateBlock before = GameState;
        const MapInfoRecord map_before = MapInfo;
        const EventContext c = run(EVENT_SOURCE_SET, block(MODIFY, kHolds, uint8_t(k), 1, 7, 3));
        EXPECT_EQ(c.flags, EVENT_FLAG_RESULT) << k;
        EXPECT_EQ(c.block.next, kHolds) << k;
        EXPECT_EQ(std::memcmp(&before, &GameState, sizeof GameState), 0) << k;
        EXPECT_EQ(std::memcmp(&map_before, &MapInfo, sizeof MapInfo), 0) << k;
    }
    const struct { uint8_t kind; uint8_t b3; uint16_t w6; uint16_t type; uint32_t bit; } bits[] = {
        {0, 0, 3, 0, 3}, {1, 7, 3, 4, 507}, {1, 7, 0, 4, 1007}, {2, 0, 998, 2, 998}, {3, 0, 5, 1, 5},
        {4, 2, 3, 3, 194}, {4, 95, 0, 3, 479},
    };
    for (const auto& b : bits) {
        SCOPED_TRACE(::testing::Message() << "kind " << int(b.kind) << " bit " << b.bit);
        EXPECT_EQ(run(EVENT_SOURCE_SET, block(MODIFY, kHolds, b.kind, 1, b.b3, b.w6)).flags, EVENT_FLAG_RESULT);
        EXPECT_NE(Read_bit(b.type, b.bit), 0u);
        run(EVENT_SOURCE_SET, block(MODIFY, kHolds, b.kind, 2, b.b3, b.w6));
        EXPECT_EQ(Read_bit(b.type, b.bit), 0u) << "toggled";
        run(EVENT_SOURCE_SET, block(MODIFY, kHolds, b.kind, 1, b.b3, b.w6));
        run(EVENT_SOURCE_SET, block(MODIFY, kHolds, b.kind, 0, b.b3, b.w6));
        EXPECT_EQ(Read_bit(b.type, b.bit), 0u) << "cleared";
    }
    EXPECT_TRUE(data_test::error_lines().empty());

    // Word flags: array 5, and array 6 too while a conversation runs; outside
    // one the bit arrays report their error and the result stays set.
    EXPECT_EQ(run(EVENT_SOURCE_SET, block(MODIFY, kHolds, 8, 1, 0, 40)).flags, EVENT_FLAG_RESULT);
    EXPECT_EQ(data_test::error_lines().size(), 1u);
    Start_test_dialogue(0);
    run(EVENT_SOURCE_SET, block(MODIFY, kHolds, 8, 1, 0, 40));
    EXPECT_NE(Read_bit(5, 40), 0u);
    EXPECT_NE(Read_bit(6, 40), 0u);
    End_test_dialogue();

    // Light mode: stored as it is.
    run(EVENT_SOURCE_SET, block(MODIFY, kHolds, 11, 0, 0, 0x1234));
    EXPECT_EQ(MapInfo.light_mode, 0x1234);

    // Event variables: 100 + 200 caps at 255; 300 and above change nothing.
    GameState.event_variables[5] = 100;
    EXPECT_EQ(run(EVENT_SOURCE_SET, block(MODIFY, kHolds, 28, VALUE_ADD, 200, 5)).flags, EVENT_FLAG_RESULT);
    EXPECT_EQ(GameState.event_variables[5], 255);
    run(EVENT_SOURCE_SET, block(MODIFY, kHolds, 28, VALUE_SUBTRACT_PERCENT, 50, 5));
    EXPECT_EQ(GameState.event_variables[5], 128);
    run(EVENT_SOURCE_SET, block(MODIFY, kHolds, 28, VALUE_SET, 9, 299));
    EXPECT_EQ(GameState.event_variables[299], 9);
    const GameStateBlock before = GameState;
    EXPECT_EQ(run(EVENT_SOURCE_SET, block(MODIFY, kHolds, 28, VALUE_SET, 9, 300)).flags, EVENT_FLAG_RESULT);
    EXPECT_EQ(std::memcmp(&before, &GameState, sizeof GameState), 0);
}

// Setting the clock: the field modulo its unit, the hours without rest and
// the sub-steps cleared, both step counters from the hour and minute.
TEST_F(QueryModify, ModifySetsTheClock) {
    GameState.minute = 30;
    GameState.hours_without_rest = 17;
    Time_substep_accumulator = 900;
    run(EVENT_SOURCE_SET, block(MODIFY, kHolds, 18, 3, 0, 30));
    EXPECT_EQ(GameState.hour, 6);
    EXPECT_EQ(Time_step_of_day, 6 * 48 + 30 * 48 / 60);
    EXPECT_EQ(Last_NPC_step, 6 * 48 + 30 * 48 / 60);
    EXPECT_EQ(Time_substep_accumulator, 0u);
    EXPECT_EQ(GameState.hours_without_rest, 0);

    run(EVENT_SOURCE_SET, block(MODIFY, kHolds, 27, 3, 0, 65));
    EXPECT_EQ(GameState.day, 5);
    EXPECT_EQ(GameState.hour, 6);

    // A step within the hour: step 47 of hour 6, minute 58.
    run(EVENT_SOURCE_SET, block(MODIFY, kHolds, 30, 3, 0, 95));
    EXPECT_EQ(Time_step_of_day, 6 * 48 + 47);
    EXPECT_EQ(Last_NPC_step, 6 * 48 + 47);
    EXPECT_EQ(GameState.minute, 58);
    EXPECT_EQ(GameState.hour, 6);

    // Modes other than set and pass change nothing; a day of no days only
    // clears the hours without rest.
    GameState.hours_without_rest = 3;
    const uint16_t step = Time_step_of_day;
    run(EVENT_SOURCE_SET, block(MODIFY, kHolds, 18, 5, 0, 2));
    EXPECT_EQ(GameState.hour, 6);
    EXPECT_EQ(GameState.hours_without_rest, 3);
    run(EVENT_SOURCE_SET, block(MODIFY, kHolds, 27, 4, 0, 0));
    EXPECT_EQ(GameState.hours_without_rest, 0);
    EXPECT_EQ(GameState.day, 5);
    EXPECT_EQ(Time_step_of_day, step);
}

// ---- Query requesters: the question and the number, answered by the player ---------------

class QueryRequesters : public widgets::Widgets {
protected:
    void SetUp() override {
        Widgets::SetUp();
        Event_context_depth = 0;
        DebugSwitch = 0;
        SystemTextTable[201] = Game_ToGame(kPrompt);
    }
    void TearDown() override {
        Event_context_depth = 0;
        if (texts_) MEM_FreeMemory(texts_);
        Widgets::TearDown();
    }
    // A text block of these texts, as the chain's texts.
    void texts(const std::vector<std::string>& list) {
        std::string b;
        b.push_back(char(list.size()));
        b.push_back(0);
        for (const std::string& t : list) {
            b.push_back(char((t.size() + 1) & 0xFF));
            b.push_back(char((t.size() + 1) >> 8));
        }
        for (const std::string& t : list) b += t + '\0';
        texts_ = MEM_AllocDefault(uint32_t(b.size()));
        std::memcpy(Game_ToHost(MEM_ClaimPointer(texts_)), b.data(), b.size());
        MEM_ReleasePointer(texts_);
    }
    uint16_t ask(uint8_t type, uint8_t mode, uint16_t w6) {
        EventContext* c = Push_event_context();
        c->source = EVENT_SOURCE_SET;
        c->text_handle = texts_;
        c->block = block(QUERY, kHolds, type, mode, 0, w6, kFails);
        Query_event();
        const uint16_t next = c->block.next;
        Event_context_depth = 0;
        return next;
    }
    // A click (move, press, release) at a screen position: the requester's
    // first button lies at (75, 109), its second at (185, 109), the number
    // requester's OK at (155, 118).
    void click_at(uint32_t tick, int x, int y) {
        game.move(tick, x, y);
        game.press(tick + 2);
        game.release(tick + 4);
    }
    static inline const char kPrompt[] = "Number?";
    uint32_t texts_ = 0;
};

TEST_F(QueryRequesters, QuestionWithItsOwnLabelsOrYesAndNo) {
    texts({"Pay?", "Riddle?{BLOK000}Sun{BLOK001}Moon"});
    const uint32_t start = game.ticks();
    click_at(start + 3, 120, 114);  // first button
    EXPECT_EQ(ask(31, 0, 1), kHolds);
    click_at(game.ticks() + 3, 230, 114);  // second button
    EXPECT_EQ(ask(31, 0, 1), kFails);
    click_at(game.ticks() + 3, 120, 114);
    EXPECT_EQ(ask(31, 0, 0), kHolds) << "without sub-blocks: yes and no";
    EXPECT_EQ(Module_depth, 0);
}

TEST_F(QueryRequesters, NumberInputAndTheDebugSwitch) {
    click_at(game.ticks() + 3, 180, 123);  // OK: the initial 0
    EXPECT_EQ(ask(43, 3, 0), kHolds);
    click_at(game.ticks() + 3, 180, 123);
    EXPECT_EQ(ask(43, 5, 0), kFails);
    click_at(game.ticks() + 3, 200, 105);  // a page to the right: a tenth of the range
    click_at(game.ticks() + 12, 180, 123);
    EXPECT_EQ(ask(43, 4, 999), kHolds);
    const uint32_t ticks = game.ticks();
    DebugSwitch = 1;
    EXPECT_EQ(ask(43, 3, 1234), kHolds) << "no requester under the debug switch";
    EXPECT_EQ(game.ticks(), ticks);
}

}  // namespace
