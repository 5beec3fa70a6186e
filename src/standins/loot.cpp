// STAND-IN of the merchant, chest and door services and the place actions; see loot.h.
#include "src/standins/loot.h"

#include <algorithm>
#include <cstring>

#include "platform/gamemem.h"
#include "src/event_chains.h"
#include "platform/gamemem.h"
#include "src/places.h"
#include "src/prtlogic.h"
#include "src/itmlogic.h"
#include "zk/mem.h"

// ---- Merchant flag ----

uint16_t Merchant_active = 0;

// ---- Selling ----
uint16_t Merchant_place_kind = 7;
uint16_t Merchant_price_rate = 100;
uint32_t Merchant_data_handle = 0;
uint16_t Merchant_list_handle = 0;
StandinSales Standin_sales = {};
uint16_t Standin_sale_answer = 1;

namespace {
// A non-null result holds a claim on merchant_data that the caller must release. A zero handle or
// a block too small for 24 packets gives null before any claim is made.
ItemPacket* merchant_packets(uint32_t merchant_data) {
    if (!merchant_data || MEM_GetBlockSize(merchant_data) < MERCHANT_PACKETS * sizeof(ItemPacket)) return nullptr;
    return Game_ToHostAs<ItemPacket>(MEM_ClaimPointer(merchant_data));
}
}  // namespace

StandinMerchantOpenings Standin_merchant_openings{};

void Open_merchant() {
    Standin_merchant_openings.count++;
    Standin_merchant_openings.merchant = PlaceParameters.merchant;
    Standin_merchant_openings.kind = PlaceParameters.kind;
}

uint16_t Get_merchant_room(uint32_t merchant_data, uint16_t item) {
    ItemPacket* p = merchant_packets(merchant_data);
    if (!p) return 0;
    uint32_t room = 0;
    for (uint16_t i = 0; i < MERCHANT_PACKETS; i++) {
        // An empty packet can take any item: one empty packet and one holding 90 of the same item
        // give 99 + 9 = 108.
        if (p[i].quantity == 0) room += 99;
        else if (p[i].item == item && p[i].quantity < 99) room += 99u - p[i].quantity;
    }
    MEM_ReleasePointer(merchant_data);
    return uint16_t(room > 0xFFFF ? 0xFFFF : room);
}

uint16_t Confirm_sale(uint16_t amount, uint16_t unit_price) {
    // A refused sale leaves Standin_sales untouched, so the last noted sale stays readable.
    if (amount == 0 || unit_price < 2) return 0;
    const uint32_t total = uint32_t(amount) * unit_price;
    Standin_sales.asked++;
    Standin_sales.last_total = total;
    // The total is in tenths: 125 becomes 12 whole pieces and 5 tenths.
    Standin_sales.whole = total / 10;
    Standin_sales.tenths = total % 10;
    return Standin_sale_answer;
}

// Moves items rather than copying them: what is stored is taken off the source packet's quantity,
// and what finds no room stays there.
void Add_to_merchant_stock(uint32_t merchant_data, uint32_t packet) {
    auto* from = Game_ToHostAs<ItemPacket>(packet);
    ItemPacket* p = merchant_packets(merchant_data);
    if (!p || !from) {
        if (p) MEM_ReleasePointer(merchant_data);
        return;
    }
    // Pass 0 tops up packets of the same item and pass 1 opens empty ones, so a new packet is
    // started only when the existing ones are full.
    for (int pass = 0; pass < 2 && from->quantity; pass++)
        for (uint16_t i = 0; i < MERCHANT_PACKETS && from->quantity; i++) {
            const bool fits = pass == 0 ? (p[i].quantity && p[i].item == from->item && p[i].quantity < 99)
                                        : p[i].quantity == 0;
            if (!fits) continue;
            // The new packet starts at quantity 0, so the sum below sees all 99 places free.
            if (pass == 1) p[i] = ItemPacket{0, from->charges, from->recharges, from->flags, from->item};
            // With 95 in the packet and 10 offered, 4 move and 6 go on to the next fitting packet.
            const uint8_t n = uint8_t(std::min<int>(99 - p[i].quantity, from->quantity));
            p[i].quantity = uint8_t(p[i].quantity + n);
            from->quantity = uint8_t(from->quantity - n);
        }
    MEM_ReleasePointer(merchant_data);
}
