// Keyboard, mouse and controller input: key words, Alt codes, the rings and
// what keeps events out of them, mouse delivery, delivery at ticks, the int
// 16h key wait, and controllers through SDL's virtual joysticks.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "platform/display.h"
#include "platform/gamemem.h"
#include "platform/input.h"
#include "platform/main.h"
#include "platform/ports.h"
#include "platform/routines.h"
#include "platform/timer.h"
#include "platform/vkeyboard.h"
#include "support/build_paths.h"

namespace {

// Feeds hand-made SDL events to the input layer and checks what reaches the game. Events enter
// rings through Input_QueueKeyEvent and Input_QueueMouseEvent; Game_ProcessKEvents,
// Game_ProcessMEvents or Game_RunTimer then turn them into key words, key states and calls of the
// installed mouse routine. These globals outlive a test, so the Input fixture resets them before
// each one. Controller extends that fixture with a virtual SDL device, whose events the handler
// converts into pushed key, mouse and user events.
struct Key {
    SDL_Keycode sym;
    // Modifier bits carried by the event itself, as opposed to a Shift key sent as an event of its
    // own.
    uint16_t mod = 0;
    bool press = true;
};
Key up(SDL_Keycode sym, uint16_t mod = 0) { return {sym, mod, false}; }

// The zeroed event leaves key.repeat at 0, so it counts as a first press unless a test sets the
// field.
SDL_Event key_event(const Key& k) {
    SDL_Event ev{};
    ev.type = k.press ? SDL_KEYDOWN : SDL_KEYUP;
    ev.key.state = k.press ? SDL_PRESSED : SDL_RELEASED;
    ev.key.keysym.sym = k.sym;
    ev.key.keysym.mod = k.mod;
    return ev;
}

// The relative values matter to the fullscreen tests, where the direction of travel decides which
// pixel the host pointer snaps to.
SDL_Event motion(int x, int y, int xrel = 0, int yrel = 0) {
    SDL_Event ev{};
    ev.type = SDL_MOUSEMOTION;
    ev.motion.x = x;
    ev.motion.y = y;
    ev.motion.xrel = xrel;
    ev.motion.yrel = yrel;
    return ev;
}

// The position stays at 0, 0, which lets the tests show that a click acts at the game's pointer
// instead.
SDL_Event button(bool down, uint8_t which) {
    SDL_Event ev{};
    ev.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    ev.button.button = which;
    return ev;
}

// The game's mouse routine as the SYSTEM library runs it: the pointer moves by
// the difference to the remembered counters, clamped to the limits.
struct MouseCall {
    uint32_t condition, buttons;
    int32_t x, y;
    uint32_t kbuffer_write;  // what the keyboard buffer held when it ran
};
std::vector<MouseCall> g_mouse_calls;
int g_tick_in_routine = 0;  // calls after which the "timer" produces a tick

// Records the call before moving anything, so kbuffer_write tells whether keys were delivered
// ahead of this mouse event.
void game_mouse_routine(uint32_t condition, uint32_t buttons, int32_t x, int32_t y) {
    g_mouse_calls.push_back({condition, buttons, x, y, Game_KBufferWrite.load()});
    // Bit 0 marks motion; the button conditions 2, 4, 8 and 16 leave the pointer where it is.
    if (condition & 1) {
        int16_t c[4];
        std::memcpy(c, mouse_old_pos + 2, sizeof c);
        // Lands exactly on x when the remembered counter equals the current pointer: from 119 with
        // c[0] at 119, x 50 gives 119 + 50 - 119 = 50.
        mouse_pos.x = std::clamp(mouse_pos.x + int16_t(x) - c[0], mouse_pos.x_min, mouse_pos.x_max);
        mouse_pos.y = std::clamp(mouse_pos.y + int16_t(y) - c[1], mouse_pos.y_min, mouse_pos.y_max);
    }
    // The countdown fires once: set to 1, it adds the tick inside the next call, and later calls
    // find 0 and add nothing.
    if (g_tick_in_routine > 0 && --g_tick_in_routine == 0) {
        Game_TimerTick.fetch_add(1);
        Game_VSyncTick.fetch_add(1);
    }
}

// Shares one hidden window across a suite and resets the input, timer and picture globals around
// each test. Game_Window merely borrows that window and is set to null whenever Game_CleanState
// runs.
class Input : public ::testing::Test {
protected:
    // Runs once per suite, so a second time for Controller, which inherits it; TearDownTestSuite
    // shuts SDL down between the two.
    static void SetUpTestSuite() {
        // The test window never has the focus, which would hold back the
        // virtual devices' events.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
        window_ = SDL_CreateWindow("input", 0, 0, 720, 480, SDL_WINDOW_HIDDEN);
        ASSERT_NE(window_, nullptr) << SDL_GetError();
    }
    static void TearDownTestSuite() {
        SDL_DestroyWindow(window_);
        SDL_Quit();
    }

    void SetUp() override {
        Game_Window = nullptr;  // the cleaning would destroy it
        Game_CleanState(1);
        Game_Window = window_;
        std::memset(keyboard_keys, 0, sizeof keyboard_keys);
        Input_AltCodeState = 0;
        Game_SwitchWSAD = Game_SwitchArrowKeys = 0;
        // Key states follow presses and releases while this entry is nonzero; one test clears it
        // to see them freeze.
        Game_InterruptTable[9] = 1;
        VK_Visible = 0;
        SMK_Playing = 0;
        Thread_Exit = 0;
        X86_InterruptFlag = 1;
        // Starting all counters from 0 lets a test request one pass by setting Game_TimerTick to
        // 1.
        Game_TimerTick = Game_TimerRun = Game_VSyncTick = 0;
        // A 720 by 480 picture shows the 360 by 240 game units at scale 2, which the expected
        // pointer positions assume.
        set_picture(720, 480, 0, 0);
        Display_Fullscreen = 0;
        // The limits come as 0 to 239 for y and then 0 to 359 for x; the motion test needs x to
        // reach 359.
        mouse_pos = {119, 179, 0, 0, 0, 239, 0, 359};
        g_mouse_calls.clear();
        g_tick_in_routine = 0;
        // Release the two Shift keys the delivery may remember from a test.
        for (SDL_Keycode k : {SDLK_LSHIFT, SDLK_RSHIFT}) queue_key(up(k));
        // Has to run before the indexes below are reset: the releases must be delivered, not just
        // discarded, to end a remembered Shift.
        Game_ProcessKEvents();
        Game_KBufferRead = Game_KBufferWrite.load();
        Game_KQueueRead = Game_KQueueWrite = 0;
        // Several tests count the SDL events pushed, so leftovers from window creation or an
        // earlier test must go.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    void TearDown() override {
        // A hook left installed would keep the mouse events of later tests waiting in the ring.
        Input_MouseRoutineBusy = nullptr;
        Game_Window = nullptr;
        Game_CleanState(1);
        VK_Visible = 0;
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }

    // Places a w by h picture with borders of ulx and uly on both sides and derives the scale
    // factors, which have to change together with the size.
    static void set_picture(int w, int h, int ulx, int uly) {
        Picture_Width = w;
        Picture_Height = h;
        Picture_Position_UL_X = ulx;
        Picture_Position_UL_Y = uly;
        Picture_Position_BR_X = ulx + w - 1;
        Picture_Position_BR_Y = uly + h - 1;
        // The border counts twice: a 720 wide picture at ulx 100 makes a 920 wide display.
        Display_Width = w + 2 * ulx;
        Display_Height = h + 2 * uly;
        // Picture pixels to game units, with 16 fraction bits. For w 720 this is 359 * 65536 / 719
        // = 32722, so pixel 100 becomes 49.93 and rounds to 50.
        Game_VideoAspectX = uint32_t(359u * 65536u) / uint32_t(w - 1);
        Game_VideoAspectY = uint32_t(239u * 65536u) / uint32_t(h - 1);
        // The way back, from game units to picture pixels: 719 * 65536 / 359 = 131254 for w 720,
        // so unit 50 becomes pixel 100.
        Game_VideoAspectXR = (uint32_t(w) * 65536u - 65536u) / 359u;
        Game_VideoAspectYR = (uint32_t(h) * 65536u - 65536u) / 239u;
    }

    void queue_key(const Key& k) { Input_QueueKeyEvent(window_state_, key_event(k)); }
    // Queues the whole sequence before one delivery pass and then empties the buffer, so a
    // following call sees just its own words.
    std::vector<uint32_t> type(const std::vector<Key>& keys) {
        for (const Key& k : keys) queue_key(k);
        Game_ProcessKEvents();
        return take_words();
    }
    // Reads from the read index up to the write index. Equal indexes mean empty, which is why 256
    // slots hold at most 255 words.
    static std::vector<uint32_t> take_words() {
        std::vector<uint32_t> out;
        while (Game_KBufferRead != Game_KBufferWrite) {
            out.push_back(Game_KBuffer[Game_KBufferRead]);
            // The mask wraps the index from 255 back to 0.
            Game_KBufferRead = (Game_KBufferRead + 1) & 255;
        }
        return out;
    }
    static void install_mouse_routine() {
        // Entry n serves condition 1 << n: 0 is motion, 1 and 2 are the left press and release, 3
        // and 4 the right ones.
        for (int bit = 0; bit < 5; bit++) Game_MouseTable[bit] = Game_RoutineId(&game_mouse_routine);
    }
    // The SDL events pushed so far (user events and key or mouse events).
    static std::vector<SDL_Event> pushed() {
        // SDL_PeepEvents takes events without pumping devices, so this returns what is already
        // queued and leaves the queue empty.
        std::vector<SDL_Event> out;
        SDL_Event ev;
        while (SDL_PeepEvents(&ev, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) out.push_back(ev);
        return out;
    }

    static inline SDL_Window* window_ = nullptr;
    // New for each test, because the test framework builds a fresh fixture object every time;
    // cases that minimize or unfocus use their own state.
    Input_WindowState window_state_;
};

// ---- Key words --------------------------------------------------------------------------------

TEST_F(Input, KeyWordsFollowTheTablesAndModifiers) {
    struct Case {
        const char* what;
        int wsad, arrows;
        std::vector<Key> keys;
        // The top byte is the scan code; the low 16 bits are a key code whose low byte is the
        // character. 0x1E001E61 is scan code 1E and 'a'. The two codes can differ, as for F11 with
        // 57 and 85.
        std::vector<uint32_t> words;
    };
    const uint16_t shift = KMOD_LSHIFT, caps = KMOD_CAPS, num = KMOD_NUM;
    // Releases add no word, so a press and release of 'a' expects one. Caps Lock and Shift cancel
    // out for letters: both together give 61, either alone 41. WSAD keys acting as arrows ignore
    // Shift, while arrows acting as WSAD obey both modifiers.
    const Case cases[] = {
        {"a", 0, 0, {{SDLK_a}, up(SDLK_a)}, {0x1E001E61}},
        {"Shift+1 is !", 0, 0, {{SDLK_1, shift}}, {0x02000221}},
        {"Caps Lock a", 0, 0, {{SDLK_a, caps}}, {0x1E001E41}},
        {"Caps Lock Shift a", 0, 0, {{SDLK_a, uint16_t(caps | shift)}}, {0x1E001E61}},
        {"Shift apostrophe", 0, 0, {{SDLK_QUOTE, shift}}, {0x28002822}},
        {"Shift grave", 0, 0, {{SDLK_BACKQUOTE, shift}}, {0x2900297E}},
        {"Shift [ gives { as 0", 0, 0, {{SDLK_LEFTBRACKET, shift}}, {0x1A001A00}},
        {"Return, Escape, Delete", 0, 0, {{SDLK_RETURN}, {SDLK_ESCAPE}, {SDLK_DELETE}},
         {0x1C001C0D, 0x0100011B, 0x5300537F}},
        {"F1, F10, F11, F12", 0, 0, {{SDLK_F1}, {SDLK_F10}, {SDLK_F11}, {SDLK_F12}},
         {0x3B003B00, 0x44004400, 0x57008500, 0x58008600}},
        {"GUI keys and Mode", 0, 0, {{SDLK_LGUI}, {SDLK_RGUI}, {SDLK_MODE}}, {0x5B00EC00, 0x5C00ED00, 0x5D00EE00}},
        {"keypad 5 without and with Num Lock", 0, 0, {{SDLK_KP_5}, {SDLK_KP_5, num}}, {0x4C004C00, 0x4C004C35}},
        {"keypad operators and Enter", 0, 0, {{SDLK_KP_MULTIPLY}, {SDLK_KP_ENTER}, {SDLK_KP_EQUALS}},
         {0x3700372A, 0x1C001C1C, 0x0D000D3D}},
        {"modifiers", 0, 0, {{SDLK_LSHIFT}, up(SDLK_LSHIFT), {SDLK_RCTRL}, {SDLK_RALT}, up(SDLK_RALT)},
         {0x2A002A00, 0x1D001D00, 0x38003800}},
        {"WSAD as arrows", 1, 0, {{SDLK_w}, {SDLK_a, shift}, {SDLK_s}, {SDLK_d}},
         {0x48004800, 0x4B004B00, 0x50005000, 0x4D004D00}},
        {"arrows as WSAD", 0, 1, {{SDLK_UP}, {SDLK_LEFT, shift}, {SDLK_DOWN, uint16_t(shift | caps)}, {SDLK_RIGHT}},
         {0x11001177, 0x1E001E41, 0x1F001F73, 0x20002064}},
        {"arrows", 0, 0, {{SDLK_UP}, {SDLK_PAGEDOWN}}, {0x48004800, 0x51005100}},
        {"keys outside the tables", 0, 0, {{SDLK_F13}, {SDLK_PAUSE}, {SDLK_UNKNOWN}}, {}},
    };
    for (const Case& c : cases) {
        // SetUp ran once for the whole table, so each case has to set both switches itself.
        Game_SwitchWSAD = c.wsad;
        Game_SwitchArrowKeys = c.arrows;
        std::vector<uint32_t> words = type(c.keys);
        EXPECT_EQ(words, c.words) << c.what;
    }
}

TEST_F(Input, ShiftKeyEventsShiftTheKeysTypedWhileHeld) {
    // The on-screen keyboard types through separate Shift key events.
    const auto words = type({{SDLK_LSHIFT}, {SDLK_h}, {SDLK_1}, up(SDLK_LSHIFT), {SDLK_h}});
    ASSERT_EQ(words.size(), 4u);
    // None of these events carries modifier bits, so 'H' and '!' can come from nothing but the
    // Shift press ahead of them, and 'h' shows that its release ended the effect.
    EXPECT_EQ(words[1] & 0xFF, uint32_t('H'));
    EXPECT_EQ(words[2] & 0xFF, uint32_t('!'));
    EXPECT_EQ(words[3] & 0xFF, uint32_t('h'));
}

TEST_F(Input, AltCodesTypeOneCharacter) {
    // Left and right Alt give the same word, and it heads every expected sequence because the Alt
    // press itself is delivered.
    const uint32_t alt = 0x38003800;
    struct Case {
        const char* what;
        std::vector<Key> keys;
        std::vector<uint32_t> words;
    };
    // Digits held under Alt still arrive, but with character 0, and build a decimal number.
    // Releasing Alt adds a word that is just the character: 6 and 5 give 65, or 0x41, and 321
    // keeps its low 8 bits, also 65. After a cancel, digits type normally again, so the 5
    // following Pause arrives as 0x06000635.
    const Case cases[] = {
        {"Alt 6 5", {{SDLK_LALT}, {SDLK_6}, up(SDLK_6), {SDLK_5}, up(SDLK_LALT)}, {alt, 0x07000700, 0x06000600, 0x41}},
        {"keypad digits, low 8 bits of 321", {{SDLK_RALT}, {SDLK_KP_3, KMOD_NUM}, {SDLK_KP_2, KMOD_NUM},
                                              {SDLK_KP_1, KMOD_NUM}, up(SDLK_RALT)},
         {alt, 0x51005100, 0x50005000, 0x4F004F00, 0x41}},
        {"a letter cancels", {{SDLK_LALT}, {SDLK_6}, {SDLK_x}, up(SDLK_LALT)}, {alt, 0x07000700, 0x2D002D78}},
        {"Pause cancels", {{SDLK_LALT}, {SDLK_6}, {SDLK_PAUSE}, {SDLK_5}, up(SDLK_LALT)},
         {alt, 0x07000700, 0x06000635}},
        {"keypad without Num Lock cancels", {{SDLK_LALT}, {SDLK_KP_6}, up(SDLK_LALT)}, {alt, 0x4D004D00}},
        {"Alt alone", {{SDLK_LALT}, up(SDLK_LALT)}, {alt}},
        // Multiples of 256 would store key word 0, which blocks the buffer.
        {"Alt 2 5 6 types nothing", {{SDLK_LALT}, {SDLK_2}, {SDLK_5}, {SDLK_6}, up(SDLK_LALT)},
         {alt, 0x03000300, 0x06000600, 0x07000700}},
        {"Alt 0 types nothing", {{SDLK_LALT}, {SDLK_0}, up(SDLK_LALT)}, {alt, 0x0B000B00}},
        {"a fresh entry after a cancelled one", {{SDLK_LALT}, {SDLK_z}, up(SDLK_LALT), {SDLK_LALT}, {SDLK_9},
                                                  {SDLK_7}, up(SDLK_LALT)},
         {alt, 0x2C002C7A, alt, 0x0A000A00, 0x08000800, 0x61}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(type(c.keys), c.words) << c.what;
        // A state left over from a cancelled or finished entry would leak into the next Alt press.
        EXPECT_EQ(Input_AltCodeState, 0) << c.what;
    }
}

TEST_F(Input, KeyStatesFollowPressAndReleaseOnlyWithTheKeyboardVector) {
    EXPECT_EQ(type({{SDLK_LCTRL}, {SDLK_a}}).size(), 2u);
    EXPECT_EQ(keyboard_keys[0x1D], 1);
    EXPECT_EQ(keyboard_keys[0x1E], 1);
    EXPECT_TRUE(type({up(SDLK_a)}).empty()) << "a release adds no key word";
    EXPECT_EQ(keyboard_keys[0x1E], 0);
    EXPECT_EQ(keyboard_keys[0x1D], 1);

    // With the entry at 0 the states freeze in both directions: Ctrl, released here, still reads
    // 1, and b, pressed here, still reads 0.
    Game_InterruptTable[9] = 0;
    type({up(SDLK_LCTRL), {SDLK_b}});
    EXPECT_EQ(keyboard_keys[0x1D], 1);
    EXPECT_EQ(keyboard_keys[0x30], 0);
}

// ---- Rings and what keeps events out ----------------------------------------------------------

TEST_F(Input, RingsHoldAtMost255Events) {
    // 300 is more than the ring can hold, so the last 45 events of each kind have to be refused.
    for (int i = 0; i < 300; i++) queue_key({SDLK_a});
    // Middle presses have no routine to call, so they fill the ring without side effects on the
    // pointer.
    for (int i = 0; i < 300; i++) Input_QueueMouseEvent(window_state_, button(true, SDL_BUTTON_MIDDLE));
    Game_ProcessKEvents();
    EXPECT_EQ(take_words().size(), 255u);
    EXPECT_EQ(Game_ProcessMEvents(), 0);
    // The read index advances once per stored event, so 255 confirms how many presses got in.
    EXPECT_EQ(Game_MQueueRead.load(), 255u);
    // Room again once emptied.
    EXPECT_EQ(type({{SDLK_b}}).size(), 1u);
}

TEST_F(Input, EventsAreDroppedWhileTheWindowCannotTakeThem) {
    auto window_event = [](Uint8 what) {
        SDL_WindowEvent w{};
        w.type = SDL_WINDOWEVENT;
        w.event = what;
        return w;
    };
    struct Case {
        const char* what;
        std::vector<Uint8> window_events;
        int video, keyboard_shown, repeat;
        bool key_queued, mouse_queued;
    };
    const Case cases[] = {
        {"normal", {}, 0, 0, 0, true, true},
        {"minimized", {SDL_WINDOWEVENT_MINIMIZED}, 0, 0, 0, false, false},
        {"restored", {SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_RESTORED}, 0, 0, 0, true, true},
        {"unfocused", {SDL_WINDOWEVENT_FOCUS_LOST}, 0, 0, 0, false, false},
        {"focused again", {SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_FOCUS_GAINED}, 0, 0, 0, true, true},
        {"pointer outside", {SDL_WINDOWEVENT_LEAVE}, 0, 0, 0, true, false},
        {"video", {}, 1, 0, 0, true, false},
        {"on-screen keyboard", {}, 0, 1, 0, false, false},
        {"key repeat", {}, 0, 0, 1, false, true},
    };
    for (const Case& c : cases) {
        // Minimized, focus and pointer state live in this object, so a fresh one keeps the cases
        // independent.
        Input_WindowState st;
        for (Uint8 w : c.window_events) Input_WindowEvent(st, window_event(w));
        SMK_Playing = c.video;
        VK_Visible = c.keyboard_shown;
        // From 0, a write index of 1 means the single event offered below was stored.
        Game_KQueueRead = Game_KQueueWrite = Game_MQueueRead = Game_MQueueWrite = 0;
        SDL_Event k = key_event({SDLK_a});
        k.key.repeat = uint8_t(c.repeat);
        Input_QueueKeyEvent(st, k);
        Input_QueueMouseEvent(st, button(true, SDL_BUTTON_LEFT));
        // Key and mouse are judged apart, since some conditions stop just one of them: a pointer
        // outside the window or a playing video holds back the mouse, a key repeat holds back the
        // key.
        EXPECT_EQ(Game_KQueueWrite.load() == 1, c.key_queued) << c.what;
        EXPECT_EQ(Game_MQueueWrite.load() == 1, c.mouse_queued) << c.what;
    }
}

// What keeps key presses out never keeps out the release of a key the game
// holds: the game would take it as held for good (on a 2D map the cursor
// keys' movement mode stays on top and drops every other key).
TEST_F(Input, TheReleaseOfAHeldKeyPassesWhatKeepsPressesOut) {
    struct Case {
        const char* what;
        Uint8 window_event;  // 0: none
        int keyboard_shown;
        bool no_window;
    };
    const Case cases[] = {
        {"minimized", SDL_WINDOWEVENT_MINIMIZED, 0, false},
        {"unfocused", SDL_WINDOWEVENT_FOCUS_LOST, 0, false},
        {"on-screen keyboard", 0, 1, false},
        {"no window", 0, 0, true},
    };
    for (const Case& c : cases) {
        Input_WindowState st;
        // The press must be queued and delivered before the obstacle appears, or the game would
        // not hold the key and its release would be dropped too.
        Input_QueueKeyEvent(st, key_event({SDLK_UP}));
        Game_ProcessKEvents();
        ASSERT_EQ(keyboard_keys[0x48], 1) << c.what;
        // Removes the word of the press, so that the check for an empty buffer at the end speaks
        // for the release.
        take_words();
        if (c.window_event) {
            SDL_WindowEvent w{};
            w.type = SDL_WINDOWEVENT;
            w.event = c.window_event;
            Input_WindowEvent(st, w);
        }
        VK_Visible = c.keyboard_shown;
        if (c.no_window) Game_Window = nullptr;
        // A press made meanwhile stays out, and so does its release.
        Input_QueueKeyEvent(st, key_event({SDLK_LEFT}));
        // This release is refused because its press did not get in; the game does not hold the
        // key.
        Input_QueueKeyEvent(st, key_event(up(SDLK_LEFT)));
        Input_QueueKeyEvent(st, key_event(up(SDLK_UP)));
        // The first release already ended the hold, so this duplicate must not be queued. Of the
        // four events offered, one remains.
        Input_QueueKeyEvent(st, key_event(up(SDLK_UP)));
        // The obstacles are lifted before delivery, so the test measures what happens at queueing
        // time.
        VK_Visible = 0;
        Game_Window = window_;
        // The mask gives the distance between the indexes even when the write index has wrapped
        // past 255.
        EXPECT_EQ((Game_KQueueWrite - Game_KQueueRead) & 255, 1u) << c.what << ": the held key's release alone";
        Game_ProcessKEvents();
        EXPECT_EQ(keyboard_keys[0x48], 0) << c.what;
        EXPECT_TRUE(take_words().empty()) << c.what;
    }
}

TEST_F(Input, F15ShowsTheKeyboardUnlessAVideoPlays) {
    // The release must not toggle anything; otherwise one press and release would show the
    // keyboard and hide it again.
    queue_key(up(SDLK_F15));
    EXPECT_FALSE(VK_Visible);
    queue_key({SDLK_F15});
    EXPECT_TRUE(VK_Visible);
    EXPECT_EQ(Game_KQueueWrite.load(), 0u);
    // Other presses are held back while the keyboard is shown; F15 has to be handled ahead of that
    // check or it could not close it.
    queue_key({SDLK_F15});
    EXPECT_FALSE(VK_Visible) << "F15 hides it again";

    SMK_Playing = 1;
    queue_key({SDLK_F15});
    EXPECT_FALSE(VK_Visible);
    EXPECT_EQ(Game_KQueueWrite.load(), 1u) << "the video gets F15";
}

// ---- Mouse delivery ------------------------------------------------------------------------------

TEST_F(Input, MotionMovesTheGamePointerInGameUnits) {
    install_mouse_routine();
    const struct {
        int x, y;
        bool call;
        int gx, gy;
    } steps[] = {
        {100, 50, true, 50, 25},
        {101, 50, false, 50, 25},  // still the same game unit at scale 2
        {102, 52, true, 51, 26},
        {719, 479, true, 359, 239},
        {2000, -40, true, 359, 0},  // clamped to the picture
    };
    // The steps build on each other, as mouse_pos keeps the last target. Pixel 101 becomes 50.43
    // and rounds to 50, where the pointer already is, so no call follows; pixel 102 becomes 50.93
    // and moves it to 51.
    for (const auto& s : steps) {
        g_mouse_calls.clear();
        Input_QueueMouseEvent(window_state_, motion(s.x, s.y));
        EXPECT_EQ(Game_ProcessMEvents(), 0);
        ASSERT_EQ(g_mouse_calls.size(), s.call ? 1u : 0u) << s.x << "," << s.y;
        if (s.call) {
            EXPECT_EQ(g_mouse_calls[0].condition, 1u);
            EXPECT_EQ(g_mouse_calls[0].x, s.gx);
            EXPECT_EQ(g_mouse_calls[0].y, s.gy);
        }
        // Checked even without a call, to show that the pointer stayed put.
        EXPECT_EQ(mouse_pos.x, s.gx) << "the routine lands on the new position";
        EXPECT_EQ(mouse_pos.y, s.gy);
    }
    EXPECT_TRUE(pushed().empty()) << "no warp in a window";
}

TEST_F(Input, SmallPictureComparesInPicturePixels) {
    set_picture(180, 120, 0, 0);  // every picture pixel is two game units
    install_mouse_routine();
    mouse_pos.x = 180;
    mouse_pos.y = 60;
    // Pixel 90 rounds to game x 181, but the game's 180 lies on that pixel too.
    Input_QueueMouseEvent(window_state_, motion(90, 30));
    // Pixel 90 becomes 180.5 and rounds to 181, while game x 180 maps back to 89.75, which rounds
    // to pixel 90. Comparing in game units would see a move of one unit and drift the pointer.
    Game_ProcessMEvents();
    EXPECT_TRUE(g_mouse_calls.empty());
    Input_QueueMouseEvent(window_state_, motion(91, 30));
    Game_ProcessMEvents();
    ASSERT_EQ(g_mouse_calls.size(), 1u);
    // Pixel 91 becomes 182.51, rounded to 183.
    EXPECT_EQ(mouse_pos.x, 183);
}

TEST_F(Input, ButtonsRunTheirRoutineAtTheGamePointer) {
    install_mouse_routine();
    Game_MouseTable[4] = 0;  // nothing for the right release
    mouse_pos.x = 33;
    mouse_pos.y = 44;
    for (const SDL_Event& ev : {button(true, SDL_BUTTON_LEFT), button(false, SDL_BUTTON_LEFT),
                                button(true, SDL_BUTTON_MIDDLE), button(true, SDL_BUTTON_RIGHT),
                                button(false, SDL_BUTTON_RIGHT)})
        Input_QueueMouseEvent(window_state_, ev);
    Game_ProcessMEvents();
    // Five events give three calls: the middle button has no table entry and the entry of the
    // right release was cleared.
    ASSERT_EQ(g_mouse_calls.size(), 3u);
    const uint32_t conditions[] = {2, 4, 8};
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(g_mouse_calls[i].condition, conditions[i]);
        EXPECT_EQ(g_mouse_calls[i].buttons, 0u);
        // The events carry position 0, 0, so 33 and 44 must come from mouse_pos.
        EXPECT_EQ(g_mouse_calls[i].x, 33);
        EXPECT_EQ(g_mouse_calls[i].y, 44);
    }
    EXPECT_EQ(Game_MouseButton(0, 4), 1) << "no routine installed";
}

TEST_F(Input, FullscreenPointerEntersThePictureAndIsTiedToTheGamePointer) {
    set_picture(720, 480, 100, 0);  // letterboxed: 100 pixels of border each side
    Display_Fullscreen = 1;
    install_mouse_routine();
    // Left of the picture and moving right: taken as entering at its edge.
    Input_QueueMouseEvent(window_state_, motion(50, 10, 5, 0));
    Game_ProcessMEvents();
    ASSERT_EQ(g_mouse_calls.size(), 1u);
    // The pointer is taken to enter at 100 + 5 = 105, which is picture pixel 5; that becomes 2.497
    // and rounds to 2.
    EXPECT_EQ(g_mouse_calls[0].x, 2);
    auto ev = pushed();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].user.code, GAME_EVENT_WARP_MOUSE);
    // Game unit 2 covers picture pixels 4 and 5. The motion goes right, so the host pointer is
    // tied to the last of them, 100 + 5.
    EXPECT_EQ(intptr_t(ev[0].user.data1), 105);

    // Moving left, the host pointer snaps to the first pixel of the game's
    // unit; moving right, to its last.
    const struct {
        int x, rel, warp;
    } ties[] = {{301, -3, 300}, {298, 3, 299}};
    // Display x 301 is picture pixel 201, in game unit 100, which covers 200 and 201; moving left
    // picks 200, so 300. Display x 298 is pixel 198 in unit 99, covering 198 and 199; moving right
    // picks 199, so 299.
    for (const auto& t : ties) {
        Input_QueueMouseEvent(window_state_, motion(t.x, 10, t.rel, 0));
        Game_ProcessMEvents();
        ev = pushed();
        ASSERT_EQ(ev.size(), 1u) << t.x;
        EXPECT_EQ(intptr_t(ev[0].user.data1), t.warp);
        EXPECT_EQ(intptr_t(ev[0].user.data2), 10);
    }

    // A click away from the game's pointer puts the host pointer back on it.
    SDL_Event click = button(true, SDL_BUTTON_LEFT);
    click.button.x = 400;
    Input_QueueMouseEvent(window_state_, click);
    Game_ProcessMEvents();
    ev = pushed();
    ASSERT_EQ(ev.size(), 1u);
    // The last motion left the game pointer at unit 99, so the target is 100 + 198 = 298 and not
    // the clicked 400. Adding 0x7FFF before the division rounds to the nearest pixel.
    EXPECT_EQ(intptr_t(ev[0].user.data1), 100 + (mouse_pos.x * int64_t(Game_VideoAspectXR) + 0x7FFF) / 65536);
}

// ---- Delivery at ticks --------------------------------------------------------------------------

TEST_F(Input, KeysWaitForTheNextTickWhenOneArrivesDuringTheMousePass) {
    install_mouse_routine();
    Game_InterruptTable[9] = 1;
    Input_QueueMouseEvent(window_state_, motion(10, 10));
    Input_QueueMouseEvent(window_state_, motion(20, 20));
    queue_key({SDLK_a});
    g_tick_in_routine = 1;  // a tick arrives while the first motion is handled
    Game_TimerTick = 1;
    Game_RunTimer();
    // Both motions are handled before the key, although the new tick came in between.
    ASSERT_EQ(g_mouse_calls.size(), 2u);
    EXPECT_EQ(g_mouse_calls[0].kbuffer_write, 0u);
    EXPECT_EQ(g_mouse_calls[1].kbuffer_write, 0u) << "the key waited for the second tick";
    // The tick added inside the routine was run too, within this same Game_RunTimer call.
    EXPECT_EQ(Game_TimerRun.load(), 2u);
    EXPECT_EQ(take_words(), std::vector<uint32_t>{0x1E001E61});
    int flips = 0;
    for (const SDL_Event& e : pushed()) flips += e.type == SDL_USEREVENT && e.user.code == GAME_EVENT_FLIP;
    // Each tick that was run pushes one flip event.
    EXPECT_EQ(flips, 2);
}

TEST_F(Input, MousePassWithoutANewTickIsFollowedByTheKeys) {
    install_mouse_routine();
    Input_QueueMouseEvent(window_state_, motion(10, 10));
    queue_key({SDLK_a});
    // g_tick_in_routine is 0 here, so the routine adds no tick and the key follows in the same
    // call.
    Game_TimerTick = 1;
    Game_RunTimer();
    EXPECT_EQ(take_words().size(), 1u);
}

// While the game's mouse routine cannot take an event, a tick leaves the
// mouse ring as it is and the keys behind it wait too; the next tick with
// the routine free gives the events in their order, then the keys.
int g_routine_busy = 0;
int routine_busy() { return g_routine_busy; }

TEST_F(Input, EventsTheRoutineCannotTakeWaitInTheRingWithTheKeys) {
    install_mouse_routine();
    // The hook is asked before delivery; while it returns nonzero, the ring must keep its events.
    Input_MouseRoutineBusy = &routine_busy;
    g_routine_busy = 1;
    Input_QueueMouseEvent(window_state_, motion(100, 50));
    Input_QueueMouseEvent(window_state_, button(true, SDL_BUTTON_LEFT));
    Input_QueueMouseEvent(window_state_, button(false, SDL_BUTTON_LEFT));
    queue_key({SDLK_a});
    Game_TimerTick = 1;
    Game_RunTimer();
    EXPECT_TRUE(g_mouse_calls.empty());
    // The events are still stored, not consumed and lost: one motion, one press, one release.
    EXPECT_EQ((Game_MQueueWrite - Game_MQueueRead) & 255, 3u);
    EXPECT_TRUE(take_words().empty());
    g_routine_busy = 0;
    // One more than the tick already run, so exactly one new pass takes place, this time with the
    // routine free.
    Game_TimerTick = 2;
    Game_RunTimer();
    Input_MouseRoutineBusy = nullptr;
    ASSERT_EQ(g_mouse_calls.size(), 3u);
    const uint32_t conditions[] = {1, 2, 4};
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(g_mouse_calls[i].condition, conditions[i]);
        // Pixel 100 becomes game x 50. The clicks themselves carry position 0, so they show 50
        // only if the motion was delivered first.
        EXPECT_EQ(g_mouse_calls[i].x, 50) << "the press and release act at the move's target";
        EXPECT_EQ(g_mouse_calls[i].kbuffer_write, 0u);
    }
    EXPECT_EQ(take_words().size(), 1u);
}

// The clock of the waits; the player types a key after the wait has slept
// a few times.
struct TypingClock {
    static inline int sleeps = 0;
    // This clock stands still; the wait makes progress through the calls of delay alone.
    static uint32_t ticks() { return 0; }
    static void delay(uint32_t) {
        // The key is typed from inside the third sleep, so it cannot have been in the buffer when
        // the wait began.
        if (++sleeps == 3) {
            SDL_Event k = key_event({SDLK_q});
            Input_WindowState st;
            Input_QueueKeyEvent(st, k);
        }
        // A tick comes at every second sleep, so the key queued at the third finds its next tick
        // at the fourth.
        if (sleeps % 2 == 0) {  // the timer thread's ticks
            Game_TimerTick.fetch_add(1);
            Game_VSyncTick.fetch_add(1);
        }
        SDL_Delay(1);
    }
};

TEST_F(Input, KeyWaitReturnsAKeyTypedAfterItBegan) {
    const Game_Clock saved = Game_TimerClock;
    Game_TimerClock = {TypingClock::ticks, TypingClock::delay};
    TypingClock::sleeps = 0;
    // The subtraction wraps below 0 on purpose: measured from there, the clock's 0 reads as 1000
    // elapsed, so key spacing does not hold the typed key back.
    Game_LastKeyStroke = TypingClock::ticks() - 1000;  // keys are spaced by this clock
    X86_InterruptFrame f{};
    // AH is 0x10, the keyboard BIOS function that waits for a key and returns it.
    f.eax = 0x1000;
    // The frame is passed by game address and the result comes back in its eax field.
    X86_InterruptProcedure(0x16, Game_ToGame(&f));
    // Restored before the checks, as other tests use the same global clock.
    Game_TimerClock = saved;
    // The full 32-bit key word is returned: scan code 10 and 'q', 0x71.
    EXPECT_EQ(f.eax, 0x10001071u);
    EXPECT_GE(TypingClock::sleeps, 3);
    // The wait must take the key out of the buffer, not just look at it.
    EXPECT_EQ(Game_KBufferRead.load(), Game_KBufferWrite.load());
}

// ---- Controllers ----------------------------------------------------------------------------------

class Controller : public Input {
protected:
    void SetUp() override {
        Input::SetUp();
        Input_ControllerEnabled = 1;
        // Fixed here because the stick test relies on it: an axis at 900 lies inside, 32767
        // outside.
        Input_ControllerDeadzone = 1000;
        device_ = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                            SDL_CONTROLLER_BUTTON_MAX, 0);
        ASSERT_GE(device_, 0) << SDL_GetError();
        // Opening the device prints a message, which is kept in opened_ for the test that checks
        // it.
        testing::internal::CaptureStderr();
        run_events();  // the device-added events open it
        opened_ = testing::internal::GetCapturedStderr();
        ASSERT_NE(Input_Controller, nullptr);
        // The virtual state is set through joystick functions, so the tests need the joystick
        // beneath the controller.
        joystick_ = SDL_GameControllerGetJoystick(Input_Controller);
    }
    void TearDown() override {
        // With a device still open, the removal event has to pass through the handler so that it
        // closes the device and clears its pointer; the base TearDown would flush that event
        // unseen. The message it prints is captured and dropped.
        if (Input_Controller || Input_Joystick) {
            testing::internal::CaptureStderr();
            SDL_JoystickDetachVirtual(device_);
            run_events();
            testing::internal::GetCapturedStderr();
        } else if (device_ >= 0) {
            SDL_JoystickDetachVirtual(device_);
        }
        Input_ControllerEnabled = 0;
        // Comes last, since it flushes the SDL queue that the detaching above still needs.
        Input::TearDown();
    }
    // Runs SDL's device events through the input handler, as the event loop
    // does, and returns what the handler pushed.
    std::vector<SDL_Event> run_events() {
        SDL_PumpEvents();
        std::vector<SDL_Event> out;
        // pushed returns a snapshot, so events the handler pushes meanwhile are not fed back to
        // it. Events it declines, by returning 0, go to the result.
        for (const SDL_Event& ev : pushed())
            if (!Handle_Input_Event2(&ev)) out.push_back(ev);
        // Collects what the handler itself pushed, after the declined events.
        for (const SDL_Event& ev : pushed()) out.push_back(ev);
        return out;
    }
    static std::vector<SDL_Event> only(const std::vector<SDL_Event>& evs, uint32_t type) {
        std::vector<SDL_Event> out;
        for (const SDL_Event& e : evs)
            if (e.type == type) out.push_back(e);
        return out;
    }

    // Holds -1 when nothing is attached, which tells TearDown not to detach.
    int device_ = -1;
    // Belongs to Input_Controller and must not be used once that is closed; the hat test works
    // through Input_Joystick for this reason.
    SDL_Joystick* joystick_ = nullptr;
    std::string opened_;
};

TEST_F(Controller, ButtonAClicksAndTypesReturnWithTheKeyboardShown) {
    EXPECT_NE(opened_.find("Using controller: "), std::string::npos) << opened_;
    SDL_JoystickSetVirtualButton(joystick_, SDL_CONTROLLER_BUTTON_A, 1);
    auto evs = run_events();
    auto clicks = only(evs, SDL_MOUSEBUTTONDOWN);
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0].button.button, SDL_BUTTON_LEFT);
    SDL_JoystickSetVirtualButton(joystick_, SDL_CONTROLLER_BUTTON_A, 0);
    EXPECT_EQ(only(run_events(), SDL_MOUSEBUTTONUP).size(), 1u);

    // The same button now acts on the on-screen keyboard: Return in place of a click.
    VK_Visible = 1;
    SDL_JoystickSetVirtualButton(joystick_, SDL_CONTROLLER_BUTTON_A, 1);
    evs = run_events();
    EXPECT_TRUE(only(evs, SDL_MOUSEBUTTONDOWN).empty());
    auto keys = only(evs, SDL_KEYDOWN);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].key.keysym.sym, SDLK_RETURN);
    EXPECT_EQ(keys[0].key.keysym.mod, 0);
}

TEST_F(Controller, ButtonsMapToKeys) {
    const struct {
        SDL_GameControllerButton button;
        SDL_Keycode key;
    } cases[] = {
        {SDL_CONTROLLER_BUTTON_START, SDLK_F15},     {SDL_CONTROLLER_BUTTON_BACK, SDLK_TAB},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDLK_LALT}, {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, SDLK_RCTRL},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, SDLK_LEFT}, {SDL_CONTROLLER_BUTTON_DPAD_UP, SDLK_UP},
    };
    // Press and release are pumped separately, because a virtual joystick reports its state at the
    // time of the pump and a press undone before it would go unseen.
    for (const auto& c : cases) {
        SDL_JoystickSetVirtualButton(joystick_, c.button, 1);
        auto down = only(run_events(), SDL_KEYDOWN);
        SDL_JoystickSetVirtualButton(joystick_, c.button, 0);
        auto release = only(run_events(), SDL_KEYUP);
        ASSERT_EQ(down.size(), 1u) << c.button;
        ASSERT_EQ(release.size(), 1u) << c.button;
        EXPECT_EQ(down[0].key.keysym.sym, c.key);
        EXPECT_EQ(release[0].key.keysym.sym, c.key);
    }
    // The pad follows the arrow key switch too, so up now arrives as the W key.
    Game_SwitchArrowKeys = 1;
    SDL_JoystickSetVirtualButton(joystick_, SDL_CONTROLLER_BUTTON_DPAD_UP, 1);
    auto down = only(run_events(), SDL_KEYDOWN);
    ASSERT_EQ(down.size(), 1u);
    EXPECT_EQ(down[0].key.keysym.sym, SDLK_w);
}

TEST_F(Controller, StickMovesThePointerOutsideTheDeadZone) {
    auto moves = [] {
        std::vector<std::pair<intptr_t, intptr_t>> out;
        for (const SDL_Event& e : pushed())
            if (e.type == SDL_USEREVENT && e.user.code == GAME_EVENT_MOVE_MOUSE)
                out.push_back({intptr_t(e.user.data1), intptr_t(e.user.data2)});
        return out;
    };
    SDL_JoystickSetVirtualAxis(joystick_, SDL_CONTROLLER_AXIS_LEFTX, 900);  // inside the dead zone
    run_events();
    // Several ticks are run so that even a small movement adding up over time would show.
    for (int i = 0; i < 5; i++) {
        Game_TimerTick.fetch_add(1);
        Handle_Timer_Input_Event();
    }
    EXPECT_TRUE(moves().empty());

    SDL_JoystickSetVirtualAxis(joystick_, SDL_CONTROLLER_AXIS_LEFTX, 32767);
    SDL_JoystickSetVirtualAxis(joystick_, SDL_CONTROLLER_AXIS_LEFTY, -16384);
    run_events();
    Game_TimerTick.fetch_add(1);
    Handle_Timer_Input_Event();
    Handle_Timer_Input_Event();  // no new tick: no move
    auto m = moves();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].first, 8) << "full push: about 8 pixels a tick at scale 2";
    // Up is negative, as in window coordinates.
    EXPECT_EQ(m[0].second, -5);
    // Three ticks at once move three times as far, remainders included.
    Game_TimerTick.fetch_add(3);
    Handle_Timer_Input_Event();
    m = moves();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].first, 24);

    // With the on-screen keyboard shown the stick sends arrow keys, at most
    // every 10 ticks.
    VK_Visible = 1;
    Game_TimerTick.fetch_add(1);
    Handle_Timer_Input_Event();
    Game_TimerTick.fetch_add(1);
    Handle_Timer_Input_Event();
    auto keys = only(pushed(), SDL_KEYDOWN);
    // Two ticks ran, yet there is one pair of keys, since the second tick falls inside the
    // ten-tick gap. A diagonal push sends the vertical key first.
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].key.keysym.sym, SDLK_UP);
    EXPECT_EQ(keys[1].key.keysym.sym, SDLK_RIGHT);
    Game_TimerTick.fetch_add(10);
    Handle_Timer_Input_Event();
    EXPECT_EQ(only(pushed(), SDL_KEYDOWN).size(), 2u);
}

TEST_F(Controller, DisconnectingClosesItAndTellsSo) {
    // Shown beforehand so the test can see that losing the controller hides the keyboard.
    VK_Visible = 1;
    testing::internal::CaptureStderr();
    SDL_JoystickDetachVirtual(device_);
    run_events();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "Controller disconnected\n");
    EXPECT_EQ(Input_Controller, nullptr);
    EXPECT_FALSE(VK_Visible);
    // A stick value left over would keep moving the pointer with no device attached.
    EXPECT_EQ(Input_StickX.load(), 0);
    // The device is gone already; without this, a later failure would make TearDown detach it
    // again.
    device_ = -1;

    // A new device is taken when it comes.
    device_ = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                        SDL_CONTROLLER_BUTTON_MAX, 0);
    testing::internal::CaptureStderr();
    run_events();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Using controller: "), std::string::npos);
    EXPECT_NE(Input_Controller, nullptr);
}

TEST_F(Controller, PlainJoystickHatPressesAndReleasesArrowKeys) {
    testing::internal::CaptureStderr();
    // The controller from SetUp has to be closed first, so that the joystick attached next is the
    // one taken.
    SDL_JoystickDetachVirtual(device_);
    run_events();
    testing::internal::GetCapturedStderr();
    // Two axes, four buttons and one hat; the flight stick type makes it open as a plain joystick
    // rather than a controller.
    device_ = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_FLIGHT_STICK, 2, 4, 1);
    ASSERT_GE(device_, 0);
    testing::internal::CaptureStderr();
    run_events();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Using joystick: "), std::string::npos);
    ASSERT_NE(Input_Joystick, nullptr);
    SDL_Joystick* j = Input_Joystick;

    // From up-right to down-right, the right key stays held and gives no second event; up is
    // released before down is pressed.
    SDL_JoystickSetVirtualHat(j, 0, SDL_HAT_RIGHTUP);
    auto evs = run_events();
    SDL_JoystickSetVirtualHat(j, 0, SDL_HAT_RIGHTDOWN);
    auto evs2 = run_events();
    evs.insert(evs.end(), evs2.begin(), evs2.end());
    std::vector<std::pair<uint32_t, SDL_Keycode>> keys;
    for (const SDL_Event& e : evs)
        if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) keys.push_back({e.type, e.key.keysym.sym});
    const std::vector<std::pair<uint32_t, SDL_Keycode>> want = {
        {SDL_KEYDOWN, SDLK_UP}, {SDL_KEYDOWN, SDLK_RIGHT}, {SDL_KEYUP, SDLK_UP}, {SDL_KEYDOWN, SDLK_DOWN}};
    EXPECT_EQ(keys, want);

    SDL_JoystickSetVirtualButton(j, 2, 1);
    auto f15 = only(run_events(), SDL_KEYDOWN);
    ASSERT_EQ(f15.size(), 1u);
    EXPECT_EQ(f15[0].key.keysym.sym, SDLK_F15);

    testing::internal::CaptureStderr();
    SDL_JoystickDetachVirtual(device_);
    run_events();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Joystick disconnected\n");
    device_ = -1;
}

}  // namespace

namespace {

// gamecontrollerdb.txt in the current directory is read at start-up when
// present; a missing file is no error.
TEST_F(Input, StartUpReadsControllerMappingsWhenPresent) {
    // Packs the SDL version of the headers into one number: 2.0.20 gives 2020.
    Game_SDLVersionNum = 2000 + SDL_MINOR_VERSION * 100 + SDL_PATCHLEVEL;
    Input_ControllerEnabled = 1;
    // A writable array, because mkdtemp replaces the X characters in place.
    char dir[] = "/tmp/kx_input_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    char cwd[1024];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // The mapping file is looked up by a relative name, so the test moves to an empty directory
    // and returns to cwd at the end.
    ASSERT_EQ(chdir(dir), 0);
    const char* guid_text = "030000004b580000544d000001000000";
    const SDL_JoystickGUID guid = SDL_JoystickGetGUIDFromString(guid_text);
    auto mapping = [&] {
        // SDL returns an allocated string, or null when it knows no mapping for this device;
        // SDL_free accepts both.
        char* m = SDL_GameControllerMappingForGUID(guid);
        std::string out = m ? m : "";
        SDL_free(m);
        return out;
    };

    // The first call runs with the file missing and must neither fail nor add a mapping.
    Init_Input2();
    EXPECT_EQ(mapping(), "");
    FILE* f = std::fopen("gamecontrollerdb.txt", "w");
    ASSERT_NE(f, nullptr);
    // The platform field has to name the running system, as SDL skips mappings meant for others.
    // The leading comment line must be tolerated.
    std::fprintf(f, "# test mapping\n%s,Test Pad,a:b0,b:b1,leftx:a0,lefty:a1,platform:%s,\n", guid_text,
                 SDL_GetPlatform());
    std::fclose(f);
    Init_Input2();
    EXPECT_NE(mapping().find("Test Pad"), std::string::npos);

    Input_ControllerEnabled = 0;
    // The file has to go before rmdir, which removes empty directories only.
    std::remove("gamecontrollerdb.txt");
    EXPECT_EQ(chdir(cwd), 0);
    rmdir(dir);
}

}  // namespace

namespace {

TEST(InputFuzz, ShortSeededRunFindsNothing) {
    const std::string cmd = std::string(kx_build::test_bin_dir()) + "/prog_input_fuzz 2 424242 > /dev/null";
    // A crash, a nonzero exit or a program that cannot be started all give a nonzero result.
    // Standard output is discarded, but messages on stderr stay visible.
    EXPECT_EQ(std::system(cmd.c_str()), 0);
}

}  // namespace
