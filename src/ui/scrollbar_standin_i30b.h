// STAND-IN of the scroll bar, until it lands: the records and a class that
// keeps the first visible item (Get value 21, Set value 22 with the address
// of a u16 item index) and runs the owner's callback on Draw and Set value.
// It draws nothing and takes no clicks. The real work replaces it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "src/ui/control.h"

#pragma pack(push, 1)
struct ScrollBarInit {
    uint16_t total;
    uint16_t per_row;
    uint16_t visible;
    uint32_t callback;  // routine id: void(uint32_t scroll bar object), 0 none
};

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
#pragma pack(pop)
static_assert(sizeof(ScrollBarInit) == 10);
static_assert(sizeof(UiScrollBar) == 50);

using ScrollBarCallback = void(uint32_t scroll_bar);

uint32_t Scroll_bar_class();
