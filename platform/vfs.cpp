// File-name cache: see vfs.h.
#include "platform/vfs.h"

#include <dirent.h>
#include <sys/stat.h>
#include <cerrno>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/gamemem.h"

_file_entry_ Game_CDir;
_file_entry_* Game_Current_Dir = &Game_CDir;

namespace {

_file_entry_* E(uint32_t a) { return Game_ToHostAs<_file_entry_>(a); }
uint32_t A(const _file_entry_* e) { return e ? Game_ToGame(e) : 0; }

char low(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }
char up(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }

// An 8.3 name: at most 12 characters, at most 8 before the dot, at most one
// dot, at most 3 after it.
bool is_83_name(const char* name) {
    size_t len = std::strlen(name);
    if (len == 0 || len > 12) return false;
    const char* dot = std::strchr(name, '.');
    if (!dot) return len <= 8;
    if (dot - name > 8) return false;
    if (std::strchr(dot + 1, '.')) return false;
    return std::strlen(dot + 1) <= 3;
}

char* dup_join(const char* a, char sep, const char* b) {
    size_t la = std::strlen(a), lb = std::strlen(b);
    if (la + 1 + lb > VFS_PATH_MAX) return nullptr;
    char* s = static_cast<char*>(std::malloc(la + lb + 2));
    if (!s) return nullptr;
    std::memcpy(s, a, la);
    s[la] = sep;
    std::memcpy(s + la + 1, b, lb + 1);
    return s;
}

void append_child(_file_entry_* dir, _file_entry_* e) {
    e->parent = A(dir);
    e->next = 0;
    e->prev = 0;
    uint32_t ea = A(e);
    if (!dir->first_child) {
        dir->first_child = ea;
        return;
    }
    _file_entry_* last = E(dir->first_child);
    while (last->next) last = E(last->next);
    last->next = ea;
    e->prev = A(last);
}

// A new node under dir for disk name, or null when it cannot be made.
_file_entry_* make_entry(_file_entry_* dir, const char* disk_name, bool is_dir) {
    if (std::strlen(disk_name) > 12) return nullptr;
    auto* e = static_cast<_file_entry_*>(x86_malloc(sizeof(_file_entry_)));
    if (!e) return nullptr;
    std::memset(e, 0, sizeof(*e));
    std::strcpy(e->disk_name, disk_name);
    for (size_t i = 0; disk_name[i]; ++i) e->dos_name[i] = up(disk_name[i]);
    e->dos_path = dup_join(dir->dos_path, '\\', e->dos_name);
    e->host_path = dup_join(dir->host_path, '/', e->disk_name);
    if (!e->dos_path || !e->host_path) {
        std::free(e->dos_path);
        std::free(e->host_path);
        x86_free(e);
        return nullptr;
    }
    e->is_dir = is_dir ? 1 : 0;
    append_child(dir, e);
    return e;
}

bool subtree_in_use(const _file_entry_* e) {
    if (e->pins) return true;
    for (uint32_t c = e->first_child; c; c = E(c)->next)
        if (subtree_in_use(E(c))) return true;
    return false;
}

void unlink_entry(_file_entry_* e) {
    _file_entry_* parent = E(e->parent);
    if (e->prev) E(e->prev)->next = e->next;
    else if (parent && parent->first_child == A(e)) parent->first_child = e->next;
    if (e->next) E(e->next)->prev = e->prev;
    e->next = e->prev = 0;
}

void free_subtree(_file_entry_* e) {
    while (e->first_child) free_subtree(E(e->first_child));
    unlink_entry(e);
    std::free(e->dos_path);
    std::free(e->host_path);
    x86_free(e);
}

// Frees gone entries that nothing uses any more, from e upwards.
void collect(_file_entry_* e) {
    while (e && e != &Game_CDir && e->gone && !subtree_in_use(e)) {
        _file_entry_* parent = E(e->parent);
        free_subtree(e);
        e = parent;
    }
}

void mark_gone(_file_entry_* e) {
    e->gone = 1;
    for (uint32_t c = e->first_child; c; c = E(c)->next) mark_gone(E(c));
}

// Removes an entry, or hides it (with its subtree) while something in it is
// in use; the last user's release frees it.
void remove_entry(_file_entry_* e) {
    if (subtree_in_use(e)) {
        mark_gone(e);
        return;
    }
    free_subtree(e);
}

// The rank of a child whose DOS name matched: the disk name equal to the DOS
// name first, then the all-lower-case disk name, then any other.
int case_rank(const _file_entry_* e) {
    if (std::strcmp(e->disk_name, e->dos_name) == 0) return 0;
    for (const char* p = e->disk_name; *p; ++p)
        if (*p >= 'A' && *p <= 'Z') return 2;
    return 1;
}

_file_entry_* find_child(_file_entry_* dir, const char* dos_name) {
    _file_entry_* best = nullptr;
    int best_rank = 3;
    for (uint32_t c = dir->first_child; c; c = E(c)->next) {
        _file_entry_* e = E(c);
        if (e->gone || std::strcmp(e->dos_name, dos_name) != 0) continue;
        int r = case_rank(e);
        if (r < best_rank || (r == best_rank && std::strcmp(e->disk_name, best->disk_name) < 0)) {
            best = e;
            best_rank = r;
        }
    }
    return best;
}

void ensure_read(_file_entry_* dir) {
    if (!dir->contents_read) vfs_visit_dir(dir);
}

// Copies and converts a DOS path for a walk; false when it is too long.
bool convert_path(const char* in, std::string& out) {
    size_t len = strnlen(in, VFS_PATH_MAX + 1);
    if (len > VFS_PATH_MAX) return false;
    out.resize(len);
    for (size_t i = 0; i < len; ++i) out[i] = in[i] == '/' ? '\\' : up(in[i]);
    return true;
}

// The start point of a converted path and the offset of its rest.
_file_entry_* start_point(const std::string& p, size_t& rest) {
    if (p.size() >= 2 && p[0] == 'C' && p[1] == ':') {
        if (p.size() >= 3 && p[2] == '\\') {
            rest = 3;
            return &Game_CDir;
        }
        rest = 2;
        return Game_Current_Dir;
    }
    if (!p.empty() && p[0] == '\\') {
        rest = 1;
        return &Game_CDir;
    }
    rest = 0;
    return Game_Current_Dir;
}

enum class Step { Ok, Missing, Refused };

// One directory step of a walk: ".", "..", or a child directory.
Step dir_step(_file_entry_*& dir, const std::string& comp) {
    ensure_read(dir);
    if (comp == ".") return Step::Ok;
    if (comp == "..") {
        // The root is its own parent: no walk through the tree climbs above
        // the game directory.
        dir = E(dir->parent);
        return Step::Ok;
    }
    _file_entry_* c = find_child(dir, comp.c_str());
    if (!c || !c->is_dir) return Step::Missing;
    dir = c;
    return Step::Ok;
}

// A part of a path that the tree does not hold becomes a host path as it
// stands, so it must not climb ("." or "..") or name a drive.
bool rest_is_safe(const std::string& rest) {
    size_t i = 0;
    while (i <= rest.size()) {
        size_t j = rest.find('\\', i);
        if (j == std::string::npos) j = rest.size();
        std::string comp = rest.substr(i, j - i);
        if (comp == "." || comp == "..") return false;
        if (comp.find(':') != std::string::npos) return false;
        i = j + 1;
    }
    return true;
}

void set_current(_file_entry_* e) {
    if (e == Game_Current_Dir) return;
    _file_entry_* old = Game_Current_Dir;
    vfs_pin(e);
    Game_Current_Dir = e;
    vfs_unpin(old);
}

// The tree lives until the process ends. At the very end the host-heap paths
// are given back, since leak checkers cannot see them through the game
// memory; the nodes themselves go with the game memory.
void release_paths(_file_entry_* e) {
    for (uint32_t c = e->first_child; c; c = E(c)->next) release_paths(E(c));
    if (e == &Game_CDir) return;
    std::free(e->dos_path);
    std::free(e->host_path);
    e->dos_path = e->host_path = nullptr;
}

struct ReleaseAtExit {
    ~ReleaseAtExit() {
        if (Game_CDir.dos_path) release_paths(&Game_CDir);
    }
} g_release_at_exit;

}  // namespace

void vfs_pin(_file_entry_* e) {
    if (e && e != &Game_CDir) ++e->pins;
}

void vfs_unpin(_file_entry_* e) {
    if (!e || e == &Game_CDir || e->pins == 0) return;
    if (--e->pins == 0) collect(e);
}

int vfs_init(int flag) {
    char* host = nullptr;
    if (flag == 1) {
        host = strdup(".");
    } else {
        char cwd[VFS_PATH_BUFFER];
        if (!getcwd(cwd, sizeof cwd)) return -1;
        host = strdup(cwd);
    }
    if (!host) return -1;

    // A second start drops the previous tree (entries still in use are only hidden).
    if (Game_CDir.dos_path) {
        _file_entry_* cur = Game_Current_Dir;
        Game_Current_Dir = &Game_CDir;
        vfs_unpin(cur);
        while (Game_CDir.first_child) {
            _file_entry_* c = E(Game_CDir.first_child);
            if (subtree_in_use(c)) {
                // Detach it; it is freed when its last user lets go.
                unlink_entry(c);
                mark_gone(c);
                c->parent = 0;
            } else {
                free_subtree(c);
            }
        }
        std::free(Game_CDir.dos_path);
        std::free(Game_CDir.host_path);
    }

    std::memset(&Game_CDir, 0, sizeof Game_CDir);
    std::strcpy(Game_CDir.dos_name, "C:");
    std::strcpy(Game_CDir.disk_name, ".");
    Game_CDir.dos_path = strdup("C:");
    Game_CDir.host_path = host;
    Game_CDir.is_dir = 1;
    Game_CDir.parent = A(&Game_CDir);
    Game_Current_Dir = &Game_CDir;
    vfs_visit_dir(&Game_CDir);
    return 0;
}

void vfs_visit_dir(_file_entry_* dir) {
    if (!dir || !dir->is_dir || !dir->host_path) return;
    dir->contents_read = 0;

    struct Listed {
        std::string name;
        bool is_dir;
        bool matched;
    };
    std::vector<Listed> listed;
    DIR* d = opendir(dir->host_path);
    if (d) {
        while (dirent* de = readdir(d)) {
            const char* n = de->d_name;
            if (!std::strcmp(n, ".") || !std::strcmp(n, "..") || !is_83_name(n)) continue;
            std::string host = std::string(dir->host_path) + "/" + n;
            if (host.size() > VFS_PATH_MAX) continue;
            struct stat st;
            if (stat(host.c_str(), &st) != 0) continue;
            if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) continue;
            listed.push_back({n, S_ISDIR(st.st_mode), false});
        }
        closedir(d);
    }

    // Children still on disk keep their entries (and so their subtrees,
    // listings and the current directory); vanished ones go.
    std::vector<_file_entry_*> vanished;
    for (uint32_t c = dir->first_child; c; c = E(c)->next) {
        _file_entry_* e = E(c);
        if (e->gone) continue;
        bool kept = false;
        for (auto& l : listed) {
            if (!l.matched && l.is_dir == (e->is_dir != 0) && l.name == e->disk_name) {
                l.matched = true;
                kept = true;
                break;
            }
        }
        if (!kept) vanished.push_back(e);
    }
    for (_file_entry_* e : vanished) remove_entry(e);
    if (!d) return;

    for (auto& l : listed) {
        if (l.matched) continue;
        if (!make_entry(dir, l.name.c_str(), l.is_dir)) return;  // the flag stays 0
    }
    dir->contents_read = 1;
}

void vfs_delete_entry(_file_entry_* entry) {
    if (!entry || entry == &Game_CDir) return;
    remove_entry(entry);
}

int vfs_get_real_name(const char* dos_path, char* host_path, _file_entry_** entry) {
    if (host_path) host_path[0] = 0;
    if (entry) *entry = nullptr;
    std::string p;
    // Without a built cache (the game directory could not be entered) no
    // path leads anywhere.
    if (!Game_CDir.host_path || !dos_path || !convert_path(dos_path, p)) return VFS_REFUSED;

    size_t pos;
    _file_entry_* dir = start_point(p, pos);
    int result = VFS_FOUND;
    _file_entry_* found = nullptr;
    size_t unresolved = std::string::npos;

    for (;;) {
        size_t bs = p.find('\\', pos);
        if (bs != std::string::npos && bs + 1 < p.size()) {
            Step s = dir_step(dir, p.substr(pos, bs - pos));
            if (s == Step::Refused) return VFS_REFUSED;
            if (s == Step::Missing) {
                result = VFS_NO_DIR;
                unresolved = pos;
                break;
            }
            pos = bs + 1;
            continue;
        }
        // The last component; a trailing backslash is dropped.
        std::string last = p.substr(pos, bs == std::string::npos ? std::string::npos : bs - pos);
        if (last.empty()) {
            found = dir;
            break;
        }
        ensure_read(dir);
        if (last != "." && last != "..") found = find_child(dir, last.c_str());
        if (!found) {
            result = VFS_NOT_FOUND;
            unresolved = pos;
        }
        break;
    }

    std::string host;
    if (result == VFS_FOUND) {
        host = found->host_path;
    } else {
        std::string rest = p.substr(unresolved);
        if (!rest_is_safe(rest)) return VFS_REFUSED;
        host = dir->host_path;
        host += '/';
        std::string lower = host;
        // A file or folder the game creates is named as the game spells it
        // (ERROR.LOG, SAVES\SAVE.002): the name the player is told. One that
        // another program made in lower case since the directory was read is
        // still found under that name.
        for (size_t i = unresolved; i < p.size(); ++i) {
            host += p[i] == '\\' ? '/' : dos_path[i];
            lower += p[i] == '\\' ? '/' : low(p[i]);
        }
        struct stat st;
        // (or that is reached through such a name, so the host reports what it is).
        if (lower != host && (lstat(lower.c_str(), &st) == 0 || errno != ENOENT)) host = lower;
    }
    if (host.size() > VFS_PATH_MAX) return VFS_REFUSED;
    if (host_path) std::memcpy(host_path, host.c_str(), host.size() + 1);
    if (entry) *entry = result == VFS_FOUND ? found : dir;
    return result;
}

_file_entry_* vfs_add_file(_file_entry_* dir, const char* host_path, int is_dir) {
    if (!dir || !host_path || !dir->host_path || !dir->is_dir || dir->gone) return nullptr;
    size_t dl = std::strlen(dir->host_path);
    if (std::strncmp(host_path, dir->host_path, dl) != 0 || host_path[dl] != '/') return nullptr;
    const char* name = host_path + dl + 1;
    // Deeper than the directory, or a name the tree cannot hold (a re-read
    // would not show it either).
    if (std::strchr(name, '/') || !is_83_name(name)) return nullptr;
    for (uint32_t c = dir->first_child; c; c = E(c)->next)
        if (!E(c)->gone && std::strcmp(E(c)->disk_name, name) == 0) return E(c);
    return make_entry(dir, name, is_dir != 0);
}

_file_entry_* vfs_get_current_dir() { return Game_Current_Dir; }

_file_entry_* vfs_set_current_dir(const char* dos_path) {
    std::string p;
    if (!Game_CDir.host_path || !dos_path || !convert_path(dos_path, p)) return nullptr;
    size_t pos;
    _file_entry_* dir = start_point(p, pos);
    if (pos < p.size() && p[pos] == '\\') return nullptr;
    while (pos < p.size()) {
        size_t bs = p.find('\\', pos);
        if (bs == std::string::npos) bs = p.size();
        if (dir_step(dir, p.substr(pos, bs - pos)) != Step::Ok) return nullptr;
        pos = bs + 1;
    }
    set_current(dir);
    return dir;
}
