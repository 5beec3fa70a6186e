// STAND-IN of the party, character and item services that the text system
// reads, until the party logic lands: the members' handles, the name, sex,
// race and class of a character record, item names and the flag arrays.
// The real work replaces the bodies and keeps the names.
//
// CharacterData fields read here (940-byte record):
//   OFFSET SIZE MEANING
//   1      1    sex
//   2      1    race
//   3      1    class
//   274    3x16 name per text language (0 German, 1 English, 2 French),
//               terminated when shorter than 16
//
// ItemPacket (6 bytes):
//   0      1    quantity
//   1      1    charges
//   2      1    recharges
//   3      1    packet flags
//   4      2    item number
//
// Item names (ITEMNAME.DAT): 20-byte fields, item n in language l at
// 20 x ((n - 1) x 3 + l).
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t CHARACTER_DATA_SIZE = 940;
constexpr uint32_t CHARACTER_NAME_OFFSET = 274;
constexpr uint32_t CHARACTER_NAME_SIZE = 16;
constexpr uint32_t ITEM_NAME_SIZE = 20;

#pragma pack(push, 1)
struct ItemPacket {
    uint8_t quantity;
    uint8_t charges;
    uint8_t recharges;
    uint8_t flags;
    uint16_t item;
};

// Per party slot 1 to 6 (index slot - 1): the character-data handle and the
// small portrait's handle.
struct PartyMemberHandleSet {
    uint32_t character_data;
    uint32_t small_portrait;
};
#pragma pack(pop)
static_assert(sizeof(ItemPacket) == 6);
static_assert(offsetof(ItemPacket, flags) == 3);
static_assert(offsetof(ItemPacket, item) == 4);
static_assert(sizeof(PartyMemberHandleSet) == 8);

extern PartyMemberHandleSet PartyMemberHandles[6];
// Character-data handle of the active member, 0 while none is active.
extern uint32_t ActiveMemberHandle;
// Memory handle of the item names file.
extern uint32_t Item_names_handle;

// The name in the current language into buffer (a game address of 17 bytes),
// the language-0 name when that one is empty.
void Get_character_name(uint32_t character, uint32_t buffer);
uint8_t Get_character_sex(uint32_t character);
uint8_t Get_character_race(uint32_t character);
uint8_t Get_character_class(uint32_t character);
// The name of the packet's item number in the current language into buffer
// (a game address of 21 bytes); only the item number is read.
void Get_item_name(uint32_t packet, uint32_t buffer);

// Flag arrays, types 0 to 8. Only the dialogue's word flags (types 5, 6
// and 8, 1500 bits each) exist here; their addresses are 0 outside a
// conversation. Errors (game errors, src\prtlogic): 17 type above 8,
// 22 array not allocated, 18 bit out of range, 16 illegal mode.
constexpr int BIT_ARRAY_TYPES = 9;
extern uint32_t Bit_array_addresses[BIT_ARRAY_TYPES];
uint32_t Read_bit(uint16_t type, uint32_t bit);
void Modify_bit(uint16_t type, uint32_t bit, uint16_t mode);
