// A current map for the square queries, obstacle tests, palette and arrival
// code: map data, icon data, icon graphics and lab data built in code,
// written as XLD libraries and loaded into handles as the map entry loads
// them; MapInfo, the tile-set handles and the 3D counts set directly.
#pragma once

#include <array>
#include <cstring>
#include <vector>

#include "src/data_fixture.h"
#include "src/data_loaders.h"
#include "src/debug.h"
#include "src/game_state.h"
#include "src/map/icon_data.h"
#include "src/map/lab_data.h"
#include "src/map/lab_prep.h"
#include "src/map/map3d.h"
#include "src/map/map3d_move.h"
#include "src/map/map.h"
#include "src/map/map_data.h"
#include "src/map/map_data_builder.h"
#include "src/map/game_clock.h"
#include "src/map/npc_slots.h"
#include "src/map/2d_view.h"
#include "src/event_triggers.h"
#include "support/event_trace.h"
#include "src/map/automap_travel.h"

namespace map_test {

using data_test::Bytes;

inline void put16(Bytes& b, size_t at, uint16_t v) {
    b.at(at) = uint8_t(v);
    b.at(at + 1) = uint8_t(v >> 8);
}
inline void put32(Bytes& b, size_t at, uint32_t v) {
    put16(b, at, uint16_t(v));
    put16(b, at + 2, uint16_t(v >> 16));
}

// The three bytes of a 2D square.
inline std::array<uint8_t, 3> square_2d(uint16_t overlay, uint16_t underlay) {
    return {uint8_t(overlay >> 4), uint8_t((overlay & 0x0F) << 4 | underlay >> 8), uint8_t(underlay)};
}

// MapData up to its squares (what the queries read): header, 32 NPC
// records, the squares row by row.
inline Bytes map_data(uint8_t width, uint8_t height, const std::vector<std::array<uint8_t, 3>>& squares,
                      bool three_d = false, uint8_t default_background = 0) {
    Bytes b(10 + 320, 0);
    b[2] = three_d ? 1 : 0;
    b[4] = width;
    b[5] = height;
    b[7] = default_background;
    for (const auto& s : squares) b.insert(b.end(), s.begin(), s.end());
    return b;
}

// IconData records in icon order: entry i is icon i + 2.
struct Icon {
    uint32_t flags;
    uint16_t graphic = 0;
    uint8_t frames = 1;
};
inline Bytes icon_data(const std::vector<Icon>& icons) {
    Bytes b(icons.size() * 8, 0);
    for (size_t i = 0; i < icons.size(); i++) {
        put32(b, 8 * i, icons[i].flags);
        put16(b, 8 * i + 4, icons[i].graphic);
        b[8 * i + 6] = icons[i].frames;
    }
    return b;
}

// Lab data: the three shading values, the object groups, floors and
// objects as counts, floor flags, and walls {flags, overlay count}.
struct Wall {
    uint32_t flags;
    uint16_t overlays;
};
inline Bytes lab_data(uint16_t groups, const std::vector<uint32_t>& floors, uint16_t objects,
                      const std::vector<Wall>& walls, std::array<uint16_t, 3> shade = {0, 0, 0}) {
    Bytes b(40 + 66u * groups, 0xAB);
    for (int i = 0; i < 3; i++) put16(b, 12 + 2 * i, shade[i]);
    put16(b, 38, groups);
    const auto append16 = [&](uint16_t v) {
        b.push_back(uint8_t(v));
        b.push_back(uint8_t(v >> 8));
    };
    append16(uint16_t(floors.size()));
    for (uint32_t f : floors) {
        const size_t at = b.size();
        b.resize(at + 10, 0xCD);
        put32(b, at, f);
    }
    append16(objects);
    b.resize(b.size() + 16u * objects, 0xEF);
    append16(uint16_t(walls.size()));
    for (const Wall& w : walls) {
        const size_t at = b.size();
        b.resize(at + 16 + 12u * w.overlays, 0x5A);
        put32(b, at, w.flags);
        put16(b, at + 14, w.overlays);
    }
    return b;
}

class MapDir : public data_test::DataDir {
protected:
    void SetUp() override {
        DataDir::SetUp();
        reset();
    }
    void TearDown() override {
        for (uint32_t h : loaded_) MEM_FreeMemory(h);
        loaded_.clear();
        reset();
        DataDir::TearDown();
    }

    static void reset() {
        MapInfo = MapInfoRecord{};
        Map2D_icon_data_handle = Map2D_icon_graphics_handle = Map2D_block_list_handle = 0;
        big_figures = 0;
        Lab_data_handle = Lab_wall_offsets = 0;
        Lab_object_group_count = Lab_floor_count = Lab_object_count = Lab_wall_count = 0;
        camera_3d = Camera3D{};
        square_size_3d = 0;
        Lab_records = LabRecords{};
        shading_valid = 1;
        Install_trigger_trace();
        std::memset(NPC_slots, 0, sizeof NPC_slots);
        view_scroll_x = view_scroll_y = 0;
        DebugSwitch = 0;
        Time_step_of_day = 0;
        std::memset(&GameState, 0, sizeof GameState);
    }

    // Writes the libraries (one sub-file each) and loads them as the map
    // entry and the map modules do.
    void install(const Bytes& map, const Bytes& icons = {}, const Bytes& graphics = {}, const Bytes& lab = {}) {
        put_library("XLDLIBS/MAPDATA0.XLD", {map});
        if (!icons.empty()) put_library("XLDLIBS/ICONDAT0.XLD", {icons});
        if (!graphics.empty()) put_library("XLDLIBS/ICONGFX0.XLD", {graphics});
        if (!lab.empty()) put_library("XLDLIBS/LABDATA0.XLD", {lab});
        mount();
        MapInfo.data_handle = load(0);
        MapInfo.loaded = 1;
        MapInfo.is_3d = map[2] == 1;
        MapInfo.width = map[4];
        MapInfo.height = map[5];
        MapInfo.square_count = uint32_t(map[4]) * map[5];
        MapInfo.squares_offset = 330;
        if (!icons.empty()) Map2D_icon_data_handle = load(1);
        if (!graphics.empty()) Map2D_icon_graphics_handle = load(2);
        if (!lab.empty()) {
            Lab_data_handle = load(8);
            Lab_object_group_count = uint16_t(lab[38] | lab[39] << 8);
            size_t at = 40 + 66u * Lab_object_group_count;
            Lab_floor_count = uint16_t(lab[at] | lab[at + 1] << 8);
            at += 2 + 10u * Lab_floor_count;
            Lab_object_count = uint16_t(lab[at] | lab[at + 1] << 8);
            at += 2 + 16u * Lab_object_count;
            Lab_wall_count = uint16_t(lab[at] | lab[at + 1] << 8);
            keep_lab_records(lab);
        }
    }

    // The records Load_lab_data keeps of a checked lab: the flags of floors,
    // objects and walls and the objects' widths.
    static void keep_lab_records(const Bytes& lab) {
        const auto u16 = [&lab](size_t at) { return uint16_t(lab[at] | lab[at + 1] << 8); };
        const auto u32 = [&](size_t at) { return uint32_t(u16(at) | u16(at + 2) << 16); };
        size_t at = 40 + 66u * Lab_object_group_count + 2;
        for (uint16_t f = 0; f < Lab_floor_count && f < LAB_MAX_FLOORS; f++) Lab_records.floors[f].flags = u32(at + 10u * f);
        at += 10u * Lab_floor_count + 2;
        for (uint16_t o = 0; o < Lab_object_count && o < LAB_MAX_OBJECTS; o++) {
            Lab_records.objects[o].flags = u32(at + 16u * o);
            Lab_records.objects[o].width = u16(at + 16u * o + 12);
        }
        at += 16u * Lab_object_count + 2;
        for (uint16_t w = 0; w < Lab_wall_count && w < LAB_MAX_WALLS; w++) {
            Lab_records.walls[w].flags = u32(at);
            at += 16 + 12u * u16(at + 14);
        }
    }

    // Map data with its event section put into a handle, and MapInfo set
    // as the map entry sets it for the event code.
    void load_event_map(const map_data_test::Bytes& bytes) {
        MapSections s{};
        ASSERT_TRUE(Walk_map_sections(bytes.data(), uint32_t(bytes.size()), &s));
        const uint32_t h = handle_with(std::string(bytes.begin(), bytes.end()));
        loaded_.push_back(h);
        map_data_test::Set_event_map_info(h, s);
    }

    uint32_t load(uint16_t type) {
        const uint32_t h = Load_subfile(type, 1);
        EXPECT_NE(h, 0u) << "file type " << type;
        loaded_.push_back(h);
        return h;
    }

    std::vector<uint32_t> loaded_;
};

}  // namespace map_test
