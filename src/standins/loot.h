// STAND-IN of the loot, merchant, chest and door services, until they land.
// The real work replaces the bodies and keeps the names.
#pragma once

#include <cstdint>

#include "src/event_data.h"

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

// ---- What selling from the item menu asks of the merchant screen ----
// The place kind (7 or 9) and price rate in percent of the place action that
// opened the merchant; its goods (24 packets) and the list showing them.
extern uint16_t Merchant_place_kind;
extern uint16_t Merchant_price_rate;
extern uint32_t Merchant_data_handle;
extern uint16_t Merchant_list_handle;
constexpr uint16_t MERCHANT_PACKETS = 24;
constexpr uint16_t MERCHANT_KIND_BUYS_ALL = 9;  // also buys kept and broken items
// How many of the item the merchant can take: 99 per empty packet, 99 minus
// the quantity per packet of the same item.
uint16_t Get_merchant_room(uint32_t merchant_data, uint16_t item);
// 0 for an amount of 0 or a unit price below 2; otherwise keeps the total
// as the last sale and answers the question (the stand-in notes the whole
// pieces and tenths and answers Standin_sale_answer).
uint16_t Confirm_sale(uint16_t amount, uint16_t unit_price);
struct StandinSales {
    uint32_t asked;
    uint32_t last_total;
    uint32_t whole, tenths;
};
extern StandinSales Standin_sales;
extern uint16_t Standin_sale_answer;
// Opens the merchant screen of the running place action (merchant number
// and price word in PlaceParameters, src/places.h). The stand-in counts the
// calls and notes the merchant number and the place kind.
void Open_merchant();
struct StandinMerchantOpenings {
    uint32_t count;
    uint16_t merchant;
    uint16_t kind;
};
extern StandinMerchantOpenings Standin_merchant_openings;
// Puts the packet's items onto packets of the same item below 99, the rest
// into empty packets.
void Add_to_merchant_stock(uint32_t merchant_data, uint32_t packet);
