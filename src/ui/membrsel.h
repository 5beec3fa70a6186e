// Member selection: a modal window with the small portraits of the party's
// members side by side under a title; members the caller's test refuses are
// tinted red and, when clicked, say why in the status line.
//
// Member table (6 u16, one per member): 0xFFFF no slot, 0 may be chosen,
// else the system text that explains the refusal.
//
// MemberWindowInit (14 bytes) and the window object (132 bytes):
//   OFFSET SIZE MEANING (window offsets; the init record starts at 0)
//   118    4    title text address, 0 = none
//   122    4    address of the u16 that receives the chosen member
//   126    4    address of the member table
//   130    2    system text shown on a right click; 0 = a right click closes
// MemberSlot (28 bytes): UiObject header, u16 member number 1-6.
#pragma once

#include <cstddef>
#include <cstdint>

#include "src/ui/userface.h"

#pragma pack(push, 1)
struct MemberWindowInit {
    uint32_t title;
    uint32_t result;
    uint32_t table;
    uint16_t right_click_text;
};

struct MemberWindow {
    WindowObject window;
    MemberWindowInit init;
};

struct MemberSlot {
    UiObject header;
    uint16_t member;
};
#pragma pack(pop)
static_assert(sizeof(MemberWindowInit) == 14);
static_assert(sizeof(MemberWindow) == 132);
static_assert(offsetof(MemberWindow, init) == 118);
static_assert(sizeof(MemberSlot) == 28);

constexpr uint16_t MEMBER_NO_SLOT = 0xFFFF;
constexpr uint16_t MEMBER_WINDOW_WIDTH = 270, MEMBER_WINDOW_HEIGHT = 99;
constexpr uint16_t MEMBER_SLOT_WIDTH = 34, MEMBER_SLOT_HEIGHT = 37;

// A member test: the member's character-data handle -> 0 when the member
// may be chosen, 0xFFFF to leave it out, else a refusal's system text.
using MemberTest = uint16_t(uint32_t character);

// title: text address or 0; test: routine id of a MemberTest or 0;
// right_click_text: system text a right click shows, 0 = a right click
// closes. The member chosen (1-6), 0 when none may be chosen (no window),
// 0xFFFF when the window was closed without a choice.
uint16_t Select_party_member(uint32_t title, uint32_t test, uint16_t right_click_text);
// Tests of other modules: when set, Select_party_member answers through it
// and shows nothing.
extern uint16_t (*Select_party_member_hook)(uint32_t title, uint32_t test, uint16_t right_click_text);

uint32_t Member_window_class();
uint32_t Member_slot_class();
