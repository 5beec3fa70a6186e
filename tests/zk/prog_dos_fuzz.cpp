// Fuzz program of the DOS file library and the game's file and directory
// services: sequences of opens (every mode), reads, writes, seeks, closes,
// existence tests, lengths, directory changes, streams, deletes, renames and
// listings on paths made of DOS path names, in a game directory that also
// holds a FIFO and a folder. After every sequence: nothing changed beside the
// game directory, no call blocked (a FIFO opened as a file would), every
// handle the round opened closes, and the current directory is in the tree.
// Files are cut back once they pass 64 KB. See tests/support/fuzz_driver.h.
#include <climits>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/clib_file.h"
#include "platform/vfs.h"
#include "support/fuzz_driver.h"
#include "zk/basemem.h"
#include "zk/dos.h"
#include "zk/error.h"

const char kFuzzName[] = "dos";

namespace {

std::string g_top;   // holds the game directory and one file beside it
std::string g_root;  // the game directory
char* g_path;        // game-memory texts and buffers
char* g_path2;
char* g_mode;
char* g_buffer;
constexpr uint32_t kBuffer = 512;

const char* const kNames[] = {"DATA.BIN", "C:",      "C:\\",     "",         ".",        "..",      "SUB",
                               "MIXED.TXT", "PIPE",   "NEW.DAT",  "OTHER.TXT", "NODIR",    "OUTSIDE.TXT", "*.*",
                               "D:",        "\\",     "FIFO",     "LINK",     "SUB2",     "X"};
constexpr uint32_t kNameCount = sizeof kNames / sizeof kNames[0];

void make(const std::string& rel, const char* bytes) {
    const int fd = ::open((g_root + "/" + rel).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
        if (::write(fd, bytes, std::strlen(bytes)) < 0) fuzz::violation("fixture write");
        ::close(fd);
    }
}

// Up to three names joined by backslashes.
void build_path(char* out, const uint8_t*& p, const uint8_t* end) {
    std::string s;
    const uint32_t n = p < end ? 1 + *p++ % 3 : 1;
    for (uint32_t i = 0; i < n; ++i) {
        if (i) s += '\\';
        s += kNames[p < end ? *p++ % kNameCount : 0];
    }
    std::strcpy(out, s.c_str());
}

// Only the game directory may change: the directory around it keeps exactly
// its two entries, and the file there keeps its bytes.
void check_outside() {
    DIR* d = opendir(g_top.c_str());
    fuzz::check(d != nullptr, "top directory gone");
    int n = 0;
    while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        fuzz::check(name == "game" || name == "outside.txt", "a file was made beside the game directory");
        ++n;
    }
    closedir(d);
    struct stat st;
    fuzz::check(stat((g_top + "/outside.txt").c_str(), &st) == 0 && st.st_size == 6, "the outside file changed");
    fuzz::check(stat(g_root.c_str(), &st) == 0 && S_ISDIR(st.st_mode), "the game directory is no longer one");
}

// A round writes at most a few KB; every 64 rounds files above 64 KB are
// cut back, so the game directory stays small however long the run.
void bound_files(const std::string& dir) {
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = dir + "/" + name;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) bound_files(path);
        else if (S_ISREG(st.st_mode) && st.st_size > 64 * 1024) fuzz::check(truncate(path.c_str(), 0) == 0, "cannot cut a file");
    }
    closedir(d);
}

[[maybe_unused]] void on_alarm(int) {
    static const char msg[] = "dos fuzz: a call blocked\n";
    if (::write(2, msg, sizeof msg - 1) < 0) {}
    _exit(1);
}

}  // namespace

void fuzz_setup() {
    char tmpl[] = "/tmp/kx_dosfuzz_XXXXXX";
    fuzz::check(mkdtemp(tmpl) != nullptr, "no temporary directory");
    g_top = tmpl;
    g_root = g_top + "/game";
    mkdir(g_root.c_str(), 0755);
    mkdir((g_root + "/sub").c_str(), 0755);
    make("DATA.BIN", "0123456789abcdef");
    make("sub/Mixed.Txt", "line one\nline two\n");
    mkfifo((g_root + "/FIFO").c_str(), 0644);  // in the cache? FIFOs are never entries
    const int fd = ::open((g_top + "/outside.txt").c_str(), O_WRONLY | O_CREAT, 0644);
    if (fd >= 0) {
        if (::write(fd, "secret", 6) != 6) fuzz::violation("fixture write");
        ::close(fd);
    }
    if (symlink("sub", (g_root + "/link").c_str()) != 0) fuzz::violation("no symbolic link");
    char cwd[PATH_MAX];
    fuzz::check(getcwd(cwd, sizeof cwd) && chdir(g_root.c_str()) == 0 && vfs_init(0) == 0 && chdir(cwd) == 0,
                "cache not built");
    mkfifo((g_root + "/pipe").c_str(), 0644);  // made later: found through the lower-case name
    Game_InitErrnoTable();
    fuzz::check(DOS_Init() == 1, "DOS_Init failed");
    ERROR_Init(nullptr);
    g_path = static_cast<char*>(x86_malloc(256));
    g_path2 = static_cast<char*>(x86_malloc(256));
    g_mode = static_cast<char*>(x86_malloc(8));
    g_buffer = static_cast<char*>(x86_malloc(kBuffer + 1));
#ifndef KX_LIBFUZZER
    // libFuzzer keeps the real-time timer for its own -timeout.
    std::signal(SIGALRM, on_alarm);
#endif
}

void fuzz_teardown() {
    DOS_Exit();
    Game_fcloseall();
    vfs_set_current_dir("C:\\");
    while (Game_CDir.first_child) vfs_delete_entry(Game_ToHostAs<_file_entry_>(Game_CDir.first_child));
    for (char* p : {g_path, g_path2, g_mode, g_buffer}) x86_free(p);
    const std::string cmd = "rm -rf '" + g_top + "'";
    fuzz::check(std::system(cmd.c_str()) == 0, "temporary directory not removed");
}

void fuzz_one(const uint8_t* data, size_t size) {
    static const uint32_t kModes[] = {DOS_MODE_READ, DOS_MODE_WRITE, DOS_MODE_READWRITE, DOS_MODE_APPEND, 6, 16, 0, 3};
    static const char* const kFopenModes[] = {"rb", "wb", "rt", "wt", "ab", "r+", "w+", "a+", "x", "rx"};
    const uint8_t* p = data;
    const uint8_t* const end = data + size;
    int handles[8];
    int open_handles = 0;
    uint32_t streams[4];
    int open_streams = 0;
    vfs_set_current_dir("C:\\");
#ifndef KX_LIBFUZZER
    alarm(5);
#endif
    for (int op = 0; p < end && op < 24; ++op) {
        const uint8_t code = *p++;
        const uint8_t arg = p < end ? *p++ : 0;
        const uint32_t path = Game_ToGame(g_path);
        switch (code % 14) {
        case 0: {
            build_path(g_path, p, end);
            const int h = DOS_Open(path, kModes[arg % 8]);
            fuzz::check(h >= -1 && h < DOS_MAX_FILES, "handle out of range");
            if (h >= 0 && open_handles < 8) handles[open_handles++] = h;
            else if (h >= 0) DOS_Close(static_cast<int16_t>(h));
            break;
        }
        case 1:
            if (open_handles) {
                const int32_t r = DOS_Read(static_cast<int16_t>(handles[arg % open_handles]), Game_ToGame(g_buffer),
                                           arg % (kBuffer + 1));
                fuzz::check(r >= -1 && r <= static_cast<int32_t>(kBuffer), "read count out of range");
            }
            break;
        case 2:
            if (open_handles) {
                const int32_t r = DOS_Write(static_cast<int16_t>(handles[arg % open_handles]), Game_ToGame(g_buffer),
                                            arg % 200);
                fuzz::check(r >= -1 && r < 200, "write count out of range");
            }
            break;
        case 3:
            if (open_handles) {
                const int32_t offset = static_cast<int32_t>(static_cast<int8_t>(p < end ? *p++ : 0)) * 37;
                DOS_Seek(static_cast<int16_t>(handles[arg % open_handles]), arg % 3, offset);
                DOS_GetSeekPosition(static_cast<int16_t>(handles[arg % open_handles]));
            }
            break;
        case 4:
            if (open_handles) {
                const int i = arg % open_handles;
                fuzz::check(DOS_Close(static_cast<int16_t>(handles[i])) == 1, "an open handle did not close");
                handles[i] = handles[--open_handles];
            } else {
                DOS_Close(static_cast<int16_t>(arg % 60 - 5));
            }
            break;
        case 5:
            build_path(g_path, p, end);
            DOS_exists(path);
            break;
        case 6:
            build_path(g_path, p, end);
            DOS_GetFileLength(path);
            break;
        case 7:
            build_path(g_path, p, end);
            DOS_setcurrentdir(path);
            break;
        case 8: {
            build_path(g_path, p, end);
            std::strcpy(g_mode, kFopenModes[arg % 10]);
            const uint32_t f = Game_fopen(path, Game_ToGame(g_mode));
            if (f && open_streams < 4) streams[open_streams++] = f;
            else if (f) Game_fclose(f);
            break;
        }
        case 9:
            if (open_streams) {
                const uint32_t f = streams[arg % open_streams];
                if (arg & 1) {
                    std::strcpy(g_buffer, "text\n");
                    Game_fputs(Game_ToGame(g_buffer), f);
                } else {
                    Game_fgets(Game_ToGame(g_buffer), static_cast<int>(arg % kBuffer), f);
                }
            }
            break;
        case 10:
            if (open_streams) {
                const int i = arg % open_streams;
                Game_fclose(streams[i]);
                streams[i] = streams[--open_streams];
            }
            break;
        case 11:
            build_path(g_path, p, end);
            Game_unlink(path);
            break;
        case 12:
            build_path(g_path, p, end);
            build_path(g_path2, p, end);
            Game_rename(path, Game_ToGame(g_path2));
            break;
        default: {
            build_path(g_path, p, end);
            const uint32_t listing = Game_opendir(path);
            if (listing) {
                for (int i = 0; i < 64 && Game_readdir(listing); ++i) {
                }
                Game_closedir(listing);
            }
            break;
        }
        }
    }
#ifndef KX_LIBFUZZER
    alarm(0);
#endif
    for (int i = 0; i < open_handles; ++i)
        fuzz::check(DOS_Close(static_cast<int16_t>(handles[i])) == 1, "an open handle did not close");
    for (int i = 0; i < open_streams; ++i) Game_fclose(streams[i]);
    for (const DosFileEntry& e : DOS_file_table) fuzz::check(e.mode == 0, "a DOS file left open");
    ERROR_ClearStack();
    char cwd[128];
    fuzz::check(Game_getcwd(Game_ToGame(g_buffer), 128) != 0, "no current directory");
    std::strncpy(cwd, g_buffer, sizeof cwd - 1);
    cwd[sizeof cwd - 1] = 0;
    fuzz::check(std::strncmp(cwd, "C:\\", 3) == 0, "current directory off the drive");
    fuzz::check(std::string(vfs_get_current_dir()->host_path).compare(0, g_root.size(), g_root) == 0,
                "current directory outside the game directory");
    if (fuzz::state().round % 16 == 0) check_outside();
    if (fuzz::state().round % 64 == 0) bound_files(g_root);
}

std::vector<std::string> fuzz_seeds() {
    // (op, arg, path names...) triples: opens of the FIFO, the folder, the
    // empty path and the root in every mode, reads, writes and renames.
    return {std::string("\x00\x00\x00\x08\x00\x01\x00\x08\x05\x00\x00\x08", 12),
            std::string("\x00\x00\x00\x06\x00\x01\x00\x03\x00\x00\x00\x02", 12),
            std::string("\x00\x01\x00\x09\x02\x10\x01\x20\x04\x00", 10),
            std::string("\x08\x01\x00\x09\x09\x01\x0A\x00\x0B\x00\x00\x09", 12),
            std::string("\x0C\x00\x00\x00\x00\x0A\x0D\x00\x01\x06\x00\x01\x00\x05", 14),
            std::string("\x07\x00\x00\x06\x00\x00\x00\x05\x05\x00\x00\x10\x00\x00\x00\x11", 16)};
}

std::vector<std::string> fuzz_dictionary() {
    return {std::string(1, '\0'), std::string("\x00\x00\x00", 3), std::string("\x08\x01\x00", 3),
            std::string("\x0C\x00\x01", 3), std::string("\x00\x01\x00", 3)};
}
