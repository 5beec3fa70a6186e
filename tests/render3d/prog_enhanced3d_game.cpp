// The whole KX-Main process with a test game that draws the demo's 3D
// dungeon (map 302 on lab 1, from the demo game directory the test wrote and
// runs it in) through R3D_DrawView with the enhanced view on, as the 3D map
// module does: the view is a 360 x 168 window at (0, 12) of the game's
// two-page screen, the screen is copied and flipped, and the picture read
// back from the renderer must be, inside the window, the drawing buffer of
// Game_OverlayDisplay through the palette and, outside it and where a window
// was drawn over the view, the page. Two frames, so both pages and both
// halves of the overlay buffers are shown; the second has a window over the
// view. Run as a child by test_enhanced3d.cpp. Prints "frame N shown" for each
// frame that passed; exit code 0 when every check holds, else the number of
// the first failed one.
#include <cstdio>
#include <cstring>
#include <vector>

#include "demo_data.h"
#include "platform/display.h"
#include "platform/display_flip.h"
#include "platform/gamemem.h"
#include "platform/main.h"
#include "render3d/scene_fixture.h"
#include "src/data_loaders.h"
#include "support/presented_picture.h"
#include "zk/basemem.h"
#include "zk/dos.h"
#include "zk/dsa.h"
#include "zk/error.h"

namespace {

namespace sf = scene_fixture;

constexpr int W = 360, H = 240;
constexpr int kViewX = 0, kViewY = 12, kViewW = 360, kViewH = 168;
// The window drawn over the second frame's view, away from the markers' row.
constexpr int kBoxX = 120, kBoxY = 60, kBoxW = 80, kBoxH = 40;

OPM screen;
sf::World world;
MemoryAreaRequest request = {0xFF, BASEMEM_KIND_EXTENDED, 0, 4u << 20, 0};

uint8_t* pixels() { return Game_ToHostAs<uint8_t>(screen.data); }

// Every index its own colour after the 6-bit conversion: red carries the
// low six bits, green the top two.
void set_palette() {
    for (int i = 0; i < 256; i++) {
        DSA_Palette.colours[i][0] = uint8_t((i & 63) << 2);
        DSA_Palette.colours[i][1] = uint8_t((i >> 6) * 85);
        DSA_Palette.colours[i][2] = uint8_t(((i * 37) & 63) << 2);
    }
    DSA_ActivatePalette();
}

uint32_t shown_colour(uint8_t index) { return presented::shown_colour(DSA_Palette.colours[index]); }

bool in_view(int x, int y) { return x >= kViewX && x < kViewX + kViewW && y >= kViewY && y < kViewY + kViewH; }
bool in_box(int x, int y) { return x >= kBoxX && x < kBoxX + kBoxW && y >= kBoxY && y < kBoxY + kBoxH; }

// Loads map 302 and its lab, and sets the engine up for the view window.
int set_up_dungeon() {
    MapInfo = MapInfoRecord{};
    MapInfo.data_handle = Load_subfile(FT_MAP_DATA, demo_data::kDungeonMap);
    if (!MapInfo.data_handle) return 20;
    MapInfo.is_3d = 1;
    if (Load_lab_data() != 1) return 21;
    const uint8_t* map = Game_ToHostAs<const uint8_t>(MEM_GetPointer(MapInfo.data_handle));
    const int w = map[4], h = map[5];
    const uint32_t npcs = (map[0] | map[1] << 8) & MAP_FLAG_96_NPCS ? 96 : 32;
    const uint32_t squares = MAP_HEADER_SIZE + MAP_NPC_RECORD_SIZE * npcs;
    sf::Scene s{"dungeon", 1, uint16_t(w), uint16_t(h), 2, 0, 0, 0, 0, 12, 0, 0, 1, 0, 0, 0, 0, 0};
    if (sf::Set_up(world, s) != 0) return 22;
    world.squares.assign(map + squares, map + squares + size_t(w) * h * 3);
    std::memcpy(Game_ToHost(MEM_GetPointer(world.square_block)), world.squares.data(), world.squares.size());
    OPM_CreateVirtualOPM(Game_ToGame(&screen), Game_ToGame(&world.opm), kViewX, kViewY, kViewW, kViewH);
    if (R3D_SetViewSize(kViewW, kViewH) != 0) return 23;
    return 0;
}

// One frame from square (col, row) of the map, turned by `angle`.
int frame(int k, int col, int row, uint32_t angle, bool box) {
    Camera3D& c = Engine_3D_map.camera;
    c.x = col * sf::kSquare + sf::kSquare / 2;
    c.z = (world.map_h - 1 - row) * sf::kSquare + sf::kSquare / 2;
    c.angle = angle << 16;
    if (sf::Draw(world) != 0) return 30;
    if (Game_OverlayDraw.state != 1) return 31;
    uint8_t* page = pixels();
    // A window drawn over the view: every pixel of it differs from the view's.
    if (box)
        for (int y = kBoxY; y < kBoxY + kBoxH; y++)
            for (int x = kBoxX; x < kBoxX + kBoxW; x++) page[y * W + x] ^= 0x55;
    DSA_CopyMainOPMToScreen(1);
    DSA_FlipPage();

    // The flip handed the record on; frame k shows half k % 2.
    const _overlay_info_ shown = Game_OverlayDisplay;
    if (shown.state != 1 || shown.draw_buffer != Game_ScreenViewpartOverlay[k % 2] || shown.x != kViewX ||
        shown.y != kViewY || shown.width != kViewW || shown.height != kViewH || shown.out_x != 2 * kViewX ||
        shown.out_y != 2 * kViewY || shown.out_width != 2 * kViewW || shown.out_height != 2 * kViewH)
        return 32;
    std::vector<uint32_t> expected(720 * 480);
    size_t finer = 0;  // output pixels of the view that differ from their game pixel's block
    for (int Y = 0; Y < 480; Y++)
        for (int X = 0; X < 720; X++) {
            const int x = X / 2, y = Y / 2;
            const uint8_t p = page[y * W + x];
            const bool overlay = in_view(x, y) && !(box && in_box(x, y));
            const uint8_t o = shown.draw_buffer[size_t(Y) * DISPLAY_BASIC_OVERLAY_PITCH + X];
            expected[size_t(Y) * 720 + X] = shown_colour(overlay ? o : p);
            finer += overlay && o != p;
        }
    if (finer == 0) return 33;
    if (!presented::matches(expected)) return 34;
    std::printf("frame %d shown\n", k);
    return 0;
}

int run_game() {
    if (DOS_Init() != 1) return 1;
    BASEMEM_Init();
    if (MEM_Init(1, Game_ToGame(&request)) != 1) return 2;
    ERROR_Init(nullptr);
    Init_animation_phases();
    if (!sf::Mount(".")) return 3;
    DSA_Init();
    if (!OPM_New(W, H, 1, Game_ToGame(&screen), 0)) return 4;
    if (DSA_OpenScreen(Game_ToGame(&screen), DSA_FLAG_TWO_PAGES) != 1) return 5;
    set_palette();
    // Around the view: a pattern, so that "the page" there is not one colour.
    for (int i = 0; i < W * H; i++) pixels()[i] = uint8_t((i % W) * 7 + (i / W) * 3);
    // The enhanced view is taken at the first change of the display start.
    DSA_CopyMainOPMToScreen(1);
    DSA_FlipPage();
    if (Game_UseEnhanced3DEngine != 1) return 6;
    if (int r = set_up_dungeon()) return r;
    if (int r = frame(0, 9, 9, 4096, false)) return r;
    if (int r = frame(1, 5, 5, 0, true)) return 10 + r;
    return 0;
}

}  // namespace

int c_main_(int, uint32_t) {
    const int r = run_game();
    std::fflush(stdout);
    return r;
}

int main(int argc, char** argv) { return Game_ProcessMain(argc, argv); }
