// Test fixture of the 2D map module and view: a game directory with a tile
// set (icon data, icon graphics, block list) written as XLD libraries, a map
// built in memory and entered into MapInfo, figures with graphics blocks,
// and a reference renderer of the view that draws everything in depth order
// onto a plain canvas (no scroll buffer, no marks, no queue).
#pragma once

#include <algorithm>
#include <cstring>
#include <vector>

#include "src/data_fixture.h"
#include "src/data_loaders.h"
#include "src/debug.h"
#include "src/animphase.h"
#include "map/animation_phase_fixture.h"
#include "map/view_reference.h"
#include "src/game.h"
#include "src/game_state.h"
#include "src/map/2d_map.h"
#include "src/map/2d_path.h"
#include "src/event_triggers.h"
#include "src/map/game_clock.h"
#include "src/map/npc_slots.h"
#include "src/map/npc_2d.h"
#include "src/ui/colours.h"
#include "src/map/2d_view.h"
#include "src/map/map_palette.h"
#include "src/map/icon_data.h"
#include "src/map/map.h"
#include "src/memory_setup.h"

namespace map2d_test {


using data_test::Bytes;

struct Square {
    uint16_t underlay, overlay;
};
struct Event {
    uint16_t x, y, modes, block;
};

inline uint32_t icon_flags(uint32_t layer, uint32_t extra = 0) { return (layer & 3) << 5 | extra; }

class Map2DTest : public data_test::DataDir {
protected:
    void SetUp() override {
        DataDir::SetUp();
        reset_view();
        std::memset(&GameState, 0, sizeof GameState);
        // Every byte 0, the record's defaults too (its fields are plain data).
        std::memset(static_cast<void*>(&MapInfo), 0, sizeof MapInfo);
        DebugLevel = 0;
        DebugSwitch = 0;
        Quit_flag = 0;
        set_animation_phase(0);
        Exit_reason = 0;
    }
    void TearDown() override {
        Exit_2D_view();
        for (uint32_t h : figure_handles_) MEM_FreeMemory(h);
        figure_handles_.clear();
        for (Figure2D* f : figures_) x86_free(f);
        figures_.clear();
        if (MapInfo.data_handle) MEM_FreeMemory(MapInfo.data_handle);
        MapInfo = MapInfoRecord{};
        for (uint32_t* h : {&Map2D_icon_data_handle, &Map2D_icon_graphics_handle, &Map2D_block_list_handle}) {
            if (*h) MEM_FreeMemory(*h);
            *h = 0;
        }
        Quit_flag = 0;
        DataDir::TearDown();
    }

    // Ends the view and drops the tile set's blocks for good, so that the
    // next load reads the libraries again.
    void restart() {
        Exit_2D_view();
        for (uint32_t* h : {&Map2D_icon_data_handle, &Map2D_icon_graphics_handle, &Map2D_block_list_handle}) {
            if (*h) MEM_KillMemory(*h);
            *h = 0;
        }
        reset_view();
    }
    static void reset_view() {
        view_target_x = view_target_y = view_scroll_x = view_scroll_y = 0;
        view_camera_locked = 0;
        view_origin_column = view_origin_row = 0;
        view_redraw_all = 0;
        view_direct_opm = 0;
        view_figure_count = 0;
        view_rectangle_count = 0;
        std::memset(&view_scroll_buffer, 0, sizeof view_scroll_buffer);
        view_scroll_buffer_made = 0;
        party_pixel_x = party_pixel_y = 0;
        Clear_2D_view_tables();
    }

    // Sub-file `tile_set` of the three tile-set libraries (earlier ones are filler).
    void write_tile_set(uint16_t tile_set, const std::vector<IconData>& icons, const Bytes& graphics,
                        bool with_block_list = true) {
        icons_ = icons;
        graphics_ = graphics;
        Bytes icon_bytes(icons.size() * sizeof(IconData));
        if (!icons.empty()) std::memcpy(icon_bytes.data(), icons.data(), icon_bytes.size());
        std::vector<Bytes> a(tile_set, Bytes{1, 2, 3, 4, 5, 6, 7, 8}), b(tile_set, Bytes(256, 1)),
            c(tile_set, Bytes{0, 0});
        a.back() = icon_bytes;
        b.back() = graphics;
        put_library("XLDLIBS/ICONDAT0.XLD", a);
        put_library("XLDLIBS/ICONGFX0.XLD", b);
        if (with_block_list) put_library("XLDLIBS/BLKLIST0.XLD", c);
        mount();
    }

    // The map in memory and MapInfo; squares row by row (missing ones are 0).
    void make_map(uint16_t width, uint16_t height, uint8_t tile_set, const std::vector<Square>& squares,
                  const std::vector<Event>& events = {}, uint16_t light_mode = 0) {
        Bytes d(10, 0);
        d[0] = uint8_t(light_mode);
        d[4] = uint8_t(width);
        d[5] = uint8_t(height);
        d[6] = tile_set;
        for (uint32_t i = 0; i < uint32_t(width) * height; i++) {
            const Square s = i < squares.size() ? squares[i] : Square{0, 0};
            d.push_back(uint8_t(s.overlay >> 4));
            d.push_back(uint8_t((s.overlay & 0x0F) << 4 | (s.underlay >> 8 & 0x0F)));
            d.push_back(uint8_t(s.underlay));
        }
        const uint32_t rows_offset = uint32_t(d.size());
        for (uint16_t y = 0; y <= height; y++) {
            std::vector<Event> row;
            for (const Event& e : events)
                if (e.y == y) row.push_back(e);
            d.push_back(uint8_t(row.size()));
            d.push_back(0);
            for (const Event& e : row)
                for (uint16_t v : {e.x, e.modes, e.block}) {
                    d.push_back(uint8_t(v));
                    d.push_back(uint8_t(v >> 8));
                }
        }
        // Blocks up to the highest one the entries name, each the first block
        // of the chain of its own number.
        uint16_t blocks = 0;
        for (const Event& e : events)
            if (e.block != 0xFFFF && e.block >= blocks) blocks = uint16_t(e.block + 1);
        d.push_back(uint8_t(blocks));
        d.push_back(uint8_t(blocks >> 8));
        const uint32_t blocks_offset = uint32_t(d.size());
        for (uint16_t b = 0; b < blocks; b++) {
            const uint8_t text_block[12] = {4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
            d.insert(d.end(), text_block, text_block + 12);
        }
        const uint32_t chains_offset = uint32_t(d.size());
        for (uint16_t c = 0; c < 250; c++) {
            const uint16_t first = c < blocks ? c : 0xFFFF;
            d.push_back(uint8_t(first));
            d.push_back(uint8_t(first >> 8));
        }
        if (MapInfo.data_handle) MEM_FreeMemory(MapInfo.data_handle);
        MapInfo = MapInfoRecord{};
        MapInfo.event_block_count = blocks;
        MapInfo.event_blocks_offset = blocks_offset;
        MapInfo.chain_table_offset = chains_offset;
        MapInfo.loaded = 1;
        MapInfo.data_handle = handle_with(std::string(d.begin(), d.end()));
        MapInfo.width = width;
        MapInfo.height = height;
        MapInfo.square_count = uint32_t(width) * height;
        MapInfo.squares_offset = 10;
        MapInfo.event_rows_offset = rows_offset;
        MapInfo.light_mode = light_mode;
        squares_ = squares;
        squares_.resize(MapInfo.square_count);
    }

    // Loads the tile set's handles as Init does and makes the view.
    void start_view() {
        Map2D_icon_data_handle = Load_subfile(1, tile_set_of_map());
        Map2D_icon_graphics_handle = Load_subfile(2, tile_set_of_map());
        ASSERT_NE(Map2D_icon_data_handle, 0u);
        ASSERT_NE(Map2D_icon_graphics_handle, 0u);
        Setup_2D_view_buffer();
        Init_2D_view();
    }
    uint16_t tile_set_of_map() {
        const uint32_t p = MEM_ClaimPointer(MapInfo.data_handle);
        const uint16_t t = Game_ToHostAs<uint8_t>(p)[6];
        MEM_ReleasePointer(MapInfo.data_handle);
        return t;
    }

    // A figure record in game memory with a graphics block of `fill` pixels
    // (or the given frame bytes).
    Figure2D* figure(int32_t x, int32_t y, uint16_t w, uint16_t h, uint8_t fill, uint16_t lift = 0,
                     uint8_t flags = 0) {
        Bytes px(size_t(w) * h, fill);
        return figure_with(x, y, w, h, px, lift, flags);
    }
    Figure2D* figure_with(int32_t x, int32_t y, uint16_t w, uint16_t h, const Bytes& px, uint16_t lift = 0,
                          uint8_t flags = 0) {
        auto* f = static_cast<Figure2D*>(x86_calloc(1, sizeof(Figure2D)));
        figures_.push_back(f);
        f->flags = flags;
        f->x = x;
        f->y = y;
        f->width = w;
        f->height = h;
        f->lift = lift;
        f->graphics = handle_with(std::string(px.begin(), px.end()));
        figure_handles_.push_back(uint32_t(f->graphics));
        f->frame_offset = 0;
        return f;
    }
    static uint32_t addr(Figure2D* f) { return Game_ToGame(f); }

    // The view as it stands in the scroll buffer (360 x 192).
    std::vector<uint8_t> view_pixels() {
        static OPM target;
        std::vector<uint8_t> out(size_t(VIEW_WIDTH) * VIEW_HEIGHT);
        void* block = x86_malloc(uint32_t(out.size()));
        OPM_New(VIEW_WIDTH, VIEW_HEIGHT, 1, Game_ToGame(&target), Game_ToGame(block));
        SCROLL_CopyView(Game_ToGame(&view_scroll_buffer), Game_ToGame(&target), 0, 0);
        std::memcpy(out.data(), block, out.size());
        OPM_Del(Game_ToGame(&target));
        x86_free(block);
        return out;
    }
    uint8_t view_pixel(int x, int y) { return view_pixels()[size_t(y) * VIEW_WIDTH + x]; }

    // ---- Reference rendering (view_reference.h) over the fixture's icons ------------------
    std::vector<uint8_t> reference_view(const std::vector<Figure2D*>& figs) const {
        std::vector<view_reference::Square> squares(squares_.size());
        for (size_t i = 0; i < squares_.size(); i++) squares[i] = {squares_[i].underlay, squares_[i].overlay};
        view_reference::Scene scene{&icons_, &graphics_, &squares, MapInfo.width, MapInfo.height,
                                    view_scroll_buffer.view_x, view_scroll_buffer.view_y,
                                    [](uint32_t flags, uint16_t n, uint16_t at) {
                                        return uint16_t(Get_animation_frame(flags, n, at));
                                    }};
        std::vector<view_reference::Figure> figures;
        for (const Figure2D* f : figs) {
            const uint32_t g = MEM_ClaimPointer(f->graphics);
            figures.push_back({f->x, f->y, f->width, f->height, f->lift, f->flags,
                               Game_ToHostAs<const uint8_t>(g + f->frame_offset)});
        }
        auto out = view_reference::render(scene, figures);
        for (const Figure2D* f : figs) MEM_ReleasePointer(f->graphics);
        return out;
    }

    std::vector<IconData> icons_;
    Bytes graphics_;
    std::vector<Square> squares_;
    std::vector<Figure2D*> figures_;
    std::vector<uint32_t> figure_handles_;
};

// A graphic of one colour.
inline Bytes solid(uint8_t colour) { return Bytes(256, colour); }

}  // namespace map2d_test
