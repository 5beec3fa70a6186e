// The merchant screen ("merchant" in error entries). A place action of kind
// 7 or 9 opens it: MerchantModule (modal, kind 6, no step hook) with the
// stock window on the left (MerchantWindow, title system text 572, the
// stock's ItemList of 24 slots in 6 x 4) and the active member's inventory
// on the right, whose exit button says system text 420. Buying goes through
// the stock slots' menu (573 buy, 17 examine); selling through the
// inventory's item menu, which asks Get_merchant_room, Confirm_sale and
// Add_to_merchant_stock.
//
// MerchantData (file type 34, MERCHDT0, one sub-file per merchant; 144 bytes):
//   OFFSET SIZE MEANING
//   0      144  24 ItemPackets; slot s (1-24) at 6 (s - 1)
// The whole sub-file is loaded and written back, so bytes after the slots
// stay as they were; a shorter one is extended with zeros when loaded. A
// quantity of 255 is an unlimited stock: buying never lowers it and the
// sale functions never add to it. Emptied slots are cleared to zero.
//
// Buying price of a stock item: p = price percentage x item price (64-bit,
// so no product overflows); p / 100 when p is above 199, else 1 (0.1 coin).
#pragma once

#include <cstdint>

#include "src/itmlogic.h"
#include "src/ui/popup.h"
#include "src/ui/userface.h"

constexpr uint16_t MERCHANT_SLOTS = 24;
constexpr uint32_t MERCHANT_DATA_SIZE = MERCHANT_SLOTS * sizeof(ItemPacket);
constexpr uint16_t MERCHANT_FILE_TYPE = 34;
constexpr uint16_t MERCHANT_MODULE_KIND = 6;
constexpr uint8_t MERCHANT_UNLIMITED = 255;
constexpr uint16_t MERCHANT_COLUMNS = 6, MERCHANT_ROWS = 4;
constexpr uint16_t MERCHANT_LIST_WIDTH = 103, MERCHANT_LIST_HEIGHT = 86, MERCHANT_LIST_Y = 14;
constexpr uint16_t MERCHANT_WINDOW_SIZE = 26, MERCHANT_SLOT_SIZE = 30;

// System texts.
enum : uint16_t {
    MERCHANT_TEXT_TITLE = 572,
    MERCHANT_TEXT_BUY = 573,
    MERCHANT_TEXT_EXAMINE = 17,
    MERCHANT_TEXT_HOW_MANY = 575,
    MERCHANT_TEXT_BOUGHT = 576,
    MERCHANT_TEXT_TOO_DEAR = 577,   // item name, price / 10, price % 10
    MERCHANT_TEXT_NO_GOLD = 578,
    MERCHANT_TEXT_OFFER = 579,      // item name, price / 10, price % 10
    MERCHANT_TEXT_BACKPACK_FULL = 580,
    MERCHANT_TEXT_SALE = 584,       // total / 10, total % 10
    MERCHANT_TEXT_YES = 60,
    MERCHANT_TEXT_NO = 61,
};

// Memory handle of the loaded MerchantData (0: none).
extern uint32_t Merchant_data_handle;
// Handle of the stock's ItemList object (0 while the screen is not built).
extern uint16_t Merchant_item_list;
// 1 from the merchant screen's Init to its Exit.
extern uint16_t Merchant_active;

extern ModuleRecord MerchantModule;

// ---- The screen (merchant.cpp) ------------------------------------------------------------------

// The merchant of PlaceParameters (merchant number, price word, texts):
// the map's movement module and screen go, the screen runs, the screen of
// the module then on top comes back.
void Open_merchant();

void Init_merchant_screen(uint32_t module);
void Exit_merchant_screen(uint32_t module);
void Build_merchant_screen(uint32_t module);
void Remove_merchant_screen(uint32_t module);
void Leave_merchant_screen(uint32_t button);
// Makes a loaded block ready: extended to 144 bytes with zeros when shorter.
// 0 when it cannot be grown.
uint16_t Prepare_merchant_data(uint32_t handle);

uint32_t Merchant_window_class();
uint32_t Init_merchant_window(uint32_t window, uint32_t data, uint32_t entry);
uint32_t Draw_merchant_window(uint32_t window, uint32_t data, uint32_t entry);

// The buying price in tenths of a coin, at least 1.
uint32_t Merchant_item_price(uint16_t percentage, uint16_t item_price);

// ---- The sale functions (merchant.cpp) ----------------------------------------------------------

// Units of the item the stock can still take: 99 per empty slot, 99 - q per
// slot of the item holding q <= 98. At most 2376.
uint32_t Get_merchant_room(uint16_t item);
// Tops up the item's slots in slot order, then fills empty slots (99 at
// most each); the packet keeps the rest and is cleared when emptied.
void Add_to_merchant_stock(uint32_t packet);
// 0 for a count of 0 or a unit price below 2; otherwise asks 584 with the
// total (kept as the {PRIC} value) and gives 1 for the first button.
uint16_t Confirm_sale(uint16_t count, uint16_t unit_price);

// ---- The stock slots (merchant_slots.cpp) -------------------------------------------------------

uint32_t Merchant_slot_class();
// The stock slots' PopupMenu (2 entries).
uint32_t Merchant_menu();
uint32_t Describe_merchant_item(uint32_t slot, uint32_t data, uint32_t entry);
void Prepare_merchant_menu(uint32_t menu);
void Buy_merchant_item(uint32_t reference, uint32_t entry);
void Examine_merchant_item(uint32_t reference, uint32_t entry);
