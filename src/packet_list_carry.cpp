// Carrying items into a packet list; see packet_list_carry.h.
#include "src/packet_list_carry.h"

#include <algorithm>

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/invento.h"
#include "src/invitems.h"
#include "src/item_actions.h"
#include "src/item_claims.h"
#include "src/ui/control.h"
#include "src/ui/userface.h"

namespace {

// Moves the items in DragSlot into a numbered packet through the list's callbacks, so chest and
// loot share one set of rules. A put may be refused, and the carry state is changed only after it
// has succeeded. The put is relied on to take what it moved out of its source packet, as what is
// left there decides whether the drag ends.
bool empty(const ItemPacket& p) { return Item_packet_is_empty(Game_ToGame(&p)) != 0; }

void redraw(const PacketListCarry& list, uint16_t n) {
    if (const uint32_t slot = list.slot_of(n)) Execute_method(Game_ToHostAs<UiObject>(slot)->handle, UI_DRAW, 0);
}

void move_image(const PacketListCarry& list, uint16_t n) {
    if (const uint32_t slot = list.slot_of(n)) Move_drag_image_to_object(slot);
}

// The other item lay in packet n: it goes onto the mouse, the carried
// items into the packet.
void change_places(const PacketListCarry& list, uint16_t n, const ItemPacket& there) {
    ItemPacket taken{};
    // Taken into a local packet first, so that packet n is free while DragSlot still holds the
    // carried items.
    if (!list.take(n, there.quantity, Game_ToGame(&taken))) return;
    move_image(list, n);
    if (list.put(n, DragSlot.quantity, Game_ToGame(&DragSlot))) {
        redraw(list, n);
        DragSlot = taken;
        Rebuild_drag_sprite();
        // The new carry now belongs to packet n, so ending it returns the items there.
        Drag_source_member = Inventory_member;
        *list.carry_number = n;
        Start_drag(list.drag_kind, Game_RoutineId(list.end_carry), list.slot_of(n), 0);
        return;
    }
    // The carried items were refused: the taken ones go back, and DragSlot stays as it was.
    if (!empty(taken) && !list.put(n, taken.quantity, Game_ToGame(&taken)) && list.taken_left_over)
        list.taken_left_over(n, taken);
    redraw(list, n);
}

}  // namespace

void Put_carried_items_into_list(const PacketListCarry& list, uint16_t n) {
    if (empty(DragSlot) || !list.in_list(n)) return;
    const ItemPacket there = list.packet(n);
    uint16_t amount = DragSlot.quantity;
    if (!empty(there)) {
        if (there.item != DragSlot.item || !item_claims::stacks(Game_ToGame(&DragSlot))) {
            change_places(list, n, there);
            return;
        }
        if (there.quantity >= MAX_STACK) return;
        // With 70 lying there and 40 carried, 29 go in and 11 stay on the mouse.
        amount = std::min<uint16_t>(DragSlot.quantity, uint16_t(MAX_STACK - there.quantity));
    }
    move_image(list, n);
    if (!list.put(n, amount, Game_ToGame(&DragSlot))) return;
    redraw(list, n);
    // The carry ends when nothing is left, else shows the rest.
    if (empty(DragSlot)) {
        *list.carry_number = 0;
        DragSlot = ItemPacket{};
        End_item_drag();
    } else {
        Rebuild_drag_sprite();
    }
}

void End_carry_into_list(const PacketListCarry& list, uint32_t record) {
    const auto* r = static_cast<const DragRecord*>(Game_ToHostChecked(record, sizeof(DragRecord)));
    if (!r || r->kind != list.drag_kind) return;
    // If the inventory cannot be opened again, the items stay on the mouse.
    if (Inventory_member == Drag_source_member && !Open_inventory(Inventory_member)) return;
    // The packet number, not the slot object: a member switch rebuilt the slots.
    Put_carried_items_into_list(list, *list.carry_number);
}
