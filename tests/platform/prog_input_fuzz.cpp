// Seeded fuzzer of the input paths: random SDL key, mouse, window and
// controller events (any key symbol, modifier, position, device and axis
// value) go through the event loop's queueing, the on-screen keyboard, the
// controller handling, the stick handling and the game thread's delivery,
// under random picture geometries and settings. Not in the default test run
// beyond a short seeded round: start it by hand, best in a sanitizer build.
//
//   prog_input_fuzz [SECONDS [SEED]]     (defaults: 10 seconds, seed from the clock)
//
// It checks that every button event the window takes gets into the mouse ring
// while the ring has a free slot, that the game's routine sees each button
// pressed and released by turns, that once the ring is delivered the game
// holds the buttons the window gave it (none when the window takes no mouse
// events), and after every round that the ring and
// buffer indices stay inside their rings, that the Alt-code state is one of
// its five values and that the game's mouse routine only ever sees positions
// on the 360 by 240 screen. The routine is now and then busy (the hook the
// SYSTEM library sets): it must never run then, and a pass then takes
// nothing out of the mouse ring. A violation prints the seed and round and
// exits with 1.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>

#include <SDL.h>

#include "platform/display.h"
#include "platform/input.h"
#include "platform/main.h"
#include "platform/ports.h"
#include "platform/routines.h"
#include "platform/timer.h"
#include "platform/vkeyboard.h"
#include "support/fuzz_crash_report.h"

namespace {

std::mt19937_64 g_rng;
uint64_t g_seed = 0, g_round = 0;
uint64_t g_routine_calls = 0, g_words = 0, g_pushed = 0;
// The buttons the game's routine was given a press of and no release since
// (1 left, 2 right).
uint8_t g_held = 0;
// The routine cannot take an event now (its busy hook answers so).
int g_busy = 0;
int routine_busy() { return g_busy; }

uint32_t rnd(uint32_t n) { return n ? uint32_t(g_rng() % n) : 0; }
int range(int lo, int hi) { return lo + int(rnd(uint32_t(hi - lo + 1))); }

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "input fuzz: %s (seed %llu, round %llu)\n", what, (unsigned long long)g_seed,
                 (unsigned long long)g_round);
    std::exit(1);
}

void mouse_routine(uint32_t condition, uint32_t, int32_t x, int32_t y) {
    g_routine_calls++;
    if (g_busy) fail("the mouse routine ran while it could not take an event");
    if (x < 0 || x > 359 || y < 0 || y > 239) fail("mouse routine saw a position off the screen");
    if (condition & 1) {
        mouse_pos.x = x;
        mouse_pos.y = y;
    }
    for (uint8_t bit : {uint8_t(1), uint8_t(2)}) {
        const uint32_t press = bit == 1 ? 2 : 8, release = press << 1;
        if ((condition & press) && (g_held & bit)) fail("a button pressed twice without a release between");
        if ((condition & release) && !(g_held & bit)) fail("a button released that was not pressed");
        if (condition & press) g_held |= bit;
        if (condition & release) g_held &= uint8_t(~bit);
    }
}

// A button event the window takes must find a slot while the ring has one
// beyond the owed releases: motion never crowds a click out. The window
// takes a left or right button's press only while the game does not hold
// it, and its release only while it does, then whatever the window's state.
void queue_button(Input_WindowState& st, const SDL_Event& ev) {
    const bool window_takes =
        Game_Window && st.active && st.focused && st.mouse_in_window && !SMK_Playing && !VK_Visible;
    const uint8_t bit = ev.button.button == SDL_BUTTON_LEFT ? 1 : ev.button.button == SDL_BUTTON_RIGHT ? 2 : 0;
    const bool held = (st.buttons_held & bit) != 0;
    const bool taken = !bit ? window_takes : ev.type == SDL_MOUSEBUTTONDOWN ? window_takes && !held : held;
    const uint32_t owed = uint32_t(__builtin_popcount(st.releases_owed));
    const uint32_t write = Game_MQueueWrite.load();
    const uint32_t free = (Game_MQueueRead.load() - write - 1) & 255;
    Input_QueueMouseEvent(st, ev);
    const uint32_t now = Game_MQueueWrite.load();
    if (taken && free > owed && (now == write || Game_EventMQueue[(now - 1) & 255].type != ev.type))
        fail("a button event was dropped while the mouse ring had room");
}

SDL_Keycode random_key() {
    static const SDL_Keycode keys[] = {
        SDLK_a, SDLK_z, SDLK_0, SDLK_9, SDLK_LALT, SDLK_RALT, SDLK_LSHIFT, SDLK_RSHIFT, SDLK_PAUSE,
        SDLK_RETURN, SDLK_BACKSPACE, SDLK_TAB, SDLK_F15, SDLK_F12, SDLK_UP, SDLK_DOWN, SDLK_LEFT,
        SDLK_RIGHT, SDLK_KP_0, SDLK_KP_9, SDLK_KP_ENTER, SDLK_LEFTBRACKET, SDLK_w, SDLK_CAPSLOCK,
    };
    switch (rnd(4)) {
        case 0: return SDL_Keycode(g_rng());  // anything at all
        case 1: return SDL_Keycode(rnd(128));
        default: return keys[rnd(sizeof keys / sizeof keys[0])];
    }
}

SDL_Event random_event() {
    SDL_Event ev{};
    switch (rnd(8)) {
        case 0:
        case 1:
        case 2:
            ev.type = rnd(2) ? SDL_KEYDOWN : SDL_KEYUP;
            ev.key.keysym.sym = random_key();
            ev.key.keysym.mod = uint16_t(rnd(4) == 0 ? g_rng() : 0);
            ev.key.repeat = uint8_t(rnd(8) == 0);
            break;
        case 3:
            ev.type = SDL_MOUSEMOTION;
            ev.motion.x = rnd(8) == 0 ? int32_t(g_rng()) : range(-50, 1000);
            ev.motion.y = rnd(8) == 0 ? int32_t(g_rng()) : range(-50, 800);
            ev.motion.xrel = range(-40, 40);
            ev.motion.yrel = range(-40, 40);
            ev.motion.state = uint32_t(rnd(4));
            break;
        case 4:
            ev.type = rnd(2) ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
            ev.button.button = uint8_t(rnd(6));
            ev.button.x = range(-50, 1000);
            ev.button.y = range(-50, 800);
            break;
        case 5: {
            ev.type = SDL_WINDOWEVENT;
            ev.window.event = uint8_t(rnd(16));
            break;
        }
        case 6: {
            static const uint32_t types[] = {SDL_CONTROLLERAXISMOTION, SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLERBUTTONUP,
                                             SDL_JOYAXISMOTION,        SDL_JOYHATMOTION,         SDL_JOYBUTTONDOWN,
                                             SDL_JOYBUTTONUP,          SDL_JOYDEVICEREMOVED,     SDL_CONTROLLERDEVICEADDED};
            ev.type = types[rnd(sizeof types / sizeof types[0])];
            ev.caxis.which = SDL_JoystickID(rnd(3) - 1);
            ev.caxis.axis = uint8_t(rnd(8));
            ev.caxis.value = int16_t(g_rng());
            if (ev.type == SDL_JOYHATMOTION) ev.jhat.value = uint8_t(g_rng());
            if (ev.type == SDL_CONTROLLERBUTTONDOWN || ev.type == SDL_CONTROLLERBUTTONUP) ev.cbutton.button = uint8_t(rnd(24));
            break;
        }
        default:
            ev.type = SDL_KEYDOWN;  // the on-screen keyboard's own keys
            ev.key.keysym.sym = random_key();
            break;
    }
    return ev;
}

void random_geometry() {
    const int w = range(1, 1500), h = range(1, 1000), ulx = range(0, 200), uly = range(0, 100);
    Picture_Width = w;
    Picture_Height = h;
    Picture_Position_UL_X = ulx;
    Picture_Position_UL_Y = uly;
    Picture_Position_BR_X = ulx + w - 1;
    Picture_Position_BR_Y = uly + h - 1;
    Display_Width = w + 2 * ulx;
    Display_Height = h + 2 * uly;
    Display_Fullscreen = int(rnd(2));
    Game_VideoAspectX = w > 1 ? uint32_t(359u * 65536u) / uint32_t(w - 1) : 0;
    Game_VideoAspectY = h > 1 ? uint32_t(239u * 65536u) / uint32_t(h - 1) : 0;
    Game_VideoAspectXR = (uint32_t(w) * 65536u - 65536u) / 359u;
    Game_VideoAspectYR = (uint32_t(h) * 65536u - 65536u) / 239u;
    Game_SwitchWSAD = int(rnd(2));
    Game_SwitchArrowKeys = int(rnd(2));
    Input_ControllerDeadzone = int(rnd(40000));
}

void check() {
    if (Game_KQueueWrite > 255 || Game_KQueueRead > 255 || Game_MQueueWrite > 255 || Game_MQueueRead > 255 ||
        Game_KBufferWrite > 255 || Game_KBufferRead > 255)
        fail("ring index outside its ring");
    if (Input_AltCodeState < -1 || Input_AltCodeState > 3) fail("Alt-code state out of range");
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = argc > 1 ? std::atof(argv[1]) : 10;
    g_seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10)
                      : uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
    fuzz_report_crashes("input", &g_seed, &g_round);
    g_rng.seed(g_seed);
    setenv("SDL_VIDEODRIVER", "dummy", 0);  // headless unless told otherwise
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "input fuzz: SDL: %s\n", SDL_GetError());
        return 2;
    }
    Game_Window = SDL_CreateWindow("fuzz", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
    if (!Game_Window) return 2;
    SDL_Surface* bits = SDL_CreateRGBSurfaceWithFormat(0, VK_WIDTH, VK_HEIGHT, 1, SDL_PIXELFORMAT_INDEX1MSB);
    for (int bit = 0; bit < 8; bit++) Game_MouseTable[bit] = Game_RoutineId(&mouse_routine);
    Game_InterruptTable[9] = 1;
    Input_MouseRoutineBusy = &routine_busy;
    mouse_pos = {0, 0, 0, 0, 0, 239, 0, 359};

    Input_WindowState st;
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < seconds) {
        g_round++;
        random_geometry();
        const int n = range(1, 400);
        for (int i = 0; i < n; i++) {
            SDL_Event ev = random_event();
            switch (ev.type) {
                case SDL_KEYDOWN:
                case SDL_KEYUP: Input_QueueKeyEvent(st, ev); break;
                case SDL_MOUSEMOTION: Input_QueueMouseEvent(st, ev); break;
                case SDL_MOUSEBUTTONDOWN:
                case SDL_MOUSEBUTTONUP: queue_button(st, ev); break;
                case SDL_WINDOWEVENT: Input_WindowEvent(st, ev.window); break;
                default: Handle_Input_Event2(&ev); break;
            }
            if (rnd(16) == 0) {
                Input_StickX = int16_t(g_rng());
                Input_StickY = int16_t(g_rng());
                Game_TimerTick.fetch_add(rnd(3));
                Handle_Timer_Input_Event();
            }
            if (rnd(64) == 0) {
                g_busy = rnd(3) == 0;
                const uint32_t read = Game_MQueueRead.load(), write = Game_MQueueWrite.load();
                const uint32_t key_read = Game_KQueueRead.load();
                if (Game_ProcessMEvents() == 0) Game_ProcessKEvents();
                if (g_busy && Game_MQueueRead.load() != read) fail("a busy routine's event left the mouse ring");
                if (g_busy && read != write && Game_KQueueRead.load() != key_read)
                    fail("keys went ahead of the mouse events a busy routine left queued");
                g_busy = 0;
            }
        }
        if (Game_ProcessMEvents() == 0) Game_ProcessKEvents();
        // What the input code pushed comes back through the queueing, as in
        // the event loop.
        SDL_Event ev;
        while (SDL_PeepEvents(&ev, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
            g_pushed++;
            if (ev.type == SDL_KEYDOWN || ev.type == SDL_KEYUP) Input_QueueKeyEvent(st, ev);
            else if (ev.type == SDL_MOUSEBUTTONDOWN || ev.type == SDL_MOUSEBUTTONUP) Input_QueueMouseEvent(st, ev);
        }
        Input_QueueOwedMotion(st);
        if (Game_ProcessMEvents() == 0) Game_ProcessKEvents();
        // Everything queued is delivered: the game holds what the window
        // gave it, and nothing once the window takes no mouse events.
        if (st.releases_owed != 0) fail("a release still owed with the mouse ring empty");
        if (g_held != st.buttons_held) fail("the game's held buttons differ from those the window gave it");
        if ((!st.active || !st.focused || !st.mouse_in_window) && g_held != 0)
            fail("a button held after the window stopped taking mouse events");
        if (VK_Visible && bits) VirtualKeyboard_Paint(bits);
        while (Game_KBufferRead != Game_KBufferWrite) {
            g_words++;
            Game_KBufferRead = (Game_KBufferRead + 1) & 255;
        }
        check();
    }
    std::printf("input fuzz: seed %llu, %llu rounds in %.0f s, %llu mouse routine calls, %llu key words, "
                "%llu pushed events, no findings\n",
                (unsigned long long)g_seed, (unsigned long long)g_round, seconds, (unsigned long long)g_routine_calls,
                (unsigned long long)g_words, (unsigned long long)g_pushed);
    SDL_FreeSurface(bits);
    SDL_DestroyWindow(Game_Window);
    Game_Window = nullptr;
    SDL_Quit();
    return 0;
}
