// Taking items out of and putting them into a character's 33 item slots
// (1-9 body, 10-33 backpack; slot s is the packet at 736 + 6s of the
// CharacterData). Both moves are actions of the action stack, so an Action
// chain of an event set may answer them; the default callbacks apply the
// equipment rules and move the packets when none does. Every move copies
// the whole 6-byte packet, so charges, recharges and packet flags travel.
//
// ItemActionData (12 bytes, on the caller's stack while the action runs):
//   OFFSET SIZE MEANING
//   0      4    character memory handle
//   4      2    slot number (0-33)
//   6      2    quantity
//   8      4    packet address: destination of a take (0 none), source of a put
#pragma once

#include <cstddef>
#include <cstdint>

#include "src/actions.h"

#pragma pack(push, 1)
struct ItemActionData {
    uint32_t character;
    uint16_t slot;
    uint16_t quantity;
    uint32_t packet;
};
#pragma pack(pop)
static_assert(sizeof(ItemActionData) == 12);
static_assert(offsetof(ItemActionData, slot) == 4);
static_assert(offsetof(ItemActionData, quantity) == 6);
static_assert(offsetof(ItemActionData, packet) == 8);

constexpr uint16_t ACTION_TAKE_BODY_ITEM = 48;
constexpr uint16_t ACTION_TAKE_ITEM = 54;
constexpr uint16_t ACTION_PUT_BODY_ITEM = 47;
constexpr uint16_t ACTION_PUT_ITEM = 65;
constexpr uint16_t NO_BODY_SLOT = 0xFFFF;
constexpr uint8_t MAX_STACK = 99;

// The two templates, filled anew for every action.
extern ActionRecord Take_item_action;
extern ActionRecord Put_item_action;

// Takes quantity units (one from a body slot) out of slot 1-33, into the
// destination packet when one is given. The result of Perform_action: 1 when
// taken, 0 for an empty slot or a refusal (texts 63 cursed, 65 fixed during
// combat, body slots only).
uint32_t Take_item_from_slot(uint32_t character, uint16_t slot, uint16_t quantity, uint32_t destination);
// Puts units of the source packet into slot 0-33 (0: anywhere in the
// backpack); what does not fit stays in the source. The result of
// Perform_action: 1 when put, 0 for an empty source, a refusal (body slots:
// 67 fixed during combat, 194 broken, 195 class, 196 sex, 197 hands) or a
// put into slot 1-33 that moves nothing (an occupied body slot, a backpack
// packet of another item or a full one).
uint32_t Put_item_into_slot(uint32_t character, uint16_t slot, uint16_t quantity, uint32_t source);

// The default callbacks (game address of the action record).
uint16_t Take_item_default(uint32_t record);
uint16_t Put_item_default(uint32_t record);

// The body slot 1-9 of the inventory member where the item (game address of
// its ItemData, body place 1-10) can be equipped now, or 0xFFFF.
uint16_t Find_body_slot_for_item(uint32_t item_data);
// The same rules on the body slots of the given character.
uint16_t Find_character_body_slot_for_item(uint32_t character, uint32_t item_data);
// A body slot loses one unit whatever is asked; a backpack slot the quantity,
// at most what it holds. An emptied packet is cleared.
void Remove_items_from_slot(uint32_t character, uint16_t slot, uint16_t quantity);
// One unit of the source into body slot 1-9, which must be empty: an
// occupied slot is never written over. 1 when equipped, else 0.
uint16_t Equip_item_from_packet(uint32_t character, uint32_t source, uint16_t slot);
// Stackable items top up stacks of at most 98 to 99 in slot order, the rest
// fills empty packets with 99 units each at most; other items one unit per
// empty packet. What does not fit stays in the source.
void Add_items_to_backpack(uint32_t character, uint32_t source);
// Up to quantity units of the source into backpack index 1-24 (slot - 9):
// added to the same item or copied into an empty packet, never past 99 units
// in the packet (what does not fit stays in the source). A different item in
// the target is never written over. The result is the number of units moved.
uint16_t Put_items_into_backpack_slot(uint32_t character, uint32_t source, uint16_t index, uint16_t quantity);
