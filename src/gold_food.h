// Gold and food icons ("goldfood" in error entries): the amount of gold or
// food of an owner (a character, a chest, the loot list) as a small UI
// object with the gold or food picture and the amount below it. A click
// takes an amount onto the mouse, a drop on an icon of the same kind hands
// it over, a right click while carrying gives it back, the icon's menu
// throws an amount away. The shown amount counts toward the owner's real
// amount step by step (1000, 100, 10, 1 a display update).
//
// Owner kinds and the u16 amount they read and write:
//   0 character's gold  CharacterData +24     owner: the character's handle
//   1 character's food  CharacterData +26     owner: the same
//   2 chest's gold      chest data +144       owner: the chest data's handle
//   3 chest's food      chest data +146       owner: the same
//   4 loot gold         Loot_gold (src/loot.h), at most 65535 shown; owner 0
//   5 loot food         Loot_food, the same
// A loot amount is written as the difference to what it showed, so the
// list's 32-bit word keeps whatever lies above 65535.
//
// GoldFoodIconInit (6 bytes, packed): u16 owner kind, u32 owner handle.
// GoldFoodIcon (36 bytes):
//   OFFSET SIZE MEANING
//   0      26   UiObject header
//   26     2    owner kind 0-5
//   28     4    owner handle
//   32     2    gold flag: 1 for kinds 0, 2 and 4
//   34     2    shown amount
//
// A carry (drag kind 5 gold, 6 food) holds Carried_gold_food; the carried
// image is 40 x 21, one frame. The carry remembers its source as owner kind
// and handle, so a right click finds the owner again after the screen was
// rebuilt for another member; an owner without an icon on the screen gets
// its amount back without the flight. No owner rises above 32767 by a drop
// (an owner holding that or more takes nothing).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "src/itmlogic.h"
#include "src/ui/control.h"
#include "src/ui/popup.h"

#pragma pack(push, 1)
struct GoldFoodIconInit {
    uint16_t kind;
    uint32_t owner;
};

struct GoldFoodIcon {
    UiObject header;
    uint16_t kind;
    uint32_t owner;
    uint16_t gold;
    uint16_t shown;
};
#pragma pack(pop)
static_assert(sizeof(GoldFoodIconInit) == 6);
static_assert(offsetof(GoldFoodIconInit, owner) == 2);
static_assert(sizeof(GoldFoodIcon) == 36);
static_assert(offsetof(GoldFoodIcon, kind) == 26);
static_assert(offsetof(GoldFoodIcon, owner) == 28);
static_assert(offsetof(GoldFoodIcon, gold) == 32);
static_assert(offsetof(GoldFoodIcon, shown) == 34);

enum : uint16_t {
    GOLD_FOOD_GOLD = 0,
    GOLD_FOOD_FOOD = 1,
    GOLD_FOOD_CHEST_GOLD = 2,
    GOLD_FOOD_CHEST_FOOD = 3,
    GOLD_FOOD_LOOT_GOLD = 4,
    GOLD_FOOD_LOOT_FOOD = 5,
    GOLD_FOOD_KINDS = 6,
};
constexpr uint32_t CHEST_GOLD_OFFSET = 144, CHEST_FOOD_OFFSET = 146;
constexpr uint16_t GOLD_FOOD_OWNER_MAX = 32767;
constexpr uint16_t GOLD_PICTURE_WIDTH = 12, FOOD_PICTURE_WIDTH = 20, GOLD_FOOD_PICTURE_HEIGHT = 10;
constexpr uint16_t CARRIED_GOLD_FOOD_WIDTH = 40, CARRIED_GOLD_FOOD_HEIGHT = 21;
constexpr uint16_t MAX_THROWN_IMAGES = 5;

// System texts.
enum : uint16_t {
    GOLD_FOOD_TEXT_GOLD = 48,          // "%d.%d gold"
    GOLD_FOOD_TEXT_FOOD = 49,          // "%d rations"
    GOLD_FOOD_TEXT_THROW = 50,
    GOLD_FOOD_TEXT_GOLD_TITLE = 51,
    GOLD_FOOD_TEXT_GOLD_AMOUNT = 52,
    GOLD_FOOD_TEXT_FOOD_TITLE = 53,
    GOLD_FOOD_TEXT_YES = 60,
    GOLD_FOOD_TEXT_NO = 61,
    GOLD_FOOD_TEXT_FOOD_AMOUNT = 515,
    GOLD_FOOD_TEXT_THROW_GOLD = 727,
    GOLD_FOOD_TEXT_THROW_GOLD_SURE = 728,
    GOLD_FOOD_TEXT_THROW_FOOD = 729,
    GOLD_FOOD_TEXT_THROW_FOOD_SURE = 730,
};

// The pictures, colour 0 transparent.
extern const std::array<uint8_t, GOLD_PICTURE_WIDTH * GOLD_FOOD_PICTURE_HEIGHT> Gold_picture;
extern const std::array<uint8_t, FOOD_PICTURE_WIDTH * GOLD_FOOD_PICTURE_HEIGHT> Food_picture;

// The requesters the loot and gold-and-food screens ask (tests put theirs here).
struct LootRequesters {
    int32_t (*amount)(int32_t value, int32_t minimum, int32_t maximum, uint32_t prompt, uint16_t icon_width,
                      uint16_t icon_height, uint32_t icon_handle, uint32_t icon_offset);
    int32_t (*decimal_amount)(int32_t value, int32_t minimum, int32_t maximum, uint32_t prompt,
                              uint16_t icon_width, uint16_t icon_height, uint32_t icon_handle,
                              uint32_t icon_offset);
    uint16_t (*question)(uint32_t question, uint32_t first_label, uint32_t second_label);
    uint16_t (*yes_no)(uint32_t question);
    void (*examine)(uint32_t packet);
};
extern LootRequesters Loot_requesters;
// How many of the packet's items (its 16 x 16 picture beside system text
// `prompt`, at most `maximum`): 1 without asking for a single item, else the
// answer held to 0..quantity.
int32_t Ask_item_amount(const ItemPacket& p, uint16_t prompt, int32_t maximum);

// The amount the mouse carries, and where it came from.
extern uint16_t Carried_gold_food;
extern uint16_t Gold_food_source_kind;
extern uint32_t Gold_food_source_owner;

uint32_t Gold_food_icon_class();

// The owner's amount by kind and handle (0 for a kind above 5 or an owner
// that cannot be read), and the writer (nothing for those).
uint16_t Get_owner_gold_food(uint16_t kind, uint32_t owner);
void Set_owner_gold_food(uint16_t kind, uint32_t owner, uint16_t amount);
uint16_t Get_gold_food_amount(uint32_t icon);
void Set_gold_food_amount(uint32_t icon, uint16_t amount);
// What an owner holding a can still take: 0 at 32767 and above.
uint16_t Gold_food_room(uint16_t amount);
// The live icon of the owner, 0 when none is on the screen.
uint32_t Find_gold_food_icon(uint16_t kind, uint32_t owner);

void Draw_gold_food_icon(uint32_t icon);
void Draw_carried_gold_food(uint16_t gold, uint16_t amount);
void Pick_up_gold_food(uint32_t icon, uint16_t amount);
// Hands as much of the carry as fits to the owner; the carry ends when
// nothing is left. The icon (0 none) is what the image flies to and what is
// redrawn.
void Drop_gold_food_on_owner(uint16_t kind, uint32_t owner, uint32_t icon);
void Drop_gold_food_on_icon(uint32_t icon, uint32_t record);
void End_gold_food_carry(uint32_t record);
void Animate_thrown_gold_food(uint32_t icon, uint16_t amount);

// Methods.
uint32_t Init_gold_food_icon(uint32_t icon, uint32_t data, uint32_t entry);
uint32_t Draw_gold_food_icon_method(uint32_t icon, uint32_t data, uint32_t entry);
uint32_t Update_gold_food_icon(uint32_t icon, uint32_t data, uint32_t entry);
uint32_t Draw_gold_food_icon_pressed(uint32_t icon, uint32_t data, uint32_t entry);
uint32_t Draw_gold_food_icon_highlighted(uint32_t icon, uint32_t data, uint32_t entry);
uint32_t Describe_gold_food_icon(uint32_t icon, uint32_t data, uint32_t entry);
uint32_t Open_gold_food_menu(uint32_t icon, uint32_t data, uint32_t entry);
uint32_t Click_gold_food_icon(uint32_t icon, uint32_t data, uint32_t entry);
uint32_t Double_click_gold_food_icon(uint32_t icon, uint32_t data, uint32_t entry);
uint32_t Drop_on_gold_food_icon(uint32_t icon, uint32_t data, uint32_t entry);
uint32_t Check_gold_food_drop(uint32_t icon, uint32_t data, uint32_t entry);
void Prepare_gold_food_menu(uint32_t menu);
void Throw_away_gold_food(uint32_t user_value, uint32_t entry);
