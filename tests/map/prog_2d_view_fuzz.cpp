// Fuzz program of the 2D view over any map squares, icon data, icon
// graphics and figures (tests/support/fuzz_driver.h).
//
// The input is read as: width, height (1-255 each, taken mod 70 + 1), the
// icon data size and icon graphics size in bytes (u16 each), then the icon
// data, the graphics and the map squares (3 bytes each); what the input
// lacks is zero. The input also seeds the figures (any position, size,
// lift, graphics size and frame offset), queued rectangles, camera moves
// and the debug level of a run of view updates. After every round no block
// may be left claimed, no changed flag set, and the memory manager sound.
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/gamemem.h"
#include "src/animphase.h"
#include "src/debug.h"
#include "map/animation_phase_fixture.h"
#include "src/game.h"
#include "src/game_state.h"
#include "src/map/2d_path.h"
#include "src/event_triggers.h"
#include "src/map/game_clock.h"
#include "src/map/npc_slots.h"
#include "src/map/npc_2d.h"
#include "src/ui/colours.h"
#include "src/map/2d_view.h"
#include "src/map/icon_data.h"
#include "src/map/map.h"
#include "src/xftypes.h"
#include "zk/basemem.h"
#include "zk/error.h"
#include "zk/mem.h"
#include "map/fuzz_blocks.h"
#include "support/fuzz_driver.h"

// Runs the 2D view over data built from one input and checks the state it leaves. The input does
// two jobs: a Reader cuts the map, icon data and graphics from its bytes, and a hash of the whole
// seeds g_rng, which drives figures, camera and queued redraws. fuzz_setup must come first, since
// each round takes its blocks from that memory manager. A round fills the view's globals, sets the
// view up, runs the updates, then closes the view before freeing what it drew from.
const char kFuzzName[] = "2d_view";

namespace {

using fuzz::check;

// Reseeded at the start of each round. An added or removed draw shifts all later ones, so a saved
// input then gives a different round.
std::mt19937_64 g_rng;
uint64_t g_updates = 0, g_figures = 0;

// Gives 0 to n - 1. For n = 0 it returns 0 without dividing or using up a draw.
uint32_t rnd(uint32_t n) { return n ? uint32_t(g_rng() % n) : 0; }

using map_fuzz::Reader;
using map_fuzz::block_with;

// A quarter of the draws are any 32-bit value, a quarter lie in -2000 to 67999 and half in -100 to
// 1099.
int32_t any_coordinate() {
    switch (rnd(4)) {
        case 0: return int32_t(g_rng());
        case 1: return int32_t(rnd(70000)) - 2000;
        default: return int32_t(rnd(1200)) - 100;
    }
}

}  // namespace

void fuzz_setup() {
    MemoryAreaRequest request{0xFF, BASEMEM_KIND_EXTENDED, 0, 2 * 1024 * 1024, 0};
    check(MEM_Init(1, Game_ToGame(&request)) == 1, "MEM_Init failed");
    ERROR_Init(nullptr);
    Reset_file_types();
}

void fuzz_one(const uint8_t* data, size_t size) {
    g_rng.seed(std::hash<std::string>{}(std::string(reinterpret_cast<const char*>(data), size)));
    Reader in{data, size};
    // The remainder keeps both sides in 1 to 70: a byte of 0 gives 1, and 255 gives 46.
    const uint16_t width = uint16_t(in.u8() % 70 + 1), height = uint16_t(in.u8() % 70 + 1);
    const uint16_t icon_size = uint16_t(in.u16() % 2048), graphics_size = uint16_t(in.u16() % 8192);
    const std::string icons = in.bytes(icon_size), graphics = in.bytes(graphics_size);
    std::string map(10, '\0');
    map += in.bytes(size_t(width) * height * 3);
    // Event rows follow the squares, two zero bytes for each row and two more. A 30 x 20 map has
    // squares at 10 to 1809 and event rows at 1810, 42 bytes long, so event_rows_offset must
    // change with this layout.
    map += std::string(2 * (height + 1), '\0');

    MapInfo = MapInfoRecord{};
    MapInfo.loaded = 1;
    MapInfo.width = width;
    MapInfo.height = height;
    MapInfo.squares_offset = 10;
    MapInfo.event_rows_offset = 10 + uint32_t(width) * height * 3;
    MapInfo.data_handle = block_with(map);
    Map2D_icon_data_handle = block_with(icons);
    Map2D_icon_graphics_handle = block_with(graphics);
    std::memset(&view_scroll_buffer, 0, sizeof view_scroll_buffer);
    view_scroll_buffer_made = 0;
    view_figure_count = view_rectangle_count = 0;
    view_camera_locked = 0;
    view_redraw_all = 1;
    party_pixel_x = any_coordinate();
    party_pixel_y = any_coordinate();
    GameState.travel_mode = uint16_t(rnd(40));
    Setup_2D_view_buffer();
    Init_2D_view();

    std::vector<Figure2D*> figures;
    std::vector<uint32_t> handles;
    for (int i = 0; i < 10; i++) {
        auto* f = static_cast<Figure2D*>(x86_calloc(1, sizeof(Figure2D)));
        // Four in five widths are below 64; the rest take any 16-bit value.
        f->width = uint16_t(rnd(5) ? rnd(64) : g_rng());
        f->height = uint16_t(rnd(5) ? rnd(80) : g_rng());
        // Two in three blocks follow the figure's area: 60 x 70 gets its full 4200 bytes, but 300
        // x 100 wraps from 30000 to 10000 and is too short. The others have 0 to 4999 bytes
        // whatever the size.
        const uint32_t bytes = rnd(3) ? uint32_t(f->width) * f->height % 20000 : rnd(5000);
        f->graphics = block_with(std::string(bytes, char(1 + i)));
        f->frame_offset = rnd(4) ? 0 : uint32_t(g_rng());
        // Kept apart from the records because those are freed before the graphics.
        handles.push_back(uint32_t(f->graphics));
        figures.push_back(f);
    }
    const int updates = 1 + int(rnd(12));
    for (int u = 0; u < updates; u++, g_updates++) {
        // Non-zero in about one update in six: a quarter draw from 0 to 2, the rest are 0.
        DebugLevel = int16_t(rnd(4) == 0 ? rnd(3) : 0);
        map2d_test::set_animation_phase(uint16_t(g_rng()));
        if (rnd(4) == 0) {
            view_camera_locked = uint16_t(rnd(2));
            view_target_x = any_coordinate();
            view_target_y = any_coordinate();
            view_scroll_x = rnd(3) ? view_scroll_x : any_coordinate();
        }
        if (rnd(3) == 0) {
            party_pixel_x = any_coordinate();
            party_pixel_y = any_coordinate();
        }
        // Usually 0 to 3 requests, but one time in eight up to 199. Counting down draws the number
        // only once.
        for (uint32_t i = rnd(rnd(8) == 0 ? 200 : 4); i > 0; i--)
            Queue_2D_view_redraw(uint16_t(g_rng()), uint16_t(g_rng()), uint16_t(rnd(40)), uint16_t(rnd(40)));
        if (rnd(5) == 0) Queue_2D_view_redraw_pixels(int16_t(g_rng()), int16_t(g_rng()), int16_t(g_rng()), int16_t(g_rng()));
        view_figure_count = 0;
        for (Figure2D* f : figures) {
            if (rnd(2)) continue;
            // Half the positions lie around the view's corner, from 40 left to 359 right of it, so
            // that figures often cross the edges.
            f->x = rnd(2) ? view_scroll_buffer.view_x + int32_t(rnd(400)) - 40 : any_coordinate();
            f->y = rnd(2) ? view_scroll_buffer.view_y + int32_t(rnd(260)) - 20 : any_coordinate();
            f->lift = uint16_t(rnd(4) ? rnd(3) : g_rng());
            f->flags = uint8_t(g_rng());
            Add_2D_figure(Game_ToGame(f));
            g_figures++;
        }
        // Comes after the camera, queue and figures are in place; the loop below requires that it
        // leaves every changed flag clear.
        Set_2D_scroll_position();
        for (auto& row : view_changed_squares)
            for (uint8_t b : row) check(b == 0, "a changed flag left set");
        if (rnd(4) == 0) Redraw_2D_view_squares();
    }
    DebugLevel = 0;
    Exit_2D_view();
    for (Figure2D* f : figures) x86_free(f);
    for (uint32_t h : handles)
        if (h) MEM_KillMemory(h);
    for (uint32_t* h : {&MapInfo.data_handle, &Map2D_icon_data_handle, &Map2D_icon_graphics_handle}) {
        if (*h) MEM_KillMemory(*h);
        *h = 0;
    }
    MapInfo = MapInfoRecord{};
    ERROR_ClearStack();
    // Entries without a block are unused, so their claim counts are not examined.
    for (const MemoryHandle& h : MEM_Handles) check(h.block == 0 || h.claims == 0, "a handle left claimed");
    check(MEM_CheckMemory() == 1, "memory manager damaged");
}

void fuzz_teardown() {
    std::printf("updates %llu, figures %llu\n", static_cast<unsigned long long>(g_updates),
                static_cast<unsigned long long>(g_figures));
    MEM_Exit();
}

std::vector<std::string> fuzz_seeds() {
    // A 30 x 20 map of icon 2 over 4 icons (layers, animation, bit 21, front part).
    std::string s = {char(29), char(19), char(32), 0, char(0), char(4)};
    const uint32_t flags[4] = {0, 1u << 5 | 1u << 3, 1u << 21, 1u << 22 | 1u << 7};
    for (int i = 0; i < 4; i++) {
        for (int b = 0; b < 4; b++) s.push_back(char(flags[i] >> (8 * b)));
        s += std::string{char(i), 0, char(i == 1 ? 3 : 1), 0};
    }
    for (int i = 0; i < 1024; i++) s.push_back(char(i % 251 + 1));
    for (int i = 0; i < 600; i++) s += std::string{char(i % 3 ? 0 : 0x30), char(i % 5 ? 0 : 0x50), char(2 + i % 3)};
    // The second seed is a 1 x 1 map with no icon data or graphics. The third asks for 8 and 256
    // bytes plus one square, 267 of its 300; the rest only affects the hash.
    return {s, std::string(6, '\0'), std::string{char(0), char(0), char(8), 0, char(0), char(1)} + std::string(300, '\x11')};
}

std::vector<std::string> fuzz_dictionary() {
    // Lengths are given because a zero byte would otherwise end the string. The four-byte entries
    // are flag words, low byte first: bit 21, bit 22 and both.
    return {std::string("\xFF\xFF", 2), std::string("\x00\x80", 2), std::string("\x00\x00\x20\x00", 4),
            std::string("\x00\x00\x40\x00", 4), std::string("\x00\x00\x60\x00", 4), std::string("\x02", 1)};
}

#include "support/fuzz_driver.h"
