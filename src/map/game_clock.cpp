// The game clock and its time steps; see game_clock.h.
#include "src/map/game_clock.h"

#include "platform/gamemem.h"
#include "src/debug.h"
#include "src/game_state.h"
#include "src/map/map.h"
#include "src/map/map_display.h"
#include "src/event_data.h"
#include "src/script.h"
#include "src/trigger_lists.h"
#include "src/party_light.h"
#include "src/party_logic.h"
#include "src/saveload.h"
#include "src/ui/pointers.h"
#include "src/ui/ui_services.h"
#include "src/magic.h"

namespace {
// Turns sub-steps from map updates into time steps, and steps into hours and days. Normal play and
// passed hours share count_step, which runs the hourly work at each hour boundary, and that work
// in turn rolls the calendar. Hourly work and events can change the map, so the code compares
// GameState.map with the value from before and skips what was meant for the old map.
constexpr GameCalendar kCalendar{12, 30, 24, 60, TIME_STEPS_PER_HOUR};
}  // namespace

const GameCalendar* Game_calendar = &kCalendar;
GameClockState GameClock{};

namespace {

// Minute of a step of the day: (step mod 48) x 60 / 48, so the minutes read
// 0, 1, 2, 3, 5, 6 ...
void set_minute_from_step() {
    const GameCalendar& c = *Game_calendar;
    GameState.minute = uint16_t((GameClock.step_of_day % c.steps_an_hour) * c.minutes_an_hour / c.steps_an_hour);
}

// One step of the day without its events; the hourly work at an hour
// boundary.
void count_step() {
    GameClock.step_of_day++;
    set_minute_from_step();
    // At midnight the count briefly reaches 1152; 1152 mod 48 is 0, so the hourly work runs and
    // Advance_calendar sets it back to 0.
    if (GameClock.step_of_day % Game_calendar->steps_an_hour == 0) Run_hourly_update();
}

constexpr uint16_t kTiredText = 796;
constexpr uint16_t kTiredHours = 24;
constexpr uint16_t kExhaustedHours = 48;

}  // namespace

void Init_time_steps() {
    const GameCalendar& c = *Game_calendar;
    GameClock.steps_per_day = uint16_t(c.steps_an_hour * c.hours_a_day);
    if (restoring_saved_game && Saved_game_version > 75) {
        GameClock.step_of_day = GameState.time_step;
        GameClock.accumulator = GameState.time_substep;
    } else {
        // The inverse of set_minute_from_step: 7:30 gives 7 x 48 + 30 x 48 / 60 = 360.
        GameClock.step_of_day = uint16_t(GameState.hour * c.steps_an_hour + GameState.minute * c.steps_an_hour / c.minutes_an_hour);
        GameClock.accumulator = 0;
    }
    GameClock.last_npc_step = GameClock.step_of_day;
}

void Update_game_time(uint16_t increment) {
    GameClock.accumulator += increment;
    // One large increment can make several steps: 3500 from an empty accumulator makes two and
    // leaves 300.
    while (GameClock.accumulator >= TIME_SUBSTEPS_PER_STEP) {
        GameClock.accumulator -= TIME_SUBSTEPS_PER_STEP;
        Advance_time_step();
    }
}

void Advance_time_step() {
    const uint16_t map = GameState.map;
    count_step();
    if (GameState.map != map) return;
    Trigger_all_map_events(TRIGGER_EVERY_STEP);
    if (GameState.map == map) Trigger_party_square_events();
}

void Run_hourly_update() {
    const uint16_t map = GameState.map;
    Burn_light_items();
    Update_active_spells();
    GameState.hour++;
    Apply_poison_damage();
    if (!GameClock.resting && !MapInfo.no_fatigue) {
        GameState.hours_without_rest++;
        // The hour is already advanced, so this acts on odd hours, every second one. The message
        // comes from 25 to 48 hours without rest, exhaustion from 49.
        if ((GameState.hour & 1) && !DebugSwitch && !ScriptState.script_running) {
            if (GameState.hours_without_rest > kExhaustedHours)
                Apply_exhaustion();
            else if (GameState.hours_without_rest > kTiredHours)
                Show_party_message(kTiredText);
        }
    }
    Advance_calendar();
    // Runs after the roll-over, so at midnight the daily events come before the hourly ones.
    if (GameState.map == map) Trigger_all_map_events(TRIGGER_EVERY_HOUR);
}

void Advance_calendar() {
    const GameCalendar& c = *Game_calendar;
    // A saved state may hold an hour, day or month past its end: it rolls
    // over as if it were exactly at the end.
    if (GameState.hour < c.hours_a_day) return;
    GameClock.step_of_day = 0;
    GameState.hour = 0;
    GameState.day++;
    // Days and months count from 0: day 29 is the last, and reaching 30 starts the next month at
    // day 0.
    if (GameState.day >= c.days_a_month) {
        GameState.day = 0;
        GameState.month++;
        if (GameState.month >= c.months_a_year) {
            GameState.month = 0;
            GameState.year++;
            GameState.year_count++;
        }
    }
    Trigger_all_map_events(TRIGGER_EVERY_DAY);
}

void Pass_hours(uint16_t hours) {
    Push_mouse_pointer(Mouse_pointer_address(POINTER_BUSY));
    const uint16_t map = GameState.map;
    // Both loops test the map, so a change ends the wait in the middle of an hour.
    for (uint32_t h = 0; h < hours && GameState.map == map; h++)
        for (uint16_t s = 0; s < Game_calendar->steps_an_hour && GameState.map == map; s++) count_step();
    Pop_mouse_pointer();
    // Cleared on every call, so a caller must set it anew before each rest.
    GameClock.resting = 0;
    // Moved up to now, so that the passed hours do not count as steps the NPCs still have to make.
    GameClock.last_npc_step = GameClock.step_of_day;
}
