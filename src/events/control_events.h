// Control events: the handlers that hand control to another part of the game
// or steer the running chain: Encounter (10), Place action (11), Signal
// (15), Start dialogue (18), End dialogue (22), Offset (25) and Pause (26).
// Like every handler they work on the top event context and its block copy;
// bit 1 of the context's flags is the result a later Query can test, bit 0
// stops the chain.
#pragma once

#include <cstdint>

#include "src/actions.h"

// Game errors these handlers report (source "src\events").
constexpr uint16_t GAME_ERR_DIALOGUE_RECURSION = 19;
constexpr uint16_t GAME_ERR_COMBAT_RECURSION = 20;

// The action a Signal raises: type 57 with the signal number as its value,
// sub-value 0, no default routine. One record, filled anew by every Signal.
extern ActionRecord Signal_action_template;

// Battle of word 6's monster group on word 8's background (0: the party
// square's in a map chain, else 1). Result set after outcomes 1 and 4; the
// chain stops when the battle left the game.
void Encounter_event();
// Result cleared, then the place of byte 1 runs with the block's parameters.
void Place_action_event();
// Raises action 57 with value byte 1, acted by the character whose event set
// holds the chain: kind 3 for an NPC or the conversation partner, kind 1
// with the member for another party character, else kind 0.
void Signal_event();
// Conversation of kind byte 2 with partner type byte 1, character word 6.
void Start_dialogue_event();
// Asks the running conversation to end after its current step.
void End_dialogue_event();
// Runs the chain of square (byte 1, byte 2) for this chain's trigger mode
// and value; byte 3 bit 0: signed offsets from the chain's square (map
// chains) or the party's.
void Offset_event();
// Byte 1 = 0: waits for a key or a click; else byte 1 ticks of frames.
void Pause_event();
