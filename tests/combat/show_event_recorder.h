// A recording double of the combat view's shows: every entry of
// CombatShowEventTable swapped for a handler that notes the call (with the
// damage of event 8) and plays nothing. Event 0 gives a monster a graphics
// handle of 1 and no animation (none when its number is in
// Graphics_failures' bit mask), event 1 takes the handle back, as the real
// creation and freeing would. Restore() puts the real handlers back.
#pragma once

#include <cstring>
#include <utility>

#include "src/combat/combat.h"
#include "src/combat/comshow.h"

namespace show_test {

struct ShowEvent {
    uint32_t participant;
    uint16_t event;
    uint32_t argument;
    uint16_t value;  // event 8: the damage shown
};
constexpr int RECORDED_SHOWS = 64;
struct ShowEvents {
    uint32_t count;  // all calls; the first 64 are kept
    ShowEvent events[RECORDED_SHOWS];
};
inline ShowEvents Recorded_shows{};
inline uint32_t Graphics_failures = 0;

template <uint16_t Event>
void record_show(uint32_t participant, uint32_t argument) {
    CombatParticipant* p = Participant_at(participant);
    if (Recorded_shows.count < RECORDED_SHOWS) {
        ShowEvent& e = Recorded_shows.events[Recorded_shows.count];
        e = ShowEvent{participant, Event, argument, 0};
        if (Event == SHOW_HIT && argument) e.value = *Game_ToHostAs<uint16_t>(argument);
    }
    Recorded_shows.count++;
    if (Event == SHOW_CREATE && p->member < 32 && !(Graphics_failures & (1u << p->member))) {
        p->monster_graphics = 1;
        p->animation = NO_ANIMATION;
    }
    if (Event == SHOW_REMOVE) p->monster_graphics = 0;
}

// The handlers the program starts with, kept at the first use.
inline ShowEventHandler* (&real_show_table())[DISPLAY_KIND_COUNT][SHOW_EVENT_COUNT] {
    static ShowEventHandler* real[DISPLAY_KIND_COUNT][SHOW_EVENT_COUNT];
    static bool kept = false;
    if (!kept) std::memcpy(real, CombatShowEventTable, sizeof real);
    kept = true;
    return real;
}

template <size_t... E>
void fill_recorders(std::index_sequence<E...>) {
    for (auto& row : CombatShowEventTable) ((row[E] = &record_show<uint16_t(E)>), ...);
}

// Empties the record and swaps every entry for its recorder.
inline void Record() {
    real_show_table();
    Recorded_shows = {};
    Graphics_failures = 0;
    fill_recorders(std::make_index_sequence<SHOW_EVENT_COUNT>{});
}

inline void Restore() { std::memcpy(CombatShowEventTable, real_show_table(), sizeof CombatShowEventTable); }

}  // namespace show_test
