// STAND-IN of the combat subsystems that come after the combat rules, the
// battle's module and the combat objects: the combat view's show events and
// the player's action choice in the tactical window. The real work replaces this file and
// keeps the names.
#pragma once

#include <cstdint>

// ---- The player's action choice ----

// Clears every member's chosen action that is no longer possible; the
// stand-in counts the calls.
void Validate_party_actions();
extern uint32_t Standin_validate_party_actions;
// The participant menu of the player's action choice, the Right click done
// method of the tactical window's squares. The stand-in gives the party
// member on the square a close attack on the first adjacent monster's
// square (weapon slot 4), or the flight when no monster stands beside it,
// and redraws the window; on any other square it does nothing.
uint32_t Open_participant_menu(uint32_t icon, uint32_t data, uint32_t entry);

// ---- The combat view ----

// Shows event 0-11 for the participant and returns when it is over. The
// stand-in notes the call (with the u16 that the argument points at for
// event 8); event 0 gives the monster a graphics handle of 1 (none when its
// number is in Standin_graphics_failures' bit mask) and no animation, event 1
// takes the handle back.
void Show_combat_event(uint32_t participant, uint16_t event, uint32_t argument);
struct StandinShowEvent {
    uint32_t participant;
    uint16_t event;
    uint32_t argument;
    uint16_t value;  // event 8: the damage shown
};
constexpr int STANDIN_SHOW_EVENTS = 64;
struct StandinShowEvents {
    uint32_t count;  // all calls; the first 64 are kept
    StandinShowEvent events[STANDIN_SHOW_EVENTS];
};
extern StandinShowEvents Standin_show_events;
extern uint32_t Standin_graphics_failures;
