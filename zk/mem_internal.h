// Memory manager, inside: the operations the three manager sources share
// (and that tests drive directly). Game code uses zk/mem.h only.
#pragma once

#include <cstdint>

#include "platform/gamemem.h"
#include "zk/mem.h"

// Source-file names of the manager's error entries.
extern const char MEM_FileZkmem[];
extern const char MEM_FileZkmemalo[];
extern const char MEM_FileZkmemchk[];

// Internal state.
extern uint32_t MEM_FreeEntryHint;    // block entry freed last
extern uint16_t MEM_LinksStale;       // handle-to-block links need a walk
extern uint16_t MEM_BusyHookCalled;   // MEM_BeginBusyHook ran during this MEM_Allocate
extern uint32_t MEM_NextStrategy;     // next entry of the strategy list
// Size last requested per handle entry. The handle record keeps only its low
// byte; the whole value is kept here so that a block left larger than asked
// (no entry to cut off the rest) still reports the size the caller asked for.
extern uint32_t MEM_RequestedSize[MEM_MAX_HANDLES];

// ---- Error reporting ------------------------------------------------------

// MEM_Error, then MEM_ErrorHook when set.
void MEM_ReportFailure(uint16_t code, uint16_t line, const char* file_name);
// MEM_Error with a host text for the file name (one of the names above).
void MEM_ErrorAt(uint16_t code, uint16_t line, const char* file_name);

// ---- Chains and tables ----------------------------------------------------

uint32_t MEM_NewBlockEntry();
void MEM_InsertBlockAfter(uint32_t entry, uint32_t after);
void MEM_RemoveBlockEntry(uint32_t block);
uint32_t MEM_NewHandle(uint32_t block);
void MEM_DropHandle(uint32_t block);
void MEM_SplitBlock(uint32_t block, uint32_t size);
uint32_t MEM_MergeFreeBlock(uint32_t block);
uint32_t MEM_MoveBlockDown(uint32_t area, uint32_t block);
void MEM_RelinkHandles();
void MEM_BeginBusy();
void MEM_EndBusy();
uint32_t MEM_GetAreaOfBlock(uint32_t block);
uint32_t MEM_SearchLoadedHandle(uint32_t user_value, uint32_t file_type);
int MEM_ReviveHandle(uint32_t handle);
void MEM_ResetArea(uint32_t area);

// True when an unused block entry exists (so MEM_NewBlockEntry will not discard).
bool MEM_HasUnusedEntry();
// Discards persistent blocks level by level until an unused block entry
// exists; false (after error 1) when none can be had.
bool MEM_MakeUnusedEntry();
// True when a free handle entry exists (so MEM_NewHandle will not discard).
bool MEM_HasFreeHandle();
// Discards persistent blocks level by level until a free handle entry exists;
// false when none can be had (nothing reported).
bool MEM_MakeFreeHandle();

// Copies a block's bytes for a move: the type's mover, or the base-memory copy
// when the type has none (or names no routine).
void MEM_MoveBytes(uint32_t handle, uint32_t file_type, uint32_t old_address, uint32_t new_address,
                   uint32_t size);
// Stress mode: moves every unclaimed movable block and poisons its old place.
void MEM_StressShuffle();
// A request's block size: the next multiple of 8 (8 for 0; saturates so that
// a size near 4 GB cannot wrap to a small block).
uint32_t MEM_RoundSize(uint32_t size);

// ---- Record access --------------------------------------------------------

MemoryWorkspace* MEM_CurrentWorkspaceRecord();
uint32_t MEM_CurrentWorkspaceAddress();

// Game address of a record inside the manager's tables (they lie in the
// program image, so inside the game memory).
inline uint32_t MEM_Addr(const void* p) {
    return static_cast<uint32_t>(static_cast<const uint8_t*>(p) - pointer_offset);
}
inline MemoryBlock* MEM_Block(uint32_t a) { return reinterpret_cast<MemoryBlock*>(pointer_offset + a); }
inline MemoryHandle* MEM_Handle(uint32_t a) { return reinterpret_cast<MemoryHandle*>(pointer_offset + a); }
inline MemoryArea* MEM_Area(uint32_t a) { return reinterpret_cast<MemoryArea*>(pointer_offset + a); }
inline int MEM_HandleIndex(uint32_t h) {
    return static_cast<int>((h - MEM_Addr(MEM_Handles)) / sizeof(MemoryHandle));
}

// The links a block entry shares with an area record (previous at 8, next or
// first block at 12), for code that may hold either.
inline uint32_t MEM_LinkPrevious(uint32_t entry) { return Game_ReadU32(pointer_offset + entry + 8); }
inline uint32_t MEM_LinkNext(uint32_t entry) { return Game_ReadU32(pointer_offset + entry + 12); }
inline void MEM_SetLinkNext(uint32_t entry, uint32_t v) { Game_WriteU32(pointer_offset + entry + 12, v); }

// The FileType record of a type address, or null for 0 or an address outside
// the game memory. A missing type moves never, kills never and fits any area.
inline const FileType* MEM_FileTypeRecord(uint32_t file_type) {
    return static_cast<const FileType*>(Game_ToHostChecked(file_type, sizeof(FileType)));
}
inline uint8_t MEM_TypeMask(uint32_t file_type) {
    const FileType* t = MEM_FileTypeRecord(file_type);
    return t ? t->area_mask : 0xFF;
}
