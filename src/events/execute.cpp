// The Execute event; see execute.h.
#include "src/events/execute.h"

#include "src/actions.h"
#include "src/event_chains.h"

void Execute_event() {
    EventContext* c = Top_event_context();
    ActionRecord* action = Current_action();
    if (!c || !action) return;
    if (c->block.byte1 != 0) {
        action->flags |= ACTION_FLAG_NO_DEFAULT;
        return;
    }
    // An earlier Execute block with byte 1 not 0 may have set the flag, so it is cleared before
    // the rest of the program runs.
    action->flags &= uint16_t(~ACTION_FLAG_NO_DEFAULT);
    if (Run_action_program(action) == 0) c->block.next = c->block.word8;
}
