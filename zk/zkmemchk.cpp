// Memory manager: the consistency check of the block chains. It only reads
// and reports; it repairs nothing.
#include <algorithm>

#include "zk/mem.h"
#include "zk/mem_internal.h"

namespace {

// Source lines of the reports (they appear in ERROR.LOG).
constexpr uint16_t kLineBelowTable = 155;
constexpr uint16_t kLineBeyondTable = 163;
constexpr uint16_t kLineFreeEntry = 173;
constexpr uint16_t kLineAreaInChain = 183;
constexpr uint16_t kLineBackLink = 193;
constexpr uint16_t kLineHandleMismatch = 208;
constexpr uint16_t kLineFileTypeNull = 218;
constexpr uint16_t kLineStartOutside = 232;
constexpr uint16_t kLineEndOutside = 240;
constexpr uint16_t kLineGap = 250;
constexpr uint16_t kLineSum = 269;

void report(uint16_t code, uint16_t line) { MEM_ErrorAt(code, line, MEM_FileZkmemchk); }

// Checks one block against the walk's state; false after reporting the first
// violation.
bool check_block(uint32_t area, const MemoryArea& a, uint32_t block, uint32_t previous, uint32_t expected,
                 uint32_t end, uint32_t table_begin, uint32_t table_end) {
    // A link into the middle of an entry is as wrong as one beyond the table,
    // and reading it would run past the table's end.
    if (block >= table_end || (block - table_begin) % sizeof(MemoryBlock) != 0) {
        report(MEM_ERR_OUTSIDE_ARRAY, kLineBeyondTable);
        return false;
    }
    const MemoryBlock* b = MEM_Block(block);
    if (b->size == 0) {
        report(MEM_ERR_FREE_ENTRY_IN_CHAIN, kLineFreeEntry);
        return false;
    }
    if (block == area) {
        report(MEM_ERR_AREA_IN_CHAIN, kLineAreaInChain);
        return false;
    }
    if (b->previous != previous) {
        report(MEM_ERR_WRONG_BACK_LINK, kLineBackLink);
        return false;
    }
    if (b->handle) {
        // A handle outside the table cannot point back at the block either.
        const MemoryHandle* h = MEM_HandleRecord(b->handle);
        if (!h || h->block != block) {
            report(MEM_ERR_HANDLE_MISMATCH, kLineHandleMismatch);
            return false;
        }
        if (h->file_type == 0) {
            report(MEM_ERR_FILE_TYPE_NULL, kLineFileTypeNull);
            return false;
        }
    }
    if (b->address < a.start || b->address >= end) {
        report(MEM_ERR_OUTSIDE_AREA, kLineStartOutside);
        return false;
    }
    const uint32_t block_end = b->address + b->size;
    if (block_end <= a.start || block_end > end) {
        report(MEM_ERR_OUTSIDE_AREA, kLineEndOutside);
        return false;
    }
    if (b->address != expected) {
        report(MEM_ERR_GAP, kLineGap);
        return false;
    }
    return true;
}

int check_area(uint32_t area) {
    const MemoryArea a = *MEM_Area(area);
    const uint32_t table_begin = MEM_Addr(MEM_Blocks);
    const uint32_t table_end = table_begin + sizeof MEM_Blocks;
    int ok = 1;
    uint32_t remaining = a.size;
    const uint32_t end = a.start + a.size;
    uint32_t expected = a.start;
    uint32_t previous = area;
    uint32_t b = a.first_block;
    while (b) {
        if (b < table_begin) {
            report(MEM_ERR_OUTSIDE_ARRAY, kLineBelowTable);
            ok = 0;
            break;
        }
        if (!check_block(area, a, b, previous, expected, end, table_begin, table_end)) {
            ok = 0;
            break;
        }
        const MemoryBlock* bb = MEM_Block(b);
        remaining -= bb->size;
        expected = bb->address + bb->size;
        previous = b;
        b = bb->next;
    }
    if (remaining != 0 || expected != end) {
        report(MEM_ERR_SUM_MISMATCH, kLineSum);
        return 0;
    }
    return ok;
}

int check_workspace(const MemoryWorkspace& ws) {
    const int n = std::min<int>(ws.area_count, MEM_MAX_AREAS);
    for (int i = 0; i < n; i++)
        if (!check_area(MEM_Addr(&ws.areas[i]))) return 0;
    return 1;
}

}  // namespace

int MEM_CheckMemory() {
    for (const MemoryWorkspace& ws : MEM_Workspaces) {
        if (ws.area_count == 0) continue;
        if (!check_workspace(ws)) return 0;
    }
    return 1;
}
