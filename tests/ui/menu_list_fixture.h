// Fixture of the pop-up menu, item list and list selection tests: the
// headless test game with the test font, system texts from a SYSTEXTS file
// written here, shading tables that add 16 (k + 1) (so every recolour shows),
// and a status line object that keeps the texts it is given.
#pragma once

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "src/gametext.h"
#include "src/ui/colours.h"
#include "src/ui/refresh.h"
#include "src/invitems.h"
#include "src/statarea.h"
#include "support/font_fixture.h"
#include "support/ui_game.h"
#include "zk/dsa.h"

namespace menu_list {

inline std::vector<std::string> status_texts;  // every Set value with a text, in order
inline int status_clears = 0;                   // Set value with 0

inline void status_set_value(uint16_t, uint32_t data) {
    if (data) status_texts.push_back(Game_ToHostAs<const char>(data));
    else status_clears++;
}

// Ink colours of the text library's inks 1 and 6 (every shade).
inline const std::set<uint8_t> kInk1 = {0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7};
inline const std::set<uint8_t> kInk6 = {0xDB, 0xDC, 0xD0, 0xD1, 0xD2, 0xD3};

inline uint8_t screen_at(int x, int y) {
    const OPM* s = Game_ToHostAs<OPM>(DSA_Screen.map);
    return Game_ToHostAs<uint8_t>(s->data)[y * s->width + x];
}

// Colours of the screen's rectangle.
inline std::set<uint8_t> colours_in(int x, int y, int w, int h) {
    std::set<uint8_t> out;
    for (int r = 0; r < h; r++)
        for (int c = 0; c < w; c++) out.insert(screen_at(x + c, y + r));
    return out;
}

// First row of the rectangle holding a colour of the set, -1 none.
inline int first_row_with(int x, int y, int w, int h, const std::set<uint8_t>& colours) {
    for (int r = 0; r < h; r++)
        for (int c = 0; c < w; c++)
            if (colours.count(screen_at(x + c, y + r))) return r;
    return -1;
}

class Fixture : public font_fixture::Fonts {
protected:
    static void TearDownTestSuite() { ui_game::close_window(); }

    // texts: number -> text of the SYSTEXTS file.
    void start(const std::vector<std::pair<int, std::string>>& texts) {
        ASSERT_TRUE(game.start());
        Fonts::SetUp();
        std::string file;
        for (const auto& [n, t] : texts) {
            char head[8];
            std::snprintf(head, sizeof head, "[%04d:", n);
            file += head + t + "]\r\n";
        }
        put("XLDLIBS/ENGLISH/SYSTEXTS", file);
        mount();
        ASSERT_EQ(Init_system_texts(), 1);
        for (int k = 0; k < 11; k++)
            for (int c = 0; c < 256; c++) ShadingTables[k][c] = uint8_t(c + 16 * (k + 1));
        status_texts.clear();
        status_clears = 0;
        status = Add_object(0, ui_game::make_class(UI_OBJECT_NO_MOUSE, UI_HEADER_SIZE, {UI_SET_VALUE, UI_UPDATE}), 0,
                            0, 230, 10, 10);
        Status_line_object = status;
        ui_game::actions[{status, UI_SET_VALUE}] = &status_set_value;
        started = true;
    }

    void SetUp() override {}

    // Fills the object pool, so that the next Add_object is refused; the
    // handles taken, for `free_pool`.
    static std::vector<uint16_t> fill_pool() {
        std::vector<uint16_t> taken;
        const uint32_t cls = ui_game::make_class(0, UI_HEADER_SIZE, {UI_DRAW});
        while (const uint16_t h = Add_object(0, cls, 0, 0, 0, 1, 1)) taken.push_back(h);
        return taken;
    }
    static void free_pool(const std::vector<uint16_t>& taken) {
        for (uint16_t h : taken) Delete_object(h);
    }

    void TearDown() override {
        if (!started) return;
        EXPECT_FALSE(game.watchdog_fired());
        EXPECT_EQ(Check_object_pool(), 0);
        Status_line_object = 0;
        Exit_system_texts();
        game.stop();
        Fonts::TearDown();
    }

    ui_game::Game game;
    uint16_t status = 0;
    bool started = false;
};

}  // namespace menu_list
