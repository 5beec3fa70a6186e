// Helpers for tests that meet the dialogue log: its blocks counted and freed
// (the game itself only ever replaces a log).
#pragma once

#include "platform/gamemem.h"
#include "src/dialogue/dialogue_log.h"
#include "zk/mem.h"

namespace dialogue_test {

inline bool is_log_block(const MemoryHandle& h) {
    return h.block && (h.flags & MEM_HANDLE_ALLOCATED) && h.file_type == Game_ToGame(&Dialogue_log_file_type);
}

inline int log_blocks_allocated() {
    int n = 0;
    for (const MemoryHandle& h : MEM_Handles) n += is_log_block(h);
    return n;
}

// Kills every block of every log and forgets the current one.
inline void free_dialogue_logs() {
    for (const MemoryHandle& h : MEM_Handles)
        if (is_log_block(h)) MEM_KillMemory(Game_ToGame(&h));
    Dialogue_log = 0;
    Dialogue_log_entries = 0;
}

}  // namespace dialogue_test
