// STAND-IN helpers for tests of the text window and the member-selection
// requester. The real work replaces the bodies and keeps
// the names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "src/ui/membrsel.h"

// Tests install this as Show_text_window_hook (src/ui/text_window.h): it keeps
// a copy of each text instead of showing a window.
void Standin_record_text_window(uint32_t text);
extern std::vector<std::string> Standin_text_windows;
extern std::vector<uint32_t> Standin_text_window_calls;  // Standin_next_call() per window

// Tests install this as Select_party_member_hook (src/ui/membrsel.h): it
// runs the test over the present members and answers
// Standin_selection_answer when one qualifies (0 = the first that does),
// showing nothing.
uint16_t Standin_record_selection(uint32_t text, uint32_t test, uint16_t title);
extern uint16_t Standin_selection_answer;
struct StandinSelection {
    uint32_t count;
    uint32_t text;
    uint16_t title;
    uint16_t offered;  // bit m - 1 set per member the test accepted
};
extern StandinSelection Standin_selection;
