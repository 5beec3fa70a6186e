// Fixture of the widget tests: the headless UI test game with the project's
// font loaded, a handful of system texts, a status line that logs what it is
// given, and helpers that read pixels of the screen pixel map.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "src/gametext.h"
#include "src/ui/pointers.h"
#include "support/font_fixture.h"
#include "support/ui_game.h"

namespace widgets {

inline const char kYes[] = "Yes";
inline const char kNo[] = "No";
inline const char kOk[] = "OK";
inline const char kOkDescription[] = "Take the amount";

// What the status line was given, in order (0 = emptied).
inline std::vector<uint32_t> status_texts;
inline uint32_t status_line(uint32_t, uint32_t data, uint32_t) {
    status_texts.push_back(data);
    return 0;
}

class Widgets : public font_fixture::Fonts {
protected:
    static void TearDownTestSuite() { ui_game::close_window(); }
    void SetUp() override {
        Fonts::SetUp();
        ASSERT_TRUE(game.start());
        install_handles(font_handles[0], font_handles[1]);
        saved_texts_.assign(SystemTextTable, SystemTextTable + SYSTEM_TEXT_COUNT);
        SystemTextTable[60] = Game_ToGame(kYes);
        SystemTextTable[61] = Game_ToGame(kNo);
        SystemTextTable[64] = Game_ToGame(kOk);
        SystemTextTable[695] = Game_ToGame(kOkDescription);
        status_class_ = UiClass{0, 26, Game_ToGame(status_methods_)};
        status_methods_[0] = UiMethodEntry{UI_SET_VALUE, Game_RoutineId(&status_line)};
        status_methods_[1] = UiMethodEntry{0, 0};
        Status_line_object = Add_object(0, Game_ToGame(&status_class_), 0, 0, 239, 1, 1);
        ASSERT_NE(Status_line_object, 0);
        status_texts.clear();
        Reset_mouse_areas();  // the whole screen, as the interface's start leaves it
    }
    void TearDown() override {
        EXPECT_FALSE(game.watchdog_fired());
        EXPECT_EQ(Check_object_pool(), 0);
        Status_line_object = 0;
        std::copy(saved_texts_.begin(), saved_texts_.end(), SystemTextTable);
        game.stop();
        Fonts::TearDown();
    }

    // The screen's pixels of a rectangle, row by row.
    static std::vector<uint8_t> screen_area(int x, int y, int w, int h) {
        const OPM& s = system_fixture::screen;
        const uint8_t* p = Game_ToHostAs<uint8_t>(s.data);
        std::vector<uint8_t> out;
        for (int r = y; r < y + h; r++)
            for (int c = x; c < x + w; c++) out.push_back(p[r * s.bytes_per_line + c]);
        return out;
    }
    static std::vector<uint8_t> whole_screen() { return screen_area(0, 0, ui_game::W, ui_game::H); }

    ui_game::Game game;

private:
    std::vector<uint32_t> saved_texts_;
    // Static: the fixture itself lives on the host heap.
    static inline UiClass status_class_{};
    static inline UiMethodEntry status_methods_[2]{};
};

// A scratch pixel map of w x h, filled with colour; freed with the object.
struct Scratch {
    OPM map{};
    Scratch(int w, int h, int colour) {
        OPM_New(w, h, 1, Game_ToGame(&map), 0);
        OPM_FillBox(Game_ToGame(&map), 0, 0, w, h, colour);
    }
    ~Scratch() { OPM_Del(Game_ToGame(&map)); }
    uint32_t addr() { return Game_ToGame(&map); }
    std::vector<uint8_t> pixels() const {
        const uint8_t* p = Game_ToHostAs<uint8_t>(map.data);
        return std::vector<uint8_t>(p, p + map.width * map.height);
    }
};

}  // namespace widgets
