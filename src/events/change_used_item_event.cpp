// The Change used item event; see change_used_item_event.h.
#include "src/events/change_used_item_event.h"

#include "platform/gamemem.h"
#include "src/actions.h"
#include "src/backpack.h"
#include "src/event_chains.h"
#include "src/events/value_changes.h"
#include "src/gametext.h"
#include "src/invitems_menu.h"
#include "src/prtlogic.h"
#include "src/statarea.h"
#include "src/ui/checked_format.h"
#include "zk/mem.h"

namespace {

// Exchanges one piece of an item in use for another by calling Change_item_count twice, removal
// first and addition second. The check for room comes before both steps, so a holder without space
// keeps the old stack and gets a message instead. The handler takes holder and slot from shared
// globals, but the item number from the context of the running chain.
constexpr size_t kMessageSize = 300;
constexpr uint16_t kSlots = 33;

// The quantity of the used slot, 0 when there is none.
uint8_t used_quantity(uint32_t holder, uint16_t slot) {
    // Slots count from 1, and the size check keeps a handle too small for character data from
    // being read past its end.
    if (slot < 1 || slot > kSlots || MEM_GetBlockSize(holder) < CHARACTER_DATA_SIZE) return 0;
    const uint32_t base = MEM_ClaimPointer(holder);
    const uint8_t q = base ? Game_ToHostAs<const uint8_t>(base)[Character_slot_offset(slot)] : 0;
    MEM_ReleasePointer(holder);
    return q;
}

bool backpack_full(uint32_t holder) {
    if (MEM_GetBlockSize(holder) < CHARACTER_DATA_SIZE) return false;
    const uint32_t base = MEM_ClaimPointer(holder);
    const uint16_t full = base ? Packets_are_full(base + Character_slot_offset(FIRST_BACKPACK_SLOT), BACKPACK_SLOT_COUNT)
                               : 0;
    MEM_ReleasePointer(holder);
    return full != 0;
}

void tell_no_room(uint32_t holder) {
    static char name[CHARACTER_NAME_SIZE + 1];
    static char message[kMessageSize + 1];
    Get_character_name(holder, Game_ToGame(name));
    const uint32_t text = SystemTextTable[USED_ITEM_NO_ROOM_TEXT];
    const FormatArgument arg = Format_name(name);
    Format_checked_text(message, sizeof message, text ? Game_ToHostAs<const char>(text) : "", &arg, 1);
    Show_message(Game_ToGame(message));
}

// The number of the used item from the chain's trigger; 0xFFFF for none.
uint16_t used_item(const EventContext& ctx) {
    if (ctx.source == EVENT_SOURCE_MAP) return ctx.map.trigger_mode == TRIGGER_USE_ITEM ? ctx.map.value : EVENT_NONE;
    if (ctx.source != EVENT_SOURCE_SET) return EVENT_NONE;
    const ActionRecord* a = Current_action();
    return a && a->action_type == ACTION_USE_ITEM ? a->value : EVENT_NONE;
}

}  // namespace

void Change_used_item_event() {
    EventContext* ctx = Top_event_context();
    if (!ctx) return;
    ctx->flags &= uint16_t(~EVENT_FLAG_RESULT);
    const uint32_t holder = Used_item_holder;
    // A quantity of 1 skips the check, since the piece to be removed is the whole stack; 0, from
    // an invalid slot or holder, skips it too.
    if (used_quantity(holder, Used_item_slot) >= 2 && backpack_full(holder)) {
        tell_no_room(holder);
        return;
    }
    const uint16_t item = used_item(*ctx);
    if (item == EVENT_NONE) return;
    // Removal must succeed before anything is added, otherwise the holder would gain the new piece
    // for nothing.
    if (!Change_item_count(holder, item, 1, VALUE_SUBTRACT)) return;
    if (Change_item_count(holder, ctx->block.word6, 1, VALUE_ADD)) ctx->flags |= EVENT_FLAG_RESULT;
}
