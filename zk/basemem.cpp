// BASEMEM: block table over the game-memory heap, fills, copies, alignment.
#include "basemem.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "error.h"
#include "platform/clib_file.h"
#include "platform/gamemem.h"

// A state of 0 marks a free slot. Used slots keep the game address and the rounded size, which
// release_entry needs to fill and free the block.
BasememEntry BASEMEM_table[BASEMEM_MAX_BLOCKS];
uint32_t BASEMEM_page_size = 4096;

namespace {

// Guards the table: a second BASEMEM_Init must not clear entries whose blocks are still allocated.
bool g_initialised = false;

const char kModuleName[] = "BASEMEM";
const char kSourceFile[] = "zkbasmem";

// Source lines reported with the codes (they appear in ERROR.LOG).
constexpr uint16_t kLineTableFull = 617;
constexpr uint16_t kLineOutOfDos = 648;
constexpr uint16_t kLineOutOfXms = 685;
constexpr uint16_t kLineGetFreeBadType = 353;
constexpr uint16_t kLineAllocBadType = 802;
constexpr uint16_t kLineNoEntry = 914;
constexpr uint16_t kLineFillParams = 1482;
constexpr uint16_t kLineCopyParams = 1576;

constexpr int kMessageCount = 17;
// Indexed by the error code. Each text takes at most one number, the argument that
// BASEMEM_FormatError passes.
const char* const kMessages[kMessageCount] = {
    /*  0 */ "Illegal error code.",
    /*  1 */ "No free entry in table.",
    /*  2 */ "Out of DOS memory (DPMI error code : %#x).",
    /*  3 */ "Out of XMS memory (DPMI error code : %#x).",
    /*  4 */ "Could not allocate LDT segment descriptor (DPMI error code : %#x).",
    /*  5 */ "Could not set segment base (DPMI error code : %#x).",
    /*  6 */ "Could not set segment upper limit (DPMI error code : %#x).",
    /*  7 */ "Could not find entry.",
    /*  8 */ "Could not free DOS memory (DPMI error code : %#x).",
    /*  9 */ "Could not free LDT segment descriptor (DPMI error code : %#x).",
    /* 10 */ "Could not free XMS memory (DPMI error code : %#x).",
    /* 11 */ "Couldn't resize DOS memory (DPMI error code : %#x).",
    /* 12 */ "Could not resize XMS memory (DPMI error code : %#x).",
    /* 13 */ "Unsupported memory type.",
    /* 14 */ "Could not lock memory region (DPMI error code : %#x)",
    /* 15 */ "Could not unlock memory region (DPMI error code : %#x)",
    /* 16 */ "Illegal parameters.",
};
static_assert(sizeof(kMessages) / sizeof(kMessages[0]) == kMessageCount);

// Packs the code and line into the record that BASEMEM_FormatError later turns into text. The file
// name travels as a game address, so it must point to storage that outlives this call, as
// kSourceFile does.
void push_error(uint16_t code, uint16_t line) {
    BasememErrorData d{};
    d.code = code;
    d.argument = 0;
    d.line = line;
    d.file_name = Game_ToGame(kSourceFile);
    ERROR_PushError(BASEMEM_FormatError, kModuleName, sizeof d, &d);
}

// Host bytes of a range that game code names, or null when the range does not
// lie inside the game memory (null address included).
uint8_t* checked_range(uint32_t address, uint32_t length) {
    return static_cast<uint8_t*>(Game_ToHostChecked(address, length));
}

// Rounds size up to a multiple of unit; false when the result does not fit
// in 32 bits.
bool round_up(uint32_t size, uint32_t unit, uint32_t* out) {
    // The sum is made in 64 bits so that it cannot wrap. 5000 in units of 4096 gives 8192, while
    // 0xFFFFF001 rounds to 0x100000000 and is refused.
    uint64_t r = (static_cast<uint64_t>(size) + unit - 1) / unit * unit;
    if (r > 0xFFFFFFFFull) return false;
    *out = static_cast<uint32_t>(r);
    return true;
}

// Overwrites the block before freeing it, while the memory still belongs to the entry, so stale
// reads show the fill byte. The cleared state then gives the slot back to BASEMEM_Alloc.
void release_entry(BasememEntry& e) {
    uint8_t* p = static_cast<uint8_t*>(Game_ToHost(e.address));
    if (p) std::memset(p, BASEMEM_FILL_BYTE, e.size);
    e.state &= ~BASEMEM_STATE_LOCKED;
    x86_free(p);
    e.state = 0;
    e.address = 0;
    e.size = 0;
}

}  // namespace

int BASEMEM_Init() {
    if (g_initialised) return 1;
    std::memset(BASEMEM_table, 0, sizeof BASEMEM_table);
    long ps = sysconf(_SC_PAGESIZE);
    // sysconf returns -1 on failure, and the usual 4096 stands in then.
    BASEMEM_page_size = ps > 0 ? static_cast<uint32_t>(ps) : 4096;
    g_initialised = true;
    return 1;
}

// Frees every block still in use, so addresses handed out earlier are dead afterwards.
// BASEMEM_Init can then start again with a fresh table.
void BASEMEM_Exit() {
    if (!g_initialised) return;
    for (BasememEntry& e : BASEMEM_table)
        if (e.state & BASEMEM_STATE_IN_USE) release_entry(e);
    g_initialised = false;
}

// Returns the game address of a new block, or 0 on failure. A size of 0 returns 0 without an
// error; the other failures push one. The slot is filled in only once the memory has been
// obtained, so a failed call leaves it free.
uint32_t BASEMEM_Alloc(uint32_t size, uint32_t flags) {
    if (size == 0) return 0;
    int index = -1;
    for (int i = 0; i < BASEMEM_MAX_BLOCKS; i++) {
        if (BASEMEM_table[i].state == 0) {
            index = i;
            break;
        }
    }
    if (index < 0) {
        push_error(BASEMEM_ERR_TABLE_FULL, kLineTableFull);
        return 0;
    }
    // The low byte of flags selects the kind of memory; the option bits are tested separately
    // below.
    const uint32_t kind = flags & 0xFF;
    if (kind != BASEMEM_KIND_EXTENDED && kind != BASEMEM_KIND_DOS) {
        push_error(BASEMEM_ERR_BAD_TYPE, kLineAllocBadType);
        return 0;
    }
    const bool dos = kind == BASEMEM_KIND_DOS;
    uint32_t rounded = 0;
    // A size whose rounding would wrap past 32 bits cannot be had either.
    void* p = round_up(size, dos ? 16 : 4096, &rounded) ? x86_malloc(rounded) : nullptr;
    if (!p) {
        push_error(dos ? BASEMEM_ERR_OUT_OF_DOS : BASEMEM_ERR_OUT_OF_XMS,
                   dos ? kLineOutOfDos : kLineOutOfXms);
        return 0;
    }
    BasememEntry& e = BASEMEM_table[index];
    // The in-use bit makes the state nonzero, which is what keeps the slot from being chosen
    // again.
    e.state = flags | BASEMEM_STATE_IN_USE | ((flags & BASEMEM_FLAG_LOCKED) ? BASEMEM_STATE_LOCKED : 0);
    e.address = Game_ToGame(p);
    e.size = rounded;
    // Fills the rounded size, so the bytes beyond the requested size have a known value too.
    std::memset(p, (flags & BASEMEM_FLAG_ZERO) ? 0 : BASEMEM_FILL_BYTE, rounded);
    return e.address;
}

// Accepts only the exact address that BASEMEM_Alloc returned; one inside a block is not found.
// Address 0 skips the search and is reported like an unknown one.
int BASEMEM_Free(uint32_t address) {
    if (address != 0) {
        for (BasememEntry& e : BASEMEM_table) {
            if ((e.state & BASEMEM_STATE_IN_USE) && e.address == address) {
                release_entry(e);
                return 1;
            }
        }
    }
    push_error(BASEMEM_ERR_NO_ENTRY, kLineNoEntry);
    return 0;
}

// Gives fixed figures that do not shrink as blocks are allocated.
uint32_t BASEMEM_GetFreeMemSize(uint32_t kind) {
    if (kind == BASEMEM_KIND_EXTENDED) return 0xFF0000;
    if (kind == BASEMEM_KIND_DOS) return 105120;
    push_error(BASEMEM_ERR_BAD_TYPE, kLineGetFreeBadType);
    return 0;
}

int32_t BASEMEM_LockedRegions = 0;

// Locking only counts calls: the region is ignored, and BASEMEM_UnlockRegion takes one off again,
// so balanced calls bring the counter back to its earlier value.
int BASEMEM_LockRegion(uint32_t, uint32_t) {
    BASEMEM_LockedRegions++;
    return 1;
}
int BASEMEM_UnlockRegion(uint32_t, uint32_t) {
    BASEMEM_LockedRegions--;
    return 1;
}

// Uses only the low byte of value. A range that is not wholly inside game memory is reported and
// nothing is written.
void BASEMEM_FillMemByte(uint32_t address, uint32_t length, uint32_t value) {
    uint8_t* p = checked_range(address, length);
    if (!p) {
        push_error(BASEMEM_ERR_PARAMS, kLineFillParams);
        return;
    }
    std::memset(p, static_cast<uint8_t>(value), length);
}

void BASEMEM_FillMemLong(uint32_t address, uint32_t length, uint32_t value) {
    uint8_t* p = checked_range(address, length);
    if (!p) {
        push_error(BASEMEM_ERR_PARAMS, kLineFillParams);
        return;
    }
    // length is in bytes and only whole longs are written: 10 bytes give two longs and leave the
    // last 2 bytes alone. memcpy allows an address that is not a multiple of 4.
    for (uint32_t i = 0; i < length / 4; i++) std::memcpy(p + 4 * i, &value, 4);
}

// Source comes first, unlike memcpy. Both ranges are checked before a byte moves, and memmove lets
// them overlap.
void BASEMEM_CopyMem(uint32_t source, uint32_t destination, uint32_t length) {
    const uint8_t* s = checked_range(source, length);
    uint8_t* d = checked_range(destination, length);
    if (!s || !d) {
        push_error(BASEMEM_ERR_PARAMS, kLineCopyParams);
        return;
    }
    std::memmove(d, s, length);
}

// Rounds up to a multiple of 8: 13 gives 16, and 16 stays 16.
uint32_t BASEMEM_AlignMemptr(uint32_t address) { return (address + 7u) & ~7u; }

// Writes to standard output when game_file is 0. An unknown stream makes it return without
// printing.
void BASEMEM_PrintReport(uint32_t game_file) {
    std::FILE* f = stdout;
    if (game_file) {
        // Only a stream that the file services handed out is written to.
        f = static_cast<std::FILE*>(Game_FileStream(game_file));
        if (!f) return;
    }
    std::fprintf(f, "\nBASEMEM report\n\n");
    std::fprintf(f, "Page size    : %u\n", BASEMEM_page_size);
    std::fprintf(f, "Largest available free block in bytes  : %lu\n", 16777216ul);
    std::fprintf(f, "\n");
}

void BASEMEM_FormatError(char* out, const uint8_t* data, uint32_t space) {
    if (!out || space == 0) return;
    BasememErrorData d{};
    // data is a byte pointer that may not be aligned, so the record is copied out. Without data
    // the record stays zero and yields message 0.
    if (data) std::memcpy(&d, data, sizeof d);
    // A code beyond the table falls back to message 0, which keeps the lookup in range.
    const uint16_t code = d.code < kMessageCount ? d.code : 0;
    // An argument counts only with bit 15 set: 0x8010 is printed as 0x8010, but 0x0010 is printed
    // as 0.
    const unsigned argument = (d.argument & 0x8000) ? d.argument : 0;

    char message[100];
    std::snprintf(message, sizeof message, kMessages[code], argument);

    // At most 200 bytes are written, the end mark included, even when the caller offers more.
    // snprintf cuts longer text and still terminates it.
    const uint32_t limit = space < 200 ? space : 200;
    const char* file = d.file_name ? static_cast<const char*>(Game_ToHostChecked(d.file_name, 1)) : nullptr;
    // The place is added only when both a line and a readable file name exist; otherwise the
    // message stands alone.
    if (d.line != 0 && file)
        std::snprintf(out, limit, "%s\n(line %u of file %s)", message, static_cast<unsigned>(d.line), file);
    else
        std::snprintf(out, limit, "%s", message);
}
