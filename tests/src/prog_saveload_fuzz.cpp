// Fuzz program of the saved-game loader (tests/support/fuzz_driver.h) on the
// demo game's world (demo_gen's tree): the input is written as SAVES\SAVE.001
// and loaded. Seeds: the demo's SAVE.099 (map 301), games saved by the whole
// game on maps 300 and 302 (prog_play_saveload make_seeds) and small files
// of every framing.
//
// The model, after each round: the result is 0 or 1; a refused file left the
// game-state block, the NPC slots and the restored lists as they were, and
// nothing is left claimed. An accepted file (loaded without the stop flag)
// is written as SAVES\SAVE.099 of a second demo directory and continued
// there by the whole game in a child process (prog_play_saveload
// run_saved): its map runs 600 ticks, or the game refuses it with a text
// window; the process ends normally, with no sanitizer report. Every 16th
// successful load is saved again as SAVE.002 and loaded back, which must
// succeed and restore the same block.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "demo_data.h"
#include "platform/clib_file.h"
#include "platform/gamemem.h"
#include "platform/vfs.h"
#include "src/dialogue/dialogue_log.h"
#include "src/game_state.h"
#include "src/game_state_files.h"
#include "src/map/map.h"
#include "src/map/game_clock.h"
#include "src/map/map_data.h"
#include "src/map/modlist.h"
#include "src/map/npc_slots.h"
#include "src/saveload.h"
#include "src/ui/text_window.h"
#include "src/ui/ui_services.h"
#include "src/xftypes.h"
#include "src/xld_writer.h"
#include "support/case_path.h"
#include "support/child_process.h"
#include "zk/basemem.h"
#include "zk/dos.h"
#include "zk/error.h"
#include "zk/mem.h"

#include "support/fuzz_driver.h"

const char kFuzzName[] = "saveload";

namespace {

using fuzz::check;

std::string g_dir;          // the in-process world (cwd of the game's file services)
std::string g_game;         // the child's game directory
std::vector<std::string> g_played_seeds;
uint64_t g_loads = 0, g_refused = 0, g_round_trips = 0, g_ran = 0, g_refused_by_game = 0;
constexpr size_t kMaxInput = 256 * 1024;

const char kPlayProg[] = KX_BUILD_DIR "/testbin/prog_play_saveload";

void write_host(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << bytes;
}

std::string read_host(const std::string& dir, const std::string& name) {
    std::ifstream f(case_path::find(dir, name), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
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

bool has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// The whole game continues the accepted file in the second directory.
void play(const uint8_t* data, size_t size) {
    write_host(g_game + "/SAVES/SAVE.099", std::string(reinterpret_cast<const char*>(data), size));
    std::remove((g_game + "/ERROR.LOG").c_str());
    const child_process::Result r = child_process::run(kPlayProg, "run_saved seed=1 watchdog=4000 nosound", "", g_game, 120);
    const bool ended = has(r.out, "play end 1 ");
    const bool sanitizer = has(r.err, "AddressSanitizer") || has(r.err, "runtime error:") ||
                           has(r.err, "LeakSanitizer");
    if (!ended || sanitizer || has(r.out, "play fail") || r.code != 1)
        std::fprintf(stderr, "child (code %d):\n%s\n%s\n", r.code, r.out.c_str(), r.err.c_str());
    check(!sanitizer, "the game reported a sanitizer fault with this saved game");
    check(ended && r.code == 1, "the game did not end normally with this saved game");
    check(!has(r.out, "play fail"), "the game hung or left its map with this saved game");
    const bool ran = has(r.out, "play outcome=ran"), refused = has(r.out, "play outcome=refused");
    check(ran || refused, "neither 600 ticks on the map nor a refusal with a text");
    (ran ? g_ran : g_refused_by_game)++;
}

// `save` moved to `map` of the demo at (x, y), its NPC slots set up from
// the map's records as a first visit places them (routes from the position
// section in record order, each NPC on its route's or start square).
std::string on_map(std::string save, const demo_data::Tree& tree, uint16_t map, uint16_t x, uint16_t y) {
    xld_writer::Library maps;
    const demo_data::Bytes& lib =
        tree.files.at(xld_writer::LibraryPath("XLDLIBS/MAPDATA0.XLD", xld_writer::SubfileLibrary(map)));
    MapSections sections;
    if (save.size() < 12 + GAME_STATE_SIZE + sizeof NpcSlots || !xld_writer::Parse(lib.data(), lib.size(), &maps))
        return save;
    const demo_data::Bytes& m = maps.subfiles.at(size_t(xld_writer::SubfileIndex(map)));
    if (!Walk_map_sections(m.data(), uint32_t(m.size()), &sections)) return save;
    const size_t state = 12 + Game_ReadU32(save.data());
    GameStateBlock gs;
    std::memcpy(&gs, save.data() + state, sizeof gs);
    gs.map = map;
    gs.x = x;
    gs.y = y;
    static NpcSlot slots[NPC_SLOT_COUNT];
    std::memset(slots, 0, sizeof slots);
    const bool new_variant = Game_ReadU16(m.data()) & MAP_FLAG_NEW_NPC_VARIANT;
    uint32_t at = sections.npc_positions_offset;
    for (uint16_t i = 0; i < sections.npc_count; i++) {
        MapNpcRecord r;
        std::memcpy(&r, m.data() + MAP_HEADER_SIZE + i * MAP_NPC_RECORD_SIZE, sizeof r);
        if (!r.character) continue;
        const uint16_t type = new_variant ? r.byte7 : uint16_t((r.byte6 >> 2) & 3);
        NpcSlot& s = slots[i];
        s.character = r.character;
        s.movement_type = type;
        s.speed_3d = 30;
        std::memset(s.sound_slots, 0xFF, sizeof s.sound_slots);
        const bool routed = type == 0 || type == 4;
        if (routed) s.route_offset = at;
        s.x = s.previous_x = s.target_x = m[at];
        s.y = s.previous_y = s.target_y = m[at + 1];
        s.contact_x = s.contact_y = 0xFFFF;
        at += routed ? NPC_ROUTE_SIZE : NPC_START_SQUARE_SIZE;
    }
    std::memcpy(&save[state], &gs, sizeof gs);
    std::memcpy(&save[state + GAME_STATE_SIZE], slots, sizeof slots);
    return save;
}

// A saved game on map 300 made by the whole game in a demo directory, and
// that game moved to the 3D map 302.
void make_played_seeds(const demo_data::Tree& tree) {
    const std::string dir = g_dir + "/seeds";
    std::string error;
    if (!demo_data::Write_tree_atomic(dir, tree, &error)) return;
    const child_process::Result r = child_process::run(kPlayProg, "make_seeds seed=1 nosound", "", dir, 120);
    const std::string save = read_host(dir, "SAVES/SAVE.001");
    if (save.empty()) {
        std::fprintf(stderr, "note: the played seed is missing:\n%s\n", r.out.c_str());
        return;
    }
    g_played_seeds.push_back(save);
    g_played_seeds.push_back(on_map(save, tree, 302, 2, 2));
}

}  // namespace

void fuzz_setup() {
    char cwd[PATH_MAX];
    char tmpl[] = "/tmp/kx_savefuzz_XXXXXX";
    check(getcwd(cwd, sizeof cwd) && mkdtemp(tmpl), "no temporary directory");
    g_dir = tmpl;
    g_game = g_dir + "/game";
    demo_data::Tree tree;
    demo_data::Build_demo_tree(&tree);
    std::string error;
    check(demo_data::Write_tree_atomic(g_dir + "/world", tree, &error) &&
              demo_data::Write_tree_atomic(g_game, tree, &error),
          "demo directories not written");
    write_host(g_game + "/SETUP.INI", read_host(g_game, "SETUP.INI") + "SAVED_GAME_NR=99\n");
    make_played_seeds(tree);
    g_dir += "/world";
    write_host(g_dir + "/SAVES/SAVE.001", "");
    write_host(g_dir + "/SAVES/SAVE.002", "");
    check(chdir(g_dir.c_str()) == 0 && vfs_init(0) == 0 && chdir(cwd) == 0, "cache not built");
    vfs_set_current_dir("C:\\");
    Game_InitErrnoTable();
    check(DOS_Init() == 1, "DOS_Init failed");
    MemoryAreaRequest request{0xFF, BASEMEM_KIND_EXTENDED, 0, 8u << 20, 0};
    check(MEM_Init(1, Game_ToGame(&request)) == 1, "MEM_Init failed");
    ERROR_Init(nullptr);
    UI_ResetServiceCounters();
    Reset_file_types();
    Add_game_directory();
    check(Scan_initial_game_files() == 1, "the demo's INITIAL folder was not taken");
    Saved_game_sync = [] {};
    Show_text_window_hook = &ignore_text_window;
    // Games the whole game saved are never refused.
    for (const std::string& seed : g_played_seeds) {
        write_host(g_dir + "/SAVES/SAVE.001", seed);
        check(Check_saved_game(1) == 1, "a saved game of the demo's maps is refused");
    }
    ERROR_ClearStack();
}

void fuzz_one(const uint8_t* data, size_t size) {
    if (size > kMaxInput) size = kMaxInput;
    write_host(g_dir + "/SAVES/SAVE.001", std::string(reinterpret_cast<const char*>(data), size));
    std::memset(&GameState, 0x3C, sizeof GameState);
    std::memset(NpcSlots, 0x4D, sizeof NpcSlots);
    static GameStateBlock before;
    before = GameState;
    const uint16_t stop_flag = size > 0 && data[0] == 0xEE;
    const uint16_t result = Load_saved_game(1, stop_flag);
    check(result <= 1, "a result other than 0 or 1");
    g_loads++;
    if (!result) {
        g_refused++;
        check(std::memcmp(&before, &GameState, sizeof GameState) == 0, "a failed load changed the game state");
        check(NPC_slots[95][127] == 0x4D, "a failed load changed the NPC slots");
        check(Permanent_modification_list == 0 && Visit_modification_list == 0, "a failed load made lists");
    } else {
        if (!stop_flag) play(data, size);
        if (g_loads % 16 == 0) {
            check(Save_game(2, Game_ToGame("again")) == 1, "saving a loaded game failed");
            before = GameState;  // with the words the save refreshed
            free_lists();
            std::memset(&GameState, 0, sizeof GameState);
            check(Load_saved_game(2, 0) == 1, "a saved game could not be loaded again");
            check(std::memcmp(&before, &GameState, sizeof GameState) == 0, "the reloaded block differs");
            g_round_trips++;
        }
    }
    free_lists();
    restoring_saved_game = 0;
    for (const MemoryHandle& h : MEM_Handles) check(h.block == 0 || h.claims == 0, "a handle left claimed");
    check(MEM_CheckMemory() == 1, "memory manager chains damaged");
    ERROR_ClearStack();
}

void fuzz_teardown() {
    std::printf("loads %llu, refused %llu, round trips %llu; the game ran 600 ticks with %llu, refused %llu\n",
                static_cast<unsigned long long>(g_loads), static_cast<unsigned long long>(g_refused),
                static_cast<unsigned long long>(g_round_trips), static_cast<unsigned long long>(g_ran),
                static_cast<unsigned long long>(g_refused_by_game));
    free_lists();
    MEM_Exit();
    DOS_Exit();
    vfs_set_current_dir("C:\\");
    while (Game_CDir.first_child) vfs_delete_entry(Game_ToHostAs<_file_entry_>(Game_CDir.first_child));
    const std::string cmd = "rm -rf '" + g_dir.substr(0, g_dir.rfind('/')) + "'";
    check(std::system(cmd.c_str()) == 0, "temporary directory not removed");
}

std::vector<std::string> fuzz_seeds() {
    demo_data::Tree tree;
    demo_data::Build_demo_tree(&tree);
    const demo_data::Bytes& demo = tree.files[demo_data::kClearingSavedGamePath];
    std::vector<std::string> seeds(g_played_seeds);
    seeds.emplace_back(demo.begin(), demo.end());
    // Small files of every framing (map 0: refused by the world check).
    const std::string fixed(GAME_STATE_SIZE + 12288 + 2240, '\0');
    const std::string head = u32(2) + "ab" + u32(SAVED_GAME_MAGIC) + u32(138) + fixed;
    const std::string blocks = u32(10) + u16(1) + "entry-01" + u32(2) + u16(0) + u32(8) + u16(1) + "log-01";
    const std::string prtchar = library({std::string(940, 'c'), std::string(940, 'd')});
    const std::string automap = library({std::string(30, 'n')});
    seeds.push_back(head + blocks + u32(uint32_t(prtchar.size())) + u16(17) + u16(0) + prtchar + u32(0));
    seeds.push_back(head + blocks + u32(uint32_t(automap.size())) + u16(27) + u16(1) + automap + u32(0));
    seeds.push_back(u32(0) + u32(SAVED_GAME_MAGIC) + u32(75) + fixed + u32(2) + u16(0) + u32(2) + u16(0) + u32(2) +
                    u16(0) + u32(0));
    return seeds;
}

std::vector<std::string> fuzz_dictionary() {
    return {u32(SAVED_GAME_MAGIC), u32(138), u32(74), u32(75), u32(0), u32(0xFFFFFFFF), "XLD0",
            u16(17) + u16(0), u16(27) + u16(1), u16(101), u32(SHORT_AUTOMAP_SIZE), u16(300), u16(301),
            u16(302), u16(1151), u16(1152), u32(0xFFFFFF00)};
}
