// What the mouse does on a member's portrait: make active, open the
// inventory, the member menu, and goods carried onto it; see statarea.h.
#include <cstring>

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/combat/combat.h"
#include "src/debug.h"
#include "src/dialogue/dialogue.h"
#include "src/game_state.h"
#include "src/gametext.h"
#include "src/gold_food.h"
#include "src/invento.h"
#include "src/invitems.h"
#include "src/item_actions.h"
#include "src/merchant.h"
#include "src/party.h"
#include "src/party_logic.h"
#include "src/prtlogic.h"
#include "src/magic_casting.h"
#include "src/statarea.h"
#include "src/ui/checked_format.h"
#include "src/ui/highlight.h"
#include "src/ui/pointers.h"
#include "src/ui/popup.h"
#include "src/ui/ui_services.h"
#include "src/ui/userface.h"
#include "zk/mem.h"

namespace {

// Answers the mouse on member portraits and supplies the member popup menu. The handlers turn the
// touched object into a member number, test the place in the party and hand the real work to the
// party, inventory, gold and food, or dialogue routines. During a carry, the kind in the drag
// record decides what the status line announces, whether the portrait accepts the goods and where
// they go. The menu table is built once; opening the menu stores the member number in it, and the
// prepare routine reads that number back to hide or disable rows.
constexpr ConditionFlags kNoInventory = 1u << 5, kNoSpells = 0xF31, kNoLeader = 0x731, kNoTalk = 0x611;

PopupMenuEntry g_entries[STATUS_MEMBER_MENU_ENTRIES];
char g_menu_title[20];  // alive while the menu runs

// An object that can't be resolved gives 0, which lies outside 1 to 6 and so fails the callers'
// range tests.
uint16_t member_of(uint32_t object) {
    const auto* s = static_cast<const StatusMember*>(Game_ToHostChecked(object, sizeof(StatusMember)));
    return s ? s->member : 0;
}

// The range test must come first, because it guards the PartyList index. Places 1 to 6 hold the
// members; PartyList[0] holds the number of the active one.
bool present(uint16_t m) { return m >= 1 && m <= 6 && PartyList[m] != 0 && Member_character_data(m); }

// The data is the address of a cell that in turn holds the record's address. If either step fails
// the result is null, which callers must test.
const DragRecord* drag_record(uint32_t data) {
    const auto* cell = static_cast<const uint32_t*>(Game_ToHostChecked(data, sizeof(uint32_t)));
    return cell ? static_cast<const DragRecord*>(Game_ToHostChecked(*cell, sizeof(DragRecord))) : nullptr;
}

void set_status_line(uint32_t text) { Execute_method(Status_line_handle, UI_SET_VALUE, text); }

void drop_items(uint16_t m, uint32_t character) {
    // A full backpack returns before DragSlot is touched, so the carry simply goes on.
    if (Backpack_is_full(character)) return;
    Put_item_into_slot(character, 0, DragSlot.quantity, Game_ToGame(&DragSlot));
    if (m == Inventory_member && Inventory_open && Backpack_list_handle)
        Execute_method(Backpack_list_handle, UI_DRAW, 0);
    // What is left in DragSlot after the transfer decides: an empty packet ends the carry, a
    // remainder stays on the pointer with a new sprite.
    if (Item_packet_is_empty(Game_ToGame(&DragSlot))) {
        DragSlot = ItemPacket{};
        // The pointer, and on the merchant screen its mouse area, go with the carry.
        End_item_drag();
    } else {
        Rebuild_drag_sprite();
    }
}

}  // namespace

PopupMenu Status_member_menu{STATUS_MEMBER_MENU_ENTRIES, 0, 0, Game_RoutineId(&Prepare_status_member_menu), 0};

uint32_t Status_member_menu_address() {
    // The entries address doubles as the "already built" mark, so the table is filled on the first
    // call only.
    if (!Status_member_menu.entries) {
        // Functions, labels and the rules in Prepare_status_member_menu share one index, so a row
        // moved here must move in all three.
        const uint32_t functions[STATUS_MEMBER_MENU_ENTRIES] = {
            Game_RoutineId(&Open_member_inventory), Game_RoutineId(&Cast_member_spell),
            Game_RoutineId(&Make_member_active), Game_RoutineId(&Talk_to_member),
            Game_RoutineId(&Toggle_member_death)};
        const uint16_t labels[STATUS_MEMBER_MENU_ENTRIES] = {70, 10, 4, 5, 701};
        for (uint16_t i = 0; i < STATUS_MEMBER_MENU_ENTRIES; i++)
            g_entries[i] = PopupMenuEntry{POPUP_CLOSES, 0, labels[i], functions[i]};
        Status_member_menu.entries = Game_ToGame(g_entries);
    }
    return Game_ToGame(&Status_member_menu);
}

// ---- Methods --------------------------------------------------------------------------------------

uint32_t Touch_status_member(uint32_t object, uint32_t, uint32_t entry) {
    const uint16_t m = member_of(object);
    // During a carry even an empty place is touched as active.
    if ((m >= 1 && m <= 6 && PartyList[m]) || Drag_active) return Touch_active_object(object, 0, entry);
    return Touch_passive_object(object, 0, entry);
}

uint32_t Click_status_member(uint32_t object, uint32_t, uint32_t) {
    const uint16_t m = member_of(object);
    if (present(m)) Activate_party_member(m);
    return 0;
}

uint32_t Double_click_status_member(uint32_t object, uint32_t data, uint32_t entry) {
    const uint16_t m = member_of(object);
    if (!present(m)) return 0;
    Touch_passive_object(object, data, entry);
    Open_inventory(m);
    return 0;
}

uint32_t Describe_status_member(uint32_t object, uint32_t, uint32_t) {
    const uint16_t m = member_of(object);
    if (!present(m)) {
        set_status_line(0);
        return 0;
    }
    const uint32_t c = Member_character_data(m);
    char name[17] = {};
    Get_character_name(c, Game_ToGame(name));
    // With nothing carried this stays 0, and system text 0 is the format that takes name, life
    // points and spell points.
    uint16_t text = 0;
    FormatArgument args[3] = {Format_name(name), {}, {}};
    size_t count = 1;
    char item[21] = {};
    const uint16_t kind = Drag_active ? Drag_record.kind : 0;
    if (!Drag_active) {
        args[1] = Format_number(Get_life_points(c));
        args[2] = Format_number(Get_spell_points(c));
        count = 3;
    } else if (kind >= DRAG_BODY_ITEM && kind <= DRAG_LOOT_ITEM) {
        if (Backpack_is_full(c)) {
            text = STATUS_TEXT_BACKPACK_FULL;
        } else {
            text = STATUS_TEXT_GIVE_ITEM;
            Get_item_name(Game_ToGame(&DragSlot), Game_ToGame(item));
            // The item's name takes the first argument and the member's moves to the second, as
            // the count of 2 tells the formatter.
            args[0] = Format_name(item);
            args[1] = Format_name(name);
            count = 2;
        }
    } else if (kind == DRAG_GOLD || kind == DRAG_FOOD) {
        const uint16_t owner_kind = kind == DRAG_GOLD ? GOLD_FOOD_GOLD : GOLD_FOOD_FOOD;
        // Fullness only picks the text here. Check_status_member_drop doesn't test it, so gold or
        // food for a full member still reaches Drop_gold_food_on_owner.
        const bool full = Get_owner_gold_food(owner_kind, c) >= GOLD_FOOD_OWNER_MAX;
        text = kind == DRAG_GOLD ? (full ? STATUS_TEXT_GOLD_FULL : STATUS_TEXT_GIVE_GOLD)
                                 : (full ? STATUS_TEXT_FOOD_FULL : STATUS_TEXT_GIVE_FOOD);
    } else {
        // A member's place in the formation says nothing here.
        set_status_line(0);
        return 0;
    }
    char out[100];
    Format_checked_text(out, sizeof out, Game_ToHostAs<const char>(System_text_address(text)), args, count);
    // The buffer ends with this call; that works because set_line copies the text, whether it
    // shows it now or holds it back.
    set_status_line(Game_ToGame(out));
    return 0;
}

uint32_t Open_status_member_menu(uint32_t object, uint32_t, uint32_t) {
    const uint16_t m = member_of(object);
    if (!present(m)) return 0;
    const auto* o = static_cast<const UiObject*>(Game_ToHostChecked(object, sizeof(UiObject)));
    std::memset(g_menu_title, 0, sizeof g_menu_title);
    Get_character_name(Member_character_data(m), Game_ToGame(g_menu_title));
    // Byte 19 is the last of 20, so a title has at most 19 characters.
    g_menu_title[sizeof g_menu_title - 1] = 0;
    // This call must precede the popup, since it fills in the entries.
    const uint32_t menu = Status_member_menu_address();
    Status_member_menu.title = Game_ToGame(g_menu_title);
    Status_member_menu.user_value = m;
    Popup_menu_object = o->handle;
    Text_popup_character = Member_character_data(m);
    Change_mouse_pointer(Mouse_pointer_address(POINTER_STANDARD));
    // Opens 5 right of and 40 above the pointer: from (100, 120) the menu goes to (105, 80).
    Do_popup_menu(int16_t(UI_pointer_position[0] + 5), int16_t(UI_pointer_position[1] - 40), menu);
    return 0;
}

uint32_t Check_status_member_drop(uint32_t object, uint32_t data, uint32_t) {
    const DragRecord* r = drag_record(data);
    // One range covers items, gold and food. A new kind numbered inside it would be accepted here,
    // yet do nothing in Drop_on_status_member until handled there.
    return present(member_of(object)) && r && r->kind >= DRAG_BODY_ITEM && r->kind <= DRAG_FOOD ? 1 : 0;
}

uint32_t Drop_on_status_member(uint32_t object, uint32_t data, uint32_t) {
    const uint16_t m = member_of(object);
    const DragRecord* r = drag_record(data);
    if (!present(m) || !r) return 0;
    const uint32_t c = Member_character_data(m);
    // The record supplies just the kind; the items themselves come from DragSlot.
    if (r->kind >= DRAG_BODY_ITEM && r->kind <= DRAG_LOOT_ITEM) drop_items(m, c);
    else if (r->kind == DRAG_GOLD) Drop_gold_food_on_owner(GOLD_FOOD_GOLD, c, 0);
    else if (r->kind == DRAG_FOOD) Drop_gold_food_on_owner(GOLD_FOOD_FOOD, c, 0);
    return 0;
}

// ---- The menu -------------------------------------------------------------------------------------

void Prepare_status_member_menu(uint32_t menu) {
    auto* pm = static_cast<PopupMenu*>(Game_ToHostChecked(menu, sizeof(PopupMenu)));
    // The loop below writes a fixed number of entries, so a shorter menu is left alone.
    if (!pm || pm->count < STATUS_MEMBER_MENU_ENTRIES) return;
    auto* e = static_cast<PopupMenuEntry*>(
        Game_ToHostChecked(pm->entries, STATUS_MEMBER_MENU_ENTRIES * sizeof(PopupMenuEntry)));
    const uint16_t m = uint16_t(pm->user_value);
    if (!e || !present(m)) return;
    const uint32_t c = Member_character_data(m);
    const ConditionFlags conditions = Get_conditions(c);
    // The masks overlap: condition bit 0x20 disables the inventory and activation rows and hides
    // the spell row, but leaves talking open, while 0x800 affects spells alone.
    const struct {
        bool hidden;
        bool disabled;
        uint16_t text;
    } rules[STATUS_MEMBER_MENU_ENTRIES] = {
        {Inventory_open && m == Inventory_member, (conditions & kNoInventory) != 0, 757},
        {Get_character_spell_classes(c) == 0 || (conditions & kNoSpells) || In_combat, Character_knows_spells(c) == 0,
         425},
        {m == PartyList[0], (conditions & kNoLeader) != 0, 542},
        {m == 1 || In_combat || Inventory_open, (conditions & kNoTalk) != 0, 512},
        {DebugSwitch == 0, false, 0},
    };
    for (uint16_t i = 0; i < STATUS_MEMBER_MENU_ENTRIES; i++) {
        // Hidden wins over disabled: in combat a member who knows no spells loses the spell row
        // instead of seeing it refused with text 425.
        if (rules[i].hidden) {
            e[i].flags |= POPUP_HIDDEN;
        } else if (rules[i].disabled) {
            e[i].flags |= POPUP_DISABLED;
            e[i].disabled_text = rules[i].text;
        }
    }
}

void Open_member_inventory(uint32_t member, uint32_t) { Open_inventory(uint16_t(member)); }

void Cast_member_spell(uint32_t member, uint32_t) { Cast_spell_from_inventory(uint16_t(member), 0xFFFF); }

void Make_member_active(uint32_t member, uint32_t) { Activate_party_member(uint16_t(member)); }

void Talk_to_member(uint32_t member, uint32_t) {
    const uint16_t m = uint16_t(member);
    if (m < 1 || m > 6) return;
    // Member 1 must be the active one before a dialogue starts; if the change is refused, no
    // dialogue opens.
    if (PartyList[0] != 1 && !Activate_party_member(1)) return;
    Start_dialogue(0, 0, PartyList[m], 0xFFFF);
}

void Toggle_member_death(uint32_t member, uint32_t) {
    const uint16_t m = uint16_t(member);
    if (!present(m)) return;
    const uint32_t c = Member_character_data(m);
    const uint16_t life = Get_life_points(c);
    // Any life left is removed in full, so 30 points take 30 damage; at 0 the member is healed by
    // the maximum.
    if (life) {
        // Damage is refused while the debug switch is on.
        DebugSwitch = 0;
        Damage_party_member(m, int16_t(life));
        // The menu hides this row while the switch is 0, so setting it to 1 keeps the row
        // available.
        DebugSwitch = 1;
    } else {
        Heal_party_member(m, int16_t(Get_max_life_points(c)));
    }
}
