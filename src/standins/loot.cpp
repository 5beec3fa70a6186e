// STAND-IN of the loot, merchant, chest and door services; see loot.h.
#include "src/standins/loot.h"

#include "src/event_chains.h"

StandinPlaceActions Standin_place_actions{};

void Do_place_action() {
    Standin_place_actions.count++;
    if (const EventContext* ctx = Top_event_context()) {
        Standin_place_actions.block = ctx->block;
        Standin_place_actions.flags = ctx->flags;
    }
}
