// The whole KX-Main process with a test game (KX_PROG_MODE) that talks to the
// display only as the game does: mode selection through interrupt 10h, palette
// through the DAC ports, drawing through the 64 KB bank window, a page flip by
// display start. The presented picture is read back from the renderer on the
// main thread. Used by test_display_window.cpp, which runs it as a child.
//
// Modes:
//   picture   the checks above, then leaves the mode; exit code 0 when all
//             hold, else the number of the first failed step (10 and up)
//   overlay   a drawn enhanced 3D view with its markers and a menu over it
//             is composed into the presented picture
//   port61    an out to port 61h
//   int13     a software interrupt 13h
//   badmode   a VESA mode other than 0157h
//   port61win an out to port 61h while the window exists
//   unchanged a flip of an unchanged picture neither converts nor presents;
//             a changed pixel or palette entry, a display start that shows a
//             different picture and a new window do, and window damage
//             presents without converting; prints one line per step
//   geometry  selects the mode and prints the window and picture geometry
//             and the scale factor ("geometry W H X Y PW PH F")
//
// KX_PROG_FAULT=window refuses every window; window_size every window of a
// size other than the default 720 x 480 (a display that cannot open more).
#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/display.h"
#include "platform/gamemem.h"
#include "platform/main.h"
#include "platform/ports.h"
#include "platform/timer.h"

namespace {

const char* mode() {
    const char* m = std::getenv("KX_PROG_MODE");
    return m ? m : "";
}

void say(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

uint32_t set_mode(uint32_t bx) {
    _Game_REGS_ r{};
    r.eax = 0x4F02;
    r.ebx = bx;
    return Game_int386x(0x10, Game_ToGame(&r), Game_ToGame(&r));
}

void text_mode() {
    _Game_REGS_ r{};
    r.eax = 0x0003;
    Game_int386x(0x10, Game_ToGame(&r), Game_ToGame(&r));
}

void select_window(uint32_t n) {
    X86_InterruptFrame f{};
    f.eax = 0x4F05;
    f.edx = n;
    X86_InterruptProcedure(0x10, Game_ToGame(&f));
}

uint8_t dac(int i, int c) {
    switch (c) {
    case 0: return uint8_t(i & 63);
    case 1: return uint8_t((i >> 2) & 63);
    default: return uint8_t(63 - (i & 63));
    }
}

uint8_t page_pixel(int x, int y) { return uint8_t((x * 3 + y * 5 + (x / 17) * (y / 13)) & 0xFF); }

// The expected picture: every game pixel as a 2 by 2 block of its DAC colour.
std::vector<uint32_t> expected;
std::atomic<int> readback{-1};  // -1 not read yet, 0 different, 1 equal
int mismatch_x = -1, mismatch_y = -1;
uint32_t mismatch_got = 0;

// Main thread: reads the presented picture back from the renderer.
void read_back() {
    int w = 0, h = 0;
    if (!Game_Renderer || SDL_GetRendererOutputSize(Game_Renderer, &w, &h) != 0 || w != 720 ||
        h != 480) {
        readback = 0;
        return;
    }
    std::vector<uint32_t> px(size_t(w) * h);
    if (SDL_RenderReadPixels(Game_Renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, px.data(), w * 4) != 0) {
        readback = 0;
        return;
    }
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            if ((px[size_t(y) * w + x] & 0xFFFFFF) != expected[size_t(y) * w + x]) {
                mismatch_x = x;
                mismatch_y = y;
                mismatch_got = px[size_t(y) * w + x];
                readback = 0;
                return;
            }
    readback = 1;
}

uint32_t dac_colour(int i) {
    uint32_t rgb = 0;
    for (int c = 0; c < 3; c++) rgb = (rgb << 8) | uint32_t(((dac(i, c) * 4) | (dac(i, c) >> 4)) & 0xFF);
    return rgb;
}

void write_palette() {
    X86_OutPortProcedure(0x3C8, 0);
    for (int i = 0; i < 256; i++)
        for (int c = 0; c < 3; c++) X86_OutPortProcedure(0x3C9, dac(i, c));
}

// Writes a 360 by 240 page image at first line `line` through the bank window.
bool write_page(const std::vector<uint8_t>& image, uint32_t line) {
    for (uint32_t i = 0; i < 360 * 240; i++) {
        const uint32_t o = line * 360 + i;
        select_window(o >> 16);
        if (!Game_ScreenWindow) return false;
        Game_ToHostAs<uint8_t>(Game_ScreenWindow)[o & 0xFFFF] = image[i];
    }
    return true;
}

uint32_t display_start(uint32_t line) {
    _Game_REGS_ r{};
    r.eax = 0x4F07;
    r.edx = line;
    return Game_int386x(0x10, Game_ToGame(&r), Game_ToGame(&r));
}

// The flip and the present run on the other threads; look until they are done.
bool presented_matches() {
    const uint32_t start = SDL_GetTicks();
    while (SDL_GetTicks() - start < 60000) {
        readback = -1;
        Game_PushUserEvent(GAME_EVENT_CALL, reinterpret_cast<void*>(&read_back));
        while (readback < 0) Game_WaitTimerTicks(1);
        if (readback == 1) return true;
        // A display-start request that came while a flip was still in flight
        // was dropped; this game sets no keyboard vector, so no tick asks for
        // another flip. Ask as a tick would.
        Game_PushUserEvent(GAME_EVENT_FLIP, nullptr);
        Game_WaitTimerTicks(2);
    }
    std::fprintf(stderr, "picture differs at %d,%d: %08X, expected %06X\n", mismatch_x, mismatch_y,
                 mismatch_got, expected[size_t(mismatch_y) * 720 + mismatch_x]);
    return false;
}

int picture() {
    if (set_mode(0x0157) != 0x4F || !Game_Window) return 10;
    say("window\n");
    write_palette();

    // Page 1 (lines 240 to 479); page 0 stays black.
    std::vector<uint8_t> image(360 * 240);
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 360; x++) image[y * 360 + x] = page_pixel(x, y);
    if (!write_page(image, 240)) return 11;

    expected.resize(720 * 480);
    for (int y = 0; y < 480; y++)
        for (int x = 0; x < 720; x++) expected[size_t(y) * 720 + x] = dac_colour(page_pixel(x / 2, y / 2));

    if (display_start(240) != 0x4F) return 12;
    if (!presented_matches()) return 13;
    say("picture\n");

    text_mode();
    if (Game_Window) return 14;
    say("destroyed\n");

    // A new mode selection makes a new window.
    if (set_mode(0x0157) != 0x4F || !Game_Window) return 15;
    text_mode();
    if (Game_Window) return 16;
    return 0;
}

// The enhanced 3D view as the renderer leaves it: an overlay drawn at the
// output resolution into Game_OverlayDraw's buffer, the page's window pixels in
// its copy buffer, the two markers, then a menu drawn over part of the view.
int overlay() {
    if (set_mode(0x0157) != 0x4F || !Game_Window) return 10;
    write_palette();
    // The first display-start change turns the enhanced view on.
    if (display_start(240) != 0x4F) return 12;
    if (!Game_UseEnhanced3DEngine) return 17;

    const int f = Game_AdvancedScaling ? Scaler_ScaleFactor : 2;
    if (f != 2) return 18;  // the read-back compares a 720 by 480 picture
    const int pitch = Game_AdvancedScaling ? 360 * f : 800;
    const int wx = 40, wy = 20, ww = 200, wh = 120;
    _overlay_info_& d = Game_OverlayDraw;
    if (!d.draw_buffer || !d.copy_buffer) return 19;

    std::vector<uint8_t> image(360 * 240);
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 360; x++) image[y * 360 + x] = page_pixel(x, y);
    for (int i = 0; i < 8; i++) {
        image[(wy + wh - 2) * 360 + wx + 1 + i] = uint8_t(0x13 + i);
        image[(wy + wh - 2) * 360 + wx + ww - 10 + i] = uint8_t(0x1F + i);
    }
    for (int y = wy; y < wy + wh; y++)
        std::memcpy(d.copy_buffer + y * 360 + wx, &image[y * 360 + wx], ww);
    for (int Y = 2 * wy; Y < 2 * (wy + wh); Y++)
        for (int X = 2 * wx; X < 2 * (wx + ww); X++) d.draw_buffer[Y * pitch + X] = uint8_t((X * 7 + Y * 3) & 0xFF);
    for (int y = 50; y < 60; y++)
        for (int x = 100; x < 150; x++) image[y * 360 + x] = 7;  // a menu over the view
    d.x = wx;
    d.y = wy;
    d.width = ww;
    d.height = wh;
    d.out_x = 2 * wx;
    d.out_y = 2 * wy;
    d.out_width = 2 * ww;
    d.out_height = 2 * wh;
    d.state = 1;
    if (!write_page(image, 0)) return 11;

    expected.resize(720 * 480);
    for (int Y = 0; Y < 480; Y++)
        for (int X = 0; X < 720; X++) {
            const int x = X / 2, y = Y / 2;
            const bool marker = y == wy + wh - 2 && ((x >= wx + 1 && x < wx + 9) || (x >= wx + ww - 10 && x < wx + ww - 2));
            const bool inside = x >= wx && x < wx + ww && y >= wy && y < wy + wh;
            const bool shows = marker || (inside && image[y * 360 + x] == d.copy_buffer[y * 360 + x]);
            expected[size_t(Y) * 720 + X] = dac_colour(shows ? d.draw_buffer[Y * pitch + X] : image[y * 360 + x]);
        }

    if (display_start(0) != 0x4F) return 12;
    if (Game_OverlayDisplay.state != 1) return 20;
    if (!presented_matches()) return 13;
    say("overlay\n");
    text_mode();
    return Game_Window ? 14 : 0;
}

// ---- Flips of an unchanged picture -------------------------------------------------

std::atomic<int> conversions{0};
std::atomic<int> answers{0};  // the flip thread's answers (GAME_EVENT_PRESENT)
std::atomic<int> marks{0};

void counting_flip(const uint8_t* page, void* out) {
    conversions.fetch_add(1);
    Display_BasicFlip(page, out);
}
void counting_advanced_flip(const uint8_t* page, void* out, void* layer, int* use_layer) {
    conversions.fetch_add(1);
    Display_AdvancedFlip(page, out, layer, use_layer);
}
int count_answers(void*, SDL_Event* ev) {
    if (ev->type == SDL_USEREVENT && ev->user.code == GAME_EVENT_PRESENT) answers.fetch_add(1);
    return 0;
}
void mark() { marks.fetch_add(1); }

// Waits (real time, bounded) until the main thread has handled every event
// queued before.
bool sync_main() {
    const int before = marks.load();
    Game_PushUserEvent(GAME_EVENT_CALL, reinterpret_cast<void*>(&mark));
    const uint32_t start = SDL_GetTicks();
    while (marks.load() == before)
        if (SDL_GetTicks() - start > 60000) return false;
        else SDL_Delay(1);
    return true;
}

// Runs `step`, then one flip: the one the step asked for (a display-start
// change) or a flip request as a tick makes. Prints whether the flip
// converted and whether it presented.
template <class Step>
void flip_after(const char* name, Step step, bool step_flips = false) {
    const int c0 = conversions.load(), a0 = answers.load(), t0 = Game_CurrentTexture;
    step();
    if (!step_flips) Game_PushUserEvent(GAME_EVENT_FLIP);
    const uint32_t start = SDL_GetTicks();
    while (answers.load() == a0 && SDL_GetTicks() - start < 60000) SDL_Delay(1);
    // The answer is counted just before it is queued.
    SDL_Delay(20);
    sync_main();
    std::printf("%s: converted %d presented %d\n", name, conversions.load() - c0, Game_CurrentTexture != t0);
    std::fflush(stdout);
}

void set_dac(int index, int r, int g, int b) {
    X86_OutPortProcedure(0x3C8, uint8_t(index));
    X86_OutPortProcedure(0x3C9, uint8_t(r));
    X86_OutPortProcedure(0x3C9, uint8_t(g));
    X86_OutPortProcedure(0x3C9, uint8_t(b));
}

int unchanged() {
    if (set_mode(0x0157) != 0x4F || !Game_Window) return 10;
    write_palette();
    std::vector<uint8_t> image(360 * 240);
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 360; x++) image[y * 360 + x] = page_pixel(x, y);
    // Both pages hold the same picture.
    if (!write_page(image, 0) || !write_page(image, 240)) return 11;
    Display_Flip_Procedure = counting_flip;
    Display_Advanced_Flip_Procedure = counting_advanced_flip;
    SDL_AddEventWatch(count_answers, nullptr);

    auto nothing = [] {};
    flip_after("first", nothing);
    flip_after("again", nothing);
    flip_after("again", nothing);
    flip_after("pixel", [] { Game_FrameBuffer[100 * 360 + 200] ^= 0x40; });
    flip_after("again", nothing);
    flip_after("palette", [] { set_dac(page_pixel(0, 0), 1, 2, 3); });
    flip_after("again", nothing);
    // Page 1 lacks the changed pixel: showing it converts.
    flip_after("start", [] { display_start(240); }, true);
    flip_after("again", nothing);
    // The game shows its pages by turns; the same picture on the other page
    // is the same picture.
    flip_after("same page", [] {
        Game_FrameBuffer[100 * 360 + 200] ^= 0x40;
        display_start(0);
    }, true);
    flip_after("exposed", [] {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = SDL_WINDOWEVENT_EXPOSED;
        e.window.windowID = SDL_GetWindowID(Game_Window);
        SDL_PushEvent(&e);
    });
    flip_after("again", nothing);
    flip_after("window", [] {
        text_mode();
        set_mode(0x0157);
    });
    flip_after("again", nothing);

    // What is shown after all this is the page with the changed palette entry.
    set_dac(page_pixel(0, 0), dac(page_pixel(0, 0), 0), dac(page_pixel(0, 0), 1), dac(page_pixel(0, 0), 2));
    expected.resize(720 * 480);
    for (int y = 0; y < 480; y++)
        for (int x = 0; x < 720; x++) expected[size_t(y) * 720 + x] = dac_colour(image[(y / 2) * 360 + x / 2]);
    if (!presented_matches()) return 13;
    text_mode();
    return Game_Window ? 14 : 0;
}

}  // namespace

int c_main_(int argc, uint32_t argv) {
    const char* m = mode();
    if (!std::strcmp(m, "picture")) return picture();
    if (!std::strcmp(m, "overlay")) return overlay();
    if (!std::strcmp(m, "unchanged")) return unchanged();
    if (!std::strcmp(m, "port61")) {
        X86_OutPortProcedure(0x61, 0);
        say("after\n");
        return 0;
    }
    if (!std::strcmp(m, "int13")) {
        X86_InterruptFrame f{};
        X86_InterruptProcedure(0x13, Game_ToGame(&f));
        say("after\n");
        return 0;
    }
    if (!std::strcmp(m, "badmode")) {
        set_mode(0x0101);
        say("after\n");
        return 0;
    }
    if (!std::strcmp(m, "port61win")) {
        if (set_mode(0x0157) != 0x4F) return 10;
        say("window\n");
        X86_OutPortProcedure(0x61, 0);
        say("after\n");
        return 0;
    }
    if (!std::strcmp(m, "geometry")) {
        if (set_mode(0x0157) != 0x4F) return 10;
        std::printf("geometry %d %d %d %d %d %d %d\n", Display_Width, Display_Height,
                    Picture_Position_UL_X, Picture_Position_UL_Y, Picture_Width, Picture_Height,
                    Scaler_ScaleFactor);
        text_mode();
        return Game_Window ? 11 : 0;
    }
    return 99;
}

namespace {
int refuse_window(const char* step) {
    const char* f = std::getenv("KX_PROG_FAULT");
    if (!f || std::strcmp(step, "window") != 0) return 0;
    if (!std::strcmp(f, "window")) return 1;
    return !std::strcmp(f, "window_size") && (Display_Width != 720 || Display_Height != 480);
}
}  // namespace

int main(int argc, char** argv) {
    Game_StartupFault = refuse_window;
    return Game_ProcessMain(argc, argv);
}
