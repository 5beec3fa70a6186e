// The action stack and its search programs; see actions.h.
#include "src/actions.h"

#include <cstring>

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/dialogue_state.h"
#include "src/combat/combat.h"
#include "zk/mem.h"

// Runs an action by copying its template onto a small stack and stepping through a search program
// chosen by the situation; the steps read the top record and look for event chains that answer it.
// Event-set searches go through Find_action_chain, which folds the blocks' matches into one
// candidate, and Init_set_context then prepares the chosen chain to run. The record itself holds
// the program position and the flags, so a nested run on the same record shares its progress with
// the outer one. When the steps are used up, the default routine may run.
ActionRecord Action_stack[ACTION_STACK_DEPTH];
uint16_t Action_stack_depth = 0;
uint16_t Partner_matched = 0;
ActionSearchTrace* Action_search_trace = nullptr;

// Each pair is an index into Action_search_steps and its argument. Step 0 comes last because it
// does nothing once a chain has started for the action.
const ActionStep Map_action_program[] = {
    {1, 0}, {5, 0}, {6, 1}, {6, 2}, {6, 3}, {6, 4}, {6, 5}, {6, 6}, {2, 0}, {3, 0}, {0, 0}, {ACTION_PROGRAM_END, 0},
};
const ActionStep Dialogue_action_program[] = {
    {4, 0}, {6, 1}, {6, 2}, {6, 3}, {6, 4}, {6, 5}, {6, 6}, {2, 0}, {3, 0}, {0, 0}, {ACTION_PROGRAM_END, 0},
};
// Steps 8 and 9 are both listed for 1 to 18, but 8 acts only for a party member's action and 9
// only for a monster's; numbers above PARTY_SLOTS are refused there.
const ActionStep Combat_action_program[] = {
    {1, 0},  {7, 0},  {8, 1},  {8, 2},  {8, 3},  {8, 4},  {8, 5},  {8, 6},  {8, 7},  {8, 8},  {8, 9},
    {8, 10}, {8, 11}, {8, 12}, {8, 13}, {8, 14}, {8, 15}, {8, 16}, {8, 17}, {8, 18}, {9, 1},  {9, 2},
    {9, 3},  {9, 4},  {9, 5},  {9, 6},  {9, 7},  {9, 8},  {9, 9},  {9, 10}, {9, 11}, {9, 12}, {9, 13},
    {9, 14}, {9, 15}, {9, 16}, {9, 17}, {9, 18}, {2, 0},  {3, 0},  {0, 0},  {ACTION_PROGRAM_END, 0},
};

namespace {

constexpr uint16_t WILDCARD_SUB_VALUE = 255;
constexpr uint16_t WILDCARD_VALUE = 32000;

// First block of chain `chain` of the claimed set: false when the chain
// table holds none for it or the block lies outside the set.
bool set_chain_block(const uint8_t* data, uint32_t size, uint16_t chain, uint16_t* first, uint32_t* block_offset) {
    if (size < 4) return false;
    const uint32_t chains = Game_ReadU16(data);
    // The chain table starts at byte 4 with one word per chain and the blocks follow it: with 3
    // chains they begin at byte 10.
    const uint32_t offset = 4 + 2 * chains;
    if (chain >= chains || offset > size) return false;
    const uint16_t block = Game_ReadU16(data + 4 + 2u * chain);
    // Adding 1 to the block number tests the block's end, so a block cut off by the end of the set
    // is refused too.
    if (block == EVENT_NONE || offset + uint64_t(sizeof(EventBlock)) * (block + 1u) > size) return false;
    *first = block;
    *block_offset = offset;
    return true;
}

}  // namespace

ActionRecord* Push_action() {
    if (Action_stack_depth >= ACTION_STACK_DEPTH) return nullptr;
    ActionRecord* record = &Action_stack[Action_stack_depth++];
    // The slot may still hold an earlier action's data, as popping only lowers the depth.
    std::memset(record, 0, sizeof *record);
    return record;
}

void Pop_action() {
    // Without the test the unsigned depth would wrap to 65535 on an empty stack.
    if (Action_stack_depth) Action_stack_depth--;
}

ActionRecord* Current_action() {
    return Action_stack_depth ? &Action_stack[Action_stack_depth - 1] : nullptr;
}

uint16_t Perform_action(uint32_t action_template) {
    const auto* source = static_cast<const ActionRecord*>(Game_ToHostChecked(action_template, sizeof(ActionRecord)));
    if (!source) return 0;
    ActionRecord* record = Push_action();
    if (!record) return 0;
    std::memcpy(record, source, sizeof *record);
    // Combat takes precedence when a dialogue is active as well.
    const ActionStep* program = In_combat ? Combat_action_program
                                : Dialogue.active ? Dialogue_action_program
                                                  : Map_action_program;
    // Replaces whatever program address the template carried.
    record->search_program = Game_ToGame(program);
    const uint16_t result = Run_action_program(record);
    Pop_action();
    return result;
}

uint16_t Perform_dialogue_action(uint32_t action_template) {
    // Cleared first so that an earlier conversation's match cannot be reported. The result of
    // Perform_action is dropped, since a partner's chain may match without the default routine
    // succeeding.
    Partner_matched = 0;
    Perform_action(action_template);
    return Partner_matched;
}

uint16_t Run_action_program(ActionRecord* record) {
    for (;;) {
        const auto* step = static_cast<const ActionStep*>(Game_ToHostChecked(record->search_program, sizeof(ActionStep)));
        if (!step || step->opcode == ACTION_PROGRAM_END) break;
        const ActionStep here = *step;
        // Advance first, so that a run started inside this step (an Execute
        // event) goes on after it.
        record->search_program += sizeof(ActionStep);
        // An opcode outside the table is passed over and the program goes on.
        if (here.opcode < ACTION_STEP_COUNT) Action_search_steps[here.opcode](here.argument);
        // A nested run on this record carries on with the remaining steps and the default routine,
        // then sets DONE. Stopping here keeps the outer run from repeating the default.
        if (record->flags & ACTION_FLAG_DONE) break;
    }
    if (!(record->flags & (ACTION_FLAG_DONE | ACTION_FLAG_NO_DEFAULT))) {
        if (ActionDefault* fn = Game_RoutinePtr<ActionDefault>(record->default_callback))
            if (fn(Game_ToGame(record))) record->flags |= ACTION_FLAG_SUCCESS;
    }
    record->flags |= ACTION_FLAG_DONE;
    return (record->flags & ACTION_FLAG_SUCCESS) ? 1 : 0;
}

// For an action with sub-value 5 and value 100, a block with 5 and 100 is exact, 5 and 32000
// single, 255 and 32000 double, and 5 and 200 no match.
ActionMatchKind Match_action_block(const EventBlock& block, const ActionRecord& action, uint16_t bit) {
    if (block.type != EVENT_ACTION || block.byte1 != action.action_type) return ACTION_MATCH_NONE;
    if (bit != ACTION_NO_BIT && (bit > 7 || !(block.byte2 >> bit & 1))) return ACTION_MATCH_NONE;
    const bool sub = block.byte3 == action.sub_value;
    const bool value = block.word6 == action.value;
    // Tested before the wildcards, so an action whose own sub-value is 255 can still match
    // exactly.
    if (sub && value) return ACTION_MATCH_EXACT;
    const bool any_sub = block.byte3 == WILDCARD_SUB_VALUE;
    const bool any_value = block.word6 == WILDCARD_VALUE;
    if ((sub && any_value) || (any_sub && value)) return ACTION_MATCH_SINGLE;
    if (any_sub && any_value) return ACTION_MATCH_DOUBLE;
    return ACTION_MATCH_NONE;
}

bool Take_action_match(ActionMatchKind kind, uint16_t id, uint16_t* candidate, bool* candidate_double) {
    switch (kind) {
    case ACTION_MATCH_EXACT: *candidate = id; *candidate_double = false; return true;
    case ACTION_MATCH_SINGLE: *candidate = id; *candidate_double = false; break;
    case ACTION_MATCH_DOUBLE:
        // A double wildcard replaces only nothing or another double. Chains 0 to 3 matching as
        // double, single, double, single leave the candidates 0, 1, 1, 3.
        if (*candidate == EVENT_NONE || *candidate_double) {
            *candidate = id;
            *candidate_double = true;
        }
        break;
    default: break;
    }
    return false;
}

uint16_t Find_action_chain(uint32_t set_handle, uint16_t bit) {
    if (Action_search_trace) Action_search_trace(set_handle, bit);
    const ActionRecord* action = Current_action();
    if (!set_handle || !action) return EVENT_NONE;
    const uint32_t size = MEM_GetBlockSize(set_handle);
    // The data pointer is used only between this claim and the release below, so the loop breaks
    // out on an exact match instead of returning.
    const uint32_t base = MEM_ClaimPointer(set_handle);
    uint16_t candidate = EVENT_NONE;
    bool candidate_double = false;
    if (base) {
        const auto* data = Game_ToHostAs<const uint8_t>(base);
        const uint16_t chains = size >= 2 ? Game_ReadU16(data) : 0;
        for (uint16_t i = 0; i < chains; i++) {
            uint16_t first;
            uint32_t offset;
            if (!set_chain_block(data, size, i, &first, &offset)) continue;
            EventBlock block;
            // Copied out because a block in the set's bytes need not be aligned for EventBlock.
            std::memcpy(&block, data + offset + uint32_t(sizeof(EventBlock)) * first, sizeof block);
            // The candidate is the chain's index, not its block number; Init_set_context looks up
            // the block again.
            if (Take_action_match(Match_action_block(block, *action, bit), i, &candidate, &candidate_double)) break;
        }
    }
    MEM_ReleasePointer(set_handle);
    return candidate;
}

uint16_t Init_set_context(uint32_t set_handle, uint16_t chain, EventContext* context, uint32_t check) {
    if (!context) return 0;
    const uint32_t size = MEM_GetBlockSize(set_handle);
    const uint32_t base = set_handle ? MEM_ClaimPointer(set_handle) : 0;
    uint16_t first = EVENT_NONE;
    uint32_t offset = 0;
    const bool found = base && set_chain_block(Game_ToHostAs<const uint8_t>(base), size, chain, &first, &offset);
    if (set_handle) MEM_ReleasePointer(set_handle);
    if (!found) return 0;
    // Set only once the chain's block is found, because this flag keeps step 0 from searching.
    if (ActionRecord* action = Current_action()) action->flags |= ACTION_FLAG_CHAIN_STARTED;
    context->source = EVENT_SOURCE_SET;
    context->data_handle = set_handle;
    context->chain = chain;
    context->block_count = EVENT_NONE;
    context->check = check;
    // The set has been released by now, so the context keeps the handle and an offset and no
    // pointer.
    context->block_offset = offset;
    context->first_block = context->current_block = first;
    return 1;
}
