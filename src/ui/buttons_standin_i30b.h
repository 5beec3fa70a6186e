// STAND-IN of the text button, until the buttons land: the records and a
// push button that prints its label in a box and calls its function after a
// click released over it. The real work replaces it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "src/ui/control.h"

#pragma pack(push, 1)
struct ButtonRecord {
    uint8_t kind;   // 0 text
    uint8_t mode;   // 0 push
    uint16_t value;
    uint16_t description;  // 0xFFFF none
    uint32_t content;      // kind 0: address of a u32 cell holding the label's address
    uint32_t function;     // routine id: void(uint32_t button object), 0 none
};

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
#pragma pack(pop)
static_assert(sizeof(ButtonRecord) == 14);
static_assert(sizeof(UiButton) == 42);

using ButtonFunction = void(uint32_t button);

uint32_t Button_class();
