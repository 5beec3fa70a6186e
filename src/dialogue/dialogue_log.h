// The dialogue log: for the whole game, which dialogue actions a partner has
// answered, so that later Query events can ask whether one happened before.
//
// DialogueLogEntry (6 bytes, packed; the same in memory and in saved games):
//   OFFSET SIZE MEANING
//   0      1    character type of the partner (0 party, 1 NPC, 2 monster)
//   1      2    character number of the partner
//   3      1    kind: the dialogue action type that was answered
//   4      2    value (word, item number, topic text x 256 + sub-block, or 0)
// Entries are unique: (type, number, kind, value) occurs at most once.
//
// DialogueLogBlock (604 bytes, "Dialogue log list" file type, user value its
// position in the chain):
//   0      4    handle of the next block, 0 in the last
//   4      600  100 entries
// Entry k lies at entry k % 100 of block k / 100. A log of n entries always
// has n / 100 + 1 blocks: the last holds n % 100 and may be empty.
//
// PackedDialogueLog (the saved form): u16 count n, then the n entries in log
// order (2 + 6n bytes).
#pragma once

#include <cstddef>
#include <cstdint>

#include "zk/mem.h"

#pragma pack(push, 1)
struct DialogueLogEntry {
    uint8_t type;
    uint16_t number;
    uint8_t kind;
    uint16_t value;
};
struct DialogueLogBlock {
    uint32_t next;
    DialogueLogEntry entries[100];
};
#pragma pack(pop)
static_assert(sizeof(DialogueLogEntry) == 6);
static_assert(offsetof(DialogueLogEntry, number) == 1);
static_assert(offsetof(DialogueLogEntry, kind) == 3);
static_assert(offsetof(DialogueLogEntry, value) == 4);
static_assert(sizeof(DialogueLogBlock) == 604);
static_assert(offsetof(DialogueLogBlock, entries) == 4);

constexpr uint16_t DIALOGUE_LOG_ENTRIES_PER_BLOCK = 100;
// The count is a u16: a full log records nothing more.
constexpr uint16_t DIALOGUE_LOG_LIMIT = 0xFFFF;

// The log's memory file type.
extern FileType Dialogue_log_file_type;

// The current log: its first block (0 before the first install) and its
// number of entries.
extern uint32_t Dialogue_log;
extern uint16_t Dialogue_log_entries;

// Makes the packed log at `packed_log` (game address) the current log and
// frees the blocks of the one it replaces. Callers hold the count to the
// data they have first (a new game's empty log, the saved-game reader's
// checked block). When a block cannot be had the current log stays.
void Install_dialogue_log(uint32_t packed_log);

// A new block (MEM_AllocDefault) holding the current log packed; 0 when
// none can be had.
uint32_t Store_dialogue_log();

// Records (partner type, partner number, kind, value) for the current
// conversation partner unless it is in the log already. The low bytes of
// type and kind are stored. Nothing is recorded at the limit, nor when the
// block that a full hundred needs cannot be had.
void Add_dialogue_log_entry(uint16_t kind, uint16_t value);

// 1 when the record is in the log, else 0 (a type or kind above 255 never
// matches: the log stores bytes).
uint16_t Is_in_dialogue_log(uint16_t type, uint16_t number, uint16_t kind, uint16_t value);
