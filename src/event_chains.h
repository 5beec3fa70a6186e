// The event chain interpreter: the context stack and the walk of a chain,
// the handler table, the "Events" errors and the context check routines.
//
// EventContext (50 bytes):
//   OFFSET SIZE MEANING
//   0      2    source (EVENT_SOURCE_*)
//   2      2    flags: bit 0 stop, bit 1 result (cleared once when the chain starts)
//   4      4    data handle: the map data or the event-set sub-file
//   8      4    text handle: the map's or the set's event texts
//   12     2    chain number
//   14     2    first block
//   16     2    current block, 0xFFFF when finished
//   18     2    block count (0xFFFF: bounded by the set's sub-file)
//   20     4    offset of block 0 in the data
//   24     12   copy of the current EventBlock
//   36     4    check routine (routine id of an EventContextCheck), 0 none
//   40     10   overlay: map chains map, trigger mode, value, x, y;
//               event-set chains character type, character index,
//               character set index, event set index (8 bytes)
//
// A map chain reads every block through the map's current handles while a
// map of its number is loaded, and ends when none is (a handler may have
// left the map). An event-set chain holds one load of its set and texts
// from the push to the pop, so a handler that frees them (a member leaving
// the party) cannot pull the blocks away under the walk.
#pragma once

#include <cstddef>
#include <cstdint>

#include "src/event_data.h"

#pragma pack(push, 1)
struct EventContextMap {
    uint16_t map;
    uint16_t trigger_mode;
    uint16_t value;
    uint16_t x, y;
};
struct EventContextSet {
    uint16_t character_type;
    uint16_t character_index;
    uint16_t character_set_index;
    uint16_t event_set_index;
    uint16_t unused;
};
struct EventContext {
    uint16_t source;
    uint16_t flags;
    uint32_t data_handle;
    uint32_t text_handle;
    uint16_t chain;
    uint16_t first_block;
    uint16_t current_block;
    uint16_t block_count;
    uint32_t block_offset;
    EventBlock block;
    uint32_t check;
    union {
        EventContextMap map;
        EventContextSet set;
    };
};
#pragma pack(pop)
static_assert(sizeof(EventContextMap) == 10);
static_assert(sizeof(EventContextSet) == 10);
static_assert(sizeof(EventContext) == 50);
static_assert(offsetof(EventContext, data_handle) == 4);
static_assert(offsetof(EventContext, chain) == 12);
static_assert(offsetof(EventContext, current_block) == 16);
static_assert(offsetof(EventContext, block_offset) == 20);
static_assert(offsetof(EventContext, block) == 24);
static_assert(offsetof(EventContext, check) == 36);
static_assert(offsetof(EventContext, map) == 40);

constexpr uint16_t EVENT_FLAG_STOP = 1u << 0;
constexpr uint16_t EVENT_FLAG_RESULT = 1u << 1;
constexpr int EVENT_CONTEXT_DEPTH = 40;
// Blocks one run may walk before it counts as an endless loop (a chain that
// cycles through earlier blocks without ever branching out).
constexpr uint32_t EVENT_BLOCK_BUDGET = 100000;

// "Events" error codes.
constexpr uint16_t EVENT_ERR_ILLEGAL_BLOCK = 1;
constexpr uint16_t EVENT_ERR_ENDLESS_LOOP = 2;
constexpr uint16_t EVENT_ERR_ILLEGAL_TYPE = 3;

extern EventContext Event_context_stack[EVENT_CONTEXT_DEPTH];
extern uint16_t Event_context_depth;

// Check routine: (game address of the context) -> non-zero while valid.
using EventContextCheck = uint16_t(uint32_t context);
// Handler of an event type: works on the top context.
using EventHandler = void();

// Handlers of types 1-29 (row 0 unused). Types 14 and 28 never get one.
constexpr int EVENT_HANDLER_ROWS = 30;
extern EventHandler* const Event_handlers[EVENT_HANDLER_ROWS];

// The top context, null when the stack is empty.
EventContext* Top_event_context();
// One context more, cleared to zeros; null (and nothing changed) with 40 in use.
EventContext* Push_event_context();
// Walks the top context's chain from its current block to its end and pops it.
void Run_event_chain();
// Pushes an "Events" error with the code (no line, no source name).
void Report_event_error(uint16_t code);
// When the top context is a map chain: sets its switch-off bit.
void Switch_off_current_chain();

uint16_t Check_map_context(uint32_t context);
uint16_t Check_partner_context(uint32_t context);
uint16_t Check_character_context(uint32_t context);

// Tests only: replaces the handler of a type (null: the table's own).
void Set_event_handler_override(uint16_t type, EventHandler* handler);
