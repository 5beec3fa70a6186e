// Memory manager: blocks inside a few large areas, named by handles.
//
// At start-up MEM_Init takes the areas from BASEMEM; from then on every block
// the game loads or builds lies inside them and is named by a handle, the game
// address of an entry of the handle table. A block's address may change while
// its handle is not claimed: the manager moves unclaimed blocks to close gaps
// (tidying) and may keep a freed block as a persistent copy that a later load
// of the same data (same file type and user value) finds again, or discard it
// when room runs short.
//
// Rules for callers:
//   - allocate (MEM_Allocate / MEM_AllocDefault, or MEM_FindLoadedHandle first),
//   - claim before touching the bytes (MEM_ClaimPointer) and release after
//     (MEM_ReleasePointer); a claimed block never moves by tidying,
//   - free when done (MEM_FreeMemory; MEM_KillMemory to drop it at once).
//   An address from MEM_GetPointer, or from a claim already released, is only
//   good until the next call that may move blocks: any allocation,
//   MEM_ReallocMemory, MEM_FindLoadedHandle, MEM_CopyLoadedHandle,
//   MEM_ClearPersistentMemory. MEM_ReallocMemory moves a growing block even
//   while it is claimed.
//
// Stress mode (a switch for tests): while MEM_StressMode is not 0, every
// MEM_Allocate first moves every unclaimed block whose type has a mover to
// another place (the largest free block that can hold it) and fills the
// bytes it left with MEM_POISON_BYTE; tidying then also poisons what it
// leaves. A caller that keeps an address across an allocation without a
// claim thus reads poison at once. MEM_Init turns the mode on when the
// environment variable MEM_STRESS is set to anything but "" or "0"; a test may
// also set MEM_StressMode directly at any time.
//
// File types (FileType) live in the allocating module's static data, so they
// have game addresses: pass Game_ToGame(&type) as the file type. The mover is
// a routine id (platform/routines.h) of a MemMover, e.g.
// Game_RoutineId(&MEM_DefaultMover); 0 means the block never moves. The name is
// a game address and so must be stored at run time, once the game memory is
// placed (a string literal's Game_ToGame).
//
// All addresses below are 32-bit game addresses; 0 stands for none. Only the
// game thread calls the manager; hooks and movers must not allocate, free or
// move blocks.
//
// MemoryHandle (17 bytes, packed; a handle is the address of its entry):
//   OFFSET SIZE MEANING
//   0      1    flags: bit 0 allocated, bit 1 contents invalid
//   1      1    priority (128 whenever allocated or found again)
//   2      1    claim count (stays at 255)
//   3      1    load count (stays at 255)
//   4      1    low byte of the size last requested
//   5      4    user value (the XLD sub-file number; 0 for whole files)
//   9      4    file type (FileType address)
//   13     4    block (MemoryBlock address); 0 marks a free entry
//
// MemoryBlock (20 bytes), entry of the block table; each area is covered
// without gap by a chain of blocks in address order:
//   0      4    address of the block's first byte (a multiple of 8)
//   4      4    size in bytes; 0 marks an unused entry
//   8      4    previous block, or the area record for the first block
//   12     4    next block; 0 for the last
//   16     4    owning handle; 0 for a free block
//
// MemoryArea (19 bytes); begins like a block so that it heads its chain:
//   0      4    start (a multiple of 8)
//   4      4    size in bytes
//   8      4    previous: always 0 (how a walk back recognises the area)
//   12     4    first block of the chain
//   16     2    workspace number
//   18     1    area mask (a block goes where this shares a bit with its type's mask)
//
// MemoryWorkspace (210 bytes):
//   0      2    flags: bit 0 fixed (nothing moves), bit 1 no persistence
//   2      2    area count
//   4      4    pre-allocation hook (MemWorkspaceHook id), called at the start of MEM_Allocate
//   8      4    post-allocation hook (MemWorkspaceHook id), called at its end
//   12     4    out-of-memory hook (MemOutOfMemoryHook id)
//   16     4    strategy list: address of MemStrategy ids ended by 0
//   20     190  10 MemoryArea records
//
// FileType (11 bytes):
//   0      4    mover (MemMover id); 0: blocks of the type never move
//   4      1    area mask (255 in the game)
//   5      1    not read by the manager
//   6      1    flags: bit 0 kill at free, bit 1 lock the region while claimed
//   7      4    name for the memory report (text address), 0 for none
//
// MemoryAreaRequest (17 bytes), one entry of MEM_Init's list:
//   0      1    area mask
//   1      4    BASEMEM kind and flags (BASEMEM_Alloc's flags argument)
//   5      4    minimum size
//   9      4    maximum size
//   13     4    reserve (bytes of that kind left to others)
//
// MemErrorData (8 bytes), the data of a "Memory manager" error entry:
//   0      2    error code (0 to 17)
//   2      2    source line
//   4      4    source-file name ("zkmem", "zkmemalo", "zkmemchk")
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int MEM_MAX_HANDLES = 400;
constexpr int MEM_MAX_BLOCKS = 750;
constexpr int MEM_MAX_WORKSPACES = 5;
constexpr int MEM_WORKSPACE_SLOTS = 8;
constexpr int MEM_MAX_AREAS = 10;

// MemoryHandle flags.
constexpr uint8_t MEM_HANDLE_ALLOCATED = 0x01;
constexpr uint8_t MEM_HANDLE_INVALID = 0x02;
constexpr uint8_t MEM_PRIORITY_DEFAULT = 128;

// MemoryWorkspace flags.
constexpr uint16_t MEM_WORKSPACE_FIXED = 0x01;
constexpr uint16_t MEM_WORKSPACE_NO_PERSISTENCE = 0x02;

// FileType flags.
constexpr uint8_t MEM_FILETYPE_KILL_AT_FREE = 0x01;
constexpr uint8_t MEM_FILETYPE_LOCK = 0x02;

// Sizes at which the game's start-up switches to its large-memory set-up.
constexpr uint32_t MEM_LARGE_MEMORY_LIMIT = 4999999;
// Smallest area MEM_Init accepts.
constexpr uint32_t MEM_MIN_AREA_SIZE = 5120;
// Byte that stress mode writes over the place a moved block left.
constexpr uint8_t MEM_POISON_BYTE = 0xE7;

// Error codes of "Memory manager" entries (index into the message table).
enum MemErrorCode : uint16_t {
    MEM_ERR_ILLEGAL_CODE = 0,
    MEM_ERR_OUT_OF_ENTRIES = 1,
    MEM_ERR_OUT_OF_HANDLES = 2,
    MEM_ERR_HANDLE_MISMATCH = 3,
    MEM_ERR_REQUEST_DENIED = 4,
    MEM_ERR_OUTSIDE_ARRAY = 5,
    MEM_ERR_FILE_TYPE_NULL = 6,
    MEM_ERR_FREE_ENTRY_IN_CHAIN = 7,
    MEM_ERR_AREA_IN_CHAIN = 8,
    MEM_ERR_WRONG_BACK_LINK = 9,
    MEM_ERR_OUTSIDE_AREA = 10,
    MEM_ERR_GAP = 11,
    MEM_ERR_SUM_MISMATCH = 12,
    MEM_ERR_OUT_OF_MEMORY = 13,
    MEM_ERR_CLAIM_FREE = 14,
    MEM_ERR_ILLEGAL_HANDLE = 15,
    MEM_ERR_FREE_FREE = 16,
    MEM_ERR_KILL_FREE = 17,
};
constexpr int MEM_ERROR_COUNT = 18;

#pragma pack(push, 1)
struct MemoryHandle {
    uint8_t flags;
    uint8_t priority;
    uint8_t claims;
    uint8_t loads;
    uint8_t size_byte;
    uint32_t user_value;
    uint32_t file_type;
    uint32_t block;
};

struct MemoryBlock {
    uint32_t address;
    uint32_t size;
    uint32_t previous;
    uint32_t next;
    uint32_t handle;
};

struct MemoryArea {
    uint32_t start;
    uint32_t size;
    uint32_t previous;
    uint32_t first_block;
    uint16_t workspace;
    uint8_t area_mask;
};

struct MemoryWorkspace {
    uint16_t flags;
    uint16_t area_count;
    uint32_t pre_hook;
    uint32_t post_hook;
    uint32_t out_of_memory_hook;
    uint32_t strategies;
    MemoryArea areas[MEM_MAX_AREAS];
};

struct FileType {
    uint32_t mover;
    uint8_t area_mask;
    uint8_t spare;
    uint8_t flags;
    uint32_t name;
};

struct MemoryAreaRequest {
    uint8_t area_mask;
    uint32_t kind_flags;
    uint32_t minimum;
    uint32_t maximum;
    uint32_t reserve;
};

struct MemAreaMemory {
    uint32_t address;
    uint32_t size;
};

struct MemErrorData {
    uint16_t code;
    uint16_t line;
    uint32_t file_name;
};
#pragma pack(pop)

static_assert(sizeof(MemoryHandle) == 17);
static_assert(offsetof(MemoryHandle, claims) == 2);
static_assert(offsetof(MemoryHandle, loads) == 3);
static_assert(offsetof(MemoryHandle, size_byte) == 4);
static_assert(offsetof(MemoryHandle, user_value) == 5);
static_assert(offsetof(MemoryHandle, file_type) == 9);
static_assert(offsetof(MemoryHandle, block) == 13);
static_assert(sizeof(MemoryBlock) == 20);
static_assert(offsetof(MemoryBlock, previous) == 8);
static_assert(offsetof(MemoryBlock, next) == 12);
static_assert(offsetof(MemoryBlock, handle) == 16);
static_assert(sizeof(MemoryArea) == 19);
static_assert(offsetof(MemoryArea, previous) == offsetof(MemoryBlock, previous));
static_assert(offsetof(MemoryArea, first_block) == offsetof(MemoryBlock, next));
static_assert(offsetof(MemoryArea, workspace) == 16);
static_assert(offsetof(MemoryArea, area_mask) == 18);
static_assert(sizeof(MemoryWorkspace) == 210);
static_assert(offsetof(MemoryWorkspace, strategies) == 16);
static_assert(offsetof(MemoryWorkspace, areas) == 20);
static_assert(sizeof(FileType) == 11);
static_assert(offsetof(FileType, area_mask) == 4);
static_assert(offsetof(FileType, flags) == 6);
static_assert(offsetof(FileType, name) == 7);
static_assert(sizeof(MemoryAreaRequest) == 17);
static_assert(offsetof(MemoryAreaRequest, kind_flags) == 1);
static_assert(offsetof(MemoryAreaRequest, minimum) == 5);
static_assert(offsetof(MemoryAreaRequest, maximum) == 9);
static_assert(offsetof(MemoryAreaRequest, reserve) == 13);
static_assert(sizeof(MemErrorData) == 8);

// Signatures of the routine ids held in the records.
using MemMover = void(uint32_t handle, uint32_t old_address, uint32_t new_address, uint32_t size);
using MemStrategy = uint32_t(uint32_t rounded_size, uint8_t area_mask);
using MemWorkspaceHook = void(uint32_t workspace);
using MemOutOfMemoryHook = void(uint32_t rounded_size, uint32_t user_value, uint32_t file_type,
                                uint32_t workspace);
using MemHook = void();

// ---- State (read directly by the memory report and by tests) -------------

extern MemoryHandle MEM_Handles[MEM_MAX_HANDLES];
extern MemoryBlock MEM_Blocks[MEM_MAX_BLOCKS];
extern MemoryWorkspace MEM_Workspaces[MEM_MAX_WORKSPACES];
extern uint32_t MEM_WorkspaceSlots[MEM_WORKSPACE_SLOTS];   // workspace addresses
extern uint16_t MEM_CurrentWorkspace;                      // index into the slots
extern uint16_t MEM_Initialised;
extern MemAreaMemory MEM_AreaMemory[MEM_MAX_AREAS];        // BASEMEM blocks of the areas
extern uint32_t MEM_ErrorHook;       // MemHook id: after errors reported with the hook
extern uint32_t MEM_BeginBusyHook;   // MemHook id: before the first slow step of a request
extern uint32_t MEM_EndBusyHook;     // MemHook id: at the end of such a request
extern FileType MEM_DefaultFileType; // MEM_DefaultMover, mask 255, kill at free, no name
extern uint32_t MEM_DefaultStrategies[4];  // take free block, tidy, discard, 0 (filled by MEM_Init)
extern uint16_t MEM_StressMode;      // test switch, see above

// ---- Start and end -------------------------------------------------------

// 1 when ready (at once when already initialised), 0 when an area could not
// be had (error 4; the areas already taken are given back).
int MEM_Init(uint16_t count, uint32_t requests);
// Gives the areas back to BASEMEM.
void MEM_Exit();

// ---- Handles -------------------------------------------------------------

// A new allocated handle (load count 1) on a block of at least size bytes, or
// 0 after "Out of memory.".
uint32_t MEM_Allocate(uint32_t size, uint32_t user_value, uint32_t file_type);
// MEM_Allocate with user value 0 and MEM_DefaultFileType.
uint32_t MEM_AllocDefault(uint32_t size);
// The block's address with one claim more; 0 on failure.
uint32_t MEM_ClaimPointer(uint32_t handle);
// One claim less (never below 0).
void MEM_ReleasePointer(uint32_t handle);
// The block's address without a claim; 0 on failure.
uint32_t MEM_GetPointer(uint32_t handle);
// The size last requested; 0 when the handle is not allocated.
uint32_t MEM_GetBlockSize(uint32_t handle);
// Changes the block's size, keeping the handle. Growing moves the block (even
// a claimed one); when there is no room the block stays as it was.
void MEM_ReallocMemory(uint32_t handle, uint32_t size);
// One load less; at the last one the block is killed or kept persistent.
// A claimed or not allocated handle is left alone.
void MEM_FreeMemory(uint32_t handle);
// Frees handle and block now (claims are not looked at), or marks the
// contents invalid while other users still hold loads.
void MEM_KillMemory(uint32_t handle);
// Fills the whole block with zero bytes.
void MEM_ClearMemory(uint32_t handle);
// The default mover: copies the bytes (overlap allowed).
void MEM_DefaultMover(uint32_t handle, uint32_t old_address, uint32_t new_address, uint32_t size);
// The handle that holds this data (allocated or persistent), counted as loaded
// once more; 0 when none.
uint32_t MEM_FindLoadedHandle(uint32_t user_value, uint32_t file_type);
// Counts one load more on an allocated handle (the load count stays at 255),
// so that one more MEM_FreeMemory is owed before the block goes: for a second
// owner of the same block. 1, or 0 for a handle that is not allocated.
int MEM_AddLoad(uint32_t handle);
// Like MEM_FindLoadedHandle, but data in use is copied into a new handle.
uint32_t MEM_CopyLoadedHandle(uint32_t user_value, uint32_t file_type);
// 1 when the handle is the address of an entry of the handle table; else
// error 15 with the caller's line and file (and the error hook), 0.
int MEM_CheckHandle(uint32_t handle, uint16_t line, uint32_t file_name);

// ---- Errors --------------------------------------------------------------

// Pushes a "Memory manager" entry (file_name: game address of the text).
void MEM_Error(uint16_t code, uint16_t line, uint32_t file_name);
// The printer of the manager's entries (an ErrorGamePrinter).
void MEM_PrintError(uint32_t out, uint32_t data, uint32_t space);

// ---- Strategies (MemStrategy routines) -----------------------------------

uint32_t MEM_TakeFreeBlock(uint32_t rounded_size, uint8_t area_mask);
uint32_t MEM_TidyAndRetry(uint32_t rounded_size, uint8_t area_mask);
uint32_t MEM_DiscardAndRetry(uint32_t rounded_size, uint8_t area_mask);
uint32_t MEM_ClearAllAndRetry(uint32_t rounded_size, uint8_t area_mask);

// ---- Discarding, tidying and statistics (area: MemoryArea address) --------

// Discards every persistent block of the current workspace and tidies each area.
void MEM_ClearPersistentMemory();
void MEM_DiscardPersistentBlocks(uint32_t area, uint16_t level);
void MEM_TidyArea(uint32_t area);
// The largest free block (MemoryBlock address; the first of equal ones), or 0.
uint32_t MEM_GetLargestFreeBlock(uint32_t area);
// Sum of the free blocks' sizes.
uint32_t MEM_GetFreeBytes(uint32_t area);
// Sum of the sizes of persistent blocks of priority at most level.
uint32_t MEM_GetPotentialFreeBytes(uint32_t area, uint16_t level);

// ---- Consistency check ---------------------------------------------------

// 1 when every chain is sound; else reports the first violation (and error 12
// when the walk stopped early) and returns 0. Reads only.
int MEM_CheckMemory();

// ---- Conveniences --------------------------------------------------------

// The MemoryHandle record of a handle that MEM_CheckHandle would accept, or
// null (no report).
MemoryHandle* MEM_HandleRecord(uint32_t handle);
// Game address of area i of the current workspace, or 0.
uint32_t MEM_AreaAddress(int index);
