// Actions: the action stack, performing an action, the three search
// programs and their interpreter, and the matching of Action chains in an
// event set. The ten search steps are in action_search.cpp.
//
// ActionRecord (24 bytes):
//   OFFSET SIZE MEANING
//   0      2    flags (ACTION_FLAG_*; a template's own flags are kept)
//   2      2    actor kind (ACTOR_*)
//   4      2    actor member: party member 1-6 (kind 1), monster 1-18 (kind 2)
//   6      2    action type, matched with byte 1 of Action events
//   8      2    value, matched with word 6
//   10     2    sub-value, matched with byte 3
//   12     4    default callback (routine id of an ActionDefault), 0 none
//   16     4    action data (game address of the performer's data)
//   20     4    search program: game address of the next ActionStep
//
// Action types the game performs (byte 1 of Action events): 0-2 and 4-9
// the conversation, 10, 19, 21 and 23 combat, 45 a spell cast outside
// combat, 46 using an item, 47/48 putting into / taking from a body slot,
// 65/54 the same for the backpack, 50-52 locks, 55 a new game, 57 the
// Signal event, 59 the automap, 61 resting, 66 opening the inventory, 67
// the change of leader.
#pragma once

#include <cstddef>
#include <cstdint>

#include "src/event_chains.h"

#pragma pack(push, 1)
struct ActionRecord {
    uint16_t flags;
    uint16_t actor_kind;
    uint16_t actor_member;
    uint16_t action_type;
    uint16_t value;
    uint16_t sub_value;
    uint32_t default_callback;
    uint32_t action_data;
    uint32_t search_program;
};
// One step of a search program: the step routine's opcode and argument.
struct ActionStep {
    uint16_t opcode;
    uint16_t argument;
};
#pragma pack(pop)
static_assert(sizeof(ActionRecord) == 24);
static_assert(offsetof(ActionRecord, action_type) == 6);
static_assert(offsetof(ActionRecord, default_callback) == 12);
static_assert(offsetof(ActionRecord, action_data) == 16);
static_assert(offsetof(ActionRecord, search_program) == 20);
static_assert(sizeof(ActionStep) == 4);

constexpr uint16_t ACTION_FLAG_DONE = 1u << 0;           // the search program has ended
constexpr uint16_t ACTION_FLAG_NO_DEFAULT = 1u << 1;     // the default routine must not run
constexpr uint16_t ACTION_FLAG_CHAIN_STARTED = 1u << 2;  // a step ran a chain for this action
constexpr uint16_t ACTION_FLAG_SUCCESS = 1u << 3;        // the default routine ran and succeeded
constexpr int ACTION_STACK_DEPTH = 8;

// Actor kinds.
constexpr uint16_t ACTOR_NONE = 0;
constexpr uint16_t ACTOR_MEMBER = 1;
constexpr uint16_t ACTOR_MONSTER = 2;
constexpr uint16_t ACTOR_OTHER = 3;  // an NPC or the conversation partner

constexpr uint16_t ACTION_USE_ITEM = 46;
constexpr uint16_t ACTION_SIGNAL = 57;
constexpr uint16_t ACTION_OPEN_INVENTORY = 66;

// Actor-role bits asked of byte 2 of Action events; ACTION_NO_BIT asks none.
constexpr uint16_t ACTION_BIT_ACTOR = 0;
constexpr uint16_t ACTION_BIT_OWN_SIDE = 1;
constexpr uint16_t ACTION_BIT_OPPOSING = 2;
constexpr uint16_t ACTION_NO_BIT = 0xFFFF;

constexpr uint16_t ACTION_PROGRAM_END = 0xFFFF;
constexpr uint16_t ACTION_STEP_COUNT = 10;

// Default callback: (game address of the record on the action stack);
// non-zero when the action's ordinary effect took place.
using ActionDefault = uint16_t(uint32_t record);
// Search step: reads the current action, runs what answers it.
using ActionStepRoutine = void(uint16_t argument);

// The search programs: map order (neither combat nor a conversation),
// conversation order and combat order, each ended by ACTION_PROGRAM_END.
extern const ActionStep Map_action_program[];
extern const ActionStep Dialogue_action_program[];
extern const ActionStep Combat_action_program[];
// Step routines by opcode (action_search.cpp).
extern ActionStepRoutine* const Action_search_steps[ACTION_STEP_COUNT];

// The action stack; Action_stack_depth records are in use, the top one is
// the current action.
extern ActionRecord Action_stack[ACTION_STACK_DEPTH];
extern uint16_t Action_stack_depth;
// Set by the partner step when one of the partner's sets answered.
extern uint16_t Partner_matched;

// A new top record cleared to zeros; null (nothing changed) with 8 in use.
ActionRecord* Push_action();
// Drops the top record (nothing on an empty stack).
void Pop_action();
// The top record, null on an empty stack.
ActionRecord* Current_action();

// Copies the template (game address) onto the stack, runs the search
// program of the situation and pops it: 1 when the default routine ran and
// succeeded, else 0. With the stack full (or no template) nothing happens:
// no step and no default routine run, and the result is 0.
uint16_t Perform_action(uint32_t action_template);
// Perform_action, answering 1 when one of the conversation partner's sets
// held a matching Action chain, else 0.
uint16_t Perform_dialogue_action(uint32_t action_template);
// Runs the record's search program from its current step; at its end runs
// the default routine unless the record is done or has no-default set.
// Result as Perform_action.
uint16_t Run_action_program(ActionRecord* record);

// Chain of the set that answers the current action (exact match at once,
// else the last single wildcard, else the last double wildcard), 0xFFFF
// none. `bit` (0-7) must be set in byte 2 unless it is ACTION_NO_BIT.
// Chain-table entries of 0xFFFF or past the set's blocks never match.
uint16_t Find_action_chain(uint32_t set_handle, uint16_t bit);
// Marks the current action as having started a chain and fills the context
// as the set's chain `chain` with the check routine (routine id, 0 none);
// the caller fills the text handle and the set fields. 0 (context left as
// it was, bit not set) when the chain has no block inside the set.
uint16_t Init_set_context(uint32_t set_handle, uint16_t chain, EventContext* context, uint32_t check);

// How an Action block answers the action: none, the exact match, a single
// wildcard (255 or 32000 in one field) or the double wildcard.
enum ActionMatchKind : uint16_t { ACTION_MATCH_NONE, ACTION_MATCH_EXACT, ACTION_MATCH_SINGLE, ACTION_MATCH_DOUBLE };
ActionMatchKind Match_action_block(const EventBlock& block, const ActionRecord& action, uint16_t bit);
// Folds one matching chain into the search's candidate (0xFFFF none) by the
// replacement rules; true for an exact match, which ends the search.
bool Take_action_match(ActionMatchKind kind, uint16_t id, uint16_t* candidate, bool* candidate_double);

// Seam for tests: told of every place a search step consults (an event-set
// handle, or the map data handle for the map step) with the bit asked.
// Null in the game.
using ActionSearchTrace = void(uint32_t handle, uint16_t bit);
extern ActionSearchTrace* Action_search_trace;
