// A seeded random player on the play driver (support/kx_play.h): the whole
// game on a demo directory, driven by random keys, clicks and drags drawn
// from the run's seed, over every screen it reaches. test_play_random.cpp
// runs short seeded games in the suite.
//
//   random  the start-up menu, then `inputs=N` random inputs (300 without
//           the word). The words "seed=N" (also the game's rand) and
//           "inputs=N" reproduce a run input for input. "words": in a
//           conversation only the word entry, the word window's button and
//           an empty word (the leave probe then meets the word window).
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
//   - the screen answers ("hang:"): a loop that refreshes the display reads
//     and drops every input, so empty queues prove nothing. Within
//     kStallInputs inputs the still screen (the pointer's neighbourhood left
//     out) or the module stack, the object layers or the party's place must
//     change, and within kQuietInputs one of the latter; else a probe
//     (Escape, Return, a right click, clicks on the layer's objects) must
//     change them; a battle's round under way first runs to its end
//     (kRoundTicks at most); a window over the map that a place's event
//     closed (opened again or not) is an answer;
//   - the screen can be left ("cannot leave:"): a screen off the maps
//     stayed on kStayInputs inputs (its pop-ups and windows answer, so the
//     hang probe never meets it) is left by its ways out (on the loot an
//     item that must not be left behind taken into a backpack, its exit
//     button, Escape, a right click, the conversation's end entry, a
//     place's No or Walk on, a cancelled member, item or list choice and a
//     number of 0, the main menu's Quit; a window over it read and closed
//     first: Return, the right button on a window that closes so, such as
//     the conversation's word window, else its buttons), one of which must
//     take its module off the stack (a place: end its event); a screen is
//     its module's whatever windows it opens over itself (the main menu's
//     Save and Load windows with their questions and inputs, a place's
//     requesters and texts over the map);
//     Alt+F3, which ends the game from any screen, is sent only after the
//     screens off the maps were left that way;
//   - a square's window stays shut ("trap:"): after an input closed a window
//     (a text, a question, a place's requester) while the party stands on a
//     Normal square and no event runs any more (a place's event still
//     running is let end or open its next window first: its requesters
//     follow one another), the party stands still
//     kStandStillTicks ticks. The same window opening again is a trap: the
//     same owner, that is the same running event of the same square (or
//     set), on the same chain and block. Anything else is not: the chain's
//     next block (a second, different text), another square's or person's
//     event, a screen opened;
//   - on a map: the party has moved within kStillInputs inputs taken on the
//     map, else each cursor key is held in turn (text windows that open are
//     closed) and one of them must move it (else a soft-lock); a window or
//     a screen off the maps (a place) is no movement, and a screen opened
//     by a key held ends the probe undecided (its own probes take it).
// A failure prints "play fail ...", then the seed, the input count and the
// last inputs ("play tail #n tick map:x,y screen what"); a crash or a sanitizer's
// report prints the same tail from its signal. At the end: "play screens=..."
// (every screen reached, in the order first reached, "inn" for a place that
// is the inn, and "battle_CAUSE" for what began each kind of battle met:
// contact, event or debug), "play inputs=N".
// Saved games go to the demo directory's SAVES (eight slots at most are
// offered to the random names typed), as everything the game writes.
//
// Longer runs: for s in $(seq 1 100); do d=$(mktemp -d); build/tools/demo_gen/demo_gen $d/g;
//   (cd $d/g && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy build/testbin/prog_play_random random
//   seed=$s inputs=2000 nosound); rm -rf $d; done
// or, in parallel with per seed the input each screen was first reached at:
// tools/random_player_scan.sh -n 2000 1-100.
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/input.h"
#include "platform/routines.h"
#include "render3d/engine3d.h"
#include "src/chest.h"
#include "src/combat/combat.h"
#include "src/combat/tactical_window.h"
#include "src/debug.h"
#include "src/dialogue/dialogue.h"
#include "src/dialogue/dialogue_menu.h"
#include "src/dialogue_state.h"
#include "src/dictionary_window.h"
#include "src/doors.h"
#include "src/event_chains.h"
#include "src/event_data.h"
#include "src/game.h"
#include "src/game_state.h"
#include "src/invento.h"
#include "src/invitems.h"
#include "src/item_claims.h"
#include "src/lock.h"
#include "src/lock_screens.h"
#include "src/loot.h"
#include "src/loot_window.h"
#include "src/mainmenu.h"
#include "src/map/2d_map.h"
#include "src/map/2d_move.h"
#include "src/map/2d_view.h"
#include "src/map/automap_window.h"
#include "src/map/lab_data.h"
#include "src/map/map.h"
#include "src/map/map3d.h"
#include "src/map/map_obstacles.h"
#include "src/map/npc_slots.h"
#include "src/merchant.h"
#include "src/options_window.h"
#include "src/party_logic.h"
#include "src/places.h"
#include "src/resting.h"
#include "src/statarea.h"
#include "src/ui/boolreq.h"
#include "src/ui/buttons.h"
#include "src/ui/inputnr.h"
#include "src/ui/itemlist.h"
#include "src/ui/itemsel.h"
#include "src/ui/layers.h"
#include "src/ui/membrsel.h"
#include "src/ui/popup.h"
#include "src/ui/selwin.h"
#include "src/ui/textinput.h"
#include "src/ui/ui_services.h"
#include "src/ui/userface.h"
#include "support/kx_play.h"
#include "support/kx_play_battle.h"
#include "support/kx_play_steps.h"
#include "tools/demo_gen/demo_data.h"
#include "zk/blev.h"
#include "zk/error.h"
#include "zk/mem.h"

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
// Inputs taken without the screen answering (no change of the module stack,
// the object layers, the party's place or the still screen) before the hang
// probe; the probe's own inputs that must bring an answer.
constexpr int kStallInputs = 40;
constexpr int kQuietInputs = 250;
// The longest a battle's round may run before the hang probe tries it.
constexpr uint32_t kRoundTicks = 3000;
// Inputs given on one screen off the maps (its pop-ups, requesters and
// windows opened and closed on it included) before the player tries its
// ways out: more than the hang probe's kStallInputs, so that a screen that
// answers nothing is a hang first.
constexpr int kStayInputs = 150;
// Ticks the party stands still after a window of a square's event closed:
// the window must not open again by itself.
constexpr uint32_t kStandStillTicks = 90;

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
// "aim": on the 2D maps mostly the map's people and event squares in turn.
bool g_aim = false;
// "words": in a conversation only the word entry, the word window's button
// and an empty word typed, so that the conversation's stay ends in the leave
// probe with the word window (and its input) open.
bool g_words = false;
// Set when the game ended before its inputs were spent: main starts it again.
bool g_restart = false;
uint32_t g_leg = 0;               // games of this run before this one ("leg=N")
std::vector<std::string> g_seen;  // screens reached by those games ("seen=a,b")
std::vector<std::string> g_talked;  // people they talked to ("people=map:slot,...")
std::set<std::string> g_met;        // screens their leave probes left ("met=a,b")
std::set<std::string> g_left;       // screens left back to what lay beneath ("left=a,b")

bool g_trace = false;  // every input on stdout ("trace")

// ---- Deliberate faults of the tests' own build ("fault=NAME") -----------------------------------
// Loops that keep refreshing but never return: the hangs the player must
// report ("fault=inventory", "fault=spin", "fault=rest_endless"); and
// screens whose ways out do nothing ("fault=dialogue_end",
// "fault=chest_exit", "fault=merchant_exit", "fault=door_exit",
// "fault=inventory_exit", "fault=automap_exit", "fault=save_stuck",
// "fault=load_stuck", "fault=options_stuck", "fault=place_stuck",
// "fault=place_again", "fault=number_stuck"). The game's own build has no
// such switch: these wrap the game's functions through the linker
// (tests/CMakeLists.txt) or put the test's routines into the game's tables.
std::string g_fault;

// The battles begun since the player last looked, by what began them.
std::vector<std::string> g_battle_causes;

bool encounter_event_runs() {
    for (uint16_t i = 0; i < Event_context_depth && i < EVENT_CONTEXT_DEPTH; i++)
        if (Event_context_stack[i].block.type == 10) return true;  // Encounter
    return false;
}

void note(const std::string& what) {
    const uint32_t n = g_count.fetch_add(1) + 1;
    std::snprintf(g_tail[n % kTail], kLine, "#%u t=%u %u:%u,%u %s", n, driver().ticks, GameState.map, GameState.x,
                  GameState.y, what.c_str());
    if (!g_trace) return;
    // With the module stack's kinds and the object layers' depth beside it.
    std::string kinds;
    for (uint16_t i = 0; i <= Module_depth && i < UI_MODULE_LEVELS; i++)
        kinds += (i ? "," : "") + std::to_string(Module_stack[i].kind);
    std::printf("play input %s [modules %s, layers %u]\n", g_tail[n % kTail], kinds.c_str(),
                unsigned(Object_layer_depth));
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

// The main menu's save or load window while its entry runs ("save",
// "load"; null otherwise): the list, its question, the name input and the
// texts it shows are all that one screen (see mark_menu_windows).
const char* g_menu_window = nullptr;

// A place's event (an inn, a healer, ...) runs: its requesters are the place.
bool in_place() {
    for (uint16_t i = 0; i < Event_context_depth && i < EVENT_CONTEXT_DEPTH; i++)
        if (Event_context_stack[i].block.type == 11) return true;  // Place action
    return false;
}

// Windows over a map closed while a place's event runs: the place's own
// requesters and texts answering the player (a merchant's windows lie over
// his screen, not the map's). Counted where a module comes off the stack.
std::atomic<uint32_t> g_place_answers{0};

// A place's requester is open: a question (also the inn's "Walk on"), a
// member, item or list choice, or a number.
bool place_requester_open() {
    for (uint32_t c : {Yes_no_window_class(), Member_window_class(), Item_select_window_class(), List_window_class(),
                       Number_window_class()})
        if (any_of_class(c)) return true;
    return false;
}

// "fault=place_stuck": a place that never returns. The player puts these in
// place of the place's requesters (the game's table of them): each opens its
// requester again whatever the player answers, until the game ends. A
// requester that does not open (no member qualifies, an empty list) returns
// as it would. A merchant's purchase asks through the same table and is
// left alone.
template <typename R, typename... A>
R ask_again(R (*requester)(A...), A... a) {
    for (;;) {
        const uint32_t closed = g_place_answers.load();
        const R r = requester(a...);
        if (g_place_answers.load() == closed || Quit_flag || Game_is_left() || Thread_Exit.load() || Merchant_active)
            return r;
    }
}
int32_t stuck_number(int32_t v, int32_t lo, int32_t hi, uint32_t prompt) {
    return ask_again(Interface_place_requesters.input_number, v, lo, hi, prompt);
}
uint16_t stuck_yes_no(uint32_t q) { return ask_again(Interface_place_requesters.ask_yes_no, q); }
uint16_t stuck_question(uint32_t q, uint32_t first, uint32_t second) {
    return ask_again(Interface_place_requesters.ask_question, q, first, second);
}
uint16_t stuck_member(uint32_t title, uint32_t test, uint16_t text) {
    return ask_again(Interface_place_requesters.select_party_member, title, test, text);
}
uint16_t stuck_item(uint16_t member, uint32_t title, uint32_t test) {
    return ask_again(Interface_place_requesters.select_member_item, member, title, test);
}
uint16_t stuck_list(uint32_t title, uint32_t test, uint32_t draw, uint16_t count, uint16_t width, uint16_t height,
                    uint32_t user_value) {
    return ask_again(Interface_place_requesters.select_from_list, title, test, draw, count, width, height, user_value);
}
// "fault=number_stuck": a place's number request whose count does nothing:
// answered with more than its least number (a place's 0, which buys
// nothing) it opens again at that count, so 0 alone ends it (a merchant's
// purchase is left alone).
int32_t number_again(int32_t v, int32_t lo, int32_t hi, uint32_t prompt) {
    for (;;) {
        v = Interface_place_requesters.input_number(v, lo, hi, prompt);
        if (v <= lo || Quit_flag || Game_is_left() || Thread_Exit.load() || Merchant_active) return v;
    }
}
void make_places_stuck() {
    if (g_fault == "place_stuck")
        Place_requesters = {&stuck_number, &stuck_yes_no, &stuck_question, &stuck_member, &stuck_item, &stuck_list};
    if (g_fault == "number_stuck") Place_requesters.input_number = &number_again;
}

// The menu calls its entries through their routine ids: once its table is
// filled (the start-up menu shows) the player puts these in place of the
// Save, Load and Options entries'. They note the entry while the game's
// runs; Save and Load mark their window so (the options window is known by
// its class). "fault=save_stuck", "fault=options_stuck": that window opens
// again whenever it closes, so it never returns to the menu.
// "fault=load_stuck": the Load window's list opens again whatever the player
// answers, a game chosen or none.
const char* g_menu_entry = nullptr;
void run_menu_window(const char* name, PopupEntryFunction* entry_function, uint32_t user_value, uint32_t entry) {
    const std::string stuck = std::string(name) + "_stuck";
    g_menu_entry = name;
    if (std::strcmp(name, "options") != 0) g_menu_window = name;
    do entry_function(user_value, entry);
    while (g_fault == stuck && std::strcmp(name, "load") != 0 && !Quit_flag && !Thread_Exit.load());
    g_menu_window = g_menu_entry = nullptr;
}
void save_window(uint32_t user_value, uint32_t entry) {
    run_menu_window("save", &Save_game_from_menu, user_value, entry);
}
void load_window(uint32_t user_value, uint32_t entry) {
    run_menu_window("load", &Load_game_from_menu, user_value, entry);
}
void options_window(uint32_t user_value, uint32_t entry) {
    run_menu_window("options", &Open_options_window, user_value, entry);
}
uint16_t load_list_again(uint32_t title, uint32_t test, uint32_t draw, uint16_t count, uint16_t width,
                         uint16_t height, uint32_t user_value) {
    for (;;) {
        const uint16_t r = Interface_requesters.select_from_list(title, test, draw, count, width, height, user_value);
        if (!g_menu_entry || std::strcmp(g_menu_entry, "load") != 0 || Quit_flag || Thread_Exit.load()) return r;
    }
}
void mark_menu_windows() {
    for (PopupMenuEntry& e : MainMenuEntries) {
        if (e.function == Game_RoutineId(&Save_game_from_menu)) e.function = Game_RoutineId(&save_window);
        if (e.function == Game_RoutineId(&Load_game_from_menu)) e.function = Game_RoutineId(&load_window);
        if (e.function == Game_RoutineId(&Open_options_window)) e.function = Game_RoutineId(&options_window);
    }
    if (g_fault == "load_stuck") Main_menu_requesters.select_from_list = &load_list_again;
}

// The screen the player is on: the uppermost of the known modules.
// The combat module on top, its view animated and the tactical window
// closed: a round is under way.
bool combat_round_running() {
    return Module_depth < UI_MODULE_LEVELS && Module_stack[Module_depth].kind == COMBAT_MODULE_KIND &&
           Combat_scene_animated && !Tactical_window;
}

// The level of the stack that module lies at is the screen's level (0 for "other").
std::string screen_name(uint16_t* at = nullptr) {
    for (int i = std::min<int>(Module_depth, UI_MODULE_LEVELS - 1); i >= 0; i--) {
        const auto level = uint16_t(i);
        if (at) *at = level;
        if (module_is(level, Dialogue_module)) return "conversation";
        if (module_is(level, CombatModule) || (In_combat && module_is(level, SquareSelectionModule)))
            return "combat";
        if (module_is(level, CombatLootModule) || module_is(level, LeavingMemberLootModule)) return "loot";
        if (module_is(level, MerchantModule)) return "merchant";
        if (module_is(level, ChestModule)) return "chest";
        if (module_is(level, ChestLockModule)) return "lock";
        if (module_is(level, DoorModule)) return "door";
        if (module_is(level, InventoryModule)) return "inventory";
        if (module_is(level, AutomapModule)) return "automap";
        if (module_is(level, SleepModule)) return "rest";
        if (module_is(level, MainMenuModule)) {
            if (any_of_class(Options_window_class())) return "options";
            if (g_menu_window) return g_menu_window;
            return "menu";
        }
        if (module_is(level, Map3DModule)) return in_place() ? "place" : "map3d";
        if (module_is(level, Map2DModule)) return in_place() ? "place" : "map2d";
    }
    if (at) *at = 0;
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

// The event behind a window: the innermost running event's source, its
// square (or set), chain and block. Two windows with the same owner are the
// same window; a window with no running event has no owner.
struct WindowOwner {
    bool known = false;
    uint16_t source = 0, chain = 0, block = 0;
    EventBlock what{};
    uint8_t origin[sizeof(EventContextMap)] = {};
    bool operator==(const WindowOwner& o) const {
        return known && o.known && source == o.source && chain == o.chain && block == o.block &&
               std::memcmp(&what, &o.what, sizeof what) == 0 && std::memcmp(origin, o.origin, sizeof origin) == 0;
    }
};
WindowOwner window_owner() {
    WindowOwner w;
    if (Event_context_depth == 0 || Event_context_depth > EVENT_CONTEXT_DEPTH) return w;
    const EventContext& c = Event_context_stack[Event_context_depth - 1];
    w.known = true;
    w.source = c.source;
    w.chain = c.chain;
    w.block = c.current_block;
    w.what = c.block;
    std::memcpy(w.origin, &c.map, sizeof w.origin);
    return w;
}

bool on_a_map() { return !at_main_menu() && GameState.map != 0 && Module_depth == 1 && overlay_name().empty(); }

// ---- What the loaded map holds, read from its data at run time --------------------------------

// A thing to go to: a person (an NPC slot: its square read anew, as it
// walks) or a square with an event.
struct Target {
    bool person = false;
    uint16_t slot = 0;       // NPC slot
    uint16_t x = 0, y = 0;   // the event's square
    uint16_t modes = 0;      // trigger modes of the square's event
    uint8_t type = 0;        // its first block's event type
    bool operator==(const Target& o) const { return person == o.person && slot == o.slot && x == o.x && y == o.y; }
};

std::string target_name(const Target& t) {
    if (t.person) return "person " + std::to_string(t.slot) + " (" + std::to_string(NpcSlots[t.slot].x) + "," +
                         std::to_string(NpcSlots[t.slot].y) + ")";
    return "event square " + std::to_string(t.x) + "," + std::to_string(t.y) + " type " + std::to_string(t.type) +
           " modes " + std::to_string(t.modes);
}

// The people present and the event squares of the entered map.
std::vector<Target> map_targets() {
    std::vector<Target> out;
    if (!MapInfo.loaded || !MapInfo.data_handle) return out;
    for (uint16_t i = 0; i < NPC_SLOT_COUNT; i++) {
        const NpcSlot& n = NpcSlots[i];
        if (n.character && n.present && n.x && n.y) {
            Target t;
            t.person = true;
            t.slot = i;
            out.push_back(t);
        }
    }
    const uint32_t size = MEM_GetBlockSize(MapInfo.data_handle);
    const auto* data = static_cast<const uint8_t*>(Game_ToHostChecked(MEM_GetPointer(MapInfo.data_handle), size));
    if (!data) return out;
    uint32_t at = MapInfo.event_rows_offset;
    for (uint32_t row = 0; row <= MapInfo.height; row++) {
        if (at + 2 > size) break;
        uint16_t n;
        std::memcpy(&n, data + at, 2);
        at += 2;
        for (uint16_t i = 0; i < n && at + sizeof(MapEventEntry) <= size; i++, at += sizeof(MapEventEntry)) {
            MapEventEntry e;
            std::memcpy(&e, data + at, sizeof e);
            // Only what a player can set off at the square: walking on it,
            // its menu's Examine, Touch, Talk and Use item, or taking.
            const uint16_t reachable = (1u << TRIGGER_NORMAL) | (1u << TRIGGER_EXAMINE) | (1u << TRIGGER_TOUCH) |
                                       (1u << TRIGGER_SPEAK) | (1u << TRIGGER_USE_ITEM) | (1u << TRIGGER_TAKE);
            if (row == 0 || e.x == 0 || e.first_block == EVENT_NONE || e.x > MapInfo.width ||
                !(e.trigger_modes & reachable))
                continue;
            Target t;
            t.x = e.x;
            t.y = uint16_t(row);
            t.modes = e.trigger_modes;
            const uint32_t b = MapInfo.event_blocks_offset + uint32_t(e.first_block) * MAP_EVENT_BLOCK_SIZE;
            if (e.first_block < MapInfo.event_block_count && b < size) t.type = data[b];
            out.push_back(t);
        }
    }
    return out;
}

// The modes of the event on a square of the entered map (0 none).
uint16_t square_modes(uint16_t x, uint16_t y) {
    for (const Target& t : map_targets())
        if (!t.person && t.x == x && t.y == y) return t.modes;
    return 0;
}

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

const SDL_Keycode kArrows[4] = {SDLK_UP, SDLK_DOWN, SDLK_LEFT, SDLK_RIGHT};

std::string key_name(SDL_Keycode k) {
    const char* n = SDL_GetKeyName(k);
    return n && *n ? n : std::to_string(k);
}

class Player {
public:
    Player(Play& p, uint32_t seed, uint32_t inputs) : p_(p), rnd_{uint64_t(seed) * 0x2545F4914F6CDD1Dull + 1}, inputs_(inputs) {}

    void run() {
        for (const std::string& s : g_seen) screens_.push_back(s);
        talked_ = g_talked;
        if (!p_.until("start-up menu", menu_shown, 1200)) return fault("no start-up menu");
        mark_menu_windows();
        make_places_stuck();
        reached(screen_name());
        last_ = place();
        ref_ = shot();
        while (g_count.load() < inputs_ && !p_.ended())
            if (!one_input() || !after_input()) break;
        const uint32_t done = g_count.load();
        // A game that ends before its inputs are spent (the main menu's Quit,
        // Alt+F3) is started again in the same directory (main does it).
        if (p_.ended() && !p_.failed() && errors_clear() && done < inputs_) {
            p_.report("game_quit", done);
            g_restart = true;
        }
        g_seen = screens_;
        g_talked = talked_;
        std::string list;
        for (const std::string& s : screens_) list += (list.empty() ? "" : ",") + s;
        p_.report("screens", list);
        std::string people;
        for (const std::string& t : talked_) people += (people.empty() ? "" : ",") + t;
        p_.report("talked", people);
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

    // A screen whose leave probe ran and left it ("met_SCREEN=N", N the
    // input the probe began at): were its ways out broken, the probe would
    // have reported it there. A screen left before its stay ran out (a lock
    // opened with its key), or one of the start-up menu, which no probe
    // watches, is reached but not met.
    void met(const std::string& s) {
        if (g_met.insert(s).second) p_.report("met_" + s, probed_at_);
    }

    // The people of the maps talked to ("map:slot"), reported at the end.
    void talked(const std::string& who) {
        for (const std::string& t : talked_)
            if (t == who) return;
        talked_.push_back(who);
    }

    bool after_input() {
        if (p_.ended()) return errors_clear() && false;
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
        // A place is reached when its own requesters or texts answer the
        // player: not while a merchant's place event ends after his screen.
        const bool place_answered = g_place_answers.load() != answers_before_;
        if (s != "place") reached(s);
        if (place_answered) reached("place");
        // The inn (place kind 6) besides: its question, then a night's rest.
        if (place_answered && PlaceParameters.kind == 6) reached("inn");
        // What began the battles of this game ("battle_contact": a monster
        // of the map reached the party).
        if (!g_battle_causes.empty()) {
            for (const std::string& c : g_battle_causes) reached("battle_" + c);
            battle_cause_ = g_battle_causes.back();
            g_battle_causes.clear();
        }
        if (s == "conversation" && Dialogue.partner_npc_slot != 0xFFFF)
            talked(std::to_string(GameState.map) + ":" + std::to_string(Dialogue.partner_npc_slot));
        const std::string o = overlay_name();
        if (!o.empty()) reached(s + "+" + o);
        if (!window_stays_shut()) return false;
        if (!answers_inputs()) return false;
        if (!can_leave()) return false;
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

    // ---- Hangs: the screen must answer inputs ----
    // What an input can change: the module stack, the object layers, the
    // party's place, and the screen (the pointer's neighbourhood left out:
    // the pointer is drawn wherever the mouse is, also by a loop that reads
    // no input).
    struct Shot {
        std::string stack;
        Place where;
        uint32_t place_answers = 0;  // a place's window closed and opened again is an answer
        std::vector<uint8_t> screen;
        int mx = 0, my = 0;
    };
    Shot shot() const {
        Shot s;
        const uint16_t m = std::min<uint16_t>(Module_depth, UI_MODULE_LEVELS - 1);
        const uint16_t l = std::min<uint16_t>(Object_layer_depth, UI_LAYER_LEVELS - 1);
        s.stack.append(reinterpret_cast<const char*>(&Module_depth), sizeof Module_depth);
        s.stack.append(reinterpret_cast<const char*>(Module_stack), sizeof(ModuleRecord) * (m + 1u));
        s.stack.append(reinterpret_cast<const char*>(&Object_layer_depth), sizeof Object_layer_depth);
        s.stack.append(reinterpret_cast<const char*>(Object_layers), sizeof(ObjectLayer) * (l + 1u));
        s.where = place();
        s.place_answers = g_place_answers.load();
        s.screen = p_.screen();
        s.mx = Mouse_state.x;
        s.my = Mouse_state.y;
        return s;
    }
    static bool same_screen(const Shot& a, const Shot& b) {
        if (a.screen.size() != b.screen.size()) return false;
        auto near = [](const Shot& s, int x, int y) {
            return x >= s.mx - 24 && x < s.mx + 40 && y >= s.my - 24 && y < s.my + 40;
        };
        for (size_t i = 0; i < a.screen.size(); i++) {
            if (a.screen[i] == b.screen[i]) continue;
            const int x = int(i % W), y = int(i / W);
            if (!near(a, x, y) && !near(b, x, y)) return false;
        }
        return true;
    }
    static bool same_state(const Shot& a, const Shot& b) {
        return a.stack == b.stack && a.where == b.where && a.place_answers == b.place_answers;
    }

    // Within kStallInputs inputs the screen must change (a screen that
    // animates by itself counts as changed), and within kQuietInputs the
    // module stack, the layers or the place must; else the probe.
    bool answers_inputs() {
        const Shot now = shot();
        const bool state = !same_state(now, ref_);
        if (state) quiet_ = 0;
        else quiet_++;
        if (state || !same_screen(now, ref_)) stall_ = 0;
        else stall_++;
        ref_ = now;
        if (stall_ < kStallInputs && quiet_ < kQuietInputs) return true;
        return hang_probe();
    }

    // As a player who thinks the game froze: Escape, Return, the right
    // button in the middle, then the left button on the current layer's
    // objects. One of them must change the module stack, the layers or the
    // place, or (on a screen that stands still by itself) the screen.
    bool hang_probe() {
        // A battle's round runs by itself with the tactical window closed
        // and takes no input until it ends (each of its messages stands its
        // time, so a round may outlast the probe's waits): the probe waits
        // for its end first, bounded, so a round that never ends still
        // meets the probe.
        for (uint32_t waited = 0; combat_round_running() && waited < kRoundTicks; waited += 30)
            if (!p_.frames(30)) return !p_.failed() || (fault("probe"), false);
        const std::string where = screen_name() + (overlay_name().empty() ? "" : "+" + overlay_name());
        note("hang probe on " + where);
        const Shot a = shot();
        if (!p_.frames(30)) return !p_.failed() || (fault("probe"), false);
        const Shot b = shot();
        const bool still = same_screen(a, b) && same_state(a, b);
        if (!same_state(a, b)) return settled(b);
        std::vector<std::pair<std::string, std::function<bool()>>> tries = {
            {"key Escape", [&] { return p_.key(SDLK_ESCAPE); }},
            {"key Return", [&] { return p_.key(SDLK_RETURN); }},
            {"right click 180,96", [&] { return p_.click(180, 96, SDL_BUTTON_RIGHT); }},
        };
        std::vector<Play::Object> objects;
        std::string shown;
        // The newest first: what opened last lies on top.
        std::vector<Play::Object> layer = layer_objects();
        std::reverse(layer.begin(), layer.end());
        for (const Play::Object& o : layer) {
            shown += " " + std::to_string(o.handle) + "@" + std::to_string(o.x) + "," + std::to_string(o.y) + "/" +
                     std::to_string(o.width) + "x" + std::to_string(o.height);
            if (o.x >= 0 && o.y >= 0 && Play::popup_label(o) != kTextQuit && objects.size() < 16) objects.push_back(o);
        }
        for (const Play::Object& o : objects)
            tries.push_back({"click object " + std::to_string(o.handle), [&p = p_, o] { return p.click_object(o); }});
        for (auto& [what, give] : tries) {
            note("hang probe " + what);
            if (!give()) return !p_.failed() || (fault("probe"), false);
            p_.until("the input taken", input_taken, 120);
            if (!p_.frames(20)) return !p_.failed() || (fault("probe"), false);
            const Shot c = shot();
            if (!same_state(c, b) || (still && !same_screen(c, b))) return settled(c);
        }
        // A battle's hang names what began it.
        const std::string cause = where.rfind("combat", 0) == 0 ? " (battle_" + battle_cause_ + ")" : "";
        fault("hang: " + where + cause + " answered none of " + std::to_string(tries.size()) + " inputs after " +
              std::to_string(std::max(stall_, quiet_)) + " inputs without an answer" +
              (still ? "" : " (the screen animates by itself)") + "; the layer's objects:" + shown);
        return false;
    }
    bool settled(const Shot& s) {
        ref_ = s;
        stall_ = quiet_ = 0;
        return true;
    }

    // ---- Screens that cannot be left ----
    // A pop-up, a requester or a window opened and closed on a screen is an
    // answer, so a screen whose ways out do nothing never meets the hang
    // probe. After kStayInputs inputs on one screen off the maps the player
    // tries its ways out as one who had enough: on the loot an item that must
    // not be left behind taken into a backpack, its exit button, Escape, a
    // right click, the conversation's end entry, a place's No or Walk on, a
    // cancelled choice and a number of 0, the main menu's Quit (text windows
    // read and closed between them, a word window closed with the right
    // button on it, a question answered; a place's
    // requesters are left to its own ways), three rounds. One of them must
    // take the screen's module off the stack (or change the main menu's
    // window; end a place's event), else "cannot leave: SCREEN". A place is
    // the map's module with its event running: its requesters and texts.
    static bool leavable(const std::string& s) {
        for (const char* l : {"conversation", "loot", "merchant", "chest", "lock", "door", "inventory", "automap",
                              "rest", "options", "save", "load", "menu", "place"})
            if (s == l) return true;
        return false;
    }
    static std::string stack_to(uint16_t level) {
        return std::string(reinterpret_cast<const char*>(Module_stack), sizeof(ModuleRecord) * (level + 1u));
    }
    // The screen a stay is on: the screen, but for the windows the options
    // entry shows besides its own (its closing), which are the options'.
    static std::string stay_screen_name(uint16_t* at) {
        const std::string s = screen_name(at);
        return s == "menu" && g_menu_entry && std::strcmp(g_menu_entry, "options") == 0 ? "options" : s;
    }
    bool can_leave() {
        uint16_t level = 0;
        const std::string s = stay_screen_name(&level);
        track_place(s);
        // The start-up menu is left by a game begun, none of these.
        if (!leavable(s) || !GameState.map) {
            stay_ended();
            stay_screen_.clear();
            stay_ = 0;
            return true;
        }
        if (s != stay_screen_ || level != stay_level_ || stack_to(level) != stay_stack_) {
            stay_ended();
            stay_screen_ = s;
            stay_level_ = level;
            stay_stack_ = stack_to(level);
            stay_ = 0;
        }
        if (++stay_ == 1) stay_began_ = g_count.load();
        // A place that asked counts its stay from its event's beginning,
        // the screens its service opened over the map included.
        if (s == "place" && place_began_ && place_asked_)
            stay_ = std::max(stay_, int(g_count.load() - place_began_) + 1);
        if (stay_ < kStayInputs) return true;
        return leave_probe();
    }
    // A place's stay: every input while its event runs, also on the screens
    // its service opens over the map (the inn's night, a text): a place that
    // serves and then asks again is one stay, which its leave probe meets,
    // not a new stay after each service. Its end back on the map it lies
    // over is "left_place" ("left_inn" too for the inn) where one of its
    // requesters opened (the place's own ways out); a place that asked
    // nothing (a merchant's, whose screen is his own) meets nothing.
    void track_place(const std::string& s) {
        if (!in_place() || p_.ended()) return place_ended();
        if (!place_began_) {
            place_began_ = g_count.load();
            place_asked_ = place_inn_ = false;
            place_level_ = 0;
            for (uint16_t i = 0; i <= Module_depth && i < UI_MODULE_LEVELS; i++)
                if (module_is(i, Map2DModule) || module_is(i, Map3DModule)) place_level_ = i;
            place_stack_ = stack_to(place_level_);
        }
        if (s == "place" && place_requester_open()) {
            place_asked_ = true;
            if (PlaceParameters.kind == PLACE_INN) place_inn_ = true;
        }
    }
    void place_ended() {
        if (!place_began_) return;
        uint16_t level = 0;
        const std::string now = screen_name(&level);
        if (place_asked_ && !p_.ended() && (now == "map2d" || now == "map3d") && level == place_level_ &&
            stack_to(level) == place_stack_) {
            if (g_left.insert("place").second) p_.report("left_place", place_began_);
            if (place_inn_ && g_left.insert("inn").second) p_.report("left_inn", place_began_);
        }
        place_began_ = 0;
    }
    // A stay that ended by the screen going back to what lay beneath it: its
    // module off the stack, or its module showing its own screen again (a
    // place's event ended, the main menu's window closed). Such a screen,
    // had its ways out done nothing, would have stood until its leave probe
    // ("left_SCREEN=N", N the input its stay began at: the probe comes
    // kStayInputs inputs later). Not a screen another took the place of (a
    // chest's lock opened: the chest), one opened over it (its stay begins
    // anew when it shows again), nor a lock or door that opened or sprang
    // its trap: that is no way out that a stuck screen would lack. A
    // place's end is its own stay's (place_ended).
    void stay_ended() {
        if (stay_screen_.empty() || p_.ended() || stay_screen_ == "place") return;
        if ((stay_screen_ == "door" && Door_lock_result != LOCK_LOCKED) ||
            (stay_screen_ == "lock" && Chest_lock_result != LOCK_LOCKED))
            return;
        uint16_t level = 0;
        const std::string now = stay_screen_name(&level);
        const bool back = Module_depth < stay_level_ ||
                          (stack_to(stay_level_) == stay_stack_ && level == stay_level_ && now != stay_screen_);
        if (back && g_left.insert(stay_screen_).second) p_.report("left_" + stay_screen_, stay_began_);
    }
    // Left: the game ended, the stack up to the screen's level changed, or
    // another screen at that level or below (the main menu's windows share
    // its module). A screen opened over it (an inventory over a
    // conversation) is no way out.
    bool screen_left() const {
        if (p_.ended() || Module_depth < stay_level_ || stack_to(stay_level_) != stay_stack_) return true;
        uint16_t level = 0;
        const std::string now = stay_screen_name(&level);
        return now != stay_screen_ && level <= stay_level_;
    }
    // A standard entry of the conversation's menu window (none while no menu
    // is open): 0 asks about a word, 4 ends the conversation.
    static Play::Object default_entry(uint16_t index) {
        for (const Play::Object& o : Play::objects_of_class(Dialogue_entry_class())) {
            const auto* e = static_cast<const DialogueEntryObject*>(
                Game_ToHostChecked(Object_pool.table[o.handle], sizeof(DialogueEntryObject)));
            if (e && e->entry.kind == DIALOGUE_ENTRY_DEFAULT && e->entry.index == index) return o;
        }
        return {};
    }
    static Play::Object end_entry() { return default_entry(4); }
    // The main menu's Quit, its questions answered with the first button.
    bool quit() {
        const Play::Object q = Play::popup_entry(kTextQuit);
        if (!q.handle) return true;
        if (!p_.click_object(q)) return false;
        for (int i = 0; i < 2 && !p_.ended(); i++) {
            if (!p_.until("the question", [] { return any_of_class(Yes_no_window_class()) || Quit_flag; }, 120))
                return !p_.failed();
            if (Quit_flag) return true;
            const auto windows = Play::objects_of_class(Yes_no_window_class());
            Play::Object first;
            for (const Play::Object& o : Play::children_of(windows.front().handle))
                if (o.ui_class == Button_class() && (!first.handle || o.x < first.x)) first = o;
            if (!first.handle || !p_.click_object(first)) return !p_.failed();
        }
        return true;
    }
    // An item carried on the pointer makes a left click a drop (on the exit
    // button too), and a carry given back to a slot that holds another item
    // goes on: as a player, the right button, then the item put into the
    // item slots on the screen in turn (backpacks first), then to the
    // members' portraits, until it is down. The clicks lie further apart
    // than a double click: two presses within it are one double click, a
    // drop that no item slot takes.
    bool put_down(bool right_button = true) {
        if (!Drag_active) return true;
        if (right_button) {
            note("leave probe puts a carried item back with the right button");
            if (!p_.click(180, 96, SDL_BUTTON_RIGHT) || !p_.frames(kApartTicks)) return false;
        }
        std::vector<Play::Object> slots;
        for (uint32_t c : {Backpack_slot_class(), Body_slot_class(), Chest_slot_class(), Loot_slot_class(),
                           Item_slot_class(), Status_member_class()})
            for (const Play::Object& o : Play::objects_of_class(c))
                if (o.width > 0 && o.height > 0 && o.x >= 0 && o.y >= 0 && o.x < W && o.y < H) slots.push_back(o);
        for (size_t i = 0; i < slots.size() && i < 64 && Drag_active; i++) {
            note("leave probe puts a carried item into object " + std::to_string(slots[i].handle));
            if (!p_.click_object(slots[i]) || !p_.frames(kApartTicks)) return false;
            for (int w = 0; w < 3 && !overlay_name().empty(); w++)
                if (!p_.key(SDLK_ESCAPE) || !p_.frames(10)) return false;
        }
        return true;
    }
    static constexpr uint32_t kApartTicks = BLEV_DOUBLE_CLICK_TICKS + 2;
    // The loot slot of an item that must not be left behind (handle 0 when none).
    static Play::Object kept_loot_slot() {
        if (!Loot_list_handle) return {};
        Play::Object found;
        const uint32_t block = MEM_ClaimPointer(Loot_list_handle);
        for (const Play::Object& o : Play::objects_of_class(Loot_slot_class())) {
            const uint16_t n = Get_slot_item_number(Object_pool.table[o.handle]);
            if (!block || found.handle || n < 1 || n > std::min(Loot_item_count, LOOT_MAX_PACKETS)) continue;
            const uint32_t packet = block + 6u * (n - 1u);
            if (!Item_packet_is_empty(packet) && item_claims::kept(packet)) found = o;
        }
        if (block) MEM_ReleasePointer(Loot_list_handle);
        return found;
    }
    // The loot's way out for such an item: taken (a whole stack by a double
    // click) and put into the first backpack slot that takes it, where an
    // exchange leaves another item on the pointer for the next slots, the
    // loot's among them.
    bool take_kept_item() {
        const Play::Object slot = kept_loot_slot();
        if (!slot.handle || Drag_active) return true;
        const int x = slot.x + slot.width / 2, y = slot.y + slot.height / 2;
        if (!p_.click(x, y) || !p_.click(x, y) || !p_.frames(kApartTicks)) return false;
        return put_down(false);
    }
    // Windows over the screen read and closed with Return; a window that
    // Return leaves open and that the right button closes (the word window,
    // a choice) is closed so, as a player does: its buttons may open more
    // (the word window's asks for a word to type, and its input stays until
    // the right button ends it). Any other window (an amount's window closes
    // by its OK only) has its buttons clicked in turn.
    static bool window_on_top() {
        return Module_depth < UI_MODULE_LEVELS &&
               std::memcmp(&Module_stack[Module_depth], &WindowModule, sizeof WindowModule) == 0;
    }
    // The window of the uppermost layer (handle 0 when none).
    static Play::Object top_window() {
        const std::vector<Play::Object> layer = layer_objects();
        for (const Play::Object& o : layer)
            if (std::none_of(layer.begin(), layer.end(), [&](const Play::Object& q) { return q.handle == o.parent; }))
                return o;
        return {};
    }
    // A place's requesters are the place's ways out, tried one by one: only
    // its texts are closed so.
    bool close_windows() {
        for (int w = 0; w < 5 && window_on_top() && !screen_left() && !(stay_screen_ == "place" && place_requester_open());
             w++) {
            note("leave probe closes a window");
            const uint16_t depth = Module_depth;
            if (!p_.frames(45) || !p_.key(SDLK_RETURN) || !p_.frames(5)) return false;
            const Play::Object top = top_window();
            if (window_on_top() && Module_depth == depth && top.handle && Has_method(top.handle, UI_RIGHT_CLICK)) {
                // Inside its frame, beside its objects.
                note("leave probe right-clicks the window " + std::to_string(top.handle));
                if (!p_.click(top.x + 4, top.y + 4, SDL_BUTTON_RIGHT) || !p_.frames(5)) return false;
                continue;
            }
            for (const Play::Object& o : layer_objects()) {
                if (!window_on_top() || Module_depth < depth) break;
                if (o.ui_class != Button_class()) continue;
                note("leave probe clicks the window's button " + std::to_string(o.handle));
                if (!p_.click_object(o) || !p_.frames(5)) return false;
            }
        }
        return true;
    }
    // A place's ways out. The question's second answer (No, or the inn's
    // Walk on).
    bool answer_no() {
        const auto windows = Play::objects_of_class(Yes_no_window_class());
        if (windows.empty()) return true;
        Play::Object second;
        for (const Play::Object& o : Play::children_of(windows.front().handle))
            if (o.ui_class == Button_class() && (!second.handle || o.x > second.x)) second = o;
        return !second.handle || p_.click_object(second);
    }
    // A member, item or list choice closed with the right button on its window.
    bool cancel_choice() {
        for (uint32_t c : {Member_window_class(), Item_select_window_class(), List_window_class()}) {
            const auto windows = Play::objects_of_class(c);
            if (windows.empty()) continue;
            const Play::Object& w = windows.front();
            return p_.click(w.x + w.width / 2, w.y + w.height / 2, SDL_BUTTON_RIGHT);
        }
        return true;
    }
    // A number request answered 0: the slider's track clicked left of its
    // knob (each click steps a tenth of the range down, at least 1) until
    // the knob stands at the left end, then OK.
    bool number_zero() {
        const auto windows = Play::objects_of_class(Number_window_class());
        if (windows.empty()) return true;
        Play::Object slider, ok;
        for (const Play::Object& o : Play::children_of(windows.front().handle)) {
            if (o.ui_class == Slider_class()) slider = o;
            if (o.ui_class == Button_class()) ok = o;
        }
        if (!slider.handle || !ok.handle) return true;
        for (int i = 0; i < 11; i++)
            if (!p_.click(slider.x + 12, slider.y + slider.height / 2) || !p_.frames(kApartTicks)) return false;
        return p_.click_object(ok);
    }
    bool leave_probe() {
        const std::string s = stay_screen_;
        const bool exit_button =
            s == "inventory" || s == "chest" || s == "lock" || s == "door" || s == "merchant" || s == "loot";
        std::vector<std::pair<std::string, std::function<bool()>>> tries;
        if (s == "loot") tries.push_back({"kept item into a backpack", [&] { return take_kept_item(); }});
        if (exit_button) tries.push_back({"exit button", [&] { return p_.click(289 + 28, 171 + 8); }});
        tries.push_back({"key Escape", [&] { return p_.key(SDLK_ESCAPE); }});
        tries.push_back({"right click 180,96", [&] { return p_.click(180, 96, SDL_BUTTON_RIGHT); }});
        if (s == "conversation")
            tries.push_back({"end entry", [&] {
                                 const Play::Object e = end_entry();
                                 return !e.handle || p_.click_object(e);
                             }});
        if (s == "place") {
            tries.push_back({"No or Walk on", [&] { return answer_no(); }});
            tries.push_back({"cancelled choice", [&] { return cancel_choice(); }});
            tries.push_back({"number 0", [&] { return number_zero(); }});
        }
        tries.push_back({"Quit", [&] { return quit(); }});
        probed_at_ = g_count.load();
        probed_inn_ = s == "place" && PlaceParameters.kind == 6;
        note("leave probe on " + s + " after " + std::to_string(stay_) + " inputs");
        std::string tried;
        for (int round = 0; round < 3; round++) {
            for (auto& [what, give] : tries) {
                if (!close_windows() || screen_left()) return gone();
                if (!put_down()) return gone();
                if (screen_left()) return gone();
                // A carried item that no slot takes (seen on the lock and
                // loot screens) holds every screen alike: it is not this
                // screen's fault, and the player plays on.
                if (Drag_active) {
                    note("leave probe gives up: no slot takes the carried item (drag kind " +
                         std::to_string(Drag_record.kind) + ")");
                    return gone();
                }
                note("leave probe " + what);
                if (round == 0) tried += (tried.empty() ? "" : ", ") + what;
                if (!give()) return gone();
                p_.until("the input taken", input_taken, 120);
                if (!p_.frames(30) || screen_left()) return gone();
            }
        }
        fault("cannot leave: " + s + (probed_inn_ ? " (inn)" : "") + " after " + std::to_string(stay_) +
              " inputs on it; tried " + tried + " three times");
        return false;
    }
    // Alt+F3 ends the game at once from any screen, so from a screen off
    // the maps it would hide one that cannot be left. The player leaves such
    // screens first by their own ways out (the leave probe: a screen that
    // cannot be left is reported), the uppermost first, then quits. False
    // when the run ends here (a fault, or the game ended by the menu's Quit).
    bool leave_before_quit() {
        for (int i = 0; i < UI_MODULE_LEVELS; i++) {
            uint16_t level = 0;
            const std::string s = stay_screen_name(&level);
            if (!leavable(s) || !GameState.map) return true;
            if (s != stay_screen_ || level != stay_level_ || stack_to(level) != stay_stack_) {
                stay_screen_ = s;
                stay_level_ = level;
                stay_stack_ = stack_to(level);
                stay_ = 0;
            }
            note("leave probe before the debug quit");
            if (!leave_probe()) return false;
        }
        return true;
    }
    // The probe's end when the screen was left (or the game ended, or the
    // driver failed): the counts begin anew.
    bool gone() {
        if (p_.failed()) {
            fault("leave probe");
            return false;
        }
        if (probed_at_ && screen_left()) {
            met(stay_screen_);
            if (probed_inn_) met("inn");
        }
        probed_at_ = 0;
        stay_screen_.clear();
        stay_ = 0;
        settled(shot());
        return !p_.ended();
    }

    // ---- Traps: a square's window that opens again while the party stands still ----
    // After an input closed the window of a square's event (a text, a
    // question, a place's requester) and no event runs, the party stands
    // still a while: the square's event must not come back by itself.
    bool window_stays_shut() {
        const bool had = overlay_before_ == "window" || overlay_before_ == "yesno" || overlay_before_ == "popup";
        if (!had || !overlay_name().empty() || Module_depth != 1 || at_main_menu() || !GameState.map ||
            !(place() == place_before_))
            return true;
        const uint16_t modes = square_modes(GameState.x, GameState.y);
        const uint16_t timed = (1u << TRIGGER_EVERY_STEP) | (1u << TRIGGER_EVERY_HOUR) | (1u << TRIGGER_EVERY_DAY);
        if (!(modes & (1u << TRIGGER_NORMAL)) || (modes & timed)) return true;
        // A place's event may still run when its window closed: it opens
        // its next requester or text (no trap: a place whose requesters
        // never end is the leave probe's "cannot leave: place"), or it ends
        // and the party stands still as after any square's window.
        for (uint32_t t = 0; Event_context_depth != 0 && in_place() && t < kStandStillTicks; t += 5) {
            if (!p_.frames(5)) return !p_.failed() || (fault("stand still"), false);
            if (!overlay_name().empty() || Module_depth != 1) return true;
        }
        if (Event_context_depth != 0) return true;
        const Place here = place();
        for (uint32_t t = 0; t < kStandStillTicks; t += 5) {
            if (!p_.frames(5)) return !p_.failed() || (fault("stand still"), false);
            if (!(place() == here)) return true;
            const std::string now = screen_name();
            if (overlay_name().empty() && Module_depth == 1) continue;
            // Another window (the chain's next text, another square's or
            // person's, a screen opened) is no trap: only the same one.
            if (!(window_owner() == owner_before_) || !(now == "map2d" || now == "map3d" || now == "place"))
                return true;
            fault("trap: the event of square " + std::to_string(here.x) + "," + std::to_string(here.y) + " of map " +
                  std::to_string(here.map) + " opened its " + overlay_name() + " (block " +
                  std::to_string(owner_before_.block) + ", event type " + std::to_string(owner_before_.what.type) +
                  ") again " + std::to_string(t + 5) + " ticks after it was answered, the party standing still");
            return false;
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
            fault("ERROR.LOG written: " + error_log_entries());
            return false;
        }
        return true;
    }

    // The error stack's lines of ERROR.LOG, joined. The game may still be
    // writing it as it ends: read again for a while until the stack's end.
    static std::string error_log_entries() {
        std::string log;
        for (int i = 0; i < 40; i++) {
            log = Play::file("ERROR.LOG");
            if (log.find("ERRORSTACK END") != std::string::npos) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        const size_t a = log.find("ERRORSTACK START"), b = log.find("ERRORSTACK END");
        if (a == std::string::npos || b == std::string::npos || b < a) return log.substr(0, 400);
        std::string out, line;
        for (size_t i = log.find('\n', a); i != std::string::npos && i < b; i++) {
            if (log[i] != '\n') {
                line += log[i];
                continue;
            }
            const size_t first = line.find_first_not_of(" \r\t");
            if (first != std::string::npos && line.rfind("ZKERROR", 0) != 0)
                out += (out.empty() ? "" : " | ") + line.substr(first, line.find_last_not_of(" \r\t") - first + 1);
            line.clear();
        }
        return out;
    }

    // The soft-lock probe, as a player tries: the pointer put on the map
    // view (keys go to the object under the pointer), each cursor key held
    // in turn, then the left button held at each side of the view; text
    // windows of squares passed are read and closed with Return. The party
    // must move (or the map or the screen change).
    bool can_move() {
        const Place before = place();
        // Only the party's place (its square, its map, in 3D the camera) is
        // movement: a window of a square passed is none, nor a screen off
        // the maps (a place that reopens its requester, a chest): the
        // party stands where it stood.
        auto moved = [&] {
            if (place() == before) return false;
            still_ = 0;
            last_ = place();
            return true;
        };
        // A screen off the maps opened by a key held: the probe ends without
        // a verdict, the screen's own probes (hang, leave) take it over, and
        // the party must still move after it.
        auto screen_opened = [&] {
            const std::string s = screen_name();
            return s != "map2d" && s != "map3d";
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
            if (moved() || screen_opened()) return true;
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
            if (moved() || screen_opened()) return true;
        }
        fault("soft-lock: the party cannot move from map " + std::to_string(before.map) + " (" +
              std::to_string(before.x) + "," + std::to_string(before.y) + ")");
        return false;
    }

    // ---- Inputs ----
    bool one_input() {
        const std::string s = screen_name(), o = overlay_name();
        answers_before_ = g_place_answers.load();
        overlay_before_ = o;
        owner_before_ = o.empty() ? WindowOwner{} : window_owner();
        place_before_ = place();
        const std::string where = s + (o.empty() ? "" : "+" + o);
        count(where);
        if (s == "menu" && o == "popup" && rnd_.chance(GameState.map ? 40 : 60)) return menu_entry(where);
        if (o == "yesno" && rnd_.chance(70)) return answer(where);
        if (o == "popup" && s != "menu" && rnd_.chance(85)) return popup_entry(where);
        menu_of_.clear();
        if (s == "options" && !DebugMode && rnd_.chance(40)) {
            // Typed with the pointer on the window, which takes the keys.
            const auto windows = Play::objects_of_class(Options_window_class());
            if (!windows.empty()) {
                p_.mouse_move(windows.front().x + windows.front().width / 2, windows.front().y + 10);
                if (!p_.frames(2)) return false;
            }
            note(where + " types the hidden word");
            return type("quidnep") && p_.frames(90);
        }
        if (g_words && s == "conversation") return ask_words(where);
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

    // "words": the word entry of the conversation's menu, the word window's
    // button, an empty word typed (the window stays open), in turn.
    bool ask_words(const std::string& where) {
        if (any_of_class(Text_input_class())) {
            note(where + " types no word");
            return p_.key(SDLK_RETURN);
        }
        for (const Play::Object& w : Play::objects_of_class(Dictionary_window_class()))
            for (const Play::Object& b : Play::children_of(w.handle))
                if (b.ui_class == Button_class()) {
                    note(where + " word window's button");
                    return p_.click_object(b);
                }
        const Play::Object entry = default_entry(0);
        if (!entry.handle) return anywhere(where);
        note(where + " word entry");
        return p_.click_object(entry);
    }

    // A pop-up menu's entry, those least taken on this thing first (the
    // menu of a person, of a square, of the party's own square).
    bool popup_entry(const std::string& where) {
        const auto entries = Play::objects_of_class(Popup_entry_class());
        if (entries.empty()) return anywhere(where);
        auto& taken = entries_taken_[menu_of_.empty() ? where : menu_of_];
        int fewest = 1 << 30;
        for (const Play::Object& e : entries) fewest = std::min(fewest, taken[Play::popup_label(e)]);
        std::vector<Play::Object> pick;
        for (const Play::Object& e : entries)
            if (taken[Play::popup_label(e)] == fewest || rnd_.chance(10)) pick.push_back(e);
        // On a person's or a square's menu mostly what is done to it (Talk,
        // Examine, Touch, Use item, Take), not the party's own entries.
        if (menu_of_.rfind("person", 0) == 0 || menu_of_.rfind("square", 0) == 0) {
            std::vector<Play::Object> own;
            for (const Play::Object& e : pick)
                for (uint16_t l : {6, 7, 8, 9, 74})
                    if (Play::popup_label(e) == l) own.push_back(e);
            if (!own.empty() && rnd_.chance(85)) pick = own;
        }
        const Play::Object e = pick[size_t(rnd_.below(int(pick.size())))];
        const uint16_t label = Play::popup_label(e);
        taken[label]++;
        note(where + " pop-up entry " + std::to_string(label) + (menu_of_.empty() ? "" : " of " + menu_of_));
        menu_of_.clear();
        return p_.click_object(e);
    }

    // A yes/no requester: each answer in turn.
    bool answer(const std::string& where) {
        const auto windows = Play::objects_of_class(Yes_no_window_class());
        std::vector<Play::Object> buttons;
        for (const Play::Object& o : Play::objects())
            if (!windows.empty() && o.ui_class == Button_class() && o.width > 0 && o.height > 0 &&
                o.x >= windows.front().x && o.y >= windows.front().y &&
                o.x + o.width <= windows.front().x + windows.front().width &&
                o.y + o.height <= windows.front().y + windows.front().height)
                buttons.push_back(o);
        if (buttons.empty()) return anywhere(where);
        const Play::Object b = buttons[size_t(answers_++ % buttons.size())];
        note(where + " answers with button " + std::to_string(b.handle) + " at " + std::to_string(b.x) + "," +
             std::to_string(b.y));
        return p_.click_object(b);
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
        // Aimed runs on a map with nothing to go to (a map without a way
        // back) begin anew.
        if (g_aim && GameState.map && map_targets().empty()) label = kTextNewGame;
        if (!GameState.map) {
            // Aimed runs begin a new game: the start map's people and squares.
            const int r = g_aim ? 0 : rnd_.below(10);
            label = r < 4 ? kTextNewGame : r < 7 ? kTextContinue : kTextLoad;
        }
        const Play::Object o = Play::popup_entry(label);
        if (!o.handle) return anywhere(where);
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
        const std::vector<Play::Object> all = layer_objects();
        if (all.empty()) return false;
        o = all[size_t(rnd_.below(int(all.size())))];
        if (o.handle == Play::popup_entry(kTextQuit).handle && !rnd_.chance(2)) return pick_object_other(all, o);
        return true;
    }
    // The objects of the current layer's tree that show on the screen.
    static std::vector<Play::Object> layer_objects() {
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
        return all;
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
        if (k == SDLK_F3 && !leave_before_quit()) return false;
        note(where + " key Alt+" + key_name(k));
        if (!p_.alt_key(k)) return false;
        if (k == SDLK_F2) {
            // Not every screen offers the jump: no input, no number (an
            // input that opens later takes a map number all the same).
            jump_asked_ = true;
            for (int t = 0; t < 60 && !any_of_class(Text_input_class()); t++)
                if (!p_.frames(1)) return false;
            if (!any_of_class(Text_input_class())) return true;
            return jump(where);
        }
        return true;
    }

    // The map jump's number: one of the demo's maps (a map that does not
    // exist ends the game with its load's error: the jump is the
    // developer's tool), none, or the input left with Escape.
    bool jump(const std::string& where) {
        jump_asked_ = false;
        static const char* maps[] = {"300", "301", "302", "0"};
        if (rnd_.chance(20)) {
            note(where + " leaves the jump with Escape");
            if (!p_.key(SDLK_ESCAPE) || !p_.frames(2)) return false;
            // An input that does not take Escape still wants a map number.
            jump_asked_ = any_of_class(Text_input_class());
            return true;
        }
        const char* m = maps[rnd_.below(4)];
        note(where + " jump to " + m);
        return type(m) && p_.key(SDLK_RETURN);
    }

    // Letters a person types into a field, one taken before the next: after
    // a cycle that took a key the game drops every event that came in
    // meanwhile, so letters typed faster than its cycles are lost (a map
    // number typed so would name a map that does not exist).
    bool type(const std::string& s) {
        for (char c : s)
            if (!p_.text(std::string(1, c)) || !p_.until("the letter taken", input_taken, kTakeTicks)) return false;
        return true;
    }

    bool typing(const std::string& where) {
        if (jump_asked_) return jump(where);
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
        if (g_aim && two_d && rnd_.chance(80)) return go_to_target(where);
        const int r = rnd_.below(100);
        if (r < 30) return walk(where);
        if (r < 52 && two_d) return go_to_target(where);
        if (r < 58 && two_d) return rnd_.chance(50) ? square_menu(where) : own_menu(where);
        if (r < 58) return view_menu(where);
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

    // The things of the map the party is on, each in turn (the least
    // visited first): a person walked up to (its square read anew at each
    // step, as it walks) and its pop-up menu opened; a square whose event
    // runs when walked on stepped onto; any other event square's menu
    // opened from beside it. A target not reached in kTargetSteps steps (fewer
    // when no way to it is known) is given up for now.
    bool go_to_target(const std::string& where) {
        const std::vector<Target> all = map_targets();
        if (all.empty() && g_aim && rnd_.chance(10)) {
            note(where + " has nothing to go to: key Escape");
            return p_.key(SDLK_ESCAPE);
        }
        if (all.empty()) return walk(where);
        bool known = false;
        for (const Target& t : all) known = known || (t == target_ && target_map_ == GameState.map);
        if (!known || target_steps_ > kTargetSteps) {
            if (known) visits_[key(target_)]++;
            int fewest = 1 << 30;
            for (const Target& t : all) fewest = std::min(fewest, visits_[key(t)]);
            std::vector<Target> pick;
            for (const Target& t : all)
                if (visits_[key(t)] == fewest) pick.push_back(t);
            // People first: they walk away, and their talk is the most of a map.
            std::vector<Target> people;
            for (const Target& t : pick)
                if (t.person) people.push_back(t);
            // Then squares of an event kind not met yet (a chest, a door, a
            // place, ...): the kinds of a map are more than its squares' count.
            std::vector<Target> fresh;
            for (const Target& t : pick)
                if (!t.person && !kinds_met_.count(t.type)) fresh.push_back(t);
            if (!people.empty() && rnd_.chance(70)) pick = people;
            else if (!fresh.empty() && rnd_.chance(80)) pick = fresh;
            target_ = pick[size_t(rnd_.below(int(pick.size())))];
            target_map_ = GameState.map;
            target_steps_ = 0;
        }
        const Target& g = target_;
        const int tx = g.person ? NpcSlots[g.slot].x : g.x, ty = g.person ? NpcSlots[g.slot].y : g.y;
        const bool walk_on = !g.person && (g.modes & (1u << TRIGGER_NORMAL));
        const int dx = tx - GameState.x, dy = ty - GameState.y;
        const int far = std::max(std::abs(dx), std::abs(dy));
        if (walk_on ? far == 0 : far <= 1 && (far == 1 || !g.person)) {
            visits_[key(g)]++;
            if (!g.person) kinds_met_.insert(g.type);
            target_steps_ = kTargetSteps + 1;
            if (walk_on) return walk(where + " on " + target_name(g));
            menu_of_ = key(g);
            return square_menu_at(where + " at " + target_name(g), tx, ty);
        }
        target_steps_++;
        if (!point_at_map(80)) return false;
        const SDL_Keycode h = dx < 0 ? SDLK_LEFT : SDLK_RIGHT, v = dy < 0 ? SDLK_UP : SDLK_DOWN;
        SDL_Keycode k = (std::abs(dx) >= std::abs(dy) && dx != 0) || dy == 0 ? h : v;
        int straight = far;
        // The way round walls and hedges when there is one; else straight
        // at it, sideways when that is blocked.
        const auto [wk, wn] = way_to(tx, ty, walk_on, g.person);
        if (wn == 0) target_steps_ += 4;  // no way known: given up sooner
        if (wn > 0 && blocked_ != wk) {
            k = wk;
            straight = wn;
        } else if (blocked_ == k) {
            k = k == h ? (dy != 0 ? v : kArrows[rnd_.below(4)]) : (dx != 0 ? h : kArrows[rnd_.below(4)]);
        }
        // Short holds near it: a step too far walks past a person.
        const uint32_t n = uint32_t(std::clamp(std::min(far, straight) * 10, 4, 60));
        note(where + " toward " + target_name(g) + " holds " + key_name(k) + " " + std::to_string(n));
        const Place before = place();
        if (!p_.hold(k, n)) return false;
        blocked_ = place() == before ? k : 0;
        return true;
    }
    // The first leg of a shortest way over the squares the party may step
    // between (people left out: they move) to a target: onto its square,
    // or beside it (a person: not onto it). The key and the squares it goes
    // straight; 0 squares when there is no way.
    static std::pair<SDL_Keycode, int> way_to(int tx, int ty, bool onto, bool person) {
        const int w = MapInfo.width, hgt = MapInfo.height;
        if (MapInfo.is_3d || w <= 0 || hgt <= 0 || w * hgt > 65536) return {0, 0};
        auto goal = [&](int x, int y) {
            const int far = std::max(std::abs(tx - x), std::abs(ty - y));
            return onto ? far == 0 : far <= 1 && (far == 1 || !person);
        };
        const int sx = GameState.x, sy = GameState.y;
        if (sx < 1 || sy < 1 || sx > w || sy > hgt || goal(sx, sy)) return {0, 0};
        static const int steps[4][2] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};  // as kArrows
        std::vector<int> from(size_t(w + 1) * size_t(hgt + 1), -1);
        std::vector<int> queue{sy * (w + 1) + sx};
        from[size_t(queue[0])] = queue[0];
        for (size_t at = 0; at < queue.size(); at++) {
            const int x = queue[at] % (w + 1), y = queue[at] / (w + 1);
            if (goal(x, y)) {
                // Back to the square after the start, then along the first leg.
                std::vector<int> path{queue[at]};
                while (from[size_t(path.back())] != path.back()) path.push_back(from[size_t(path.back())]);
                std::reverse(path.begin(), path.end());
                const int ddx = path[1] % (w + 1) - sx, ddy = path[1] / (w + 1) - sy;
                int d = 0;
                while (steps[d][0] != ddx || steps[d][1] != ddy) d++;
                int n = 1;
                while (size_t(n + 1) < path.size() && path[size_t(n + 1)] - path[size_t(n)] == path[1] - path[0]) n++;
                return {kArrows[d], n};
            }
            for (const auto& st : steps) {
                const int nx = x + st[0], ny = y + st[1];
                if (nx < 1 || ny < 1 || nx > w || ny > hgt || from[size_t(ny * (w + 1) + nx)] >= 0) continue;
                if (!Check_step_2D(&Party_movement, uint16_t(x), uint16_t(y), int16_t(st[0]), int16_t(st[1])))
                    continue;
                from[size_t(ny * (w + 1) + nx)] = queue[at];
                queue.push_back(ny * (w + 1) + nx);
            }
        }
        return {0, 0};
    }

    static std::string key(const Target& t) {
        return t.person ? "person " + std::to_string(GameState.map) + ":" + std::to_string(t.slot)
                        : "square " + std::to_string(GameState.map) + ":" + std::to_string(t.x) + "," +
                              std::to_string(t.y);
    }

    // The party's own square's menu (rest, wait, the automap, ...).
    bool own_menu(const std::string& where) {
        menu_of_ = "party " + std::to_string(GameState.map);
        return square_menu_at(where + " own square", GameState.x, GameState.y);
    }

    // The pop-up menu of the 3D view: the right button on the view.
    bool view_menu(const std::string& where) {
        menu_of_ = "view " + std::to_string(GameState.map);
        return click_at(where + " view menu", rnd_.range(60, 300), rnd_.range(30, 160), SDL_BUTTON_RIGHT);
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
    std::vector<std::string> talked_;
    std::vector<std::pair<std::string, uint32_t>> per_screen_;  // inputs given on each screen
    Place last_;
    int still_ = 0;
    SDL_Keycode blocked_ = 0;
    // Hangs.
    Shot ref_;
    int stall_ = 0, quiet_ = 0;
    // Screens that cannot be left: the screen stayed on, its level, the stack up to it.
    std::string stay_screen_, stay_stack_;
    uint16_t stay_level_ = 0;
    int stay_ = 0;
    uint32_t stay_began_ = 0;  // the input the stay began at
    // The place's event running: the input it began at (0 none), whether one
    // of its requesters stood open, at the inn, the map's level and the stack.
    uint32_t place_began_ = 0;
    bool place_asked_ = false, place_inn_ = false;
    uint16_t place_level_ = 0;
    std::string place_stack_;
    // The leave probe under way: the input it began at (0 none), on the inn.
    uint32_t probed_at_ = 0;
    bool probed_inn_ = false;
    // Windows a place closed before this input (g_place_answers).
    uint32_t answers_before_ = 0;
    // Traps.
    std::string overlay_before_;
    WindowOwner owner_before_;
    Place place_before_;
    // Targets and menus.
    static constexpr int kTargetSteps = 100;
    Target target_;
    uint16_t target_map_ = 0;
    int target_steps_ = 0;
    std::map<std::string, int> visits_;
    std::set<uint8_t> kinds_met_;  // event kinds of the squares reached
    std::string menu_of_;
    std::map<std::string, std::map<uint16_t, int>> entries_taken_;
    uint32_t answers_ = 0;
    std::string battle_cause_;  // what began the last battle
    bool jump_asked_ = false;  // Alt+F2 given, its input not yet answered
};

uint32_t g_inputs = 300;

}  // namespace

extern "C" {
uint16_t __real__Z12Start_combatttt(uint16_t group, uint16_t background, uint16_t npc_slot);
void __real__Z17Dialogue_exchangev();
uint16_t __real__Z23Perform_dialogue_actionj(uint32_t action_template);
bool __real__Z23Open_lock_screen_memberR15LockScreenSetuptj(LockScreenSetup& setup, uint16_t exit_text,
                                                              uint32_t exit_function);
uint16_t __real__Z14Open_inventoryt(uint16_t member);
void __real__Z30Wait_for_participant_animationj(uint32_t participant);
void __real__Z10Pop_modulev();
void __real__Z10Pass_hourst(uint16_t hours);
void __real__Z15Do_place_actionv();

// Every battle goes on as the game begins it; only its cause is noted: a
// monster's NPC slot (it touched the party), an Encounter event, or
// neither (debug mode's key).
uint16_t __wrap__Z12Start_combatttt(uint16_t group, uint16_t background, uint16_t npc_slot) {
    g_battle_causes.push_back(npc_slot != 0xFFFF ? "contact" : encounter_event_runs() ? "event" : "debug");
    return __real__Z12Start_combatttt(group, background, npc_slot);
}

// "fault=inventory": the inventory screen opens, then its opener spins on
// the display update (which reads and drops every input) for good.
uint16_t __wrap__Z14Open_inventoryt(uint16_t member) {
    const uint16_t r = __real__Z14Open_inventoryt(member);
    if (g_fault == "inventory" && Module_depth > 1)
        while (!Quit_flag) Update_display();
    return r;
}

// "fault=inventory_exit", "fault=automap_exit": the inventory's or the
// automap's module is never taken off the stack while the game goes on: its
// exit button, a member's portrait, Tab, every way out does nothing (the
// screen is built anew where it closed). A game that ends still empties the
// stack.
// Every window over a map that closes while a place's event runs is counted
// (g_place_answers): the place answered the player.
void __wrap__Z10Pop_modulev() {
    if (!Game_is_left() && Module_depth < UI_MODULE_LEVELS &&
        ((g_fault == "inventory_exit" && module_is(Module_depth, InventoryModule)) ||
         (g_fault == "automap_exit" && module_is(Module_depth, AutomapModule))))
        return;
    if (Module_depth >= 1 && Module_depth < UI_MODULE_LEVELS &&
        std::memcmp(&Module_stack[Module_depth], &WindowModule, sizeof WindowModule) == 0 &&
        (module_is(uint16_t(Module_depth - 1), Map2DModule) || module_is(uint16_t(Module_depth - 1), Map3DModule)) &&
        in_place())
        g_place_answers++;
    __real__Z10Pop_modulev();
}

// "fault=spin": the wait for a monster's animation spins on the display
// update for good. The battle goes on being drawn (the screen animates by
// itself) while every input is read and dropped.
void __wrap__Z30Wait_for_participant_animationj(uint32_t participant) {
    if (g_fault != "spin") return __real__Z30Wait_for_participant_animationj(participant);
    if (Participant_at(participant)->side != SIDE_MONSTER) return;
    while (!Quit_flag) Update_display();
}

// "fault=dialogue_end": the conversation's end entry, its Escape (the menu
// closed with no choice) and the end-dialogue event do nothing: the end
// they ask for is dropped after each exchange and after the greeting. A
// partner who left the party still ends it (the conversation's data went
// with the member).
void drop_end_request() {
    if (g_fault != "dialogue_end" || !Dialogue.end_requested) return;
    if (Dialogue.partner_type == PARTNER_PARTY_CHARACTER && Find_party_member(Dialogue.partner_number) == NO_MEMBER)
        return;
    Dialogue.end_requested = 0;
}
void __wrap__Z17Dialogue_exchangev() {
    __real__Z17Dialogue_exchangev();
    drop_end_request();
}
uint16_t __wrap__Z23Perform_dialogue_actionj(uint32_t action_template) {
    const uint16_t r = __real__Z23Perform_dialogue_actionj(action_template);
    drop_end_request();
    return r;
}

// "fault=chest_exit": the exit button of the chest's lock screen and of the
// chest screen does nothing; "fault=merchant_exit", "fault=door_exit": that
// of the merchant's screen, of the door's.
void exit_does_nothing(uint32_t) {}
bool __wrap__Z23Open_lock_screen_memberR15LockScreenSetuptj(LockScreenSetup& setup, uint16_t exit_text,
                                                              uint32_t exit_function) {
    if ((g_fault == "chest_exit" && exit_text == EXIT_TEXT_CHEST) ||
        (g_fault == "merchant_exit" && exit_text == EXIT_TEXT_MERCHANT) ||
        (g_fault == "door_exit" && exit_text == EXIT_TEXT_DOOR))
        exit_function = Game_RoutineId(&exit_does_nothing);
    return __real__Z23Open_lock_screen_memberR15LockScreenSetuptj(setup, exit_text, exit_function);
}

// "fault=rest_endless": the rest's hours never run out: its wait spins on
// the display update (which reads and drops every input) for good, the
// sleeping party's picture standing. Hours passed elsewhere (the Wait
// entry, an event's) pass as they do.
void __wrap__Z10Pass_hourst(uint16_t hours) {
    if (g_fault == "rest_endless" && Module_depth < UI_MODULE_LEVELS && module_is(Module_depth, SleepModule))
        while (!Quit_flag && !Thread_Exit.load()) Update_display();
    __real__Z10Pass_hourst(hours);
}

// "fault=place_again": a place's event that never ends: once it served
// (the inn's night, a healer's cure) or was left (No, Walk on, a choice
// cancelled), it begins again with its first requester.
void __wrap__Z15Do_place_actionv() {
    do __real__Z15Do_place_actionv();
    while (g_fault == "place_again" && !Quit_flag && !Game_is_left() && !Thread_Exit.load());
}
}  // extern "C"

namespace {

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
    Player(p, g_seed + 1000003u * g_leg, g_inputs).run();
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
    std::vector<std::string> again;  // the words of the next game, when one ends early
    for (std::string& w : words) {
        if (w.rfind("leg=", 0) == 0) {
            g_leg = uint32_t(std::strtoul(w.c_str() + 4, nullptr, 10));
            continue;
        }
        if (w.rfind("done=", 0) == 0) {
            g_count = uint32_t(std::strtoul(w.c_str() + 5, nullptr, 10));
            continue;
        }
        if (w.rfind("seen=", 0) == 0 || w.rfind("people=", 0) == 0 || w.rfind("met=", 0) == 0 ||
            w.rfind("left=", 0) == 0) {
            std::vector<std::string> items;
            std::string item;
            for (const char* c = w.c_str() + w.find('=') + 1;; c++) {
                if (*c && *c != ',') {
                    item += *c;
                    continue;
                }
                if (!item.empty()) items.push_back(item);
                item.clear();
                if (!*c) break;
            }
            if (w[0] == 's') g_seen = items;
            else if (w[0] == 'p') g_talked = items;
            else (w[0] == 'm' ? g_met : g_left).insert(items.begin(), items.end());
            continue;
        }
        again.push_back(w);
        if (w.rfind("fault=", 0) == 0) {
            g_fault = w.substr(6);
            continue;
        }
        if (w.rfind("inputs=", 0) == 0) {
            g_inputs = uint32_t(std::strtoul(w.c_str() + 7, nullptr, 10));
            continue;
        }
        if (w == "aim") {
            g_aim = true;
            continue;
        }
        if (w == "words") {
            g_words = true;
            continue;
        }
        if (w == "trace") {
            g_trace = true;
            continue;
        }
        if (w.rfind("seed=", 0) == 0) {
            g_seed = uint32_t(std::strtoul(w.c_str() + 5, nullptr, 10));
            // The game's rand of a game started again differs from the first's.
            if (g_leg) w = "seed=" + std::to_string(g_seed + 7919u * g_leg);
        }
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
    const int code = kx_play::main(int(args.size()), args.data(), {{"random", random_play}}, options);
    if (!g_restart) return code;
    // The same program anew, in the same directory (the saved games stay),
    // counting on from the inputs given so far.
    std::string seen;
    for (const std::string& s : g_seen) seen += (seen.empty() ? "" : ",") + s;
    again.push_back("leg=" + std::to_string(g_leg + 1));
    again.push_back("done=" + std::to_string(g_count.load()));
    again.push_back("seen=" + seen);
    std::string people;
    for (const std::string& t : g_talked) people += (people.empty() ? "" : ",") + t;
    again.push_back("people=" + people);
    for (const auto& [word, set] : {std::pair{"met=", &g_met}, std::pair{"left=", &g_left}}) {
        std::string list;
        for (const std::string& s : *set) list += (list.empty() ? "" : ",") + s;
        again.push_back(word + list);
    }
    std::vector<char*> next{argv[0]};
    for (std::string& w : again) next.push_back(w.data());
    next.push_back(nullptr);
    std::fflush(stdout);
    std::fflush(stderr);
    execv("/proc/self/exe", next.data());
    std::perror("play restart");
    return 2;
}
