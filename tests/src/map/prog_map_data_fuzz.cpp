// Fuzz program of the map data reader (tests/support/fuzz_driver.h): the
// input is a MapData sub-file of any content. The section walk either
// refuses it or locates every section inside it; an accepted map has its
// NPC slots built (as a new map and as a restored game) and its presence
// updated. After each round the walk agrees with the automap lookup, the
// routes of placed route NPCs lie inside the data with every step inside
// the map or (0, 0), slots past the record count are empty, no claim is left and the memory manager is sound.
#include <cstring>
#include <string>
#include <vector>

#include "platform/gamemem.h"
#include "src/game_state.h"
#include "src/map/game_clock.h"
#include "src/map/map.h"
#include "src/map/map_data.h"
#include "src/map/npc_slots.h"
#include "src/saveload.h"
#include "src/map/map_data_builder.h"
#include "zk/basemem.h"
#include "zk/mem.h"

#include "support/fuzz_driver.h"

const char kFuzzName[] = "map_data";

namespace {

using fuzz::check;

int claimed() {
    int n = 0;
    for (const MemoryHandle& h : MEM_Handles) n += h.block != 0 && h.claims != 0;
    return n;
}

}  // namespace

void fuzz_setup() {
    MemoryAreaRequest request{0xFF, BASEMEM_KIND_EXTENDED, 0, 4 * 1024 * 1024, 0};
    check(MEM_Init(1, Game_ToGame(&request)) == 1, "MEM_Init failed");
}

void fuzz_one(const uint8_t* data, size_t size) {
    if (size > 1u << 20) return;
    // A heap copy of exactly the input: a read past it is a fault under ASan.
    std::vector<uint8_t> copy(data, data + size);
    MapSections s;
    const bool ok = Walk_map_sections(copy.data(), uint32_t(size), &s);
    const uint8_t* automap = Get_map_automap_section(copy.data(), uint32_t(size));
    check(automap == (ok && s.is_3d ? copy.data() + s.locations_offset - 2 : nullptr), "automap section");
    if (!ok) return;
    check(s.end <= size && s.chain_table_offset <= s.end, "sections inside the sub-file");
    check(s.squares_offset <= s.event_rows_offset && s.event_rows_offset <= s.event_blocks_offset &&
              s.event_blocks_offset <= s.npc_positions_offset && s.npc_positions_offset <= s.chain_table_offset,
          "sections in order");

    const uint32_t h = MEM_AllocDefault(uint32_t(size));
    check(h != 0, "allocation of the map data");
    std::memcpy(Game_ToHost(MEM_GetPointer(h)), copy.data(), size);
    MapInfo = MapInfoRecord{};
    MapInfo.data_handle = h;
    MapInfo.width = s.width;
    MapInfo.height = s.height;
    MapInfo.npc_positions_offset = s.npc_positions_offset;
    GameState.map = uint16_t(1 + size % 40);
    GameClock.step_of_day = uint16_t(size % 1152);
    for (uint16_t restoring : {uint16_t(0), uint16_t(1)}) {
        restoring_saved_game = restoring;
        Init_map_NPCs();
        for (uint16_t n = 0; n < NPC_SLOT_COUNT; n++) {
            const NpcSlot& slot = NpcSlots[n];
            if (n >= s.npc_count) check(slot.character == 0, "slots past the records are empty");
            if (!slot.character || restoring) continue;
            // A new map's routes are repaired in place: every step lies
            // inside the map or is (0, 0). (Start squares are not checked.)
            const uint32_t route = NPC_route_offset(n);
            if (slot.movement_type != NPC_MOVE_ROUTE && slot.movement_type != NPC_MOVE_LOOP) continue;
            check(route != 0 && route + NPC_ROUTE_SIZE <= size, "a placed route NPC has its route inside the data");
            const uint8_t* r = Game_ToHostAs<uint8_t>(MEM_GetPointer(h)) + route;
            for (uint32_t k = 0; k < NPC_ROUTE_STEPS; k++)
                check((r[2 * k] <= s.width && r[2 * k + 1] <= s.height) || (r[2 * k] == 0 && r[2 * k + 1] == 0),
                      "route steps inside the map");
        }
        Update_NPC_presence();
    }
    restoring_saved_game = 0;
    check(claimed() == 0, "no claim left");
    MEM_KillMemory(h);
    MapInfo = MapInfoRecord{};
    check(MEM_CheckMemory() == 1, "memory manager sound");
}

void fuzz_teardown() {
    std::memset(NpcSlots, 0, sizeof NpcSlots);
    MEM_Exit();
}

std::vector<std::string> fuzz_seeds() {
    namespace md = map_data_test;
    std::vector<std::string> seeds;
    md::MapLayout a;
    a.flags = 0x2000;
    a.width = 5;
    a.height = 4;
    a.rows = {1, 0, 2};
    a.blocks = 2;
    a.npcs = {md::Npc{1, 0, 0xFFFF, 1, 1, 0, 0, md::route(3, 9)}, md::Npc{2, 0, 0xFFFF, 1, 1, 2, 0, {2, 2}},
              md::Npc{3, 0, 0xFFFF, 1, 1, 4, 0, md::route(200, 5)}};
    md::MapLayout b;
    b.kind = 1;
    b.flags = 0x4000;
    b.width = b.height = 3;
    b.locations = 2;
    b.npcs = {md::Npc{1, 0, 0xFFFF, 1, 0, 0, 0, md::route(1, 1)}, md::Npc{2, 0, 0xFFFF, 1, 0x0C, 0, 0, {3, 3}}};
    for (const md::MapLayout& m : {a, b, md::MapLayout{}}) {
        const md::Bytes bytes = md::build(m);
        seeds.emplace_back(bytes.begin(), bytes.end());
    }
    return seeds;
}

std::vector<std::string> fuzz_dictionary() {
    return {std::string("\x00\x20", 2), std::string("\x00\x40", 2), std::string("\xFF\xFF", 2),
            std::string("\x01", 1), std::string("\x04", 1)};
}
