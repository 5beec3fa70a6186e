// Fuzz program of the file-name cache's path resolution: DOS paths built from
// a dictionary of DOS path names ("..", "C:", backslashes, the names of the
// fixture's files and folders) and random bytes. Every host path it gives must
// lie inside the game directory by its text (no symbolic links in the
// fixture), fit its buffer and agree with the entry returned; the current
// directory always stays inside the tree. See tests/support/fuzz_driver.h.
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "platform/vfs.h"
#include "support/fuzz_driver.h"

const char kFuzzName[] = "path";

namespace {

std::string g_top;   // temporary directory: the game directory and a file beside it
std::string g_root;  // the game directory (the root's absolute host path)

void make_file(const std::string& rel) {
    const int fd = ::open((g_root + "/" + rel).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) ::close(fd);
}

// The host path stays inside the root by its text: its components after the
// root, with "." and ".." taken as the host takes them, never climb above it.
bool inside_root(const std::string& host) {
    if (host.compare(0, g_root.size(), g_root) != 0) return false;
    if (host.size() == g_root.size()) return true;
    if (host[g_root.size()] != '/') return false;
    long depth = 0;
    size_t i = g_root.size() + 1;
    while (i <= host.size()) {
        size_t j = host.find('/', i);
        if (j == std::string::npos) j = host.size();
        const std::string comp = host.substr(i, j - i);
        if (comp == "..") {
            if (--depth < 0) return false;
        } else if (!comp.empty() && comp != ".") {
            ++depth;
        }
        i = j + 1;
    }
    return true;
}

void check_entry(const _file_entry_* e) {
    fuzz::check(e && e->host_path && inside_root(e->host_path), "an entry outside the game directory");
}

}  // namespace

void fuzz_setup() {
    char tmpl[] = "/tmp/kx_pathfuzz_XXXXXX";
    fuzz::check(mkdtemp(tmpl) != nullptr, "no temporary directory");
    g_top = tmpl;
    g_root = g_top + "/game";
    for (const char* d : {"", "/XLDLIBS", "/XLDLIBS/ENGLISH", "/Saves", "/deep", "/deep/a", "/deep/a/b", "/MiXeD"})
        mkdir((g_root + d).c_str(), 0755);
    for (const char* f : {"SETUP.INI", "XLDLIBS/MapData0.xld", "XLDLIBS/ENGLISH/SYSTEXTS", "Saves/Save.001",
                          "deep/a/b/c.txt", "MiXeD/File.Txt", "README"})
        make_file(f);
    const int fd = ::open((g_top + "/secret.txt").c_str(), O_WRONLY | O_CREAT, 0644);
    if (fd >= 0) ::close(fd);
    char cwd[PATH_MAX];
    fuzz::check(getcwd(cwd, sizeof cwd) && chdir(g_root.c_str()) == 0 && vfs_init(0) == 0 && chdir(cwd) == 0,
                "cache not built");
    fuzz::check(std::string(Game_CDir.host_path) == g_root, "root is not the game directory");
}

void fuzz_teardown() {
    vfs_set_current_dir("C:\\");
    while (Game_CDir.first_child) vfs_delete_entry(Game_ToHostAs<_file_entry_>(Game_CDir.first_child));
    const std::string cmd = "rm -rf '" + g_top + "'";
    fuzz::check(std::system(cmd.c_str()) == 0, "temporary directory not removed");
}

void fuzz_one(const uint8_t* data, size_t size) {
    if (size == 0) return;
    const uint8_t action = data[0];
    std::string path(reinterpret_cast<const char*>(data + 1), size - 1);
    path = path.c_str();  // a DOS path ends at its first NUL

    if (action % 8 == 0) vfs_set_current_dir("C:\\");
    if (action % 4 == 1) {
        _file_entry_* before = vfs_get_current_dir();
        _file_entry_* d = vfs_set_current_dir(path.c_str());
        fuzz::check(d ? vfs_get_current_dir() == d && d->is_dir : vfs_get_current_dir() == before,
                    "current directory changed wrongly");
        check_entry(vfs_get_current_dir());
    }
    char host[VFS_PATH_BUFFER + 16];
    std::memset(host, 0x7E, sizeof host);
    _file_entry_* e = reinterpret_cast<_file_entry_*>(1);
    const int r = vfs_get_real_name(path.c_str(), host, &e);
    for (size_t i = VFS_PATH_BUFFER; i < sizeof host; ++i) fuzz::check(host[i] == 0x7E, "host path overran its buffer");
    switch (r) {
    case VFS_REFUSED:
        fuzz::check(host[0] == 0 && e == nullptr, "a refused path left a host path or entry");
        break;
    case VFS_FOUND:
        fuzz::check(inside_root(host), "found outside the game directory");
        fuzz::check(e && std::strcmp(e->host_path, host) == 0, "found entry differs from its host path");
        break;
    case VFS_NOT_FOUND:
    case VFS_NO_DIR: {
        fuzz::check(inside_root(host), "a new path outside the game directory");
        fuzz::check(e && e->is_dir, "no directory for a path not found");
        const size_t dl = std::strlen(e->host_path);
        fuzz::check(std::strncmp(host, e->host_path, dl) == 0 && host[dl] == '/', "path not below its directory");
        break;
    }
    default:
        fuzz::violation("unknown result");
    }
    fuzz::check(std::strlen(host) <= VFS_PATH_MAX, "host path too long");
}

std::vector<std::string> fuzz_seeds() {
    return {"\x02" "C:\\XLDLIBS\\MAPDATA0.XLD", "\x02..\\..\\SECRET.TXT", "\x01" "DEEP\\A\\B", "\x03" "C.TXT",
            "\x02\\SAVES\\..\\SAVES\\SAVE.001", "\x05" "C:..\\X", "\x02" "D:\\GAME\\X", "\x02" "C:MIXED\\FILE.TXT",
            "\x01..", "\x02" "C:\\", "\x02", "\x02XLDLIBS\\NEW\\..\\..\\..\\X", "\x02/etc/passwd"};
}

std::vector<std::string> fuzz_dictionary() {
    return {"..",       ".",      "\\",         "C:",      "C:\\",     "D:",        "/",          "XLDLIBS",
            "ENGLISH",  "SYSTEXTS", "SAVES",   "SAVE.001", "SETUP.INI", "DEEP",      "A",          "B",
            "C.TXT",    "MIXED",  "FILE.TXT",   "..\\",    ".\\",      "\\\\",      "*.*",        ":",
            "SECRET.TXT", "game", "MAPDATA0.XLD", "README", "ABCDEFGHIJKLMNOP", std::string(1, '\0'), "\xE4",
            "..\\..\\..\\", "NEW\\"};
}

