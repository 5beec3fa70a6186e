// Scenarios of the whole game on its maps, on the play driver
// (support/kx_play.h); test_play_map.cpp runs them in demo directories and
// checks what they report.
//
//   popup    map 300: a right click near the party, the highlight following
//            the pointer to the sign, release: the menu read back; its
//            main-menu entry; then Load game (SAVE.099, the clearing) and
//            Wait 2 hours from the menu there
#include <cstdio>
#include <string>
#include <vector>

#include "src/game_state.h"
#include "src/gametext.h"
#include "src/mainmenu.h"
#include "src/map/2d_input.h"
#include "src/map/2d_view.h"
#include "src/map/game_clock.h"
#include "src/map/map.h"
#include "src/map/map_pum.h"
#include "src/ui/boolreq.h"
#include "src/ui/buttons.h"
#include "src/ui/inputnr.h"
#include "src/ui/selwin.h"
#include "src/ui/userface.h"
#include "support/kx_play.h"

namespace {

using kx_play::Play;

constexpr uint16_t kTextNewGame = 702, kTextLoad = 704, kTextQuit = 709;
constexpr int kSignX = 27, kSignY = 77;  // the demo's sign on map 300 (an Examine event)

// ---- Steps -------------------------------------------------------------------------------------

bool at_main_menu() {
    for (uint16_t i = 0; i <= Module_depth && i < UI_MODULE_LEVELS; i++)
        if (Module_stack[i].kind == MAIN_MENU_KIND) return true;
    return false;
}
bool menu_shown() { return at_main_menu() && Play::popup_entry(kTextQuit).handle != 0; }
bool on_the_map() { return !at_main_menu() && GameState.map != 0 && Module_depth == 1; }

bool answer_yes(Play& p) {
    if (!p.until("yes/no requester", [] { return !Play::objects_of_class(Yes_no_window_class()).empty(); }, 300))
        return false;
    const auto buttons = Play::children_of(Play::objects_of_class(Yes_no_window_class()).front().handle);
    return !buttons.empty() && p.click_object(buttons.front());
}

bool choose(Play& p, uint16_t label, const char* what) {
    if (!p.until(what, [label] { return Play::popup_entry(label).handle != 0; }, 600)) return false;
    return p.click_object(Play::popup_entry(label));
}

bool new_game(Play& p) {
    return p.until("start-up menu", menu_shown, 600) && p.frames(2) && choose(p, kTextNewGame, "New game") &&
           answer_yes(p) && p.until("map 300", [] { return on_the_map() && GameState.map == 300; }, 1200) &&
           p.frames(10);
}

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
uint32_t clock_steps() { return uint32_t(GameState.day) * 1152u + Time_step_of_day; }

// ---- Scenarios ---------------------------------------------------------------------------------

void popup(Play& p) {
    if (!new_game(p)) return;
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

    // Load game: the only saved game, SAVE.099 on the clearing.
    if (!choose(p, kTextLoad, "Load game")) return;
    if (!p.until("saved-game list", [] { return !Play::objects_of_class(List_entry_class()).empty(); }, 300))
        return;
    if (!p.click_object(Play::objects_of_class(List_entry_class()).front())) return;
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

}  // namespace

int main(int argc, char** argv) { return kx_play::main(argc, argv, {{"popup", popup}}); }
