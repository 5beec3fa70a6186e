// STAND-IN of the status area's message window, which the debug keys call,
// until the status area lands. The real work replaces the body and keeps the
// name.
#pragma once

#include <cstdint>

// Shows a text (game address) in the status area's message window. The
// stand-in keeps a copy of the text and counts the calls.
void Show_message(uint32_t text);

struct StandinShellCalls {
    uint32_t messages;
    char last_message[300];
};
extern StandinShellCalls Standin_shell_calls;
