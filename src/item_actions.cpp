// Taking and putting items; see item_actions.h.
#include "src/item_actions.h"

#include <algorithm>
#include <cstring>

#include "platform/routines.h"
#include "src/combat/combat.h"
#include "src/debug.h"
#include "src/party_logic.h"
#include "src/invento.h"
#include "src/item_claims.h"
#include "src/statarea.h"

// fill_template resets each template before use, so no field of an earlier take or put carries
// over into the next action.
ActionRecord Take_item_action;
ActionRecord Put_item_action;

namespace {

using item_claims::Character;
using item_claims::Item;
using item_claims::packet_at;

// Both limits are inclusive because slots count from 1. A backpack index is slot minus
// LAST_BODY_SLOT, so slot 10 is index 1 and slot 33 is index 24.
constexpr uint16_t LAST_BODY_SLOT = BODY_SLOT_COUNT;
constexpr uint16_t LAST_SLOT = BODY_SLOT_COUNT + BACKPACK_SLOT_COUNT;

// Slot 0 is not a body slot, so a put "anywhere" goes out as ACTION_PUT_ITEM.
bool is_body_slot(uint16_t slot) {
    return slot >= 1 && slot <= LAST_BODY_SLOT;
}

// The template for one action; the actor is the inventory member while the
// inventory is shown.
uint32_t fill_template(ActionRecord& t, uint16_t type, uint16_t item, uint16_t item_type, uint32_t data,
                       ActionDefault* callback) {
    // Starting from a fresh record leaves the actor fields at their defaults when the inventory is
    // closed.
    t = ActionRecord{};
    if (Inventory_open) {
        t.actor_kind = 1;
        t.actor_member = Inventory_member;
    }
    t.action_type = type;
    t.value = item;
    t.sub_value = item_type;
    // The callback goes into the record as a routine id, not as a host pointer.
    t.default_callback = Game_RoutineId(callback);
    t.action_data = data;
    return Game_ToGame(&t);
}

// The arguments of the action whose record is at this address.
bool action_arguments(uint32_t record, ItemActionData* out) {
    // Both addresses are checked for their full size before use, the record first because it
    // supplies the second one. The arguments are then copied out, so the callbacks work on their
    // own copy.
    const auto* r = static_cast<const ActionRecord*>(Game_ToHostChecked(record, sizeof(ActionRecord)));
    const void* data = r ? Game_ToHostChecked(r->action_data, sizeof(ItemActionData)) : nullptr;
    if (!data) return false;
    std::memcpy(out, data, sizeof *out);
    return true;
}

// Item number and type of a non-empty packet (type 0 for an item the list
// does not hold).
void item_of(uint32_t packet, uint16_t* item, uint16_t* type) {
    *item = packet_at(packet)->item;
    Item data(packet);
    *type = data ? data->type : 0;
}

}  // namespace

// Only the slot range and an empty slot are rejected here. Curses, the combat rule and a zero
// quantity are left to Take_item_default, which runs when no chain answers the action.
uint32_t Take_item_from_slot(uint32_t character, uint16_t slot, uint16_t quantity, uint32_t destination) {
    if (slot < 1 || slot > LAST_SLOT) return 0;
    uint16_t item, type;
    {
        Character c(character);
        if (!c || Item_packet_is_empty(c.slot(slot))) return 0;
        item_of(c.slot(slot), &item, &type);
    }
    // Nothing of the record or the item list is held while the action runs:
    // a chain may move memory.
    ItemActionData args{character, slot, quantity, destination};
    const uint32_t t = fill_template(Take_item_action, is_body_slot(slot) ? ACTION_TAKE_BODY_ITEM : ACTION_TAKE_ITEM,
                                     item, type, Game_ToGame(&args), &Take_item_default);
    // The record points at args in this stack frame, so the action has to run before this function
    // returns.
    return Perform_action(t);
}

uint32_t Put_item_into_slot(uint32_t character, uint16_t slot, uint16_t quantity, uint32_t source) {
    // Slot 0 is allowed here, unlike in a take. The source must be known to be non-empty before
    // item_of reads through its address.
    if (slot > LAST_SLOT || Item_packet_is_empty(source)) return 0;
    uint16_t item, type;
    item_of(source, &item, &type);
    ItemActionData args{character, slot, quantity, source};
    const uint32_t t = fill_template(Put_item_action, is_body_slot(slot) ? ACTION_PUT_BODY_ITEM : ACTION_PUT_ITEM,
                                     item, type, Game_ToGame(&args), &Put_item_default);
    return Perform_action(t);
}

// Works from the record alone and so repeats the slot and emptiness tests. The packet is copied to
// the destination first and removed from the slot last, because the removal may clear it.
uint16_t Take_item_default(uint32_t record) {
    ItemActionData a;
    if (!action_arguments(record, &a) || a.slot < 1 || a.slot > LAST_SLOT) return 0;
    uint16_t refusal = 0;
    {
        Character c(a.character);
        if (!c || Item_packet_is_empty(c.slot(a.slot))) return 0;
        // Taking no units from a backpack slot moves nothing: not a take.
        if (!is_body_slot(a.slot) && a.quantity == 0) return 0;
        const ItemPacket* p = c.packet(a.slot);
        if (is_body_slot(a.slot)) {
            // An item the list does not hold tests false, which skips the combat rule and lets it
            // be taken.
            Item item(c.slot(a.slot));
            // With DebugSwitch set, a cursed item moves on to the combat test and can still be
            // refused with 65.
            if ((p->flags & PACKET_FLAG_CURSED) && !DebugSwitch)
                refusal = 63;
            else if (In_combat && item && (item->flags & ITEM_FLAG_COMBAT_FIXED))
                refusal = 65;
        }
        if (!refusal) {
            // The destination gets what the slot gives up, never more.
            const uint8_t removed = is_body_slot(a.slot) ? 1 : uint8_t(std::min<uint16_t>(a.quantity, p->quantity));
            // Without a destination the units simply leave the slot. With one, its former contents
            // are overwritten. Asking for 8 of 5 units writes 5 here, and Remove_items_from_slot
            // applies the same limit to the slot.
            if (ItemPacket* d = packet_at(a.packet)) {
                std::memmove(d, p, sizeof *d);
                d->quantity = removed;
            }
        }
    }
    // Shown after the block above has closed, so the character is no longer held while the message
    // is up.
    if (refusal) {
        Show_system_message(refusal);
        return 0;
    }
    Remove_items_from_slot(a.character, a.slot, a.quantity);
    return 1;
}

uint16_t Put_item_default(uint32_t record) {
    ItemActionData a;
    if (!action_arguments(record, &a) || a.slot > LAST_SLOT || Item_packet_is_empty(a.packet)) return 0;
    // The quantity is not used for slot 0: as many units as fit are moved. The result is 1 even if
    // the backpack had no room, so the source packet shows what was left over.
    if (a.slot == 0) {
        Add_items_to_backpack(a.character, a.packet);
        return 1;
    }
    if (!is_body_slot(a.slot)) {
        const uint16_t index = uint16_t(a.slot - LAST_BODY_SLOT);
        // Reduces the number of units moved to the 0 or 1 an action callback returns here.
        return Put_items_into_backpack_slot(a.character, a.packet, index, a.quantity) != 0 ? 1 : 0;
    }
    uint8_t item_flags, sex_mask, hands;
    uint32_t class_mask;
    {
        // The needed fields are copied to locals so that the item is released before the character
        // is opened. An item missing from the list cannot be equipped.
        Item item(a.packet);
        if (!item) return 0;
        item_flags = item->flags;
        sex_mask = item->sex_mask;
        hands = item->hands;
        class_mask = item->class_mask;
    }
    uint8_t character_class, sex, race;
    {
        Character c(a.character);
        if (!c) return 0;
        character_class = c->character_class;
        sex = c->sex;
        race = c->race;
    }
    // The first failing rule decides the message. The range tests on class and sex come before the
    // shifts, since shifting a 32-bit value by 32 or more is undefined; class 5 needs bit 0x20.
    // Race 1 may use three hands: with two in use, a one-handed item passes for it and gets 197
    // for others.
    uint16_t refusal = 0;
    if (In_combat && (item_flags & ITEM_FLAG_COMBAT_FIXED))
        refusal = 67;
    else if (packet_at(a.packet)->flags & PACKET_FLAG_BROKEN)
        refusal = 194;
    else if (character_class >= 32 || !(class_mask & (1u << character_class)))
        refusal = 195;
    else if (sex >= 8 || !(sex_mask & (1u << sex)))
        refusal = 196;
    else if (Count_used_hands(a.character) + hands > (race == 1 ? 3 : 2))
        refusal = 197;
    if (refusal) {
        Show_system_message(refusal);
        return 0;
    }
    // An occupied slot makes this return 0 without a message.
    return Equip_item_from_packet(a.character, a.packet, a.slot);
}

uint16_t Find_body_slot_for_item(uint32_t item_data) {
    return Find_character_body_slot_for_item(Inventory_data_handle, item_data);
}

uint16_t Find_character_body_slot_for_item(uint32_t character, uint32_t item_data) {
    const auto* item = static_cast<const ItemData*>(Game_ToHostChecked(item_data, sizeof(ItemData)));
    if (!item) return NO_BODY_SLOT;
    // Read before the character is opened; the item pointer is not used after this.
    const uint8_t place = item->body_place;
    Character c(character);
    if (!c) return NO_BODY_SLOT;
    auto free = [&](uint16_t s) { return Item_packet_is_empty(c.slot(s)) != 0; };
    // Slot 4 is tried first, and slot 3 is open to race 1 only. Others get NO_BODY_SLOT once slot
    // 4 is taken.
    if (place == BODY_PLACE_EITHER_HAND) {
        if (free(4)) return 4;
        if (c->race == 1 && free(3)) return 3;
        return NO_BODY_SLOT;
    }
    // From here the place serves directly as a slot number, so it must lie in 1-9.
    if (!is_body_slot(place)) return NO_BODY_SLOT;
    if (free(place)) return place;
    // Slots 7 and 9 stand in for each other: an item for 7 goes to 9 when 7 is occupied, and the
    // reverse.
    if (place == 7 && free(9)) return 9;
    if (place == 9 && free(7)) return 7;
    return NO_BODY_SLOT;
}

void Remove_items_from_slot(uint32_t character, uint16_t slot, uint16_t quantity) {
    if (slot < 1 || slot > LAST_SLOT) return;
    Character c(character);
    if (!c) return;
    ItemPacket* p = c.packet(slot);
    // The amount is limited to what the packet holds, so the 8-bit quantity cannot wrap below
    // zero.
    if (!Item_packet_is_empty(c.slot(slot)))
        p->quantity = uint8_t(p->quantity - (is_body_slot(slot) ? 1 : std::min<uint16_t>(quantity, p->quantity)));
    if (p->quantity == 0) Clear_item_packet(c.slot(slot));
}

uint16_t Equip_item_from_packet(uint32_t character, uint32_t source, uint16_t slot) {
    if (!is_body_slot(slot) || Item_packet_is_empty(source)) return 0;
    Character c(character);
    if (!c) return 0;
    // Writing over an occupied body slot would destroy the item in it.
    if (!Item_packet_is_empty(c.slot(slot))) return 0;
    // The source is non-empty and the body slot empty, so they are different packets here.
    ItemPacket* s = packet_at(source);
    if (!s) return 0;  // not after the test above; the copy must not see a null source
    ItemPacket* body = c.packet(slot);
    // The copy brings the source's quantity along, so it is set to 1 afterwards. A source of 3
    // leaves 1 on the body and 2 behind.
    std::memmove(body, s, sizeof *body);
    body->quantity = 1;
    s->quantity--;
    if (s->quantity == 0) Clear_item_packet(source);
    return 1;
}

void Add_items_to_backpack(uint32_t character, uint32_t source) {
    if (Item_packet_is_empty(source)) return;
    bool stackable;
    {
        Item item(source);
        if (!item) return;
        stackable = item->flags & ITEM_FLAG_STACKABLE;
    }
    Character c(character);
    if (!c) return;
    ItemPacket* s = packet_at(source);
    // Existing stacks are topped up before empty packets are used. With 120 units, one stack of 95
    // and two empty packets, the stack takes 4, the first empty packet 99 and the second 17.
    if (stackable) {
        for (uint16_t slot = FIRST_BACKPACK_SLOT; slot <= LAST_SLOT && s->quantity; slot++) {
            ItemPacket* p = c.packet(slot);
            // The source may itself be a backpack packet and must not be topped up from itself.
            // Skipping full packets keeps the subtraction below from going negative.
            if (p == s || Item_packet_is_empty(c.slot(slot)) || p->item != s->item || p->quantity >= MAX_STACK)
                continue;
            const uint8_t m = std::min<uint8_t>(MAX_STACK - p->quantity, s->quantity);
            p->quantity = uint8_t(p->quantity + m);
            s->quantity = uint8_t(s->quantity - m);
        }
        // What is left fills empty packets, 99 units each at most.
        for (uint16_t slot = FIRST_BACKPACK_SLOT; slot <= LAST_SLOT && s->quantity; slot++) {
            if (!Item_packet_is_empty(c.slot(slot))) continue;
            ItemPacket* p = c.packet(slot);
            const uint8_t m = std::min(MAX_STACK, s->quantity);
            std::memmove(p, s, sizeof *p);
            p->quantity = m;
            s->quantity = uint8_t(s->quantity - m);
        }
    } else {
        // Three units with two empty packets left fill both and leave one in the source.
        for (uint16_t slot = FIRST_BACKPACK_SLOT; slot <= LAST_SLOT && s->quantity; slot++) {
            if (!Item_packet_is_empty(c.slot(slot))) continue;
            ItemPacket* p = c.packet(slot);
            std::memmove(p, s, sizeof *p);
            p->quantity = 1;
            s->quantity--;
        }
    }
    if (s->quantity == 0) Clear_item_packet(source);
}

uint16_t Put_items_into_backpack_slot(uint32_t character, uint32_t source, uint16_t index, uint16_t quantity) {
    if (index < 1 || index > BACKPACK_SLOT_COUNT || Item_packet_is_empty(source)) return 0;
    Character c(character);
    if (!c) return 0;
    ItemPacket* s = packet_at(source);
    const uint16_t slot = uint16_t(index + LAST_BODY_SLOT);
    ItemPacket* t = c.packet(slot);
    // Moving a packet onto itself would add and subtract the same units, so it counts as nothing
    // moved.
    if (t == s) return 0;
    // A backpack packet holds 99 units at most; the rest stays in the source.
    uint8_t moved = uint8_t(std::min<uint16_t>({quantity, s->quantity, MAX_STACK}));
    if (Item_packet_is_empty(c.slot(slot))) {
        if (moved == 0) return 0;
        std::memmove(t, s, sizeof *t);
        t->quantity = moved;
    } else {
        // Never over a different item.
        if (t->item != s->item) return 0;
        // Putting 10 of 20 units onto a stack of 95 moves 4: the stack reaches 99, 16 stay in the
        // source and 4 is returned. The comparison comes first so that the room left is never
        // computed from a stack above 99.
        moved = t->quantity < MAX_STACK ? std::min<uint8_t>(moved, uint8_t(MAX_STACK - t->quantity)) : 0;
        if (moved == 0) return 0;
        t->quantity = uint8_t(t->quantity + moved);
    }
    s->quantity = uint8_t(s->quantity - moved);
    if (s->quantity == 0) Clear_item_packet(source);
    return moved;
}
