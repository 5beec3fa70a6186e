// Event data: the 12-byte event block, the event-set sub-file, the map's
// event section (position lists, blocks, chain table), chain activity, the
// trigger modes, the event types and the name table the inspector prints.
//
// EventBlock (12 bytes, little-endian):
//   OFFSET SIZE MEANING
//   0      1    type (EventType 1-29; 0 and above 29 are illegal)
//   1      5    bytes 1-5: parameters (byte 5: text number for text events)
//   6      2    word 6: parameter
//   8      2    word 8: block taken when a branching event fails
//   10     2    next block, 0xFFFF ends the chain
//
// The map's position lists hold MapEventEntry records (src/map/map_data.h):
// a position list is u16 n and n entries; list y follows the y lists before
// it. Entries of list 0 and entries with x 0 lie on no square.
//
// EventSet sub-file: u16 N chains, u16 (never read), N u16 first blocks,
// then 12-byte blocks from 4 + 2N to the end of the sub-file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "src/map/map_data.h"

#pragma pack(push, 1)
struct EventBlock {
    uint8_t type;
    uint8_t byte1, byte2, byte3, byte4, byte5;
    uint16_t word6;
    uint16_t word8;
    uint16_t next;
};
#pragma pack(pop)
static_assert(sizeof(EventBlock) == 12);
static_assert(offsetof(EventBlock, word6) == 6);
static_assert(offsetof(EventBlock, word8) == 8);
static_assert(offsetof(EventBlock, next) == 10);

constexpr uint16_t EVENT_NONE = 0xFFFF;
constexpr uint16_t EVENT_TYPE_MAX = 29;

// EventSource: where a chain's blocks come from.
constexpr uint16_t EVENT_SOURCE_MAP = 0;
constexpr uint16_t EVENT_SOURCE_SET = 1;
constexpr uint16_t EVENT_SOURCE_INLINE = 2;

// TriggerMode: bit numbers of the trigger-mode masks.
constexpr uint16_t TRIGGER_NORMAL = 0;
constexpr uint16_t TRIGGER_EXAMINE = 1;
constexpr uint16_t TRIGGER_TOUCH = 2;
constexpr uint16_t TRIGGER_SPEAK = 3;
constexpr uint16_t TRIGGER_USE_ITEM = 4;
constexpr uint16_t TRIGGER_MAP_INIT = 5;
constexpr uint16_t TRIGGER_EVERY_STEP = 6;
constexpr uint16_t TRIGGER_EVERY_HOUR = 7;
constexpr uint16_t TRIGGER_EVERY_DAY = 8;
constexpr uint16_t TRIGGER_DEFAULT = 9;
constexpr uint16_t TRIGGER_ACTION = 10;
constexpr uint16_t TRIGGER_NPC = 11;
constexpr uint16_t TRIGGER_TAKE = 12;
constexpr uint16_t TRIGGER_SCRIPT = 13;

// EventType values the interpreter itself knows.
constexpr uint8_t EVENT_ACTION = 14;         // no handler: stepped over
constexpr uint8_t EVENT_OFFSET = 25;         // read by the trigger-mode queries
constexpr uint8_t EVENT_ASK_SURRENDER = 28;  // no handler: stepped over

// Names: entries 0-13 the trigger modes, 14-42 the event types 1-29.
constexpr int EVENT_NAME_COUNT = 43;
constexpr int EVENT_NAME_SIZE = 20;
extern const char EventNames[EVENT_NAME_COUNT][EVENT_NAME_SIZE];
static_assert(sizeof(EventNames) == 43 * 20);
// Name of trigger mode m / event type t; "?" outside the table.
const char* Trigger_mode_name(uint16_t mode);
const char* Event_type_name(uint16_t type);

// Offset of block 0 in an event-set sub-file of `size` bytes; 0 when the
// sub-file is too short to hold its chain table.
uint32_t Event_set_block_offset(uint32_t set_handle);

// Chain activity of the current map. The limit is 64 chains on 3D maps and
// 250 on 2D maps; bit array 4 holds bit (map - 1) * 250 + chain either way.
uint16_t Chain_limit();
// Non-zero when switched off: 1 at or above the limit (and for none).
uint32_t Is_chain_switched_off(uint16_t map, uint16_t chain);
// Chain table entry of the current map, 0xFFFF at or above the limit.
uint16_t Get_chain_first_block(uint16_t chain);
// Lowest chain of the current map beginning with `block`, 0xFFFF none.
uint16_t Find_chain_of_block(uint16_t block);
// 1 when the block begins a chain of the current map that is switched on.
uint16_t Block_chain_is_active(uint16_t block);
// Copies block n of the current map into *out; 0 when there is no such block.
uint16_t Read_map_event_block(uint16_t n, EventBlock* out);
