// STAND-IN of the party services; see party_standin.h.
#include "party_standin.h"

#include <cstring>

#include "platform/gamemem.h"
#include "src/game_errors.h"
#include "src/xftypes.h"
#include "zk/mem.h"

PartyMemberHandleSet PartyMemberHandles[6];
uint32_t ActiveMemberHandle = 0;
uint32_t Standin_level_up_checks = 0;
uint32_t Bit_array_addresses[BIT_ARRAY_TYPES];

namespace {

const char kSource[] = "src\\prtlogic";
// Bits of each flag array by type.
const uint32_t kBitArraySizes[BIT_ARRAY_TYPES] = {1024, 999, 999, 49152, 128000, 1500, 1500, 256, 1500};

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

uint16_t Party_member_present(uint16_t member) {
    return member >= 1 && member <= 6 && PartyMemberHandles[member - 1].character_data != 0;
}

void Check_party_level_up() {
    Standin_level_up_checks++;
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
