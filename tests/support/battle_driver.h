// Headless battles for tests: the files a battle reads (COMBACK0, MONGRP0,
// MONCHAR0, TACTICO0, MONGFX0) and a driver that acts between the rounds, where the
// player would use the tactical window: each turn of the combat module's
// loop with the tactical window open runs the test's turn, which writes
// orders into the participants' records and presses the round button
// (Start_round_from_button), or ends the battle itself.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "src/combat/combat.h"
#include "src/combat/tactical_window.h"
#include "src/game.h"
#include "src/loot.h"
#include "src/ui/refresh.h"
#include "src/ui/text_window.h"
#include "zk/error.h"
#include "src/ui/ui_services.h"
#include "src/ui/userface.h"

namespace battle_test {

using Bytes = std::vector<uint8_t>;

constexpr int kBackgroundRows = 4;
// Background b: four rows of 360 pixels, each pixel b + its column % 7.
inline Bytes background(int b) {
    Bytes out(360 * kBackgroundRows);
    for (size_t i = 0; i < out.size(); i++) out[i] = uint8_t(b + i % 360 % 7);
    return out;
}

// Writes the battle's files with put(path, sub-files): backgrounds 1 to
// `backgrounds`, `groups` monster groups that each hold the monster
// character 1 on the squares given, the monster characters and `icons`
// tactical icons.
template <class Put>
void put_battle_files(Put put, const std::vector<int>& squares, const std::vector<Bytes>& monsters,
                      int backgrounds = 19, int groups = 43, int icons = 16) {
    std::vector<Bytes> b, g, t;
    for (int n = 1; n <= backgrounds; n++) b.push_back(background(n));
    Bytes group(36, 0);
    for (int s : squares) group[size_t(2 * s)] = 1;
    for (int n = 1; n <= groups; n++) g.push_back(group);
    for (int n = 1; n <= icons; n++) t.push_back(Bytes(size_t(32 * 48), uint8_t(n)));
    // The combat palettes (up to 54) in grey ramps.
    std::vector<Bytes> palettes;
    for (int n = 0; n <= 54; n++) {
        Bytes pal(576);
        for (size_t i = 0; i < pal.size(); i++) pal[i] = uint8_t(i / 3);
        palettes.push_back(pal);
    }
    put("XLDLIBS/PALETTE0.XLD", palettes);
    put("XLDLIBS/COMBACK0.XLD", b);
    put("XLDLIBS/MONGRP0.XLD", g);
    put("XLDLIBS/MONCHAR0.XLD", monsters);
    put("XLDLIBS/TACTICO0.XLD", t);
    // Monster graphics 1: one 8 x 12 picture and its 8 x 2 shadow.
    Bytes picture{8, 0, 12, 0, 0, 2};
    picture.resize(6 + 8 * 12, 5);
    const Bytes shadow_header{8, 0, 2, 0, 0, 0};
    picture.insert(picture.end(), shadow_header.begin(), shadow_header.end());
    picture.resize(picture.size() + 16, 1);
    put("XLDLIBS/MONGFX0.XLD", std::vector<Bytes>{picture});
}

// A monster character of 1214 zero bytes but for the words given
// (offset, value), shown by monster graphics 1 at full size.
inline Bytes monster_bytes(std::initializer_list<std::pair<size_t, uint16_t>> words) {
    Bytes m(MONSTER_DATA_SIZE, 0);
    m[940] = 1;
    m[1210] = m[1212] = 100;
    for (const auto& [at, v] : words) {
        m[at] = uint8_t(v);
        m[at + 1] = uint8_t(v >> 8);
    }
    return m;
}

// The driver's state: the test's turn, the turns run and the loot seen.
struct Driver {
    std::function<void()> turn;
    uint32_t turns = 0;
    bool inside = false;
    // Item numbers of the loot list's packets at the last display refresh
    // that saw the list (the battle's last, or the loot screen's first).
    std::vector<uint16_t> loot;
    bool loot_shown = false;
    // The texts of the text windows (the game-over text, a broken item's)
    // when no other recorder was installed.
    std::vector<std::string> text_windows;
    void (*saved_hook)() = nullptr;
    void (*saved_text_hook)(uint32_t) = nullptr;
};
inline Driver* Active_driver = nullptr;

inline void run_turn() {
    Driver* d = Active_driver;
    if (!d || d->inside) return;
    d->inside = true;
    if (Loot_list_handle && !d->loot_shown) {
        d->loot.clear();
        const auto* packets = Game_ToHostAs<const uint8_t>(MEM_GetPointer(Loot_list_handle));
        for (uint16_t n = 0; packets && n < Loot_item_count; n++)
            if (packets[6 * n]) d->loot.push_back(uint16_t(packets[6 * n + 4] | packets[6 * n + 5] << 8));
    }
    if (Module_stack[Module_depth].kind == LOOT_MODULE_KIND && !d->loot_shown) {
        d->loot_shown = true;
        Pop_module();
    } else if (Module_stack[Module_depth].kind == COMBAT_MODULE_KIND && In_combat && Tactical_window &&
               !Combat_scene_animated && !Combat_over) {
        // A battle that does not end gives the test up rather than the loop.
        if (++d->turns > 100) Quit_flag = 1;
        else if (d->turn) d->turn();
    }
    d->inside = false;
}

inline void note_text_window(uint32_t text) {
    if (Active_driver) Active_driver->text_windows.emplace_back(text ? Game_ToHostAs<const char>(text) : "");
}

// Installs the driver for its lifetime.
class Battle {
public:
    explicit Battle(std::function<void()> turn) {
        driver_.turn = std::move(turn);
        driver_.saved_hook = UI_refresh_hook;
        UI_refresh_hook = &run_turn;
        driver_.saved_text_hook = Show_text_window_hook;
        if (!Show_text_window_hook) Show_text_window_hook = &note_text_window;
        Active_driver = &driver_;
        // Errors of earlier steps (a loot screen without its picture) were
        // seen: the error pause waits on a timer that tests do not run.
        Error_count_seen = ERROR_num_errors;
    }
    ~Battle() {
        UI_refresh_hook = driver_.saved_hook;
        Show_text_window_hook = driver_.saved_text_hook;
        Active_driver = nullptr;
    }
    Battle(const Battle&) = delete;
    Battle& operator=(const Battle&) = delete;
    Driver& driver() { return driver_; }

private:
    Driver driver_;
};

// Ends the battle as a deciding round does.
inline void end_battle(uint16_t result) {
    Combat_result = result;
    Combat_over = 1;
}

}  // namespace battle_test
