// The loot window and its slots; see loot_window.h.
#include "src/loot_window.h"

#include <algorithm>
#include <cstring>

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/game_screens.h"
#include "src/gold_food.h"
#include "src/gfx_put.h"
#include "src/ui/ui_services.h"
#include "src/invento.h"
#include "src/invitems.h"
#include "src/item_actions.h"
#include "src/item_claims.h"
#include "src/lock_screens.h"
#include "src/loot.h"
#include "src/packet_list_carry.h"
#include "src/ui/colours.h"
#include "src/ui/highlight.h"
#include "src/ui/itemlist.h"
#include "src/ui/pictures.h"
#include "src/ui/userface.h"
#include "zk/mem.h"
#include "zk/opm.h"
#include "zk/text.h"

// Builds the loot window and runs what the player does with its slots. Init_loot_window turns the
// loot list into an item list plus gold and food icons; the slots it creates come back here
// through the routine ids registered in the class and menu tables. A click takes items out of the
// list into DragSlot first, and after that Carry_loot_items notes the packet number and starts the
// drag. Putting down and ending a carry both run through the one description that loot_carry
// returns. Packets are named by 1-based numbers throughout, with 0 for none.
uint16_t Loot_carry_packet = 0;

namespace {

constexpr const char* kSource = "src\\loot";
// The look of a slot covers 16 x 20 of its 17 x 21 place, which leaves a line one pixel wide
// between neighbours.
constexpr uint16_t kSlotWidth = 16, kSlotHeight = 20;
// Side margin for the icons when there is no item list whose edges they could follow.
constexpr uint16_t kEmptyLeft = 10;

// These tables are static because their game addresses are handed out and kept in class and menu
// records; a table on the stack would be gone by the time it is read.
UiMethodEntry g_window_methods[5];
UiMethodEntry g_slot_methods[ITEM_SLOT_CLASS_METHODS];
UiClass g_window_class{}, g_slot_class{};
PopupMenuEntry g_menu_entries[2];
PopupMenu g_menu{};
ItemMenuContext g_menu_reference{};

// Gives a copy of the packet, so callers can go on using it after the list or the slot has
// changed.
ItemPacket slot_packet(uint32_t slot) {
    ItemPacket p{};
    Get_slot_item(slot, Game_ToGame(&p));
    return p;
}

ItemPacket loot_packet(uint16_t n) {
    ItemPacket p{};
    // A missing list or a number outside 1 to the capped count gives the zeroed packet, so callers
    // need no range test of their own.
    if (!Loot_list_handle || n < 1 || n > std::min(Loot_item_count, LOOT_MAX_PACKETS)) return p;
    if (const uint32_t block = MEM_ClaimPointer(Loot_list_handle)) {
        // Packets are 6 bytes each and numbered from 1: packet 3 starts at byte 12 of the block.
        // The copy is made before the release, because the pointer holds only while the block is
        // claimed.
        p = *Game_ToHostAs<ItemPacket>(block + 6u * (n - 1u));
        MEM_ReleasePointer(Loot_list_handle);
    }
    return p;
}

// Gives 0 when the window has no item list; callers must test for 0, as
// Move_carried_image_to_loot_slot does.
uint32_t slot_of_packet(uint16_t n) { return Loot_item_list ? Find_item_slot(Loot_item_list, n) : 0; }

// look is 0 for the normal slot, 1 for pressed and 2 for highlighted. The drawing order matters:
// background, then box or shading, then the item, and last the frame, so that nothing drawn here
// covers the frame.
void draw_slot_look(uint32_t slot, int look) {
    const ItemSlot* s = Game_ToHostAs<ItemSlot>(slot);
    if (!s) return;
    // Copied by value, so the coordinates used below do not depend on the slot's memory during the
    // drawing calls.
    const UiObject h = s->header;
    Draw_object_background(slot);
    if (look == 1) Draw_pressed_box(Current_OPM, h.window_x, h.window_y, kSlotWidth, kSlotHeight);
    else
        GFX_RecolourBox(Current_OPM, h.window_x, h.window_y, kSlotWidth, kSlotHeight,
                        Game_ToGame(ShadingTables[look == 2 ? LOOT_SLOT_HIGHLIGHT_TABLE : LOOT_SLOT_TABLE]));
    Draw_slot_item(slot);
    const ItemPacket p = slot_packet(slot);
    if (item_claims::kept(Game_ToGame(&p)))
        OPM_Box(Current_OPM, h.window_x, h.window_y, kSlotWidth, kSlotHeight, LOOT_IMPORTANT_FRAME);
}

// Takes amount items of the slot's packet onto the mouse.
void take_from_slot(uint32_t slot, uint16_t amount) {
    const uint16_t n = Get_slot_item_number(slot);
    // An amount of 0 comes from an amount question answered with nothing; stopping here keeps a
    // drag from starting with no items.
    if (amount == 0 || n == 0) return;
    // The items must be in DragSlot before the carry starts, since Carry_loot_items moves nothing
    // itself and only starts the drag.
    Take_from_loot_list(n, amount, Game_ToGame(&DragSlot));
    Carry_loot_items(slot, amount);
}

// Uses the same bounds as loot_packet, so a number accepted here is also one that loot_packet
// looks up in the list.
bool in_list(uint16_t n) { return n >= 1 && n <= std::min(Loot_item_count, LOOT_MAX_PACKETS); }

const PacketListCarry& loot_carry() {
    // Built once on the first call and shared by putting down and ending, so both work with the
    // same list routines and the same Loot_carry_packet.
    static const PacketListCarry carry{&in_list,        &loot_packet,       &Take_from_loot_list, &Put_into_loot_list,
                                       &slot_of_packet, &Loot_carry_packet, DRAG_LOOT_ITEM,       &End_loot_carry,
                                       nullptr};
    return carry;
}

}  // namespace

// ---- Classes --------------------------------------------------------------------------------

uint32_t Loot_window_class() {
    // The methods address doubles as the mark that the class is built, so the routine ids are
    // fetched on the first call and not at program start.
    if (!g_window_class.methods) {
        const UiMethodEntry methods[] = {
            {UI_INIT, Game_RoutineId(&Init_loot_window)},
            {UI_DRAW, Game_RoutineId(&Draw_loot_window)},
            {UI_DRAW_BACKGROUND, Game_RoutineId(&Draw_loot_window_background)},
            {UI_TOUCHED, Game_RoutineId(&Touch_passive_object)},
            {0, 0},
        };
        // The copy below takes its size from the local table; a method added there without
        // enlarging g_window_methods would write past its end, and this stops the build instead.
        static_assert(sizeof methods == sizeof g_window_methods);
        std::memcpy(g_window_methods, methods, sizeof methods);
        g_window_class = UiClass{0, UI_HEADER_SIZE, Game_ToGame(g_window_methods)};
    }
    return Game_ToGame(&g_window_class);
}

uint32_t Loot_slot_class() {
    // The ids are matched by position, so the 0 has to stay: it holds the place of a method for
    // which the loot slot passes no routine.
    return Build_item_slot_class(g_slot_class, g_slot_methods,
                                 {Game_RoutineId(&Draw_loot_slot), Game_RoutineId(&Draw_pressed_loot_slot),
                                  Game_RoutineId(&Draw_highlighted_loot_slot), 0, Game_RoutineId(&Click_loot_slot),
                                  Game_RoutineId(&Double_click_loot_slot), Game_RoutineId(&Drop_on_loot_slot)});
}

uint32_t Loot_menu() {
    // The throw-away entry must stay first, because Prepare_loot_menu disables whatever entry
    // m->entries points at. Both entries are written anew on each call and start with POPUP_CLOSES
    // alone.
    g_menu_entries[0] = PopupMenuEntry{POPUP_CLOSES, 0, LOOT_TEXT_THROW_AWAY, Game_RoutineId(&Throw_away_loot_items)};
    g_menu_entries[1] = PopupMenuEntry{POPUP_CLOSES, 0, LOOT_TEXT_EXAMINE, Game_RoutineId(&Examine_loot_item)};
    g_menu = PopupMenu{2, 0, Game_ToGame(&g_menu_reference), Game_RoutineId(&Prepare_loot_menu),
                       Game_ToGame(g_menu_entries)};
    return Game_ToGame(&g_menu);
}

// ---- The window -----------------------------------------------------------------------------

uint32_t Init_loot_window(uint32_t window, uint32_t, uint32_t) {
    const UiObject* w = Game_ToHostAs<UiObject>(window);
    if (!w) return 0;
    // Taken out before objects are added, so nothing below reads the window through w after an
    // Add_object call.
    const uint16_t self = w->handle, width = w->width, height = w->height;
    const uint16_t c = std::min(Loot_item_count, LOOT_MAX_PACKETS);
    // Cleared first, so that with an empty loot list slot_of_packet finds no list instead of using
    // one from an earlier window.
    Loot_item_list = 0;
    int16_t left = kEmptyLeft;
    // Without a list the icons keep the margin on both sides: the food icon then ends at width -
    // 10.
    uint16_t span = uint16_t(width - 2 * kEmptyLeft);
    if (c > 0) {
        // The division rounds down before the clamp: 10 packets give 1, raised to 4 rows, and 30
        // packets give 5 rows.
        const uint16_t rows = std::clamp<uint16_t>(c / LOOT_WINDOW_COLUMNS, LOOT_WINDOW_MIN_ROWS, LOOT_WINDOW_MAX_ROWS);
        // Fills the visible grid with places: 10 packets in 4 rows raise the count to 24. This
        // changes the shared count, so packets 11 to 24 also pass the range tests of in_list and
        // loot_packet from here on.
        if (c < LOOT_WINDOW_COLUMNS * rows) Loot_item_count = uint16_t(LOOT_WINDOW_COLUMNS * rows);
        left = int16_t((int(width) - LOOT_LIST_WIDTH) / 2);
        span = LOOT_LIST_WIDTH;
        ItemListInit init{0, Loot_item_count, LOOT_WINDOW_COLUMNS, rows, Loot_list_handle, 0, Loot_menu(),
                          Loot_slot_class()};
        // Each row takes 21 pixels and 2 are added for the whole list: 4 rows are 86 high, 7 rows
        // 149.
        Loot_item_list = Add_object(self, Item_list_class(), Game_ToGame(&init), left, LOOT_LIST_Y, LOOT_LIST_WIDTH,
                                    uint16_t(21 * rows + 2));
    }
    const int16_t y = int16_t(height - LOOT_ICON_BOTTOM);
    if (Loot_gold) {
        GoldFoodIconInit gold{GOLD_FOOD_LOOT_GOLD, 0};
        Add_object(self, Gold_food_icon_class(), Game_ToGame(&gold), left, y, LOOT_ICON_WIDTH, LOOT_ICON_HEIGHT);
    }
    if (Loot_food) {
        GoldFoodIconInit food{GOLD_FOOD_LOOT_FOOD, 0};
        // Aligned to the right edge of the span: with a list that is left + 103 - 35, or left +
        // 68.
        Add_object(self, Gold_food_icon_class(), Game_ToGame(&food), int16_t(left + span - LOOT_ICON_WIDTH), y,
                   LOOT_ICON_WIDTH, LOOT_ICON_HEIGHT);
    }
    return 0;
}

uint32_t Draw_loot_window(uint32_t window, uint32_t, uint32_t) {
    Draw_picture_window(window, LOOT_TEXT_TITLE);
    return 0;
}

uint32_t Draw_loot_window_background(uint32_t window, uint32_t data, uint32_t) {
    Draw_picture_window_clipped(window, data, LOOT_TEXT_TITLE);
    return 0;
}

// ---- Slots ----------------------------------------------------------------------------------

uint32_t Draw_loot_slot(uint32_t slot, uint32_t, uint32_t) {
    draw_slot_look(slot, 0);
    return 0;
}

uint32_t Draw_pressed_loot_slot(uint32_t slot, uint32_t, uint32_t) {
    draw_slot_look(slot, 1);
    return 0;
}

uint32_t Draw_highlighted_loot_slot(uint32_t slot, uint32_t, uint32_t) {
    draw_slot_look(slot, 2);
    return 0;
}

uint32_t Click_loot_slot(uint32_t slot, uint32_t, uint32_t) {
    const ItemPacket p = slot_packet(slot);
    // The packet is tested first, so an empty slot does not track the mouse at all; a click that
    // tracking turns down takes nothing.
    if (Item_packet_is_empty(Game_ToGame(&p)) || !Track_left_click(slot)) return 0;
    take_from_slot(slot, uint16_t(Ask_item_amount(p, LOOT_TEXT_HOW_MANY, p.quantity)));
    return 0;
}

uint32_t Double_click_loot_slot(uint32_t slot, uint32_t, uint32_t) {
    const ItemPacket p = slot_packet(slot);
    if (Item_packet_is_empty(Game_ToGame(&p)) || !Track_left_click(slot)) return 0;
    // Takes the whole packet without asking for an amount, unlike the single click.
    take_from_slot(slot, p.quantity);
    return 0;
}

uint32_t Drop_on_loot_slot(uint32_t slot, uint32_t, uint32_t) {
    if (Track_left_click(slot)) Put_carried_items_into_loot(slot);
    return 0;
}

// ---- Carrying -------------------------------------------------------------------------------

void Carry_loot_items(uint32_t slot, uint16_t amount) {
    const ItemSlot* s = Game_ToHostAs<ItemSlot>(slot);
    if (amount == 0 || !s) return;
    // The handle is kept because the redraw comes before the drag starts; the slot's address is
    // then looked up afresh from it instead of reusing the argument.
    const uint16_t handle = s->header.handle;
    // Must be set before the drag starts, as it is the way back for the items when the carry is
    // ended.
    Loot_carry_packet = Get_slot_item_number(slot);
    Execute_method(handle, UI_DRAW, 0);
    Start_item_drag(DRAG_LOOT_ITEM, Get_object_data(handle, 1960, kSource), 0, Game_RoutineId(&End_loot_carry));
}

void Put_carried_items_into_loot(uint32_t slot) {
    const uint16_t n = Get_slot_item_number(slot);
    if (n) Put_carried_items_into_loot_packet(n);
}

void Put_carried_items_into_loot_packet(uint16_t n) { Put_carried_items_into_list(loot_carry(), n); }

// Reached by two ways: as the routine id given to Start_item_drag and as a member of the carry
// description.
void End_loot_carry(uint32_t record) { End_carry_into_list(loot_carry(), record); }

void Move_carried_image_to_loot_slot(uint16_t n) {
    if (const uint32_t slot = slot_of_packet(n)) Move_drag_image_to_object(slot);
}

// ---- The slot menu --------------------------------------------------------------------------

void Prepare_loot_menu(uint32_t menu) {
    auto* m = static_cast<PopupMenu*>(Game_ToHostChecked(menu, sizeof(PopupMenu)));
    if (!m) return;
    const auto* ref = static_cast<const ItemMenuContext*>(Game_ToHostChecked(m->user_value, sizeof(ItemMenuContext)));
    // A context with another handle belongs to a different item list; its item number would pick
    // an unrelated loot packet.
    if (!ref || ref->handle != Loot_list_handle) return;
    const ItemPacket p = loot_packet(ref->item);
    if (!item_claims::kept(Game_ToGame(&p))) return;
    if (auto* e = static_cast<PopupMenuEntry*>(Game_ToHostChecked(m->entries, sizeof(PopupMenuEntry)))) {
        e->flags |= POPUP_DISABLED;
        e->disabled_text = LOOT_TEXT_CANNOT_THROW;
    }
}

void Throw_away_loot_items(uint32_t reference, uint32_t) {
    const auto* ref = static_cast<const ItemMenuContext*>(Game_ToHostChecked(reference, sizeof(ItemMenuContext)));
    if (!ref || ref->handle != Loot_list_handle) return;
    const ItemPacket p = loot_packet(ref->item);
    // Tests the kept mark again, so the action refuses such an item by itself and does not rely on
    // the disabled menu entry.
    if (Item_packet_is_empty(Game_ToGame(&p)) || item_claims::kept(Game_ToGame(&p))) return;
    const int32_t amount = Ask_item_amount(p, LOOT_TEXT_THROW_HOW_MANY, p.quantity);
    // Nothing has been taken up to here, so an amount of 0 or a no leaves the list as it was. With
    // 0 the second question is not asked.
    if (amount == 0 || !Loot_requesters.yes_no(System_text_address(LOOT_TEXT_THROW_SURE))) return;
    const uint16_t slot_handle = Popup_menu_object;
    const uint32_t slot = Get_object_data(slot_handle, 2037, kSource);
    // The packet to take from is found through the slot the menu was opened on, after both
    // questions are answered, and not from ref->item.
    const uint16_t n = slot ? Get_slot_item_number(slot) : 0;
    if (n == 0) return;
    ItemPacket taken{};
    Take_from_loot_list(n, uint16_t(amount), Game_ToGame(&taken));
    Execute_method(slot_handle, UI_DRAW, 0);
    // The animation runs on what was really taken, after the redraw has shown the slot without it.
    if (taken.quantity)
        Animate_discarded_items(Get_object_data(slot_handle, 2043, kSource), Game_ToGame(&taken), taken.quantity);
}

void Examine_loot_item(uint32_t reference, uint32_t) {
    const auto* ref = static_cast<const ItemMenuContext*>(Game_ToHostChecked(reference, sizeof(ItemMenuContext)));
    if (!ref || ref->handle != Loot_list_handle) return;
    ItemPacket p = loot_packet(ref->item);
    // examine receives the address of the local copy, not of the packet in the list's block.
    if (!Item_packet_is_empty(Game_ToGame(&p))) Loot_requesters.examine(Game_ToGame(&p));
}
