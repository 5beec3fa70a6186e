// The game clock: time steps, the hourly update in its order, the calendar
// roll-over, fatigue, passing hours and the start of the steps. The party's
// hourly routines are real: a party of one poisoned member with a torch
// shows them by their effects (the torch's charges, the life points, the
// exhaustion and its text); the map-wide chains of Every step, Every hour
// and Every day run on a small map and note themselves, in order with the
// stand-ins, in the stand-ins' log.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "src/party_records_fixture.h"
#include "src/party_light.h"
#include "src/prtlogic.h"
#include "src/debug.h"
#include "src/game_state.h"
#include "src/map/game_clock.h"
#include "src/map/map.h"
#include "src/event_chains.h"
#include "src/event_data.h"
#include "src/script.h"
#include "src/event_triggers.h"
#include "src/map/map_data_builder.h"
#include "src/trigger_lists.h"
#include "support/event_trace.h"
#include "src/map/automap_travel.h"
#include "src/map/npc_slots.h"
#include "src/party_logic.h"
#include "src/saveload.h"
#include "src/magic.h"

namespace {

using namespace party_test;

std::vector<std::string> g_order;

void note_square_event(const TriggerTraceCall&) { g_order.push_back("square events"); }

// The map's chains of modes 6, 7 and 8 are one block each (type 4, byte 1
// the mode); the handler notes the chain and calls g_on_chain.
void (*g_on_chain)(uint16_t mode) = nullptr;
void map_wide_chain() {
    static const char* const kNames[] = {"Every step chain", "Every hour chain", "Every day chain"};
    const uint16_t mode = Top_event_context()->block.byte1;
    g_order.push_back(kNames[mode - TRIGGER_EVERY_STEP]);
    if (g_on_chain) g_on_chain(mode);
}

class Clock : public party_test::PartyRecords {
protected:
    static constexpr uint16_t TORCH = 1;
    static constexpr uint8_t TORCH_CHARGES = 9;
    static constexpr uint16_t LIFE = 50;
    static constexpr uint16_t SPELL_HOURS = 10;

    void SetUp() override {
        PartyRecords::SetUp();
        Record torch = item_record();
        torch.u8(1, ITEM_TYPE_LIGHT).u8(19, 30).u8(23, 2);
        put_item_files(item_list({torch}), item_names({}));
        mount();
        ASSERT_EQ(Init_items(), 1);
        set_text(SYSTEM_TEXT_REST_WARNING, "Rest!");
        set_text(SYSTEM_TEXT_EXHAUSTED, "Exhausted");
        set_text(796, "Tired");
        std::memset(PartyList, 0, sizeof(uint16_t) * 7);
        join(1, member(LIFE, 1u << CONDITION_POISONED));
        set_torch(TORCH_CHARGES);
        set_timed_spells();
        map_data_test::MapLayout map;
        map.width = map.height = 4;
        map.entries = {{{0, 1u << TRIGGER_EVERY_STEP, 0}, {0, 1u << TRIGGER_EVERY_HOUR, 1}, {0, 1u << TRIGGER_EVERY_DAY, 2}}};
        for (uint8_t mode : {TRIGGER_EVERY_STEP, TRIGGER_EVERY_HOUR, TRIGGER_EVERY_DAY})
            map.block_list.push_back(EventBlock{4, mode, 0, 0, 0, 0, 0, 0, 0xFFFF});
        map.chains = {0, 1, 2};
        map_handle_ = map_data_test::load_into_map_info(map);
        ASSERT_NE(map_handle_, 0u);
        Build_trigger_list(TRIGGER_EVERY_STEP);
        Set_event_handler_override(4, &map_wide_chain);
        g_on_chain = nullptr;
        GameClock = GameClockState{};
        GameClock.steps_per_day = 1152;
        Install_trigger_trace();
        Trigger_trace.hook = &note_square_event;
        restoring_saved_game = 0;
        DebugSwitch = 0;
        ScriptState.script_running = 0;
        GameState.map = 1;
        GameState.x = GameState.y = 1;
        g_order.clear();
    }
    void TearDown() override {
        Install_trigger_trace();
        Set_event_handler_override(4, nullptr);
        g_on_chain = nullptr;
        Free_trigger_lists();
        MEM_FreeMemory(map_handle_);
        MapInfo = MapInfoRecord{};
        std::memset(PartyList, 0, sizeof(uint16_t) * 7);
        PartyRecords::TearDown();
    }
    static void at(uint16_t hour, uint16_t minute) {
        GameState.hour = hour;
        GameState.minute = minute;
        Time_step_of_day = uint16_t(hour * 48 + minute * 48 / 60);
    }
    // Timed spells of the party's light, of character 1 (in the party) and
    // of character 8 (out of it).
    static void set_timed_spells() {
        GameState.light_duration = SPELL_HOURS;
        GameState.light_strength = 40;
        GameState.spell_effects[0][1] = TimedSpellEffect{SPELL_HOURS, 30};
        GameState.spell_effects[7][2] = TimedSpellEffect{SPELL_HOURS, 9};
    }
    // Member 1's torch in body slot 4 with `charges`.
    void set_torch(uint8_t charges) {
        ItemPacket* p = Game_ToHostAs<ItemPacket>(MEM_ClaimPointer(handle(1)) + Character_slot_offset(4));
        *p = ItemPacket{1, charges, 0, 0, TORCH};
        MEM_ReleasePointer(handle(1));
    }
    uint8_t torch_charges() {
        const std::string b = handle_bytes(handle(1));
        ItemPacket p;
        std::memcpy(&p, b.data() + Character_slot_offset(4), sizeof p);
        return p.charges;
    }
    uint16_t life() { return word(1, 202); }
    // The effects of `hours` hourly updates on the party: the torch burnt
    // an hour each, every timed spell counted an hour down, the poison took
    // 1-5 life points each.
    void expect_hours_on_party(int hours) {
        EXPECT_EQ(torch_charges(), TORCH_CHARGES - hours) << "Burn_light_items";
        EXPECT_EQ(GameState.light_duration, SPELL_HOURS - hours) << "Update_active_spells";
        EXPECT_EQ(GameState.spell_effects[0][1].duration, SPELL_HOURS - hours) << "Update_active_spells";
        EXPECT_EQ(GameState.spell_effects[7][2].duration, SPELL_HOURS - hours) << "Update_active_spells";
        EXPECT_LE(life(), LIFE - hours) << "Apply_poison_damage";
        EXPECT_GE(life(), LIFE - 5 * hours) << "Apply_poison_damage";
    }
    // The map-wide chains and the square events, in order.
    uint32_t map_handle_ = 0;
    std::vector<std::string> calls() const { return g_order; }
};

TEST_F(Clock, StepAtMidnightRunsDayHourStepAndSquareEventsInOrder) {
    at(23, 58);
    Time_step_of_day = 1151;  // the last step of the day reads 23:58
    GameState.day = 4;
    Trigger_trace.hook = nullptr;
    g_on_chain = [](uint16_t) { Trigger_trace.hook = &note_square_event; };
    Advance_time_step();
    EXPECT_EQ(Time_step_of_day, 0);
    EXPECT_EQ(GameState.hour, 0);
    EXPECT_EQ(GameState.minute, 0);
    EXPECT_EQ(GameState.day, 5);
    expect_hours_on_party(1);
    EXPECT_EQ(calls(), (std::vector<std::string>{"Every day chain", "Every hour chain", "Every step chain",
                                                 "square events"}));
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
        g_order.clear();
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
        EXPECT_EQ(calls(), (std::vector<std::string>{"Every day chain"}));
    }
    g_order.clear();
    GameState.hour = 23;
    Advance_calendar();
    EXPECT_TRUE(g_order.empty()) << "nothing below 24";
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
        const char* action;  // "796", "exhaustion" or ""
    } cases[] = {
        {"24 hours", 2, 23, 0, 0, 0, 0, 24, ""},
        {"25 hours", 2, 24, 0, 0, 0, 0, 25, "796"},
        {"48 hours", 2, 47, 0, 0, 0, 0, 48, "796"},
        {"49 hours", 2, 48, 0, 0, 0, 0, 49, "exhaustion"},
        {"even hour", 3, 60, 0, 0, 0, 0, 61, ""},
        {"resting", 2, 60, 1, 0, 0, 0, 60, ""},
        {"no fatigue", 2, 60, 0, 1, 0, 0, 60, ""},
        {"debug switch", 2, 60, 0, 0, 1, 0, 61, ""},
        {"script", 2, 60, 0, 0, 0, 1, 61, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_order.clear();
        Standin_text_windows.clear();
        join(1, member(LIFE));  // not exhausted yet
        GameState.hour = c.hour_before;
        GameState.hours_without_rest = c.hours;
        Resting_flag = c.resting;
        MapInfo.no_fatigue = c.no_fatigue;
        DebugSwitch = c.debug;
        ScriptState.script_running = c.script;
        Run_hourly_update();
        EXPECT_EQ(GameState.hours_without_rest, c.hours_after);
        // Apply_exhaustion exhausts the living member and shows its text.
        const bool exhausted = std::string(c.action) == "exhaustion";
        EXPECT_EQ((word(1, 30) & (1u << CONDITION_EXHAUSTED)) != 0, exhausted);
        // The warning after 25-48 hours reaches the player through the party's message.
        const bool tired = std::string(c.action) == "796";
        EXPECT_EQ(Standin_text_windows, exhausted ? std::vector<std::string>{"Exhausted"}
                                        : tired   ? std::vector<std::string>{"Tired"}
                                                  : std::vector<std::string>{});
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
    expect_hours_on_party(1);
    EXPECT_EQ(calls(), (std::vector<std::string>{"Every hour chain"}));
}

TEST_F(Clock, PassHoursStopsWhenAnEventChangesTheMap) {
    at(10, 0);
    g_on_chain = [](uint16_t mode) {
        if (mode == 7) GameState.map = 9;
    };
    Pass_hours(5);
    EXPECT_EQ(GameState.hour, 11);
    EXPECT_EQ(Time_step_of_day, 11 * 48);
    expect_hours_on_party(1);
    // A step's events stop at a map change as well.
    GameState.map = 1;
    g_order.clear();
    at(10, 58);
    Time_step_of_day = 10 * 48 + 47;
    g_on_chain = [](uint16_t mode) {
        if (mode == 7) GameState.map = 9;
    };
    set_torch(TORCH_CHARGES);
    set_word(1, 202, LIFE);
    set_timed_spells();
    Advance_time_step();
    expect_hours_on_party(1);
    EXPECT_EQ(calls(), (std::vector<std::string>{"Every hour chain"}))
        << "no step or square events after the map changed";
}

}  // namespace
