// The game clock: the calendar in the game state (year, month, day, hour,
// minute) and the finer time steps, 48 an hour, 1152 a day. Map updates
// feed sub-steps into an accumulator; every 1600 make one time step.
#pragma once

#include <cstddef>
#include <cstdint>

// GameCalendar: the static table of the calendar's sizes, read through
// Game_calendar.
struct GameCalendar {
    uint16_t months_a_year;    // 12
    uint16_t days_a_month;     // 30
    uint16_t hours_a_day;      // 24
    uint16_t minutes_an_hour;  // 60
    uint16_t steps_an_hour;    // 48
};
static_assert(sizeof(GameCalendar) == 10);
extern const GameCalendar* Game_calendar;

constexpr uint16_t TIME_STEPS_PER_HOUR = 48;
constexpr uint32_t TIME_SUBSTEPS_PER_STEP = 1600;

// GameClockState: the clock's globals. Not saved as such: the saved-game
// writer copies the grace steps, the step of day and the accumulator's low
// word into GameState (+0xC0, +0xC8, +0xCA).
struct GameClockState {
    uint16_t step_of_day;      // 0-1151; step s of hour h is h x 48 + s
    uint16_t steps_per_day;    // 1152, set when the party is loaded
    uint32_t accumulator;      // sub-steps, 0-1599 between updates
    uint16_t last_npc_step;    // step of day at which the NPCs last moved
    uint16_t npc_grace_steps;  // steps during which chasers stay put
    uint16_t monster_alert;    // a monster chaser sees the party
    uint16_t resting;          // the hours being passed count as rest
};
extern GameClockState GameClock;

// The clock's words under the names the rest of the game uses.
inline uint16_t& Time_step_of_day = GameClock.step_of_day;
inline uint16_t& Time_steps_per_day = GameClock.steps_per_day;
inline uint32_t& Time_substep_accumulator = GameClock.accumulator;
inline uint16_t& Last_NPC_step = GameClock.last_npc_step;
inline uint16_t& Monster_alert_flag = GameClock.monster_alert;
inline uint16_t& Resting_flag = GameClock.resting;

// Sets up the time steps at the start of a game: from GameState +0xC8/+0xCA
// while a saved game above version 75 is being restored, else from the hour
// and minute with the accumulator 0.
void Init_time_steps();
// Adds `increment` sub-steps; each 1600 advance one time step.
void Update_game_time(uint16_t increment);
// One time step: minute, hourly work, every-step and party-square events.
void Advance_time_step();
// The work at each hour boundary.
void Run_hourly_update();
// Rolls the calendar over at the end of a day.
void Advance_calendar();
// Lets `hours` hours pass without step or square events.
void Pass_hours(uint16_t hours);
