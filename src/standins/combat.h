// STAND-IN of the combat subsystems that come after the combat rules: the
// battle start, the combat view's show events, the monster AI and the
// tactical window. The real work replaces this file and
// keeps the names.
#pragma once

#include <cstdint>

// Runs a battle of a monster group on a combat background (1-19); the NPC
// slot (0xFFFF none) names the NPC that a victory switches off. Returns the
// outcome: 1 no monster left on the field, 2 no party member left on the
// field but some alive, 3 nobody of the party alive, 4 the further outcome
// of the end-of-turn test. The stand-in notes the call, runs the test's
// battle (which may set the game-leaving flags) and answers the set outcome.
uint16_t Start_combat(uint16_t monster_group, uint16_t background, uint16_t npc_slot);
struct StandinCombatStarts {
    uint32_t count;
    uint16_t arguments[3];
};
extern StandinCombatStarts Standin_combat_starts;
// What the stand-in answers (1 at the start) and what it runs as the battle
// (null: nothing).
extern uint16_t Standin_combat_outcome;
extern void (*Standin_combat_battle)();

// ---- The tactical window ----

// Clears every member's chosen action that is no longer possible; the
// stand-in counts the calls.
void Validate_party_actions();
extern uint32_t Standin_validate_party_actions;
// Class of the tactical window; the stand-in's object only counts Draw.
uint32_t Tactical_window_class();
extern uint32_t Standin_tactical_window_draws;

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

// ---- The monster AI ----

// The AI's choice of action for the round; the stand-in runs the test's
// chooser (null: nothing) and counts.
void Choose_monster_action(uint32_t participant);
extern void (*Standin_monster_action_chooser)(uint32_t participant);
extern uint32_t Standin_monster_action_calls;
// A monster under condition 8 retreats; the stand-in notes the participant.
void Choose_monster_retreat(uint32_t participant);
struct StandinMonsterRetreats {
    uint32_t count;
    uint32_t last;
};
extern StandinMonsterRetreats Standin_monster_retreats;
// The column left or right of `column` (the one tried first by chance)
// whose square in `row` is in the mask, else `column`. The stand-in tries
// the left first while Standin_sideways_left_first is set.
uint16_t Find_sideways_column(uint16_t column, uint16_t row, uint32_t mask);
extern uint16_t Standin_sideways_left_first;
// A square drawn from the mask's set bits, 0xFFFF for an empty mask. The
// stand-in takes the lowest set bit and notes the mask.
uint16_t Pick_random_square(uint32_t mask);
extern uint32_t Standin_last_pick_mask;
// Non-zero when the ammunition of the weapon in the body slot is equipped;
// the stand-in answers Standin_has_ammunition.
uint16_t Has_ammunition(uint32_t participant, uint16_t body_slot);
extern uint16_t Standin_has_ammunition;
