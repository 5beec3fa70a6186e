// Pop-up menus: a small window with a bold title and a column of text
// entries, opened at a point (moved inside the screen and off the status
// line) or centred in an area. It runs as a modal wait inside the caller and
// stays open until the player right-clicks it or chooses an entry that
// closes it.
//
// PopupMenu (18 bytes, static data of the screen that owns the menu):
//   OFFSET SIZE MEANING
//   0      2    count of entries in the entry table
//   2      4    title text (game address), printed bold
//   6      4    user value: first argument of every entry function
//   10     4    prepare routine id (PopupPrepare, called with the menu's
//               address before it is measured), 0 none
//   14     4    game address of the first PopupMenuEntry
//
// PopupMenuEntry (10 bytes):
//   OFFSET SIZE MEANING
//   0      2    flags: 1 hidden, 2 separator, 4 disabled, 8 close when chosen
//   2      2    system text shown in the status line when clicked disabled, 0 none
//   4      2    system text of the label
//   6      4    routine id of a PopupEntryFunction, 0 none
// Bits 0 and 2 of every non-separator entry are cleared at each opening, so
// hidden and disabled hold for one opening (the prepare routine sets them).
//
// PopupWindow (164 bytes): WindowObject, then
//   118    4    the menu's address
//   122    2    line count (at most 20)
//   124    40   per line: index of its entry, 0xFFFF for a separator gap
// PopupEntry (28 bytes): UiObject header, then u16 line index at 26.
#pragma once

#include <cstddef>
#include <cstdint>

#include "src/ui/userface.h"

#pragma pack(push, 1)
struct PopupMenu {
    uint16_t count;
    uint32_t title;
    uint32_t user_value;
    uint32_t prepare;
    uint32_t entries;
};

struct PopupMenuEntry {
    uint16_t flags;
    uint16_t disabled_text;
    uint16_t label;
    uint32_t function;
};
#pragma pack(pop)
static_assert(sizeof(PopupMenu) == 18);
static_assert(offsetof(PopupMenu, title) == 2);
static_assert(offsetof(PopupMenu, user_value) == 6);
static_assert(offsetof(PopupMenu, prepare) == 10);
static_assert(offsetof(PopupMenu, entries) == 14);
static_assert(sizeof(PopupMenuEntry) == 10);
static_assert(offsetof(PopupMenuEntry, label) == 4);
static_assert(offsetof(PopupMenuEntry, function) == 6);

constexpr uint16_t POPUP_MAX_LINES = 20;
constexpr uint16_t POPUP_SEPARATOR_LINE = 0xFFFF;

#pragma pack(push, 1)
struct PopupWindow {
    WindowObject window;
    uint32_t menu;
    uint16_t line_count;
    uint16_t lines[POPUP_MAX_LINES];
};

struct PopupEntry {
    UiObject header;
    uint16_t line;
};

struct PopupWindowInit {
    uint32_t menu;
    uint16_t line_count;
    uint16_t lines[POPUP_MAX_LINES];
};
#pragma pack(pop)
static_assert(sizeof(PopupWindow) == 164);
static_assert(offsetof(PopupWindow, menu) == 118);
static_assert(offsetof(PopupWindow, line_count) == 122);
static_assert(offsetof(PopupWindow, lines) == 124);
static_assert(sizeof(PopupEntry) == 28);
static_assert(offsetof(PopupEntry, line) == 26);
static_assert(sizeof(PopupWindowInit) == 46);

enum : uint16_t {
    POPUP_HIDDEN = 1,
    POPUP_SEPARATOR = 2,
    POPUP_DISABLED = 4,
    POPUP_CLOSES = 8,
};

// The menu's prepare routine and an entry's function.
using PopupPrepare = void(uint32_t menu);
using PopupEntryFunction = void(uint32_t user_value, uint32_t entry);

// Handle of the object whose pop-up menu runs (an item slot sets it).
extern uint16_t Popup_menu_object;

// Opens the menu (game address) with its top-left corner at (x, y), moved
// inside the screen; returns once the menu has closed.
void Do_popup_menu(int16_t x, int16_t y, uint32_t menu);
// The same, centred in the rectangle before it is moved inside the screen.
void Do_popup_menu_centred(int16_t x, int16_t y, uint16_t width, uint16_t height, uint32_t menu);

// The measured menu: its size and lines, as the opening computes them after
// clearing the per-opening flags and running the prepare routine.
struct PopupLayout {
    uint16_t width, height;
    PopupWindowInit init;
};
PopupLayout Measure_popup_menu(uint32_t menu);

// Game addresses of the two classes.
uint32_t Popup_window_class();
uint32_t Popup_entry_class();

uint32_t Init_popup_window(uint32_t window, uint32_t data, uint32_t entry);
uint32_t Draw_popup_window(uint32_t window, uint32_t data, uint32_t entry);
uint32_t Init_popup_entry(uint32_t object, uint32_t data, uint32_t entry);
uint32_t Draw_popup_entry(uint32_t object, uint32_t data, uint32_t entry);
uint32_t Draw_popup_entry_pressed(uint32_t object, uint32_t data, uint32_t entry);
uint32_t Draw_popup_entry_highlighted(uint32_t object, uint32_t data, uint32_t entry);
uint32_t Choose_popup_entry(uint32_t object, uint32_t data, uint32_t entry);

// Game address of system text n; an empty text for a number beyond the
// table or one not loaded.
uint32_t System_text_address(uint16_t n);
