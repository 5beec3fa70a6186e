// MapData built in code with every section, for the section walk, the map
// entry, the NPC set-up and the fuzzer.
#pragma once

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/gamemem.h"
#include "src/event_data.h"
#include "src/map/map.h"
#include "src/map/map_data.h"
#include "src/map/npc_slots.h"
#include "zk/mem.h"

namespace map_data_test {

using Bytes = std::vector<uint8_t>;

struct Npc {
    uint8_t character;
    uint8_t byte1 = 0;
    uint16_t first_block = 0xFFFF;
    uint16_t graphics = 1;
    uint8_t byte6 = 0;
    uint8_t byte7 = 0;
    uint16_t trigger_mask = 0;
    Bytes position{};  // its entry of the position section (2304 or 2 bytes)
};

struct MapLayout {
    uint16_t flags = 0;
    uint8_t kind = 0;
    uint8_t song = 0;
    uint8_t width = 1, height = 1;
    uint8_t tile_set = 1;
    uint8_t palette = 1;
    uint8_t interval = 0;
    std::vector<Npc> npcs;         // records 0.. in order
    std::vector<uint16_t> rows;    // entries of rows 0..height (missing: 0)
    uint16_t blocks = 0;
    // Real event data: when `entries` is given its rows replace `rows`, when
    // `block_list` is given it replaces `blocks`, and when `chains` is given
    // it fills the chain table from chain 0 (the rest 0xFFFF).
    std::vector<std::vector<MapEventEntry>> entries;
    std::vector<EventBlock> block_list;
    std::vector<uint16_t> chains;
    uint16_t locations = 0;        // 3D maps
};

// A 2D map of width x height with these blocks, block i the first of chain
// i, and these position-list entries (row by row from row 0).
inline MapLayout chain_map(uint8_t width, uint8_t height, const std::vector<EventBlock>& blocks,
                         std::vector<std::vector<MapEventEntry>> entries) {
    MapLayout layout;
    layout.width = width;
    layout.height = height;
    layout.block_list = blocks;
    layout.entries = std::move(entries);
    for (uint16_t i = 0; i < blocks.size(); i++) layout.chains.push_back(i);
    return layout;
}

inline void put16(Bytes& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

// A route with every step on (x, y).
inline Bytes route(uint8_t x, uint8_t y) {
    Bytes r(NPC_ROUTE_SIZE);
    for (uint32_t i = 0; i < NPC_ROUTE_SIZE; i += 2) {
        r[i] = x;
        r[i + 1] = y;
    }
    return r;
}

inline Bytes build(const MapLayout& s) {
    Bytes b;
    put16(b, s.flags);
    for (uint8_t v : {s.kind, s.song, s.width, s.height, s.tile_set, uint8_t(0), s.palette, s.interval}) b.push_back(v);
    const size_t records = (s.flags & 0x4000) ? 96 : 32;
    for (size_t i = 0; i < records; i++) {
        const Npc n = i < s.npcs.size() ? s.npcs[i] : Npc{};
        b.push_back(n.character);
        b.push_back(n.byte1);
        put16(b, n.first_block);
        put16(b, n.graphics);
        b.push_back(n.byte6);
        b.push_back(n.byte7);
        put16(b, n.trigger_mask);
    }
    b.resize(b.size() + size_t(s.width) * s.height * 3, 0);
    for (size_t r = 0; r <= s.height; r++) {
        if (!s.entries.empty()) {
            const std::vector<MapEventEntry> none;
            const std::vector<MapEventEntry>& row = r < s.entries.size() ? s.entries[r] : none;
            put16(b, uint16_t(row.size()));
            for (const MapEventEntry& e : row)
                for (uint16_t v : {e.x, e.trigger_modes, e.first_block}) put16(b, v);
            continue;
        }
        const uint16_t n = r < s.rows.size() ? s.rows[r] : 0;
        put16(b, n);
        for (uint16_t e = 0; e < n; e++) {
            put16(b, 1);
            put16(b, 1);
            put16(b, 0);
        }
    }
    if (!s.block_list.empty()) {
        put16(b, uint16_t(s.block_list.size()));
        const auto* raw = reinterpret_cast<const uint8_t*>(s.block_list.data());
        b.insert(b.end(), raw, raw + sizeof(EventBlock) * s.block_list.size());
    } else {
        put16(b, s.blocks);
        b.resize(b.size() + 12u * s.blocks, 0xEE);
    }
    for (const Npc& n : s.npcs)
        if (n.character) b.insert(b.end(), n.position.begin(), n.position.end());
    if (s.kind == 1) {
        put16(b, s.locations);
        b.resize(b.size() + 19u * s.locations + 64, 0x11);
    }
    const size_t chains = s.kind == 1 ? 64 : 250;
    for (size_t c = 0; c < chains; c++)
        put16(b, s.chains.empty() ? 0 : c < s.chains.size() ? s.chains[c] : 0xFFFF);
    return b;
}

// MapInfo as the map entry sets it for the event code: loaded, the data in
// `handle` and its sections as walked.
inline void Set_event_map_info(uint32_t handle, const MapSections& s) {
    MapInfo = MapInfoRecord{};
    MapInfo.loaded = 1;
    MapInfo.data_handle = handle;
    MapInfo.is_3d = s.is_3d;
    MapInfo.width = s.width;
    MapInfo.height = s.height;
    MapInfo.squares_offset = s.squares_offset;
    MapInfo.event_rows_offset = s.event_rows_offset;
    MapInfo.event_block_count = s.event_block_count;
    MapInfo.event_blocks_offset = s.event_blocks_offset;
    MapInfo.npc_positions_offset = s.npc_positions_offset;
    MapInfo.chain_table_offset = s.chain_table_offset;
}

// The map in a new block of the default type and MapInfo as map entry's
// section walk leaves it, loaded; the block's handle (the caller frees it),
// 0 when the sections do not fit or there is no room.
inline uint32_t load_into_map_info(const MapLayout& layout) {
    const Bytes b = build(layout);
    MapSections s{};
    if (!Walk_map_sections(b.data(), uint32_t(b.size()), &s)) return 0;
    const uint32_t handle = MEM_AllocDefault(uint32_t(b.size()));
    if (!handle) return 0;
    std::memcpy(Game_ToHostAs<uint8_t>(MEM_GetPointer(handle)), b.data(), b.size());
    Set_event_map_info(handle, s);
    return handle;
}

}  // namespace map_data_test
