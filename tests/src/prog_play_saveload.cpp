// Scenarios of the whole game around the main menu and saved games, on the
// play driver (support/kx_play.h); test_play_saveload.cpp runs them in demo
// directories and checks what they report and the files they leave.
//
//   menu       the start-up menu, then Quit
//   first_run  the start-up menu (checked against the demo's own picture,
//              slab and palette), New game, a save in slot 1 named "abc",
//              Quit (the temporary game 100)
//   continue   Continue at the start-up menu, then at once a save in slot 2
//              named "x" and Quit
//   closed     Continue at the start-up menu, two squares south, then the
//              window closed
//   failed_save, failed_quit   a save into slot 1 that fails, its text, Quit
//              (failed_quit: the temporary save fails too; its text, then
//              the question reported as quit_question, answered yes)
//   failed_quit_back   as failed_quit, the question answered no: the menu,
//              Continue to the map, the folder SAVES/SAVE.100 in the save's
//              way taken away, and Quit again, which keeps the game
//   unwritable   (a game folder the game cannot write) Continue, a save in
//              slot 2 named "x", Options closed with its button, Continue,
//              then Quit: the text shown after the save, the options and
//              Quit's temporary save reported (save_text, options_text,
//              quit_text), and the text windows shown in all (texts)
//   unwritable_load   (the same folder) Load game of saved game 98 at the
//              start-up menu: the text shown before its map reported
//              (load_text), then the map (loaded_map), then the window closed
//   continued  Continue at the start-up menu: the saved game it loads
//              reported (continued), then the window closed
//   refused_continue   Continue with a saved game the load refuses: its
//              text, the start-up menu, then the window closed
//   refused_load   Load game of a refused slot 99 during a new game: its
//              text, and the running game goes on
//   load_digits   Load game at the start-up menu: the digits of every
//              listed entry's slot number cut from the screen and read as
//              the player reads them; then the window closed
//   incomplete_initial   the text of a short INITIAL folder, then the end
//   run_saved  Continue: refused with a text, or 600 ticks on the map
//              (the save fuzzer's model)
//   make_seeds a saved game on map 300 for the save fuzzer
//   videos     the start-up menu's Intro, stopped by Escape, then Credits,
//              stopped by Tab, each once the sound ring holds ten of its
//              frames' sound: a presented frame against the file's own
//              (decoded by the platform's decoder), the frames shown, what
//              the ring holds against the file's sound, the menu again;
//              then Quit
//   startup_intro   (with Intro = on) the intro before the start-up menu,
//              played to its end, its sound read from the ring; then Quit
#include <SDL_mixer.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "platform/smk_decoder.h"
#include "platform/smk_player.h"
#include "src/game.h"
#include "src/game_state.h"
#include "src/mainmenu.h"
#include "src/sound.h"
#include "src/ui/boolreq.h"
#include "src/ui/buttons.h"
#include "src/ui/selwin.h"
#include "src/ui/text_window.h"
#include "src/ui/userface.h"
#include "zk/opm.h"
#include "support/digit_reading.h"
#include "support/kx_play.h"
#include "support/kx_play_steps.h"

namespace {

using kx_play::Play;

using namespace kx_play;

// ---- The demo's files, read on their own -----------------------------------------------------

uint32_t u16be(const std::string& b, size_t at) { return uint32_t(uint8_t(b[at])) << 8 | uint8_t(b[at + 1]); }

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> rgb;  // 192 triplets
};

// An IFF picture as the game reads it: BMHD, CMAP, BODY (rows of width
// bytes, ByteRun1 when the header says so).
Picture decode_picture(const std::string& f) {
    Picture p;
    const size_t bmhd = f.find("BMHD"), cmap = f.find("CMAP"), body = f.find("BODY");
    if (bmhd == std::string::npos || cmap == std::string::npos || body == std::string::npos) return p;
    p.width = int(u16be(f, bmhd + 8));
    p.height = int(u16be(f, bmhd + 10));
    const bool packed = f[bmhd + 18] != 0;
    p.rgb.assign(f.begin() + long(cmap + 8), f.begin() + long(std::min(f.size(), cmap + 8 + 576)));
    for (size_t at = body + 8; at < f.size() && p.pixels.size() < size_t(p.width) * p.height;) {
        if (!packed) {
            p.pixels.push_back(uint8_t(f[at++]));
            continue;
        }
        const int n = int8_t(f[at++]);
        if (n >= 0)
            for (int i = 0; i <= n && at < f.size(); i++) p.pixels.push_back(uint8_t(f[at++]));
        else if (n != -128 && at < f.size()) {
            p.pixels.insert(p.pixels.end(), size_t(1 - n), uint8_t(f[at]));
            at++;
        }
    }
    p.pixels.resize(size_t(p.width) * p.height);
    return p;
}

// The colour the platform shows for an 8-bit component (6-bit DAC).
uint32_t shown(uint8_t c8) {
    const uint32_t dac = c8 >> 2;
    return ((dac * 4) | (dac / 16)) & 0xFF;
}

// ---- Steps -------------------------------------------------------------------------------------

// Main menu (mode 1 or at start-up) > Save game > slot (1-based) > name.
bool save_in_slot(Play& p, unsigned slot, const std::string& name, bool overwrite) {
    if (!choose(p, kTextSave, "Save game")) return false;
    if (!p.until("saved-game list", [] { return !Play::objects_of_class(List_entry_class()).empty(); }, 300))
        return false;
    const auto rows = Play::objects_of_class(List_entry_class());
    if (slot > rows.size() || !p.click_object(rows[slot - 1])) return false;
    if (overwrite && !answer_yes(p)) return false;
    if (!p.frames(5) || !p.text(name) || !p.key(SDLK_RETURN)) return false;
    return p.until("menu after the save", menu_shown, 600);
}

void report_party(Play& p, const std::string& prefix) {
    p.report(prefix + "map", GameState.map);
    p.report(prefix + "x", GameState.x);
    p.report(prefix + "y", GameState.y);
    p.report(prefix + "song", SoundState.main_track.song_number);
}

// The start-up menu's frame against the demo's picture, slab and palette.
void check_menu_frame(Play& p) {
    const std::vector<uint8_t> screen = p.screen();
    const std::vector<uint32_t> pal = p.palette();
    const Picture pic =
        decode_picture(xld_subfile(Play::file("XLDLIBS/PICTURE0.XLD"), size_t(MenuPictureNumber - 1)));
    const std::string slab = Play::file("XLDLIBS/SLAB");
    // The pointer and the pop-up are drawn over the frame.
    const auto window = Play::objects_of_class(Popup_window_class());
    const int mx = mouse_pos.x, my = mouse_pos.y;
    auto covered = [&](int x, int y) {
        if (x >= mx - 16 && x < mx + 32 && y >= my - 16 && y < my + 32) return true;
        for (const auto& w : window)
            if (x >= w.x && x < w.x + w.width && y >= w.y && y < w.y + w.height) return true;
        return false;
    };
    bool picture_ok = pic.width > 0 && pic.width <= kx_play::W && pic.height <= 192;
    const int dx = (kx_play::W - pic.width) / 2, dy = (192 - pic.height) / 2;
    for (int y = 0; y < pic.height; y++)
        for (int x = 0; x < pic.width; x++)
            if (!covered(dx + x, dy + y) &&
                screen[size_t(dy + y) * kx_play::W + dx + x] != pic.pixels[size_t(y) * pic.width + x] &&
                !(dy + y >= 160 && dy + y < 180))  // the version line
                picture_ok = false;
    for (int i = 0; picture_ok && i < 192; i++)
        if (pal[i] != (shown(pic.rgb[3 * i]) << 16 | shown(pic.rgb[3 * i + 1]) << 8 | shown(pic.rgb[3 * i + 2])))
            picture_ok = false;
    p.check("menu picture centred", picture_ok);
    bool slab_ok = slab.size() >= size_t(kx_play::W) * kx_play::H;
    for (int y = 192; slab_ok && y < kx_play::H; y++)
        for (int x = 0; x < kx_play::W; x++)
            if (!covered(x, y) && screen[size_t(y) * kx_play::W + x] != uint8_t(slab[size_t(y) * kx_play::W + x]))
                slab_ok = false;
    p.check("menu slab", slab_ok);
    // "Velmor <version>" from (5, 167): an ink and its shadow over the
    // picture, and nothing else drawn over it below the pop-up.
    std::set<uint8_t> inks;
    int drawn = 0;
    for (int y = 160; picture_ok && y < 192; y++)
        for (int x = 0; x < kx_play::W; x++) {
            const uint8_t got = screen[size_t(y) * kx_play::W + x];
            if (covered(x, y) || got == pic.pixels[size_t(y - dy) * pic.width + x - dx]) continue;
            if (x < 5 || y < 167 || y > 176) inks.insert(0xFF);  // outside the line
            else inks.insert(got);
            drawn++;
        }
    std::string ink_list;
    for (uint8_t i : inks) ink_list += (ink_list.empty() ? "" : ",") + std::to_string(i);
    p.report("version_inks", ink_list);
    p.check("menu version line", drawn > 50 && !inks.count(0xFF) && inks.size() <= 2);
    p.check("menu presented", p.presented_matches_screen());
}

// ---- Scenarios ---------------------------------------------------------------------------------

// The start-up menu: its picture, entries and frame.
bool start_up_menu(Play& p) {
    if (!p.until("start-up menu", menu_shown, 600) || !p.frames(2)) return false;
    p.report("picture", MenuPictureNumber);
    std::string shown_entries;
    for (uint16_t l : {kTextContinue, kTextNewGame, kTextLoad, kTextSave, kTextOptions, kTextIntro, kTextCredits,
                       kTextQuit})
        if (Play::popup_entry(l).handle) shown_entries += (shown_entries.empty() ? "" : ",") + std::to_string(l);
    p.report("entries", shown_entries);
    check_menu_frame(p);
    p.report("menu_hash", Play::hash(p.screen()));
    return true;
}

// The start-up menu, then Quit.
void menu_only(Play& p) {
    if (!start_up_menu(p) || !choose(p, kTextQuit, "Quit") || !answer_yes(p)) return;
    p.until("the end of the game", [] { return false; }, 600);
}

void first_run(Play& p) {
    if (!start_up_menu(p)) return;

    if (!choose(p, kTextNewGame, "New game") || !answer_yes(p) || !close_welcome(p)) return;
    if (!p.until("the map of the new game", on_the_map, 1200)) return;
    report_party(p, "new_");

    if (!p.key(SDLK_ESCAPE) || !p.until("main menu in the game", menu_shown, 600)) return;
    if (!save_in_slot(p, 1, "abc", false)) return;
    p.check("save.001 written", Play::exists("SAVES/SAVE.001"));
    // Back to the map and into the menu again: a menu that saved does not
    // save again on Quit.
    if (!choose(p, kTextContinue, "Continue") || !p.until("the map again", on_the_map, 300)) return;
    if (!p.key(SDLK_ESCAPE) || !p.until("main menu in the game", menu_shown, 600)) return;
    if (!choose(p, kTextQuit, "Quit") || !answer_yes(p)) return;
    p.until("the end of the game", [] { return false; }, 600);
}

void continue_run(Play& p) {
    if (!p.until("start-up menu", menu_shown, 600)) return;
    p.frames(2);
    if (!choose(p, kTextContinue, "Continue")) return;
    if (!p.until("the map of the loaded game", on_the_map, 1200)) return;
    report_party(p, "loaded_");
    if (!p.key(SDLK_ESCAPE) || !p.until("main menu in the game", menu_shown, 600)) return;
    if (!save_in_slot(p, 2, "x", false)) return;
    if (!choose(p, kTextQuit, "Quit") || !answer_yes(p)) return;
    p.until("the end of the game", [] { return false; }, 600);
}

// Continue at the start-up menu, the party two squares south, then the
// window closed in the middle of the game, as the player may close it.
void closed_in_game(Play& p) {
    if (!p.until("start-up menu", menu_shown, 600) || !p.frames(2) || !choose(p, kTextContinue, "Continue")) return;
    if (!p.until("the map of the loaded game", on_the_map, 1200)) return;
    report_party(p, "loaded_");
    const int south = GameState.y + 2;
    p.key_down(SDLK_DOWN);
    const bool walked = p.until("two squares south", [south] { return GameState.y == south; }, 600);
    p.key_up(SDLK_DOWN);
    if (!walked || !p.until("standing on the map", on_the_map, 120)) return;
    report_party(p, "closed_");
    p.close();
    p.until("the end of the game", [] { return false; }, 600);
}

// ---- Failures the player is told about -----------------------------------------------------

// The open yes/no requester's question, "" while none is open.
std::string yes_no_question() {
    const auto windows = Play::objects_of_class(Yes_no_window_class());
    if (windows.empty()) return "";
    const uint32_t question = Game_ToHostAs<const YesNoWindow>(Object_pool.table[windows.front().handle])->question;
    return question ? Game_ToHostAs<const char>(question) : "";
}

// Answers the open yes/no requester with its second button, No.
bool answer_no(Play& p) {
    if (!p.until("yes/no requester", [] { return !Play::objects_of_class(Yes_no_window_class()).empty(); }, 300))
        return false;
    const auto buttons = Play::children_of(Play::objects_of_class(Yes_no_window_class()).front().handle);
    return buttons.size() > 1 && p.click_object(buttons[1]);
}

// The main menu's Quit, answered yes. After a failed temporary save the
// player reads why, then the question Quit asks then (its words reported
// as quit_question). Answered yes, the game ends; answered no (`back`),
// the menu stays over the running game, Continue returns to the map, the
// folder SAVES/SAVE.100 that stood in the save's way is taken away (as the
// player makes room) and Quit keeps the game and ends it.
void quit_game(Play& p, bool save_fails, bool back = false) {
    if (!choose(p, kTextQuit, "Quit") || !answer_yes(p)) return;
    if (save_fails) {
        if (!read_text_window(p, "the failed temporary save's text")) return;
        if (!p.until("Quit's question after the failed save", [] { return !yes_no_question().empty(); }, 120))
            return;
        p.report("quit_question", yes_no_question());
        if (!back) {
            if (!answer_yes(p)) return;
        } else {
            if (!answer_no(p) || !p.until("the menu after no", menu_shown, 300)) return;
            p.check("the game still running", MainMenuMode == MAIN_MENU_IN_GAME && GameState.map == 300);
            if (!choose(p, kTextContinue, "Continue") || !p.until("the map again", on_the_map, 300)) return;
            p.check("back on the map", on_the_map());
            p.check("the way made free", std::remove(Play::path_of("SAVES/SAVE.100").c_str()) == 0);
            if (!p.key(SDLK_ESCAPE) || !p.until("main menu in the game", menu_shown, 600)) return;
            if (!choose(p, kTextQuit, "Quit") || !answer_yes(p)) return;
        }
    }
    p.until("the end of the game", [] { return false; }, 600);
}

// New game, Save game in slot 1 as "abc" where SAVES holds a folder
// SAVE.001 (and, for failed_quit, SAVE.100): the failure is shown, the menu
// does not count the game as saved, and Quit saves it as game 100 (or, when
// that fails too, says so and asks whether to leave the game unsaved).
void failed_save(Play& p, bool temporary_fails, bool back = false) {
    if (!new_game(p) || !p.key(SDLK_ESCAPE) || !p.until("main menu in the game", menu_shown, 600)) return;
    if (!choose(p, kTextSave, "Save game") ||
        !p.until("saved-game list", [] { return !Play::objects_of_class(List_entry_class()).empty(); }, 300))
        return;
    if (!p.click_object(Play::objects_of_class(List_entry_class()).front()) || !p.frames(5) || !p.text("abc") ||
        !p.key(SDLK_RETURN))
        return;
    if (!read_text_window(p, "the failed save's text")) return;
    if (!p.until("menu after the save", menu_shown, 600)) return;
    p.check("not counted as saved", MenuSavedFlag == 0);
    quit_game(p, temporary_fails, back);
}

// The texts of the text windows shown, noted as the game shows them.
std::vector<std::string> shown_texts;
void note_text(uint32_t text) {
    shown_texts.emplace_back(text ? Game_ToHostAs<const char>(text) : "");
    Show_text_window_hook = nullptr;
    Show_text_window(text);
    Show_text_window_hook = &note_text;
}

// The text of the first text window shown since `mark` texts were noted,
// read and closed (the game may end as it closes); "" when none opened.
std::string read_noted_text(Play& p, const char* what, size_t mark) {
    read_text_window(p, what);
    return shown_texts.size() > mark ? shown_texts[mark] : "";
}

// In a game folder the game cannot write, SETUP.INI keeps what it holds:
// after a save, the options and Quit's temporary save the player reads so,
// each once.
void unwritable(Play& p) {
    Show_text_window_hook = &note_text;
    if (!p.until("start-up menu", menu_shown, 600) || !p.frames(2) || !choose(p, kTextContinue, "Continue")) return;
    if (!p.until("the map of the loaded game", on_the_map, 1200)) return;
    if (!p.key(SDLK_ESCAPE) || !p.until("main menu in the game", menu_shown, 600)) return;
    if (!choose(p, kTextSave, "Save game") ||
        !p.until("saved-game list", [] { return !Play::objects_of_class(List_entry_class()).empty(); }, 300))
        return;
    size_t mark = shown_texts.size();
    if (!p.click_object(Play::objects_of_class(List_entry_class())[1]) || !p.frames(5) || !p.text("x") ||
        !p.key(SDLK_RETURN))
        return;
    p.report("save_text", read_noted_text(p, "the save's text", mark));
    if (!p.until("menu after the save", menu_shown, 600) || !choose(p, kTextOptions, "Options") ||
        !p.until("options window", [] { return !Play::objects_of_class(Options_window_class()).empty(); }, 300))
        return;
    Play::Object exit;
    for (const Play::Object& o : Play::children_of(Play::objects_of_class(Options_window_class()).front().handle))
        if (o.ui_class == Button_class()) exit = o;
    mark = shown_texts.size();
    if (!p.click_object(exit)) return;
    p.report("options_text", read_noted_text(p, "the options' text", mark));
    // A menu opened anew has not saved: its Quit keeps the game as 100.
    if (!p.until("menu after the options", menu_shown, 300) || !choose(p, kTextContinue, "Continue") ||
        !p.until("the map again", on_the_map, 300) || !p.key(SDLK_ESCAPE) ||
        !p.until("main menu in the game", menu_shown, 600) || !choose(p, kTextQuit, "Quit"))
        return;
    mark = shown_texts.size();
    if (!answer_yes(p)) return;
    p.report("quit_text", read_noted_text(p, "Quit's text", mark));
    p.report("texts", shown_texts.size());
    p.until("the end of the game", [] { return false; }, 600);
}

// Load game of saved game 98 at the start-up menu, in a game folder the
// game cannot write: the text before the map, then the map.
void unwritable_load(Play& p) {
    Show_text_window_hook = &note_text;
    if (!p.until("start-up menu", menu_shown, 600) || !p.frames(2) || !choose(p, kTextLoad, "Load game") ||
        !p.until("saved-game list", [] { return !Play::objects_of_class(List_entry_class()).empty(); }, 300))
        return;
    const size_t mark = shown_texts.size();
    if (!p.click_object(saved_game_entry(98))) return;
    p.report("load_text", read_noted_text(p, "the load's text", mark));
    if (!p.until("the loaded game's map", on_the_map, 1200)) return;
    p.report("loaded_map", GameState.map);
    p.close();
    p.until("the end of the game", [] { return false; }, 600);
}

// Continue at the start-up menu: the game it loads, then the window closed.
void continued(Play& p) {
    if (!p.until("start-up menu", menu_shown, 600) || !p.frames(2) || !choose(p, kTextContinue, "Continue")) return;
    if (!p.until("the map of the loaded game", on_the_map, 1200)) return;
    p.report("continued", Saved_game_to_load);
    p.close();
    p.until("the end of the game", [] { return false; }, 600);
}

// Continue at the start-up menu with SAVED_GAME_NR naming a saved game that
// the load refuses: the reason is shown and the start-up menu stays; then
// the window is closed (SDL_QUIT), as the player may close it.
void refused_continue(Play& p) {
    if (!p.until("start-up menu", menu_shown, 600) || !p.frames(2) || !choose(p, kTextContinue, "Continue")) return;
    if (!read_text_window(p, "the refused saved game's text")) return;
    p.check("start-up menu again", p.until("start-up menu again", menu_shown, 300) && MainMenuMode == MAIN_MENU_STARTUP);
    p.check("no game started", GameState.map == 0);
    p.close();
    p.until("the end of the game", [] { return false; }, 600);
}

// A new game, then Load game of slot 99, which the load refuses: the reason
// is shown, the running game stays (Continue returns to map 300 where the
// party stood).
void refused_load_in_game(Play& p) {
    if (!new_game(p)) return;
    const uint16_t x = GameState.x, y = GameState.y;
    if (!p.key(SDLK_ESCAPE) || !p.until("main menu in the game", menu_shown, 600)) return;
    if (!choose(p, kTextLoad, "Load game") ||
        !p.until("saved-game list", [] { return !Play::objects_of_class(List_entry_class()).empty(); }, 300))
        return;
    // Only the named slots are listed: SAVE.097, SAVE.098 and SAVE.099, the last.
    if (!p.click_object(Play::objects_of_class(List_entry_class()).back())) return;
    if (!read_text_window(p, "the refused saved game's text")) return;
    if (!p.until("menu after the refusal", menu_shown, 300)) return;
    p.check("still in the game", MainMenuMode == MAIN_MENU_IN_GAME);
    if (!choose(p, kTextContinue, "Continue") || !p.until("the map again", on_the_map, 300)) return;
    p.check("the running game kept", GameState.map == 300 && GameState.x == x && GameState.y == y);
    if (!p.key(SDLK_ESCAPE) || !p.until("main menu in the game", menu_shown, 600)) return;
    quit_game(p, false);
}

// INITIAL lacks a game-state library: the window opens, says so, and the
// program ends.
void incomplete_initial(Play& p) {
    if (!read_text_window(p, "the missing libraries' text")) return;
    p.until("the end of the game", [] { return false; }, 600);
}

// ---- The load list's numbers -------------------------------------------------------------------

// Load game at the start-up menu. The list shows the saved games of SAVES
// in slot order, each entry's number printed "%2u" from the entry's x + 2,
// y + 1 over the window's ground; every digit of the numbers on show is cut
// from the screen and read as the player reads it (support/digit_reading.h),
// against the window's background that Draw_window_background lays under the
// entry, drawn again into a pixel map of its own. The ground is checked
// against the screen right of the entry's name, where nothing else is drawn.
void load_digits(Play& p) {
    using namespace digit_reading;
    const std::vector<uint8_t> font0 = font0_glyphs();
    if (!p.check("font 0 of FONTS0", font0.size() >= 111 * 64)) return;
    if (!p.until("start-up menu", menu_shown, 600) || !p.frames(2) || !choose(p, kTextLoad, "Load game") ||
        !p.until("saved-game list", [] { return !Play::objects_of_class(List_entry_class()).empty(); }, 300))
        return;
    p.mouse_move(kx_play::W - 4, kx_play::H - 4);  // the pointer below the window, no entry highlighted
    if (!p.frames(10)) return;
    std::vector<unsigned> slots;
    std::vector<std::string> names;
    for (unsigned n = 1; n <= 99; n++) {
        char file[20];
        std::snprintf(file, sizeof file, "SAVES/SAVE.%03u", n);
        if (!Play::exists(file)) continue;
        const std::string f = Play::file(file);
        slots.push_back(n);
        names.push_back(f.size() >= 4 ? f.substr(4, std::min<size_t>(u32le(f, 0), SAVED_GAME_NAME_LENGTH)) : "");
    }
    const std::vector<Play::Object> rows = Play::objects_of_class(List_entry_class());
    std::string listed;
    for (size_t i = 0; i < rows.size() && i < slots.size(); i++)
        listed += (listed.empty() ? "" : ",") + std::to_string(slots[i]);
    p.report("listed", listed);
    if (!p.check("an entry for every saved game", rows.size() == slots.size())) return;
    const std::vector<uint8_t> s = p.screen();
    const std::vector<uint32_t> colours = p.palette();
    // The entries' ground, drawn on the game thread (its records lie in the
    // game memory), once.
    static OPM* map = new (x86_malloc(sizeof(OPM))) OPM{};
    std::vector<std::vector<uint8_t>> grounds(rows.size());
    bool drawn = false;
    p.until("the entries' ground", [&] {
        if (drawn || !on_game_thread()) return drawn;
        for (size_t i = 0; i < rows.size(); i++) {
            const auto* u = Game_ToHostAs<UiObject>(Object_pool.table[rows[i].handle]);
            const int wx = u->window_x, wy = u->window_y, w = rows[i].width, h = rows[i].height;
            if (OPM_New(wx + w, wy + h, 1, Game_ToGame(map), 0) != 1) continue;
            Draw_window_background(Game_ToGame(map), int16_t(wx), int16_t(wy), uint16_t(w), uint16_t(h));
            const auto* px = static_cast<const uint8_t*>(Game_ToHostChecked(map->data, uint32_t((wx + w) * (wy + h))));
            for (int y = 0; y < h; y++)
                grounds[i].insert(grounds[i].end(), px + (wy + y) * (wx + w) + wx, px + (wy + y) * (wx + w) + wx + w);
            OPM_Del(Game_ToGame(map));
        }
        drawn = true;
        return drawn;
    }, 10);
    DigitReading r;
    int ground_compared = 0, ground_differs = 0;
    for (size_t i = 0; i < rows.size(); i++) {
        const Play::Object& o = rows[i];
        if (!p.check("entry " + std::to_string(slots[i]) + "'s ground drawn",
                     grounds[i].size() == size_t(o.width) * size_t(o.height)))
            return;
        const auto shown = [&](int x, int y) { return s[size_t(y) * kx_play::W + size_t(x)]; };
        const auto under = [&](int x, int y) { return grounds[i][size_t(y - o.y) * size_t(o.width) + size_t(x - o.x)]; };
        for (int y = o.y; y < o.y + o.height; y++)
            for (int x = o.x + 22 + text_width(names[i]) + 3; x < o.x + o.width; x++) {
                ground_compared++;
                ground_differs += shown(x, y) != under(x, y);
            }
        char number[8];
        std::snprintf(number, sizeof number, "%2u", slots[i]);
        const int tx = o.x + 2, ty = o.y + 1;
        const auto ground = [&](int x, int y) {
            double l = 0;
            for (int yy = std::max(ty, y - 1); yy <= std::min(o.y + o.height - 1, y + 1); yy++)
                for (int xx = std::max(o.x, x - 1); xx <= std::min(o.x + o.width - 1, x + 1); xx++)
                    l = std::max(l, luminance(colours[under(xx, yy)]));
            return l;
        };
        read_digits(number, tx, ty,
                    [&](int x, int y) {
                        return x >= o.x && y >= o.y && x < o.x + o.width && y < o.y + o.height &&
                               stands_out(colours[shown(x, y)], ground(x, y), kInkContrast);
                    },
                    font0, "entry " + std::to_string(i + 1), r);
    }
    p.report("ground_compared", ground_compared);
    p.report("ground_differs", ground_differs);
    report_reading(p, "load", r);
    p.close();
    p.until("the end of the game", [] { return false; }, 600);
}

// ---- The save fuzzer's runs (prog_saveload_fuzz) ---------------------------------------------

// Continue with the game SAVED_GAME_NR names: either the load refuses it
// with a text window and the start-up menu stays ("outcome=refused"), or its
// map runs 600 ticks ("outcome=ran"); then the window is closed.
void run_saved(Play& p) {
    if (!p.until("start-up menu", menu_shown, 600) || !p.frames(2) || !choose(p, kTextContinue, "Continue")) return;
    if (!p.until("the map or a text window", [] { return on_the_map() || text_window_open(); }, 1200)) return;
    if (text_window_open()) {
        if (!read_text_window(p, "the refusal") || !p.until("start-up menu again", menu_shown, 300)) return;
        p.report("outcome", "refused");
    } else {
        const uint16_t map = GameState.map;
        if (!p.frames(600)) return;
        p.report("map", map);
        p.report("outcome", "ran");
    }
    p.close();
    p.until("the end of the game", [] { return false; }, 600);
}

// A saved game for the fuzzer to start from: slot 1 on map 300, whose NPCs
// walk, after a new game's first steps.
void make_seeds(Play& p) {
    if (!new_game(p) || !p.hold(SDLK_LEFT, 20) || !p.frames(60)) return;
    if (!p.key(SDLK_ESCAPE) || !p.until("main menu", menu_shown, 600) || !save_in_slot(p, 1, "map300", false)) return;
    p.check("seed saved", Play::exists("SAVES/SAVE.001"));
    p.close();
    p.until("the end of the game", [] { return false; }, 600);
}

// ---- The videos --------------------------------------------------------------------------------

// A video of the game directory decoded by the platform's decoder: each
// frame's picture (rounded width x height palette indices), its palette
// (0xRRGGBB) and its sound of the first track, with that track's rate word.
// Decoded before a video plays: the decoder's error code is one for the
// process.
struct Video {
    uint32_t width = 0, height = 0;
    std::vector<std::vector<uint8_t>> pictures;
    std::vector<std::vector<uint32_t>> palettes;
    std::vector<std::vector<uint8_t>> sound;
    uint32_t rate_word = 0;
};

Video decode_video(const std::string& name) {
    Video v;
    FILE* f = std::fopen(Play::path_of(name).c_str(), "rb");
    if (!f) return v;
    _SmackStruct_* s = SmackOpen(f);
    _SmackFrame_* fr = s ? SmackAllocateFrame(s, nullptr, 0, 0, 1, 0, 0, 0) : nullptr;
    if (fr) {
        v.width = s->width;
        v.height = s->height;
        v.rate_word = s->header.audio_rate[0];
        for (uint32_t i = 0; i < s->header.frames; i++) {
            SmackDecodeFrame(s, fr, fr, 0);
            if (SmackError() != 0) break;
            v.pictures.emplace_back(fr->picture, fr->picture + fr->picture_size);
            std::vector<uint32_t> pal(256);
            for (int c = 0; c < 256; c++)
                pal[c] = uint32_t(fr->palette[4 * c]) << 16 | uint32_t(fr->palette[4 * c + 1]) << 8 | fr->palette[4 * c + 2];
            v.palettes.push_back(std::move(pal));
            v.sound.emplace_back(fr->sound, fr->sound + fr->sound_length);
            SmackNextFrame(s);
        }
    }
    SmackDeallocateFrame(fr);
    SmackClose(s);
    std::fclose(f);
    return v;
}

// The renderer's picture as the main thread last presented it (no flip is
// asked for: while a video plays, the video's frame), with the output's size.
namespace output {
std::vector<uint32_t> pixels;
int w = 0, h = 0;
bool take(Play& p) {
    pixels = p.read_output();
    w = kx_play::detail::read_w;
    h = kx_play::detail::read_h;
    return !pixels.empty();
}
}  // namespace output

// The presented picture is frame `index` of the video stretched over the
// whole output: at every pixel of the frame whose neighbours share its
// colour (the scaling may blend edges), the output shows that colour.
bool presented_is_frame(const Video& v, size_t index) {
    if (index >= v.pictures.size() || v.width != 320 || v.height != 200) return false;
    const std::vector<uint8_t>& px = v.pictures[index];
    const std::vector<uint32_t>& pal = v.palettes[index];
    int compared = 0;
    for (int y = 1; y + 1 < 200; y++)
        for (int x = 1; x + 1 < 320; x++) {
            const uint8_t c = px[size_t(y) * 320 + x];
            bool flat = true;
            for (int dy = -1; dy <= 1 && flat; dy++)
                for (int dx = -1; dx <= 1 && flat; dx++) flat = px[size_t(y + dy) * 320 + x + dx] == c;
            if (!flat) continue;
            const int ox = (2 * x + 1) * output::w / 640, oy = (2 * y + 1) * output::h / 400;
            if (output::pixels[size_t(oy) * output::w + ox] != pal[c]) return false;
            compared++;
        }
    return compared > 320 * 200 / 2;
}

// What the video player's sound ring holds, followed over a playback: how
// many of the video's frames it has taken. After n frames its write
// position lies the n frames' sound, converted to the mixer's format, past
// its start (modulo its size), and the bytes before it are the last frames'
// sound, as many as it keeps. The conversion is SDL's, from the track's
// format to the one Mix_QuerySpec reports, frame by frame as the player
// converts. The ring is the data of the mixer's music hook from the video's
// first frame on: read() runs on the game thread at a tick (or while it
// waits at one), and takes the hook's data for the ring once it differs
// from what the hook held before the video (`before`, when the reader was
// made at the menu), or once a frame of the video was presented (a tick
// comes only in the wait before the first frame or in the frame loop).
struct RingReader {
    RingReader(const Video& video, bool at_menu)
        : v(video), frames0(SMK_FramesPresented.load()), before(Mix_GetMusicHookData()), know_before(at_menu) {}
    const Video& v;
    uint32_t frames0;  // SMK_FramesPresented before the video
    void* before;
    bool know_before;
    size_t frames = 0;  // frames whose sound the ring has taken
    bool held = true;   // every read found the file's sound
    bool converted_once = false;
    std::vector<std::vector<uint8_t>> converted;
    std::vector<uint64_t> end;  // end[n]: bytes of the first n frames, converted

    bool convert() {
        int rate = 0, channels = 0;
        Uint16 format = 0;
        if (!Mix_QuerySpec(&rate, &format, &channels)) return false;
        const SDL_AudioFormat from = (v.rate_word & SMK_AUDIO_16BIT) ? AUDIO_S16LSB : AUDIO_U8;
        const Uint8 from_channels = (v.rate_word & SMK_AUDIO_STEREO) ? 2 : 1;
        end.assign(1, 0);
        for (const std::vector<uint8_t>& in : v.sound) {
            SDL_AudioCVT cvt;
            if (SDL_BuildAudioCVT(&cvt, from, from_channels, int(v.rate_word & SMK_AUDIO_RATE_MASK), format,
                                  Uint8(channels), rate) < 0)
                return false;
            std::vector<uint8_t> out(in.size() * size_t(cvt.len_mult));
            std::copy(in.begin(), in.end(), out.begin());
            cvt.buf = out.data();
            cvt.len = int(in.size());
            if (cvt.needed && SDL_ConvertAudio(&cvt) != 0) return false;
            out.resize(cvt.needed ? size_t(cvt.len_cvt) : in.size());
            end.push_back(end.back() + out.size());
            converted.push_back(std::move(out));
        }
        return !converted.empty();
    }
    // The ring holds the state after n frames.
    bool holds(const SmkSoundRing& r, size_t n) const {
        if (r.write != end[n] % r.size) return false;
        uint64_t back = 0;
        for (size_t i = n; i-- > 0;) {
            const std::vector<uint8_t>& f = converted[i];
            if (back + f.size() > r.size) break;
            back += f.size();
            for (size_t k = 0; k < f.size(); k++)
                if (r.ring[(end[n] - back + k) % r.size] != f[k]) return false;
        }
        return true;
    }
    void read() {
        if (!SMK_Playing.load()) return;
        void* const data = Mix_GetMusicHookData();
        if (!(know_before && data != before) && SMK_FramesPresented.load() == frames0) return;
        if (!converted_once) {
            converted_once = true;
            held = convert();
        }
        const auto* r = static_cast<const SmkSoundRing*>(data);
        if (!held || !r || !r->ring || !r->size) {
            held = false;
            return;
        }
        // The frames taken since the last read: the first state at or after it that the ring holds.
        for (size_t n = frames; n < end.size(); n++)
            if (holds(*r, n)) {
                frames = n;
                return;
            }
        held = false;
    }
};

// Chooses the menu's entry, lets ten frames show, compares the shown one
// with the file's, stops the video with `key` and waits for the menu. The
// frames the game thread has shown are told by the sound the ring holds:
// the main thread presents them later, on its own time. Each shown frame's
// sound went into the ring just before it was shown.
bool play_video(Play& p, uint16_t label, const std::string& name, const Video& v, SDL_Keycode key) {
    const uint32_t frames0 = SMK_FramesPresented.load();
    RingReader ring(v, true);
    const auto following = [&ring](std::function<bool()> done) {
        return [&ring, done] {
            ring.read();
            return done();
        };
    };
    if (!choose(p, label, name.c_str())) return false;
    if (!p.until((name + "'s ten frames of sound in the ring").c_str(),
                 following([&ring] { return !ring.held || ring.frames >= 10; }), 600))
        return false;
    // The game thread waits at its tick: every frame it asked to present has
    // been, once the read (queued after them) is done.
    const bool read = output::take(p);
    const uint32_t shown_at_read = SMK_FramesPresented.load() - frames0;
    p.report(name + "_frames_at_read", shown_at_read);
    p.check(name + " frame presented", read && presented_is_frame(v, shown_at_read - 1));
    p.check(name + " sound of the frames shown in the ring", ring.held && ring.frames == shown_at_read);
    // The key, followed by the ring at each tick up to the video's end.
    p.key_down(key);
    const uint32_t pressed = p.ticks();
    if (!p.until("a tick with the key down", following([&p, pressed] { return p.ticks() > pressed; }), 2))
        return false;
    p.key_up(key);
    if (!p.until("the menu after the video",
                 following([] { return !SMK_Playing.load() && menu_shown(); }), 600))
        return false;
    const uint32_t shown = SMK_FramesPresented.load() - frames0;
    p.report(name + "_frames", shown);
    p.report(name + "_file_frames", v.pictures.size());
    p.check(name + " sound into the ring", shown > 0 && ring.held && ring.frames == shown);
    return true;
}

void videos(Play& p) {
    const Video intro = decode_video("VIDEO/INTRO.SMK"), credits = decode_video("VIDEO/CREDITS.SMK");
    if (!p.until("start-up menu", menu_shown, 600) || !p.frames(2)) return;
    p.check("no intro at start-up", SMK_FramesPresented.load() == 0);
    if (!play_video(p, kTextIntro, "intro", intro, SDLK_ESCAPE) ||
        !play_video(p, kTextCredits, "credits", credits, SDLK_TAB))
        return;
    if (!choose(p, kTextQuit, "Quit") || !answer_yes(p)) return;
    p.until("the end of the game", [] { return false; }, 600);
}

void startup_intro(Play& p) {
    const Video intro = decode_video("VIDEO/INTRO.SMK");
    RingReader ring(intro, false);
    if (!p.until("start-up menu", [&ring] {
            ring.read();
            return menu_shown();
        }, 1200) || !p.frames(2))
        return;
    p.report("intro_frames", SMK_FramesPresented.load());
    p.report("intro_file_frames", intro.pictures.size());
    p.check("intro sound into the ring", ring.held && ring.frames == intro.pictures.size());
    if (!choose(p, kTextQuit, "Quit") || !answer_yes(p)) return;
    p.until("the end of the game", [] { return false; }, 600);
}

}  // namespace

int main(int argc, char** argv) {
    return kx_play::main(argc, argv,
                         {{"menu", menu_only},
                          {"first_run", first_run},
                          {"continue", continue_run},
                          {"closed", closed_in_game},
                          {"failed_save", [](Play& p) { failed_save(p, false); }},
                          {"failed_quit", [](Play& p) { failed_save(p, true); }},
                          {"failed_quit_back", [](Play& p) { failed_save(p, true, true); }},
                          {"unwritable", unwritable},
                          {"unwritable_load", unwritable_load},
                          {"continued", continued},
                          {"refused_continue", refused_continue},
                          {"refused_load", refused_load_in_game},
                          {"load_digits", load_digits},
                          {"incomplete_initial", incomplete_initial},
                          {"run_saved", run_saved},
                          {"make_seeds", make_seeds},
                          {"videos", videos},
                          {"startup_intro", startup_intro}});
}
