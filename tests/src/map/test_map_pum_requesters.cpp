// The rest and wait entries of the map pop-up menu through the real yes/no
// and number requesters in the headless test game: the answer decides what
// reaches the rest, the clock and the light.
#include <gtest/gtest.h>

#include "src/event_triggers.h"
#include "src/game_state.h"
#include "src/map/game_clock.h"
#include "src/map/map.h"
#include "src/map/map_pum.h"
#include "src/map/automap_window.h"
#include "src/map/game_clock.h"
#include "src/map/npc_sight.h"
#include "src/map/npc_slots.h"
#include "ui/widget_fixture.h"
#include "src/resting.h"
#include "src/ui/text_window.h"

namespace {

const char kQuestion[] = "Rest?", kPrompt[] = "Hours";

class MapPopupRequesters : public widgets::Widgets {
protected:
    void SetUp() override {
        Widgets::SetUp();
        SystemTextTable[726] = Game_ToGame(kQuestion);
        SystemTextTable[724] = Game_ToGame(kPrompt);
        MapInfo = MapInfoRecord{};
        Resting_flag = 0;
        GameState.hour = GameState.minute = GameState.hours_without_rest = 0;
        Time_step_of_day = 0;
    }
    void TearDown() override {
        Resting_flag = 0;
        Widgets::TearDown();
    }
    void click(uint32_t tick, int x, int y) {
        game.move(tick, x, y);
        game.press(tick + 2);
        game.release(tick + 4);
    }
};

// In the 360 x 240 mode the number requester's ">" lies at x 222-231 and
// "<" at 128-137 (y 100-111), its OK button at (155, 118).
TEST_F(MapPopupRequesters, WaitPassesTheChosenHoursAsRestAndZeroDoesNothing) {
    for (int i = 0; i < 4; i++) click(2 + 8 * i, 226, 105);  // 1 -> 5
    click(40, 180, 123);
    Ask_hours_to_wait(0, 0);
    EXPECT_EQ(GameState.hour, 5);
    EXPECT_EQ(GameState.hours_without_rest, 0) << "the hours count as rest";
    EXPECT_EQ(Resting_flag, 0);

    const uint32_t t = game.ticks();
    click(t + 2, 132, 105);  // 1 -> 0
    click(t + 10, 180, 123);
    Ask_hours_to_wait(0, 0);
    EXPECT_EQ(GameState.hour, 5);
}

// The yes/no requester's first button lies around (120, 114), the second
// around (230, 114).
TEST_F(MapPopupRequesters, RestStartsOnlyOnYes) {
    Show_text_window_hook = [](uint32_t) {};
    click(2, 230, 114);
    Ask_to_rest(0, 0);
    EXPECT_EQ(GameState.hour, 0);
    const uint32_t t = game.ticks();
    click(t + 2, 120, 114);
    Ask_to_rest(0, 0);
    EXPECT_EQ(GameState.hour, 7) << "slept in the open until 7 o'clock";
    EXPECT_EQ(Rest_kind, REST_IN_OPEN);
    Show_text_window_hook = nullptr;
}

}  // namespace
