// A 3D map for the automap screen: map data with squares, event rows,
// location records, chain markers and a chain table built in code; lab data
// with object-group and wall kinds; numbered-tile automap graphics (tile t
// starts with the bytes t & 255, t >> 8); map and automap palettes; floor
// textures in blocks of their own; map text 0 with {BLOKnnn} names.
#pragma once

#include <array>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "support/action_chains.h"

#include "src/animphase.h"
#include "src/bit_arrays.h"
#include "src/game.h"
#include "src/invento.h"
#include "src/map/automap_data.h"
#include "src/map/automap_drawing.h"
#include "src/map/automap_travel.h"
#include "src/map/automap_window.h"
#include "src/map/lab_data.h"
#include "src/map/map_data.h"
#include "src/map/map_fixture.h"
#include "src/map/map_squares.h"
#include "src/map/npc_slots.h"
#include "src/ui/colours.h"
#include "src/ui/control.h"
#include "src/ui/layers.h"
#include "src/ui/pointers.h"
#include "src/ui/ui_services.h"
#include "src/statarea.h"
#include "tests/support/status_area_doubles.h"

namespace automap_test {

using Bytes = std::vector<uint8_t>;

inline void add16(Bytes& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

struct Event {
    uint16_t x, y, block;
};
struct Location {
    uint8_t x, y, direction, bit;
};

// The map: rows of characters, '#' wall 1 without a floor, 'w' wall 2,
// 'x' wall 3, 'g' object group 1, 'h' group 2 (all these on floor 1),
// digits '1'-'9' floors 1-9, '.' floor 1.
struct MapLayout {
    explicit MapLayout(std::vector<std::string> r, uint16_t f = 0) : rows(std::move(r)), flags(f) {}
    std::vector<std::string> rows;
    std::vector<Event> events;
    std::vector<Location> locations;
    std::array<uint8_t, 64> markers{};
    std::array<uint16_t, 64> chains{};
    uint16_t flags = 0;
};

inline Bytes build_map(const MapLayout& s) {
    const auto w = uint8_t(s.rows[0].size()), h = uint8_t(s.rows.size());
    Bytes m(10 + 320, 0);
    m[0] = uint8_t(s.flags), m[1] = uint8_t(s.flags >> 8);
    m[2] = 1, m[4] = w, m[5] = h, m[6] = 1, m[8] = 1;
    for (const std::string& row : s.rows)
        for (char c : row) {
            const uint8_t b0 = c == '#' ? 101 : c == 'w' ? 102 : c == 'x' ? 103 : c == 'g' ? 1 : c == 'h' ? 2 : 0;
            const uint8_t b1 = c >= '1' && c <= '9' ? uint8_t(c - '0') : c == '#' ? 0 : 1;
            m.insert(m.end(), {b0, b1, 0});
        }
    for (uint16_t y = 0; y <= h; y++) {
        std::vector<Event> row;
        for (const Event& e : s.events)
            if (e.y == y) row.push_back(e);
        add16(m, uint16_t(row.size()));
        for (const Event& e : row) {
            add16(m, e.x);
            add16(m, 1);
            add16(m, e.block);
        }
    }
    add16(m, 0);  // event blocks
    add16(m, uint16_t(s.locations.size()));
    for (const Location& l : s.locations) {
        Bytes r(19, 0);
        r[0] = l.x, r[1] = l.y, r[2] = l.direction, r[3] = l.bit;
        m.insert(m.end(), r.begin(), r.end());
    }
    m.insert(m.end(), s.markers.begin(), s.markers.end());
    for (uint16_t c : s.chains) add16(m, c);
    return m;
}

// Lab data: object-group kinds, `floors` floors, walls {flags, kind}.
inline Bytes build_lab(const std::vector<uint16_t>& groups, uint16_t floors,
                       const std::vector<std::pair<uint32_t, uint8_t>>& walls) {
    Bytes b(40, 0);
    b[38] = uint8_t(groups.size());
    for (uint16_t g : groups) {
        Bytes r(66, 0);
        r[0] = uint8_t(g), r[1] = uint8_t(g >> 8);
        b.insert(b.end(), r.begin(), r.end());
    }
    add16(b, floors);
    b.resize(b.size() + 10u * floors, 0);
    add16(b, 0);
    add16(b, uint16_t(walls.size()));
    for (const auto& [flags, kind] : walls) {
        Bytes r(16, 0);
        map_test::put32(r, 0, flags);
        r[7] = kind;
        b.insert(b.end(), r.begin(), r.end());
    }
    return b;
}

// Tile t starts with t & 255, t >> 8 and is filled with 1 + t % 200; the
// markers and party graphics beyond the tiles are their offset's bytes
// (never 0, so they cover what lies below).
inline Bytes numbered_graphics(uint32_t size = AUTOMAP_GRAPHICS_SIZE) {
    Bytes g(size, 0);
    for (uint32_t t = 0; t < AUTOMAP_TILE_COUNT && t * 64 + 64 <= size; t++) {
        std::memset(g.data() + 64 * t, 1 + int(t % 200), 64);
        g[64 * t] = uint8_t(t), g[64 * t + 1] = uint8_t(t >> 8);
    }
    for (uint32_t at = AUTOMAP_MARKERS; at < size; at++) g[at] = uint8_t(1 + (at >> 8) % 250);
    return g;
}

// A palette sub-file of 192 colours: colour i = (i / 4 + f, i % 64, f).
inline Bytes palette(uint8_t f, uint32_t colours = 192) {
    Bytes p;
    for (uint32_t i = 0; i < colours; i++) p.insert(p.end(), {uint8_t((i / 4 + f) & 63), uint8_t(i % 64), f});
    return p;
}

inline Bytes text_block(const std::vector<std::string>& texts) {
    Bytes out;
    add16(out, uint16_t(texts.size()));
    for (const std::string& t : texts) add16(out, uint16_t(t.size() + 1));
    for (const std::string& t : texts) {
        out.insert(out.end(), t.begin(), t.end());
        out.push_back(0);
    }
    return out;
}

class AutomapScreen : public map_test::MapDir {
protected:
    static constexpr uint16_t kMap = 7;

    void SetUp() override {
        MapDir::SetUp();
        Automap_handle = Automap_length = Automap_changed = 0;
        Automap = AutomapStateRecord{};
        Floor_textures = 0;
        Floor_texture_count = 0;
        std::memset(frames_, 0, sizeof frames_);
        DebugLevel = 0;
        Screen_width = 360;
        Status_area_top = 192;
        Reset_object_system();
        Reset_module_stack();
        Recorded_system_messages = RecordedSystemMessages{};
        Status_line_object = 0;
    }
    void TearDown() override {
        if (Automap.ready || Automap.picture_handle || Automap.floor_tiles_handle) Exit_automap(0);
        for (uint32_t h : textures_) MEM_FreeMemory(h);
        textures_.clear();
        if (Automap_handle) MEM_FreeMemory(Automap_handle);
        Automap_handle = Automap_length = Automap_changed = 0;
        Floor_textures = 0;
        Floor_texture_count = 0;
        Stop_action_watch();
        Status_line_object = 0;
        Reset_object_system();
        Reset_module_stack();
        DebugLevel = 0;
        MapDir::TearDown();
    }

    // Writes every file and enters the map as far as the automap needs:
    // MapInfo from the section walk, the lab counts, the map text, the
    // automap bits (all squares explored unless `explored` lists them).
    void enter(const MapLayout& layout, const Bytes& lab, const std::vector<std::string>& texts = {"no names"},
               const Bytes& graphics = numbered_graphics(), const Bytes& map_palette = palette(3),
               const Bytes& automap_palette = palette(40)) {
        map_ = build_map(layout);
        std::vector<Bytes> palettes(46);
        palettes[0] = map_palette;
        palettes[20] = automap_palette;
        palettes[45] = palette(50);
        put_library("XLDLIBS/PALETTE0.XLD", palettes);
        put_library("XLDLIBS/AUTOGFX0.XLD", {graphics, graphics});
        install(map_, {}, {}, lab);
        MapSections s{};
        ASSERT_TRUE(Walk_map_sections(map_.data(), uint32_t(map_.size()), &s));
        MapInfo.event_rows_offset = s.event_rows_offset;
        MapInfo.location_count = s.location_count;
        MapInfo.locations_offset = s.locations_offset;
        MapInfo.chain_markers_offset = s.chain_markers_offset;
        MapInfo.chain_table_offset = s.chain_table_offset;
        MapInfo.palette = 1;
        MapInfo.no_fatigue = (layout.flags & MAP_FLAG_NO_FATIGUE) ? 1 : 0;
        const Bytes t = text_block(texts);
        MapInfo.text_handle = handle_with(std::string(t.begin(), t.end()));
        loaded_.push_back(MapInfo.text_handle);
        GameState.map = kMap;
        GameState.x = 1;
        GameState.y = 1;
        Automap_handle = MEM_AllocDefault(Automap_size(MapInfo.width, MapInfo.height));
        MEM_ClearMemory(Automap_handle);
        Automap_length = MEM_GetBlockSize(Automap_handle);
    }

    static void explore(int16_t x, int16_t y) { Set_automap_square_explored(x, y); }
    void explore_all() {
        for (int16_t y = 1; y <= int16_t(MapInfo.height); y++)
            for (int16_t x = 1; x <= int16_t(MapInfo.width); x++) explore(x, y);
    }

    // The picture's cells, row by row.
    std::vector<AutomapCell> cells() const {
        std::vector<AutomapCell> out(size_t(Automap.picture_width) * Automap.picture_height);
        const uint32_t p = MEM_ClaimPointer(Automap.picture_handle);
        std::memcpy(out.data(), Game_ToHost(p), out.size() * 4);
        MEM_ReleasePointer(Automap.picture_handle);
        return out;
    }
    AutomapCell cell_of_square(int x, int y) const {
        return cells()[size_t(Automap.origin_y + y - 1) * Automap.picture_width + Automap.origin_x + x - 1];
    }

    // Floor f's texture: frame 0 at `offset` in a block of its own that
    // never moves, pixel (x, y) = pixel(x, y).
    template <typename Pixel>
    void add_floor_texture(uint16_t f, uint16_t offset, Pixel pixel) {
        // The 3D map keeps its textures where they are: their pixels lie at
        // an alignment of the block's address.
        static FileType fixed = {0, 0xFF, 0, 1, 0};
        const uint32_t h = MEM_Allocate(256 + offset + 64 * 256, 0, Game_ToGame(&fixed));
        textures_.push_back(h);
        const uint32_t a = MEM_ClaimPointer(h);
        const uint32_t start = ((a + 256) & ~255u) + offset;
        for (int y = 0; y < 64; y++)
            for (int x = 0; x < 64; x++) *Game_ToHostAs<uint8_t>(start + uint32_t(y) * 256 + uint32_t(x)) = pixel(x, y);
        MEM_ReleasePointer(h);
        frames_[f * FLOOR_TEXTURE_FRAMES] = FloorTextureEntry{offset, {0, 0}, h};
        Floor_textures = Game_ToGame(frames_);
        Floor_texture_count = std::max<uint16_t>(Floor_texture_count, uint16_t(f + 1));
    }

    Bytes map_;
    std::vector<uint32_t> textures_;
    static inline FloorTextureEntry frames_[16 * FLOOR_TEXTURE_FRAMES];
};

}  // namespace automap_test
