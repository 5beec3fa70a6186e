// Memory manager: the tables, start and end, the handle operations, the
// loaded-handle cache, the table entries and the error reports.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/routines.h"
#include "zk/basemem.h"
#include "zk/error.h"
#include "zk/mem.h"
#include "zk/mem_internal.h"

// Keeps the tables of a handle-based memory manager whose blocks can move, so callers hold a
// handle address and ask for the current pointer. A handle entry and its block entry point at each
// other, and the blocks of an area form a doubly linked chain that starts at the area descriptor.
// A block entry of size 0 is unused, and so is a handle entry with no block. MEM_Init must run
// first, since it fetches the areas and makes each one a single free block. Freed data may stay
// behind as a persistent block that a later lookup revives, until a shortage of memory or table
// entries discards it by priority.
MemoryHandle MEM_Handles[MEM_MAX_HANDLES];
MemoryBlock MEM_Blocks[MEM_MAX_BLOCKS];
MemoryWorkspace MEM_Workspaces[MEM_MAX_WORKSPACES];
uint32_t MEM_WorkspaceSlots[MEM_WORKSPACE_SLOTS];
uint16_t MEM_CurrentWorkspace = 0;
uint16_t MEM_Initialised = 0;
MemAreaMemory MEM_AreaMemory[MEM_MAX_AREAS];
uint32_t MEM_ErrorHook = 0;
uint32_t MEM_BeginBusyHook = 0;
uint32_t MEM_EndBusyHook = 0;
// The mover is a routine id, which is known before the game memory is placed;
// MEM_Init sets the record again in case it was changed.
FileType MEM_DefaultFileType = {Game_RoutineId(&MEM_DefaultMover), 0xFF, 0, MEM_FILETYPE_KILL_AT_FREE, 0};
uint32_t MEM_DefaultStrategies[4];
uint16_t MEM_StressMode = 0;

// Address of the block entry emptied last, or 0. It is only a hint: the entry may have been filled
// since, so its size is tested before it is trusted.
uint32_t MEM_FreeEntryHint = 0;
uint16_t MEM_LinksStale = 0;
uint16_t MEM_BusyHookCalled = 0;
uint32_t MEM_NextStrategy = 0;
// Runs parallel to MEM_Handles by index and holds the size the caller asked for, before rounding.
// Whatever clears a handle entry must clear its slot here too.
uint32_t MEM_RequestedSize[MEM_MAX_HANDLES];

const char MEM_FileZkmem[] = "zkmem";
const char MEM_FileZkmemalo[] = "zkmemalo";
const char MEM_FileZkmemchk[] = "zkmemchk";

namespace {

const char kModuleName[] = "Memory manager";

// The error code is the index, so the order of the texts is fixed by the codes. Entry 0 also
// serves codes outside the table.
const char* const kMessages[MEM_ERROR_COUNT] = {
    /*  0 */ "Illegal error code.",
    /*  1 */ "Out of memory entries.",
    /*  2 */ "Out of memory handles.",
    /*  3 */ "Memory handle mismatch.",
    /*  4 */ "Memory request denied.",
    /*  5 */ "Entry lies outside array.",
    /*  6 */ "File type is NULL.",
    /*  7 */ "Free entry in chain.",
    /*  8 */ "Area descriptor in chain.",
    /*  9 */ "Wrong backward link.",
    /* 10 */ "Memory block lies outside area.",
    /* 11 */ "Gap between memory blocks.",
    /* 12 */ "Sum of blocks doesn't match area size.",
    /* 13 */ "Out of memory.",
    /* 14 */ "Tried to claim free handle.",
    /* 15 */ "Illegal handle.",
    /* 16 */ "Tried to free free handle.",
    /* 17 */ "Tried to kill free handle.",
};
static_assert(sizeof(kMessages) / sizeof(kMessages[0]) == MEM_ERROR_COUNT);

// Source lines of the reports (they appear in ERROR.LOG).
constexpr uint16_t kLineTooLittle = 156;
constexpr uint16_t kLineAllocFailed = 179;
constexpr uint16_t kLineNewBlockEntry = 726;
constexpr uint16_t kLineGetPointer = 1014;
constexpr uint16_t kLineGetPointerFree = 1028;
constexpr uint16_t kLineClaim = 1068;
constexpr uint16_t kLineClaimFree = 1100;
constexpr uint16_t kLineRelease = 1137;
constexpr uint16_t kLineNewHandle = 1236;
constexpr uint16_t kLineBlockSize = 1326;
constexpr uint16_t kLineRealloc = 1416;
constexpr uint16_t kLineFree = 1522;
constexpr uint16_t kLineKill = 1599;
constexpr uint16_t kLineClear = 1694;
constexpr uint16_t kLineMover = 1741;

// The data of the entry being pushed; the push copies it.
MemErrorData g_error_data;

// All entries below these indices are known to be in use, so the searches for
// the first unused block entry and the first free handle entry may start
// there and still find the first one.
int g_block_search_from = 0;
int g_handle_search_from = 0;

// Stays 0 until MEM_Init fills it in; MEM_MoveBytes then takes the ordinary lookup by routine id.
uint32_t g_default_mover_id = 0;

bool handle_ok(uint32_t handle, uint16_t line) {
    return MEM_CheckHandle(handle, line, MEM_Addr(MEM_FileZkmem)) != 0;
}

// An id that resolves to no routine is skipped silently, so callers need not test whether a hook
// is set.
void call_hook(uint32_t id) {
    if (MemHook* fn = Game_RoutinePtr<MemHook>(id)) fn();
}

uint32_t blocks_begin() { return MEM_Addr(MEM_Blocks); }
uint32_t handles_begin() { return MEM_Addr(MEM_Handles); }

int block_index(uint32_t block) { return static_cast<int>((block - blocks_begin()) / sizeof(MemoryBlock)); }

// Returns the address of an unused entry without reserving it: until its size is set, another
// search may return the same one. With the mark at 7 it tries 7 to the end, then 0 to 6.
uint32_t scan_unused_entry() {
    for (int i = g_block_search_from; i < MEM_MAX_BLOCKS; i++)
        if (MEM_Blocks[i].size == 0) return MEM_Addr(&MEM_Blocks[i]);
    // Entries may have been emptied behind the search mark by hand (tests do);
    // a last full pass keeps "none" honest.
    for (int i = 0; i < g_block_search_from; i++)
        if (MEM_Blocks[i].size == 0) return MEM_Addr(&MEM_Blocks[i]);
    return 0;
}

// Works like scan_unused_entry, but an entry counts as free while its block is 0. It reserves
// nothing either.
uint32_t scan_free_handle() {
    for (int i = g_handle_search_from; i < MEM_MAX_HANDLES; i++)
        if (MEM_Handles[i].block == 0) return MEM_Addr(&MEM_Handles[i]);
    for (int i = 0; i < g_handle_search_from; i++)
        if (MEM_Handles[i].block == 0) return MEM_Addr(&MEM_Handles[i]);
    return 0;
}

void discard_all_areas(uint16_t level) {
    MemoryWorkspace* ws = MEM_CurrentWorkspaceRecord();
    const int n = std::min<int>(ws->area_count, MEM_MAX_AREAS);
    for (int i = 0; i < n; i++) MEM_DiscardPersistentBlocks(MEM_Addr(&ws->areas[i]), level);
}

// Discarding at level L frees the persistent blocks of priority at most L,
// so a level that no persistent handle's priority equals repeats the level
// before it. The loops that discard level by level until an entry frees
// therefore step only through the priorities that occur: the lowest
// priority of a persistent handle at or above level, or -1 when none.
int next_discard_level(int level) {
    // One above the highest priority looked for, so it doubles as "none found". With persistent
    // priorities 10 and 40, level 0 gives 10, level 11 gives 40 and level 41 gives -1.
    int best = 256;
    for (const MemoryHandle& h : MEM_Handles)
        if (h.block && !(h.flags & MEM_HANDLE_ALLOCATED) && h.priority >= level && h.priority < best) best = h.priority;
    return best < 256 ? best : -1;
}

// Frees the first count areas and clears their records, so a second call finds address 0 and frees
// nothing twice.
void give_back_areas(int count) {
    for (int j = 0; j < count; j++) {
        if (MEM_AreaMemory[j].address) BASEMEM_Free(MEM_AreaMemory[j].address);
        MEM_AreaMemory[j] = MemAreaMemory{};
    }
}

// Unset, empty and exactly "0" mean off. Any other text turns stress mode on, even "00".
bool stress_from_environment() {
    const char* v = std::getenv("MEM_STRESS");
    return v && v[0] && std::strcmp(v, "0") != 0;
}

}  // namespace

// ---- Errors ----------------------------------------------------------------

void MEM_Error(uint16_t code, uint16_t line, uint32_t file_name) {
    g_error_data.code = code;
    g_error_data.line = line;
    g_error_data.file_name = file_name;
    ERROR_PushErrorDOS(MEM_PrintError, MEM_Addr(kModuleName), sizeof g_error_data, MEM_Addr(&g_error_data));
}

void MEM_ErrorAt(uint16_t code, uint16_t line, const char* file_name) {
    MEM_Error(code, line, MEM_Addr(file_name));
}

void MEM_ReportFailure(uint16_t code, uint16_t line, const char* file_name) {
    MEM_ErrorAt(code, line, file_name);
    call_hook(MEM_ErrorHook);
}

// Writes the message into a buffer of space bytes, always ending it with a zero. Line and file are
// added only when both are present.
void MEM_PrintError(uint32_t out, uint32_t data, uint32_t space) {
    if (space == 0) return;
    char* o = static_cast<char*>(Game_ToHostChecked(out, space));
    if (!o) return;
    // Zeroed first, so data that cannot be reached prints as code 0 instead of reading stray
    // values.
    MemErrorData d{};
    if (const void* p = Game_ToHostChecked(data, sizeof d)) std::memcpy(&d, p, sizeof d);
    const char* message = kMessages[d.code < MEM_ERROR_COUNT ? d.code : 0];
    const char* file = d.file_name ? static_cast<const char*>(Game_ToHostChecked(d.file_name, 1)) : nullptr;

    char work[200];
    if (d.line != 0 && file)
        std::snprintf(work, sizeof work, "%s\n(line %u of file %s)", message, static_cast<unsigned>(d.line), file);
    else
        std::snprintf(work, sizeof work, "%s", message);
    // Room for the text and its zero, never more than the work buffer holds. A space of 50 allows
    // 49 characters with the zero at o[49]; a space of 300 is treated as 200.
    const uint32_t limit = std::min<uint32_t>(space, 200);
    const size_t n = std::min<size_t>(std::strlen(work), limit - 1);
    std::memcpy(o, work, n);
    o[n] = 0;
    if (space >= 200) o[199] = 0;
}

// Returns 1 for the address of a handle entry, in use or not. Otherwise it pushes the error under
// the caller's own line number, calls the error hook and returns 0, so callers only have to leave.
int MEM_CheckHandle(uint32_t handle, uint16_t line, uint32_t file_name) {
    if (MEM_HandleRecord(handle)) return 1;
    MEM_Error(MEM_ERR_ILLEGAL_HANDLE, line, file_name);
    call_hook(MEM_ErrorHook);
    return 0;
}

MemoryHandle* MEM_HandleRecord(uint32_t handle) {
    const uint32_t base = handles_begin();
    // Only the start of an entry names a handle: an address inside an entry
    // would read and write the fields of two neighbouring handles.
    if (handle < base || handle >= base + sizeof MEM_Handles) return nullptr;
    if ((handle - base) % sizeof(MemoryHandle) != 0) return nullptr;
    return MEM_Handle(handle);
}

// ---- Workspaces --------------------------------------------------------------

MemoryWorkspace* MEM_CurrentWorkspaceRecord() {
    // A slot number out of range or an empty slot falls back to the first workspace, so the result
    // is never null.
    const uint32_t slot = MEM_CurrentWorkspace < MEM_WORKSPACE_SLOTS ? MEM_WorkspaceSlots[MEM_CurrentWorkspace] : 0;
    return slot ? reinterpret_cast<MemoryWorkspace*>(pointer_offset + slot) : &MEM_Workspaces[0];
}

uint32_t MEM_CurrentWorkspaceAddress() { return MEM_Addr(MEM_CurrentWorkspaceRecord()); }

uint32_t MEM_AreaAddress(int index) {
    MemoryWorkspace* ws = MEM_CurrentWorkspaceRecord();
    if (index < 0 || index >= std::min<int>(ws->area_count, MEM_MAX_AREAS)) return 0;
    return MEM_Addr(&ws->areas[index]);
}

// ---- Start and end -----------------------------------------------------------

int MEM_Init(uint16_t count, uint32_t requests) {
    if (MEM_Initialised) return 1;

    BASEMEM_FillMemByte(MEM_Addr(MEM_Blocks), sizeof MEM_Blocks, 0);
    BASEMEM_FillMemByte(MEM_Addr(MEM_Handles), sizeof MEM_Handles, 0);
    BASEMEM_FillMemByte(MEM_Addr(MEM_Workspaces), sizeof MEM_Workspaces, 0);
    BASEMEM_FillMemByte(MEM_Addr(MEM_AreaMemory), sizeof MEM_AreaMemory, 0);
    std::memset(MEM_RequestedSize, 0, sizeof MEM_RequestedSize);
    MEM_ErrorHook = 0;
    MEM_BeginBusyHook = 0;
    MEM_EndBusyHook = 0;
    MEM_FreeEntryHint = 0;
    MEM_LinksStale = 0;
    MEM_CurrentWorkspace = 0;
    // The marks must go back to 0 together with the tables, because they claim that every entry
    // below them is in use.
    g_block_search_from = 0;
    g_handle_search_from = 0;

    g_default_mover_id = Game_RoutineId(&MEM_DefaultMover);
    MEM_DefaultFileType = FileType{g_default_mover_id, 0xFF, 0, MEM_FILETYPE_KILL_AT_FREE, 0};
    MEM_DefaultStrategies[0] = Game_RoutineId(&MEM_TakeFreeBlock);
    MEM_DefaultStrategies[1] = Game_RoutineId(&MEM_TidyAndRetry);
    MEM_DefaultStrategies[2] = Game_RoutineId(&MEM_DiscardAndRetry);
    // The zero closes the list of strategy ids, whose address the workspace receives below.
    MEM_DefaultStrategies[3] = 0;
    // The environment can only switch stress mode on. A value set before the call is kept.
    if (stress_from_environment()) MEM_StressMode = 1;

    MemoryWorkspace& ws = MEM_Workspaces[0];
    const int n = std::min<int>(count, MEM_MAX_AREAS);
    const uint8_t* list = n ? static_cast<const uint8_t*>(Game_ToHostChecked(requests, n * sizeof(MemoryAreaRequest)))
                            : nullptr;
    if (n && !list) {
        MEM_ErrorAt(MEM_ERR_REQUEST_DENIED, kLineTooLittle, MEM_FileZkmem);
        return 0;
    }
    for (int i = 0; i < n; i++) {
        MemoryAreaRequest r;
        std::memcpy(&r, list + i * sizeof r, sizeof r);
        uint32_t free = BASEMEM_GetFreeMemSize(r.kind_flags);
        // The reserve comes off first and the maximum caps the rest. With 1000000 bytes free, a
        // reserve of 300000 and a maximum of 500000, 700000 remain and 500000 are taken. A reserve
        // larger than the free memory gives 0 instead of wrapping around.
        free = r.reserve < free ? free - r.reserve : 0;
        if (r.maximum < free) free = r.maximum;
        const uint32_t asked = r.minimum;
        const uint32_t minimum = asked > MEM_MIN_AREA_SIZE ? asked : MEM_MIN_AREA_SIZE;
        if (free < minimum) {
            give_back_areas(i);
            MEM_ErrorAt(MEM_ERR_REQUEST_DENIED, kLineTooLittle, MEM_FileZkmem);
            return 0;
        }
        const uint32_t p = BASEMEM_Alloc(free, r.kind_flags);
        if (p == 0) {
            give_back_areas(i);
            MEM_ErrorAt(MEM_ERR_REQUEST_DENIED, kLineAllocFailed, MEM_FileZkmem);
            return 0;
        }
        // Keeps the address exactly as BASEMEM_Alloc returned it. The area below starts at an
        // aligned address that may differ, and that one must not be passed to BASEMEM_Free.
        MEM_AreaMemory[i] = MemAreaMemory{p, free};
        const uint32_t start = BASEMEM_AlignMemptr(p);
        uint32_t end = p + free;
        if (BASEMEM_AlignMemptr(end) != end) end = BASEMEM_AlignMemptr(end - 8);
        MemoryArea& a = ws.areas[i];
        a.start = start;
        a.size = end - start;
        // An area has no predecessor, and this 0 is how MEM_GetAreaOfBlock knows that its walk
        // back has arrived.
        a.previous = 0;
        a.first_block = 0;
        a.workspace = 0;
        a.area_mask = r.area_mask;
    }

    ws.area_count = static_cast<uint16_t>(n);
    MEM_CurrentWorkspace = 0;
    MEM_Initialised = 1;
    MEM_WorkspaceSlots[0] = MEM_Addr(&ws);
    ws.flags = 0;
    ws.pre_hook = 0;
    ws.post_hook = 0;
    ws.out_of_memory_hook = 0;
    ws.strategies = MEM_Addr(MEM_DefaultStrategies);
    for (int i = 0; i < n; i++) MEM_ResetArea(MEM_Addr(&ws.areas[i]));
    for (MemoryHandle& h : MEM_Handles) {
        if (h.block) {
            MEM_Block(h.block)->handle = 0;
            h.block = 0;
        }
    }
    return 1;
}

// Empties the chain of the area, dropping the handles of its blocks, and puts one free block over
// the whole area in their place. If no block entry can be had, the area is left with an empty
// chain.
void MEM_ResetArea(uint32_t area) {
    MemoryArea* a = MEM_Area(area);
    uint32_t b = a->first_block;
    while (b) {
        // Read before the entry is given up, since from then on it may be reused.
        const uint32_t next = MEM_Block(b)->next;
        if (MEM_Block(b)->handle) MEM_DropHandle(b);
        MEM_RemoveBlockEntry(b);
        b = next;
    }
    const uint32_t e = MEM_NewBlockEntry();
    if (!e) return;
    MemoryBlock* eb = MEM_Block(e);
    eb->address = a->start;
    eb->size = a->size;
    eb->handle = 0;
    MEM_InsertBlockAfter(e, area);
}

// Returns the memory of the areas but leaves the handle and block tables as they are; the next
// MEM_Init clears them. Pointers obtained earlier are dead after this.
void MEM_Exit() {
    if (!MEM_Initialised) return;
    const int n = std::min<int>(MEM_Workspaces[0].area_count, MEM_MAX_AREAS);
    give_back_areas(n);
    MEM_Initialised = 0;
}

// ---- Handle operations ---------------------------------------------------------

uint32_t MEM_AllocDefault(uint32_t size) { return MEM_Allocate(size, 0, MEM_Addr(&MEM_DefaultFileType)); }

// Returns the address of the block and counts a claim, which keeps MEM_FreeMemory from acting on
// the handle. File types with the lock flag also get their region locked.
uint32_t MEM_ClaimPointer(uint32_t handle) {
    if (!handle || !handle_ok(handle, kLineClaim)) return 0;
    MemoryHandle* h = MEM_Handle(handle);
    // Stops at 255, because wrapping to 0 would make a claimed handle look unclaimed to
    // MEM_FreeMemory.
    if (h->claims != 255) h->claims++;
    if (!h->block) {
        MEM_ReportFailure(MEM_ERR_CLAIM_FREE, kLineClaimFree, MEM_FileZkmem);
        return 0;
    }
    const MemoryBlock* b = MEM_Block(h->block);
    const FileType* t = MEM_FileTypeRecord(h->file_type);
    if (t && (t->flags & MEM_FILETYPE_LOCK)) BASEMEM_LockRegion(b->address, b->size);
    return b->address;
}

void MEM_ReleasePointer(uint32_t handle) {
    if (!handle || !handle_ok(handle, kLineRelease)) return;
    MemoryHandle* h = MEM_Handle(handle);
    if (h->claims != 0) h->claims--;
    const FileType* t = MEM_FileTypeRecord(h->file_type);
    // The block may have been killed between claim and release, since MEM_KillMemory does not look
    // at claims. There is then no region left to unlock.
    if (t && (t->flags & MEM_FILETYPE_LOCK) && h->block) {
        const MemoryBlock* b = MEM_Block(h->block);
        BASEMEM_UnlockRegion(b->address, b->size);
    }
}

// Gives the address without counting a claim, so it holds only until the block is moved or freed.
// Code that keeps an address across other calls has to fetch it again.
uint32_t MEM_GetPointer(uint32_t handle) {
    if (!handle || !handle_ok(handle, kLineGetPointer)) return 0;
    const MemoryHandle* h = MEM_Handle(handle);
    if (!h->block) {
        MEM_ReportFailure(MEM_ERR_CLAIM_FREE, kLineGetPointerFree, MEM_FileZkmem);
        return 0;
    }
    return MEM_Block(h->block)->address;
}

// Reports the size the caller asked for, not the rounded size of the block. Persistent handles
// give 0.
uint32_t MEM_GetBlockSize(uint32_t handle) {
    if (!handle || !handle_ok(handle, kLineBlockSize)) return 0;
    const MemoryHandle* h = MEM_Handle(handle);
    if (!(h->flags & MEM_HANDLE_ALLOCATED)) return 0;
    return MEM_RequestedSize[MEM_HandleIndex(handle)];
}

// Moves the bytes of handle into the block of the fresh handle temp, gives
// handle that block and kills temp with the old one. The addresses are read
// here, after temp's allocation, since tidying may have moved handle's block.
static void move_to_new_block(uint32_t handle, MemoryHandle* h, uint32_t temp) {
    MemoryBlock* old_block = MEM_Block(h->block);
    MemoryHandle* t = MEM_Handle(temp);
    MemoryBlock* new_block = MEM_Block(t->block);
    const uint32_t old_address = old_block->address;
    const uint32_t old_size = old_block->size;
    // The mover runs before the blocks are exchanged, so during the call the handle still leads to
    // the old address.
    MEM_MoveBytes(handle, h->file_type, old_address, new_block->address, old_size);
    const uint32_t old_entry = h->block;
    // Only the blocks change hands. The handle entry keeps its address, flags, loads and claims,
    // so callers holding the handle notice nothing but a new pointer.
    h->block = t->block;
    t->block = old_entry;
    new_block->handle = handle;
    old_block->handle = temp;
    // Filled after the copy and before the kill, while the old block is still owned, so that code
    // using a stale pointer reads poison instead of the old data.
    if (MEM_StressMode) std::memset(pointer_offset + old_address, MEM_POISON_BYTE, old_size);
    MEM_KillMemory(temp);
}

// Shrinks in place and grows by moving to a new block. There is no return value: a caller learns
// whether growing worked from MEM_GetBlockSize, which still gives the old size when it did not.
void MEM_ReallocMemory(uint32_t handle, uint32_t size) {
    if (!handle || !handle_ok(handle, kLineRealloc)) return;
    MemoryHandle* h = MEM_Handle(handle);
    if (!(h->flags & MEM_HANDLE_ALLOCATED) || !h->block) return;
    const int index = MEM_HandleIndex(handle);
    const uint8_t old_size_byte = h->size_byte;
    const uint32_t old_requested = MEM_RequestedSize[index];
    // Keeps only the low eight bits: a size of 300 is stored as 44. The full value goes into
    // MEM_RequestedSize.
    h->size_byte = static_cast<uint8_t>(size);
    MEM_RequestedSize[index] = size;
    const uint32_t rounded = MEM_RoundSize(size);
    const uint32_t block = h->block;

    if (rounded < MEM_Block(block)->size) {
        MEM_SplitBlock(block, rounded);
        // Read after the split, when the part cut off follows the block in the chain, so that it
        // can be joined with free space next to it.
        if (const uint32_t next = MEM_Block(block)->next) MEM_MergeFreeBlock(next);
        return;
    }
    if (rounded == MEM_Block(block)->size) return;

    // Growing: the block moves into a new one. When that cannot be had the
    // block stays as it was, and so does the size it reports.
    bool grown = false;
    // A fixed workspace does not move blocks to grow them, so the request fails there and the old
    // size is put back.
    if (!(MEM_CurrentWorkspaceRecord()->flags & MEM_WORKSPACE_FIXED)) {
        const uint32_t temp = MEM_Allocate(rounded, 0, h->file_type);
        if (temp) {
            move_to_new_block(handle, h, temp);
            grown = true;
        }
    }
    if (!grown) {
        h->size_byte = old_size_byte;
        MEM_RequestedSize[index] = old_requested;
    }
}

// Undoes one load, and with the last one either kills the block or lets it stay as persistent. A
// claimed handle is left untouched, loads included.
void MEM_FreeMemory(uint32_t handle) {
    if (!handle || !handle_ok(handle, kLineFree)) return;
    MemoryHandle* h = MEM_Handle(handle);
    if (!(h->flags & MEM_HANDLE_ALLOCATED) || h->claims != 0) return;
    // With 3 loads the count drops to 2 and the block stays in use; with 1 it drops to 0 and the
    // release goes on below.
    if (h->loads != 0) {
        h->loads--;
        if (h->loads != 0) return;
    }
    const FileType* t = MEM_FileTypeRecord(h->file_type);
    // Nothing may stay behind when the workspace keeps no persistent blocks, when the handle was
    // marked invalid by an earlier kill, or when its file type asks to be killed at free.
    if ((MEM_CurrentWorkspaceRecord()->flags & MEM_WORKSPACE_NO_PERSISTENCE) || (h->flags & MEM_HANDLE_INVALID) ||
        (t && (t->flags & MEM_FILETYPE_KILL_AT_FREE))) {
        MEM_KillMemory(handle);
        return;
    }
    // Only the flag goes. The handle keeps its block and contents, so MEM_FindLoadedHandle can
    // revive it, and it now counts as discardable.
    h->flags &= static_cast<uint8_t>(~MEM_HANDLE_ALLOCATED);
}

// Frees the block at once if at most one load is outstanding. Persistent handles are ignored, so a
// caller wanting to kill one must set the allocated flag first, as MEM_ReviveHandle does.
void MEM_KillMemory(uint32_t handle) {
    if (!handle || !handle_ok(handle, kLineKill)) return;
    MemoryHandle* h = MEM_Handle(handle);
    if (!(h->flags & MEM_HANDLE_ALLOCATED)) return;
    if (h->loads < 2) {
        const uint32_t block = h->block;
        if (!block) {
            std::memset(h, 0, sizeof *h);
            MEM_RequestedSize[MEM_HandleIndex(handle)] = 0;
            return;
        }
        // The handle goes first, so that the block has no owner by the time it is merged with its
        // neighbours.
        MEM_DropHandle(block);
        MEM_MergeFreeBlock(block);
        return;
    }
    // Other loads still use the data. The mark hides the handle from MEM_SearchLoadedHandle, and
    // the MEM_FreeMemory call that brings the loads to 0 then kills it.
    h->flags |= MEM_HANDLE_INVALID;
}

void MEM_ClearMemory(uint32_t handle) {
    if (!handle || !handle_ok(handle, kLineClear)) return;
    const MemoryHandle* h = MEM_Handle(handle);
    if (!(h->flags & MEM_HANDLE_ALLOCATED) || !h->block) return;
    const MemoryBlock* b = MEM_Block(h->block);
    BASEMEM_FillMemByte(b->address, b->size, 0);
}

void MEM_DefaultMover(uint32_t handle, uint32_t old_address, uint32_t new_address, uint32_t size) {
    if (!handle || !handle_ok(handle, kLineMover)) return;
    BASEMEM_CopyMem(old_address, new_address, size);
}

// Moves the contents through the mover of the file type, which lets a type do more than copy. The
// default mover is called directly, without looking up its id.
void MEM_MoveBytes(uint32_t handle, uint32_t file_type, uint32_t old_address, uint32_t new_address,
                   uint32_t size) {
    const FileType* t = MEM_FileTypeRecord(file_type);
    if (t && t->mover) {
        if (t->mover == g_default_mover_id && g_default_mover_id) {
            MEM_DefaultMover(handle, old_address, new_address, size);
            return;
        }
        if (MemMover* fn = Game_RoutinePtr<MemMover>(t->mover)) {
            fn(handle, old_address, new_address, size);
            return;
        }
    }
    // No mover to call: the bytes are copied as the default mover would.
    BASEMEM_CopyMem(old_address, new_address, size);
}

// ---- Loaded-handle cache -------------------------------------------------------

uint32_t MEM_GetAreaOfBlock(uint32_t block) {
    uint32_t e = block;
    // A sound chain reaches its area within the table's length.
    for (int i = 0; e && i <= MEM_MAX_BLOCKS; i++) {
        const uint32_t p = MEM_LinkPrevious(e);
        if (p == 0) return e;
        e = p;
    }
    return 0;
}

// Finds the first handle with this value and type whose block lies in an area of the current
// workspace. It changes nothing, and the hit may be in use or persistent; callers tell them apart
// by the allocated flag.
uint32_t MEM_SearchLoadedHandle(uint32_t user_value, uint32_t file_type) {
    for (MemoryHandle& h : MEM_Handles) {
        if (!h.block || h.user_value != user_value || h.file_type != file_type) continue;
        if (h.flags & MEM_HANDLE_INVALID) continue;
        const uint32_t area = MEM_GetAreaOfBlock(h.block);
        if (area && MEM_Area(area)->workspace == MEM_CurrentWorkspace) return MEM_Addr(&h);
    }
    return 0;
}

// Each hit counts as one more load and must be matched by its own MEM_FreeMemory. A persistent hit
// is revived with a single load, and if that fails the result is 0 and the data is gone.
uint32_t MEM_FindLoadedHandle(uint32_t user_value, uint32_t file_type) {
    const uint32_t handle = MEM_SearchLoadedHandle(user_value, file_type);
    if (!handle) return 0;
    MemoryHandle* h = MEM_Handle(handle);
    h->priority = MEM_PRIORITY_DEFAULT;
    if (h->flags & MEM_HANDLE_ALLOCATED) {
        if (h->loads != 255) h->loads++;
        return handle;
    }
    return MEM_ReviveHandle(handle) ? handle : 0;
}

// Adds a load only to a handle in use. A persistent one is refused with 0, as it has to go through
// MEM_ReviveHandle.
int MEM_AddLoad(uint32_t handle) {
    MemoryHandle* h = MEM_HandleRecord(handle);
    if (!h || !(h->flags & MEM_HANDLE_ALLOCATED)) return 0;
    if (h->loads != 255) h->loads++;
    return 1;
}

// Gives the caller a handle of its own. Data in use is copied into a fresh block, while a
// persistent handle has no user and is handed out itself without copying.
uint32_t MEM_CopyLoadedHandle(uint32_t user_value, uint32_t file_type) {
    const uint32_t handle = MEM_SearchLoadedHandle(user_value, file_type);
    if (!handle) return 0;
    MemoryHandle* h = MEM_Handle(handle);
    if (h->flags & MEM_HANDLE_ALLOCATED) {
        const uint32_t n = MEM_Allocate(MEM_Block(h->block)->size, user_value, file_type);
        if (!n) return 0;
        // The allocation may have moved the original (tidying): read it again.
        const MemoryBlock* from = MEM_Block(h->block);
        const MemoryBlock* to = MEM_Block(MEM_Handle(n)->block);
        // A copy whose block could not be cut to size is larger than the
        // original; only the original's bytes are copied.
        const uint32_t from_size = from->size;
        const uint32_t to_size = to->size;
        const uint32_t length = from_size < to_size ? from_size : to_size;
        MEM_MoveBytes(handle, file_type, from->address, to->address, length);
        return n;
    }
    h->priority = MEM_PRIORITY_DEFAULT;
    return MEM_ReviveHandle(handle) ? handle : 0;
}

// Turns a persistent handle back into one in use. If its area's mask matches the type mask of the
// file, the block must first move elsewhere; when that is impossible the handle is killed and 0
// returned.
int MEM_ReviveHandle(uint32_t handle) {
    MemoryHandle* h = MEM_Handle(handle);
    // Set before the allocation below, because a handle still marked persistent could be discarded
    // to make room for its own new block. MEM_KillMemory also needs the flag to act.
    h->flags |= MEM_HANDLE_ALLOCATED;
    h->loads = 1;
    const uint32_t area = MEM_GetAreaOfBlock(h->block);
    if (!area || !(MEM_Area(area)->area_mask & MEM_TypeMask(h->file_type))) return 1;
    if (MEM_CurrentWorkspaceRecord()->flags & MEM_WORKSPACE_FIXED) {
        MEM_KillMemory(handle);
        return 0;
    }
    const uint32_t n = MEM_Allocate(MEM_Block(h->block)->size, h->user_value, h->file_type);
    if (!n) {
        MEM_KillMemory(handle);
        return 0;
    }
    move_to_new_block(handle, h, n);
    return 1;
}

// ---- Table entries -------------------------------------------------------------

bool MEM_HasUnusedEntry() {
    if (MEM_FreeEntryHint && MEM_Block(MEM_FreeEntryHint)->size == 0) return true;
    return scan_unused_entry() != 0;
}

// Discards persistent blocks from the lowest priority upwards and stops as soon as an entry is
// free, so no more cached data is lost than needed. It reports its own failure, so callers just
// return.
bool MEM_MakeUnusedEntry() {
    if (MEM_HasUnusedEntry()) return true;
    for (int level = next_discard_level(0); level >= 0; level = next_discard_level(level + 1)) {
        discard_all_areas(static_cast<uint16_t>(level));
        if (MEM_HasUnusedEntry()) return true;
    }
    MEM_ReportFailure(MEM_ERR_OUT_OF_ENTRIES, kLineNewBlockEntry, MEM_FileZkmem);
    return false;
}

// Hands out an entry with cleared links but with size still 0. The caller must set the size before
// asking for another entry, or the same one may be handed out twice.
uint32_t MEM_NewBlockEntry() {
    uint32_t e = 0;
    if (MEM_FreeEntryHint) {
        e = MEM_FreeEntryHint;
        MEM_FreeEntryHint = 0;
        if (MEM_Block(e)->size != 0) e = 0;
    }
    if (!e) {
        if (!MEM_MakeUnusedEntry()) return 0;
        e = scan_unused_entry();
        if (!e) return 0;
        const int i = block_index(e);
        // The scan returned the first unused entry, so all up to and including it count as in use
        // from here on. An entry found below the mark leaves the mark alone.
        if (i >= g_block_search_from) g_block_search_from = i + 1;
    }
    MemoryBlock* b = MEM_Block(e);
    b->previous = 0;
    b->next = 0;
    b->handle = 0;
    return e;
}

// The predecessor may be a block or the area descriptor itself, which puts the entry at the head
// of the chain. From area, B it makes area, entry, B.
void MEM_InsertBlockAfter(uint32_t entry, uint32_t after) {
    MemoryBlock* e = MEM_Block(entry);
    const uint32_t next = MEM_LinkNext(after);
    e->next = next;
    if (next) MEM_Block(next)->previous = entry;
    e->previous = after;
    MEM_SetLinkNext(after, entry);
}

void MEM_RemoveBlockEntry(uint32_t block) {
    MemoryBlock* b = MEM_Block(block);
    if (b->next) MEM_Block(b->next)->previous = b->previous;
    if (b->previous) MEM_SetLinkNext(b->previous, b->next);
    // Size 0 is what makes the entry unused. The hint and the lowered mark then let the next
    // search find it.
    b->size = 0;
    MEM_FreeEntryHint = block;
    g_block_search_from = std::min(g_block_search_from, block_index(block));
}

bool MEM_HasFreeHandle() { return scan_free_handle() != 0; }

// Does for handles what MEM_MakeUnusedEntry does for block entries, but stays silent on failure
// and leaves the report to MEM_NewHandle.
bool MEM_MakeFreeHandle() {
    if (MEM_HasFreeHandle()) return true;
    for (int level = next_discard_level(0); level >= 0; level = next_discard_level(level + 1)) {
        discard_all_areas(static_cast<uint16_t>(level));
        if (MEM_HasFreeHandle()) return true;
    }
    return false;
}

// Returns the handle the block already has, or ties a cleared entry to it in both directions. The
// flags are left at 0, so the caller still has to mark the handle as allocated.
uint32_t MEM_NewHandle(uint32_t block) {
    MemoryBlock* b = MEM_Block(block);
    if (b->handle) return b->handle;
    if (!MEM_MakeFreeHandle()) {
        MEM_ErrorAt(MEM_ERR_OUT_OF_HANDLES, kLineNewHandle, MEM_FileZkmem);
        return 0;
    }
    const uint32_t handle = scan_free_handle();
    MemoryHandle* h = MEM_Handle(handle);
    std::memset(h, 0, sizeof *h);
    const int i = MEM_HandleIndex(handle);
    MEM_RequestedSize[i] = 0;
    if (i >= g_handle_search_from) g_handle_search_from = i + 1;
    h->block = block;
    b->handle = handle;
    return handle;
}

// Breaks the tie on both sides and clears the handle entry, while the block keeps its place and
// size in the chain as free space. Its memory is not touched.
void MEM_DropHandle(uint32_t block) {
    MemoryBlock* b = MEM_Block(block);
    const uint32_t handle = b->handle;
    if (!handle) return;
    b->handle = 0;
    std::memset(MEM_Handle(handle), 0, sizeof(MemoryHandle));
    const int i = MEM_HandleIndex(handle);
    MEM_RequestedSize[i] = 0;
    // Keeps everything below the mark in use: with the mark at 12, dropping handle 5 moves it back
    // to 5.
    g_handle_search_from = std::min(g_handle_search_from, i);
}
