// Scenarios of map 300's squares of the party's goods on the play driver
// (support/kx_play.h); test_play_goods.cpp runs them in demo directories and
// checks what they report.
//
//   goods  a new game, south inside the course to row 78, then west over
//          the trap square (its text, Tamsin's life points lowered by the
//          snare and attribute 5 as before), the spring (life points
//          filled), the stump (its text naming the gold, then the simple
//          chest's gold picture's flight read back frame by frame, the
//          party's gold), the gate and the box (the
//          lock screens' stand-ins called, each one's "open" text, the
//          door and chest flags; standing on the spring, the door and the
//          chest after their texts, five time steps bring no window back),
//          then Use item from the pop-up menu of
//          the square west of the chest's neighbour with the torch: the
//          torch gone from Tamsin's body slot 4, a herb more in backpack
//          slot 1; every text window's line read back against FONTS0.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/gamemem.h"
#include "src/bit_arrays.h"
#include "src/game_state.h"
#include "src/item_icons.h"
#include "src/map/2d_input.h"
#include "src/map/2d_view.h"
#include "src/map/game_clock.h"
#include "src/map/map.h"
#include "src/overlay.h"
#include "src/party.h"
#include "src/party_gold.h"
#include "src/prtlogic.h"
#include "src/statarea.h"
#include "src/ui/itemsel.h"
#include "src/ui/ui_services.h"
#include "src/chest.h"
#include "src/doors.h"
#include "src/xld_writer.h"
#include "support/kx_play.h"
#include "support/kx_play_steps.h"
#include "support/text_reference.h"
#include "tools/demo_gen/demo_data.h"
#include "zk/error.h"
#include "zk/mem.h"

namespace {

using kx_play::Play;
using namespace kx_play;

constexpr int kRestX = 340, kRestY = 180;

// Text n of map 300's texts, as MAPTEXT3 holds it.
std::string map_line(uint16_t n) {
    return block_text_of(
        xld_subfile(Play::file("XLDLIBS/ENGLISH/MAPTEXT3.XLD"), size_t(xld_writer::SubfileIndex(300))), n);
}

// The open text window shows `line` in FONTS0's font 0, ink 1, at the print
// area's left (x 30) at some height: every pixel the reference inks equal,
// no other pixel of the line's band in an ink colour. Then it is closed.
bool reads_and_closes(Play& p, const std::string& name, uint16_t text, const std::vector<uint8_t>& font0) {
    if (!p.until(name.c_str(), text_window_open, 600) || !p.frames(4)) return false;
    const std::string line = map_line(text);
    p.report(name + "_square", std::to_string(GameState.x) + "," + std::to_string(GameState.y));
    const std::vector<uint8_t> s = p.screen();
    constexpr int kLeft = 30, kWidth = 300, kBand = 10;
    const uint8_t* ink = text_reference::kInks[1];
    auto is_ink = [ink](uint8_t c) { return std::find(ink, ink + 7, c) != ink + 7; };
    int found = -1;
    for (int top = 0; top + kBand <= 182 && found < 0 && !line.empty(); top++) {
        text_reference::Picture pic(W, H, 0, 0, W, H);
        text_reference::ref_print(pic, 0, text_reference::NORS, kLeft, top, line, 1, -1, 6, &font0);
        bool same = true;
        int inked = 0;
        for (int y = top; y < top + kBand && same; y++)
            for (int x = kLeft; x < kLeft + kWidth && same; x++) {
                const size_t i = size_t(y) * W + x;
                same = pic.px[i] ? (inked++, s[i] == pic.px[i]) : !is_ink(s[i]);
            }
        if (same && inked > 0) found = top;
    }
    p.report(name + "_y", std::to_string(found));
    if (found < 0)
        if (const char* dir = std::getenv("KX_PLAY_PPM")) p.save_ppm(std::string(dir) + "/" + name + ".ppm");
    return p.check(name + " text", found >= 0) && dismiss_text_window(p) &&
           p.until("the map after the text", on_the_map, 300);
}

// Holds the cursor key until the party stands on column x or row y, or a
// text window opens there. A window on the way is closed, and the walk
// goes on; so does a press that moved nothing for a second (given while
// the chest's screen, which closes itself, was still being left).
bool walk(Play& p, SDL_Keycode key, int x, int y) {
    auto there = [x, y] { return (x >= 0 && GameState.x == x) || (y >= 0 && GameState.y == y); };
    for (int windows = 0; windows < 8; windows++) {
        p.key_down(key);
        const int from_x = GameState.x, from_y = GameState.y;
        const uint32_t pressed = p.ticks();
        bool lost = false;
        const bool stopped = p.until("the walk", [&] {
            lost = p.ticks() - pressed > 60 && GameState.x == from_x && GameState.y == from_y;
            return there() || text_window_open() || lost;
        }, 2400);
        if (lost && !there() && !text_window_open()) {
            p.key_up(key);
            if (!p.frames(2)) return false;
            continue;
        }
        p.key_up(key);
        if (!stopped || !p.until("standing", [] { return on_the_map() || text_window_open(); }, 120)) return false;
        if (there()) return true;
        if (!dismiss_text_window(p) || !p.until("the map", on_the_map, 300)) return false;
    }
    return false;
}

// Standing on the square whose window was just closed: five time steps of
// the clock, and whether any window came back meanwhile (name_back).
bool nothing_back(Play& p, const std::string& name) {
    const uint16_t step = Time_step_of_day;
    bool back = false;
    if (!p.until("five time steps", [&] {
            back = back || !on_the_map();
            return (Time_step_of_day + 1152u - step) % 1152u >= 5;
        }, 600))
        return false;
    p.report(name + "_back", back ? 1 : 0);
    return true;
}

uint16_t tamsin_word(size_t at) {
    const uint32_t h = PartyMemberHandles[0].character_data;
    const uint32_t a = h ? MEM_GetPointer(h) : 0;
    return a ? uint16_t(Game_ToHostAs<const uint8_t>(a)[at] | Game_ToHostAs<const uint8_t>(a)[at + 1] << 8) : 0;
}

// The gold picture in flight. A flight's display updates take no tick, so
// they are watched from the display refresh (read only): at every refresh
// while the gold's overlay is in use, its inked pixels on the shown page at
// the overlay's position.
struct FlightSeen {
    int frames = 0, matched = 0, first_x = -1, first_y = -1, last_x = -1, last_y = -1;
    std::string missed;
};
FlightSeen g_flight;
const Play* g_play = nullptr;

void watch_gold() {
    const uint32_t gold = Game_ToGame(GoldIconPicture.data());
    for (const OverlayObject& o : GFX_overlays) {
        if (!(o.flags & OVERLAY_FLAG_IN_USE) || o.graphics_offset != gold) continue;
        const std::vector<uint8_t> s = g_play->screen();
        bool same = true;
        for (int py = 0; py < GOLD_ICON_HEIGHT && same; py++)
            for (int px = 0; px < GOLD_ICON_WIDTH && same; px++) {
                const uint8_t c = GoldIconPicture[size_t(py) * GOLD_ICON_WIDTH + px];
                const int sx = o.x + px, sy = o.y + py;
                if (c && sx >= 0 && sy >= 0 && sx < W && sy < H) same = s[size_t(sy) * W + sx] == c;
            }
        if (g_flight.first_x < 0) g_flight.first_x = o.x, g_flight.first_y = o.y;
        g_flight.last_x = o.x, g_flight.last_y = o.y;
        if (!same)
            g_flight.missed += std::to_string(g_flight.frames) + "@" + std::to_string(o.x) + "," + std::to_string(o.y) + " ";
        g_flight.frames++;
        g_flight.matched += same;
    }
}

void report_flight(Play& p) {
    p.report("flight_frames", g_flight.frames);
    p.report("flight_matched", g_flight.matched);
    p.report("flight_missed", g_flight.missed);
    p.report("flight_from", std::to_string(g_flight.first_x) + "," + std::to_string(g_flight.first_y));
    p.report("flight_to", std::to_string(g_flight.last_x) + "," + std::to_string(g_flight.last_y));
}

void goods(Play& p) {
    const std::string fonts = Play::file("XLDLIBS/FONTS0.XLD");
    const std::string font0_file = xld_subfile(fonts, 0);
    const std::vector<uint8_t> font0(font0_file.begin(), font0_file.end());
    if (!p.check("font 0 of FONTS0", font0.size() >= 111 * 64)) return;
    const uint32_t errors = ERROR_num_errors;
    if (!new_game(p) || !p.frames(10)) return;
    p.mouse_move(kRestX, kRestY);
    if (!walk(p, SDLK_DOWN, -1, demo_data::kGoodsY) || !p.frames(6)) return;
    p.report("row", GameState.y);

    // The trap: attribute 5 made 0 first, so the snare always bites.
    const uint16_t life = tamsin_word(202);
    p.report("life_before", life);
    if (!walk(p, SDLK_LEFT, demo_data::kTrapX, -1)) return;
    p.report("trap_at", GameState.x);
    if (!reads_and_closes(p, "trap", demo_data::kTrapText, font0)) return;
    p.report("life_after_trap", tamsin_word(202));
    p.report("attribute_5", tamsin_word(42 + 8 * 5));
    // Once only: standing on, the trap does not bite again.
    if (!p.frames(120)) return;
    p.report("trap_again", text_window_open() ? 1 : 0);
    p.report("life_later", tamsin_word(202));

    if (!walk(p, SDLK_LEFT, demo_data::kSpringX, -1) || !reads_and_closes(p, "spring", demo_data::kSpringText, font0) ||
        !nothing_back(p, "spring"))
        return;
    p.report("life_after_spring", tamsin_word(202));

    const int32_t gold = Get_party_gold();
    p.report("gold_before", gold);
    // The stump's text names the gold; the flight runs once it is closed.
    g_play = &p;
    UI_refresh_hook = &watch_gold;
    const bool walked = walk(p, SDLK_LEFT, demo_data::kSimpleChestX, -1) &&
                        reads_and_closes(p, "stump", demo_data::kStumpText, font0);
    UI_refresh_hook = nullptr;
    if (!walked || !p.until("standing", on_the_map, 300)) return;
    report_flight(p);
    // The leader's portrait, where the flight ended: its centre.
    for (const Play::Object& o : Play::objects())
        if (o.handle == Status_member_handles[0])
            p.report("portrait_centre", std::to_string(o.x + (o.width - 16) / 2) + "," +
                                            std::to_string(o.y + (o.height - 16) / 2));
    p.report("chest_at", GameState.x);
    p.report("gold_after", Get_party_gold());

    if (!walk(p, SDLK_LEFT, demo_data::kDoorX, -1) || !reads_and_closes(p, "door", demo_data::kDoorOpenText, font0) ||
        !nothing_back(p, "door"))
        return;
    p.report("door_state", Door_state);
    p.report("door_number", Door_event_data.door);
    p.report("door_flag", Read_bit(2, demo_data::kDoorNumber) ? 1 : 0);
    if (!walk(p, SDLK_LEFT, demo_data::kChestX, -1) || !reads_and_closes(p, "chest", demo_data::kChestOpenText, font0) ||
        !nothing_back(p, "chest"))
        return;
    p.report("chest_state", Chest_state);
    p.report("chest_number", Chest_event_data.chest);
    p.report("chest_flag", Read_bit(1, demo_data::kChestNumber) ? 1 : 0);

    // Use item on the square west of the party: the torch (the only item on
    // Tamsin's body, so the selection's first slot) becomes a healing herb.
    const uint8_t herbs = uint8_t(tamsin_word(Character_slot_offset(FIRST_BACKPACK_SLOT)));
    if (!walk(p, SDLK_LEFT, demo_data::kUseSquareX + 1, -1) || !p.frames(6)) return;
    p.report("use_from", GameState.x);
    const int sx = (demo_data::kUseSquareX - 1 - view_origin_column) * 16 - (view_scroll_buffer.view_x & 15);
    const int sy = (demo_data::kGoodsY - 1 - view_origin_row) * 16 - (view_scroll_buffer.view_y & 15);
    p.mouse_move(sx + 8, sy + 8);
    if (!p.frames(2)) return;
    p.button(SDL_BUTTON_RIGHT, true);
    const bool selecting =
        p.until("square selection", [] { return Module_stack[Module_depth].step == Map2DSquareSelectModule.step; }, 60);
    if (!selecting || !p.frames(3)) return;
    p.button(SDL_BUTTON_RIGHT, false);
    constexpr uint16_t kUseItemEntry = 9;
    if (!p.until("the pop-up's Use item", [] { return Play::popup_entry(kUseItemEntry).handle != 0; }, 120) ||
        !p.frames(2) || !p.click_object(Play::popup_entry(kUseItemEntry)))
        return;
    if (!p.until("the item selection", [] { return !Play::objects_of_class(Item_select_slot_class()).empty(); }, 300) ||
        !p.frames(4) || !p.click_object(Play::objects_of_class(Item_select_slot_class()).front()))
        return;
    p.mouse_move(kRestX, kRestY);
    if (!reads_and_closes(p, "herb", demo_data::kHerbText, font0)) return;
    p.report("body_4", tamsin_word(Character_slot_offset(4)) & 0xFF);
    p.report("herbs_gained", (tamsin_word(Character_slot_offset(FIRST_BACKPACK_SLOT)) & 0xFF) - (herbs & 0xFF));
    p.report("new_errors", ERROR_num_errors - errors);
}

}  // namespace

int main(int argc, char** argv) { return kx_play::main(argc, argv, {{"goods", goods}}); }
