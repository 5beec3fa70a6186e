// Putting what the mouse carries into a list of item packets shown as item
// slots, the chest's or the loot list's: into an empty packet all of it,
// onto the same stacking item as much as brings it to 99, and with another
// item the two change places and the mouse goes on with what lay there.
// The carry remembers the packet it came from, so that its end function
// (the right button) puts the items back there.
#pragma once

#include <cstdint>

#include "src/itmlogic.h"

// One list: its packets by number (1-based) and the drag that carries them.
struct PacketListCarry {
    bool (*in_list)(uint16_t n);
    ItemPacket (*packet)(uint16_t n);  // a copy of packet n
    // The list's take and put actions (Take_from_chest, Put_into_chest, ...):
    // 0 when the action was refused.
    uint16_t (*take)(uint16_t n, uint16_t amount, uint32_t destination);
    uint16_t (*put)(uint16_t n, uint16_t amount, uint32_t source);
    uint32_t (*slot_of)(uint16_t n);  // the slot object showing packet n, 0 none
    uint16_t* carry_number;           // the packet the running carry came from, 0 none
    uint16_t drag_kind;
    void (*end_carry)(uint32_t record);  // the drag's end function
    // After a change of places in which neither put went in: the taken
    // items, for the list to keep; null where the puts are never refused.
    void (*taken_left_over)(uint16_t n, const ItemPacket& taken);
};

// Puts the carried items into packet n; nothing when the mouse carries none
// or n is outside the list.
void Put_carried_items_into_list(const PacketListCarry& list, uint16_t n);
// The end function's work: for a drag of the list's kind, the member's
// inventory opened again while it is the carry's source, then the carried
// items back into the packet they came from.
void End_carry_into_list(const PacketListCarry& list, uint32_t record);
