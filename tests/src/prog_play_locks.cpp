// Scenarios of map 300's locks on the play driver (support/kx_play.h);
// test_play_locks.cpp runs them in demo directories and checks what they
// report.
//
//   locks  a new game, east and north inside the course to the hedge's
//          locks; the map pop-up menu's Touch on the door opens the door
//          screen (its picture read back against PICTURE0 18), the key
//          carried from Tamsin's backpack onto the padlock opens it (its
//          text, the door's bit); Touch on the locked chest opens its lock
//          screen (PICTURE0 13), the key opens it and the chest screen
//          follows (PICTURE0 12, the slots' items read back against
//          ITEMGFX); the bone charm is carried into the backpack, the exit
//          button leaves, and CURRENT's CHESTDT0 holds the chest without it;
//          the game saved in slot 1 carries that chest too.
//   door_way  a new game, to the hedge's locked door: its lock screen left
//          by the exit button (east is still barred), then opened with the
//          key, and the party held east through the door beyond the hedge.
//   merchant  a new game, east against the hedge on the path row; Touch
//          on the kind-7 merchant's hedge square opens the merchant screen
//          (its greeting closed), whose slots read back as the ITEMGFX
//          pictures of the generated stock; one torch bought through the
//          slot's menu (amount 1, the price question answered yes) flies
//          to Tamsin's portrait, lowers the gold by its price and lands in
//          her backpack; the exit button leaves, CURRENT's MERCHDT0 holds
//          the lowered stock and so does the game saved in slot 1.
//   colours_day  a new game; colours_continue: the game saved in slot 1
//          continued. Tamsin's life and spell points set to half their
//          maxima; the kind-7 merchant's screen: her bars in the status
//          band, the amounts over the pictures of her backpack and of the
//          stock and the gold heading beside its coin read back.
//   digits_day  a new game; digits_continue: the game saved in slot 1
//          continued. F1 opens Tamsin's inventory, then the kind-7
//          merchant's screen: the digits of every amount over the
//          pictures of her backpack and of the stock are cut from the
//          screen and read as the player reads them; over an empty slot
//          of each list the game's Draw_item draws every item picture with
//          the amounts 2 to 99, whose digits are read the same way.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "platform/gamemem.h"
#include "src/bit_arrays.h"
#include "src/chest.h"
#include "src/doors.h"
#include "src/game_state.h"
#include "src/invento.h"
#include "src/invento_counters.h"
#include "src/item_icons.h"
#include "src/merchant.h"
#include "src/party_gold.h"
#include "src/statarea.h"
#include "src/ui/inputnr.h"
#include "src/ui/popup.h"
#include "src/lock.h"
#include "src/map/2d_input.h"
#include "src/map/2d_view.h"
#include "src/ui/selwin.h"
#include "src/party.h"
#include "src/party_logic.h"
#include "src/prtlogic.h"
#include "src/ui/itemlist.h"
#include "zk/opm.h"
#include "zk/text.h"
#include "src/xld_writer.h"
#include "support/digit_reading.h"
#include "support/kx_play.h"
#include "support/kx_play_steps.h"
#include "support/text_reference.h"
#include "tools/demo_gen/demo_data.h"
#include "zk/error.h"
#include "zk/mem.h"

namespace {

using kx_play::Play;
using namespace kx_play;
using namespace digit_reading;

constexpr int kRestX = 340, kRestY = 180;
constexpr uint16_t kTouchEntry = 8;
constexpr int kTitleBand = 12;

int square_x(int x) { return (x - 1 - view_origin_column) * 16 - (view_scroll_buffer.view_x & 15); }
int square_y(int y) { return (y - 1 - view_origin_row) * 16 - (view_scroll_buffer.view_y & 15); }

// Holds the key until the party stands on column x or row y.
bool walk(Play& p, SDL_Keycode key, int x, int y) {
    p.key_down(key);
    const bool there =
        p.until("the walk", [x, y] { return (x >= 0 && GameState.x == x) || (y >= 0 && GameState.y == y); }, 2400);
    p.key_up(key);
    return there && p.until("standing", on_the_map, 120) && p.frames(10);
}

// The right button pressed on the party's square, moved onto the square
// and released: the pop-up menu's Touch clicked.
bool touch(Play& p, int x, int y) {
    p.mouse_move(square_x(GameState.x) + 8, square_y(GameState.y) + 8);
    if (!p.frames(2)) return false;
    p.button(SDL_BUTTON_RIGHT, true);
    if (!p.until("square selection", [] { return Module_stack[Module_depth].step == Map2DSquareSelectModule.step; },
                 60) ||
        !p.frames(3))
        return false;
    p.mouse_move(square_x(x) + 8, square_y(y) + 8);
    if (!p.frames(3)) return false;
    p.button(SDL_BUTTON_RIGHT, false);
    return p.until("the pop-up's Touch", [] { return Play::popup_entry(kTouchEntry).handle != 0; }, 120) &&
           p.frames(2) && p.click_object(Play::popup_entry(kTouchEntry));
}

// Picture n of PICTURE0, decoded (ByteRun1 rows); empty when unreadable.
std::vector<uint8_t> picture(uint16_t n, int& w, int& h) {
    const std::string b = xld_subfile(Play::file("XLDLIBS/PICTURE0.XLD"), size_t(n - 1));
    const size_t bmhd = b.find("BMHD"), body = b.find("BODY");
    if (bmhd == std::string::npos || body == std::string::npos || bmhd + 12 > b.size()) return {};
    w = uint8_t(b[bmhd + 8]) << 8 | uint8_t(b[bmhd + 9]);
    h = uint8_t(b[bmhd + 10]) << 8 | uint8_t(b[bmhd + 11]);
    std::vector<uint8_t> px;
    for (size_t at = body + 8; at < b.size() && px.size() < size_t(w) * h;) {
        const int8_t c = int8_t(b[at++]);
        if (c >= 0) {
            for (int i = 0; i <= c && at < b.size(); i++) px.push_back(uint8_t(b[at++]));
        } else if (c != -128 && at < b.size()) {
            px.insert(px.end(), size_t(1 - c), uint8_t(b[at++]));
        }
    }
    px.resize(size_t(w) * h);
    return px;
}

// Pixels of the screen's left window (135 x 192) that differ from the
// picture shown centred in it, outside the window's objects and its title band.
int picture_mismatches(Play& p, uint16_t n) {
    int w = 0, h = 0;
    const std::vector<uint8_t> pic = picture(n, w, h);
    if (pic.empty()) return -1;
    const std::vector<uint8_t> s = p.screen();
    const int ox = (135 - w) / 2, oy = (192 - h) / 2;
    int bad = 0;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const int sx = ox + x, sy = oy + y;
            bool covered = sy < kTitleBand;
            for (const Play::Object& o : Play::children_of(Left_display_handle))
                // (an item list's grid reaches one pixel past its width)
                covered = covered || (sx >= o.x && sx <= o.x + o.width && sy >= o.y && sy <= o.y + o.height);
            if (covered) continue;
            if (s[size_t(sy) * W + sx] != pic[size_t(y) * w + x] && std::getenv("KX_LOCKS_DEBUG"))
                std::printf("miss %d,%d\n", sx, sy);
            bad += s[size_t(sy) * W + sx] != pic[size_t(y) * w + x];
        }
    return bad;
}

// The slot of the list showing its slot n holds the item's picture (ITEMGFX,
// picture item - 1, colour 0 transparent) above the amount printed over its
// lower rows.
bool slot_reads(Play& p, uint16_t list, uint16_t n, uint16_t item) {
    const uint32_t slot = Find_item_slot(list, n);
    const UiObject* o = slot ? Game_ToHostAs<UiObject>(slot) : nullptr;
    if (!o) return false;
    const std::string gfx = Play::file("XLDLIBS/ITEMGFX");
    const std::vector<uint8_t> s = p.screen();
    for (int y = 0; y < 9; y++)
        for (int x = 0; x < 16; x++) {
            const size_t at = size_t(item - 1) * 256 + size_t(y * 16 + x);
            const uint8_t c = at < gfx.size() ? uint8_t(gfx[at]) : 0;
            if (c && s[size_t(o->y + y) * W + size_t(o->x + x)] != c) return false;
        }
    return true;
}

// The module runs, on top or under a window.
bool running(const ModuleRecord& m) {
    for (uint16_t l = 1; l <= Module_depth; l++)
        if (Module_stack[l].init == m.init) return true;
    return false;
}

Play::Object object_at(uint32_t address) {
    const UiObject* o = address ? Game_ToHostAs<UiObject>(address) : nullptr;
    return o ? Play::Object{o->handle, o->parent, o->ui_class, o->x, o->y, o->width, o->height} : Play::Object{};
}

// The key carried from its backpack slot onto the padlock.
bool key_onto_lock(Play& p) {
    const Play::Object key = object_at(Find_item_slot(Backpack_list_handle, demo_data::kKeyBackpackSlot));
    const std::vector<Play::Object> locks = Play::objects_of_class(Lock_object_class());
    if (!p.check("key slot and padlock", key.handle && locks.size() == 1)) return false;
    if (!p.click_object(key) || !p.until("the key carried", [] { return Drag_active != 0; }, 120)) return false;
    return p.click_object(locks[0]);
}

// Byte `offset` of packet `slot` (0 quantity, 4 the item's low byte) in
// sub-file n of a library, 0xFFFF when it has none.
uint16_t packet_byte(const std::string& lib, uint16_t n, uint16_t slot, size_t offset) {
    const std::string b = xld_subfile(lib, size_t(n - 1));
    const size_t at = 6u * (slot - 1u);
    return at + 6 <= b.size() ? uint8_t(b[at + offset]) : 0xFFFF;
}

uint16_t stored_chest_item(uint16_t chest, uint16_t slot) {
    return packet_byte(Play::file("XLDLIBS/CURRENT/CHESTDT0.XLD"), chest, slot, 4);
}

// The library of file type `type`, library 0, in saved game 1 (records of
// u32 size, u16 type, u16 library, the library file).
std::string saved_library(uint16_t type) {
    const std::string save = Play::file("SAVES/SAVE.001");
    for (size_t at = save.find("XLD0"); at != std::string::npos; at = save.find("XLD0", at + 1))
        if (at >= 8 && u32le(save, at - 4) == type) return save.substr(at, u32le(save, at - 8));
    return {};
}

uint16_t saved_chest_item(uint16_t chest, uint16_t slot) { return packet_byte(saved_library(33), chest, slot, 4); }

// Escape, Save game, the first slot, a name.
bool save_game(Play& p, const char* name) {
    return p.key(SDLK_ESCAPE) && p.until("main menu", menu_shown, 300) && choose(p, kTextSave, "Save game") &&
           p.until("saved-game list", [] { return !Play::objects_of_class(List_entry_class()).empty(); }, 300) &&
           p.click_object(Play::objects_of_class(List_entry_class()).front()) && p.frames(5) && p.text(name) &&
           p.key(SDLK_RETURN) && p.until("menu after the save", menu_shown, 600);
}

// The inventory's exit button.
Play::Object exit_button() {
    for (const Play::Object& o : Play::children_of(Inventory_screen_handle))
        if (o.x == 135 + 154 && o.y == 171) return o;
    return {};
}

// A new game, then east to the lock's column and north to row y; the
// square reached is reported.
bool walk_to_the_lock(Play& p, int y) {
    if (!new_game(p) || !p.frames(10)) return false;
    if (!walk(p, SDLK_RIGHT, demo_data::kLockStandX, -1) || !walk(p, SDLK_UP, -1, y)) return false;
    p.report("at", std::to_string(GameState.x) + "," + std::to_string(GameState.y));
    return true;
}

void locks(Play& p) {
    using namespace demo_data;
    const uint32_t errors = ERROR_num_errors;
    if (!walk_to_the_lock(p, kLockStandY)) return;

    // The door.
    if (!touch(p, kLockDoorX, kLockDoorY) ||
        !p.until("the door screen", [] { return running(DoorModule); }, 600))
        return;
    if (!read_text_window(p, "the door's lock text") || !p.frames(6)) return;
    p.mouse_move(kRestX, kRestY);
    if (!p.frames(4)) return;
    p.report("door_picture_mismatches", picture_mismatches(p, kDoorPicture));
    if (!key_onto_lock(p) || !read_text_window(p, "the door's open text") ||
        !p.until("the map after the door", on_the_map, 600))
        return;
    p.report("door_bit", Read_bit(DOOR_BIT_ARRAY, kLockDoorNumber) ? 1 : 0);
    p.report("key_kept", Drag_active == 0 && Count_backpack_item(Member_character_data(1), kKeyItem) == 1 ? 1 : 0);

    // The locked chest: its lock screen, then the chest screen.
    if (!touch(p, kLockChestX, kLockChestY) ||
        !p.until("the chest lock screen", [] { return running(ChestLockModule); }, 600))
        return;
    if (!read_text_window(p, "the chest's lock text") || !p.frames(6)) return;
    p.mouse_move(kRestX, kRestY);
    if (!p.frames(4)) return;
    p.report("lock_picture_mismatches",
             picture_mismatches(p, kChestPictureLock));
    if (!key_onto_lock(p) ||
        !p.until("the chest screen", [] { return running(ChestModule); }, 600))
        return;
    if (!read_text_window(p, "the chest's open text") || !p.frames(6)) return;
    p.mouse_move(kRestX, kRestY);
    if (!p.frames(4)) return;
    p.report("chest_bit_before_leaving", Read_bit(CHEST_BIT_ARRAY, kLockChest) ? 1 : 0);
    p.report("chest_picture_mismatches", picture_mismatches(p, kChestPictureFilled));
    p.check("pick slot", slot_reads(p, Chest_item_list, 1, kLockPickItem));
    p.check("charm slot", slot_reads(p, Chest_item_list, 2, kCharmItem));
    // The charm (one: no question) into the first empty backpack slot.
    const Play::Object charm = object_at(Find_item_slot(Chest_item_list, 2));
    if (!p.click_object(charm) || !p.until("the charm carried", [] { return Drag_active != 0; }, 120)) return;
    const Play::Object empty = object_at(Find_item_slot(Backpack_list_handle, 5));
    if (!p.click_object(empty) || !p.until("the charm put down", [] { return Drag_active == 0; }, 120)) return;
    p.report("charm_in_backpack", Count_backpack_item(Member_character_data(1), kCharmItem));
    if (!p.click_object(exit_button()) || !p.until("the map after the chest", on_the_map, 600) || !p.frames(10))
        return;
    p.report("chest_bit", Read_bit(CHEST_BIT_ARRAY, kLockChest) ? 1 : 0);
    p.report("stored_slot_1", stored_chest_item(kLockChest, 1));
    p.report("stored_slot_2", stored_chest_item(kLockChest, 2));
    // The saved game carries the chest.
    if (!save_game(p, "locks")) return;
    p.report("saved_slot_1", saved_chest_item(kLockChest, 1));
    p.report("saved_slot_2", saved_chest_item(kLockChest, 2));
    p.report("new_errors", ERROR_num_errors - errors);
    std::string seen;
    for (uint16_t i = uint16_t(errors); i < ERROR_num_errors; i++) {
        const ErrorStackEntry& e = ERROR_stack[i];
        const char* module = static_cast<const char*>(Game_ToHostChecked(e.module_name, 1));
        seen += std::string(module ? module : "?") + ":" + std::to_string(e.data[0] | e.data[1] << 8) + " ";
    }
    p.report("errors", seen);
}

// Right held from the party's square for `frames` ticks or until it stands
// on column x: the column it stands on then.
int hold_right(Play& p, int x, int frames) {
    p.key_down(SDLK_RIGHT);
    for (int f = 0; f < frames && GameState.x != x; f++)
        if (!p.frames(1)) break;
    p.key_up(SDLK_RIGHT);
    p.until("standing", on_the_map, 120);
    p.frames(10);
    return GameState.x;
}

void door_way(Play& p) {
    using namespace demo_data;
    const uint32_t errors = ERROR_num_errors;
    if (!walk_to_the_lock(p, kLockDoorY)) return;
    // The lock screen left by its exit button: the hedge still bars the way.
    if (!touch(p, kLockDoorX, kLockDoorY) || !p.until("the door screen", [] { return running(DoorModule); }, 600) ||
        !read_text_window(p, "the door's lock text") || !p.frames(6) || !p.click_object(exit_button()) ||
        !p.until("the map after leaving the door", on_the_map, 600))
        return;
    p.report("shut_x", hold_right(p, kLockDoorX + 1, 120));
    // Opened with the key: the hedge square becomes an archway the party
    // walks through to the grass beyond the hedge.
    if (!touch(p, kLockDoorX, kLockDoorY) || !p.until("the door screen again", [] { return running(DoorModule); }, 600) ||
        !read_text_window(p, "the door's lock text again") || !p.frames(6))
        return;
    p.mouse_move(kRestX, kRestY);
    if (!p.frames(4) || !key_onto_lock(p) || !read_text_window(p, "the door's open text") ||
        !p.until("the map after the door", on_the_map, 600) || !p.frames(10))
        return;
    p.report("door_bit", Read_bit(DOOR_BIT_ARRAY, kLockDoorNumber) ? 1 : 0);
    hold_right(p, kLockDoorX + 1, 300);
    p.report("through", std::to_string(GameState.x) + "," + std::to_string(GameState.y));
    p.report("new_errors", ERROR_num_errors - errors);
}

void merchant(Play& p) {
    using namespace demo_data;
    const uint32_t errors = ERROR_num_errors;
    if (!new_game(p) || !p.frames(10)) return;
    if (!walk(p, SDLK_RIGHT, kLockStandX, -1)) return;
    p.report("at", std::to_string(GameState.x) + "," + std::to_string(GameState.y));
    if (!touch(p, kMerchantX, kMerchantY) ||
        !p.until("the merchant screen", [] { return running(MerchantModule); }, 600))
        return;
    if (!read_text_window(p, "the merchant's greeting") || !p.frames(6)) return;
    p.mouse_move(kRestX, kRestY);
    if (!p.frames(4)) return;
    p.check("herb slot", slot_reads(p, Merchant_item_list, 1, kHerbItem));
    p.check("torch slot", slot_reads(p, Merchant_item_list, 2, kTorchItem));
    const int32_t gold = Get_party_gold();
    const uint16_t torches = Count_backpack_item(Member_character_data(1), kTorchItem);
    // The torch slot's menu: Buy.
    const Play::Object torch = object_at(Find_item_slot(Merchant_item_list, 2));
    if (!p.click_object(torch, SDL_BUTTON_RIGHT) ||
        !p.until("the stock menu", [] { return Play::popup_entry(MERCHANT_TEXT_BUY).handle != 0; }, 120) ||
        !p.click_object(Play::popup_entry(MERCHANT_TEXT_BUY)) ||
        !p.until("the amount", [] { return !Play::objects_of_class(Number_window_class()).empty(); }, 300) ||
        !p.frames(4))
        return;
    Play::Object ok;
    for (const Play::Object& o : Play::children_of(Play::objects_of_class(Number_window_class()).front().handle))
        if (o.ui_class == Button_class()) ok = o;
    if (!p.click_object(ok)) return;
    p.mouse_move(kRestX, kRestY);
    if (!answer_yes(p)) return;
    p.mouse_move(kRestX, kRestY);
    // The flight ends over Tamsin's portrait before the done text.
    if (!p.until("the torch's flight", [] { return Item_icon_flights > 0; }, 600)) return;
    const UiObject* tamsin = UI_Object(Status_member_handles[0]);
    p.report("flight_to_portrait", tamsin && Item_icon_last_target[0] == tamsin->x + (tamsin->width - 16) / 2 &&
                                           Item_icon_last_target[1] == tamsin->y + (tamsin->height - 16) / 2
                                       ? 1
                                       : 0);
    if (!read_text_window(p, "the merchant's done text")) return;
    p.report("gold_paid", uint64_t(gold - Get_party_gold()));
    p.report("torches_gained", Count_backpack_item(Member_character_data(1), kTorchItem) - torches);
    if (!p.click_object(exit_button()) || !p.until("the map after the merchant", on_the_map, 600) || !p.frames(10))
        return;
    p.report("stored_torches", packet_byte(Play::file("XLDLIBS/CURRENT/MERCHDT0.XLD"), kMerchantNumber, 2, 0));
    p.report("stored_herbs", packet_byte(Play::file("XLDLIBS/CURRENT/MERCHDT0.XLD"), kMerchantNumber, 1, 0));
    if (!save_game(p, "merchant")) return;
    p.report("saved_torches", packet_byte(saved_library(MERCHANT_FILE_TYPE), kMerchantNumber, 2, 0));
    p.report("new_errors", ERROR_num_errors - errors);
}

// ---- Colours the player meets -----------------------------------------------------------

// Contrast of two shown colours, the first over the second (their relative
// luminances, each plus 0.05), times ten: below 10 when the first is darker.
int contrast_x10(uint32_t a, uint32_t b) { return int(10 * (luminance(a) + 0.05) / (luminance(b) + 0.05)); }

uint8_t* tamsin_data() {
    const uint32_t h = PartyMemberHandles[0].character_data;
    const uint32_t a = h ? MEM_GetPointer(h) : 0;
    return a ? Game_ToHostAs<uint8_t>(a) : nullptr;
}

// Tamsin's bars in the status band (member 1: x 10, life row 39, spell row
// 42 of the band) once her life and spell points stand at half their
// maxima: the pixels of the row in the colour of its left end (the full
// part), and that colour over the one of its right end (the empty part).
void report_bars(Play& p) {
    const std::vector<uint8_t> s = p.screen();
    const std::vector<uint32_t> c = p.palette();
    for (const auto& [name, row] : {std::pair{"life", 39}, {"spell", 42}}) {
        const size_t y = size_t(Status_area_top) + size_t(row);
        const uint8_t full = s[y * W + 10], empty = s[y * W + 29];
        int shown = 0;
        for (int x = 10; x < 30; x++) shown += s[y * W + size_t(x)] == full;
        p.report(std::string(name) + "_bar_full", shown);
        p.report(std::string(name) + "_bar_contrast_x10", contrast_x10(c[full], c[empty]));
    }
}

// The amounts printed over the pictures of a list's slots n (1-24) that
// hold 2 to 254 of an item (packets at `packets`): each is found across the
// slot's width where FONTS0's font 0 in ink 1 with its shadow in ink 0
// draws it at the slot's y + 12 pixel for pixel, and its digits' light
// pixels (ink 1's shades 3-7) stand out of the item's picture: the
// contrast of the darkest of them over the lightest pixel of the picture
// (ITEMGFX, by the item's record) that the digits and their shadows leave
// in the digits' cells, between and beside the strokes. Reported as
// "name_amounts" (the amounts found, in slot order) and
// "name_amount_contrast_x10" (the lowest).
void report_amounts(Play& p, const std::string& name, uint16_t list, const uint8_t* packets,
                    const std::vector<uint8_t>& font0) {
    const std::vector<uint8_t> s = p.screen();
    const std::vector<uint32_t> colours = p.palette();
    const uint8_t* ink = text_reference::kInks[1];
    const std::string items = Play::file("XLDLIBS/ITEMLIST.DAT"), gfx = Play::file("XLDLIBS/ITEMGFX");
    std::string found;
    int lowest = 1000;
    for (uint16_t n = 1; n <= 24 && packets; n++) {
        const uint8_t quantity = packets[6 * (n - 1)];
        if (quantity < 2 || quantity == 255) continue;
        const Play::Object o = object_at(Find_item_slot(list, n));
        const size_t record = size_t(packets[6 * (n - 1) + 4] | packets[6 * (n - 1) + 5] << 8) * 40 - 40;
        const size_t picture = record + 36 <= items.size()
                                   ? size_t(uint8_t(items[record + 34]) | uint8_t(items[record + 35]) << 8) * 256
                                   : gfx.size();
        const auto opaque = [&](int x, int y) {
            const size_t at = picture + size_t((y - o.y) * 16 + (x - o.x));
            return x >= o.x && x < o.x + 16 && y < o.y + 16 && at < gfx.size() && gfx[at] != 0;
        };
        char amount[8];
        std::snprintf(amount, sizeof amount, "%3u", unsigned(quantity));
        bool read = false;
        for (int dx = -2; dx <= 6 && !read; dx++) {
            text_reference::Picture pic(W, H, 0, 0, W, H);
            text_reference::ref_print(pic, 0, text_reference::NORS, o.x + dx, o.y + 12, amount, 1, 0, 6, &font0);
            int inked = 0;
            read = true;
            double darkest = 1;
            int x0 = W, x1 = 0;
            for (int y = o.y + 12; y < o.y + 20 && read; y++)
                for (int x = o.x - 2; x < o.x + 18 && read; x++) {
                    const size_t i = size_t(y) * W + size_t(x);
                    if (!pic.px[i]) continue;
                    inked++;
                    read = s[i] == pic.px[i];
                    if (std::find(ink + 2, ink + 7, pic.px[i]) != ink + 7) {
                        darkest = std::min(darkest, luminance(colours[pic.px[i]]));
                        x0 = std::min(x0, x), x1 = std::max(x1, x);
                    }
                }
            read = read && inked > 0;
            if (!read) continue;
            // The digits' cells: the rows of their strokes (6), across their columns.
            double lightest = 0;
            for (int y = o.y + 12; y < o.y + 18; y++)
                for (int x = x0; x <= x1; x++) {
                    const size_t i = size_t(y) * W + size_t(x);
                    if (!pic.px[i] && opaque(x, y)) lightest = std::max(lightest, luminance(colours[s[i]]));
                }
            lowest = std::min(lowest, int(10 * (darkest + 0.05) / (lightest + 0.05)));
        }
        found += (found.empty() ? "" : ",") + std::to_string(read ? quantity : 0);
        if (!read)
            if (const char* dir = std::getenv("KX_PLAY_PPM")) p.save_ppm(std::string(dir) + "/" + name + ".ppm");
    }
    p.report(name + "_amounts", found);
    p.report(name + "_amount_contrast_x10", lowest);
}

// The merchant's party-gold counter: system text 585 found on its top row
// where FONTS0's font 0 in ink 1 with its shadow draws it pixel for pixel,
// and no other pixel of the word's box in a grey of the interface (the ink's
// colours and the coin's): the word reads beside the coin.
void report_gold_heading(Play& p, const std::vector<uint8_t>& font0) {
    const std::vector<Play::Object> counters = Play::objects_of_class(Party_gold_counter_class());
    if (!p.check("the party-gold counter", counters.size() == 1)) return;
    const Play::Object o = counters.front();
    const std::string texts = Play::file("XLDLIBS/ENGLISH/SYSTEXTS");
    const std::string tag = "[0585";
    const size_t at = texts.find(tag);
    std::string word = at == std::string::npos ? "" : texts.substr(at + tag.size() + 1);
    word = word.substr(0, std::min(word.find('{'), word.find(']')));
    const std::vector<uint8_t> s = p.screen();
    int found = -1;
    for (int x = o.x; x < o.x + o.width && found < 0 && !word.empty(); x++) {
        text_reference::Picture pic(W, H, 0, 0, W, H);
        text_reference::ref_print(pic, 0, text_reference::NORS, x, o.y + 1, word, 1, 0, 6, &font0);
        bool same = true;
        int inked = 0, right = x;
        for (int y = o.y + 1; y < o.y + 10; y++)
            for (int xx = x; xx < x + 8 * int(word.size()) && xx < W; xx++)
                if (pic.px[size_t(y) * W + size_t(xx)]) right = std::max(right, xx);
        for (int y = o.y + 1; y < o.y + 10 && same; y++)
            for (int xx = x; xx <= right && same; xx++) {
                const size_t i = size_t(y) * W + size_t(xx);
                if (pic.px[i]) inked++, same = s[i] == pic.px[i];
                else same = s[i] < 193 || s[i] > 207;
            }
        if (same && inked > 0) found = x - o.x;
    }
    p.report("gold_word", word);
    p.report("gold_word_at", found);
    if (found < 0)
        if (const char* dir = std::getenv("KX_PLAY_PPM")) p.save_ppm(std::string(dir) + "/gold.ppm");
}

// A new game (colours_day) or the game saved in slot 1 continued
// (colours_continue); Tamsin's life and spell points set to half their
// maxima, her bars read; east against the hedge, the kind-7 merchant's
// screen: the amounts over the pictures of Tamsin's backpack and the
// stall's stock and the gold heading read back.
// A new game, or the game saved in slot 1 continued, on map 300 with its
// hour reported: false when the run failed on the way.
bool start_on_map_300(Play& p, bool continued) {
    if (continued ? !(p.until("start-up menu", menu_shown, 600) && p.frames(2) &&
                      choose(p, kTextContinue, "Continue") &&
                      p.until("map 300", [] { return on_the_map() && GameState.map == 300; }, 1200))
                  : !new_game(p))
        return false;
    if (!p.frames(10)) return false;
    p.report("hour", GameState.hour);
    return true;
}

void colours(Play& p, bool continued) {
    using namespace demo_data;
    const std::vector<uint8_t> font0 = font0_glyphs();
    if (!p.check("font 0 of FONTS0", font0.size() >= 111 * 64)) return;
    if (!start_on_map_300(p, continued)) return;
    uint8_t* t = tamsin_data();
    if (!p.check("Tamsin's data", t != nullptr)) return;
    for (const size_t points : {size_t(202), size_t(208)}) {
        const uint16_t half = uint16_t((t[points + 2] | t[points + 3] << 8) / 2);
        t[points] = uint8_t(half), t[points + 1] = uint8_t(half >> 8);
    }
    if (!walk(p, SDLK_RIGHT, kLockStandX, -1) || !touch(p, kMerchantX, kMerchantY) ||
        !p.until("the merchant screen", [] { return running(MerchantModule); }, 600) ||
        !read_text_window(p, "the merchant's greeting") || !p.frames(6))
        return;
    p.mouse_move(kRestX, kRestY);
    if (!p.frames(40)) return;
    if (const char* dir = std::getenv("KX_PLAY_PPM")) p.save_ppm(std::string(dir) + "/stall.ppm");
    report_bars(p);
    t = tamsin_data();
    report_amounts(p, "backpack", Backpack_list_handle, t ? t + Character_slot_offset(FIRST_BACKPACK_SLOT) : nullptr,
                   font0);
    const uint32_t stock = Merchant_data_handle ? MEM_GetPointer(Merchant_data_handle) : 0;
    report_amounts(p, "stock", Merchant_item_list, stock ? Game_ToHostAs<uint8_t>(stock) : nullptr, font0);
    report_gold_heading(p, font0);
}

void colours_day(Play& p) { colours(p, false); }
void colours_continue(Play& p) { colours(p, true); }

// ---- Reading the amounts' digits ----------------------------------------
//
// Read as support/digit_reading.h reads digits: the ground around the
// amounts is the item's picture and the slot's own.

// Picture number of frame `frame` of an item (ITEMLIST.DAT's 40-byte
// records: the frames at 29, the pictures from 34), -1 when unknown.
int item_picture(const std::string& items, uint16_t item, int frame) {
    const size_t record = size_t(item - 1) * 40;
    if (item == 0 || record + 40 > items.size()) return -1;
    if (frame >= uint8_t(items[record + 29])) frame = 0;
    const size_t at = record + 34 + 2 * size_t(frame);
    return uint8_t(items[at]) | uint8_t(items[at + 1]) << 8;
}

// The digits of the amounts over the pictures of a list's slots that hold
// 2 to 99 of an item (packets at `packets`), cut from the screen. The ground
// of a pixel is the item's picture (ITEMGFX) where it is opaque and else the
// slot's own ground, taken as the lightest pixel the amount leaves in the
// slot's lower rows where the picture is transparent.
DigitReading read_list_amounts(Play& p, uint16_t list, const uint8_t* packets, const std::vector<uint8_t>& font0,
                               const std::string& name) {
    DigitReading r;
    const std::vector<uint8_t> s = p.screen();
    const std::vector<uint32_t> colours = p.palette();
    const std::string items = Play::file("XLDLIBS/ITEMLIST.DAT"), gfx = Play::file("XLDLIBS/ITEMGFX");
    for (uint16_t n = 1; n <= 24 && packets; n++) {
        const uint8_t* packet = packets + 6 * (n - 1);
        if (packet[0] < 2 || packet[0] > 99) continue;
        const Play::Object o = object_at(Find_item_slot(list, n));
        if (!o.handle) continue;
        const int picture = item_picture(items, uint16_t(packet[4] | packet[5] << 8), 0);
        const auto picture_at = [&](int x, int y) -> int {
            const size_t at = size_t(picture) * 256 + size_t((y - o.y) * 16 + (x - o.x));
            if (picture < 0 || x < o.x || x >= o.x + 16 || y < o.y || y >= o.y + 16 || at >= gfx.size()) return 0;
            return uint8_t(gfx[at]);
        };
        char amount[8];
        std::snprintf(amount, sizeof amount, "%3u", unsigned(packet[0]));
        const int width = text_width(amount), tx = o.x + (width < 16 ? (16 - width) / 2 : 0), ty = o.y + 12;
        const std::vector<DigitCell> cells = digit_cells(amount, tx);
        double slot_ground = 0;
        for (int y = ty; y < o.y + 20; y++)
            for (int x = o.x; x < o.x + 16; x++)
                if (!picture_at(x, y) && (x < cells.front().x - 1 || x > cells.back().x + cells.back().w + 1))
                    slot_ground = std::max(slot_ground, luminance(colours[s[size_t(y) * W + size_t(x)]]));
        const auto ground = [&](int x, int y) {
            double l = 0;
            for (int yy = std::max(ty, y - 1); yy <= y + 1; yy++)
                for (int xx = x - 1; xx <= x + 1; xx++) {
                    const int c = picture_at(xx, yy);
                    l = std::max(l, c ? luminance(colours[size_t(c)]) : slot_ground);
                }
            return l;
        };
        read_digits(amount, tx, ty,
                    [&](int x, int y) {
                        return x >= 0 && y >= 0 && x < W && y < H && stands_out(colours[s[size_t(y) * W + size_t(x)]], ground(x, y));
                    },
                    font0, name + " slot " + std::to_string(n), r);
    }
    return r;
}

// Records the game's drawing below is handed, in the game memory.
template <class T>
T& game_record() {
    static T* record = new (x86_malloc(sizeof(T))) T{};
    return *record;
}

// Over the ground of an empty slot of the list (with 4 columns of its
// surroundings on either side, copied from the screen into a pixel map of
// its own), the game's Draw_item draws every frame of every item with the
// amounts 2 to 99, and once without an amount (the ground each pixel is
// read against).
DigitReading read_every_amount(Play& p, uint16_t list, const uint8_t* packets, const std::vector<uint8_t>& font0,
                               const std::string& name) {
    DigitReading r;
    Play::Object empty{};
    for (uint16_t n = 1; n <= 24 && packets && !empty.handle; n++)
        if (packets[6 * (n - 1) + 4] == 0 && packets[6 * (n - 1) + 5] == 0) empty = object_at(Find_item_slot(list, n));
    if (!p.check(name + ": an empty slot", empty.handle != 0)) return r;
    const std::vector<uint8_t> s = p.screen();
    const std::vector<uint32_t> colours = p.palette();
    constexpr int kW = 24, kH = 20, kLeft = 4;
    OPM& map = game_record<OPM>();
    ItemPacket& packet = game_record<ItemPacket>();
    if (!p.check(name + ": a pixel map", OPM_New(kW, kH, 1, Game_ToGame(&map), 0) == 1)) return r;
    auto* px = static_cast<uint8_t*>(Game_ToHostChecked(map.data, kW * kH));
    const auto draw = [&](uint16_t item, uint8_t quantity, uint16_t frame) {
        for (int y = 0; y < kH; y++)
            for (int x = 0; x < kW; x++) px[y * kW + x] = s[size_t(empty.y + y) * W + size_t(empty.x - kLeft + x)];
        packet = ItemPacket{quantity, 0, 0, 0, item};
        Draw_item(Game_ToGame(&map), kLeft, 0, Game_ToGame(&packet), frame);
        return std::vector<uint8_t>(px, px + kW * kH);
    };
    double lum[256];
    for (int c = 0; c < 256; c++) lum[c] = luminance(colours[size_t(c)]);
    const std::string items = Play::file("XLDLIBS/ITEMLIST.DAT");
    // The game's drawing runs on the game thread (its texts lie on its
    // stack, in the game memory): in the wait's condition, once.
    bool drawn = false;
    const auto every = [&] {
        for (uint16_t item = 1; size_t(item) * 40 <= items.size(); item++)
            for (uint16_t frame = 0; frame < std::max(1, int(uint8_t(items[size_t(item - 1) * 40 + 29]))); frame++) {
                const std::vector<uint8_t> ground = draw(item, 1, frame);
                std::vector<double> lightest(kW * kH, 0);
                for (int y = 0; y < kH; y++)
                    for (int x = 0; x < kW; x++)
                        for (int yy = std::max(12, y - 1); yy <= std::min(kH - 1, y + 1); yy++)
                            for (int xx = std::max(0, x - 1); xx <= std::min(kW - 1, x + 1); xx++)
                                lightest[size_t(y * kW + x)] =
                                    std::max(lightest[size_t(y * kW + x)], lum[ground[size_t(yy * kW + xx)]]);
                for (unsigned q = 2; q <= 99; q++) {
                    const std::vector<uint8_t> shown = draw(item, uint8_t(q), frame);
                    std::vector<bool> ink(kW * kH);
                    for (size_t i = 0; i < ink.size(); i++) ink[i] = stands_out(colours[shown[i]], lightest[i]);
                    char amount[8];
                    std::snprintf(amount, sizeof amount, "%3u", q);
                    const int width = text_width(amount);
                    read_digits(amount, kLeft + (width < 16 ? (16 - width) / 2 : 0), 12,
                                [&](int x, int y) { return x >= 0 && y >= 0 && x < kW && y < kH && ink[size_t(y * kW + x)]; },
                                font0, name + " item " + std::to_string(item) + " frame " + std::to_string(frame), r);
                }
            }
        drawn = true;
    };
    p.until("every amount drawn", [&] {
        if (!drawn && on_game_thread()) every();
        return drawn;
    }, 10);
    OPM_Del(Game_ToGame(&map));
    return r;
}

// A new game (digits_day) or the game saved in slot 1 continued
// (digits_continue): F1 opens Tamsin's inventory, whose backpack's amounts
// and every amount over an empty slot of it are read ("inventory",
// "inventory_every"); the exit button leaves; east against the hedge the
// merchant's screen: Tamsin's backpack there, the stock, and every amount
// over an empty slot of the stock ("stall_backpack", "stall_stock",
// "stall_every").
void digits(Play& p, bool continued) {
    using namespace demo_data;
    const std::vector<uint8_t> font0 = font0_glyphs();
    if (!p.check("font 0 of FONTS0", font0.size() >= 111 * 64)) return;
    if (!start_on_map_300(p, continued)) return;
    if (!p.key(SDLK_F1) || !p.until("the inventory", [] { return running(InventoryModule); }, 600)) return;
    p.mouse_move(kRestX, kRestY);
    if (!p.frames(20)) return;
    const auto backpack = [] {
        uint8_t* t = tamsin_data();
        return t ? t + Character_slot_offset(FIRST_BACKPACK_SLOT) : nullptr;
    };
    report_reading(p, "inventory", read_list_amounts(p, Backpack_list_handle, backpack(), font0, "inventory"));
    report_reading(p, "inventory_every", read_every_amount(p, Backpack_list_handle, backpack(), font0, "inventory"));
    if (!p.click_object(exit_button()) || !p.until("the map after the inventory", on_the_map, 600) || !p.frames(10))
        return;
    if (!walk(p, SDLK_RIGHT, kLockStandX, -1) || !touch(p, kMerchantX, kMerchantY) ||
        !p.until("the merchant screen", [] { return running(MerchantModule); }, 600) ||
        !read_text_window(p, "the merchant's greeting") || !p.frames(6))
        return;
    p.mouse_move(kRestX, kRestY);
    if (!p.frames(40)) return;
    report_reading(p, "stall_backpack", read_list_amounts(p, Backpack_list_handle, backpack(), font0, "stall backpack"));
    const uint32_t stock_at = Merchant_data_handle ? MEM_GetPointer(Merchant_data_handle) : 0;
    const uint8_t* stock = stock_at ? Game_ToHostAs<uint8_t>(stock_at) : nullptr;
    report_reading(p, "stall_stock", read_list_amounts(p, Merchant_item_list, stock, font0, "stall stock"));
    report_reading(p, "stall_every", read_every_amount(p, Merchant_item_list, stock, font0, "stall"));
}

void digits_day(Play& p) { digits(p, false); }
void digits_continue(Play& p) { digits(p, true); }

}  // namespace

int main(int argc, char** argv) {
    return kx_play::main(argc, argv,
                         {{"locks", locks},
                          {"merchant", merchant},
                          {"door_way", door_way},
                          {"colours_day", colours_day},
                          {"colours_continue", colours_continue},
                          {"digits_day", digits_day},
                          {"digits_continue", digits_continue}});
}
