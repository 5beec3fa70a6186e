// The whole KX-Main process with a test game that prints: it opens the game's
// screen, and each key press the test types (SDL key events through the
// platform's input delivery, read with the int 16h key wait) prints the next
// text of a table into the screen pixel map, which is copied and flipped. The
// picture read back from the renderer must equal the reference renderer's
// picture through the palette after every step.
// Run as a child by test_text_game.cpp. Exit code 0 when every check holds,
// else the number of the first failed one.
#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/display.h"
#include "platform/gamemem.h"
#include "platform/input.h"
#include "platform/main.h"
#include "platform/ports.h"
#include "platform/timer.h"
#include "support/font_images.h"
#include "support/presented_picture.h"
#include "support/text_reference.h"
#include "zk/basemem.h"
#include "zk/dsa.h"
#include "zk/error.h"
#include "zk/mem.h"
#include "zk/opm.h"
#include "zk/text.h"

namespace {

using text_reference::Picture;
using text_reference::ref_print;

constexpr int W = 360, H = 240;
OPM screen;
TextStyle style;
PrintArea area;
char text_buffer[128];
MemoryAreaRequest request = {0xFF, BASEMEM_KIND_EXTENDED, 0, 1u << 20, 0};

uint32_t addr(OPM& m) { return Game_ToGame(&m); }
uint8_t* pixels() { return Game_ToHostAs<uint8_t>(screen.data); }

uint32_t shown_colour(uint8_t index) { return presented::shown_colour(DSA_Palette.colours[index]); }

// The screen pixel map copied, flipped and read back equals the expected page.
bool shown(const std::vector<uint8_t>& page) {
    DSA_CopyMainOPMToScreen(1);
    DSA_FlipPage();
    std::vector<uint32_t> expected(720 * 480);
    for (int y = 0; y < 480; y++)
        for (int x = 0; x < 720; x++) expected[size_t(y) * 720 + x] = shown_colour(page[size_t((y / 2) * W + x / 2)]);
    return presented::matches(expected);
}

// Types one key as the player would and waits for it with int 16h.
bool next_key(SDL_Keycode key) {
    for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
        SDL_Event e{};
        e.type = type;
        e.key.windowID = Game_Window ? SDL_GetWindowID(Game_Window) : 0;
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = key;
        e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
        if (SDL_PushEvent(&e) != 1) return false;
    }
    X86_InterruptFrame f{};
    f.eax = 0x1000;
    X86_InterruptProcedure(0x16, Game_ToGame(&f));
    return (f.eax & 0xFF) == uint32_t(key & 0xFF);
}

uint32_t text(const char* s) {
    std::strncpy(text_buffer, s, sizeof text_buffer - 1);
    return Game_ToGame(text_buffer);
}

void fill(std::vector<uint8_t>& page, int x, int y, int w, int h, uint8_t c) {
    for (int j = y; j < y + h; j++)
        for (int i = x; i < x + w; i++) page[size_t(j * W + i)] = c;
}

// Draws what the reference renderer drew (non-zero pixels) over the page.
void overlay(std::vector<uint8_t>& page, const Picture& p) {
    for (size_t i = 0; i < page.size(); i++)
        if (p.px[i]) page[i] = p.px[i];
}

int run_game() {
    DSA_Init();
    if (!OPM_New(W, H, 1, addr(screen), 0)) return 1;
    if (DSA_OpenScreen(addr(screen), DSA_FLAG_TWO_PAGES) != 1) return 2;
    for (int i = 0; i < 256; i++) {
        DSA_Palette.colours[i][0] = uint8_t(i);
        DSA_Palette.colours[i][1] = uint8_t(i * 3);
        DSA_Palette.colours[i][2] = uint8_t(255 - i);
    }
    DSA_ActivatePalette();
    BASEMEM_Init();
    if (MEM_Init(1, Game_ToGame(&request)) != 1) return 3;
    ERROR_Init(nullptr);

    // The fonts as the interface start-up leaves them.
    uint32_t handles[2];
    for (int f = 0; f < 2; f++) {
        const std::vector<uint8_t> images = font_fixture::images(f);
        handles[f] = MEM_AllocDefault(uint32_t(images.size()));
        std::memcpy(Game_ToHost(MEM_GetPointer(handles[f])), images.data(), images.size());
    }
    TEXT_InitFonts();
    for (int s = 0; s < 5; s++) {
        TEXT_FontStyles[0][s].glyph_handle = handles[0];
        TEXT_FontStyles[1][s].glyph_handle = handles[1];
    }
    TEXT_PrepareFont(Game_ToGame(&TEXT_Font0));
    TEXT_PrepareFont(Game_ToGame(&TEXT_Font1));
    TEXT_ResetStyleStack();
    ScreenPrintArea = PrintArea{3, 3, W - 6, H - 6};
    TEXT_ResetPA();
    // Keys reach the keyboard buffer while the keyboard vector is set.
    Game_InterruptTable[9] = 1;
    {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = SDL_GetWindowID(Game_Window);
        e.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
        SDL_PushEvent(&e);
    }

    std::vector<uint8_t> page(size_t(W * H));
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) page[size_t(y * W + x)] = uint8_t(16 + (x / 12 + y / 8) % 32);
    std::memcpy(pixels(), page.data(), page.size());
    screen.flags |= OPM_FLAG_CHANGED;
    if (!shown(page)) return 4;

    // 1: centred with rules, ink 3 with shadow 0.
    if (!next_key(SDLK_SPACE)) return 10;
    style = TextStyle{3, 0, TEXT_NO_PAPER, Game_ToGame(&TEXT_Font0), TEXT_LEFT, TEXT_NORS};
    TEXT_PushStyle(Game_ToGame(&style));
    TEXT_PrintCentredWithRules(addr(screen), 20, 20, 200, text("Fab Hi!"));
    {
        const int tw = 25;  // F 5, kerning -1, a 5, b 5, blank 3, H 5, i 2, ! 2, less the last spacing
        const int m = (200 - tw) / 2;
        fill(page, 20, 24, m - 1, 1, 0xC3);           // shade 2 of ink 3
        fill(page, 21, 25, m - 1, 1, 0xC0);           // shade 1 of ink 0
        fill(page, 20 + m + tw, 24, 200 - m - tw - 1, 1, 0xC3);
        fill(page, 21 + m + tw, 25, 200 - m - tw - 1, 1, 0xC0);
        Picture p(W, H, 0, 0, W, H);
        ref_print(p, 0, 0, 20 + m, 20, "Fab Hi!", 3, 0, 6);
        overlay(page, p);
    }
    if (!shown(page)) return 11;
    std::puts("centred with rules");

    // 2: right-aligned, FAT in font 1 without a shadow.
    if (!next_key(SDLK_RETURN)) return 20;
    style = TextStyle{5, TEXT_NO_SHADOW, TEXT_NO_PAPER, Game_ToGame(&TEXT_Font1), TEXT_LEFT, TEXT_FAT};
    TEXT_PrintRightAligned(addr(screen), 30, 50, 300, text("Hi ab"));
    {
        const int tw = 4 * (8 + 2) + 9 - 2;  // four glyphs and a blank of font 1 FAT
        Picture p(W, H, 0, 0, W, H);
        ref_print(p, 1, 1, 30 + 300 - tw, 50, "Hi ab", 5, -1, 6);
        overlay(page, p);
    }
    if (!shown(page)) return 21;
    std::puts("right-aligned");

    // 3: a print area with paper, filled, then a BIG line in it.
    if (!next_key(SDLK_a)) return 30;
    style = TextStyle{2, 0, 0x4C, Game_ToGame(&TEXT_Font0), TEXT_LEFT, TEXT_BIG};
    area = PrintArea{40, 80, 120, 30};
    TEXT_PushPA(Game_ToGame(&area));
    TEXT_CreateTextArea(addr(screen));
    TEXT_DrawTextArea(addr(screen));
    TEXT_Print(addr(screen), 42, 84, text("Fab"));
    TEXT_PopPA();
    {
        fill(page, 40, 80, 120, 30, 0x4C);
        Picture p(W, H, 0, 0, W, H);
        ref_print(p, 0, 4, 42, 84, "Fab", 2, 0, 13);
        overlay(page, p);
    }
    if (!shown(page)) return 31;
    std::puts("print area with paper");

    // 4: a print area with a saved background: printed over, then restored.
    if (!next_key(SDLK_b)) return 40;
    style = TextStyle{1, 0, TEXT_NO_PAPER, Game_ToGame(&TEXT_Font0), TEXT_LEFT, TEXT_HIGH};
    area = PrintArea{180, 120, 100, 40};
    TEXT_PushPA(Game_ToGame(&area));
    TEXT_CreateTextArea(addr(screen));
    const std::vector<uint8_t> before = page;
    TEXT_Print(addr(screen), 185, 125, text("ab Hi"));
    {
        Picture p(W, H, 0, 0, W, H);
        ref_print(p, 0, 2, 185, 125, "ab Hi", 1, 0, 13);
        overlay(page, p);
    }
    if (!shown(page)) return 41;
    if (!next_key(SDLK_c)) return 42;
    TEXT_DrawTextArea(addr(screen));
    for (int y = 120; y < 160; y++)
        for (int x = 180; x < 280; x++) page[size_t(y * W + x)] = before[size_t(y * W + x)];
    if (!shown(page)) return 43;
    TEXT_DeleteTextArea();
    TEXT_PopPA();
    TEXT_PopStyle();
    std::puts("saved background restored");

    if (!ERROR_IsStackEmpty()) return 50;
    for (uint32_t h : handles) MEM_FreeMemory(h);
    MEM_Exit();
    DSA_CloseScreen();
    DSA_Exit();
    return 0;
}

}  // namespace

int c_main_(int, uint32_t) {
    const int r = run_game();
    std::fflush(stdout);
    return r;
}

int main(int argc, char** argv) { return Game_ProcessMain(argc, argv); }
