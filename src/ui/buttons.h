// Buttons: one class (UiButton) for text buttons, boxed graphics and
// graphics with looks of their own, in four click modes (push, toggle,
// radio, repeat); and the radio group (UiRadioGroup), an invisible parent
// that holds the selected value and switches its buttons on and off.
//
// UiButton (42 bytes): the UiObject header, then
//   OFFSET SIZE MEANING
//   26     1    kind: 0 text, 1 boxed graphic, 2 graphic with its own looks; else background only
//   27     1    mode: 0 push, 1 toggle, 2 radio, 3 repeat; else clicks do nothing
//   28     2    state: 0 off; 0xFFFF a toggle or radio button that is on; a repeat
//               button 1 in the first call of a press, 0 in the repeated ones
//   30     2    value a radio button stands for in its group
//   32     2    description: system text shown when touched (0xFFFF none)
//   34     4    content: kind 0 address of a label cell (holding the text's
//               address), kinds 1 and 2 address of a ButtonGraphic
//   38     4    function (routine id of a ButtonFunction, 0 none)
// Kind and mode are copied together as one 16-bit word.
//
// ButtonRecord (14 bytes, Init data): u8 kind, u8 mode, u16 value,
// u16 description, u32 content, u32 function.
// ButtonGraphic (12 bytes): u16 width, u16 height, u32 memory handle, u32
// offset of frame 0 (with handle 0 the frame's own address); frames of width x height bytes (colour 0 transparent):
// 0 normal, 1 pressed, 2 highlighted.
// UiRadioGroup (28 bytes): the header, then u16 selected value (starts at 0).
#pragma once

#include <cstddef>
#include <cstdint>

#include "src/ui/control.h"

#pragma pack(push, 1)
struct UiButton {
    UiObject header;
    uint8_t kind;
    uint8_t mode;
    uint16_t state;
    uint16_t value;
    uint16_t description;
    uint32_t content;
    uint32_t function;
};
struct ButtonRecord {
    uint8_t kind;
    uint8_t mode;
    uint16_t value;
    uint16_t description;
    uint32_t content;
    uint32_t function;
};
struct ButtonGraphic {
    uint16_t width;
    uint16_t height;
    uint32_t handle;
    uint32_t offset;
};
struct UiRadioGroup {
    UiObject header;
    uint16_t selected;
};
#pragma pack(pop)
static_assert(sizeof(UiButton) == 42);
static_assert(offsetof(UiButton, kind) == 26);
static_assert(offsetof(UiButton, state) == 28);
static_assert(offsetof(UiButton, value) == 30);
static_assert(offsetof(UiButton, description) == 32);
static_assert(offsetof(UiButton, content) == 34);
static_assert(offsetof(UiButton, function) == 38);
static_assert(sizeof(ButtonRecord) == 14);
static_assert(offsetof(ButtonRecord, content) == 6);
static_assert(offsetof(ButtonRecord, function) == 10);
static_assert(sizeof(ButtonGraphic) == 12);
static_assert(offsetof(ButtonGraphic, offset) == 8);
static_assert(sizeof(UiRadioGroup) == 28);

enum : uint8_t { BUTTON_TEXT = 0, BUTTON_BOXED_GRAPHIC = 1, BUTTON_GRAPHIC = 2 };
enum : uint8_t { BUTTON_PUSH = 0, BUTTON_TOGGLE = 1, BUTTON_RADIO = 2, BUTTON_REPEAT = 3 };
constexpr uint16_t BUTTON_NO_DESCRIPTION = 0xFFFF;
constexpr uint16_t BUTTON_ON = 0xFFFF;

// A button's function: the button's address; the result is ignored. A
// repeat button's function must not delete the button.
using ButtonFunction = void(uint32_t button);

// Game addresses of the two classes (filled on first use).
uint32_t Button_class();
uint32_t Radio_group_class();

uint32_t Init_button(uint32_t button, uint32_t data, uint32_t entry);
uint32_t Draw_button(uint32_t button, uint32_t data, uint32_t entry);
uint32_t Draw_button_pressed(uint32_t button, uint32_t data, uint32_t entry);
uint32_t Draw_button_highlighted(uint32_t button, uint32_t data, uint32_t entry);
uint32_t Describe_button(uint32_t button, uint32_t data, uint32_t entry);
uint32_t Button_left_click(uint32_t button, uint32_t data, uint32_t entry);
uint32_t Set_button_value(uint32_t button, uint32_t data, uint32_t entry);
uint32_t Get_button_value(uint32_t button, uint32_t data, uint32_t entry);
uint32_t Draw_radio_group(uint32_t group, uint32_t data, uint32_t entry);
uint32_t Set_radio_group_value(uint32_t group, uint32_t data, uint32_t entry);
uint32_t Get_radio_group_value(uint32_t group, uint32_t data, uint32_t entry);
// Handle of the group's first child (sibling order) with the value; 0 none.
uint16_t Find_button_by_value(uint32_t group, uint16_t value);
