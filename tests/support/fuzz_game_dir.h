// The game directory of the fuzz programs that read game files: a temporary
// directory with XLDLIBS/, indexed by the platform's file layer, with DOS,
// game memory, the error stack and the game's file types started on it as
// the game has them at start. Include after support/fuzz_driver.h.
#pragma once

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "platform/clib_file.h"
#include "platform/gamemem.h"
#include "platform/vfs.h"
#include "src/ui/ui_services.h"
#include "src/xftypes.h"
#include "zk/basemem.h"
#include "zk/dos.h"
#include "zk/error.h"
#include "zk/mem.h"

namespace fuzz {

// Writes a whole host file below the game directory.
inline void Write_game_file(const std::string& dir, const std::string& rel, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen((dir + "/" + rel).c_str(), "wb");
    check(f != nullptr, "cannot write a game file");
    const bool whole = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    check(std::fclose(f) == 0 && whole, "short write of a game file");
}

// Makes the directory ("/tmp/<prefix>_XXXXXX") with XLDLIBS/ and the further
// folders, writes the files the file layer must see when it indexes the
// directory, and starts the game's layers with `heap` bytes of game memory.
inline std::string Start_game_directory(const char* prefix,
                                        const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files,
                                        uint32_t heap, std::initializer_list<const char*> folders = {}) {
    char cwd[PATH_MAX];
    std::string pattern = std::string("/tmp/") + prefix + "_XXXXXX";
    check(getcwd(cwd, sizeof cwd) && mkdtemp(pattern.data()), "no temporary directory");
    const std::string dir = pattern;
    std::filesystem::create_directory(dir + "/XLDLIBS");
    for (const char* folder : folders) std::filesystem::create_directory(dir + "/" + folder);
    for (const auto& [rel, bytes] : files) Write_game_file(dir, rel, bytes);
    check(chdir(dir.c_str()) == 0 && vfs_init(0) == 0 && chdir(cwd) == 0, "cache not built");
    vfs_set_current_dir("C:\\");
    Game_InitErrnoTable();
    check(DOS_Init() == 1, "DOS_Init failed");
    MemoryAreaRequest request{0xFF, BASEMEM_KIND_EXTENDED, 0, heap, 0};
    check(MEM_Init(1, Game_ToGame(&request)) == 1, "MEM_Init failed");
    ERROR_Init(nullptr);
    UI_ResetServiceCounters();
    Reset_file_types();
    Add_game_directory();
    return dir;
}

// Stops what Start_game_directory started and removes the directory.
inline void Stop_game_directory(const std::string& dir) {
    MEM_Exit();
    DOS_Exit();
    vfs_set_current_dir("C:\\");
    while (Game_CDir.first_child) vfs_delete_entry(Game_ToHostAs<_file_entry_>(Game_CDir.first_child));
    std::error_code error;
    std::filesystem::remove_all(dir, error);
    check(!error, "temporary directory not removed");
}

}  // namespace fuzz
