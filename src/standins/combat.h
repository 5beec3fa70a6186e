// STAND-IN of the combat subsystems that come after the combat rules, the
// battle's module and the combat objects: the combat view's show events, the
// monster AI and the tactical window. The real work replaces this file and
// keeps the names.
#pragma once

#include <cstdint>

// ---- The tactical window ----

// Clears every member's chosen action that is no longer possible; the
// stand-in counts the calls.
void Validate_party_actions();
extern uint32_t Standin_validate_party_actions;
// Class of the tactical window. The stand-in's object counts Draw and knows
// two orders, each followed by the round (Start_combat_round): a left click
// lets every party member on the field attack the first monster square
// (close range), a right click lets every one flee.
uint32_t Tactical_window_class();
extern uint32_t Standin_tactical_window_draws;
// Two words of the window's state that a battle's start and every round's
// start clear.
extern uint16_t Advance_used;
extern uint16_t Show_monster_life_points;
// The round button: clears the two words, sets Combat_scene_animated,
// deletes the window and runs the round (Execute_combat_round).
void Start_combat_round();
// The window's 211 x 175 pixel map over a 36925-byte block: 1 when made,
// 0 when the block cannot be had. Free gives the block back (the caller ends
// the pixel map first with OPM_Del).
struct OPM;
extern OPM Tactical_window_OPM;
extern uint32_t Tactical_window_OPM_handle;
uint16_t Create_tactical_window_OPM();
void Free_tactical_window_OPM();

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
// A monster strategy: three routine ids, each 0 or a routine of the
// signature given.
//   OFFSET SIZE MEANING
//   0      4    fight test (participant, strategy) -> u16
//   4      4    choice of target (participant, strategy) -> u32
//   8      4    on hit (attacker, target, strategy)
#pragma pack(push, 1)
struct MonsterStrategy {
    uint32_t fight_test;
    uint32_t choose_target;
    uint32_t on_hit;
};
#pragma pack(pop)
static_assert(sizeof(MonsterStrategy) == 12);
using MonsterOnHit = void(uint32_t attacker, uint32_t target, uint32_t strategy);
// The game address of the monster's strategy record, 0 none. The stand-in
// answers Standin_monster_strategy for every monster.
uint32_t Get_monster_strategy(uint32_t participant);
extern uint32_t Standin_monster_strategy;

// Non-zero when the ammunition of the weapon in the body slot is equipped;
// the stand-in answers Standin_has_ammunition.
uint16_t Has_ammunition(uint32_t participant, uint16_t body_slot);
extern uint16_t Standin_has_ammunition;
