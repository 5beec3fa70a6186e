// STAND-IN of the item list and the generic item-slot handlers, until the
// item lists land: the records, a list that lays out its slots (no scroll
// bar: the counts here always fit) and draws its sunken box, and the slot
// functions the item selection uses. Slots draw an item's first picture
// only (no amount, no crack mark, no animation) and describe nothing. The
// real work replaces it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "src/ui/control.h"

#pragma pack(push, 1)
struct ItemListInit {
    uint16_t owner_word;
    uint16_t count;
    uint16_t columns;
    uint16_t rows;
    uint32_t handle;
    uint32_t offset;
    uint32_t menu;
    uint32_t slot_class;
};

struct ItemList {
    UiObject header;
    uint16_t owner_word;
    uint16_t count;
    uint16_t columns;
    uint16_t rows;
    uint32_t handle;
    uint32_t offset;
    uint32_t menu;
    uint32_t slot_class;
    uint16_t scroll_bar;
};

struct ItemSlot {
    UiObject header;
    uint16_t number;
    uint16_t frame;
};
#pragma pack(pop)
static_assert(sizeof(ItemListInit) == 24);
static_assert(sizeof(ItemList) == 52);
static_assert(sizeof(ItemSlot) == 30);

uint32_t Item_list_class();
uint32_t Init_item_slot(uint32_t slot, uint32_t data, uint32_t entry);
uint32_t Update_item_slot(uint32_t slot, uint32_t data, uint32_t entry);
uint32_t Describe_item_slot(uint32_t slot, uint32_t data, uint32_t entry);
uint32_t Touch_item_slot(uint32_t slot, uint32_t data, uint32_t entry);
// Copies the slot's packet into the 6-byte buffer.
void Get_slot_item(uint32_t slot, uint32_t buffer);
void Draw_slot_item(uint32_t slot);
