// Whole-process play driver: the real KX-Main (its c_main_, the game run,
// the main loop, the map entry, ...) started through Game_ProcessMain in the
// current directory (a game directory written by demo_gen), headless, with
// only time, rand and input driven by a scenario. The MIDI plug-ins are
// taken from the build directory (KX_BUILD_DIR), beside KX-Main.
//
// Time: the 60 Hz ticks come from a virtual clock (Game_TimerClock). Ticks
// are produced only when the game thread sleeps in a wait (the sleep advances
// the virtual clock to the tick's due time), so a frame of the main loop is
// one tick and a run takes the same path every time. Only the source of time
// is virtual: the waits and the handling of the ticks are the game's own.
// The platform's timer thread is parked while the game runs. rand starts
// from Options::seed.
//
// The scenario runs on a thread of its own, in lock-step with the game: the
// game thread stops at a tick while the scenario acts, and runs while the
// scenario waits. So a scenario reads game memory freely between its waits;
// it calls no game code (read-only lookups such as Get_module_kind are fine).
// A pop-up menu or requester runs as a module of its own above the screen
// that opened it: look for a module's kind anywhere in Module_stack, or for
// the requester's objects.
//
//   void my_scenario(kx_play::Play& p) {
//       if (!p.until("the menu's Quit", [] { return kx_play::Play::popup_entry(709).handle != 0; })) return;
//       p.click_object(kx_play::Play::popup_entry(702));  // a pop-up entry by its system text
//       p.key(SDLK_ESCAPE);                      // press, 1 tick, release, 1 tick
//       p.hold(SDLK_UP, 30);                     // held for 30 ticks
//       p.click(180, 100);                       // game pixels (360 x 240)
//       p.click(180, 100, SDL_BUTTON_RIGHT);
//       p.text("abc");
//       p.frames(30);                            // 30 ticks pass
//       p.report("map", GameState.map);          // "play map=300" on stdout
//       p.check("on the map", GameState.map == 300);
//   }
//   int main(int argc, char** argv) {
//       return kx_play::main(argc, argv, {{"my_scenario", my_scenario}});
//   }
//
// Program arguments (or, without any, the words of KX_PROG_MODE): the
// scenario's name, then optional "seed=N", "watchdog=TICKS" and words passed
// on to the game's command line ("nosound", ...). The test side
// (tests/support/kx_play_run.h) writes the demo directory, starts the
// program there and reads its lines.
//
// Input goes through the real main thread: SDL events are pushed to the
// process's event loop, and the driver waits until the loop has queued them
// before the game runs on, so they reach the game at the next tick. Keys:
// the keyboard service takes a key only 29 ms after the previous one, so
// presses are two ticks apart at least (key() and text() keep to that).
//
// Waits are bounded: until() fails the run after its tick bound, every wait
// fails once the run's watchdog (Options::watchdog_ticks) has passed, and a
// failed run closes the game (SDL_QUIT, as closing the window). Output on
// stdout, one line each: "play <key>=<value>" (report), "play check <name>
// ok|FAILED" (check), "play fail <why> (module kinds ...)" (fail, a wait
// that timed out), and "play end <exit code> ticks=<n>" when the process
// ends. The process exits with the game's code, or 2 after a failed run.
//
// Read-back: screen() is the shown page of the 360 x 240 frame buffer
// (palette indices) and palette() the 256 colours the platform shows them
// in (0xRRGGBB); presented() is the 720 x 480 picture read back from the
// renderer once the flips have settled (three equal reads), and
// presented_matches_screen() compares it with the shown page through the
// palette. Goldens: the frames are the same bytes in every run of the same
// scenario and seed, so a test checks a frame's content against an
// independent reference built from the game directory's own files (the
// demo's picture, slab and palette) and compares hash()es (64-bit FNV-1a)
// between runs; a hash kept as a literal in a test is for frames whose every
// pixel the test means to pin. save_ppm() writes the shown page for looking
// at it. Game state (GameState, SoundState, Module_stack, the UI object
// pool: objects(), popup_entry(), objects_of_class(), children_of()) and the
// game directory's files (file(), names in any case) are read between
// waits. The tick count in "play end" includes the shutdown, which runs in
// real time: it is not reproducible.
#pragma once

#include <SDL.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/clib_rand.h"
#include "platform/display.h"
#include "platform/gamemem.h"
#include "platform/input.h"
#include "platform/main.h"
#include "platform/midi_slot.h"
#include "platform/ports.h"
#include "platform/timer.h"
#include "src/ui/control.h"
#include "src/ui/popup.h"
#include "src/ui/userface.h"
#include "support/case_path.h"

namespace kx_play {

constexpr int W = 360, H = 240;

struct Options {
    uint32_t seed = 1;                  // Game_srand before the start
    uint32_t watchdog_ticks = 60 * 60;  // every wait fails after this many ticks in all
    std::vector<std::string> game_args; // the game's command line after MAIN.EXE
};

// ---- Shared state of the game thread, the scenario thread and the clock ---------------------

struct Driver {
    std::mutex m;
    std::condition_variable cv;
    // Lock-step: while scenario_turn is set the game thread waits in its tick.
    bool scenario_turn = false;
    bool waiting = false;            // the scenario has a wait registered
    bool scenario_done = false;
    bool game_ended = false;
    std::function<bool()> condition; // evaluated on the game thread at each tick
    uint32_t until_tick = 0;         // the wait gives up at this tick
    bool timed_out = false;

    // Virtual clock (game thread).
    uint32_t ms = 0;
    Game_TickSchedule schedule;
    uint32_t ticks = 0;     // ticks produced
    uint32_t watchdog = 0;
    bool failed = false;

    // Timer thread when the process ends.
    std::atomic<uint32_t> exit_real_start{0};
    std::atomic<bool> close_sent{false};
};

inline Driver& driver() {
    static Driver d;
    return d;
}

inline bool on_game_thread() {
    int local = 0;
    uint32_t a = 0;
    return Game_TryToGame(&local, &a);  // only the game thread's stack lies in the game memory
}

inline void out(const std::string& line) {
    std::fprintf(stdout, "play %s\n", line.c_str());
    std::fflush(stdout);
}

// One tick: counted as the timer thread counts it; then, when the scenario's
// wait is over, the scenario runs while the game thread waits here.
inline void produce_tick() {
    Driver& d = driver();
    d.ticks++;
    Game_CountTick();
    // The flip requests of the ticks go to the main thread; do not let them
    // pile up faster than it takes them.
    while (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 200 && !Thread_Exit.load())
        SDL_Delay(1);
    std::unique_lock<std::mutex> lock(d.m);
    if (!d.waiting) return;
    const bool over_time = d.ticks >= d.until_tick || (d.watchdog && d.ticks >= d.watchdog);
    if (!over_time && !(d.condition && d.condition())) return;
    d.timed_out = over_time && !(d.condition && d.condition());
    d.waiting = false;
    d.scenario_turn = true;
    d.cv.notify_all();
    d.cv.wait(lock, [&] { return !d.scenario_turn || d.scenario_done; });
}

inline uint32_t clock_ticks() {
    Driver& d = driver();
    if (on_game_thread()) return d.ms;
    // The timer thread: parked at the start of its interval while the game
    // runs, a real 60 Hz clock once the process ends.
    if (!Thread_Exit.load()) return 0;
    uint32_t start = d.exit_real_start.load();
    if (start == 0) {
        start = SDL_GetTicks() | 1;
        d.exit_real_start = start;
    }
    return 17 + (SDL_GetTicks() - start);
}

inline void clock_delay(uint32_t ms) {
    Driver& d = driver();
    if (!on_game_thread()) {
        SDL_Delay(ms);
        return;
    }
    d.ms += ms;
    // The ticks that fell due; the wait that slept handles them.
    while (int32_t(d.ms - d.schedule.due) >= 0) {
        d.schedule.advance();
        produce_tick();
    }
}

// ---- Main-thread calls ------------------------------------------------------------------------

namespace detail {
// The limit of a wait (real time) for the main thread or the flip thread:
// only a thread that hangs reaches it, not one on a loaded machine.
inline constexpr uint32_t kThreadHangMs = 60000;
inline std::atomic<uint32_t> marks{0};
inline uint32_t run_seed = 1;  // Options::seed of the run
inline void mark() { marks.fetch_add(1); }

// Waits (real time, bounded) until the main thread has handled every event
// pushed before.
inline bool main_thread_caught_up() {
    const uint32_t before = marks.load();
    if (!Game_PushUserEvent(GAME_EVENT_CALL, reinterpret_cast<void*>(&mark))) return false;
    const uint32_t start = SDL_GetTicks();
    while (marks.load() == before) {
        if (SDL_GetTicks() - start > kThreadHangMs || Thread_Exited.load()) return false;
        SDL_Delay(1);
    }
    return true;
}

inline std::vector<uint32_t> read_pixels;
inline int read_w = 0, read_h = 0;  // the output's size at the read
inline std::atomic<int> read_done{0};
inline void read_renderer() {
    int& w = read_w;
    int& h = read_h;
    w = h = 0;
    read_pixels.clear();
    if (Game_Renderer && SDL_GetRendererOutputSize(Game_Renderer, &w, &h) == 0 && w > 0 && h > 0) {
        read_pixels.resize(size_t(w) * h);
        if (SDL_RenderReadPixels(Game_Renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, read_pixels.data(), w * 4) != 0)
            read_pixels.clear();
        for (uint32_t& p : read_pixels) p &= 0xFFFFFF;
    }
    read_done = 1;
}

// The host pixel that the platform maps to game pixel g on one axis.
inline int host_axis(int g, int ul, uint32_t aspect, int size) {
    for (int px = 0; px < size; px++)
        if (int((int64_t(px) * aspect + 0x7FFF) >> 16) == g) return ul + px;
    return ul;
}
}  // namespace detail

// ---- The scenario's side ----------------------------------------------------------------------

class Play {
public:
    // The run's seed ("seed=N"), for a scenario that seeds the game again
    // part of the way.
    static uint32_t seed() { return detail::run_seed; }

    // ---- Waits (false: the run failed or the game ended; the scenario should return) ----

    // n ticks pass.
    bool frames(uint32_t n) {
        const uint32_t target = driver().ticks + n;
        return wait([target] { return driver().ticks >= target; }, n + 1, nullptr);
    }
    // Ticks pass until cond holds (checked at each tick, on the game thread),
    // at most max_ticks; a timeout fails the run with "what".
    bool until(const char* what, std::function<bool()> cond, uint32_t max_ticks = 1800) {
        if (cond()) return true;
        return wait(std::move(cond), max_ticks, what);
    }
    uint32_t ticks() const { return driver().ticks; }
    bool ended() const { return driver().game_ended; }
    bool failed() const { return driver().failed; }

    // ---- Keys ----
    void key_down(SDL_Keycode sym, uint16_t mod = KMOD_NONE) { push_key(sym, true, mod); }
    void key_up(SDL_Keycode sym, uint16_t mod = KMOD_NONE) { push_key(sym, false, mod); }
    // An auto-repeat of a held key, as a window system sends it while the
    // key stays down: a press marked as a repeat.
    void key_repeat(SDL_Keycode sym, uint16_t mod = KMOD_NONE) { push_key(sym, true, mod, true); }
    // Pressed, a tick, released, a tick.
    bool key(SDL_Keycode sym, uint16_t mod = KMOD_NONE) {
        key_down(sym, mod);
        if (!frames(1)) return false;
        key_up(sym, mod);
        return frames(1);
    }
    // Held for n ticks (cursor keys that move the party), then released.
    bool hold(SDL_Keycode sym, uint32_t n, uint16_t mod = KMOD_NONE) {
        key_down(sym, mod);
        if (!frames(n)) return false;
        key_up(sym, mod);
        return frames(1);
    }
    // sym while Alt is held (Alt+F1 ...).
    // The game reads the modifier when it takes the key from its buffer,
    // which may be a few ticks after the press: both stay held till then.
    bool alt_key(SDL_Keycode sym) {
        key_down(SDLK_LALT, KMOD_LALT);
        if (!frames(2)) return false;
        key_down(sym, KMOD_LALT);
        if (!frames(3)) return false;
        key_up(sym, KMOD_LALT);
        if (!frames(2)) return false;
        key_up(SDLK_LALT);
        return frames(1);
    }
    // Letters, digits, space and punctuation as typed on a US keyboard;
    // capitals with Shift.
    bool text(const std::string& s) {
        for (char c : s) {
            const bool upper = c >= 'A' && c <= 'Z';
            const SDL_Keycode sym = upper ? SDL_Keycode(c - 'A' + 'a') : SDL_Keycode(c);
            if (!key(sym, upper ? KMOD_LSHIFT : KMOD_NONE)) return false;
        }
        return true;
    }

    // ---- The window ----
    // What the window system tells of the window (SDL_WINDOWEVENT_MINIMIZED,
    // _RESTORED, _FOCUS_LOST, ...).
    void window_event(Uint8 what) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = window_id();
        e.window.event = what;
        push(e);
    }

    // ---- Mouse (game pixels) ----
    void mouse_move(int x, int y) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = window_id();
        host_xy(x, y, e.motion.x, e.motion.y);
        e.motion.state = buttons_;
        push(e);
    }
    void button(uint8_t which, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.windowID = window_id();
        e.button.button = which;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        host_xy(x_, y_, e.button.x, e.button.y);
        const uint32_t bit = SDL_BUTTON(which);
        buttons_ = down ? (buttons_ | bit) : (buttons_ & ~bit);
        push(e);
    }
    // Move, two ticks, press, two ticks, release, two ticks.
    bool click(int x, int y, uint8_t which = SDL_BUTTON_LEFT) {
        mouse_move(x, y);
        if (!frames(2)) return false;
        button(which, true);
        if (!frames(2)) return false;
        button(which, false);
        return frames(2);
    }

    // ---- Interface objects (the UI object pool) ----
    struct Object {
        uint16_t handle = 0, parent = 0;
        uint32_t ui_class = 0;
        int x = 0, y = 0, width = 0, height = 0;  // on the screen
    };
    static std::vector<Object> objects() {
        std::vector<Object> v;
        for (uint16_t h = 1; h <= UI_MAX_OBJECTS; h++) {
            const uint32_t a = Object_pool.table[h];
            const auto* o = a ? static_cast<const UiObject*>(Game_ToHostChecked(a, sizeof(UiObject))) : nullptr;
            if (o) v.push_back({h, o->parent, o->ui_class, o->x, o->y, o->width, o->height});
        }
        return v;
    }
    // The objects of one class (a class function such as Button_class()), or
    // the children of one object, in handle order.
    static std::vector<Object> objects_of_class(uint32_t ui_class) {
        std::vector<Object> v;
        for (const Object& o : objects())
            if (o.ui_class == ui_class) v.push_back(o);
        return v;
    }
    static std::vector<Object> children_of(uint16_t parent) {
        std::vector<Object> v;
        for (const Object& o : objects())
            if (o.parent == parent) v.push_back(o);
        return v;
    }
    // The menu's entry a shown pop-up menu entry stands for (its label,
    // flags and the reason it is refused; null when it is none).
    static const PopupMenuEntry* popup_menu_entry(const Object& o) {
        if (o.ui_class != Popup_entry_class()) return nullptr;
        const auto* e = static_cast<const PopupEntry*>(Game_ToHostChecked(Object_pool.table[o.handle], sizeof(PopupEntry)));
        const uint32_t wa = o.parent <= UI_MAX_OBJECTS ? Object_pool.table[o.parent] : 0;
        const auto* w = wa ? static_cast<const PopupWindow*>(Game_ToHostChecked(wa, sizeof(PopupWindow))) : nullptr;
        if (!e || !w || e->line >= POPUP_MAX_LINES) return nullptr;
        const auto* m = static_cast<const PopupMenu*>(Game_ToHostChecked(w->menu, sizeof(PopupMenu)));
        const uint16_t index = w->lines[e->line];
        if (!m || index >= m->count) return nullptr;
        return static_cast<const PopupMenuEntry*>(
            Game_ToHostChecked(m->entries + uint32_t(sizeof(PopupMenuEntry)) * index, sizeof(PopupMenuEntry)));
    }
    // The system text labelling a shown pop-up menu entry (0 when it is
    // none).
    static uint16_t popup_label(const Object& o) {
        const PopupMenuEntry* me = popup_menu_entry(o);
        return me ? me->label : 0;
    }
    // The shown entry of an open pop-up menu whose label is system text
    // `label` (handle 0 when none).
    static Object popup_entry(uint16_t label) {
        for (const Object& o : objects())
            if (o.ui_class == Popup_entry_class() && popup_label(o) == label) return o;
        return {};
    }
    // Clicks the middle of an object; false when it does not exist.
    bool click_object(const Object& o, uint8_t which = SDL_BUTTON_LEFT) {
        if (!o.handle) return false;
        return click(o.x + o.width / 2, o.y + o.height / 2, which);
    }

    // ---- Read-back ----
    // The shown page: 360 x 240 palette indices.
    std::vector<uint8_t> screen() const {
        std::vector<uint8_t> px(size_t(W) * H);
        if (Game_FrameBuffer) {
            // The display start is a line, as the flip takes it.
            const uint32_t line = std::min<uint32_t>(Game_DisplayStart.load(), GAME_FRAMEBUFFER_SIZE / W - H);
            std::memcpy(px.data(), Game_FrameBuffer + size_t(line) * W, px.size());
        }
        return px;
    }
    // The colours the platform shows the indices in (0xRRGGBB).
    std::vector<uint32_t> palette() const {
        std::vector<uint32_t> p(256);
        for (int i = 0; i < 256; i++) p[i] = Display_Palette[i] & 0xFFFFFF;
        return p;
    }
    // One read of what the renderer shows now, without a flip request (a
    // video presents its own frames); its size in detail::read_w, read_h.
    std::vector<uint32_t> read_output() {
        detail::read_done = 0;
        if (!Game_PushUserEvent(GAME_EVENT_CALL, reinterpret_cast<void*>(&detail::read_renderer))) return {};
        const uint32_t start = SDL_GetTicks();
        while (!detail::read_done.load() && SDL_GetTicks() - start < detail::kThreadHangMs) SDL_Delay(1);
        return detail::read_done.load() ? detail::read_pixels : std::vector<uint32_t>{};
    }
    // The picture read back from the renderer (720 x 480, 0xRRGGBB) once
    // three reads with flips between them agree; empty when there is none.
    std::vector<uint32_t> presented() {
        std::vector<uint32_t> last;
        int same = 0;
        for (int round = 0; round < 100 && same < 2; round++) {
            std::vector<uint32_t> now = read_presented();
            same = !now.empty() && now == last ? same + 1 : 0;
            last = std::move(now);
        }
        return same >= 2 ? last : std::vector<uint32_t>{};
    }
    // True when the presented picture is the shown page through the palette,
    // each game pixel a 2 x 2 block. The flips run on other threads: reads
    // go on until one matches (a thread that hangs ends them).
    bool presented_matches_screen() {
        const std::vector<uint8_t> s = screen();
        const std::vector<uint32_t> pal = palette();
        std::vector<uint32_t> expected(size_t(4) * W * H);
        for (int y = 0; y < 2 * H; y++)
            for (int x = 0; x < 2 * W; x++) expected[size_t(y) * 2 * W + x] = pal[s[size_t(y / 2) * W + x / 2]];
        const uint32_t start = SDL_GetTicks();
        do {
            if (read_presented() == expected) return true;
        } while (SDL_GetTicks() - start < detail::kThreadHangMs);
        return false;
    }
    template <class T>
    static uint64_t hash(const std::vector<T>& v) {
        uint64_t h = 0xcbf29ce484222325ull;
        const auto* b = reinterpret_cast<const uint8_t*>(v.data());
        for (size_t i = 0; i < v.size() * sizeof(T); i++) h = (h ^ b[i]) * 0x100000001b3ull;
        return h;
    }
    // The shown page through the palette as a binary PPM (for looking at a
    // frame while writing a scenario).
    void save_ppm(const std::string& path) const { write_ppm(path, screen(), palette()); }
    // A page of palette indices (W x H) through the colours as a binary PPM.
    static void write_ppm(const std::string& path, const std::vector<uint8_t>& page, const std::vector<uint32_t>& pal) {
        std::ofstream f(path, std::ios::binary);
        f << "P6\n" << W << " " << H << "\n255\n";
        for (uint8_t i : page) {
            const char rgb[3] = {char(pal[i] >> 16), char(pal[i] >> 8), char(pal[i])};
            f.write(rgb, 3);
        }
    }
    // A file of the game directory (the current directory), its path's
    // letters in any case ("SAVES/SAVE.001" finds saves/save.001); empty or
    // false when missing.
    static std::string file(const std::string& name) {
        std::ifstream f(path_of(name), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    }
    static bool exists(const std::string& name) { return !path_of(name).empty(); }
    static std::string path_of(const std::string& name) { return case_path::find(".", name); }

    // ---- Results ----
    void report(const std::string& key, const std::string& value) { out(key + "=" + value); }
    // A number as it is: a signed value stays signed ("-1" for "not found"),
    // which the test side reads back with std::atoi.
    template <typename T>
        requires std::is_integral_v<T> || std::is_enum_v<T>
    void report(const std::string& key, T value) {
        if constexpr (std::is_enum_v<T>) report(key, std::to_string(std::underlying_type_t<T>(value)));
        else report(key, std::to_string(value));
    }
    bool check(const std::string& name, bool ok) {
        out("check " + name + (ok ? " ok" : " FAILED"));
        return ok;
    }
    // Fails the run: the line "play fail <why>" and the game is closed.
    void fail(const std::string& why) {
        std::string modules;
        for (uint16_t i = 0; i <= Module_depth && i < UI_MODULE_LEVELS; i++)
            modules += (i ? "," : "") + std::to_string(Module_stack[i].kind);
        out("fail " + why + " (module kinds " + modules + ")");
        driver().failed = true;
        close();
    }
    // Closes the game as closing its window does.
    void close() {
        // A second quit event while the first is handled ends the process at once.
        if (driver().close_sent.exchange(true)) return;
        SDL_Event e{};
        e.type = SDL_QUIT;
        SDL_PushEvent(&e);
    }

private:
    bool wait(std::function<bool()> cond, uint32_t max_ticks, const char* what) {
        Driver& d = driver();
        {
            std::unique_lock<std::mutex> lock(d.m);
            if (d.game_ended || d.failed) return false;
            d.condition = std::move(cond);
            d.until_tick = d.ticks + max_ticks;
            d.timed_out = false;
            d.waiting = true;
            d.scenario_turn = false;
            d.cv.notify_all();
            d.cv.wait(lock, [&] { return d.scenario_turn || d.game_ended; });
            d.condition = nullptr;
            if (!d.scenario_turn) return false;  // the game ended meanwhile
            if (!d.timed_out) return true;
        }
        const bool watchdog = d.watchdog && d.ticks >= d.watchdog;
        fail(std::string(watchdog ? "watchdog" : "timeout") + (what ? std::string(" waiting for ") + what : "") +
             " at tick " + std::to_string(d.ticks));
        return false;
    }
    // One read of the renderer after a flip request (main thread).
    std::vector<uint32_t> read_presented() {
        Game_PushUserEvent(GAME_EVENT_FLIP, nullptr);
        SDL_Delay(20);
        return read_output();
    }
    uint32_t window_id() const { return Game_Window ? SDL_GetWindowID(Game_Window) : 0; }
    void host_xy(int x, int y, int32_t& hx, int32_t& hy) {
        x_ = x;
        y_ = y;
        hx = detail::host_axis(x, Picture_Position_UL_X, Game_VideoAspectX, Display_Width);
        hy = detail::host_axis(y, Picture_Position_UL_Y, Game_VideoAspectY, Display_Height);
    }
    void push_key(SDL_Keycode sym, bool down, uint16_t mod, bool repeat = false) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = window_id();
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.repeat = repeat ? 1 : 0;
        e.key.keysym.sym = sym;
        e.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
        e.key.keysym.mod = mod;
        push(e);
    }
    void push(SDL_Event& e) {
        SDL_PushEvent(&e);
        if (!detail::main_thread_caught_up()) out("note input not taken by the event loop");
    }
    int x_ = 0, y_ = 0;
    uint32_t buttons_ = 0;
};

// ---- The program ------------------------------------------------------------------------------

using Scenario = void (*)(Play&);

namespace detail {
inline std::vector<std::string> arg_text;
}

// Runs the scenario named by argv[1] against the game; returns the process's
// exit code (the game's, or 2 for a failed run or an unknown scenario).
inline int main(int argc, char** argv, std::vector<std::pair<const char*, Scenario>> scenarios,
                Options options = {}) {
    // The words: the arguments, or KX_PROG_MODE split at spaces.
    std::vector<std::string> words(argv + std::min(argc, 1), argv + argc);
    if (words.empty() && std::getenv("KX_PROG_MODE")) {
        std::string w;
        for (const char* c = std::getenv("KX_PROG_MODE");; c++) {
            if (*c && *c != ' ') {
                w += *c;
                continue;
            }
            if (!w.empty()) words.push_back(w);
            w.clear();
            if (!*c) break;
        }
    }
    Scenario scenario = nullptr;
    if (!words.empty())
        for (auto& [name, fn] : scenarios)
            if (words[0] == name) scenario = fn;
    if (!scenario) {
        std::fprintf(stderr, "usage: %s SCENARIO [seed=N] [watchdog=TICKS] [game words]\n", argv[0]);
        return 2;
    }
    for (size_t i = 1; i < words.size(); i++) {
        const std::string& a = words[i];
        if (a.rfind("seed=", 0) == 0) options.seed = uint32_t(std::strtoul(a.c_str() + 5, nullptr, 10));
        else if (a.rfind("watchdog=", 0) == 0)
            options.watchdog_ticks = uint32_t(std::strtoul(a.c_str() + 9, nullptr, 10));
        else options.game_args.push_back(a);
    }
    Driver& d = driver();
    d.watchdog = options.watchdog_ticks;
#ifdef KX_BUILD_DIR
    // The MIDI plug-ins lie beside KX-Main, not beside the test programs.
    MidiPlugin_Directory = KX_BUILD_DIR;
#endif
    detail::run_seed = options.seed;
    Game_srand(options.seed);
    Game_TimerClock = {clock_ticks, clock_delay};

    std::thread script([scenario] {
        Play p;
        scenario(p);
        Driver& dr = driver();
        {
            std::lock_guard<std::mutex> lock(dr.m);
            dr.scenario_done = true;
            dr.waiting = false;
            dr.cv.notify_all();
        }
        // A scenario that leaves the game running closes it.
        if (!dr.game_ended) p.close();
    });
    // The game starts once the scenario waits for its first tick.
    {
        std::unique_lock<std::mutex> lock(d.m);
        d.cv.wait(lock, [&] { return d.waiting || d.scenario_done; });
    }

    // The command line the game sees: the program, then the game words.
    detail::arg_text.assign(1, argv[0]);
    for (const std::string& a : options.game_args) detail::arg_text.push_back(a);
    std::vector<char*> game_argv;
    for (std::string& a : detail::arg_text) game_argv.push_back(a.data());
    game_argv.push_back(nullptr);
    const int code = Game_ProcessMain(int(game_argv.size() - 1), game_argv.data());

    {
        std::lock_guard<std::mutex> lock(d.m);
        d.game_ended = true;
        d.scenario_turn = false;
        d.cv.notify_all();
    }
    script.join();
    out("end " + std::to_string(code) + " ticks=" + std::to_string(d.ticks));
    return d.failed ? 2 : code;
}

}  // namespace kx_play
