// The event queue: the ring, key numbers through the BIOS keyboard service,
// and the click machine driven by the platform's mouse delivery and ticks,
// down from SDL's own events.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "error_capture.h"
#include "platform/display.h"
#include "system_fixture.h"

namespace {

using namespace system_fixture;

class Blev : public ::testing::Test {
protected:
    void SetUp() override {
        reset();
        error_capture::install();
        ASSERT_TRUE(start_libraries());
    }
    void TearDown() override {
        SYSTEM_Exit();
        reset();
        error_capture::take();
    }
};

InputEvent event_with(uint32_t code, uint32_t key) { return {code, 0, 0, key, 0, 0}; }

// Every event waiting, as "code" or "code@x,y" words, read the way the input
// reader reads them.
std::string drain(bool with_position = false) {
    std::string out;
    InputEvent e;
    while (BLEV_GetEvent(Game_ToGame(&e))) {
        if (!out.empty()) out += ' ';
        out += std::to_string(e.code);
        if (with_position) out += "@" + std::to_string(e.x) + "," + std::to_string(e.y);
    }
    return out;
}

TEST_F(Blev, RingHoldsThirtyTwoInOrderAndDropsTheRest) {
    for (uint32_t i = 0; i < 32; i++) {
        InputEvent e = event_with(BLEV_KEY, 1000 + i);
        ASSERT_EQ(BLEV_PutEvent(Game_ToGame(&e)), 1);
    }
    InputEvent extra = event_with(BLEV_KEY, 9999);
    EXPECT_EQ(BLEV_PutEvent(Game_ToGame(&extra)), 0);
    EXPECT_EQ(BLEV_RingState, 2);

    InputEvent e;
    ASSERT_EQ(BLEV_GetEvent(Game_ToGame(&e)), 1);
    EXPECT_EQ(e.key, 1000u);
    EXPECT_EQ(BLEV_PutEvent(Game_ToGame(&extra)), 1);  // reading made room for one
    EXPECT_EQ(BLEV_PutEvent(Game_ToGame(&extra)), 0);
    for (uint32_t i = 1; i < 32; i++) {
        ASSERT_EQ(BLEV_GetEvent(Game_ToGame(&e)), 1);
        EXPECT_EQ(e.key, 1000 + i);
    }
    ASSERT_EQ(BLEV_GetEvent(Game_ToGame(&e)), 1);
    EXPECT_EQ(e.key, 9999u);
    EXPECT_EQ(BLEV_RingState, 0);
}

TEST_F(Blev, EmptyRingGivesNoEventWithScreenStateAndPosition) {
    ASSERT_TRUE(open_screen(2));
    keyboard_keys[0x36] = 1;  // right Shift
    keyboard_keys[0x38] = 1;  // Alt
    BLEV_LeftHeld = BLEV_RightHeld = 1;
    mouse_pos.x = 12;
    mouse_pos.y = 34;
    InputEvent e;
    std::memset(&e, 0xCC, sizeof e);
    EXPECT_EQ(BLEV_GetEvent(Game_ToGame(&e)), 0);
    EXPECT_EQ(e.code, BLEV_NONE);
    EXPECT_EQ(e.screen, Game_ToGame(&DSA_Screen));
    EXPECT_EQ(e.state, BLEV_LEFT_HELD | BLEV_RIGHT_HELD | BLEV_SHIFT | BLEV_ALT);
    EXPECT_EQ(e.key, 0u);
    EXPECT_EQ(e.x, 12);
    EXPECT_EQ(e.y, 34);
    // A record outside the game memory is neither read nor written.
    EXPECT_EQ(BLEV_GetEvent(0), 0);
    EXPECT_EQ(BLEV_PutEvent(0), 0);
    close_screen();
}

// Key words as the platform's keyboard delivery stores them (character, BIOS
// key code), read through interrupt 16h.
TEST_F(Blev, KeysThroughTheBiosServiceBecomeKeyNumbers) {
    struct Case {
        const char* name;
        uint8_t ascii, code;
        uint32_t number;
    } cases[] = {
        {"a", 'a', 0x1E, 'a'},          {"Enter", 13, 0x1C, 281},        {"Backspace", 8, 0x0E, 272},
        {"Tab", 9, 0x0F, 269},          {"Esc", 27, 0x01, 256},          {"F1", 0, 0x3B, 257},
        {"F10", 0, 0x44, 266},          {"Shift+F1", 0, 0x54, 257},      {"Ctrl+F5", 0, 0x62, 261},
        {"Alt+F10", 0, 0x71, 266},      {"F11", 0, 0x85, 267},           {"F12", 0, 0x86, 268},
        {"Alt+F12", 0, 0x8C, 268},      {"Ctrl+Left", 0, 0x73, 277},     {"Ctrl+Up", 0, 0x8D, 278},
        {"Ctrl+Tab", 0, 0x94, 269},     {"Alt+Home", 0, 0x97, 273},      {"Alt+Delete", 0, 0xA3, 271},
        {"Home", 0, 0x47, 273},         {"grey Home", 0xE0, 0x47, 273},  {"grey Down", 0xE0, 0x50, 280},
        {"Page Down", 0, 0x51, 276},    {"Insert", 0, 0x52, 270},        {"Alt+W", 0, 0x11, 280},
        {"Alt+Q", 0, 0x10, 0},          {"E0 alone", 0xE0, 0x10, 224},   {"Alt code 200", 200, 0, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Game_KBuffer[Game_KBufferWrite] = c.ascii | uint32_t(c.code) << 8 | 0x2Au << 24;
        Game_KBufferWrite = (Game_KBufferWrite + 1) & 255;
        // The service spaces keys 30 ms apart; these are typed slowly.
        Game_LastKeyStroke = Game_TimerClock.ticks() - 1000;
        InputEvent e;
        ASSERT_EQ(BLEV_GetEvent(Game_ToGame(&e)), 1);
        EXPECT_EQ(e.code, BLEV_KEY);
        EXPECT_EQ(e.key, c.number);
        EXPECT_EQ(Game_KBufferRead.load(), Game_KBufferWrite.load());  // taken out of the buffer
    }
}

// A word of 0 that reaches the buffer (nothing the delivery stores now) is
// taken out without an event, so the keys behind it still arrive.
TEST_F(Blev, ZeroKeyWordIsTakenOutAndKeysBehindItArrive) {
    for (uint32_t word : {0u, 0x2A001E61u}) {
        Game_KBuffer[Game_KBufferWrite] = word;
        Game_KBufferWrite = (Game_KBufferWrite + 1) & 255;
    }
    Game_LastKeyStroke = Game_TimerClock.ticks() - 1000;
    EXPECT_EQ(drain(), "");
    // The service spaced the next key after the one it took out.
    Game_LastKeyStroke = Game_TimerClock.ticks() - 1000;
    InputEvent e;
    ASSERT_EQ(BLEV_GetEvent(Game_ToGame(&e)), 1);
    EXPECT_EQ(e.key, uint32_t('a'));
    EXPECT_EQ(Game_KBufferRead.load(), Game_KBufferWrite.load());
}

// The whole path: SDL key events through the platform's delivery on a tick
// into the keyboard buffer, then into the ring with the modifier state.
TEST_F(Blev, SdlKeysReachTheRingWithTheirModifiers) {
    struct Case {
        SDL_Keycode sym;
        uint32_t number;
    } cases[] = {{SDLK_RETURN, 281}, {SDLK_LEFT, 277}, {SDLK_F1, 257}, {SDLK_ESCAPE, 256}, {SDLK_x, 'x'}};
    auto queue = [](uint32_t type, SDL_Keycode sym) {
        SDL_Event ev{};
        ev.type = type;
        ev.key.keysym.sym = sym;
        Game_EventKQueue[Game_KQueueWrite] = ev;
        Game_KQueueWrite = (Game_KQueueWrite + 1) & 255;
    };
    queue(SDL_KEYDOWN, SDLK_LCTRL);
    Game_ProcessKEvents();
    Game_LastKeyStroke = Game_TimerClock.ticks() - 1000;
    drain();  // Ctrl's own key word
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        queue(SDL_KEYDOWN, c.sym);
        queue(SDL_KEYUP, c.sym);
        Game_ProcessKEvents();
        Game_LastKeyStroke = Game_TimerClock.ticks() - 1000;
        InputEvent e;
        ASSERT_EQ(BLEV_GetEvent(Game_ToGame(&e)), 1);
        EXPECT_EQ(e.key, c.number);
        EXPECT_EQ(e.state, BLEV_CTRL);  // the platform kept keyboard_keys since vector 9 is set
    }
}

// A script of mouse actions; after each step the events that arrived, with
// the tick count: "P"/"R" left press/release, "p"/"r" right, "B" left press
// and release in one routine call, "T<n>" n ticks, "M<dx>,<dy>" a move.
std::string run_script(const std::string& script) {
    std::string log;
    size_t i = 0;
    auto note = [&] {
        const std::string got = drain();
        if (!got.empty()) log += (log.empty() ? "" : " | ") + std::string("t") + std::to_string(timer_value) + ": " + got;
    };
    while (i < script.size()) {
        const char op = script[i++];
        if (op == ' ') continue;
        size_t used = 0;
        switch (op) {
        case 'P': button(1); break;
        case 'R': button(2); break;
        case 'p': button(3); break;
        case 'r': button(4); break;
        case 'B': SYSTEM_MouseHandler(SYSTEM_MOUSE_LEFT_PRESSED | SYSTEM_MOUSE_LEFT_RELEASED, 0, mouse_pos.x, mouse_pos.y); break;
        case 'T': {
            const int n = std::stoi(script.substr(i), &used);
            i += used;
            for (int k = 0; k < n; k++) {
                update_timer();
                note();
            }
            continue;
        }
        case 'M': {
            const int dx = std::stoi(script.substr(i), &used);
            i += used + 1;
            const int dy = std::stoi(script.substr(i), &used);
            i += used;
            move_to(mouse_pos.x + dx, mouse_pos.y + dy);
            break;
        }
        }
        note();
    }
    return log;
}

TEST_F(Blev, ClickSequencesGiveTheirEvents) {
    struct Case {
        const char* name;
        const char* script;
        const char* events;
    } cases[] = {
        {"single click waits 21 ticks", "P R T21",
         "t0: 256 | t0: 512 | t21: 4 8"},
        {"presses 19 ticks apart: double click", "P R T19 P R T30",
         "t0: 256 | t0: 512 | t19: 256 16 | t19: 512 8"},
        {"presses 20 ticks apart: the first click only, at tick 21", "P R T20 P R T30",
         "t0: 256 | t0: 512 | t20: 256 | t20: 512 | t21: 4 8"},
        {"held past the wait: click while down, releases together", "P T25 R",
         "t0: 256 | t21: 4 | t25: 512 8"},
        {"1 pixel left still waits", "P M-1,0 R T21", "t0: 256 | t0: 512 | t21: 4 8"},
        {"50 pixels right still waits", "P M50,0 R T21", "t0: 256 | t0: 512 | t21: 4 8"},
        {"50 pixels down still waits", "P M0,50 R T21", "t0: 256 | t0: 512 | t21: 4 8"},
        {"2 pixels left: next tick", "P M-2,0 R T21", "t0: 256 | t0: 512 | t1: 4 8"},
        {"2 pixels up: next tick", "P R M0,-2 T21", "t0: 256 | t0: 512 | t1: 4 8"},
        {"right single click", "p r T21", "t0: 1024 | t0: 2048 | t21: 32 64"},
        {"right double click", "p r T5 p r", "t0: 1024 | t0: 2048 | t5: 1024 128 | t5: 2048 64"},
        {"buttons keep their own machines", "P p R r T21",
         "t0: 256 | t0: 1024 | t0: 512 | t0: 2048 | t21: 4 8 32 64"},
        {"press and release in one call: the press only", "B T21", "t0: 256 | t21: 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        ASSERT_TRUE(start_libraries());
        mouse_pos.x = 100;
        mouse_pos.y = 100;
        EXPECT_EQ(run_script(c.script), c.events);
    }
}

TEST_F(Blev, ClickEventsCarryTheirPositionAndHeldState) {
    mouse_pos.x = 40;
    mouse_pos.y = 50;
    button(1);
    InputEvent down, up, click, click_up;
    ASSERT_EQ(BLEV_GetEvent(Game_ToGame(&down)), 1);
    move_to(90, 95);
    button(2);
    ASSERT_EQ(BLEV_GetEvent(Game_ToGame(&up)), 1);
    for (int i = 0; i < 21; i++) update_timer();
    ASSERT_EQ(BLEV_GetEvent(Game_ToGame(&click)), 1);
    ASSERT_EQ(BLEV_GetEvent(Game_ToGame(&click_up)), 1);
    // The press event is built before the held flag is set, the release before it is cleared.
    EXPECT_EQ(down.state, 0u);
    EXPECT_EQ(up.state, BLEV_LEFT_HELD);
    EXPECT_EQ(click.code, BLEV_LEFT_CLICK);
    EXPECT_EQ(click.state, BLEV_LEFT_HELD);
    EXPECT_EQ(click.x, 40);
    EXPECT_EQ(click.y, 50);
    EXPECT_EQ(click_up.code, BLEV_LEFT_CLICK_UP);
    EXPECT_EQ(click_up.state, 0u);
    EXPECT_EQ(click_up.x, 90);
    EXPECT_EQ(click_up.y, 95);
}

TEST_F(Blev, AClickDroppedByAFullRingStillEndsItsWait) {
    button(1);
    button(2);
    drain();
    InputEvent filler = event_with(BLEV_KEY, 1);
    while (BLEV_PutEvent(Game_ToGame(&filler))) {
    }
    for (int i = 0; i < 21; i++) update_timer();
    EXPECT_EQ(BLEV_LeftClick.press_time, -1);
    EXPECT_EQ(BLEV_LeftClick.deferred_release, 0);
    drain();
    for (int i = 0; i < 30; i++) update_timer();
    EXPECT_EQ(drain(), "");
}

TEST_F(Blev, InitFillsTheKeyTableOnceAndExitKeepsTheRing) {
    EXPECT_EQ(std::count_if(std::begin(BlevKeyTable), std::end(BlevKeyTable), [](uint16_t v) { return v != 0; }),
              79);
    InputEvent e = event_with(BLEV_KEY, 5);
    BLEV_PutEvent(Game_ToGame(&e));
    EXPECT_EQ(BLEV_Init(), 1);  // a second start leaves the ring alone
    BLEV_Exit();
    EXPECT_EQ(BLEV_Initialised, 0);
    EXPECT_EQ(drain(), "1");
}

// Clicks from the window system: SDL events pushed into SDL's queue, taken out
// and queued for the game as the process's event loop does, delivered on the
// game's ticks through the mouse routine into the click machine.
class BlevSdlClicks : public Blev {
protected:
    void SetUp() override {
        Blev::SetUp();
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window_ = SDL_CreateWindow("clicks", 0, 0, 720, 480, SDL_WINDOW_HIDDEN);
        ASSERT_NE(window_, nullptr) << SDL_GetError();
        Game_Window = window_;
        // A 720 by 480 picture in a window: two host pixels a game unit.
        Picture_Position_UL_X = Picture_Position_UL_Y = 0;
        Picture_Position_BR_X = 719;
        Picture_Position_BR_Y = 479;
        Display_Fullscreen = 0;
        Game_VideoAspectX = 359u * 65536u / 719u;
        Game_VideoAspectY = 239u * 65536u / 479u;
        Game_VideoAspectXR = (720u * 65536u - 65536u) / 359u;
        Game_VideoAspectYR = (480u * 65536u - 65536u) / 239u;
        Game_InterruptTable[8] = Game_InterruptTable[9] = 1;
        Game_MQueueRead = Game_MQueueWrite = 0;
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    void TearDown() override {
        Game_InterruptTable[8] = Game_InterruptTable[9] = 0;
        Game_Window = nullptr;
        SDL_DestroyWindow(window_);
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        // All of SDL: quitting the video alone leaves the events' blocks behind.
        SDL_Quit();
        Blev::TearDown();
    }

    static void push_motion(int x, int y) {
        SDL_Event ev{};
        ev.type = SDL_MOUSEMOTION;
        ev.motion.x = x;
        ev.motion.y = y;
        ev.motion.xrel = 1;
        ASSERT_EQ(SDL_PushEvent(&ev), 1);
    }
    static void push_button(bool down, uint8_t which, int x, int y) {
        SDL_Event ev{};
        ev.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        ev.button.button = which;
        ev.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        ev.button.clicks = 1;
        ev.button.x = x;
        ev.button.y = y;
        ASSERT_EQ(SDL_PushEvent(&ev), 1);
    }
    // The main thread's part: every waiting mouse event into the game's ring.
    void pump() {
        SDL_Event ev;
        while (SDL_PeepEvents(&ev, 1, SDL_GETEVENT, SDL_MOUSEMOTION, SDL_MOUSEWHEEL) == 1)
            Input_QueueMouseEvent(window_state_, ev);
    }
    // n ticks of the timer thread, then the game thread catches up with them.
    static void ticks(int n) {
        Game_TimerTick.fetch_add(uint32_t(n));
        Game_VSyncTick.fetch_add(uint32_t(n));
        Game_RunTimer();
    }

    SDL_Window* window_ = nullptr;
    Input_WindowState window_state_;
};

TEST_F(BlevSdlClicks, PressAndReleaseWithinOneTickBothArrive) {
    push_motion(200, 100);
    push_button(true, SDL_BUTTON_LEFT, 200, 100);
    push_button(false, SDL_BUTTON_LEFT, 200, 100);
    push_button(true, SDL_BUTTON_RIGHT, 200, 100);
    push_button(false, SDL_BUTTON_RIGHT, 200, 100);
    pump();
    ticks(1);
    EXPECT_EQ(drain(true), "256@100,50 512@100,50 1024@100,50 2048@100,50");
    ticks(21);
    EXPECT_EQ(drain(true), "4@100,50 8@100,50 32@100,50 64@100,50");
}

// The game busy for a few ticks while the pointer moves on: more motion than
// the platform's ring holds, then a click. The click arrives, where it was made.
TEST_F(BlevSdlClicks, AClickBehindMoreMotionThanTheRingHoldsArrives) {
    for (int i = 0; i < 400; i++) push_motion(100 + i % 300, 100);
    push_motion(300, 200);
    push_button(true, SDL_BUTTON_LEFT, 300, 200);
    push_button(false, SDL_BUTTON_LEFT, 300, 200);
    pump();
    ticks(5);
    EXPECT_EQ(drain(true), "256@150,100 512@150,100");
    ticks(21);
    EXPECT_EQ(drain(true), "4@150,100 8@150,100");

    // Motion alone: once the game has made room, the event loop's idle pass
    // brings the pointer to where the host pointer stopped.
    for (int i = 0; i < 400; i++) push_motion(100 + i % 300, 100);
    push_motion(40, 60);
    pump();
    ticks(5);
    EXPECT_NE(mouse_pos.x, 20);
    Input_QueueOwedMotion(window_state_);
    ticks(1);
    EXPECT_EQ(mouse_pos.x, 20);
    EXPECT_EQ(mouse_pos.y, 30);
}

// The held state the game's input reader keeps from these events: "L" and
// "R" for the buttons it takes as held at the end.
std::string held_after(const std::string& codes) {
    bool left = false, right = false;
    size_t i = 0;
    while (i < codes.size()) {
        size_t used = 0;
        const uint32_t code = uint32_t(std::stoul(codes.substr(i), &used));
        i += used;
        while (i < codes.size() && codes[i] == ' ') i++;
        if (code == BLEV_LEFT_CLICK || code == BLEV_LEFT_DOWN) left = true;
        if (code == BLEV_LEFT_CLICK_UP || code == BLEV_LEFT_UP) left = false;
        if (code == BLEV_RIGHT_CLICK || code == BLEV_RIGHT_DOWN) right = true;
        if (code == BLEV_RIGHT_CLICK_UP || code == BLEV_RIGHT_UP) right = false;
    }
    return std::string(left ? "L" : "") + (right ? "R" : "");
}

size_t count_of(const std::string& codes, uint32_t code) {
    size_t n = 0, i = 0;
    while (i < codes.size()) {
        size_t used = 0;
        n += std::stoul(codes.substr(i), &used) == code;
        i += used;
        while (i < codes.size() && codes[i] == ' ') i++;
    }
    return n;
}

// Once the player has let go and the game reads again, the game takes no
// button as held: neither a full ring nor a window that stopped taking mouse
// events while a button was down loses the release.
TEST_F(BlevSdlClicks, ALetGoButtonIsReleasedOnceTheGameReadsAgain) {
    const auto window = [this](Uint8 what) {
        SDL_WindowEvent w{};
        w.type = SDL_WINDOWEVENT;
        w.event = what;
        Input_WindowEvent(window_state_, w);
    };
    const auto click = [this](uint8_t which) {
        push_button(true, which, 200, 100);
        push_button(false, which, 200, 100);
        pump();
    };
    // n clicks 20 ticks apart, each held for a tick.
    const auto clicks = [this](uint8_t which, int n) {
        for (int i = 0; i < n; i++) {
            push_button(true, which, 200, 100);
            pump();
            ticks(1);
            push_button(false, which, 200, 100);
            pump();
            ticks(19);
        }
    };
    const auto fill_ring = [] {
        InputEvent key = event_with(BLEV_KEY, 'k');
        while (BLEV_PutEvent(Game_ToGame(&key))) {
        }
    };
    struct Case {
        const char* name;
        std::function<void()> play;
        size_t left_releases;  // BLEV_LEFT_UP events the reader gets; -1: not checked
    };
    const Case cases[] = {
        {"ten clicks 20 ticks apart while nothing reads", [&] { clicks(SDL_BUTTON_LEFT, 10); }, size_t(-1)},
        {"twelve right clicks 20 ticks apart", [&] { clicks(SDL_BUTTON_RIGHT, 12); }, size_t(-1)},
        {"held while keys fill the ring, then let go",
         [&] {
             push_button(true, SDL_BUTTON_LEFT, 200, 100);
             pump();
             ticks(1);
             fill_ring();
             push_button(false, SDL_BUTTON_LEFT, 200, 100);
             pump();
             ticks(30);
         },
         size_t(-1)},
        {"focus lost while held, let go outside",
         [&] {
             push_button(true, SDL_BUTTON_LEFT, 200, 100);
             pump();
             ticks(1);
             window(SDL_WINDOWEVENT_FOCUS_LOST);
             push_button(false, SDL_BUTTON_LEFT, 200, 100);
             pump();
             ticks(30);
         },
         1},
        {"pointer left while held",
         [&] {
             push_button(true, SDL_BUTTON_LEFT, 200, 100);
             pump();
             ticks(1);
             window(SDL_WINDOWEVENT_LEAVE);
             push_button(false, SDL_BUTTON_LEFT, 700, 100);
             pump();
             ticks(30);
         },
         1},
        {"minimized while held",
         [&] {
             push_button(true, SDL_BUTTON_LEFT, 200, 100);
             pump();
             ticks(1);
             window(SDL_WINDOWEVENT_MINIMIZED);
             ticks(30);
         },
         1},
        {"focus lost and back before the real release: one release",
         [&] {
             push_button(true, SDL_BUTTON_LEFT, 200, 100);
             pump();
             ticks(1);
             window(SDL_WINDOWEVENT_FOCUS_LOST);
             window(SDL_WINDOWEVENT_FOCUS_GAINED);
             push_button(false, SDL_BUTTON_LEFT, 200, 100);
             pump();
             ticks(30);
         },
         1},
        {"pressed in another window, let go in this one: nothing",
         [&] {
             window(SDL_WINDOWEVENT_FOCUS_LOST);
             push_button(true, SDL_BUTTON_LEFT, 200, 100);
             pump();
             window(SDL_WINDOWEVENT_FOCUS_GAINED);
             push_button(false, SDL_BUTTON_LEFT, 200, 100);
             pump();
             ticks(30);
         },
         0},
        {"a video starts while held",
         [&] {
             push_button(true, SDL_BUTTON_LEFT, 200, 100);
             pump();
             ticks(1);
             SMK_Playing = 1;
             push_button(false, SDL_BUTTON_LEFT, 200, 100);
             pump();
             SMK_Playing = 0;
             ticks(30);
         },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        window_state_ = {};
        c.play();
        const std::string got = drain();
        EXPECT_EQ(held_after(got), "") << got;
        EXPECT_EQ(BLEV_LeftHeld, 0);
        EXPECT_EQ(BLEV_RightHeld, 0);
        if (c.left_releases != size_t(-1)) {
            EXPECT_EQ(count_of(got, BLEV_LEFT_UP), c.left_releases) << got;
        }
        // And, the window back, the next click is an ordinary one.
        window(SDL_WINDOWEVENT_RESTORED);
        window(SDL_WINDOWEVENT_ENTER);
        click(SDL_BUTTON_LEFT);
        ticks(1);
        ticks(21);
        EXPECT_EQ(drain(), "256 512 4 8");
    }
}

}  // namespace
