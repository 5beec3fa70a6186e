// STAND-IN of the widgets the main menu calls; see widgets_standin_i37b.h.
#include "src/ui/widgets_standin_i37b.h"

#include <cstring>

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/ui/control.h"

// Answers widget calls from queues filled beforehand, so menu code runs without user input. Each
// widget takes the front of its queue through next_answer; an empty queue gives the widget's own
// fallback, which cancels, says no or leaves the text alone. The shown and kept lists and the
// title describe the last call, while questions and starting texts pile up until
// Standin_reset_widgets. The menu's and list's callbacks are really run.
std::deque<uint16_t> Standin_popup_choices;
std::vector<uint16_t> Standin_popup_shown;
uint32_t Standin_popup_calls = 0;
std::deque<uint16_t> Standin_yes_no_answers;
std::vector<std::string> Standin_yes_no_questions;
std::deque<uint16_t> Standin_list_choices;
std::vector<uint16_t> Standin_list_kept;
std::string Standin_list_title;
uint32_t Standin_list_map = 0;
std::deque<std::string> Standin_input_texts;
std::vector<std::string> Standin_input_starts;
uint32_t Standin_options_calls = 0;
uint32_t Item_list_slot_handle = 0;
uint16_t Status_member_row_object = 0;

namespace {

template <class T>
T next_answer(std::deque<T>& queue, T none) {
    if (queue.empty()) return none;
    T value = queue.front();
    queue.pop_front();
    return value;
}

std::string text_at(uint32_t address) {
    return address ? std::string(Game_ToHostAs<const char>(address)) : std::string();
}

}  // namespace

void Do_popup_menu_centred(int16_t, int16_t, uint16_t, uint16_t, uint32_t menu_address) {
    Standin_popup_calls++;
    auto* menu = Game_ToHostAs<PopupMenu>(menu_address);
    auto* entries = Game_ToHostAs<PopupMenuEntry>(menu->entries);
    // Drops hidden and disabled bits left by an earlier opening, so the prepare function starts
    // from a known state: flags 13 become 8. Separators keep their flags.
    for (uint16_t i = 0; i < menu->count; i++)
        if (!(entries[i].flags & POPUP_SEPARATOR)) entries[i].flags &= uint16_t(~(POPUP_HIDDEN | POPUP_DISABLED));
    // Has to run between the clearing above and the listing below, because it may hide or disable
    // entries again.
    if (auto* prepare = Game_RoutinePtr<PopupPrepare>(menu->prepare)) prepare(menu_address);
    Standin_popup_shown.clear();
    for (uint16_t i = 0; i < menu->count; i++)
        if (!(entries[i].flags & (POPUP_HIDDEN | POPUP_SEPARATOR))) Standin_popup_shown.push_back(i);
    const uint16_t choice = next_answer<uint16_t>(Standin_popup_choices, 0xFFFF);
    // The choice indexes the whole table, not Standin_popup_shown: with entry 0 hidden, 1 still
    // means entry 1. The fallback 0xFFFF cannot be below a 16-bit count, so it leaves here.
    if (choice >= menu->count) return;
    const PopupMenuEntry& entry = entries[choice];
    // Flags 8 pass; 12 (disabled) and 0 (no close bit) end the menu without a call.
    if (entry.flags & (POPUP_HIDDEN | POPUP_SEPARATOR | POPUP_DISABLED) || !(entry.flags & POPUP_CLOSE)) return;
    if (auto* function = Game_RoutinePtr<PopupEntryFunction>(entry.function))
        function(menu->user_value, Game_ToGame(&entries[choice]));
}

uint16_t Ask_yes_no(uint32_t question) {
    Standin_yes_no_questions.push_back(text_at(question));
    return next_answer<uint16_t>(Standin_yes_no_answers, 0);
}

uint16_t Select_from_list(uint32_t title, uint32_t test, uint32_t draw, uint16_t count, uint16_t, uint16_t height,
                          uint32_t user_value) {
    Standin_list_title = text_at(title);
    Standin_list_kept.clear();
    auto* test_function = Game_RoutinePtr<ListTest>(test);
    for (uint16_t i = 0; i < count && i < 100; i++)
        if (!test_function || test_function(i, user_value) != 0xFFFF) Standin_list_kept.push_back(i);
    // Leaves before next_answer, so a queued choice stays for the next list.
    if (Standin_list_kept.empty()) return 0xFFFF;
    if (auto* draw_function = Game_RoutinePtr<ListDraw>(draw); draw_function && Standin_list_map) {
        static UiObject entry;
        for (size_t line = 0; line < Standin_list_kept.size(); line++) {
            entry = UiObject{};
            entry.window_y = int16_t(line * height);
            draw_function(Standin_list_map, Game_ToGame(&entry), Standin_list_kept[line], user_value, 0);
        }
    }
    return next_answer<uint16_t>(Standin_list_choices, 0xFFFF);
}

void Input_text(uint16_t max_length, uint32_t, uint32_t buffer) {
    char* text = Game_ToHostAs<char>(buffer);
    Standin_input_starts.push_back(text);
    // Without this return the empty fallback text would overwrite the buffer.
    if (Standin_input_texts.empty()) return;
    const std::string answer = next_answer<std::string>(Standin_input_texts, "");
    std::strncpy(text, answer.c_str(), max_length);
    // strncpy adds no terminator when the answer has max_length characters or more, so the buffer
    // needs max_length + 1 bytes: with 3, ABCDE ends as ABC.
    text[max_length] = 0;
}

void Open_options_window(uint32_t, uint32_t) {
    Standin_options_calls++;
}

void Standin_reset_widgets() {
    Standin_popup_choices.clear();
    Standin_popup_shown.clear();
    Standin_popup_calls = 0;
    Standin_yes_no_answers.clear();
    Standin_yes_no_questions.clear();
    Standin_list_choices.clear();
    Standin_list_kept.clear();
    Standin_list_title.clear();
    Standin_list_map = 0;
    Standin_input_texts.clear();
    Standin_input_starts.clear();
    Standin_options_calls = 0;
}
