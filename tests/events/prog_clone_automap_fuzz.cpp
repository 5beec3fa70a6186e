// Fuzz program of the map data that Change icon and Clone automap read
// (tests/support/fuzz_driver.h): two MapData sub-files as maps 1 and 2,
// either of them possibly the current map (its automap then loaded), a
// kind-7 Change icon for the other map and a Clone automap between them.
//
// Input: u8 flags (bits 0-1: current map none / 1 / 2; bit 2: clone 2 onto
// 1; bit 3: raw maps), u16 chain number. Raw maps: u16 length of map 1
// (mod 4096), map 1's bytes, then map 2's. Built maps (so that mutated
// inputs still reach the copy): per map u8 kind (1 = 3D), u8 width and
// height (mod 11, plus 1), u8 location count (mod 8), u8 cut (non-zero: the
// data is cut to cut / 256 of its length), then per location x, y and bit;
// then triples u8 map, u16 offset, and a byte written over that map's data.
// After each round: the recorded block number is the other map's
// chain-table entry as an independent reading finds it (none beyond the
// limit or for data the section walk refuses), a clone either reports one of
// its errors and leaves the game state as it was or makes the target's chain
// switches equal the source's, no context or claim is left, no handle leaks
// and the memory manager is sound.
#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

#include "platform/clib_file.h"
#include "platform/gamemem.h"
#include "platform/vfs.h"
#include "src/bit_arrays.h"
#include "src/event_chains.h"
#include "src/events/change_icon_event.h"
#include "src/game_state.h"
#include "src/map/automap_data.h"
#include "src/map/map.h"
#include "src/map/map_data.h"
#include "src/map/map_data_builder.h"
#include "src/map/modlist.h"
#include "src/ui/ui_services.h"
#include "src/xftypes.h"
#include "src/xld_writer.h"
#include "zk/basemem.h"
#include "zk/dos.h"
#include "zk/error.h"
#include "zk/mem.h"

#include "support/fuzz_driver.h"
#include "support/fuzz_memory.h"

const char kFuzzName[] = "clone_automap";

namespace {

using fuzz::check;
using fuzz::Bytes;

std::string g_dir;
// Rounds whose clone went through, of them between 3D maps, and kind-7
// changes that found a block.
uint64_t g_cloned = 0, g_cloned_3d = 0, g_found = 0;
const uint16_t kEmptyList = 0;

int allocated() {
    int n = 0;
    for (const MemoryHandle& h : MEM_Handles) n += h.block != 0 && (h.flags & MEM_HANDLE_ALLOCATED);
    return n;
}
int claimed() {
    int n = 0;
    for (const MemoryHandle& h : MEM_Handles) n += h.block != 0 && h.claims != 0;
    return n;
}

// The chain-table entry as read straight from the bytes.
uint16_t expected_block(const Bytes& map, uint16_t chain) {
    MapSections s;
    if (!Walk_map_sections(map.data(), uint32_t(map.size()), &s)) return 0xFFFF;
    if (chain >= (s.is_3d ? 64 : 250)) return 0xFFFF;
    const size_t at = s.chain_table_offset + 2u * chain;
    return uint16_t(map[at] | map[at + 1] << 8);
}

// A block holding the bytes as sub-file n of the map data, where the loader
// finds it without opening the library.
uint32_t map_in_memory(uint16_t n, const Bytes& bytes) {
    const uint32_t h = MEM_Allocate(uint32_t(std::max<size_t>(bytes.size(), 1)), n, Get_file_type_record(FT_MAP_DATA));
    check(h != 0, "no memory for the map data");
    if (!bytes.empty()) {
        std::memcpy(Game_ToHost(MEM_ClaimPointer(h)), bytes.data(), bytes.size());
        MEM_ReleasePointer(h);
    }
    return h;
}

// Two maps from their parameters, then bytes written over them.
void build_maps(fuzz::Input& in, Bytes* one, Bytes* two) {
    namespace md = map_data_test;
    for (Bytes* out : {one, two}) {
        md::MapLayout m;
        // Mostly small values, so that shifted or flipped input bytes still
        // make maps of one type and size often enough to be copied.
        const uint8_t kind = uint8_t(in.take(1)), width = uint8_t(in.take(1)), height = uint8_t(in.take(1));
        m.kind = (kind & 3) == 3 ? 1 : kind & 3;
        m.width = uint8_t(width & 0x80 ? width % 11 + 1 : 7 + (width & 1));
        m.height = uint8_t(height & 0x80 ? height % 11 + 1 : 1 + (height & 1));
        const uint16_t locations = uint16_t(in.take(1) % 8);
        const uint32_t cut = in.take(1);
        for (uint16_t c = 0; c < 250; c++) m.chains.push_back(uint16_t(100 + c));
        m.locations = m.kind == 1 ? locations : 0;
        *out = md::build(m);
        MapSections sections;
        const bool ok = Walk_map_sections(out->data(), uint32_t(out->size()), &sections);
        for (uint16_t i = 0; i < locations; i++) {
            const Bytes r = in.bytes(3);
            if (!ok || m.kind != 1) continue;
            uint8_t* at = out->data() + sections.locations_offset + 19u * i;
            at[0] = r[0];
            at[1] = r[1];
            at[3] = r[2];
        }
        if (cut >= 0xF0) out->resize(out->size() * (cut - 0xF0) / 16);
    }
    while (in.at + 4 <= in.size) {
        Bytes& map = in.take(1) & 1 ? *two : *one;
        const uint32_t at = in.take(2);
        const uint8_t value = uint8_t(in.take(1));
        if (!map.empty()) map[at % map.size()] = value;
    }
}

void run(const EventBlock& block) {
    EventContext* c = Push_event_context();
    check(c != nullptr, "no context");
    c->source = EVENT_SOURCE_SET;
    c->block = block;
    Event_handlers[block.type]();
    Event_context_depth--;
}

void write_host(const std::string& rel, const std::vector<Bytes>& subfiles) {
    std::string error;
    check(xld_writer::WriteLibrary(g_dir + "/" + rel, subfiles, 0, &error), "library not written");
}

}  // namespace

void fuzz_setup() {
    char cwd[PATH_MAX];
    char tmpl[] = "/tmp/kx_clonefuzz_XXXXXX";
    check(getcwd(cwd, sizeof cwd) && mkdtemp(tmpl), "no temporary directory");
    g_dir = tmpl;
    check(std::system(("mkdir -p '" + g_dir + "/XLDLIBS/CURRENT'").c_str()) == 0, "no folders");
    // The libraries only give the sub-files their places; the map data of a
    // round lies in memory, and the automaps are written in place.
    write_host("XLDLIBS/MAPDATA0.XLD", {Bytes{0}, Bytes{0}});
    write_host("XLDLIBS/CURRENT/AUTOMAP0.XLD", {Bytes(16, 0x11), Bytes(16, 0x22)});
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
    ERROR_ClearStack();
}

void fuzz_one(const uint8_t* data, size_t size) {
    fuzz::Input in{data, std::min<size_t>(size, 1u << 16)};
    const uint8_t flags = uint8_t(in.take(1));
    const uint16_t chain = uint16_t(in.take(2));
    Bytes one, two;
    if (flags & 8) {
        one = in.block(in.take(2) % 4096);
        two = in.block(in.size);
    } else {
        build_maps(in, &one, &two);
    }
    const int handles = allocated();
    check(Replace_modification_list(PERMANENT_MODIFICATIONS, Game_ToGame(&kEmptyList), 2) == 1, "no list");
    check(Replace_modification_list(TEMPORARY_MODIFICATIONS, Game_ToGame(&kEmptyList), 2) == 1, "no list");
    const uint32_t h1 = map_in_memory(1, one), h2 = map_in_memory(2, two);

    const uint16_t current = flags & 3;
    GameState.map = current == 3 ? 7 : current;
    MapInfo = MapInfoRecord{};
    MapSections s;
    const Bytes& shown = current == 2 ? two : one;
    if ((current == 1 || current == 2) && Walk_map_sections(shown.data(), uint32_t(shown.size()), &s)) {
        MapInfo.loaded = 1;
        MapInfo.data_handle = current == 2 ? h2 : h1;
        MapInfo.is_3d = s.is_3d;
        MapInfo.width = s.width;
        MapInfo.height = s.height;
        MapInfo.squares_offset = s.squares_offset;
        MapInfo.event_rows_offset = s.event_rows_offset;
        MapInfo.chain_table_offset = s.chain_table_offset;
        if (s.is_3d) Load_automap();
    }

    // Kind 7 for the map that is not current (map 2 when none is).
    const uint16_t other = current == 2 ? 1 : 2;
    run(EventBlock{9, 1, 1, 2, 7, 0, chain, other, 0xFFFF});
    check(Permanent_modification_count == 1, "the change was not recorded");
    const ModificationEntry* e = Game_ToHostAs<ModificationBlock>(MEM_ClaimPointer(Permanent_modification_list))->entries;
    const uint16_t recorded = e->value;
    MEM_ReleasePointer(Permanent_modification_list);
    check(recorded == expected_block(other == 2 ? two : one, chain), "the block of another map's chain");
    g_found += recorded != 0xFFFF;

    const uint16_t source = flags & 4 ? 2 : 1, target = flags & 4 ? 1 : 2;
    for (uint32_t i = 0; i < 250; i++) Modify_bit(4, (source - 1) * 250u + i, (i * 7 + flags) % 3 == 0 ? 1 : 0);
    static GameStateBlock before;
    before = GameState;
    ERROR_ClearStack();
    run(EventBlock{16, 0, 0, 0, 0, 0, source, target, 0xFFFF});
    bool refused = false;
    for (uint32_t i = 0; i < ERROR_num_errors; i++)
        refused |= std::string(ERROR_FormatEntry(i, ERROR_PRINT_MESSAGE)).find("of file src\\events") != std::string::npos;
    if (refused) {
        check(std::memcmp(&before, &GameState, sizeof GameState) == 0, "a refused clone changed the game state");
    } else {
        g_cloned++;
        g_cloned_3d += one.size() > 2 && one[2] == 1;
        for (uint32_t i = 0; i < 250; i++)
            check(!Read_bit(4, (source - 1) * 250u + i) == !Read_bit(4, (target - 1) * 250u + i),
                  "chain switches not copied");
    }
    ERROR_ClearStack();

    check(Event_context_depth == 0, "a context left");
    check(claimed() == 0, "a claim left");
    Close_automap_data();
    MapInfo = MapInfoRecord{};
    MEM_KillMemory(h1);
    MEM_KillMemory(h2);
    Free_modification_list(Permanent_modification_list);
    Free_modification_list(Visit_modification_list);
    Permanent_modification_list = Visit_modification_list = 0;
    Permanent_modification_count = Visit_modification_count = 0;
    check(allocated() == handles, "a handle leaked");
    check(MEM_CheckMemory() == 1, "memory manager sound");
}

void fuzz_teardown() {
    std::printf("clones %llu (3D %llu), kind-7 blocks found %llu\n", static_cast<unsigned long long>(g_cloned),
                static_cast<unsigned long long>(g_cloned_3d), static_cast<unsigned long long>(g_found));
    MEM_Exit();
    DOS_Exit();
    vfs_set_current_dir("C:\\");
    while (Game_CDir.first_child) vfs_delete_entry(Game_ToHostAs<_file_entry_>(Game_CDir.first_child));
    check(std::system(("rm -rf '" + g_dir + "'").c_str()) == 0, "temporary directory not removed");
}

std::vector<std::string> fuzz_seeds() {
    namespace md = map_data_test;
    std::vector<std::string> seeds;
    // Built maps: 2D onto 2D with map 1 current, 3D onto 3D (8 x 2, two
    // bytes of automap) with each current, 2D and 3D, other sizes.
    const auto built = [](uint8_t flags, std::array<uint8_t, 5> a, std::array<uint8_t, 5> b, std::string tail) {
        std::string seed = {char(flags), 2, 0};
        seed.append(a.begin(), a.end());
        if (a[0] == 1) seed += std::string("\x02\x01\x05\x07\x01\x06", 3 * (a[3] % 8) > 6 ? 6 : 3 * (a[3] % 8));
        seed.append(b.begin(), b.end());
        if (b[0] == 1) seed += std::string("\x02\x01\x09\x01\x01\x0A", 3 * (b[3] % 8) > 6 ? 6 : 3 * (b[3] % 8));
        return seed + tail;
    };
    seeds.push_back(built(1, {0, 0x84, 0x82, 0, 0}, {0, 0x84, 0x82, 0, 0}, ""));
    seeds.push_back(built(2, {1, 1, 1, 2, 0}, {1, 1, 1, 2, 0}, ""));
    seeds.push_back(built(5, {1, 1, 1, 2, 0}, {1, 1, 1, 2, 0}, ""));
    seeds.push_back(built(0, {0, 1, 1, 0, 0}, {1, 1, 1, 1, 0}, ""));
    seeds.push_back(built(0, {0, 0x83, 0x83, 0, 0}, {2, 0x84, 0x83, 0, 0xF8}, std::string("\x01\x05\x00\x07", 4)));
    // Raw maps.
    md::MapLayout two_d;
    two_d.width = 6;
    two_d.height = 4;
    two_d.chains = {100, 101, 102};
    md::MapLayout three_d = two_d;
    three_d.kind = 1;
    three_d.width = 8;
    three_d.height = 2;
    three_d.locations = 3;
    for (const auto& [a, b, flags] : {std::tuple{two_d, two_d, 9}, std::tuple{three_d, three_d, 10},
                                      std::tuple{two_d, three_d, 8}}) {
        const md::Bytes x = md::build(a), y = md::build(b);
        std::string seed = {char(flags), 2, 0, char(x.size() & 0xFF), char(x.size() >> 8)};
        seed.append(x.begin(), x.end());
        seed.append(y.begin(), y.end());
        seeds.push_back(seed);
    }
    return seeds;
}

std::vector<std::string> fuzz_dictionary() {
    return {std::string("\x01", 1), std::string("\xFF\xFF", 2), std::string("\x40\x00", 2),
            std::string("\xFA\x00", 2), std::string("\x13", 1)};
}
