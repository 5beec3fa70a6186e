// Backpack management: operations over packet arrays (address, count of
// 6-byte ItemPackets) and over the party's backpacks. A stack of a stackable
// item holds at most 99 units; nothing here makes one larger.
#pragma once

#include <cstdint>

constexpr int ITEM_TYPE_RATINGS = 24;
// Base rating per item type 0-23 (higher types rate 0).
extern const uint16_t ItemTypeRating[ITEM_TYPE_RATINGS];

// Units of the item the character's backpack can still take (at most 24 x 99).
uint16_t Get_backpack_room_for_item(uint32_t character, uint16_t item);
// 1 when no packet holds an item / when no packet is empty; count 0 gives 1
// for both.
uint16_t Packets_are_empty(uint32_t packets, uint16_t count);
uint16_t Packets_are_full(uint32_t packets, uint16_t count);
// The first body slot 1-9 whose item has the type, 0xFFFF when none.
uint16_t Find_equipped_item_type(uint32_t character, uint16_t item_type);
// 1 when a body slot holds a cursed packet.
uint16_t Has_cursed_equipment(uint32_t character);
// Removes every cursed packet from the body slots.
void Destroy_cursed_equipment(uint32_t character);
// Tops up partial stacks of each stackable item in array order, then moves
// the occupied packets to the front in their order; the number occupied.
uint16_t Merge_item_stacks(uint32_t packets, uint16_t count);
// Throws away the backpack stack of the lowest rating (the earlier on ties;
// never an item with item flag 0x02); 1 when one was thrown away.
uint16_t Discard_cheapest_backpack_item(uint32_t character);
// 1 when some present member's backpack has a free packet, at once, after
// merging stacks, or after throwing away one member's cheapest stack.
uint16_t Make_party_backpack_room();
