// The inventory counters: the member's damage, protection and carried
// weight, and on the merchant screen the party's gold. Each keeps the value
// it shows and moves it toward the real one at every display refresh (by
// 100, 10 or 1; the weight by 10000, 1000 or at once, and not within the
// kilogram it shows), so a change counts up or down over several refreshes.
// Touching one shows the exact value in the status line.
//
// InventoryCounter (34 bytes):
//   OFFSET SIZE MEANING
//   0      26   UiObject header
//   26     4    shown value (s32)
//   30     4    the weight counter's carrying capacity as last drawn (s32)
//
// System texts: 679 weight (a format with the whole kilograms), 585 the gold
// heading; describe formats 677 damage, 678 protection, 680 weight (grams,
// capacity), 586 gold (whole pieces, tenths). They come from the data files
// and are filled by the checked formatter.
#pragma once

#include <cstddef>
#include <cstdint>

#include "src/ui/control.h"

#pragma pack(push, 1)
struct InventoryCounter {
    UiObject header;
    int32_t shown;
    int32_t second;
};
#pragma pack(pop)
static_assert(sizeof(InventoryCounter) == 34);
static_assert(offsetof(InventoryCounter, shown) == 26);
static_assert(offsetof(InventoryCounter, second) == 30);

enum : uint16_t {
    COUNTER_TEXT_GOLD = 585,
    COUNTER_TEXT_GOLD_DESCRIBE = 586,
    COUNTER_TEXT_DAMAGE_DESCRIBE = 677,
    COUNTER_TEXT_PROTECTION_DESCRIBE = 678,
    COUNTER_TEXT_WEIGHT = 679,
    COUNTER_TEXT_WEIGHT_DESCRIBE = 680,
};
constexpr uint16_t COUNTER_INK = 1, COUNTER_OVERLOAD_INK = 6;

// Game addresses of the four classes (flags 0, size 34: Init, Draw, Update,
// Describe, Touched active).
uint32_t Damage_counter_class();
uint32_t Protection_counter_class();
uint32_t Weight_counter_class();
uint32_t Party_gold_counter_class();

uint32_t Init_inventory_counter(uint32_t object, uint32_t data, uint32_t entry);
uint32_t Draw_inventory_counter(uint32_t object, uint32_t data, uint32_t entry);
uint32_t Update_inventory_counter(uint32_t object, uint32_t data, uint32_t entry);
uint32_t Describe_inventory_counter(uint32_t object, uint32_t data, uint32_t entry);

// One step of a counter toward the real value (the rule of damage,
// protection and gold; the weight's rule, which also stays when both lie in
// the same kilogram).
int32_t Counter_step(int32_t shown, int32_t real);
int32_t Weight_counter_step(int32_t shown, int32_t real);
