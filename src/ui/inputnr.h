// The number requester and its slider. Input_number, Input_amount and
// Input_decimal_amount open a 200 x 92 modal window with an optional item
// picture and prompt, a slider and an OK button, and return the value.
//
// UiSlider (52 bytes): the UiObject header, then
//   OFFSET SIZE MEANING
//   26     2    flags: bit 0 the knob is drawn in its pressed colours
//   28     4    address of the caller's s32 value cell
//   32     4    minimum (s32)
//   36     4    maximum (s32)
//   40     4    change function (SliderChange id, 0 none): after a page step or drag
//   44     4    format function (SliderFormat id, 0 plain "%ld")
//   48     2    knob position: 0 to width - 53 pixels from the track's left end
//   50     2    speed of the arrows' repeat, 1/256 value steps per call (s16)
// The "<" arrow lies at x 0-9, the ">" arrow in the last 10 pixels, the track
// from x 12, width - 24 wide; the knob is 29 pixels wide.
//
// SliderInit (20 bytes): value address, minimum, maximum, change, format.
// NumberInputRecord (30 bytes): u32 value address, s32 minimum, s32 maximum,
// u32 prompt (0 none), u16 mode (1 = tenths), u16 icon width, u16 icon
// height, u32 icon handle, u32 icon offset.
// NumberWindow (146 bytes): the WindowObject base, then the record's fields
// but the mode: value address, minimum, maximum, prompt, icon width, icon
// height, icon handle, icon offset.
#pragma once

#include <cstddef>
#include <cstdint>

#include "src/ui/control.h"
#include "src/ui/userface.h"

#pragma pack(push, 1)
struct UiSlider {
    UiObject header;
    uint16_t flags;
    uint32_t value_address;
    int32_t minimum;
    int32_t maximum;
    uint32_t change;
    uint32_t format;
    uint16_t knob;
    int16_t speed;
};
struct SliderInit {
    uint32_t value_address;
    int32_t minimum;
    int32_t maximum;
    uint32_t change;
    uint32_t format;
};
struct NumberInputRecord {
    uint32_t value_address;
    int32_t minimum;
    int32_t maximum;
    uint32_t prompt;
    uint16_t mode;
    uint16_t icon_width;
    uint16_t icon_height;
    uint32_t icon_handle;
    uint32_t icon_offset;
};
struct NumberWindow {
    WindowObject base;
    uint32_t value_address;
    int32_t minimum;
    int32_t maximum;
    uint32_t prompt;
    uint16_t icon_width;
    uint16_t icon_height;
    uint32_t icon_handle;
    uint32_t icon_offset;
};
#pragma pack(pop)
static_assert(sizeof(UiSlider) == 52);
static_assert(offsetof(UiSlider, value_address) == 28);
static_assert(offsetof(UiSlider, knob) == 48);
static_assert(offsetof(UiSlider, speed) == 50);
static_assert(sizeof(SliderInit) == 20);
static_assert(sizeof(NumberInputRecord) == 30);
static_assert(offsetof(NumberInputRecord, mode) == 16);
static_assert(offsetof(NumberInputRecord, icon_handle) == 22);
static_assert(sizeof(NumberWindow) == 146);

constexpr uint16_t SYSTEXT_OK = 64;
constexpr uint16_t SYSTEXT_OK_DESCRIPTION = 695;
constexpr uint16_t SLIDER_PRESSED = 1;

// Change function: (slider address, slider address); result ignored.
using SliderChange = void(uint32_t slider, uint32_t same);
// Format function: writes the knob text for the value into the 10-byte
// buffer and returns the text's address.
using SliderFormat = uint32_t(uint32_t buffer, int32_t value, uint32_t slider);

int32_t Input_number(int32_t value, int32_t minimum, int32_t maximum, uint32_t prompt);
// A maximum from 100 to 255 (an unlimited stack) is lowered to 99.
int32_t Input_amount(int32_t value, int32_t minimum, int32_t maximum, uint32_t prompt, uint16_t icon_width,
                     uint16_t icon_height, uint32_t icon_handle, uint32_t icon_offset);
// The value counts tenths and is shown with one decimal.
int32_t Input_decimal_amount(int32_t value, int32_t minimum, int32_t maximum, uint32_t prompt, uint16_t icon_width,
                             uint16_t icon_height, uint32_t icon_handle, uint32_t icon_offset);
// "whole.tenths", at most 9 characters; values from -9 to -1 keep their sign.
uint32_t Format_tenths(uint32_t buffer, int32_t value, uint32_t slider);

uint32_t Number_window_class();
uint32_t Slider_class();
uint32_t Init_number_window(uint32_t window, uint32_t data, uint32_t entry);
uint32_t Draw_number_window(uint32_t window, uint32_t data, uint32_t entry);
void Accept_number(uint32_t button);
uint32_t Init_slider(uint32_t slider, uint32_t data, uint32_t entry);
uint32_t Draw_slider(uint32_t slider, uint32_t data, uint32_t entry);
uint32_t Slider_left_click(uint32_t slider, uint32_t data, uint32_t entry);
uint32_t Get_slider_value(uint32_t slider, uint32_t data, uint32_t entry);
uint32_t Set_slider_value(uint32_t slider, uint32_t data, uint32_t entry);
void Redraw_slider(uint32_t slider);
void Slider_increase(uint32_t button);
void Slider_decrease(uint32_t button);
// Knob position for the slider's current value, 0 to width - 53.
uint16_t Slider_knob_position(const UiSlider& slider);
