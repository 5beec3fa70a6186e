// STAND-IN of the widgets the main menu calls, until they land: the pop-up
// menu records and Do_popup_menu_centred, the yes/no requester, the list
// selection requester, text input, the options window and the item list's
// remembered slot handle. They show nothing: each notes its call and takes
// the next scripted answer. The real work replaces the bodies and keeps the
// names.
//
// PopupMenu (18 bytes): u16 entry count, u32 title text, u32 user value,
// u32 prepare function (routine id, 0 none), u32 entry table.
// PopupMenuEntry (10 bytes): u16 flags (1 hidden, 2 separator, 4 disabled,
// 8 close on choice), u16 disabled text, u16 label system text, u32 function
// (routine id, called with the user value and the entry's address).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#pragma pack(push, 1)
struct PopupMenuEntry {
    uint16_t flags;
    uint16_t disabled_text;
    uint16_t label;
    uint32_t function;
};
struct PopupMenu {
    uint16_t count;
    uint32_t title;
    uint32_t user_value;
    uint32_t prepare;
    uint32_t entries;
};
#pragma pack(pop)
static_assert(sizeof(PopupMenuEntry) == 10);
static_assert(sizeof(PopupMenu) == 18);
static_assert(offsetof(PopupMenu, entries) == 14);

constexpr uint16_t POPUP_HIDDEN = 1;
constexpr uint16_t POPUP_SEPARATOR = 2;
constexpr uint16_t POPUP_DISABLED = 4;
constexpr uint16_t POPUP_CLOSE = 8;
using PopupEntryFunction = void(uint32_t user_value, uint32_t entry);
using PopupPrepare = void(uint32_t menu);

// Clears bits 0 and 2 of every entry but the separators, calls the prepare
// function, notes the visible entries' indices in Standin_popup_shown and
// chooses the next of Standin_popup_choices (an entry index; none left or
// 0xFFFF leaves the menu). A chosen entry's function runs.
void Do_popup_menu_centred(int16_t x, int16_t y, uint16_t width, uint16_t height, uint32_t menu);
extern std::deque<uint16_t> Standin_popup_choices;
extern std::vector<uint16_t> Standin_popup_shown;
extern uint32_t Standin_popup_calls;

// 1 yes, 0 no: the next of Standin_yes_no_answers (none left: no); the
// question texts are noted.
uint16_t Ask_yes_no(uint32_t question);
extern std::deque<uint16_t> Standin_yes_no_answers;
extern std::vector<std::string> Standin_yes_no_questions;

using ListTest = uint16_t(uint16_t candidate, uint32_t user_value);
using ListDraw = void(uint32_t map, uint32_t entry, uint16_t candidate, uint32_t user_value, uint16_t unavailable);
// Keeps the candidates the test (routine id, 0 none) does not leave out,
// notes them in Standin_list_kept, draws each through the draw function into
// Standin_list_map (when set) with an entry object at (0, 12 x line), and
// answers the next of Standin_list_choices (a candidate; none left: 0xFFFF).
// Without a kept candidate it answers 0xFFFF at once.
uint16_t Select_from_list(uint32_t title, uint32_t test, uint32_t draw, uint16_t count, uint16_t width,
                          uint16_t height, uint32_t user_value);
extern std::deque<uint16_t> Standin_list_choices;
extern std::vector<uint16_t> Standin_list_kept;
extern std::string Standin_list_title;
extern uint32_t Standin_list_map;

// Notes the starting text and the prompt, then puts the next of
// Standin_input_texts into the buffer (none left: the text stays).
void Input_text(uint16_t max_length, uint32_t prompt, uint32_t buffer);
extern std::deque<std::string> Standin_input_texts;
extern std::vector<std::string> Standin_input_starts;

// The options window (a pop-up entry function); the stand-in counts calls.
void Open_options_window(uint32_t user_value, uint32_t entry);
extern uint32_t Standin_options_calls;

// The item list's remembered item-slot handle.
extern uint32_t Item_list_slot_handle;
// The status area's member row object (0 none).
extern uint16_t Status_member_row_object;

// Sets every answer queue and note back to empty.
void Standin_reset_widgets();
