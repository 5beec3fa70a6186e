// The whole KX-Main process with a test game that uses the screen library as
// the game does: DSA_Init, a 360 by 240 screen pixel map, DSA_OpenScreen,
// palette, drawing, copies and flips; the frame buffer and the presented
// picture (read back from the renderer) are compared with the pixel map.
// Run as a child by test_dsa_screen.cpp.
//
// Modes (KX_PROG_MODE):
//   twopage  the game's screen (flags 10000h): both pages, flips, window copies
//   onepage  flags 0: one page, the pointer merged into the copy
// Exit code 0 when every check holds, else the number of the first failed one.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/display.h"
#include "platform/gamemem.h"
#include "platform/main.h"
#include "platform/ports.h"
#include "support/presented_picture.h"
#include "zk/dsa.h"
#include "zk/opm.h"
#include "zk/system_mouse.h"

namespace {

constexpr uint32_t PAGE = 360 * 240;

OPM screen, window, small;
uint8_t pointer_image[sizeof(MousePointerImage) + 6 + 4];

uint8_t* fb() { return Game_FrameBuffer; }
uint8_t* pixels(const OPM& m) { return Game_ToHostAs<uint8_t>(m.data); }
uint32_t addr(OPM& m) { return Game_ToGame(&m); }

void draw(int seed) {
    uint8_t* p = pixels(screen);
    for (uint32_t y = 0; y < 240; y++)
        for (uint32_t x = 0; x < 360; x++) p[y * 360 + x] = uint8_t((x * 3 + y * 7 + seed * 11 + (x / 17) * (y / 13)) & 0xFF);
    screen.flags |= OPM_FLAG_CHANGED;
}

void set_palette() {
    for (int i = 0; i < 256; i++) {
        DSA_Palette.colours[i][0] = uint8_t(i);
        DSA_Palette.colours[i][1] = uint8_t(255 - i);
        DSA_Palette.colours[i][2] = uint8_t(i * 5);
        DSA_Palette.colours[i][3] = 0xAA;  // never read
    }
    DSA_ActivatePalette();
}

uint32_t shown_colour(uint8_t index) { return presented::shown_colour(DSA_Palette.colours[index]); }

bool presented(const uint8_t* page) {
    std::vector<uint32_t> expected(720 * 480);
    for (int y = 0; y < 480; y++)
        for (int x = 0; x < 720; x++) expected[size_t(y) * 720 + x] = shown_colour(page[(y / 2) * 360 + x / 2]);
    return presented::matches(expected);
}

bool same(const uint8_t* a, const uint8_t* b, size_t n) { return std::memcmp(a, b, n) == 0; }

// A 3 by 2 pointer whose hot spot is its middle pixel of the lower row; one
// pixel is the key colour.
void make_pointer() {
    auto* img = reinterpret_cast<MousePointerImage*>(pointer_image);
    std::memcpy(img->info, "INFO", 4);
    img->key_colour = 235;
    img->x_offset = -1;
    img->y_offset = -1;
    img->width = 3;
    img->height = 2;
    std::memcpy(img->body, "BODY", 4);
    const uint8_t px[6] = {1, 235, 2, 3, 4, 5};
    std::memcpy(pointer_image + MOUSE_IMAGE_PIXELS, px, 6);
    std::memcpy(pointer_image + MOUSE_IMAGE_PIXELS + 6, "ENDE", 4);
    mouse_pos.image = Game_ToGame(pointer_image);
    mouse_pos.pixel_count = 6;
    for (OPM* b : {&bmouseback, &bmouseoldback, &mouseoldback[0], &mouseoldback[1]}) OPM_New(3, 2, 1, addr(*b), 0);
}

int open_game_screen(uint32_t flags) {
    if (!DSA_Init()) return 1;
    if (!OPM_New(360, 240, 1, addr(screen), 0)) return 2;
    if (DSA_OpenScreen(addr(screen), flags) != 1 || !Game_Window) return 3;
    if (DSA_VideoMode != 0x157 || DSA_Kind != DSA_KIND_VESA || DSA_WindowSize != 65536 ||
        DSA_BankStep != 1 || DSA_LineLengthDiffers || DSA_VideoLineLength != 360)
        return 4;
    if (DSA_CurrentScreen != Game_ToGame(&DSA_Screen) || DSA_Screen.map != addr(screen) ||
        DSA_Screen.palette != Game_ToGame(&DSA_Palette) || DSA_Palette.count != 256)
        return 5;
    if (mouse_pos.x != 179 || mouse_pos.y != 119 || mouse_pos.x_max != 359 || mouse_pos.y_max != 239)
        return 6;
    set_palette();
    for (int i = 0; i < 256; i++)
        if (Game_Palette_Or[i][0] != ((shown_colour(uint8_t(i)) >> 16) & 0xFF)) return 7;
    return 0;
}

int close_screen() {
    DSA_CloseScreen();
    if (Game_Window || DSA_VideoMode != 0xFFFF || DSA_CurrentScreen || DSA_ModeBlock || DSA_ControllerBlock)
        return 60;
    DSA_CloseScreen();  // a second close does nothing
    if (Game_Window || DSA_Screen.open) return 61;
    DSA_Exit();
    return DSA_Initialised ? 62 : 0;
}

int two_pages() {
    if (int r = open_game_screen(DSA_FLAG_TWO_PAGES)) return 10 + r;
    if (DSA_PageCount != 2 || DSA_DrawPage != 1 || Game_DisplayStart != 0 || DSA_PageFirstLine[1] != 240 ||
        !(DSA_Screen.flags & DSA_FLAG_TWO_PAGES))
        return 20;

    // Page 1: rows from line 240, bank 2 from inside line 364.
    draw(1);
    DSA_CopyMainOPMToScreen(0);
    std::vector<uint8_t> zero(PAGE + 360, 0);
    if (!same(fb() + PAGE, pixels(screen), PAGE) || !same(fb(), zero.data(), PAGE)) return 21;
    if (!same(fb() + 2 * PAGE, zero.data(), 360)) return 22;  // line 480 is never written
    if (screen.flags & OPM_FLAG_CHANGED || DSA_CurrentBank != 2) return 23;

    // Unchanged: nothing, unless forced.
    pixels(screen)[100] ^= 0xFF;
    DSA_CopyMainOPMToScreen(0);
    if (fb()[PAGE + 100] == pixels(screen)[100]) return 24;
    DSA_CopyMainOPMToScreen(1);
    if (fb()[PAGE + 100] != pixels(screen)[100]) return 25;

    DSA_FlipPage();
    if (Game_DisplayStart != 240 || DSA_DrawPage != 0) return 26;
    if (!presented(fb() + PAGE)) return 27;
    std::puts("page 1 shown");

    // Page 0: one block through banks 0 and 1. With two pages the pointer is
    // never merged into a copy.
    make_pointer();
    std::memset(pixels(bmouseback), 0x77, 6);
    MousePointerShown = 1;
    draw(2);
    DSA_CopyMainOPMToScreen(0);
    if (!same(fb(), pixels(screen), PAGE) || DSA_CurrentBank != 1) return 30;
    for (int i = 0; i < 6; i++)
        if (pixels(bmouseback)[i] != 0x77) return 31;
    DSA_FlipPage();
    if (Game_DisplayStart != 0 || DSA_DrawPage != 1 || MousePointerShown != 1) return 32;
    if (!presented(fb())) return 33;
    std::puts("page 0 shown");
    MousePointerShown = 0;

    // A window at x = -10 on the screen map lands at column 0, 10 narrower.
    OPM_CreateVirtualOPM(addr(screen), addr(window), -10, 5, 50, 20);
    for (int y = 0; y < 30; y++) std::memset(pixels(screen) + y * 360, 0xC0 + y, 60);
    screen.flags &= ~OPM_FLAG_CHANGED;
    window.flags |= OPM_FLAG_CHANGED;
    std::vector<uint8_t> before(fb() + PAGE, fb() + 2 * PAGE);
    DSA_CopyOPMToScreen(addr(window), 0, 0, 0);
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 360; x++) {
            const bool inside = y >= 5 && y < 25 && x < 40;
            const uint8_t want = inside ? pixels(screen)[y * 360 + x] : before[y * 360 + x];
            if (fb()[PAGE + y * 360 + x] != want) return 40;
        }
    if (window.flags & OPM_FLAG_CHANGED) return 41;

    // A plain map is clipped to the screen map's clip rectangle; wholly
    // outside it copies nothing and stays changed.
    if (!OPM_New(8, 8, 1, addr(small), 0)) return 42;
    for (int i = 0; i < 64; i++) pixels(small)[i] = uint8_t(0x40 + i);
    small.flags |= OPM_FLAG_CHANGED;
    before.assign(fb() + PAGE, fb() + 2 * PAGE);
    DSA_CopyOPMToScreen(addr(small), 400, 10, 0);
    if (!same(fb() + PAGE, before.data(), PAGE) || !(small.flags & OPM_FLAG_CHANGED)) return 43;
    DSA_CopyOPMToScreen(addr(small), -3, 236, 0);
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 360; x++) {
            const bool inside = y >= 236 && x < 5;
            const uint8_t want = inside ? pixels(small)[(y - 236) * 8 + x + 3] : before[y * 360 + x];
            if (fb()[PAGE + y * 360 + x] != want) return 44;
        }
    if (small.flags & OPM_FLAG_CHANGED) return 45;

    // A clip rectangle larger than the screen map does not let a copy run
    // past the page: line 480 stays untouched.
    screen.clip_height = 400;
    small.flags |= OPM_FLAG_CHANGED;
    DSA_CopyOPMToScreen(addr(small), 0, 236, 0);
    screen.clip_height = 240;
    if (fb()[PAGE + 239 * 360] != pixels(small)[24] || !same(fb() + 2 * PAGE, zero.data(), 360)) return 46;
    return close_screen();
}

int one_page() {
    if (int r = open_game_screen(0)) return 10 + r;
    if (DSA_PageCount != 1 || DSA_DrawPage != 0 || (DSA_Screen.flags & DSA_FLAG_TWO_PAGES)) return 20;

    // The pointer goes into the copy; the screen map stays clean.
    make_pointer();
    MousePointerShown = 1;
    draw(3);
    const std::vector<uint8_t> clean(pixels(screen), pixels(screen) + PAGE);
    std::vector<uint8_t> with_pointer = clean;
    const uint8_t* img = pointer_image + MOUSE_IMAGE_PIXELS;
    for (int j = 0; j < 2; j++)
        for (int i = 0; i < 3; i++)
            if (img[j * 3 + i] != 235) with_pointer[(118 + j) * 360 + 178 + i] = img[j * 3 + i];
    DSA_CopyMainOPMToScreen(0);
    if (!same(fb(), with_pointer.data(), PAGE)) return 21;
    if (!same(pixels(screen), clean.data(), PAGE) || MousePointerShown != 1) return 22;
    for (int j = 0; j < 2; j++)
        if (!same(pixels(mouseoldback[0]) + j * 3, clean.data() + (118 + j) * 360 + 178, 3)) return 23;

    // A window away from the pointer is copied without a merge; one over it
    // carries the pointer too.
    OPM_CreateVirtualOPM(addr(screen), addr(window), 0, 0, 20, 20);
    std::memset(pixels(screen), 9, 10);
    DSA_CopyOPMToScreen(addr(window), 0, 0, 0);
    if (fb()[0] != 9 || MousePointerShown != 1) return 24;
    // (Its columns left of the screen must not shift the pointer.)
    OPM_CreateVirtualOPM(addr(screen), addr(window), -10, 110, 200, 20);
    std::memset(pixels(screen) + 118 * 360 + 170, 8, 20);
    std::memset(with_pointer.data() + 118 * 360 + 170, 8, 20);
    with_pointer[118 * 360 + 178] = 1;
    with_pointer[118 * 360 + 180] = 2;
    std::memset(with_pointer.data(), 9, 10);
    DSA_CopyOPMToScreen(addr(window), 0, 0, 0);
    if (!same(fb(), with_pointer.data(), PAGE) || pixels(screen)[118 * 360 + 178] != 8) return 25;

    DSA_FlipPage();
    if (Game_DisplayStart != 0 || DSA_DrawPage != 0 || MousePointerShown != 1) return 26;
    if (!presented(fb())) return 27;
    std::puts("one page shown");
    MousePointerShown = 0;
    return close_screen();
}

}  // namespace

int c_main_(int, uint32_t) {
    const char* m = std::getenv("KX_PROG_MODE");
    const std::string mode = m ? m : "";
    int r = 99;
    if (mode == "twopage") r = two_pages();
    if (mode == "onepage") r = one_page();
    std::fflush(stdout);
    return r;
}

int main(int argc, char** argv) { return Game_ProcessMain(argc, argv); }
