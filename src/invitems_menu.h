// The item menu of the inventory lists: the nine entries a right click on a
// filled body or backpack slot offers, the step that hides and disables them
// before each opening, their functions, the use-item action and the rule by
// which a used item is used up, and selling to a merchant.
//
// The item list fills the menu's title and its ItemMenuContext and keeps the
// clicked slot's handle in Popup_menu_object before it opens the menu. The
// context's packet lies at block + offset + 6 (index - 1); its inventory slot
// number (1-9 body, 10-33 backpack) is the index, plus 9 for the backpack
// offset 796.
#pragma once

#include <cstdint>

#include "src/actions.h"
#include "src/ui/itemlist.h"
#include "src/ui/popup.h"

constexpr uint16_t ITEM_MENU_ENTRIES = 9;
enum : uint16_t {
    ITEM_ENTRY_DROP,
    ITEM_ENTRY_EXAMINE,
    ITEM_ENTRY_LEARN,
    ITEM_ENTRY_USE_ON_MEMBER,
    ITEM_ENTRY_CAST,
    ITEM_ENTRY_USE,
    ITEM_ENTRY_ACTIVATE,
    ITEM_ENTRY_SELL,
    ITEM_ENTRY_USE_OTHER,
};

// Item types with entries of their own.
constexpr uint8_t ITEM_TYPE_USABLE = 8, ITEM_TYPE_SPELL_SCROLL = 9, ITEM_TYPE_USE_ON_MEMBER = 10,
                  ITEM_TYPE_SPECIAL = 19;
constexpr uint16_t SPECIAL_ITEM_COUNT = 16;
constexpr uint16_t SELL_PRICE_DIVISOR = 120;

// System texts of the menu.
enum : uint16_t {
    ITEM_TEXT_CANNOT_DROP = 193,
    ITEM_TEXT_BROKEN = 191,
    ITEM_TEXT_NO_CHARGES = 184,
    ITEM_TEXT_NOT_HERE = 186,
    ITEM_TEXT_ACTIVE = 132,
    ITEM_TEXT_IN_COMBAT = 760,
    ITEM_TEXT_DROP_AMOUNT = 192,
    ITEM_TEXT_DROP_ONE = 62,
    ITEM_TEXT_DROP_MANY = 531,
    ITEM_TEXT_YES = 60,
    ITEM_TEXT_NO = 61,
    ITEM_TEXT_NO_LEARNER = 187,
    ITEM_TEXT_KNOWS_SPELL = 188,
    ITEM_TEXT_LEVEL_TOO_LOW = 189,
    ITEM_TEXT_LEARNED = 190,
    ITEM_TEXT_USE_ON_WHOM = 719,
    ITEM_TEXT_SPECIAL_FIRST = 753,
    SELL_TEXT_BROKEN = 751,
    SELL_TEXT_NO_ROOM = 581,
    SELL_TEXT_AMOUNT = 582,
    SELL_TEXT_SOLD = 583,
    SELL_TEXT_TOO_CHEAP = 587,
    SELL_TEXT_PURSES_FULL = 597,
};

// Game address of the menu (a PopupMenu) that the body and backpack lists hold.
uint32_t Inventory_item_menu();
// The context the item list fills before each opening.
extern ItemMenuContext Item_menu_context;
// The use-item action (type 46) that the use entries perform.
extern ActionRecord UseItemActionTemplate;
// The item being used: its holder's character-data handle and slot (1-33).
// The use entries and the map pop-up menu set them; Use_up_item and the
// event queries about the used item read them.
extern uint32_t Used_item_holder;
extern uint16_t Used_item_slot;

// The modal requesters the entries ask (tests answer through their own).
struct ItemMenuRequesters {
    int32_t (*amount)(int32_t value, int32_t minimum, int32_t maximum, uint32_t prompt, uint16_t icon_width,
                      uint16_t icon_height, uint32_t icon_handle, uint32_t icon_offset);
    uint16_t (*yes_no)(uint32_t question);
    void (*examine)(uint32_t packet);
};
extern ItemMenuRequesters Item_menu_requesters;

void Prepare_item_menu(uint32_t menu);
void Item_menu_drop(uint32_t context, uint32_t entry);
void Item_menu_examine(uint32_t context, uint32_t entry);
void Item_menu_learn_spell(uint32_t context, uint32_t entry);
void Item_menu_use(uint32_t context, uint32_t entry);
void Item_menu_use_on_member(uint32_t context, uint32_t entry);
void Item_menu_cast_spell(uint32_t context, uint32_t entry);
void Item_menu_activate(uint32_t context, uint32_t entry);
void Item_menu_sell(uint32_t context, uint32_t entry);

// Takes the amount out of the slot object's packet and lets it fly away.
void Drop_items_from_slot(uint16_t slot, uint16_t amount);
// The action's default: Use_up_item; always 1.
uint16_t Use_up_used_item(uint32_t record);
// One unit of the used item goes when its item is used up on use (flag
// 0x10); charges stay. A slot outside 1-33 does nothing.
void Use_up_item();
// What a merchant pays for one unit: rate x price / 120, at least 1.
uint16_t Merchant_buying_price(uint16_t rate, uint16_t price);
