// STAND-IN of the tactical window, which comes after the combat rules, the
// battle's module and the combat view. The real work replaces this file and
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
