// The chest's slots and the chest item transfer; see chest.h.
#include "src/chest.h"

#include <algorithm>
#include <cstring>

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/game_errors.h"
#include "src/gold_food.h"
#include "src/invento.h"
#include "src/invitems.h"
#include "src/item_actions.h"
#include "src/item_claims.h"
#include "src/packet_list_carry.h"
#include "src/game_state.h"
#include "src/party.h"
#include "src/ui/highlight.h"
#include "src/ui/itemlist.h"
#include "src/ui/ui_services.h"
#include "zk/mem.h"

// Take_from_chest refills this one record for a take and hands it to Perform_action, whose
// routine, named here, moves the items. Clicks, double clicks and the menu's throw-away entry all
// reach the chest data by this path. The values of the last transfer stay in the record until the
// next one overwrites them.
ActionRecord Chest_take_action = {0, ACTOR_MEMBER, 0, ACTION_TAKE_FROM_CHEST, 0, 0,
                                  Game_RoutineId(&Take_from_chest_routine), 0, 0};
// The counterpart for puts. Put_into_chest fills it, and Put_into_chest_routine does the moving
// when the action is performed.
ActionRecord Chest_put_action = {0, ACTOR_MEMBER, 0, ACTION_PUT_INTO_CHEST, 0, 0,
                                 Game_RoutineId(&Put_into_chest_routine), 0, 0};

namespace {

constexpr const char* kSource = "src\\chest";
constexpr uint16_t kSwapError = 5;

UiMethodEntry g_slot_methods[ITEM_SLOT_CLASS_METHODS];
UiClass g_slot_class{};
PopupMenuEntry g_menu_entries[2];
PopupMenu g_menu{};
// The menu carries the address of this context as its user value, and reference_of checks it
// against the open chest before a menu routine uses it.
ItemMenuContext g_menu_reference{};

// Slot numbers count from 1, so 0 can stand for "no slot" and fails here along with anything above
// CHEST_SLOTS.
bool valid_slot(uint16_t n) { return n >= 1 && n <= CHEST_SLOTS; }

// The chest slot's packet in the block of the handle, with the handle
// claimed (released by the caller), or null.
ItemPacket* claim_packet(uint32_t handle, uint16_t n) {
    // The block must be large enough for the whole chest data, so that the offset computed below
    // stays inside it for every valid slot.
    if (!handle || !valid_slot(n) || MEM_GetBlockSize(handle) < CHEST_DATA_SIZE) return nullptr;
    const uint32_t block = MEM_ClaimPointer(handle);
    // Packets lie 6 bytes apart from the start of the block: slot 1 is at offset 0 and slot 3 at 6
    // * (3 - 1) = 12.
    return block ? Game_ToHostAs<ItemPacket>(block + 6u * (n - 1u)) : nullptr;
}

// Returns a copy, so the claim ends before the caller goes on. An invalid slot or a missing chest
// gives a zeroed packet.
ItemPacket chest_packet(uint16_t n) {
    ItemPacket p{};
    if (const ItemPacket* q = claim_packet(Chest_data_handle, n)) {
        p = *q;
        // Released only when claim_packet returned a packet, since a null result leaves no claim
        // to undo.
        MEM_ReleasePointer(Chest_data_handle);
    }
    return p;
}

ItemPacket slot_packet(uint32_t slot) {
    ItemPacket p{};
    Get_slot_item(slot, Game_ToGame(&p));
    return p;
}

bool empty(const ItemPacket& p) { return Item_packet_is_empty(Game_ToGame(&p)) != 0; }

// The item data stays claimed just as long as the local object lives; an item that can't be
// claimed counts as type 0.
uint8_t item_type(const ItemPacket& p) {
    item_claims::Item item(Game_ToGame(&p));
    return item ? item->type : 0;
}

// Gives 0 while there is no chest item list, so callers must test the result before using it as an
// object.
uint32_t slot_of(uint16_t n) { return Chest_item_list ? Find_item_slot(Chest_item_list, n) : 0; }

// The record keeps the address of the caller's local transfer, not a copy. It must therefore be
// performed before that caller returns, as both callers do. The first member of PartyList is
// entered as the actor.
void set_transfer(ActionRecord& a, uint16_t value, uint16_t sub_value, ChestTransfer& t) {
    a.actor_kind = ACTOR_MEMBER;
    a.actor_member = PartyList[0];
    a.value = value;
    a.sub_value = sub_value;
    a.action_data = Game_ToGame(&t);
}

// The transfer of an action record, or null.
const ChestTransfer* transfer_of(uint32_t record) {
    // Both addresses are checked against the size of what they should point at, first the record
    // and then the transfer it refers to.
    const auto* r = static_cast<const ActionRecord*>(Game_ToHostChecked(record, sizeof(ActionRecord)));
    return r ? static_cast<const ChestTransfer*>(Game_ToHostChecked(r->action_data, sizeof(ChestTransfer))) : nullptr;
}

// Takes the amount into DragSlot and starts the drag only if the action returned nonzero. An
// amount of 0, as from a quantity request answered with none, changes nothing.
void take_onto_mouse(uint32_t slot, uint16_t amount) {
    const uint16_t n = Get_slot_item_number(slot);
    if (amount == 0 || !valid_slot(n)) return;
    if (Take_from_chest(n, amount, Game_ToGame(&DragSlot))) Carry_chest_items(slot, amount);
}

// A change of places in which neither put went in (a chain refused both).
void taken_left_over(uint16_t n, const ItemPacket& taken) {
    Push_game_error(kSwapError, 1636, kSource);
    // The items go back into the slot they were taken from, as long as it is
    // still empty, rather than being lost.
    if (ItemPacket* p = claim_packet(Chest_data_handle, n)) {
        // The test is made under the claim, right before the write, so that items which have
        // reached the slot in the meantime aren't overwritten.
        if (empty(*p)) *p = taken;
        MEM_ReleasePointer(Chest_data_handle);
    }
}

// Ties the chest to the shared carrying code: that code works through these callbacks for reading,
// taking, putting, finding the slot object and handling a failed swap. The object is built once,
// on the first call, and reused.
const PacketListCarry& chest_carry() {
    static const PacketListCarry carry{&valid_slot,      &chest_packet,     &Take_from_chest, &Put_into_chest,
                                       &slot_of,         &Chest_carry_slot, DRAG_CHEST_ITEM,  &End_chest_carry,
                                       &taken_left_over};
    return carry;
}

const ItemMenuContext* reference_of(uint32_t reference) {
    const auto* ref = static_cast<const ItemMenuContext*>(Game_ToHostChecked(reference, sizeof(ItemMenuContext)));
    // A reference whose handle differs from the chest now open is refused, so a menu left from
    // another chest can't act on this one.
    return ref && Chest_data_handle && ref->handle == Chest_data_handle ? ref : nullptr;
}

}  // namespace

// ---- The class and the menu ---------------------------------------------------------------------

uint32_t Chest_slot_class() {
    // The zeros leave those methods unset in the chest's list; click, double click and drop get
    // routines of their own.
    return Build_item_slot_class(g_slot_class, g_slot_methods,
                                 {0, 0, 0, 0, Game_RoutineId(&Click_chest_slot), Game_RoutineId(&Double_click_chest_slot),
                                  Game_RoutineId(&Drop_on_chest_slot)});
}

uint32_t Chest_menu() {
    // The entries are written afresh at each call, which also wipes the disabled flag and text
    // Prepare_chest_menu may have left. Throwing away has to stay at index 0, because that is the
    // entry Prepare_chest_menu changes.
    g_menu_entries[0] = PopupMenuEntry{POPUP_CLOSES, 0, CHEST_TEXT_THROW_AWAY, Game_RoutineId(&Throw_away_chest_items)};
    g_menu_entries[1] = PopupMenuEntry{POPUP_CLOSES, 0, CHEST_TEXT_EXAMINE, Game_RoutineId(&Examine_chest_item)};
    g_menu = PopupMenu{2, 0, Game_ToGame(&g_menu_reference), Game_RoutineId(&Prepare_chest_menu),
                       Game_ToGame(g_menu_entries)};
    return Game_ToGame(&g_menu);
}

// ---- Slot methods -------------------------------------------------------------------------------

uint32_t Click_chest_slot(uint32_t slot, uint32_t, uint32_t) {
    const ItemPacket p = slot_packet(slot);
    // An empty slot returns before the click is tracked, and a click that tracking turns down
    // takes nothing.
    if (empty(p) || !Track_left_click(slot)) return 0;
    take_onto_mouse(slot, uint16_t(Ask_item_amount(p, CHEST_TEXT_HOW_MANY, p.quantity)));
    return 0;
}

uint32_t Double_click_chest_slot(uint32_t slot, uint32_t, uint32_t) {
    const ItemPacket p = slot_packet(slot);
    if (empty(p) || !Track_left_click(slot)) return 0;
    // The double click skips the quantity request and takes the whole stack.
    take_onto_mouse(slot, p.quantity);
    return 0;
}

uint32_t Drop_on_chest_slot(uint32_t slot, uint32_t data, uint32_t) {
    // A chest with this flag accepts no items: the drop ends with a line in the status display,
    // before the click is tracked.
    if (Chest_event_data.flags & CHEST_OPEN_AT_ONCE) {
        Execute_method(Status_line_object, UI_SET_VALUE, System_text_address(CHEST_TEXT_CANNOT_PUT));
        return 0;
    }
    const auto* cell = static_cast<const uint32_t*>(Game_ToHostChecked(data, sizeof(uint32_t)));
    if (Track_left_click(slot)) Put_carried_items_into_chest(slot, cell ? *cell : 0);
    return 0;
}

// ---- Take and put -------------------------------------------------------------------------------

uint16_t Take_from_chest(uint16_t n, uint16_t amount, uint32_t destination) {
    const ItemPacket p = chest_packet(n);
    if (empty(p)) return 0;
    ChestTransfer t{Chest_data_handle, n, amount, destination};
    set_transfer(Chest_take_action, p.item, item_type(p), t);
    // The action type is set anew at each take because the chest's flag bit is added to it, which
    // gives chests with the flag a different type from the others.
    Chest_take_action.action_type = uint16_t(ACTION_TAKE_FROM_CHEST + (Chest_event_data.flags & CHEST_OPEN_AT_ONCE));
    return Perform_action(Game_ToGame(&Chest_take_action));
}

uint16_t Put_into_chest(uint16_t n, uint16_t amount, uint32_t source) {
    const ItemPacket* s = item_claims::packet_at(source);
    if (!s || empty(*s)) return 0;
    // The item and its type are taken from a copy, while the transfer keeps the source address so
    // that the routine can lower the quantity there.
    const ItemPacket copy = *s;
    ChestTransfer t{Chest_data_handle, n, amount, source};
    set_transfer(Chest_put_action, copy.item, item_type(copy), t);
    Chest_put_action.action_type = ACTION_PUT_INTO_CHEST;
    return Perform_action(Game_ToGame(&Chest_put_action));
}

// Runs as the routine of the take action. It returns 1 on every path, even when nothing could be
// moved.
uint16_t Take_from_chest_routine(uint32_t record) {
    const ChestTransfer* t = transfer_of(record);
    if (!t) return 1;
    // The transfer is copied so that the rest of the routine no longer depends on the caller's
    // record.
    const ChestTransfer tr = *t;
    ItemPacket* p = claim_packet(tr.chest, tr.slot);
    if (!p) return 1;
    if (!empty(*p)) {
        // The request is capped at what the slot holds: asking for 10 of a stack of 4 moves 4.
        const uint8_t moved = uint8_t(std::min<uint16_t>(tr.amount, p->quantity));
        // The destination is overwritten, not added to, so it should hold nothing of value
        // beforehand.
        if (ItemPacket* d = item_claims::packet_at(tr.packet)) {
            *d = *p;
            d->quantity = moved;
        }
        p->quantity = uint8_t(p->quantity - moved);
        // Clearing the whole packet at quantity 0 makes the slot read as empty instead of keeping
        // the old item number.
        if (p->quantity == 0) *p = ItemPacket{};
    }
    MEM_ReleasePointer(tr.chest);
    return 1;
}

// Fills an empty slot, or adds to a stack of the same item, and takes the moved amount off the
// source. What doesn't fit stays in the source, so the caller finds the remainder there. Like the
// take, it returns 1 on every path.
uint16_t Put_into_chest_routine(uint32_t record) {
    const ChestTransfer* t = transfer_of(record);
    if (!t) return 1;
    const ChestTransfer tr = *t;
    ItemPacket* s = item_claims::packet_at(tr.packet);
    if (!s || empty(*s)) return 1;
    ItemPacket* p = claim_packet(tr.chest, tr.slot);
    if (!p) return 1;
    // With 97 in the slot and 5 in the source, the 5 asked for are cut to 2 further down; the slot
    // ends at 99 and the source keeps 3.
    uint16_t moved = std::min<uint16_t>(tr.amount, s->quantity);
    if (empty(*p)) {
        *p = *s;
        p->quantity = uint8_t(moved);
    } else if (p->item == s->item) {
        // Never past 99 in the slot, so a quantity never wraps.
        moved = std::min<uint16_t>(moved, p->quantity < MAX_STACK ? uint16_t(MAX_STACK - p->quantity) : 0);
        p->quantity = uint8_t(p->quantity + moved);
    } else {
        moved = 0;  // another item is never written over
    }
    MEM_ReleasePointer(tr.chest);
    // A refused put has moved at 0 by now, so this leaves the source as it was.
    s->quantity = uint8_t(s->quantity - moved);
    if (s->quantity == 0) *s = ItemPacket{};
    return 1;
}

// ---- Carrying -----------------------------------------------------------------------------------

void Carry_chest_items(uint32_t slot, uint16_t amount) {
    const ItemSlot* s = Game_ToHostAs<ItemSlot>(slot);
    if (!s) return;
    const uint16_t handle = s->header.handle;
    // The slot number is noted before the drag starts, because the shared carrying code learns
    // from Chest_carry_slot where the items came from.
    Chest_carry_slot = Get_slot_item_number(slot);
    // The slot is redrawn only when something was taken from it, and before the image is attached
    // to the mouse.
    if (amount) Execute_method(handle, UI_DRAW, 0);
    Start_item_drag(DRAG_CHEST_ITEM, Get_object_data(handle, 1560, kSource), 0, Game_RoutineId(&End_chest_carry));
}

void Put_carried_items_into_chest(uint32_t slot, uint32_t) {
    const uint16_t n = Get_slot_item_number(slot);
    if (valid_slot(n)) Put_carried_items_into_chest_slot(n);
}

void Put_carried_items_into_chest_slot(uint16_t n) { Put_carried_items_into_list(chest_carry(), n); }

void End_chest_carry(uint32_t record) { End_carry_into_list(chest_carry(), record); }

// Does nothing when the slot has no object on screen, as slot_of then gives 0.
void Move_carried_image_to_chest_slot(uint16_t n) {
    if (const uint32_t slot = slot_of(n)) Move_drag_image_to_object(slot);
}

// ---- The slot menu ------------------------------------------------------------------------------

void Prepare_chest_menu(uint32_t menu) {
    auto* m = static_cast<PopupMenu*>(Game_ToHostChecked(menu, sizeof(PopupMenu)));
    if (!m) return;
    const ItemMenuContext* ref = reference_of(m->user_value);
    if (!ref) return;
    const ItemPacket p = chest_packet(ref->item);
    // Throwing away is disabled only for items the game keeps; for others the entry stays as
    // Chest_menu built it.
    if (!item_claims::kept(Game_ToGame(&p))) return;
    if (auto* e = static_cast<PopupMenuEntry*>(Game_ToHostChecked(m->entries, sizeof(PopupMenuEntry)))) {
        e->flags |= POPUP_DISABLED;
        e->disabled_text = CHEST_TEXT_CANNOT_THROW;
    }
}

void Throw_away_chest_items(uint32_t reference, uint32_t) {
    const ItemMenuContext* ref = reference_of(reference);
    if (!ref) return;
    const ItemPacket p = chest_packet(ref->item);
    if (empty(p)) return;
    const int32_t amount = Ask_item_amount(p, CHEST_TEXT_THROW_HOW_MANY, p.quantity);
    // Choosing 0 items ends the routine without the confirmation being asked.
    if (amount == 0 || !Loot_requesters.yes_no(System_text_address(CHEST_TEXT_THROW_SURE))) return;
    const uint16_t slot_handle = Popup_menu_object;
    const uint32_t slot = Get_object_data(slot_handle, 1700, kSource);
    const uint16_t n = slot ? Get_slot_item_number(slot) : 0;
    if (!valid_slot(n)) return;
    // The items are moved into a local packet that nobody puts back, which is what discards them.
    ItemPacket taken{};
    Take_from_chest(n, uint16_t(amount), Game_ToGame(&taken));
    // The slot is redrawn after the take, so it shows the reduced stack before the animation
    // begins.
    Execute_method(slot_handle, UI_DRAW, 0);
    // The animation uses the quantity really taken, which may be lower than the amount asked for.
    if (!empty(taken))
        Animate_discarded_items(Get_object_data(slot_handle, 1707, kSource), Game_ToGame(&taken), taken.quantity);
}

void Examine_chest_item(uint32_t reference, uint32_t) {
    const ItemMenuContext* ref = reference_of(reference);
    if (!ref) return;
    // A copy is examined, so the chest's block isn't claimed while the requester is open.
    ItemPacket p = chest_packet(ref->item);
    if (!empty(p)) Loot_requesters.examine(Game_ToGame(&p));
}
