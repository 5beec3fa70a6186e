// Fuzz program of the automap picture and its locations
// (tests/support/fuzz_driver.h): map data, lab data, automap graphics and
// floor tiles of any length and content, counts that need not match their
// blocks, NPC slots anywhere; the picture's passes, the scroll buffer's
// drawing, the per-frame redraw, the marker descriptions, the location
// lookups and the arrival check.
//
// Input: u8 width, u8 height (1-64), u8 reveal bits, u8 flags (bit 0 debug
// switch, bit 1 event inspector, bit 2 no automap block), u16 map number,
// u16 lab counts (groups, floors, objects, walls; each mod 300), u16
// graphics length (x 4), u16 lab length, u16 tail length, u16 event-row
// offset, location offset and count, chain-marker and chain-table offsets
// (each taken mod the map data's size + 64), u8 party x, y, then the squares
// (3 bytes each), the lab bytes, the tail of the map data, the automap
// bytes and four NPC slots {x, y, kind, block, graphics}, then pairs of
// mouse positions. After each round no block is left claimed and the memory
// manager is sound.
#include <cstring>
#include <string>
#include <vector>

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/debug.h"
#include "src/game_state.h"
#include "src/map/automap_data.h"
#include "src/map/automap_drawing.h"
#include "src/map/automap_travel.h"
#include "src/map/automap_window.h"
#include "src/map/lab_data.h"
#include "src/map/map.h"
#include "src/map/npc_slots.h"
#include "zk/basemem.h"
#include "zk/error.h"
#include "zk/mem.h"

#include "support/fuzz_driver.h"
#include "support/fuzz_memory.h"

const char kFuzzName[] = "automap_picture";

namespace {

using fuzz::check;
using fuzz::Bytes;

void check_unclaimed(uint32_t h, const char* what) {
    if (h) check(MEM_HandleRecord(h)->claims == 0, what);
}

}  // namespace

void fuzz_setup() {
    MemoryAreaRequest request{0xFF, BASEMEM_KIND_EXTENDED, 0, 4 * 1024 * 1024, 0};
    check(MEM_Init(1, Game_ToGame(&request)) == 1, "MEM_Init failed");
    ERROR_Init(nullptr);
}

void fuzz_one(const uint8_t* data, size_t size) {
    fuzz::Input in{data, size};
    const uint16_t width = uint16_t(in.take(1) % 64 + 1), height = uint16_t(in.take(1) % 64 + 1);
    Automap = AutomapStateRecord{};
    Automap.reveal_bits = uint16_t(in.take(1));
    const uint8_t flags = uint8_t(in.take(1));
    DebugSwitch = flags & 1;
    DebugLevel = (flags & 2) ? 2 : 0;
    std::memset(&GameState, 0, sizeof GameState);
    GameState.map = uint16_t(in.take(2));
    Lab_object_group_count = uint16_t(in.take(2) % 300);
    Lab_floor_count = uint16_t(in.take(2) % 300);
    Lab_object_count = uint16_t(in.take(2) % 300);
    Lab_wall_count = uint16_t(in.take(2) % 300);
    const uint32_t graphics_length = in.take(2) * 4;
    const uint32_t lab_length = in.take(2);
    const uint32_t tail_length = in.take(2) % 4096;
    uint32_t offsets[5];
    for (uint32_t& o : offsets) o = in.take(2);
    GameState.x = uint16_t(in.take(1));
    GameState.y = uint16_t(in.take(1));
    camera_3d.angle = uint32_t(in.take(2)) << 16;
    GameState.special_items = uint16_t(in.take(1));

    Bytes map(330, 0);
    map[2] = 1, map[4] = uint8_t(width), map[5] = uint8_t(height);
    const Bytes squares = in.bytes(size_t(width) * height * 3);
    map.insert(map.end(), squares.begin(), squares.end());
    const Bytes lab = in.bytes(lab_length);
    const Bytes tail = in.bytes(tail_length);
    map.insert(map.end(), tail.begin(), tail.end());
    const uint32_t span = uint32_t(map.size()) + 64;

    MapInfo = MapInfoRecord{};
    MapInfo.loaded = MapInfo.is_3d = 1;
    MapInfo.width = width;
    MapInfo.height = height;
    MapInfo.squares_offset = 330;
    MapInfo.event_rows_offset = offsets[0] % span;
    MapInfo.locations_offset = offsets[1] % span;
    MapInfo.location_count = uint16_t(offsets[2] % 300);
    MapInfo.chain_markers_offset = offsets[3] % span;
    MapInfo.chain_table_offset = offsets[4] % span;
    MapInfo.data_handle = fuzz::allocate_bytes(map);
    Lab_data_handle = fuzz::allocate_bytes(lab);

    const Bytes automap = in.bytes(Automap_size(width, height));
    Automap_handle = (flags & 4) ? 0 : fuzz::allocate_bytes(automap);
    Automap_length = Automap_handle ? MEM_GetBlockSize(Automap_handle) : 0;

    std::memset(NpcSlots, 0, sizeof NpcSlots);
    for (uint16_t i = 0; i < 4; i++) {
        NpcSlot& s = NpcSlots[in.take(1) % NPC_SLOT_COUNT];
        s.character = 1;
        s.present = 1;
        s.x = uint16_t(in.take(1));
        s.y = uint16_t(in.take(1));
        s.kind = uint8_t(in.take(1));
        s.first_block = uint16_t(in.take(2));
        s.graphics = uint16_t(in.take(2));
    }

    // What Init makes: graphics as given (the drawing bounds its reads by
    // them), floor tiles by the floor count, the picture by the map.
    Bytes graphics(graphics_length, 0);
    for (size_t i = 0; i < graphics.size(); i++) graphics[i] = uint8_t(i * 7 + 1);
    Automap.graphics_handle = graphics_length ? fuzz::allocate_bytes(graphics) : 0;
    Automap.graphics_size = MEM_GetBlockSize(Automap.graphics_handle);
    Automap.floor_tiles_handle = fuzz::allocate_bytes(Bytes(size_t(Lab_floor_count) * 64 + 1, 5));
    Automap.floor_tile_count = Lab_floor_count;
    Compute_automap_marker_offsets();
    Automap.area_width = 360;
    Automap.area_height = 192;
    Automap_picture_size(width, height, 360, 192, &Automap.picture_width, &Automap.picture_height, &Automap.origin_x,
                         &Automap.origin_y);
    Automap.picture_handle = fuzz::allocate_bytes(Bytes(size_t(Automap.picture_width) * Automap.picture_height * 4, 0));

    Automap.picture = MEM_ClaimPointer(Automap.picture_handle);
    Draw_automap_background();
    Draw_automap_squares();
    Draw_automap_events();
    Draw_automap_NPCs();
    Draw_automap_locations();
    MEM_ReleasePointer(Automap.picture_handle);
    Automap.picture = 0;

    ScrollBuffer& s = Automap.scroll;
    std::memset(&s, 0, sizeof s);
    s.draw_tile = Game_RoutineId(&Draw_automap_tile);
    s.tile_width = s.tile_height = 8;
    s.view_width = 360;
    s.view_height = 192;
    s.world_width = uint32_t(Automap.picture_width) * 8;
    s.world_height = uint32_t(Automap.picture_height) * 8;
    Automap.picture = MEM_ClaimPointer(Automap.picture_handle);
    Automap.graphics = Automap.graphics_handle ? MEM_ClaimPointer(Automap.graphics_handle) : 0;
    Automap.floor_tiles = MEM_ClaimPointer(Automap.floor_tiles_handle);
    SCROLL_Create(Game_ToGame(&s), 0, 0);
    Automap.scroll_made = 1;
    MEM_ReleasePointer(Automap.picture_handle);
    if (Automap.graphics) MEM_ReleasePointer(Automap.graphics_handle);
    MEM_ReleasePointer(Automap.floor_tiles_handle);
    Automap.picture = Automap.graphics = Automap.floor_tiles = 0;
    Automap.ready = 1;

    Update_automap_display(0);
    while (in.at + 4 <= in.size) {
        const auto x = int16_t(in.take(2) % 400), y = int16_t(in.take(2) % 220);
        Scroll_automap(int16_t(x - 180), int16_t(y - 96));
        Describe_automap_marker(x, y);
        Find_automap_location(uint16_t(x / 8), uint16_t(y / 8));
        Update_automap_display(0);
    }
    Check_automap_location_visit();

    for (uint32_t h : {MapInfo.data_handle, Lab_data_handle, Automap_handle, Automap.picture_handle,
                       Automap.graphics_handle, Automap.floor_tiles_handle})
        check_unclaimed(h, "a block left claimed");
    SCROLL_Destroy(Game_ToGame(&Automap.scroll));
    for (uint32_t h : {MapInfo.data_handle, Lab_data_handle, Automap_handle, Automap.picture_handle,
                       Automap.graphics_handle, Automap.floor_tiles_handle})
        if (h) MEM_FreeMemory(h);
    Automap = AutomapStateRecord{};
    Automap_handle = Automap_length = Automap_changed = 0;
    Lab_data_handle = 0;
    Lab_object_group_count = Lab_floor_count = Lab_object_count = Lab_wall_count = 0;
    MapInfo = MapInfoRecord{};
    DebugSwitch = DebugLevel = 0;
    ERROR_ClearStack();
    check(MEM_CheckMemory() == 1, "memory manager damaged");
}

void fuzz_teardown() {
    MEM_Exit();
}

std::vector<std::string> fuzz_seeds() {
    // A 4 x 3 map: walls, a group and floors, one event row entry and a
    // location record; full graphics.
    std::string a = {4, 3, 15, 0, 7, 0, 1, 0, 2, 0, 0, 0, 2, 0, 0, '\x32', 34, 0, 40, 0};
    a += std::string("\x10\x01\x2A\x01\x01\x00\x5A\x01\x6A\x01", 10);  // offsets
    a += std::string("\x02\x02\x00\x10\x01", 5);
    for (int i = 0; i < 12; i++) a += i % 3 == 0 ? std::string("\x65\x00\x00", 3) : std::string("\x01\x01\x00", 3);
    a += std::string(34, '\0');
    a += std::string(40, '\x01');
    a += std::string(2, '\xFF');
    a += std::string(16, '\x02');
    a += std::string("\x20\x40\x60\x10", 4);
    return {a, std::string(40, '\0'), std::string(60, '\xFF')};
}

std::vector<std::string> fuzz_dictionary() {
    return {std::string("\xFF\xFF", 2), std::string("\x65", 1), std::string("\x00\x32", 2),
            std::string("\x12", 1), std::string("\x13", 1), std::string("\x01\x00", 2)};
}
