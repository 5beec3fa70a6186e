// The section walk of MapData; see map_data.h.
#include "src/map/map_data.h"

#include "platform/gamemem.h"
#include "src/map/npc_slots.h"

// Finds where each section of a map starts by adding up section lengths in file order, several of
// which depend on counts read on the way. Results gather in a local record that is copied out only
// on success, so a refused map leaves the caller's record untouched. The automap lookup relies on
// this walk.
bool Walk_map_sections(const uint8_t* d, uint32_t size, MapSections* out) {
    if (!d || size < MAP_HEADER_SIZE) return false;
    // Every count comes from the file: the walk keeps a 64-bit offset and
    // checks it against the sub-file's size before each read.
    auto fits = [size](uint64_t at, uint64_t length) { return at + length <= size; };
    MapSections s{};
    const uint16_t flags = Game_ReadU16(d);
    s.is_3d = d[2] == MAP_KIND_3D;
    s.width = d[4];
    s.height = d[5];
    s.npc_count = (flags & MAP_FLAG_96_NPCS) ? 96 : 32;
    uint64_t o = MAP_HEADER_SIZE + uint64_t(MAP_NPC_RECORD_SIZE) * s.npc_count;
    if (!fits(0, o)) return false;
    s.squares_offset = uint32_t(o);
    o += uint64_t(s.width) * s.height * MAP_SQUARE_SIZE;
    s.event_rows_offset = uint32_t(o);
    // There is one row more than the map's height. A row is a 2-byte count plus 6 bytes per entry,
    // so three entries take 20 bytes. The first check also covers the squares before it.
    for (uint32_t row = 0; row <= s.height; row++) {
        if (!fits(o, 2)) return false;
        o += 2 + uint64_t(MAP_EVENT_ENTRY_SIZE) * Game_ReadU16(d + o);
    }
    if (!fits(o, 2)) return false;
    s.event_block_count = Game_ReadU16(d + o);
    o += 2;
    s.event_blocks_offset = uint32_t(o);
    o += uint64_t(MAP_EVENT_BLOCK_SIZE) * s.event_block_count;
    if (!fits(o, 0)) return false;
    s.npc_positions_offset = uint32_t(o);
    o = Skip_NPC_position_section(d, uint32_t(o));
    // For 2D maps the location and marker fields stay 0.
    if (s.is_3d) {
        if (!fits(o, 2)) return false;
        s.location_count = Game_ReadU16(d + o);
        o += 2;
        s.locations_offset = uint32_t(o);
        o += uint64_t(MAP_LOCATION_SIZE) * s.location_count;
        s.chain_markers_offset = uint32_t(o);
        o += MAP_CHAIN_MARKERS_SIZE;
    }
    if (!fits(o, 0)) return false;
    s.chain_table_offset = uint32_t(o);
    o += 2 * uint64_t(s.is_3d ? MAP_CHAINS_3D : MAP_CHAINS_2D);
    if (!fits(o, 0)) return false;
    s.end = uint32_t(o);
    *out = s;
    return true;
}

const uint8_t* Get_map_automap_section(const uint8_t* map_data, uint32_t size) {
    MapSections s;
    if (!map_data || size < MAP_HEADER_SIZE || map_data[2] != MAP_KIND_3D) return nullptr;
    if (!Walk_map_sections(map_data, size, &s)) return nullptr;
    // Steps back over the 2-byte count that the walk had already passed.
    return map_data + s.locations_offset - 2;
}
