// The flag arrays: nine arrays of bits addressed by a type number 0-8 and a
// bit number. Bit b is bit (b AND 7) of byte b / 8, byte 0 first.
//
// BitArray (one row per type, in type order):
//   TYPE BITS    PLACE
//   0    1024    GameState + 626    quest flags
//   1    999     GameState + 22930  chests unlocked
//   2    999     GameState + 23055  doors unlocked
//   3    49152   GameState + 16754  NPC-off flags, (map - 1) x 96 + slot
//   4    128000  GameState + 754    event-chain-off flags, (map - 1) x 250 + chain
//   5    1500    dialogue word-flag block + 0
//   6    1500    dialogue word-flag block + 188
//   7    256     GameState + 22898  automap locations found
//   8    1500    dialogue word-flag block + 376
// Types 5, 6 and 8 exist only while a conversation has its word-flag block
// (Dialogue_word_flag_block); outside one every access fails with error 22.
//
// Errors are game errors of src\prtlogic; the checks run in the order type
// (17), allocation (22), bit range (18), mode (16), and the failing call
// changes nothing. Lines: Clear_bit_array 552, 567; Read_bit 666, 693, 684;
// Modify_bit 796, 859, 853, 832.
#pragma once

#include <cstdint>

constexpr int BIT_ARRAY_TYPES = 9;

struct BitArrayRow {
    uint32_t bits;
    // Offset inside GameState, or for types 5, 6 and 8 inside the dialogue's
    // word-flag block.
    uint32_t offset;
    bool in_dialogue;
};
extern const BitArrayRow BitArray[BIT_ARRAY_TYPES];

// Game address of the type's array, 0 when it does not exist now.
uint32_t Bit_array_address(uint16_t type);
void Clear_bit_array(uint16_t type);
// The bit's byte AND its mask: 0 when clear, 1-128 when set; 0 after an error.
uint32_t Read_bit(uint16_t type, uint32_t bit);
// Mode 0 clears, 1 sets, 2 toggles. A change of type 3 is followed by
// Update_NPC_presence.
void Modify_bit(uint16_t type, uint32_t bit, uint16_t mode);
