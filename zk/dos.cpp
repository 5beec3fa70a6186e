// DOS file library: a table of 50 host descriptors behind small handles.
#include "dos.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "basemem.h"
#include "error.h"
#include "platform/clib_file.h"
#include "platform/gamemem.h"
#include "platform/vfs.h"

// Lets game code open, read, write and seek host files through small handles. A handle is the
// index of an entry in DOS_file_table and of the file's name in DOS_file_names; an entry is open
// while its mode is not 0, which open_entry checks for the calls that take a handle. DOS_Open
// turns a DOS path into a host path through the vfs and stores the descriptor that the other calls
// use. Errors go through push_error, whose record DOS_FormatError turns into text. DOS_Init has to
// run before the first open, since it clears the table.
DosFileEntry DOS_file_table[DOS_MAX_FILES];
char DOS_file_names[DOS_MAX_FILES][DOS_NAME_SIZE];

namespace {

// Keeps a repeated DOS_Init from clearing the table, which would lose the descriptors of open
// files.
bool g_initialised = false;

// An error entry holds only 16 bytes, so each error that names a file copies
// the name into the next slot of this ring and points there.
char g_error_names[DOS_ERROR_NAMES][DOS_NAME_SIZE];
uint32_t g_error_name_index = 0;

const char kModuleName[] = "ZKDOS Library";
const char kNoFile[] = " ";

const char kInitBasemem[] = "DOS_Init: Cannot init BASEMEM";
const char kOpenNoEntry[] = "DOS_Open: No free entry";
const char kOpenOsError[] = "DOS_Open: open() oserror";
const char kCloseNotOpen[] = "DOS_Close: File is not open";
const char kReadNotOpen[] = "DOS_Read: File not open";
const char kReadOsError[] = "DOS_Read: read() oserror";
const char kWriteNotOpen[] = "DOS_Write: File not open";
const char kWriteOsError[] = "DOS_Write: write() oserror";
const char kSeekNotOpen[] = "DOS_Seek: File not open";
const char kSeekOsError[] = "DOS_Seek: SetFPos() oserror";
const char kLengthOpen[] = "DOS_GetFileLength: Open error";
const char kLengthError[] = "DOS_GetFileLength: filelength error";
const char kExistsError[] = "DOS_exists: unknown error";
const char kSetDirError[] = "DOS_setcurrentdir: unknown error";
const char kPositionNotOpen[] = "DOS_GetSeekPosition: File not open";

constexpr int64_t kMaxPosition = 0x7FFFFFFF;

// The DOS path at a game address, or null. Reads at most limit + 1 bytes, so
// *length tells whether the path is longer than limit.
const char* game_text(uint32_t address, size_t limit, size_t* length) {
    const char* s = static_cast<const char*>(Game_ToHostChecked(address, 1));
    *length = s ? strnlen(s, limit + 1) : 0;
    return s;
}

// Pushes an entry. file_name (host text, may be null) is copied into the
// ring, cut to 127 characters; null gives the single blank.
void push_error(const char* message, const char* file_name, int32_t value, int os_error) {
    DosErrorData d{};
    d.message = Game_ToGame(message);
    if (file_name) {
        char* slot = g_error_names[g_error_name_index];
        // The slots are reused in turn, so an entry still on the error stack shows a newer file's
        // name once DOS_ERROR_NAMES more named errors have been pushed.
        g_error_name_index = (g_error_name_index + 1) % DOS_ERROR_NAMES;
        size_t n = strnlen(file_name, DOS_MAX_PATH);
        std::memcpy(slot, file_name, n);
        slot[n] = 0;
        d.file_name = Game_ToGame(slot);
    } else {
        d.file_name = Game_ToGame(kNoFile);
    }
    d.value = value;
    d.os_error = static_cast<int16_t>(os_error);
    ERROR_PushError(DOS_FormatError, kModuleName, sizeof d, &d);
}

// The open entry of a handle, or null (handles outside 0 to 49 included).
DosFileEntry* open_entry(int16_t handle) {
    if (handle < 0 || handle >= DOS_MAX_FILES) return nullptr;
    DosFileEntry* e = &DOS_file_table[handle];
    return e->mode ? e : nullptr;
}

// Only the write mode asks for a missing file to be created, and it empties an existing one;
// read-write and append pass no O_CREAT.
int host_flags(uint32_t mode) {
    switch (mode) {
        case DOS_MODE_WRITE: return O_WRONLY | O_CREAT | O_TRUNC;
        case DOS_MODE_READWRITE: return O_RDWR;
        case DOS_MODE_APPEND: return O_WRONLY | O_APPEND;
        default: return O_RDONLY;  // 2, 6 and any other mode
    }
}

}  // namespace

int DOS_Init() {
    if (!BASEMEM_Init()) {
        push_error(kInitBasemem, nullptr, 0, 0);
        return 0;
    }
    g_error_name_index = 0;
    if (!g_initialised) {
        std::memset(DOS_file_table, 0, sizeof DOS_file_table);
        std::memset(DOS_file_names, 0, sizeof DOS_file_names);
        g_initialised = true;
    }
    return 1;
}

void DOS_Exit() {
    if (!g_initialised) return;
    // Files the game left open are closed here; with mode back at 0, open_entry rejects the
    // handles they had.
    for (DosFileEntry& e : DOS_file_table) {
        if (e.mode) close(e.fd);
        e.mode = 0;
        e.fd = 0;
    }
    g_initialised = false;
}

int DOS_Open(uint32_t dos_path, uint32_t mode) {
    size_t length = 0;
    const char* path = game_text(dos_path, DOS_MAX_PATH, &length);

    // The lowest free index is taken, and it is looked for before the path is examined, so a full
    // table is reported even when the path is bad as well.
    int handle = -1;
    for (int i = 0; i < DOS_MAX_FILES; i++) {
        if (DOS_file_table[i].mode == 0) {
            handle = i;
            break;
        }
    }
    if (handle < 0) {
        push_error(kOpenNoEntry, path, 0, 0);
        return -1;
    }
    // A path that does not fit the name slot is refused rather than cut.
    if (!path || length > DOS_MAX_PATH) {
        push_error(kOpenOsError, path, 0, path ? ENAMETOOLONG : EFAULT);
        return -1;
    }

    char host_path[VFS_PATH_BUFFER];
    _file_entry_* found = nullptr;
    int lookup = vfs_get_real_name(path, host_path, &found);
    if (lookup == VFS_REFUSED) {
        push_error(kOpenOsError, path, 0, ENOENT);
        return -1;
    }
    int fd = Game_OpenRegularFile(host_path, lookup, found, host_flags(mode), GAME_NEW_FILE_MODE);
    if (fd < 0) {
        push_error(kOpenOsError, path, 0, errno);
        return -1;
    }
    // The lookup knew no such file, yet the open succeeded, so the file is now entered in the vfs;
    // the 0 marks a plain file, where DOS_exists passes 1 for a directory.
    if ((lookup == VFS_NOT_FOUND || lookup == VFS_NO_DIR) && found) vfs_add_file(found, host_path, 0);

    // Bit 0 is forced on because mode 0 means a free entry. The entry is filled only now, so every
    // failure above leaves it free.
    DOS_file_table[handle].mode = mode | 1;
    DOS_file_table[handle].fd = fd;
    std::memcpy(DOS_file_names[handle], path, length);
    DOS_file_names[handle][length] = 0;
    return handle;
}

int DOS_Close(int16_t handle) {
    DosFileEntry* e = open_entry(handle);
    if (!e) {
        push_error(kCloseNotOpen, nullptr, handle, 0);
        return 0;
    }
    close(e->fd);
    e->mode = 0;
    e->fd = 0;
    return 1;
}

int32_t DOS_Read(int16_t handle, uint32_t buffer, uint32_t count) {
    DosFileEntry* e = open_entry(handle);
    if (!e) {
        push_error(kReadNotOpen, nullptr, handle, 0);
        return -1;
    }
    // The whole block must lie in the game memory and its length fit the result.
    uint8_t* dest = count ? static_cast<uint8_t*>(Game_ToHostChecked(buffer, count)) : nullptr;
    if (count > kMaxPosition || (count && !dest)) {
        push_error(kReadOsError, DOS_file_names[handle], handle, EFAULT);
        return -1;
    }
    uint32_t done = 0;
    // read may deliver less than asked, so it is repeated until the count is complete. For the
    // caller it is all or nothing: asked for 100 bytes with 60 left, the 60 land in the buffer,
    // the next read gives 0 and the result is -1 with OS error 0.
    while (done < count) {
        ssize_t n = read(e->fd, dest + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // An error, or the end of the file before count bytes.
            push_error(kReadOsError, DOS_file_names[handle], handle, n < 0 ? errno : 0);
            return -1;
        }
        done += static_cast<uint32_t>(n);
    }
    return static_cast<int32_t>(count);
}

int32_t DOS_Write(int16_t handle, uint32_t data, uint32_t count) {
    DosFileEntry* e = open_entry(handle);
    if (!e) {
        push_error(kWriteNotOpen, nullptr, handle, 0);
        return -1;
    }
    const uint8_t* src = count ? static_cast<const uint8_t*>(Game_ToHostChecked(data, count)) : nullptr;
    ssize_t n;
    int err;
    if (count > kMaxPosition || (count && !src)) {
        n = -1;
        err = EFAULT;
    } else {
        // Only an interrupted write is repeated. A write cut short is not continued as in
        // DOS_Read: its smaller byte count is returned, so callers must compare it with count.
        do {
            n = write(e->fd, src, count);
        } while (n < 0 && errno == EINTR);
        err = errno;
    }
    if (n < 0) {
        // A failed write also sets errno_val to the mapped number; the error entry keeps the
        // host's own.
        errno_val = Game_MapErrno(err);
        push_error(kWriteOsError, DOS_file_names[handle], handle, err);
        return -1;
    }
    return static_cast<int32_t>(n);
}

int DOS_Seek(int16_t handle, int origin, int32_t offset) {
    DosFileEntry* e = open_entry(handle);
    if (!e) {
        push_error(kSeekNotOpen, nullptr, handle, 0);
        return 0;
    }
    int whence;
    switch (origin) {
        case DOS_SEEK_CURRENT: whence = SEEK_CUR; break;
        case DOS_SEEK_START: whence = SEEK_SET; break;
        case DOS_SEEK_END: whence = SEEK_END; break;
        default:
            push_error(kSeekOsError, DOS_file_names[handle], handle, EINVAL);
            return 0;
    }
    // Taken before the move, because a position that is too large shows only after lseek has gone
    // there. Going 1 byte on from 7FFFFFFFh gives 80000000h, which is refused and undone.
    off_t before = lseek(e->fd, 0, SEEK_CUR);
    off_t pos = lseek(e->fd, offset, whence);
    if (pos < 0) {
        push_error(kSeekOsError, DOS_file_names[handle], handle, errno);
        return 0;
    }
    if (pos > kMaxPosition) {
        // The game's positions are 31-bit: stay where the file was.
        if (before >= 0) lseek(e->fd, before, SEEK_SET);
        push_error(kSeekOsError, DOS_file_names[handle], handle, EOVERFLOW);
        return 0;
    }
    return 1;
}

int32_t DOS_GetSeekPosition(int16_t handle) {
    DosFileEntry* e = open_entry(handle);
    if (!e) {
        push_error(kPositionNotOpen, nullptr, handle, 0);
        return 0;
    }
    off_t pos = lseek(e->fd, 0, SEEK_CUR);
    // This failure returns -1 and pushes no error, while a handle that is not open gives 0, which
    // is also the position at the start of a file.
    if (pos < 0 || pos > kMaxPosition) return -1;
    return static_cast<int32_t>(pos);
}

int32_t DOS_GetFileLength(uint32_t dos_path) {
    size_t length = 0;
    const char* path = game_text(dos_path, DOS_MAX_PATH, &length);
    // Opening goes through the table, so one free handle is needed; a failure leaves two entries,
    // DOS_Open's own and the one below.
    int handle = DOS_Open(dos_path, DOS_MODE_READ);
    if (handle < 0) {
        push_error(kLengthOpen, path, -1, 0);
        return -1;
    }
    int32_t result = -1;
    DosFileEntry* e = open_entry(static_cast<int16_t>(handle));
    off_t first = e ? lseek(e->fd, 0, SEEK_CUR) : -1;
    off_t end = first >= 0 ? lseek(e->fd, 0, SEEK_END) : -1;
    if (first < 0 || end < 0) {
        push_error(kLengthError, path, handle, 0);
    } else {
        lseek(e->fd, first, SEEK_SET);
        // A file above 7FFFFFFFh bytes keeps the result -1 but pushes no error.
        if (end <= kMaxPosition) result = static_cast<int32_t>(end);
    }
    DOS_Close(static_cast<int16_t>(handle));
    return result;
}

int DOS_exists(uint32_t dos_path) {
    size_t length = 0;
    const char* path = game_text(dos_path, VFS_PATH_MAX, &length);
    if (!path) return 0;
    char host_path[VFS_PATH_BUFFER];
    _file_entry_* found = nullptr;
    int lookup = vfs_get_real_name(path, host_path, &found);
    if (lookup == VFS_REFUSED) return 0;  // not a file of the game directory
    // Non-blocking: a FIFO must not wait for a writer. A directory counts as
    // existing; a FIFO or device is no file of the game.
    int fd = open(host_path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // A missing file is an ordinary no; other open errors are pushed as well, and the answer
        // is still 0.
        if (errno != ENOENT) push_error(kExistsError, path, 0, errno);
        return 0;
    }
    struct stat st;
    const bool known = fstat(fd, &st) == 0;
    // Closed before the type is judged, so no return below leaks the descriptor. A failed fstat
    // makes known false, and st is then not read.
    close(fd);
    if (!known || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) return 0;
    const int is_dir = S_ISDIR(st.st_mode) ? 1 : 0;
    if ((lookup == VFS_NOT_FOUND || lookup == VFS_NO_DIR) && found) vfs_add_file(found, host_path, is_dir);
    return 1;
}

int DOS_setcurrentdir(uint32_t dos_path) {
    size_t length = 0;
    const char* path = game_text(dos_path, VFS_PATH_MAX, &length);
    // A path longer than VFS_PATH_MAX is refused before the vfs sees it. All three failures report
    // the same OS error 2.
    if (path && length <= VFS_PATH_MAX && vfs_set_current_dir(path)) return 1;
    push_error(kSetDirError, path, 0, 2);
    return 0;
}

void DOS_FormatError(char* out, const uint8_t* data, uint32_t space) {
    if (!out || space == 0) return;
    DosErrorData d{};
    // A null data pointer leaves the record zeroed, and address 0 prints as an empty string, so
    // the line keeps its form.
    if (data) std::memcpy(&d, data, sizeof d);
    const char* message = d.message ? static_cast<const char*>(Game_ToHostChecked(d.message, 1)) : nullptr;
    const char* file = d.file_name ? static_cast<const char*>(Game_ToHostChecked(d.file_name, 1)) : nullptr;
    std::snprintf(out, space, " %s - FILENAME: %s - DATA: %ld - OSERROR: %d", message ? message : "",
                  file ? file : "", static_cast<long>(d.value), static_cast<int>(d.os_error));
}
