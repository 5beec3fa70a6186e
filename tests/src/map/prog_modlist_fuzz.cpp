// Fuzz program of the modification lists (tests/support/fuzz_driver.h): a
// packed list as a saved game holds it, created, packed back, applied to a
// small map with event rows and a block list of any content, and copied
// between maps.
//
// Input: byte 0 flags (bit 0 3D map), bytes 1-2 width and height (mod 12),
// u16 length of the event rows, u16 length of the block list, the two
// blocks' bytes, then the packed list (the rest of the input, its size the
// size handed to the reader). After each round: the list equals the packed
// entries when the count fits (else it was refused with nothing left
// over), its pack equals them, no claim is left and the memory manager is
// sound.
#include <cstring>
#include <string>
#include <vector>

#include "platform/gamemem.h"
#include "src/map/icon_data.h"
#include "src/map/map.h"
#include "src/event_triggers.h"
#include "src/map/automap_travel.h"
#include "src/map/npc_slots.h"
#include "src/map/modlist.h"
#include "zk/basemem.h"
#include "zk/error.h"
#include "zk/mem.h"

#include "support/fuzz_driver.h"
#include "support/fuzz_memory.h"

const char kFuzzName[] = "modlist";

namespace {

using fuzz::check;
using fuzz::Bytes;

int claimed() {
    int n = 0;
    for (const MemoryHandle& h : MEM_Handles) n += h.block != 0 && h.claims != 0;
    return n;
}
int list_blocks() {
    int n = 0;
    for (const MemoryHandle& h : MEM_Handles)
        n += h.block != 0 && (h.flags & MEM_HANDLE_ALLOCATED) &&
             h.file_type == Game_ToGame(&Modification_list_file_type);
    return n;
}

Bytes packed_of(uint32_t first, uint16_t count) {
    const uint32_t h = Pack_modification_list(first, count);
    check(h != 0, "pack");
    const uint32_t size = MEM_GetBlockSize(h);
    const auto* p = Game_ToHostAs<uint8_t>(MEM_ClaimPointer(h));
    Bytes out(p, p + size);
    MEM_ReleasePointer(h);
    MEM_FreeMemory(h);
    return out;
}

}  // namespace

void fuzz_setup() {
    MemoryAreaRequest request{0xFF, BASEMEM_KIND_EXTENDED, 0, 4 * 1024 * 1024, 0};
    check(MEM_Init(1, Game_ToGame(&request)) == 1, "MEM_Init failed");
    ERROR_Init(nullptr);
}

void fuzz_one(const uint8_t* data, size_t size) {
    fuzz::Input in{data, size};
    const uint8_t flags = uint8_t(in.take(1));
    const uint8_t w = uint8_t(in.take(1) % 12), h = uint8_t(in.take(1) % 12);
    const uint32_t rows_length = in.take(2) % 2048, blocks_length = in.take(2) % 4096;
    Bytes map(330 + size_t(w) * h * 3, 0x5A);
    const Bytes rows = in.block(rows_length);
    map.insert(map.end(), rows.begin(), rows.end());
    const Bytes blocks = in.block(blocks_length);
    const Bytes packed = in.block(size - in.at);

    MapInfo = MapInfoRecord{};
    MapInfo.loaded = 1;
    MapInfo.is_3d = flags & 1;
    MapInfo.width = w;
    MapInfo.height = h;
    MapInfo.squares_offset = 330;
    MapInfo.event_rows_offset = uint32_t(330 + size_t(w) * h * 3);
    MapInfo.data_handle = fuzz::allocate_bytes(map);
    Map2D_block_list_handle = blocks.empty() ? 0 : fuzz::allocate_bytes(blocks);
    std::memset(NPC_slots, 0, sizeof NPC_slots);

    const uint32_t source = fuzz::allocate_bytes(packed);
    const uint32_t address = MEM_ClaimPointer(source);
    static uint32_t word;
    Permanent_modification_count = Create_modification_list(address, uint32_t(packed.size()), Game_ToGame(&word));
    Permanent_modification_list = word;
    MEM_ReleasePointer(source);
    MEM_FreeMemory(source);

    const uint16_t n = packed.size() >= 2 ? uint16_t(packed[0] | packed[1] << 8) : 0;
    const bool fits = packed.size() >= 2 && size_t(n) * 8 + 2 <= packed.size();
    if (!fits) {
        check(word == 0 && Permanent_modification_count == 0, "a count beyond the data is refused");
        check(list_blocks() == 0, "a refused list leaves no block");
    } else {
        check(word != 0 && Permanent_modification_count == n, "the list takes the count");
        check(list_blocks() == n / 1000 + 1, "count / 1000 + 1 blocks");
        const Bytes back = packed_of(Permanent_modification_list, Permanent_modification_count);
        check(back.size() == size_t(n) * 8 + 2 && std::equal(back.begin(), back.end(), packed.begin()),
              "pack gives the packed entries back");
        const uint16_t map_number = n ? uint16_t(packed[8] | packed[9] << 8) : 0;
        Apply_map_modifications(map_number, Permanent_modification_list, Permanent_modification_count);
        const uint16_t before = Permanent_modification_count;
        Add_map_modification(map_number, uint16_t(map_number + 1));
        check(Permanent_modification_count >= before || before == 0xFFFF, "copies only add or replace");
        check(list_blocks() == Permanent_modification_count / 1000 + 1, "the block invariant after copying");
        Free_modification_list(Permanent_modification_list);
    }
    Permanent_modification_list = 0;
    Permanent_modification_count = 0;
    check(list_blocks() == 0, "freed lists leave no block");
    check(claimed() == 0, "no claim left behind");
    MEM_FreeMemory(MapInfo.data_handle);
    if (Map2D_block_list_handle) MEM_FreeMemory(Map2D_block_list_handle);
    Map2D_block_list_handle = 0;
    MapInfo = MapInfoRecord{};
    check(MEM_CheckMemory() == 1, "memory manager sound");
    ERROR_ClearStack();
}

void fuzz_teardown() {
    MEM_Exit();
}

std::vector<std::string> fuzz_seeds() {
    auto le16 = [](std::string& s, uint16_t v) {
        s += char(v & 0xFF);
        s += char(v >> 8);
    };
    // A 4 x 3 2D map: rows 0-3, row 2 with an entry for x 3; a 2 x 2 block;
    // a list with one entry of each kind for map 1.
    std::string s = {char(0), 4, 3};
    std::string rows;
    le16(rows, 0);
    le16(rows, 0);
    le16(rows, 1);
    for (uint16_t v : {3, 2, 5}) le16(rows, v);
    le16(rows, 0);
    const std::string blocks = std::string("\x02\x02", 2) + std::string(12, '\x21');
    le16(s, uint16_t(rows.size()));
    le16(s, uint16_t(blocks.size()));
    s += rows + blocks;
    le16(s, 11);
    for (uint8_t kind = 0; kind <= 10; kind++) {
        s += char(kind == 5 || kind == 6 ? 4 : 3);
        s += char(2);
        s += char(kind);
        s += char(3);
        le16(s, uint16_t(0x120 + kind));
        le16(s, 1);
    }
    std::string three_d = s;
    three_d[0] = 1;
    return {s, three_d, std::string("\x00\x01\x01\x00\x00\x00\x00\x00\x00", 9)};
}

std::vector<std::string> fuzz_dictionary() {
    return {std::string("\xFF\xFF", 2), std::string("\xE8\x03", 2), std::string("\x01\x00", 2),
            std::string("\x08\x03", 2), std::string("\x09\x01", 2)};
}
