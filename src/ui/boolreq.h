// The yes/no requester: a modal 260 x 74 window with the question in a
// sunken box and two text buttons; Ask_question returns 1 for the first
// button and 0 for the second. No key and no right click answers it.
//
// YesNoWindow (126 bytes): the WindowObject base (118 bytes), then
//   OFFSET SIZE MEANING
//   118    4    question text address (0 = no question box)
//   122    4    address of the caller's u16 result cell
// YesNoRecord (16 bytes, Init data): u32 question, u32 first label,
// u32 second label, u32 result cell address.
#pragma once

#include <cstddef>
#include <cstdint>

#include "src/ui/userface.h"

#pragma pack(push, 1)
struct YesNoWindow {
    WindowObject base;
    uint32_t question;
    uint32_t result;
};
struct YesNoRecord {
    uint32_t question;
    uint32_t first_label;
    uint32_t second_label;
    uint32_t result;
};
#pragma pack(pop)
static_assert(sizeof(YesNoWindow) == 126);
static_assert(offsetof(YesNoWindow, result) == 122);
static_assert(sizeof(YesNoRecord) == 16);

// System texts of the standard answers.
constexpr uint16_t SYSTEXT_YES = 60;
constexpr uint16_t SYSTEXT_NO = 61;

uint32_t Yes_no_window_class();
// 1 when the first button was clicked, 0 for the second, and 0 when the game
// quits before an answer.
uint16_t Ask_question(uint32_t question, uint32_t first_label, uint32_t second_label);
uint16_t Ask_yes_no(uint32_t question);
uint32_t Init_yes_no_window(uint32_t window, uint32_t data, uint32_t entry);
uint32_t Draw_yes_no_window(uint32_t window, uint32_t data, uint32_t entry);
void Choose_first_answer(uint32_t button);
void Choose_second_answer(uint32_t button);
