// Scenarios of resting and the places of map 300 on the play driver
// (support/kx_play.h); test_play_places.cpp runs them in demo directories
// and checks what they report.
//
//   save    a new game saved from the main menu into slot 1
//   rest    Continue into that game (on map 300's start square at 8
//           o'clock; test_play_places.cpp gives it 6 hours without rest);
//           Rest from the pop-up menu on the party's square, answered yes: the sleep picture (PICTURE0 31)
//           read back at the screen's centre under the day's text window,
//           8 hours passed, 2 rations a member eaten, the hours without
//           rest 0
//   inn     a new game, west along the path row until the inn's door
//           stops the party; Touch on the door: its own question and labels,
//           the first button: the price of one living member paid, the done
//           text, the sleep picture, 8 hours passed and no ration eaten;
//           Touch again and "Walk on": standing there, five time steps
//           bring no window; then Touch on the food seller's door beside
//           the party: 3 rations bought for 1.5
#include <SDL.h>

#include <string>
#include <vector>

#include "src/game_screens.h"
#include "src/game_state.h"
#include "src/map/2d_input.h"
#include "src/map/2d_view.h"
#include "src/map/game_clock.h"
#include "src/map/map_pum.h"
#include "src/party_gold.h"
#include "src/ui/boolreq.h"
#include "src/ui/buttons.h"
#include "src/ui/inputnr.h"
#include "src/ui/popup.h"
#include "src/ui/selwin.h"
#include "src/ui/userface.h"
#include "src/xld_writer.h"
#include "support/kx_play.h"
#include "support/kx_play_steps.h"
#include "tools/demo_gen/demo_data.h"

namespace {

using namespace kx_play;

constexpr int kRestX = 340, kRestY = 180;
constexpr uint16_t kRestEntryText = 12;

int square_left(int x) { return (x - 1 - view_origin_column) * 16 - (view_scroll_buffer.view_x & 15); }
int square_top(int y) { return (y - 1 - view_origin_row) * 16 - (view_scroll_buffer.view_y & 15); }
bool selecting() { return Module_stack[Module_depth].step == Map2DSquareSelectModule.step; }
bool asking() { return !Play::objects_of_class(Yes_no_window_class()).empty(); }
bool number_asked() { return !Play::objects_of_class(Number_window_class()).empty(); }
bool stopped() { return on_the_map() || asking() || number_asked() || text_window_open(); }

// Pixels of the sleep picture, centred over the map area above the status
// band, that differ from the picture below row `from` of the picture (the
// text window covers the top).
int sleep_picture_mismatches(const std::vector<uint8_t>& s, int from) {
    using namespace demo_data;
    const Bytes px = Sleep_picture_pixels();
    const int x0 = (kx_play::W - kSleepPictureW) / 2, y0 = (int(Status_area_top) - kSleepPictureH) / 2;
    int wrong = 0;
    for (int y = from; y < kSleepPictureH; y++)
        for (int x = 0; x < kSleepPictureW; x++)
            wrong += s[size_t(y0 + y) * kx_play::W + x0 + x] != px[size_t(y) * kSleepPictureW + x];
    return wrong;
}

// The sleep picture's sub-file is there and holds the picture's size.
bool sleep_picture_file(Play& p) {
    const std::string pic = xld_subfile(Play::file("XLDLIBS/PICTURE0.XLD"), size_t(xld_writer::SubfileIndex(demo_data::kSleepPicture)));
    const size_t bmhd = pic.find("BMHD");
    return p.check("PICTURE0 31", bmhd != std::string::npos && bmhd + 12 <= pic.size() &&
                                      (uint8_t(pic[bmhd + 8]) << 8 | uint8_t(pic[bmhd + 9])) == demo_data::kSleepPictureW &&
                                      (uint8_t(pic[bmhd + 10]) << 8 | uint8_t(pic[bmhd + 11])) == demo_data::kSleepPictureH);
}

// Holds a cursor key until the party stands at (x, y) on that axis or
// something stops it.
bool walk(Play& p, SDL_Keycode key, int x, int y) {
    p.key_down(key);
    const bool there =
        p.until("the walk", [x, y] { return (GameState.x == x && GameState.y == y) || asking() || text_window_open(); },
                2400);
    p.key_up(key);
    return there && p.until("standing", stopped, 120);
}

// The right button pressed on the party's square, moved onto square (x, y)
// and released: the pop-up menu's Touch clicked (a second after the party
// stopped).
bool touch(Play& p, int x, int y) {
    constexpr uint16_t kTouchEntry = 8;
    p.mouse_move(square_left(GameState.x) + 8, square_top(GameState.y) + 8);
    if (!p.frames(60)) return false;
    p.button(SDL_BUTTON_RIGHT, true);
    if (!p.until("square selection", selecting, 60) || !p.frames(3)) return false;
    p.mouse_move(square_left(x) + 8, square_top(y) + 8);
    if (!p.frames(3)) return false;
    p.button(SDL_BUTTON_RIGHT, false);
    return p.until("the pop-up's Touch", [] { return Play::popup_entry(kTouchEntry).handle != 0; }, 120) &&
           p.frames(2) && p.click_object(Play::popup_entry(kTouchEntry));
}

// The sleep: its picture under the day's text window, read back; the text
// closed; the map back.
bool sleep(Play& p, const std::string& name) {
    if (!p.until("the sleep's text", text_window_open, 600) || !p.frames(4)) return false;
    p.report(name + "_picture_mismatches", uint64_t(sleep_picture_mismatches(p.screen(), 40)));
    return dismiss_text_window(p) && p.until("the sleep over", on_the_map, 2400) && p.frames(4);
}

void rest(Play& p) {
    if (!sleep_picture_file(p) || !p.until("start-up menu", menu_shown, 600) || !p.frames(2) ||
        !choose(p, kTextContinue, "Continue") || !p.until("map 300", [] { return on_the_map() && GameState.map == 300; }, 1200) ||
        !p.frames(10))
        return;
    const uint16_t hour = GameState.hour;
    const int32_t food = Get_party_food();
    p.report("start_hour", hour);
    p.report("awake_hours", GameState.hours_without_rest);
    const int x = GameState.x, y = GameState.y;
    p.mouse_move(square_left(x) + 8, square_top(y) + 8);
    if (!p.frames(2)) return;
    p.button(SDL_BUTTON_RIGHT, true);
    if (!p.until("square selection", selecting, 60) || !p.frames(3)) return;
    p.button(SDL_BUTTON_RIGHT, false);
    if (!p.until("map pop-up menu", [] { return Play::popup_entry(kRestEntryText).handle != 0; }, 120) ||
        !p.frames(2) || !p.click_object(Play::popup_entry(kRestEntryText)))
        return;
    p.mouse_move(kRestX, kRestY);
    if (!answer_yes(p)) return;
    p.mouse_move(kRestX, kRestY);
    if (!sleep(p, "rest")) return;
    p.report("end_hour", GameState.hour);
    p.report("hours_slept", (GameState.hour + 24 - hour) % 24);
    p.report("rations_eaten", uint64_t(food - Get_party_food()));
    p.report("hours_without_rest", GameState.hours_without_rest);
}

// A new game saved from the main menu into slot 1, for the rest.
void save(Play& p) {
    if (!new_game(p) || !p.frames(10) || !p.key(SDLK_ESCAPE) || !p.until("main menu", menu_shown, 600) ||
        !choose(p, kTextSave, "Save game") ||
        !p.until("saved-game list", [] { return !Play::objects_of_class(List_entry_class()).empty(); }, 300))
        return;
    if (!p.click_object(Play::objects_of_class(List_entry_class()).front()) || !p.frames(5) || !p.text("awake") ||
        !p.key(SDLK_RETURN) || !p.until("menu after the save", menu_shown, 600))
        return;
    p.check("saved", Play::exists("SAVES/SAVE.001"));
    p.close();
    p.until("the end of the game", [] { return false; }, 600);
}

void inn(Play& p) {
    using namespace demo_data;
    if (!new_game(p) || !p.frames(10)) return;
    const int32_t gold = Get_party_gold(), food = Get_party_food();
    const uint16_t hour = GameState.hour;
    p.mouse_move(kRestX, kRestY);
    if (!walk(p, SDLK_LEFT, kInnX + 1, kPlaceY)) return;
    p.report("inn_at", std::to_string(GameState.x) + "," + std::to_string(GameState.y));
    if (!touch(p, kInnX, kPlaceY) || !p.until("the inn's question", asking, 300) || !p.frames(4)) return;
    const auto window = Play::objects_of_class(Yes_no_window_class()).front();
    const auto buttons = Play::children_of(window.handle);
    if (!p.check("two answers", buttons.size() == 2) || !p.click_object(buttons[0])) return;
    p.mouse_move(kRestX, kRestY);
    if (!read_text_window(p, "the inn's done text")) return;
    p.report("inn_paid", uint64_t(gold - Get_party_gold()));
    if (!sleep(p, "inn")) return;
    p.report("inn_hours", (GameState.hour + 24 - hour) % 24);
    p.report("inn_rations", uint64_t(food - Get_party_food()));
    p.report("inn_without_rest", GameState.hours_without_rest);

    // Asked again by Touch, "Walk on": standing there, nothing comes back.
    if (!touch(p, kInnX, kPlaceY) || !p.until("the inn's question again", asking, 300) || !p.frames(4)) return;
    const auto again = Play::children_of(Play::objects_of_class(Yes_no_window_class()).front().handle);
    if (again.size() != 2 || !p.click_object(again[1])) return;
    p.mouse_move(kRestX, kRestY);
    if (!p.until("the answer taken", on_the_map, 120)) return;
    const uint16_t step = Time_step_of_day;
    bool back = false;
    if (!p.until("five time steps", [&] {
            back = back || !on_the_map();
            return (Time_step_of_day + 1152u - step) % 1152u >= 5;
        }, 600))
        return;
    p.report("inn_back", back ? 1 : 0);

    // The food seller's door beside the party, north of the path.
    const int32_t gold_before_food = Get_party_gold(), food_before = Get_party_food();
    if (!touch(p, Place_x(1), Place_y(1)) || !p.until("the rations' number", number_asked, 300)) return;
    p.report("food_at", std::to_string(GameState.x) + "," + std::to_string(GameState.y));
    if (!number_asked() || !p.frames(4)) return;
    // ">" twice: 1 becomes 3; OK.
    const auto sliders = Play::objects_of_class(Slider_class());
    if (sliders.empty()) return;
    for (int i = 0; i < 2; i++)
        if (!p.click(sliders.front().x + sliders.front().width - 5, sliders.front().y + 6) || !p.frames(6)) return;
    Play::Object ok;
    for (const Play::Object& o : Play::children_of(Play::objects_of_class(Number_window_class()).front().handle))
        if (o.ui_class == Button_class()) ok = o;
    if (!p.click_object(ok)) return;
    p.mouse_move(kRestX, kRestY);
    if (!answer_yes(p)) return;
    p.mouse_move(kRestX, kRestY);
    if (!read_text_window(p, "the food seller's done text")) return;
    p.report("food_bought", uint64_t(Get_party_food() - food_before));
    p.report("food_paid", uint64_t(gold_before_food - Get_party_gold()));
}

}  // namespace

int main(int argc, char** argv) { return kx_play::main(argc, argv, {{"save", save}, {"rest", rest}, {"inn", inn}}); }
