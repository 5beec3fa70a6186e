// Shared set-up of the event and SYSTEM library tests: fresh library state,
// the libraries started as the game starts them, and the game's 360 by 240
// banked screen (one or two pages) as its VESA set-up leaves it, without a
// window, over a frame buffer in the game memory.
#pragma once

#include <cstring>
#include <functional>
#include <vector>

#include "platform/gamemem.h"
#include "platform/input.h"
#include "platform/main.h"
#include "platform/ports.h"
#include "platform/timer.h"
#include "src/main_program.h"
#include "zk/blev.h"
#include "zk/dsa.h"
#include "zk/error.h"
#include "zk/opm.h"
#include "zk/system.h"

namespace system_fixture {

constexpr int W = 360, H = 240;
constexpr uint32_t PAGE = W * H;

inline OPM screen;

inline int trampoline(void* p) {
    (*static_cast<std::function<void()>*>(p))();
    return 12345;
}
// True when fn ran to its end without the orderly stop of an unserved request.
inline bool runs_through(std::function<void()> fn) { return Game_CallWithReturnPoint(trampoline, &fn) == 12345; }

// Every library word these tests touch back to its start.
inline void reset() {
    if (SYSTEM_MouseBufferWidth != -1) SYSTEM_DeleteMouseBuffers();
    SYSTEM_Initialised = 0;
    SYSTEM_Installed = 0;
    SYSTEM_Flags = 0;
    SYSTEM_ScreenBusy = 0;
    SYSTEM_DrawingBusy = 0;
    BLEV_Initialised = 0;
    BLEV_RingState = 0;
    BLEV_OwedCount = 0;
    BLEV_ReadIndex = BLEV_WriteIndex = 0;
    BLEV_ResetClickState();
    SYSTEM_ResetMouseState();
    mouse_pos.image = 0;
    mouse_pos.pixel_count = 0;
    std::memset(keyboard_keys, 0, sizeof keyboard_keys);
    timer_value = 0;
    Nosound_flag = 0;
    SYSTEM_SoundIsOn = &Sound_is_on;  // as the game's start-up installs it
    Game_TimerCallback = nullptr;
    Game_TimerTick = Game_TimerRun = Game_VSyncTick = 0;
    Game_TimerRunning = 0;
    X86_InterruptFlag = 1;
    Thread_Exit = 0;
    Thread_Exited = 0;
    DSA_Screen = {};
    DSA_CurrentScreen = 0;
    DSA_PageCount = 0;
    DSA_DrawPage = 0;
    Game_CleanState(1);
    ERROR_ClearStack();
}

// Event library and SYSTEM library as the game's start-up runs them.
inline bool start_libraries() { return BLEV_Init() == 1 && SYSTEM_Init() == 1; }

// Draws a pattern into the screen pixel map.
inline void draw(int seed) {
    uint8_t* p = Game_ToHostAs<uint8_t>(screen.data);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) p[y * W + x] = uint8_t((x * 5 + y * 3 + seed * 29 + (x / 9) * (y / 7)) & 0xFF);
    screen.flags |= OPM_FLAG_CHANGED;
}

// The open screen (after SYSTEM_Init, which clears the current screen): both
// pages hold the pixel map.
inline bool open_screen(int pages) {
    if (!Game_FrameBuffer) Game_FrameBuffer = static_cast<uint8_t*>(x86_malloc(GAME_FRAMEBUFFER_SIZE));
    if (!Game_FrameBuffer) return false;
    Game_ScreenWindow = Game_ToGame(Game_FrameBuffer);
    Game_ScreenWindowNum = 0;
    if (!(screen.flags & OPM_FLAG_VALID) && !OPM_New(W, H, 1, Game_ToGame(&screen), 0)) return false;
    draw(0);
    std::memset(Game_FrameBuffer, 0, GAME_FRAMEBUFFER_SIZE);
    for (int p = 0; p < pages; p++) std::memcpy(Game_FrameBuffer + p * PAGE, Game_ToHost(screen.data), PAGE);
    DSA_Screen = {1, Game_ToGame(&screen), Game_ToGame(&DSA_Palette), pages == 2 ? DSA_FLAG_TWO_PAGES : 0};
    DSA_CurrentScreen = Game_ToGame(&DSA_Screen);
    DSA_Kind = DSA_KIND_VESA;
    DSA_VideoMode = 0x157;
    DSA_ScreenSize = PAGE;
    DSA_ScreenHeight = H;
    DSA_VideoLineLength = W;
    DSA_WindowSize = 65536;
    DSA_BankStep = 1;
    DSA_CurrentBank = 0xFFFF;
    DSA_PageCount = uint16_t(pages);
    DSA_DrawPage = pages == 2 ? 1 : 0;
    for (uint32_t i = 0; i < 4; i++) DSA_PageFirstLine[i] = pages == 2 ? i * H : 0;
    mouse_pos.x_min = mouse_pos.y_min = 0;
    mouse_pos.x_max = W - 1;
    mouse_pos.y_max = H - 1;
    mouse_pos.x = (W - 1) / 2;
    mouse_pos.y = (H - 1) / 2;
    return true;
}

inline void close_screen() {
    DSA_Screen = {};
    DSA_CurrentScreen = 0;
    DSA_PageCount = 0;
}

inline std::vector<uint8_t> frame_buffer() {
    return std::vector<uint8_t>(Game_FrameBuffer, Game_FrameBuffer + GAME_FRAMEBUFFER_SIZE);
}

// The platform's mouse delivery as the input code does it.
inline void move_to(int x, int y) { Game_MouseMove(0, x, y); }
inline void button(int condition) { Game_MouseButton(0, condition); }

// The waits of a page flip end on the next tick: each of their sleeps brings one.
inline uint32_t clock_ticks() { return 0; }
inline void clock_delay(uint32_t) {
    Game_TimerTick.fetch_add(1);
    Game_VSyncTick.fetch_add(1);
}
inline void use_tick_per_sleep() { Game_TimerClock = {clock_ticks, clock_delay}; }

}  // namespace system_fixture
