// STAND-IN of the merchant, chest and door services and the place actions,
// until they land.
// The real work replaces the bodies and keeps the names.
#pragma once

#include <cstdint>

#include "src/event_data.h"

// ---- The inventory screen's neighbours (merchant screen, gold and food) ----

// 1 from the merchant module's Init to its Exit (the stand-in leaves it to tests).
extern uint16_t Merchant_active;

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
