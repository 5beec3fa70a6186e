// Change icon and Clone automap; see change_icon_event.h.
#include "src/events/change_icon_event.h"

#include <vector>

#include "platform/gamemem.h"
#include "src/bit_arrays.h"
#include "src/data_loaders.h"
#include "src/event_chains.h"
#include "src/event_data.h"
#include "src/game_errors.h"
#include "src/game_state.h"
#include "src/map/automap_data.h"
#include "src/map/map.h"
#include "src/map/map_data.h"
#include "src/map/modlist.h"
#include "src/map/npc_slots.h"
#include "src/xftypes.h"
#include "zk/mem.h"

namespace {

constexpr char kSource[] = "src\\events";

constexpr uint16_t CLONE_ERR_SAME_MAP = 7;
constexpr uint16_t CLONE_ERR_SIZE = 8;
constexpr uint16_t CLONE_ERR_TYPE = 9;

bool is_current_map(uint16_t map) {
    return MapInfo.loaded && map == GameState.map;
}

// The first block of `chain` in the chain table of `map`. The loaded map
// answers from memory; any other map from its data, since its blocks are
// what the change will point into once that map is entered. None for a
// chain at or above that map's limit, or data that cannot be had.
uint16_t chain_first_block_of(uint16_t map, uint16_t chain) {
    if (is_current_map(map)) return Get_chain_first_block(chain);
    const uint32_t handle = Load_subfile(FT_MAP_DATA, map);
    if (!handle) return EVENT_NONE;
    uint16_t block = EVENT_NONE;
    const uint32_t size = MEM_GetBlockSize(handle);
    if (const uint32_t base = MEM_ClaimPointer(handle)) {
        const uint8_t* data = Game_ToHostAs<const uint8_t>(base);
        MapSections s;
        if (Walk_map_sections(data, size, &s) && chain < (s.is_3d ? MAP_CHAINS_3D : MAP_CHAINS_2D))
            block = Game_ReadU16(data + s.chain_table_offset + 2u * chain);
        MEM_ReleasePointer(handle);
    }
    MEM_FreeMemory(handle);
    return block;
}

// Gives up a load of `handle` after dropping its contents: freed at once
// when that load is the only one, else marked invalid for its other holders.
void drop_load(uint32_t handle) {
    MEM_KillMemory(handle);
    const MemoryHandle* h = MEM_HandleRecord(handle);
    if (h && (h->flags & MEM_HANDLE_ALLOCATED)) MEM_FreeMemory(handle);
}

// After the target's automap file was written, no copy from before may be
// handed out again: a block kept in memory from an earlier visit would win
// over the file at the next load.
void forget_loaded_automap(uint16_t map) {
    const uint32_t record = Get_file_type_record(FT_AUTOMAP);
    if (!record) return;
    // Each round frees a copy or marks it invalid, which the search skips.
    while (const uint32_t h = MEM_FindLoadedHandle(map, record)) drop_load(h);
}

struct LoadedMap {
    uint32_t handle;
    MapHeader header;
};

// Loads map data and copies its header; 0 (nothing kept) when it cannot be
// had or is too short to hold a header.
uint16_t load_map(uint16_t map, LoadedMap* out) {
    out->handle = Load_subfile(FT_MAP_DATA, map);
    if (!out->handle) return 0;
    bool ok = false;
    if (MEM_GetBlockSize(out->handle) >= sizeof(MapHeader)) {
        if (const uint32_t base = MEM_ClaimPointer(out->handle)) {
            out->header = *Game_ToHostAs<const MapHeader>(base);
            ok = true;
            MEM_ReleasePointer(out->handle);
        }
    }
    if (!ok) {
        MEM_FreeMemory(out->handle);
        out->handle = 0;
    }
    return ok ? 1 : 0;
}

// The location records of a 3D map's automap section: their count and the
// offset of the first in the data. False when the sections do not fit.
bool locations_of(uint32_t handle, uint16_t* count, uint32_t* offset) {
    const uint32_t size = MEM_GetBlockSize(handle);
    const uint32_t base = MEM_ClaimPointer(handle);
    if (!base) return false;
    const uint8_t* data = Game_ToHostAs<const uint8_t>(base);
    const uint8_t* section = Get_map_automap_section(data, size);
    if (section) {
        *count = Game_ReadU16(section);
        *offset = uint32_t(section - data) + 2;
    }
    MEM_ReleasePointer(handle);
    return section != nullptr;
}

// Each source location record gives its found flag (bit array 7) to the
// first target record on the same square.
void copy_location_flags(uint32_t source, uint32_t target) {
    uint16_t source_count = 0, target_count = 0;
    uint32_t source_at = 0, target_at = 0;
    if (!locations_of(source, &source_count, &source_at) || !locations_of(target, &target_count, &target_at)) return;
    const uint8_t* from = Game_ToHostAs<const uint8_t>(MEM_ClaimPointer(source)) + source_at;
    const uint8_t* to = Game_ToHostAs<const uint8_t>(MEM_ClaimPointer(target)) + target_at;
    // First target record of each square; counts come from the file, so no
    // search per source record.
    std::vector<uint16_t> first(256 * 256, EVENT_NONE);
    for (uint16_t j = target_count; j-- > 0;) {
        const uint8_t* r = to + uint32_t(j) * MAP_LOCATION_SIZE;
        first[r[0] * 256u + r[1]] = j;
    }
    for (uint16_t i = 0; i < source_count; i++) {
        const uint8_t* r = from + uint32_t(i) * MAP_LOCATION_SIZE;
        const uint16_t j = first[r[0] * 256u + r[1]];
        if (j == EVENT_NONE) continue;
        const uint8_t target_bit = to[uint32_t(j) * MAP_LOCATION_SIZE + 3];
        Modify_bit(7, target_bit, Read_bit(7, r[3]) ? 1 : 0);
    }
    MEM_ReleasePointer(target);
    MEM_ReleasePointer(source);
}

// Copies the source's automap file over the target's. The current map's
// automap lives in its own block until map exit: as the source it is
// written out first; as the target its block is dropped unsaved and the
// copy loaded in its place. 0 when the source's automap cannot be had.
uint16_t copy_automap_file(uint16_t source, uint16_t target) {
    if (is_current_map(source)) Save_automap();
    const uint32_t automap = Load_subfile(FT_AUTOMAP, source);
    if (!automap) return 0;
    const int written = Save_subfile(automap, FT_AUTOMAP, target);
    MEM_FreeMemory(automap);
    if (!written) return 1;
    const bool reload = is_current_map(target);
    if (reload && Automap_handle) {
        const uint32_t held = Automap_handle;
        Automap_handle = Automap_length = 0;
        Automap_changed = 0;
        drop_load(held);
    }
    forget_loaded_automap(target);
    if (reload) Load_automap();
    return 1;
}

// Sets or clears `count` bits of a bit array from `to` on to the values of
// the bits from `from` on.
void copy_bits(uint16_t type, uint32_t from, uint32_t to, uint32_t count) {
    for (uint32_t i = 0; i < count; i++) Modify_bit(type, to + i, Read_bit(type, from + i) ? 1 : 0);
}

}  // namespace

void Change_icon_event() {
    const EventContext* c = Top_event_context();
    if (!c) return;
    const EventBlock& b = c->block;
    const uint8_t kind = b.byte4, mode = b.byte5;
    const uint16_t map = b.word8 ? b.word8 : GameState.map;
    const uint16_t value = kind == MOD_EVENT_BLOCK ? chain_first_block_of(map, b.word6) : b.word6;

    uint8_t x = b.byte1, y = b.byte2;
    if ((b.byte3 & 1) && kind != MOD_NPC_MOVEMENT && kind != MOD_NPC_GRAPHICS) {
        const bool own_square = c->source == EVENT_SOURCE_MAP;
        const int base_x = own_square ? c->map.x : GameState.x;
        const int base_y = own_square ? c->map.y : GameState.y;
        // The entry keeps bytes: the square shown now is the one applied
        // again at the next entry of the map.
        x = uint8_t(base_x + int8_t(b.byte1));
        y = uint8_t(base_y + int8_t(b.byte2));
    }

    Record_map_modification((b.byte3 & 2) ? PERMANENT_MODIFICATIONS : TEMPORARY_MODIFICATIONS, x, y, kind, mode,
                            value, map);
    if (map == GameState.map) Apply_map_modification(x, y, kind, mode, value);
}

void Clone_automap_event() {
    const EventContext* c = Top_event_context();
    if (!c) return;
    const uint16_t source = c->block.word6, target = c->block.word8;
    if (source == target) {
        Push_game_error(CLONE_ERR_SAME_MAP, 1547, kSource);
        return;
    }
    LoadedMap from{}, to{};
    if (!load_map(source, &from)) {
        Push_game_error(GAME_ERR_FILE_ACCESS, 1555, kSource);
        return;
    }
    if (!load_map(target, &to)) {
        MEM_FreeMemory(from.handle);
        Push_game_error(GAME_ERR_FILE_ACCESS, 1567, kSource);
        return;
    }
    uint16_t refusal = 0, line = 0;
    if (from.header.width != to.header.width || from.header.height != to.header.height) {
        refusal = CLONE_ERR_SIZE;
        line = 1584;
    } else if (from.header.kind != to.header.kind) {
        refusal = CLONE_ERR_TYPE;
        line = 1596;
    }
    const bool three_d = from.header.kind == MAP_KIND_3D;
    if (!refusal && three_d) {
        // Both automap sections must be readable before anything is copied.
        uint16_t n;
        uint32_t at;
        if (!locations_of(from.handle, &n, &at)) {
            refusal = GAME_ERR_FILE_ACCESS;
            line = 1555;
        } else if (!locations_of(to.handle, &n, &at)) {
            refusal = GAME_ERR_FILE_ACCESS;
            line = 1567;
        } else if (!copy_automap_file(source, target)) {
            refusal = GAME_ERR_FILE_ACCESS;
            line = 1612;
        }
    }
    if (refusal) {
        MEM_FreeMemory(to.handle);
        MEM_FreeMemory(from.handle);
        Push_game_error(refusal, line, kSource);
        return;
    }
    if (three_d) copy_location_flags(from.handle, to.handle);
    copy_bits(4, (uint32_t(source) - 1) * MAP_CHAINS_2D, (uint32_t(target) - 1) * MAP_CHAINS_2D, MAP_CHAINS_2D);
    // Each NPC switch changed updates the NPCs of the map on screen.
    copy_bits(3, (uint32_t(source) - 1) * NPC_SLOT_COUNT, (uint32_t(target) - 1) * NPC_SLOT_COUNT, NPC_SLOT_COUNT);
    Add_map_modification(source, target);
    MEM_FreeMemory(to.handle);
    MEM_FreeMemory(from.handle);
}
