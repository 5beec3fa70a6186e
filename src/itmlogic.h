// The item logic: the item catalogue (ITEMLIST.DAT, ITEMNAME.DAT, ITEMGFX
// and the item event set) and the basic operations on item packets.
//
// ItemData (40 bytes, one per item number n at 40 x (n - 1) of ITEMLIST.DAT;
// all fields unsigned, little-endian):
//   OFFSET SIZE MEANING
//   0      1    not read; carried unchanged
//   1      1    item type (7 ammunition, 22 light source)
//   2      1    body place: 0 none, 1-9 body slot, 10 either hand
//   3      1    break chance in 1000
//   4      1    sex mask (bit s: sex s may equip it)
//   5      1    hands occupied
//   6      1    life-point bonus
//   7      1    spell-point bonus
//   8      1    attribute number 0-8 raised by byte 9
//   9      1    attribute bonus (0 none)
//   10     1    skill number 0-3 raised by byte 11
//   11     1    skill bonus (0 none)
//   12     1    protection
//   13     1    damage
//   14     1    ammunition kind
//   15     1    penalty skill 1
//   16     1    penalty skill 2
//   17     1    penalty amount 1 (0 none; subtracted even when not cursed)
//   18     1    penalty amount 2
//   19     1    light strength
//   20     1    projectile type 0-9
//   21     1    spell class
//   22     1    spell number (0: casts no spell)
//   23     1    initial charges (packet byte 1)
//   24     1    initial recharges (packet byte 2)
//   25     1    maximum recharges
//   26     1    maximum charges
//   27     1    item flags (ITEM_FLAG_*)
//   28     1    initial packet flags (packet byte 3)
//   29     1    picture count
//   30     2    weight in grams per unit
//   32     2    price in coins per unit
//   34     2    first picture in ITEMGFX
//   36     4    class mask (bit c: class c may equip it)
//
// ItemPacket (6 bytes, a stack of units of one item wherever items are held):
//   OFFSET SIZE MEANING
//   0      1    quantity
//   1      1    charges (255 endless)
//   2      1    recharges
//   3      1    packet flags (PACKET_FLAG_*)
//   4      2    item number (1-based; 0 no item)
//
// Item names (ITEMNAME.DAT): 20-byte fields, item n in text language l at
// 20 x ((n - 1) x 3 + l), ended by a 0 only when shorter than 20.
// Item pictures (ITEMGFX): 16 x 16 bytes each, picture p at 256 x p.
//
// An item number of 0 or beyond the item list (its length / 40) stands for no
// item in every lookup: no record, an empty name, no packet built. So nothing
// is ever read outside the item list or the name file, whatever a packet
// holds.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t ITEM_DATA_SIZE = 40;
constexpr uint32_t ITEM_NAME_SIZE = 20;
constexpr uint32_t ITEM_NAME_LANGUAGES = 3;
constexpr uint32_t ITEM_PICTURE_SIZE = 256;

// Item flags (ItemData byte 27).
constexpr uint8_t ITEM_FLAG_KEEP = 0x02;       // cannot be thrown away
constexpr uint8_t ITEM_FLAG_STACKABLE = 0x04;  // up to 99 units in one packet
constexpr uint8_t ITEM_FLAG_COMBAT_FIXED = 0x08;
constexpr uint8_t ITEM_FLAG_USED_UP = 0x10;

// Packet flags (ItemPacket byte 3).
constexpr uint8_t PACKET_FLAG_IDENTIFIED = 0x01;
constexpr uint8_t PACKET_FLAG_BROKEN = 0x02;
constexpr uint8_t PACKET_FLAG_CURSED = 0x04;

constexpr uint8_t ENDLESS_CHARGES = 255;
constexpr uint8_t BODY_PLACE_EITHER_HAND = 10;
// Packet addresses below this hold no packet (callers may pass 0).
constexpr uint32_t LOWEST_PACKET_ADDRESS = 1024;

#pragma pack(push, 1)
struct ItemData {
    uint8_t unused;
    uint8_t type;
    uint8_t body_place;
    uint8_t break_chance;
    uint8_t sex_mask;
    uint8_t hands;
    uint8_t life_points_bonus;
    uint8_t spell_points_bonus;
    uint8_t attribute;
    uint8_t attribute_bonus;
    uint8_t skill;
    uint8_t skill_bonus;
    uint8_t protection;
    uint8_t damage;
    uint8_t ammunition_kind;
    uint8_t penalty_skills[2];
    uint8_t penalty_amounts[2];
    uint8_t light_strength;
    uint8_t projectile_type;
    uint8_t spell_class;
    uint8_t spell_number;
    uint8_t initial_charges;
    uint8_t initial_recharges;
    uint8_t max_recharges;
    uint8_t max_charges;
    uint8_t flags;
    uint8_t initial_packet_flags;
    uint8_t picture_count;
    uint16_t weight;
    uint16_t price;
    uint16_t first_picture;
    uint32_t class_mask;
};

struct ItemPacket {
    uint8_t quantity;
    uint8_t charges;
    uint8_t recharges;
    uint8_t flags;
    uint16_t item;
};
#pragma pack(pop)
static_assert(sizeof(ItemData) == ITEM_DATA_SIZE);
static_assert(offsetof(ItemData, type) == 1);
static_assert(offsetof(ItemData, body_place) == 2);
static_assert(offsetof(ItemData, sex_mask) == 4);
static_assert(offsetof(ItemData, hands) == 5);
static_assert(offsetof(ItemData, life_points_bonus) == 6);
static_assert(offsetof(ItemData, attribute) == 8);
static_assert(offsetof(ItemData, skill) == 10);
static_assert(offsetof(ItemData, protection) == 12);
static_assert(offsetof(ItemData, damage) == 13);
static_assert(offsetof(ItemData, ammunition_kind) == 14);
static_assert(offsetof(ItemData, penalty_skills) == 15);
static_assert(offsetof(ItemData, penalty_amounts) == 17);
static_assert(offsetof(ItemData, light_strength) == 19);
static_assert(offsetof(ItemData, projectile_type) == 20);
static_assert(offsetof(ItemData, spell_class) == 21);
static_assert(offsetof(ItemData, spell_number) == 22);
static_assert(offsetof(ItemData, initial_charges) == 23);
static_assert(offsetof(ItemData, initial_recharges) == 24);
static_assert(offsetof(ItemData, flags) == 27);
static_assert(offsetof(ItemData, initial_packet_flags) == 28);
static_assert(offsetof(ItemData, picture_count) == 29);
static_assert(offsetof(ItemData, weight) == 30);
static_assert(offsetof(ItemData, price) == 32);
static_assert(offsetof(ItemData, first_picture) == 34);
static_assert(offsetof(ItemData, class_mask) == 36);
static_assert(sizeof(ItemPacket) == 6);
static_assert(offsetof(ItemPacket, charges) == 1);
static_assert(offsetof(ItemPacket, recharges) == 2);
static_assert(offsetof(ItemPacket, flags) == 3);
static_assert(offsetof(ItemPacket, item) == 4);

// The five handles of the item files, from Init_items to Exit_items (0 when
// not loaded).
extern uint32_t Item_event_set_handle;    // EVNTSET0.XLD sub-file 2
extern uint32_t Item_event_texts_handle;  // EVNTTXT0.XLD sub-file 2
extern uint32_t Item_list_handle;         // ITEMLIST.DAT
extern uint32_t Item_names_handle;        // ITEMNAME.DAT
extern uint32_t Item_graphics_handle;     // ITEMGFX

// Loads the item event set, its texts, the item list, the names and the
// pictures in that order. 1, or 0 at the first file that fails: game error 4
// (src\itmlogic, lines 79, 87, 95, 103, 111), the files before it stay loaded.
uint16_t Init_items();
// Frees the five handles in the order they were loaded.
void Exit_items();

// 1 when the packet at this game address is empty: an address below 1024,
// item number 0 or quantity 0.
uint16_t Item_packet_is_empty(uint32_t packet);
void Clear_item_packet(uint32_t packet);

// The game address of the packet's ItemData with the item list claimed, or 0
// without a claim (an empty packet, an item number the list does not hold).
// Each non-zero result is given back with one Release_item_data; the pairs
// nest.
uint32_t Get_item_data(uint32_t packet);
void Release_item_data();

// The packet item's name in the current text language into buffer (a game
// address of at least 21 bytes), 0-terminated; empty for no item.
void Get_item_name(uint32_t packet, uint32_t buffer);

// The packet now holds quantity new units of the item: charges, recharges and
// packet flags from the item's record. An item the list does not hold leaves
// the packet cleared.
void Build_item_packet(uint32_t packet, uint16_t item, uint16_t quantity);

// Why the item's spell cannot be cast from the packet: 93 no spell, 94 no
// charges left, 0 it can. The character handle is not used (the signature of
// the item-selection tests).
uint16_t Get_item_use_refusal(uint32_t character, uint32_t packet);
