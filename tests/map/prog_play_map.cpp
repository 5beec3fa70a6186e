// Scenarios of the whole game on its maps, on the play driver
// (support/kx_play.h); test_play_map.cpp runs them in demo directories and
// checks what they report.
//
//   popup    map 300: a right click near the party, the highlight following
//            the pointer to the sign, release: the menu read back; its
//            main-menu entry; then Load game (SAVE.098, the clearing) and
//            Wait 2 hours from the menu there
//   debug    debug mode (the options window's hidden word); Alt+F12 on map
//            300: the sighting and clock windows; Alt+F2 to the 3D map 302
//            (its rows as the view sees them reported) and back to 300
//   npcs     map 300 from a new game: where the NPCs stand over time on a
//            walk north along the path (map text 2's window on its Normal
//            square closed on the way), west near Tobin's pen and east to
//            the wolves' pen, into it through the gate and toward the
//            wolves until they meet: the encounter text, then the combat,
//            each round an attack on the nearest wolf beside the member
//            (none beside: no order), the figures on the page looked at;
//            the level-up's text window after it read back from its page
//   events   debug level 2 (debug mode, Alt+F11 twice) on map 300: west
//            over the square of no chain onto the chain square, each
//            event-inspector window read back against its lines drawn from
//            FONTS0; the pop-up menu on the square of no chain; north, then
//            Talk to Brannock from the pop-up menu: his chain's inspector
//   actions  a new game's welcome (global set 1's answer to the new-game
//            action), east to the hedge: Talk to the Offset square (a word
//            typed in the dictionary), which forwards Speak to the text
//            square; Examine the Signal square, which global set 2
//            answers; each text window's line read back against FONTS0
//   inventory  F1 opens the inventory (see the scenario)
//   anim     a new game, east along row 76 to the hedge and south onto
//            the animation square: FLICS0 animation 1 read back frame by frame against
//            the encoder's images inside its clip, the fades, the sample
//            and the song in SoundState, and the pop-up menu on the
//            transport square south of it
//   talk     a new game; east to the hedge, north until Corwen stops the walk;
//            Talk from his pop-up menu: his greeting, two topics, his FAQ
//            and the farewell topic that ends the talk, every text area and
//            both portraits read back against FONTS0 and SMLPORT0; the
//            frame after the talk against the one under the pop-up menu
//   drag     items carried with the mouse in Tamsin's inventory (see the scenario)
//   formation  SAVE.099, F1: the item menus of Tamsin's demo items; their
//            examine and details windows; the battle formation window (see
//            the scenario)
//   entries  the talk with Corwen through the standard entries: "pond"
//            typed in the dictionary (his answer read back in the text
//            area, then the word listed with both marks), the
//            torch offered and taken, the join (his words read back,
//            party slot 2, his figure
//            gone from the map) and the end, each logged; saved through
//            the main menu and loaded, the log comes back the same
//   riddle   a new game, south inside the course to row 79 and west onto
//            the riddle square: the question and its own two labels read
//            back, the first answered: the paid text and the gold; off and
//            on again: the solved text; west onto the number lock: its
//            riddle's text, then OK with 0 keeps it shut, the riddle's
//            answer (7) clicked out on the slider's arrow opens it; then Corwen
//            talked to twice: his greeting, the end entry, then the
//            greeting the log now holds answered otherwise
//   battle_view  a new game, debug mode, Alt+F8: during the appearance each
//            monster's share of its rest frame on the page (a reference
//            from the game directory's files), the palette; the frame
//            with the window open, its hash
//   monster_choice  a new game, debug mode, Alt+F8: the debug battle's
//            monsters choose their first round (Choose_monster_actions, the
//            round's first step, with every draw logged); each monster's
//            square, action, parameter words, spell squares and ability bits
//   flee     SAVE.097 (the party on the battlefield's back row), debug
//            mode, Alt+F8: each member's square right-clicked (the flight)
//            and the round button: back to the map with the pause set
//   loot     a new game, to Corwen; Touch on the hedge square west of
//            him: he joins and leaves, and the loot screen shows his goods
//            (the slots' pictures read back against ITEMGFX, the letter
//            framed); the greatsword clicked and put into backpack slot 5,
//            the exit refused while the letter lies there, the letter put
//            into slot 6, the exit asks and Yes gives the map back
//   people   a new game; on map 300, then 301 and the 3D map 302 (debug
//            jumps; the debug switch on in the lab, so its wolves never
//            reach the party), every person of the NPC slots, nearest
//            first: walked up to by the cursor keys (the way found anew at
//            every step, since people walk), the pop-up menu opened on
//            them, Talk: a chain's answer read, or the conversation's
//            greeting (a text of the person's own texts) and portrait
//            read back, then its end entry; the map back, no error entry
//   member_talk  a new game with Corwen joined from his square; Hesk walked
//            up to and talked to: her own greeting and the menu of her
//            talk, nothing of Corwen's
//   spell_items  a new game's Tamsin: Learn spell on the scroll (its spell
//            learned, text 190), Cast spell on the wand and on the scroll
//            at 5 life points on herself (a charge used, healed, the
//            spell's text), each text read back from its window
//   words    Corwen asked about "ford" (the word his road answer names)
//            and "pond", then his own entries: Leave us outside the party,
//            Join us, Join us again, Leave us, each answer read back
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "platform/clib_rand.h"
#include "render3d/engine3d.h"
#include "src/combat/combat.h"
#include "src/combat/combat_view.h"
#include "src/combat/comobs.h"
#include "src/combat/tactical_window.h"
#include "src/debug.h"
#include "src/debug_window.h"
#include "src/dialogue/dialogue_log.h"
#include "src/dialogue/dialogue_menu.h"
#include "src/dialogue_state.h"
#include "src/dictionary_window.h"
#include "src/event_chains.h"
#include "src/event_triggers.h"
#include "src/game_state.h"
#include "src/gametext.h"
#include "src/invento.h"
#include "src/invento_displays.h"
#include "src/batform.h"
#include "src/examitem.h"
#include "src/invitems.h"
#include "src/itmlogic.h"
#include "src/gold_food.h"
#include "src/loot.h"
#include "src/loot_window.h"
#include "src/party.h"
#include "src/party_members.h"
#include "src/prtlogic.h"
#include "src/magic.h"
#include "src/spell_list_window.h"
#include "zk/mem.h"
#include "zk/zoom.h"
#include "src/overlay.h"
#include "src/ui/itemlist.h"
#include "src/ui/pointers.h"
#include "src/mainmenu.h"
#include "src/animation.h"
#include "src/bit_arrays.h"
#include "src/party_gold.h"
#include "src/map/2d_input.h"
#include "src/map/2d_path.h"
#include "src/map/2d_view.h"
#include "src/map/game_clock.h"
#include "src/map/lab_data.h"
#include "src/map/map.h"
#include "src/map/map_gadget_art.h"
#include "src/map/map_gadgets.h"
#include "src/map/map_pum.h"
#include "src/map/map_obstacles.h"
#include "src/map/map_squares.h"
#include "src/map/map3d.h"
#include "src/map/map3d_move.h"
#include "src/map/npc_sight.h"
#include "src/map/npc_slots.h"
#include "src/options_window.h"
#include "src/sound.h"
#include "src/ui/boolreq.h"
#include "src/ui/colours.h"
#include "src/ui/inputnr.h"
#include "src/statarea.h"
#include "tests/support/status_area_doubles.h"
#include "tests/support/combat_view_reference.h"
#include "src/party.h"
#include "src/ui/boolreq.h"
#include "src/ui/buttons.h"
#include "src/ui/inputnr.h"
#include "src/ui/itemsel.h"
#include "src/party.h"
#include "src/ui/membrsel.h"
#include "src/ui/selwin.h"
#include "src/ui/text_window.h"
#include "src/ui/textinput.h"
#include "src/ui/userface.h"
#include "src/xld_writer.h"
#include "support/kx_play.h"
#include "zk/mem.h"
#include "support/kx_play_steps.h"
#include "support/lab_colour.h"
#include "support/monster_view_reference.h"
#include "support/play_animation.h"
#include "support/text_reference.h"
#include "zk/error.h"
#include "tools/demo_gen/demo_data.h"

namespace {

using namespace kx_play;

constexpr int kSignX = 27, kSignY = 77;  // the demo's sign on map 300 (an Examine event)

// ---- Steps -------------------------------------------------------------------------------------





// Top-left screen pixel of map square (x, y) (1-based) in the 2D view, as
// the square selection maps the pointer.
int square_left(int x) { return (x - 1 - view_origin_column) * 16 - (view_scroll_buffer.view_x & 15); }
int square_top(int y) { return (y - 1 - view_origin_row) * 16 - (view_scroll_buffer.view_y & 15); }

bool selecting() { return Module_stack[Module_depth].step == Map2DSquareSelectModule.step; }

// The 18 x 18 square frame of the selection drawn with its top-left corner
// at (x, y) on the shown page: every one of its set pixels there.
bool frame_drawn_at(const Play& p, int x, int y) {
    const std::vector<uint8_t> s = p.screen();
    int set = 0;
    for (int j = 0; j < 18; j++)
        for (int i = 0; i < 18; i++) {
            const uint8_t c = SquareFrameGraphic[j * 18 + i];
            if (!c) continue;
            const int sx = x + i, sy = y + j;
            if (sx < 0 || sy < 0 || sx >= kx_play::W || sy >= kx_play::H) continue;
            if (s[size_t(sy) * kx_play::W + sx] != c) return false;
            set++;
        }
    return set > 40;
}

// The open pop-up menu as shown: "T<title text>" then its lines in order,
// each the entry's label, ":<text>" when disabled, "-" for a separator.
std::string shown_menu() {
    for (const Play::Object& o : Play::objects_of_class(Popup_window_class())) {
        const auto* w = static_cast<const PopupWindow*>(Game_ToHostChecked(Object_pool.table[o.handle], sizeof(PopupWindow)));
        const auto* m = w ? static_cast<const PopupMenu*>(Game_ToHostChecked(w->menu, sizeof(PopupMenu))) : nullptr;
        if (!m) continue;
        std::string r = "T";
        for (uint16_t t = 0; t < SYSTEM_TEXT_COUNT; t++)
            if (m->title && SystemTextTable[t] == m->title) {
                r += std::to_string(t);
                break;
            }
        for (uint16_t i = 0; i < w->line_count && i < POPUP_MAX_LINES; i++) {
            r += " ";
            if (w->lines[i] == POPUP_SEPARATOR_LINE || w->lines[i] >= m->count) {
                r += "-";
                continue;
            }
            const auto* e = static_cast<const PopupMenuEntry*>(Game_ToHostChecked(
                m->entries + uint32_t(sizeof(PopupMenuEntry)) * w->lines[i], sizeof(PopupMenuEntry)));
            if (!e) continue;
            if (e->flags & POPUP_SEPARATOR) r += "-";
            else r += std::to_string(e->label) + (e->flags & POPUP_DISABLED ? ":" + std::to_string(e->disabled_text) : "");
        }
        return r;
    }
    return "";
}

// Right button pressed on square (x, y), held while the pointer moves to
// (x2, y2), released; the menu is open afterwards. Reports the highlight.
bool select_square(Play& p, const std::string& name, int x, int y, int x2, int y2) {
    p.mouse_move(square_left(x) + 8, square_top(y) + 8);
    if (!p.frames(2)) return false;
    p.button(SDL_BUTTON_RIGHT, true);
    if (!p.until("square selection", selecting, 60) || !p.frames(3)) return false;
    p.check(name + " first target", MapPopupTarget.x == x && MapPopupTarget.y == y);
    p.check(name + " first frame", frame_drawn_at(p, square_left(x) - 1, square_top(y) - 1));
    if (x2 != x || y2 != y) {
        p.mouse_move(square_left(x2) + 8, square_top(y2) + 8);
        if (!p.frames(3)) return false;
        p.check(name + " second target", MapPopupTarget.x == x2 && MapPopupTarget.y == y2);
        p.check(name + " frame follows", frame_drawn_at(p, square_left(x2) - 1, square_top(y2) - 1) &&
                                             !frame_drawn_at(p, square_left(x) - 1, square_top(y) - 1));
    }
    p.button(SDL_BUTTON_RIGHT, false);
    return p.until("map pop-up menu", [] { return Play::popup_entry(696).handle != 0; }, 120) && p.frames(2);
}

// One day's time steps from the start of the game's calendar day.
constexpr uint16_t kTouchEntry = 8;  // the pop-up menu's Touch (system text 8)

uint32_t clock_steps() { return uint32_t(GameState.day) * 1152u + Time_step_of_day; }

// ---- Scenarios ---------------------------------------------------------------------------------

void popup(Play& p) {
    if (!new_game(p) || !p.frames(10)) return;
    // West along the path until the sign lies within two columns.
    p.key_down(SDLK_LEFT);
    const bool walked = p.until("two steps west", [] { return GameState.x <= kSignX + 2; }, 600);
    p.key_up(SDLK_LEFT);
    if (!walked || !p.until("standing", on_the_map, 120) || !p.frames(20)) return;
    p.report("party", std::to_string(GameState.x) + "," + std::to_string(GameState.y));

    if (!select_square(p, "sign", GameState.x, GameState.y, kSignX, kSignY)) return;
    p.report("menu_300", shown_menu());
    p.check("selection ended", !selecting());

    // The main-menu entry opens the menu in its in-game mode.
    if (!p.click_object(Play::popup_entry(696)) || !p.until("main menu", menu_shown, 300)) return;
    p.report("main_menu_mode", MainMenuMode);

    // Load game: SAVE.098 on the clearing.
    if (!choose(p, kTextLoad, "Load game")) return;
    if (!p.until("saved-game list", [] { return !Play::objects_of_class(List_entry_class()).empty(); }, 300))
        return;
    if (!p.click_object(saved_game_entry(98))) return;
    if (!p.until("map 301", [] { return on_the_map() && GameState.map == 301; }, 1200) || !p.frames(10)) return;

    if (!select_square(p, "clearing", GameState.x, GameState.y, GameState.x, GameState.y)) return;
    p.report("menu_301", shown_menu());
    if (!p.click_object(Play::popup_entry(723)) ||
        !p.until("hours requester", [] { return !Play::objects_of_class(Number_window_class()).empty(); }, 300))
        return;
    // ">" (the slider's last ten pixels) once: 1 becomes 2.
    const auto window = Play::objects_of_class(Number_window_class()).front();
    const auto sliders = Play::objects_of_class(Slider_class());
    if (sliders.empty() || !p.click(sliders.front().x + sliders.front().width - 5, sliders.front().y + 6)) return;
    Play::Object ok;
    for (const Play::Object& o : Play::children_of(window.handle))
        if (o.ui_class == Button_class()) ok = o;
    const uint32_t before = clock_steps();
    const uint16_t hour = GameState.hour, without_rest = GameState.hours_without_rest;
    if (!p.click_object(ok) ||
        !p.until("hours passed", [] { return Play::objects_of_class(Number_window_class()).empty(); }, 300))
        return;
    p.report("wait_steps", clock_steps() - before);
    p.report("wait_hours", (GameState.hour + 24 - hour) % 24);
    p.report("wait_without_rest", GameState.hours_without_rest - without_rest);
    p.check("back on the map", p.until("the map after waiting", on_the_map, 120));
}

// ---- Debug mode ------------------------------------------------------------------------------

// A picture's set pixels (colour 0 transparent) at screen (x, y).
bool picture_at(const std::vector<uint8_t>& s, int x, int y, const uint8_t* art, int w, int h) {
    for (int j = 0; j < h; j++)
        for (int i = 0; i < w; i++)
            if (art[j * w + i] && s[size_t(y + j) * kx_play::W + x + i] != art[j * w + i]) return false;
    return true;
}

// The clock window at screen (x, y) read back: "HHMM" from the digits at
// x 2, 8, 16 and 22, y 10 over the clock face ('?' for a cell that is no
// digit), or "" when a pixel of the face outside the digits differs.
std::string clock_at(const std::vector<uint8_t>& s, int x, int y) {
    const int cells[4] = {2, 8, 16, 22};
    const auto pixel = [&](int i, int j) { return s[size_t(y + j) * kx_play::W + x + i]; };
    for (int j = 0; j < CLOCK_HEIGHT; j++)
        for (int i = 0; i < CLOCK_WIDTH; i++) {
            bool in_cell = false;
            for (int c : cells) in_cell |= i >= c && i < c + DIGIT_WIDTH && j >= 10 && j < 10 + DIGIT_HEIGHT;
            const uint8_t face = Special_item_art.clock_face[j][i];
            if (!in_cell && face && pixel(i, j) != face) return "";
        }
    std::string time;
    for (int c : cells) {
        char read = '?';
        for (int d = 0; d < 10; d++) {
            bool same = true;
            for (int j = 0; j < DIGIT_HEIGHT && same; j++)
                for (int i = 0; i < DIGIT_WIDTH && same; i++) {
                    const uint8_t p = Special_item_art.digits[d][j][i];
                    same = pixel(c + i, 10 + j) == (p ? p : Special_item_art.clock_face[10 + j][c + i]);
                }
            if (same) read = char('0' + d);
        }
        time += read;
    }
    return time;
}

// Debug mode, the sighting and clock windows under Alt+F12, the jump to the
// 3D map 302 (the party at (10, 10)) and back.
void debug(Play& p) {
    if (!new_game(p) || !p.frames(10) || !enter_debug_mode(p) || !p.frames(5)) return;

    // The view lies at the screen's top-left: sighting window at (5, 40),
    // clock at (5, 74); only under the debug switch on this map.
    const auto windows_shown = [&](const char* when) {
        const std::vector<uint8_t> s = p.screen();
        const bool open_eye = Monster_alert_flag != 0;
        p.report(std::string(when) + "_sighting",
                 picture_at(s, 5, 40, &Special_item_art.sighting[open_eye][0][0], SIGHTING_WIDTH, SIGHTING_HEIGHT));
        p.report(std::string(when) + "_clock", clock_at(s, 5, 74));
    };
    windows_shown("before");
    if (!p.alt_key(SDLK_F12) || !p.frames(20)) return;
    p.report("debug_switch", DebugSwitch);
    windows_shown("after");
    // The clock follows the time: it reads the game's time again once the
    // display has caught up with the minute.
    const auto now = [] {
        char t[12];  // room for any two 16-bit numbers
        std::snprintf(t, sizeof t, "%02u%02u", unsigned(GameState.hour), unsigned(GameState.minute));
        return std::string(t);
    };
    p.check("clock reads the time", p.until("the clock reading the time", [&] { return clock_at(p.screen(), 5, 74) == now(); }, 120));
    if (!p.alt_key(SDLK_F12) || !p.frames(3)) return;

    if (!jump(p, 302)) return;
    p.report("3d", MapInfo.is_3d);
    p.report("arrival", std::to_string(GameState.x) + "," + std::to_string(GameState.y) + "," +
                            std::to_string(camera_3d.angle >> 16));
    // The rows as the view sees them: '#' where a square blocks it.
    std::string rows;
    for (uint16_t y = 1; y <= MapInfo.height; y++) {
        if (y > 1) rows += "/";
        for (uint16_t x = 1; x <= MapInfo.width; x++) rows += Get_3D_square_flags(x, y) ? '#' : '.';
    }
    p.report("rows_302", rows);
    if (!jump(p, 300)) return;
    p.report("back", std::to_string(GameState.map) + "," + std::to_string(MapInfo.is_3d));
}

// ---- NPCs -------------------------------------------------------------------------------------

// "step:x,y;x,y;..." for NPC slots 0-4 (0,0 for an absent one): where the
// NPCs stand at that time step.
std::string npc_sample() {
    std::string r = std::to_string(Time_step_of_day) + ":";
    for (uint16_t i = 0; i < 5; i++) {
        const NpcSlot& n = NpcSlots[i];
        const bool shown = n.character && n.present;
        r += (i ? ";" : "") + std::to_string(shown ? n.x : 0) + "," + std::to_string(shown ? n.y : 0);
    }
    return r;
}

// The texts the game shows in text windows: a hook that notes each one and
// shows it as the game would (it runs on the game thread).
std::vector<uint32_t> shown_texts;
std::vector<std::string> shown_strings;  // the same texts, copied while shown
void note_text(uint32_t text) {
    shown_texts.push_back(text);
    shown_strings.emplace_back(text ? Game_ToHostAs<const char>(text) : "");
    Show_text_window_hook = nullptr;
    Show_text_window(text);
    Show_text_window_hook = &note_text;
}

// The text windows a battle showed (an item that broke, the experience's
// share, a new level), each with its text as note_text saw it (empty
// without the hook), the page once the window had paused and the colours
// it was shown in.
struct ShownWindow {
    std::string text;
    std::vector<uint8_t> page;
    std::vector<uint32_t> colours;
};
std::vector<ShownWindow> battle_windows;

// As dismiss_text_window, noting each window in battle_windows before its
// Return: a window that opens as the last one closes is noted too.
bool close_battle_windows(Play& p) {
    for (int tries = 0; tries < 10 && text_window_open(); tries++) {
        if (!p.frames(45)) return false;
        battle_windows.push_back({shown_strings.empty() ? "" : shown_strings.back(), p.screen(), p.palette()});
        if (!p.key(SDLK_RETURN)) return false;
    }
    return p.until("the text window closed", [] { return !text_window_open(); }, 120);
}

void level_up_window_reads(Play& p);

// The NPC figures on the shown page, read back against the NPCs' own
// graphics files (NPCKL0.XLD: u16 width, u16 height, a word, then the
// frames): "slot:frame" for each present NPC standing still on its square
// wholly inside the view, the frame of its file whose set pixels the page
// shows where the square puts its figure (-1 none).
std::string npc_frames(const Play& p) {
    const std::vector<uint8_t> screen = p.screen();
    xld_writer::Library lib;
    const std::string file = Play::file("XLDLIBS/NPCKL0.XLD");
    if (!xld_writer::Parse(reinterpret_cast<const uint8_t*>(file.data()), file.size(), &lib)) return "no NPCKL0";
    std::string r;
    for (uint16_t i = 0; i < 5; i++) {
        const NpcSlot& n = NpcSlots[i];
        const int index = xld_writer::SubfileIndex(n.graphics);
        if (!n.character || !n.present || index < 0 || size_t(index) >= lib.subfiles.size()) continue;
        const auto& g = lib.subfiles[size_t(index)];
        if (g.size() < 6) continue;
        const int w = g[0] | g[1] << 8, h = g[2] | g[3] << 8;
        // Where its square puts the figure: the left edge and the bottom row.
        const int x = square_left(n.x), y = square_top(n.y) + 15;
        if (n.figure.x != (n.x - 1) * 16 || n.figure.y != n.y * 16 - 1) continue;  // between squares
        if (x < 0 || x + w > VIEW_WIDTH || y - h + 1 < 0 || y >= VIEW_HEIGHT) continue;
        int found = -1;
        for (int f = 0; found < 0 && 6 + size_t(f + 1) * w * h <= g.size(); f++) {
            bool same = true;
            for (int j = 0; j < h && same; j++)
                for (int k = 0; k < w && same; k++) {
                    const uint8_t c = g[6 + size_t(f) * w * h + size_t(j) * w + k];
                    same = !c || screen[size_t(y - h + 1 + j) * kx_play::W + x + k] == c;
                }
            if (same) found = f;
        }
        r += (r.empty() ? "" : " ") + std::to_string(i) + ":" + std::to_string(found);
    }
    return r;
}

bool text_window_open() { return Module_depth >= 2 && Module_stack[Module_depth].step == WindowModule.step; }

// Text n of the current map's texts.
std::string map_text(uint16_t n) {
    const uint32_t block = MEM_ClaimPointer(MapInfo.text_handle);
    const std::string text = block ? Game_ToHostAs<const char>(Get_text_from_block(block, n)) : "";
    MEM_ReleasePointer(MapInfo.text_handle);
    return text;
}

// A text window takes a click after its 40-tick pause.
bool close_text_window(Play& p) {
    return p.frames(45) && p.click(180, 30) && p.until("the map after the text", on_the_map, 120);
}

// Holds the cursor key toward (x, y) along one axis until the party stands
// there (a step too far is walked back), or until a text window opens;
// samples the NPCs on the way.
bool walk_to(Play& p, int x, int y, std::string& samples) {
    for (int attempt = 0; attempt < 6; attempt++) {
        const int dx = x - GameState.x, dy = y - GameState.y;
        if (!dx && !dy) return true;
        const SDL_Keycode key = dx ? (dx > 0 ? SDLK_RIGHT : SDLK_LEFT) : (dy > 0 ? SDLK_DOWN : SDLK_UP);
        p.key_down(key);
        uint32_t next_sample = p.ticks();
        const bool there = p.until("the walk", [&] {
            // Only once the NPCs have moved for the current step.
            if (p.ticks() >= next_sample && Last_NPC_step == Time_step_of_day) {
                samples += npc_sample() + " ";
                next_sample = p.ticks() + 30;
            }
            return (dx ? GameState.x == x : GameState.y == y) || text_window_open();
        }, 2400);
        p.key_up(key);
        if (!there || !p.until("standing", [] { return on_the_map() || text_window_open(); }, 120)) return false;
        if (text_window_open()) return true;  // met someone on the way: the caller goes on from there
        if (!p.frames(6)) return false;
        if (text_window_open()) return true;
    }
    return GameState.x == x && GameState.y == y;
}

}  // namespace
void play_battle(kx_play::Play& p, uint16_t npc_slot);
namespace {

void npcs(Play& p) {
    if (!new_game(p) || !p.frames(10)) return;
    Show_text_window_hook = &note_text;
    p.report("start", npc_sample());
    std::string samples;
        // North along the path x = 31; west along row 27 to (18, 27), within
    // ten squares of Tobin's start, where he sees the party and stirs;
    // east along the row south of the wolves' pen, north through its gate
    // (40, 26).
    // A halt beside Brannock once the view has stopped scrolling: the
    // figures read back.
    // On the way the Normal square (31, 60) shows map text 2, once this
    // visit; the walk goes on a second after the window is closed (a cursor
    // key pressed at once is not taken).
    if (!walk_to(p, 31, 48, samples)) return;
    p.report("path_text", std::to_string(GameState.x) + "," + std::to_string(GameState.y));
    p.check("map text 2 on the path square",
            text_window_open() && shown_strings.size() == 1 && shown_strings[0] == map_text(2));
    for (int i = 0; i < 4 && text_window_open(); i++)
        if (!close_text_window(p) || !p.frames(60) || !walk_to(p, 31, 48, samples)) return;
    p.check("off the path square", !text_window_open() && GameState.x == 31 && GameState.y == 48);
    shown_texts.clear();
    shown_strings.clear();
    if (!p.frames(40) || !p.until("the NPCs' step", [] { return Last_NPC_step == Time_step_of_day; }, 60))
        return;
    p.report("frames_48", std::to_string(Time_step_of_day) + " " + npc_frames(p));
    if (!walk_to(p, 31, 27, samples) || !walk_to(p, 18, 27, samples) || !p.frames(60) ||
        !walk_to(p, 40, 27, samples) || (!text_window_open() && !walk_to(p, 40, 25, samples))) {
        p.report("samples", samples);
        p.report("stuck", std::to_string(GameState.x) + "," + std::to_string(GameState.y));
        return;
    }
    p.report("samples", samples);
    p.report("at_the_wolves", std::to_string(GameState.x) + "," + std::to_string(GameState.y) + " " + npc_sample());

    // Toward the wolves (slot 2), a square at a time, until they meet.
    bool window_first = text_window_open();
    for (int i = 0; i < 40 && !window_first; i++) {
        const NpcSlot& w = NpcSlots[2];
        const int dx = int(w.x) - GameState.x, dy = int(w.y) - GameState.y;
        const SDL_Keycode key = std::abs(dx) >= std::abs(dy) ? (dx > 0 ? SDLK_RIGHT : SDLK_LEFT)
                                                             : (dy > 0 ? SDLK_DOWN : SDLK_UP);
        const uint16_t x = GameState.x, y = GameState.y;
        p.key_down(key);
        p.until("a step or the encounter", [&] {
            return GameState.x != x || GameState.y != y || text_window_open() || In_combat;
        }, 60);
        p.key_up(key);
        if (p.failed() || p.ended()) return;
        window_first = text_window_open() && !In_combat;
        if (!window_first && !p.frames(4)) return;
    }
    p.check("encounter text window before the combat", window_first);
    if (!window_first) return;
    p.report("texts", shown_texts.size());
    p.check("encounter text", shown_texts.size() == 1 && shown_texts[0] == SystemTextTable[734]);
    // The window takes a click after its 40-tick pause; the battle's
    // tactical window opens once the wolves have appeared.
    if (!p.frames(45) || !p.click(180, 30) ||
        !p.until("the combat", [] { return In_combat && Tactical_window; }, 300))
        return;
    p.report("combat", std::to_string(Combat_monster_group) + "," + std::to_string(Combat_background) + "," +
                           std::to_string(NpcSlots[2].character));
    play_battle(p, 2);
    level_up_window_reads(p);
}

// ---- Event chains under the event inspector -----------------------------------------------------

// The demo's squares on map 300's row 76 west of the course: the one whose
// entry runs chain 3 (block 3, a Signal of 7, then block 4, an Ask
// surrender) and the one whose entry begins no chain; Brannock, NPC slot 0,
// whose Speak runs chain 1 (block 1, a Text event of map text 1).
constexpr int kChainX = 25, kChainY = 76, kDeadX = 27, kDeadY = 76;
constexpr int kBrannockX = 30, kBrannockY = 50;
// Where the pointer rests: over the map, away from the inspector's corner.
constexpr int kRestX = 340, kRestY = 180;
// The inspector's window: the top-left corner of the screen.
constexpr int kInspectorW = 150, kInspectorH = 200;

// What an inspector window lists for a block of a map chain.
struct Inspected {
    const char* trigger;
    uint16_t value, x, y, chain, block;
    const char* type;
    uint8_t bytes[5];
    uint16_t word6, word8, next;
};

// Its lines as (x, y, text): the source's lines, then the block's from y 60.
std::vector<std::tuple<int, int, std::string>> inspector_lines(const Inspected& b) {
    const auto n = [](unsigned v) { return std::to_string(v); };
    std::vector<std::tuple<int, int, std::string>> lines = {
        {0, 0, "Source : Map"},
        {10, 10, "Map nr : 300"},
        {10, 20, std::string("Trigger : ") + b.trigger},
        {10, 30, "Value : " + n(b.value)},
        {10, 40, "X : " + n(b.x)},
        {10, 50, "Y : " + n(b.y)},
        {0, 60, "Chain number : " + n(b.chain)},
        {0, 70, "Block number : " + n(b.block)},
        {0, 80, std::string("Type : ") + b.type},
    };
    for (int i = 0; i < 5; i++) lines.emplace_back(0, 90 + 10 * i, "Byte " + n(i + 1) + " : " + n(b.bytes[i]));
    lines.emplace_back(0, 140, "Word 6 : " + n(b.word6));
    lines.emplace_back(0, 150, "Word 8 : " + n(b.word8));
    lines.emplace_back(0, 160, "Next : " + n(b.next));
    return lines;
}

// The window as the reference draws it: paper 192, the lines in font 0's
// normal style in ink 7, which the debug tools make colour 194.
std::vector<uint8_t> inspector_reference(const Inspected& b, const std::vector<uint8_t>& font0) {
    text_reference::Picture pic(kInspectorW, kInspectorH, 0, 0, kInspectorW, kInspectorH);
    std::fill(pic.px.begin(), pic.px.end(), DEBUG_PAPER_COLOUR);
    for (const auto& [x, y, text] : inspector_lines(b))
        text_reference::ref_print(pic, 0, text_reference::NORS, x, y, text, 7, -1, 6, &font0);
    return pic.px;
}

// Which inspector shows: the depth of the context stack and the block about
// to run; 0 while no inspector window is open.
uint32_t inspector_showing() {
    if (!DebugTextWindow.handle || Event_context_depth == 0) return 0;
    return uint32_t(Event_context_depth) << 16 | Event_context_stack[Event_context_depth - 1].current_block;
}

// Waits for the next inspector window (one that is not `*shown`), reads the
// screen's corner back against the reference, then closes it with a key as
// the player does. Counts the windows in *count.
bool read_inspector(Play& p, const std::string& name, const Inspected& b, const std::vector<uint8_t>& font0,
                    uint32_t* shown, int* count) {
    const uint32_t before = *shown;
    if (!p.until(("the inspector of " + name).c_str(), [before] {
            const uint32_t now = inspector_showing();
            return now != 0 && now != before;
        }, 600))
        return false;
    *shown = inspector_showing();
    ++*count;
    if (!p.frames(4)) return false;
    const std::vector<uint8_t> s = p.screen(), want = inspector_reference(b, font0);
    int differing = 0, first = -1;
    for (int y = 0; y < kInspectorH; y++)
        for (int x = 0; x < kInspectorW; x++)
            if (s[size_t(y) * kx_play::W + x] != want[size_t(y) * kInspectorW + x]) {
                if (first < 0) first = y * 1000 + x;
                differing++;
            }
    if (differing) {
        p.report("inspector_" + name + "_differs", std::to_string(differing) + " first at y*1000+x " + std::to_string(first));
        if (const char* dir = std::getenv("KX_PLAY_PPM")) p.save_ppm(std::string(dir) + "/inspector_" + name + ".ppm");
    }
    p.check("inspector " + name, differing == 0);
    return p.key(SDLK_SPACE);
}

// Back on the map once the chain has ended: a text window its blocks opened
// on the way is read and closed as the player does.
bool chain_ended(Play& p) {
    for (int i = 0; i < 10; i++) {
        if (!p.until("the chain's end", [] { return on_the_map() || text_window_open(); }, 300)) return false;
        if (!text_window_open()) return p.frames(5) && on_the_map();
        if (!p.frames(45) || !p.key(SDLK_RETURN)) return false;
    }
    return false;
}

void events(Play& p) {
    if (!new_game(p) || !p.frames(10) || !enter_debug_mode(p)) return;
    p.mouse_move(kRestX, kRestY);
    for (uint16_t level = 1; level <= 2; level++)
        if (!p.alt_key(SDLK_F11) || !p.until("the next debug level", [level] { return DebugLevel == level; }, 60))
            return;
    const std::string fonts = Play::file("XLDLIBS/FONTS0.XLD");
    const std::string font0_file = xld_subfile(fonts, 0);
    const std::vector<uint8_t> font0(font0_file.begin(), font0_file.end());
    if (!p.check("font 0 of FONTS0", font0.size() >= 111 * 64)) return;
    const uint32_t errors = ERROR_num_errors;
    uint32_t shown = 0;
    int windows = 0;

    // West along the path: over the square of no chain, onto the chain
    // square, where the walk stops at the first block's inspector.
    p.key_down(SDLK_LEFT);
    const bool stopped = p.until("an inspector on the way west", [] { return inspector_showing() != 0; }, 900);
    p.key_up(SDLK_LEFT);
    if (!stopped) return;
    p.report("inspected_at", std::to_string(GameState.x) + "," + std::to_string(GameState.y));
    const Inspected signal = {"Normal", 0, kChainX, kChainY, 3, 3, "Signal", {7, 0, 0, 0, 0}, 0, 0xFFFF, 4};
    const Inspected ask = {"Normal", 0, kChainX, kChainY, 3, 4, "Ask surrender", {0, 0, 0, 0, 0}, 0, 0xFFFF, 0xFFFF};
    if (!read_inspector(p, "block_3", signal, font0, &shown, &windows) ||
        !read_inspector(p, "block_4", ask, font0, &shown, &windows))
        return;
    p.report("after_chain", std::to_string(GameState.x) + "," + std::to_string(GameState.y));
    // Every time step of the clock triggers the party's square again: a
    // step north, closing the windows of such runs unread.
    for (int i = 0; i < 40 && GameState.y == kChainY; i++) {
        if (inspector_showing()) {
            if (!p.key(SDLK_SPACE)) return;
            continue;
        }
        if (!on_the_map()) {
            if (!p.frames(text_window_open() ? 45 : 1) || (text_window_open() && !p.key(SDLK_RETURN))) return;
            continue;
        }
        p.key_down(SDLK_UP);
        p.until("a step north", [] { return GameState.y != kChainY || inspector_showing() != 0; }, 120);
        p.key_up(SDLK_UP);
        if (p.failed()) return;
    }
    if (!p.until("off the chain square", [] { return on_the_map() && !inspector_showing(); }, 120)) return;
    shown = 0;

    // The square of no chain: its entry answers every pop-up mode, but the
    // menu offers none of them.
    if (!p.frames(40) || !select_square(p, "dead", GameState.x, GameState.y, kDeadX, kDeadY)) return;
    p.report("menu_dead", shown_menu());
    const auto menu = Play::objects_of_class(Popup_window_class());
    if (menu.empty() || !p.click(menu.front().x + menu.front().width / 2, menu.front().y + 3, SDL_BUTTON_RIGHT) ||
        !p.until("the menu closed", [] { return Play::popup_entry(696).handle == 0 && on_the_map(); }, 120))
        return;

    // North along x = 25, east along the row south of Brannock to the
    // square south-west of his, from where the square selection reaches
    // his; then Talk from his pop-up menu: his Speak chain, one block.
    std::string samples;
    if (!walk_to(p, kChainX, kBrannockY + 1, samples) || !walk_to(p, kBrannockX - 1, kBrannockY + 1, samples) ||
        !p.check("no inspector on the way north", windows == 2) ||
        !p.until("the view at rest", [] {
            return view_scroll_buffer.view_x == view_target_x && view_scroll_buffer.view_y == view_target_y;
        }, 600) || !p.frames(5))
        return;
    if (!select_square(p, "brannock", GameState.x, GameState.y, kBrannockX, kBrannockY)) return;
    p.report("menu_brannock", shown_menu());
    if (!p.click_object(Play::popup_entry(6))) return;
    p.mouse_move(kRestX, kRestY);
    const Inspected speak = {"Speak", 0, kBrannockX, kBrannockY, 1, 1, "Text", {1, 0, 0, 0, 1}, 0, 0xFFFF, 0xFFFF};
    if (!read_inspector(p, "brannock", speak, font0, &shown, &windows) || !chain_ended(p)) return;
    p.report("inspectors", windows);
    p.report("new_errors", ERROR_num_errors - errors);
}

// ---- Actions answered by the global event sets -------------------------------------------------

// The demo's squares east of the course on map 300: on the hedge the square
// whose Speak runs an Offset to the text square two columns east, and the
// one whose Examine raises Signal 9, which global set 2 answers.
constexpr int kOffsetX = 34, kOffsetY = 75, kSignalX = 34, kSignalY = 77;
// Where the walk east ends: the course's last column, on the start row.
constexpr int kCourseEastX = 33;

// The colours the glyphs of `font0` (FONTS0 images) take in ink 1: the
// ink's colours of the shades the font draws.
std::set<uint8_t> ink_one_colours(const std::vector<uint8_t>& font0) {
    std::set<uint8_t> inked;
    for (uint8_t shade : font0)
        if (shade) inked.insert(text_reference::kInks[1][shade - 1]);
    return inked;
}

// The one-line text of the open text window against its line drawn from
// FONTS0's font 0 in ink 1 at the print area's left (x 30), at the height
// where it matches: every pixel the reference inks is shown so, and no
// other pixel of the line's band carries an ink colour (unless `over_lines`:
// over the inventory the window lets the screen's ink-coloured dividers
// show through). Reports the line's top as <name>_y, -1 when no height
// matches.
bool text_window_reads(Play& p, const std::string& name, const std::string& line,
                       const std::vector<uint8_t>& font0, bool over_lines = false) {
    if (!p.frames(4)) return false;
    const std::vector<uint8_t> s = p.screen();
    constexpr int kLeft = 30, kWidth = 300, kBand = 10;
    const std::set<uint8_t> inked = ink_one_colours(font0);
    auto is_ink = [&inked](uint8_t c) { return inked.count(c) != 0; };
    int found = -1;
    for (int top = 0; top + kBand <= 182 && found < 0; top++) {
        text_reference::Picture pic(kx_play::W, kx_play::H, 0, 0, kx_play::W, kx_play::H);
        text_reference::ref_print(pic, 0, text_reference::NORS, kLeft, top, line, 1, -1, 6, &font0);
        bool same = true;
        int inked = 0;
        for (int y = top; y < top + kBand && same; y++)
            for (int x = kLeft; x < kLeft + kWidth && same; x++) {
                const size_t i = size_t(y) * kx_play::W + x;
                if (pic.px[i]) {
                    same = s[i] == pic.px[i];
                    inked++;
                } else {
                    same = over_lines || !is_ink(s[i]);
                }
            }
        if (same && inked > 0) found = top;
    }
    p.report(name + "_y", std::to_string(found));
    if (found < 0)
        if (const char* dir = std::getenv("KX_PLAY_PPM")) p.save_ppm(std::string(dir) + "/" + name + ".ppm");
    return p.check(name + " text", found >= 0);
}

// The words of `text`, as a text window prints them (font 0 of FONTS0,
// ink 1), read back from the page in order: each word stands where its
// reference picture matches the page (every pixel the reference inks shows
// that colour, no other pixel of the word's 8-row box a colour the font
// draws in ink 1: the ground a window darkens may take ink 1's other
// shades, such as the knobs' middle grey 198), at
// the first such place after the previous word in reading order (further
// right on its line, or below it). Returns the words read, up to the first
// that is not found; `least_contrast` gets the lowest contrast of a word's
// glyphs to the rest of its box (the mean relative luminances, (lighter +
// 0.05) / (darker + 0.05)).
std::string window_words_read(const std::vector<uint8_t>& page, const std::vector<uint32_t>& colours,
                              const std::string& text, const std::vector<uint8_t>& font0, double& least_contrast) {
    constexpr int kLeft = 30, kRight = 330, kBottom = 182, kBox = 8;
    const std::set<uint8_t> inked = ink_one_colours(font0);
    auto is_ink = [&inked](uint8_t c) { return inked.count(c) != 0; };
    std::string read;
    least_contrast = 99;
    int line = 0, after = kLeft;  // where the search for the next word begins
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = std::min(text.find(' ', start), text.size());
        const std::string word = text.substr(start, end - start);
        start = end + 1;
        if (word.empty()) continue;
        text_reference::Picture pic(kRight - kLeft, kBox, 0, 0, kRight - kLeft, kBox);
        text_reference::ref_print(pic, 0, text_reference::NORS, 0, 0, word, 1, -1, 6, &font0);
        int width = 0;
        for (int y = 0; y < kBox; y++)
            for (int x = 0; x < pic.w; x++)
                if (pic.px[size_t(y * pic.w + x)]) width = std::max(width, x + 1);
        const auto matches = [&](int x0, int y0) {
            for (int y = 0; y < kBox; y++)
                for (int x = 0; x < width; x++) {
                    const uint8_t want = pic.px[size_t(y * pic.w + x)], shown = page[size_t(y0 + y) * kx_play::W + size_t(x0 + x)];
                    if (want ? shown != want : is_ink(shown)) return false;
                }
            return true;
        };
        int found_x = -1, found_y = -1;
        for (int y = line; y + kBox <= kBottom && found_x < 0; y++)
            for (int x = y == line ? after : kLeft; x + width <= kRight && found_x < 0; x++)
                if (matches(x, y)) found_x = x, found_y = y;
        if (found_x < 0 || width == 0) break;
        read += (read.empty() ? "" : " ") + word;
        line = found_y;
        after = found_x + width + 1;
        double glyph = 0, ground = 0;
        int glyphs = 0, grounds = 0;
        for (int y = 0; y < kBox; y++)
            for (int x = 0; x < width; x++) {
                const uint8_t c = page[size_t(found_y + y) * kx_play::W + size_t(found_x + x)];
                (pic.px[size_t(y * pic.w + x)] ? glyph : ground) += luminance(colours[c]);
                (pic.px[size_t(y * pic.w + x)] ? glyphs : grounds)++;
            }
        const double a = glyph / glyphs, b = ground / grounds;
        least_contrast = std::min(least_contrast, (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05));
    }
    return read;
}

// The level-up's text window after the wolves (Tamsin's new level): the
// text the game showed and the words read back from its page, which stand
// over the loot screen that the window darkens; the least contrast of a
// word there (x 10).
void level_up_window_reads(Play& p) {
    const std::string font0_file = xld_subfile(Play::file("XLDLIBS/FONTS0.XLD"), 0);
    const std::vector<uint8_t> font0(font0_file.begin(), font0_file.end());
    const std::string level_up = "has reached level";
    for (const ShownWindow& w : battle_windows) {
        if (w.text.find(level_up) == std::string::npos) continue;
        double contrast = 0;
        p.report("level_up_shown", w.text);
        p.report("level_up_read", window_words_read(w.page, w.colours, w.text, font0, contrast));
        p.report("level_up_contrast_x10", int(10 * contrast));
        if (const char* dir = std::getenv("KX_PLAY_PPM")) Play::write_ppm(std::string(dir) + "/level_up.ppm", w.page, w.colours);
        return;
    }
    p.report("level_up_shown", "none");
}

// A text of sub-file `index` of a text library: count, lengths, the texts.
std::string block_text(const std::string& library, size_t index, size_t n) {
    return block_text_of(xld_subfile(Play::file(library), index), n);
}

void actions(Play& p) {
    const std::string fonts = Play::file("XLDLIBS/FONTS0.XLD");
    const std::string font0_file = xld_subfile(fonts, 0);
    const std::vector<uint8_t> font0(font0_file.begin(), font0_file.end());
    if (!p.check("font 0 of FONTS0", font0.size() >= 111 * 64)) return;
    const std::string welcome = block_text("XLDLIBS/ENGLISH/EVNTTXT0.XLD", 0, 1);
    const std::string answer = block_text("XLDLIBS/ENGLISH/EVNTTXT0.XLD", 1, 1);
    const std::string forwarded =
        block_text("XLDLIBS/ENGLISH/MAPTEXT3.XLD", size_t(xld_writer::SubfileIndex(300)), demo_data::kForwardedText);
    p.report("welcome", welcome);
    p.report("forwarded", forwarded);
    p.report("signal_answer", answer);
    const uint32_t errors = ERROR_num_errors;

    // A new game: global set 1 answers action 55 with the welcome.
    if (!p.until("start-up menu", menu_shown, 600) || !p.frames(2) || !choose(p, kTextNewGame, "New game") ||
        !answer_yes(p) || !p.until("the welcome", kx_play::text_window_open, 1200))
        return;
    p.report("welcome_on_map", GameState.map);
    if (!text_window_reads(p, "welcome", welcome, font0) || !kx_play::dismiss_text_window(p) ||
        !p.until("map 300", [] { return on_the_map() && GameState.map == 300; }, 1200) || !p.frames(10))
        return;

    // East to the course's end beside the hedge.
    p.key_down(SDLK_RIGHT);
    const bool walked = p.until("east to the hedge", [] { return GameState.x == kCourseEastX; }, 600);
    p.key_up(SDLK_RIGHT);
    if (!walked || !p.until("standing", on_the_map, 120) || !p.frames(20)) return;
    p.mouse_move(kRestX, kRestY);
    p.report("at", std::to_string(GameState.x) + "," + std::to_string(GameState.y));

    // Talk to the Offset square, the word typed in the dictionary window:
    // the forwarded Speak shows the text square's map text.
    if (!select_square(p, "offset", GameState.x, GameState.y, kOffsetX, kOffsetY)) return;
    p.report("menu_offset", shown_menu());
    if (!p.click_object(Play::popup_entry(6)) ||
        !p.until("the dictionary", [] { return !Play::objects_of_class(Dictionary_window_class()).empty(); }, 300))
        return;
    Play::Object type_button;
    for (const Play::Object& o : Play::children_of(Play::objects_of_class(Dictionary_window_class()).front().handle))
        if (o.ui_class == Button_class()) type_button = o;
    if (!p.click_object(type_button) ||
        !p.until("the word's input", [] { return !Play::objects_of_class(Text_input_class()).empty(); }, 300) ||
        !p.text("sign") || !p.key(SDLK_RETURN) || !p.until("the forwarded text", kx_play::text_window_open, 600))
        return;
    if (!text_window_reads(p, "forwarded", forwarded, font0) || !kx_play::dismiss_text_window(p) ||
        !p.until("the map again", on_the_map, 300) || !p.frames(10))
        return;

    // Examine the Signal square: global set 2's Action chain answers it.
    if (!select_square(p, "signal", GameState.x, GameState.y, kSignalX, kSignalY)) return;
    p.report("menu_signal", shown_menu());
    if (!p.click_object(Play::popup_entry(7)) || !p.until("the Signal's answer", kx_play::text_window_open, 600) ||
        !text_window_reads(p, "signal", answer, font0) || !kx_play::dismiss_text_window(p) ||
        !p.until("the map at the end", on_the_map, 300))
        return;
    p.report("new_errors", ERROR_num_errors - errors);
}


// ---- The inventory -----------------------------------------------------------------------------

bool inventory_open() {
    return Module_depth >= 2 && Module_stack[Module_depth].kind == INVENTORY_MODULE_KIND && Inventory_open == 1;
}

uint16_t u16le(const std::string& b, size_t at) { return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8); }

uint32_t dac_shown(uint8_t c8) {
    const uint32_t dac = c8 >> 2;
    return ((dac * 4) | (dac / 16)) & 0xFF;
}

// Whether a screen pixel lies on the body-slot list's slots of character c
// (the slots drawn over the full-body picture) or on the list's border.
bool on_body_slots(int x, int y, uint16_t c) {
    if (x == 145 || x == 145 + 127 || y == 10 || y == 10 + 167) return true;
    const BodySlotPosition* row = Body_slot_position_row(c);
    for (int place = 0; place < 9; place++)
        if (x >= row[place].x && x < row[place].x + 18 && y >= row[place].y && y < row[place].y + 18) return true;
    return false;
}

// Pixels of the shown page that differ from the non-zero pixels of a
// picture (6-byte header: width, height) placed at (x0, y0), those under the
// body slots of character `slots_of` (0 none) left out.
int picture_mismatches(const std::vector<uint8_t>& s, const std::string& pic, int x0, int y0, uint16_t slots_of = 0) {
    if (pic.size() < 6) return -1;
    const int w = u16le(pic, 0), h = u16le(pic, 2);
    if (pic.size() < 6 + size_t(w) * h) return -1;
    int n = 0;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const uint8_t c = uint8_t(pic[6 + size_t(y) * w + x]);
            if (slots_of && on_body_slots(x0 + x, y0 + y, slots_of)) continue;
            if (c && s[size_t(y0 + y) * 360 + x0 + x] != c) n++;
        }
    return n;
}

// The backpack of character c (its INITIAL record) against ITEMGFX: every
// packet's picture in its slot of the list at (280, 11), rows above the
// amount; of a broken packet (flag 0x02) the picture beside the crack mark
// drawn over it.
int backpack_mismatches(const std::vector<uint8_t>& s, uint16_t c) {
    const std::string record = xld_subfile(Play::file("XLDLIBS/INITIAL/PRTCHAR0.XLD"), c - 1);
    const std::string items = Play::file("XLDLIBS/ITEMLIST.DAT"), gfx = Play::file("XLDLIBS/ITEMGFX");
    if (record.size() < 940) return -1;
    int n = 0, packets = 0;
    for (int k = 1; k <= 24; k++) {
        const size_t at = 796 + 6 * size_t(k - 1);
        const uint16_t item = u16le(record, at + 4);
        if (!item || !record[at]) continue;
        packets++;
        const size_t row = size_t(item - 1) * 40;
        if (items.size() < row + 40) return -1;
        const size_t picture = u16le(items, row + 34) * 256u;
        if (gfx.size() < picture + 256) return -1;
        const int x0 = 280 + 1 + 17 * ((k - 1) % 4), y0 = 11 + 1 + 21 * ((k - 1) / 4);
        const bool broken = uint8_t(record[at + 3]) & 0x02;
        for (int y = 0; y < 12; y++)
            for (int x = 0; x < 16; x++) {
                const uint8_t px = uint8_t(gfx[picture + size_t(y) * 16 + x]);
                if (broken && (Crack_mark_rows[y] & (0x8000u >> x))) continue;
                if (px && s[size_t(y0 + y) * 360 + x0 + x] != px) n++;
            }
    }
    return packets ? n : -1;
}

uint32_t left_display_class() {
    for (const Play::Object& o : Play::objects())
        if (o.handle == Left_display_handle) return o.ui_class;
    return 0;
}

int differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int rows) {
    int n = 0;
    for (size_t i = 0; i < size_t(rows) * 360; i++) n += a[i] != b[i];
    return n;
}


//   inventory  a new game: F1 opens Tamsin's inventory (the full-body
//              picture, palette 19 and the backpack's item pictures read
//              back against the game directory's files); mode buttons 2
//              and 3; the exit button gives the map area back; F1 shows
//              mode 3 again and, pressed again, draws nothing (inside the
//              inventory no object takes the member keys)
void inventory(Play& p) {
    if (!new_game(p) || !p.frames(10)) return;
    const std::vector<uint8_t> map_screen = p.screen();
    if (!p.key(SDLK_F1) || !p.until("the inventory", inventory_open, 120) || !p.frames(4)) return;
    std::vector<uint8_t> s = p.screen();
    p.check("member 1", Inventory_member == 1);
    p.check("full-body picture",
            picture_mismatches(s, xld_subfile(Play::file("XLDLIBS/FBODPIX0.XLD"), 0), 145, 9, 1) == 0);
    const std::string pal = xld_subfile(Play::file("XLDLIBS/PALETTE0.XLD"),
                                        size_t(xld_writer::SubfileIndex(demo_data::kInventoryPalette)));
    const std::vector<uint32_t> colours = p.palette();
    bool palette_ok = pal.size() >= 576;
    for (int c = 1; palette_ok && c < 192; c++)
        palette_ok = colours[size_t(c)] == (dac_shown(uint8_t(pal[3 * c])) << 16 |
                                            dac_shown(uint8_t(pal[3 * c + 1])) << 8 | dac_shown(uint8_t(pal[3 * c + 2])));
    p.check("palette 19", palette_ok);
    p.check("backpack pictures", backpack_mismatches(s, 1) == 0);
    p.report("inventory_hash", std::to_string(Play::hash(s)));
    p.check("presented", p.presented_matches_screen());

    // Mode buttons 2 and 3 (14 x 13 at x 85 + 17 (v - 1), y h - 17).
    for (uint16_t mode : {2, 3}) {
        if (!p.click(85 + 17 * (mode - 1) + 7, 192 - 17 + 6) ||
            !p.until("the mode", [mode] { return Left_part_mode == mode; }, 120) || !p.frames(3))
            return;
    }
    p.check("attributes then conditions", left_display_class() == Conditions_display_class());

    // The exit button at (289, 171) gives the map area back.
    if (!p.click(289 + 28, 171 + 8) || !p.until("closed", [] { return !inventory_open(); }, 120) || !p.frames(6))
        return;
    // Against the frame before the opening only the pointer and the walking
    // NPCs differ; the inventory covered thousands of pixels of it.
    const int inventory_differs = differing(map_screen, s, 192), after = differing(map_screen, p.screen(), 192);
    p.report("map_area_differs", std::to_string(after));
    p.check("map area back", inventory_differs > 20000 && after < 400);

    if (!p.key(SDLK_F1) || !p.until("again", inventory_open, 120) || !p.frames(4)) return;
    p.check("mode 3 kept", left_display_class() == Conditions_display_class());
    s = p.screen();
    if (!p.key(SDLK_F1) || !p.frames(6)) return;
    p.check("F1 again draws nothing", differing(s, p.screen(), 240) == 0);
    if (!p.click(289 + 28, 171 + 8) || !p.until("closed again", [] { return !inventory_open(); }, 120)) return;
    p.check("on the map", p.until("the map", on_the_map, 60));
}

//   backpack_rows  "Party of three" (SAVE.099) from the start-up menu, F2:
//              Corwen's inventory; in each row of his backpack the empty
//              slots' pixels and the gaps' beside and below them (the
//              list's sunken inside that no slot covers) read off the
//              screen in the colours the platform shows: the two's mean
//              colours in L*a*b* and their difference reported by row
//              (row_1 ... row_6)
void backpack_rows(Play& p) {
    if (!load_saved_game(p, demo_data::kClearingSavedGame, demo_data::kClearingMap) || !p.frames(10)) return;
    if (!p.key(SDLK_F2) || !p.until("the inventory", inventory_open, 120) || !p.frames(4)) return;
    p.check("member 2", Inventory_member == 2);
    const std::vector<uint8_t> s = p.screen();
    const std::vector<uint32_t> colours = p.palette();
    const auto lab = [&](int x, int y) {
        const uint32_t c = colours[s[size_t(y * 360 + x)]];
        return lab_colour::ToLab(int(c >> 16 & 0xFF), int(c >> 8 & 0xFF), int(c & 0xFF));
    };
    Play::Object list;
    for (const Play::Object& o : Play::objects())
        if (o.handle == Backpack_list_handle) list = o;
    std::vector<Play::Object> slots;
    for (const Play::Object& o : Play::children_of(list.handle))
        if (o.ui_class == Backpack_slot_class()) slots.push_back(o);
    if (!p.check("24 slots", list.handle && slots.size() == 24)) return;
    const uint32_t pack = MEM_ClaimPointer(Inventory_data_handle) + 796;
    std::vector<bool> empty;
    for (const Play::Object& o : slots) {
        const uint16_t number = Game_ToHostAs<ItemSlot>(Object_pool.table[o.handle])->number;
        empty.push_back(Item_packet_is_empty(pack + 6 * uint32_t(number - 1)) != 0);
    }
    MEM_ReleasePointer(Inventory_data_handle);
    // The list's sunken inside: all but its 1-pixel rim.
    const int left = list.x + 1, right = list.x + list.width - 1, bottom = list.y + list.height - 1;
    bool apart = true;
    for (int row = 0; row < 6; row++) {
        const int top = slots[size_t(row * 4)].y, below = row < 5 ? slots[size_t(row * 4 + 4)].y : bottom;
        lab_colour::Mean slot, gap;
        for (int y = top; y < below; y++)
            for (int x = left; x < right; x++) {
                const Play::Object* in = nullptr;
                for (size_t k = size_t(row * 4); k < size_t(row * 4 + 4); k++)
                    if (x >= slots[k].x && x < slots[k].x + slots[k].width && y >= slots[k].y &&
                        y < slots[k].y + slots[k].height)
                        in = &slots[k];
                if (!in) gap.Add(lab(x, y));
                else if (empty[size_t(in - slots.data())]) slot.Add(lab(x, y));
            }
        const double d = slot.count && gap.count ? lab_colour::Difference(slot.Value(), gap.Value()) : 0;
        char text[16];
        std::snprintf(text, sizeof text, "%.1f", d);
        p.report("row_" + std::to_string(row + 1), text);
        apart = apart && d >= 6;
    }
    p.check("every row's slots apart", apart);
}

//   attribute_bars  a new game, F1 and the mode button 2: Tamsin's
//              attribute and skill bars; in each bar the filled part's
//              pixels and the empty part's (inside the frame, beyond the
//              fill) read off the screen in the colours the platform shows:
//              the two's mean colours' difference in L*a*b* and their
//              contrast (mean relative luminances) reported by the bar's
//              row from the top (bar_1 ... bar_12, contrast_1 ...), none for
//              a bar without an empty part
void attribute_bars(Play& p) {
    if (!new_game(p) || !p.frames(10)) return;
    if (!p.key(SDLK_F1) || !p.until("the inventory", inventory_open, 120) || !p.frames(4)) return;
    if (!p.click(85 + 17 + 7, 192 - 17 + 6) || !p.until("the mode", [] { return Left_part_mode == 2; }, 120) ||
        !p.frames(4))
        return;
    const std::vector<uint8_t> s = p.screen();
    const std::vector<uint32_t> colours = p.palette();
    std::vector<Play::Object> bars;
    for (const Play::Object& o : Play::objects())
        if (o.ui_class == Value_bar_class()) bars.push_back(o);
    if (!p.check("12 bars", bars.size() == 12)) return;
    std::sort(bars.begin(), bars.end(), [](const Play::Object& a, const Play::Object& b) { return a.y < b.y; });
    const auto luminance = [](uint32_t c) {
        const auto channel = [](uint32_t v) {
            const double x = v / 255.0;
            return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c >> 16 & 0xFF) + 0.7152 * channel(c >> 8 & 0xFF) + 0.0722 * channel(c & 0xFF);
    };
    int measured = 0;
    for (size_t k = 0; k < bars.size(); k++) {
        const Play::Object& o = bars[k];
        const ValueBar* bar = Game_ToHostAs<ValueBar>(Object_pool.table[o.handle]);
        if (bar->scale < 1) continue;
        const int32_t most = std::max<int32_t>(std::min<int32_t>(bar->shown_maximum, bar->scale), 1);
        const int frame = std::max(o.width * most / bar->scale, 1);
        const int filled = o.width * std::min(bar->shown_value, most) / bar->scale;
        lab_colour::Mean fill, empty;
        double fill_luminance = 0, empty_luminance = 0;
        for (int y = o.y; y < o.y + o.height; y++)
            for (int x = o.x; x < o.x + frame; x++) {
                const uint32_t c = colours[s[size_t(y * 360 + x)]];
                const lab_colour::Lab lab = lab_colour::ToLab(int(c >> 16 & 0xFF), int(c >> 8 & 0xFF), int(c & 0xFF));
                if (x < o.x + filled) fill.Add(lab), fill_luminance += luminance(c);
                else empty.Add(lab), empty_luminance += luminance(c);
            }
        if (!fill.count || !empty.count) continue;
        measured++;
        fill_luminance /= fill.count, empty_luminance /= empty.count;
        const double contrast =
            (std::max(fill_luminance, empty_luminance) + 0.05) / (std::min(fill_luminance, empty_luminance) + 0.05);
        char text[16];
        std::snprintf(text, sizeof text, "%.1f", lab_colour::Difference(fill.Value(), empty.Value()));
        p.report("bar_" + std::to_string(k + 1), text);
        std::snprintf(text, sizeof text, "%.2f", contrast);
        p.report("contrast_" + std::to_string(k + 1), text);
    }
    p.check("bars with an empty part", measured >= 8);
    if (const char* dir = std::getenv("KX_PLAY_PPM")) p.save_ppm(std::string(dir) + "/attribute_bars.ppm");
}

// ---- The animation square -----------------------------------------------------------------------

void anim(Play& p) {
    const demo_data::AnimationImages a = demo_data::Animation_images(demo_data::kSquareAnimation);
    if (!p.check("animation images", !a.images.empty()) || !new_game(p) || !p.frames(10)) return;
    p.key_down(SDLK_RIGHT);
    const bool east = p.until("east to the hedge", [] { return GameState.x == demo_data::kAnimSquareX; }, 600);
    if (east && !p.frames(20)) return;  // held on against the hedge
    p.key_up(SDLK_RIGHT);
    if (!east || !p.until("standing", on_the_map, 120)) return;
    p.mouse_move(kRestX, kRestY);  // the pointer away from the animation
    if (!p.frames(10)) return;
    const uint32_t errors = ERROR_num_errors;

    // South, held until the party stands on the transport square: on the
    // way the animation square's chain runs.
    p.key_down(SDLK_DOWN);
    if (!p.until("the animation", [] { return Animation.running != 0; }, 600)) return;
    p.report("animation", Animation.number);
    p.report("at", std::to_string(GameState.x) + "," + std::to_string(GameState.y));
    FollowedAnimation played;
    if (!follow_animation(p, a, &played)) return;
    p.report("frames", played.sequence);
    p.report("mismatches", played.mismatches);
    p.report("clip", std::to_string(Animation.clip_x) + "," + std::to_string(Animation.clip_y) + "," +
                         std::to_string(Animation.clip_width) + "," + std::to_string(Animation.clip_height));

    // The fades, the sample and the song once, then the transport.
    int darkest = 0;
    bool effect = false;
    const auto transport = [] {
        for (const TransportRecord& t : GameState.transports)
            if (t.kind == demo_data::kTransportKind && t.x == demo_data::kTransportX && t.y == demo_data::kTransportY &&
                t.map == 300)
                return true;
        return false;
    };
    const bool placed = p.until("the transport", [&] {
        darkest = std::max<int>(darkest, Palette_blend.red == 0 ? Palette_blend.percentage : 0);
        for (const EffectChannel& c : SoundState.channels)
            effect |= c.head.state != SOUND_FREE && c.head.sample_number == demo_data::kAnimSample;
        return transport();
    }, 600);
    if (!p.check("transport placed", placed)) return;
    p.report("darkest", darkest);
    p.report("blend_after", Palette_blend.percentage);
    p.report("effect", effect);
    p.report("music", (SoundState.flags & SOUND_MUSIC_DRIVER) ? 1 : 0);
    p.report("song_once", std::to_string(SoundState.once_track.song_number) + "," +
                              std::to_string(SoundState.once_track.state));
    const bool south = p.until("on the transport square", [] { return GameState.y == demo_data::kTransportY; }, 600);
    p.key_up(SDLK_DOWN);
    if (!south || !p.until("standing", on_the_map, 120) || !p.frames(10)) return;
    p.report("stand", std::to_string(GameState.x) + "," + std::to_string(GameState.y));
    if (!select_square(p, "transport", GameState.x, GameState.y, GameState.x, GameState.y)) return;
    p.report("menu_transport", shown_menu());
    p.report("new_errors", ERROR_num_errors - errors);
}

// ---- A conversation ------------------------------------------------------------------------------

// The conversation's text area and the portraits' places on its screen.
constexpr int kTextAreaX = 59, kTextAreaY = 29, kTextAreaW = 242, kTextAreaH = 192 - 39;
constexpr int kPortraitW = 34, kPortraitH = 37;

// Where `line`, drawn from FONTS0's font 0 in ink 2 at the text area's
// left, stands in the text area of page s: its top within the area, -1
// when the area holds anything else.
int talk_text_top(const std::vector<uint8_t>& s, const std::string& line, const std::vector<uint8_t>& font0) {
    const uint8_t* ink = text_reference::kInks[2];
    auto is_ink = [ink](uint8_t c) { return std::find(ink, ink + 7, c) != ink + 7; };
    int found = -1;
    for (int top = kTextAreaY; top + 10 <= kTextAreaY + kTextAreaH && found < 0; top++) {
        text_reference::Picture pic(kx_play::W, kx_play::H, 0, 0, kx_play::W, kx_play::H);
        text_reference::ref_print(pic, 0, text_reference::NORS, kTextAreaX, top, line, 2, -1, 6, &font0);
        bool same = true;
        int inked = 0;
        for (int y = kTextAreaY; y < kTextAreaY + kTextAreaH && same; y++)
            for (int x = kTextAreaX; x < kTextAreaX + kTextAreaW && same; x++) {
                const size_t i = size_t(y) * kx_play::W + x;
                if (pic.px[i]) {
                    same = s[i] == pic.px[i];
                    inked++;
                } else {
                    same = !is_ink(s[i]);
                }
            }
        if (same && inked > 0) found = top - kTextAreaY;
    }
    return found;
}

// The text area holds exactly `line`; reports <name>_y (its top within the
// area, -1 none).
bool talk_text_reads(Play& p, const std::string& name, const std::string& line, const std::vector<uint8_t>& font0) {
    const int found = talk_text_top(p.screen(), line, font0);
    p.report(name + "_y", std::to_string(found));
    if (found < 0)
        if (const char* dir = std::getenv("KX_PLAY_PPM")) p.save_ppm(std::string(dir) + "/" + name + ".ppm");
    return p.check(name + " text", found >= 0);
}

// Every set pixel of SMLPORT0 portrait n (colour 0 transparent) at (x, y),
// but those under the pointer when its position (px, py) is given (16 x 16
// from there: the page shows it over everything).
bool portrait_shown(const std::vector<uint8_t>& s, int n, int x, int y, int px = -100, int py = -100) {
    const std::string art = xld_subfile(Play::file("XLDLIBS/SMLPORT0.XLD"), size_t(n - 1));
    if (art.size() < size_t(kPortraitW * kPortraitH)) return false;
    int set = 0;
    for (int j = 0; j < kPortraitH; j++)
        for (int i = 0; i < kPortraitW; i++) {
            const uint8_t c = uint8_t(art[size_t(j * kPortraitW + i)]);
            const int sx = x + i, sy = y + j;
            if (!c || (sx >= px && sx < px + 16 && sy >= py && sy < py + 16)) continue;
            if (sx < 0 || sy < 0 || sx >= kx_play::W || sy >= kx_play::H ||
                s[size_t(sy) * kx_play::W + size_t(sx)] != c)
                return false;
            set++;
        }
    return set > 100;
}

bool talking() { return Dialogue.active != 0; }
bool menu_open() { return talking() && !Play::objects_of_class(Dialogue_entry_class()).empty(); }

// The open menu's entries as "<kind>:<index>" in list order ("T10", "F",
// "D4").
std::string talk_menu() {
    std::string r;
    for (const Play::Object& o : Play::objects_of_class(Dialogue_entry_class())) {
        const auto* e = static_cast<const DialogueEntryObject*>(
            Game_ToHostChecked(Object_pool.table[o.handle], sizeof(DialogueEntryObject)));
        if (!e) continue;
        if (!r.empty()) r += " ";
        r += e->entry.kind == DIALOGUE_ENTRY_TOPIC ? "T" + std::to_string(e->entry.index)
             : e->entry.kind == DIALOGUE_ENTRY_FAQ ? std::string("F")
                                                    : "D" + std::to_string(e->entry.index);
    }
    return r;
}

// Clicks the menu entry of the kind (and index) and waits until the menu
// has closed.
bool choose_entry(Play& p, const std::string& name, uint16_t kind, uint16_t index) {
    if (!p.until("a menu of the talk", menu_open, 600)) return false;
    p.report("menu_" + name, talk_menu());
    Play::Object chosen;
    for (const Play::Object& o : Play::objects_of_class(Dialogue_entry_class())) {
        const auto* e = static_cast<const DialogueEntryObject*>(
            Game_ToHostChecked(Object_pool.table[o.handle], sizeof(DialogueEntryObject)));
        if (e && e->entry.kind == kind && (kind == DIALOGUE_ENTRY_FAQ || e->entry.index == index)) chosen = o;
    }
    if (!p.check(name + " offered", chosen.handle != 0)) return false;
    p.report("centre_" + name, std::to_string(chosen.x + chosen.width / 2) + "," + std::to_string(chosen.y + chosen.height / 2));
    if (!p.click_object(chosen)) return false;
    p.mouse_move(kRestX, kRestY);
    return p.until("the menu closed", [] { return !menu_open(); }, 120);
}

// Chooses the entry, then reads the text it brings into the text area
// after `wait` ticks, with both portraits.
bool choose_and_read(Play& p, const std::string& name, uint16_t kind, uint16_t index, int wait,
                     const std::string& line, const std::vector<uint8_t>& font0) {
    if (!choose_entry(p, name, kind, index) || !p.frames(wait)) return false;
    const bool read = talk_text_reads(p, name, line, font0);
    const std::vector<uint8_t> s = p.screen();
    p.check(name + " portraits", portrait_shown(s, 1, 10, 5) && portrait_shown(s, 2, 316, 5));
    return read && p.key(SDLK_RETURN);
}

// A new game, east to the hedge and north until Corwen stops the walk, the
// view at rest.
bool stand_before_corwen(Play& p) {
    if (!new_game(p) || !p.frames(10)) return false;
    // East to the hedge, north until Corwen stops the walk on the square
    // south of his: the party faces him, and he faces south, so the talk
    // turns nobody.
    std::string samples;
    if (!walk_to(p, demo_data::kCorwenX, GameState.y, samples)) return false;
    p.key_down(SDLK_UP);
    const bool stopped = p.until("north to Corwen", [] { return GameState.y == demo_data::kCorwenY + 1; }, 1200) &&
                         p.frames(60);  // held on: the hedge's gap keeps the party there
    p.key_up(SDLK_UP);
    if (!stopped || !p.until("standing", on_the_map, 120)) return false;
    p.report("at", std::to_string(GameState.x) + "," + std::to_string(GameState.y));
    p.mouse_move(kRestX, kRestY);
    if (!p.until("the view at rest", [] {
            return view_scroll_buffer.view_x == view_target_x && view_scroll_buffer.view_y == view_target_y;
        }, 600) || !p.frames(5))
        return false;
    return true;
}

// The same with his pop-up menu open.
bool reach_corwen(Play& p) {
    if (!stand_before_corwen(p)) return false;
    if (!select_square(p, "corwen", GameState.x, GameState.y, demo_data::kCorwenX, demo_data::kCorwenY)) return false;
    p.report("menu_corwen", shown_menu());
    return true;
}

void talk(Play& p) {
    const std::string fonts = Play::file("XLDLIBS/FONTS0.XLD");
    const std::string font0_file = xld_subfile(fonts, 0);
    const std::vector<uint8_t> font0(font0_file.begin(), font0_file.end());
    if (!p.check("font 0 of FONTS0", font0.size() >= 111 * 64)) return;
    const uint32_t errors = ERROR_num_errors;
    if (!reach_corwen(p)) return;
    // The map under the menu stands still until the talk is over.
    const std::vector<uint8_t> before = p.screen();
    const int pointer_x = Mouse_state.x, pointer_y = Mouse_state.y;
    const auto menu = Play::objects_of_class(Popup_window_class());
    if (menu.empty()) return;
    const Play::Object popup_window = menu.front();
    const uint16_t log_before = Dialogue_log_entries;
    if (!p.click_object(Play::popup_entry(6))) return;
    p.mouse_move(kRestX, kRestY);

    // The greeting: its text, then the topics of the topic text.
    if (!p.until("the conversation", talking, 300) || !p.frames(45)) return;
    p.report("partner", std::to_string(Dialogue.partner_type) + ":" + std::to_string(Dialogue.partner_number) + ":" +
                            std::to_string(Dialogue.partner_npc_slot));
    const bool greeted = talk_text_reads(p, "greeting", demo_data::kCorwenTexts[0][1], font0);
    const std::vector<uint8_t> s = p.screen();
    p.check("greeting portraits", portrait_shown(s, 1, 10, 5) && portrait_shown(s, 2, 316, 5));
    if (!greeted || !p.key(SDLK_RETURN)) return;
    if (!choose_and_read(p, "road", DIALOGUE_ENTRY_TOPIC, 10, 45, demo_data::kCorwenTexts[1][0], font0) ||
        !choose_and_read(p, "faq", DIALOGUE_ENTRY_FAQ, 0, 5, demo_data::kCorwenTexts[0][0], font0) ||
        !choose_and_read(p, "weather", DIALOGUE_ENTRY_TOPIC, 11, 45, demo_data::kCorwenTexts[1][1], font0) ||
        !choose_and_read(p, "farewell", DIALOGUE_ENTRY_TOPIC, 12, 45, demo_data::kCorwenTexts[1][2], font0))
        return;

    // The farewell ends the talk: the map as it was under the menu.
    if (!p.until("the map after the talk", [] { return !talking() && on_the_map(); }, 300)) return;
    const std::vector<uint8_t> after = p.screen();
    // The pointer is drawn into the page: where it stood before and stands
    // now is left out, as is the menu's place.
    auto inside = [](int x, int y, int left, int top, int w, int h) {
        return x >= left && x < left + w && y >= top && y < top + h;
    };
    const int moved_x = Mouse_state.x, moved_y = Mouse_state.y;
    int differ = 0;
    for (int y = 0; y < kx_play::H; y++)
        for (int x = 0; x < kx_play::W; x++) {
            if (inside(x, y, popup_window.x, popup_window.y, popup_window.width, popup_window.height) ||
                inside(x, y, pointer_x - 16, pointer_y - 16, 48, 48) || inside(x, y, moved_x - 16, moved_y - 16, 48, 48))
                continue;
            if (before[size_t(y) * kx_play::W + x] != after[size_t(y) * kx_play::W + x]) differ++;
        }
    p.report("frame_differs", differ);
    if (differ)
        if (const char* dir = std::getenv("KX_PLAY_PPM")) p.save_ppm(std::string(dir) + "/after_talk.ppm");
    p.report("logged", Dialogue_log_entries - log_before);
    p.report("new_errors", ERROR_num_errors - errors);
}

// ---- Carrying items ------------------------------------------------------------------------------

// Mismatches of ITEMGFX picture `picture`'s non-zero pixels (rows 0 to rows - 1)
// against the shown page at (x0, y0).
int item_picture_mismatches(const std::vector<uint8_t>& s, uint16_t picture, int x0, int y0, int rows = 16) {
    const std::string gfx = Play::file("XLDLIBS/ITEMGFX");
    if (gfx.size() < (picture + 1u) * 256u) return -1;
    int n = 0;
    for (int y = 0; y < rows; y++)
        for (int x = 0; x < 16; x++) {
            const uint8_t px = uint8_t(gfx[picture * 256u + size_t(y) * 16 + x]);
            if (px && s[size_t(y0 + y) * 360 + x0 + x] != px) n++;
        }
    return n;
}

// First picture of item n (ITEMLIST.DAT).
uint16_t first_picture(uint16_t item) {
    const std::string items = Play::file("XLDLIBS/ITEMLIST.DAT");
    return items.size() >= item * 40u ? u16le(items, (item - 1) * 40u + 34) : 0;
}

// Backpack slot k's field on the screen (the list at 280, 11).
int pack_x(int k) { return 280 + 1 + 17 * ((k - 1) % 4); }
int pack_y(int k) { return 11 + 1 + 21 * ((k - 1) / 4); }

bool carrying(uint16_t kind) { return Drag_active && Drag_record.kind == kind; }
int overlays_in_use() {
    int n = 0;
    for (const OverlayObject& o : GFX_overlays) n += (o.flags & OVERLAY_FLAG_IN_USE) != 0;
    return n;
}

// The item menu on the 5 herbs of backpack slot 1: a right click opens it
// beside the slot; Throw away, the amount raised to 2, yes: the discarded
// herbs fly off and 3 stay, in the page and in Tamsin's record.
void item_menu_drop(Play& p) {
    const uint16_t herb = first_picture(2);
    if (!p.click(pack_x(1) + 8, pack_y(1) + 10, SDL_BUTTON_RIGHT) ||
        !p.until("the item menu", [] { return Play::popup_entry(15).handle != 0; }, 120))
        return;
    const Play::Object drop = Play::popup_entry(15);
    p.check("item menu beside the slot", drop.x >= pack_x(1) && drop.x < pack_x(1) + 80);
    if (!p.click_object(drop) ||
        !p.until("drop amount", [] { return !Play::objects_of_class(Number_window_class()).empty(); }, 120))
        return;
    const auto window = Play::objects_of_class(Number_window_class()).front();
    const auto slider = Play::objects_of_class(Slider_class()).front();
    if (!p.click(slider.x + slider.width - 5, slider.y + 6) || !p.frames(2)) return;
    Play::Object ok;
    for (const Play::Object& o : Play::children_of(window.handle))
        if (o.ui_class == Button_class()) ok = o;
    if (!p.click_object(ok) ||
        !p.until("drop question", [] { return !Play::objects_of_class(Yes_no_window_class()).empty(); }, 120))
        return;
    const auto question = Play::objects_of_class(Yes_no_window_class()).front();
    Play::Object yes;
    for (const Play::Object& o : Play::children_of(question.handle))
        if (o.ui_class == Button_class() && !yes.handle) yes = o;
    int most = 0;
    if (!p.click_object(yes) || !p.until("discards flying", [&most] {
            most = std::max(most, overlays_in_use());
            return most > 0 && overlays_in_use() == 0;
        }, 600))
        return;
    p.check("discard images flew", most >= 1);
    p.mouse_move(200, 200);
    if (!p.frames(3)) return;
    const std::vector<uint8_t> s = p.screen();
    p.check("herbs left in slot 1", item_picture_mismatches(s, herb, pack_x(1), pack_y(1), 12) == 0);
    const uint32_t h = PartyMemberHandles[0].character_data;
    const ItemPacket left = *Game_ToHostAs<ItemPacket>(MEM_ClaimPointer(h) + 796);
    MEM_ReleasePointer(h);
    p.report("herbs_left", left.quantity);
}

//   drag     a new game, F1: the torch taken off place 4 (pointer 21, the
//            sprite 3 pixels right of and below it showing the torch) and
//            dropped on empty backpack slot 5, read back there with the
//            sprite gone; 50 of the 99 herbs of slot 9 through the amount
//            requester, dropped on the 70 of slot 4 (29 go in, 21 stay
//            carried, the rebuilt image shows them), then on slot 4's 99
//            (nothing), then
//            on the moon ring of slot 10 (exchanged: the ring carried as
//            kind 2 from slot 10), which a right click puts back into slot
//            10 in exchange for the herbs again; the herbs dropped on slot
//            6; a double click carries slot 9's other 49 unasked, onto slot
//            7; the ring of thorns (slot 3) picked up and given back by a
//            right click
void drag(Play& p) {
    if (!new_game(p) || !p.frames(10)) return;
    if (!p.key(SDLK_F1) || !p.until("the inventory", inventory_open, 120) || !p.frames(4)) return;
    const uint16_t torch = first_picture(1), herb = first_picture(2), ring = first_picture(6);
    // Place 4 of character 1 at (151, 67).
    if (!p.click(151 + 9, 67 + 9) || !p.until("carrying the torch", [] { return carrying(DRAG_BODY_ITEM); }, 120) ||
        !p.frames(3))
        return;
    std::vector<uint8_t> s = p.screen();
    p.check("dragging pointer", Pointer_stack[Pointer_depth] == Mouse_pointer_address(POINTER_DRAG));
    const OverlayObject& sprite = GFX_overlays[Drag_sprite < OVERLAY_SLOTS ? Drag_sprite : 0];
    p.check("sprite at pointer + 3", Drag_sprite < OVERLAY_SLOTS && (sprite.flags & OVERLAY_FLAG_RELATIVE) &&
                                         sprite.x == 3 && sprite.y == 3);
    p.check("sprite shows the torch", item_picture_mismatches(s, torch, 160 + 3, 76 + 3) == 0);
    p.check("place 4 empty", item_picture_mismatches(s, torch, 151 + 1, 67 + 1) > 0);

    if (!p.click(pack_x(5) + 8, pack_y(5) + 10) || !p.until("dropped", [] { return !Drag_active; }, 120)) return;
    // The pointer off the slots while they are read back.
    p.mouse_move(200, 200);
    if (!p.frames(3)) return;
    s = p.screen();
    p.check("torch in slot 5", item_picture_mismatches(s, torch, pack_x(5), pack_y(5), 12) == 0);
    p.check("sprite gone", overlays_in_use() == 0);

    // 50 of the 99 herbs of slot 9 through the amount requester (">" until
    // it shows 50), onto the 70 of slot 4: 29 go in, 21 stay carried.
    if (!p.click(pack_x(9) + 8, pack_y(9) + 10) ||
        !p.until("amount requester", [] { return !Play::objects_of_class(Number_window_class()).empty(); }, 120))
        return;
    const auto window = Play::objects_of_class(Number_window_class()).front();
    const auto slider = Play::objects_of_class(Slider_class()).front();
    auto amount = [&slider] {
        const auto* sl = Game_ToHostAs<UiSlider>(Object_pool.table[slider.handle]);
        return sl ? *Game_ToHostAs<int32_t>(sl->value_address) : -1;
    };
    p.check("requester starts at 1", amount() == 1);
    for (int i = 0; i < 120 && amount() != 50; i++)
        if (!p.click(amount() < 50 ? slider.x + slider.width - 5 : slider.x + 5, slider.y + 6)) return;
    Play::Object ok;
    for (const Play::Object& o : Play::children_of(window.handle))
        if (o.ui_class == Button_class()) ok = o;
    if (!p.click_object(ok) || !p.until("carrying 50 herbs", [] { return carrying(DRAG_BACKPACK_ITEM); }, 120))
        return;
    p.report("carried_from_requester", DragSlot.quantity);
    if (!p.click(pack_x(4) + 8, pack_y(4) + 10) ||
        !p.until("topped up", [] { return DragSlot.quantity != 50; }, 120) || !p.frames(3))
        return;
    p.report("carried_after_top_up", DragSlot.quantity);
    p.check("rebuilt image", GFX_overlays[Drag_sprite < OVERLAY_SLOTS ? Drag_sprite : 0].frames == 1);
    s = p.screen();
    // The rebuilt image at the pointer + 3 shows the amount (21) over the herb.
    p.check("image rebuilt with the amount",
            item_picture_mismatches(s, herb, pack_x(4) + 8 + 3, pack_y(4) + 10 + 3, 11) == 0 &&
                item_picture_mismatches(s, herb, pack_x(4) + 8 + 3, pack_y(4) + 10 + 3) > 0);
    if (!p.click(pack_x(4) + 8, pack_y(4) + 10) || !p.frames(20)) return;
    p.report("carried_after_full", DragSlot.quantity);
    if (!p.click(pack_x(10) + 8, pack_y(10) + 10) ||
        !p.until("exchanged", [] { return DragSlot.item == 6; }, 120) || !p.frames(3))
        return;
    p.check("ring carried from slot 10", carrying(DRAG_BACKPACK_ITEM) && Drag_source_index == 19);
    p.mouse_move(200, 200);
    if (!p.frames(3)) return;
    s = p.screen();
    p.check("herbs in slot 10", item_picture_mismatches(s, herb, pack_x(10), pack_y(10), 12) == 0);
    // The right button gives the ring back to slot 10, exchanged for the herbs.
    if (!p.click(200, 120, SDL_BUTTON_RIGHT) || !p.until("given back", [] { return DragSlot.item == 2; }, 120) ||
        !p.frames(3))
        return;
    p.mouse_move(200, 200);
    if (!p.frames(3)) return;
    s = p.screen();
    p.check("ring back in slot 10", item_picture_mismatches(s, ring, pack_x(10), pack_y(10), 12) == 0);
    if (!p.click(pack_x(6) + 8, pack_y(6) + 10) || !p.until("herbs put", [] { return !Drag_active; }, 120)) return;
    // A double click carries the rest of slot 9 (49) without asking; onto slot 7.
    p.mouse_move(pack_x(9) + 8, pack_y(9) + 10);
    if (!p.frames(2)) return;
    for (int i = 0; i < 2; i++) {
        p.button(SDL_BUTTON_LEFT, true);
        if (!p.frames(1)) return;
        p.button(SDL_BUTTON_LEFT, false);
        if (!p.frames(1)) return;
    }
    if (!p.until("carrying the rest", [] { return carrying(DRAG_BACKPACK_ITEM); }, 120)) return;
    p.check("49 carried unasked", DragSlot.quantity == 49 && Play::objects_of_class(Number_window_class()).empty());
    if (!p.click(pack_x(7) + 8, pack_y(7) + 10) || !p.until("rest put", [] { return !Drag_active; }, 120)) return;
    // A plain pick-up given back with the right button.
    if (!p.click(pack_x(3) + 8, pack_y(3) + 10) ||
        !p.until("carrying the ring of thorns", [] { return carrying(DRAG_BACKPACK_ITEM); }, 120) ||
        !p.click(200, 120, SDL_BUTTON_RIGHT) || !p.until("thorns back", [] { return !Drag_active; }, 120))
        return;
    p.mouse_move(200, 200);
    if (!p.frames(3)) return;
    s = p.screen();
    p.check("thorns back in slot 3", item_picture_mismatches(s, first_picture(4), pack_x(3), pack_y(3), 12) == 0);
    p.check("nothing carried", overlays_in_use() == 0 && Pointer_stack[Pointer_depth] != Mouse_pointer_address(POINTER_DRAG));
    p.report("drag_hash", std::to_string(Play::hash(s)));
    item_menu_drop(p);
    p.report("new_errors", ERROR_num_errors);
}

// ---- The item menu's demo items and the battle formation window ---------------------------------

// SAVE.098 from the start-up menu: the clearing, map 301, with SAVE.099's
// party and formation.
bool load_clearing(Play& p) { return load_saved_game(p, 98, demo_data::kClearingMap); }

// Member 1's backpack slot k (1-24): quantity of its packet.
int pack_quantity(int k) {
    const uint32_t h = PartyMemberHandles[0].character_data;
    const ItemPacket q = *Game_ToHostAs<ItemPacket>(MEM_ClaimPointer(h) + 796 + 6 * uint32_t(k - 1));
    MEM_ReleasePointer(h);
    return q.quantity;
}

// The item menu of backpack slot k opened with a right click; its lines.
bool open_item_menu(Play& p, int k, const std::string& name) {
    if (!p.click(pack_x(k) + 8, pack_y(k) + 10, SDL_BUTTON_RIGHT) ||
        !p.until("the item menu", [] { return Play::popup_entry(15).handle != 0; }, 120) || !p.frames(2))
        return false;
    const std::string menu = shown_menu();  // "T<title>" then the lines
    p.report("menu_" + name, menu.substr(std::min(menu.size(), menu.find(' ') + 1)));
    return true;
}
bool close_item_menu(Play& p) {
    const auto windows = Play::objects_of_class(Popup_window_class());
    return !windows.empty() && p.click(windows.front().x + 4, windows.front().y + 4, SDL_BUTTON_RIGHT) &&
           p.until("menu closed", [] { return Play::popup_entry(15).handle == 0; }, 120);
}

// The item menu on the demo's items of types 8, 9, 10 and 19 and the wand
// (Tamsin's backpack slots 11-15): the entries each offers; the draught used
// (one of 3 used up), the pocket clock activated (special item 3, text 756),
// then offered as already in use (132).
void demo_item_menus(Play& p) {
    for (const auto& [k, name] : {std::pair{12, "scroll"}, {13, "salve"}, {15, "wand"}})
        if (!open_item_menu(p, k, name) || !close_item_menu(p)) return;
    if (!open_item_menu(p, 11, "draught") || !p.click_object(Play::popup_entry(20)) ||
        !read_text_window(p, "the draught's text") ||
        !p.until("draught used", [] { return pack_quantity(11) == 2; }, 120))
        return;
    const uint32_t messages = Recorded_system_messages.count;
    if (!open_item_menu(p, 14, "clock") || !p.click_object(Play::popup_entry(131)) ||
        !p.until("activated", [] { return (GameState.special_items >> 3) & 1u; }, 120))
        return;
    p.report("special_message", Recorded_system_messages.count == messages + 1 ? Recorded_system_messages.last : 0);
    if (!open_item_menu(p, 14, "clock_active") || !close_item_menu(p)) return;
    p.report("special_items", GameState.special_items);
    p.report("draughts_left", pack_quantity(11));
}

// ---- The remedies --------------------------------------------------------------------------------

// Uses the remedy in Tamsin's backpack slot k from its item menu (`entry`
// its Use entry; the salve then asks for a member, and Tamsin is chosen)
// with her life points at `life` first (0: as they are): "<life points
// before>><after> <quantity before>><after>" and the texts shown meanwhile.
void use_remedy(Play& p, const std::string& name, int k, uint16_t entry, int life) {
    const uint32_t tamsin = PartyMemberHandles[0].character_data;
    if (life) Set_life_points(tamsin, int16_t(life));
    const int lp = Get_life_points(tamsin), quantity = pack_quantity(k);
    shown_strings.clear();
    Show_text_window_hook = &note_text;
    if (!open_item_menu(p, k, name) || !p.click_object(Play::popup_entry(entry))) return;
    if (entry == 18) {  // used on a member: the member window
        if (!p.until("the member window", [] { return !Play::objects_of_class(Member_slot_class()).empty(); }, 300) ||
            !p.frames(3) || !p.click_object(Play::objects_of_class(Member_slot_class()).front()))
            return;
    }
    const bool said = p.until((name + ": a text").c_str(), [] { return text_window_open(); }, 300) && p.frames(45) &&
                      p.key(SDLK_RETURN) && p.until("the text closed", [] { return !text_window_open(); }, 300);
    p.frames(10);
    Show_text_window_hook = nullptr;
    p.report(name, std::to_string(lp) + ">" + std::to_string(Get_life_points(tamsin)) + " " + std::to_string(quantity) +
                       ">" + std::to_string(pack_quantity(k)));
    std::string texts;
    for (const std::string& t : shown_strings) texts += (texts.empty() ? "" : "|") + t;
    p.report(name + "_texts", said ? texts : "");
}

// A new game's Tamsin at full health uses a healing draught (backpack
// slot 11) and the soothing salve on herself (slot 13), then each again
// with 5 life points left; then a healing herb of her stack in backpack
// slot 1 (its item menu's Use, label 607) the same two ways.
void remedies(Play& p) {
    const uint32_t errors = ERROR_num_errors;
    if (!new_game(p) || !p.frames(10)) return;
    if (!p.key(SDLK_F1) || !p.until("the inventory", inventory_open, 120) || !p.frames(4)) return;
    p.report("max_life", Get_max_life_points_base(PartyMemberHandles[0].character_data));
    use_remedy(p, "draught_full", 11, 20, 0);
    use_remedy(p, "salve_full", 13, 18, 0);
    use_remedy(p, "draught_hurt", 11, 20, 5);
    use_remedy(p, "salve_hurt", 13, 18, 5);
    use_remedy(p, "herb_full", 1, 607, 30);
    use_remedy(p, "herb_hurt", 1, 607, 5);
    p.report("new_errors", ERROR_num_errors - errors);
}

// Member 1's backpack slot k (1-24): charges of its packet.
int pack_charges(int k) {
    const uint32_t h = PartyMemberHandles[0].character_data;
    const ItemPacket q = *Game_ToHostAs<ItemPacket>(MEM_ClaimPointer(h) + 796 + 6 * uint32_t(k - 1));
    MEM_ReleasePointer(h);
    return q.charges;
}

// A new game's Tamsin: Learn spell on the scroll (backpack slot 12), whose
// spell she does not know; then Cast spell on the wand (slot 15) and on the
// scroll, each with 5 life points left, cast on herself. What each says,
// what she knows, the scroll's quantity, the charges and her life points.
void spell_items(Play& p) {
    const std::string font0_file = xld_subfile(Play::file("XLDLIBS/FONTS0.XLD"), 0);
    const std::vector<uint8_t> font0(font0_file.begin(), font0_file.end());
    const uint32_t errors = ERROR_num_errors;
    if (!new_game(p) || !p.frames(10)) return;
    if (!p.key(SDLK_F1) || !p.until("the inventory", inventory_open, 120) || !p.frames(4)) return;
    const uint32_t tamsin = PartyMemberHandles[0].character_data;
    const auto knows = [tamsin] {
        return Character_knows_spell(tamsin, demo_data::kScrollSpellClass, demo_data::kScrollSpellNumber);
    };
    p.report("knew", knows());
    shown_strings.clear();
    Show_text_window_hook = &note_text;
    // Each text read back from the window as well (<name> text).
    const auto window_says = [&](const std::string& name, const std::string& line) {
        return p.until((name + "'s text window").c_str(), kx_play::text_window_open, 600) &&
               text_window_reads(p, name, line, font0, true) && kx_play::dismiss_text_window(p);
    };
    if (!open_item_menu(p, 12, "scroll") || !p.click_object(Play::popup_entry(16)) ||
        !window_says("learned", "The spell has been learned."))
        return;
    p.report("learned", knows());
    p.report("scrolls_left", pack_quantity(12));

    // Cast spell on backpack slot k, on Tamsin at 5 life points: "<charges
    // before>><after>" and "5><life points after>".
    const auto cast_on_tamsin = [&](int k, const std::string& name) {
        Set_life_points(tamsin, 5);
        const int charges = pack_charges(k);
        if (!open_item_menu(p, k, name) || !p.click_object(Play::popup_entry(19)) ||
            !p.until("the member window", [] { return !Play::objects_of_class(Member_slot_class()).empty(); }, 300) ||
            !p.frames(3) || !p.click_object(Play::objects_of_class(Member_slot_class()).front()) ||
            !window_says(name, demo_data::kHealingSpellText) || !p.frames(10))
            return false;
        p.report(name + "_charges", std::to_string(charges) + ">" + std::to_string(pack_charges(k)));
        p.report(name + "_life", "5>" + std::to_string(Get_life_points(tamsin)));
        return true;
    };
    if (!cast_on_tamsin(15, "wand") || !cast_on_tamsin(12, "scroll_cast")) return;
    Show_text_window_hook = nullptr;
    std::string texts;
    for (const std::string& t : shown_strings) texts += (texts.empty() ? "" : "|") + t;
    p.report("texts", texts);
    p.report("new_errors", ERROR_num_errors - errors);
}

uint16_t formation_window() {
    const auto w = Play::objects_of_class(Battle_formation_window_class());
    return w.empty() ? 0 : w.front().handle;
}
std::string formation_tiles() {
    const auto* w = static_cast<const BattleFormationWindow*>(
        Game_ToHostChecked(Object_pool.table[formation_window()], sizeof(BattleFormationWindow)));
    std::string r;
    for (uint16_t i = 0; w && i < FORMATION_TILES; i++) r += (i ? " " : "") + std::to_string(w->tiles[i]);
    return r;
}
Play::Object formation_tile(uint16_t index) {
    for (const Play::Object& o : Play::children_of(formation_window()))
        if (o.ui_class == Formation_tile_class()) {
            const auto* t = static_cast<const FormationTile*>(Game_ToHostChecked(Object_pool.table[o.handle], sizeof(FormationTile)));
            if (t && t->number == index + 1) return o;
        }
    return {};
}
// SMLPORT0 portrait number of party member m (character byte 10).
int portrait_of(uint16_t m) {
    const uint32_t h = PartyMemberHandles[m - 1].character_data;
    const int n = Game_ToHostAs<uint8_t>(MEM_ClaimPointer(h))[10];
    MEM_ReleasePointer(h);
    return n;
}
// The pointer rests here while the tiles are read back: over tile 3 (empty
// in every read-back), the carried portrait beside it over tiles 2 and 3.
constexpr int kTileRestX = 175, kTileRestY = 66;

// Each tile against the window's tile words: a member's tile shows its
// portrait, an empty one none of the three.
bool tiles_read_back(const std::vector<uint8_t>& s) {
    const auto* w = static_cast<const BattleFormationWindow*>(
        Game_ToHostChecked(Object_pool.table[formation_window()], sizeof(BattleFormationWindow)));
    if (!w) return false;
    for (uint16_t i = 0; i < FORMATION_TILES; i++) {
        const Play::Object t = formation_tile(i);
        if (!t.handle) return false;
        for (uint16_t m = 1; m <= 3; m++)
            if (portrait_shown(s, portrait_of(m), t.x, t.y, kTileRestX, kTileRestY) != (w->tiles[i] == m))
                return false;
    }
    return true;
}
// A click on a tile as a player makes it: the pointer onto the tile first,
// so the highlight follows it before the button goes down.
bool click_tile(Play& p, int x, int y, uint8_t which = SDL_BUTTON_LEFT) {
    p.mouse_move(x, y);
    return p.frames(2) && p.click(x, y, which);
}
bool click_tile(Play& p, const Play::Object& t) { return click_tile(p, t.x + t.width / 2, t.y + t.height / 2); }
bool carrying_member(uint16_t m) { return Drag_active && Drag_record.kind == DRAG_FORMATION_TILE && Carried_member == m; }

// ---- The examine and item details windows from the item menu --------------------------------------

// One printed line: its text, its place in the window and its ink.
struct PrintedLine {
    int x, y;
    std::string text;
    int ink;
};

// Whether the line stands at (x, y) of the screen as FONTS0's font 0 draws
// it in the ink with the shadow in ink 0: every pixel the reference sets is
// shown so, and no other pixel between its first and last glyph pixels
// carries a colour of the ink.
bool line_printed(const std::vector<uint8_t>& s, int x, int y, const std::string& text, int ink,
                  const std::vector<uint8_t>& font0) {
    text_reference::Picture pic(kx_play::W, kx_play::H, 0, 0, kx_play::W, kx_play::H);
    text_reference::Picture glyphs = pic;
    text_reference::ref_print(pic, 0, text_reference::NORS, x, y, text, ink, 0, 6, &font0);
    text_reference::ref_print(glyphs, 0, text_reference::NORS, x, y, text, ink, -1, 6, &font0);
    const uint8_t* inks = text_reference::kInks[ink];
    int left = kx_play::W, right = -1, top = kx_play::H, bottom = -1;
    for (int yy = std::max(0, y - 2); yy < std::min(kx_play::H, y + 12); yy++)
        for (int xx = 0; xx < kx_play::W; xx++) {
            const size_t i = size_t(yy) * kx_play::W + xx;
            if (pic.px[i] && s[i] != pic.px[i]) return false;
            if (glyphs.px[i])
                left = std::min(left, xx), right = std::max(right, xx), top = std::min(top, yy),
                bottom = std::max(bottom, yy);
        }
    for (int yy = top; yy <= bottom; yy++)
        for (int xx = left; xx <= right; xx++) {
            const size_t i = size_t(yy) * kx_play::W + xx;
            if (!pic.px[i] && std::find(inks, inks + 7, s[i]) != inks + 7) return false;
        }
    return right >= 0;
}

// The window's lines against the reference; a line that does not stand
// there is reported as <name>_missing (the first one).
bool window_lines_read_back(Play& p, const std::string& name, const Play::Object& w,
                            const std::vector<PrintedLine>& lines, const std::vector<uint8_t>& font0) {
    const std::vector<uint8_t> s = p.screen();
    for (const PrintedLine& l : lines)
        if (!line_printed(s, w.x + l.x, w.y + l.y, l.text, l.ink, font0)) {
            p.report(name + "_missing", l.text);
            if (const char* dir = std::getenv("KX_PLAY_PPM")) p.save_ppm(std::string(dir) + "/" + name + ".ppm");
            return p.check(name + " lines", false);
        }
    return p.check(name + " lines", true);
}

// The item name centred between rules at y 11 in ink 2: where it stands.
int centred_name_x(Play& p, const Play::Object& w, const std::string& name, const std::vector<uint8_t>& font0) {
    const std::vector<uint8_t> s = p.screen();
    for (int x = w.x + 13; x < w.x + EXAMINE_WIDTH - 13; x++)
        if (line_printed(s, x, w.y + 11, name, 2, font0)) return x - w.x;
    return -1;
}

Play::Object only_object_of(uint32_t ui_class) {
    const auto v = Play::objects_of_class(ui_class);
    return v.size() == 1 ? v.front() : Play::Object{};
}
std::vector<Play::Object> buttons_of(const Play::Object& w) {
    std::vector<Play::Object> out;
    for (const Play::Object& o : Play::children_of(w.handle))
        if (o.ui_class == Button_class()) out.push_back(o);
    return out;
}
std::string geometry(const Play::Object& w) {
    return std::to_string(w.x) + "," + std::to_string(w.y) + " " + std::to_string(w.width) + "x" +
           std::to_string(w.height);
}
// The window of the class that a click on the object opens. It keeps the
// pointer within it: the pointer rests in its bottom right corner, off every
// line and button. None when it does not open.
Play::Object opened_by(Play& p, const Play::Object& clicked, uint32_t ui_class) {
    if (!p.click_object(clicked) ||
        !p.until("the window", [ui_class] { return only_object_of(ui_class).handle != 0; }, 120))
        return {};
    const Play::Object w = only_object_of(ui_class);
    p.mouse_move(w.x + w.width - 3, w.y + w.height - 3);
    return p.frames(3) ? only_object_of(ui_class) : Play::Object{};
}
std::vector<uint8_t> window_pixels(const std::vector<uint8_t>& s, const Play::Object& w) {
    std::vector<uint8_t> out;
    for (int y = w.y; y < w.y + w.height; y++)
        out.insert(out.end(), s.begin() + y * kx_play::W + w.x, s.begin() + y * kx_play::W + w.x + w.width);
    return out;
}

// What an examined item shows. Labels at x 83, values at x 133; the class
// list (all but class 7) in columns of five from (83, 77).
struct ExaminedItem {
    const char* name;       // report key
    int backpack_slot;
    std::string item_name, type, weight, damage, protection;
    int value_ink;          // 6 for a known curse
    std::vector<PrintedLine> details;  // empty: no details button
};

std::vector<PrintedLine> examine_lines(const ExaminedItem& it) {
    std::vector<PrintedLine> l = {{83, 23, "Type", 1},        {133, 23, it.type, 1},
                                  {83, 33, "Weight", 1},      {133, 33, it.weight, 1},
                                  {83, 43, "Damage", 1},      {133, 43, it.damage, it.value_ink},
                                  {83, 53, "Protection", 1},  {133, 53, it.protection, it.value_ink},
                                  {83, 67, "Usable by", it.value_ink}};
    const char* classes[] = {"Warrior", "Ranger", "Healer", "Scholar", "Mystic", "Thief", "Bard", "Sage", "Knight"};
    for (int k = 0; k < 9; k++) l.push_back({83 + 85 * (k / 5), 77 + 10 * (k % 5), classes[k], it.value_ink});
    return l;
}

// Details of one identified item: penalties, the four bonuses, the spell.
std::vector<PrintedLine> details_lines(const std::string& penalty, const std::string& life, const std::string& spell_points,
                                       const std::string& attribute, int bonus_ink) {
    return {{11, 11, "First penalty", 1}, {101, 11, penalty, 1},     {11, 21, "Second penalty", 1}, {101, 21, "None", 1},
            {11, 31, "Life bonus", 1},  {11, 41, "Spell bonus", 1},  {11, 51, "Attribute", 1},
            {11, 61, "Skill", 1},       {101, 31, life, bonus_ink},  {101, 41, spell_points, bonus_ink},
            {101, 51, attribute, bonus_ink}, {101, 61, "None", bonus_ink}};
}

// Opens the examine window of one item through its item menu's Examine
// entry and, when it has one, the details window through its button; the
// lines read back on the first opening; the frames of both windows (the
// pointer off them) returned.
bool examine_once(Play& p, const ExaminedItem& it, bool read, const std::vector<uint8_t>& font0,
                  std::vector<uint8_t>* frames) {
    const std::string key = std::string("examine_") + it.name;
    if (!open_item_menu(p, it.backpack_slot, key)) return false;
    const Play::Object w = opened_by(p, Play::popup_entry(17), Examine_window_class());
    if (!w.handle) return false;
    const std::vector<Play::Object> buttons = buttons_of(w);
    if (read) {
        p.report(key + "_window", geometry(w) + " buttons " + std::to_string(buttons.size()));
        p.report(key + "_name_x", centred_name_x(p, w, it.item_name, font0));
        window_lines_read_back(p, key, w, examine_lines(it), font0);
    }
    const std::vector<uint8_t> shown = window_pixels(p.screen(), w);
    frames->insert(frames->end(), shown.begin(), shown.end());
    if (buttons.size() != (it.details.empty() ? 1u : 2u)) return p.check(key + " buttons", false);
    if (!it.details.empty()) {
        const Play::Object d = opened_by(p, buttons.front(), Item_details_window_class());
        if (!d.handle) return false;
        const std::vector<Play::Object> close = buttons_of(d);
        if (read) {
            p.report(key + "_details", geometry(d) + " close y " + std::to_string(close.empty() ? -1 : close.front().y - d.y));
            window_lines_read_back(p, key + "_details", d, it.details, font0);
        }
        const std::vector<uint8_t> details = window_pixels(p.screen(), d);
        frames->insert(frames->end(), details.begin(), details.end());
        if (close.size() != 1 || !p.click_object(close.front()) ||
            !p.until("details closed", [] { return only_object_of(Item_details_window_class()).handle == 0; }, 120))
            return false;
    }
    return p.click_object(buttons.back()) &&
           p.until("examine closed", [] { return only_object_of(Examine_window_class()).handle == 0; }, 120) &&
           p.frames(2);
}

// The greatsword (no flags: no details), the ring of woe (cursed, the curse
// known: damage, protection, the class list and the bonuses negated in ink
// 6) and the wand (known: its spell and charges in ink 2), each examined
// twice from the item menu: the lines against FONTS0, the frames the same.
void examine_items(Play& p) {
    const std::string fonts = Play::file("XLDLIBS/FONTS0.XLD");
    const std::string font0_file = xld_subfile(fonts, 0);
    const std::vector<uint8_t> font0(font0_file.begin(), font0_file.end());
    if (!p.check("font 0 of FONTS0", font0.size() >= 111 * 64)) return;
    std::vector<PrintedLine> wand = details_lines("None", "+0", "+0", "None", 1);
    wand.insert(wand.end(), {{11, 71, "Spell", 2}, {101, 71, "Greater heal (5)", 2}, {11, 81, "Recharges", 2},
                             {101, 81, "0 / 3", 2}});
    const ExaminedItem items[] = {
        {"plain", demo_data::kExaminePlainBackpackSlot, "Greatsword", "Two-handed weapon", "4000 g", "12", "0", 1, {}},
        {"woe", demo_data::kWoeRingBackpackSlot, "Ring of woe", "Ring", "20 g", "0", "-1", 6,
         details_lines("Lock picking -5", "-3", "+0", "Strength -4", 6)},
        {"wand", demo_data::kWandBackpackSlot, "Wand of healing", "Wand", "150 g", "0", "0", 1, wand},
    };
    for (const ExaminedItem& it : items) {
        std::vector<uint8_t> first, second;
        if (!examine_once(p, it, true, font0, &first) || !examine_once(p, it, false, font0, &second)) return;
        p.check(std::string("examine_") + it.name + " frames equal", first == second);
        p.report(std::string("examine_") + it.name + "_hash", std::to_string(Play::hash(first)));
    }
}

//   formation  SAVE.099 loaded from the start-up menu (Tamsin, Corwen and
//              Ilsa on tiles 1, 11 and 10), F1: the item menus of Tamsin's
//              draught, scroll, salve, pocket clock and wand (the draught
//              used, the clock activated); the examine windows (see
//              examine_items); mode 3, the formation button: the
//              tiles read back against SMLPORT0's portraits; Tamsin carried
//              from tile 1 (her portrait 3 pixels right of and below the
//              pointer), dropped on Corwen's tile 11: Corwen carried on; a
//              right click puts him back and Tamsin is carried again, onto
//              tile 5; the exit button stores 5, 11, 10
void formation(Play& p) {
    if (!load_clearing(p) || !p.frames(10)) return;
    if (!p.key(SDLK_F1) || !p.until("the inventory", inventory_open, 120) || !p.frames(4)) return;
    demo_item_menus(p);
    examine_items(p);
    if (!p.click(85 + 17 * 2 + 7, Status_area_top - 17 + 6) ||
        !p.until("conditions", [] { return left_display_class() == Conditions_display_class(); }, 120))
        return;
    Play::Object button;
    for (const Play::Object& o : Play::children_of(Left_display_handle))
        if (o.ui_class == Button_class()) button = o;
    if (!button.handle || !p.click_object(button) ||
        !p.until("the formation window", [] { return formation_window() != 0; }, 120) || !p.frames(3))
        return;
    p.mouse_move(kTileRestX, kTileRestY);
    if (!p.frames(3)) return;
    p.report("tiles", formation_tiles());
    p.check("tiles read back", tiles_read_back(p.screen()));

    const Play::Object from = formation_tile(1), onto = formation_tile(11);
    if (!click_tile(p, from) || !p.until("carrying Tamsin", [] { return carrying_member(1); }, 120) ||
        !p.frames(3))
        return;
    const int px = from.x + from.width / 2, py = from.y + from.height / 2;
    p.check("dragging pointer", Pointer_stack[Pointer_depth] == Mouse_pointer_address(POINTER_DRAG));
    p.check("portrait at pointer + 3", portrait_shown(p.screen(), portrait_of(1), px + 3, py + 3, px, py));
    p.mouse_move(kTileRestX, kTileRestY);
    if (!p.frames(3)) return;
    p.check("tile 1 emptied", formation_tiles() == "0 0 0 0 0 0 0 0 0 0 3 2" && tiles_read_back(p.screen()));
    if (!click_tile(p, onto) || !p.until("carrying Corwen", [] { return carrying_member(2); }, 120)) return;
    p.mouse_move(kTileRestX, kTileRestY);
    if (!p.frames(3)) return;
    p.check("exchanged", formation_tiles() == "0 0 0 0 0 0 0 0 0 0 3 1" && tiles_read_back(p.screen()));
    if (!click_tile(p, onto.x + 5, onto.y + 5, SDL_BUTTON_RIGHT) ||
        !p.until("Corwen back", [] { return carrying_member(1); }, 120))
        return;
    p.check("right click returns Corwen", formation_tiles() == "0 0 0 0 0 0 0 0 0 0 3 2");
    if (!click_tile(p, formation_tile(5)) || !p.until("Tamsin put", [] { return !Drag_active; }, 120)) return;
    p.mouse_move(kTileRestX, kTileRestY);
    if (!p.frames(3)) return;
    p.check("tile 5", formation_tiles() == "0 0 0 0 0 1 0 0 0 0 3 2" && tiles_read_back(p.screen()));
    p.check("pointer back", Pointer_stack[Pointer_depth] != Mouse_pointer_address(POINTER_DRAG));
    Play::Object exit;
    for (const Play::Object& o : Play::children_of(formation_window()))
        if (o.ui_class == Button_class()) exit = o;
    if (!exit.handle || !p.click_object(exit) ||
        !p.until("window closed", [] { return formation_window() == 0; }, 120))
        return;
    p.report("positions", std::to_string(GameState.formation_positions[0]) + "," +
                              std::to_string(GameState.formation_positions[1]) + "," +
                              std::to_string(GameState.formation_positions[2]));
    p.check("inventory again", inventory_open());
    p.report("new_errors", ERROR_num_errors);
}

// ---- The standard entries with Corwen --------------------------------------------------------------

bool choose_default(Play& p, const std::string& name, uint16_t index) {
    return choose_entry(p, name, DIALOGUE_ENTRY_DEFAULT, index);
}

bool dictionary_open() { return !Play::objects_of_class(Dictionary_window_class()).empty(); }

// The flags of the dictionary word in the open window's list, -1 unlisted.
int listed_flags(uint16_t word) {
    const KnownWordEntry* list = static_cast<const KnownWordEntry*>(
        Game_ToHostChecked(MEM_ClaimPointer(Known_word_list_handle), sizeof(KnownWordEntry)));
    if (!list) return -1;
    int flags = -1;
    const auto& w = *Game_ToHostAs<DictionaryWindow>(Get_object_data(
        Play::objects_of_class(Dictionary_window_class()).front().handle, 0, nullptr));
    for (uint16_t i = 0; i < w.count; i++)
        if (list[i].word == word) flags = list[i].flags;
    MEM_ReleasePointer(Known_word_list_handle);
    return flags;
}

// Item 1 anywhere in the active member's slots.
bool carries_torch() {
    const auto* c = static_cast<const uint8_t*>(
        Game_ToHostChecked(MEM_ClaimPointer(PartyMemberHandles[0].character_data), 736 + 6 * 34));
    bool found = false;
    for (int slot = 1; c && slot <= 33; slot++)
        found = found || (c[736 + 6 * slot] && c[736 + 6 * slot + 4] == demo_data::kCorwenItem);
    MEM_ReleasePointer(PartyMemberHandles[0].character_data);
    return found;
}

// The dialogue log in its packed form, empty when none could be had.
std::string packed_dialogue_log() {
    const uint32_t h = Store_dialogue_log();
    if (!h) return {};
    const auto* b = static_cast<const char*>(Game_ToHostChecked(MEM_ClaimPointer(h), MEM_GetBlockSize(h)));
    std::string out = b ? std::string(b, MEM_GetBlockSize(h)) : std::string();
    MEM_ReleasePointer(h);
    MEM_FreeMemory(h);
    return out;
}

// The interface font (FONTS0 sub-file 0), to read the texts shown.
std::vector<uint8_t> interface_font() {
    const std::string f = xld_subfile(Play::file("XLDLIBS/FONTS0.XLD"), 0);
    return std::vector<uint8_t>(f.begin(), f.end());
}

// Talk from Corwen's pop-up menu, his greeting closed by Return.
bool talk_to_corwen(Play& p) {
    if (!reach_corwen(p) || !p.click_object(Play::popup_entry(6))) return false;
    p.mouse_move(kRestX, kRestY);
    return p.until("the conversation", talking, 300) && p.frames(45) && p.key(SDLK_RETURN);
}

void entries(Play& p) {
    const std::vector<uint8_t> font0 = interface_font();
    const uint32_t errors = ERROR_num_errors;
    if (!talk_to_corwen(p)) return;
    const uint16_t log_before = Dialogue_log_entries;

    // The word typed in the dictionary: he answers "pond", and his own
    // entries (join among them) follow.
    // Where the first menu's end entry lies (the real-window check clicks it).
    if (!p.until("the first menu", menu_open, 600)) return;
    for (const Play::Object& o : Play::objects_of_class(Dialogue_entry_class()))
        if (const auto* e = static_cast<const DialogueEntryObject*>(
                Game_ToHostChecked(Object_pool.table[o.handle], sizeof(DialogueEntryObject)));
            e && e->entry.kind == DIALOGUE_ENTRY_DEFAULT && e->entry.index == 4)
            p.report("centre_first_end", std::to_string(o.x + o.width / 2) + "," + std::to_string(o.y + o.height / 2));
    if (!choose_default(p, "word", 0) || !p.until("the dictionary", dictionary_open, 300)) return;
    Play::Object type_button;
    for (const Play::Object& o : Play::children_of(Play::objects_of_class(Dictionary_window_class()).front().handle))
        if (o.ui_class == Button_class()) type_button = o;
    if (!p.click_object(type_button) ||
        !p.until("the word's input", [] { return !Play::objects_of_class(Text_input_class()).empty(); }, 300) ||
        !p.text("pond") || !p.key(SDLK_RETURN) || !p.until("the dictionary closed", [] { return !dictionary_open(); }, 300))
        return;
    // His answer in the text area before his entries.
    if (!p.frames(45) || !talk_text_reads(p, "pond", demo_data::kCorwenPondAnswer, font0) || !p.key(SDLK_RETURN))
        return;
    const uint16_t pond = WordNumberTable[demo_data::kCorwenWord];
    // Asked again, the dictionary lists it with both marks.
    if (!choose_default(p, "word_again", 0) || !p.until("the dictionary again", dictionary_open, 300) || !p.frames(5))
        return;
    p.report("pond_flags", listed_flags(pond));
    if (!p.click_object(Play::objects_of_class(Dictionary_window_class()).front(), SDL_BUTTON_RIGHT) ||
        !p.until("the dictionary closed again", [] { return !dictionary_open(); }, 300))
        return;

    // The torch offered: he takes it.
    p.report("torch_before", carries_torch());
    if (!choose_default(p, "item", 1) ||
        !p.until("the item window", [] { return !Play::objects_of_class(Item_select_slot_class()).empty(); }, 300) ||
        !p.frames(5) || !p.click_object(Play::objects_of_class(Item_select_slot_class()).front()) ||
        !p.until("the item window closed", [] { return Play::objects_of_class(Item_select_slot_class()).empty(); }, 300))
        return;
    p.report("torch_after", carries_torch());

    // He joins and says so: party slot 2, and his figure leaves map 300.
    if (!choose_default(p, "join", 2) || !p.frames(45) ||
        !talk_text_reads(p, "joined", demo_data::kCorwenWordTexts[demo_data::kCorwenJoinedText - demo_data::kCorwenFordAnswerText],
                         font0) ||
        !p.key(SDLK_RETURN) || !p.until("the menu after the join", menu_open, 600))
        return;
    p.report("slot2", PartyList[2]);
    p.report("npc_present", NpcSlots[demo_data::kCorwenSlot].present);
    p.report("in_party", Dialogue.partner_in_party);

    // The end: his chain lets it take place.
    if (!choose_default(p, "end", 4) ||
        !p.until("the map after the talk", [] { return !talking() && on_the_map(); }, 300))
        return;
    p.report("logged", Dialogue_log_entries - log_before);
    p.report("logged_word", Is_in_dialogue_log(0, demo_data::kCorwenCharacter, 0, pond));
    p.report("logged_item", Is_in_dialogue_log(0, demo_data::kCorwenCharacter, 1, demo_data::kCorwenItem));
    p.report("logged_join", Is_in_dialogue_log(0, demo_data::kCorwenCharacter, 4, 0));
    p.report("logged_end", Is_in_dialogue_log(0, demo_data::kCorwenCharacter, 7, 0));

    // Saved in the first slot through the main menu and loaded again: the
    // log comes back entry for entry.
    const std::string saved = packed_dialogue_log();
    if (!p.frames(10) || !select_square(p, "own", GameState.x, GameState.y, GameState.x, GameState.y) ||
        !p.click_object(Play::popup_entry(696)) || !p.until("main menu", menu_shown, 300) ||
        !choose(p, kTextSave, "Save game") ||
        !p.until("saved-game list", [] { return !Play::objects_of_class(List_entry_class()).empty(); }, 300) ||
        !p.click_object(Play::objects_of_class(List_entry_class()).front()) || !p.frames(5) || !p.text("Corwen") ||
        !p.key(SDLK_RETURN) || !p.until("menu after the save", menu_shown, 600))
        return;
    // Emptied first, so only the saved game can bring it back.
    static uint16_t empty_log = 0;
    Install_dialogue_log(Game_ToGame(&empty_log));
    if (!choose(p, kTextLoad, "Load game") ||
        !p.until("saved-game list again", [] { return !Play::objects_of_class(List_entry_class()).empty(); }, 300) ||
        !p.click_object(Play::objects_of_class(List_entry_class()).front()) ||
        !p.until("the loaded map", [] { return on_the_map() && GameState.map == 300; }, 1200))
        return;
    p.report("log_entries", saved.size() >= 2 ? (saved.size() - 2) / 6 : 0);
    p.report("log_loaded_same", packed_dialogue_log() == saved);
    p.report("new_errors", ERROR_num_errors - errors);
}

// Asks about a word typed into the dictionary; the text area then holds
// `line` (read back as <name>).
bool ask_typed_word(Play& p, const std::string& name, const char* word, const std::string& line,
                    const std::vector<uint8_t>& font0) {
    if (!choose_default(p, name, 0) || !p.until("the dictionary", dictionary_open, 300)) return false;
    Play::Object type_button;
    for (const Play::Object& o : Play::children_of(Play::objects_of_class(Dictionary_window_class()).front().handle))
        if (o.ui_class == Button_class()) type_button = o;
    if (!p.click_object(type_button) ||
        !p.until("the word's input", [] { return !Play::objects_of_class(Text_input_class()).empty(); }, 300) ||
        !p.text(word) || !p.key(SDLK_RETURN) || !p.until("the dictionary closed", [] { return !dictionary_open(); }, 300))
        return false;
    return p.frames(45) && talk_text_reads(p, name, line, font0) && p.key(SDLK_RETURN);
}

// Chooses standard entry `index`; the text area then holds `line`.
bool default_says(Play& p, const std::string& name, uint16_t index, const std::string& line,
                  const std::vector<uint8_t>& font0) {
    return choose_default(p, name, index) && p.frames(45) && talk_text_reads(p, name, line, font0) &&
           p.key(SDLK_RETURN);
}

// Corwen's words for what he is asked: "ford" (the word his answer about
// the road names), "pond", then his own entries: Leave us while he is not
// in the party, Join us, Join us again, Leave us. Each says what he does
// or why not; the last ends the talk with him out of the party.
void words(Play& p) {
    const std::vector<uint8_t> font0 = interface_font();
    const uint32_t errors = ERROR_num_errors;
    if (!talk_to_corwen(p)) return;
    // The road north: the ford is named, and asked about at once.
    if (!choose_and_read(p, "road", DIALOGUE_ENTRY_TOPIC, 10, 45, demo_data::kCorwenTexts[1][0], font0)) return;
    if (!p.until("the menu after the road", menu_open, 600) ||
        !ask_typed_word(p, "ford", "ford", demo_data::kCorwenWordTexts[0], font0) ||
        !ask_typed_word(p, "pond", "pond", demo_data::kCorwenPondAnswer, font0))
        return;
    const auto said = [](uint16_t text) { return demo_data::kCorwenWordTexts[text - demo_data::kCorwenFordAnswerText]; };
    if (!default_says(p, "leave_outside", 3, said(demo_data::kCorwenNotJoinedText), font0)) return;
    p.report("after_leave_outside", std::to_string(talking()) + " " + std::to_string(PartyList[2]));
    if (!default_says(p, "join", 2, said(demo_data::kCorwenJoinedText), font0)) return;
    p.report("after_join", std::to_string(talking()) + " " + std::to_string(PartyList[2]));
    if (!default_says(p, "join_again", 2, said(demo_data::kCorwenAlreadyJoinedText), font0)) return;
    p.report("after_join_again", std::to_string(talking()) + " " + std::to_string(PartyList[2]) + " " +
                                     std::to_string(PartyList[3]));
    if (!default_says(p, "leave", 3, said(demo_data::kCorwenLeavingText), font0) ||
        !p.until("the map after the leave", [] { return !talking() && on_the_map(); }, 600))
        return;
    p.report("after_leave", std::to_string(PartyList[2]));
    p.report("new_errors", ERROR_num_errors - errors);
}

}  // namespace

// ---- The riddle, the number lock and the greeting the log knows ------------------------------

// Whether `line` in ink `ink` of FONTS0's font 0 stands somewhere inside the
// box: its reference pixels equal, no other pixel of its bounds (one pixel
// around, not to its right) in an ink colour.
bool line_in_box(Play& p, const std::string& name, const std::string& line, int ink, int bx, int by, int bw, int bh,
                 const std::vector<uint8_t>& font0) {
    if (!p.frames(2)) return false;
    const std::vector<uint8_t> s = p.screen();
    text_reference::Picture pic(kx_play::W, kx_play::H, 0, 0, kx_play::W, kx_play::H);
    text_reference::ref_print(pic, 0, text_reference::NORS, 1, 1, line, ink, -1, 6, &font0);
    int right = 0, bottom = 0;
    for (int y = 0; y < 20; y++)
        for (int x = 0; x < kx_play::W; x++)
            if (pic.px[size_t(y) * kx_play::W + x]) right = std::max(right, x), bottom = std::max(bottom, y);
    const uint8_t* inks = text_reference::kInks[ink];
    auto is_ink = [inks](uint8_t c) { return std::find(inks, inks + 7, c) != inks + 7; };
    std::string found = "none";
    for (int top = by - 1; top + bottom < by + bh && found == "none"; top++)
        for (int left = bx - 1; left + right < bx + bw && found == "none"; left++) {
            bool same = true;
            for (int y = 0; y <= bottom + 1 && same; y++)
                for (int x = 0; x <= right && same; x++) {
                    const uint8_t want = pic.px[size_t(y) * kx_play::W + x];
                    const uint8_t got = s[size_t(top + y) * kx_play::W + size_t(left + x)];
                    same = want ? got == want : !is_ink(got);
                }
            if (same) found = std::to_string(left) + "," + std::to_string(top);
        }
    p.report(name + "_at", found);
    if (found == "none")
        if (const char* dir = std::getenv("KX_PLAY_PPM")) p.save_ppm(std::string(dir) + "/" + name + ".ppm");
    return p.check(name + " text", found != "none");
}

bool asking() { return !Play::objects_of_class(Yes_no_window_class()).empty(); }
bool number_asked() { return !Play::objects_of_class(Number_window_class()).empty(); }

// Holds the cursor key until the party stands on column x of its row or a
// requester opens.
bool walk_west_to(Play& p, int x) {
    p.key_down(SDLK_LEFT);
    const bool there = p.until("west", [x] { return GameState.x == x || asking() || number_asked(); }, 1200);
    p.key_up(SDLK_LEFT);
    return there && p.until("standing", [] { return on_the_map() || asking() || number_asked(); }, 120);
}

// One square east and back west onto the square: its chain runs again.
bool step_off_and_on(Play& p, int x) {
    std::string samples;
    return p.frames(10) && walk_to(p, x + 1, GameState.y, samples) && p.frames(6) && walk_west_to(p, x);
}

// The event text window shows `line`, then it is closed.
bool event_text(Play& p, const std::string& name, const std::string& line, const std::vector<uint8_t>& font0) {
    return p.until(name.c_str(), kx_play::text_window_open, 600) && text_window_reads(p, name, line, font0) &&
           kx_play::dismiss_text_window(p) && p.until("the map", on_the_map, 300);
}

// The text of map 300's text n without its sub-blocks, and sub-block k.
std::string riddle_part(uint16_t n, int k) {
    const std::string t = block_text("XLDLIBS/ENGLISH/MAPTEXT3.XLD", size_t(xld_writer::SubfileIndex(300)), n);
    const size_t first = t.find("{BLOK000}"), second = t.find("{BLOK001}");
    if (first == std::string::npos || second == std::string::npos) return t;
    if (k < 0) return t.substr(0, first);
    return k == 0 ? t.substr(first + 9, second - first - 9) : t.substr(second + 9);
}

void riddle(Play& p) {
    const std::string fonts = Play::file("XLDLIBS/FONTS0.XLD");
    const std::string font0_file = xld_subfile(fonts, 0);
    const std::vector<uint8_t> font0(font0_file.begin(), font0_file.end());
    if (!p.check("font 0 of FONTS0", font0.size() >= 111 * 64)) return;
    const auto map_line = [](uint16_t n) {
        return block_text("XLDLIBS/ENGLISH/MAPTEXT3.XLD", size_t(xld_writer::SubfileIndex(300)), n);
    };
    const uint32_t errors = ERROR_num_errors;
    if (!new_game(p) || !p.frames(10)) return;
    std::string samples;
    if (!walk_to(p, GameState.x, demo_data::kRiddleY, samples) || !p.frames(6)) return;
    p.mouse_move(kRestX, kRestY);

    // The riddle: the question in the requester's box, its labels on the buttons.
    const int32_t gold = Get_party_gold();
    p.report("gold_before", gold);
    if (!walk_west_to(p, demo_data::kRiddleX) || !p.until("the riddle", asking, 300) || !p.frames(4)) return;
    p.report("riddle_at", std::to_string(GameState.x) + "," + std::to_string(GameState.y));
    const std::string question = riddle_part(demo_data::kRiddleText, -1);
    const std::string first = riddle_part(demo_data::kRiddleText, 0), second = riddle_part(demo_data::kRiddleText, 1);
    p.report("question", question);
    p.report("labels", first + "|" + second);
    if (!line_in_box(p, "question", question, 1, 65, 73, 229, 28, font0) ||
        !line_in_box(p, "first_label", first, 1, 75, 109, 100, 11, font0) ||
        !line_in_box(p, "second_label", second, 1, 185, 109, 100, 11, font0))
        return;
    if (!p.click(125, 114) || !p.until("the answer taken", [] { return !asking(); }, 120)) return;
    p.mouse_move(kRestX, kRestY);
    if (!event_text(p, "paid", map_line(demo_data::kRiddlePaidText), font0)) return;
    p.report("gold_after", Get_party_gold());
    p.report("quest_bit", Read_bit(0, demo_data::kRiddleQuestBit) ? 1 : 0);
    // Standing on, five time steps bring nothing back; stepping off and on
    // again neither (once a visit).
    const auto still = [&p](const char* name) {
        const uint32_t step = Time_step_of_day;
        bool shown = false;
        const bool waited = p.until(name, [&] {
            shown = shown || !on_the_map();
            return (Time_step_of_day + 1152u - step) % 1152u >= 5;
        }, 600);
        p.report(name, shown ? 1 : 0);
        return waited;
    };
    if (!still("riddle_still") || !step_off_and_on(p, demo_data::kRiddleX) || !p.frames(60)) return;
    p.report("asked_again", asking() || kx_play::text_window_open() ? 1 : 0);
    // Touch on the party's own square asks again: the bit is set, no question.
    if (!select_square(p, "riddle", GameState.x, GameState.y, GameState.x, GameState.y) ||
        !p.click_object(Play::popup_entry(kTouchEntry)) ||
        !event_text(p, "solved", map_line(demo_data::kRiddleSolvedText), font0))
        return;
    p.report("gold_again", Get_party_gold());

    // The lock's post west of the riddle, touched from the riddle square: the
    // riddle carved on it, then the number; OK with the initial 0 keeps it
    // shut; Touch again and the riddle's answer counted out by single clicks
    // on the slider's ">" arrow opens it.
    p.mouse_move(kRestX, kRestY);
    const auto touch_lock = [&p] {
        return p.frames(60) &&
               select_square(p, "lock", GameState.x, GameState.y, demo_data::kLockX, demo_data::kLockY) &&
               p.click_object(Play::popup_entry(kTouchEntry)) &&
               p.until("the riddle carved on the post", [] { return kx_play::text_window_open() || number_asked(); },
                       300) &&
               p.check("the riddle before the number", !number_asked()) && p.frames(45) && p.key(SDLK_RETURN) &&
               p.until("the lock's number", number_asked, 300) && p.frames(4);
    };
    if (!touch_lock()) return;
    p.report("lock_from", std::to_string(GameState.x) + "," + std::to_string(GameState.y));
    if (!line_in_box(p, "prompt", "Enter a number", 1, 80, 50, 200, 92, font0)) return;
    if (!p.click(180, 123) || !event_text(p, "shut", map_line(demo_data::kLockShutText), font0)) return;
    if (!still("lock_still") || !touch_lock()) return;
    for (int click = 0; click < demo_data::kLockCode; click++)
        if (!p.click(227, 106) || !p.frames(6)) return;
    if (!p.click(180, 123) || !event_text(p, "open", map_line(demo_data::kLockOpenText), font0)) return;
    p.report("new_errors", ERROR_num_errors - errors);
}

// Corwen greeted twice in one game: his greeting, the end entry; then the
// greeting the dialogue log holds: the other text.
void greeting(Play& p) {
    const std::string fonts = Play::file("XLDLIBS/FONTS0.XLD");
    const std::string font0_file = xld_subfile(fonts, 0);
    const std::vector<uint8_t> font0(font0_file.begin(), font0_file.end());
    if (!p.check("font 0 of FONTS0", font0.size() >= 111 * 64)) return;
    const uint32_t errors = ERROR_num_errors;
    const std::string welcome_back = block_text("XLDLIBS/ENGLISH/EVNTTXT0.XLD", demo_data::kCorwenSets[0] - 1,
                                                demo_data::kCorwenWelcomeBackText);
    p.report("welcome_back", welcome_back);
    if (!reach_corwen(p)) return;
    for (int talk = 0; talk < 2; talk++) {
        const std::string name = talk ? "second_greeting" : "first_greeting";
        if (talk && !select_square(p, "corwen_again", GameState.x, GameState.y, demo_data::kCorwenX, demo_data::kCorwenY))
            return;
        if (!p.click_object(Play::popup_entry(6))) return;
        p.mouse_move(kRestX, kRestY);
        if (!p.until("the conversation", talking, 300) || !p.frames(45)) return;
        if (!talk_text_reads(p, name, talk ? welcome_back : std::string(demo_data::kCorwenTexts[0][1]), font0) ||
            !p.key(SDLK_RETURN) || !choose_entry(p, name + "_end", DIALOGUE_ENTRY_DEFAULT, 4) ||
            !p.until("the map after the talk", [] { return !talking() && on_the_map(); }, 600) || !p.frames(10))
            return;
    }
    p.report("new_errors", ERROR_num_errors - errors);
}

// ---- The loot screen of a leaving member ------------------------------------------------------------

bool loot_screen_shown() { return Module_stack[Module_depth].kind == LOOT_MODULE_KIND && Loot_item_list != 0; }

// The loot slot showing packet n: its picture from ITEMGFX (colour 0
// transparent) at the slot's corner, and for the letter the frame in 228.
bool slot_reads(const std::vector<uint8_t>& screen, const std::string& gfx, uint16_t n, uint16_t picture, bool framed) {
    const int x0 = 16 + 1 + 17 * ((n - 1) % 6), y0 = 14 + 1 + 21 * ((n - 1) / 6);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) {
            const size_t at = size_t(picture) * 256 + size_t(y * 16 + x);
            const uint8_t c = at < gfx.size() ? uint8_t(gfx[at]) : 0;
            if (c && screen[size_t(y0 + y) * 360 + size_t(x0 + x)] != c) return false;
        }
    const bool frame = screen[size_t(y0) * 360 + size_t(x0 + 8)] == LOOT_IMPORTANT_FRAME &&
                       screen[size_t(y0 + 19) * 360 + size_t(x0)] == LOOT_IMPORTANT_FRAME;
    return frame == framed;
}

std::string centre(const Play::Object& o) {
    return std::to_string(o.x + o.width / 2) + "," + std::to_string(o.y + o.height / 2);
}

// The tactical window waits for the player's orders.
bool planning() { return In_combat && Tactical_window && !Combat_scene_animated && !Combat_over; }

// A click on the middle of the tactical window's square (column, row).
bool click_square(Play& p, int column, int row, uint8_t which = SDL_BUTTON_LEFT) {
    return p.click(TACTICAL_GRID_X + TACTICAL_SQUARE_WIDTH * column + TACTICAL_SQUARE_WIDTH / 2,
                   TACTICAL_GRID_Y + TACTICAL_SQUARE_HEIGHT * row + TACTICAL_SQUARE_HEIGHT / 2, which);
}

// The round button starts the round: the window is gone once it runs.
bool click_round_button(Play& p) {
    return p.click(TACTICAL_WINDOW_X + ROUND_BUTTON_X + ROUND_BUTTON_WIDTH / 2,
                   TACTICAL_WINDOW_Y + ROUND_BUTTON_Y + ROUND_BUTTON_HEIGHT / 2);
}

// The battle's screen once its tactical window is open: the background on
// the page (outside the window) is COMBACK0's sub-file, shown in the
// background's palette.
// What the tactical window's figures leave to be seen, over the planning
// frames of a battle: how many rows of a member's figure show above its
// square's top edge (the icon's own pixels on the page), and of each
// participant that stands straight behind another the least share of its
// icon's pixels that the page shows (not while a damage star covers it).
struct FiguresShown {
    int member_reach = 0, behind = 0, least_shown = 100;
};
void figures_shown(const Play& p, FiguresShown& f) {
    const std::vector<uint8_t> page = p.screen();
    const auto icon_of = [](const CombatParticipant& c) {
        return c.tactical_icon ? Game_ToHostAs<const uint8_t>(MEM_GetPointer(c.tactical_icon)) : nullptr;
    };
    const auto at = [&page](const CombatParticipant& c, int x, int y) {
        return page[size_t(TACTICAL_GRID_Y - 24 + 24 * c.row + y) * 360 + size_t(TACTICAL_GRID_X + 32 * c.column + x)];
    };
    for (const CombatParticipant& m : Party_participants) {
        const uint8_t* icon = m.side == SIDE_PARTY && On_field(m) ? icon_of(m) : nullptr;
        for (int y = 0; icon && y < 24; y++)
            for (int x = 0; x < 32; x++)
                if (icon[y * 32 + x] && at(m, x, y) == icon[y * 32 + x]) f.member_reach = std::max(f.member_reach, 24 - y);
    }
    for (int s = 0; s + COMBAT_COLUMNS < COMBAT_SQUARES; s++) {
        const uint32_t back = Battlefield[s].participant, front = Battlefield[s + COMBAT_COLUMNS].participant;
        if (!back || !front) continue;
        const CombatParticipant& b = *Participant_at(back);
        const uint8_t* its = icon_of(b);
        if (!its || b.damage_time) continue;
        int pixels = 0, shown = 0;
        for (int y = 0; y < 48; y++)
            for (int x = 0; x < 32; x++)
                if (its[y * 32 + x]) pixels++, shown += at(b, x, y) == its[y * 32 + x];
        if (!pixels) continue;
        f.behind++;
        f.least_shown = std::min(f.least_shown, 100 * shown / pixels);
    }
}

void play_battle(Play& p, uint16_t npc_slot) {
    const uint16_t background = uint16_t(Combat_background);
    const std::vector<uint8_t> s = p.screen();
    const std::string art = xld_subfile(Play::file("XLDLIBS/COMBACK0.XLD"), size_t(background - 1));
    const std::string pal = xld_subfile(Play::file("XLDLIBS/PALETTE0.XLD"),
                                        size_t(xld_writer::SubfileIndex(demo_data::kCombatPalettes[background - 1])));
    int differ = art.size() == 360u * 192u ? 0 : -1;
    for (int y = 0; differ >= 0 && y < 192; y++)
        for (int x = 0; x < 360; x++) {
            const bool window = x >= 74 && x < 74 + 211 && y >= 7 && y < 7 + 175;
            if (!window && s[size_t(y) * 360 + size_t(x)] != uint8_t(art[size_t(y) * 360 + size_t(x)])) differ++;
        }
    p.report("background_differs", std::to_string(differ));
    const std::vector<uint32_t> colours = p.palette();
    bool palette_ok = pal.size() >= 576;
    for (int c = 1; palette_ok && c < 192; c++)
        palette_ok = colours[size_t(c)] == (dac_shown(uint8_t(pal[3 * c])) << 16 |
                                            dac_shown(uint8_t(pal[3 * c + 1])) << 8 | dac_shown(uint8_t(pal[3 * c + 2])));
    p.check("combat palette", palette_ok);
    p.report("monsters", std::to_string(Monster_count));
    // The portraits in the status band's row of members (above the bars,
    // which follow the life and spell points) while the battle begins,
    // against those back on the map: a strip that did not change is not
    // drawn again, so a portrait wiped would stay wiped.
    const auto member_row = [&p] {
        const std::vector<uint8_t> now = p.screen();
        std::vector<uint8_t> row;
        for (int y = 192; y < 230; y++)
            row.insert(row.end(), now.begin() + y * 360, now.begin() + y * 360 + 181);
        return row;
    };
    const std::vector<uint8_t> row_in_battle = member_row();
    // Round after round each member on the field attacks the nearest
    // monster as a player does (a right click on the member's square, the
    // menu's Attack, the monster's square) when one stands beside it, and
    // else waits for them; then the round button. Each planning frame is
    // looked at for the figures (figures_shown).
    const uint32_t errors = ERROR_num_errors;
    const auto window_up = [] { return Module_depth >= 2 && Module_stack[Module_depth].step == WindowModule.step; };
    int rounds = 0, first_hurt = 0;
    const auto party_life = [] {
        int sum = 0;
        for (const CombatParticipant& m : Party_participants)
            if (m.side == SIDE_PARTY && m.character_data) sum += Get_life_points(m.character_data);
        return sum;
    };
    FiguresShown figures;
    while (In_combat && rounds < 80) {
        figures_shown(p, figures);
        const int life_before = party_life();
        for (const CombatParticipant& m : Party_participants) {
            if (m.side != SIDE_PARTY || !On_field(m)) continue;
            int target = -1, distance = 99;
            for (int s = 0; s < COMBAT_SQUARES; s++)
                if (Battlefield[s].participant && Participant_at(Battlefield[s].participant)->side == SIDE_MONSTER) {
                    const int d = std::max(std::abs(s % COMBAT_COLUMNS - m.column), std::abs(s / COMBAT_COLUMNS - m.row));
                    if (d < distance) target = s, distance = d;
                }
            if (distance != 1) continue;
            if (!click_square(p, m.column, m.row, SDL_BUTTON_RIGHT) ||
                !p.until("the participant menu", [] { return Play::popup_entry(1).handle != 0; }, 120) || !p.frames(2) ||
                !p.click_object(Play::popup_entry(1)) ||
                !p.until("the square selection", [] { return Square_selection_active != 0; }, 120) || !p.frames(2) ||
                !p.check("the nearest monster offered", (Selectable_squares >> target & 1) != 0) ||
                !click_square(p, target % COMBAT_COLUMNS, target / COMBAT_COLUMNS) ||
                !p.until("planning again", [] { return !Square_selection_active && planning(); }, 300))
                return;
        }
        if (!click_round_button(p)) return;
        rounds++;
        const auto round_over = [window_up] { return !In_combat || planning() || window_up(); };
        if (!p.until("the round", round_over, 3000)) return;
        // An item that breaks tells so in a text window.
        while (window_up() && !p.failed())
            if (!close_battle_windows(p) || !p.until("the round", round_over, 3000)) return;
        if (!first_hurt && party_life() < life_before) first_hurt = rounds;
        if (!p.frames(2)) return;
    }
    p.report("life_left", std::to_string(party_life()));
    p.report("member_reach", std::to_string(figures.member_reach));
    p.report("behind", std::to_string(figures.behind));
    p.report("behind_shown_least", std::to_string(figures.least_shown));
    p.report("rounds", std::to_string(rounds));
    p.report("first_round_hurt", std::to_string(first_hurt));
    p.report("result", std::to_string(Combat_result));
    // The experience's share is told in a text window over the loot screen.
    for (int i = 0; i < 3 && !loot_screen_shown(); i++) {
        if (!p.until("the loot screen", [window_up] { return loot_screen_shown() || window_up(); }, 600)) return;
        if (window_up() && !close_battle_windows(p)) return;
    }
    if (!p.until("the loot screen", loot_screen_shown, 600) || !p.frames(10)) return;
    std::string items;
    const auto* packets = Game_ToHostAs<const ItemPacket>(MEM_GetPointer(Loot_list_handle));
    for (uint16_t n = 1; n <= Loot_item_count; n++)
        if (packets[n - 1].quantity) items += std::to_string(packets[n - 1].item) + "x" + std::to_string(packets[n - 1].quantity) + " ";
    p.report("loot_items", items);
    if (!p.click(317, 179) || !answer_yes(p) || !p.until("the map after the battle", on_the_map, 600) || !p.frames(10))
        return;
    const std::vector<uint8_t> row_on_map = member_row();
    size_t row_differs = 0;
    for (size_t i = 0; i < row_on_map.size(); i++) row_differs += row_on_map[i] != row_in_battle[i];
    p.report("portraits_differ", uint64_t(row_differs));
    p.report("npc_off", std::to_string(Read_bit(3, (uint32_t(GameState.map) - 1) * 96 + npc_slot)));
    p.report("battle_errors", ERROR_num_errors - errors);
    p.check("no error pushed in the battle", ERROR_num_errors == errors);
}

// The tactical window's squares show each member's TACTICO0 icon (the
// sub-file of its character number) at (82 + 32c, 8 + 24r) of the page:
// every pixel the icon does not leave transparent, unless the icon of the
// square below covers it.
void tactical_icons_shown(Play& p) {
    const std::vector<uint8_t> page = p.screen();
    const std::string library = Play::file("XLDLIBS/TACTICO0.XLD");
    std::string icon_of[COMBAT_SQUARES];
    for (uint16_t slot = 1; slot <= PARTY_PARTICIPANTS; slot++) {
        const CombatParticipant& m = Party_participants[slot - 1];
        if (m.side == SIDE_PARTY && On_field(m) && PartyList[slot])
            icon_of[m.row * COMBAT_COLUMNS + m.column] = xld_subfile(library, size_t(PartyList[slot] - 1));
    }
    int icons = 0, compared = 0, differ = 0;
    for (int s = 0; s < COMBAT_SQUARES; s++) {
        const std::string& icon = icon_of[s];
        if (icon.size() != 32u * 48u) continue;
        icons++;
        const int c = s % COMBAT_COLUMNS, r = s / COMBAT_COLUMNS;
        const std::string* below = r + 1 < COMBAT_ROWS ? &icon_of[s + COMBAT_COLUMNS] : nullptr;
        for (int y = 0; y < 48; y++)
            for (int x = 0; x < 32; x++) {
                const uint8_t want = uint8_t(icon[size_t(y * 32 + x)]);
                const bool covered = below && below->size() == 32u * 48u && y >= 24 && (*below)[size_t((y - 24) * 32 + x)];
                if (!want || covered) continue;
                compared++;
                differ += page[size_t(8 + 24 * r + y) * 360 + size_t(82 + 32 * c + x)] != want;
            }
    }
    p.report("icons", icons);
    p.report("icon_pixels", compared);
    p.report("icon_pixels_differ", differ);
}

// Reports an object's place on the screen: x,y,width,height.
void report_place(Play& p, const std::string& key, const Play::Object& o) {
    p.report(key, std::to_string(o.x) + "," + std::to_string(o.y) + "," + std::to_string(o.width) + "," +
                      std::to_string(o.height));
}

// SAVE.097's party, all on the back row, in the debug battle: Tamsin casts
// by her participant menu, her spell list and a monster's square, the
// others flee by their menus' flee entries; after the round she flees too;
// the map comes back with the encounter pause set.
void flee(Play& p) {
    if (!load_saved_game(p, demo_data::kBackRowSavedGame, demo_data::kClearingMap) || !p.frames(10) ||
        !enter_debug_mode(p) || !p.frames(5))
        return;
    const uint32_t errors = ERROR_num_errors;
    p.report("pause_before", NPC_encounter_pause);
    if (!p.alt_key(SDLK_F8) || !p.until("the debug battle", [] { return In_combat && Tactical_window; }, 300) ||
        !p.frames(5))
        return;
    std::string rows;
    for (const CombatParticipant& m : Party_participants)
        if (m.side == SIDE_PARTY) rows += std::to_string(m.member) + ":" + std::to_string(m.row) + " ";
    p.report("party_rows", rows);
    std::string columns;
    for (const CombatParticipant& m : Party_participants)
        if (m.side == SIDE_PARTY) columns += std::to_string(m.member) + ":" + std::to_string(m.column) + " ";
    p.report("party_columns", columns);
    tactical_icons_shown(p);
    // Tamsin (member 1) casts: her square right-clicked, the menu's spell
    // entry, the first line of her spell list (spell 0:1, aimed at a
    // monster) and the bandit's square (7). The others' squares
    // right-clicked for the flee entry. The round button.
    const auto menu_entry = [&p](const CombatParticipant& m, uint16_t label) {
        return click_square(p, m.column, m.row, SDL_BUTTON_RIGHT) &&
               p.until("the participant menu", [label] { return Play::popup_entry(label).handle != 0; }, 120) &&
               p.frames(2);
    };
    const auto flee_entry = [&p, &menu_entry](const CombatParticipant& m) {
        if (!menu_entry(m, 198)) return false;
        report_place(p, "flee_" + std::to_string(m.member), Play::popup_entry(198));
        return p.click_object(Play::popup_entry(198)) &&
               p.until("the menu closed", [] { return Play::popup_entry(198).handle == 0 && planning(); }, 120) &&
               p.frames(2);
    };
    const CombatParticipant& tamsin = Party_participants[0];
    if (!menu_entry(tamsin, 3)) return;
    p.report("member_menu", shown_menu());
    report_place(p, "spell_entry", Play::popup_entry(3));
    const auto lines = [] { return Play::objects_of_class(Spell_list_line_class()); };
    if (!p.click_object(Play::popup_entry(3)) ||
        !p.until("the spell list", [&lines] { return !lines().empty(); }, 120) || !p.frames(2))
        return;
    report_place(p, "spell_line", lines().front());
    if (!p.click_object(lines().front()) || !p.until("the target square", [] { return Square_selection_active != 0; }, 120) ||
        !p.frames(2))
        return;
    p.report("selectable", Selectable_squares);
    if (!click_square(p, 1, 1) ||
        !p.until("the spell chosen", [&tamsin] { return !Square_selection_active && tamsin.action == COMBAT_ACTION_SPELL; },
                 120) ||
        !p.frames(2))
        return;
    SpellRequestRecord chosen;
    std::memcpy(&chosen, tamsin.parameters, sizeof chosen);
    p.report("tamsin_spell", std::to_string(chosen.Class) + ":" + std::to_string(chosen.Number) + " squares " +
                                 std::to_string(chosen.Target_squares) + " kind " + std::to_string(chosen.Target_kind));
    for (const CombatParticipant& m : Party_participants)
        if (m.side == SIDE_PARTY && On_field(m) && m.member != 1 && !flee_entry(m)) return;
    std::string actions;
    for (const CombatParticipant& m : Party_participants)
        if (m.side == SIDE_PARTY) actions += std::to_string(m.member) + ":" + std::to_string(m.action) + " ";
    p.report("actions", actions);
    const uint16_t points = Get_spell_points(tamsin.character_data);
    if (!click_round_button(p) ||
        !p.until("the round", [] { return Combat_scene_animated || !In_combat; }, 60))
        return;
    p.report("round_started", 1);
    if (!p.until("the round's end", [] { return !In_combat || planning(); }, 3000) || !p.frames(2)) return;
    p.report("spell_points_paid", points - Get_spell_points(tamsin.character_data));
    // Tamsin, still on the field, flees in the next round.
    int rounds = 1;
    if (In_combat) {
        if (!flee_entry(tamsin) || !click_round_button(p)) return;
        rounds++;
    }
    p.report("rounds", rounds);
    if (!p.until("the map after the flight", [] { return !In_combat && on_the_map(); }, 3000) || !p.frames(2))
        return;
    p.report("result", Combat_result);
    p.report("pause", NPC_encounter_pause);
    p.report("map", GameState.map);
    p.report("new_errors", ERROR_num_errors - errors);
}

// The debug battle (Alt+F8: group 2 on background 2): its first view frame,
// rows 0-191, is COMBACK0's sub-file 2 shown in the background's palette;
// the frame's hash lets two runs be compared.
// The monsters of the debug battle as the appearance shows them, built from
// the game directory's files alone: each one's MONCHAR0 record (graphics
// number, walk list, Y level, sizes), its MONGFX0 rest frame scaled by its
// sizes at the point its square projects to (its sway, which the
// oscillations give at random, read from its display), composed far to near
// over COMBACK0 (the hovering kind blended through TRANSTB0's third table).
// Reported per monster: how many of its drawn pixels the shown page holds,
// at the best of the offsets within 2 pixels (a sway step may fall between
// the drawn frame and the reading).
std::string monster_view_report(const std::vector<uint8_t>& page, const std::string& background,
                                const std::string& blend) {
    const std::vector<std::string> records = battle_monster_records();
    std::vector<MonsterRestFrame> shown;
    for (size_t m = 0; m < records.size(); m++) {
        const CombatParticipant& mp = Monster_participants[m];
        if (!mp.comob) return "monster " + std::to_string(m + 1) + " unreadable";
        int32_t sx = 0, sz = 0;
        Get_square_position(int16_t(mp.column), int16_t(mp.row), &sx, &sz);
        const COMOB& c = *COMOB_at(mp.comob);
        MonsterRestFrame s;
        if (!monster_rest_frame(records[m], c.X, c.Y, sz, &s))
            return "monster " + std::to_string(m + 1) + " unreadable";
        shown.push_back(std::move(s));
    }
    // Composed far to near (equal depths in record order), as the view sorts.
    std::vector<uint8_t> ref(background.begin(), background.begin() + 360 * 192);
    std::vector<int> owner(360 * 192, -1);
    std::vector<size_t> order(shown.size());
    for (size_t i = 0; i < order.size(); i++) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return shown[a].z > shown[b].z; });
    for (size_t i : order) {
        const MonsterRestFrame& s = shown[i];
        for (int32_t yy = 0; yy < s.h; yy++)
            for (int32_t xx = 0; xx < s.w; xx++) {
                const uint8_t v = s.px[size_t(yy * s.w + xx)];
                const int32_t X = s.x + xx, Y = s.y + yy;
                if (!v || X < 0 || X >= 360 || Y < 0 || Y >= 192) continue;
                uint8_t& r = ref[size_t(Y * 360 + X)];
                r = s.kind == 2 ? uint8_t(blend[size_t(2 * 65536 + r * 256 + v)]) : v;
                owner[size_t(Y * 360 + X)] = int(i);
            }
    }
    std::string out;
    for (size_t i = 0; i < shown.size(); i++) {
        int best = -1, total = 0;
        for (int dy = -2; dy <= 2; dy++)
            for (int dx = -2; dx <= 2; dx++) {
                int same = 0, n = 0;
                for (int32_t k = 0; k < 360 * 192; k++) {
                    if (owner[size_t(k)] != int(i)) continue;
                    const int32_t X = k % 360 + dx, Y = k / 360 + dy;
                    n++;
                    if (X >= 0 && X < 360 && Y >= 0 && Y < 192 && page[size_t(Y * 360 + X)] == ref[size_t(k)]) same++;
                }
                total = n;
                best = std::max(best, same);
            }
        out += std::to_string(shown[i].kind) + ":" + std::to_string(total ? best * 100 / total : 0) + "% ";
    }
    return out;
}

void battle_view(Play& p) {
    if (!new_game(p) || !p.frames(10) || !enter_debug_mode(p) || !p.frames(5)) return;
    // The pointer rests below the view, over the status area.
    p.mouse_move(350, 220);
    const uint32_t frames = Combat_scene_frames;
    if (!p.frames(2) || !p.alt_key(SDLK_F8)) return;
    // The appearance: the view animated, every rise played, no window yet.
    // Risen: resting on the walk's first picture (the rises run one monster
    // after another, so an earlier one resting says nothing of a later one).
    const auto risen = [] {
        for (uint16_t i = 0; i < Monster_count; i++) {
            const CombatParticipant& m = Monster_participants[i];
            const uint8_t* data = Game_ToHostAs<uint8_t>(MEM_GetPointer(m.character_data));
            if (m.animation != NO_ANIMATION || !data || m.first_frame != data[944]) return false;
        }
        return true;
    };
    uint32_t first = 0;
    if (!p.until("the appearance",
                 [&] {
                     if (!(In_combat && !Tactical_window && Combat_scene_animated == 1 && Monster_count && risen())) {
                         first = 0;
                         return false;
                     }
                     if (!first) first = Combat_scene_frames;
                     return Combat_scene_frames >= first + 3;
                 },
                 600))
        return;
    p.report("battle", std::to_string(Combat_monster_group) + "," + std::to_string(Combat_background));
    const std::vector<uint8_t> s = p.screen();
    const std::string art = xld_subfile(Play::file("XLDLIBS/COMBACK0.XLD"), 1);
    const std::string pal = xld_subfile(Play::file("XLDLIBS/PALETTE0.XLD"),
                                        size_t(xld_writer::SubfileIndex(demo_data::kCombatPalettes[1])));
    const std::string blend = xld_subfile(Play::file("XLDLIBS/TRANSTB0.XLD"),
                                          size_t(Combat_transparency_table[Combat_background] - 1));
    if (art.size() < 360 * 192 || blend.size() < 3 * 65536) {
        p.report("monsters", "files unreadable");
        return;
    }
    p.report("monsters", monster_view_report(s, art, blend));
    if (const char* dir = std::getenv("KX_PLAY_PPM")) p.save_ppm(std::string(dir) + "/battle_appearance.ppm");
    p.report("palette_differs", combat_view_reference::palette_mismatches(p.palette(), pal));
    // Then the window opens over the view.
    if (!p.until("the debug battle's window",
                 [frames] { return In_combat && Tactical_window && Combat_scene_frames != frames; }, 300))
        return;
    const std::vector<uint8_t> shown = p.screen();
    const std::vector<uint8_t> view(shown.begin(),
                                    shown.begin() + combat_view_reference::kWidth * combat_view_reference::kHeight);
    p.report("view_hash", Play::hash(view));
    p.report("palette_hash", Play::hash(p.palette()));
    if (const char* dir = std::getenv("KX_PLAY_PPM")) p.save_ppm(std::string(dir) + "/battle_view.ppm");
}

// The debug battle's monsters choose their first round's actions with the
// battle up, each draw logged with its caller's tag; what each record then
// holds: square:action,word 0,word 1,spell squares,ability bits.
std::vector<std::pair<std::string, int32_t>> g_choice_draws;
int32_t log_choice_draw(const char* tag, int32_t value) {
    g_choice_draws.emplace_back(tag ? tag : "", value);
    return value;
}

void monster_choice(Play& p) {
    if (!new_game(p) || !p.frames(10) || !enter_debug_mode(p) || !p.frames(5)) return;
    if (!p.alt_key(SDLK_F8) || !p.until("the debug battle", [] { return In_combat && Tactical_window; }, 300) ||
        !p.frames(5))
        return;
    const CombatParticipant& tamsin = Party_participants[0];
    p.report("tamsin", tamsin.row * COMBAT_COLUMNS + tamsin.column);
    g_choice_draws.clear();
    Game_rand_seam = &log_choice_draw;
    Choose_monster_actions();
    Game_rand_seam = nullptr;
    std::string draws;
    for (const auto& [tag, value] : g_choice_draws) draws += tag + ":" + std::to_string(value) + " ";
    p.report("draws", draws);
    std::string monsters;
    for (uint16_t i = 0; i < Monster_count && i < MONSTER_PARTICIPANTS; i++) {
        const CombatParticipant& m = Monster_participants[i];
        uint16_t words[2];
        uint32_t squares;
        std::memcpy(words, m.parameters, sizeof words);
        std::memcpy(&squares, m.parameters + 20, sizeof squares);
        monsters += std::to_string(m.row * COMBAT_COLUMNS + m.column) + ":" + std::to_string(m.action) + "," +
                    std::to_string(words[0]) + "," + std::to_string(words[1]) + "," +
                    std::to_string(m.action == COMBAT_ACTION_SPELL ? squares : 0) + "," +
                    std::to_string(m.action_options) + " ";
    }
    p.report("monsters", monsters);
}

void loot(Play& p) {
    const uint32_t errors = ERROR_num_errors;
    if (!stand_before_corwen(p)) return;
    const std::vector<uint8_t> map_before = p.screen();
    if (!select_square(p, "leave", GameState.x, GameState.y, demo_data::kLeaveSquareX, demo_data::kLeaveSquareY))
        return;
    p.report("menu_leave", shown_menu());
    const Play::Object touch = Play::popup_entry(8);
    p.report("touch_entry", centre(touch));
    if (!p.click_object(touch) || !p.until("the loot screen", loot_screen_shown, 600) || !p.frames(10)) return;
    p.mouse_move(kRestX, kRestY);
    if (!p.frames(5)) return;
    p.report("loot_count", Loot_item_count);
    p.report("loot_gold_food", std::to_string(Loot_gold) + "," + std::to_string(Loot_food));
    std::string icons;
    for (const Play::Object& o : Play::objects_of_class(Gold_food_icon_class()))
        if (o.x < 135) icons += std::to_string(o.x) + "," + std::to_string(o.y) + " ";
    p.report("loot_icons", icons);
    const std::vector<uint8_t> screen = p.screen();
    const std::string gfx = Play::file("XLDLIBS/ITEMGFX");
    // The greatsword (item 3) and the letter show picture item number less
    // one; the glimmer stone animates through the three pictures after the
    // last item's.
    p.check("sword slot", slot_reads(screen, gfx, 1, 2, false));
    const uint16_t stone = demo_data::kDemoItemCount;
    p.check("stone slot", slot_reads(screen, gfx, 2, stone, false) || slot_reads(screen, gfx, 2, stone + 1, false) ||
                              slot_reads(screen, gfx, 2, stone + 2, false));
    p.check("letter slot", slot_reads(screen, gfx, 3, demo_data::kLetterItem - 1, true));
    std::vector<uint8_t> window;
    for (int y = 0; y < 192; y++) window.insert(window.end(), screen.begin() + y * 360, screen.begin() + y * 360 + 135);
    p.report("loot_window_hash", Play::hash(window));
    // The sword: one, taken at a click (slot 1's centre), dropped in backpack slot 5.
    if (!p.click(17 + 8, 15 + 10) || !p.until("the sword carried", [] { return Drag_active != 0; }, 120)) return;
    if (!p.click(289, 43) || !p.until("the sword put down", [] { return Drag_active == 0; }, 120)) return;
    // The exit refuses while the letter lies there.
    if (!p.click(317, 179) || !read_text_window(p, "the important item's text")) return;
    if (!p.check("still the loot screen", loot_screen_shown())) return;
    if (!p.click(51 + 8, 15 + 10) || !p.until("the letter carried", [] { return Drag_active != 0; }, 120)) return;
    if (!p.click(306, 43) || !p.until("the letter put down", [] { return Drag_active == 0; }, 120)) return;
    if (!p.click(317, 179) || !answer_yes(p) || !p.until("the map after the loot", on_the_map, 600) || !p.frames(10))
        return;
    p.mouse_move(kRestX, kRestY);
    if (!p.frames(30)) return;
    const std::vector<uint8_t> map_after = p.screen();
    int differ = 0;
    for (size_t i = 0; i < map_after.size() && i < map_before.size(); i++) differ += map_after[i] != map_before[i];
    p.report("map_differs", differ);
    const auto* tamsin = Game_ToHostAs<const CharacterData>(MEM_GetPointer(Member_character_data(1)));
    p.report("backpack_5_6", std::to_string(tamsin->backpack[4].item) + "," + std::to_string(tamsin->backpack[5].item));
    p.report("party_size", PartyList[2]);
    p.report("new_errors", ERROR_num_errors - errors);
}

// ---- Every person on every map ---------------------------------------------------------------

// A person of an NPC slot: someone the pop-up menu's Talk speaks to (a
// party character or an NPC; monster groups are no one to talk to).
bool is_person(const NpcSlot& n) { return n.character && n.present && n.kind <= NPC_KIND_PERSON; }

std::vector<uint16_t> people_on_the_map() {
    std::vector<uint16_t> v;
    for (uint16_t i = 0; i < NPC_SLOT_COUNT; i++)
        if (is_person(NpcSlots[i])) v.push_back(i);
    return v;
}

// The modes of the pop-up menu's first five entries: a square that offers
// only these runs nothing when the party walks over it or stands on it.
constexpr uint16_t kMenuModes = 1u << 1 | 1u << 2 | 1u << 3 | 1u << 4 | 1u << 12;

// The party may take the straight step from (x, y) by (dx, dy): on a 2D
// map as the movement rule allows, onto a square free of NPCs and of events
// that run on entering, away from monster groups; on a 3D map onto a square
// that the lab leaves open and no NPC stands on.
bool party_may_step(int x, int y, int dx, int dy) {
    const int tx = x + dx, ty = y + dy;
    if (tx < 1 || ty < 1 || tx > MapInfo.width || ty > MapInfo.height) return false;
    for (const NpcSlot& n : NpcSlots) {
        if (!n.character || !n.present) continue;
        const int near = n.kind >= NPC_KIND_MONSTER && !MapInfo.is_3d ? 1 : 0;
        if (std::abs(int(n.x) - tx) <= near && std::abs(int(n.y) - ty) <= near) return false;
    }
    if (MapInfo.is_3d) return Get_3D_square_flags(uint16_t(tx), uint16_t(ty)) == 0;
    MovementRecord r{};
    r.movement_class = GameState.travel_mode;
    r.npc_slot = MOVER_PARTY;
    return Check_step_2D(&r, uint16_t(x), uint16_t(y), int16_t(dx), int16_t(dy)) &&
           !(Get_map_trigger_modes(uint16_t(tx), uint16_t(ty)) & ~kMenuModes);
}

// A square from where the party talks to a person on (x, y): beside it on
// a 2D map (the square selection reaches it), straight in front of it on a
// 3D map.
bool beside(int px, int py, int x, int y) {
    const int dx = std::abs(px - x), dy = std::abs(py - y);
    return MapInfo.is_3d ? dx + dy == 1 : std::max(dx, dy) == 1;
}

constexpr int kSteps[4][2] = {{0, -1}, {-1, 0}, {0, 1}, {1, 0}};  // north, west, south, east

// The first straight step on a shortest walk from the party's square to a
// square beside (x, y); -1 when there is none.
int first_step_towards(int x, int y) {
    const int w = MapInfo.width, h = MapInfo.height;
    std::vector<int> first(size_t(w) * h, -2);
    std::vector<std::pair<int, int>> todo{{GameState.x, GameState.y}};
    first[size_t(GameState.y - 1) * w + GameState.x - 1] = -1;
    for (size_t i = 0; i < todo.size(); i++) {
        const auto [cx, cy] = todo[i];
        if (i > 0 && beside(cx, cy, x, y)) return first[size_t(cy - 1) * w + cx - 1];
        for (int d = 0; d < 4; d++) {
            const int nx = cx + kSteps[d][0], ny = cy + kSteps[d][1];
            if (!party_may_step(cx, cy, kSteps[d][0], kSteps[d][1]) || first[size_t(ny - 1) * w + nx - 1] != -2) continue;
            first[size_t(ny - 1) * w + nx - 1] = i == 0 ? d : first[size_t(cy - 1) * w + cx - 1];
            todo.push_back({nx, ny});
        }
    }
    return -1;
}

uint32_t camera_quarter() { return ((camera_3d.angle >> 16 & 0x3FFF) + 2048) / 4096 & 3; }

// The 3D view turned to quarter q (0 north, 1 west, 2 south, 3 east) by the
// view's corners, as the player turns it: the top ones a quarter left or
// right, the bottom left one half round.
bool face_quarter(Play& p, uint32_t q) {
    // Squared up first: a talk turns the view to the person it speaks to.
    camera_3d.angle = camera_quarter() * 4096u << 16;
    const uint32_t turn = (q - camera_quarter()) & 3;
    if (!turn) return true;
    const int left = View_3D_window.x + 5, right = View_3D_window.x + View_3D_window.width - 5;
    const int top = View_3D_window.y + 5, bottom = View_3D_window.y + View_3D_window.height - 5;
    return (turn == 1 ? p.click(left, top) : turn == 3 ? p.click(right, top) : p.click(left, bottom)) &&
           p.until("the turn", [q] { return (camera_3d.angle >> 16 & 0x3FFF) == q * 4096; }, 120) && p.frames(2);
}

// One straight step of the party by the cursor keys: on a 2D map the key
// held until the party leaves its square, then its figure walks there; on
// a 3D map the view turned that way and Up held until the camera is near
// the next square's middle. False only when the run failed; a step that
// something refused changes nothing.
bool step_party(Play& p, int d) {
    const uint16_t x = GameState.x, y = GameState.y;
    const uint32_t deadline = p.ticks() + 90;
    if (MapInfo.is_3d) {
        int32_t tx, tz;
        Convert_square_to_3D(int16_t(x + kSteps[d][0]), int16_t(y + kSteps[d][1]), &tx, &tz);
        if (!face_quarter(p, uint32_t(d))) return false;
        const auto left = [tx, tz, d] {
            const int32_t along = d % 2 ? camera_3d.x - tx : camera_3d.z - tz;
            return d == 0 || d == 3 ? -along : along;  // north and east: towards larger z and x
        };
        p.key_down(SDLK_UP);
        const bool went = p.until("a step", [&] { return left() <= 12 || p.ticks() >= deadline; }, 120);
        p.key_up(SDLK_UP);
        return went && p.frames(3);
    }
    const SDL_Keycode key = d == 0 ? SDLK_UP : d == 1 ? SDLK_LEFT : d == 2 ? SDLK_DOWN : SDLK_RIGHT;
    p.key_down(key);
    const bool went = p.until("a step", [&] {
        return GameState.x != x || GameState.y != y || kx_play::text_window_open() || p.ticks() >= deadline;
    }, 120);
    p.key_up(key);
    return went && p.until("the step walked", [&] {
        return (!pending_trail_steps && on_the_map()) || kx_play::text_window_open() || p.ticks() >= deadline + 60;
    }, 200);
}

// The pop-up menu of the person in slot n opened as the player does: on a
// 2D map the right button pressed on the party's square and released on
// the person's, once the view and the person stand still; on a 3D map the
// right button held while the pointer sweeps the view from its middle until
// the pick names the person. True when the menu is open on the person and
// offers Talk; otherwise the menu is closed again.
bool open_menu_on(Play& p, uint16_t n) {
    const NpcSlot& slot = NpcSlots[n];
    if (MapInfo.is_3d) {
        const int cx = View_3D_window.x + View_3D.centre_column, cy = View_3D_window.y + View_3D.horizon_row;
        p.mouse_move(cx, cy);
        if (!p.frames(2)) return false;
        p.button(SDL_BUTTON_RIGHT, true);
        bool named = false;
        for (int dy : {0, 16, 32, -16, 48}) {
            for (int k = 0; !named; k++) {
                const int dx = (k + 1) / 2 * 8 * (k % 2 ? 1 : -1);
                if (std::abs(dx) > View_3D_window.width / 2 - 24) break;
                p.mouse_move(cx + dx, cy + dy);
                if (!p.frames(3)) return false;
                named = MapPopupTarget.npc_slot == n;
            }
            if (named) break;
        }
        p.button(SDL_BUTTON_RIGHT, false);
    } else {
        const auto still = [&slot] {
            return view_scroll_buffer.view_x == view_target_x && view_scroll_buffer.view_y == view_target_y &&
                   !pending_trail_steps && slot.figure.x == (slot.x - 1) * 16 && slot.figure.y == slot.y * 16 - 1;
        };
        const uint32_t deadline = p.ticks() + 300;
        if (!p.until("standing still", [&] { return still() || p.ticks() >= deadline; }, 400)) return false;
        p.mouse_move(square_left(GameState.x) + 8, square_top(GameState.y) + 8);
        if (!p.frames(2)) return false;
        p.button(SDL_BUTTON_RIGHT, true);
        if (!p.until("square selection", selecting, 60)) return false;
        p.mouse_move(square_left(slot.x) + 8, square_top(slot.y) + 8);
        if (!p.frames(3)) return false;
        p.button(SDL_BUTTON_RIGHT, false);
    }
    if (!p.until("map pop-up menu", [] { return Play::popup_entry(696).handle != 0; }, 120) || !p.frames(2)) return false;
    if (MapPopupTarget.npc_slot == n && Play::popup_entry(6).handle) return true;
    const auto menu = Play::objects_of_class(Popup_window_class());
    if (!menu.empty() && p.click(menu.front().x + menu.front().width / 2, menu.front().y + 3, SDL_BUTTON_RIGHT))
        p.until("the menu closed", [] { return Play::popup_entry(696).handle == 0 && on_the_map(); }, 120);
    return false;
}

// Whether `line`, in ink 2 of FONTS0's font 0, stands at the text area's
// left at some height: its pixels, and no other ink-2 pixel in its box and
// the rows above and below it within the area. (The area's darkened scene
// may hold ink colours elsewhere.)
bool line_at_area_left(const std::vector<uint8_t>& s, const std::string& line, const std::vector<uint8_t>& font0) {
    text_reference::Picture pic(kx_play::W, kx_play::H, 0, 0, kx_play::W, kx_play::H);
    text_reference::ref_print(pic, 0, text_reference::NORS, kTextAreaX, 1, line, 2, -1, 6, &font0);
    int right = 0, bottom = 0;
    for (int y = 0; y < 20; y++)
        for (int x = 0; x < kx_play::W; x++)
            if (pic.px[size_t(y) * kx_play::W + x]) right = std::max(right, x), bottom = std::max(bottom, y);
    const uint8_t* inks = text_reference::kInks[2];
    const auto is_ink = [inks](uint8_t c) { return std::find(inks, inks + 7, c) != inks + 7; };
    for (int top = kTextAreaY - 1; right > 0 && top + bottom + 1 < kTextAreaY + kTextAreaH; top++) {
        bool same = true;
        for (int y = top < kTextAreaY ? 1 : 0; y <= bottom + 1 && same; y++)
            for (int x = kTextAreaX; x <= right && same; x++) {
                const uint8_t want = pic.px[size_t(y) * kx_play::W + x];
                const uint8_t got = s[size_t(top + y) * kx_play::W + x];
                same = want ? got == want : !is_ink(got);
            }
        if (same) return true;
    }
    return false;
}

// The bytes of a memory block ("" for handle 0).
std::string block_bytes(uint32_t handle) {
    const uint32_t a = handle ? MEM_GetPointer(handle) : 0;
    return a ? std::string(Game_ToHostAs<const char>(a), MEM_GetBlockSize(handle)) : std::string();
}

struct PeopleLog {
    std::vector<uint8_t> font0;
    std::map<std::string, std::string> greetings;  // "kind:character" -> the greeting shown
    uint32_t errors = 0;                            // the error stack's entries at the start
};

// Talk to the person in slot n from the pop-up menu, walking up beside
// them first: a person with an event chain answers with it (its text
// window closed as the player does); anyone else opens the conversation,
// which greets with a text of the person's own event texts beside the
// person's portrait, then is ended by its end entry. "<name>" or "chain"
// into *who; false when the talk did not come about.
bool talk_to(Play& p, uint16_t n, PeopleLog& log, std::string* who) {
    const NpcSlot& slot = NpcSlots[n];
    const std::string name = std::to_string(GameState.map) + "_" + std::to_string(n);
    bool menu = false;
    for (int steps = 0, menus = 0; steps < 400 && menus < 8 && !menu; steps++) {
        if (!beside(GameState.x, GameState.y, slot.x, slot.y)) {
            const int d = first_step_towards(slot.x, slot.y);
            if (d < 0 ? !p.frames(20) : !step_party(p, d)) return false;
            if (kx_play::text_window_open() && !kx_play::dismiss_text_window(p)) return false;
            continue;
        }
        if (MapInfo.is_3d) {
            const int d = slot.x > GameState.x ? 3 : slot.x < GameState.x ? 1 : slot.y > GameState.y ? 2 : 0;
            if (!face_quarter(p, uint32_t(d))) return false;
        }
        menu = open_menu_on(p, n);
        menus++;
        if (p.failed() || p.ended()) return false;
    }
    if (!p.check("menu of " + name, menu)) return false;
    p.report("talking_to", name + " (" + (slot.kind ? "NPC" : "party") + " character " + std::to_string(slot.character) +
                               ") at " + std::to_string(slot.x) + "," + std::to_string(slot.y) + " from " +
                               std::to_string(GameState.x) + "," + std::to_string(GameState.y));
    const bool chain = slot.first_block != 0xFFFF || (slot.flags & NPC_FLAG_POPUP);
    const uint16_t kind = slot.kind, character = slot.character;
    if (!p.click_object(Play::popup_entry(6))) return false;
    p.mouse_move(kRestX, kRestY);
    if (chain) {
        *who = "chain";
        return p.until(("the answer of " + name).c_str(), kx_play::text_window_open, 300) &&
               kx_play::dismiss_text_window(p) && p.until("the map after the answer", on_the_map, 300);
    }
    if (!p.until(("the conversation with " + name).c_str(), talking, 300) || !p.frames(45)) return false;
    const auto* c = Game_ToHostAs<const CharacterData>(MEM_GetPointer(Dialogue.partner_character));
    *who = c->names[0];
    const std::vector<uint8_t> s = p.screen();
    std::string greeting;
    for (int k = 0; k < 2 && greeting.empty(); k++) {
        const std::string texts = block_bytes(Dialogue.partner_event_texts[k]);
        const size_t count = texts.size() >= 2 ? uint8_t(texts[0]) | size_t(uint8_t(texts[1])) << 8 : 0;
        for (size_t t = 0; t < count && greeting.empty(); t++) {
            const std::string text = block_text_of(texts, t);
            if (!text.empty() && line_at_area_left(s, text, log.font0)) greeting = text;
        }
    }
    p.report("greeting_" + name, greeting);
    p.check("partner of " + name, Dialogue.partner_type == kind && Dialogue.partner_number == character &&
                                      Dialogue.partner_npc_slot == n);
    if (!p.check("greeting of " + name, !greeting.empty()))
        if (const char* dir = std::getenv("KX_PLAY_PPM")) p.save_ppm(std::string(dir) + "/greeting_" + name + ".ppm");
    p.check("portrait of " + name, portrait_shown(s, c->small_portrait, 316, 5));
    log.greetings[std::to_string(kind) + ":" + std::to_string(character)] = greeting;
    if (!p.key(SDLK_RETURN) || !choose_entry(p, "end_" + name, DIALOGUE_ENTRY_DEFAULT, 4)) return false;
    // A partner with no answer to the end says so before the conversation closes.
    for (int i = 0; i < 5 && talking(); i++)
        if (!p.frames(45) || (talking() && !p.key(SDLK_RETURN))) return false;
    return p.until("the map after the talk", [] { return !talking() && on_the_map(); }, 600) && p.frames(10);
}

// Everyone on the map, nearest first: "people_<map>" lists the slots at
// the start (slot:kind:character), "talked_<map>" each one talked to
// (slot:name, or slot:chain). False when a talk failed.
bool talk_to_everyone(Play& p, PeopleLog& log) {
    const uint16_t map = GameState.map;
    std::vector<uint16_t> left = people_on_the_map();
    std::string people, talked;
    for (uint16_t n : left)
        people += (people.empty() ? "" : " ") + std::to_string(n) + ":" + std::to_string(NpcSlots[n].kind) + ":" +
                  std::to_string(NpcSlots[n].character);
    p.report("people_" + std::to_string(map), people);
    while (!left.empty()) {
        const auto distance = [](uint16_t n) {
            return std::abs(int(NpcSlots[n].x) - GameState.x) + std::abs(int(NpcSlots[n].y) - GameState.y);
        };
        const auto next = std::min_element(left.begin(), left.end(), [&](uint16_t a, uint16_t b) { return distance(a) < distance(b); });
        const uint16_t n = *next;
        left.erase(next);
        std::string who;
        if (!talk_to(p, n, log, &who)) {
            // Also when the game has ended on the way (an error exit).
            const std::string what = "talk with map " + std::to_string(map) + " slot " + std::to_string(n);
            p.check(what, false);
            if (!p.ended()) p.fail("no " + what);
            return false;
        }
        talked += (talked.empty() ? "" : " ") + std::to_string(n) + ":" + who;
        if (!p.check("map " + std::to_string(map) + " back after slot " + std::to_string(n),
                     on_the_map() && GameState.map == map && ERROR_num_errors == log.errors))
            return false;
    }
    p.report("talked_" + std::to_string(map), talked);
    return true;
}

// A new game; everyone on map 300, walked up to from the start; debug
// mode, the jump to 301 and to the 3D map 302, where the debug switch
// keeps the lab's wolves from the party, and everyone there.
void people(Play& p) {
    PeopleLog log;
    const std::string font0_file = xld_subfile(Play::file("XLDLIBS/FONTS0.XLD"), 0);
    log.font0.assign(font0_file.begin(), font0_file.end());
    if (!p.check("font 0 of FONTS0", log.font0.size() >= 111 * 64)) return;
    log.errors = ERROR_num_errors;
    if (!new_game(p) || !p.frames(10) || !talk_to_everyone(p, log) || !enter_debug_mode(p)) return;
    for (uint16_t map : {uint16_t(301), demo_data::kDungeonMap}) {
        // The debug jump; a text window the map's arrival shows is read.
        if (!p.alt_key(SDLK_F2) ||
            !p.until("map number requester", [] { return !Play::objects_of_class(Text_input_class()).empty(); }, 120) ||
            !p.text(std::to_string(map)) || !p.key(SDLK_RETURN) ||
            !p.until("the map jumped to", [map] {
                return GameState.map == map && (on_the_map() || kx_play::text_window_open());
            }, 600) ||
            (kx_play::text_window_open() && !kx_play::dismiss_text_window(p)) ||
            !p.until("the map", on_the_map, 300) || !p.frames(5))
            return;
        if (MapInfo.is_3d && (!p.alt_key(SDLK_F12) || !p.check("debug switch", DebugSwitch == 1))) return;
        if (!talk_to_everyone(p, log)) return;
    }
    std::set<std::string> words;
    for (const auto& [person, greeting] : log.greetings) words.insert(greeting);
    p.check("greetings of their own", words.size() == log.greetings.size());
    p.report("new_errors", ERROR_num_errors - log.errors);
    p.check("no ERROR.LOG", !Play::exists("ERROR.LOG"));
}

// A new game with Corwen joined (as his Join us does, from his NPC slot),
// then Hesk (NPC slot 4) talked to: the greeting in her text area and the
// menu of her talk. Corwen's chains answer only when he is the one talked
// to, so none of his texts or topics come into another's talk.
void member_talk(Play& p) {
    PeopleLog log;
    const std::string font0_file = xld_subfile(Play::file("XLDLIBS/FONTS0.XLD"), 0);
    log.font0.assign(font0_file.begin(), font0_file.end());
    log.errors = ERROR_num_errors;
    if (!new_game(p) || !p.frames(10)) return;
    if (!p.check("Corwen joined", Add_party_member(demo_data::kCorwenCharacter, demo_data::kCorwenSlot) == 1) ||
        !p.frames(10))
        return;
    std::string who;
    constexpr uint16_t kHeskSlot = 4;
    if (!talk_to(p, kHeskSlot, log, &who)) return;
    p.report("talked", who);
    p.report("new_errors", ERROR_num_errors - log.errors);
}

int main(int argc, char** argv) {
    return kx_play::main(argc, argv,
                         {{"popup", popup}, {"debug", debug}, {"npcs", npcs}, {"events", events}, {"actions", actions},
                          {"inventory", inventory}, {"backpack_rows", backpack_rows}, {"attribute_bars", attribute_bars},
                          {"anim", anim}, {"talk", talk}, {"drag", drag}, {"entries", entries},
                          {"formation", formation}, {"riddle", riddle}, {"greeting", greeting},
                          {"loot", loot}, {"battle_view", battle_view}, {"flee", flee},
                          {"monster_choice", monster_choice}, {"people", people}, {"remedies", remedies},
                          {"spell_items", spell_items}, {"words", words}, {"member_talk", member_talk}});
}
