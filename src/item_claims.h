// Short claims for the item operations: a character record or an item record
// held only for the step that reads or writes it. Neither may be kept across
// a call that can move memory (an action, a message, a display update).
#pragma once

#include <cstdint>

#include "platform/gamemem.h"
#include "src/itmlogic.h"
#include "src/prtlogic.h"
#include "src/prtlogic_record.h"
#include "zk/mem.h"

namespace item_claims {

// A character record by its memory handle; false when the handle yields no
// whole record (the party logic's guard, src/prtlogic_record.h).
using Character = ::ClaimedCharacter;

// The item record of a packet (Get_item_data / Release_item_data); false for
// an empty packet or an item the list does not hold.
class Item {
public:
    explicit Item(uint32_t packet) : data_(Get_item_data(packet)) {}
    ~Item() { release(); }
    Item(const Item&) = delete;
    Item& operator=(const Item&) = delete;

    explicit operator bool() const { return data_ != 0; }
    const ItemData* operator->() const { return Game_ToHostAs<const ItemData>(data_); }
    void release() {
        if (data_) Release_item_data();
        data_ = 0;
    }

private:
    uint32_t data_;
};

// What the item record of the packet (a game address) says; false and 0 for
// an empty packet or an item the list does not hold.
inline bool stacks(uint32_t packet) {
    Item item(packet);
    return item && (item->flags & ITEM_FLAG_STACKABLE);
}
inline bool kept(uint32_t packet) {
    Item item(packet);
    return item && (item->flags & ITEM_FLAG_KEEP);
}
// The byte offset of the item's first picture in ITEMGFX.
inline uint32_t icon_offset(uint32_t packet) {
    Item item(packet);
    return item ? uint32_t(item->first_picture) * ITEM_PICTURE_SIZE : 0;
}

// The packet at a game address that holds one, else null.
inline ItemPacket* packet_at(uint32_t packet) {
    if (packet < LOWEST_PACKET_ADDRESS) return nullptr;
    return static_cast<ItemPacket*>(Game_ToHostChecked(packet, sizeof(ItemPacket)));
}

}  // namespace item_claims
