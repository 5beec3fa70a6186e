// Scripted requesters for tests of the main menu and the load and save
// windows: each call takes its answer from a queue and notes what it was
// shown. Installed into Main_menu_requesters by install(), taken out by
// remove().
#pragma once

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/mainmenu.h"
#include "src/ui/control.h"
#include "src/ui/popup.h"
#include "src/ui/selwin.h"

namespace scripted {

inline std::deque<uint16_t> popup_choices;   // entry index per opening; none: closed
inline std::vector<uint16_t> popup_shown;    // entries shown at the last opening
inline uint32_t popup_calls = 0;
inline std::deque<uint16_t> yes_no_answers;  // none: 0
inline std::vector<std::string> yes_no_questions;
inline std::deque<uint16_t> list_choices;    // none: 0xFFFF
inline std::vector<uint16_t> list_kept;      // candidates the test function kept
inline std::string list_title;
inline uint32_t list_map = 0;                // where the entries are drawn, 0 not drawn
inline std::deque<std::string> input_texts;  // none: the text stays
inline std::vector<std::string> input_starts;

template <class T>
T next_answer(std::deque<T>& queue, T none) {
    if (queue.empty()) return none;
    T value = queue.front();
    queue.pop_front();
    return value;
}

inline std::string text_at(uint32_t address) {
    return address ? std::string(Game_ToHostAs<const char>(address)) : std::string();
}

// The menu as the pop-up code prepares it, then the scripted choice; a
// closing entry runs like a click on it.
inline void popup_centred(int16_t, int16_t, uint16_t, uint16_t, uint32_t menu_address) {
    popup_calls++;
    auto* menu = Game_ToHostAs<PopupMenu>(menu_address);
    auto* entries = Game_ToHostAs<PopupMenuEntry>(menu->entries);
    for (uint16_t i = 0; i < menu->count; i++)
        if (!(entries[i].flags & POPUP_SEPARATOR)) entries[i].flags &= uint16_t(~(POPUP_HIDDEN | POPUP_DISABLED));
    if (auto* prepare = Game_RoutinePtr<PopupPrepare>(menu->prepare)) prepare(menu_address);
    popup_shown.clear();
    for (uint16_t i = 0; i < menu->count; i++)
        if (!(entries[i].flags & (POPUP_HIDDEN | POPUP_SEPARATOR))) popup_shown.push_back(i);
    const uint16_t choice = next_answer<uint16_t>(popup_choices, 0xFFFF);
    if (choice >= menu->count) return;
    const PopupMenuEntry& entry = entries[choice];
    if (entry.flags & (POPUP_HIDDEN | POPUP_SEPARATOR | POPUP_DISABLED) || !(entry.flags & POPUP_CLOSES)) return;
    if (auto* function = Game_RoutinePtr<PopupEntryFunction>(entry.function))
        function(menu->user_value, Game_ToGame(&entries[choice]));
}

inline uint16_t ask_yes_no(uint32_t question) {
    yes_no_questions.push_back(text_at(question));
    return next_answer<uint16_t>(yes_no_answers, 0);
}

inline uint16_t select_from_list(uint32_t title, uint32_t test, uint32_t draw, uint16_t count, uint16_t,
                                 uint16_t height, uint32_t user_value) {
    list_title = text_at(title);
    list_kept.clear();
    auto* test_function = Game_RoutinePtr<ListTest>(test);
    for (uint16_t i = 0; i < count && i < 100; i++)
        if (!test_function || test_function(i, user_value) != 0xFFFF) list_kept.push_back(i);
    if (list_kept.empty()) return 0xFFFF;
    if (auto* draw_function = Game_RoutinePtr<ListDraw>(draw); draw_function && list_map) {
        static UiObject entry;
        for (size_t line = 0; line < list_kept.size(); line++) {
            entry = UiObject{};
            entry.window_y = int16_t(line * height);
            draw_function(list_map, Game_ToGame(&entry), list_kept[line], user_value, 0);
        }
    }
    return next_answer<uint16_t>(list_choices, 0xFFFF);
}

inline void input_text(uint16_t max_length, uint32_t, uint32_t buffer) {
    char* text = Game_ToHostAs<char>(buffer);
    input_starts.push_back(text);
    if (input_texts.empty()) return;
    const std::string answer = next_answer<std::string>(input_texts, "");
    std::strncpy(text, answer.c_str(), max_length);
    text[max_length] = 0;
}

inline void reset() {
    popup_choices.clear();
    popup_shown.clear();
    popup_calls = 0;
    yes_no_answers.clear();
    yes_no_questions.clear();
    list_choices.clear();
    list_kept.clear();
    list_title.clear();
    list_map = 0;
    input_texts.clear();
    input_starts.clear();
}

inline void install() {
    reset();
    Main_menu_requesters = {&popup_centred, &ask_yes_no, &select_from_list, &input_text};
}
inline void remove() { Main_menu_requesters = Interface_requesters; }

}  // namespace scripted
