// Memory manager: allocation by strategy lists, splitting and merging,
// tidying, discarding persistent blocks, the statistics and the stress mode.
#include <algorithm>
#include <cstring>

#include "platform/routines.h"
#include "zk/basemem.h"
#include "zk/mem.h"
#include "zk/mem_internal.h"

namespace {

// Serves a memory request by running the current workspace's list of strategies until one yields a
// handle. An area is a chain of blocks in which a handle field of zero marks a free block; an
// occupied block and its handle point at each other, so a move has to update both sides. The
// built-in strategies that tidy or discard change the chain first and then retry through
// MEM_TakeFreeBlock. They announce their work through a begin hook that runs at most once per
// request, and MEM_Allocate closes it on both of its exits.
constexpr uint16_t kLineOutOfMemory = 288;

// With this flag set, the three strategies that tidy or discard return 0 at once, so of the four
// built in only MEM_TakeFreeBlock can succeed. MEM_TidyArea and MEM_StressShuffle then leave every
// block where it is.
bool workspace_fixed() { return (MEM_CurrentWorkspaceRecord()->flags & MEM_WORKSPACE_FIXED) != 0; }

// Caps the count so that the loops below stop at index MEM_MAX_AREAS - 1, whatever the record
// holds.
int area_count(const MemoryWorkspace* ws) { return std::min<int>(ws->area_count, MEM_MAX_AREAS); }

// The strategies of the manager itself are called directly; anything else
// goes through the routine table.
MemStrategy* resolve_strategy(uint32_t id) {
    static uint32_t ids[4];
    static MemStrategy* const fns[4] = {MEM_TakeFreeBlock, MEM_TidyAndRetry, MEM_DiscardAndRetry,
                                        MEM_ClearAllAndRetry};
    // The ids are looked up on the first call; ids[0] doubles as the mark for that, since it
    // starts at zero.
    if (ids[0] == 0)
        for (int i = 0; i < 4; i++) ids[i] = Game_RoutineId(fns[i]);
    for (int i = 0; i < 4; i++)
        if (ids[i] == id) return fns[i];
    return Game_RoutinePtr<MemStrategy>(id);
}

// The largest free block over the eligible areas of the current workspace;
// a later block replaces the best only when strictly larger.
uint32_t largest_eligible_free_block(uint8_t mask) {
    MemoryWorkspace* ws = MEM_CurrentWorkspaceRecord();
    uint32_t best = 0;
    uint32_t best_size = 0;
    for (int i = 0; i < area_count(ws); i++) {
        // One bit shared with the mask is enough to make an area eligible.
        if (!(ws->areas[i].area_mask & mask)) continue;
        const uint32_t b = MEM_GetLargestFreeBlock(MEM_Addr(&ws->areas[i]));
        if (b && (!best || MEM_Block(b)->size > best_size)) {
            best = b;
            best_size = MEM_Block(b)->size;
        }
    }
    return best;
}

void poison(uint32_t address, uint32_t size) {
    if (size) std::memset(pointer_offset + address, MEM_POISON_BYTE, size);
}

// The largest free block of a stretch of a chain (the first of equal ones).
struct LowerFree {
    uint32_t block = 0;
    uint32_t size = 0;
    void see(uint32_t b) {
        const MemoryBlock* bb = MEM_Block(b);
        if (bb->handle) return;
        // Seeing the remembered block again refreshes its size, which matters after a merge: a
        // block noted with 64 bytes that has swallowed a neighbour of 32 is then recorded with 96.
        if (b == block || bb->size > size) {
            block = b;
            size = bb->size;
        }
    }
};

// The largest free block of the area's chain before block (not including it).
LowerFree largest_free_before(uint32_t area, uint32_t block) {
    LowerFree f;
    for (uint32_t x = MEM_Area(area)->first_block; x && x != block; x = MEM_Block(x)->next) f.see(x);
    return f;
}

// MEM_MoveBlockDown with the largest free block below already known.
uint32_t move_block_down(uint32_t area, uint32_t block, uint32_t target);

}  // namespace

uint32_t MEM_RoundSize(uint32_t size) {
    // Zero becomes 8 because a block of size 0 counts as an unused entry to the chain check. Sizes
    // above 0xFFFFFFF8 are clamped instead of aligned, as rounding them up to a multiple of eight
    // would wrap past 32 bits.
    if (size == 0) return 8;
    if (size > 0xFFFFFFF8u) return 0xFFFFFFF8u;
    return BASEMEM_AlignMemptr(size);
}

// ---- Allocation ------------------------------------------------------------------

uint32_t MEM_Allocate(uint32_t size, uint32_t user_value, uint32_t file_type) {
    const uint8_t mask = MEM_TypeMask(file_type);
    const uint8_t size_byte = static_cast<uint8_t>(size);
    MemoryWorkspace* ws = MEM_CurrentWorkspaceRecord();
    const uint32_t ws_address = MEM_Addr(ws);
    // Cleared for each request, so that the first strategy to call MEM_BeginBusy triggers the hook
    // again.
    MEM_BusyHookCalled = 0;

    if (MemWorkspaceHook* pre = Game_RoutinePtr<MemWorkspaceHook>(ws->pre_hook)) pre(ws_address);
    const uint32_t rounded = MEM_RoundSize(size);
    if (MEM_StressMode && MEM_Initialised) MEM_StressShuffle();

    uint32_t handle = 0;
    // Without areas (before MEM_Init or after MEM_Exit) no strategy runs.
    if (MEM_Initialised && ws->strategies) {
        const void* first = Game_ToHostChecked(ws->strategies, 4);
        // The cursor already points past the entry being run and is read again afterwards, so a
        // strategy that changes it redirects the walk. With a list at 0x1000 it holds 0x1004 while
        // the first strategy runs. An id of 0 ends the list, and so does an address that cannot be
        // read.
        MEM_NextStrategy = ws->strategies + 4;
        uint32_t id = first ? Game_ReadU32(first) : 0;
        while (id) {
            if (MemStrategy* fn = resolve_strategy(id)) {
                handle = fn(rounded, mask);
                if (handle && !MEM_HandleRecord(handle)) handle = 0;  // not a handle: nothing was had
                if (handle) break;
            }
            const void* next = Game_ToHostChecked(MEM_NextStrategy, 4);
            if (!next) break;
            id = Game_ReadU32(next);
            MEM_NextStrategy += 4;
        }
    }

    // The out-of-memory hook cannot rescue this request: 0 is returned whatever it does. The post
    // hook and MEM_EndBusy run here just as on success, so the hooks opened earlier are still
    // closed.
    if (!handle) {
        MEM_ErrorAt(MEM_ERR_OUT_OF_MEMORY, kLineOutOfMemory, MEM_FileZkmemalo);
        if (MemOutOfMemoryHook* oom = Game_RoutinePtr<MemOutOfMemoryHook>(ws->out_of_memory_hook))
            oom(rounded, user_value, file_type, ws_address);
        if (MemWorkspaceHook* post = Game_RoutinePtr<MemWorkspaceHook>(ws->post_hook)) post(ws_address);
        MEM_EndBusy();
        return 0;
    }

    MemoryHandle* h = MEM_Handle(handle);
    h->priority = MEM_PRIORITY_DEFAULT;
    h->loads = 1;
    h->size_byte = size_byte;
    h->user_value = user_value;
    h->file_type = file_type;
    // The block holds the rounded size and size_byte only the low eight bits (300 becomes 44), so
    // the exact request is kept in a table parallel to the handles.
    MEM_RequestedSize[MEM_HandleIndex(handle)] = size;
    if (MemWorkspaceHook* post = Game_RoutinePtr<MemWorkspaceHook>(ws->post_hook)) post(ws_address);
    MEM_EndBusy();
    return handle;
}

// ---- Strategies --------------------------------------------------------------------

uint32_t MEM_TakeFreeBlock(uint32_t size, uint8_t mask) {
    // Only the largest free block needs testing: if it is too small, no eligible block fits.
    uint32_t best = largest_eligible_free_block(mask);
    if (!best || MEM_Block(best)->size < size) return 0;

    // Making a handle or a block entry may discard persistent blocks, and a
    // discarded neighbour merges with (and may swallow the entry of) the block
    // chosen here. So both are made first and the block is chosen again after.
    if (!MEM_HasFreeHandle()) {
        if (!MEM_MakeFreeHandle()) {
            MEM_ErrorAt(MEM_ERR_OUT_OF_HANDLES, 1236, MEM_FileZkmem);
            return 0;
        }
        best = largest_eligible_free_block(mask);
        if (!best || MEM_Block(best)->size < size) return 0;
    }
    // An exact fit needs no new entry. If none can be made, the larger block is taken whole, and
    // the handle then owns more than was asked for.
    bool can_split = true;
    if (MEM_Block(best)->size > size && !MEM_HasUnusedEntry()) {
        // Error 1 is reported here once; the block is then taken whole.
        can_split = MEM_MakeUnusedEntry();
        best = largest_eligible_free_block(mask);
        if (!best || MEM_Block(best)->size < size) return 0;
    }
    if (can_split && MEM_Block(best)->size > size) MEM_SplitBlock(best, size);

    const uint32_t handle = MEM_NewHandle(best);
    // This flag is what keeps the block from being discarded; without it the handle counts as
    // persistent and its priority decides.
    if (handle) MEM_Handle(handle)->flags |= MEM_HANDLE_ALLOCATED;
    return handle;
}

// Chooses the area by its total of free bytes, not by its largest block: pieces of 40 and 32 bytes
// cannot serve 64, but joined they make 72. Blocks that cannot move may still keep the pieces
// apart, so the retry can fail.
uint32_t MEM_TidyAndRetry(uint32_t size, uint8_t mask) {
    if (workspace_fixed()) return 0;
    MEM_BeginBusy();
    MemoryWorkspace* ws = MEM_CurrentWorkspaceRecord();
    uint32_t best = 0;
    uint32_t best_free = 0;
    for (int i = 0; i < area_count(ws); i++) {
        if (!(ws->areas[i].area_mask & mask)) continue;
        const uint32_t area = MEM_Addr(&ws->areas[i]);
        const uint32_t free = MEM_GetFreeBytes(area);
        if (!best || free > best_free) {
            best = area;
            best_free = free;
        }
    }
    if (!best || best_free < size) return 0;
    MEM_TidyArea(best);
    return MEM_TakeFreeBlock(size, mask);
}

// Raises the priority level step by step, so blocks of low priority go first and no more is
// discarded than the level reached requires. For a request of 96 with 32 bytes free, 40 at
// priority 1 and 48 at priority 3, the total is 32 at level 0, 72 at level 1 and 120 at level 3,
// where both blocks are dropped.
uint32_t MEM_DiscardAndRetry(uint32_t size, uint8_t mask) {
    if (workspace_fixed()) return 0;
    MEM_BeginBusy();
    MemoryWorkspace* ws = MEM_CurrentWorkspaceRecord();
    uint32_t best = 0;
    uint32_t best_total = 0;
    for (int level = 0; level < 256; level++) {
        for (int i = 0; i < area_count(ws); i++) {
            if (!(ws->areas[i].area_mask & mask)) continue;
            const uint32_t area = MEM_Addr(&ws->areas[i]);
            const uint32_t total =
                MEM_GetFreeBytes(area) + MEM_GetPotentialFreeBytes(area, static_cast<uint16_t>(level));
            if (total > best_total) {
                best = area;
                best_total = total;
            }
        }
        if (!best || best_total < size) continue;
        MEM_DiscardPersistentBlocks(best, static_cast<uint16_t>(level));
        MEM_TidyArea(best);
        // A sufficient total may still lie in pieces around blocks that cannot move. In that case
        // the loop goes on to the next level.
        const uint32_t lfb = MEM_GetLargestFreeBlock(best);
        if (lfb && MEM_Block(lfb)->size >= size) {
            const uint32_t handle = MEM_TakeFreeBlock(size, mask);
            if (handle) return handle;
        }
    }
    return 0;
}

// Clears every area of the workspace, not just those the mask admits, and then searches with the
// mask.
uint32_t MEM_ClearAllAndRetry(uint32_t size, uint8_t mask) {
    if (workspace_fixed()) return 0;
    MEM_BeginBusy();
    MEM_ClearPersistentMemory();
    return MEM_TakeFreeBlock(size, mask);
}

// ---- Discarding and tidying -------------------------------------------------------

void MEM_ClearPersistentMemory() {
    MemoryWorkspace* ws = MEM_CurrentWorkspaceRecord();
    for (int i = 0; i < area_count(ws); i++) {
        const uint32_t area = MEM_Addr(&ws->areas[i]);
        // 255 is also the highest level MEM_DiscardAndRetry reaches. Handles marked
        // MEM_HANDLE_ALLOCATED are kept whatever their priority.
        MEM_DiscardPersistentBlocks(area, 255);
        MEM_TidyArea(area);
    }
}

void MEM_DiscardPersistentBlocks(uint32_t area, uint16_t level) {
    if (!area) return;
    uint32_t b = MEM_Area(area)->first_block;
    while (b) {
        const uint32_t handle = MEM_Block(b)->handle;
        if (handle) {
            const MemoryHandle* h = MEM_Handle(handle);
            if (!(h->flags & MEM_HANDLE_ALLOCATED) && h->priority <= level) {
                MEM_DropHandle(b);
                // The merge may remove this block's entry and return its predecessor, so the walk
                // has to continue from the returned block and not from the old one.
                b = MEM_MergeFreeBlock(b);
            }
        }
        b = MEM_Block(b)->next;
    }
}

void MEM_TidyArea(uint32_t area) {
    if (!area || workspace_fixed()) return;
    // The walk keeps the largest free block behind its position (the first of
    // equal ones), which is what each move looks for; it is only looked up
    // again after a move changed the chain behind the walk. A walk over an
    // area with nothing to move thus costs one pass.
    LowerFree lower;
    // With a free block of 64 followed by movable blocks of 32 and 48, the first move cuts the 64
    // and fills its lower half. The other half merges with the vacated 32 into 64 again, which
    // takes the 48. The chain ends as 32, 48 and one free block of 64.
    uint32_t b = MEM_Area(area)->first_block;
    while (b) {
        const uint32_t handle = MEM_Block(b)->handle;
        if (!handle) {
            b = MEM_MergeFreeBlock(b);
            lower.see(b);
        } else {
            const MemoryHandle* h = MEM_Handle(handle);
            // An allocated block with claims stays at its address; it may only move once its
            // claims are down to zero.
            if (!(h->flags & MEM_HANDLE_ALLOCATED) || h->claims == 0) {
                const uint32_t held = move_block_down(area, b, lower.block);
                if (held != b || MEM_Block(b)->handle != handle) lower = largest_free_before(area, held);
                // Resuming at the lower block means the vacated one is met again further on, and
                // that is where it gets merged.
                b = held;
            }
        }
        b = MEM_Block(b)->next;
    }
}

// Returns the block that holds the data afterwards, which is the same block if nothing could be
// moved.
uint32_t MEM_MoveBlockDown(uint32_t area, uint32_t block) {
    return move_block_down(area, block, largest_free_before(area, block).block);
}

namespace {

// Tries two ways down: a copy into the target if that is large enough, otherwise a slide over a
// free block directly below. The block must be occupied, since its handle's record is read without
// a test.
uint32_t move_block_down(uint32_t area, uint32_t block, uint32_t target) {
    MemoryBlock* b = MEM_Block(block);
    const uint32_t size = b->size;
    const uint32_t handle = b->handle;
    MemoryHandle* h = MEM_Handle(handle);
    const FileType* type = MEM_FileTypeRecord(h->file_type);
    if (!type || type->mover == 0) return block;
    if (!target) return block;
    const uint32_t target_size = MEM_Block(target)->size;

    uint32_t result = block;
    if (target_size >= size) {
        // Cutting the target needs a table entry; tidying never discards to
        // get one (that could discard this very block), it leaves the block.
        if (target_size > size) {
            if (!MEM_HasUnusedEntry()) return block;
            MEM_SplitBlock(target, size);
        }
        MemoryBlock* t = MEM_Block(target);
        const uint32_t old_address = b->address;
        MEM_MoveBytes(handle, h->file_type, old_address, t->address, size);
        // These three writes belong together: the target gets the handle, the handle gets the
        // target, and the old block becomes free. The old block is not merged here; that is left
        // to the caller's walk.
        t->handle = handle;
        h->block = target;
        b->handle = 0;
        if (MEM_StressMode) poison(old_address, size);
        result = target;
    } else {
        const uint32_t prev = b->previous;
        if (MEM_LinkPrevious(prev) == 0) return block;  // the area record: nothing below
        MemoryBlock* p = MEM_Block(prev);
        if (p->handle) return block;
        // Slide down over the free block just below; the free bytes end up above.
        const uint32_t prev_size = p->size;
        // Even the largest free block below was smaller than size, so source and destination
        // overlap and the copy has to cope with that. With 16 free bytes at 1000 and a block of 48
        // at 1016, the data moves to 1000 and the free 16 bytes end up at 1048. The two entries
        // swap roles, so no table entry is needed.
        MEM_MoveBytes(handle, h->file_type, b->address, p->address, size);
        p->handle = handle;
        p->size = size;
        h->block = prev;
        b->handle = 0;
        b->size = prev_size;
        b->address = p->address + size;
        if (MEM_StressMode) poison(b->address, prev_size);
        result = prev;
    }
    // The moved handle was relinked above; a full walk is only needed when
    // something left the links stale.
    MEM_RelinkHandles();
    return result;
}

}  // namespace

// Rebuilds the handles' block fields from the handle fields of the blocks, so the chains are the
// authority when the two disagree. Only the areas of the current workspace are walked.
void MEM_RelinkHandles() {
    if (MEM_LinksStale != 1) return;
    MemoryWorkspace* ws = MEM_CurrentWorkspaceRecord();
    for (int i = 0; i < area_count(ws); i++) {
        for (uint32_t b = ws->areas[i].first_block; b; b = MEM_Block(b)->next) {
            if (const uint32_t handle = MEM_Block(b)->handle) MEM_Handle(handle)->block = b;
        }
    }
    MEM_LinksStale = 0;
}

// ---- Splitting and merging -----------------------------------------------------------

void MEM_SplitBlock(uint32_t block, uint32_t size) {
    const uint32_t rounded = MEM_RoundSize(size);
    // Nothing is cut when no bytes would remain above the split. The same silent return follows if
    // no entry can be had, so callers that depend on the cut check for an unused entry first.
    if (rounded >= MEM_Block(block)->size) return;
    const uint32_t e = MEM_NewBlockEntry();
    if (!e) return;
    MemoryBlock* b = MEM_Block(block);
    MEM_InsertBlockAfter(e, block);
    MemoryBlock* eb = MEM_Block(e);
    // The remainder is derived from the old size, so the lower block is shrunk last. Splitting 96
    // bytes at 1000 by 32 leaves 32 there and a free block of 64 at 1032.
    eb->size = b->size - rounded;
    eb->address = b->address + rounded;
    eb->handle = 0;
    b->size = rounded;
}

// Returns the block that survives, and callers must go on with that one. For free neighbours of
// 16, 32 and 8 bytes, a call on the middle one returns the first, now 56 bytes long.
uint32_t MEM_MergeFreeBlock(uint32_t block) {
    if (!block) return 0;
    MemoryBlock* b = MEM_Block(block);
    if (b->handle || b->previous == 0) return block;
    const uint32_t prev = b->previous;
    // The first block's previous link names the area record, which has no previous link itself.
    // Without this test that record could be taken for a free block and enlarged.
    if (MEM_LinkPrevious(prev) != 0 && MEM_Block(prev)->handle == 0) {
        MEM_Block(prev)->size += b->size;
        MEM_RemoveBlockEntry(block);
        block = prev;
        b = MEM_Block(block);
    }
    if (b->next && MEM_Block(b->next)->handle == 0) {
        const uint32_t next = b->next;
        b->size += MEM_Block(next)->size;
        MEM_RemoveBlockEntry(next);
    }
    return block;
}

// ---- Busy hooks -----------------------------------------------------------------------

void MEM_BeginBusy() {
    // The flag is set only if a begin hook is configured, and MEM_EndBusy does nothing without it,
    // so the end hook never runs alone.
    if (MEM_BusyHookCalled || !MEM_BeginBusyHook) return;
    MEM_BusyHookCalled = 1;
    if (MemHook* fn = Game_RoutinePtr<MemHook>(MEM_BeginBusyHook)) fn();
}

void MEM_EndBusy() {
    if (!MEM_BusyHookCalled) return;
    MEM_BusyHookCalled = 0;
    if (MemHook* fn = Game_RoutinePtr<MemHook>(MEM_EndBusyHook)) fn();
}

// ---- Statistics ---------------------------------------------------------------------------

uint32_t MEM_GetLargestFreeBlock(uint32_t area) {
    if (!area) return 0;
    uint32_t best = 0;
    uint32_t best_size = 0;
    for (uint32_t b = MEM_Area(area)->first_block; b; b = MEM_Block(b)->next) {
        const MemoryBlock* bb = MEM_Block(b);
        if (!bb->handle && (!best || bb->size > best_size)) {
            best = b;
            best_size = bb->size;
        }
    }
    return best;
}

// The sum may be spread over separate blocks, so a smaller request can still fail until the area
// is tidied.
uint32_t MEM_GetFreeBytes(uint32_t area) {
    if (!area) return 0;
    uint32_t sum = 0;
    for (uint32_t b = MEM_Area(area)->first_block; b; b = MEM_Block(b)->next)
        if (!MEM_Block(b)->handle) sum += MEM_Block(b)->size;
    return sum;
}

uint32_t MEM_GetPotentialFreeBytes(uint32_t area, uint16_t level) {
    if (!area) return 0;
    uint32_t sum = 0;
    for (uint32_t b = MEM_Area(area)->first_block; b; b = MEM_Block(b)->next) {
        const uint32_t handle = MEM_Block(b)->handle;
        if (!handle) continue;
        const MemoryHandle* h = MEM_Handle(handle);
        // This test must match the one in MEM_DiscardPersistentBlocks, or MEM_DiscardAndRetry
        // would count on bytes that the discard does not free.
        if (!(h->flags & MEM_HANDLE_ALLOCATED) && h->priority <= level) sum += MEM_Block(b)->size;
    }
    return sum;
}

// ---- Stress mode ----------------------------------------------------------------------------

void MEM_StressShuffle() {
    if (workspace_fixed()) return;
    for (int i = 0; i < MEM_MAX_HANDLES; i++) {
        MemoryHandle* h = &MEM_Handles[i];
        // Any claim keeps a block in place here, whether or not its handle is marked allocated,
        // which is stricter than in MEM_TidyArea.
        if (!h->block || h->claims != 0) continue;
        const FileType* type = MEM_FileTypeRecord(h->file_type);
        if (!type || type->mover == 0) continue;
        const uint32_t block = h->block;
        const uint32_t size = MEM_Block(block)->size;
        // The target can lie above the block or in another area that the file type admits, so this
        // does not compact anything.
        const uint32_t target = largest_eligible_free_block(type->area_mask);
        if (!target || MEM_Block(target)->size < size) continue;
        if (MEM_Block(target)->size > size) {
            if (!MEM_HasUnusedEntry()) continue;
            MEM_SplitBlock(target, size);
        }
        const uint32_t handle = MEM_Addr(h);
        MemoryBlock* b = MEM_Block(block);
        MemoryBlock* t = MEM_Block(target);
        const uint32_t old_address = b->address;
        MEM_MoveBytes(handle, h->file_type, old_address, t->address, size);
        t->handle = handle;
        h->block = target;
        b->handle = 0;
        poison(old_address, size);
        // Comes after the handle has been redirected, because the merge may remove the old block's
        // entry.
        MEM_MergeFreeBlock(block);
    }
}
