// File-name cache: maps the game's DOS paths (drive C:, backslashes, 8.3
// names in any case) to the host files below the game directory.
//
// The cache mirrors the game directory as a tree of entries, one per file or
// directory whose disk name is an 8.3 name. Directories are read lazily, the
// first time a lookup passes through them, and again whenever a listing is
// opened. Files that the game creates get the names as the game spells them
// (its 8.3 names in upper case: "ERROR.LOG", "SAVE.002") and are entered at
// once. Only the game thread uses the cache; there is no locking.
//
// Safety rules every lookup keeps:
// - A path never leaves the game directory: ".." at the root stays at the
//   root (its own parent); ".." or a drive colon in a stretch of the path that
//   is not in the tree, and paths or
//   host paths longer than the fixed 1023-character buffers are refused
//   (VFS_REFUSED, an empty host path). So is every path while the cache is
//   not built (the start-up could not enter the game directory).
// - Names that differ only in case resolve the same way every time: the disk
//   name equal to the DOS name (upper case) first, then the lower-case disk
//   name, then the smallest disk name in byte order.
// - Re-reading a directory keeps the entries that are still on disk, so open
//   listings and the current directory never point at freed entries; entries
//   that vanished but are still in use (pinned) stay hidden until released.
//
// _file_entry_ (game memory, x86_malloc; the root is static):
//   OFFSET SIZE MEANING
//   0      13   DOS name: the disk name in upper case, NUL-terminated
//   13     13   disk name exactly as on disk, NUL-terminated
//   32     8    DOS path (host-heap text): parent's DOS path, "\", DOS name
//   40     8    host path (host-heap text): parent's host path, "/", disk name
//   48     4    directory flag (1 directory, 0 file)
//   52     4    contents-read flag (1 once the children were read)
//   56     4    parent entry (game address; the root is its own parent)
//   60     4    next sibling (game address)
//   64     4    previous sibling (game address)
//   68     4    first child (game address)
//   72     4    pin count: open listings and the current directory using it
//   76     4    gone flag: 1 once removed from disk/tree while still pinned
#pragma once

#include <cstddef>
#include <cstdint>

struct _file_entry_ {
    char dos_name[13];
    char disk_name[13];
    uint8_t pad_[6];
    char* dos_path;
    char* host_path;
    uint32_t is_dir;
    uint32_t contents_read;
    uint32_t parent;
    uint32_t next;
    uint32_t prev;
    uint32_t first_child;
    uint32_t pins;
    uint32_t gone;
};
static_assert(sizeof(_file_entry_) == 80);
static_assert(offsetof(_file_entry_, disk_name) == 13);
static_assert(offsetof(_file_entry_, dos_path) == 32);
static_assert(offsetof(_file_entry_, host_path) == 40);
static_assert(offsetof(_file_entry_, is_dir) == 48);
static_assert(offsetof(_file_entry_, parent) == 56);
static_assert(offsetof(_file_entry_, first_child) == 68);
static_assert(offsetof(_file_entry_, gone) == 76);

// Length limits of the fixed path buffers (characters, without the NUL).
constexpr size_t VFS_PATH_MAX = 1023;
constexpr size_t VFS_PATH_BUFFER = 1024;

// Results of vfs_get_real_name.
constexpr int VFS_FOUND = 0;        // the entry exists
constexpr int VFS_NOT_FOUND = 1;    // not in an existing directory (entry: the directory)
constexpr int VFS_NO_DIR = 2;       // a directory on the way does not exist (entry: last one reached)
constexpr int VFS_REFUSED = 3;      // would leave the game directory, too long, or no cache

// The root (drive C:, the game directory) and the current DOS directory.
extern _file_entry_ Game_CDir;
extern _file_entry_* Game_Current_Dir;

// Builds the root and reads its contents. flag 1: the root's host path is
// "."; flag 0: it is the absolute current directory. A second call drops the
// previous tree. 0, or -1 when the current directory cannot be obtained.
int vfs_init(int flag);

// (Re)reads the directory's children from disk. Children still on disk keep
// their entries; new ones are appended; vanished ones are removed (or only
// hidden while pinned).
void vfs_visit_dir(_file_entry_* dir);

// Removes an entry with its subtree from the tree and frees it; entries that
// an open listing or the current directory still use are hidden instead and
// freed once released. The root is never freed.
void vfs_delete_entry(_file_entry_* entry);

// Looks up a DOS path. host_path (VFS_PATH_BUFFER bytes) and entry may be
// null. Returns VFS_FOUND, VFS_NOT_FOUND, VFS_NO_DIR or VFS_REFUSED (the
// host path is then empty and the entry null).
int vfs_get_real_name(const char* dos_path, char* host_path, _file_entry_** entry);

// Enters a newly made file or directory under dir. host_path must be dir's
// host path, "/" and the new name; deeper paths are ignored. Returns the new
// entry, or null when nothing was added.
_file_entry_* vfs_add_file(_file_entry_* dir, const char* host_path, int is_dir);

_file_entry_* vfs_get_current_dir();

// Makes the directory named by the DOS path current; null when the path does
// not name a directory (the current directory then stays).
_file_entry_* vfs_set_current_dir(const char* dos_path);

// Pins keep an entry (and so its ancestors) alive across re-reads and
// deletions; the listings of the file services use them.
void vfs_pin(_file_entry_* entry);
void vfs_unpin(_file_entry_* entry);

