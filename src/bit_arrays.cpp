// The flag arrays; see bit_arrays.h.
#include "bit_arrays.h"

#include <cstddef>
#include <cstring>

#include "platform/gamemem.h"
#include "src/dialogue_state.h"
#include "src/game_errors.h"
#include "src/game_state.h"
#include "src/map/map.h"
#include "src/map/game_clock.h"
#include "src/map/npc_slots.h"

namespace {

// Clears, reads and changes flag bits in arrays that lie either in the game state or in the
// dialogue's word-flag block. The type number picks a BitArray row, which gives the size and
// place; the shared helpers check type, address and range before a byte is touched. Each operation
// hands them its own line numbers, so a shared check still reports its caller's error line.
const char kSource[] = "src\\prtlogic";

// The error lines of one operation.
struct BitArrayLines {
    uint16_t type;
    uint16_t missing;
    uint16_t range;
};

// The type's array as a host pointer, or null after the type or allocation
// error.
uint8_t* array_of(uint16_t type, const BitArrayLines& lines) {
    if (type >= BIT_ARRAY_TYPES) {
        Push_game_error(17, lines.type, kSource);
        return nullptr;
    }
    // Looked up afresh on every access, since types 5, 6 and 8 have an address only while
    // Dialogue_word_flag_block is set.
    const uint32_t address = Bit_array_address(type);
    if (address == 0) {
        Push_game_error(22, lines.missing, kSource);
        return nullptr;
    }
    // Rounds up to whole bytes: the 999 bits of type 1 take 1006 / 8 = 125 bytes.
    return static_cast<uint8_t*>(Game_ToHostChecked(address, (BitArray[type].bits + 7) / 8));
}

// The array of a checked single-bit access, or null after its error.
uint8_t* array_for_bit(uint16_t type, uint32_t bit, const BitArrayLines& lines) {
    uint8_t* bits = array_of(type, lines);
    // Bits count from 0, so for type 0 bit 1023 passes and bit 1024 gives error 18.
    if (bits && bit >= BitArray[type].bits) {
        Push_game_error(18, lines.range, kSource);
        return nullptr;
    }
    return bits;
}

}  // namespace

const BitArrayRow BitArray[BIT_ARRAY_TYPES] = {
    /* 0 */ {1024, offsetof(GameStateBlock, quest_flags), false},
    /* 1 */ {999, offsetof(GameStateBlock, chest_flags), false},
    /* 2 */ {999, offsetof(GameStateBlock, door_flags), false},
    /* 3 */ {49152, offsetof(GameStateBlock, npc_off_flags), false},
    /* 4 */ {128000, offsetof(GameStateBlock, chain_off_flags), false},
    /* 5 */ {1500, 0, true},
    /* 6 */ {1500, 188, true},
    /* 7 */ {256, offsetof(GameStateBlock, automap_flags), false},
    /* 8 */ {1500, 376, true},
};
static_assert(sizeof(BitArray) / sizeof(BitArray[0]) == BIT_ARRAY_TYPES);

uint32_t Bit_array_address(uint16_t type) {
    if (type >= BIT_ARRAY_TYPES) return 0;
    const BitArrayRow& row = BitArray[type];
    // The 1500 bits of a dialogue array fill 188 bytes, so the three lie end to end at 0, 188 and
    // 376.
    if (row.in_dialogue) return Dialogue_word_flag_block ? Dialogue_word_flag_block + row.offset : 0;
    return Game_ToGame(&GameState) + row.offset;
}

void Clear_bit_array(uint16_t type) {
    // The range line is 0 because array_of checks no bit number.
    if (uint8_t* bits = array_of(type, {552, 567, 0})) std::memset(bits, 0, (BitArray[type].bits + 7) / 8);
}

uint32_t Read_bit(uint16_t type, uint32_t bit) {
    const uint8_t* bits = array_for_bit(type, bit, {666, 693, 684});
    // The masked bit is not shifted down, so callers must test for nonzero, not for 1: bit 10 is
    // bit 2 of byte 1 and reads as 4.
    return bits ? bits[bit / 8] & (1u << (bit & 7)) : 0;
}

void Modify_bit(uint16_t type, uint32_t bit, uint16_t mode) {
    uint8_t* bits = array_for_bit(type, bit, {796, 859, 853});
    if (!bits) return;
    const uint8_t mask = uint8_t(1u << (bit & 7));
    switch (mode) {
        case 0: bits[bit / 8] &= uint8_t(~mask); break;
        case 1: bits[bit / 8] |= mask; break;
        case 2: bits[bit / 8] ^= mask; break;
        default: Push_game_error(16, 832, kSource); return;
    }
    // Runs even when the bit already had the wanted value; an unknown mode has returned before
    // this.
    if (type == 3) Update_NPC_presence();
}
