// The game clock and its time steps; see game_clock.h.
#include "src/map/game_clock.h"

namespace {
constexpr GameCalendar kCalendar{12, 30, 24, 60, TIME_STEPS_PER_HOUR};
}  // namespace

const GameCalendar* Game_calendar = &kCalendar;
GameClockState GameClock{};
