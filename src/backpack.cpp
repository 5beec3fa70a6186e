// Backpack management; see backpack.h.
#include "src/backpack.h"

#include <algorithm>
#include <cstring>

#include "src/item_actions.h"
#include "src/item_claims.h"
#include "src/party.h"

// Counts, searches, merges and discards item packets, either in a character's slots or in a plain
// packet array. The character functions wrap a handle in a Character object and give up with a
// neutral result when that tests false; the array functions step through memory by packet size.
// Make_party_backpack_room ties them together: it looks for a free packet, then tries
// Merge_item_stacks, then Discard_cheapest_backpack_item, which ranks stacks by a rating that
// starts from this table.
const uint16_t ItemTypeRating[ITEM_TYPE_RATINGS] = {
    /* 0 */ 0,   /* 1 */ 50,  /* 2 */ 40,  /* 3 */ 0,   /* 4 */ 50,  /* 5 */ 60,
    /* 6 */ 60,  /* 7 */ 10,  /* 8 */ 70,  /* 9 */ 80,  /* 10 */ 50, /* 11 */ 0,
    /* 12 */ 0,  /* 13 */ 0,  /* 14 */ 30, /* 15 */ 30, /* 16 */ 90, /* 17 */ 70,
    /* 18 */ 0,  /* 19 */ 0,  /* 20 */ 30, /* 21 */ 40, /* 22 */ 0,  /* 23 */ 0,
};

namespace {

using item_claims::Character;
using item_claims::Item;
using item_claims::packet_at;

constexpr uint16_t LAST_SLOT = BODY_SLOT_COUNT + BACKPACK_SLOT_COUNT;

// The packet array, or null when it does not lie in game memory.
ItemPacket* packet_array(uint32_t packets, uint16_t count) {
    if (count == 0 || packets < LOWEST_PACKET_ADDRESS) return nullptr;
    return static_cast<ItemPacket*>(Game_ToHostChecked(packets, uint32_t(count) * sizeof(ItemPacket)));
}

// The rating by which the cheapest stack is found (u16, modulo 65536).
uint16_t rating(const ItemData* item, uint8_t quantity) {
    // Type 1 gives 50, a spell adds 50 and a price of 250 adds 2, so without bonuses one unit
    // rates 102. A stack of 25 doubles that to 204, as whole tens count; 9 units still rate 102.
    uint16_t r = item->type < ITEM_TYPE_RATINGS ? ItemTypeRating[item->type] : 0;
    r = uint16_t(r + 5 * (item->life_points_bonus + item->spell_points_bonus + item->attribute_bonus +
                          item->skill_bonus));
    if (item->spell_number) r = uint16_t(r + 50);
    r = uint16_t(r + item->price / 100);
    if (quantity >= 10) r = uint16_t(r * (quantity / 10));
    return r;
}

}  // namespace

uint16_t Get_backpack_room_for_item(uint32_t character, uint16_t item) {
    ItemPacket probe{};
    const uint32_t probe_address = Game_ToGame(&probe);
    // A trial packet of one unit tells whether the item stacks; if it comes out empty, the answer
    // is 0.
    Build_item_packet(probe_address, item, 1);
    if (Item_packet_is_empty(probe_address)) return 0;
    const bool stacks = item_claims::stacks(probe_address);
    Character c(character);
    if (!c) return 0;
    uint32_t room = 0;
    // For a stackable item, two empty slots and a stack of 40 give 99 + 99 + 59 = 257; for one
    // that does not stack, two empty slots give 2.
    for (uint16_t s = FIRST_BACKPACK_SLOT; s <= LAST_SLOT; s++) {
        const ItemPacket* p = c.packet(s);
        if (Item_packet_is_empty(c.slot(s)))
            room += stacks ? MAX_STACK : 1;
        else if (stacks && p->item == item && p->quantity < MAX_STACK)
            room += MAX_STACK - p->quantity;
    }
    return uint16_t(room);
}

uint16_t Packets_are_empty(uint32_t packets, uint16_t count) {
    for (uint16_t i = 0; i < count; i++)
        if (!Item_packet_is_empty(packets + i * uint32_t(sizeof(ItemPacket)))) return 0;
    return 1;
}

uint16_t Packets_are_full(uint32_t packets, uint16_t count) {
    for (uint16_t i = 0; i < count; i++)
        if (Item_packet_is_empty(packets + i * uint32_t(sizeof(ItemPacket)))) return 0;
    return 1;
}

uint16_t Find_equipped_item_type(uint32_t character, uint16_t item_type) {
    Character c(character);
    if (!c) return NO_BODY_SLOT;
    for (uint16_t s = 1; s <= BODY_SLOT_COUNT; s++) {
        Item item(c.slot(s));
        if (item && item->type == item_type) return s;
    }
    return NO_BODY_SLOT;
}

uint16_t Has_cursed_equipment(uint32_t character) {
    Character c(character);
    if (!c) return 0;
    for (uint16_t s = 1; s <= BODY_SLOT_COUNT; s++)
        if (!Item_packet_is_empty(c.slot(s)) && (c.packet(s)->flags & PACKET_FLAG_CURSED)) return 1;
    return 0;
}

void Destroy_cursed_equipment(uint32_t character) {
    for (uint16_t s = 1; s <= BODY_SLOT_COUNT; s++) {
        bool cursed;
        {
            // The block ends this Character's life before Remove_items_from_slot works on the same
            // character through its handle.
            Character c(character);
            if (!c) return;
            cursed = !Item_packet_is_empty(c.slot(s)) && (c.packet(s)->flags & PACKET_FLAG_CURSED);
        }
        if (!cursed) continue;
        Remove_items_from_slot(character, s, 1);
        // A body slot holds one unit; a record that says more still loses the
        // whole cursed packet.
        Character c(character);
        if (c && !Item_packet_is_empty(c.slot(s))) Clear_item_packet(c.slot(s));
    }
}

uint16_t Merge_item_stacks(uint32_t packets, uint16_t count) {
    ItemPacket* a = packet_array(packets, count);
    if (!a) return 0;
    auto address = [&](uint16_t i) { return packets + i * uint32_t(sizeof(ItemPacket)); };
    // A stack gives its units to the other stacks of its item, earlier ones included. Stacks of
    // 60, 70 and 50 become 0, 99, 81 in the first round, then 0, 81, 99, then 0, 99, 81; closing
    // up leaves 99 and 81.
    for (uint16_t i = 0; i < count; i++) {
        if (Item_packet_is_empty(address(i)) || !item_claims::stacks(address(i))) continue;
        for (uint16_t j = 0; j < count && a[i].quantity; j++) {
            if (j == i || Item_packet_is_empty(address(j)) || a[j].item != a[i].item) continue;
            // A stack already above 99 gets room 0; the subtraction would otherwise wrap to a
            // large uint8_t.
            const uint8_t room = a[j].quantity < MAX_STACK ? uint8_t(MAX_STACK - a[j].quantity) : 0;
            const uint8_t m = std::min(room, a[i].quantity);
            a[j].quantity = uint8_t(a[j].quantity + m);
            a[i].quantity = uint8_t(a[i].quantity - m);
        }
        if (a[i].quantity == 0) Clear_item_packet(address(i));
    }
    uint16_t write = 0;
    for (uint16_t read = 0; read < count; read++) {
        if (Item_packet_is_empty(address(read))) continue;
        if (read != write) {
            // write is behind read here, so the target packet is already empty or moved away, and
            // the order is kept.
            a[write] = a[read];
            Clear_item_packet(address(read));
        }
        write++;
    }
    return write;
}

uint16_t Discard_cheapest_backpack_item(uint32_t character) {
    uint16_t best_rating = 0xFFFF, best_slot = 0;
    uint8_t best_quantity = 0;
    {
        Character c(character);
        if (!c) return 0;
        for (uint16_t s = FIRST_BACKPACK_SLOT; s <= LAST_SLOT; s++) {
            Item item(c.slot(s));
            if (!item || (item->flags & ITEM_FLAG_KEEP)) continue;
            const uint16_t r = rating(item.operator->(), c.packet(s)->quantity);
            if (r < best_rating) {
                best_rating = r;
                best_slot = s;
                best_quantity = c.packet(s)->quantity;
            }
        }
    }
    if (!best_slot) return 0;
    // Runs once the Character of the search is gone, and takes the whole stack by the quantity
    // noted then.
    Remove_items_from_slot(character, best_slot, best_quantity);
    return 1;
}

uint16_t Make_party_backpack_room() {
    auto backpack = [](const Character& c) { return c.slot(FIRST_BACKPACK_SLOT); };
    for (uint16_t m = 1; m <= 6; m++) {
        if (!Party_member_present(m)) continue;
        Character c(PartyMemberHandles[m - 1].character_data);
        if (c && !Packets_are_full(backpack(c), BACKPACK_SLOT_COUNT)) return 1;
    }
    // The merging pass covers the whole party before anything is thrown away, so no item is lost
    // while joining stacks in another member's backpack would do.
    for (uint16_t m = 1; m <= 6; m++) {
        if (!Party_member_present(m)) continue;
        Character c(PartyMemberHandles[m - 1].character_data);
        if (c && Merge_item_stacks(backpack(c), BACKPACK_SLOT_COUNT) < BACKPACK_SLOT_COUNT) return 1;
    }
    for (uint16_t m = 1; m <= 6; m++)
        if (Party_member_present(m) && Discard_cheapest_backpack_item(PartyMemberHandles[m - 1].character_data))
            return 1;
    return 0;
}
