// DOS file library: the game's low-level file access.
//
// Numbered handles (0 to 49) index a table of open files; paths are DOS paths
// that the file-name cache maps to host files, and a file that this library
// creates is entered into the cache. Reads and writes move whole blocks. Every
// failure is pushed on the error stack under "ZKDOS Library" with a message
// that names the function, the file name, a value and the host's error number.
//
// Only regular files are opened (a directory, FIFO or device gives no handle
// and never blocks); DOS_exists counts regular files and directories.
// Paths and buffers are game addresses; handles are signed 16-bit values.
// Paths are at most 127 characters (the name slots hold 128 bytes); a longer
// path is refused with an error entry.
//
// DosFileEntry (8 bytes):
//   OFFSET SIZE MEANING
//   0      4    mode: the open mode with bit 0 set; 0 marks a free entry
//   4      4    host file descriptor
//
// DosErrorData (16 bytes, the data of a "ZKDOS Library" error entry):
//   OFFSET SIZE MEANING
//   0      4    game address of the message text
//   4      4    game address of the file name (" " when the error has none)
//   8      4    value (signed): a handle, or 0
//   12     2    host error number (signed, unmapped; 0 when none)
//   14     2    unused (0)
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int DOS_MAX_FILES = 50;
constexpr int DOS_NAME_SIZE = 128;          // bytes of a name slot, NUL included
constexpr int DOS_MAX_PATH = DOS_NAME_SIZE - 1;
constexpr int DOS_ERROR_NAMES = 32;         // slots of the error-name ring

// Open modes.
constexpr uint32_t DOS_MODE_READ = 2;        // read only
constexpr uint32_t DOS_MODE_WRITE = 4;       // write only; created when missing, truncated
constexpr uint32_t DOS_MODE_READ2 = 6;       // read only
constexpr uint32_t DOS_MODE_READWRITE = 8;   // read and write; the file must exist
constexpr uint32_t DOS_MODE_APPEND = 16;     // write only, appending; the file must exist

// Seek origins.
constexpr int DOS_SEEK_CURRENT = 0;
constexpr int DOS_SEEK_START = 1;
constexpr int DOS_SEEK_END = 2;

#pragma pack(push, 1)
struct DosFileEntry {
    uint32_t mode;
    int32_t fd;
};

struct DosErrorData {
    uint32_t message;
    uint32_t file_name;
    int32_t value;
    int16_t os_error;
    uint16_t unused;
};
#pragma pack(pop)
static_assert(sizeof(DosFileEntry) == 8);
static_assert(offsetof(DosFileEntry, fd) == 4);
static_assert(sizeof(DosErrorData) == 16);
static_assert(offsetof(DosErrorData, file_name) == 4);
static_assert(offsetof(DosErrorData, value) == 8);
static_assert(offsetof(DosErrorData, os_error) == 12);

// The file table and the DOS paths the handles were opened with.
extern DosFileEntry DOS_file_table[DOS_MAX_FILES];
extern char DOS_file_names[DOS_MAX_FILES][DOS_NAME_SIZE];

// Runs BASEMEM_Init; clears the file table on the first call; 1, or 0 when
// base memory cannot be set up.
int DOS_Init();
// Closes every open file and marks the library uninitialised.
void DOS_Exit();
// Handle 0 to 49, or -1.
int DOS_Open(uint32_t dos_path, uint32_t mode);
// 1, or 0 when the handle is not open.
int DOS_Close(int16_t handle);
// count, or -1 (also for a short read).
int32_t DOS_Read(int16_t handle, uint32_t buffer, uint32_t count);
// The number of bytes the host wrote, or -1.
int32_t DOS_Write(int16_t handle, uint32_t data, uint32_t count);
// 1, or 0. Origins: DOS_SEEK_CURRENT, DOS_SEEK_START, DOS_SEEK_END.
int DOS_Seek(int16_t handle, int origin, int32_t offset);
// The current position; -1 when it does not fit in 31 bits; 0 when the handle is not open.
int32_t DOS_GetSeekPosition(int16_t handle);
// The file's length, or -1.
int32_t DOS_GetFileLength(uint32_t dos_path);
// 1 when the file (or directory) can be opened for reading, else 0.
int DOS_exists(uint32_t dos_path);
// 1 when the current DOS directory changed, else 0.
int DOS_setcurrentdir(uint32_t dos_path);
// Printer of "ZKDOS Library" entries.
void DOS_FormatError(char* out, const uint8_t* data, uint32_t space);
