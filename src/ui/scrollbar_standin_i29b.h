// STAND-IN of the scroll bar, until the real one lands: the records, the
// geometry, Get value and Set value, the position and a plain drag of the
// slider (the pointer follows the slider pixel by pixel while the left button
// is held). It draws only the slider's inside. The real work replaces the
// bodies and keeps the names.
//
// UiScrollBar (50 bytes): UiObject header, then u16 flags, total, per_row,
// visible, slider_height, slider_pos, row_height, value, u32 callback
// (routine id of a ScrollBarCallback, 0 none), u16 max_pos, first_item.
// ScrollBarInit (10 bytes): u16 total, per_row, visible, u32 callback.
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
static_assert(offsetof(UiScrollBar, callback) == 42);
static_assert(sizeof(ScrollBarInit) == 10);

// The owner's callback: the scroll bar's object address.
using ScrollBarCallback = void(uint32_t scroll_bar);

uint32_t Scroll_bar_class();
uint32_t Init_scroll_bar(uint32_t object, uint32_t data, uint32_t entry);
uint32_t Draw_scroll_bar(uint32_t object, uint32_t data, uint32_t entry);
uint32_t Scroll_bar_left_click(uint32_t object, uint32_t data, uint32_t entry);
uint32_t Get_scroll_bar_value(uint32_t object, uint32_t data, uint32_t entry);
uint32_t Set_scroll_bar_value(uint32_t object, uint32_t data, uint32_t entry);
void Set_scroll_bar_position(uint32_t object, uint16_t position);
