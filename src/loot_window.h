// The loot window and its slots: the left part of the loot screen
// (src/loot.h). The window (26 bytes, the header) shows the loot list's
// packets in an item list of 6 columns (LootSlots on the 17 x 21 grid), the
// list's gold and food as gold and food icons at its bottom, and the title
// (system text 548) over the loot picture (PICTURE0 sub-file 14).
//
// Rows R = count / 6, at least 4 and at most 7; a count below 6R is raised
// to 6R (the block was cleared, so the extra packets are empty places to put
// items down). More than 42 packets scroll. The list lies at
// ((w - 103) / 2, 14), 103 x 21R + 2; the icons, only for amounts not 0, at
// (left, H - 25) and (left + span - 35, H - 25), 35 x 20.
//
// LootSlot (30 bytes): the ItemSlot of src/ui/itemlist.h. Its look: shading
// table 3 (pressed: the sunken box, highlighted: table 6), the item, and a
// frame in colour 228 around an item with item flag 0x02.
//
// A carry of loot items is drag kind 4 with End_loot_carry; the carry
// remembers the loot packet it came from (Loot_carry_packet), so a right
// click puts the items back into that packet even when no slot shows it
// (then without the flight).
#pragma once

#include <cstdint>

#include "src/ui/popup.h"

constexpr uint16_t LOOT_WINDOW_COLUMNS = 6;
constexpr uint16_t LOOT_WINDOW_MIN_ROWS = 4, LOOT_WINDOW_MAX_ROWS = 7;
constexpr uint16_t LOOT_LIST_WIDTH = 103, LOOT_LIST_Y = 14;
constexpr uint16_t LOOT_ICON_WIDTH = 35, LOOT_ICON_HEIGHT = 20, LOOT_ICON_BOTTOM = 25;
constexpr uint8_t LOOT_IMPORTANT_FRAME = 228;
constexpr uint16_t LOOT_SLOT_TABLE = 3, LOOT_SLOT_HIGHLIGHT_TABLE = 6;

enum : uint16_t {
    LOOT_TEXT_THROW_AWAY = 15,
    LOOT_TEXT_EXAMINE = 17,
    LOOT_TEXT_HOW_MANY = 66,
    LOOT_TEXT_THROW_HOW_MANY = 192,
    LOOT_TEXT_CANNOT_THROW = 193,
    LOOT_TEXT_THROW_SURE = 62,
};

// The loot packet the running carry came from (1-based), 0 none.
extern uint16_t Loot_carry_packet;

uint32_t Loot_window_class();
uint32_t Loot_slot_class();
// The loot slot menu (PopupMenu, 2 entries).
uint32_t Loot_menu();

uint32_t Init_loot_window(uint32_t window, uint32_t data, uint32_t entry);
uint32_t Draw_loot_window(uint32_t window, uint32_t data, uint32_t entry);
uint32_t Draw_loot_window_background(uint32_t window, uint32_t data, uint32_t entry);
uint32_t Draw_loot_slot(uint32_t slot, uint32_t data, uint32_t entry);
uint32_t Draw_pressed_loot_slot(uint32_t slot, uint32_t data, uint32_t entry);
uint32_t Draw_highlighted_loot_slot(uint32_t slot, uint32_t data, uint32_t entry);
uint32_t Click_loot_slot(uint32_t slot, uint32_t data, uint32_t entry);
uint32_t Double_click_loot_slot(uint32_t slot, uint32_t data, uint32_t entry);
uint32_t Drop_on_loot_slot(uint32_t slot, uint32_t data, uint32_t entry);

// Starts carrying the amount already taken into DragSlot from the slot's packet.
void Carry_loot_items(uint32_t slot, uint16_t amount);
// Puts the carried items onto the slot's packet: all into an empty packet,
// onto the same stacking item up to 99, else the two change places and the
// mouse carries what lay there.
void Put_carried_items_into_loot(uint32_t slot);
// The same for loot packet n, whether a slot shows it or not.
void Put_carried_items_into_loot_packet(uint16_t n);
void End_loot_carry(uint32_t record);
void Move_carried_image_to_loot_slot(uint16_t n);

void Prepare_loot_menu(uint32_t menu);
void Throw_away_loot_items(uint32_t reference, uint32_t entry);
void Examine_loot_item(uint32_t reference, uint32_t entry);
