// STAND-IN of the status area's message window and of the combat start,
// which the debug keys call, until the status area and combat land. The
// real work replaces the bodies and keeps the names.
#pragma once

#include <cstdint>

// Shows a text (game address) in the status area's message window. The
// stand-in keeps a copy of the text and counts the calls.
void Show_message(uint32_t text);
// Starts a battle with a monster group on a combat background; the third
// value is what an encounter event passes. The stand-in notes the call.
void Start_combat(uint16_t monster_group, uint16_t background, uint16_t third);

struct StandinShellCalls {
    uint32_t messages;
    char last_message[300];
    uint32_t combats;
    uint16_t combat_arguments[3];
};
extern StandinShellCalls Standin_shell_calls;
