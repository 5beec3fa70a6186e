// The list selection requester: a modal window that lists the candidates a
// test function keeps (at most 100; ten lines show at once, with a scroll bar
// beyond that) and returns the number of the one the player chooses.
//
// ListWindowInit (30 bytes): u32 title, u32 address of the u16 result,
//   u32 results array, u32 indices array, u16 count, u32 draw routine id,
//   u32 user value, u16 text width, u16 line height.
// ListWindow (154 bytes; its fields end at 150): WindowObject, then the
//   fields of ListWindowInit in order at 118, then u16 scroll bar handle at 148.
// ListEntry (28 bytes): header, u16 entry number (line of the window) at 26.
// results[n] is the n-th kept candidate's test result (0 choosable, else the
// system text that says why not), indices[n] its number.
#pragma once

#include <cstddef>
#include <cstdint>

#include "src/ui/userface.h"

constexpr uint16_t LIST_MAX_CANDIDATES = 100;
constexpr uint16_t LIST_VISIBLE_LINES = 10;
constexpr uint16_t LIST_NOTHING_CHOSEN = 0xFFFF;

#pragma pack(push, 1)
struct ListWindowInit {
    uint32_t title;
    uint32_t result;
    uint32_t results;
    uint32_t indices;
    uint16_t count;
    uint32_t draw;
    uint32_t user_value;
    uint16_t text_width;
    uint16_t line_height;
};

struct ListWindow {
    WindowObject window;
    uint32_t title;
    uint32_t result;
    uint32_t results;
    uint32_t indices;
    uint16_t count;
    uint32_t draw;
    uint32_t user_value;
    uint16_t text_width;
    uint16_t line_height;
    uint16_t scroll_bar;
    uint8_t reserved[4];
};

struct ListEntry {
    UiObject header;
    uint16_t number;
};
#pragma pack(pop)
static_assert(sizeof(ListWindowInit) == 30);
static_assert(offsetof(ListWindowInit, count) == 16);
static_assert(offsetof(ListWindowInit, line_height) == 28);
static_assert(sizeof(ListWindow) == 154);
static_assert(offsetof(ListWindow, title) == 118);
static_assert(offsetof(ListWindow, count) == 134);
static_assert(offsetof(ListWindow, scroll_bar) == 148);
static_assert(sizeof(ListEntry) == 28);

// Test routine: (candidate number, user value) -> 0xFFFF leave it out, 0
// choosable, else a system text number (listed, not choosable).
using ListTest = uint16_t(uint16_t candidate, uint32_t user_value);
// Draw routine: (pixel map, entry object address, candidate number, user
// value, unavailable 1/0); draws the candidate's line in the entry's rectangle.
using ListDraw = void(uint32_t map, uint32_t entry, uint16_t candidate, uint32_t user_value, uint16_t unavailable);

// The chosen candidate's number, or 0xFFFF when nothing was chosen or no
// candidate was kept. test and draw are routine ids (test 0: all choosable).
uint16_t Select_from_list(uint32_t title, uint32_t test, uint32_t draw, uint16_t count, uint16_t text_width,
                          uint16_t line_height, uint32_t user_value);

uint32_t List_window_class();
uint32_t List_entry_class();
uint32_t Init_list_window(uint32_t window, uint32_t data, uint32_t entry);
uint32_t Draw_list_window(uint32_t window, uint32_t data, uint32_t entry);
uint32_t Draw_list_entry(uint32_t object, uint32_t data, uint32_t entry);
uint32_t Draw_list_entry_pressed(uint32_t object, uint32_t data, uint32_t entry);
uint32_t Draw_list_entry_highlighted(uint32_t object, uint32_t data, uint32_t entry);
uint32_t List_entry_left_click(uint32_t object, uint32_t data, uint32_t entry);
// The scroll bar's callback: Draw to every entry.
void Redraw_list_entries(uint32_t scroll_bar);
