// Text input: a requester with an optional prompt above a one-line input
// field (Input_text), and the field alone at any place (Edit_text_line).
//
// The field is a UiTextInput object, the only object of the layer that
// TextInputModule pushes: it has no Draw; Update redraws it on every display
// refresh (its saved ground, the text, and a cursor that toggles every 7
// refreshes). Keys: Escape empties the text, Backspace deletes the last
// character, Enter (or a left click) ends the input keeping the text, a right
// click ends it with the text emptied; a character from 32 up is appended
// while the text is shorter than max length and stays narrower than the
// field's width - 6 pixels.
//
// The caller's buffer needs max length + 1 bytes. A starting text longer
// than max length is cut to it, so the field never writes past them.
//
// UiTextInput (48 bytes):
//   OFFSET SIZE MEANING
//   0      26   UiObject header
//   26     2    max length
//   28     4    game address of the caller's buffer
//   32     2    characters in the buffer
//   34     2    width of the text in pixels
//   36     2    cursor: 0 hidden, 0xFFFF shown
//   38     2    refreshes left until the cursor toggles
//   40     8    UiRect: the field (Window X, Window Y, width, height)
//
// TextInputRecord (6 bytes, the init record): u16 max length, u32 buffer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "src/ui/control.h"
#include "src/ui/userface.h"

#pragma pack(push, 1)
struct UiTextInput {
    UiObject header;
    uint16_t max_length;
    uint32_t buffer;
    uint16_t length;
    uint16_t text_width;
    uint16_t cursor;
    uint16_t blink;
    UiRect area;
};

struct TextInputRecord {
    uint16_t max_length;
    uint32_t buffer;
};
#pragma pack(pop)
static_assert(sizeof(UiTextInput) == 48);
static_assert(offsetof(UiTextInput, max_length) == 26);
static_assert(offsetof(UiTextInput, buffer) == 28);
static_assert(offsetof(UiTextInput, length) == 32);
static_assert(offsetof(UiTextInput, cursor) == 36);
static_assert(offsetof(UiTextInput, area) == 40);
static_assert(sizeof(TextInputRecord) == 6);
static_assert(offsetof(TextInputRecord, buffer) == 2);

// Flags 0, Message 2 (the status-area message stays), kind 0.
extern ModuleRecord TextInputModule;
// Game address of the UiTextInput class.
uint32_t Text_input_class();

// The requester, centred on the screen; returns when the player confirmed
// (the buffer holds the text) or cancelled with a right click (empty text).
// Without memory to save the screen under it: "Out of memory." and the
// buffer as it was.
void Input_text(uint16_t max_length, uint32_t prompt, uint32_t buffer);
// A field of width x 9 pixels at screen position (x, y); returns once closed.
void Edit_text_line(int16_t x, int16_t y, uint16_t width, uint16_t max_length, uint32_t buffer);

void Init_text_input_module(uint32_t module);
void Exit_text_input_module(uint32_t module);
uint32_t Init_text_input(uint32_t line, uint32_t data, uint32_t entry);
uint32_t Exit_text_input(uint32_t line, uint32_t data, uint32_t entry);
uint32_t Update_text_input(uint32_t line, uint32_t data, uint32_t entry);
uint32_t Text_input_key(uint32_t line, uint32_t data, uint32_t entry);
uint32_t Text_input_left_click(uint32_t line, uint32_t data, uint32_t entry);
uint32_t Text_input_right_click(uint32_t line, uint32_t data, uint32_t entry);
