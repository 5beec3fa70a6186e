// The merchant's stock slots, their menu and buying; see merchant.h.
#include "src/merchant.h"

#include <algorithm>
#include <cstring>

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/backpack.h"
#include "src/gold_food.h"
#include "src/invento.h"
#include "src/invitems.h"
#include "src/item_actions.h"
#include "src/item_claims.h"
#include "src/item_icons.h"
#include "src/party_gold.h"
#include "src/party_logic.h"
#include "src/places.h"
#include "src/statarea.h"
#include "src/ui/checked_format.h"
#include "src/ui/itemlist.h"
#include "src/ui/ui_services.h"
#include "zk/mem.h"

namespace {

// Handles the slots of the merchant's stock: the status line offer, the popup menu, and buying or
// examining an item. The menu's reference record carries the stock handle and a slot number, which
// the menu routines turn into a copy of the packet. Buying takes the gold first, then puts the
// units in the backpack, refunds what did not fit and lowers the stock by what moved. The class
// and menu records are static because other objects keep their game addresses.
UiMethodEntry g_slot_methods[ITEM_SLOT_CLASS_METHODS];
UiClass g_slot_class{};
PopupMenuEntry g_menu_entries[2];
PopupMenu g_menu{};
ItemMenuContext g_menu_reference{};

bool valid_slot(uint16_t n) { return n >= 1 && n <= MERCHANT_SLOTS; }

// Stock slot n with the stock claimed (released by the caller), or null.
ItemPacket* claim_packet(uint16_t n) {
    // Slots count from 1 and packets are 6 bytes long, so slot 3 starts at byte 12. Slot 0, which
    // chosen_slot gives for a foreign reference, yields null.
    if (!Merchant_data_handle || !valid_slot(n) || MEM_GetBlockSize(Merchant_data_handle) < MERCHANT_DATA_SIZE)
        return nullptr;
    const uint32_t block = MEM_ClaimPointer(Merchant_data_handle);
    return block ? Game_ToHostAs<ItemPacket>(block + 6u * (n - 1u)) : nullptr;
}

// Returns a copy and gives up the claim at once, so callers can open windows or call other modules
// without holding the block. A missing stock or bad slot gives an empty packet.
ItemPacket stock_packet(uint16_t n) {
    ItemPacket p{};
    if (const ItemPacket* q = claim_packet(n)) {
        p = *q;
        MEM_ReleasePointer(Merchant_data_handle);
    }
    return p;
}

bool empty(const ItemPacket& p) { return Item_packet_is_empty(Game_ToGame(&p)) != 0; }

// The result is at least 1, even when the item's data cannot be claimed. Buy_merchant_item divides
// by it and relies on that.
uint32_t price_of(const ItemPacket& p) {
    item_claims::Item item(Game_ToGame(&p));
    return item ? Merchant_item_price(PlaceParameters.price, item->price) : 1;
}

// A negative amount is taken as 0, since the unsigned conversion would otherwise make it a huge
// sum.
uint32_t party_gold() {
    const int32_t g = Get_party_gold();
    return g > 0 ? uint32_t(g) : 0;
}

// The stock slot the menu was opened on, 0 when the reference is not the stock's.
uint16_t chosen_slot(uint32_t reference) {
    const auto* ref = static_cast<const ItemMenuContext*>(Game_ToHostChecked(reference, sizeof(ItemMenuContext)));
    // For the stock, the reference's item field is a slot number, not an item number. Comparing
    // handles keeps a reference to another item list from choosing a stock slot.
    if (!ref || !Merchant_data_handle || ref->handle != Merchant_data_handle || !valid_slot(ref->item)) return 0;
    return ref->item;
}

// Where the bought item flies: the middle of the member's status object.
void fly_to_member(const ItemPacket& p, uint16_t slot_object) {
    const UiObject* from = UI_Object(slot_object);
    const uint16_t m = Inventory_member;
    // The member number is checked before it indexes the status handles. If either object is
    // missing the flight is skipped, and the purchase goes on without it.
    const UiObject* to = m >= 1 && m <= 6 ? UI_Object(Status_member_handles[m - 1]) : nullptr;
    if (!from || !to) return;
    ItemPacket copy = p;
    // The 16 comes off the target's size to centre the icon: over an object 40 wide at x 100 it
    // ends at 112.
    Draw_item_icon(Game_ToGame(&copy), int16_t(from->x + 1), int16_t(from->y + 1),
                   int16_t(to->x + (int(to->width) - 16) / 2), int16_t(to->y + (int(to->height) - 16) / 2));
}

}  // namespace

// ---- The class and the menu ---------------------------------------------------------------------

uint32_t Merchant_slot_class() {
    // Stock items are bought through the menu, never carried: no click and no drop.
    return Build_item_slot_class(g_slot_class, g_slot_methods,
                                 {0, 0, 0, Game_RoutineId(&Describe_merchant_item), 0, 0, 0});
}

uint32_t Merchant_menu() {
    g_menu_entries[0] = PopupMenuEntry{POPUP_CLOSES, 0, MERCHANT_TEXT_BUY, Game_RoutineId(&Buy_merchant_item)};
    g_menu_entries[1] = PopupMenuEntry{POPUP_CLOSES, 0, MERCHANT_TEXT_EXAMINE, Game_RoutineId(&Examine_merchant_item)};
    g_menu = PopupMenu{2, 0, Game_ToGame(&g_menu_reference), Game_RoutineId(&Prepare_merchant_menu),
                       Game_ToGame(g_menu_entries)};
    return Game_ToGame(&g_menu);
}

uint32_t Describe_merchant_item(uint32_t slot, uint32_t, uint32_t) {
    ItemPacket p{};
    Get_slot_item(slot, Game_ToGame(&p));
    if (empty(p)) return 0;
    char name[21] = {};
    Get_item_name(Game_ToGame(&p), Game_ToGame(name));
    const uint32_t price = price_of(p);
    // Having exactly the price is enough for the offer text. Prices are in tenths, so 57 is passed
    // on as 5 and 7.
    const uint16_t text = party_gold() >= price ? MERCHANT_TEXT_OFFER : MERCHANT_TEXT_TOO_DEAR;
    const FormatArgument args[3] = {Format_name(name), Format_number(price / 10), Format_number(price % 10)};
    char out[100];
    Format_checked_text(out, sizeof out, Game_ToHostAs<const char>(System_text_address(text)), args, 3);
    Execute_method(Status_line_handle, UI_SET_VALUE, Game_ToGame(out));
    return 0;
}

void Prepare_merchant_menu(uint32_t menu) {
    auto* m = static_cast<PopupMenu*>(Game_ToHostChecked(menu, sizeof(PopupMenu)));
    if (!m) return;
    auto* buy = static_cast<PopupMenuEntry*>(Game_ToHostChecked(m->entries, sizeof(PopupMenuEntry)));
    if (!buy) return;
    // A full backpack is tested first, so its message wins over the one about missing gold. Only
    // the first entry, buying, is ever disabled; examining stays possible.
    if (Backpack_is_full(Inventory_data_handle)) {
        buy->flags |= POPUP_DISABLED;
        buy->disabled_text = MERCHANT_TEXT_BACKPACK_FULL;
        return;
    }
    const uint16_t n = chosen_slot(m->user_value);
    const ItemPacket p = stock_packet(n);
    // An empty slot leaves the entry enabled, but Buy_merchant_item then returns without doing
    // anything.
    if (!empty(p) && party_gold() < price_of(p)) {
        buy->flags |= POPUP_DISABLED;
        buy->disabled_text = MERCHANT_TEXT_NO_GOLD;
    }
}

void Buy_merchant_item(uint32_t reference, uint32_t) {
    const uint16_t s = chosen_slot(reference);
    const ItemPacket p = stock_packet(s);
    if (empty(p)) return;
    const uint16_t slot_object = Popup_menu_object;
    const uint32_t price = price_of(p);
    // The limit is the smallest of stock, gold and backpack room. With 20 in stock, 100 gold units
    // at a price of 30 and room for 2, it goes from 20 to 3 to 2. Unlimited stock counts as 255
    // here, so that is the most for one purchase.
    uint32_t most = std::min<uint32_t>(p.quantity, party_gold() / price);
    most = std::min<uint32_t>(most, Get_backpack_room_for_item(Inventory_data_handle, p.item));
    const int32_t n = Ask_item_amount(p, MERCHANT_TEXT_HOW_MANY, int32_t(most));
    if (n == 0) return;
    // n <= most <= gold / price, or a single unit: the product fits.
    const uint64_t total = uint64_t(price) * uint32_t(n);
    // Payment comes before the put; if it is refused, neither the backpack nor the stock has
    // changed.
    if (!Pay_place_price(uint32_t(std::min<uint64_t>(total, 0xFFFFFFFFu)))) return;
    ItemPacket bought{};
    Build_item_packet(Game_ToGame(&bought), p.item, uint16_t(n));
    fly_to_member(bought, slot_object);
    Put_item_into_slot(Inventory_data_handle, 0, uint16_t(n), Game_ToGame(&bought));
    // Only the units that reached the backpack leave the stock; the price of
    // the rest (a chain took the put, a refusal) goes back to the party.
    const uint16_t left = empty(bought) ? 0 : bought.quantity;
    const uint16_t moved = uint16_t(n - std::min<int32_t>(left, n));
    if (left) Set_party_gold(int32_t(std::min<int64_t>(int64_t(Get_party_gold()) + int64_t(price) * left, INT32_MAX)));
    // The slot is claimed afresh and its item compared again, because p is a copy made before the
    // question and the put. The inner minimum keeps the quantity from wrapping below zero.
    if (ItemPacket* q = claim_packet(s)) {
        if (q->quantity != MERCHANT_UNLIMITED && q->item == p.item) {
            q->quantity = uint8_t(q->quantity - std::min<uint16_t>(moved, q->quantity));
            if (q->quantity == 0) *q = ItemPacket{};
        }
        MEM_ReleasePointer(Merchant_data_handle);
    }
    if (Backpack_list_handle) Execute_method(Backpack_list_handle, UI_DRAW, 0);
    if (Merchant_item_list) Execute_method(Merchant_item_list, UI_DRAW, 0);
    if (moved) place::Show_done_text(MERCHANT_TEXT_BOUGHT);
}

void Examine_merchant_item(uint32_t reference, uint32_t) {
    ItemPacket p = stock_packet(chosen_slot(reference));
    if (!empty(p)) Loot_requesters.examine(Game_ToGame(&p));
}
