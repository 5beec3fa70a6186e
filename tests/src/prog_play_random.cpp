// A seeded random player on the play driver (support/kx_play.h): the whole
// game on a demo directory, driven by random keys, clicks and drags drawn
// from the run's seed, over every screen it reaches. test_play_random.cpp
// runs short seeded games in the suite.
//
//   random  the start-up menu, then `inputs=N` random inputs (300 without
//           the word). The words "seed=N" (also the game's rand) and
//           "inputs=N" reproduce a run input for input.
//
// The inputs are drawn by what is on the screen: on the maps cursor keys
// held (some walks head for a place of the demo's map 300: the merchant,
// Corwen, the chests, the lock stand, the way into the 3D map, the inn), the
// pop-up menu of a square near the party, the member keys (inventories),
// Escape (the main menu); everywhere clicks on the interface's objects
// (buttons, menu entries, list lines, item slots), drags between them, clicks
// anywhere, keys; in the options window the hidden word now and then (debug
// mode: Alt+F8's battle, Alt+F2's map jump); in a battle the tactical
// window's squares and its round button; in a text input letters and Return.
//
// After every input:
//   - the game took it: the platform's key and mouse queues and the
//     button-event ring are empty within kTakeTicks ticks (a loop that stops
//     reading input for good fails here; the driver's clock only runs while
//     the game waits, so a loop that never waits stops the ticks, and a
//     real-time watchdog ends the run);
//   - no entry on the error stack, no ERROR.LOG;
//   - on a map: the party has moved within kStillInputs inputs taken on the
//     map, else each cursor key is held in turn (text windows that open are
//     closed) and one of them must move it (else a soft-lock).
// A failure prints "play fail ...", then the seed, the input count and the
// last inputs ("play tail #n tick map:x,y screen what"); a crash or a sanitizer's
// report prints the same tail from its signal. At the end: "play screens=..."
// (every screen reached, in the order first reached), "play inputs=N".
// Saved games go to the demo directory's SAVES (eight slots at most are
// offered to the random names typed), as everything the game writes.
//
// Longer runs: for s in $(seq 1 100); do d=$(mktemp -d); build/tools/demo_gen/demo_gen $d/g;
//   (cd $d/g && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy build/testbin/prog_play_random random
//   seed=$s inputs=2000 nosound); rm -rf $d; done
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/input.h"
#include "render3d/engine3d.h"
#include "src/chest.h"
#include "src/combat/combat.h"
#include "src/combat/tactical_window.h"
#include "src/debug.h"
#include "src/dialogue/dialogue.h"
#include "src/doors.h"
#include "src/game_state.h"
#include "src/invento.h"
#include "src/loot.h"
#include "src/mainmenu.h"
#include "src/map/2d_map.h"
#include "src/map/2d_view.h"
#include "src/map/automap_window.h"
#include "src/map/lab_data.h"
#include "src/map/map3d.h"
#include "src/merchant.h"
#include "src/options_window.h"
#include "src/resting.h"
#include "src/ui/boolreq.h"
#include "src/ui/layers.h"
#include "src/ui/popup.h"
#include "src/ui/selwin.h"
#include "src/ui/textinput.h"
#include "src/ui/userface.h"
#include "support/kx_play.h"
#include "support/kx_play_battle.h"
#include "support/kx_play_steps.h"
#include "tools/demo_gen/demo_data.h"
#include "zk/blev.h"
#include "zk/error.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

namespace {

using namespace kx_play;

// Ticks an input may wait before the game takes it (a text window's pause,
// a round of a battle, a fade, an hour's time steps run in between).
constexpr uint32_t kTakeTicks = 60 * 60;
// Inputs taken on a map without the party moving before the soft-lock probe.
constexpr int kStillInputs = 80;
// Real seconds without a tick before the run counts as hung.
constexpr int kHangSeconds = 120;

// ---- The run's random numbers (its own generator: the game's rand stays the game's) -------

struct Random {
    uint64_t s;
    uint64_t next() {
        uint64_t z = (s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    int below(int n) { return n <= 0 ? 0 : int(next() % uint64_t(n)); }
    int range(int lo, int hi) { return lo + below(hi - lo + 1); }
    bool chance(int percent) { return below(100) < percent; }
};

// ---- The inputs' tail, printed on a failure or from a fatal signal -----------------------------

constexpr int kTail = 40;
constexpr int kLine = 160;
char g_tail[kTail][kLine];
std::atomic<uint32_t> g_count{0};
uint32_t g_seed = 1;

bool g_trace = false;  // every input on stdout ("trace")

void note(const std::string& what) {
    const uint32_t n = g_count.fetch_add(1) + 1;
    std::snprintf(g_tail[n % kTail], kLine, "#%u t=%u %u:%u,%u %s", n, driver().ticks, GameState.map, GameState.x,
                  GameState.y, what.c_str());
    if (g_trace) std::printf("play input %s\n", g_tail[n % kTail]);
}

// Async-signal-safe: write() only.
void write_text(const char* s) {
    if (write(2, s, std::strlen(s)) < 0) {
    }
}
void write_number(uint32_t v) {
    char b[12];
    int i = 11;
    b[i] = 0;
    do b[--i] = char('0' + v % 10), v /= 10;
    while (v && i > 0);
    write_text(b + i);
}
void print_tail_raw() {
    write_text("play seed=");
    write_number(g_seed);
    write_text(" inputs=");
    const uint32_t n = g_count.load();
    write_number(n);
    write_text("\n");
    for (uint32_t i = n > kTail - 1 ? n - (kTail - 1) : 1; i <= n; i++) {
        write_text("play tail ");
        write_text(g_tail[i % kTail]);
        write_text("\n");
    }
}
void print_tail() {
    std::fflush(stdout);
    print_tail_raw();
    // The driver's lines go to stdout: the tail too, where the test reads it.
    const uint32_t n = g_count.load();
    std::printf("play failed_seed=%u\nplay failed_inputs=%u\n", g_seed, n);
    for (uint32_t i = n > kTail - 1 ? n - (kTail - 1) : 1; i <= n; i++) std::printf("play tail %s\n", g_tail[i % kTail]);
    std::fflush(stdout);
}

void on_fatal_signal(int sig) {
    write_text("play fatal signal ");
    write_number(uint32_t(sig));
    write_text("\n");
    print_tail_raw();
    signal(sig, SIG_DFL);
    raise(sig);
}
#if defined(__SANITIZE_ADDRESS__)
void on_sanitizer_death() { print_tail_raw(); }
#endif

// ---- Screens ---------------------------------------------------------------------------------

// Some module records are filled in when first used: an empty one is no
// module (the stack's base is empty too).
bool module_is(uint16_t level, const ModuleRecord& m) {
    static const ModuleRecord none{};
    return std::memcmp(&m, &none, sizeof m) != 0 && std::memcmp(&Module_stack[level], &m, sizeof m) == 0;
}
bool on_stack(const ModuleRecord& m) {
    for (uint16_t i = 0; i <= Module_depth && i < UI_MODULE_LEVELS; i++)
        if (module_is(i, m)) return true;
    return false;
}
bool any_of_class(uint32_t ui_class) { return !Play::objects_of_class(ui_class).empty(); }

uint16_t g_menu_choice = 0;  // the main menu's entry clicked last (save or load)

// The screen the player is on: the uppermost of the known modules.
std::string screen_name() {
    for (int i = std::min<int>(Module_depth, UI_MODULE_LEVELS - 1); i >= 0; i--) {
        const auto level = uint16_t(i);
        if (module_is(level, Dialogue_module)) return "conversation";
        if (module_is(level, CombatModule) || (In_combat && module_is(level, SquareSelectionModule)))
            return "combat";
        if (module_is(level, CombatLootModule) || module_is(level, LeavingMemberLootModule)) return "loot";
        if (module_is(level, MerchantModule)) return "merchant";
        if (module_is(level, ChestModule) || module_is(level, ChestLockModule)) return "chest";
        if (module_is(level, DoorModule)) return "door";
        if (module_is(level, InventoryModule)) return "inventory";
        if (module_is(level, AutomapModule)) return "automap";
        if (module_is(level, SleepModule)) return "sleep";
        if (module_is(level, MainMenuModule)) {
            if (any_of_class(Options_window_class())) return "options";
            if (any_of_class(List_entry_class()) && (g_menu_choice == kTextSave || g_menu_choice == kTextLoad))
                return g_menu_choice == kTextSave ? "save" : "load";
            return "menu";
        }
        if (module_is(level, Map3DModule)) return "map3d";
        if (module_is(level, Map2DModule)) return "map2d";
    }
    return "other";
}

// What lies over the screen: a pop-up menu, a requester, a text input, a text window.
std::string overlay_name() {
    if (any_of_class(Text_input_class())) return "input";
    if (any_of_class(Yes_no_window_class())) return "yesno";
    if (any_of_class(Popup_window_class())) return "popup";
    if (text_window_open()) return "window";
    return "";
}

bool on_a_map() { return !at_main_menu() && GameState.map != 0 && Module_depth == 1 && overlay_name().empty(); }

// Where the party stands: the map, its square, and in 3D the camera.
struct Place {
    uint16_t map = 0, x = 0, y = 0;
    int32_t cx = 0, cz = 0;
    uint16_t fx = 0, fz = 0;
    bool operator==(const Place& o) const {
        return map == o.map && x == o.x && y == o.y && cx == o.cx && cz == o.cz && fx == o.fx && fz == o.fz;
    }
};
Place place() {
    Place p{GameState.map, GameState.x, GameState.y};
    if (on_stack(Map3DModule)) {
        p.cx = camera_3d.x;
        p.cz = camera_3d.z;
        p.fx = camera_3d.x_fraction;
        p.fz = camera_3d.z_fraction;
    }
    return p;
}

// The game has read every input given to it.
bool input_taken() {
    return Game_KQueueRead.load() == Game_KQueueWrite.load() && Game_MQueueRead.load() == Game_MQueueWrite.load() &&
           Game_KBufferRead.load() == Game_KBufferWrite.load() && BLEV_ReadIndex == BLEV_WriteIndex;
}

// ---- The player ------------------------------------------------------------------------------

struct Goal {
    const char* name;
    int x, y;            // where the party stands
    int target_x, target_y;  // the square whose pop-up menu it opens there (its own: walked onto)
};
// Places of map 300 worth reaching.
const Goal kGoals[] = {
    {"merchant", demo_data::kCrateX - 1, demo_data::kMerchantY, demo_data::kMerchantX, demo_data::kMerchantY},
    {"crate", demo_data::kCrateX - 1, demo_data::kCrateY, demo_data::kCrateX, demo_data::kCrateY},
    {"corwen", demo_data::kCorwenX, demo_data::kCorwenY + 1, demo_data::kCorwenX, demo_data::kCorwenY},
    {"lock door", demo_data::kLockDoorX - 1, demo_data::kLockDoorY, demo_data::kLockDoorX, demo_data::kLockDoorY},
    {"lock chest", demo_data::kLockStandX, demo_data::kLockStandY, demo_data::kLockChestX, demo_data::kLockChestY},
    {"chest", demo_data::kChestX + 1, demo_data::kGoodsY, demo_data::kChestX, demo_data::kGoodsY},
    {"simple chest", demo_data::kSimpleChestX, demo_data::kGoodsY, demo_data::kSimpleChestX, demo_data::kGoodsY},
    {"3D map", demo_data::kDungeonExitX, demo_data::kDungeonExitY, demo_data::kDungeonExitX, demo_data::kDungeonExitY},
    {"inn", demo_data::kInnX + 1, demo_data::kPlaceY, demo_data::kInnX, demo_data::kPlaceY},
    {"riddle", demo_data::kRiddleX, demo_data::kRiddleY, demo_data::kRiddleX, demo_data::kRiddleY},
};

const SDL_Keycode kArrows[4] = {SDLK_UP, SDLK_DOWN, SDLK_LEFT, SDLK_RIGHT};

std::string key_name(SDL_Keycode k) {
    const char* n = SDL_GetKeyName(k);
    return n && *n ? n : std::to_string(k);
}

class Player {
public:
    Player(Play& p, uint32_t seed, uint32_t inputs) : p_(p), rnd_{uint64_t(seed) * 0x2545F4914F6CDD1Dull + 1}, inputs_(inputs) {}

    void run() {
        if (!p_.until("start-up menu", menu_shown, 1200)) return fault("no start-up menu");
        reached(screen_name());
        last_ = place();
        uint32_t done = 0;
        for (; done < inputs_ && !p_.ended(); done++)
            if (!one_input() || !after_input()) break;
        // The game may end by itself (the main menu's Quit): the run ends there.
        if (p_.ended() && !p_.failed()) p_.report("game_quit", g_count.load());
        std::string list;
        for (const std::string& s : screens_) list += (list.empty() ? "" : ",") + s;
        p_.report("screens", list);
        p_.report("inputs", done);
        std::string counts;
        for (const auto& [w, n] : per_screen_) counts += (counts.empty() ? "" : ",") + w + ":" + std::to_string(n);
        p_.report("inputs_by_screen", counts);
        p_.report("ticks", p_.ticks());
        p_.report("end_state", std::to_string(GameState.map) + "," + std::to_string(GameState.x) + "," +
                                   std::to_string(GameState.y) + "," + std::to_string(Play::hash(p_.screen())));
    }

private:
    // ---- Checks ----
    void fault(const std::string& why) {
        if (!p_.failed()) p_.fail(why);
        print_tail();
    }
    void reached(const std::string& s) {
        for (const std::string& t : screens_)
            if (t == s) return;
        screens_.push_back(s);
        p_.report("reached_" + s, g_count.load());
    }

    bool after_input() {
        if (p_.ended()) return false;
        if (!p_.until("the input taken", input_taken, kTakeTicks)) {
            if (p_.ended() && !p_.failed()) return false;
            fault("input not taken within " + std::to_string(kTakeTicks) + " ticks");
            return false;
        }
        if (p_.failed()) {
            fault("the driver failed");
            return false;
        }
        if (!errors_clear()) return false;
        const std::string s = screen_name();
        reached(s);
        const std::string o = overlay_name();
        if (!o.empty()) reached(s + "+" + o);
        if (on_a_map()) {
            const Place now = place();
            if (now == last_) still_++;
            else still_ = 0;
            last_ = now;
            if (still_ >= kStillInputs && !can_move()) return false;
        } else {
            last_ = place();
        }
        return true;
    }

    bool errors_clear() {
        if (ERROR_num_errors != 0) {
            std::string entries;
            for (uint32_t i = 0; i < ERROR_num_errors; i++)
                entries += std::string(i ? " | " : "") + ERROR_FormatEntry(i, ERROR_PRINT_MODULE | ERROR_PRINT_MESSAGE);
            fault("error stack: " + entries);
            return false;
        }
        if (Play::exists("ERROR.LOG")) {
            fault("ERROR.LOG written: " + Play::file("ERROR.LOG").substr(0, 400));
            return false;
        }
        return true;
    }

    // The soft-lock probe, as a player tries: the pointer put on the map
    // view (keys go to the object under the pointer), each cursor key held
    // in turn, then the left button held at each side of the view; text
    // windows of squares passed are read and closed with Return. The party
    // must move (or the map or the screen change).
    bool can_move() {
        const Place before = place();
        auto moved = [&] {
            if (place() == before && on_a_map()) return false;
            still_ = 0;
            last_ = place();
            return true;
        };
        auto settle = [&] {
            if (!p_.frames(10)) return false;
            for (int w = 0; w < 5 && text_window_open(); w++) {
                note("probe closes a window");
                if (!p_.frames(45) || !p_.key(SDLK_RETURN) || !p_.frames(5)) return false;
            }
            return true;
        };
        note("probe points at the map");
        p_.mouse_move(180, 96);
        if (!p_.frames(2)) return !p_.failed() || (fault("probe"), false);
        for (SDL_Keycode k : kArrows) {
            note("probe hold " + key_name(k));
            if (!p_.hold(k, 40) || !settle()) return !p_.failed() || (fault("probe"), false);
            if (moved()) return true;
        }
        static const int sides[4][2] = {{180, 8}, {180, 184}, {8, 96}, {352, 96}};
        for (const auto& at : sides) {
            note("probe holds the left button at " + std::to_string(at[0]) + "," + std::to_string(at[1]));
            p_.mouse_move(at[0], at[1]);
            if (!p_.frames(2)) return !p_.failed() || (fault("probe"), false);
            p_.button(SDL_BUTTON_LEFT, true);
            if (!p_.frames(40)) return !p_.failed() || (fault("probe"), false);
            p_.button(SDL_BUTTON_LEFT, false);
            if (!settle()) return !p_.failed() || (fault("probe"), false);
            if (moved()) return true;
        }
        fault("soft-lock: the party cannot move from map " + std::to_string(before.map) + " (" +
              std::to_string(before.x) + "," + std::to_string(before.y) + ")");
        return false;
    }

    // ---- Inputs ----
    bool one_input() {
        const std::string s = screen_name(), o = overlay_name();
        const std::string where = s + (o.empty() ? "" : "+" + o);
        count(where);
        if (s == "menu" && o == "popup" && rnd_.chance(GameState.map ? 40 : 60)) return menu_entry(where);
        if (o == "popup" && s != "menu" && rnd_.chance(60)) {
            const auto entries = Play::objects_of_class(Popup_entry_class());
            if (!entries.empty()) {
                const Play::Object& e = entries[size_t(rnd_.below(int(entries.size())))];
                note(where + " pop-up entry " + std::to_string(e.handle));
                return p_.click_object(e);
            }
        }
        if (s == "options" && !DebugMode && rnd_.chance(40)) {
            // Typed with the pointer on the window, which takes the keys.
            const auto windows = Play::objects_of_class(Options_window_class());
            if (!windows.empty()) {
                p_.mouse_move(windows.front().x + windows.front().width / 2, windows.front().y + 10);
                if (!p_.frames(2)) return false;
            }
            note(where + " types the hidden word");
            return p_.text("quidnep") && p_.frames(90);
        }
        if (o == "input") return typing(where);
        if (o == "window") return window(where);
        if ((s == "inventory" || s == "chest" || s == "merchant" || s == "loot") && o.empty() && rnd_.chance(6)) {
            note(where + " exit button");
            return p_.click(289 + 28, 171 + 8);
        }
        if (o.empty() && (s == "map2d" || s == "map3d") && Module_depth == 1) return on_map(where, s == "map2d");
        if (s == "combat" && o.empty()) return in_combat(where);
        return anywhere(where);
    }

    void count(const std::string& where) {
        for (auto& [w, n] : per_screen_)
            if (w == where) {
                n++;
                return;
            }
        per_screen_.push_back({where, 1});
    }

    // The main menu: in a game mostly back to it, at the start a game begun
    // or loaded.
    bool menu_entry(const std::string& where) {
        uint16_t label = kTextContinue;
        if (!GameState.map) {
            const int r = rnd_.below(10);
            label = r < 4 ? kTextNewGame : r < 7 ? kTextContinue : kTextLoad;
        }
        const Play::Object o = Play::popup_entry(label);
        if (!o.handle) return anywhere(where);
        g_menu_choice = label;
        note(where + " menu entry " + std::to_string(label));
        return p_.click_object(o);
    }

    // Inputs of every screen.
    bool anywhere(const std::string& where) {
        const int r = rnd_.below(100);
        if (r < 45) return click_object(where);
        if (r < 55) return click_at(where, rnd_.below(W), rnd_.below(H), rnd_.chance(75) ? SDL_BUTTON_LEFT : SDL_BUTTON_RIGHT);
        if (r < 63) return drag(where);
        if (r < 80) return random_key(where);
        if (r < 88) {
            const SDL_Keycode k = rnd_.chance(50) ? SDLK_ESCAPE : SDLK_RETURN;
            note(where + " key " + key_name(k));
            return p_.key(k);
        }
        if (r < 92 && DebugMode) return debug_key(where);
        const uint32_t n = uint32_t(rnd_.range(5, 120));
        note(where + " waits " + std::to_string(n));
        return p_.frames(n);
    }

    // A click, now and then a quick one (pressed and released within a tick).
    bool click_at(const std::string& where, int x, int y, uint8_t button) {
        const bool quick = rnd_.chance(15);
        note(where + (quick ? " quick" : "") + (button == SDL_BUTTON_LEFT ? " click " : " right click ") +
             std::to_string(x) + "," + std::to_string(y));
        if (!quick) return p_.click(x, y, button);
        p_.mouse_move(x, y);
        if (!p_.frames(1)) return false;
        p_.button(button, true);
        p_.button(button, false);
        return p_.frames(2);
    }

    // An object that takes input (one of the current layer's tree, on the
    // screen); Quit only now and then.
    bool pick_object(Play::Object& o) {
        const std::vector<Play::Object> pool = Play::objects();
        const uint16_t root = Object_layer_depth < UI_LAYER_LEVELS ? Object_layers[Object_layer_depth].root : 0;
        auto in_layer = [&](const Play::Object& c) {
            if (!root) return true;
            uint16_t h = c.handle;
            for (int up = 0; up < 32 && h; up++) {
                if (h == root) return true;
                uint16_t parent = 0;
                for (const Play::Object& q : pool)
                    if (q.handle == h) parent = q.parent;
                h = parent;
            }
            return false;
        };
        std::vector<Play::Object> all;
        for (const Play::Object& c : pool)
            if (c.width > 0 && c.height > 0 && c.x < W && c.y < H && c.x + c.width > 0 && c.y + c.height > 0 &&
                in_layer(c))
                all.push_back(c);
        if (all.empty()) return false;
        o = all[size_t(rnd_.below(int(all.size())))];
        if (o.handle == Play::popup_entry(kTextQuit).handle && !rnd_.chance(2)) return pick_object_other(all, o);
        return true;
    }
    bool pick_object_other(const std::vector<Play::Object>& all, Play::Object& o) {
        const uint16_t quit = o.handle;
        std::vector<Play::Object> rest;
        for (const Play::Object& c : all)
            if (c.handle != quit) rest.push_back(c);
        if (rest.empty()) return false;
        o = rest[size_t(rnd_.below(int(rest.size())))];
        return true;
    }
    bool click_object(const std::string& where) {
        Play::Object o;
        if (!pick_object(o)) return click_at(where, rnd_.below(W), rnd_.below(H), SDL_BUTTON_LEFT);
        for (uint16_t label : {kTextSave, kTextLoad, kTextNewGame, kTextContinue, kTextOptions})
            if (o.handle == Play::popup_entry(label).handle) g_menu_choice = label;
        const int x = o.x + rnd_.below(o.width), y = o.y + rnd_.below(o.height);
        const uint8_t b = rnd_.chance(80) ? SDL_BUTTON_LEFT : SDL_BUTTON_RIGHT;
        note(where + (b == SDL_BUTTON_LEFT ? " click object " : " right click object ") + std::to_string(o.handle) +
             " class " + std::to_string(o.ui_class) + " at " + std::to_string(x) + "," + std::to_string(y));
        if (rnd_.chance(5)) {  // a double click
            if (!p_.click(x, y, b)) return false;
            return p_.click(x, y, b);
        }
        return p_.click(x, y, b);
    }

    // Pressed on one object, moved in a few steps, released on another.
    bool drag(const std::string& where) {
        Play::Object a, b;
        if (!pick_object(a) || !pick_object(b)) return click_object(where);
        const int x0 = a.x + a.width / 2, y0 = a.y + a.height / 2, x1 = b.x + b.width / 2, y1 = b.y + b.height / 2;
        const uint8_t button = rnd_.chance(85) ? SDL_BUTTON_LEFT : SDL_BUTTON_RIGHT;
        note(where + " drag " + std::to_string(x0) + "," + std::to_string(y0) + " to " + std::to_string(x1) + "," +
             std::to_string(y1) + (button == SDL_BUTTON_LEFT ? "" : " right"));
        p_.mouse_move(x0, y0);
        if (!p_.frames(2)) return false;
        p_.button(button, true);
        if (!p_.frames(uint32_t(rnd_.range(2, 20)))) return false;
        const int steps = rnd_.range(1, 4);
        for (int i = 1; i <= steps; i++) {
            p_.mouse_move(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps);
            if (!p_.frames(3)) return false;
        }
        p_.button(button, false);
        if (!p_.frames(3)) return false;
        // A drag may leave an item on the pointer: put it down somewhere.
        if (rnd_.chance(50)) return p_.click(rnd_.below(W), rnd_.below(H));
        return true;
    }

    bool random_key(const std::string& where) {
        static const SDL_Keycode keys[] = {
            SDLK_ESCAPE, SDLK_RETURN, SDLK_SPACE, SDLK_TAB, SDLK_UP, SDLK_DOWN, SDLK_LEFT, SDLK_RIGHT, SDLK_PAGEUP,
            SDLK_PAGEDOWN, SDLK_HOME, SDLK_END, SDLK_BACKSPACE, SDLK_DELETE, SDLK_INSERT, SDLK_F1, SDLK_F2, SDLK_F3,
            SDLK_F4, SDLK_F5, SDLK_F6, SDLK_F7, SDLK_F8, SDLK_F9, SDLK_F10, SDLK_F11, SDLK_F12, SDLK_1, SDLK_2,
            SDLK_3, SDLK_4, SDLK_5, SDLK_6, SDLK_7, SDLK_8, SDLK_9, SDLK_0, SDLK_KP_PLUS, SDLK_KP_MINUS,
            SDLK_KP_ENTER, SDLK_KP_8, SDLK_KP_2, SDLK_KP_4, SDLK_KP_6, SDLK_MINUS, SDLK_EQUALS};
        SDL_Keycode k;
        if (rnd_.chance(25)) k = SDL_Keycode('a' + rnd_.below(26));
        else k = keys[rnd_.below(int(sizeof keys / sizeof keys[0]))];
        const uint16_t mod = rnd_.chance(8) ? KMOD_LSHIFT : rnd_.chance(5) ? KMOD_LCTRL : KMOD_NONE;
        note(where + " key " + (mod == KMOD_LSHIFT ? "Shift+" : mod == KMOD_LCTRL ? "Ctrl+" : "") + key_name(k));
        if (mod == KMOD_NONE) return p_.key(k);
        const SDL_Keycode held = mod == KMOD_LSHIFT ? SDLK_LSHIFT : SDLK_LCTRL;
        p_.key_down(held, mod);
        if (!p_.frames(2) || !p_.key(k, mod)) return false;
        p_.key_up(held);
        return p_.frames(1);
    }

    // Debug mode's keys: the battle (Alt+F8), the map jump (Alt+F2, a map
    // number), the others as they come.
    bool debug_key(const std::string& where) {
        // Not Alt+F7: its map 199 is none of the demo's, and a map that does
        // not exist ends the game with its load's error.
        static const SDL_Keycode keys[] = {SDLK_F1, SDLK_F2, SDLK_F3, SDLK_F4, SDLK_F5, SDLK_F6,
                                           SDLK_F9, SDLK_F10, SDLK_F11, SDLK_F8, SDLK_F8, SDLK_F8};
        const SDL_Keycode k = keys[rnd_.below(int(sizeof keys / sizeof keys[0]))];
        note(where + " key Alt+" + key_name(k));
        if (!p_.alt_key(k)) return false;
        if (k == SDLK_F2 && rnd_.chance(80)) {
            // The demo's maps (a map that does not exist ends the game with
            // its load's error: the jump is the developer's tool), or none.
            static const char* maps[] = {"300", "301", "302", "0"};
            const char* m = maps[rnd_.below(4)];
            // Not every screen offers the jump: no input, no number.
            for (int t = 0; t < 60 && !any_of_class(Text_input_class()); t++)
                if (!p_.frames(1)) return false;
            if (!any_of_class(Text_input_class())) return true;
            note(where + " jump to " + m);
            return p_.text(m) && p_.key(SDLK_RETURN);
        }
        return true;
    }

    bool typing(const std::string& where) {
        if (rnd_.chance(15)) return anywhere(where);
        std::string t;
        const int n = rnd_.range(0, 8);
        for (int i = 0; i < n; i++) t += char(rnd_.chance(20) ? '0' + rnd_.below(10) : 'a' + rnd_.below(26));
        note(where + " types \"" + t + "\" and Return");
        return p_.text(t) && p_.key(SDLK_RETURN);
    }

    // A window module: a text window, or a window with buttons (the
    // examine window, the event inspector ...).
    bool window(const std::string& where) {
        Play::Object o;
        if (rnd_.chance(pick_object(o) ? 75 : 30)) return anywhere(where);
        const SDL_Keycode k = rnd_.chance(60) ? SDLK_RETURN : rnd_.chance(50) ? SDLK_SPACE : SDLK_ESCAPE;
        note(where + " waits and key " + key_name(k));
        return p_.frames(uint32_t(rnd_.range(5, 60))) && p_.key(k);
    }

    bool in_combat(const std::string& where) {
        const int r = rnd_.below(100);
        if (r < 35) {
            const int square = rnd_.below(COMBAT_SQUARES);
            const uint8_t b = rnd_.chance(55) ? SDL_BUTTON_RIGHT : SDL_BUTTON_LEFT;
            note(where + (b == SDL_BUTTON_LEFT ? " square " : " right square ") + std::to_string(square));
            return click_square(p_, square, b);
        }
        if (r < 50) {
            note(where + " round button");
            return click_round_button(p_);
        }
        return anywhere(where);
    }

    // ---- The maps ----
    bool on_map(const std::string& where, bool two_d) {
        const int r = rnd_.below(100);
        if (r < 30) return walk(where);
        if (r < 50 && two_d && GameState.map == 300) return walk_to_goal(where);
        if (r < 58 && two_d) return square_menu(where);
        if (r < 64) {
            const SDL_Keycode k = SDL_Keycode(SDLK_F1 + rnd_.below(6));
            note(where + " key " + key_name(k));
            return p_.key(k);
        }
        if (r < 67) {
            note(where + " key Escape");
            return p_.key(SDLK_ESCAPE);
        }
        if (r < 73 && DebugMode) return debug_key(where);
        return anywhere(where);
    }

    // Keys go to the object under the pointer: now and then the pointer is
    // put on the map view first, as a player does.
    bool point_at_map(int percent) {
        if (Mouse_state.y < 192 || !rnd_.chance(percent)) return true;
        p_.mouse_move(rnd_.range(40, 320), rnd_.range(20, 170));
        return p_.frames(2);
    }

    // One or two cursor keys held a while.
    bool walk(const std::string& where) {
        if (!point_at_map(50)) return false;
        const SDL_Keycode a = kArrows[rnd_.below(4)];
        const SDL_Keycode b = rnd_.chance(20) ? kArrows[rnd_.below(4)] : a;
        const uint32_t n = uint32_t(rnd_.range(3, 60));
        // As a window system sends a held key: auto-repeats now and then.
        const bool repeats = rnd_.chance(30);
        note(where + " holds " + key_name(a) + (b != a ? "+" + key_name(b) : "") + " " + std::to_string(n) +
             (repeats ? " repeating" : ""));
        p_.key_down(a);
        if (b != a) p_.key_down(b);
        if (repeats) {
            for (uint32_t t = 0; t < n; t += 2) {
                p_.key_repeat(a);
                if (!p_.frames(2)) return false;
            }
        } else if (!p_.frames(n)) {
            return false;
        }
        if (b != a) p_.key_up(b);
        p_.key_up(a);
        return p_.frames(1);
    }

    // A step toward a place of map 300, the key of the longer way first, the
    // other when that one is blocked.
    bool walk_to_goal(const std::string& where) {
        if (goal_ < 0 || rnd_.chance(5)) goal_ = rnd_.below(int(sizeof kGoals / sizeof kGoals[0]));
        const Goal& g = kGoals[goal_];
        const int dx = g.x - GameState.x, dy = g.y - GameState.y;
        if (dx == 0 && dy == 0) {
            const int t = goal_;
            goal_ = -1;
            if (g.target_x == g.x && g.target_y == g.y) return walk(where);
            return square_menu_at(where + " at " + kGoals[t].name, g.target_x, g.target_y);
        }
        if (!point_at_map(80)) return false;
        const SDL_Keycode h = dx < 0 ? SDLK_LEFT : SDLK_RIGHT, v = dy < 0 ? SDLK_UP : SDLK_DOWN;
        SDL_Keycode k = (std::abs(dx) >= std::abs(dy) && dx != 0) || dy == 0 ? h : v;
        if (blocked_ == k) k = k == h ? (dy != 0 ? v : kArrows[rnd_.below(4)]) : (dx != 0 ? h : kArrows[rnd_.below(4)]);
        const uint32_t n = uint32_t(rnd_.range(8, 30));
        note(where + " toward " + g.name + " holds " + key_name(k) + " " + std::to_string(n));
        const Place before = place();
        if (!p_.hold(k, n)) return false;
        blocked_ = place() == before ? k : 0;
        return true;
    }

    bool square_menu_at(const std::string& where, int x, int y) {
        const int px = (x - 1 - view_origin_column) * 16 - (view_scroll_buffer.view_x & 15) + 8;
        const int py = (y - 1 - view_origin_row) * 16 - (view_scroll_buffer.view_y & 15) + 8;
        if (px < 0 || px >= W || py < 0 || py >= 192) return walk(where);
        return click_at(where + " square " + std::to_string(x) + "," + std::to_string(y), px, py, SDL_BUTTON_RIGHT);
    }

    // The pop-up menu of a square within two of the party's (the right
    // button pressed there and released).
    bool square_menu(const std::string& where) {
        return square_menu_at(where, GameState.x + rnd_.range(-2, 2), GameState.y + rnd_.range(-2, 2));
    }

    Play& p_;
    Random rnd_;
    uint32_t inputs_;
    std::vector<std::string> screens_;
    std::vector<std::pair<std::string, uint32_t>> per_screen_;  // inputs given on each screen
    Place last_;
    int still_ = 0;
    int goal_ = -1;
    SDL_Keycode blocked_ = 0;
};

uint32_t g_inputs = 300;

// A run that stops taking ticks (a loop that never waits) stops the clock:
// after kHangSeconds of real time without a tick the tail is printed and the
// process aborts.
void watch_for_hang() {
    std::thread([] {
        uint32_t last = 0;
        auto since = std::chrono::steady_clock::now();
        for (;;) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            const uint32_t now = driver().ticks;
            if (driver().game_ended || Thread_Exit.load()) return;
            if (now != last) {
                last = now;
                since = std::chrono::steady_clock::now();
                continue;
            }
            if (std::chrono::steady_clock::now() - since > std::chrono::seconds(kHangSeconds)) {
                std::printf("play fail hang: no tick for %d s at tick %u\n", kHangSeconds, now);
                print_tail();
                std::_Exit(3);
            }
        }
    }).detach();
}

void random_play(Play& p) {
    watch_for_hang();
    Player(p, g_seed, g_inputs).run();
}

}  // namespace

int main(int argc, char** argv) {
    // The words: the arguments, or KX_PROG_MODE's (as the driver takes
    // them). The player's own word "inputs=N" is taken out; the driver
    // takes "seed=N" and passes the rest to the game.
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
    std::vector<char*> args{argv[0]};
    for (std::string& w : words) {
        if (w.rfind("inputs=", 0) == 0) {
            g_inputs = uint32_t(std::strtoul(w.c_str() + 7, nullptr, 10));
            continue;
        }
        if (w == "trace") {
            g_trace = true;
            continue;
        }
        if (w.rfind("seed=", 0) == 0) g_seed = uint32_t(std::strtoul(w.c_str() + 5, nullptr, 10));
        args.push_back(w.data());
    }
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) signal(sig, on_fatal_signal);
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_set_death_callback(on_sanitizer_death);
#endif
    // Each input waits a bounded time for the game to take it: that is the
    // run's watchdog, not a bound on the whole run.
    kx_play::Options options;
    options.watchdog_ticks = 0;
    return kx_play::main(int(args.size()), args.data(), {{"random", random_play}}, options);
}
