// Standard-library file and directory services of the game: see clib_file.h.
#include "platform/clib_file.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <string>

#include "platform/gamemem.h"
#include "platform/vfs.h"

// Gives the game C-library calls for files, directories, time, paths and strings, with 32-bit game
// addresses in place of pointers. Paths go through the vfs cache to host names, and calls that
// create, delete or rename a file update that cache after the host has succeeded. Open streams are
// known by cells in Game_FopenList and open listings by g_listings; a handle found in neither is
// refused. Host errors are translated into the game's numbers in errno_val. The find calls are
// built on opendir, readdir and closedir.
uint32_t Game_stdin = 0;
uint32_t Game_stdout = 0;
uint32_t Game_stderr = 0;

int32_t errno_val = 0;
// Indexed by the host's error number, it yields the game's number.
int32_t errno_rtable[256];

namespace {

// Host error numbers in the order of the game's numbers 0..40.
const int kHostErrors[41] = {
    0,       ENOENT, E2BIG,  ENOEXEC, EBADF,  ENOMEM,  EACCES, EEXIST,       EXDEV,
    EINVAL,  ENFILE, EMFILE, ENOSPC,  EDOM,   ERANGE,  EDEADLK, EINTR,       ECHILD,
    EAGAIN,  EBUSY,  EFBIG,  EIO,     EISDIR, ENOTDIR, EMLINK, ENOTBLK,      ENOTTY,
    ENXIO,   EPERM,  EPIPE,  EROFS,   ESPIPE, ESRCH,   ETXTBSY, EFAULT,      ENAMETOOLONG,
    ENODEV,  ENOLCK, ENOSYS, ENOTEMPTY, EILSEQ,
};

// Lets Game_MapErrno build the table on first use, so no start-up call is required.
bool g_errno_table_ready = false;

// The open streams of Game_fopen (game addresses of their cells).
Game_list_node* Game_FopenList = nullptr;

// Relies on the list being sorted by ascending key: the search gives up at the first larger one.
bool in_list(Game_list_node* list, uint32_t key) {
    for (Game_list_node* n = list; n; n = n->next) {
        if (n->key == key) return true;
        if (n->key > key) return false;
    }
    return false;
}

// Host text for a game address; null for 0 and for addresses outside the
// game memory.
const char* gstr(uint32_t a) { return static_cast<const char*>(Game_ToHostChecked(a, 1)); }

// Callers set errno to 0 before the host call, so a call that reports no error leaves 0 in
// errno_val.
void set_errno_after_host_call() { errno_val = Game_errno(); }

// ---- Listings ----------------------------------------------------------------

// The state of an open listing lives here; the record only mirrors it, so a
// damaged record can never make the services follow a stray address.
struct Listing {
    // The three entry pointers are changed through set_ref, so that each one holds a pin on its
    // entry.
    _file_entry_* dir = nullptr;
    _file_entry_* next = nullptr;   // entry to return next (the directory before the first read of a plain listing)
    _file_entry_* last = nullptr;
    std::string pattern;  // upper case
    bool has_pattern = false;
    bool first_read = false;
};
std::map<uint32_t, Listing> g_listings;

// The new entry is pinned before the old one is released; if both are the same entry, its pin
// count never drops in between.
void set_ref(_file_entry_*& slot, _file_entry_* v) {
    vfs_pin(v);
    vfs_unpin(slot);
    slot = v;
}

_file_entry_* E(uint32_t a) { return Game_ToHostAs<_file_entry_>(a); }

// The first entry from e on (e included) that is not gone and, with a
// pattern, matches it.
_file_entry_* first_usable(_file_entry_* e, const Listing& l) {
    for (; e; e = E(e->next)) {
        if (e->gone) continue;
        // "*.*" lists every entry, names without a dot included.
        if (l.has_pattern && l.pattern != "*.*" && !Game_MatchPattern(l.pattern.c_str(), e->dos_name))
            continue;
        return e;
    }
    return nullptr;
}

// Packs the file's local modification time in the DOS layout: 2024-03-15 14:30:20 gives time 10 +
// 30 * 32 + 14 * 2048 = 29642 and date 15 + 3 * 32 + 44 * 512 = 22639. A file that cannot be
// examined gets zeros for all three values.
void dos_time_date(const char* host_path, uint16_t* t, uint16_t* d, uint32_t* size) {
    *t = *d = 0;
    *size = 0;
    struct stat st;
    if (stat(host_path, &st) != 0) return;
    struct tm tmv;
    time_t mt = st.st_mtime;
    if (localtime_r(&mt, &tmv)) {
        // The year has seven bits counted from 1980, so years outside 1980 to 2107 are clamped to
        // the nearer end.
        int year = tmv.tm_year + 1900 - 1980;
        if (year < 0) year = 0;
        if (year > 127) year = 127;
        *t = uint16_t((tmv.tm_sec / 2) | (tmv.tm_min << 5) | (tmv.tm_hour << 11));
        *d = uint16_t(tmv.tm_mday | ((tmv.tm_mon + 1) << 5) | (year << 9));
    }
    *size = uint32_t(st.st_size);
}

// The copy lies in game memory because records store 32-bit addresses. It returns 0 when that
// memory is exhausted; the caller frees the copy.
uint32_t game_strdup(const char* s) {
    size_t n = std::strlen(s) + 1;
    char* p = static_cast<char*>(x86_malloc(n));
    if (!p) return 0;
    std::memcpy(p, s, n);
    return Game_ToGame(p);
}

_Game_FINDDATA_* find_record(uint32_t a) {
    return static_cast<_Game_FINDDATA_*>(Game_ToHostChecked(a, sizeof(_Game_FINDDATA_)));
}

void clear_find(_Game_FINDDATA_* r) {
    r->listing = 0;
    r->marker = 0;
    r->marker2 = 0;
}

void copy_found(_Game_FINDDATA_* r, const _Game_DIRENT_* d) {
    r->attr = d->attr;
    r->time = d->time;
    r->date = d->date;
    r->size = d->size;
    // 13 bytes are an 8.3 name: eight characters, a dot, three more and the terminator.
    std::memcpy(r->name, d->name, 13);
}

// Reads entries until one passes the attribute test; -1 at the end.
int find_next_passing(_Game_FINDDATA_* r) {
    uint32_t listing = r->listing;
    for (;;) {
        uint32_t got = Game_readdir(listing);
        if (!got) {
            // Reaching the end closes the listing and clears the record, so a later findnext fails
            // cleanly and a findclose has nothing left to free.
            Game_closedir(listing);
            clear_find(r);
            errno_val = GAME_ENOENT;
            return -1;
        }
        auto* d = Game_ToHostAs<_Game_DIRENT_>(got);
        // Skips an entry that carries one of the 0x16 bits which the caller's mask lacks.
        // Game_readdir gives files the attribute 0, so files always pass.
        if (d->attr & 0x16 & ~r->mask) continue;
        copy_found(r, d);
        return 0;
    }
}

const char* const kDays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Game_ctime hands out this one buffer, so each call overwrites the previous text. The text has 25
// characters for a four-digit year, plus a terminator.
char g_ctime_buffer[28];

}  // namespace

// ---- errno ----------------------------------------------------------------------

void Game_InitErrnoTable() {
    // Filling the table with its own indices first lets a host error without a counterpart pass
    // through unchanged.
    for (int i = 0; i < 256; ++i) errno_rtable[i] = i;
    // Inverts kHostErrors: ENOENT is 2 on Linux and stands at position 1, so entry 2 becomes 1.
    // Going downwards, the lowest game number would win if two positions shared a host number.
    for (int i = 40; i >= 0; --i) {
        int h = kHostErrors[i];
        if (h >= 0 && h < 256) errno_rtable[h] = i;
    }
    g_errno_table_ready = true;
}

int32_t Game_MapErrno(int host_err) {
    if (!g_errno_table_ready) Game_InitErrnoTable();
    // Numbers outside the table, negative ones included, are returned as they are.
    if (host_err >= 0 && host_err < 256) return errno_rtable[host_err];
    return host_err;
}

int32_t Game_errno() { return Game_MapErrno(errno); }
void Game_Set_errno_val() { errno_val = Game_errno(); }
void Game_Set_errno_error(int err) { errno_val = Game_MapErrno(err); }

// ---- Streams --------------------------------------------------------------------

void* Game_FileStream(uint32_t file) {
    if (!file) return nullptr;
    // The cell's bytes are about to be used as a host pointer, so only the standard streams and
    // cells made by Game_fopen are accepted. Callers report the null result as a bad handle.
    if (file != Game_stdin && file != Game_stdout && file != Game_stderr && !in_list(Game_FopenList, file))
        return nullptr;
    FILE* f = nullptr;
    std::memcpy(&f, Game_ToHost(file), sizeof f);
    return f;
}

// Returns a descriptor, or -1 with the reason in errno. Directories and special files such as
// devices are turned away.
int Game_OpenRegularFile(const char* host_path, int lookup, const _file_entry_* entry, int flags, int perm) {
    if (lookup == VFS_FOUND && entry && entry->is_dir) {
        errno = EISDIR;
        return -1;
    }
    // Non-blocking, so that a FIFO neither waits for a writer nor a reader.
    int fd = open(host_path, flags | O_NONBLOCK | O_CLOEXEC, perm);
    if (fd < 0) return -1;
    struct stat st {};
    // The check is made on the open descriptor, not on the path, so it applies to the very file
    // that will be used.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int err = S_ISDIR(st.st_mode) ? EISDIR : EACCES;
        close(fd);
        // Set after close, which may itself change errno.
        errno = err;
        return -1;
    }
    // Non-blocking mode was needed for the open alone; the stream built on the descriptor gets
    // ordinary blocking reads and writes.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

namespace {

// The open flags of an fopen mode ("r", "w", "a", each with "+", "b", "t"
// or "x" after it); -1 for any other mode.
int fopen_flags(const char* m) {
    int flags;
    switch (m[0]) {
        case 'r': flags = O_RDONLY; break;
        case 'w': flags = O_WRONLY | O_CREAT | O_TRUNC; break;
        case 'a': flags = O_WRONLY | O_CREAT | O_APPEND; break;
        default: return -1;
    }
    for (const char* c = m + 1; *c; ++c) {
        // The write-only bit must go, as it would not combine with O_RDWR into a valid access
        // mode; the other flags stay. "w+" thus becomes O_RDWR with O_CREAT and O_TRUNC. "b" and
        // "t" change nothing.
        if (*c == '+') flags = (flags & ~O_WRONLY) | O_RDWR;
        else if (*c == 'x') flags |= O_EXCL;
    }
    return flags;
}

}  // namespace

uint32_t Game_fopen(uint32_t dos_path, uint32_t mode) {
    const char* path = gstr(dos_path);
    const char* m = gstr(mode);
    if (!path || !m) {
        errno_val = GAME_EINVAL;
        return 0;
    }
    char host[VFS_PATH_BUFFER];
    _file_entry_* entry = nullptr;
    int r = vfs_get_real_name(path, host, &entry);
    if (r == VFS_REFUSED) {
        // The length test stops at the buffer size, so an overlong path is not scanned to its end.
        errno_val = strnlen(path, VFS_PATH_BUFFER) > VFS_PATH_MAX ? GAME_ENAMETOOLONG : GAME_ENOENT;
        return 0;
    }
    const int flags = fopen_flags(m);
    if (flags < 0) {
        errno_val = GAME_EINVAL;
        return 0;
    }
    errno = 0;
    FILE* f = nullptr;
    const int fd = Game_OpenRegularFile(host, r, entry, flags, GAME_NEW_FILE_MODE);
    if (fd >= 0) {
        // Creating and truncating happened in the open above; fdopen merely wraps the descriptor.
        // If it fails, the descriptor still belongs to this function and is closed.
        f = fdopen(fd, m);
        if (!f) close(fd);
    }
    set_errno_after_host_call();
    if (!f) return 0;
    // A name the cache did not know was created by the open, so it is entered and later listings
    // show it.
    if (r != VFS_FOUND) vfs_add_file(entry, host, 0);

    // A host FILE pointer does not fit a 32-bit game value. It is stored in this 8-byte cell, and
    // the cell's address serves as the game's stream handle.
    void* cell = x86_malloc(8);
    if (!cell) {
        std::fclose(f);
        errno_val = GAME_ENOMEM;
        return 0;
    }
    std::memset(cell, 0, 8);
    std::memcpy(cell, &f, sizeof f);
    uint32_t a = Game_ToGame(cell);
    // The handle is valid only once it is in the list; if that fails, the stream and the cell are
    // undone.
    if (!Game_list_insert(&Game_FopenList, a)) {
        std::fclose(f);
        x86_free(cell);
        errno_val = GAME_ENOMEM;
        return 0;
    }
    return a;
}

int Game_fclose(uint32_t file) {
    // The standard streams are not in the list, so the game cannot close them here.
    if (!file || !in_list(Game_FopenList, file)) {
        errno_val = GAME_EBADF;
        return -1;
    }
    // The pointer is read before the cell is freed, and the handle leaves the list first, so a
    // freed address is no longer accepted as a stream.
    FILE* f = static_cast<FILE*>(Game_FileStream(file));
    Game_list_remove(&Game_FopenList, file);
    x86_free(Game_ToHost(file));
    errno = 0;
    int rc = std::fclose(f);
    set_errno_after_host_call();
    return rc == 0 ? 0 : -1;
}

int Game_fcloseall() {
    // Runs for the streams in the list, leaving the standard ones open. Each close overwrites
    // errno_val, so the last one determines it.
    Game_list_clear(&Game_FopenList, [](uint64_t key) {
        uint32_t a = static_cast<uint32_t>(key);
        FILE* f = nullptr;
        std::memcpy(&f, Game_ToHost(a), sizeof f);
        x86_free(Game_ToHost(a));
        errno = 0;
        std::fclose(f);
        set_errno_after_host_call();
    });
    return 0;
}

int Game_fputs(uint32_t text, uint32_t file) {
    FILE* f = static_cast<FILE*>(Game_FileStream(file));
    const char* s = gstr(text);
    if (!f || !s) {
        // With both arguments bad, the stream error is the one reported.
        errno_val = f ? GAME_EINVAL : GAME_EBADF;
        return -1;
    }
    errno = 0;
    int rc = std::fputs(s, f);
    set_errno_after_host_call();
    return rc >= 0 ? 1 : -1;
}

uint32_t Game_fgets(uint32_t buf, int size, uint32_t file) {
    FILE* f = static_cast<FILE*>(Game_FileStream(file));
    if (!f) {
        errno_val = GAME_EBADF;
        return 0;
    }
    if (size <= 0) {
        errno_val = GAME_EINVAL;
        return 0;
    }
    // The whole size is checked in advance, since fgets may fill the buffer up to its last byte.
    char* b = static_cast<char*>(Game_ToHostChecked(buf, uint64_t(size)));
    if (!b) {
        errno_val = GAME_EINVAL;
        return 0;
    }
    errno = 0;
    char* r = std::fgets(b, size, f);
    set_errno_after_host_call();
    return r ? buf : 0;
}

// ---- Files and directories --------------------------------------------------------

int Game_unlink(uint32_t dos_path) {
    const char* path = gstr(dos_path);
    char host[VFS_PATH_BUFFER];
    _file_entry_* entry = nullptr;
    int r = path ? vfs_get_real_name(path, host, &entry) : VFS_REFUSED;
    // Game_CDir itself can't be deleted. A name missing from the cache is still tried on the host,
    // whose error then reaches the game.
    if (r == VFS_REFUSED || (r == VFS_FOUND && entry == &Game_CDir)) {
        errno_val = GAME_ENOENT;
        return -1;
    }
    errno = 0;
    int rc = ::unlink(host);
    set_errno_after_host_call();
    // The cache follows only a deletion that really happened.
    if (r == VFS_FOUND && rc == 0) vfs_delete_entry(entry);
    return rc;
}

int Game_rename(uint32_t old_path, uint32_t new_path) {
    const char* op = gstr(old_path);
    const char* np = gstr(new_path);
    char old_host[VFS_PATH_BUFFER], new_host[VFS_PATH_BUFFER];
    _file_entry_ *old_entry = nullptr, *new_entry = nullptr;
    int r1 = op ? vfs_get_real_name(op, old_host, &old_entry) : VFS_REFUSED;
    // The source must be known to the cache; a missing one is reported as GAME_EACCES, not as
    // GAME_ENOENT.
    if (r1 != VFS_FOUND || old_entry == &Game_CDir) {
        errno_val = GAME_EACCES;
        return -1;
    }
    int r2 = np ? vfs_get_real_name(np, new_host, &new_entry) : VFS_REFUSED;
    if (r2 == VFS_REFUSED || (r2 == VFS_FOUND && new_entry == &Game_CDir)) {
        errno_val = GAME_EACCES;
        return -1;
    }
    errno = 0;
    int rc = std::rename(old_host, new_host);
    set_errno_after_host_call();
    if (rc != 0) return rc;
    if (new_entry == old_entry) return 0;  // the same file (a change of case only)
    // If the target already existed, its entry is kept for the file that replaced it; otherwise
    // one is added with the old entry's directory flag. The old entry goes last because that flag
    // is read from it.
    if (r2 != VFS_FOUND) vfs_add_file(new_entry, new_host, static_cast<int>(old_entry->is_dir));
    vfs_delete_entry(old_entry);
    return 0;
}

uint32_t Game_getcwd(uint32_t buf, int size) {
    if (size < 0) {
        errno_val = GAME_EINVAL;
        return 0;
    }
    // Without a built cache the current directory is still the root.
    std::string text = Game_Current_Dir->dos_path ? Game_Current_Dir->dos_path : "C:";
    // The root is written with its backslash, other directories without: "C:" becomes "C:\", which
    // needs 4 bytes, so a size of 3 gives GAME_ERANGE.
    if (text == "C:") text += '\\';
    size_t need = text.size() + 1;
    // With no buffer the text goes into a new game-memory block of the needed length, whatever
    // size says; the block is the game's to free.
    if (!buf) {
        char* p = static_cast<char*>(x86_malloc(need));
        if (!p) {
            errno_val = GAME_ENOMEM;
            return 0;
        }
        std::memcpy(p, text.c_str(), need);
        return Game_ToGame(p);
    }
    if (size_t(size) < need) {
        errno_val = GAME_ERANGE;
        return 0;
    }
    char* p = static_cast<char*>(Game_ToHostChecked(buf, need));
    if (!p) {
        errno_val = GAME_EINVAL;
        return 0;
    }
    std::memcpy(p, text.c_str(), need);
    return buf;
}

// Compares letters exactly, so the caller brings both to the same case. Going back to the latest
// star is sufficient. For "*B" and "ABCB" the star first takes "A", B matches but text remains, so
// the star grows to "ABC" and the last B completes the match.
bool Game_MatchPattern(const char* pattern, const char* name) {
    const char* star_p = nullptr;  // pattern text after the most recent star
    const char* star_n = nullptr;  // name position that star is tried from
    const char* p = pattern;
    const char* n = name;
    for (;;) {
        if (*p == '*') {
            while (*p == '*') ++p;
            star_p = p;
            star_n = n;
            continue;
        }
        // Stars were skipped above, so at the end of the name anything left in the pattern needs a
        // character that is not there.
        if (!*n) return *p == 0;
        // A question mark stands for any single character except the dot, and so does not cross
        // from name to extension.
        if (*p && ((*p == '?' && *n != '.') || (*p != '?' && *p == *n))) {
            ++p;
            ++n;
            continue;
        }
        if (!star_p) return false;
        // The star takes one more character of the name.
        ++star_n;
        p = star_p;
        n = star_n;
    }
}

uint32_t Game_opendir(uint32_t path_addr) {
    const char* path = gstr(path_addr);
    if (!path) return 0;
    Listing l;
    _file_entry_* first = nullptr;
    // A wildcard selects a pattern listing; without one the path must name a directory, whose
    // entries are all listed.
    if (std::strpbrk(path, "*?")) {
        const char* slash = std::strrchr(path, '/');
        const char* bslash = std::strrchr(path, '\\');
        // Both separators are accepted and the later one splits directory from pattern: "A/B\*.C"
        // looks in "A/B".
        const char* sep = slash > bslash ? slash : bslash;
        _file_entry_* dir = Game_Current_Dir;
        if (sep) {
            // "\*.*" and "C:\*.*" name the root: there the separator belongs
            // to the directory part (without it they would name the current
            // directory).
            bool root_sep = sep == path || (sep == path + 2 && path[1] == ':');
            std::string dir_part(path, root_sep ? sep + 1 : sep);
            _file_entry_* e = nullptr;
            if (vfs_get_real_name(dir_part.c_str(), nullptr, &e) != VFS_FOUND || !e->is_dir) {
                errno_val = GAME_ENOENT;
                return 0;
            }
            dir = e;
        }
        l.has_pattern = true;
        const char* pat = sep ? sep + 1 : path;
        // "C:NAME*" is a pattern in the current directory.
        if (!sep && (path[0] == 'C' || path[0] == 'c') && path[1] == ':') pat = path + 2;
        for (const char* q = pat; *q; ++q)
            l.pattern += (*q >= 'a' && *q <= 'z') ? char(*q - 32) : *q;
        vfs_visit_dir(dir);
        l.dir = dir;
        first = first_usable(E(dir->first_child), l);
        // A search without a match fails at once, so a listing handed out has had at least one
        // entry at that moment.
        if (!first) {
            errno_val = GAME_ENOENT;
            return 0;
        }
    } else {
        _file_entry_* e = nullptr;
        if (vfs_get_real_name(path, nullptr, &e) != VFS_FOUND || !e->is_dir) {
            errno_val = GAME_ENOENT;
            return 0;
        }
        vfs_visit_dir(e);
        // An empty directory is reported like a missing one.
        if (!first_usable(E(e->first_child), l)) {
            errno_val = GAME_ENOENT;
            return 0;
        }
        l.dir = e;
        l.first_read = true;
        first = e;
    }

    auto* rec = static_cast<_Game_DIRENT_*>(x86_malloc(sizeof(_Game_DIRENT_)));
    uint32_t path_copy = game_strdup(path);
    uint32_t pattern_copy = l.has_pattern ? game_strdup(l.pattern.c_str()) : 0;
    // The three allocations are tested together, and whichever succeeded are released.
    if (!rec || !path_copy || (l.has_pattern && !pattern_copy)) {
        x86_free(rec);
        x86_free(Game_ToHost(path_copy));
        x86_free(Game_ToHost(pattern_copy));
        errno_val = GAME_ENOMEM;
        return 0;
    }
    std::memset(rec, 0, sizeof *rec);
    rec->next_entry = Game_ToGame(first);
    rec->pattern = pattern_copy;
    rec->first_read = l.first_read ? 1 : 0;
    rec->has_pattern = l.has_pattern ? 1 : 0;
    rec->before_first = 1;
    rec->path = path_copy;

    uint32_t a = Game_ToGame(rec);
    // The record's address is the key by which later calls find the listing. Entries are pinned
    // only now, when nothing can fail any more, so the error returns above have no pins to undo.
    Listing& stored = g_listings[a];
    stored.pattern = l.pattern;
    stored.has_pattern = l.has_pattern;
    stored.first_read = l.first_read;
    set_ref(stored.dir, l.dir);
    set_ref(stored.next, first);
    return a;
}

uint32_t Game_readdir(uint32_t dirent) {
    auto it = g_listings.find(dirent);
    if (it == g_listings.end()) return 0;
    Listing& l = it->second;
    auto* rec = Game_ToHostAs<_Game_DIRENT_>(dirent);
    if (!l.next) return 0;

    _file_entry_* ret;
    if (!l.has_pattern && l.first_read) {
        // The first child is looked up again here, so changes to the directory between opendir and
        // the first read are seen.
        ret = first_usable(E(l.dir->first_child), l);
        l.first_read = false;
        rec->first_read = 0;
    } else {
        // Entries removed meanwhile are skipped, not returned.
        ret = first_usable(l.next, l);
    }
    if (!ret) {
        // With no next entry, further reads return 0 at once until the listing is closed.
        set_ref(l.next, nullptr);
        rec->next_entry = 0;
        return 0;
    }
    // The following entry is chosen in advance and pinned, so the listing keeps its place between
    // calls.
    set_ref(l.next, first_usable(E(ret->next), l));
    set_ref(l.last, ret);

    rec->next_entry = l.next ? Game_ToGame(l.next) : 0;
    rec->attr = ret->is_dir ? GAME_A_SUBDIR : 0;
    uint16_t t, d;
    uint32_t size;
    // Time and size are read from the host at this moment, not taken from the cache.
    dos_time_date(ret->host_path, &t, &d, &size);
    rec->time = t;
    rec->date = d;
    rec->size = size;
    std::memcpy(rec->name, ret->dos_name, 13);
    rec->before_first = 0;
    rec->last_entry = Game_ToGame(ret);
    // The same record is returned each time, so the game must copy an entry before it reads the
    // next.
    return dirent;
}

int Game_closedir(uint32_t dirent) {
    if (!dirent) return 0;
    auto it = g_listings.find(dirent);
    if (it == g_listings.end()) {
        errno_val = GAME_EBADF;
        return -1;
    }
    Listing& l = it->second;
    // The pins are given back before the map entry is erased, since l refers into that entry.
    set_ref(l.next, nullptr);
    set_ref(l.last, nullptr);
    set_ref(l.dir, nullptr);
    auto* rec = Game_ToHostAs<_Game_DIRENT_>(dirent);
    x86_free(Game_ToHost(rec->pattern));
    x86_free(Game_ToHost(rec->path));
    x86_free(rec);
    g_listings.erase(it);
    return 0;
}

int Game_dos_findfirst(uint32_t pattern, uint32_t mask, uint32_t finddata) {
    _Game_FINDDATA_* r = find_record(finddata);
    if (!r) {
        errno_val = GAME_ENOENT;
        return -1;
    }
    // Only a listing that these services opened is freed; stale bytes are not.
    if (r->marker == GAME_FIND_MARKER && r->marker2 == GAME_FIND_MARKER2 && r->listing &&
        g_listings.count(r->listing))
        Game_closedir(r->listing);
    // The record is reset before any check can fail, so a failed search leaves no old listing for
    // findnext to continue.
    clear_find(r);
    if (mask & GAME_A_VOLID) {
        errno_val = GAME_ENOENT;
        return -1;
    }
    r->mask = uint8_t(mask & 0x16);
    // The listing's lifetime is tied to the record: it ends when the entries run out, at
    // findclose, or when the record is reused for another search.
    uint32_t listing = Game_opendir(pattern);
    if (!listing) {
        errno_val = GAME_ENOENT;
        return -1;
    }
    r->listing = listing;
    r->marker = GAME_FIND_MARKER;
    r->marker2 = GAME_FIND_MARKER2;
    return find_next_passing(r);
}

int Game_dos_findnext(uint32_t finddata) {
    _Game_FINDDATA_* r = find_record(finddata);
    // After the last entry the listing field is 0, so calling again keeps giving GAME_ENOENT.
    if (!r || !r->listing || !g_listings.count(r->listing)) {
        errno_val = GAME_ENOENT;
        return -1;
    }
    return find_next_passing(r);
}

int Game_dos_findclose(uint32_t finddata) {
    _Game_FINDDATA_* r = find_record(finddata);
    if (!r) return 0;
    // A search that has ended on its own has nothing open, so closing it again does no harm.
    if (r->listing && g_listings.count(r->listing)) Game_closedir(r->listing);
    clear_find(r);
    return 0;
}

// ---- Time ---------------------------------------------------------------------

uint32_t Game_ctime2(uint32_t time_addr, uint32_t buf, int size) {
    if (size <= 0) return buf;
    char* out = static_cast<char*>(Game_ToHostChecked(buf, uint64_t(size)));
    if (!out) return 0;
    // Emptied first, so each failure below returns a valid empty string.
    out[0] = 0;
    const void* tp = Game_ToHostChecked(time_addr, 4);
    if (!tp) return buf;
    // The game's time is a signed 32-bit number and is widened with its sign; values below 0 are
    // dates before 1970.
    time_t t = static_cast<int32_t>(Game_ReadU32(tp));
    struct tm tmv;
    if (!localtime_r(&t, &tmv) || tmv.tm_wday < 0 || tmv.tm_wday > 6 || tmv.tm_mon < 0 || tmv.tm_mon > 11)
        return buf;
    char text[64];
    // Time 0 in UTC gives "Thu Jan 01 00:00:00 1970" and a newline, 25 characters. The names come
    // from the tables above, so the host's language setting has no influence.
    int n = std::snprintf(text, sizeof text, "%s %s %02d %02d:%02d:%02d %d\n", kDays[tmv.tm_wday],
                          kMonths[tmv.tm_mon], tmv.tm_mday, tmv.tm_hour, tmv.tm_min, tmv.tm_sec,
                          tmv.tm_year + 1900);
    // The text is copied whole or not at all: those 25 characters need a size of at least 26,
    // otherwise the result stays empty.
    if (n > 0 && n < size) std::memcpy(out, text, size_t(n) + 1);
    return buf;
}

uint32_t Game_ctime(uint32_t time_addr) {
    return Game_ctime2(time_addr, Game_ToGame(g_ctime_buffer), sizeof g_ctime_buffer);
}

int Game_ftime(uint32_t timeb) {
    auto* r = static_cast<_Game_TIMEB_*>(Game_ToHostChecked(timeb, sizeof(_Game_TIMEB_)));
    if (!r) return -1;
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    r->time = uint32_t(tv.tv_sec);
    // Whole milliseconds, rounded down: 123456 microseconds give 123.
    r->millitm = uint16_t(tv.tv_usec / 1000);
    r->timezone = 0;
    r->dstflag = 0;
    return 0;
}

// ---- Paths ------------------------------------------------------------------

void Game_splitpath(uint32_t path, uint32_t drive, uint32_t dir, uint32_t name, uint32_t ext) {
    const char* p = gstr(path);
    // At most 145 characters are examined; a null path counts as empty and produces empty parts.
    size_t n = p ? strnlen(p, 145) : 0;
    long colon = -1, last_bs = -1, last_dot = -1;
    for (size_t i = 0; i < n; ++i) {
        if (p[i] == ':' && colon < 0) colon = long(i);
        if (p[i] == '\\') last_bs = long(i);
        if (p[i] == '.') last_dot = long(i);
    }
    // A dot before the last backslash belongs to a directory name, as in "A.B\FILE", and starts no
    // extension.
    if (last_dot >= 0 && last_dot < last_bs) last_dot = -1;

    // Copies one part, cut to its limit. An output address of 0 means the part is not wanted;
    // otherwise limit + 1 bytes must be available there, even for a shorter part.
    auto put = [&](uint32_t out, long from, long to, size_t limit) {
        if (!out) return;
        char* o = static_cast<char*>(Game_ToHostChecked(out, limit + 1));
        if (!o) return;
        size_t len = (to > from) ? size_t(to - from) : 0;
        if (len > limit) len = limit;
        if (len) std::memcpy(o, p + from, len);
        o[len] = 0;
    };
    // "C:\DIR\FILE.TXT" has its colon at 1, last backslash at 6 and last dot at 11. The directory
    // then runs from 2 to 7 and the name from 7 to 11, giving "C:", "\DIR\", "FILE" and ".TXT".
    long dir_start = colon >= 0 ? colon + 1 : 0;
    long name_start = (last_bs >= dir_start) ? last_bs + 1 : dir_start;
    long name_end = last_dot >= name_start ? last_dot : long(n);
    put(drive, 0, colon >= 0 ? colon + 1 : 0, 2);
    put(dir, dir_start, name_start, 129);
    put(name, name_start, name_end, 8);
    put(ext, last_dot >= name_start ? last_dot : long(n), long(n), 4);
}

// ---- String and memory calls ----------------------------------------------------

namespace {
char* H(uint32_t a) { return Game_ToHostAs<char>(a); }
// Keeps null as 0, so a strchr that finds nothing gives the game a null address.
uint32_t G(const char* p) { return p ? Game_ToGame(p) : 0; }
}  // namespace

uint32_t Game_strlen(uint32_t s) { return uint32_t(std::strlen(H(s))); }
uint32_t Game_strchr(uint32_t s, int c) { return G(std::strchr(H(s), c)); }
uint32_t Game_strcpy(uint32_t dst, uint32_t src) {
    std::strcpy(H(dst), H(src));
    return dst;
}
uint32_t Game_strcspn(uint32_t s, uint32_t reject) { return uint32_t(std::strcspn(H(s), H(reject))); }
uint32_t Game_strspn(uint32_t s, uint32_t accept) { return uint32_t(std::strspn(H(s), H(accept))); }
int Game_strncmp(uint32_t a, uint32_t b, uint32_t n) { return std::strncmp(H(a), H(b), n); }
uint32_t Game_strncpy(uint32_t dst, uint32_t src, uint32_t n) {
    std::strncpy(H(dst), H(src), n);
    return dst;
}
int Game_strncasecmp(uint32_t a, uint32_t b, uint32_t n) { return ::strncasecmp(H(a), H(b), n); }
uint32_t Game_memcpy(uint32_t dst, uint32_t src, uint32_t n) {
    // With a length of 0 the addresses are not even converted, so the game may pass 0 for them;
    // the two calls below do the same.
    if (n) std::memcpy(H(dst), H(src), n);
    return dst;
}
uint32_t Game_memmove(uint32_t dst, uint32_t src, uint32_t n) {
    if (n) std::memmove(H(dst), H(src), n);
    return dst;
}
uint32_t Game_memset(uint32_t dst, int c, uint32_t n) {
    if (n) std::memset(H(dst), c, n);
    return dst;
}
