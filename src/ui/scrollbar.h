// The scroll bar (UiScrollBar): a vertical bar with a proportional slider
// that chooses the first visible row of its owner's list. Page clicks above
// or below the slider move half a page; the slider can be dragged. Every
// change and every Draw runs the owner's callback, which redraws the rows
// for the first visible item (Get value).
//
// UiScrollBar (50 bytes): the UiObject header, then
//   OFFSET SIZE MEANING
//   26     2    flags: bit 0 the slider is drawn in its pressed colours
//   28     2    total: items in the owner's list
//   30     2    per_row: items per row
//   32     2    visible: rows shown at once
//   34     2    slider_height (pixels)
//   36     2    slider_pos: slider top below the bar's top (pixels)
//   38     2    row_height: pixels of bar per row
//   40     2    value: first visible row (slider_pos / row_height)
//   42     4    callback (routine id of a ScrollBarCallback, 0 none)
//   46     2    max_pos: greatest slider position
//   48     2    first_item: value x per_row (what Get value returns)
// ScrollBarInit (10 bytes, Init data): u16 total, u16 per_row, u16 visible,
// u32 callback.
#pragma once

#include <cstddef>
#include <cstdint>

#include "src/ui/control.h"

#pragma pack(push, 1)
struct UiScrollBar {
    UiObject header;
    uint16_t flags;
    uint16_t total;
    uint16_t per_row;
    uint16_t visible;
    uint16_t slider_height;
    uint16_t slider_pos;
    uint16_t row_height;
    uint16_t value;
    uint32_t callback;
    uint16_t max_pos;
    uint16_t first_item;
};
struct ScrollBarInit {
    uint16_t total;
    uint16_t per_row;
    uint16_t visible;
    uint32_t callback;
};
#pragma pack(pop)
static_assert(sizeof(UiScrollBar) == 50);
static_assert(offsetof(UiScrollBar, flags) == 26);
static_assert(offsetof(UiScrollBar, slider_pos) == 36);
static_assert(offsetof(UiScrollBar, callback) == 42);
static_assert(offsetof(UiScrollBar, first_item) == 48);
static_assert(sizeof(ScrollBarInit) == 10);
static_assert(offsetof(ScrollBarInit, callback) == 6);

constexpr uint16_t SCROLL_BAR_PRESSED = 1;

// The owner's callback: the scroll bar's address; the result is ignored.
using ScrollBarCallback = void(uint32_t scroll_bar);

// The slider colours, normal and pressed, one per part of its 3 x 3 layout
// (top-left, top, top-right, left, inside, right, bottom-left, bottom,
// bottom-right); the low byte is the colour. The number slider shares them.
extern const uint16_t Slider_colours[2][9];

uint32_t Scroll_bar_class();
uint32_t Init_scroll_bar(uint32_t bar, uint32_t data, uint32_t entry);
uint32_t Draw_scroll_bar(uint32_t bar, uint32_t data, uint32_t entry);
uint32_t Get_scroll_bar_value(uint32_t bar, uint32_t data, uint32_t entry);
uint32_t Set_scroll_bar_value(uint32_t bar, uint32_t data, uint32_t entry);
uint32_t Scroll_bar_left_click(uint32_t bar, uint32_t data, uint32_t entry);
void Set_scroll_bar_position(uint32_t bar, uint16_t position);
void Redraw_scroll_bar(uint32_t bar);
void Scroll_bar_page_up(uint32_t bar);
void Scroll_bar_page_down(uint32_t bar);
// Draws a 3 x 3 slider box (corners, edges, inside) in colour set `pressed`.
void Draw_slider_box(uint32_t map, int x, int y, int width, int height, int pressed);
