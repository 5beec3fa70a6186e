// The ways of README.md's "Where things are in the demo", each walked from
// a new game's start square by the directions the README gives, by keys
// held as a player holds them (until the party stands still where the
// README says something stops it, or until F10's square is the one the
// README names), on the play driver (support/kx_play.h);
// test_play_ways.cpp runs them in a demo directory and holds every report
// to the README's words, so that a map change that moves a place fails
// until the README follows.
//
//   corwen   east until the hedge stops the party, Up until Corwen stops
//            it: where it stands, the text windows on the way north, who
//            stands north of it, his pop-up menu and whom its Talk talks
//            with
//   trader   east to the hedge; Touch on the square two east: what opens,
//            the words of the texts before it
//   trader2  the same, on the square north of that
//   crate    the same, on the hedge square one east
//   lock     east to the hedge, north to row 70; Touch on the hedge square
//            east: what opens
//   chest    the same from row 71
//   inn      Left held along the start's row until a door stops the
//            party; Touch on the door west of it: what opens, its words
//   north12 .. south20  Left held along the start's row to column x;
//            Touch on the door north (or south) of the row: what the
//            place shows first (a text window's, a question's, a
//            requester's or a list's words)
//   row78    Down to row 78, then Left: the square and the words of each
//            text window on the way, where the leader's life points fell
//            and rose again, whether the gold rose; on until the square
//            west of the fifth square that spoke (the box); there Use
//            item on the square west with the first item offered (the
//            torch): its words
//   riddle   Down to row 79, then Left until the riddle's question stops
//            the party: its square and words; the first answer, the gold
//            it pays; Touch on the post west of it: the words carved on
//            it, the number asked; ">" clicked seven times (the carved
//            riddle's answer), OK: the words that follow
//   wolves   north along the path to row 27, east to x 40, north through
//            the pen's gate and on toward the pack: the battle and its
//            monsters
//   clearing north to row 65, west until the pond stops the party (where),
//            north to row 62, then east: the squares walked east onto map
//            301; there west along the path out of the clearing: map 300
//   steps    Up and Left held together onto map 302; Tab there shows the
//            automap, Tab closes it; Down until the wall behind stops the
//            party (the Wait there), then Alt and Left together: the
//            steps, and map 300 beside the way down
//   arch     north along the path to row 66, then Left held until the
//            party stands off the row: the last square it stood on there,
//            where it stands then, the text windows on the way and where
//            the first opened, the squares of row 67 that changed
//   bandit   Up and Left held together onto map 302: the Actions menu's
//            Wait there; Up until the wall stops the party, then Alt and
//            Left together until it stops: where, and the Wait there (its
//            refusal's system text and words)
//   corner   the same way to where the wall stops the party one square to
//            the left; there the party stands: the ticks until the bandit
//            who waits in the west meets it
//   corner_party_of_three  the same from "Party of three" (SAVE.099),
//            brought to map 302's arrival square by the debug jump
//
// Text windows met on the way are closed with Return, and the walk goes
// on a second later, as a player does.
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "src/chest.h"
#include "src/combat/combat.h"
#include "src/dialogue_state.h"
#include "src/doors.h"
#include "src/gametext.h"
#include "src/game_state.h"
#include "src/map/2d_input.h"
#include "src/map/2d_view.h"
#include "src/map/automap_window.h"
#include "src/map/lab_data.h"
#include "src/map/map3d.h"
#include "src/map/map.h"
#include "src/map/map_pum.h"
#include "src/map/map_squares.h"
#include "src/map/npc_slots.h"
#include "src/merchant.h"
#include "src/party.h"
#include "src/party_gold.h"
#include "src/ui/boolreq.h"
#include "src/ui/buttons.h"
#include "src/ui/inputnr.h"
#include "src/ui/itemsel.h"
#include "src/ui/selwin.h"
#include "src/ui/text_window.h"
#include "support/kx_play.h"
#include "support/kx_play_steps.h"
#include "tools/demo_gen/demo_data.h"
#include "zk/error.h"
#include "zk/mem.h"

namespace {

using namespace kx_play;

// Where the pointer rests: over the map, away from the party (keys act
// where the pointer is).
constexpr int kRestX = 340, kRestY = 180;
// The pop-up menu's Talk, Touch and Main menu (system texts).
constexpr uint16_t kTalkEntry = 6, kTouchEntry = 8, kUseItemEntry = 9, kMainMenuEntry = 696;

std::string square() { return std::to_string(GameState.x) + "," + std::to_string(GameState.y); }

bool start(Play& p) {
    if (!new_game(p)) return false;
    p.mouse_move(kRestX, kRestY);
    return p.frames(10);
}

// Holds `keys` until done() holds or the party has stood still for a
// second and a half while they were held (something stops it). A text
// window on the way is closed with Return and the keys are pressed again a
// second later. False when the run failed.
bool hold(Play& p, std::initializer_list<SDL_Keycode> keys, const std::function<bool()>& done,
          uint16_t mod = KMOD_NONE) {
    for (int windows = 0; windows < 8; windows++) {
        if (mod) p.key_down(SDLK_LALT, mod);
        for (SDL_Keycode k : keys) p.key_down(k, mod);
        std::string at = square() + std::to_string(GameState.map);
        uint32_t still_since = p.ticks();
        const bool ok = p.until("the walk", [&] {
            const std::string now = square() + std::to_string(GameState.map);
            if (now != at) at = now, still_since = p.ticks();
            return done() || text_window_open() || In_combat || p.ticks() - still_since >= 90;
        }, 60 * 120);
        for (SDL_Keycode k : keys) p.key_up(k, mod);
        if (mod) p.key_up(SDLK_LALT);
        if (!ok || !p.frames(2)) return false;
        if (done() || !text_window_open() || In_combat) return true;
        if (!dismiss_text_window(p) || !p.frames(60)) return false;
        if (done()) return true;
    }
    return true;
}

bool hold_until_stopped(Play& p, std::initializer_list<SDL_Keycode> keys, uint16_t mod = KMOD_NONE) {
    return hold(p, keys, [] { return false; }, mod);
}

// Holds the key until F10's row (or column) is `to`.
bool hold_to_row(Play& p, SDL_Keycode key, int to) {
    return hold(p, {key}, [to] { return GameState.y == to; });
}
bool hold_to_column(Play& p, SDL_Keycode key, int to) {
    return hold(p, {key}, [to] { return GameState.x == to; });
}

// The pointer's place on the middle of square (x, y) of the 2D view.
int square_left(int x) { return (x - 1 - view_origin_column) * 16 - (view_scroll_buffer.view_x & 15) + 8; }
int square_top(int y) { return (y - 1 - view_origin_row) * 16 - (view_scroll_buffer.view_y & 15) + 8; }

// The Actions menu on square (x, y): the right button pressed on the
// party's square, held while the frame moves onto (x, y), released.
bool actions_menu(Play& p, int x, int y) {
    // At rest: the view stood still for a sixth of a second (by the map's
    // edge it stops short of its target).
    int32_t view_x = -1, view_y = -1;
    uint32_t still_since = 0;
    if (!p.until("the view at rest", [&] {
            if (view_scroll_buffer.view_x != view_x || view_scroll_buffer.view_y != view_y)
                view_x = view_scroll_buffer.view_x, view_y = view_scroll_buffer.view_y, still_since = p.ticks();
            return p.ticks() - still_since >= 10;
        }, 300))
        return false;
    p.mouse_move(square_left(GameState.x), square_top(GameState.y));
    if (!p.frames(2)) return false;
    p.button(SDL_BUTTON_RIGHT, true);
    if (!p.until("the square selection", [] { return Module_stack[Module_depth].step == Map2DSquareSelectModule.step; },
                 60))
        return false;
    p.mouse_move(square_left(x), square_top(y));
    if (!p.frames(3)) return false;
    p.button(SDL_BUTTON_RIGHT, false);
    return p.until("the Actions menu", [] { return Play::popup_entry(kMainMenuEntry).handle != 0; }, 120) &&
           p.frames(2);
}

// Touch on square (x, y) from its Actions menu; the texts that come first
// closed with Return. What then shows: "merchant", "chest", "chest lock",
// "door lock", "question" (a yes/no requester), "map" (nothing but texts),
// "none" (no Touch in the menu).
std::string touch(Play& p, int x, int y) {
    if (!actions_menu(p, x, y)) return "?";
    p.report("touch_target", std::to_string(MapPopupTarget.x) + "," + std::to_string(MapPopupTarget.y));
    const Play::Object entry = Play::popup_entry(kTouchEntry);
    if (!entry.handle) return "none";
    if (!p.click_object(entry)) return "?";
    // A module is known by its init routine.
    const auto top = [] { return Module_stack[Module_depth].init; };
    for (int texts = 0; texts < 6; texts++) {
        std::string seen;
        p.until("what the touch opens", [&] {
            if (top() == MerchantModule.init) seen = "merchant";
            else if (top() == ChestModule.init) seen = "chest";
            else if (top() == ChestLockModule.init) seen = "chest lock";
            else if (top() == DoorModule.init) seen = "door lock";
            else if (!Play::objects_of_class(Yes_no_window_class()).empty()) seen = "question";
            else if (text_window_open()) seen = "text";
            return !seen.empty();
        }, 300);
        if (seen.empty()) return on_the_map() ? "map" : "?";
        if (seen != "text") return seen;
        if (!dismiss_text_window(p) || !p.frames(10)) return "?";
        if (on_the_map()) return "map";
    }
    return "?";
}

// ---- What a place or a square says -----------------------------------------------------------

template <class T>
const T* object_data(uint16_t handle) {
    return Game_ToHostAs<const T>(Object_pool.table[handle]);
}
std::string game_string(uint32_t address) { return address ? Game_ToHostAs<const char>(address) : ""; }

// The words of every text window shown, with the square and the leader's
// life points at the time.
struct Said {
    std::string words, at;
    int life;
};
std::vector<Said> said;

int leader_life() {
    const uint32_t h = PartyMemberHandles[0].character_data;
    const uint32_t a = h ? MEM_GetPointer(h) : 0;
    return a ? Game_ToHostAs<const uint8_t>(a)[202] | Game_ToHostAs<const uint8_t>(a)[203] << 8 : -1;
}

void note_text(uint32_t text) {
    said.push_back({game_string(text), square(), leader_life()});
    Show_text_window_hook = nullptr;
    Show_text_window(text);
    Show_text_window_hook = &note_text;
}

// The words of what shows now over the map: a text window's, a yes/no
// question's, a number requester's prompt, an item selection's or a list's
// title ("" while none shows).
std::string shown_words() {
    if (const auto w = Play::objects_of_class(Yes_no_window_class()); !w.empty())
        return game_string(object_data<YesNoWindow>(w.front().handle)->question);
    if (const auto w = Play::objects_of_class(Number_window_class()); !w.empty())
        return game_string(object_data<NumberWindow>(w.front().handle)->prompt);
    if (const auto w = Play::objects_of_class(Item_select_window_class()); !w.empty())
        return game_string(object_data<ItemSelectWindow>(w.front().handle)->init.title);
    if (const auto w = Play::objects_of_class(List_window_class()); !w.empty())
        return game_string(object_data<ListWindow>(w.front().handle)->title);
    if (text_window_open() && !said.empty()) return said.back().words;
    return "";
}

// ---- The ways ------------------------------------------------------------------------------------

// The words of the texts said since `said` was last cleared, one after
// the other.
std::string said_words() {
    std::string words;
    for (const Said& s : said) words += (words.empty() ? "" : " | ") + s.words;
    return words;
}

void corwen(Play& p) {
    if (!start(p) || !hold_until_stopped(p, {SDLK_RIGHT})) return;
    p.report("hedge", square());
    said.clear();
    Show_text_window_hook = &note_text;
    const bool walked = hold_until_stopped(p, {SDLK_UP});
    Show_text_window_hook = nullptr;
    if (!walked) return;
    p.report("stopped", square());
    p.report("texts_on_the_way", said.size());
    const NpcSlot& c = NpcSlots[demo_data::kCorwenSlot];
    p.report("ahead", c.present && c.x == GameState.x && c.y == GameState.y - 1 ? c.character : 0);
    if (!actions_menu(p, GameState.x, GameState.y - 1)) return;
    p.report("menu_person", MapPopupTarget.npc_slot);
    const Play::Object talk = Play::popup_entry(kTalkEntry);
    p.report("talk_offered", talk.handle != 0);
    // Talk: the conversation, and with whom (kind:character:NPC slot).
    if (!talk.handle || !p.click_object(talk)) return;
    p.mouse_move(kRestX, kRestY);
    if (!p.until("the conversation", [] { return Dialogue.active != 0; }, 300)) return;
    p.report("talks_with", std::to_string(Dialogue.partner_type) + ":" + std::to_string(Dialogue.partner_number) +
                               ":" + std::to_string(Dialogue.partner_npc_slot));
}

void touch_from_hedge(Play& p, int dx, int dy) {
    if (!start(p) || !hold_until_stopped(p, {SDLK_RIGHT})) return;
    p.report("hedge", square());
    said.clear();
    Show_text_window_hook = &note_text;
    p.report("opens", touch(p, GameState.x + dx, GameState.y + dy));
    Show_text_window_hook = nullptr;
    p.report("words", said_words());
}
void trader(Play& p) { touch_from_hedge(p, 2, 0); }
void trader2(Play& p) { touch_from_hedge(p, 2, -1); }
void crate(Play& p) { touch_from_hedge(p, 1, 0); }

void lock_from_row(Play& p, int row) {
    if (!start(p) || !hold_until_stopped(p, {SDLK_RIGHT}) || !hold_to_row(p, SDLK_UP, row)) return;
    p.report("stand", square());
    p.report("opens", touch(p, GameState.x + 1, GameState.y));
}
void lock(Play& p) { lock_from_row(p, 70); }
void chest(Play& p) { lock_from_row(p, 71); }

void inn(Play& p) {
    if (!start(p) || !hold_until_stopped(p, {SDLK_LEFT})) return;
    p.report("stopped", square());
    p.report("opens", touch(p, GameState.x - 1, GameState.y));
    p.report("shows", shown_words());
}

// Toward the nearest monster group on the map, a step at a time, until a
// battle begins.
void wolves(Play& p) {
    if (!start(p) || !hold_to_row(p, SDLK_UP, 27) || !hold_to_column(p, SDLK_RIGHT, 40)) return;
    p.report("below_the_gate", square());
    if (!hold(p, {SDLK_UP}, [] { return GameState.y == 25; })) return;
    p.report("in_the_pen", square());
    for (int steps = 0; steps < 60 && !In_combat; steps++) {
        const NpcSlot* pack = nullptr;
        int best = 1000;
        for (const NpcSlot& n : NpcSlots)
            if (n.character && n.present && n.kind == NPC_KIND_MONSTER) {
                const int d = std::abs(int(n.x) - GameState.x) + std::abs(int(n.y) - GameState.y);
                if (d < best) best = d, pack = &n;
            }
        if (!pack) break;
        const int dx = int(pack->x) - GameState.x, dy = int(pack->y) - GameState.y;
        const SDL_Keycode key = std::abs(dx) >= std::abs(dy) ? (dx > 0 ? SDLK_RIGHT : SDLK_LEFT)
                                                             : (dy > 0 ? SDLK_DOWN : SDLK_UP);
        const std::string at = square();
        p.key_down(key);
        p.until("a step or the pack", [&] { return square() != at || text_window_open() || In_combat; }, 60);
        p.key_up(key);
        if (p.failed() || p.ended()) return;
        if (text_window_open() && !In_combat && !dismiss_text_window(p)) return;
        if (!p.frames(4)) return;
    }
    p.until("the battle", [] { return In_combat != 0; }, 600);
    p.report("battle", In_combat != 0);
    p.report("monsters", Monster_count);
}

void clearing(Play& p) {
    if (!start(p) || !hold_to_row(p, SDLK_UP, 65) || !hold_until_stopped(p, {SDLK_LEFT})) return;
    p.report("pond", square());
    const int west_end = GameState.x;
    if (!hold_to_row(p, SDLK_UP, 62)) return;
    p.report("row_62", square());
    int last_x = GameState.x;
    if (!hold(p, {SDLK_RIGHT}, [&] {
            if (GameState.map == demo_data::kFirstMap) last_x = GameState.x;
            return GameState.map != demo_data::kFirstMap;
        }))
        return;
    p.report("squares_east", last_x - west_end);
    p.report("map", GameState.map);
    // Its Map init text; then west along the path through the gap in the
    // trees: map 300 beside the way in.
    if (!read_text_window(p, "the clearing's text") || !p.until("the clearing", on_the_map, 300) || !p.frames(60))
        return;
    p.report("arrival", square());
    if (!hold(p, {SDLK_LEFT}, [] { return GameState.map != demo_data::kClearingMap; }) ||
        !p.until("map 300", on_the_map, 600) || !p.frames(10))
        return;
    p.report("back", std::to_string(GameState.map) + " " + square() + " " + std::to_string(GameState.view_direction));
    p.report("errors", ERROR_num_errors);
}

void arch(Play& p) {
    if (!start(p) || !hold_to_row(p, SDLK_UP, 66)) return;
    p.report("row", square());
    // West along the row until the party stands elsewhere than on it: the
    // last square it stood on there, where it stands then, the text
    // windows that opened on the way and where the first did, and the
    // squares south of the row whose overlay changed meanwhile.
    const auto overlays = [] {
        std::vector<uint16_t> v;
        for (uint16_t x = 1; x <= MapInfo.width; x++) {
            uint8_t s[3] = {};
            v.push_back(Read_map_square(x, 67, s) ? Square_overlay(s) : 0xFFFF);
        }
        return v;
    };
    const std::vector<uint16_t> before = overlays();
    int last_x = GameState.x, windows = 0;
    bool open = false;
    std::string spoke_at;
    const bool off = hold(p, {SDLK_LEFT}, [&] {
        if (text_window_open() && !open && !windows++) spoke_at = square();
        open = text_window_open();
        if (GameState.y == 66) last_x = GameState.x;
        return GameState.y != 66;
    });
    if (!off) return;
    p.report("arch", std::to_string(last_x) + ",66");
    p.report("set_down", square());
    p.report("texts", windows);
    p.report("spoke_at", spoke_at);
    const std::vector<uint16_t> after = overlays();
    std::string changed;
    for (size_t i = 0; i < after.size(); i++)
        if (after[i] != before[i]) changed += (changed.empty() ? "" : " ") + std::to_string(i + 1) + ",67";
    p.report("changed_south", changed);
    p.report("errors", ERROR_num_errors);
}

int wait_refusal(Play& p);

// The camera's place in whole units.
std::string camera() { return std::to_string(camera_3d.x) + "," + std::to_string(camera_3d.z); }

void steps(Play& p) {
    if (!start(p)) return;
    if (!hold(p, {SDLK_UP, SDLK_LEFT}, [] { return GameState.map == demo_data::kDungeonMap; })) return;
    if (!p.until("the 3D map", on_the_map, 600) || !p.frames(30)) return;
    p.report("down", std::to_string(GameState.map) + " " + square() + " " + std::to_string(GameState.view_direction));
    // Tab shows the automap; Tab again closes it.
    const auto automap = [] {
        return Module_depth == 2 && Module_stack[2].kind == AUTOMAP_MODULE_KIND && Automap.ready;
    };
    if (!p.key(SDLK_TAB)) return;
    p.report("automap", p.until("the automap", automap, 120));
    if (!p.frames(30) || !p.key(SDLK_TAB) || !p.until("the map after the automap", on_the_map, 120) || !p.frames(10))
        return;
    // Down until the wall behind stops the party: the camera stands still.
    {
        p.key_down(SDLK_DOWN);
        std::string at = camera();
        uint32_t since = p.ticks();
        const bool ok = p.until("the wall behind", [&] {
            if (camera() != at) at = camera(), since = p.ticks();
            return p.ticks() - since >= 30;
        }, 1200);
        p.key_up(SDLK_DOWN);
        if (!ok || !p.frames(5)) return;
    }
    p.report("back", square());
    // The bandit at the far end of the southern corridor sees this square.
    p.report("wait_behind", wait_refusal(p));
    if (!hold(p, {SDLK_LEFT}, [] { return GameState.map != demo_data::kDungeonMap; }, KMOD_LALT)) return;
    if (!p.until("map 300", on_the_map, 600) || !p.frames(10)) return;
    p.report("up", std::to_string(GameState.map) + " " + square() + " " + std::to_string(GameState.view_direction));
    p.report("is_3d", MapInfo.is_3d);
    p.report("errors", ERROR_num_errors);
}

// The Actions menu of the 3D map (a right click on the view), the system
// text of its Wait entry's refusal read (0 when it is offered, -1 when the
// menu has no Wait), then closed with a right click.
int wait_refusal(Play& p) {
    constexpr uint16_t kWaitEntry = 723;
    const View3DWindow v = View_3D_window;
    if (!p.click(v.x + v.width / 2, v.y + v.height / 2, SDL_BUTTON_RIGHT) ||
        !p.until("the 3D map's Actions menu", [] { return Play::popup_entry(kMainMenuEntry).handle != 0; }, 120) ||
        !p.frames(2))
        return -2;
    const PopupMenuEntry* wait = Play::popup_menu_entry(Play::popup_entry(kWaitEntry));
    const int refusal = !wait ? -1 : (wait->flags & POPUP_DISABLED) ? wait->disabled_text : 0;
    if (!p.click(v.x + v.width / 2, v.y + v.height / 2, SDL_BUTTON_RIGHT) ||
        !p.until("the menu closed", on_the_map, 120) || !p.frames(10))
        return -2;
    return refusal;
}

void bandit(Play& p) {
    if (!start(p) || !hold(p, {SDLK_UP, SDLK_LEFT}, [] { return GameState.map == demo_data::kDungeonMap; }) ||
        !p.until("the 3D map", on_the_map, 600) || !p.frames(30))
        return;
    p.report("arrival", square());
    p.report("wait_on_arrival", wait_refusal(p));
    if (!hold_until_stopped(p, {SDLK_UP})) return;
    p.report("west_wall", square());
    if (!hold_until_stopped(p, {SDLK_LEFT}, KMOD_LALT) || !p.frames(10)) return;
    p.report("left_step", square());
    const int refusal = wait_refusal(p);
    p.report("wait_refused", refusal);
    p.report("reason", refusal > 0 && refusal < SYSTEM_TEXT_COUNT ? game_string(SystemTextTable[refusal]) : "");
    p.report("met", In_combat || text_window_open());
}

// From map 302's arrival square, facing west: Up until the wall stops the
// party, then Alt and Left together until the wall stops it; there the
// party stands until the bandit who waits in the west meets it ("Monsters
// attack!" or the battle). Reported: where it stood and the ticks from its
// first tick on that square until he met it ("never" when two minutes
// passed without him).
void stand_at_the_corner(Play& p) {
    p.report("arrival", square());
    if (!hold_until_stopped(p, {SDLK_UP})) return;
    uint32_t arrived = 0;
    const auto note_arrival = [&] {
        if (!arrived && GameState.x == 8 && GameState.y == 11) arrived = p.ticks();
        return false;
    };
    if (!hold(p, {SDLK_LEFT}, note_arrival, KMOD_LALT)) return;
    p.report("stood", square());
    if (!arrived) return;
    const auto met = [] { return In_combat || text_window_open(); };
    const uint32_t limit = arrived + 2 * 60 * 60;
    if (!p.until("the bandit or two minutes", [&] { return met() || p.ticks() >= limit; }, 2 * 60 * 60 + 60)) return;
    p.report("met_after", met() ? std::to_string(p.ticks() - arrived) : "never");
}

void corner(Play& p) {
    if (!start(p) || !hold(p, {SDLK_UP, SDLK_LEFT}, [] { return GameState.map == demo_data::kDungeonMap; }) ||
        !p.until("the 3D map", on_the_map, 600) || !p.frames(30))
        return;
    stand_at_the_corner(p);
}

// "Party of three" (SAVE.099, on the clearing) brought to map 302's
// arrival square by the debug jump, which leaves it facing west there as
// the way down does.
void corner_party_of_three(Play& p) {
    if (!load_saved_game(p, 99, demo_data::kClearingMap) || !enter_debug_mode(p) ||
        !jump(p, demo_data::kDungeonMap) || !p.frames(30))
        return;
    p.mouse_move(kRestX, kRestY);
    p.report("facing", GameState.view_direction);
    stand_at_the_corner(p);
}

// Touch on square (x, y) from its Actions menu; reports the target and the
// words of what shows first.
void touch_and_read(Play& p, int x, int y) {
    said.clear();
    Show_text_window_hook = &note_text;
    if (!actions_menu(p, x, y)) return;
    p.report("touch_target", std::to_string(MapPopupTarget.x) + "," + std::to_string(MapPopupTarget.y));
    const Play::Object entry = Play::popup_entry(kTouchEntry);
    if (!p.check("Touch offered", entry.handle != 0) || !p.click_object(entry)) return;
    p.mouse_move(kRestX, kRestY);
    std::string words;
    p.until("what the place shows", [&] { return !(words = shown_words()).empty(); }, 600);
    p.report("shows", words);
}

// The places beside the start's row: Left held to column x, Touch on the
// door north (dy -1) or south (dy 1) of the row.
template <int X, int DY>
void door(Play& p) {
    if (!start(p) || !hold_to_column(p, SDLK_LEFT, X)) return;
    p.report("stand", square());
    touch_and_read(p, X, GameState.y + DY);
    Show_text_window_hook = nullptr;
}

void row78(Play& p) {
    if (!start(p) || !hold_to_row(p, SDLK_DOWN, 78)) return;
    p.report("row", square());
    said.clear();
    Show_text_window_hook = &note_text;
    const int life = leader_life();
    const int32_t gold = Get_party_gold();
    // West until the party stands one square west of the fifth square that spoke.
    const auto past_fifth = [] { return said.size() >= 5 && GameState.x == std::stoi(said[4].at) - 1; };
    for (int tries = 0; tries < 4 && !past_fifth(); tries++)
        if (!hold(p, {SDLK_LEFT}, past_fifth) || !p.until("the map", on_the_map, 600)) break;
    Show_text_window_hook = nullptr;
    for (size_t i = 0; i < said.size(); i++) {
        const std::string n = std::to_string(i + 1);
        p.report("said_" + n, said[i].at);
        p.report("words_" + n, said[i].words);
    }
    // Where the leader's life points fell below the start's, where they
    // rose again; whether the gold rose.
    for (size_t i = 0; i < said.size(); i++)
        if (said[i].life < life) {
            p.report("hurt_at", said[i].at);
            break;
        }
    for (size_t i = 1; i < said.size(); i++)
        if (said[i].life > said[i - 1].life) {
            p.report("healed_at", said[i].at);
            break;
        }
    p.report("gold_rose", Get_party_gold() > gold);
    if (!past_fifth() || !p.frames(30)) return;
    p.report("use_from", square());
    // Use item on the square west: the item selection's first slot.
    said.clear();
    Show_text_window_hook = &note_text;
    if (!actions_menu(p, GameState.x - 1, GameState.y)) return;
    p.report("use_target", std::to_string(MapPopupTarget.x) + "," + std::to_string(MapPopupTarget.y));
    if (!p.click_object(Play::popup_entry(kUseItemEntry)) ||
        !p.until("the item selection", [] { return !Play::objects_of_class(Item_select_slot_class()).empty(); }, 300) ||
        !p.frames(4) || !p.click_object(Play::objects_of_class(Item_select_slot_class()).front()))
        return;
    p.mouse_move(kRestX, kRestY);
    if (!p.until("the item's words", text_window_open, 600)) return;
    Show_text_window_hook = nullptr;
    p.report("use_words", said.empty() ? "" : said.back().words);
}

void riddle(Play& p) {
    const auto asking = [] { return !Play::objects_of_class(Yes_no_window_class()).empty(); };
    if (!start(p) || !hold_to_row(p, SDLK_DOWN, 79) || !hold(p, {SDLK_LEFT}, asking)) return;
    if (!p.until("the riddle", asking, 60) || !p.frames(4)) return;
    p.report("asked_at", square());
    p.report("question", shown_words());
    const int32_t gold = Get_party_gold();
    if (!answer_yes(p)) return;
    p.mouse_move(kRestX, kRestY);
    if (!read_text_window(p, "the keeper's answer") || !p.until("the map", on_the_map, 300)) return;
    p.report("paid", Get_party_gold() > gold);
    touch_and_read(p, GameState.x - 1, GameState.y);
    const auto number_asked = [] { return !Play::objects_of_class(Number_window_class()).empty(); };
    // The carved words closed with Return (the requester that follows
    // counts as a window too).
    if (!p.frames(45) || !p.key(SDLK_RETURN) || !p.until("the number", number_asked, 300) || !p.frames(4)) return;
    p.report("number_prompt", shown_words());
    // ">" at the slider's right end, seven times; then OK.
    const Play::Object slider = Play::objects_of_class(Slider_class()).front();
    for (int i = 0; i < 7; i++)
        if (!p.click(slider.x + slider.width - 5, slider.y + 6) || !p.frames(6)) return;
    Play::Object ok;
    for (const Play::Object& o : Play::children_of(Play::objects_of_class(Number_window_class()).front().handle))
        if (o.ui_class == Button_class()) ok = o;
    said.clear();
    if (!p.click_object(ok)) return;
    p.mouse_move(kRestX, kRestY);
    if (!p.until("the lock's words", text_window_open, 600)) return;
    Show_text_window_hook = nullptr;
    p.report("lock_words", said.empty() ? "" : said.back().words);
}

}  // namespace

int main(int argc, char** argv) {
    return kx_play::main(argc, argv,
                         {{"corwen", corwen}, {"trader", trader}, {"trader2", trader2}, {"crate", crate},
                          {"lock", lock}, {"chest", chest}, {"inn", inn}, {"wolves", wolves},
                          {"clearing", clearing}, {"steps", steps}, {"bandit", bandit}, {"corner", corner},
                          {"corner_party_of_three", corner_party_of_three}, {"arch", arch}, {"north12", door<12, -1>},
                          {"south13", door<13, 1>}, {"north14", door<14, -1>}, {"south15", door<15, 1>},
                          {"north16", door<16, -1>}, {"south17", door<17, 1>}, {"north18", door<18, -1>},
                          {"south19", door<19, 1>}, {"north20", door<20, -1>}, {"row78", row78},
                          {"riddle", riddle}});
}
