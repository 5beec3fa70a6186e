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
//   shops   a new game, west along the path row to the repairer's door:
//           its item requester's title; a click on the torch (refused)
//           puts its reason in the status line and keeps the requester;
//           the broken bow chosen, paid, its done text, the bow mended;
//           on to the spell teacher's door: its sign, the spell list's
//           title and offered spells; a click on a known spell puts its
//           reason in the status line; Lesser heal chosen and paid, the
//           done text, the spell known; the list's refused and offered
//           names read back for their contrast on the window's ground
//   mercy   "Wounded party" (SAVE.098) loaded on the clearing, back to map
//           300 and along the path row to the House of Mercy (the hour
//           reported): its member requester with Tamsin refused (no
//           condition), her slot read back around her portrait; a right
//           click closes it
//   mercy_dead  the same requester, the dead Ilsa chosen: the windows
//           shown until the map stands alone again, her conditions, the
//           gold spent
//   forge   Continue into the game saved in slot 1 (its hour as the test
//           makes it), west along the path row to the repairer's door:
//           the item requester's slots read back against ITEMGFX, pixel for
//           pixel above the amounts, and the colours the screen shows there
//           reported by item
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "src/game_screens.h"
#include "src/game_state.h"
#include "src/itmlogic.h"
#include "src/map/2d_input.h"
#include "src/map/2d_view.h"
#include "src/map/game_clock.h"
#include "src/map/map_pum.h"
#include "src/party_gold.h"
#include "src/prtlogic.h"
#include "src/statarea.h"
#include "src/ui/boolreq.h"
#include "src/ui/buttons.h"
#include "src/ui/inputnr.h"
#include "src/ui/itemlist.h"
#include "src/ui/itemsel.h"
#include "src/ui/membrsel.h"
#include "src/ui/text_window.h"
#include "src/ui/popup.h"
#include "src/ui/selwin.h"
#include "src/ui/userface.h"
#include "src/xld_writer.h"
#include "support/kx_play.h"
#include "support/kx_play_steps.h"
#include "tools/demo_gen/demo_data.h"
#include "zk/mem.h"
#include "zk/text.h"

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

// Pixels of the sleep picture, centred in the screen's height, that differ
// from the picture: all of it lies below the one-line text window that
// stands over it.
int sleep_picture_mismatches(const std::vector<uint8_t>& s) {
    using namespace demo_data;
    const Bytes px = Sleep_picture_pixels();
    const int x0 = (kx_play::W - kSleepPictureW) / 2, y0 = (kx_play::H - kSleepPictureH) / 2;
    int wrong = 0;
    for (int y = 0; y < kSleepPictureH; y++)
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
    p.report(name + "_picture_mismatches", uint64_t(sleep_picture_mismatches(p.screen())));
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

// ---- The shops: what they are called and what they refuse ----------------------------------

std::vector<std::string> shown_texts;  // the texts of the text windows, in order
void note_text(uint32_t text) {
    shown_texts.emplace_back(text ? Game_ToHostAs<const char>(text) : "");
    Show_text_window_hook = nullptr;
    Show_text_window(text);
    Show_text_window_hook = &note_text;
}

template <class T>
const T* object_data(uint16_t handle) {
    return Game_ToHostAs<const T>(Object_pool.table[handle]);
}

std::string game_string(uint32_t address) { return address ? Game_ToHostAs<const char>(address) : ""; }

// What the status line under the map shows now ("" when it shows nothing).
std::string status_line() {
    const StatusLine* l = Status_line_object ? object_data<StatusLine>(Status_line_object) : nullptr;
    return l && l->counter ? std::string(l->text, strnlen(l->text, sizeof l->text)) : "";
}

const uint8_t* tamsin_bytes() {
    const uint32_t h = PartyMemberHandles[0].character_data;
    const uint32_t a = h ? MEM_GetPointer(h) : 0;
    return a ? Game_ToHostAs<const uint8_t>(a) : nullptr;
}

bool window_of(uint32_t ui_class, const char* what, Play& p) {
    return p.until(what, [ui_class] { return !Play::objects_of_class(ui_class).empty(); }, 300) && p.frames(4);
}

// Reports the texts shown in text windows since the last call as `key`.
void report_shown(Play& p, const std::string& key) {
    std::string all;
    for (const std::string& t : shown_texts) all += (all.empty() ? "" : "|") + t;
    p.report(key, all);
    shown_texts.clear();
}

// The repairer: its requester, a refused item's reason, the bow mended.
bool repairer(Play& p) {
    using namespace demo_data;
    constexpr int kRepairer = 9;
    if (!walk(p, SDLK_LEFT, Place_x(kRepairer), kPlaceY)) return false;
    p.report("repairer_at", std::to_string(GameState.x) + "," + std::to_string(GameState.y));
    const int32_t gold = Get_party_gold();
    if (!touch(p, Place_x(kRepairer), Place_y(kRepairer)) ||
        !window_of(Item_select_window_class(), "the repairer's items", p))
        return false;
    const auto* w = object_data<ItemSelectWindow>(Play::objects_of_class(Item_select_window_class()).front().handle);
    p.report("repair_title", game_string(w->init.title));
    const auto* refusals = Game_ToHostAs<const uint16_t>(w->init.refusals);
    const auto* packets = Game_ToHostAs<const ItemPacket>(w->init.packets);
    Play::Object torch, bow;
    std::string offered;
    for (const Play::Object& o : Play::objects_of_class(Item_select_slot_class())) {
        const uint16_t n = object_data<ItemSlot>(o.handle)->number;
        if (n < 1 || n > ITEM_SELECT_ENTRIES || packets[n - 1].quantity == 0) continue;
        if (refusals[n - 1] == 0) offered += (offered.empty() ? "" : ",") + std::to_string(packets[n - 1].item);
        if (packets[n - 1].item == kTorchItem) torch = o;
        if (packets[n - 1].item == kBowItem) bow = o;
    }
    p.report("repair_offered", offered);
    if (!p.check("the torch and the bow listed", torch.handle && bow.handle) || !p.click_object(torch) ||
        !p.frames(4))
        return false;
    p.report("repair_refusal", status_line());
    p.report("repair_still_open", Play::objects_of_class(Item_select_window_class()).empty() ? 0 : 1);
    if (!p.click_object(bow)) return false;
    p.mouse_move(kRestX, kRestY);
    if (!answer_yes(p) || !read_text_window(p, "the repairer's done text")) return false;
    report_shown(p, "repair_texts");
    const uint8_t* t = tamsin_bytes();
    p.report("bow_flags", t ? t[736 + 6 * (9 + kBrokenBowBackpackSlot) + 3] : 255);
    p.report("repair_paid", uint64_t(gold - Get_party_gold()));
    return true;
}

double relative_luminance(uint32_t rgb) {
    auto channel = [](uint32_t v) {
        const double c = v / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(rgb >> 16 & 255) + 0.7152 * channel(rgb >> 8 & 255) + 0.0722 * channel(rgb & 255);
}

// What the shown page draws of the glyphs of `ink` inside the list entries
// `entries`: their contrast on the ground between them (the mean relative
// luminances of the glyph pixels and of the other pixels of the rows that
// hold glyphs, shadows left out, brighter over darker, each plus 0.05) and
// how red they are (the mean of red minus the mean of green and blue).
struct GlyphLook {
    double contrast = 0, redness = 0;
};
GlyphLook glyph_look(const Play& p, const std::vector<Play::Object>& entries, uint16_t ink) {
    const std::vector<uint8_t> page = p.screen();
    const std::vector<uint32_t> colours = p.palette();
    std::vector<bool> glyph_colour(256, false);
    for (int shade = 1; shade <= 7; shade++) glyph_colour[InkTable[7 * ink + shade]] = true;
    const uint8_t shadow = InkTable[1];  // ink 0
    double glyph = 0, ground = 0, red = 0;
    int glyphs = 0, grounds = 0;
    for (const Play::Object& e : entries)
        for (int y = e.y; y < e.y + e.height; y++) {
            int in_row = 0;
            for (int x = e.x; x < e.x + e.width; x++) in_row += glyph_colour[page[size_t(y) * kx_play::W + size_t(x)]];
            if (!in_row) continue;
            for (int x = e.x; x < e.x + e.width; x++) {
                const uint8_t c = page[size_t(y) * kx_play::W + size_t(x)];
                const uint32_t rgb = colours[c];
                if (glyph_colour[c]) {
                    glyph += relative_luminance(rgb), glyphs++;
                    red += int(rgb >> 16 & 255) - (int(rgb >> 8 & 255) + int(rgb & 255)) / 2.0;
                } else if (c != shadow) {
                    ground += relative_luminance(rgb), grounds++;
                }
            }
        }
    GlyphLook look;
    if (!glyphs || !grounds) return look;
    const double a = glyph / glyphs, b = ground / grounds;
    look.contrast = (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
    look.redness = red / glyphs;
    return look;
}

// The spell teacher: its sign, its list and how its names read, a known
// spell's reason, Lesser heal learned.
bool teacher(Play& p) {
    using namespace demo_data;
    constexpr int kTeacher = 6;
    if (!walk(p, SDLK_LEFT, Place_x(kTeacher), kPlaceY)) return false;
    p.report("teacher_at", std::to_string(GameState.x) + "," + std::to_string(GameState.y));
    const int32_t gold = Get_party_gold();
    if (!touch(p, Place_x(kTeacher), Place_y(kTeacher)) || !read_text_window(p, "the teacher's sign")) return false;
    report_shown(p, "teacher_sign");
    if (!window_of(List_window_class(), "the teacher's spells", p)) return false;
    const auto* w = object_data<ListWindow>(Play::objects_of_class(List_window_class()).front().handle);
    p.report("teacher_title", game_string(w->title));
    const auto* results = Game_ToHostAs<const uint16_t>(w->results);
    const auto* indices = Game_ToHostAs<const uint16_t>(w->indices);
    std::string offered;
    for (uint16_t i = 0; i < w->count; i++)
        if (results[i] == 0) offered += (offered.empty() ? "" : ",") + std::to_string(indices[i] + 1);
    p.report("teacher_offered", offered);
    // The entries on show are the list's first positions (the scroll bar at its top).
    Play::Object known, lesser_heal;
    std::vector<Play::Object> refused_entries, offered_entries;
    for (const Play::Object& o : Play::objects_of_class(List_entry_class())) {
        const uint16_t at = object_data<ListEntry>(o.handle)->number;
        if (at >= w->count) continue;
        (results[at] ? refused_entries : offered_entries).push_back(o);
        if (indices[at] + 1 == kScrollSpellNumber) lesser_heal = o;
        else if (results[at] == 188 && !known.handle) known = o;
    }
    // Refused names print in ink 6, offered ones in ink 1.
    const GlyphLook refused_look = glyph_look(p, refused_entries, 6), offered_look = glyph_look(p, offered_entries, 1);
    p.report("refused_contrast_x10", int(10 * refused_look.contrast));
    p.report("offered_contrast_x10", int(10 * offered_look.contrast));
    p.report("refused_redness", int(refused_look.redness));
    p.report("offered_redness", int(offered_look.redness));
    if (const char* dir = std::getenv("KX_PLAY_PPM")) p.save_ppm(std::string(dir) + "/teacher.ppm");
    if (!p.check("a known spell and Lesser heal on show", known.handle && lesser_heal.handle) ||
        !p.click_object(known) || !p.frames(4))
        return false;
    p.report("teacher_refusal", status_line());
    if (!p.click_object(lesser_heal)) return false;
    p.mouse_move(kRestX, kRestY);
    if (!answer_yes(p) || !read_text_window(p, "the teacher's done text")) return false;
    report_shown(p, "teacher_texts");
    const uint8_t* t = tamsin_bytes();
    const uint32_t known_mask = t ? uint32_t(t[242] | t[243] << 8 | t[244] << 16 | uint32_t(t[245]) << 24) : 0;
    p.report("lesser_heal_known", (known_mask >> kScrollSpellNumber) & 1);
    p.report("teacher_paid", uint64_t(gold - Get_party_gold()));
    return true;
}

void shops(Play& p) {
    if (!new_game(p) || !p.frames(10)) return;
    p.mouse_move(kRestX, kRestY);
    shown_texts.clear();
    Show_text_window_hook = &note_text;
    if (repairer(p)) teacher(p);
    Show_text_window_hook = nullptr;
}

// ---- A refused member in a place's member requester ----------------------------------------

// Pixels of the rectangle whose colour is plainly red: red above both green
// and blue by 70 or more (the window's brown ground and the portraits'
// colours stay below that).
int red_pixels(const Play& p, int x0, int y0, int w, int h) {
    const std::vector<uint8_t> page = p.screen();
    const std::vector<uint32_t> colours = p.palette();
    int n = 0;
    for (int y = y0; y < y0 + h; y++)
        for (int x = x0; x < x0 + w; x++) {
            const uint32_t rgb = colours[page[size_t(y) * kx_play::W + size_t(x)]];
            const int r = rgb >> 16 & 255, g = rgb >> 8 & 255, b = rgb & 255;
            n += r >= g + 70 && r >= b + 70;
        }
    return n;
}

// "Wounded party" loaded, back to map 300 and along the path row to the
// House of Mercy, its sign closed: its member requester shown.
bool at_the_house_of_mercy(Play& p) {
    using namespace demo_data;
    constexpr int kMercy = 4, kPondRow = 65;
    if (!load_saved_game(p, 98, kClearingMap) || !p.frames(10)) return false;
    p.mouse_move(kRestX, kRestY);
    // West along the clearing's path row onto its way back to map 300.
    p.key_down(SDLK_LEFT);
    const bool back = p.until("map 300", [] { return GameState.map == kFirstMap && on_the_map(); }, 2400);
    p.key_up(SDLK_LEFT);
    if (!back || !p.until("standing", stopped, 120)) return false;
    // The keys go where the pointer is: over the new map.
    p.mouse_move(kRestX - 1, kRestY);
    p.mouse_move(kRestX, kRestY);
    if (!p.frames(10)) return false;
    // South to the pond's row, east to the path, down the path to the row of
    // the places.
    if (!walk(p, SDLK_DOWN, kClearingReturnX, kPondRow) || !walk(p, SDLK_RIGHT, kFirstMapX, kPondRow) || !walk(p, SDLK_DOWN, kFirstMapX, kPlaceY) ||
        !walk(p, SDLK_LEFT, Place_x(kMercy), kPlaceY))
        return false;
    p.report("mercy_at", std::to_string(GameState.x) + "," + std::to_string(GameState.y));
    p.report("mercy_hour", GameState.hour);
    // Its sign, closed with Return, then its member requester.
    const auto requester = [] { return !Play::objects_of_class(Member_window_class()).empty(); };
    if (!touch(p, Place_x(kMercy), Place_y(kMercy)) || !p.until("the House of Mercy's sign", text_window_open, 600))
        return false;
    for (int tries = 0; tries < 10 && !requester(); tries++)
        if (!p.frames(45) || !p.key(SDLK_RETURN)) return false;
    return window_of(Member_window_class(), "the House of Mercy's members", p);
}

void mercy(Play& p) {
    if (!at_the_house_of_mercy(p)) return;
    const auto* w = object_data<MemberWindow>(Play::objects_of_class(Member_window_class()).front().handle);
    const auto* table = Game_ToHostAs<const uint16_t>(w->init.table);
    // The least red of the refused slots, the most of the offered ones.
    std::string refused, offered;
    int refused_red = -1, offered_red = -1;
    for (const Play::Object& o : Play::objects_of_class(Member_slot_class())) {
        const uint16_t m = object_data<MemberSlot>(o.handle)->member;
        if (m < 1 || m > 6) continue;
        const int red = red_pixels(p, o.x, o.y, o.width, o.height);
        std::string& list = table[m - 1] ? refused : offered;
        list += (list.empty() ? "" : ",") + std::to_string(m);
        if (table[m - 1]) refused_red = refused_red < 0 ? red : std::min(refused_red, red);
        else offered_red = std::max(offered_red, red);
    }
    p.report("mercy_refused", refused);
    p.report("mercy_offered", offered);
    p.report("refused_slot_red", refused_red);
    p.report("offered_slot_red", offered_red);
    if (const char* dir = std::getenv("KX_PLAY_PPM")) p.save_ppm(std::string(dir) + "/mercy.ppm");
    // A right click in the window, beside the slots and the title, closes it.
    p.click((kx_play::W - MEMBER_WINDOW_WIDTH) / 2 + 6, (int(Status_area_top) + MEMBER_WINDOW_HEIGHT) / 2 - 6,
            SDL_BUTTON_RIGHT);
    p.check("the requester closed", p.until("the map again", on_the_map, 300));
}

// The House of Mercy's members again, and the dead Ilsa (member 3) chosen:
// the windows shown until the map stands alone again (a cure list, a text),
// her conditions after, and the party's gold before and after.
void mercy_dead(Play& p) {
    constexpr uint16_t kIlsa = 3;
    if (!at_the_house_of_mercy(p)) return;
    const uint32_t gold = Get_party_gold();
    const auto slot = [] {
        for (const Play::Object& o : Play::objects_of_class(Member_slot_class()))
            if (object_data<MemberSlot>(o.handle)->member == kIlsa) return o;
        return Play::Object{};
    }();
    if (!p.check("Ilsa's slot", slot.width > 0) || !p.click_object(slot)) return;
    int lists = 0, texts = 0;
    const bool back = p.until("the map again", [&] {
        lists += !Play::objects_of_class(List_window_class()).empty();
        texts += text_window_open();
        return on_the_map() && Play::objects_of_class(Member_window_class()).empty();
    }, 600);
    p.check("the map again", back && p.frames(60) && on_the_map());
    p.report("mercy_dead_lists", lists);
    p.report("mercy_dead_texts", texts + text_window_open());
    p.report("ilsa_conditions", Get_conditions(Member_character_data(kIlsa)));
    p.report("gold_spent", gold - Get_party_gold());
}

// ---- The items' colours at the forge, by day and at night ----------------------------------

// Continue into the game saved in slot 1, to Dunstan's Forge; in its item
// requester every slot's picture is read back above the amount (rows 0-11:
// the amount is printed from the slot's y + 12) against the item's ITEMGFX
// picture, and what the screen shows there in the palette of the hour:
// "forge_hour"; "forge_mismatches", the pixels of the pictures that differ
// from ITEMGFX (a broken item's left out: the crack mark lies over it); "forge_items", by slot, the item and a hash of the colours
// (red, green, blue) of its picture's pixels; "forge_herbs", the herb's
// slots; "forge_herb_colours", the herb's colours, distinct, in hex.
void forge(Play& p) {
    using namespace demo_data;
    constexpr int kRepairer = 9, kAboveAmount = 12;
    if (!p.until("start-up menu", menu_shown, 600) || !p.frames(2) || !choose(p, kTextContinue, "Continue") ||
        !p.until("map 300", [] { return on_the_map() && GameState.map == kFirstMap; }, 1200) || !p.frames(10))
        return;
    p.mouse_move(kRestX, kRestY);
    if (!walk(p, SDLK_LEFT, Place_x(kRepairer), kPlaceY) || !touch(p, Place_x(kRepairer), Place_y(kRepairer)) ||
        !window_of(Item_select_window_class(), "the repairer's items", p))
        return;
    p.mouse_move(kRestX, kRestY);
    if (!p.frames(10)) return;
    p.report("forge_hour", GameState.hour);
    if (const char* dir = std::getenv("KX_PLAY_PPM")) p.save_ppm(std::string(dir) + "/forge.ppm");
    const std::vector<uint8_t> s = p.screen();
    const std::vector<uint32_t> colours = p.palette();
    const std::string items = Play::file("XLDLIBS/ITEMLIST.DAT"), gfx = Play::file("XLDLIBS/ITEMGFX");
    const auto* w = object_data<ItemSelectWindow>(Play::objects_of_class(Item_select_window_class()).front().handle);
    const auto* packets = Game_ToHostAs<const ItemPacket>(w->init.packets);
    std::vector<Play::Object> slots = Play::objects_of_class(Item_select_slot_class());
    std::sort(slots.begin(), slots.end(), [](const Play::Object& a, const Play::Object& b) {
        return object_data<ItemSlot>(a.handle)->number < object_data<ItemSlot>(b.handle)->number;
    });
    int mismatches = 0, herbs = 0;
    std::string listed, herb_colours;
    std::vector<uint32_t> herb_rgb;
    for (const Play::Object& o : slots) {
        const uint16_t n = object_data<ItemSlot>(o.handle)->number;
        if (n < 1 || n > ITEM_SELECT_ENTRIES || packets[n - 1].quantity == 0) continue;
        const uint16_t item = packets[n - 1].item;
        const size_t record = size_t(item) * 40 - 40;
        if (!p.check("the item's record", item >= 1 && record + 36 <= items.size())) return;
        const size_t picture = size_t(uint8_t(items[record + 34]) | uint8_t(items[record + 35]) << 8) * 256;
        if (!p.check("the item's picture", picture + 256 <= gfx.size())) return;
        const bool broken = packets[n - 1].flags & PACKET_FLAG_BROKEN;  // the crack mark over its picture
        uint32_t hash = 2166136261u;
        for (int y = 0; y < kAboveAmount; y++)
            for (int x = 0; x < 16; x++) {
                const uint8_t want = uint8_t(gfx[picture + size_t(y * 16 + x)]);
                if (!want) continue;
                const uint8_t shown = s[size_t(o.y + y) * kx_play::W + size_t(o.x + x)];
                mismatches += shown != want && !broken;
                hash = (hash ^ colours[shown]) * 16777619u;
                if (item == kHerbItem) herb_rgb.push_back(colours[shown]);
            }
        listed += (listed.empty() ? "" : ",") + std::to_string(item) + ":" + std::to_string(hash);
        herbs += item == kHerbItem;
    }
    std::sort(herb_rgb.begin(), herb_rgb.end());
    herb_rgb.erase(std::unique(herb_rgb.begin(), herb_rgb.end()), herb_rgb.end());
    for (const uint32_t rgb : herb_rgb) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%06x", unsigned(rgb));
        herb_colours += (herb_colours.empty() ? "" : ",") + std::string(hex);
    }
    p.report("forge_mismatches", mismatches);
    p.report("forge_items", listed);
    p.report("forge_herbs", herbs);
    p.report("forge_herb_colours", herb_colours);
}

}  // namespace

int main(int argc, char** argv) {
    return kx_play::main(
        argc, argv,
        {{"save", save}, {"rest", rest}, {"inn", inn}, {"shops", shops}, {"mercy", mercy}, {"mercy_dead", mercy_dead}, {"forge", forge}});
}
