// Item selection: a modal window with one grid of 11 x 3 item slots over
// copies of a member's non-empty packets, body slots first (body slot 3 only
// for race 1), then the backpack; items the caller's test refuses are tinted
// red and, when clicked, say why in the status line.
//
// ItemSelectInit (20 bytes) and the window (138 bytes):
//   OFFSET SIZE MEANING (window offsets; the init record starts at 0)
//   118    4    title text address, 0 = none
//   122    4    address of the u16 result: entry 1-33, 0xFFFF none
//   126    4    address of the 33 u16 refusals (0 = may be chosen, else a system text)
//   130    4    0
//   134    4    address of the 33 packet copies
#pragma once

#include <cstddef>
#include <cstdint>

#include "src/ui/userface.h"

#pragma pack(push, 1)
struct ItemSelectInit {
    uint32_t title;
    uint32_t result;
    uint32_t refusals;
    uint32_t zero;
    uint32_t packets;
};

struct ItemSelectWindow {
    WindowObject window;
    ItemSelectInit init;
};
#pragma pack(pop)
static_assert(sizeof(ItemSelectInit) == 20);
static_assert(sizeof(ItemSelectWindow) == 138);
static_assert(offsetof(ItemSelectWindow, init) == 118);

constexpr uint16_t ITEM_SELECT_ENTRIES = 33;
constexpr uint16_t ITEM_SELECT_WIDTH = 213, ITEM_SELECT_HEIGHT = 120;
// The item list's place in the window.
constexpr int16_t ITEM_SELECT_LIST_X = 12, ITEM_SELECT_LIST_Y = 10;

// An item test: (address of the member's claimed character data, address of
// the packet in it) -> 0 when the item may be chosen, else a system text.
using ItemTest = uint16_t(uint32_t character, uint32_t packet);

// member 1-6; title text address or 0; test: routine id of an ItemTest or 0.
// The chosen item's slot number (1-9 body, 10-33 backpack); 0xFFFF when the
// member is not present or nothing was chosen.
uint16_t Select_member_item(uint16_t member, uint32_t title, uint32_t test);

uint32_t Item_select_window_class();
uint32_t Item_select_slot_class();
