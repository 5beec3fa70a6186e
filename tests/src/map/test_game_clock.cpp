// The game clock: time steps, the hourly update in its order, the calendar
// roll-over, fatigue, passing hours and the start of the steps.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "src/data_fixture.h"
#include "src/debug.h"
#include "src/game_state.h"
#include "src/map/game_clock.h"
#include "src/map/map.h"
#include "src/map/map_standin_i50.h"
#include "src/map/map_standin_i51b.h"
#include "src/party_standin_i50.h"
#include "src/saveload.h"

namespace {

std::vector<std::string> g_order;

void note_square_event(uint16_t, uint16_t, uint16_t) { g_order.push_back("square events"); }

class Clock : public data_test::DataDir {
protected:
    void SetUp() override {
        DataDir::SetUp();
        std::memset(&GameState, 0, sizeof GameState);
        MapInfo = MapInfoRecord{};
        GameClock = GameClockState{};
        GameClock.steps_per_day = 1152;
        Standin_i50_reset();
        Standin_map_calls = StandinMapCalls{};
        Standin_map_calls.event_hook = &note_square_event;
        Standin_i50_last_party_message = 0;
        restoring_saved_game = 0;
        DebugSwitch = 0;
        script_running = 0;
        GameState.map = 1;
        GameState.x = GameState.y = 1;
        g_order.clear();
    }
    void TearDown() override {
        Standin_map_calls = StandinMapCalls{};
        Standin_i50_reset();
        DataDir::TearDown();
    }
    static void at(uint16_t hour, uint16_t minute) {
        GameState.hour = hour;
        GameState.minute = minute;
        Time_step_of_day = uint16_t(hour * 48 + minute * 48 / 60);
    }
    // The stand-ins' calls and the square events, in order.
    std::vector<std::string> calls() const {
        std::vector<std::string> all(Standin_i50_log, Standin_i50_log + std::min<uint16_t>(Standin_i50_log_count, 128));
        all.insert(all.end(), g_order.begin(), g_order.end());
        return all;
    }
};

TEST_F(Clock, StepAtMidnightRunsDayHourStepAndSquareEventsInOrder) {
    at(23, 58);
    Time_step_of_day = 1151;  // the last step of the day reads 23:58
    GameState.day = 4;
    Standin_map_calls.event_hook = nullptr;
    Standin_i50_trigger_hook = [](uint16_t) { Standin_map_calls.event_hook = &note_square_event; };
    Advance_time_step();
    EXPECT_EQ(Time_step_of_day, 0);
    EXPECT_EQ(GameState.hour, 0);
    EXPECT_EQ(GameState.minute, 0);
    EXPECT_EQ(GameState.day, 5);
    EXPECT_EQ(calls(), (std::vector<std::string>{"Burn_light_items", "Update_active_spells", "Apply_poison_damage",
                                                 "Trigger_all_map_events(8)", "Trigger_all_map_events(7)",
                                                 "Trigger_all_map_events(6)", "square events"}));
}

TEST_F(Clock, MinutesFollowTheStepOfTheHour) {
    at(7, 0);
    std::vector<uint16_t> minutes;
    for (int i = 0; i < 6; i++) {
        Advance_time_step();
        minutes.push_back(GameState.minute);
    }
    EXPECT_EQ(minutes, (std::vector<uint16_t>{1, 2, 3, 5, 6, 7}));
}

// The calendar rolls over day, month and year; an hour, day or month past
// its end in a saved state rolls over as if it were at the end.
TEST_F(Clock, CalendarRollOver) {
    struct Case {
        uint16_t hour, day, month, year;
        uint16_t day_after, month_after, year_after, year_count;
    } cases[] = {{24, 29, 11, 7, 0, 0, 8, 1}, {24, 3, 2, 7, 4, 2, 7, 0}, {25, 29, 3, 7, 0, 4, 7, 0},
                 {24, 40, 11, 7, 0, 0, 8, 1}, {24, 29, 13, 7, 0, 0, 8, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hour << " " << c.day << " " << c.month);
        Standin_i50_reset();
        GameState.hour = c.hour;
        GameState.day = c.day;
        GameState.month = c.month;
        GameState.year = c.year;
        GameState.year_count = 0;
        GameState.map = 1;
        Time_step_of_day = 77;
        Advance_calendar();
        EXPECT_EQ(GameState.hour, 0);
        EXPECT_EQ(Time_step_of_day, 0);
        EXPECT_EQ(GameState.day, c.day_after);
        EXPECT_EQ(GameState.month, c.month_after);
        EXPECT_EQ(GameState.year, c.year_after);
        EXPECT_EQ(GameState.year_count, c.year_count);
        EXPECT_EQ(calls(), (std::vector<std::string>{"Trigger_all_map_events(8)"}));
    }
    Standin_i50_reset();
    GameState.hour = 23;
    Advance_calendar();
    EXPECT_EQ(Standin_i50_log_count, 0) << "nothing below 24";
}

TEST_F(Clock, SubStepsMakeStepsAndKeepTheRest) {
    struct Case {
        uint32_t before;
        uint16_t increment;
        uint16_t steps;
        uint32_t after;
    } cases[] = {{1500, 200, 1, 100}, {0, 1599, 0, 1599}, {0, 1600, 1, 0}, {1599, 65535, 41, 1534}};
    for (const Case& c : cases) {
        at(3, 0);
        Time_substep_accumulator = c.before;
        Update_game_time(c.increment);
        EXPECT_EQ(Time_step_of_day, 3 * 48 + c.steps) << c.before << "+" << c.increment;
        EXPECT_EQ(Time_substep_accumulator, c.after);
    }
}

// Fatigue at each odd hour: text 796 from 25 hours without rest, exhaustion
// from 49; nothing counts while resting or on a no-fatigue map, and the
// debug switch and a running script skip the check.
TEST_F(Clock, FatigueByHoursWithoutRest) {
    struct Case {
        const char* name;
        uint16_t hour_before, hours;
        uint16_t resting, no_fatigue, debug, script;
        uint16_t hours_after;
        const char* action;  // "796", "Apply_exhaustion" or ""
    } cases[] = {
        {"24 hours", 2, 23, 0, 0, 0, 0, 24, ""},
        {"25 hours", 2, 24, 0, 0, 0, 0, 25, "796"},
        {"48 hours", 2, 47, 0, 0, 0, 0, 48, "796"},
        {"49 hours", 2, 48, 0, 0, 0, 0, 49, "Apply_exhaustion"},
        {"even hour", 3, 60, 0, 0, 0, 0, 61, ""},
        {"resting", 2, 60, 1, 0, 0, 0, 60, ""},
        {"no fatigue", 2, 60, 0, 1, 0, 0, 60, ""},
        {"debug switch", 2, 60, 0, 0, 1, 0, 61, ""},
        {"script", 2, 60, 0, 0, 0, 1, 61, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Standin_i50_reset();
        Standin_i50_last_party_message = 0;
        GameState.hour = c.hour_before;
        GameState.hours_without_rest = c.hours;
        Resting_flag = c.resting;
        MapInfo.no_fatigue = c.no_fatigue;
        DebugSwitch = c.debug;
        script_running = c.script;
        Run_hourly_update();
        EXPECT_EQ(GameState.hours_without_rest, c.hours_after);
        const std::vector<std::string> log = calls();
        const bool exhausted = std::find(log.begin(), log.end(), "Apply_exhaustion") != log.end();
        EXPECT_EQ(exhausted, std::string(c.action) == "Apply_exhaustion");
        EXPECT_EQ(Standin_i50_last_party_message, std::string(c.action) == "796" ? 796 : 0);
    }
}

TEST_F(Clock, InitTimeStepsFromTheHourOrTheSavedGame) {
    GameState.hour = 8;
    GameState.minute = 30;
    GameState.time_step = 999;
    GameState.time_substep = 1234;
    Time_substep_accumulator = 55;
    Init_time_steps();
    EXPECT_EQ(Time_step_of_day, 408);
    EXPECT_EQ(Time_substep_accumulator, 0u);
    EXPECT_EQ(Last_NPC_step, 408);
    EXPECT_EQ(Time_steps_per_day, 1152);
    restoring_saved_game = 1;
    for (uint16_t version : {uint16_t(75), uint16_t(76)}) {
        Saved_game_version = version;
        Init_time_steps();
        EXPECT_EQ(Time_step_of_day, version > 75 ? 999 : 408);
        EXPECT_EQ(Time_substep_accumulator, version > 75 ? 1234u : 0u);
    }
    restoring_saved_game = 0;
}

// Passing an hour from 10:20 ends at 11:20 with one hourly update, no step
// or square events, the accumulator untouched and the resting flag gone.
TEST_F(Clock, PassHoursCountsWholeHoursOfSteps) {
    at(10, 20);
    Time_substep_accumulator = 700;
    Resting_flag = 1;
    GameState.hours_without_rest = 30;
    Pass_hours(1);
    EXPECT_EQ(GameState.hour, 11);
    EXPECT_EQ(GameState.minute, 20);
    EXPECT_EQ(Time_step_of_day, 11 * 48 + 16);
    EXPECT_EQ(Time_substep_accumulator, 700u);
    EXPECT_EQ(Resting_flag, 0);
    EXPECT_EQ(Last_NPC_step, Time_step_of_day);
    EXPECT_EQ(GameState.hours_without_rest, 30) << "the hour counted as rest";
    EXPECT_EQ(calls(), (std::vector<std::string>{"Burn_light_items", "Update_active_spells", "Apply_poison_damage",
                                                 "Trigger_all_map_events(7)"}));
}

TEST_F(Clock, PassHoursStopsWhenAnEventChangesTheMap) {
    at(10, 0);
    Standin_i50_trigger_hook = [](uint16_t mode) {
        if (mode == 7) GameState.map = 9;
    };
    Pass_hours(5);
    EXPECT_EQ(GameState.hour, 11);
    EXPECT_EQ(Time_step_of_day, 11 * 48);
    // A step's events stop at a map change as well.
    GameState.map = 1;
    Standin_i50_reset();
    at(10, 58);
    Time_step_of_day = 10 * 48 + 47;
    Standin_i50_trigger_hook = [](uint16_t mode) {
        if (mode == 7) GameState.map = 9;
    };
    Advance_time_step();
    EXPECT_EQ(calls(), (std::vector<std::string>{"Burn_light_items", "Update_active_spells", "Apply_poison_damage",
                                                 "Trigger_all_map_events(7)"}));
}

}  // namespace
