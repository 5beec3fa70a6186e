// Test fixture for the data-file code: a temporary game directory mounted as
// drive C:, the DOS library, a fresh memory manager with one area, the error
// capture, the UI stand-in counters and the file-type table at their start.
//
// Files are written on the host first (put, put_library, ...); mount() then
// builds the file-name cache over them and enters the game directory as data
// directory 0. Files added on the host after mount() need remount().
#pragma once

#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/clib_file.h"
#include "platform/gamemem.h"
#include "platform/routines.h"
#include "platform/vfs.h"
#include "src/game_errors.h"
#include "src/ui/ui_services.h"
#include "src/xftypes.h"
#include "src/xld.h"
#include "src/xld_writer.h"
#include "zk/basemem.h"
#include "zk/dos.h"
#include "zk/error.h"
#include "zk/error_capture.h"
#include "zk/mem.h"

// A probe in place of LABDATA0's post-load routine, for tests of the
// loaders: it notes that, when and with what they called the routine.
struct PostLoadProbe {
    uint32_t calls;
    uint32_t last_data;       // game address of the loaded bytes
    uint32_t last_handle;
    uint32_t last_file_type;  // game address of the file-type record
    uint32_t last_claims;     // claim count of the handle during the call
    // When set, called with the same arguments at the end of every call.
    void (*hook)(uint32_t data, uint32_t handle, uint32_t file_type);
};
inline PostLoadProbe Post_load_probe;
inline void Probe_post_load(uint32_t data, uint32_t handle, uint32_t file_type) {
    Post_load_probe.calls++;
    Post_load_probe.last_data = data;
    Post_load_probe.last_handle = handle;
    Post_load_probe.last_file_type = file_type;
    MemoryHandle* record = MEM_HandleRecord(handle);
    Post_load_probe.last_claims = record ? record->claims : 0;
    if (Post_load_probe.hook) Post_load_probe.hook(data, handle, file_type);
}
// Puts the probe into LABDATA0's row (Reset_file_types puts the routine back).
inline void Install_post_load_probe() {
    Get_file_type_record(FT_LAB_DATA);
    Data_file_types[FT_LAB_DATA].post_load = Game_RoutineId(&Probe_post_load);
}

namespace data_test {

using Bytes = xld_writer::Bytes;

// While it lives, no file of the process grows past `bytes` (writes beyond
// fail with EFBIG, as on a full disk): the injected write failure of the
// savers, which only write regular files.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        struct rlimit limit = old_;
        limit.rlim_cur = bytes;
        handler_ = std::signal(SIGXFSZ, SIG_IGN);
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, handler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    struct rlimit old_ {};
    void (*handler_)(int) = SIG_DFL;
};

inline Bytes bytes_of(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// One line per error entry, as the game's log prints it.
inline std::vector<std::string> error_lines() {
    return error_capture::take();
}

class DataDir : public ::testing::Test {
protected:
    static constexpr uint32_t kAreaSize = 1u << 20;

    void SetUp() override {
        ASSERT_TRUE(getcwd(old_cwd_, sizeof old_cwd_));
        char tmpl[] = "/tmp/kx_data_XXXXXX";
        ASSERT_TRUE(mkdtemp(tmpl));
        dir_ = tmpl;
        Game_InitErrnoTable();
        DOS_Exit();
        ASSERT_EQ(DOS_Init(), 1);
        MEM_Exit();
        // The request must lie in game memory: a local of the test thread.
        MemoryAreaRequest request{0xFF, BASEMEM_KIND_EXTENDED, 0, kAreaSize, 0};
        ASSERT_EQ(MEM_Init(1, Game_ToGame(&request)), 1);
        error_capture::install();
        UI_ResetServiceCounters();
        Reset_file_types();
        XLD_Close();
        XLD_FailureKind = 0;
        Post_load_probe = PostLoadProbe{};
    }

    void TearDown() override {
        XLD_Close();
        MEM_Exit();
        DOS_Exit();
        ERROR_Init(nullptr);
        Reset_file_types();
        Post_load_probe = PostLoadProbe{};
        drop_cache();
        std::string cmd = "rm -rf '" + dir_ + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }

    // ---- Host side -------------------------------------------------------

    std::string host(const std::string& rel) const { return dir_ + "/" + rel; }

    void make_dir(const std::string& rel) {
        std::string path = dir_;
        std::stringstream segments(rel);
        std::string name;
        while (std::getline(segments, name, '/')) {
            path += "/" + name;
            mkdir(path.c_str(), 0755);
        }
    }

    void put(const std::string& rel, const std::string& bytes) {
        size_t slash = rel.rfind('/');
        if (slash != std::string::npos) make_dir(rel.substr(0, slash));
        std::ofstream f(host(rel), std::ios::binary | std::ios::trunc);
        f << bytes;
    }

    void put_bytes(const std::string& rel, const Bytes& bytes) {
        put(rel, std::string(bytes.begin(), bytes.end()));
    }

    void put_library(const std::string& rel, const std::vector<Bytes>& subfiles, uint8_t type = 0) {
        size_t slash = rel.rfind('/');
        if (slash != std::string::npos) make_dir(rel.substr(0, slash));
        std::string error;
        ASSERT_TRUE(xld_writer::WriteLibrary(host(rel), subfiles, type, &error)) << error;
    }

    std::string read(const std::string& rel) const {
        std::ifstream f(host(rel), std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }

    bool exists(const std::string& rel) const {
        struct stat st;
        return lstat(host(rel).c_str(), &st) == 0;
    }

    // ---- Game side -------------------------------------------------------

    // Builds the file-name cache over the directory and enters it as data
    // directory 0 (the current DOS directory).
    void mount() {
        drop_cache();
        ASSERT_EQ(chdir(dir_.c_str()), 0);
        ASSERT_EQ(vfs_init(0), 0);
        ASSERT_EQ(chdir(old_cwd_), 0);
        ASSERT_TRUE(vfs_set_current_dir("C:\\"));
        Add_game_directory();
        ERROR_ClearStack();
    }

    static int open_dos_files() {
        int n = 0;
        for (const DosFileEntry& e : DOS_file_table) n += e.mode != 0;
        return n;
    }

    static int claimed_handles() {
        int n = 0;
        for (const MemoryHandle& h : MEM_Handles) n += h.block != 0 && h.claims != 0;
        return n;
    }

    static int allocated_handles() {
        int n = 0;
        for (const MemoryHandle& h : MEM_Handles) n += h.block != 0 && (h.flags & MEM_HANDLE_ALLOCATED);
        return n;
    }

    // Nothing left behind by an XLD call: no open file or library, no claim,
    // every busy pointer popped, and the memory manager sound.
    void expect_clean() {
        EXPECT_EQ(open_dos_files(), 0);
        EXPECT_EQ(XLD_Library.open_flag, 0);
        EXPECT_EQ(claimed_handles(), 0);
        EXPECT_EQ(UI_service_counters.push_pointer_calls, UI_service_counters.pop_pointer_calls);
        EXPECT_EQ(UI_service_counters.pointer_depth, 0u);
        EXPECT_EQ(MEM_CheckMemory(), 1);
    }

    std::string handle_bytes(uint32_t handle) {
        uint32_t size = MEM_GetBlockSize(handle);
        uint32_t data = MEM_ClaimPointer(handle);
        std::string out(Game_ToHostAs<const char>(data), size);
        MEM_ReleasePointer(handle);
        return out;
    }

    uint32_t handle_with(const std::string& bytes, uint32_t user_value = 0) {
        uint32_t h = MEM_Allocate(static_cast<uint32_t>(bytes.size()), user_value,
                                  Game_ToGame(&MEM_DefaultFileType));
        if (!h) return 0;
        uint32_t data = MEM_ClaimPointer(h);
        std::memcpy(Game_ToHost(data), bytes.data(), bytes.size());
        MEM_ReleasePointer(h);
        return h;
    }

    static DataFileType* record(uint32_t file_type) { return Game_ToHostAs<DataFileType>(file_type); }

    std::string dir_;

private:
    void drop_cache() {
        // The cache's entries lie in the game memory, where the leak checker
        // does not look for the paths they hold: drop them here.
        vfs_set_current_dir("C:\\");
        while (Game_CDir.first_child)
            vfs_delete_entry(Game_ToHostAs<_file_entry_>(Game_CDir.first_child));
    }

    char old_cwd_[PATH_MAX];
};

// Only the "Xload" lines of the captured stack (the DOS library adds its own).
inline std::vector<std::string> xload_lines() {
    std::vector<std::string> out;
    for (const std::string& l : error_lines())
        if (l.rfind("Xload: ", 0) == 0) out.push_back(l);
    return out;
}

// The text of one "Xload" entry as the error stack prints it.
inline std::string xload(const std::string& message, const std::string& name, int subfile = 0) {
    std::string line = "Xload: " + message + "\n     (Name : " + name;
    if (subfile) line += ", Subfile number : " + std::to_string(subfile);
    return line + ")\n";
}

}  // namespace data_test
