// The item menu, the use-item action and selling to a merchant; see
// invitems_menu.h.
#include "src/invitems_menu.h"

#include <algorithm>

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/debug.h"
#include "src/game.h"
#include "src/game_state.h"
#include "src/gametext.h"
#include "src/invento.h"
#include "src/invitems.h"
#include "src/item_claims.h"
#include "src/item_icons.h"
#include "src/item_actions.h"
#include "src/party.h"
#include "src/party_gold.h"
#include "src/party_logic.h"
#include "src/prtlogic.h"
#include "src/combat/combat.h"
#include "src/examitem.h"
#include "src/merchant.h"
#include "src/places.h"
#include "src/magic.h"
#include "src/magic_casting.h"
#include "src/statarea.h"
#include "src/ui/boolreq.h"
#include "src/ui/checked_format.h"
#include "src/ui/control.h"
#include "src/ui/inputnr.h"
#include "src/ui/membrsel.h"
#include "src/ui/text_window.h"
#include "src/ui/ui_services.h"
#include "zk/mem.h"

// Builds the right-click item menu once, fits its entries to the clicked packet before each
// opening and carries out the chosen entry. Most entries start from the context's address: they
// copy the packet out of the claimed character block and derive its inventory slot from index and
// offset. Drop and sell also go through the slot object in Popup_menu_object, because they need
// the list it belongs to. The use entries fill the shared action template, Used_item_holder and
// Used_item_slot before Perform_action, since the default callback finds the item through those
// two globals. Activate sets the same two and calls Use_up_item itself.
ItemMenuContext Item_menu_context = {};
uint32_t Used_item_holder = 0;
uint16_t Used_item_slot = 0;
ItemMenuRequesters Item_menu_requesters = {&Input_amount, &Ask_yes_no, &Open_examine_window};

ActionRecord UseItemActionTemplate = {0, ACTOR_MEMBER, 0, ACTION_USE_ITEM, 0, 0, 0, 0, 0};

namespace {

// Nine body packets of 6 bytes begin at 742, so the backpack begins at 742 + 9 x 6 = 796.
// context_slot tells the two lists apart by this value alone.
constexpr uint32_t kBackpackOffset = 796;
constexpr uint16_t kLastSlot = 33;

PopupMenuEntry g_entries[ITEM_MENU_ENTRIES];
PopupMenu g_menu;
bool g_built = false;

void build_menu() {
    if (g_built) return;
    // Labels and functions run parallel to the ITEM_ENTRY_ values: index 7 is text 574 and
    // Item_menu_sell. A new entry has to go into the enum and both tables at the same position.
    // Indexes 5 and 8 share Item_menu_use but carry different texts.
    const uint16_t labels[ITEM_MENU_ENTRIES] = {15, 17, 16, 18, 19, 20, 131, 574, 607};
    PopupEntryFunction* const functions[ITEM_MENU_ENTRIES] = {
        &Item_menu_drop, &Item_menu_examine, &Item_menu_learn_spell, &Item_menu_use_on_member,
        &Item_menu_cast_spell, &Item_menu_use, &Item_menu_activate, &Item_menu_sell, &Item_menu_use};
    for (uint16_t i = 0; i < ITEM_MENU_ENTRIES; i++)
        g_entries[i] = PopupMenuEntry{POPUP_CLOSES, 0, labels[i], Game_RoutineId(functions[i])};
    // The context's address travels as the menu's user value; Prepare_item_menu reads it back from
    // there to find the packet.
    g_menu = PopupMenu{ITEM_MENU_ENTRIES, 0, Game_ToGame(&Item_menu_context), Game_RoutineId(&Prepare_item_menu),
                       Game_ToGame(g_entries)};
    g_built = true;
}

// The context's packet, copied while the block is claimed; false when the
// context names no packet inside its block.
bool context_packet(uint32_t context, ItemPacket* out) {
    const auto* c = static_cast<const ItemMenuContext*>(Game_ToHostChecked(context, sizeof(ItemMenuContext)));
    if (!c || !c->handle || c->item < 1) return false;
    // End of the packet, computed in 64 bits so that a large offset cannot wrap past the check.
    // Index 24 at offset 796 ends at 796 + 144 = 940, and the block must hold at least that many
    // bytes.
    const uint64_t end = uint64_t(c->offset) + 6u * uint64_t(c->item);
    if (end > MEM_GetBlockSize(c->handle)) return false;
    const uint32_t block = MEM_ClaimPointer(c->handle);
    if (!block) return false;
    *out = *Game_ToHostAs<ItemPacket>(block + c->offset + 6u * (uint32_t(c->item) - 1u));
    MEM_ReleasePointer(c->handle);
    // An empty packet counts as none, so callers that get true hold a filled copy which no longer
    // depends on the claim.
    return !Item_packet_is_empty(Game_ToGame(out));
}

// Index 3 gives slot 3 for the body list and 3 + 9 = 12 at offset 796. An unreadable context gives
// 0, which Use_up_item turns away.
uint16_t context_slot(uint32_t context) {
    const auto* c = static_cast<const ItemMenuContext*>(Game_ToHostChecked(context, sizeof(ItemMenuContext)));
    if (!c) return 0;
    return uint16_t(c->item + (c->offset == kBackpackOffset ? BODY_PLACES : 0));
}

// With DebugSwitch set a broken item passes as whole, both for the use entries and for selling.
bool packet_locked(const ItemPacket& p) { return (p.flags & PACKET_FLAG_BROKEN) && !DebugSwitch; }

void disable(PopupMenuEntry& e, uint16_t text) {
    e.flags |= POPUP_DISABLED;
    e.disabled_text = text;
}

// Looks for a use-item event chain without performing anything: a trial record with the item
// number and type goes onto the action stack, the lookup runs, and the record is popped before the
// result is judged. 0xFFFF means that no chain matches.
bool item_chain_exists(const ItemPacket& p, uint8_t type) {
    ActionRecord* r = Push_action();
    if (!r) return false;  // with the action stack full no chain is offered
    r->actor_kind = ACTOR_MEMBER;
    r->action_type = ACTION_USE_ITEM;
    r->value = p.item;
    r->sub_value = type;
    const uint16_t chain = Find_action_chain(Item_event_set_handle, ACTION_NO_BIT);
    Pop_action();
    return chain != 0xFFFF;
}

// A single item is not worth a question and gives 1 at once, so the maximum must be at least 1.
// Otherwise the answer is held between 0 and the maximum; callers take 0 as a cancelled request.
uint16_t amount_asked(const ItemPacket& p, uint16_t maximum, uint16_t prompt) {
    if (p.quantity <= 1) return 1;
    uint16_t picture = 0;
    {
        // The inner block ends the claim on the item data before the modal requester opens; only
        // the picture number is carried out of it.
        item_claims::Item item(Game_ToGame(&p));
        if (item) picture = item->first_picture;
    }
    const int32_t n = Item_menu_requesters.amount(1, 0, maximum, System_text_address(prompt), 16, 16,
                                                  Item_graphics_handle, uint32_t(picture) * ITEM_PICTURE_SIZE);
    return uint16_t(std::clamp<int32_t>(n, 0, maximum));
}

// The item list of a slot object and the slot's number in the inventory.
struct SlotInList {
    // slot is null when the object has no data, list is null when no parent list was found.
    // Callers test list, which is set only after slot.
    const ItemSlot* slot;
    const ItemList* list;
    uint16_t number;
};
// Goes from the object handle to the slot and on to its parent list, then turns the visible
// position into an inventory slot. Slot 2 of a list whose scroll bar stands at 6 is entry 8; with
// owner word 2, the backpack, it becomes 8 + 9 = 17.
SlotInList slot_in_list(uint16_t handle) {
    SlotInList s{nullptr, nullptr, 0};
    const uint32_t data = handle ? Get_object_data(handle, 151, "src\\invitems") : 0;
    if (!data) return s;
    s.slot = Game_ToHostAs<ItemSlot>(data);
    const uint32_t list = Get_object_data(s.slot->header.parent, 152, "src\\invitems");
    if (!list) return s;
    s.list = Game_ToHostAs<ItemList>(list);
    s.number = s.slot->number;
    if (s.list->scroll_bar) s.number = uint16_t(s.number + Execute_method(s.list->scroll_bar, UI_GET_VALUE, 0));
    if (s.list->owner_word == 2) s.number = uint16_t(s.number + BODY_PLACES);
    return s;
}

// Common path of the use entries. The member is stored as the action's actor: the one picked for
// use on a member, PartyList[0] for plain use.
void use_item(uint32_t context, uint16_t member) {
    ItemPacket p{};
    if (!context_packet(context, &p)) return;
    uint8_t type = 0;
    {
        item_claims::Item item(Game_ToGame(&p));
        if (!item) return;
        type = item->type;
    }
    UseItemActionTemplate.value = p.item;
    UseItemActionTemplate.sub_value = type;
    UseItemActionTemplate.actor_member = member;
    UseItemActionTemplate.default_callback = Game_RoutineId(&Use_up_used_item);
    // Both globals must be set before Perform_action, because Use_up_used_item runs from within it
    // as the default callback and has no other way to find the item.
    Used_item_holder = Inventory_data_handle;
    Used_item_slot = context_slot(context);
    Perform_action(Game_ToGame(&UseItemActionTemplate));
    // The whole object tree is drawn again, since the action's effects need not stay within the
    // item lists.
    Execute_method_in_tree(Root_object_handle, UI_DRAW, 0);
    Refresh_display();
}

// A merchant of place kind 9 also buys what kind 7 refuses: kept and broken items.
void sell_rule(PopupMenuEntry& e, const ItemPacket& p, const ItemData& d) {
    const bool buys_all = PlaceParameters.kind == PLACE_MERCHANT_BUYING_ALL;
    // The first rule that applies supplies the text. Merchant_buying_price does not go below 1, so
    // the last rule refuses results of 1: at rate 60 a price of 3 gives 180 / 120 = 1 and is
    // refused, a price of 4 gives 2 and is bought.
    if (!buys_all && (d.flags & ITEM_FLAG_KEEP)) disable(e, ITEM_TEXT_CANNOT_DROP);
    else if (!buys_all && packet_locked(p)) disable(e, SELL_TEXT_BROKEN);
    else if (Get_merchant_room(p.item) == 0) disable(e, SELL_TEXT_NO_ROOM);
    else if (Merchant_buying_price(PlaceParameters.price, d.price) < 2) disable(e, SELL_TEXT_TOO_CHEAP);
}

}  // namespace

uint32_t Inventory_item_menu() {
    build_menu();
    return Game_ToGame(&g_menu);
}

uint16_t Merchant_buying_price(uint16_t rate, uint16_t price) {
    // The division drops the remainder: rate 100 and price 25 give 2500 / 120 = 20. The largest
    // product of two 16-bit values still fits 32 bits, and the clamp then brings the result back
    // into 16.
    const uint32_t p = uint32_t(rate) * price / SELL_PRICE_DIVISOR;
    return uint16_t(std::clamp<uint32_t>(p, 1, 0xFFFF));
}

// The menu's prepare routine. The entries that depend on the item are hidden first, then those
// that suit its type are shown again, with at most one reason for being disabled. Drop and examine
// are not hidden here.
void Prepare_item_menu(uint32_t menu_address) {
    auto* menu = static_cast<PopupMenu*>(Game_ToHostChecked(menu_address, sizeof(PopupMenu)));
    // The entry constants index up to 8, so a menu with fewer than nine entries is left alone.
    if (!menu || menu->count < ITEM_MENU_ENTRIES) return;
    auto* e = static_cast<PopupMenuEntry*>(Game_ToHostChecked(menu->entries, ITEM_MENU_ENTRIES * sizeof(PopupMenuEntry)));
    if (!e) return;
    ItemPacket p{};
    const bool filled = context_packet(menu->user_value, &p);
    item_claims::Item item(Game_ToGame(&p));
    for (uint16_t i : {ITEM_ENTRY_LEARN, ITEM_ENTRY_USE_ON_MEMBER, ITEM_ENTRY_CAST, ITEM_ENTRY_USE,
                       ITEM_ENTRY_ACTIVATE, ITEM_ENTRY_USE_OTHER})
        e[i].flags |= POPUP_HIDDEN;
    if (!filled || !item) {
        e[ITEM_ENTRY_SELL].flags |= POPUP_HIDDEN;
        return;
    }
    // Works on a copy so that the claim can be given back before the chain lookup, the spell
    // queries and the merchant rules run.
    const ItemData d = *item.operator->();
    item.release();
    if (d.flags & ITEM_FLAG_KEEP) disable(e[ITEM_ENTRY_DROP], ITEM_TEXT_CANNOT_DROP);
    auto show = [&](uint16_t i) { e[i].flags &= uint16_t(~POPUP_HIDDEN); };
    switch (d.type) {
    case ITEM_TYPE_USABLE:
        show(ITEM_ENTRY_USE);
        // Combat is tested before breakage, so a broken item in combat shows the combat text.
        if (In_combat) disable(e[ITEM_ENTRY_USE], ITEM_TEXT_IN_COMBAT);
        else if (packet_locked(p)) disable(e[ITEM_ENTRY_USE], ITEM_TEXT_BROKEN);
        break;
    case ITEM_TYPE_SPELL_SCROLL:
        // In combat the learn entry stays hidden, whereas usable and special items are shown but
        // disabled there.
        if (In_combat) break;
        show(ITEM_ENTRY_LEARN);
        if (packet_locked(p)) disable(e[ITEM_ENTRY_LEARN], ITEM_TEXT_BROKEN);
        break;
    case ITEM_TYPE_USE_ON_MEMBER:
        show(ITEM_ENTRY_USE_ON_MEMBER);
        if (packet_locked(p)) disable(e[ITEM_ENTRY_USE_ON_MEMBER], ITEM_TEXT_BROKEN);
        break;
    // light_strength serves as the special item's number here. Number 3 tests bit 3 of
    // special_items (value 8); when it is set, the effect is already active and the entry is
    // disabled.
    case ITEM_TYPE_SPECIAL:
        show(ITEM_ENTRY_ACTIVATE);
        if (In_combat) disable(e[ITEM_ENTRY_ACTIVATE], ITEM_TEXT_IN_COMBAT);
        else if (packet_locked(p)) disable(e[ITEM_ENTRY_ACTIVATE], ITEM_TEXT_BROKEN);
        // A special-item number past the sixteen bits (item data from a file) is tested against none.
        else if (d.light_strength < SPECIAL_ITEM_COUNT && ((GameState.special_items >> d.light_strength) & 1u))
            disable(e[ITEM_ENTRY_ACTIVATE], ITEM_TEXT_ACTIVE);
        break;
    default:
        // Other types get a use entry only when an event chain answers to them, so the menu offers
        // no use that would find no chain.
        if (item_chain_exists(p, d.type)) {
            show(ITEM_ENTRY_USE_OTHER);
            if (In_combat) disable(e[ITEM_ENTRY_USE_OTHER], ITEM_TEXT_IN_COMBAT);
        }
        break;
    }
    // Independent of the type: a scroll with a spell number can offer both learning and casting.
    // Breakage, missing charges and the wrong place are tested in that order. The location query
    // gives a bit mask, so at cast location 2 the bit of value 4 must be set.
    if (d.spell_number && !In_combat) {
        show(ITEM_ENTRY_CAST);
        if (packet_locked(p)) disable(e[ITEM_ENTRY_CAST], ITEM_TEXT_BROKEN);
        else if (p.charges == 0) disable(e[ITEM_ENTRY_CAST], ITEM_TEXT_NO_CHARGES);
        else if (!((Get_spell_locations(d.spell_class, d.spell_number) >> Get_cast_location()) & 1u))
            disable(e[ITEM_ENTRY_CAST], ITEM_TEXT_NOT_HERE);
    }
    if (Merchant_active) sell_rule(e[ITEM_ENTRY_SELL], p, d);
    else e[ITEM_ENTRY_SELL].flags |= POPUP_HIDDEN;
}

// Nothing is taken until both the amount and the yes/no question are answered, so cancelling
// either leaves the packet as it was.
void Item_menu_drop(uint32_t context, uint32_t) {
    ItemPacket p{};
    if (!context_packet(context, &p)) return;
    const uint16_t amount = amount_asked(p, p.quantity, ITEM_TEXT_DROP_AMOUNT);
    if (amount == 0) return;
    const uint16_t question = amount == 1 ? ITEM_TEXT_DROP_ONE : ITEM_TEXT_DROP_MANY;
    if (!Item_menu_requesters.yes_no(System_text_address(question))) return;
    Drop_items_from_slot(Popup_menu_object, amount);
}

void Drop_items_from_slot(uint16_t slot, uint16_t amount) {
    const SlotInList s = slot_in_list(slot);
    if (!s.list) return;
    ItemPacket taken{};
    if (!Take_item_from_slot(s.list->handle, s.number, amount, Game_ToGame(&taken))) return;
    // The slot is drawn again before the animation, so it already shows what remains while the
    // dropped images fly off.
    Execute_method(slot, UI_DRAW, 0);
    if (!Item_packet_is_empty(Game_ToGame(&taken)))
        Animate_discarded_items(Get_object_data(slot, 153, "src\\invitems"), Game_ToGame(&taken), taken.quantity);
}

void Item_menu_examine(uint32_t context, uint32_t) {
    ItemPacket p{};
    // The requester gets the address of a local copy, which is valid only until this function
    // returns.
    if (context_packet(context, &p)) Item_menu_requesters.examine(Game_ToGame(&p));
}

void Item_menu_learn_spell(uint32_t context, uint32_t) {
    ItemPacket p{};
    if (!context_packet(context, &p)) return;
    uint16_t spell_class = 0, spell = 0;
    {
        item_claims::Item item(Game_ToGame(&p));
        if (!item) return;
        spell_class = item->spell_class;
        spell = item->spell_number;
    }
    uint32_t candidate = 0;
    // A later match overwrites an earlier one: if members 2 and 5 both live and have the spell
    // class, member 5 becomes the learner.
    for (uint16_t m = 1; m <= 6; m++) {
        if (!Party_member_present(m)) continue;
        const uint32_t h = PartyMemberHandles[m - 1].character_data;
        if (Character_is_alive(h) && Character_has_spell_class(h, spell_class)) candidate = h;
    }
    if (!candidate) {
        Show_narration_window(System_text_address(ITEM_TEXT_NO_LEARNER));
        return;
    }
    Text_character = candidate;
    // A spell already known is reported before the level is looked at. A level equal to the
    // requirement is enough: with requirement 5, level 5 learns and level 4 is refused.
    if (Character_knows_spell(candidate, spell_class, spell))
        Show_narration_window(System_text_address(ITEM_TEXT_KNOWS_SPELL));
    else if (Get_spell_learn_requirement(spell_class, spell) > Get_character_level(candidate))
        Show_narration_window(System_text_address(ITEM_TEXT_LEVEL_TOO_LOW));
    else {
        Learn_spell(candidate, spell_class, spell);
        Show_narration_window(System_text_address(ITEM_TEXT_LEARNED));
    }
}

void Item_menu_use(uint32_t context, uint32_t) { use_item(context, PartyList[0]); }

void Item_menu_use_on_member(uint32_t context, uint32_t) {
    const uint16_t m = Select_party_member(System_text_address(ITEM_TEXT_USE_ON_WHOM),
                                           Game_RoutineId(&Get_dead_member_combat_refusal), 0);
    // 0 means that nobody was chosen; the upper bound keeps the index m - 1 inside the six member
    // handles.
    if (m == 0 || m > 6) return;
    Text_character = PartyMemberHandles[m - 1].character_data;
    use_item(context, m);
}

void Item_menu_cast_spell(uint32_t context, uint32_t) {
    Cast_spell_from_inventory(Inventory_member, context_slot(context));
}

void Item_menu_activate(uint32_t context, uint32_t) {
    ItemPacket p{};
    if (!context_packet(context, &p)) return;
    uint8_t n = 0xFF;
    {
        item_claims::Item item(Game_ToGame(&p));
        if (!item) return;
        n = item->light_strength;  // byte 19: the special item's number
    }
    Used_item_holder = Inventory_data_handle;
    Used_item_slot = context_slot(context);
    // The special item's number is already in n, so removing the unit cannot affect what is set
    // below.
    Use_up_item();
    // A number past the sixteen bits (item data from a file) sets nothing and says nothing.
    if (n >= SPECIAL_ITEM_COUNT) return;
    // Number 3 sets the bit of value 8 and shows text 753 + 3 = 756. Other active effects keep
    // their bits.
    GameState.special_items = uint16_t(GameState.special_items | (1u << n));
    Show_system_message(uint16_t(ITEM_TEXT_SPECIAL_FIRST + n));
}

uint16_t Use_up_used_item(uint32_t) {
    Use_up_item();
    return 1;
}

void Use_up_item() {
    const uint16_t s = Used_item_slot;
    // Keeps the packet index valid and catches slot 0, which context_slot gives for an unreadable
    // context.
    if (s < 1 || s > kLastSlot) return;
    bool used_up = false;
    {
        item_claims::Character c(Used_item_holder);
        if (!c) return;
        const ItemPacket p = *c.packet(s);
        // The packet has been copied, so the character block is released before the item data is
        // claimed and before the removal works on the block.
        c.release();
        if (Item_packet_is_empty(Game_ToGame(&p))) return;
        item_claims::Item item(Game_ToGame(&p));
        used_up = item && (item->flags & ITEM_FLAG_USED_UP);
    }
    if (!used_up) return;
    // The unit comes off the recorded holder, not the member shown, because an item may also be
    // used from outside the inventory screen. Only an open inventory has a list to redraw.
    Remove_items_from_slot(Used_item_holder, s, 1);
    if (Inventory_open) Execute_method(s < FIRST_BACKPACK_SLOT ? Body_list_handle : Backpack_list_handle, UI_DRAW, 0);
}

// All limits and questions come before the first change: merchant room, price, purse room, amount,
// confirmation. Then the items leave the slot, go into the stock, and the gold is paid.
void Item_menu_sell(uint32_t context, uint32_t) {
    const SlotInList s = slot_in_list(Popup_menu_object);
    if (!s.list) return;
    ItemPacket p{};
    if (!context_packet(context, &p)) return;
    const uint16_t room = uint16_t(Get_merchant_room(p.item));
    if (room == 0) return;
    uint16_t price = 0;
    {
        item_claims::Item item(Game_ToGame(&p));
        if (!item) return;
        price = Merchant_buying_price(PlaceParameters.price, item->price);
    }
    // Gold past the purses' limit would be lost: the party sells no more
    // than the purses can take, and nothing when they are full.
    const int32_t payable = price ? Party_gold_room() / price : 0;
    // With purse room for 250 gold and a price of 40, payable is 6. It is 0 when not even one unit
    // can be paid.
    if (payable == 0) {
        // The text names the member whose inventory is open, as the status
        // area's does when a member's purse is full.
        char name[17] = {};
        Get_character_name(Inventory_data_handle, Game_ToGame(name));
        const FormatArgument args[1] = {Format_name(name)};
        char message[200];
        Format_checked_text(message, sizeof message, Game_ToHostAs<const char>(System_text_address(SELL_TEXT_PURSES_FULL)),
                            args, 1);
        Show_narration_window(Game_ToGame(message));
        return;
    }
    // The smallest of three limits: room for 10, a packet of 8 and payment for 6 allow 6. None of
    // them is 0 here, which amount_asked relies on.
    const uint16_t most = uint16_t(std::min<int32_t>(std::min<uint16_t>(room, p.quantity), payable));
    const uint16_t amount = amount_asked(p, most, SELL_TEXT_AMOUNT);
    if (amount == 0) return;
    if (!Confirm_sale(amount, price)) return;
    ItemPacket taken{};
    // A failed take ends the sale before stock or gold has changed.
    if (!Take_item_from_slot(Inventory_data_handle, s.number, amount, Game_ToGame(&taken))) return;
    // The icon goes from inside the slot's frame to the middle of the merchant's list: a list at x
    // 20 with width 100 gives 20 + (100 - 16) / 2 = 62. Without a list object the sale goes on
    // without it.
    if (const UiObject* to = UI_Object(Merchant_item_list))
        Draw_item_icon(Game_ToGame(&taken), int16_t(s.slot->header.x + 1), int16_t(s.slot->header.y + 1),
                       int16_t(to->x + (to->width - 16) / 2), int16_t(to->y + (to->height - 16) / 2));
    Add_to_merchant_stock(Game_ToGame(&taken));
    // The amount is at most payable, so the sum stays within the purse room found above. The
    // product is formed in 32 bits.
    Set_party_gold(Get_party_gold() + int32_t(price) * amount);
    Execute_method(s.slot->header.parent, UI_DRAW, 0);
    if (Merchant_item_list) Execute_method(Merchant_item_list, UI_DRAW, 0);
    Show_narration_window(System_text_address(SELL_TEXT_SOLD));
}
