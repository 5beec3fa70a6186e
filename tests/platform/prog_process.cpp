// The whole KX-Main process with a game main program chosen by the test
// (KX_PROG_MODE) and, optionally, one start-up step made to fail
// (KX_PROG_FAULT). Used by test_process.cpp, which runs it as a child.
//
// Modes of the game main program:
//   return7   checks its arguments ("argv ok" on stderr), reports the audio
//             state and SOURCE_PATH, and returns 7
//   exit5     leaves through Game_ExitMain_Asm(5) from 20 calls deep
//   stop      stops itself with Game_StopMain
//   wait      "ready" on stdout, then waits for ticks until stopped
//   windows   "ready", then asks for window creation and destruction in a
//             loop while ticks ask for flips, until stopped
//   quitwin   closes the window itself (SDL_QUIT) and asks for a window right
//             after, so the request reaches the main thread after the quit
//   flip      makes the window, lets 20 ticks flip and present, returns 3
//   events    feeds SDL events to the main thread and checks which reach the
//             key and mouse rings ("FAIL <check>" lines on stderr); returns 0
//             when all checks hold, else 9
//   stuck     "ready", then never polls (a quit can only end it by force)
//   quitflip  a quit and a window destruction arrive while a conversion runs
//             that lasts until the quit came ("FAIL ..." on stderr when the
//             window went during it)
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <SDL.h>

#include "platform/audio.h"
#include "platform/display.h"
#include "platform/gamemem.h"
#include "platform/input.h"
#include "platform/main.h"
#include "platform/ports.h"
#include "platform/timer.h"

namespace {
const char* mode() {
    const char* m = std::getenv("KX_PROG_MODE");
    return m ? m : "";
}

int destroyed = 0;

struct Frame {
    ~Frame() { destroyed++; }
};

void deep(int n) {
    Frame f;
    if (n > 0) deep(n - 1);
    else if (destroyed >= 0) Game_ExitMain_Asm(5);
    std::fputs("after exit\n", stderr);
}

void ready() {
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
}

// ---- Event-loop checks ---------------------------------------------------------

std::atomic<int> served{0};
void mark_served() { served.fetch_add(1); }

// Waits until the main thread has taken every event pushed so far.
void sync_main() {
    const int before = served.load();
    Game_PushUserEvent(GAME_EVENT_CALL, reinterpret_cast<void*>(&mark_served));
    while (served.load() == before) SDL_Delay(1);
}

// How long a wait for another thread may last before it counts as a hang:
// far beyond what any loaded machine takes, and below the test's own limit
// on the whole process, so a hang is reported by name.
constexpr Uint32 kHangMs = 30000;

// Waits until `done()` holds, asked after each pass of the main thread over
// its queue (what the main thread wrote before a pass is seen after it);
// false after kHangMs.
template <class Done>
bool main_thread_until(Done done) {
    const Uint32 start = SDL_GetTicks();
    for (;;) {
        sync_main();
        if (done()) return true;
        if (SDL_GetTicks() - start > kHangMs) return false;
        SDL_Delay(1);
    }
}

void push(const SDL_Event& ev) {
    SDL_Event copy = ev;
    SDL_PushEvent(&copy);
}

void push_key(Uint32 type, SDL_Keycode sym, int repeat = 0) {
    SDL_Event ev{};
    ev.type = type;
    ev.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    ev.key.repeat = Uint8(repeat);
    ev.key.keysym.sym = sym;
    push(ev);
}

// A left click: press and release (the game is given a button's press and
// release by turns).
void push_button() {
    SDL_Event ev{};
    ev.type = SDL_MOUSEBUTTONDOWN;
    ev.button.button = SDL_BUTTON_LEFT;
    push(ev);
    ev.type = SDL_MOUSEBUTTONUP;
    push(ev);
}

void push_motion(int x, int y) {
    SDL_Event ev{};
    ev.type = SDL_MOUSEMOTION;
    ev.motion.x = x;
    ev.motion.y = y;
    push(ev);
}

void push_window(Uint8 what) {
    SDL_Event ev{};
    ev.type = SDL_WINDOWEVENT;
    ev.window.event = what;
    push(ev);
}

int failures = 0;
void check(const char* name, bool ok) {
    if (!ok) {
        std::fprintf(stderr, "FAIL %s\n", name);
        failures++;
    }
}

std::atomic<int> conversions{0};
void counting_flip(const uint8_t* page, void* out) {
    conversions.fetch_add(1);
    Display_BasicFlip(page, out);
}

uint32_t keys() { return Game_KQueueWrite.load(); }
uint32_t mice() { return Game_MQueueWrite.load(); }

int event_checks() {
    push_key(SDL_KEYDOWN, SDLK_a);
    push_button();
    sync_main();
    check("nothing queued without a window", keys() == 0 && mice() == 0);

    if (!Game_RequestWindow(GAME_EVENT_CREATE_WINDOW)) return 2;
    // Making the window may move SDL's mouse focus (a leave event on the
    // headless driver); the pointer is over the window from here on.
    push_window(SDL_WINDOWEVENT_ENTER);
    push_key(SDL_KEYDOWN, SDLK_a);
    push_key(SDL_KEYDOWN, SDLK_a, 1);
    push_key(SDL_KEYUP, SDLK_a);
    push_button();
    sync_main();
    check("key repeats are dropped", keys() == 2);
    check("mouse button queued", mice() == 2);

    push_window(SDL_WINDOWEVENT_MINIMIZED);
    push_key(SDL_KEYDOWN, SDLK_b);
    push_button();
    sync_main();
    check("nothing queued while minimized", keys() == 2 && mice() == 2);
    push_window(SDL_WINDOWEVENT_RESTORED);
    push_key(SDL_KEYDOWN, SDLK_b);
    sync_main();
    check("keys queued again once restored", keys() == 3);

    push_window(SDL_WINDOWEVENT_FOCUS_LOST);
    push_key(SDL_KEYDOWN, SDLK_c);
    push_button();
    sync_main();
    check("nothing queued without focus", keys() == 3 && mice() == 2);
    push_window(SDL_WINDOWEVENT_FOCUS_GAINED);
    push_key(SDL_KEYDOWN, SDLK_c);
    sync_main();
    check("keys queued with focus", keys() == 4);

    push_window(SDL_WINDOWEVENT_LEAVE);
    push_key(SDL_KEYDOWN, SDLK_d);
    push_button();
    sync_main();
    check("mouse dropped outside the window, keys not", keys() == 5 && mice() == 2);
    push_window(SDL_WINDOWEVENT_ENTER);
    push_button();
    sync_main();
    check("mouse queued inside the window", mice() == 4);

    SMK_Playing = 1;
    push_button();
    push_key(SDL_KEYDOWN, SDLK_F15);
    sync_main();
    check("mouse dropped while a video plays", mice() == 4);
    check("F15 reaches the video", keys() == 6 && VK_Visible.load() == 0);
    SMK_Playing = 0;

    push_key(SDL_KEYDOWN, SDLK_F15);
    sync_main();
    check("F15 shows the on-screen keyboard", VK_Visible.load() == 1 && keys() == 6);
    push_key(SDL_KEYDOWN, SDLK_e);
    push_button();
    sync_main();
    check("keyboard shown: keys and mouse kept from the game", keys() == 6 && mice() == 4);
    VK_Visible = 0;

    push_motion(10, 20);
    push_motion(15, 22);
    sync_main();
    check("motion queued", mice() == 6);
    const SDL_MouseMotionEvent& m = Game_EventMQueue[5].motion;
    check("relative motion filled in from the last position", m.xrel == 5 && m.yrel == 2);

    SDL_Event odd{};
    odd.type = SDL_USEREVENT;
    odd.user.code = 7;
    push(odd);
    odd.user.code = 1234;
    push(odd);
    for (int i = 0; i < 300; i++) push_key(SDL_KEYDOWN, SDLK_f);
    sync_main();
    check("a full key ring drops events", keys() == 255);

    // Flip requests that arrive while a conversion is in flight are dropped.
    // The events are added in one step, so all of them are queued before the
    // flip thread can answer the first one.
    SDL_Event flips[5] = {};
    for (SDL_Event& f : flips) {
        f.type = SDL_USEREVENT;
        f.user.code = GAME_EVENT_FLIP;
    }
    const int t0 = Game_CurrentTexture;
    Display_Flip_Procedure = counting_flip;
    SDL_PeepEvents(flips, 5, SDL_ADDEVENT, 0, 0);
    // The requests behind the first were taken (and dropped) before its
    // conversion could end; nothing asks for another after it.
    check("the present of the flip requests came",
          main_thread_until([t0] { return Game_CurrentTexture != t0; }));
    check("one conversion for five flip requests", conversions.load() == 1);
    check("one present for five flip requests", Game_CurrentTexture == (t0 + 1) % 3);

    // A window request behind a pending flip is carried out after its present
    // (of a changed picture: an unchanged one is not presented again).
    Game_FrameBuffer[0] ^= 1;
    SDL_Event two[2] = {flips[0], flips[0]};
    two[1].user.code = GAME_EVENT_DESTROY_WINDOW;
    SDL_PeepEvents(two, 2, SDL_ADDEVENT, 0, 0);
    if (SDL_SemWaitTimeout(Game_DisplaySem, kHangMs) != 0) {
        check("the window request was answered", false);
        return 9;
    }
    check("window destroyed after the present", Game_CurrentTexture == (t0 + 2) % 3 && !Game_Window);
    return failures ? 9 : 0;
}

// ---- A quit while a conversion is in flight ---------------------------------------

std::atomic<int> hidden{0};
std::atomic<int> in_flight{0};

int count_hidden(void*, SDL_Event* ev) {
    if (ev->type == SDL_WINDOWEVENT && ev->window.event == SDL_WINDOWEVENT_HIDDEN) hidden.fetch_add(1);
    return 0;
}

// A conversion that lasts until the quit has reached the main thread (it
// asks the threads to end), however late that is; the window (and the
// buffers the conversion writes) must outlive it.
void slow_flip(const uint8_t* page, void* out) {
    const int before = hidden.load();
    in_flight = 1;
    const Uint32 start = SDL_GetTicks();
    while (!Thread_Exit.load() && SDL_GetTicks() - start <= kHangMs) SDL_Delay(1);
    if (!Thread_Exit.load()) std::fputs("FAIL the quit did not come during the conversion\n", stderr);
    if (hidden.load() != before) std::fputs("FAIL window destroyed during a conversion\n", stderr);
    Display_BasicFlip(page, out);
}

int fail_step(const char* step) {
    const char* f = std::getenv("KX_PROG_FAULT");
    return f && std::strcmp(f, step) == 0;
}
}  // namespace

int c_main_(int argc, uint32_t argv) {
    const char* m = mode();
    if (!std::strcmp(m, "return7")) {
        const auto* args = Game_ToHostAs<const uint32_t>(argv);
        if (argc == 1 && args && args[1] == 0 && std::strcmp(Game_ToHostAs<const char>(args[0]), "MAIN.EXE") == 0)
            std::fputs("argv ok\n", stderr);
        std::fprintf(stderr, "sound %d music %d volumes %d %d\n", Game_Sound, Game_Music, Game_SoundMasterVolume,
                     Game_MusicMasterVolume);
        std::fprintf(stderr, "cdpath <%s>\n", Velmor_CDPath);
        return 7;
    }
    if (!std::strcmp(m, "exit5")) {
        deep(20);
        std::fputs("after exit\n", stderr);
        return 0;
    }
    if (!std::strcmp(m, "stop")) {
        Game_StopMain();
    }
    Game_InterruptTable[9] = 1;  // ticks deliver input and ask for flips
    X86_InterruptFlag = 1;
    if (!std::strcmp(m, "wait")) {
        ready();
        for (;;) Game_WaitTimerTicks(1);
    }
    if (!std::strcmp(m, "windows")) {
        ready();
        for (;;) {
            Game_RequestWindow(GAME_EVENT_CREATE_WINDOW);
            KX_CheckTimer();
            Game_WaitTimerTicks(0);
            Game_RequestWindow(GAME_EVENT_DESTROY_WINDOW);
            KX_CheckTimer();
            Game_WaitTimerTicks(0);
        }
    }
    if (!std::strcmp(m, "quitwin")) {
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
        for (;;) {
            Game_RequestWindow(GAME_EVENT_CREATE_WINDOW);
            Game_WaitTimerTicks(0);
        }
    }
    if (!std::strcmp(m, "events")) return event_checks();
    if (!std::strcmp(m, "quitflip")) {
        if (!Game_RequestWindow(GAME_EVENT_CREATE_WINDOW)) return 2;
        SDL_AddEventWatch(count_hidden, nullptr);
        Display_Flip_Procedure = slow_flip;
        Game_PushUserEvent(GAME_EVENT_FLIP);
        while (!in_flight.load()) SDL_Delay(1);
        // Held back behind the flip, then overtaken by the quit.
        Game_PushUserEvent(GAME_EVENT_DESTROY_WINDOW);
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
        for (;;) Game_WaitTimerTicks(1);
    }
    if (!std::strcmp(m, "flip")) {
        if (!Game_RequestWindow(GAME_EVENT_CREATE_WINDOW)) return 2;
        Game_WaitTimerTicks(20);
        Game_RequestWindow(GAME_EVENT_DESTROY_WINDOW);
        return 3;
    }
    if (!std::strcmp(m, "stuck")) {
        ready();
        std::atomic<int> spin{0};
        for (;;) spin.fetch_add(1, std::memory_order_relaxed);
    }
    return 0;
}

int main(int argc, char** argv) {
    Game_StartupFault = fail_step;
    const int code = Game_ProcessMain(argc, argv);
    if (!std::strcmp(mode(), "exit5")) std::fprintf(stderr, "unwound %d\n", destroyed);
    return code;
}
