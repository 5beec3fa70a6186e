// Standard-library file and directory services of the game: streams opened
// by DOS path, the game's DOS-numbered errno, directory listings with DOS
// attributes, dates and times, _dos_findfirst/_dos_findnext, _splitpath.
//
// Every path goes through the file-name cache (vfs.h). Every pointer argument
// and result is a game address (0 = null). Every record the game sees lies in
// game memory. Host error numbers are mapped into the game's numbering
// (errno_rtable). Game thread only; no locking.
//
// Calls that take a stream cell or a listing accept only what these services
// handed out and did not take back yet (and, for streams, the three standard
// cells); anything else fails with EBADF without touching memory.
//
// _Game_FILE_ cell (8 bytes, game memory): the host FILE* of the stream.
//
// _Game_DIRENT_ (54 bytes, game memory; the game reads bytes 21..42):
//   OFFSET SIZE MEANING
//   0      4    entry to return next (game address; 0 at the end)
//   4      4    upper-case name pattern (game address; 0 for a plain listing)
//   8      1    first-read flag of a plain listing
//   9      1    pattern flag
//   10     11   zero
//   21     1    attribute of the entry returned last (0x10 directory, else 0)
//   22     2    its modification time, DOS format
//   24     2    its modification date, DOS format
//   26     4    its size in bytes
//   30     13   its DOS name
//   43     2    zero
//   45     1    1 until the first entry is returned
//   46     4    copy of the path given to opendir (game address)
//   50     4    entry returned last (game address)
//
// _Game_FINDDATA_ (43 bytes, the caller's memory):
//   OFFSET SIZE MEANING
//   0      11   not used
//   11     1    attribute mask of the request (bits 0x02, 0x04, 0x10)
//   12     4    open listing (game address of a _Game_DIRENT_), 0 when none
//   16     4    marker 0xBDAECFAB while a listing is open
//   20     1    marker byte 0xED while a listing is open
//   21     1    attribute of the found entry
//   22     2    time, DOS format
//   24     2    date, DOS format
//   26     4    size
//   30     13   DOS name
//
// Time record of ftime (10 bytes): seconds since 1970 (u32), milliseconds
// (u16), time zone (u16, 0), daylight flag (u16, 0).
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct _Game_DIRENT_ {
    uint32_t next_entry;
    uint32_t pattern;
    uint8_t first_read;
    uint8_t has_pattern;
    uint8_t zero1[11];
    uint8_t attr;
    uint16_t time;
    uint16_t date;
    uint32_t size;
    char name[13];
    uint8_t zero2[2];
    uint8_t before_first;
    uint32_t path;
    uint32_t last_entry;
};

struct _Game_FINDDATA_ {
    uint8_t reserved[11];
    uint8_t mask;
    uint32_t listing;
    uint32_t marker;
    uint8_t marker2;
    uint8_t attr;
    uint16_t time;
    uint16_t date;
    uint32_t size;
    char name[13];
};

struct _Game_TIMEB_ {
    uint32_t time;
    uint16_t millitm;
    uint16_t timezone;
    uint16_t dstflag;
};
#pragma pack(pop)

static_assert(sizeof(_Game_DIRENT_) == 54);
static_assert(offsetof(_Game_DIRENT_, pattern) == 4);
static_assert(offsetof(_Game_DIRENT_, first_read) == 8);
static_assert(offsetof(_Game_DIRENT_, has_pattern) == 9);
static_assert(offsetof(_Game_DIRENT_, attr) == 21);
static_assert(offsetof(_Game_DIRENT_, time) == 22);
static_assert(offsetof(_Game_DIRENT_, date) == 24);
static_assert(offsetof(_Game_DIRENT_, size) == 26);
static_assert(offsetof(_Game_DIRENT_, name) == 30);
static_assert(offsetof(_Game_DIRENT_, before_first) == 45);
static_assert(offsetof(_Game_DIRENT_, path) == 46);
static_assert(offsetof(_Game_DIRENT_, last_entry) == 50);

static_assert(sizeof(_Game_FINDDATA_) == 43);
static_assert(offsetof(_Game_FINDDATA_, mask) == 11);
static_assert(offsetof(_Game_FINDDATA_, listing) == 12);
static_assert(offsetof(_Game_FINDDATA_, marker) == 16);
static_assert(offsetof(_Game_FINDDATA_, marker2) == 20);
static_assert(offsetof(_Game_FINDDATA_, attr) == 21);
static_assert(offsetof(_Game_FINDDATA_, time) == 22);
static_assert(offsetof(_Game_FINDDATA_, date) == 24);
static_assert(offsetof(_Game_FINDDATA_, size) == 26);
static_assert(offsetof(_Game_FINDDATA_, name) == 30);

static_assert(sizeof(_Game_TIMEB_) == 10);

constexpr uint32_t GAME_FIND_MARKER = 0xBDAECFABu;
constexpr uint8_t GAME_FIND_MARKER2 = 0xED;

// DOS attribute bits.
constexpr uint8_t GAME_A_HIDDEN = 0x02;
constexpr uint8_t GAME_A_SYSTEM = 0x04;
constexpr uint8_t GAME_A_VOLID = 0x08;
constexpr uint8_t GAME_A_SUBDIR = 0x10;

// The game's error numbers (a few that the services set themselves).
constexpr int32_t GAME_ENOENT = 1;
constexpr int32_t GAME_EBADF = 4;
constexpr int32_t GAME_ENOMEM = 5;
constexpr int32_t GAME_EACCES = 6;
constexpr int32_t GAME_EINVAL = 9;
constexpr int32_t GAME_ERANGE = 14;
constexpr int32_t GAME_ENAMETOOLONG = 35;

// Game addresses of the three standard-stream cells (the start-up allocates
// one 24-byte block and stores the host streams in it).
extern uint32_t Game_stdin, Game_stdout, Game_stderr;

// The game's errno, in the game's numbering.
extern int32_t errno_val;
// Host error number -> game error number (values >= 256 pass unchanged).
extern int32_t errno_rtable[256];

// Fills errno_rtable: identity, then the host errors of the game's list.
void Game_InitErrnoTable();
// The mapped host errno; stores it into errno_val; stores the mapping of err.
int32_t Game_errno();
void Game_Set_errno_val();
void Game_Set_errno_error(int err);
// The game number of a host error number.
int32_t Game_MapErrno(int host_err);

// ---- Streams ------------------------------------------------------------

uint32_t Game_fopen(uint32_t dos_path, uint32_t mode);
int Game_fclose(uint32_t file);
int Game_fcloseall();
int Game_fputs(uint32_t text, uint32_t file);
uint32_t Game_fgets(uint32_t buf, int size, uint32_t file);

// Opens the host file that a lookup of the file-name cache gave (result and
// entry as vfs_get_real_name returned them) with the open flags and, for a
// created file, perm. Only regular files are opened: a name the cache holds
// as a directory is refused before the host sees it (so nothing is created
// in the place of a directory that vanished), and a directory, FIFO or device
// found on disk is refused without blocking. The host descriptor (close on
// exec), or -1 with errno set.
struct _file_entry_;
// Permissions of a file the game creates (saved games, ERROR.LOG, SETUP.INI):
// data, readable by all, executable by none.
constexpr int GAME_NEW_FILE_MODE = 0644;
int Game_OpenRegularFile(const char* host_path, int lookup, const _file_entry_* entry, int flags, int perm);

// The host stream of a cell that the services handed out (or a standard
// cell), else null. The formatted output uses it.
void* Game_FileStream(uint32_t file);

// ---- Files and directories ------------------------------------------------

int Game_unlink(uint32_t dos_path);
int Game_rename(uint32_t old_path, uint32_t new_path);
uint32_t Game_getcwd(uint32_t buf, int size);

uint32_t Game_opendir(uint32_t path);
uint32_t Game_readdir(uint32_t dirent);
int Game_closedir(uint32_t dirent);

int Game_dos_findfirst(uint32_t pattern, uint32_t mask, uint32_t finddata);
int Game_dos_findnext(uint32_t finddata);
int Game_dos_findclose(uint32_t finddata);

// Pattern matching on upper-case DOS names ("*" any run, "?" one non-dot).
bool Game_MatchPattern(const char* pattern, const char* name);

// ---- Time -----------------------------------------------------------------

// Formats *time (32-bit, local time) into buf; empty text when it fails.
uint32_t Game_ctime2(uint32_t time_addr, uint32_t buf, int size);
// The game's ctime: the same into one static 28-byte buffer (game address).
uint32_t Game_ctime(uint32_t time_addr);
int Game_ftime(uint32_t timeb);

// ---- Paths ----------------------------------------------------------------

void Game_splitpath(uint32_t path, uint32_t drive, uint32_t dir, uint32_t name, uint32_t ext);

// ---- String and memory calls answered by the host -------------------------

uint32_t Game_strlen(uint32_t s);
uint32_t Game_strchr(uint32_t s, int c);
uint32_t Game_strcpy(uint32_t dst, uint32_t src);
uint32_t Game_strcspn(uint32_t s, uint32_t reject);
uint32_t Game_strspn(uint32_t s, uint32_t accept);
int Game_strncmp(uint32_t a, uint32_t b, uint32_t n);
uint32_t Game_strncpy(uint32_t dst, uint32_t src, uint32_t n);
int Game_strncasecmp(uint32_t a, uint32_t b, uint32_t n);
uint32_t Game_memcpy(uint32_t dst, uint32_t src, uint32_t n);
uint32_t Game_memmove(uint32_t dst, uint32_t src, uint32_t n);
uint32_t Game_memset(uint32_t dst, int c, uint32_t n);
