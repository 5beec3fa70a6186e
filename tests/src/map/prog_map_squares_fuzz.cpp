// Fuzz program of the map's square readers (tests/support/fuzz_driver.h):
// square flags, 3D view flags, combat backgrounds and the 2D obstacle tests
// over map data, icon data, icon graphics and lab data of any size and
// content, against a model that reads the same bytes with every bound.
//
// Input: byte 0 flags (bit 0 3D, bit 1 big figures, bit 2 debug switch),
// bytes 1-2 width and height, then u16 lengths of the map squares, icon
// data, icon graphics and lab data, u16 wall count and u8 group, floor and
// object counts, then the four blocks' bytes in that order (the map data
// gets its 330-byte head in front). Each block is followed by a spacer
// block filled with 0xA5 (poisoned under ASan), so a read past a block's end
// shows as a mismatch or a report. After each round: the model's answers,
// results 0/1 for the tests, no claim left and the memory manager sound.
#include <cstring>
#include <string>
#include <vector>

#include "platform/gamemem.h"
#include "src/debug.h"
#include "src/map/icon_data.h"
#include "src/map/lab_data.h"
#include "src/map/map.h"
#include "src/map/map_obstacles.h"
#include "src/map/map_squares.h"
#include "src/event_triggers.h"
#include "src/map/automap_travel.h"
#include "src/map/npc_slots.h"
#include "zk/basemem.h"
#include "zk/error.h"
#include "zk/mem.h"

#include "support/fuzz_driver.h"
#include "support/fuzz_memory.h"

const char kFuzzName[] = "map_squares";

namespace {

using fuzz::check;
using fuzz::Bytes;
constexpr uint32_t kSpacer = 64;

// Handles of the round: data blocks, and their spacers (kept claimed, so
// they never move away from their poison).
std::vector<uint32_t> g_handles, g_spacers;

uint32_t allocate(const Bytes& bytes) {
    if (bytes.empty()) return 0;
    const uint32_t h = MEM_Allocate(uint32_t(bytes.size()), 0, Game_ToGame(&MEM_DefaultFileType));
    if (!h) return 0;
    std::memcpy(Game_ToHost(MEM_ClaimPointer(h)), bytes.data(), bytes.size());
    MEM_ReleasePointer(h);
    g_handles.push_back(h);
    if (const uint32_t spacer = MEM_Allocate(kSpacer, 0, Game_ToGame(&MEM_DefaultFileType))) {
        void* p = Game_ToHost(MEM_ClaimPointer(spacer));
        std::memset(p, 0xA5, kSpacer);
        KX_POISON(p, kSpacer);
        g_spacers.push_back(spacer);
    }
    return h;
}

void free_all() {
    for (uint32_t h : g_spacers) {
        KX_UNPOISON(Game_ToHost(MEM_ClaimPointer(h)), kSpacer);
        MEM_ReleasePointer(h);
        MEM_ReleasePointer(h);
        MEM_FreeMemory(h);
    }
    for (uint32_t h : g_handles) MEM_FreeMemory(h);
    g_handles.clear();
    g_spacers.clear();
}

uint32_t u32_at(const Bytes& b, size_t at) {
    if (at + 4 > b.size()) return 0;
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// The model: the flags of (x, y) read from the input's own bytes.
struct Model {
    Bytes map, icons, graphics, lab;
    bool is_3d;
    uint16_t width, height;

    bool square(int x, int y, uint8_t s[3]) const {
        if (x < 1 || x > width || y < 1 || y > height) return false;
        const size_t at = 330 + (size_t(y - 1) * width + size_t(x - 1)) * 3;
        if (at + 3 > map.size()) return false;
        std::memcpy(s, &map[at], 3);
        return true;
    }
    bool icon(uint16_t n, uint32_t& flags, uint16_t& graphic) const {
        if (n < 2 || size_t(n - 2) * 8 + 8 > icons.size()) return false;
        flags = u32_at(icons, size_t(n - 2) * 8);
        graphic = uint16_t(icons[size_t(n - 2) * 8 + 4] | icons[size_t(n - 2) * 8 + 5] << 8);
        return true;
    }
    uint32_t icon_flags(uint16_t n) const {
        uint32_t f = 0;
        uint16_t g;
        return icon(n, f, g) ? f : 0;
    }
    uint32_t wall(uint32_t w) const {
        if (w >= Lab_wall_count) return 0;
        size_t at = 46 + 66u * Lab_object_group_count + 10u * Lab_floor_count + 16u * Lab_object_count;
        for (uint32_t i = 0; i < w; i++) {
            if (at + 16 > lab.size()) return 0;
            at += 16 + 12u * (lab[at + 14] | lab[at + 15] << 8);
        }
        return at + 16 <= lab.size() ? u32_at(lab, at) : 0;
    }
    uint32_t flags(int x, int y) const {
        uint8_t s[3];
        if (!square(x, y, s)) return 0;
        if (is_3d) {
            if (s[0] > 100 && uint32_t(s[0] - 101) < Lab_wall_count) return wall(s[0] - 101u);
            if (s[1] == 0 || s[1] > Lab_floor_count) return 0;
            const size_t at = 42 + 66u * Lab_object_group_count + 10u * (s[1] - 1);
            return at + 10 <= lab.size() ? u32_at(lab, at) : 0;
        }
        const uint16_t o = uint16_t(s[0] << 4 | s[1] >> 4), u = uint16_t((s[1] & 15) << 8 | s[2]);
        if (o > 1 && !(icon_flags(o) & 2)) return icon_flags(o);
        return icon_flags(u);
    }
};

}  // namespace

void fuzz_setup() {
    MemoryAreaRequest request{0xFF, BASEMEM_KIND_EXTENDED, 0, 1024 * 1024, 0};
    check(MEM_Init(1, Game_ToGame(&request)) == 1, "MEM_Init failed");
    ERROR_Init(nullptr);
}

void fuzz_one(const uint8_t* data, size_t size) {
    fuzz::Input in{data, size};
    const uint8_t flags = uint8_t(in.take(1));
    Model m;
    m.is_3d = flags & 1;
    m.width = uint16_t(in.take(1) % 40);
    m.height = uint16_t(in.take(1) % 40);
    const uint32_t lengths[4] = {in.take(2) % 8192, in.take(2) % 4096, in.take(2) % 8192, in.take(2) % 8192};
    Lab_wall_count = uint16_t(in.take(2));
    Lab_object_group_count = uint16_t(in.take(1));
    Lab_floor_count = uint16_t(in.take(1));
    Lab_object_count = uint16_t(in.take(1));
    m.map = Bytes(330, 0);
    m.map[7] = uint8_t(flags >> 3);
    const Bytes squares = in.block(lengths[0]);
    m.map.insert(m.map.end(), squares.begin(), squares.end());
    m.icons = in.block(lengths[1]);
    m.graphics = in.block(lengths[2]);
    m.lab = in.block(lengths[3]);

    MapInfo = MapInfoRecord{};
    MapInfo.loaded = 1;
    MapInfo.is_3d = m.is_3d;
    MapInfo.width = m.width;
    MapInfo.height = m.height;
    MapInfo.squares_offset = 330;
    MapInfo.data_handle = allocate(m.map);
    Map2D_icon_data_handle = allocate(m.icons);
    Map2D_icon_graphics_handle = allocate(m.graphics);
    Lab_data_handle = allocate(m.lab);
    big_figures = (flags >> 1) & 1;
    DebugSwitch = (flags >> 2) & 1;
    std::memset(NPC_slots, 0, sizeof NPC_slots);

    for (int y = 0; y <= m.height + 1; y++)
        for (int x = 0; x <= m.width + 1; x++) {
            const uint32_t f = Get_square_flags(uint16_t(x), uint16_t(y));
            check(f == m.flags(x, y), "square flags differ from the model");
            const uint32_t view = Get_3D_square_flags(uint16_t(x), uint16_t(y));
            uint8_t s[3];
            if (!m.is_3d || !m.square(x, y, s)) check(view == 1, "3D view flags outside a 3D map");
            else check(view == ((s[0] > 100 && uint32_t(s[0] - 101) < Lab_wall_count ? m.wall(s[0] - 101u) : 0) & 4),
                       "3D view flags differ from the model");
            const uint16_t bg = Get_square_combat_background(uint16_t(x), uint16_t(y));
            check(bg == (f >> 27 ? f >> 27 : m.map[7]), "combat background");
            MovementRecord r{};
            r.npc_slot = (x + y) & 1 ? MOVER_PARTY : uint16_t(x % 96);
            r.movement_class = uint16_t(y * 7 % 40);
            for (int d = 0; d < 9; d++) {
                const int16_t ox = int16_t(d % 3 - 1), oy = int16_t(d / 3 - 1);
                check(Check_step_2D(&r, uint16_t(x), uint16_t(y), ox, oy) <= 1, "step result");
                check(Check_overlay_corner_open(uint16_t(x), uint16_t(y), ox, oy) <= 1, "corner result");
            }
            check(Check_big_figure_seam(uint16_t(x), uint16_t(y)) <= 1, "seam result");
            check(Check_square_depth_class(uint16_t(x), uint16_t(y)) <= 1, "depth result");
        }
    for (uint32_t h : g_handles) check(MEM_HandleRecord(h)->claims == 0, "a handle left claimed");
    free_all();
    check(MEM_CheckMemory() == 1, "memory manager damaged");
    MapInfo = MapInfoRecord{};
    Map2D_icon_data_handle = Map2D_icon_graphics_handle = Lab_data_handle = 0;
}

void fuzz_teardown() {
    MEM_Exit();
}

std::vector<std::string> fuzz_seeds() {
    // A 3 x 2 2D map with four icons and two graphics, and a 2 x 2 3D map
    // with two floors and three walls.
    auto le16 = [](std::string& s, uint16_t v) {
        s += char(v & 0xFF);
        s += char(v >> 8);
    };
    std::string two_d = {char(0x02), 3, 2};
    for (uint16_t v : {18, 32, 512, 0}) le16(two_d, v);
    le16(two_d, 0);
    two_d += std::string(3, '\0');
    two_d += std::string("\x00\x00\x02\x00\x30\x03\x00\x40\x04\x01\x00\x05\x00\x00\x00\x00\x20\x02", 18);
    two_d += std::string("\x80\x01\x00\x00\x00\x00\x01\x00\x02\x00\x00\x00\x01\x00\x01\x00", 16);
    two_d += std::string("\x60\x00\x00\x00\x01\x00\x01\x00\x00\x04\x00\x48\x00\x00\x01\x00", 16);
    two_d += std::string(512, '\0');
    std::string three_d = {char(0x01), 2, 2};
    for (uint16_t v : {12, 0, 0, 120}) le16(three_d, v);
    le16(three_d, 3);
    three_d += std::string("\x00\x02\x00", 3);
    three_d += std::string("\x00\x01\x00\x65\x01\x00\x66\x02\x00\x67\x01\x00", 12);
    std::string lab(40, '\0');
    lab[38] = 0;
    lab += std::string("\x02\x00", 2);
    lab += std::string("\x10\x00\x00\x00\x00\x00\x00\x00\x00\x00\x20\x00\x00\x00\x00\x00\x00\x00\x00\x00", 20);
    lab += std::string("\x00\x00\x03\x00", 4);
    lab += std::string("\x04\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x01\x00", 16) + std::string(12, 'x');
    lab += std::string("\x08\x00\x00\x18\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00", 16);
    lab.resize(120, '\0');
    three_d += lab;
    return {two_d, three_d};
}

std::vector<std::string> fuzz_dictionary() {
    return {std::string("\xFF\xFF", 2), std::string("\x65", 1), std::string("\x02\x00\x00\x00", 4),
            std::string("\x80\x07\x00\x00", 4), std::string("\x00\x00\x80\x01", 4)};
}
