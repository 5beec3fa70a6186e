// XLD library files. See xld.h.
#include "xld.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "platform/clib_file.h"
#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/ui/ui_services.h"
#include "xftypes.h"
#include "zk/dos.h"
#include "zk/error.h"
#include "zk/mem.h"

uint8_t XLD_FailureKind = XLD_FAIL_NONE;
XldOpenLibrary XLD_Library;

namespace {

const char kModuleName[] = "Xload";
constexpr uint32_t kPrintLimit = 200;

const char* const kMessages[XLD_ERROR_COUNT] = {
    "Illegal error code.",
    "File length could not be determined.",
    "No memory could be allocated.",
    "Read failed.",
    "Subfile 0 not allowed.",
    "Subfile number is too high.",
    "Library has an illegal type.",
    "Library header is corrupt.",
    "This is not a library.",
    "Open failed.",
    "Library could not be opened.",
    "Write failed.",
    "Cannot save packed sub-files.",
    "Subfile length is 0.",
    "File does not exist.",
    "Too many sub-files in batch.",
};

// The text buffer of the library digit ("0" at start).
char digit_buffer[2] = {'0', '\0'};
// Entry data under construction, DOS paths handed to the file services, and
// the temporary name of a whole-file save: all in game memory.
XldErrorData error_data;
char path_buffer[DOS_NAME_SIZE];
char temp_path[DOS_NAME_SIZE];

void fail(uint16_t code, uint32_t file_type, uint16_t n, uint8_t kind) {
    XLD_Error(code, file_type, n);
    XLD_FailureKind = kind;
}

DataFileType* record_of(uint32_t file_type) {
    return static_cast<DataFileType*>(Game_ToHostChecked(file_type, sizeof(DataFileType)));
}

// The record's path as a host pointer, or null when the record or its path is
// unusable. *len receives its length.
char* path_of(uint32_t file_type, size_t* len) {
    DataFileType* rec = record_of(file_type);
    if (!rec) return nullptr;
    char* path = static_cast<char*>(Game_ToHostChecked(rec->path, DOS_NAME_SIZE));
    if (!path) return nullptr;
    size_t n = strnlen(path, DOS_NAME_SIZE);
    if (n == 0 || n >= DOS_NAME_SIZE) return nullptr;
    *len = n;
    return path;
}

// Writes the library number's digit five characters before the end of the
// path; false when the path cannot take it.
bool set_library_digit(uint32_t file_type, uint16_t library) {
    size_t len = 0;
    char* path = path_of(file_type, &len);
    if (!path || len < 5 || library > XLD_MAX_LIBRARY) return false;
    std::snprintf(digit_buffer, sizeof digit_buffer, "%u", static_cast<unsigned>(library));
    path[len - 5] = digit_buffer[0];
    return true;
}

// Game address of a DOS path for the file services: the text itself when it
// lies in game memory, else a copy (0 when it does not fit).
uint32_t game_path(const char* path) {
    if (!path) return 0;
    uint32_t addr = 0;
    if (Game_TryToGame(path, &addr) && addr != 0) return addr;
    size_t n = std::strlen(path);
    if (n >= sizeof path_buffer) return 0;
    std::memcpy(path_buffer, path, n + 1);
    return Game_ToGame(path_buffer);
}

void push_busy_pointer() {
    Push_mouse_pointer(Game_ToGame(&Busy_mouse_pointer));
}

void pop_busy_pointer() {
    Pop_mouse_pointer();
}

// Checks that make a sub-file request invalid before any file is touched.
bool subfile_number_valid(uint32_t file_type, uint16_t n) {
    if (n == 0) {
        fail(XLD_ERR_SUBFILE_ZERO, file_type, 0, XLD_FAIL_INVALID);
        return false;
    }
    // Library numbers above 9 have no digit of their own: 1000 would alias
    // library 1.
    if (n > XLD_MAX_SUBFILE_NUMBER) {
        fail(XLD_ERR_SUBFILE_TOO_HIGH, file_type, n, XLD_FAIL_INVALID);
        return false;
    }
    return true;
}

void call_post_load(uint32_t file_type, uint32_t data, uint32_t handle) {
    DataFileType* rec = record_of(file_type);
    if (!rec || rec->post_load == 0) return;
    PostLoadRoutine* routine = Game_RoutinePtr<PostLoadRoutine>(rec->post_load);
    if (routine) routine(data, handle, file_type);
}

uint16_t library_count() {
    return Game_ReadU16(XLD_Library.header + 6);
}

uint8_t library_type() {
    return XLD_Library.header[5];
}

// Length of the open library's file, and whether the sub-file located last
// lies wholly inside it. A length table may promise more bytes than the file
// holds; only the sub-files whose bytes are missing fail, when they are read.
int64_t g_file_length = 0;
bool g_located_in_file = false;

// Closes the file of a failed XLD_Open.
void abandon_open(uint16_t code, uint32_t file_type, uint8_t kind) {
    DOS_Close(XLD_Library.file_handle);
    XLD_Library.file_handle = -1;
    fail(code, file_type, 0, kind);
}

}  // namespace

int XLD_Open(uint32_t file_type, uint16_t n, int write) {
    if (XLD_Library.open_flag) return 0;
    size_t len = 0;
    if (n > XLD_MAX_SUBFILE_NUMBER || !set_library_digit(file_type, n / 100) ||
        !path_of(file_type, &len)) {
        fail(XLD_ERR_OPEN, file_type, 0, XLD_FAIL_INVALID);
        return 0;
    }
    uint32_t path = record_of(file_type)->path;
    if (!DOS_exists(path)) {
        fail(XLD_ERR_NO_FILE, file_type, 0, XLD_FAIL_MISSING);
        return 0;
    }
    int handle = DOS_Open(path, write ? DOS_MODE_READWRITE : DOS_MODE_READ);
    if (handle < 0) {
        fail(XLD_ERR_OPEN, file_type, 0, XLD_FAIL_UNUSABLE);
        return 0;
    }
    XLD_Library.file_handle = static_cast<int16_t>(handle);
    if (DOS_Read(XLD_Library.file_handle, Game_ToGame(XLD_Library.header), 8) != 8) {
        abandon_open(XLD_ERR_HEADER_CORRUPT, file_type, XLD_FAIL_UNUSABLE);
        return 0;
    }
    if (std::memcmp(XLD_Library.header, "XLD0", 4) != 0) {
        abandon_open(XLD_ERR_NOT_LIBRARY, file_type, XLD_FAIL_UNUSABLE);
        return 0;
    }
    // The length table has room for 100 entries; a larger count is a damaged
    // header, never a reason to read past the table.
    uint16_t count = library_count();
    if (count > XLD_MAX_SUBFILES) {
        abandon_open(XLD_ERR_HEADER_CORRUPT, file_type, XLD_FAIL_UNUSABLE);
        return 0;
    }
    uint32_t table_bytes = 4u * count;
    if (table_bytes > 0 &&
        DOS_Read(XLD_Library.file_handle, Game_ToGame(XLD_Library.lengths), table_bytes) !=
            static_cast<int32_t>(table_bytes)) {
        abandon_open(XLD_ERR_HEADER_CORRUPT, file_type, XLD_FAIL_UNUSABLE);
        return 0;
    }
    // The file's length decides later which sub-files are whole.
    if (DOS_Seek(XLD_Library.file_handle, DOS_SEEK_END, 0) != 1) {
        abandon_open(XLD_ERR_READ, file_type, XLD_FAIL_UNUSABLE);
        return 0;
    }
    g_file_length = DOS_GetSeekPosition(XLD_Library.file_handle);
    if (DOS_Seek(XLD_Library.file_handle, DOS_SEEK_START, static_cast<int32_t>(8 + table_bytes)) !=
        1) {
        abandon_open(XLD_ERR_READ, file_type, XLD_FAIL_UNUSABLE);
        return 0;
    }
    XLD_Library.open_flag = 1;
    return 1;
}

void XLD_Close() {
    if (!XLD_Library.open_flag) return;
    DOS_Close(XLD_Library.file_handle);
    XLD_Library.file_handle = -1;
    XLD_Library.open_flag = 0;
}

int XLD_LocateSubfile(uint32_t file_type, uint16_t n, int need_data) {
    int index = n < 100 ? n - 1 : n % 100;
    if (index < 0 || index >= library_count()) {
        fail(XLD_ERR_SUBFILE_TOO_HIGH, file_type, n, XLD_FAIL_INVALID);
        return -1;
    }
    XLD_Library.current_length = XLD_Library.lengths[index];
    if (need_data && XLD_Library.current_length == 0) {
        fail(XLD_ERR_EMPTY_SUBFILE, file_type, n, XLD_FAIL_UNUSABLE);
        return -1;
    }
    uint64_t distance = 0;
    for (int i = 0; i < index; ++i) distance += XLD_Library.lengths[i];
    const uint64_t end = XLD_DataStart() + distance + XLD_Library.current_length;
    // Beyond the file's end (or beyond what a 32-bit offset can name) the
    // distance is kept only as a marker: every use checks g_located_in_file.
    g_located_in_file = g_file_length >= 0 && end <= static_cast<uint64_t>(g_file_length);
    XLD_Library.seek_distance = g_located_in_file ? static_cast<uint32_t>(distance) : 0xFFFFFFFFu;
    return index;
}

uint32_t XLD_DataStart() {
    return 8u + 4u * library_count();
}

uint32_t XLD_ReadLocatedSubfile(uint32_t file_type, uint16_t n) {
    uint8_t type = library_type();
    if (type > 3) {
        fail(XLD_ERR_ILLEGAL_TYPE, file_type, n, XLD_FAIL_INVALID);
        return 0;
    }
    // Packed libraries yield no data.
    if (type != 0) return 0;

    const uint32_t length = XLD_Library.current_length;
    // Bytes the file does not hold fail as a short read would, without first
    // making room (and discarding cached blocks) for them.
    if (length > 0 && !g_located_in_file) {
        fail(XLD_ERR_READ, file_type, n, XLD_FAIL_UNUSABLE);
        return 0;
    }
    uint32_t handle = MEM_Allocate(length, n, file_type);
    if (handle == 0) {
        fail(XLD_ERR_NO_MEMORY, file_type, n, XLD_FAIL_NO_MEMORY);
        return 0;
    }
    if (length == 0) {
        MEM_ClearMemory(handle);
        return handle;
    }
    int32_t offset = static_cast<int32_t>(XLD_DataStart() + XLD_Library.seek_distance);
    uint32_t data = 0;
    if (DOS_Seek(XLD_Library.file_handle, DOS_SEEK_START, offset) != 1 ||
        (data = MEM_ClaimPointer(handle)) == 0 ||
        DOS_Read(XLD_Library.file_handle, data, length) != static_cast<int32_t>(length)) {
        if (data) MEM_ReleasePointer(handle);
        // Killed, not freed: a freed block would stay behind as a persistent
        // copy that the next load of this sub-file took for good data.
        MEM_KillMemory(handle);
        fail(XLD_ERR_READ, file_type, n, XLD_FAIL_UNUSABLE);
        return 0;
    }
    call_post_load(file_type, data, handle);
    MEM_ReleasePointer(handle);
    return handle;
}

namespace {

// XLD_LoadSubfile and XLD_LoadSubfileCopy: they differ only in how a copy
// still in memory is taken.
uint32_t load_subfile(uint32_t file_type, uint16_t n, bool private_copy) {
    XLD_FailureKind = XLD_FAIL_NONE;
    if (!subfile_number_valid(file_type, n)) return 0;
    uint32_t handle =
        private_copy ? MEM_CopyLoadedHandle(n, file_type) : MEM_FindLoadedHandle(n, file_type);
    if (handle) return handle;

    push_busy_pointer();
    if (!XLD_Open(file_type, n, 0)) {
        XLD_Error(XLD_ERR_LIBRARY_OPEN, file_type, n);
    } else {
        if (XLD_LocateSubfile(file_type, n, 1) >= 0) handle = XLD_ReadLocatedSubfile(file_type, n);
        XLD_Close();
    }
    pop_busy_pointer();
    return handle;
}

}  // namespace

uint32_t XLD_LoadSubfile(uint32_t file_type, uint16_t n) {
    return load_subfile(file_type, n, false);
}

uint32_t XLD_LoadSubfileCopy(uint32_t file_type, uint16_t n) {
    return load_subfile(file_type, n, true);
}

namespace {

int save_whole_file(uint32_t handle, uint32_t file_type);

// The open library rebuilt with the located sub-file (table index `index`)
// replaced by the whole block of `handle`, in a new block of its own; 0
// (reported) when it cannot be made. A record grown in memory (a chest's or
// a merchant's short sub-file) is written whole, never cut at the stored length.
uint32_t resized_library(uint32_t handle, uint32_t file_type, uint16_t n, int index) {
    const uint32_t old_length = XLD_Library.current_length, new_length = MEM_GetBlockSize(handle);
    const uint32_t offset = XLD_DataStart() + XLD_Library.seek_distance;
    const uint64_t tail = uint64_t(g_file_length) - offset - old_length;
    const uint64_t total = uint64_t(offset) + new_length + tail;
    if (total > uint64_t(INT32_MAX)) {
        fail(XLD_ERR_WRITE, file_type, n, XLD_FAIL_INVALID);
        return 0;
    }
    const uint32_t library = MEM_AllocDefault(uint32_t(total));
    if (!library) {
        fail(XLD_ERR_NO_MEMORY, file_type, n, XLD_FAIL_NO_MEMORY);
        return 0;
    }
    const uint32_t out = MEM_ClaimPointer(library), data = MEM_ClaimPointer(handle);
    const int16_t file = XLD_Library.file_handle;
    bool ok = out && data && DOS_Seek(file, DOS_SEEK_START, 0) == 1 &&
              DOS_Read(file, out, offset) == int32_t(offset);
    if (ok) {
        std::memcpy(Game_ToHostAs<uint8_t>(out + offset), Game_ToHostAs<const uint8_t>(data), new_length);
        ok = tail == 0 || (DOS_Seek(file, DOS_SEEK_START, int32_t(offset + old_length)) == 1 &&
                           DOS_Read(file, out + offset + new_length, uint32_t(tail)) == int32_t(tail));
    }
    if (ok) {
        uint8_t* entry = Game_ToHostAs<uint8_t>(out + 8 + 4 * uint32_t(index));
        for (int b = 0; b < 4; b++) entry[b] = uint8_t(new_length >> (8 * b));
    }
    if (data) MEM_ReleasePointer(handle);
    if (out) MEM_ReleasePointer(library);
    if (!ok) {
        MEM_KillMemory(library);
        fail(XLD_ERR_WRITE, file_type, n, XLD_FAIL_UNUSABLE);
        return 0;
    }
    return library;
}

}  // namespace

int XLD_SaveSubfile(uint32_t handle, uint32_t file_type, uint16_t n) {
    XLD_FailureKind = XLD_FAIL_NONE;
    if (!subfile_number_valid(file_type, n)) return 0;

    uint32_t rebuilt = 0;
    push_busy_pointer();
    if (!XLD_Open(file_type, n, 1)) {
        XLD_Error(XLD_ERR_LIBRARY_OPEN, file_type, n);
        // A refused open (a library already open) sets no kind of its own.
        if (XLD_FailureKind == XLD_FAIL_NONE) XLD_FailureKind = XLD_FAIL_UNUSABLE;
    } else {
        uint8_t type = library_type();
        const int index = XLD_LocateSubfile(file_type, n, 1);
        if (index < 0) {
            // error 5 or 13 reported
        } else if (type > 3) {
            fail(XLD_ERR_ILLEGAL_TYPE, file_type, n, XLD_FAIL_INVALID);
        } else if (type == 1 || type == 3) {
            fail(XLD_ERR_PACKED_SAVE, file_type, n, XLD_FAIL_INVALID);
        } else {
            const uint32_t length = XLD_Library.current_length;
            int32_t offset = static_cast<int32_t>(XLD_DataStart() + XLD_Library.seek_distance);
            // A block shorter than the stored length would be read past its
            // end, so such a save is refused and nothing written; a longer one
            // (a record grown in memory) rewrites the library at its new length.
            if (MEM_GetBlockSize(handle) < length) {
                fail(XLD_ERR_WRITE, file_type, n, XLD_FAIL_INVALID);
            } else if (!g_located_in_file) {
                // Writing there would grow a damaged library at a place its
                // table does not describe.
                fail(XLD_ERR_WRITE, file_type, n, XLD_FAIL_UNUSABLE);
            } else if (MEM_GetBlockSize(handle) > length) {
                rebuilt = resized_library(handle, file_type, n, index);
            } else if (DOS_Seek(XLD_Library.file_handle, DOS_SEEK_START, offset) != 1) {
                fail(XLD_ERR_WRITE, file_type, n, XLD_FAIL_UNUSABLE);
            } else {
                uint32_t data = MEM_ClaimPointer(handle);
                if (data == 0 ||
                    DOS_Write(XLD_Library.file_handle, data, length) != static_cast<int32_t>(length))
                    fail(XLD_ERR_WRITE, file_type, n, XLD_FAIL_UNUSABLE);
                if (data) MEM_ReleasePointer(handle);
            }
        }
        XLD_Close();
    }
    // The grown library replaces the old one whole, or not at all.
    if (rebuilt) {
        save_whole_file(rebuilt, file_type);
        MEM_KillMemory(rebuilt);
    }
    pop_busy_pointer();
    return XLD_FailureKind == XLD_FAIL_NONE ? 1 : 0;
}

int32_t XLD_GetSubfileLength(uint32_t file_type, uint16_t n) {
    XLD_FailureKind = XLD_FAIL_NONE;
    if (!subfile_number_valid(file_type, n)) return -1;
    if (!XLD_Open(file_type, n, 0)) {
        XLD_Error(XLD_ERR_LIBRARY_OPEN, file_type, n);
        return -1;
    }
    int32_t result = -1;
    if (XLD_LocateSubfile(file_type, n, 0) >= 0)
        result = static_cast<int32_t>(XLD_Library.current_length);
    XLD_Close();
    return result;
}

int XLD_OpenSubfile(uint32_t file_type, uint16_t n, uint16_t* dos_handle, uint32_t* offset) {
    XLD_FailureKind = XLD_FAIL_NONE;
    if (!subfile_number_valid(file_type, n)) return 0;
    if (!XLD_Open(file_type, n, 0)) {
        XLD_Error(XLD_ERR_LIBRARY_OPEN, file_type, n);
        return 0;
    }
    const int index = XLD_LocateSubfile(file_type, n, 1);
    if (index < 0) {
        XLD_Close();
        return 0;
    }
    // A sub-file that starts past the file's end is handed out all the same:
    // the caller's read comes back short. Only an offset that 32 bits cannot
    // hold is refused.
    if (!g_located_in_file) {
        uint64_t start = XLD_DataStart();
        for (int i = 0; i < index; ++i) start += XLD_Library.lengths[i];
        if (start > INT32_MAX) {
            fail(XLD_ERR_READ, file_type, n, XLD_FAIL_UNUSABLE);
            XLD_Close();
            return 0;
        }
        XLD_Library.seek_distance = static_cast<uint32_t>(start);
    } else {
        XLD_Library.seek_distance = XLD_DataStart() + XLD_Library.seek_distance;
    }
    // The file now belongs to the caller.
    XLD_Library.open_flag = 0;
    if (dos_handle) *dos_handle = static_cast<uint16_t>(XLD_Library.file_handle);
    if (offset) *offset = XLD_Library.seek_distance;
    XLD_Library.file_handle = -1;
    return 1;
}

namespace {

uint32_t load_whole_file(uint32_t file_type) {
    size_t len = 0;
    if (!path_of(file_type, &len)) {
        fail(XLD_ERR_OPEN, file_type, 0, XLD_FAIL_INVALID);
        return 0;
    }
    uint32_t path = record_of(file_type)->path;
    if (!DOS_exists(path)) {
        fail(XLD_ERR_NO_FILE, file_type, 0, XLD_FAIL_MISSING);
        return 0;
    }
    int32_t length = DOS_GetFileLength(path);
    if (length < 0) {
        fail(XLD_ERR_NO_LENGTH, file_type, 0, XLD_FAIL_UNUSABLE);
        return 0;
    }
    uint32_t handle = MEM_Allocate(static_cast<uint32_t>(length), 0, file_type);
    if (handle == 0) {
        fail(XLD_ERR_NO_MEMORY, file_type, 0, XLD_FAIL_NO_MEMORY);
        return 0;
    }
    int file = DOS_Open(path, DOS_MODE_READ);
    if (file < 0) {
        MEM_KillMemory(handle);
        fail(XLD_ERR_OPEN, file_type, 0, XLD_FAIL_UNUSABLE);
        return 0;
    }
    uint32_t data = MEM_ClaimPointer(handle);
    bool ok = data != 0 && (length == 0 || DOS_Read(static_cast<int16_t>(file), data,
                                                    static_cast<uint32_t>(length)) == length);
    DOS_Close(static_cast<int16_t>(file));
    if (!ok) {
        if (data) MEM_ReleasePointer(handle);
        MEM_KillMemory(handle);
        fail(XLD_ERR_READ, file_type, 0, XLD_FAIL_UNUSABLE);
        return 0;
    }
    call_post_load(file_type, data, handle);
    MEM_ReleasePointer(handle);
    return handle;
}

// The temporary name beside the path: the same name with the extension "$$$".
bool make_temp_path(const char* path) {
    size_t len = strnlen(path, sizeof temp_path);
    if (len + 5 > sizeof temp_path) return false;
    std::memcpy(temp_path, path, len + 1);
    char* slash = std::strrchr(temp_path, '\\');
    char* dot = std::strrchr(temp_path, '.');
    if (dot && (!slash || dot > slash)) *dot = '\0';
    std::strcat(temp_path, ".$$$");
    return true;
}

int save_whole_file(uint32_t handle, uint32_t file_type) {
    size_t len = 0;
    char* path = path_of(file_type, &len);
    if (!path || !make_temp_path(path)) {
        fail(XLD_ERR_OPEN, file_type, 0, XLD_FAIL_INVALID);
        return 0;
    }
    uint32_t size = MEM_GetBlockSize(handle);
    uint32_t data = MEM_ClaimPointer(handle);
    if (data == 0) {
        fail(XLD_ERR_WRITE, file_type, 0, XLD_FAIL_INVALID);
        return 0;
    }
    const uint32_t temp = Game_ToGame(temp_path);
    int file = DOS_Open(temp, DOS_MODE_WRITE);
    if (file < 0) {
        MEM_ReleasePointer(handle);
        fail(XLD_ERR_OPEN, file_type, 0, XLD_FAIL_UNUSABLE);
        return 0;
    }
    bool ok = size == 0 || DOS_Write(static_cast<int16_t>(file), data, size) ==
                               static_cast<int32_t>(size);
    // Closing hands the last bytes to the system; a failure there is a failed write.
    if (DOS_Close(static_cast<int16_t>(file)) != 1) ok = false;
    MEM_ReleasePointer(handle);
    // The old file is replaced only by a complete new one.
    if (ok && Game_rename(temp, Game_ToGame(path)) != 0) ok = false;
    if (!ok) {
        Game_unlink(temp);
        fail(XLD_ERR_WRITE, file_type, 0, XLD_FAIL_UNUSABLE);
        return 0;
    }
    return 1;
}

}  // namespace

uint32_t XLD_LoadFile(uint32_t file_type) {
    XLD_FailureKind = XLD_FAIL_NONE;
    push_busy_pointer();
    uint32_t handle = load_whole_file(file_type);
    pop_busy_pointer();
    return handle;
}

uint32_t XLD_LoadLibraryFile(uint32_t file_type, uint16_t library) {
    XLD_FailureKind = XLD_FAIL_NONE;
    if (!set_library_digit(file_type, library)) {
        fail(XLD_ERR_SUBFILE_TOO_HIGH, file_type, 0, XLD_FAIL_INVALID);
        return 0;
    }
    return XLD_LoadFile(file_type);
}

int XLD_SaveFile(uint32_t handle, uint32_t file_type, uint16_t library) {
    XLD_FailureKind = XLD_FAIL_NONE;
    if (!set_library_digit(file_type, library)) {
        fail(XLD_ERR_SUBFILE_TOO_HIGH, file_type, 0, XLD_FAIL_INVALID);
        return 0;
    }
    push_busy_pointer();
    int result = save_whole_file(handle, file_type);
    pop_busy_pointer();
    return result;
}

int XLD_CloseFile(int16_t dos_handle) {
    return DOS_Close(dos_handle);
}

int XLD_FileExists(const char* dos_path) {
    uint32_t path = game_path(dos_path);
    return path ? DOS_exists(path) : 0;
}

int XLD_DirectoryExists(const char* dos_path) {
    uint32_t path = game_path(dos_path);
    if (!path) return 0;
    uint32_t listing = Game_opendir(path);
    if (!listing) return 0;
    Game_closedir(listing);
    return 1;
}

int XLD_ChangeDirectory(const char* dos_path) {
    uint32_t path = game_path(dos_path);
    return path ? DOS_setcurrentdir(path) : 0;
}

void XLD_Error(uint16_t code, uint32_t file_type, uint16_t subfile) {
    error_data.code = code;
    error_data.file_type = file_type;
    error_data.subfile = subfile;
    ERROR_PushErrorDOS(&XLD_PrintError, Game_ToGame(kModuleName), sizeof error_data,
                       Game_ToGame(&error_data));
}

void XLD_PrintError(uint32_t out, uint32_t data, uint32_t space) {
    char* text = static_cast<char*>(Game_ToHost(out));
    const uint8_t* entry = static_cast<const uint8_t*>(Game_ToHost(data));
    if (!text || space == 0) return;
    if (!entry) {
        text[0] = '\0';
        return;
    }
    uint16_t code = Game_ReadU16(entry);
    uint32_t file_type = Game_ReadU32(entry + 2);
    uint16_t subfile = Game_ReadU16(entry + 6);
    if (code >= XLD_ERROR_COUNT) code = XLD_ERR_ILLEGAL_CODE;

    // The name is read from the record now; copy it with a bound, since the
    // record may have changed since the push.
    char name[FILE_TYPE_DESCRIPTION_SIZE] = "";
    if (DataFileType* rec = record_of(file_type)) {
        const char* src = static_cast<const char*>(Game_ToHostChecked(rec->mem_type.name, 1));
        if (src) {
            size_t i = 0;
            for (; i + 1 < sizeof name && Game_ToHostChecked(rec->mem_type.name + i, 1) && src[i];
                 ++i)
                name[i] = src[i];
            name[i] = '\0';
        }
    }
    uint32_t limit = space < kPrintLimit ? space : kPrintLimit;
    if (subfile != 0)
        std::snprintf(text, limit, "%s\n     (Name : %s, Subfile number : %u)", kMessages[code], name,
                      static_cast<unsigned>(subfile));
    else
        std::snprintf(text, limit, "%s\n     (Name : %s)", kMessages[code], name);
}
