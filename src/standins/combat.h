// STAND-IN of the player's action choice, which comes after the combat
// rules, the combat view and the tactical window. The real work replaces this
// file and keeps the names.
#pragma once

#include <cstdint>

// ---- The player's action choice ----

// Clears every member's chosen action that is no longer possible; the
// stand-in counts the calls.
void Validate_party_actions();
extern uint32_t Standin_validate_party_actions;
