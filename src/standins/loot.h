// STAND-IN of the loot, merchant, chest and door services, until they land.
// The real work replaces the bodies and keeps the names.
#pragma once

#include <cstdint>

#include "src/event_data.h"

// Runs the place of the top event context's block: place kind byte 1 (0-12)
// with bytes 2-5 and words 6 and 8 as its parameters. The stand-in notes the
// call with the block and the context's flags as the place finds them.
void Do_place_action();
struct StandinPlaceActions {
    uint32_t count;
    EventBlock block;     // the top context's block at the last call
    uint16_t flags;       // the top context's flags at the last call
};
extern StandinPlaceActions Standin_place_actions;

// ---- The inventory screen's neighbours (merchant screen, gold and food) ----

// 1 from the merchant module's Init to its Exit (the stand-in leaves it to tests).
extern uint16_t Merchant_active;

// Init record of a gold or food icon: u16 owner kind (0 a character's gold,
// 1 its food), u32 owner's character-data handle.
#pragma pack(push, 1)
struct GoldFoodIconRecord {
    uint16_t kind;
    uint32_t owner;
};
#pragma pack(pop)
static_assert(sizeof(GoldFoodIconRecord) == 6);
constexpr uint16_t GOLD_FOOD_GOLD = 0, GOLD_FOOD_FOOD = 1;
// The icon's class (object: header, then the init record); the stand-in
// keeps the record and draws a sunken box.
uint32_t Gold_food_icon_class();
// Moves the leaving character's items, gold and food into the loot list and
// opens the loot screen when anything is there. The stand-in notes the call
// with the character data handle and the character's gold at the call.
void Collect_leaving_member_goods(uint32_t character);
struct StandinLeavingGoods {
    uint32_t count;
    uint32_t character;  // the handle of the last call
    uint16_t gold;       // that character's gold at the call
};
extern StandinLeavingGoods Standin_leaving_goods;
