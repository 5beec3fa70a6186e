// The dialogue log: blocks of 100 entries chained by handle, searched from
// the first record on, and its packed form for saved games.
#include "src/dialogue/dialogue_log.h"

#include <cstring>

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/dialogue_state.h"

namespace {

const char kFileTypeName[] = "Dialogue log list";

constexpr uint32_t kPerBlock = DIALOGUE_LOG_ENTRIES_PER_BLOCK;
constexpr uint32_t kEntryBytes = sizeof(DialogueLogEntry);
// At most 65,535 entries: 656 blocks.
constexpr uint32_t kMaxBlocks = DIALOGUE_LOG_LIMIT / kPerBlock + 1;

DialogueLogBlock* claim(uint32_t handle) {
    const uint32_t a = handle ? MEM_ClaimPointer(handle) : 0;
    return a ? Game_ToHostAs<DialogueLogBlock>(a) : nullptr;
}

// A new empty block at chain position `position`; 0 when none can be had.
uint32_t new_block(uint32_t position) {
    if (!Dialogue_log_file_type.name) Dialogue_log_file_type.name = Game_ToGame(kFileTypeName);
    if (!Dialogue_log_file_type.mover) Dialogue_log_file_type.mover = Game_RoutineId(&MEM_DefaultMover);
    const uint32_t h = MEM_Allocate(sizeof(DialogueLogBlock), position, Game_ToGame(&Dialogue_log_file_type));
    if (!h) return 0;
    if (DialogueLogBlock* b = claim(h)) {
        b->next = 0;
        MEM_ReleasePointer(h);
    }
    return h;
}

bool is_log_block(uint32_t handle) {
    const MemoryHandle* r = MEM_HandleRecord(handle);
    return r && r->block && (r->flags & MEM_HANDLE_ALLOCATED) &&
           r->file_type == Game_ToGame(&Dialogue_log_file_type);
}

void free_chain(uint32_t first) {
    uint32_t h = first;
    // Only log blocks are killed: a handle that is none ends the walk.
    for (uint32_t n = 0; h && n < kMaxBlocks && is_log_block(h); n++) {
        DialogueLogBlock* b = claim(h);
        const uint32_t next = b ? b->next : 0;
        if (b) MEM_ReleasePointer(h);
        MEM_KillMemory(h);
        h = next;
    }
}

// The outcome of a walk along the log.
struct Walk {
    bool found;
    uint32_t last;  // the block the walk ended in; 0 when the chain is broken
};

// Looks for the record from the first entry on, one block claimed at a time.
Walk walk(uint16_t type, uint16_t number, uint16_t kind, uint16_t value) {
    uint32_t current = Dialogue_log;
    DialogueLogBlock* b = claim(current);
    if (!b) return {false, 0};
    for (uint32_t i = 0; i < Dialogue_log_entries; i++) {
        const uint32_t j = i % kPerBlock;
        const DialogueLogEntry& e = b->entries[j];
        if (e.type == type && e.number == number && e.kind == kind && e.value == value) {
            MEM_ReleasePointer(current);
            return {true, current};
        }
        if (j == kPerBlock - 1) {
            const uint32_t next = b->next;
            MEM_ReleasePointer(current);
            current = next;
            b = claim(current);
            if (!b) return {false, 0};
        }
    }
    MEM_ReleasePointer(current);
    return {false, current};
}

}  // namespace

// The name's game address and the mover's id are set at the first
// allocation: game memory is not there yet while statics are initialised.
FileType Dialogue_log_file_type = {0, 0xFF, 0, MEM_FILETYPE_KILL_AT_FREE, 0};

uint32_t Dialogue_log = 0;
uint16_t Dialogue_log_entries = 0;

void Install_dialogue_log(uint32_t packed_log) {
    const void* head = Game_ToHostChecked(packed_log, 2);
    if (!head) return;
    const uint16_t n = Game_ReadU16(head);
    if (!Game_ToHostChecked(packed_log, 2 + uint64_t(n) * kEntryBytes)) return;
    uint32_t from = packed_log + 2;

    // The new log is built whole before it replaces the old one.
    const uint32_t first = new_block(0);
    if (!first) return;
    uint32_t current = first;
    for (uint32_t b = 0; b < n / kPerBlock; b++) {
        const uint32_t next = new_block(b + 1);
        if (!next) {
            free_chain(first);
            return;
        }
        DialogueLogBlock* block = claim(current);
        std::memcpy(block->entries, Game_ToHost(from), kPerBlock * kEntryBytes);
        block->next = next;
        MEM_ReleasePointer(current);
        from += kPerBlock * kEntryBytes;
        current = next;
    }
    if (const uint32_t rest = n % kPerBlock) {
        DialogueLogBlock* block = claim(current);
        std::memcpy(block->entries, Game_ToHost(from), rest * kEntryBytes);
        MEM_ReleasePointer(current);
    }
    free_chain(Dialogue_log);
    Dialogue_log = first;
    Dialogue_log_entries = n;
}

uint32_t Store_dialogue_log() {
    const uint16_t n = Dialogue_log_entries;
    const uint32_t size = 2 + uint32_t(n) * kEntryBytes;
    const uint32_t handle = MEM_AllocDefault(size);
    if (!handle) return 0;
    auto* out = Game_ToHostAs<uint8_t>(MEM_ClaimPointer(handle));
    std::memset(out, 0, size);
    std::memcpy(out, &n, 2);
    uint32_t at = 2;
    uint32_t current = Dialogue_log;
    for (uint32_t left = n; left;) {
        DialogueLogBlock* b = claim(current);
        if (!b) break;
        const uint32_t k = left < kPerBlock ? left : kPerBlock;
        std::memcpy(out + at, b->entries, k * kEntryBytes);
        const uint32_t next = b->next;
        MEM_ReleasePointer(current);
        at += k * kEntryBytes;
        left -= k;
        current = next;
    }
    MEM_ReleasePointer(handle);
    return handle;
}

void Add_dialogue_log_entry(uint16_t kind, uint16_t value) {
    const uint16_t type = uint8_t(Dialogue.partner_type), number = Dialogue.partner_number;
    const uint8_t kind_byte = uint8_t(kind);
    const Walk w = walk(type, number, kind_byte, value);
    if (w.found || !w.last) return;
    const uint16_t n = Dialogue_log_entries;
    if (n == DIALOGUE_LOG_LIMIT) return;
    // The block that a full hundred needs is had first, so a refusal leaves
    // the log as it was.
    uint32_t chained = 0;
    if ((n + 1u) % kPerBlock == 0) {
        chained = new_block((n + 1u) / kPerBlock);
        if (!chained) return;
    }
    DialogueLogBlock* b = claim(w.last);
    if (!b) {
        if (chained) MEM_KillMemory(chained);
        return;
    }
    b->entries[n % kPerBlock] = DialogueLogEntry{uint8_t(type), number, kind_byte, value};
    if (chained) b->next = chained;
    MEM_ReleasePointer(w.last);
    Dialogue_log_entries = uint16_t(n + 1);
}

uint16_t Is_in_dialogue_log(uint16_t type, uint16_t number, uint16_t kind, uint16_t value) {
    return walk(type, number, kind, value).found ? 1 : 0;
}
