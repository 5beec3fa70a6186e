// XLD library files: the reader and writer of the game's data libraries
// (module name "Xload" in error reports).
//
// An XLD library holds numbered sub-files back to back behind a table of their
// lengths (all numbers little-endian):
//   OFFSET      SIZE   MEANING
//   0           4      magic "XLD0"
//   4           1      reserved, not interpreted
//   5           1      library type: 0 plain; 1, 2, 3 packed (no data is
//                      loaded from them; type 2 can be saved into); 4 and up illegal
//   6           2      number of sub-files n, at most 100
//   8           4n     sub-file lengths in index order
//   8+4n        ...    the sub-files' bytes in index order
// A library is refused when its count exceeds 100 or when its header or
// length table cannot be read whole. A table that promises more bytes than
// the file holds is no reason to refuse it: only the sub-files whose bytes
// are missing fail, when they are read (error 3, "Read failed.").
//
// Sub-file numbers N (16-bit, from 1): N 1..99 is index N-1 of library file 0,
// N 100..999 index N mod 100 of library file N/100. The library file number is
// written as the digit five characters before the end of the type's path
// ("MAPDATA0.XLD" -> "MAPDATA3.XLD"). N = 0 and N >= 1000 are refused.
//
// Callers pass the file-type record (DataFileType, xftypes.h) as a game
// address, with its path just built by Get_file_type_record. Loaded data
// lands in memory-manager handles keyed by (sub-file number, file type), so a
// second load of a sub-file still in memory opens no file. Every operation
// that reads or writes file data shows the busy mouse pointer and pops it
// exactly once on every way out; no failure leaves a library open, a block
// claimed or a pointer pushed.
//
// XldOpenLibrary (module state, static; at most one library is open):
//   OFFSET SIZE MEANING
//   0      8    copy of the header of the open library
//   8      400  length table (room for 100 entries)
//   408    4    last batch offset (for batch loading)
//   412    4    current length: of the sub-file being opened, read or written
//   416    4    seek distance: from the end of the length table to the sub-file
//               (for XLD_OpenSubfile the absolute offset)
//   420    2    DOS file handle of the open library
//   422    2    open flag: 1 while the module holds an open library
//
// XldBatchEntry (4 bytes, one entry of the batch table):
//   OFFSET SIZE MEANING
//   0      2    list entry: bits 0-14 the sub-file number, bit 15 a private copy
//   2      2    the entry's position in the caller's list; 0xFFFF once done
//
// XldErrorData (8 bytes, the data of an "Xload" error entry):
//   OFFSET SIZE MEANING
//   0      2    error code (XLD_ERR_*)
//   2      4    game address of the file-type record
//   6      2    sub-file number (0: the error concerns no sub-file)
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int XLD_MAX_SUBFILES = 100;
constexpr uint16_t XLD_MAX_SUBFILE_NUMBER = 999;
constexpr uint16_t XLD_MAX_LIBRARY = 9;
constexpr int XLD_MAX_BATCH = 500;
constexpr uint16_t XLD_PRIVATE_COPY = 0x8000;   // batch list entry: a block of the caller's own
constexpr uint16_t XLD_BATCH_DONE = 0xFFFF;

// Error codes of "Xload" entries.
enum XldErrorCode : uint16_t {
    XLD_ERR_ILLEGAL_CODE = 0,
    XLD_ERR_NO_LENGTH = 1,
    XLD_ERR_NO_MEMORY = 2,
    XLD_ERR_READ = 3,
    XLD_ERR_SUBFILE_ZERO = 4,
    XLD_ERR_SUBFILE_TOO_HIGH = 5,
    XLD_ERR_ILLEGAL_TYPE = 6,
    XLD_ERR_HEADER_CORRUPT = 7,
    XLD_ERR_NOT_LIBRARY = 8,
    XLD_ERR_OPEN = 9,
    XLD_ERR_LIBRARY_OPEN = 10,
    XLD_ERR_WRITE = 11,
    XLD_ERR_PACKED_SAVE = 12,
    XLD_ERR_EMPTY_SUBFILE = 13,
    XLD_ERR_NO_FILE = 14,
    XLD_ERR_BATCH_TOO_BIG = 15,
};
constexpr int XLD_ERROR_COUNT = 16;

// Values of XLD_FailureKind.
constexpr uint8_t XLD_FAIL_NONE = 0;
constexpr uint8_t XLD_FAIL_UNUSABLE = 1;   // open, read or write failed, bad header, empty sub-file
constexpr uint8_t XLD_FAIL_MISSING = 2;    // the file does not exist: try the next data directory
constexpr uint8_t XLD_FAIL_NO_MEMORY = 3;
constexpr uint8_t XLD_FAIL_INVALID = 4;    // the request itself is invalid

#pragma pack(push, 1)
struct XldOpenLibrary {
    uint8_t header[8];
    uint32_t lengths[XLD_MAX_SUBFILES];
    uint32_t last_batch_offset;
    uint32_t current_length;
    uint32_t seek_distance;
    int16_t file_handle;
    uint16_t open_flag;
};

struct XldBatchEntry {
    uint16_t entry;
    uint16_t position;
};

struct XldErrorData {
    uint16_t code;
    uint32_t file_type;
    uint16_t subfile;
};
#pragma pack(pop)
static_assert(sizeof(XldOpenLibrary) == 424);
static_assert(offsetof(XldOpenLibrary, lengths) == 8);
static_assert(offsetof(XldOpenLibrary, current_length) == 412);
static_assert(offsetof(XldOpenLibrary, seek_distance) == 416);
static_assert(offsetof(XldOpenLibrary, file_handle) == 420);
static_assert(offsetof(XldOpenLibrary, open_flag) == 422);
static_assert(sizeof(XldBatchEntry) == 4);
static_assert(offsetof(XldBatchEntry, position) == 2);
static_assert(sizeof(XldErrorData) == 8);
static_assert(offsetof(XldErrorData, file_type) == 2);
static_assert(offsetof(XldErrorData, subfile) == 6);

// Kind of the last failure; every load, save, length and open operation sets
// it to 0 on entry. Read it right after a failed call.
extern uint8_t XLD_FailureKind;
extern XldOpenLibrary XLD_Library;
// Batch state: the strictness of the batch that runs (1 strict, 0 lenient),
// 1 while a batch of two or more entries runs, and the working copy of its list.
extern uint16_t XLD_BatchStrict;
extern uint16_t XLD_BatchPass;
extern XldBatchEntry XLD_BatchTable[XLD_MAX_BATCH];

// ---- Library access (also for batch loading) -----------------------------

// Writes the library digit of n into the type's path, opens the library (read,
// or read-write with write set) and reads and checks its header and length
// table. 1 opened; 0 failed (the library is then closed), or 0 without an
// entry when a library is already open (a post-load routine calling back).
int XLD_Open(uint32_t file_type, uint16_t n, int write);
// Closes the library the module holds, if any.
void XLD_Close();
// In the open library: the index of sub-file n and its length in
// XLD_Library.current_length and its distance in seek_distance (0xFFFFFFFF
// when its bytes lie beyond the file's end: reading it then fails with
// error 3); -1 after error 5 (index not below the count) or, with need_data,
// error 13 (empty).
int XLD_LocateSubfile(uint32_t file_type, uint16_t n, int need_data);
// File offset of the first sub-file byte of the open library.
uint32_t XLD_DataStart();
// Reads located sub-file n of the open library into a new handle, by library
// type; 0 with the failure set (types 1 to 3: 0 without an entry).
uint32_t XLD_ReadLocatedSubfile(uint32_t file_type, uint16_t n);

// ---- Operations ----------------------------------------------------------

// A handle that already holds sub-file n of the type, else a new handle with
// its bytes; 0 on failure. Each returned handle stands for one load.
uint32_t XLD_LoadSubfile(uint32_t file_type, uint16_t n);
// XLD_LoadSubfile, except that a copy still in memory is handed out only when
// no one else holds it; otherwise the caller gets a new block with a copy of
// its bytes, which it may change freely.
uint32_t XLD_LoadSubfileCopy(uint32_t file_type, uint16_t n);
// Loads a list of count sub-files of one type into handles[0..count-1] (list
// order): entries still in memory first, then the rest from each library file
// in one forward pass. List entries are sub-file numbers, with
// XLD_PRIVATE_COPY for a block of the caller's own. 1 on success; 0 on
// failure, with every handle the batch obtained given back (the array keeps
// the values). Strict: a number 0 or beyond its library's count fails the
// batch. At most XLD_MAX_BATCH entries.
int XLD_LoadSubfiles(uint32_t file_type, uint16_t count, const uint16_t* list, uint32_t* handles);
// The same, lenient: entries 0 and numbers beyond their library's count (or
// above 999) get handle 0 and are skipped without an error.
int XLD_LoadSubfilesSkipping(uint32_t file_type, uint16_t count, const uint16_t* list,
                             uint32_t* handles);
// Writes the handle's block over sub-file n in place (its stored length); 1 or 0.
int XLD_SaveSubfile(uint32_t handle, uint32_t file_type, uint16_t n);
// Length of sub-file n (0 for an empty one), or -1.
int32_t XLD_GetSubfileLength(uint32_t file_type, uint16_t n);
// Opens the library of sub-file n and hands its DOS file handle and the
// absolute offset of the sub-file's first byte to the caller, who reads and
// closes it with XLD_CloseFile. 1 or 0.
int XLD_OpenSubfile(uint32_t file_type, uint16_t n, uint16_t* dos_handle, uint32_t* offset);
// The whole file at the type's path in a new handle (user value 0), or 0.
uint32_t XLD_LoadFile(uint32_t file_type);
// XLD_LoadFile of library file 0 to 9 of the type.
uint32_t XLD_LoadLibraryFile(uint32_t file_type, uint16_t library);
// Writes the handle's whole block as library file 0 to 9 of the type: into a
// temporary file that replaces the old one only once it is complete. 1 or 0.
int XLD_SaveFile(uint32_t handle, uint32_t file_type, uint16_t library);
// Closes a file that XLD_OpenSubfile handed out (DOS_Close's result).
int XLD_CloseFile(int16_t dos_handle);

// ---- File system ---------------------------------------------------------

int XLD_FileExists(const char* dos_path);
// 1 when the directory can be listed.
int XLD_DirectoryExists(const char* dos_path);
// DOS_setcurrentdir's result.
int XLD_ChangeDirectory(const char* dos_path);

// ---- Errors --------------------------------------------------------------

// Pushes an "Xload" entry.
void XLD_Error(uint16_t code, uint32_t file_type, uint16_t subfile);
// The printer of "Xload" entries (an ErrorGamePrinter).
void XLD_PrintError(uint32_t out, uint32_t data, uint32_t space);
