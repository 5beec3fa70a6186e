// The examine window: one item packet shown with its name, an enlarged
// picture, type, weight, damage, protection and the classes that may use it.
// For an identified packet (flag 0x01), or while the debug switch is on, a
// second button opens the item details window: penalties, bonuses and, for
// an item with a spell, the spell with its charges. Both windows are modal
// and close with their button or a right click; neither changes the packet.
//
// ExamineWindow (124 bytes): WindowObject, u32 at 118 the packet's game
//   address, u16 at 122 unused.
// ItemDetailsWindow (122 bytes): WindowObject, u32 at 118 the packet.
// The init data of both is the address of a u32 holding the packet address.
//
// Geometry (window coordinates): examine window 260 x 151 centred over the
// map area; picture box (13, 21) 66 x 66, the icon four times enlarged at
// (14, 22); labels at x 83, values at x 133 on rows 23, 33, 43, 53; rules at
// y 63 and 64; the class title at (83, 67) and the class names in columns of
// five from (83, 77), 85 apart; buttons 50 x 11 at y 129. Details window 220
// wide, 117 high with a spell and 97 without, centred; labels at x 11, values
// at x 101, rows 10 apart from y 11; its close button at (85, height - 22).
// An empty packet gets the frame and the close button only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "src/ui/buttons.h"
#include "src/ui/userface.h"

constexpr uint16_t EXAMINE_WIDTH = 260, EXAMINE_HEIGHT = 151;
constexpr uint16_t DETAILS_WIDTH = 220, DETAILS_HEIGHT_SPELL = 117, DETAILS_HEIGHT = 97;
constexpr uint16_t EXAMINE_BUTTON_WIDTH = 50, EXAMINE_BUTTON_HEIGHT = 11;
constexpr int16_t EXAMINE_BUTTON_Y = 129;

// System texts.
constexpr uint16_t EXAMINE_TEXT_CLOSE_LABEL = 64, EXAMINE_TEXT_DETAILS_LABEL = 683;
constexpr uint16_t EXAMINE_TEXT_CLOSE_HINT = 695, EXAMINE_TEXT_DETAILS_HINT = 694;
constexpr uint16_t EXAMINE_TEXT_TYPE = 676, EXAMINE_TEXT_WEIGHT = 675, EXAMINE_TEXT_WEIGHT_FORMAT = 684;
constexpr uint16_t EXAMINE_TEXT_DAMAGE = 681, EXAMINE_TEXT_PROTECTION = 682, EXAMINE_TEXT_CLASSES = 128;
constexpr uint16_t EXAMINE_TEXT_TYPE_NAMES = 22, EXAMINE_TEXT_CLASS_NAMES = 95;
constexpr uint16_t DETAILS_TEXT_PENALTY = 685, DETAILS_TEXT_NONE = 687, DETAILS_TEXT_LIFE = 688;
constexpr uint16_t DETAILS_TEXT_SPELL = 692, DETAILS_TEXT_CHARGES = 693;
constexpr uint16_t DETAILS_TEXT_ATTRIBUTE_NAMES = 635, DETAILS_TEXT_SKILL_NAMES = 643;
// Packet flags.
constexpr uint8_t PACKET_IDENTIFIED = 0x01, PACKET_CURSED = 0x04;

#pragma pack(push, 1)
struct ExamineWindow {
    WindowObject window;
    uint32_t packet;
    uint16_t unused;
};
struct ItemDetailsWindow {
    WindowObject window;
    uint32_t packet;
};
#pragma pack(pop)
static_assert(sizeof(ExamineWindow) == 124);
static_assert(offsetof(ExamineWindow, packet) == 118);
static_assert(sizeof(ItemDetailsWindow) == 122);

// The three button records and their label words.
extern ButtonRecord ExamineCloseButton, ExamineDetailsButton, DetailsCloseButton;
extern uint32_t Examine_close_label, Examine_details_label, Details_close_label;

// Pushes the window module, makes the examine window over the packet (game
// address), draws it and returns once it has been deleted.
void Open_examine_window(uint32_t packet);
// Button functions (argument: the button object).
void Close_examine_window(uint32_t button);
void Close_item_details_window(uint32_t button);
void Open_item_details(uint32_t button);

uint32_t Init_examine_window(uint32_t window, uint32_t data, uint32_t entry);
uint32_t Draw_examine_window(uint32_t window, uint32_t data, uint32_t entry);
uint32_t Init_item_details_window(uint32_t window, uint32_t data, uint32_t entry);
uint32_t Draw_item_details_window(uint32_t window, uint32_t data, uint32_t entry);
uint32_t Examine_window_class();
uint32_t Item_details_window_class();
