// STAND-IN of the text window and the member-selection requester; see
// requester_standin.h.
#include "requester_standin.h"

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/party.h"
#include "src/standin_calls.h"

// Records what the game asks of text windows and the member selection instead of showing them.
// Each text window adds its text and its call number at the same index of two lists; a selection
// overwrites the last one and is answered at once.
std::vector<std::string> Standin_text_windows;
std::vector<uint32_t> Standin_text_window_calls;
uint16_t Standin_selection_answer = 0;
StandinSelection Standin_selection{};

void Standin_record_text_window(uint32_t text) {
    Standin_text_windows.emplace_back(text ? Game_ToHostAs<const char>(text) : "");
    Standin_text_window_calls.push_back(Standin_next_call());
}

uint16_t Standin_record_selection(uint32_t text, uint32_t test, uint16_t title) {
    Standin_selection.count++;
    Standin_selection.text = text;
    Standin_selection.title = title;
    Standin_selection.offered = 0;
    MemberTest* fn = Game_RoutinePtr<MemberTest>(test);
    uint16_t first = 0;
    for (uint16_t m = 1; m <= 6; m++) {
        if (!Party_member_present(m)) continue;
        if (fn && fn(PartyMemberHandles[m - 1].character_data) != 0) continue;
        // Bit m - 1 stands for member m: with members 1 and 3 offered the value is 5.
        Standin_selection.offered |= uint16_t(1u << (m - 1));
        if (!first) first = m;
    }
    if (!first) return 0;
    return Standin_selection_answer ? Standin_selection_answer : first;
}
