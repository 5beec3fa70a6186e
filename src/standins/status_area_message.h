// STAND-IN of the status area's message window, which the debug keys, the
// text commands, the party logic and the Text event call, until the status area lands. The real work replaces the body and keeps the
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

// Shows system text n in the status area's message window; 0 shows nothing.
// The stand-in only notes the calls for tests.
void Show_system_message(uint16_t n);
struct StandinSystemMessages {
    uint32_t count;  // calls with n other than 0
    uint16_t last;   // n of the last of them
};
extern StandinSystemMessages Standin_system_messages;
