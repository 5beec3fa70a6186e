// Test doubles of the text window and the member-selection requester: tests
// install them as hooks so that a module under test shows nothing and the
// test sees what it would have shown.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/party.h"
#include "src/ui/membrsel.h"
#include "zk/text.h"

// One running call number that the doubles note, so that a test sees in
// which order they were called.
inline uint32_t Standin_call_counter = 0;
inline uint32_t Standin_next_call() {
    return ++Standin_call_counter;
}

// Tests install this as Show_text_window_hook (src/ui/text_window.h): it keeps
// a copy of each text instead of showing a window, and the ink the window
// would print it in (the default text style's, which the window pushes).
inline std::vector<std::string> Standin_text_windows;
inline std::vector<uint32_t> Standin_text_window_calls;  // Standin_next_call() per window
inline std::vector<uint16_t> Standin_text_window_inks;
inline void Standin_record_text_window(uint32_t text) {
    Standin_text_windows.emplace_back(text ? Game_ToHostAs<const char>(text) : "");
    Standin_text_window_calls.push_back(Standin_next_call());
    Standin_text_window_inks.push_back(TEXT_DefaultStyle.ink);
}

// Tests install this as Select_party_member_hook (src/ui/membrsel.h): it
// runs the test over the present members and answers
// Standin_selection_answer when one qualifies (0 = the first that does),
// showing nothing.
inline uint16_t Standin_selection_answer = 0;
struct StandinSelection {
    uint32_t count;
    uint32_t text;
    uint16_t title;
    uint16_t offered;  // bit m - 1 set per member the test accepted
};
inline StandinSelection Standin_selection{};
inline uint16_t Standin_record_selection(uint32_t text, uint32_t test, uint16_t title) {
    Standin_selection.count++;
    Standin_selection.text = text;
    Standin_selection.title = title;
    Standin_selection.offered = 0;
    MemberTest* fn = Game_RoutinePtr<MemberTest>(test);
    uint16_t first = 0;
    for (uint16_t m = 1; m <= 6; m++) {
        if (!Party_member_present(m)) continue;
        if (fn && fn(PartyMemberHandles[m - 1].character_data) != 0) continue;
        Standin_selection.offered |= uint16_t(1u << (m - 1));
        if (!first) first = m;
    }
    if (!first) return 0;
    return Standin_selection_answer ? Standin_selection_answer : first;
}
