// STAND-IN of the loot, merchant, chest and door services; see loot.h.
#include "src/standins/loot.h"

#include "src/event_chains.h"
#include "platform/gamemem.h"
#include "src/prtlogic.h"
#include "zk/mem.h"

StandinPlaceActions Standin_place_actions{};

void Do_place_action() {
    Standin_place_actions.count++;
    if (const EventContext* ctx = Top_event_context()) {
        Standin_place_actions.block = ctx->block;
        Standin_place_actions.flags = ctx->flags;
    }
}

StandinLeavingGoods Standin_leaving_goods{};

void Collect_leaving_member_goods(uint32_t character) {
    Standin_leaving_goods.count++;
    Standin_leaving_goods.character = character;
    const uint32_t data = MEM_ClaimPointer(character);
    Standin_leaving_goods.gold = data ? Game_ToHostAs<const CharacterData>(data)->gold : 0;
    MEM_ReleasePointer(character);
}
