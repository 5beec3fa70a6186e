// Fuzz program of the saved-game loader (tests/support/fuzz_driver.h): the
// input is written as SAVES\SAVE.001 and loaded.
//
// After each round: the result is 0 or 1; a refused file left the game-state
// block, the NPC slots and the restored lists as they were; nothing is left
// claimed and the memory manager is sound. Every 16th successful load is
// saved again as SAVE.002 and loaded back, which must succeed and restore
// the same block.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/clib_file.h"
#include "platform/gamemem.h"
#include "platform/vfs.h"
#include "src/standins/dialogue_log.h"
#include "src/game_state.h"
#include "src/game_state_files.h"
#include "src/map/map.h"
#include "src/map/game_clock.h"
#include "src/map/npc_slots.h"
#include "src/standins/map3d_camera.h"
#include "src/map/modlist.h"
#include "src/saveload.h"
#include "src/ui/text_window.h"
#include "src/ui/ui_services.h"
#include "src/xftypes.h"
#include "src/xld_writer.h"
#include "zk/basemem.h"
#include "zk/dos.h"
#include "zk/error.h"
#include "zk/mem.h"

#include "support/fuzz_driver.h"

const char kFuzzName[] = "saveload";

namespace {

using fuzz::check;

std::string g_dir;
uint64_t g_loads = 0, g_refused = 0, g_round_trips = 0;
constexpr size_t kMaxInput = 256 * 1024;

void write_host(const std::string& rel, const std::string& bytes) {
    std::ofstream f(g_dir + "/" + rel, std::ios::binary | std::ios::trunc);
    f << bytes;
}

std::string library(std::vector<std::string> subfiles) {
    std::vector<xld_writer::Bytes> b;
    for (const std::string& s : subfiles) b.emplace_back(s.begin(), s.end());
    const xld_writer::Bytes out = xld_writer::Build(b);
    return std::string(out.begin(), out.end());
}

std::string u16(uint16_t v) {
    return std::string{char(v), char(v >> 8)};
}
std::string u32(uint32_t v) {
    return u16(uint16_t(v)) + u16(uint16_t(v >> 16));
}

void free_lists() {
    for (uint32_t* h : {&Permanent_modification_list, &Visit_modification_list}) Free_modification_list(*h);
    Permanent_modification_list = Visit_modification_list = 0;
    Permanent_modification_count = Visit_modification_count = 0;
}

void ignore_text_window(uint32_t) {}

}  // namespace

void fuzz_setup() {
    char cwd[PATH_MAX];
    char tmpl[] = "/tmp/kx_savefuzz_XXXXXX";
    check(getcwd(cwd, sizeof cwd) && mkdtemp(tmpl), "no temporary directory");
    g_dir = tmpl;
    for (const char* d : {"/XLDLIBS", "/XLDLIBS/INITIAL", "/XLDLIBS/CURRENT", "/SAVES"})
        mkdir((g_dir + d).c_str(), 0755);
    for (const char* folder : {"INITIAL", "CURRENT"}) {
        const std::string at = std::string("XLDLIBS/") + folder + "/";
        write_host(at + "PRTCHAR0.XLD", library({std::string(940, 'a'), std::string(940, 'b')}));
        write_host(at + "AUTOMAP0.XLD", library({"xyz"}));
        write_host(at + "AUTOMAP1.XLD", library({std::string(40, 'm')}));
    }
    write_host("SETUP.INI", "[VELMOR]\r\nSAVED_GAME_NR=1\r\n");
    write_host("SAVES/SAVE.001", "");
    write_host("SAVES/SAVE.002", "");
    check(chdir(g_dir.c_str()) == 0 && vfs_init(0) == 0 && chdir(cwd) == 0, "cache not built");
    vfs_set_current_dir("C:\\");
    Game_InitErrnoTable();
    check(DOS_Init() == 1, "DOS_Init failed");
    MemoryAreaRequest request{0xFF, BASEMEM_KIND_EXTENDED, 0, 4u << 20, 0};
    check(MEM_Init(1, Game_ToGame(&request)) == 1, "MEM_Init failed");
    ERROR_Init(nullptr);
    UI_ResetServiceCounters();
    Reset_file_types();
    Add_game_directory();
    Scan_initial_game_files();
    Saved_game_sync = [] {};
    Show_text_window_hook = &ignore_text_window;
    ERROR_ClearStack();
}

void fuzz_one(const uint8_t* data, size_t size) {
    if (size > kMaxInput) size = kMaxInput;
    write_host("SAVES/SAVE.001", std::string(reinterpret_cast<const char*>(data), size));
    std::memset(&GameState, 0x3C, sizeof GameState);
    std::memset(NpcSlots, 0x4D, sizeof NpcSlots);
    static GameStateBlock before;
    before = GameState;
    const uint16_t result = Load_saved_game(1, size > 0 && data[0] == 0xEE);
    check(result <= 1, "a result other than 0 or 1");
    g_loads++;
    if (!result) {
        g_refused++;
        check(std::memcmp(&before, &GameState, sizeof GameState) == 0, "a failed load changed the game state");
        check(NPC_slots[95][127] == 0x4D, "a failed load changed the NPC slots");
        check(Permanent_modification_list == 0 && Visit_modification_list == 0, "a failed load made lists");
    } else if (g_loads % 16 == 0) {
        check(Save_game(2, Game_ToGame("again")) == 1, "saving a loaded game failed");
        before = GameState;  // with the words the save refreshed
        free_lists();
        std::memset(&GameState, 0, sizeof GameState);
        check(Load_saved_game(2, 0) == 1, "a saved game could not be loaded again");
        check(std::memcmp(&before, &GameState, sizeof GameState) == 0, "the reloaded block differs");
        g_round_trips++;
    }
    free_lists();
    restoring_saved_game = 0;
    for (const MemoryHandle& h : MEM_Handles) check(h.block == 0 || h.claims == 0, "a handle left claimed");
    check(MEM_CheckMemory() == 1, "memory manager chains damaged");
    ERROR_ClearStack();
}

void fuzz_teardown() {
    std::printf("loads %llu, refused %llu, round trips %llu\n", static_cast<unsigned long long>(g_loads),
                static_cast<unsigned long long>(g_refused), static_cast<unsigned long long>(g_round_trips));
    free_lists();
    MEM_Exit();
    DOS_Exit();
    vfs_set_current_dir("C:\\");
    while (Game_CDir.first_child) vfs_delete_entry(Game_ToHostAs<_file_entry_>(Game_CDir.first_child));
    const std::string cmd = "rm -rf '" + g_dir + "'";
    check(std::system(cmd.c_str()) == 0, "temporary directory not removed");
}

std::vector<std::string> fuzz_seeds() {
    const std::string fixed(GAME_STATE_SIZE + 12288 + 2240, '\0');
    const std::string head = u32(2) + "ab" + u32(SAVED_GAME_MAGIC) + u32(138) + fixed;
    const std::string blocks = u32(10) + u16(1) + "entry-01" + u32(2) + u16(0) + u32(8) + u16(1) + "log-01";
    const std::string prtchar = library({std::string(940, 'c'), std::string(940, 'd')});
    const std::string automap = library({std::string(30, 'n')});
    const std::string big_automap = library({std::string(SHORT_AUTOMAP_SIZE, 'o')});
    return {
        head + blocks + u32(uint32_t(prtchar.size())) + u16(17) + u16(0) + prtchar + u32(0),
        head + blocks + u32(uint32_t(automap.size())) + u16(27) + u16(1) + automap + u32(0),
        head + blocks + u32(uint32_t(big_automap.size())) + u16(27) + u16(1) + big_automap + u32(0),
        u32(0) + u32(SAVED_GAME_MAGIC) + u32(75) + fixed + u32(2) + u16(0) + u32(2) + u16(0) + u32(2) + u16(0) + u32(0),
    };
}

std::vector<std::string> fuzz_dictionary() {
    return {u32(SAVED_GAME_MAGIC), u32(138), u32(74), u32(75), u32(0), u32(0xFFFFFFFF), "XLD0",
            u16(17) + u16(0), u16(27) + u16(1), u16(101), u32(SHORT_AUTOMAP_SIZE)};
}
