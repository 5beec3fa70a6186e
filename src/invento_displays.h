// The three displays of the inventory's left part (screen x 0, 135 wide, the
// screen's height high), one at a time by Left_part_mode: 1 the member's
// statistics and enlarged portrait, 2 bars of attributes and skills, 3
// conditions, languages and timed spells with the battle-formation button.
// Each makes the mode selector in its Init, restores its rectangle from the
// back buffer first when it draws and draws its children last. The values a
// display stores only decide when it draws again.
//
// StatsDisplay (42 bytes): header, then the values last drawn:
//   26 u16 level, 28 u16 life points, 30 u16 maximum, 32 u16 spell points,
//   34 u16 maximum, 36 u32 experience, 40 u16 training points
// AttributesDisplay (26 bytes): header only.
// ConditionsDisplay (42 bytes): header, 26 u16 condition bits, 28 u16
//   language mask, 30 three pairs {u16 duration, u16 strength} of the timed
//   spell slots 0-2.
// ValueBar (46 bytes): header, 26 u16 name (system text), 28 u32 value
//   function (routine id), 32 u16 index, 34 s32 scale, 38 s32 shown value,
//   42 s32 shown maximum. ValueBarRecord (12 bytes, Init data): u16 name,
//   u32 value function, u16 index, u32 scale.
//
// Texts that are formats (632 with attribute 8 and the level, 673 with a
// spell's strength and duration) go through the checked formatter.
#pragma once

#include <cstddef>
#include <cstdint>

#include "src/ui/control.h"
#include "src/ui/buttons.h"
#include "zk/text.h"

#pragma pack(push, 1)
struct StatsDisplay {
    UiObject header;
    uint16_t level;
    uint16_t life_points;
    uint16_t max_life_points;
    uint16_t spell_points;
    uint16_t max_spell_points;
    uint32_t experience;
    uint16_t training_points;
};
struct ConditionsDisplay {
    UiObject header;
    uint16_t conditions;
    uint16_t languages;
    uint16_t spells[3][2];
};
struct ValueBar {
    UiObject header;
    uint16_t name;
    uint32_t value_function;
    uint16_t index;
    int32_t scale;
    int32_t shown_value;
    int32_t shown_maximum;
};
struct ValueBarRecord {
    uint16_t name;
    uint32_t value_function;
    uint16_t index;
    uint32_t scale;
};
#pragma pack(pop)
static_assert(sizeof(StatsDisplay) == 42);
static_assert(offsetof(StatsDisplay, experience) == 36);
static_assert(offsetof(StatsDisplay, training_points) == 40);
static_assert(sizeof(ConditionsDisplay) == 42);
static_assert(offsetof(ConditionsDisplay, spells) == 30);
static_assert(sizeof(ValueBar) == 46);
static_assert(offsetof(ValueBar, value_function) == 28);
static_assert(offsetof(ValueBar, scale) == 34);
static_assert(offsetof(ValueBar, shown_maximum) == 42);
static_assert(sizeof(ValueBarRecord) == 12);
static_assert(offsetof(ValueBarRecord, scale) == 8);

// A bar's value function: (address of the s32 value, address of the s32
// maximum, index, bar object); widens the member's 16-bit values.
using ValueBarFunction = void(uint32_t value, uint32_t maximum, uint16_t index, uint32_t bar);
void Get_attribute_bar_values(uint32_t value, uint32_t maximum, uint16_t index, uint32_t bar);
void Get_skill_bar_values(uint32_t value, uint32_t maximum, uint16_t index, uint32_t bar);

// Colours of a bar: the outline of a maximum above the scale, the fill of a
// value above the maximum, the ordinary fill.
constexpr uint8_t BAR_OVER_SCALE_COLOUR = 208, BAR_OVER_MAXIMUM_COLOUR = 220, BAR_FILL_COLOUR = 228;
constexpr uint16_t DISPLAY_INK = 1, CONDITION_INK = 6;
constexpr uint16_t FORMATION_BUTTON_LABEL = 13, FORMATION_BUTTON_TEXT = 666;

extern PrintArea StatsTextArea;
extern ButtonRecord FormationButtonRecord;
extern uint32_t Formation_button_label;

uint32_t Stats_display_class();
uint32_t Attributes_display_class();
uint32_t Conditions_display_class();
uint32_t Value_bar_class();

uint32_t Init_stats_display(uint32_t object, uint32_t data, uint32_t entry);
uint32_t Update_stats_display(uint32_t object, uint32_t data, uint32_t entry);
uint32_t Draw_stats_display(uint32_t object, uint32_t data, uint32_t entry);
uint32_t Init_attributes_display(uint32_t object, uint32_t data, uint32_t entry);
uint32_t Draw_attributes_display(uint32_t object, uint32_t data, uint32_t entry);
uint32_t Init_conditions_display(uint32_t object, uint32_t data, uint32_t entry);
uint32_t Update_conditions_display(uint32_t object, uint32_t data, uint32_t entry);
uint32_t Draw_conditions_display(uint32_t object, uint32_t data, uint32_t entry);
uint32_t Init_value_bar(uint32_t object, uint32_t data, uint32_t entry);
uint32_t Draw_value_bar(uint32_t object, uint32_t data, uint32_t entry);
uint32_t Update_value_bar(uint32_t object, uint32_t data, uint32_t entry);
uint32_t Describe_value_bar(uint32_t object, uint32_t data, uint32_t entry);
