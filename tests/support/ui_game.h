// Headless test game for the UI: the real screen library over a two-page
// 360x240 screen in game memory, the SYSTEM library's mouse routine and the
// BLEV ring with its click machine, the platform's input delivery fed with
// scripted SDL events, and an injected 60 Hz clock. Nothing runs on its own:
// time passes only when the game waits (a page flip of Refresh_display waits
// for the next tick, so one refresh is one frame of one tick) or when a test
// calls advance(). A watchdog sets Quit_flag once a set number of ticks has
// passed, so a modal loop that never ends fails its test instead of hanging.
//
// Use (on the test thread, which runs on the game stack):
//   ui_game::Game g;  ASSERT_TRUE(g.start());
//   g.press(5, SDL_BUTTON_LEFT);       // scripted: delivered at tick 5
//   g.frames(30);                      // 30 x (Handle_input, Refresh_display)
//   ...                                g.stop();
//   ui_game::close_window();           // once, at the program's end
// The interface starts as the interface start-up leaves it: an empty pool,
// the base layer drawing into the screen pixel map, the base module, the
// input state at its start. ui_game::make_class builds classes whose methods
// log (handle, method, tick) into ui_game::call_log and answer per object.
//
// Tick numbering: tick n is the n-th tick since start(); events scripted for
// tick n reach the mouse routine after update_timer of that tick, so
// timer_value is n when they are posted. The platform's keyboard service
// takes a key only 29 ms after the previous one on the timer's clock, here
// the virtual one: keys two ticks apart are always ready and keys one tick
// apart never are, however long the test takes in real time.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "platform/display.h"
#include "platform/input.h"
#include "platform/ports.h"
#include "platform/routines.h"
#include "platform/timer.h"
#include "src/memory_setup.h"
#include "src/ui/control.h"
#include "src/ui/layers.h"
#include "src/ui/ui_services.h"
#include "src/ui/userface.h"
#include "zk/system_fixture.h"

namespace ui_game {

constexpr int W = 360, H = 240;

// ---- Method log and test classes ------------------------------------------------------------

struct Call {
    uint16_t handle;
    uint16_t method;
    uint32_t tick;      // timer_value at the call
    uint32_t data = 0;  // the call's data (not compared)
    bool operator==(const Call& o) const { return handle == o.handle && method == o.method && tick == o.tick; }
};
inline std::vector<Call> call_log;
// Results a handler gives per (handle, method); 1 when not set.
inline std::map<std::pair<uint16_t, uint16_t>, uint32_t> answers;
// Run after a call is logged, for handlers that must act (pop a module,
// delete an object, look at the data).
inline std::map<std::pair<uint16_t, uint16_t>, void (*)(uint16_t handle, uint32_t data)> actions;

inline uint32_t logging_handler(uint32_t object, uint32_t data, uint32_t entry) {
    const auto* o = Game_ToHostAs<UiObject>(object);
    const auto* e = Game_ToHostAs<UiMethodEntry>(entry);
    const uint16_t h = o->handle, m = e->id;
    call_log.push_back({h, m, timer_value, data});
    if (auto a = actions.find({h, m}); a != actions.end()) a->second(h, data);
    auto r = answers.find({h, m});
    return r == answers.end() ? 1 : r->second;
}

// The calls of one method, in order.
inline std::vector<Call> calls_of(uint16_t method) {
    std::vector<Call> out;
    for (const Call& c : call_log)
        if (c.method == method) out.push_back(c);
    return out;
}
// The calls of every method but Touched and Update.
inline std::vector<Call> actions_only() {
    std::vector<Call> out;
    for (const Call& c : call_log)
        if (c.method != UI_TOUCHED && c.method != UI_UPDATE) out.push_back(c);
    return out;
}

// A class in static storage (so it has a game address) whose listed methods
// all log. Up to 32 classes per test program run.
struct TestClass {
    UiClass cls;
    UiMethodEntry entries[32];
};
inline TestClass classes[32];
inline int classes_used = 0;

// Game address of a new class with the given flags, size and methods.
inline uint32_t make_class(uint16_t flags, uint16_t size, std::vector<uint16_t> methods) {
    TestClass& t = classes[classes_used++ % 32];
    t = TestClass{};
    t.cls.flags = flags;
    t.cls.size = size;
    t.cls.methods = Game_ToGame(t.entries);
    const uint32_t id = Game_RoutineId(&logging_handler);
    size_t i = 0;
    for (uint16_t m : methods) t.entries[i++] = UiMethodEntry{m, id};
    t.entries[i] = UiMethodEntry{0, 0};
    return Game_ToGame(&t.cls);
}

// The input state of the UI as at the program's start.
inline void reset_input_state() {
    Mouse_state = UiMouseState{};
    Drag_record = DragRecord{};
    Drag_active = 0;
    Swallow_left_click = Swallow_right_click = 0;
    Flush_after_input = 0;
    Key_focus_stale = 0xFFFF;
    Key_focus_position[0] = Key_focus_position[1] = 0;
    Debug_key_busy = 0;
}

// ---- The game ------------------------------------------------------------------------------------

struct ScriptedEvent {
    uint32_t tick;
    SDL_Event event;
};

struct State {
    uint32_t ms = 0;           // the injected clock
    Game_TickSchedule schedule{0};  // explicit constructor: State{} must name it
    uint32_t ticks = 0;        // ticks produced since start
    uint32_t watchdog = 0;     // ticks after which Quit_flag is set
    bool watchdog_fired = false;
    std::vector<ScriptedEvent> script;
    Input_WindowState window;
    Game_Clock saved_clock{};
};
inline State state;
inline SDL_Window* window = nullptr;

// One tick of the timer thread: the events scripted for it are queued as the
// main thread queues them, then the tick is counted.
inline void produce_tick() {
    State& s = state;
    s.ticks++;
    for (auto it = s.script.begin(); it != s.script.end();) {
        if (it->tick != s.ticks) {
            ++it;
            continue;
        }
        const SDL_Event& ev = it->event;
        if (ev.type == SDL_KEYDOWN || ev.type == SDL_KEYUP) Input_QueueKeyEvent(s.window, ev);
        else Input_QueueMouseEvent(s.window, ev);
        it = s.script.erase(it);
    }
    Game_CountTick();
    // The flip requests of the ticks would fill SDL's queue.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    if (s.watchdog && s.ticks >= s.watchdog && !s.watchdog_fired) {
        s.watchdog_fired = true;
        Quit_flag = 1;
    }
}

inline uint32_t clock_ms() { return state.ms; }
inline void clock_delay(uint32_t ms) {
    State& s = state;
    s.ms += ms;
    // The ticks that fell due; the wait that slept handles them.
    while (int32_t(s.ms - s.schedule.due) >= 0) {
        s.schedule.advance();
        produce_tick();
    }
}

// The one window, made by the first start(); a program closes it at its end
// (TearDownTestSuite, a fuzzer's teardown), or the leak check reports SDL's blocks.
inline void close_window() {
    if (!window) return;
    if (Game_Window == window) Game_Window = nullptr;
    SDL_DestroyWindow(window);
    window = nullptr;
    SDL_Quit();
}

class Game {
public:
    // watchdog_ticks: ticks after which Quit_flag is set (0: never).
    bool start(uint32_t watchdog_ticks = 3000) {
        if (!window) {
            if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
            window = SDL_CreateWindow("ui_game", 0, 0, W, H, SDL_WINDOW_HIDDEN);
            if (!window) return false;
        }
        Game_Window = nullptr;  // the platform's cleaning would destroy it
        system_fixture::reset();
        Game_Window = window;
        Nosound_flag = 1;  // no sound: the SYSTEM library's own timer runs update_timer
        if (!system_fixture::start_libraries()) return false;
        if (!system_fixture::open_screen(2)) return false;
        // Host pixels are game pixels.
        Picture_Width = W;
        Picture_Height = H;
        Picture_Position_UL_X = Picture_Position_UL_Y = 0;
        Picture_Position_BR_X = W - 1;
        Picture_Position_BR_Y = H - 1;
        Display_Width = W;
        Display_Height = H;
        Display_Fullscreen = 0;
        Game_VideoAspectX = Game_VideoAspectY = Game_VideoAspectXR = Game_VideoAspectYR = 65536;

        state = State{};
        // No key was taken before the test began: the first is ready at once.
        Game_LastKeyStroke = state.ms - 1000;
        state.saved_clock = Game_TimerClock;
        state.watchdog = watchdog_ticks;
        state.window.last_x = mouse_pos.x;
        state.window.last_y = mouse_pos.y;
        Game_TimerClock = {clock_ms, clock_delay};

        // The interface as its start-up leaves it.
        Reset_object_system();
        const uint32_t screen = Game_ToGame(&system_fixture::screen);
        Object_layers[0].opm = screen;
        Current_OPM = screen;
        reset_input_state();
        UI_ResetServiceCounters();
        Quit_flag = 0;
        Reset_module_stack();
        call_log.clear();
        answers.clear();
        actions.clear();
        return true;
    }

    void stop() {
        SYSTEM_Exit();
        Game_TimerClock = state.saved_clock;
        Game_Window = nullptr;
        system_fixture::reset();
        Game_Window = window;
        Quit_flag = 0;
        Reset_object_system();
        reset_input_state();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }

    // ---- Script (ticks counted from start) ----
    void at(uint32_t tick, const SDL_Event& ev) { state.script.push_back({tick, ev}); }
    void move(uint32_t tick, int x, int y) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = SDL_GetWindowID(window);
        e.motion.x = x;
        e.motion.y = y;
        at(tick, e);
    }
    void button(uint32_t tick, uint8_t which, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.windowID = SDL_GetWindowID(window);
        e.button.button = which;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = mouse_pos.x;
        e.button.y = mouse_pos.y;
        at(tick, e);
    }
    void press(uint32_t tick, uint8_t which = SDL_BUTTON_LEFT) { button(tick, which, true); }
    void release(uint32_t tick, uint8_t which = SDL_BUTTON_LEFT) { button(tick, which, false); }
    // One key going down or up at tick, with the modifiers SDL reports.
    void key_event(uint32_t tick, SDL_Keycode sym, bool down, uint16_t mod = KMOD_NONE) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = SDL_GetWindowID(window);
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = sym;
        e.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
        e.key.keysym.mod = mod;
        at(tick, e);
    }
    // A key pressed at tick and released at the next.
    void key(uint32_t tick, SDL_Keycode sym) {
        key_event(tick, sym, true);
        key_event(tick + 1, sym, false);
    }
    // sym pressed at tick + 2 while Alt is held from tick to tick + 4.
    void alt_key(uint32_t tick, SDL_Keycode sym) {
        key_event(tick, SDLK_LALT, true, KMOD_LALT);
        key_event(tick + 2, sym, true, KMOD_LALT);
        key_event(tick + 3, sym, false, KMOD_LALT);
        key_event(tick + 4, SDLK_LALT, false);
    }

    // ---- Time ----
    uint32_t ticks() const { return state.ticks; }
    bool watchdog_fired() const { return state.watchdog_fired; }
    // n ticks pass and the game thread handles them (the platform's tick wait).
    void advance(uint32_t n) { Game_WaitTimerTicks(int(n)); }
    // The main loop's input and refresh, n times (one tick each).
    void frames(uint32_t n) {
        for (uint32_t i = 0; i < n && !Quit_flag; i++) {
            Handle_input();
            Refresh_display();
        }
    }
    // Frames until the tick count reaches tick.
    void frames_until(uint32_t tick) {
        while (state.ticks < tick && !Quit_flag) {
            Handle_input();
            Refresh_display();
        }
    }
};

}  // namespace ui_game
