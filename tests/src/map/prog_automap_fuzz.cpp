// Fuzz program of the automap (tests/support/fuzz_driver.h): automap blocks
// of any length and content under maps of any size, with walls anywhere,
// marked by the exploration from any position and angle and by single
// squares, then read back.
//
// Input: bytes 0-1 width and height (mod 41), u16 block length (mod 600),
// s16 party x and y, u16 angle, u8 radius, u8 flags (bit 0 debug switch,
// bit 1 no block at all), then one bit per square (1 = view-blocking wall),
// then the block's bytes (missing ones 0), then pairs of s8 squares to set.
// The block is followed by a poisoned spacer. After each round: bits were
// only ever added, bytes past the map's bits are untouched, every set
// square reads back as explored, no claim is left and the memory manager is
// sound.
#include <cstring>
#include <string>
#include <vector>

#include "platform/gamemem.h"
#include "src/debug.h"
#include "src/game_state.h"
#include "src/map/automap_data.h"
#include "src/map/automap_explore.h"
#include "src/map/lab_data.h"
#include "src/map/map.h"
#include "zk/basemem.h"
#include "zk/error.h"
#include "zk/mem.h"

#include "support/fuzz_driver.h"
#include "support/fuzz_memory.h"

const char kFuzzName[] = "automap";

namespace {

using fuzz::check;
using fuzz::Bytes;
constexpr uint32_t kSpacer = 64;

Bytes block_bytes(uint32_t h) {
    const uint32_t n = MEM_GetBlockSize(h);
    const auto* p = Game_ToHostAs<uint8_t>(MEM_ClaimPointer(h));
    Bytes b(p, p + n);
    MEM_ReleasePointer(h);
    return b;
}

}  // namespace

void fuzz_setup() {
    MemoryAreaRequest request{0xFF, BASEMEM_KIND_EXTENDED, 0, 1024 * 1024, 0};
    check(MEM_Init(1, Game_ToGame(&request)) == 1, "MEM_Init failed");
    ERROR_Init(nullptr);
}

void fuzz_one(const uint8_t* data, size_t size) {
    fuzz::Input in{data, size};
    const uint16_t width = uint16_t(in.take(1) % 41), height = uint16_t(in.take(1) % 41);
    const uint32_t length = in.take(2) % 600;
    GameState.x = uint16_t(in.take(2));
    GameState.y = uint16_t(in.take(2));
    camera_3d.angle = in.take(2) << 16;
    const uint16_t radius = uint16_t(in.take(1));
    const uint8_t flags = uint8_t(in.take(1));
    DebugSwitch = flags & 1;

    // The map: a square is wall 0 (blocks the view) or a floor.
    Bytes map(330, 0);
    for (uint32_t i = 0, bits = 0; i < uint32_t(width) * height; i++) {
        if (i % 8 == 0) bits = in.take(1);
        map.push_back(bits >> (i % 8) & 1 ? 101 : 0);
        map.push_back(0);
        map.push_back(0);
    }
    Bytes lab(40, 0);
    for (uint8_t b : {0, 0, 0, 0, 1, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}) lab.push_back(b);
    MapInfo = MapInfoRecord{};
    MapInfo.loaded = MapInfo.is_3d = 1;
    MapInfo.width = width;
    MapInfo.height = height;
    MapInfo.squares_offset = 330;
    MapInfo.data_handle = fuzz::allocate_bytes(map);
    Lab_data_handle = fuzz::allocate_bytes(lab);
    Lab_wall_count = 1;
    Lab_object_group_count = Lab_floor_count = Lab_object_count = 0;

    Bytes initial(length, 0);
    for (uint8_t& b : initial) b = uint8_t(in.take(1));
    Automap_handle = 0;
    Automap_length = 0;
    if (!(flags & 2) && length) {
        Automap_handle = fuzz::allocate_bytes(initial);
        Automap_length = MEM_GetBlockSize(Automap_handle);
    }
    const uint32_t spacer = fuzz::allocate_bytes(Bytes(kSpacer, 0xA5));
    void* spacer_bytes = Game_ToHost(MEM_ClaimPointer(spacer));
    KX_POISON(spacer_bytes, kSpacer);

    Mark_automap_explored(radius);
    std::vector<std::pair<int16_t, int16_t>> set;
    while (in.at + 2 <= in.size) {
        const int16_t x = int8_t(in.take(1)), y = int8_t(in.take(1));
        Set_automap_square_explored(x, y);
        set.push_back({x, y});
    }
    const uint32_t needed = Automap_size(width, height);
    for (const auto& [x, y] : set) {
        const bool inside = x >= 1 && x <= width && y >= 1 && y <= height;
        const uint32_t b = inside ? uint32_t(y - 1) * width + uint32_t(x - 1) : 0;
        const bool stored = inside && Automap_handle && b / 8 < Automap_length;
        const uint16_t seen = Is_automap_square_explored(x, y);
        if (DebugSwitch) check(seen == 1, "debug switch: every square explored");
        else check((seen != 0) == stored, "a set square does not read back");
    }
    if (Automap_handle) {
        const Bytes now = block_bytes(Automap_handle);
        check(now.size() == initial.size(), "block size changed");
        for (size_t i = 0; i < now.size(); i++) {
            check((now[i] & initial[i]) == initial[i], "a bit was cleared");
            if (i >= needed) check(now[i] == initial[i], "a byte past the map's bits changed");
        }
        check(MEM_HandleRecord(Automap_handle)->claims == 0, "automap left claimed");
        MEM_FreeMemory(Automap_handle);
    } else {
        check(Automap_changed == 0, "a change without a block");
    }
    KX_UNPOISON(spacer_bytes, kSpacer);
    MEM_ReleasePointer(spacer);
    MEM_FreeMemory(spacer);
    MEM_FreeMemory(MapInfo.data_handle);
    MEM_FreeMemory(Lab_data_handle);
    Automap_handle = Automap_length = Automap_changed = 0;
    Lab_data_handle = 0;
    MapInfo = MapInfoRecord{};
    check(MEM_CheckMemory() == 1, "memory manager damaged");
}

void fuzz_teardown() {
    MEM_Exit();
}

std::vector<std::string> fuzz_seeds() {
    // A 10 x 10 map with a 13-byte automap, the party at (5, 5) facing
    // north; a 12-byte one facing west; no block at all.
    std::string a = {10, 10, 13, 0, 5, 0, 5, 0, 0, 0, 10, 0};
    a += std::string("\x81\x42\x00\x18\x24\x00\x00\x81\x00\x00\x00\x00\x00", 13);
    a += std::string(13, '\0');
    a += std::string("\x0A\x0A\x01\x01\x00\x05\xFF\x03", 8);
    std::string b = {10, 10, 12, 0, 3, 0, 8, 0, 0, 0x10, 10, 0};
    b += std::string(13, '\x10') + std::string(12, '\x0F') + std::string("\x06\x0A\x07\x0A", 4);
    std::string c = {8, 8, 8, 0, 4, 0, 4, 0, 0, 0x30, 3, 3};
    c += std::string(8, '\0') + "\x01\x01";
    return {a, b, c};
}

std::vector<std::string> fuzz_dictionary() {
    return {std::string("\xFF\xFF", 2), std::string("\x00\x04", 2), std::string("\x00\x3C", 2),
            std::string("\x0A\x0A", 2), std::string("\x80", 1)};
}
