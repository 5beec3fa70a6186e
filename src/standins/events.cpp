// STAND-IN of the action stack; see events.h.
#include "src/standins/events.h"

#include <cstring>

#include "platform/gamemem.h"
#include "platform/routines.h"

ActionRecord Action_stack[ACTION_STACK_DEPTH];
uint16_t Action_stack_depth = 0;
StandinActionChain* Standin_action_chain = nullptr;
StandinActions Standin_actions{};

uint16_t Perform_action(uint32_t action_template) {
    const ActionRecord* source =
        static_cast<const ActionRecord*>(Game_ToHostChecked(action_template, sizeof(ActionRecord)));
    // A refused action returns before the stack or the counters change.
    if (!source || Action_stack_depth >= ACTION_STACK_DEPTH) return 0;
    // The depth is raised before any callback runs, so an action performed from within one takes
    // the next record.
    ActionRecord* record = &Action_stack[Action_stack_depth++];
    std::memcpy(record, source, sizeof *record);
    Standin_actions.count++;
    // Noted before the handling, so these flags are still the template's.
    Standin_actions.last = *record;
    const uint32_t address = Game_ToGame(record);
    if (!(Standin_action_chain && Standin_action_chain(address))) {
        uint16_t success = 0;
        if (ActionDefault* fn = Game_RoutinePtr<ActionDefault>(record->default_callback)) success = fn(address);
        // Set even without a callback; SUCCESS is then missing and the result is 0.
        record->flags |= ACTION_FLAG_DONE;
        if (success) record->flags |= ACTION_FLAG_SUCCESS;
    }
    // Both bits must be set: flags 1 give 0, flags 3 give 1. This is read before the pop frees the
    // record for reuse.
    const uint16_t result = (record->flags & (ACTION_FLAG_DONE | ACTION_FLAG_SUCCESS)) ==
                            (ACTION_FLAG_DONE | ACTION_FLAG_SUCCESS);
    Action_stack_depth--;
    return result;
}
