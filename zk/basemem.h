// BASEMEM: the lowest memory library of the game.
//
// Hands out large blocks of game memory of two kinds (1 extended, 2 DOS),
// keeps at most 50 of them in a table, and offers the byte-level fills,
// copies and the alignment that all game code uses. Both kinds come from the
// game-memory heap; the kind decides only how the size is rounded (DOS to 16
// bytes, extended to 4096) and which error is reported when the heap is
// exhausted. The locking calls exist for the callers' sake and do nothing.
// Every failure is pushed on the error stack under "BASEMEM" and returned as 0.
//
// All pointer arguments and results are game addresses; 0 is the null pointer.
//
// BasememEntry (12 bytes):
//   OFFSET SIZE MEANING
//   0      4    state: bit 31 in use, bit 30 locked, low byte the kind, the other
//               bits the caller's flags unchanged; 0 marks a free entry
//   4      4    block address (game address)
//   8      4    block size in bytes after rounding
//
// BasememErrorData (12 bytes, the data of a "BASEMEM" error entry):
//   OFFSET SIZE MEANING
//   0      2    error code (0 to 16)
//   2      2    argument of the "%#x" messages when its top bit is set (always 0 here)
//   4      2    source line
//   6      2    unused (0)
//   8      4    game address of the source-file name ("zkbasmem")
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int BASEMEM_MAX_BLOCKS = 50;

// Allocation flags: the low byte is the kind.
constexpr uint32_t BASEMEM_KIND_EXTENDED = 1;
constexpr uint32_t BASEMEM_KIND_DOS = 2;
constexpr uint32_t BASEMEM_FLAG_ZERO = 0x100;    // fill with 0 (else every byte is 0xCC)
constexpr uint32_t BASEMEM_FLAG_LOCKED = 0x200;  // mark the block locked

// State word bits.
constexpr uint32_t BASEMEM_STATE_IN_USE = 0x80000000u;
constexpr uint32_t BASEMEM_STATE_LOCKED = 0x40000000u;

// Byte that fresh (not zero-filled) and freed blocks are filled with.
constexpr uint8_t BASEMEM_FILL_BYTE = 0xCC;

// Error codes of "BASEMEM" entries (the message table has 17 entries).
constexpr uint16_t BASEMEM_ERR_ILLEGAL = 0;
constexpr uint16_t BASEMEM_ERR_TABLE_FULL = 1;
constexpr uint16_t BASEMEM_ERR_OUT_OF_DOS = 2;
constexpr uint16_t BASEMEM_ERR_OUT_OF_XMS = 3;
constexpr uint16_t BASEMEM_ERR_NO_ENTRY = 7;
constexpr uint16_t BASEMEM_ERR_BAD_TYPE = 13;
constexpr uint16_t BASEMEM_ERR_PARAMS = 16;

#pragma pack(push, 1)
struct BasememEntry {
    uint32_t state;
    uint32_t address;
    uint32_t size;
};

struct BasememErrorData {
    uint16_t code;
    uint16_t argument;
    uint16_t line;
    uint16_t unused;
    uint32_t file_name;
};
#pragma pack(pop)
static_assert(sizeof(BasememEntry) == 12);
static_assert(offsetof(BasememEntry, address) == 4);
static_assert(offsetof(BasememEntry, size) == 8);
static_assert(sizeof(BasememErrorData) == 12);
static_assert(offsetof(BasememErrorData, line) == 4);
static_assert(offsetof(BasememErrorData, file_name) == 8);

// The block table (index = entry; state 0 marks a free entry) and the page size.
extern BasememEntry BASEMEM_table[BASEMEM_MAX_BLOCKS];
extern uint32_t BASEMEM_page_size;

// Clears the table and reads the page size; returns 1 (at once when already initialised).
int BASEMEM_Init();
// Frees every block still in use and marks the library uninitialised.
void BASEMEM_Exit();
// A new block of at least size bytes, or 0. size 0 returns 0 and reports nothing.
uint32_t BASEMEM_Alloc(uint32_t size, uint32_t flags);
// 1 when freed, 0 (error 7) when the address is not a block of the table.
int BASEMEM_Free(uint32_t address);
// 0xFF0000 for kind 1, 105120 for kind 2; any other kind pushes error 13, returns 0.
uint32_t BASEMEM_GetFreeMemSize(uint32_t kind);
// Both return 1 and do nothing else but count: BASEMEM_LockedRegions is the
// number of locks not yet undone (a check for tests).
extern int32_t BASEMEM_LockedRegions;
int BASEMEM_LockRegion(uint32_t address, uint32_t length);
int BASEMEM_UnlockRegion(uint32_t address, uint32_t length);
// Sets length bytes to value; an invalid address pushes error 16.
void BASEMEM_FillMemByte(uint32_t address, uint32_t length, uint32_t value);
// Writes length / 4 words of value (the remainder is left alone); an invalid
// address pushes error 16.
void BASEMEM_FillMemLong(uint32_t address, uint32_t length, uint32_t value);
// Copies length bytes; overlapping ranges are copied as through a temporary
// buffer; an invalid source or destination pushes error 16.
void BASEMEM_CopyMem(uint32_t source, uint32_t destination, uint32_t length);
// The address rounded up to the next multiple of 8.
uint32_t BASEMEM_AlignMemptr(uint32_t address);
// Writes the report to the game file (a game FILE pointer), or to the standard
// output for 0.
void BASEMEM_PrintReport(uint32_t game_file);
// Printer of "BASEMEM" error entries.
void BASEMEM_FormatError(char* out, const uint8_t* data, uint32_t space);
