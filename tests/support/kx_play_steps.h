// Steps that whole-game scenarios on the play driver (kx_play.h) share: the
// main menu's entries, its yes/no requester, the map reached, a new game,
// debug mode through the options window's word, the debug map jump, and
// sub-files of the game directory's XLD libraries read on their own.
#pragma once

#include <SDL.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "src/game_state.h"
#include "src/mainmenu.h"
#include "src/debug.h"
#include "src/options_window.h"
#include "src/ui/boolreq.h"
#include "src/ui/buttons.h"
#include "src/ui/popup.h"
#include "src/ui/selwin.h"
#include "src/ui/textinput.h"
#include "src/ui/userface.h"
#include "support/kx_play.h"

namespace kx_play {

// System texts of the main menu's entries.
constexpr uint16_t kTextContinue = 703, kTextNewGame = 702, kTextLoad = 704, kTextSave = 705, kTextOptions = 706,
                   kTextIntro = 707, kTextCredits = 708, kTextQuit = 709;

inline uint32_t u32le(const std::string& b, size_t at) {
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}

// Sub-file `index` (0-based) of an XLD library file; empty when missing.
inline std::string xld_subfile(const std::string& lib, size_t index) {
    if (lib.size() < 8 || lib.compare(0, 4, "XLD0") != 0) return "";
    const size_t n = uint8_t(lib[6]) | size_t(uint8_t(lib[7])) << 8;
    if (index >= n || lib.size() < 8 + 4 * n) return "";
    size_t at = 8 + 4 * n;
    for (size_t i = 0; i < index; i++) at += u32le(lib, 8 + 4 * i);
    const size_t len = u32le(lib, 8 + 4 * index);
    return at + len <= lib.size() ? lib.substr(at, len) : "";
}

// The relative luminance (0 to 1) of a shown colour 0xRRGGBB.
inline double luminance(uint32_t rgb) {
    const auto channel = [](uint32_t v) {
        const double c = v / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(rgb >> 16 & 255) + 0.7152 * channel(rgb >> 8 & 255) + 0.0722 * channel(rgb & 255);
}

// Text n of a text block (a text library's sub-file: count, lengths, the
// texts with their terminating zeros); empty when missing.
inline std::string block_text_of(const std::string& b, size_t n) {
    if (b.size() < 2) return "";
    const size_t count = uint8_t(b[0]) | size_t(uint8_t(b[1])) << 8;
    if (n >= count || b.size() < 2 + 2 * count) return "";
    size_t at = 2 + 2 * count;
    for (size_t i = 0; i <= n; i++) {
        const size_t len = uint8_t(b[2 + 2 * i]) | size_t(uint8_t(b[3 + 2 * i])) << 8;
        if (len == 0 || at + len > b.size()) return "";
        if (i == n) return b.substr(at, len - 1);
        at += len;
    }
    return "";
}

// The main menu module on the stack (its pop-up runs in a window module above it).
inline bool at_main_menu() {
    for (uint16_t i = 0; i <= Module_depth && i < UI_MODULE_LEVELS; i++)
        if (Module_stack[i].kind == MAIN_MENU_KIND) return true;
    return false;
}
inline bool menu_shown() { return at_main_menu() && Play::popup_entry(kTextQuit).handle != 0; }
inline bool on_the_map() { return !at_main_menu() && GameState.map != 0 && Module_depth == 1; }

// A text window is open: the window module on top of the module stack with
// no pop-up's or requester's objects (those run under the same module; a
// text window draws straight onto the screen and makes none).
inline bool text_window_open() {
    if (Module_depth >= UI_MODULE_LEVELS ||
        std::memcmp(&Module_stack[Module_depth], &WindowModule, sizeof WindowModule) != 0)
        return false;
    for (uint32_t ui_class :
         {Popup_window_class(), Yes_no_window_class(), Text_input_class(), List_entry_class()})
        if (!Play::objects_of_class(ui_class).empty()) return false;
    return true;
}

// Closes the open text window as the player does: after its pause,
// Return until it is gone.
inline bool dismiss_text_window(Play& p) {
    for (int tries = 0; tries < 10 && text_window_open(); tries++)
        if (!p.frames(45) || !p.key(SDLK_RETURN)) return false;
    return p.until("the text window closed", [] { return !text_window_open(); }, 120);
}

// Waits for a text window (false when none opens), then closes it.
inline bool read_text_window(Play& p, const char* what) {
    return p.until(what, text_window_open, 600) && dismiss_text_window(p);
}

// Answers the open yes/no requester: its first button is Yes.
inline bool answer_yes(Play& p) {
    if (!p.until("yes/no requester", [] { return !Play::objects_of_class(Yes_no_window_class()).empty(); }, 300))
        return false;
    const auto window = Play::objects_of_class(Yes_no_window_class()).front();
    const auto buttons = Play::children_of(window.handle);
    return !buttons.empty() && p.click_object(buttons.front());
}

// Clicks the main menu's entry `label` once it is shown.
inline bool choose(Play& p, uint16_t label, const char* what) {
    if (!p.until(what, [label] { return Play::popup_entry(label).handle != 0; }, 600)) return false;
    return p.click_object(Play::popup_entry(label));
}

// A new game's welcome (the demo's global event set answers the new-game
// action with a text window before the map is entered), closed as the
// player does.
inline bool close_welcome(Play& p) { return read_text_window(p, "the welcome"); }

// The start-up menu's New game, answered yes, the welcome closed, until map
// 300 is shown.
inline bool new_game(Play& p) {
    return p.until("start-up menu", menu_shown, 600) && p.frames(2) && choose(p, kTextNewGame, "New game") &&
           answer_yes(p) && close_welcome(p) &&
           p.until("map 300", [] { return on_the_map() && GameState.map == 300; }, 1200);
}

// The load window's list entry of saved game `number` (SAVES/SAVE.nnn): the
// list shows the saved games in slot order, one entry each (handle 0 when
// it is not listed).
inline Play::Object saved_game_entry(uint16_t number) {
    size_t before = 0;
    for (uint16_t n = 1; n < number; n++) {
        char name[20];
        std::snprintf(name, sizeof name, "SAVES/SAVE.%03u", unsigned(n));
        before += Play::exists(name);
    }
    const auto rows = Play::objects_of_class(List_entry_class());
    return before < rows.size() ? rows[before] : Play::Object{};
}

// The start-up menu's Load game, then saved game `number`, until its map is shown.
inline bool load_saved_game(Play& p, uint16_t number, uint16_t map) {
    return p.until("start-up menu", menu_shown, 600) && p.frames(2) && choose(p, kTextLoad, "Load game") &&
           p.until("saved-game list", [] { return !Play::objects_of_class(List_entry_class()).empty(); }, 300) &&
           p.click_object(saved_game_entry(number)) &&
           p.until("the saved game's map", [map] { return on_the_map() && GameState.map == map; }, 1200);
}

// From the map: Escape, Options, the hidden word, the window's Exit button,
// Continue. The word's last key fades to white and back (two times ten steps
// of three refreshes) before the window takes input again.
inline bool enter_debug_mode(Play& p) {
    if (!p.key(SDLK_ESCAPE) || !p.until("main menu", menu_shown, 300) || !choose(p, kTextOptions, "Options") ||
        !p.until("options window", [] { return !Play::objects_of_class(Options_window_class()).empty(); }, 300))
        return false;
    if (!p.text("quidnep") || !p.check("debug mode", DebugMode == 1) || !p.frames(90)) return false;
    Play::Object exit;
    for (const Play::Object& o : Play::children_of(Play::objects_of_class(Options_window_class()).front().handle))
        if (o.ui_class == Button_class()) exit = o;
    return p.click_object(exit) && p.until("main menu again", menu_shown, 300) &&
           choose(p, kTextContinue, "Continue") && p.until("the map again", on_the_map, 300);
}

// The debug jump: Alt+F2, the map number typed, Return.
inline bool jump(Play& p, uint16_t map) {
    if (!p.alt_key(SDLK_F2) ||
        !p.until("map number requester", [] { return !Play::objects_of_class(Text_input_class()).empty(); }, 120))
        return false;
    return p.text(std::to_string(map)) && p.key(SDLK_RETURN) &&
           p.until("the map jumped to", [map] { return on_the_map() && GameState.map == map; }, 600) && p.frames(5);
}

}  // namespace kx_play
