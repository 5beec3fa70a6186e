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
// The participant menu of the player's action choice, the Right click done
// method of the tactical window's squares. The stand-in gives the party
// member on the square a close attack on the first adjacent monster's
// square (weapon slot 4), or the flight when no monster stands beside it,
// and redraws the window; on any other square it does nothing.
uint32_t Open_participant_menu(uint32_t icon, uint32_t data, uint32_t entry);

