// STAND-IN of the party services; see party_standin.h.
#include "party_standin.h"

#include <cstring>

#include "platform/gamemem.h"
#include "src/game_errors.h"
#include "src/xftypes.h"
#include "zk/mem.h"

PartyMemberHandleSet PartyMemberHandles[6];
uint32_t ActiveMemberHandle = 0;
uint32_t Item_names_handle = 0;
uint32_t Bit_array_addresses[BIT_ARRAY_TYPES];

namespace {

const char kSource[] = "src\\prtlogic";
// Bits of each flag array by type.
const uint32_t kBitArraySizes[BIT_ARRAY_TYPES] = {1024, 999, 999, 49152, 128000, 1500, 1500, 256, 1500};

// Byte `offset` of a character record; 0 when the handle gives no record or
// the record is too short.
uint8_t character_byte(uint32_t character, uint32_t offset) {
    const uint32_t data = MEM_ClaimPointer(character);
    if (!data) return 0;
    const uint8_t value = offset < MEM_GetBlockSize(character) ? *Game_ToHostAs<const uint8_t>(data + offset) : 0;
    MEM_ReleasePointer(character);
    return value;
}

// Copies the name field of `language` into out (16 bytes and a zero).
void copy_name(const uint8_t* record, uint32_t size, uint16_t language, char* out) {
    std::memset(out, 0, CHARACTER_NAME_SIZE + 1);
    const uint32_t at = CHARACTER_NAME_OFFSET + CHARACTER_NAME_SIZE * language;
    if (at + CHARACTER_NAME_SIZE <= size) std::strncpy(out, reinterpret_cast<const char*>(record + at), CHARACTER_NAME_SIZE);
}

// The array of a checked access, or null after its error.
uint8_t* bit_array(uint16_t type, uint32_t bit, uint16_t type_line, uint16_t missing_line, uint16_t range_line) {
    if (type >= BIT_ARRAY_TYPES) {
        Push_game_error(17, type_line, kSource);
        return nullptr;
    }
    if (Bit_array_addresses[type] == 0) {
        Push_game_error(22, missing_line, kSource);
        return nullptr;
    }
    if (bit >= kBitArraySizes[type]) {
        Push_game_error(18, range_line, kSource);
        return nullptr;
    }
    return static_cast<uint8_t*>(Game_ToHostChecked(Bit_array_addresses[type], (kBitArraySizes[type] + 7) / 8));
}

}  // namespace

void Get_character_name(uint32_t character, uint32_t buffer) {
    char* out = static_cast<char*>(Game_ToHostChecked(buffer, CHARACTER_NAME_SIZE + 1));
    if (!out) return;
    const uint32_t data = MEM_ClaimPointer(character);
    if (!data) {
        out[0] = 0;
        return;
    }
    const uint8_t* record = Game_ToHostAs<const uint8_t>(data);
    const uint32_t size = MEM_GetBlockSize(character);
    const uint16_t language = Current_language < 3 ? Current_language : 0;
    copy_name(record, size, language, out);
    if (language != 0 && out[0] == 0) copy_name(record, size, 0, out);
    MEM_ReleasePointer(character);
}

uint8_t Get_character_sex(uint32_t character) { return character_byte(character, 1); }
uint8_t Get_character_race(uint32_t character) { return character_byte(character, 2); }
uint8_t Get_character_class(uint32_t character) { return character_byte(character, 3); }

void Get_item_name(uint32_t packet, uint32_t buffer) {
    char* out = static_cast<char*>(Game_ToHostChecked(buffer, ITEM_NAME_SIZE + 1));
    const ItemPacket* p = static_cast<const ItemPacket*>(Game_ToHostChecked(packet, sizeof(ItemPacket)));
    if (!out) return;
    std::memset(out, 0, ITEM_NAME_SIZE + 1);
    if (!p || p->item == 0) return;
    const uint32_t data = MEM_ClaimPointer(Item_names_handle);
    if (!data) return;
    const uint16_t language = Current_language < 3 ? Current_language : 0;
    const uint64_t at = uint64_t(ITEM_NAME_SIZE) * ((p->item - 1u) * 3u + language);
    if (at + ITEM_NAME_SIZE <= MEM_GetBlockSize(Item_names_handle))
        std::strncpy(out, Game_ToHostAs<const char>(data + uint32_t(at)), ITEM_NAME_SIZE);
    MEM_ReleasePointer(Item_names_handle);
}

uint32_t Read_bit(uint16_t type, uint32_t bit) {
    const uint8_t* bits = bit_array(type, bit, 666, 693, 684);
    return bits ? bits[bit / 8] & (1u << (bit & 7)) : 0;
}

void Modify_bit(uint16_t type, uint32_t bit, uint16_t mode) {
    if (type < BIT_ARRAY_TYPES && Bit_array_addresses[type] != 0 && bit < kBitArraySizes[type] && mode > 2) {
        Push_game_error(16, 832, kSource);
        return;
    }
    uint8_t* bits = bit_array(type, bit, 796, 859, 853);
    if (!bits) return;
    const uint8_t mask = uint8_t(1u << (bit & 7));
    if (mode == 0) bits[bit / 8] &= uint8_t(~mask);
    else if (mode == 1) bits[bit / 8] |= mask;
    else bits[bit / 8] ^= mask;
}
