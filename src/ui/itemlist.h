// Item lists and item slots: a grid of 16 x 20 slot objects over a block of
// 6-byte ItemPackets that lies in a memory handle at an offset, with a
// scroll bar when not every item fits. The generic slot class draws the item
// with its amount, animates items with several pictures, describes the item
// (or the drop a drag would make) in the status line and opens the list's
// pop-up menu on a right click. The screens build their own slot classes
// from these handlers. The list keeps no copy of the items: every call reads
// the packets from the handle at that moment.
//
// ItemList (52 bytes): UiObject header, then
//   26  2  owner word (not read here)
//   28  2  count of packets
//   30  2  columns
//   32  2  visible rows
//   34  4  memory handle of the packets; 0: the offset is their address
//   38  4  offset of packet 1 in the handle's block
//   42  4  game address of the list's PopupMenu, 0 none
//   46  4  game address of the slots' UiClass
//   50  2  handle of the scroll bar, 0 none
// ItemListInit (24 bytes): the fields from the owner word to the slot class.
// ItemSlot (30 bytes): header, u16 slot number (1-based, row by row) at 26,
//   u16 animation frame at 28.
// ItemMenuContext (10 bytes): u32 handle, u32 offset, u16 item index (1-based).
//
// Item k of the list is the packet at block + offset + 6 (k - 1); a slot
// shows item slot number + the scroll bar's value (0 without a bar).
#pragma once

#include <cstddef>
#include <cstdint>

#include "src/ui/control.h"

#pragma pack(push, 1)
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

struct ItemSlot {
    UiObject header;
    uint16_t number;
    uint16_t frame;
};

struct ItemMenuContext {
    uint32_t handle;
    uint32_t offset;
    uint16_t item;
};
#pragma pack(pop)
static_assert(sizeof(ItemList) == 52);
static_assert(offsetof(ItemList, count) == 28);
static_assert(offsetof(ItemList, handle) == 34);
static_assert(offsetof(ItemList, offset) == 38);
static_assert(offsetof(ItemList, menu) == 42);
static_assert(offsetof(ItemList, slot_class) == 46);
static_assert(offsetof(ItemList, scroll_bar) == 50);
static_assert(sizeof(ItemListInit) == 24);
static_assert(sizeof(ItemSlot) == 30);
static_assert(offsetof(ItemSlot, number) == 26);
static_assert(offsetof(ItemSlot, frame) == 28);
static_assert(sizeof(ItemMenuContext) == 10);
static_assert(offsetof(ItemMenuContext, item) == 8);

// A slot's field and the step from one slot to the next (a 1-pixel gap
// between them): the slot of column c, row r lies at (1 + 17 c, 1 + 21 r)
// in its list.
constexpr uint16_t ITEM_SLOT_WIDTH = 16, ITEM_SLOT_HEIGHT = 20, ITEM_SLOT_STEP_X = 17, ITEM_SLOT_STEP_Y = 21;
constexpr uint8_t CRACK_MARK_COLOUR = 240;
// Rows of the crack mark, leftmost pixel in the highest bit.
extern const uint16_t Crack_mark_rows[16];

// System texts of the slot descriptions.
enum : uint16_t {
    ITEM_TEXT_NAME = 22,         // "%s": the item's name
    ITEM_TEXT_DROP_EMPTY = 517,  // "%s": the dragged item's name
    ITEM_TEXT_DROP_SWAP = 518,        // "%s" "%s": the dragged item's name, the slot item's
    ITEM_TEXT_STACK_FULL = 519,
    ITEM_TEXT_STACK_MERGE = 520,
};

// Game addresses of the list class and the generic slot class.
uint32_t Item_list_class();
uint32_t Item_slot_class();

uint32_t Init_item_list(uint32_t list, uint32_t data, uint32_t entry);
uint32_t Draw_item_list(uint32_t list, uint32_t data, uint32_t entry);
uint32_t Draw_item_list_background(uint32_t list, uint32_t data, uint32_t entry);
// The list's scroll-bar callback: Draw to every child but the bar.
void Redraw_item_slots(uint32_t scroll_bar);

uint32_t Init_item_slot(uint32_t slot, uint32_t data, uint32_t entry);
uint32_t Draw_item_slot(uint32_t slot, uint32_t data, uint32_t entry);
uint32_t Draw_item_slot_pressed(uint32_t slot, uint32_t data, uint32_t entry);
uint32_t Draw_item_slot_highlighted(uint32_t slot, uint32_t data, uint32_t entry);
uint32_t Update_item_slot(uint32_t slot, uint32_t data, uint32_t entry);
uint32_t Touch_item_slot(uint32_t slot, uint32_t data, uint32_t entry);
uint32_t Item_slot_right_click(uint32_t slot, uint32_t data, uint32_t entry);
uint32_t Open_item_slot_menu(uint32_t slot, uint32_t data, uint32_t entry);
uint32_t Describe_item_slot(uint32_t slot, uint32_t data, uint32_t entry);

// Copies the slot's packet into the 6-byte buffer (all zero when it cannot
// be read, or when the slot shows an item past the list's count or its
// handle's block).
void Get_slot_item(uint32_t slot, uint32_t buffer);
// Address of the packet the slot shows, with the list's handle claimed until
// Release_slot_item; 0 (nothing claimed) for a slot outside any list or past
// the list's count or its handle's block. A container of slots that is not
// an item list fills count as well.
uint32_t Claim_slot_item(uint32_t slot);
void Release_slot_item(uint32_t slot);
// Item k that the slot shows: its number plus the list's scroll position
// (0 for an object that is no slot of a list).
uint16_t Get_slot_item_number(uint32_t slot);
// Address of the slot object that shows item k of the list, 0 when k is
// scrolled out of view.
uint32_t Find_item_slot(uint16_t list, uint16_t k);
void Draw_slot_item(uint32_t slot);
void Draw_item(uint32_t map, int16_t x, int16_t y, uint32_t packet, uint16_t frame);
// The item's picture for the frame (picture 0 past the item's last), then
// the crack mark for a broken item. A picture that lies outside the item
// graphics is not drawn.
void Draw_item_graphic(uint32_t map, int16_t x, int16_t y, uint32_t packet, uint16_t frame);

// The system text with each "%s" replaced by the next of the names (a "%s"
// beyond them stays as it is); every other '%' sequence is copied as
// written ("%%" too). The result has at most size - 1 characters and a
// zero. Texts of the data files serve as formats here, so they go through
// the checked formatter (src/ui/checked_format.h), never printf.
void Format_item_text(char* out, size_t size, const char* text, const char* name1, const char* name2);
